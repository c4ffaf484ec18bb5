// The memory of one load of a tree that the library owns: records and texts packed into
// large blocks, all released in one step with the tree.
#ifndef QUARN_INTERFACE_UTIL_DESC_ARENA_H
#define QUARN_INTERFACE_UTIL_DESC_ARENA_H

#include "interface_util_internal.h"
#include "library_thread.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string_view>

#include <pthread.h>

// The blocks of an arena, each from aligned_alloc and, past the first, offered huge pages and
// its pages made at once. The kernel zeroes each page it makes: once an arena has taken
// 'ahead_from' blocks, a thread of its own makes each next block while the arena fills the
// one before, so that the zeroing runs beside the load instead of in it.
class desc_block_maker
{
  public:
    static constexpr std::size_t ahead_from = 2;

    desc_block_maker() = default;
    ~desc_block_maker();
    desc_block_maker(const desc_block_maker &) = delete;
    desc_block_maker &operator=(const desc_block_maker &) = delete;

    // A block of 'bytes' aligned to its size, the arena holding 'held' blocks before it; null
    // when there is no memory for it.
    char *take(std::size_t bytes, std::size_t held);

    // Ends the thread for good and gives the pages of the block it made that no one took back
    // to the system: take() makes each later block itself.
    void stop();

  private:
    static char *make(std::size_t bytes, bool first);
    static void *run(void *self);
    char *take_made();
    void start(std::size_t bytes);

    std::mutex lock_;
    std::condition_variable changed_;
    pthread_t thread_{};
    thread_places places_;  // of the thread, taken as it starts
    std::size_t bytes_ = 0; // of the blocks the thread makes
    bool running_ = false, stopped_ = false;
    bool wanted_ = false, made_ = false, stopping_ = false; // under lock_, once running
    char *spare_ = nullptr; // made, not yet taken; null with made_ when memory ran out
};

// Blocks of block_bytes, aligned to their size so that each can take huge pages, from which
// pieces are carved in turn: records from blocks of their own, each aligned to 'unit', and
// texts packed byte by byte in others. A record is named by its offset: its distance from the
// start of the arena's offset space in units of 'unit' bytes, in 32 bits, the n-th block
// taking the n-th block_bytes of that space. The free space of every block is kept out of
// reach of the address sanitizer and memcheck, each piece made addressable as it is carved.
class desc_arena
{
  public:
    static constexpr std::size_t block_bytes = std::size_t{1} << 21; // 2 MiB
    static constexpr std::size_t unit = 8; // the alignment of records, and of offsets
    static constexpr uint32_t units_per_block = block_bytes / unit;
    // The most blocks that 32-bit offsets name: 32 GiB.
    static constexpr std::size_t max_blocks = (uint64_t{1} << 32) / units_per_block;
    static_assert(alignof(desc_entry) <= unit);

    // The units that a record of 'bytes' takes: records lie this many units apart.
    static constexpr std::size_t units_for(std::size_t bytes) { return (bytes + unit - 1) / unit; }

    desc_arena();
    ~desc_arena();
    desc_arena(const desc_arena &) = delete;
    desc_arena &operator=(const desc_arena &) = delete;

    // 'bytes' zeroed bytes aligned to 'unit', or null with errno ENOMEM.
    void *record(std::size_t bytes);

    // A copy of 'text' with a terminating zero byte, or null with errno ENOMEM.
    char *text(std::string_view text);

    // Gives back the record 'record' and the text 'text' (either null: none) when each is the
    // last piece carved of its kind, as a line refused at once for a key that its line before
    // had leaves them; any other piece stays carved until the arena goes.
    void give_back(void *record, char *text);

    // The records carved and not given back.
    std::size_t records() const { return record_count_; }

    // The offset of a piece that record() gave.
    uint32_t offset_of(const void *piece) const;

    // The piece at 'offset'.
    void *at(uint32_t offset) const
    {
        return blocks_[offset / units_per_block] + std::size_t{offset % units_per_block} * unit;
    }

    // The offsets of records lie below this one.
    uint64_t offset_end() const;

    // From now on each block is made when a piece needs it, on the thread that carves it: no
    // block is made ahead any more, and the one made is given back. For a load that has carved
    // what it needed, and for one that runs beside others that the thread would slow.
    void make_blocks_when_needed() { maker_.stop(); }

  private:
    // The free room of the block that one kind of piece is carved from.
    struct room {
        char *next = nullptr, *end = nullptr;
        char *last = nullptr; // the piece carved last, until it is given back
    };

    // 'bytes' carved from 'from', in a new block when its own has no room; null with errno
    // ENOMEM.
    char *carve(room &from, std::size_t bytes);

    // Gives 'piece' back to 'to' when it is the piece carved last there; returns whether it
    // did.
    bool give_back(room &to, const void *piece);

    char **blocks_ = nullptr;
    std::size_t count_ = 0, capacity_ = 0;
    room records_, texts_;
    std::size_t record_count_ = 0; // carved from records_ and not given back
    desc_block_maker maker_;
    // The pool memcheck knows the pieces by; the arena's address.
    const void *pool_;
};

#endif
