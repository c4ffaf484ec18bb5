// The catalogue's one-time initialisation, seen from the step that ends it: this program
// defines interface_info_platform_adjust itself, records what that step finds and gives "ae"
// a limit of its own. Everything runs in one test, since initialisation happens once.

#include "interface_util_internal.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

constexpr uint32_t adjusted_ae_devices = 7;

struct adjust_view {
    int calls = 0;
    interface_info *first_row = nullptr;
    int32_t recorded_ae_picslots = -1;
    interface_info *ge_by_prefix = nullptr;
    interface_info *odu_by_prefix = nullptr;
    int32_t ps_devices = -1;
};

adjust_view seen;

std::vector<std::string> chain(char initial)
{
    std::vector<std::string> names;
    const interface_info *row = nullptr;
    for (const interface_info *r = ifinfo_table.data(); r->name && !row; ++r)
        if (r->name[0] == initial)
            row = r;
    for (; row; row = row->next_by_initial)
        names.push_back(row->name + std::string("/") + std::to_string(interface_info_index(row)));
    return names;
}

} // namespace

extern "C" void interface_info_platform_adjust(void)
{
    ++seen.calls;
    // Calls that come back into initialisation return at once, on the linked catalogue.
    seen.first_row = interface_info_data();
    seen.recorded_ae_picslots = get_virtual_fpc_picslots(28);
    seen.ge_by_prefix = interface_info_by_pfx_match("ge-0/1/2", 0);
    seen.odu_by_prefix = interface_info_by_pfx_match("odu-0/0/0", 0);
    seen.ps_devices = interface_info_get_max_ps_devices();
    interface_info_lookup("ae", 0)->max_picslots = adjusted_ae_devices;
}

namespace
{

TEST(CatalogueInit, RunsOnceInOrderOnTheFirstCall)
{
    // Nothing is initialised yet, and a class query for no set does not initialise.
    interface_info_mask_from_class(nullptr, ~uint64_t{0});
    EXPECT_EQ(seen.calls, 0);
    EXPECT_EQ(get_virtual_fpc_picslots(28), 0);
    for (std::size_t i = 0; i < interface_kind_count; ++i)
        ASSERT_EQ(ifinfo_table[i].next_by_initial, nullptr) << i;
    EXPECT_EQ(ifinfo_table[28].max_picslots, 128u);

    // The very first call already sees the adjusted limit.
    EXPECT_EQ(interface_info_get_max_ae_devices(), static_cast<int32_t>(adjusted_ae_devices));
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.first_row, ifinfo_table.data());
    EXPECT_EQ(seen.recorded_ae_picslots, 128);
    EXPECT_EQ(seen.ge_by_prefix, &ifinfo_table[3]);
    EXPECT_EQ(seen.odu_by_prefix, &ifinfo_table[163]);
    EXPECT_EQ(seen.ps_devices, 18000);

    // Later calls neither initialise again nor forget the built-in PIC slots.
    interface_info_byname("xe", 0);
    interface_info_by_pfx_match("xe-0/0/0", 0);
    interface_info_data();
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(get_virtual_fpc_picslots(28), 128);

    // The device counts read the stored row's field at every call.
    ifinfo_table[28].max_picslots = 9;
    EXPECT_EQ(interface_info_get_max_ae_devices(), 9);
    ifinfo_table[130].max_picslots = 17;
    EXPECT_EQ(interface_info_get_max_ps_devices(), 17);

    const std::vector<std::string> g = {"ge/3",  "gre/14", "gr/18", "gc/32",
                                        "gu/33", "gi/58",  "gt/68", "gr/122"};
    EXPECT_EQ(chain('g'), g);
    const std::vector<std::string> o = {"ot/153", "och/161", "otu/162", "odu/163"};
    EXPECT_EQ(chain('o'), o);

    // Every row lies on the chain of its first byte, once, and each chain is in table order.
    std::vector<int> visits(interface_kind_count);
    for (int byte = 0; byte < 256; ++byte) {
        int last = -1;
        for (const std::string &link : chain(static_cast<char>(byte))) {
            const int index = std::stoi(link.substr(link.find('/') + 1));
            EXPECT_GT(index, last) << link;
            last = index;
            ++visits[index];
        }
    }
    EXPECT_EQ(visits, std::vector<int>(interface_kind_count, 1));
}

} // namespace
