# The hardening of the release and package builds (QUARN_HARDENING), with the flags spelled as
# dpkg-buildflags gives them under hardening=+all: libc calls checked for overflows where the
# size is known, stack protector and stack clash protection, format strings checked, and
# relocations read-only and bound when the program loads, and, where the compiler has it,
# control-flow protection (indirect branch targets and shadow-stack compatible code).
# _FORTIFY_SOURCE needs an optimised build, so the debug and sanitizer presets leave this off.
option(QUARN_HARDENING "Build with the hardening flags of a Debian package" OFF)

set(QUARN_HARDENING_COMPILE_FLAGS
    -D_FORTIFY_SOURCE=2 -fstack-protector-strong -fstack-clash-protection
    -Wformat -Werror=format-security)
set(QUARN_HARDENING_LINK_FLAGS -Wl,-z,relro -Wl,-z,now)
include(CheckCXXCompilerFlag)
check_cxx_compiler_flag(-fcf-protection QUARN_HAS_CF_PROTECTION)
if(QUARN_HAS_CF_PROTECTION)
    list(APPEND QUARN_HARDENING_COMPILE_FLAGS -fcf-protection)
endif()

if(QUARN_HARDENING)
    add_compile_options(${QUARN_HARDENING_COMPILE_FLAGS})
    add_link_options(${QUARN_HARDENING_LINK_FLAGS})
endif()
