// The reloading description store: a file kept loaded for readers on other threads. Each
// reload loads the file into a new version of the tree and publishes it in one step; readers
// hold snapshots of a version, which stays until its last snapshot is released.
//
// Readers take no lock. A snapshot is one of a version's reader shards, each with a count of
// its holders on a cache line of its own; a thread acquires through the shard of its own, so
// readers on different threads touch no line that another writes. Between reading the current
// version and counting itself in, a reader stands in a gate, one of two sets of sharded
// counters picked by an epoch. A publisher swaps the current version, moves the epoch on and
// waits until the gates of the epoch before are empty (the grace period): after that no
// reader can count itself into the version it replaced. A version that is no longer current is
// freed by whoever sees its counts at zero, the publisher or the last release, behind one
// more grace period, since a release also stands in a gate while it reads the version.

#include "desc_tree.h"
#include "interface_util_internal.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

    // The counts and first lines of each verdict, into 'stats'.
    void count_into(quarn_desc_reload_stats &stats) const
    {
        for (std::size_t i = 0; i < count_; ++i) {
            const quarn_desc_line &line = *lines_[i];
            const auto number = static_cast<uint64_t>(line.number);
            const auto tally = [number](uint64_t &count, uint64_t &first) {
                first = count++ == 0 ? number : first;
            };
            if (line.verdict == QUARN_DESC_NOTED)
                tally(stats.noted, stats.first_noted);
            else if (line.verdict == QUARN_DESC_SKIPPED)
                tally(stats.skipped, stats.first_skipped);
            else if (line.verdict == QUARN_DESC_REFUSED)
                tally(stats.refused, stats.first_refused);
        }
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
        if (!complete_ || (count_ == capacity_ && !grow_array(lines_, capacity_, 16))) {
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

    quarn_desc_line **lines_ = nullptr;
    std::size_t count_ = 0, capacity_ = 0;
    bool complete_ = true;
};

constexpr std::size_t cache_line = 64;
constexpr std::size_t reader_shards = 16;

// A count on a cache line of its own.
struct alignas(cache_line) padded_count {
    std::atomic<unsigned long> value{0};
};

// The gates of the two epochs, one count a shard, and the epoch that picks one: one set for
// the process, since versions outlive their stores. Grace periods take turns.
struct reader_gates {
    alignas(cache_line) std::atomic<uint32_t> epoch{0};
    padded_count gate[2][reader_shards];
    std::mutex grace_turn;
};
reader_gates gates;

// The shard of the calling thread, plus one (0: none yet): threads take them in turn.
QUARN_THREAD_STATE std::size_t shard_of_thread;

std::size_t thread_shard()
{
    static std::atomic<std::size_t> next{0};
    if (shard_of_thread == 0)
        shard_of_thread = next.fetch_add(1) % reader_shards + 1;
    return shard_of_thread - 1;
}

// A reader's stay in a gate: from before it reads what a grace period guards to after.
class gate_pass
{
  public:
    explicit gate_pass(std::size_t shard)
    {
        for (;;) {
            const uint32_t epoch = gates.epoch.load();
            count_ = &gates.gate[epoch & 1][shard].value;
            count_->fetch_add(1);
            if (gates.epoch.load() == epoch)
                return;
            count_->fetch_sub(1); // a grace period began: take the gate of the new epoch
        }
    }
    ~gate_pass() { count_->fetch_sub(1); }
    gate_pass(const gate_pass &) = delete;
    gate_pass &operator=(const gate_pass &) = delete;

  private:
    std::atomic<unsigned long> *count_;
};

// Waits until every reader that stood in a gate when it was called has left it.
void wait_for_readers()
{
    const std::lock_guard turn(gates.grace_turn);
    const uint32_t epoch = gates.epoch.fetch_add(1);
    for (padded_count &count : gates.gate[epoch & 1])
        for (unsigned spins = 0; count.value.load() != 0; ++spins)
            if (spins > 64)
                std::this_thread::yield();
}

// What tells one version of a file from another without reading it.
struct file_identity {
    dev_t device;
    ino_t inode;
    off_t size;
    timespec modified, changed;

    bool operator==(const file_identity &other) const
    {
        const auto same_time = [](const timespec &a, const timespec &b) {
            return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
        };
        return device == other.device && inode == other.inode && size == other.size &&
               same_time(modified, other.modified) && same_time(changed, other.changed);
    }
};

file_identity identity_of(const struct stat &status)
{
    return {status.st_dev, status.st_ino, status.st_size, status.st_mtim, status.st_ctim};
}

struct tree_version;

// A 'T' made in memory of the C allocator, aligned as 'T' asks, or null with errno ENOMEM;
// the store's objects come from where the rest of its memory does.
template <typename T> T *make()
{
    constexpr std::size_t bytes = (sizeof(T) + alignof(T) - 1) / alignof(T) * alignof(T);
    void *memory = std::aligned_alloc(alignof(T), bytes);
    if (memory == nullptr) {
        errno = ENOMEM;
        return nullptr;
    }
    return new (memory) T;
}

template <typename T> void unmake(T *object)
{
    object->~T();
    std::free(object);
}

} // namespace

