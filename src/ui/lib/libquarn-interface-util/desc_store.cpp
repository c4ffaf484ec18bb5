// Description trees for C callers: visiting the records of a tree or of one place of it in key
// order, and a store that reloads its file into a new tree while readers hold snapshots of
// the one before.

#include "ifname.h"
#include "interface_util_internal.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <new>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// The largest FPC, PIC and port of a place: those whose keys keep numeric order, the PIC within
// its 16 bits.
constexpr uint64_t place_limits[] = {DESC_KEY_FPC_MAX, 65535, DESC_KEY_PORT_MAX};
constexpr std::size_t place_depth = std::size(place_limits);
// The longest place: a place whose name, with the shortest kind and fields ("k-F/0/0"),
// passes the characters that a sort key reads is held by no name.
constexpr std::size_t place_chars = DESC_NAME_MAX - std::string_view("k-/0/0").size();

desc_entry *entry_of(patricia_node *node)
{
    return reinterpret_cast<desc_entry *>(node);
}

patricia_node *node_of(const desc_entry *entry)
{
    return const_cast<patricia_node *>(&entry->node);
}

// Whether 'field' is a decimal number, digits only, of at most 'limit'; its value in 'value'.
bool is_place_number(std::string_view field, uint64_t limit, uint64_t &value)
{
    return !field.empty() && field.find_first_not_of("0123456789") == std::string_view::npos &&
           digits_value(field, limit, value);
}

// A place, "F", "F/P" or "F/P/N": how many fields it has (0 for the whole tree), their values,
// and the PIC as written.
struct place {
    std::size_t depth = 0;
    uint64_t numbers[place_depth] = {};
    std::string_view pic;

    // Reads 'text'; false when it is malformed.
    bool parse(std::string_view text)
    {
        if (text.size() > place_chars)
            return false;
        for (std::size_t start = 0;; ++depth) {
            const std::size_t slash = text.find('/', start);
            const std::string_view field = text.substr(start, slash - start);
            if (depth == place_depth ||
                !is_place_number(field, place_limits[depth], numbers[depth]))
                return false;
            if (depth == 1)
                pic = field;
            if (slash == std::string_view::npos) {
                ++depth;
                return true;
            }
            start = slash + 1;
        }
    }

    // Whether the interface name 'name' is a positional name of this place.
    bool holds(std::string_view name) const
    {
        const name_fields f = parse_name_fields(name);
        uint64_t fpc = 0, port = 0;
        return f.form == QUARN_IFNAME_POSITIONAL && digits_value(f.fpc, place_limits[0], fpc) &&
               fpc == numbers[0] && (depth < 2 || f.pic == pic) &&
               (depth < 3 || (digits_value(f.port, place_limits[2], port) && port == numbers[2]));
    }
};

// The records of a place: a run of the tree's key order, those whose key begins with the
// place's key prefix (all of them for the whole tree) and whose name is a positional name
// of the place.
class place_range
{
  public:
    // Reads 'text' (null or "" for the whole tree); false when it is malformed.
    bool parse(const char *text)
    {
        if (text == nullptr || *text == '\0')
            return true;
        if (!place_.parse(text))
            return false;
        length_ = write_place_prefix(static_cast<uint32_t>(place_.numbers[0]), place_.pic,
                                     place_.depth == place_depth,
                                     static_cast<uint32_t>(place_.numbers[2]), prefix_);
        return true;
    }

    // The first record of the range at or behind 'node' (null: the tree's lowest), or null.
    const desc_entry *from(patricia_root *root, patricia_node *node) const
    {
        for (; node != nullptr; node = patricia_find_next(root, node)) {
            const desc_entry *entry = entry_of(node);
            if (std::memcmp(entry->ifkey, prefix_, length_) != 0)
                return nullptr;
            if (place_.depth == 0 || place_.holds(entry->ifname))
                return entry;
        }
        return nullptr;
    }

    const desc_entry *first(patricia_root *root) const
    {
        return from(root, length_ == 0 ? patricia_find_next(root, nullptr)
                                       : patricia_find_geq(root, prefix_));
    }

