// The arena of a tree that the library owns. Blocks come from aligned_alloc, aligned to their
// size; every block after the first is offered huge pages, as a load that filled one block
// goes on to fill many, and a fault then brings in a whole block at once.

#include "desc_arena.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <sys/mman.h>

#if defined(__SANITIZE_ADDRESS__)
#define QUARN_ARENA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUARN_ARENA_ASAN 1
#endif
#endif
#ifdef QUARN_ARENA_ASAN
#include <sanitizer/asan_interface.h>
#endif
#if __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#endif
#ifndef VALGRIND_CREATE_MEMPOOL
#define VALGRIND_CREATE_MEMPOOL(pool, redzone, zeroed) ((void)0)
#define VALGRIND_DESTROY_MEMPOOL(pool) ((void)0)
#define VALGRIND_MEMPOOL_ALLOC(pool, address, size) ((void)0)
#define VALGRIND_MEMPOOL_FREE(pool, address) ((void)0)
#define VALGRIND_MAKE_MEM_NOACCESS(address, size) ((void)0)
#endif

namespace
{

// The pieces of a block are out of reach of the checkers until they are carved.
void hide(void *memory, std::size_t bytes)
{
#ifdef QUARN_ARENA_ASAN
    ASAN_POISON_MEMORY_REGION(memory, bytes);
#endif
    VALGRIND_MAKE_MEM_NOACCESS(memory, bytes);
}

void show(const void *pool, void *memory, std::size_t bytes)
{
#ifdef QUARN_ARENA_ASAN
    ASAN_UNPOISON_MEMORY_REGION(memory, bytes);
#endif
    VALGRIND_MEMPOOL_ALLOC(pool, memory, bytes);
    (void)pool;
}

// The room a piece of 'bytes' takes: whole units, so that the next piece is aligned.
std::size_t rounded(std::size_t bytes)
{
    return desc_arena::units_for(bytes) * desc_arena::unit;
}

} // namespace

desc_arena::desc_arena() : pool_(this)
{
    VALGRIND_CREATE_MEMPOOL(pool_, 0, 0);
}

desc_arena::~desc_arena()
{
    maker_.stop();
    VALGRIND_DESTROY_MEMPOOL(pool_);
    for (std::size_t i = 0; i < count_; ++i) {
#ifdef QUARN_ARENA_ASAN
        ASAN_UNPOISON_MEMORY_REGION(blocks_[i], block_bytes);
#endif
        std::free(blocks_[i]);
    }
    std::free(blocks_);
}

char *desc_block_maker::make(std::size_t bytes, bool first)
{
    auto *block = static_cast<char *>(std::aligned_alloc(bytes, bytes));
    // Hints, which the block serves without: huge pages, and the block's pages made at once
    // instead of at a fault each.
    if (block != nullptr && !first) {
        madvise(block, bytes, MADV_HUGEPAGE);
        madvise(block, bytes, MADV_POPULATE_WRITE);
    }
    return block;
}

char *desc_block_maker::take(std::size_t bytes, std::size_t held)
{
    if (running_)
        return take_made();
    char *block = make(bytes, held == 0);
    if (block != nullptr && !stopped_ && held >= ahead_from)
        start(bytes); // the thread makes the block after this one
    return block;
}

char *desc_block_maker::take_made()
{
    std::unique_lock hold(lock_);
    changed_.wait(hold, [this] { return made_; });
    char *block = std::exchange(spare_, nullptr);
    made_ = false;
    wanted_ = true;
    changed_.notify_one();
    return block;
}

void desc_block_maker::start(std::size_t bytes)
{
    bytes_ = bytes;
    wanted_ = true;
    stopping_ = made_ = false;
    places_ = thread_places();
    running_ = start_library_thread(thread_, run, this);
}

void *desc_block_maker::run(void *self)
{
    auto &maker = *static_cast<desc_block_maker *>(self);
    maker.places_.take(0);
    std::unique_lock hold(maker.lock_);
    for (;;) {
        maker.changed_.wait(hold, [&] { return maker.wanted_ || maker.stopping_; });
        if (maker.stopping_)
            return nullptr;
        maker.wanted_ = false;
        hold.unlock();
        char *block = make(maker.bytes_, false);
        hold.lock();
        maker.spare_ = block;
        maker.made_ = true;
        maker.changed_.notify_one();
    }
}

void desc_block_maker::stop()
{
    stopped_ = true;
    if (!running_)
        return;
    {
        const std::lock_guard hold(lock_);
        stopping_ = true;
        changed_.notify_one();
    }
    pthread_join(thread_, nullptr);
    running_ = false;
    if (spare_ != nullptr) {
        // Its pages, made at once, go back to the system now; the block itself stays until
        // the arena goes. Freed now, it would raise the allocator's bar for mapping large
        // requests on their own, and the arrays that grow next would be copied as they grow
        // instead of mapped anew. Huge pages no more, or a write into it would bring a whole
        // one back.
        madvise(spare_, bytes_, MADV_NOHUGEPAGE);
        madvise(spare_, bytes_, MADV_DONTNEED);
    }
}

desc_block_maker::~desc_block_maker()
{
    stop();
    std::free(spare_);
}

char *desc_arena::carve(room &from, std::size_t bytes)
{
    if (static_cast<std::size_t>(from.end - from.next) < bytes) {
        if (count_ == max_blocks || (count_ == capacity_ && !grow_array(blocks_, capacity_, 16))) {
            errno = ENOMEM;
            return nullptr;
        }
        char *block = maker_.take(block_bytes, count_);
        if (block == nullptr) {
            errno = ENOMEM;
            return nullptr;
        }
        // The first unit holds the block's number, which tells a record's offset from its
        // address; no record has offset 0.
        const auto number = static_cast<uint32_t>(count_);
        std::memcpy(block, &number, sizeof number);
        hide(block + unit, block_bytes - unit);
        blocks_[count_++] = block;
        from = {block + unit, block + block_bytes};
    }
    char *piece = from.next;
    from.next += bytes;
    from.last = piece;
    show(pool_, piece, bytes);
    return piece;
}

bool desc_arena::give_back(room &to, const void *piece)
{
    if (piece == nullptr || piece != to.last)
        return false;
    VALGRIND_MEMPOOL_FREE(pool_, to.last);
    hide(to.last, static_cast<std::size_t>(to.next - to.last));
    to.next = std::exchange(to.last, nullptr);
    return true;
}

void desc_arena::give_back(void *record, char *text)
{
    give_back(texts_, text);
    record_count_ -= give_back(records_, record) ? 1 : 0;
}

void *desc_arena::record(std::size_t bytes)
{
    char *piece = carve(records_, rounded(bytes));
    if (piece != nullptr) {
        std::memset(piece, 0, bytes);
        ++record_count_;
    }
    return piece;
}

char *desc_arena::text(std::string_view text)
{
    char *piece = carve(texts_, text.size() + 1);
    if (piece != nullptr) {
        std::memcpy(piece, text.data(), text.size());
        piece[text.size()] = '\0';
    }
    return piece;
}

uint32_t desc_arena::offset_of(const void *piece) const
{
    const auto address = reinterpret_cast<uintptr_t>(piece);
    const uintptr_t base = address & ~uintptr_t{block_bytes - 1};
    uint32_t number;
    std::memcpy(&number, reinterpret_cast<const void *>(base), sizeof number);
    return number * units_per_block + static_cast<uint32_t>((address - base) / unit);
}

uint64_t desc_arena::offset_end() const
{
    return std::max<uint64_t>(1, uint64_t{count_} * units_per_block);
}
