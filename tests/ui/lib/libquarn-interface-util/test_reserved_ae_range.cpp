// The reserved aggregated-Ethernet range against a scripted product (fake_product.h).

#include "fake_product.h"
#include <quarn/interface_util.h>

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace
{

struct name_case {
    const char *name;
    int32_t in_range;
};

// After a lower-case "ae" the number may have a leading space, a plus sign or zeros, and text
// after it is ignored. Seven digits, "0004092", still count as 4092, but eight digits with the
// same value are refused.
constexpr name_case names[] = {
    {"ae4092", 1},     {"ae4107", 1},     {"ae4091", 0},    {"ae4108", 0},     {"ae0", 0},
    {"ae", 0},         {"ae4092.0", 1},   {"ae4100:1", 1},  {"ae4092abc", 1},  {"ae 4095", 1},
    {"ae+4095", 1},    {"ae-4092", 0},    {"ae0004092", 1}, {"ae00004092", 0}, {"ae40920", 0},
    {"ae99999999", 0}, {"ae-9999999", 0}, {"AE4092", 0},    {"Ae4092", 0},     {"ge4092", 0},
    {"aex4092", 0},    {"a", 0},          {"", 0},
};

class ReservedAeRange : public testing::TestWithParam<uint16_t>
{
  protected:
    void SetUp() override
    {
        // The reset comes first so that no record or call count is left from an earlier case.
        // Parameter 0 then publishes nothing, which leaves the product without a record.
        fake_product::reset();
        if (GetParam() != 0)
            fake_product::publish_model(GetParam());
    }
};

TEST_P(ReservedAeRange, HoldsTheSixteenNumbersFrom4092)
{
    int ae_names = 0;
    for (const name_case &c : names) {
        EXPECT_EQ(interface_is_dcp_ae(c.name), c.in_range) << '"' << c.name << '"';
        // Counts the names that should make model 169 ask for its sub-model, by a case-sensitive
        // prefix test that adds 0 or 1. The table has 18 such names, "ae" and "aex4092" among
        // them, although neither is in the range.
        ae_names += std::strncmp(c.name, "ae", 2) == 0;
    }
    EXPECT_EQ(interface_is_dcp_ae(nullptr), 0);
    // The sub-model matters on the platform model alone, and only for names that begin "ae".
    EXPECT_EQ(fake_product::current.switching_calls, GetParam() == 169 ? ae_names : 0);
    EXPECT_EQ(interface_info_get_max_ae_namespace(), 4092);
    // The range's size as the header and the library's call give it: its last number is in.
    EXPECT_EQ(quarn_reserved_ae_count(), QUARN_RESERVED_AE_COUNT);
    // With a count of 16 the last number is 4092 + 16 - 1 = 4107, hence the -1.
    const std::string last = "ae" + std::to_string(4092 + quarn_reserved_ae_count() - 1);
    EXPECT_EQ(interface_is_dcp_ae(last.c_str()), 1);
}

// 0: no record at all; the others have the range, 169 as its sub-model is not switching.
INSTANTIATE_TEST_SUITE_P(Models, ReservedAeRange, testing::Values(0, 21, 100, 141, 149, 169));

// One record lookup for a null name shows that the product is consulted before the name is tested.
TEST(ReservedAeRangeByModel, ConsultsTheProductEvenForANullName)
{
    fake_product::reset();
    EXPECT_EQ(interface_is_dcp_ae(nullptr), 0);
    EXPECT_EQ(fake_product::current.record_calls, 1);
}

TEST(ReservedAeRangeByModel, ModelsWithoutTheRangeRejectEveryName)
{
    for (uint16_t model : {84, 96, 136, 142, 145, 148, 157, 160, 165, 168, 178, 202, 204, 253}) {
        // Each model starts from a fresh product, so the zero count of sub-model calls below
        // belongs to this model alone.
        fake_product::reset();
        fake_product::publish_model(model);
        EXPECT_EQ(interface_is_dcp_ae("ae4092"), 0) << "model " << model;
        EXPECT_EQ(interface_is_dcp_ae("ae4107"), 0) << "model " << model;
        EXPECT_EQ(fake_product::current.switching_calls, 0);
    }
}

// The count traces when the sub-model is asked for: once for "ae4092", not for "ge4092" or null,
// then twice more for the two ae names after the flag changes, 3 in all. The changed answer also
// shows that the flag is read anew at each call and not remembered.
TEST(ReservedAeRangeByModel, PlatformModelLosesTheRangeOnASwitchingSubModel)
{
    fake_product::reset();
    fake_product::publish_model(169);
    fake_product::current.switching = true;
    EXPECT_EQ(interface_is_dcp_ae("ae4092"), 0);
    EXPECT_EQ(fake_product::current.switching_calls, 1);
    EXPECT_EQ(interface_is_dcp_ae("ge4092"), 0);
    EXPECT_EQ(interface_is_dcp_ae(nullptr), 0);
    EXPECT_EQ(fake_product::current.switching_calls, 1) << "asked only for ae names";

    fake_product::current.switching = false;
    EXPECT_EQ(interface_is_dcp_ae("ae4092"), 1);
    EXPECT_EQ(interface_is_dcp_ae("ae4108"), 0);
    EXPECT_EQ(fake_product::current.switching_calls, 3);
}

// The start of the range is the same whatever the product is, so the call must not cost a record
// lookup.
TEST(ReservedAeRangeByModel, FirstNumberIsFixed)
{
    fake_product::reset();
    EXPECT_EQ(interface_info_get_max_ae_namespace(), 4092);
    EXPECT_EQ(fake_product::current.record_calls, 0) << "it does not look at the product";
}

} // namespace
