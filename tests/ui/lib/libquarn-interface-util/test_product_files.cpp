// The product's files as the library writes and checks them for its callers: a written
// product-information file reads back as the product it was written for, and each check
// refuses what the layers would misread, with the reason logged.

#include "log_capture.h"

#include <quarn/interface_util.h>
#include <quarn/product_info.h>

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace
{

// Asks for the text twice, as with snprintf: a null buffer of size 0 gives the length, then a
// string of that length is filled. The product must be one that the writer accepts, since a result
// of -1 has no text to size.
std::string file_text(const quarn_product &product)
{
    const int length = quarn_product_file_text(&product, nullptr, 0);
    EXPECT_GE(length, 0);
    std::string text(static_cast<size_t>(length), '\0');
    // The size passed includes the terminating null, which lands on the one that std::string keeps
    // after its last character.
    EXPECT_EQ(quarn_product_file_text(&product, text.data(), text.size() + 1), length);
    return text;
}

TEST(ProductFiles, WrittenTextReadsBackAsTheProduct)
{
    // The values reach both ends of what a file can say: model 0 with no flag set, and model 65535
    // with every flag set.
    const quarn_product products[] = {
        {0, 0, 0, 0}, {243, 1, 0, 0}, {169, 0, 1, 1}, {65535, 1, 1, 1}};
    for (const quarn_product &p : products) {
        const std::string text = file_text(p);
        SCOPED_TRACE(text);
        product_info read{};
        // A failed parse ends the test here, because the field comparisons below would then say
        // nothing about the written text.
        ASSERT_EQ(product_info_parse(text.data(), text.size(), "written", &read), 0);
        EXPECT_EQ(read.model, p.model);
        EXPECT_EQ(read.is_virtual, p.is_virtual);
        EXPECT_EQ(read.is_simulation, p.is_simulation);
        EXPECT_EQ(read.is_switching_sub_model, p.is_switching_sub_model);
        EXPECT_EQ(quarn_product_file_check(text.data(), text.size(), "written"), 0);
    }
    // The round trip would not notice a changed line order or spacing; this exact text does.
    EXPECT_EQ(file_text({243, 1, 0, 1}),
              "model = 243\nvirtual = 1\nsimulation = 0\nswitching-sub-model = 1\n");

    // Cut as snprintf cuts, the whole length returned.
    char small[8];
    // The four lines take 12, 12, 15 and 24 characters, 63 in all. Of these the 8-byte buffer
    // holds seven, "model =", and the terminating null.
    const quarn_product p = {243, 0, 0, 0};
    EXPECT_EQ(quarn_product_file_text(&p, small, sizeof small), 63);
    EXPECT_STREQ(small, "model =");
}

TEST(ProductFiles, TextOfNoProductIsRefused)
{
    // Each entry breaks one rule: a model below 0, a model above 65535, and flags of 2 and 255
    // where only 0 and 1 are accepted.
    const quarn_product wrong[] = {{-1, 0, 0, 0}, {65536, 0, 0, 0}, {1, 2, 0, 0}, {1, 0, 0, 255}};
    for (const quarn_product &p : wrong) {
        errno = 0;
        EXPECT_EQ(quarn_product_file_text(&p, nullptr, 0), -1) << p.model;
        EXPECT_EQ(errno, EINVAL);
    }
    errno = 0;
    EXPECT_EQ(quarn_product_file_text(nullptr, nullptr, 0), -1);
    EXPECT_EQ(errno, EINVAL);
}

// One input for one of the two file checks. Both checks have the same signature, so a function
// pointer lets a single table and loop serve them.
struct check_case {
    const char *text;
    int (*check)(const char *, size_t, const char *);
    const char *logged; // how the first error begins, or null when the file passes
};

// An empty product file is refused because it must have a model line, while an empty platform file
// passes. The value 2147483647 passes and 2147483648 is refused. The last entry pins only where
// the error is, not its wording.
const check_case checks[] = {
    {"model = 12\n", quarn_product_file_check, nullptr},
    {"# no model\nvirtual = 1\n", quarn_product_file_check, "f: no model line"},
    {"", quarn_product_file_check, "f: no model line"},
    {"model = 12\nvirtual\n", quarn_product_file_check, "f: line 2: expected \"key = value\""},
    {"model = 70000\n", quarn_product_file_check,
     "f: line 1: model must be a whole number from 0 to 65535"},
    {"chasd.max_pics_per_fpc = 6\nglobal.max_ae_devs = 2147483647\n", quarn_pvidb_file_check,
     nullptr},
    {"", quarn_pvidb_file_check, nullptr},
    {"global.max_ae_devs = -1\n", quarn_pvidb_file_check,
     "f: line 1: value must be a whole number from 0 to 2147483647"},
    {"a = 1\nb = 2147483648\n", quarn_pvidb_file_check,
     "f: line 2: value must be a whole number from 0 to 2147483647"},
    {"a = 1\n= 2\n", quarn_pvidb_file_check, "f: line 2: "},
};

TEST(ProductFiles, ChecksRefuseWhatTheLayersWouldMisread)
{
    for (const check_case &c : checks) {
        SCOPED_TRACE(c.text);
        // The capture is made anew for each case and before the check runs, so that messages[0] is
        // the first message of this check.
        log_capture log;
        // Cleared so that both outcomes can be told from errno: a passing check must leave it at
        // 0, a refusing one must set EINVAL.
        errno = 0;
        const int result = c.check(c.text, std::strlen(c.text), "f");
        if (c.logged == nullptr) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(errno, 0);
            EXPECT_TRUE(log.messages.empty());
            continue;
        }
        EXPECT_EQ(result, -1);
        EXPECT_EQ(errno, EINVAL);
        ASSERT_FALSE(log.messages.empty());
        EXPECT_EQ(log.messages[0].level, QUARN_LOG_ERR);
        // A reverse search limited to position 0 matches just at the start, so 0 means that the
        // message begins with the wanted text.
        EXPECT_EQ(log.messages[0].message.rfind(c.logged, 0), 0u) << log.messages[0].message;
    }
}

// Needs a product record of model 243 with the simulation flag set, supplied from outside, since
// nothing in the test sets one up.
TEST(ProductFiles, ProductIsWhatTheServiceReads)
{
    quarn_product product{};
    ASSERT_EQ(quarn_product_get(&product), 0);
    EXPECT_EQ(product.model, 243);
    EXPECT_EQ(product.is_virtual, 0);
    EXPECT_EQ(product.is_simulation, 1);
    EXPECT_EQ(product.is_switching_sub_model, 0);
    errno = 0;
    EXPECT_EQ(quarn_product_get(nullptr), -1);
    EXPECT_EQ(errno, EINVAL);
}

} // namespace
