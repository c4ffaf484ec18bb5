// A description file of arbitrary bytes: loaded as descriptions and as metadata, every
// loaded name looked up again (it must find its own record), the tree listed to /dev/null
// and released.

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
    unlink(path.c_str());
    return 0;
}
