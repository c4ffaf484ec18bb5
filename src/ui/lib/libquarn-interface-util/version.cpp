// Library frame: the two exported version records and the version number.

#include "interface_util_internal.h"
#include "sw_version_build.h" // made by the build: QUARN_BUILD_* values

#include <cstddef>
#include <initializer_list>
#include <string_view>

namespace
{

// Builds the library's version record at compile time from the build's macros and exports it as
// plain data, beside a second record left zero and a function returning the version number. The
// assertions pin the byte layout, so a changed field size or order stops the build instead of
// shifting what readers of the record find. Text fields are cut to fit, never overrun.
static_assert(sizeof(sw_version_rec) == 1860);
static_assert(offsetof(sw_version_rec, magic) == 0);
static_assert(offsetof(sw_version_rec, major) == 5);
static_assert(offsetof(sw_version_rec, minor) == 6);
static_assert(offsetof(sw_version_rec, reserved) == 7);
static_assert(offsetof(sw_version_rec, release_id) == 10);
static_assert(offsetof(sw_version_rec, build_kind) == 138);
static_assert(offsetof(sw_version_rec, build_user) == 170);
static_assert(offsetof(sw_version_rec, build_date) == 186);
static_assert(offsetof(sw_version_rec, what_release) == 218);
static_assert(offsetof(sw_version_rec, banner) == 478);
static_assert(offsetof(sw_version_rec, what_path) == 990);
static_assert(offsetof(sw_version_rec, build_host) == 1506);
static_assert(offsetof(sw_version_rec, build_path) == 1538);
static_assert(offsetof(sw_version_rec, lib_name) == 1794);

constexpr std::string_view lib_name = "LIBQUARN-INTERFACE-UTIL";
// Joined by literal concatenation, so each of these macros must expand to a string literal.
constexpr std::string_view release_id = QUARN_BUILD_DATE_DIGITS
    "." QUARN_BUILD_TIME_DIGITS "_" QUARN_BUILD_USER ".r" QUARN_BUILD_REVISION;
constexpr std::string_view copyright = QUARN_BUILD_COPYRIGHT;

// Writes the concatenation of 'parts' into 'field', cut so that a terminator always fits;
// the rest of the field stays zero.
template <std::size_t N>
constexpr void fill(char (&field)[N], std::initializer_list<std::string_view> parts)
{
    // In a 16-byte field the last index written is 14; characters beyond that are dropped without
    // an error.
    std::size_t at = 0;
    for (std::string_view part : parts)
        for (char c : part)
            if (at + 1 < N)
                field[at++] = c;
}

constexpr sw_version_rec make_build_record()
{
    sw_version_rec r{};
    // Copied by hand because the five magic bytes have no terminator: major follows at offset 5,
    // and fill would keep only four of them.
    for (std::size_t i = 0; i < sizeof r.magic; ++i)
        r.magic[i] = "@KVLR"[i];
    r.major = QUARN_INTERFACE_UTIL_VERSION_MAJOR;
    r.minor = QUARN_INTERFACE_UTIL_VERSION_MINOR;
    fill(r.release_id, {release_id});
    fill(r.build_kind, {"Development Image"});
    fill(r.build_user, {QUARN_BUILD_USER});
    fill(r.build_date, {QUARN_BUILD_DATE});
    // Reads the user back from the record, so build_user must be filled first; both this text and
    // the banner then show the name as cut to 15 characters.
    fill(r.what_release, {"@(#)", lib_name, " release ", release_id, " built by ",
                          std::string_view(r.build_user), " on ", QUARN_BUILD_DATE});
    fill(r.banner, {lib_name, " release ", release_id, "\n", "Built by ",
                    std::string_view(r.build_user), " on ", QUARN_BUILD_DATE, "\n", copyright});
    fill(r.what_path, {"@(#)", QUARN_BUILD_FQDN, ":", QUARN_BUILD_PATH});
    fill(r.build_host, {QUARN_BUILD_HOST});
    fill(r.build_path, {QUARN_BUILD_PATH});
    fill(r.lib_name, {lib_name});
    return r;
}

} // namespace

extern "C" {
// With constinit the record is complete in the library's image, readable before any constructor
// has run.
QUARN_EXTERN constinit sw_version_rec quarn_4586ea4f_libquarn_interface_util_sw_version =
    make_build_record();
QUARN_EXTERN constinit sw_version_rec sw_version{};
}

extern "C" unsigned long quarn_interface_util_version(void)
{
    return QUARN_INTERFACE_UTIL_VERSION_NUMBER;
}
