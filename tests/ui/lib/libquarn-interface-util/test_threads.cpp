// Every reading call of the library on eight threads at once, each answer compared with the
// answer of one thread alone. The program runs on a model-243 product, whose limits the
// catalogue fits at its first use, and that first use is raced too.

#include "on_threads.h"

#include <quarn/interface_util.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

// The three words of a set as text, so that masks can be compared in the same way as the other
// answers.
std::string words(const intf_mask &set)
{
    return std::to_string(set.words[0]) + " " + std::to_string(set.words[1]) + " " +
           std::to_string(set.words[2]);
}

// The fitted limits that the first use of the catalogue must already see on model 243.
std::string fitted_limits()
{
    // One row is found by name and the other by interface prefix, so both lookups are tried right
    // after the first use. Both rows are read without a null test, so the catalogue must hold "xe"
    // and "et".
    const interface_info *xe = interface_info_byname("xe", 0);
    const interface_info *et = interface_info_by_pfx_match("et-1/0/0", 0);
    return std::to_string(xe->max_picslots) + " " + std::to_string(xe->max_portslots) + " " +
           std::to_string(et->max_picslots) + " " + std::to_string(et->max_portslots) + " " +
           std::to_string(interface_info_get_max_ae_devices());
}

// The first calls the threads race with: each goes through initialisation.
const std::array<std::function<void()>, 5> first_calls = {
    [] { interface_info_byname("ge", 0); },
    [] { interface_info_by_pfx_match("xe-0/0/0", 0); },
    [] { interface_info_data(); },
    [] { interface_info_get_max_ae_devices(); },
    [] {
        // The set is not initialised at its declaration; intf_init prepares it and hands it on to
        // the mask call.
        intf_mask set;
        interface_info_mask_from_class(intf_init(&set), ~uint64_t{0});
    },
};

// A description tree shared by the readers, loaded before they start.
class shared_tree
{
  public:
    // The root exists before this body runs, through its member initialiser. The body writes the
    // descriptions to a temporary file and loads them into the tree. When a step fails, root
    // becomes null, which the test checks before it uses the tree.
    shared_tree()
    {
        // A writable array, not a pointer to a literal, because mkstemp replaces the X characters
        // in place with the name it chose.
        char path[] = "/tmp/quarn-threads-XXXXXX";
        const int fd = mkstemp(path);
        const std::string text = "description ge-0/0/0 uplink\ndescription xe-1/2/3 core\n"
                                 "description ae12 bundle\ndescription lo0 loopback\n";
        // The order of the conditions matters: the text is written in full and the file closed
        // before desc_load opens it by path, and a failure skips the steps after it.
        if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
            close(fd) != 0 || desc_load(path, &root) != 0)
            root = nullptr;
        // The file can go once it is loaded, since the readers use the tree alone.
        unlink(path);
    }
    ~shared_tree()
    {
        // desc_clean works on the root, so the root is deleted last.
        desc_clean(root);
        patricia_root_delete(root);
    }
    // The destructor deletes the root, so a copy would delete the same root a second time.
    shared_tree(const shared_tree &) = delete;
    shared_tree &operator=(const shared_tree &) = delete;

    patricia_root *root = patricia_root_init(nullptr, false, DESC_KEY_SIZE, 0);
};

using reading_call = std::function<std::string()>;

