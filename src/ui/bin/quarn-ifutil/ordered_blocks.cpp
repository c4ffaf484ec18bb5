// Output made in blocks on threads and written in order.

#include "ordered_blocks.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <pthread.h>
#include <sched.h>

namespace quarn::ifutil
{

size_t usable_threads()
{
    cpu_set_t set;
    const size_t usable = sched_getaffinity(0, sizeof set, &set) == 0
                              ? static_cast<size_t>(CPU_COUNT(&set))
                              : std::thread::hardware_concurrency();
    // hardware_concurrency() returns 0 when it cannot tell, which the lower bound turns into one
    // thread.
    return std::clamp<size_t>(usable, 1, max_threads);
}

thread_places::thread_places()
{
    // On failure others_ stays empty, and take() then moves no thread.
    if (sched_getaffinity(0, sizeof allowed_, &allowed_) != 0)
        return;
    here_ = sched_getcpu();
    for (int cpu = 0; cpu < CPU_SETSIZE && others_.size() < max_threads; ++cpu)
        if (CPU_ISSET(cpu, &allowed_) && cpu != here_)
            others_.push_back(cpu);
}

void thread_places::take(size_t i) const
{
    if (others_.empty() || sched_getcpu() != here_)
        return;
    cpu_set_t one;
    CPU_ZERO(&one);
    // Tasks beyond the number of other processors wrap round: with three of them, tasks 0 and 3
    // share the first.
    CPU_SET(others_[i % others_.size()], &one);
    if (pthread_setaffinity_np(pthread_self(), sizeof one, &one) == 0)
        pthread_setaffinity_np(pthread_self(), sizeof allowed_, &allowed_);
}

void write_blocks(std::FILE *out, block_source &source, size_t threads)
{
    struct slot {
        std::string text; // its first 'size' bytes
        size_t size = 0;
        bool ready = false;
    };
    // Two slots a thread: with 4 threads, block 8 shares slot 0 with block 0 and waits until block
    // 0 is written.
    std::vector<slot> ring(2 * threads);
    std::mutex lock;
    std::condition_variable room;
    size_t taken = 0, turn = 0; // blocks taken by a thread; the block to write next
    bool ended = false;         // no block behind those taken
    run_each(threads, [&](size_t) {
        std::unique_lock held(lock);
        for (;;) {
            const size_t b = taken;
            room.wait(held, [&] { return ended || b < turn + ring.size(); });
            const void *start = nullptr;
            // Another thread may have taken block b during the wait; this one then tries again
            // with the next number. claim() runs under the lock, which keeps its calls single and
            // in order.
            if (ended || taken != b || !source.claim(b, start)) {
                if (taken == b)
                    ended = true;
                room.notify_all();
                if (ended)
                    return;
                continue;
            }
            ++taken;
            slot &made = ring[b % ring.size()];
            // Made without the lock: the slot is this thread's alone until 'ready' is set.
            held.unlock();
            made.size = source.make(b, start, made.text);
            held.lock();
            made.ready = true;
            // If blocks 2 and 3 are ready while 1 is still being made, the thread that finishes 1
            // writes all three.
            for (slot *next; turn < taken && (next = &ring[turn % ring.size()])->ready; ++turn) {
                std::fwrite(next->text.data(), 1, next->size, out);
                next->ready = false;
            }
            room.notify_all();
        }
    });
}

} // namespace quarn::ifutil