    const desc_entry *next(patricia_root *root, const desc_entry *entry) const
    {
        return entry == nullptr ? first(root)
                                : from(root, patricia_find_next(root, node_of(entry)));
    }

  private:
    place place_;
    char prefix_[DESC_KEY_SIZE] = {};
    std::size_t length_ = 0;
};

// What tells one version of a file from another without reading it.
struct file_identity {
    dev_t device;
    ino_t inode;
    off_t size;
    timespec modified;

    bool operator==(const file_identity &other) const
    {
        return device == other.device && inode == other.inode && size == other.size &&
               modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec;
    }
};

file_identity identity_of(const struct stat &status)
{
    return {status.st_dev, status.st_ino, status.st_size, status.st_mtim};
}

// An empty tree for the records of a description file, or null with errno.
patricia_root *new_tree()
{
    return patricia_root_init(nullptr, false, DESC_KEY_SIZE, 0);
}

} // namespace

extern "C" int quarn_desc_walk(patricia_root *root, const char *place, quarn_desc_visit_fn fn,
                               void *arg)
{
    place_range range;
    if (fn == nullptr || !range.parse(place)) {
        errno = EINVAL;
        return -1;
    }
    if (root == nullptr)
        return 0;
    for (const desc_entry *entry = range.first(root); entry != nullptr;
         entry = range.next(root, entry)) {
        if (const int stop = fn(entry, arg); stop != 0)
            return stop;
    }
    return 0;
}

extern "C" const desc_entry *quarn_desc_first(patricia_root *root, const char *place)
{
    return quarn_desc_next(root, place, nullptr);
}

extern "C" const desc_entry *quarn_desc_next(patricia_root *root, const char *place,
                                             const desc_entry *entry)
{
    place_range range;
    if (!range.parse(place)) {
        errno = EINVAL;
        return nullptr;
    }
    return root == nullptr ? nullptr : range.next(root, entry);
}

namespace
{

// The verdicts of a load other than accepted, kept for the snapshot that the load made: each
// a copy of the line's verdict and texts in one allocation.
class kept_lines
{
  public:
    kept_lines() = default;
    ~kept_lines()
    {
        for (std::size_t i = 0; i < count_; ++i)
            std::free(lines_[i]);
        std::free(lines_);
    }
    kept_lines(const kept_lines &) = delete;
    kept_lines &operator=(const kept_lines &) = delete;

    // A quarn_desc_line_fn that keeps 'line' in the kept_lines 'arg'.
    static void keep(const quarn_desc_line *line, void *arg)
    {
        static_cast<kept_lines *>(arg)->add(*line);
    }

    // Whether every verdict handed over was kept.
    bool complete() const { return complete_; }

    void hand_over(quarn_desc_line_fn fn, void *arg) const
    {
        for (std::size_t i = 0; i < count_; ++i)
            fn(lines_[i], arg);
    }

  private:
    // The size of 'text' with its terminator; 0 for none.
    static std::size_t stored_size(const char *text)
    {
        return text == nullptr ? 0 : std::strlen(text) + 1;
    }

    // Copies 'text' to 'at' and moves 'at' behind it; null for none.
    static const char *store_text(const char *text, char *&at)
    {
        if (text == nullptr)
            return nullptr;
        const std::size_t size = std::strlen(text) + 1;
        std::memcpy(at, text, size);
        return std::exchange(at, at + size);
    }

    void add(const quarn_desc_line &line)
    {
        if (!complete_ || (count_ == capacity_ && !grow())) {
            complete_ = false;
            return;
        }
        const std::size_t bytes = sizeof line + stored_size(line.name) + stored_size(line.text) +
                                  stored_size(line.same_key_name);
        auto *copy = static_cast<quarn_desc_line *>(std::malloc(bytes));
        if (copy == nullptr) {
            complete_ = false;
            return;
        }
        *copy = line;
        char *at = reinterpret_cast<char *>(copy + 1);
        copy->name = store_text(line.name, at);
        copy->text = store_text(line.text, at);
        copy->same_key_name = store_text(line.same_key_name, at);
        lines_[count_++] = copy;
    }

