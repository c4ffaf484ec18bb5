// The product-information file format: accepted forms, and refusals that leave no record.

#include <quarn/log_trace.h>
#include <quarn/product_info.h>

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace
{

// One text with the outcome expected of it; an accepted text has an empty message, which also
// demands that parsing it logs nothing.
struct parse_case {
    const char *text;
    int result;
    int model;
    const char *message; // the level-3 message of a refusal
};

// GoogleTest finds this by argument-dependent lookup and names a failing case by its text; without
// it the struct would be shown as raw bytes.
void PrintTo(const parse_case &c, std::ostream *os)
{
    *os << '"' << c.text << '"';
}

class ProductInfoParse : public testing::TestWithParam<parse_case>
{
};

void keep_last(int level, const char *message, void *arg)
{
    *static_cast<std::string *>(arg) = std::to_string(level) + " " + message;
}

TEST_P(ProductInfoParse, ParsesOrRefusesWhole)
{
    const parse_case &c = GetParam();
    std::string message;
    logging_set_sink(keep_last, &message);
    // The sevens tell a refusal from a success: a refused text must leave model at 7, while
    // "virtual = 1" must set the unnamed model to 0.
    product_info out{7, 7, 7, 7};
    const int result = product_info_parse(c.text, std::strlen(c.text), "pi", &out);
    // The sink holds a pointer to the local string, so it is removed before that string goes out
    // of scope.
    logging_set_sink(nullptr, nullptr);

    EXPECT_EQ(result, c.result);
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(out.model, c.model);
    if (result != 0) {
        EXPECT_EQ(out.is_virtual, 7) << "a refused text must leave the record untouched";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ProductInfoParse,
    testing::Values(
        parse_case{"model = 243\n", 0, 243, ""},
        parse_case{"  model=65535  # max\n\n# c\n", 0, 65535, ""},
        parse_case{"virtual = 1\n", 0, 0, ""}, parse_case{"", 0, 0, ""},
        parse_case{"model = 65536\n", -1, 7,
                   "3 pi: line 1: model must be a whole number from 0 to 65535"},
        parse_case{"model = -1\n", -1, 7,
                   "3 pi: line 1: model must be a whole number from 0 to 65535"},
        parse_case{"model = 12x\n", -1, 7,
                   "3 pi: line 1: model must be a whole number from 0 to 65535"},
        parse_case{"model = 1\nvirtual = 2\n", -1, 7, "3 pi: line 2: value must be 0 or 1"},
        parse_case{"model = 1\n\nsimulation\n", -1, 7, "3 pi: line 3: expected \"key = value\""},
        parse_case{"colour = 1\n", -1, 7,
                   "3 pi: line 1: unknown key (expected model, virtual, simulation or "
                   "switching-sub-model)"}));

} // namespace