// A snapshot as readers hold it: one reader shard of a version, and how many hold it.
struct alignas(cache_line) quarn_desc_snapshot {
    tree_version *version;
    std::atomic<unsigned long> holders{0};
};

namespace
{

// One version of the store's file: its tree, the verdicts and figures of its load, and its
// reader shards.
struct tree_version {
    owned_tree tree;
    kept_lines lines;
    quarn_desc_reload_stats stats{};
    std::atomic<bool> retired{false}; // no longer current: freed when no one holds it
    std::atomic<bool> claimed{false}; // someone frees it
    quarn_desc_snapshot shards[reader_shards];

    tree_version()
    {
        for (quarn_desc_snapshot &shard : shards)
            shard.version = this;
    }

    // Whether no snapshot of it is held; read in a gate.
    bool unheld() const
    {
        return std::all_of(std::begin(shards), std::end(shards),
                           [](const quarn_desc_snapshot &s) { return s.holders.load() == 0; });
    }
};

// Whether the caller, standing in a gate, is the one to free 'version': it is retired, no one
// holds it, and no one else has claimed it.
bool claim(tree_version *version)
{
    return version->retired.load() && version->unheld() && !version->claimed.exchange(true);
}

// Frees a version its caller claimed, once every reader that stood in a gate, and so might
// still read it, has left.
void free_claimed(tree_version *version)
{
    wait_for_readers();
    unmake(version);
}

// Marks 'version' no longer current and frees it if no one holds it. The mark is set in the
// gate: a release that sees it and frees the version waits for this gate to be left, for the
// grace period of the free cannot have begun before the gate was entered.
void retire(tree_version *version)
{
    bool claimed = false;
    {
        const gate_pass pass(thread_shard());
        version->retired.store(true);
        claimed = claim(version);
    }
    if (claimed)
        free_claimed(version);
}

} // namespace

// The file a store loads, its current version, and what the file was when it was loaded.
struct quarn_desc_store {
    char *path;
    int kind;
    // Serialises reloads, and is held through a reload's reading; nothing else takes it.
    std::mutex reload_lock;
    // Held to publish a version or to close, never while a file is read.
    std::mutex state_lock;
    std::atomic<bool> closed{false}; // set under state_lock
    alignas(cache_line) std::atomic<tree_version *> current{nullptr};
    std::atomic<unsigned> users{1}; // while open, and each reload in progress
    file_identity loaded{};         // guarded by reload_lock
};

