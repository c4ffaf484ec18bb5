// The library's one decimal reader, which the sort key and the bridge-domain names share:
// strtol's reading held at the int32_t bounds, and ending where the text given to it ends.

#include "interface_util_internal.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace
{

struct decimal_case {
    const char *text;
    int32_t value;
};

constexpr decimal_case decimal_cases[] = {
    {"", 0},
    {"x12", 0},
    {"42", 42},
    {"0042x", 42},
    {" \t\n\v\f\r7", 7},
    {"+7", 7},
    {"-7", -7},
    {"-0", 0},
    {"- 7", 0},
    {"+-7", 0},
    {"--7", 0},
    {"12 34", 12},
    {"2147483647", INT32_MAX},
    {"2147483648", INT32_MAX},
    {"-2147483648", INT32_MIN},
    {"-2147483649", INT32_MIN},
    {"99999999999999999999999999", INT32_MAX},
    {"-99999999999999999999999999", INT32_MIN},
    {"000000000000000000000000012", 12},
};

TEST(ReadClampedDecimal, ReadsAsStrtolHeldAtTheInt32Bounds)
{
    for (const decimal_case &c : decimal_cases) {
        EXPECT_EQ(read_clamped_decimal(c.text), c.value) << '"' << c.text << '"';
        const long wide = std::strtol(c.text, nullptr, 10);
        EXPECT_EQ(std::clamp<long>(wide, INT32_MIN, INT32_MAX), c.value) << '"' << c.text << '"';
    }
}

TEST(ReadClampedDecimal, StopsAtTheEndOfTheText)
{
    const std::string digits = "12345";
    EXPECT_EQ(read_clamped_decimal(std::string_view(digits).substr(0, 3)), 123);
    EXPECT_EQ(read_clamped_decimal(std::string_view(digits).substr(0, 0)), 0);
    const std::string signed_text = "-9";
    EXPECT_EQ(read_clamped_decimal(std::string_view(signed_text).substr(0, 1)), 0);
}

} // namespace