// One call of each reading operation per argument; the answer as text.
std::vector<reading_call> reading_calls(patricia_root *tree)
{
    // Builds closures that take no argument and return text, so that one list can hold operations
    // of different types and be compared as strings. They capture by value: the strings built in
    // the loops live on in the closures, while the tree is captured as a pointer and must outlive
    // the list.
    std::vector<reading_call> calls;
    const auto index = [](const interface_info *row) {
        return row ? std::to_string(interface_info_index(row)) : "null";
    };
    // The catalogue ends at a row with a null name. Each row is asked for by its names, as a port
    // such as "ge-1/2/3" and as a device such as "ge12"; a lookup that finds nothing answers
    // "null", which is compared like any other answer.
    for (const interface_info *row = interface_info_data(); row->name; ++row) {
        for (const char *text : {row->name, row->long_name}) {
            if (text)
                calls.push_back([=] { return index(interface_info_byname(text, 0)); });
        }
        const std::string port = std::string(row->name) + "-1/2/3";
        calls.push_back([=] { return index(interface_info_by_pfx_match(port.c_str(), 0)); });
        const std::string device = std::string(row->name) + "12";
        calls.push_back([=] { return index(interface_info_by_pfx_match(device.c_str(), 0)); });
        calls.push_back([=] { return std::to_string(row->max_picslots); });
    }
    for (const char *key : {"xe-0/1/2", "ge", "GE", "X-gigether", "lo0"})
        calls.push_back([=] { return index(interface_info_byname(key, 2)); });
    for (int kind : {0, 28, 74, 130, 165})
        calls.push_back([=] { return std::to_string(get_virtual_fpc_picslots(kind)); });
    for (uint64_t class_word : {uint64_t{1}, uint64_t{0x30}, uint64_t{1} << 40, ~uint64_t{0}}) {
        calls.push_back([=] {
            // Each call fills a set of its own, so the threads share no output and a wrong answer
            // must come from inside the library.
            intf_mask set;
            interface_info_mask_from_class(intf_init(&set), class_word);
            return words(set);
        });
    }
    calls.push_back([] { return std::to_string(interface_info_get_max_ae_devices()); });
    calls.push_back([] { return std::to_string(interface_info_get_max_ps_devices()); });
    // These calls share one signature and fit in a table of function pointers. product_max_ae_devs
    // takes an argument and is therefore added separately below, once for 0 and once for 1.
    for (int32_t (*limit)(void) :
         {product_max_picslots, product_max_portslots, product_max_et_portslots,
          product_max_xle_portslots, product_max_fte_portslots, product_max_tunnel_portslots,
          product_max_em_devs, interface_info_get_max_ae_namespace})
        calls.push_back([=] { return std::to_string(limit()); });
    calls.push_back([] { return std::to_string(product_max_ae_devs(0)); });
    calls.push_back([] { return std::to_string(product_max_ae_devs(1)); });
    for (const char *name : {"ae4092", "ae4107", "ae4108", "ae12", "xe-0/0/0"}) {
        calls.push_back([=] { return std::to_string(interface_is_dcp_ae(name)); });
        calls.push_back([=] {
            char key[DESC_KEY_SIZE] = {};
            // desc_getkey takes the address of the output pointer, so a separate variable is
            // needed, as an array has no pointer to change. The zeroed buffer keeps the result
            // terminated if the call writes less than the whole key.
            char *out = key;
            desc_getkey(name, &out);
            return std::string(key);
        });
    }
    // "et-0/0/0" is not among the loaded descriptions, so a name without an entry is asked for
    // too.
    for (const char *name : {"ge-0/0/0", "xe-1/2/3", "ae12", "lo0", "et-0/0/0"})
        calls.push_back([=] {
            const char *text = desc_if(name, tree);
            return std::string(text ? text : "null");
        });
    // Walks the whole tree from a null start, each node leading to the next, and joins all entries
    // into one string. A missing, repeated or misplaced entry therefore changes the answer.
    calls.push_back([=] {
        std::string walk;
        for (patricia_node *n = patricia_find_next(tree, nullptr); n;
             n = patricia_find_next(tree, n)) {
            // The cast relies on the tree node lying at the very start of desc_entry.
            const auto *entry = reinterpret_cast<const desc_entry *>(n);
            walk.append(desc_getifname(entry)).append("=").append(desc_getifdesc(entry));
        }
        return walk;
    });
    for (uint8_t op : {VLAN_TAG_OP_PUSH, VLAN_TAG_OP_SWAP, VLAN_TAG_OP_POP}) {
        calls.push_back([=] {
            // Both are zeroed so that fields which the call leaves alone have the same value in
            // every run and can be compared.
            vlan_tags in{}, out{};
            in.outer_tag = 0x6400;
            in.tag_count = 0x0100;
            const vlan_tag_map first{op, VLAN_TAG_MAP_TAG_VALID, {}, 0xc800};
            const vlan_tag_map second{};
            const int status = vlan_tag_apply_map(&in, &first, &second, &out);
            return std::to_string(status) + " " + std::to_string(out.outer_tag) + " " +
                   std::to_string(out.inner_tag) + " " + std::to_string(out.tag_count);
        });
    }
    for (const char *full : {"bridge+100", "bridge", "+7"}) {
        calls.push_back([=] {
            char name[BD_NAME_OUT_SIZE] = {};
            uint16_t vlan = 0;
            bd_get_name(full, name, &vlan);
            return std::string(name) + " " + std::to_string(vlan);
        });
    }
    calls.push_back([] {
        char name[BD_NAME_BUF_SIZE] = {};
        const int status = make_bd_name("bridge", 100, name);
        return std::to_string(status) + " " + name;
    });
    calls.push_back([] {
        // Takes exactly five characters by length, so the result does not depend on a terminating
        // null in the array.
        return std::string(quarn_4586ea4f_libquarn_interface_util_sw_version.magic, 5) +
               std::to_string(sw_version.major);
    });
    return calls;
}