namespace
{

void drop_user(quarn_desc_store *store)
{
    if (store->users.fetch_sub(1) != 1)
        return;
    std::free(store->path);
    unmake(store);
}

// Makes 'version' current and returns the one it replaces, once no reader can count itself
// into that one any more; false when the store is closed, which 'version' then is not.
bool publish(quarn_desc_store *store, tree_version *version, tree_version *&before)
{
    const std::lock_guard hold(store->state_lock);
    if (store->closed)
        return false;
    before = store->current.exchange(version);
    wait_for_readers();
    return true;
}

// Waits, a clock tick at most, while the coarse clock that stamps files on many systems
// still reads 'changed': a write within that tick would stamp the same time again, and a
// rewrite during the read that follows would go unseen. A change time ahead of that clock
// comes from a file system that stamps changes finely, and one behind it is a tick that has
// passed: either way a later write stamps another time.
void wait_past(const timespec &changed)
{
    constexpr int max_waits = 50;
    timespec now;
    for (int waits = 0; waits < max_waits; ++waits) {
        clock_gettime(CLOCK_REALTIME_COARSE, &now);
        if (now.tv_sec != changed.tv_sec || now.tv_nsec != changed.tv_nsec)
            return;
        const timespec pause = {0, 1000000}; // 1 ms
        nanosleep(&pause, nullptr);
    }
}

// Opens the store's file to read it: a regular file, whose identity 'identity' gets.
// Returns the descriptor, or -1 with errno.
int open_regular(const char *path, file_identity &identity)
{
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // A directory keeps the error its read would give; a FIFO or a device could block or
    // never end, and is refused.
    struct stat status;
    const int error = fstat(fd, &status) != 0   ? errno
                      : S_ISREG(status.st_mode) ? 0
                      : S_ISDIR(status.st_mode) ? EISDIR
                                                : EINVAL;
    if (error != 0) {
        close(fd);
        errno = error;
        return -1;
    }
    identity = identity_of(status);
    return fd;
}

// Loads the file open at 'fd', of identity 'identity', into a new version, its messages kept
// in 'messages'. Returns the version, or null with errno: ENOMEM, EAGAIN for a file that
// changed while it was read, or the read's error.
tree_version *load_version(quarn_desc_store *store, int fd, const file_identity &identity,
                           kept_messages &messages)
{
    auto *version = make<tree_version>();
    if (version == nullptr)
        return nullptr;
    desc_load_options options;
    options.fn = kept_lines::keep;
    options.arg = &version->lines;
    options.max_bytes = static_cast<uint64_t>(identity.size);
    options.all_or_nothing = true;
    options.messages = &messages;
    // A reload runs beside the readers: a thread that made its blocks ahead would finish it
    // sooner, but the pages it zeroes at the same time as the load's own work cost the readers'
    // lookups more than the reload's speed is worth.
    options.blocks_ahead = false;
    int error = 0;
    if (version->tree.load(fd, store->path, store->kind, options) != 0)
        error = errno;
    struct stat after;
    if (error == 0 && !version->lines.complete())
        error = ENOMEM;
    if (error == 0 && (fstat(fd, &after) != 0 || !(identity_of(after) == identity)))
        error = EAGAIN;
    if (error != 0) {
        unmake(version);
        errno = error;
        return nullptr;
    }
    version->stats.records = options.records;
    version->lines.count_into(version->stats);
    return version;
}

// Reloads the store unless its file is unchanged and not 'force'd; publishes the version it
// made and hands back the one it replaced in 'before'. Returns 0, 1 or -1 with errno, as
// quarn_desc_store_reload_ex. The caller holds reload_lock.
int load_store(quarn_desc_store *store, bool force, kept_messages &messages, tree_version *&before)
{
    file_identity identity;
    const int fd = open_regular(store->path, identity);
    if (fd < 0)
        return -1;
    if (!force && identity == store->loaded && store->current.load() != nullptr) {
        close(fd);
        return 1;
    }
    wait_past(identity.changed);
    tree_version *version = load_version(store, fd, identity, messages);
    const int error = errno;
    close(fd);
    if (version == nullptr) {
        errno = error;
        return -1;
    }
    if (!publish(store, version, before)) {
        unmake(version);
        errno = EINVAL;
        return -1;
    }
    store->loaded = identity;
    return 0;
}

// How often a reload reads a file that keeps changing while it is read before it gives up.
constexpr int max_reads = 3;

// The figures of the store's current version, into 'stats'.
void current_stats(quarn_desc_store *store, quarn_desc_reload_stats *stats)
{
    if (stats == nullptr)
        return;
    const quarn_desc_snapshot *snapshot = quarn_desc_store_acquire(store);
    if (snapshot == nullptr)
        return;
    const uint32_t size = stats->size;
    *stats = snapshot->version->stats;
    stats->size = size;
    quarn_desc_snapshot_release(snapshot);
}

// The tree of 'snapshot', or null with errno EINVAL for a null one.
const owned_tree *tree_of(const quarn_desc_snapshot *snapshot)
{
    if (snapshot != nullptr)
        return &snapshot->version->tree;
    errno = EINVAL;
    return nullptr;
}

} // namespace

extern "C" quarn_desc_store *quarn_desc_store_open(const char *path, int kind)
{
    errno_keeper keep;
    if (path == nullptr || (kind != QUARN_DESC_DESCRIPTIONS && kind != QUARN_DESC_METADATA)) {
        keep.fail(EINVAL);
        return nullptr;
    }
    auto *store = make<quarn_desc_store>();
    char *copy = store == nullptr ? nullptr : strdup(path);
    if (copy == nullptr) {
        keep.fail(ENOMEM);
        if (store != nullptr)
            unmake(store);
        return nullptr;
    }
    store->path = copy;
    store->kind = kind;
    if (quarn_desc_store_reload_ex(store, QUARN_DESC_RELOAD_FORCE, nullptr) != 0) {
        keep.fail(errno);
        drop_user(store);
        return nullptr;
    }
    return store;
}