    bool grow()
    {
        const std::size_t capacity = std::max<std::size_t>(16, capacity_ * 2);
        void *more = std::realloc(lines_, capacity * sizeof *lines_);
        if (more == nullptr)
            return false;
        lines_ = static_cast<quarn_desc_line **>(more);
        capacity_ = capacity;
        return true;
    }

    quarn_desc_line **lines_ = nullptr;
    std::size_t count_ = 0, capacity_ = 0;
    bool complete_ = true;
};

} // namespace

// A tree that a store published, with the count of its holders: the store while the tree is
// its current one, and each snapshot a reader acquired; and the verdicts of its load.
struct quarn_desc_snapshot {
    patricia_root *root;
    quarn_desc_store *store;
    unsigned long holders;             // guarded by the store's current_lock
    quarn_desc_snapshot *next_retired; // in the store's list of trees that readers let go
    kept_lines lines;
};

// The file a store loads, its current tree, and what the file was when it was loaded.
struct quarn_desc_store {
    char *path;
    int kind;
    // Serialises loads and close: one reload at a time reads the file and makes a tree.
    std::mutex reload_lock;
    // Held only to read or swap 'current', to count holders and to retire a tree, never
    // during a load or while a tree is freed. Guards the members below it.
    std::mutex current_lock;
    quarn_desc_snapshot *current = nullptr;
    quarn_desc_snapshot *retired = nullptr; // no one holds them; freed by the next reload
    unsigned long held = 0;                 // trees that someone holds, the current one too
    bool closed = false;
    // Whether 'retired' may hold trees: read without the lock, so that a poll of a file that
    // has not changed takes no lock that readers take.
    std::atomic<bool> any_retired{false};
    file_identity loaded{}; // guarded by reload_lock
};

