// The catalogue's one-time initialisation, seen from inside its fitting: on a product of model
// 169 the fitting's limit calls reach the platform's hook, and this program's hook asks the
// catalogue what it holds at that moment. Everything runs in one test, since initialisation
// happens once.

#include "interface_util_internal.h"
#include <quarn/platform_hook.h>

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

constexpr int32_t platform_ae_devices = 7;
constexpr int32_t platform_picslots = 5;

// What the hook saw at the query of one platform variable.
struct query_view {
    std::string key;
    interface_info *first_row = nullptr;
    int32_t recorded_ae_picslots = -1;
    interface_info *ge_by_prefix = nullptr;
    interface_info *odu_by_prefix = nullptr;
    interface_info *xe_by_name = nullptr;
    int32_t ae_devices = -1;
    int32_t ps_devices = -1;
};

std::vector<query_view> seen;

// Answers the AE limit and the PIC slots, after asking the catalogue: these calls come back
// into initialisation and return at once, on the catalogue as the fitting has left it so far.
int asking_hook(platform_hook_attr *attrs, int * /*word*/)
{
    const char *key =
        platform_hook_attr_find(attrs, "key_name", HOOK_ATTR_STRING)->attr_value.string;
    query_view view{key};
    view.first_row = interface_info_data();
    view.recorded_ae_picslots = get_virtual_fpc_picslots(28);
    view.ge_by_prefix = interface_info_by_pfx_match("ge-0/1/2", 0);
    view.odu_by_prefix = interface_info_by_pfx_match("odu-0/0/0", 0);
    view.xe_by_name = interface_info_byname("xe", 0);
    view.ae_devices = interface_info_get_max_ae_devices();
    view.ps_devices = interface_info_get_max_ps_devices();
    seen.push_back(view);

    const int32_t value =
        std::strcmp(key, "global.max_ae_devs") == 0 ? platform_ae_devices : platform_picslots;
    const platform_hook_attr *buf = platform_hook_attr_find(attrs, "attrib_buf", HOOK_ATTR_POINTER);
    std::memcpy(*static_cast<void **>(buf->attr_value.pointer), &value, sizeof value);
    *static_cast<int32_t *>(
        platform_hook_attr_find(attrs, "ret", HOOK_ATTR_POINTER)->attr_value.pointer) = 0;
    return 0;
}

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

TEST(CatalogueInit, RunsOnceInOrderOnTheFirstCall)
{
    ASSERT_EQ(platform_hook_register("test", "ui_hook_pvidb_get_value", asking_hook), 0);
    ASSERT_EQ(platform_hooks_init("test"), 0);

    // Nothing is initialised yet, and a class query for no set does not initialise.
    interface_info_mask_from_class(nullptr, ~uint64_t{0});
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(get_virtual_fpc_picslots(28), 0);
    for (std::size_t i = 0; i < interface_kind_count; ++i)
        ASSERT_EQ(ifinfo_table[i].next_by_initial, nullptr) << i;
    EXPECT_EQ(ifinfo_table[28].max_picslots, 128u);

    // The very first call already sees the fitted limit. The fitting asked the platform for
    // the AE limit ("ae", its first step), then for the PIC slots of "xe" and of "et".
    EXPECT_EQ(interface_info_get_max_ae_devices(), platform_ae_devices);
    ASSERT_EQ(seen.size(), 3u);
    const char *keys[] = {"global.max_ae_devs", "chasd.max_pics_per_fpc", "chasd.max_pics_per_fpc"};
    for (std::size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(keys[i]);
        const query_view &view = seen[i];
        EXPECT_EQ(view.key, keys[i]);
        EXPECT_EQ(view.first_row, ifinfo_table.data());
        EXPECT_EQ(view.recorded_ae_picslots, 128);
        EXPECT_EQ(view.ge_by_prefix, &ifinfo_table[3]);
        EXPECT_EQ(view.odu_by_prefix, &ifinfo_table[163]);
        EXPECT_EQ(view.xe_by_name, &ifinfo_table[74]);
        EXPECT_EQ(view.ps_devices, 18000);
    }
    // "ae" is fitted in the first step, after the AE limit's query returned.
    EXPECT_EQ(seen[0].ae_devices, 128);
    EXPECT_EQ(seen[1].ae_devices, platform_ae_devices);
    EXPECT_EQ(ifinfo_table[74].max_picslots, static_cast<uint32_t>(platform_picslots));
    EXPECT_EQ(ifinfo_table[102].max_picslots, static_cast<uint32_t>(platform_picslots));

    // Later calls neither initialise again nor forget the built-in PIC slots.
    interface_info_byname("xe", 0);
    interface_info_by_pfx_match("xe-0/0/0", 0);
    interface_info_data();
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(get_virtual_fpc_picslots(28), 128);

    // The device counts read their row's field at every call.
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