extern "C" int quarn_desc_store_reload_ex(quarn_desc_store *store, unsigned int flags,
                                          quarn_desc_reload_stats *stats)
{
    errno_keeper keep;
    if (store == nullptr || (flags & ~QUARN_DESC_RELOAD_FORCE) != 0 ||
        (stats != nullptr && stats->size < sizeof *stats))
        return keep.fail(EINVAL);
    if (store->closed.load())
        return keep.fail(EINVAL);
    store->users.fetch_add(1);
    kept_messages messages;
    tree_version *before = nullptr;
    int result = -1;
    {
        // A file that changed while it was read is read again, as it is now: a new version
        // renamed over it while the old was read is the common case.
        const std::lock_guard hold(store->reload_lock);
        for (int reads = 0; reads < max_reads; ++reads) {
            result = load_store(store, (flags & QUARN_DESC_RELOAD_FORCE) != 0, messages, before);
            if (result >= 0 || errno != EAGAIN)
                break;
        }
    }
    const int error = errno;
    if (before != nullptr)
        retire(before);
    if (result >= 0)
        current_stats(store, stats);
    drop_user(store);
    messages.give(); // no lock of the store is held: a sink may call it
    return result >= 0 ? result : keep.fail(error);
}

extern "C" int quarn_desc_store_reload(quarn_desc_store *store)
{
    return quarn_desc_store_reload_ex(store, 0, nullptr);
}

extern "C" const quarn_desc_snapshot *quarn_desc_store_acquire(quarn_desc_store *store)
{
    if (store == nullptr) {
        errno = EINVAL;
        return nullptr;
    }
    const std::size_t shard = thread_shard();
    const gate_pass pass(shard);
    tree_version *version = store->current.load();
    if (version == nullptr) { // closed
        errno = EINVAL;
        return nullptr;
    }
    version->shards[shard].holders.fetch_add(1);
    return &version->shards[shard];
}

extern "C" patricia_root *quarn_desc_snapshot_root(const quarn_desc_snapshot *snapshot)
{
    return snapshot == nullptr ? nullptr : snapshot->version->tree.root();
}

extern "C" const desc_entry *quarn_desc_snapshot_lookup(const quarn_desc_snapshot *snapshot,
                                                        const char *name, unsigned int flags)
{
    const owned_tree *tree = tree_of(snapshot);
    return tree == nullptr ? nullptr : tree->lookup(name, flags);
}

extern "C" int quarn_desc_snapshot_walk(const quarn_desc_snapshot *snapshot, const char *place,
                                        quarn_desc_visit_fn fn, void *arg)
{
    const owned_tree *tree = tree_of(snapshot);
    return tree == nullptr ? -1 : tree->walk(place, fn, arg);
}

extern "C" const desc_entry *quarn_desc_snapshot_first(const quarn_desc_snapshot *snapshot,
                                                       const char *place)
{
    const owned_tree *tree = tree_of(snapshot);
    return tree == nullptr ? nullptr : tree->next(place, nullptr);
}

extern "C" const desc_entry *quarn_desc_snapshot_next(const quarn_desc_snapshot *snapshot,
                                                      const char *place, const desc_entry *entry)
{
    const owned_tree *tree = tree_of(snapshot);
    return tree == nullptr ? nullptr : tree->next(place, entry);
}

extern "C" int quarn_desc_snapshot_lines(const quarn_desc_snapshot *snapshot, quarn_desc_line_fn fn,
                                         void *arg)
{
    if (snapshot == nullptr || fn == nullptr) {
        errno = EINVAL;
        return -1;
    }
    snapshot->version->lines.hand_over(fn, arg);
    return 0;
}

extern "C" void quarn_desc_snapshot_release(const quarn_desc_snapshot *snapshot)
{
    if (snapshot == nullptr)
        return;
    tree_version *version = snapshot->version;
    bool claimed = false;
    {
        // In a gate: once the count falls, only a grace period keeps the version here.
        const gate_pass pass(thread_shard());
        auto &holders = const_cast<quarn_desc_snapshot *>(snapshot)->holders;
        unsigned long held = holders.load();
        do {
            if (held == 0) { // released more often than acquired: a caller's mistake, kept out
                errno = EINVAL;
                return;
            }
        } while (!holders.compare_exchange_weak(held, held - 1));
        claimed = held == 1 && claim(version);
    }
    if (claimed)
        free_claimed(version);
}

extern "C" void quarn_desc_store_close(quarn_desc_store *store)
{
    if (store == nullptr)
        return;
    tree_version *current = nullptr;
    {
        const std::lock_guard hold(store->state_lock);
        store->closed = true;
        current = store->current.exchange(nullptr);
        wait_for_readers();
    }
    if (current != nullptr)
        retire(current);
    drop_user(store);
}
