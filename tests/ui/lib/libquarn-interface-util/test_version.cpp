// The exported version records as other programs read them: field offsets, zero fill behind
// every text, the forms of the build's values, and an all-zero sw_version.

#include <quarn/interface_util.h>

#include <cstddef>
#include <cstring>
#include <gtest/gtest.h>
#include <regex>
#include <string>

namespace
{

const sw_version_rec &built = quarn_4586ea4f_libquarn_interface_util_sw_version;
const char *record_bytes()
{
    // Reading an object through a char pointer is allowed for any type, so offsets can be checked
    // without going through the member names.
    return reinterpret_cast<const char *>(&built);
}

struct text_field {
    const char *name;
    std::size_t offset;
    std::size_t size;
};

// The fields leave no gaps: each offset is the previous offset plus its size, such as 10 + 128 =
// 138, and the last ends at 1794 + 66 = 1860, the record size that HeaderBytes expects. Resizing
// one field shifts every later offset.
constexpr text_field text_fields[] = {
    {"release_id", 10, 128}, {"build_kind", 138, 32},    {"build_user", 170, 16},
    {"build_date", 186, 32}, {"what_release", 218, 260}, {"banner", 478, 512},
    {"what_path", 990, 516}, {"build_host", 1506, 32},   {"build_path", 1538, 256},
    {"lib_name", 1794, 66},
};

TEST(VersionRecord, TextsAreTerminatedAndZeroFilled)
{
    for (const text_field &f : text_fields) {
        SCOPED_TRACE(f.name);
        const char *start = record_bytes() + f.offset;
        // The search is bounded by the field, so a text without a terminator gives length ==
        // f.size instead of running into the next field. The assertion below then ends the whole
        // test, later fields included.
        const std::size_t length = strnlen(start, f.size);
        ASSERT_LT(length, f.size) << "no terminator";
        EXPECT_GT(length, 0u);
        for (std::size_t i = length; i < f.size; ++i)
            ASSERT_EQ(start[i], '\0') << "at byte " << i;
    }
}

TEST(VersionRecord, HeaderBytes)
{
    EXPECT_EQ(sizeof(sw_version_rec), 1860u);
    EXPECT_EQ(std::memcmp(record_bytes(), "@KVLR", 5), 0);
    EXPECT_EQ(built.major, QUARN_INTERFACE_UTIL_VERSION_MAJOR);
    EXPECT_EQ(built.minor, QUARN_INTERFACE_UTIL_VERSION_MINOR);
    // The OR is zero only if all three bytes are zero; they are the last ones before release_id at
    // offset 10.
    EXPECT_EQ(record_bytes()[7] | record_bytes()[8] | record_bytes()[9], 0);
}

TEST(VersionRecord, FieldsComposeFromTheBuildValues)
{
    const std::string release = built.release_id, user = built.build_user;
    const std::string date = built.build_date, path = built.build_path;
    const std::string lib = built.lib_name;

    EXPECT_EQ(lib, "LIBQUARN-INTERFACE-UTIL");
    EXPECT_STREQ(built.build_kind, "Development Image");
    EXPECT_TRUE(std::regex_match(release, std::regex(R"(\d{8}\.\d{6}_.+\.r\d+)"))) << release;
    // Eight digits, a dot and six digits fill positions 0 to 14, so the underscore is at 15 and
    // the user name follows it.
    EXPECT_EQ(release.substr(15, user.size() + 1), "_" + user);
    EXPECT_TRUE(std::regex_match(date, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d UTC)")))
        << date;
    // Skips the hyphens: a date starting 2031-04-09 needs a release starting 20310409.
    EXPECT_EQ(release.substr(0, 8), date.substr(0, 4) + date.substr(5, 2) + date.substr(8, 2));
    EXPECT_EQ(std::string(built.what_release),
              "@(#)" + lib + " release " + release + " built by " + user + " on " + date);
    EXPECT_EQ(path.front(), '/');
    const std::string what_path = built.what_path;
    EXPECT_EQ(what_path.substr(0, 4), "@(#)");
    // Takes the tail one character longer than the path, to include the colon: for /a/b, the last
    // five characters.
    EXPECT_EQ(what_path.substr(what_path.size() - path.size() - 1), ":" + path);
    EXPECT_EQ(std::string(built.build_host).find('.'), std::string::npos);
}

TEST(VersionRecord, BannerHasFourLines)
{
    const std::string banner = built.banner;
    const std::string first = std::string(built.lib_name) + " release " + built.release_id +
                              "\nBuilt by " + built.build_user + " on " + built.build_date + "\n";
    // Only the first two lines are compared as text; the other two are just counted.
    EXPECT_EQ(banner.substr(0, first.size()), first);
    std::size_t lines = 0;
    for (char c : banner)
        lines += c == '\n';
    EXPECT_EQ(lines, 4u);
    EXPECT_EQ(banner.back(), '\n');
}

TEST(VersionRecord, SwVersionIsAllZero)
{
    const sw_version_rec zero{};
    EXPECT_EQ(std::memcmp(&sw_version, &zero, sizeof zero), 0);
}

// The number of the library loaded, the headers' numbers and the record's major and minor
// all come from one version.
TEST(VersionNumber, LibraryAndHeadersAgree)
{
    EXPECT_EQ(quarn_interface_util_version(), QUARN_INTERFACE_UTIL_VERSION_NUMBER);
    // Version 1.2.3 gives 10203; minor and patch must stay below 100 to keep numbers distinct.
    EXPECT_EQ(QUARN_INTERFACE_UTIL_VERSION_NUMBER, QUARN_INTERFACE_UTIL_VERSION_MAJOR * 10000UL +
                                                       QUARN_INTERFACE_UTIL_VERSION_MINOR * 100UL +
                                                       QUARN_INTERFACE_UTIL_VERSION_PATCH);
    EXPECT_EQ(built.major, QUARN_INTERFACE_UTIL_VERSION_MAJOR);
    EXPECT_EQ(built.minor, QUARN_INTERFACE_UTIL_VERSION_MINOR);
}

} // namespace
