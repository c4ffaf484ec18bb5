// A description file of arbitrary bytes: loaded as descriptions and as metadata, every
// loaded name looked up again (it must find its own record), the tree listed to /dev/null
// and released; loaded again with every line's verdict, which must agree with its reasons
// and come in line order, and give the same tree.

#include <quarn/interface_util.h>
#include <quarn/log_trace.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace
{

void discard(int, const char *, void *) {}

// Writes the input to a new file made by mkstemp and returns its path, or the empty text.
std::string write_input(const uint8_t *data, size_t size)
{
    const char *dir = std::getenv("TMPDIR");
    std::string path =
        std::string(dir != nullptr && dir[0] != '\0' ? dir : "/tmp") + "/quarn-fuzz-desc-XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd < 0)
        return {};
    const bool written = write(fd, data, size) == static_cast<ssize_t>(size);
    close(fd);
    if (!written) {
        unlink(path.c_str());
        return {};
    }
    return path;
}

void list_to_null(patricia_root *root)
{
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    close(null);
    desc_list(root);
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
}

void check_lookups(patricia_root *root)
{
    for (patricia_node *n = patricia_find_next(root, nullptr); n != nullptr;
         n = patricia_find_next(root, n)) {
        const auto *entry = reinterpret_cast<const desc_entry *>(n);
        if (desc_if(desc_getifname(entry), root) != desc_getifdesc(entry))
            __builtin_trap();
    }
}

// The verdicts seen so far: the last line's number and how many made a record.
struct verdicts {
    int last_line = 0;
    std::size_t records = 0;
};

void check_verdict(const quarn_desc_line *line, void *arg)
{
    auto *seen = static_cast<verdicts *>(arg);
    const bool refused = line->verdict == QUARN_DESC_REFUSED;
    const bool record = line->verdict == QUARN_DESC_ACCEPTED || line->verdict == QUARN_DESC_NOTED;
    const bool same_key = (line->reasons & QUARN_DESC_LINE_SAME_KEY) != 0;
    if (line->number <= seen->last_line ||
        (line->reasons == 0) != (line->verdict == QUARN_DESC_ACCEPTED) ||
        (record && line->name == nullptr) || (same_key && !refused) ||
        (line->same_key_name != nullptr && !same_key))
        __builtin_trap();
    seen->last_line = line->number;
    seen->records += record ? 1 : 0;
}

std::size_t count_records(patricia_root *root)
{
    std::size_t count = 0;
    for (patricia_node *n = patricia_find_next(root, nullptr); n != nullptr;
         n = patricia_find_next(root, n))
        ++count;
    return count;
}

void check_verdicts(const std::string &path)
{
    patricia_root *root = patricia_root_init(nullptr, false, DESC_KEY_SIZE, 0);
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    verdicts seen;
    if (fd < 0 || quarn_desc_load_lines(fd, "fuzz", QUARN_DESC_DESCRIPTIONS, QUARN_DESC_EVERY_LINE,
                                        check_verdict, &seen, &root) != 0)
        __builtin_trap();
    close(fd);
    if (count_records(root) != seen.records)
        __builtin_trap();
    desc_clean(root);
    patricia_root_delete(root);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    logging_set_sink(discard, nullptr);
    const std::string path = write_input(data, size);
    if (path.empty())
        return 0;

    patricia_root *root = patricia_root_init(nullptr, false, DESC_KEY_SIZE, 0);
    desc_load(path.c_str(), &root);
    desc_ifmdata_load(path.c_str(), &root);
    check_lookups(root);
    list_to_null(root);
    desc_clean(root);
    if (patricia_find_next(root, nullptr) != nullptr)
        __builtin_trap();
    patricia_root_delete(root);
    check_verdicts(path);
    unlink(path.c_str());
    return 0;
}