// The race must come before any other use of the catalogue in this process, because the fitting
// happens once. The answers of one thread are gathered next, and only then do the threads repeat
// the calls against them.
TEST(Threads, EveryReadingCallGivesTheSingleThreadedAnswer)
{
    // The first use, raced: every thread already sees the catalogue fitted to model 243.
    std::array<std::string, thread_count> first_seen;
    on_threads([&](int t) {
        // There are five first calls, so with eight threads, threads 5 to 7 take calls 0 to 2
        // again. Each thread writes just its own element of first_seen, which needs no lock.
        first_calls[static_cast<std::size_t>(t) % first_calls.size()]();
        first_seen[static_cast<std::size_t>(t)] = fitted_limits();
    });
    // Read as 4 PIC slots and 128 ports for "xe", 4 and 130 for "et", and 1000 aggregated devices.
    // Built-in values here would mean that a thread saw the catalogue before it was fitted.
    for (const std::string &seen : first_seen)
        EXPECT_EQ(seen, "4 128 4 130 1000");
    EXPECT_EQ(fitted_limits(), "4 128 4 130 1000");

    shared_tree tree;
    ASSERT_NE(tree.root, nullptr);
    const std::vector<reading_call> calls = reading_calls(tree.root);
    std::vector<std::string> expected;
    for (const reading_call &call : calls)
        expected.push_back(call());

    // Each thread walks the calls from its own start and in its own stride, so that threads
    // interleave different keys.
    constexpr int rounds = 20;
    std::atomic<int> wrong{0};
    std::array<std::string, thread_count> first_wrong;
    // The results are read without a lock after this call, so on_threads must return only when its
    // threads have finished.
    on_threads([&](int t) {
        const std::size_t n = calls.size();
        const std::size_t stride = 2 * static_cast<std::size_t>(t) + 1;
        for (int round = 0; round < rounds; ++round) {
            for (std::size_t i = 0; i < n; ++i) {
                // Thread 2 starts at 74 and goes on by 5: 74, 79, 84 and so on, modulo n. Thread 0
                // has stride 1 and so reaches every call in each round, whatever n is; a stride
                // that shares a factor with n repeats a part of the list.
                const std::size_t at = (static_cast<std::size_t>(t) * 37 + i * stride) % n;
                const std::string answer = calls[at]();
                // fetch_add returns the count before the addition, so just the thread that raises
                // it from 0 stores its message. It runs only after a mismatch, which keeps the
                // count equal to the number of wrong answers.
                if (answer != expected[at] && wrong.fetch_add(1) == 0)
                    first_wrong[static_cast<std::size_t>(t)] =
                        "call " + std::to_string(at) + ": " + answer + ", alone " + expected[at];
            }
        }
    });
    // The lambda is called at once, but the streamed message is evaluated only when the comparison
    // fails. At most one element of first_wrong holds text.
    EXPECT_EQ(wrong.load(), 0) << [&] {
        std::string all;
        for (const std::string &w : first_wrong)
            all += w;
        return all;
    }();
}

} // namespace
