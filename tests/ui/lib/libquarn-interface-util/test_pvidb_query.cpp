// The platform variable query against a scripted hook service: this program defines
// platform_hook_call, so it sees the exact attribute list and answers as each case says.

#include "interface_util_internal.h"
#include <quarn/platform_hook.h>

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

// What the hook does on its next call. The two write flags are separate from the values, so a case
// can leave the caller's storage untouched, which differs from writing a 0.
struct scripted_answer {
    bool write_status;
    int32_t status;
    bool write_value;
    int32_t value;
    int call_result;
    int call_word;
};

// Shared between the tests and the hook: a test sets the answer before it queries, and the hook
// replaces the seen values at each call.
scripted_answer answer;
std::string seen_hook;
std::vector<platform_hook_attr> seen_list;

} // namespace

// Defined outside the unnamed namespace and with C linkage, so that the library's call binds to
// it. The entries are copied because the caller's list need not outlive the call; five are read,
// so the list must hold four attributes and a terminator.
extern "C" int platform_hook_call(const char *hook, platform_hook_attr *attrs, int *word)
{
    seen_hook = hook;
    seen_list.clear();
    for (int i = 0; i < 5; ++i)
        seen_list.push_back(attrs[i]);
    if (answer.write_status)
        *static_cast<int32_t *>(attrs[3].attr_value.pointer) = answer.status;
    // Two dereferences here against one for the status: attribute 1 points to a pointer to the
    // result, attribute 3 directly to the status.
    if (answer.write_value)
        **static_cast<int32_t **>(attrs[1].attr_value.pointer) = answer.value;
    *word = answer.call_word;
    return answer.call_result;
}

namespace
{

// Reads bytes 4 to 7 of the value union, which a 4-byte member does not cover. memcpy avoids
// reading the union through another type.
uint32_t high_word(const platform_hook_attr &a)
{
    uint32_t high;
    std::memcpy(&high, reinterpret_cast<const char *>(&a.attr_value) + 4, sizeof high);
    return high;
}

TEST(PvidbQuery, HandsTheServiceTheFourAttributesAndATerminator)
{
    // With an empty answer the hook writes nothing and returns 0, so the test looks at the request
    // alone.
    answer = {};
    const char *key = "chasd.max_pics_per_fpc";
    pvidb_get_int(key);

    EXPECT_EQ(seen_hook, "ui_hook_pvidb_get_value");
    ASSERT_EQ(seen_list.size(), 5u);
    EXPECT_EQ(seen_list[0].attr_type, HOOK_ATTR_STRING);
    EXPECT_STREQ(seen_list[0].attr_name, "key_name");
    // Compares the pointers, not the characters: the key must be handed on without a copy.
    EXPECT_EQ(seen_list[0].attr_value.string, key);
    EXPECT_EQ(seen_list[1].attr_type, HOOK_ATTR_POINTER);
    EXPECT_STREQ(seen_list[1].attr_name, "attrib_buf");
    EXPECT_EQ(seen_list[2].attr_type, HOOK_ATTR_INT);
    EXPECT_STREQ(seen_list[2].attr_name, "attrib_size");
    // Four bytes, the size of the int32_t that the hook stores through "attrib_buf".
    EXPECT_EQ(seen_list[2].attr_value.int_value, 4);
    EXPECT_EQ(high_word(seen_list[2]), 0u);
    EXPECT_EQ(seen_list[3].attr_type, HOOK_ATTR_POINTER);
    EXPECT_STREQ(seen_list[3].attr_name, "ret");
    // "attrib_buf" holds the address of a pointer to the result, one level more than "ret".
    EXPECT_NE(seen_list[1].attr_value.pointer, seen_list[3].attr_value.pointer);

    // The terminator is compared byte for byte with a zeroed entry, so a leftover type, name or
    // value would show.
    const platform_hook_attr zero{};
    EXPECT_EQ(std::memcmp(&seen_list[4], &zero, sizeof zero), 0);
    if (sizeof(void *) == 4) {
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(high_word(seen_list[i]), 0u) << "entry " << i;
    }
}

struct outcome_case {
    const char *what;
    scripted_answer answer;
    int32_t status;
    int32_t value;
};

// Cases print by name: GoogleTest's byte dump would read the padding.
void PrintTo(const outcome_case &c, std::ostream *os)
{
    *os << c.what;
}

class PvidbOutcome : public testing::TestWithParam<outcome_case>
{
};

// The value is compared just when the status is 0, so the 99 written along with status -1 is not
// looked at.
TEST_P(PvidbOutcome, IsJudgedByTheStatusAlone)
{
    answer = GetParam().answer;
    const pvidb_result r = pvidb_get_int("global.max_ae_devs");
    EXPECT_EQ(r.status, GetParam().status);
    if (r.status == 0) {
        EXPECT_EQ(r.value, GetParam().value);
    }
}

// The fourth case returns -5 and sets the word to 42, yet status 0 makes 7 the result: neither the
// return value nor the word counts. The third shows that status and value start at 0 when the hook
// writes neither, and the last that a positive status is a failure too, passed on unchanged.
INSTANTIATE_TEST_SUITE_P(
    Answers, PvidbOutcome,
    testing::Values(outcome_case{"status 0, value 12", {true, 0, true, 12, 0, 0}, 0, 12},
                    outcome_case{"status -1", {true, -1, true, 99, 0, 0}, -1, 0},
                    outcome_case{"writes nothing", {false, 0, false, 0, 0, 0}, 0, 0},
                    outcome_case{"call fails, word set", {true, 0, true, 7, -5, 42}, 0, 7},
                    outcome_case{"status 3, call ok", {true, 3, false, 0, 0, 0}, 3, 0}));

} // namespace