namespace
{

// Frees a tree once no one holds it; the records go first, then the root.
void free_snapshot(quarn_desc_snapshot *snapshot)
{
    desc_clean(snapshot->root);
    patricia_root_delete(snapshot->root);
    delete snapshot;
}

void free_store(quarn_desc_store *store)
{
    std::free(store->path);
    delete store;
}

// Who lets a tree go: a reader, or the store's own reload or close.
enum class holder { reader, store };

// Drops one holder of 'snapshot'. A tree that no one holds any more is freed at once when the
// store lets it go or is closed; one that a reader lets go is retired, for the next reload
// call (a poll of an unchanged file too) to free. So readers never free trees: the loading
// thread allocated their records, and freeing them on another thread would contend with its
// loads for the allocator and slow the reader down.
void drop_holder(quarn_desc_snapshot *snapshot, holder who)
{
    quarn_desc_store *store = snapshot->store;
    bool store_free = false;
    {
        const std::lock_guard hold(store->current_lock);
        if (--snapshot->holders != 0)
            return;
        --store->held;
        if (who == holder::reader && !store->closed) {
            snapshot->next_retired = store->retired;
            store->retired = snapshot;
            store->any_retired.store(true, std::memory_order_release);
            return;
        }
        store_free = store->closed && store->held == 0;
    }
    free_snapshot(snapshot);
    if (store_free)
        free_store(store);
}

// Frees the trees that readers let go since the last call.
void free_retired(quarn_desc_store *store)
{
    if (!store->any_retired.load(std::memory_order_acquire))
        return;
    quarn_desc_snapshot *retired = nullptr;
    {
        const std::lock_guard hold(store->current_lock);
        retired = std::exchange(store->retired, nullptr);
        store->any_retired.store(false, std::memory_order_relaxed);
    }
    while (retired != nullptr)
        free_snapshot(std::exchange(retired, retired->next_retired));
}

// Makes 'snapshot' the store's current tree, held by the store; the tree before it loses the
// store's hold.
void publish(quarn_desc_store *store, quarn_desc_snapshot *snapshot)
{
    quarn_desc_snapshot *before = nullptr;
    {
        const std::lock_guard hold(store->current_lock);
        before = std::exchange(store->current, snapshot);
        ++store->held;
    }
    if (before != nullptr)
        drop_holder(before, holder::store);
}

// Loads the store's file into a new tree and publishes it, unless 'only_if_changed' and the
// file is the one loaded last. Returns 0 (published), 1 (unchanged) or -1 with errno. The
// caller holds the store's reload_lock.
int load_store(quarn_desc_store *store, bool only_if_changed)
{
    const int fd = open(store->path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat status;
    if (fstat(fd, &status) != 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    const file_identity identity = identity_of(status);
    if (only_if_changed && identity == store->loaded) {
        close(fd);
        return 1;
    }
    auto *snapshot = new (std::nothrow) quarn_desc_snapshot{nullptr, store, 1, nullptr, {}};
    patricia_root *root = snapshot == nullptr ? nullptr : new_tree();
    int loaded = root == nullptr ? -1
                                 : quarn_desc_load_lines(fd, store->path, store->kind, 0,
                                                         kept_lines::keep, &snapshot->lines, &root);
    if (loaded == 0 && !snapshot->lines.complete()) {
        errno = ENOMEM; // a version whose verdicts are lost is not published
        loaded = -1;
    }
    const int error = errno;
    close(fd);
    if (loaded != 0) {
        if (root != nullptr) {
            desc_clean(root);
            patricia_root_delete(root);
        }
        delete snapshot;
        errno = snapshot == nullptr ? ENOMEM : error;
        return -1;
    }
    snapshot->root = root;
    store->loaded = identity;
    publish(store, snapshot);
    return 0;
}

} // namespace

extern "C" quarn_desc_store *quarn_desc_store_open(const char *path, int kind)
{
    errno_keeper keep;
    if (path == nullptr || (kind != QUARN_DESC_DESCRIPTIONS && kind != QUARN_DESC_METADATA)) {
        keep.fail(EINVAL);
        return nullptr;
    }
    auto *store = new (std::nothrow) quarn_desc_store;
    char *copy = strdup(path);
    if (store == nullptr || copy == nullptr) {
        keep.fail(ENOMEM);
        delete store;
        std::free(copy);
        return nullptr;
    }
    store->path = copy;
    store->kind = kind;
    if (load_store(store, false) != 0) {
        keep.fail(errno);
        free_store(store);
        return nullptr;
    }
    return store;
}

extern "C" int quarn_desc_store_reload(quarn_desc_store *store)
{
    errno_keeper keep;
    if (store == nullptr)
        return keep.fail(EINVAL);
    const std::lock_guard hold(store->reload_lock);
    free_retired(store); // first, so that fewer trees are kept at a time
    const int result = load_store(store, true);
    return result >= 0 ? result : keep.fail(errno);
}

extern "C" const quarn_desc_snapshot *quarn_desc_store_acquire(quarn_desc_store *store)
{
    if (store == nullptr) {
        errno = EINVAL;
        return nullptr;
    }
    const std::lock_guard hold(store->current_lock);
    ++store->current->holders;
    return store->current;
}

extern "C" patricia_root *quarn_desc_snapshot_root(const quarn_desc_snapshot *snapshot)
{
    return snapshot == nullptr ? nullptr : snapshot->root;
}

extern "C" int quarn_desc_snapshot_lines(const quarn_desc_snapshot *snapshot, quarn_desc_line_fn fn,
                                         void *arg)
{
    if (snapshot == nullptr || fn == nullptr) {
        errno = EINVAL;
        return -1;
    }
    snapshot->lines.hand_over(fn, arg);
    return 0;
}

extern "C" void quarn_desc_snapshot_release(const quarn_desc_snapshot *snapshot)
{
    if (snapshot != nullptr)
        drop_holder(const_cast<quarn_desc_snapshot *>(snapshot), holder::reader);
}

extern "C" void quarn_desc_store_close(quarn_desc_store *store)
{
    if (store == nullptr)
        return;
    quarn_desc_snapshot *current = nullptr;
    {
        const std::lock_guard serialise(store->reload_lock);
        {
            const std::lock_guard hold(store->current_lock);
            store->closed = true;
            current = std::exchange(store->current, nullptr);
        }
        free_retired(store);
    }
    drop_holder(current, holder::store);
}
