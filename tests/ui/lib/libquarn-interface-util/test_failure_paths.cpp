// How each call of the public header fails, as its comment says: what it returns and what
// errno then holds. The calls without the quarn_ prefix leave errno as they found it; the
// quarn_ calls set it when they fail and leave it alone when they succeed.

#include "log_capture.h"
#include <quarn/interface_util.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace
{

constexpr int untouched = -1;    // the row's call must leave errno as it was
constexpr int sentinel = 0x5eed; // what errno holds before each call

// A description file of one good line and one that the tree refuses (same key).
const std::string &refusing_file()
{
    static const std::string path = [] {
        std::string name = testing::TempDir() + "failure_paths_" + std::to_string(getpid());
        std::FILE *file = std::fopen(name.c_str(), "w");
        std::fputs("description ge-0/0/0 a\ndescription ge-00/0/0 b\n", file);
        std::fclose(file);
        return name;
    }();
    return path;
}

long is_set(const void *pointer)
{
    return pointer != nullptr ? 1 : 0;
}

int no_visit(const desc_entry *, void *)
{
    return 0;
}

struct failure_row {
    const char *call;
    std::function<long(patricia_root *&root)> run;
    long result;
    int error;
};

const failure_row rows[] = {
    // Descriptions: -1 or null, errno as it was.
    {"desc_load missing file",
     [](patricia_root *&root) { return desc_load("/nonexistent/descriptions", &root); }, -1,
     untouched},
    {"desc_load directory", [](patricia_root *&root) { return desc_load("/", &root); }, -1,
     untouched},
    {"desc_ifmdata_load missing file",
     [](patricia_root *&root) { return desc_ifmdata_load("/nonexistent/descriptions", &root); }, -1,
     untouched},
    {"desc_load refused line",
     [](patricia_root *&root) { return desc_load(refusing_file().c_str(), &root); }, 0, untouched},
    {"desc_if null root", [](patricia_root *&) { return is_set(desc_if("ge-0/0/0", nullptr)); }, 0,
     untouched},
    {"desc_if unknown name", [](patricia_root *&root) { return is_set(desc_if("ge-9/9/9", root)); },
     0, untouched},
    {"desc_getkey null key",
     [](patricia_root *&) {
         char *key = nullptr;
         desc_getkey("ge-0/0/0", &key);
         return 0L;
     },
     0, untouched},
    {"desc_clean null root",
     [](patricia_root *&) {
         desc_clean(nullptr);
         return 0L;
     },
     0, untouched},
    {"desc_getifname null", [](patricia_root *&) { return is_set(desc_getifname(nullptr)); }, 0,
     untouched},
    // VLAN and bridge domains: their own failure values, errno as it was. (The first use of
    // the catalogue and the limits reads the product's files; the platform layers' tests
    // check that it leaves errno alone.)
    {"vlan_tag_apply_map null",
     [](patricia_root *&) {
         return static_cast<long>(vlan_tag_apply_map(nullptr, nullptr, nullptr, nullptr));
     },
     -1, untouched},
    {"make_bd_name long base",
     [](patricia_root *&) {
         char name[BD_NAME_BUF_SIZE];
         return static_cast<long>(make_bd_name(std::string(200, 'b').c_str(), 10, name));
     },
     22, untouched},
    // The quarn_ calls: their failure value and errno.
    {"quarn_desc_load_fd unknown kind",
     [](patricia_root *&root) { return static_cast<long>(quarn_desc_load_fd(0, "x", 9, &root)); },
     -1, EINVAL},
    {"quarn_desc_load_fd closed descriptor",
     [](patricia_root *&root) {
         return static_cast<long>(quarn_desc_load_fd(-1, "x", QUARN_DESC_DESCRIPTIONS, &root));
     },
     -1, EBADF},
    {"quarn_desc_load_fd refused line",
     [](patricia_root *&root) {
         const int fd = open(refusing_file().c_str(), O_RDONLY);
         const int result = quarn_desc_load_fd(fd, "f", QUARN_DESC_DESCRIPTIONS, &root);
         close(fd);
         return static_cast<long>(result);
     },
     0, untouched},
    {"quarn_desc_walk malformed place",
     [](patricia_root *&root) {
         return static_cast<long>(quarn_desc_walk(root, "0/x", no_visit, nullptr));
     },
     -1, EINVAL},
    {"quarn_desc_walk null fn",
     [](patricia_root *&root) {
         return static_cast<long>(quarn_desc_walk(root, "", nullptr, nullptr));
     },
     -1, EINVAL},
    {"quarn_desc_walk whole tree",
     [](patricia_root *&root) {
         return static_cast<long>(quarn_desc_walk(root, nullptr, no_visit, nullptr));
     },
     0, untouched},
    {"quarn_desc_first malformed place",
     [](patricia_root *&root) { return is_set(quarn_desc_first(root, "224")); }, 0, EINVAL},
    {"quarn_desc_next at the end",
     [](patricia_root *&root) {
         return is_set(quarn_desc_next(root, "0/0/0", quarn_desc_first(root, "0/0/0")));
     },
     0, untouched},
    {"quarn_desc_store_open missing file",
     [](patricia_root *&) {
         return is_set(quarn_desc_store_open("/nonexistent/descriptions", QUARN_DESC_METADATA));
     },
     0, ENOENT},
    {"quarn_desc_store_open unknown kind",
     [](patricia_root *&) { return is_set(quarn_desc_store_open(refusing_file().c_str(), 0)); }, 0,
     EINVAL},
    {"quarn_desc_store_open and reload, refused line",
     [](patricia_root *&) {
         quarn_desc_store *store =
             quarn_desc_store_open(refusing_file().c_str(), QUARN_DESC_DESCRIPTIONS);
         const long unchanged = quarn_desc_store_reload(store);
         quarn_desc_store_close(store);
         return store != nullptr ? unchanged : -2L;
     },
     1, untouched},
    {"quarn_desc_store_reload null",
     [](patricia_root *&) { return static_cast<long>(quarn_desc_store_reload(nullptr)); }, -1,
     EINVAL},
    {"quarn_desc_store_acquire null",
     [](patricia_root *&) { return is_set(quarn_desc_store_acquire(nullptr)); }, 0, EINVAL},
};

TEST(FailurePaths, EachCallFailsAsItsCommentSays)
{
    const log_capture quiet; // the refusals and the null key are logged, not printed
    for (const failure_row &row : rows) {
        patricia_root *root = patricia_root_init(nullptr, false, DESC_KEY_SIZE, 0);
        ASSERT_NE(root, nullptr);
        ASSERT_EQ(desc_load(refusing_file().c_str(), &root), 0);
        errno = sentinel;
        const long result = row.run(root);
        const int error = errno;
        EXPECT_EQ(result, row.result) << row.call;
        EXPECT_EQ(error, row.error == untouched ? sentinel : row.error) << row.call;
        desc_clean(root);
        patricia_root_delete(root);
    }
    std::remove(refusing_file().c_str());
}

} // namespace
