# Installation and Debian packages.
#
# `cmake --install` puts the interface library and the platform layers it needs (with their
# soname links), the public headers under include/quarn/, a pkg-config file and a CMake
# package with the imported target quarn::interface-util; the tool adds itself from its own
# folder. CPack turns the three install components into Debian packages:
#   runtime  libquarn-interface-util1     the shared libraries
#   dev      libquarn-interface-util-dev  headers, link names, pkg-config and CMake files
#   tool     quarn-ifutil                 the command-line tool and its man page
#   python   python3-quarn-interface-util the Python module over the runtime library

include(CMakePackageConfigHelpers)

set(QUARN_INSTALL_HEADERDIR ${CMAKE_INSTALL_INCLUDEDIR}/quarn)
set(QUARN_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/quarn-interface-util)
set(QUARN_INSTALL_PKGCONFIGDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

get_property(layers GLOBAL PROPERTY QUARN_LAYERS)
set(installed_libraries quarn-interface-util ${layers})
set_target_properties(quarn-interface-util PROPERTIES EXPORT_NAME interface-util)
# The layers lie beside the interface library wherever the tree is installed.
set_target_properties(${installed_libraries} PROPERTIES INSTALL_RPATH "$ORIGIN")

install(TARGETS ${installed_libraries} quarn-common EXPORT quarn-interface-util-targets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev)

# The headers a user includes, as <quarn/NAME.h> (QUARN_INSTALLED_HEADERS).
get_property(tree_headers GLOBAL PROPERTY QUARN_HEADERS)
foreach(name IN LISTS QUARN_INSTALLED_HEADERS)
    set(found ${tree_headers})
    list(FILTER found INCLUDE REGEX "/${name}$")
    if(NOT found)
        message(FATAL_ERROR "no library of the tree declares the installed header ${name}")
    endif()
    install(FILES ${found} DESTINATION ${QUARN_INSTALL_HEADERDIR} COMPONENT dev)
endforeach()

# pkg-config: paths relative to the file itself, so that a tree installed under any prefix
# (or unpacked from a package) answers for where it lies.
file(RELATIVE_PATH pkgconfig_to_prefix /prefix/${QUARN_INSTALL_PKGCONFIGDIR} /prefix)
string(REGEX REPLACE "/$" "" pkgconfig_to_prefix "${pkgconfig_to_prefix}")
list(TRANSFORM QUARN_PUBLIC_LAYERS PREPEND "-l" OUTPUT_VARIABLE public_layer_flags)
list(JOIN public_layer_flags " " pkgconfig_public_libs)
configure_file(${PROJECT_SOURCE_DIR}/cmake/quarn-interface-util.pc.in
               ${PROJECT_BINARY_DIR}/quarn-interface-util.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/quarn-interface-util.pc
        DESTINATION ${QUARN_INSTALL_PKGCONFIGDIR} COMPONENT dev)

install(EXPORT quarn-interface-util-targets NAMESPACE quarn::
        DESTINATION ${QUARN_INSTALL_CMAKEDIR} COMPONENT dev)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/quarn-interface-utilConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/quarn-interface-utilConfig.cmake
                              INSTALL_DESTINATION ${QUARN_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/quarn-interface-utilConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/quarn-interface-utilConfig.cmake
              ${PROJECT_BINARY_DIR}/quarn-interface-utilConfigVersion.cmake
        DESTINATION ${QUARN_INSTALL_CMAKEDIR} COMPONENT dev)

# Debian packages, one per component.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quarn-interface-util)
set(CPACK_PACKAGE_VENDOR "Quarn")
set(CPACK_PACKAGE_CONTACT "Quarn UI developers <ui-dev@quarn.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime dev)
if(QUARN_BUILD_TOOL)
    list(APPEND CPACK_COMPONENTS_ALL tool)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_SYSTEM_PROCESSOR MATCHES "x86|i.86|amd64|AMD64")
    # The -m32 build on a 64-bit host makes packages for i386, not for the host.
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE i386)
endif()
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# dpkg-shlibdeps finds the project's own libraries in the build tree; the packages' own
# dependencies on one another come from the components.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libquarn-interface-util1)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
    "interface kind catalogue and interface utilities of the router UI\n"
    "The shared library libquarn-interface-util.so.1 and the platform layers it needs.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libquarn-interface-util-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEV_DEPENDS runtime)
set(CPACK_COMPONENT_DEV_DESCRIPTION
    "development files of libquarn-interface-util\n"
    "The C headers under include/quarn/, the link names, a pkg-config file and a CMake package.")

set(CPACK_DEBIAN_TOOL_PACKAGE_NAME quarn-ifutil)
set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION admin)
set(CPACK_COMPONENT_TOOL_DEPENDS runtime)
set(CPACK_COMPONENT_TOOL_DESCRIPTION
    "ask libquarn-interface-util questions from a shell\n"
    "quarn-ifutil prints interface kinds, per-model limits, sort keys, descriptions,\n"
    "VLAN tag maps and bridge-domain names as the library answers them.")

# The Python module: pure Python over the runtime library, so one package for every
# architecture. Its maintainer scripts byte-compile it as Debian's own Python packages do.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/python/quarn_interface_util
        DESTINATION lib/python3/dist-packages COMPONENT python
        PATTERN __pycache__ EXCLUDE)
list(APPEND CPACK_COMPONENTS_ALL python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-quarn-interface-util)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3:any")
set(CPACK_DEBIAN_PYTHON_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/cmake/debian-python/postinst
    ${PROJECT_SOURCE_DIR}/cmake/debian-python/prerm)
set(CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_COMPONENT_PYTHON_DEPENDS runtime)
set(CPACK_COMPONENT_PYTHON_DESCRIPTION
    "Python module over libquarn-interface-util\n"
    "quarn_interface_util tells the kinds of interface names, sorts them in\n"
    "hardware order, checks them against the product's limits and reads\n"
    "description files, with the answers of the installed C library.")

include(CPack)
