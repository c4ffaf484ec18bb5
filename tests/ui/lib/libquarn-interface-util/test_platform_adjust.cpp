// The catalogue fitted to the product, once per process: each product runs in a child process
// of its own that sees the product-information and platform-variable files of the case.

#include "interface_info_table.h"
#include <quarn/interface_util.h>

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#ifndef QUARN_TEST_DATA
#error "QUARN_TEST_DATA names the directory of the test products"
#endif

namespace
{

// The limits that the product's model gives the adjusted rows.
struct product_limits {
    uint32_t ae_devs;
    uint16_t tunnel_ports;
    uint16_t ports;
    uint16_t et_ports;
    uint32_t picslots; // of "xe" and "et"
    uint32_t em_devs;
    uint16_t xle_fte_ports;
};

struct product_case {
    const char *name;
    const char *product_file; // in the data directory; a missing file means no record
    const char *pvidb_file;
    product_limits limits;
};

// pvidb-6 gives 6 for both platform variables, which only model 169 reads; pvidb gives 6 PIC
// slots and -12 devices, pvidb-negative -1 for both: a negative value is no value, and the
// limit is what it is without one.
const product_case products[] = {
    {"no_record", "no-such-product", "pvidb-6", {128, 48, 64, 64, 4, 8, 16}},
    {"model_243", "product-243", "pvidb-6", {1000, 48, 128, 130, 4, 8, 24}},
    {"model_243_simulated", "product-243-simulation", "pvidb-6", {480, 48, 128, 130, 4, 8, 24}},
    {"model_203", "product-203", "pvidb-6", {1000, 104, 128, 128, 4, 8, 24}},
    {"model_170", "product-170", "pvidb-6", {480, 48, 128, 128, 4, 256, 24}},
    {"model_169", "product-169", "pvidb-6", {6, 48, 128, 128, 6, 8, 24}},
    {"model_169_negative_ae", "product-169", "pvidb", {128, 48, 128, 128, 6, 8, 24}},
    {"model_169_negative", "product-169", "pvidb-negative", {128, 48, 128, 128, 4, 8, 24}},
    {"model_169_no_platform", "product-169", "no-such-pvidb", {128, 48, 128, 128, 4, 8, 24}},
    {"model_91", "product-91", "pvidb-6", {255, 48, 64, 64, 4, 8, 16}}, // 239 with alt limits
};

enum field { picslots, portslots };

struct expected_value {
    int index;
    field which;
    uint32_t value;
};

constexpr int ps_row = 130;
constexpr uint32_t ps_devices = 18000;

// The rows and fields that the pass writes, by kind index, with the product's values.
std::vector<expected_value> adjusted(const product_limits &l)
{
    return {
        {28, picslots, l.ae_devs},         {18, portslots, l.tunnel_ports},
        {56, portslots, l.tunnel_ports},   {3, portslots, l.ports},
        {74, portslots, l.ports},          {74, picslots, l.picslots},
        {102, portslots, l.et_ports},      {102, picslots, l.picslots},
        {59, picslots, l.em_devs},         {129, portslots, l.xle_fte_ports},
        {119, portslots, l.xle_fte_ports}, {147, portslots, l.ports},
        {148, portslots, l.ports},         {149, portslots, l.ports},
        {150, portslots, l.ports},         {151, portslots, l.ports},
        {152, portslots, l.ports},         {153, portslots, l.ports},
        {156, portslots, l.ports},         {ps_row, picslots, ps_devices},
    };
}

// Every row equals its built-in row except the fields that the pass writes.
void check_catalogue(const product_limits &limits)
{
    const interface_info *rows = interface_info_data();
    ASSERT_NE(rows, nullptr);
    std::array<interface_info, interface_kind_count + 1> want = catalogue::builtin_kinds;
    for (const expected_value &e : adjusted(limits)) {
        if (e.which == picslots)
            want[e.index].max_picslots = e.value;
        else
            want[e.index].max_portslots = static_cast<uint16_t>(e.value);
    }
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "kind " << i);
        EXPECT_STREQ(rows[i].name, want[i].name);
        EXPECT_STREQ(rows[i].long_name, want[i].long_name);
        EXPECT_EQ(rows[i].max_picslots, want[i].max_picslots);
        EXPECT_EQ(rows[i].max_portslots, want[i].max_portslots);
        EXPECT_EQ(rows[i].max_mtu, want[i].max_mtu);
        EXPECT_EQ(rows[i].flags, want[i].flags);
        EXPECT_EQ(rows[i].class_bits, want[i].class_bits);
    }

    EXPECT_EQ(interface_info_get_max_ae_devices(), static_cast<int32_t>(limits.ae_devs));
    EXPECT_EQ(interface_info_get_max_ps_devices(), static_cast<int32_t>(ps_devices));
    EXPECT_EQ(interface_info_byname("ps", 0), &rows[ps_row]);
    // The built-in PIC slots stay on record, "ae" with its 128 among them.
    EXPECT_EQ(get_virtual_fpc_picslots(28), 128);
    for (std::size_t i = 0; i < interface_kind_count; ++i) {
        EXPECT_EQ(get_virtual_fpc_picslots(static_cast<int32_t>(i)),
                  static_cast<int32_t>(catalogue::builtin_kinds[i].max_picslots))
            << "kind " << i;
    }
}

class PlatformAdjust : public testing::TestWithParam<product_case>
{
};

TEST_P(PlatformAdjust, FitsTheCatalogueToTheProduct)
{
    const std::string data = QUARN_TEST_DATA;
    std::fflush(stdout);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Nothing in this process has read the product yet: the first catalogue call does.
        setenv("QUARN_PRODUCT_INFO", (data + "/" + GetParam().product_file).c_str(), 1);
        setenv("QUARN_PVIDB", (data + "/" + GetParam().pvidb_file).c_str(), 1);
        check_catalogue(GetParam().limits);
        std::fflush(stdout);
        _exit(testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child reported failures above";
}

INSTANTIATE_TEST_SUITE_P(Products, PlatformAdjust, testing::ValuesIn(products),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
