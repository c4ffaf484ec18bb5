// Output made in blocks on several threads and written in order, for listings of many lines;
// the processors a command may use, and tasks run on threads.
#ifndef QUARN_IFUTIL_ORDERED_BLOCKS_H
#define QUARN_IFUTIL_ORDERED_BLOCKS_H

#include <cstddef>
#include <cstdio>
#include <sched.h>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace quarn::ifutil
{

// The threads a command runs on at most.
constexpr size_t max_threads = 16;

// The processors this process may run on (as taskset or a container's CPU set leave it),
// which can be fewer than the machine has online; at most max_threads.
size_t usable_threads();

// The processors that the threads a command starts move to first, one a thread, the one that
// starts them left to itself. A scheduler that packs new threads onto the processor of the
// thread that starts them, as some virtual machines' do to leave others idle, would run two
// of them on one for much of a command that lasts a tenth of a second.
class thread_places
{
  public:
    thread_places();

    // Moves the calling thread, the one of task 'i', off the processor of the thread that
    // started it, and then lets it run on any the process may: the scheduler leaves a running
    // thread where it is.
    void take(size_t i) const;

  private:
    cpu_set_t allowed_;
    int here_ = -1;           // the processor of the thread that starts the others
    std::vector<int> others_; // the processors allowed, but that one
};

// Runs task(0) to task(count - 1), each on a thread of its own, placed as thread_places
// places it, but the last, which runs on this one, as do the tasks for which no thread can be
// started.
template <typename Task> void run_each(size_t count, const Task &task)
{
    const thread_places places;
    std::vector<std::thread> workers;
    size_t started = 0;
    try {
        for (; started + 1 < count; ++started)
            workers.emplace_back(
                [&places, &task](size_t i) {
                    places.take(i);
                    task(i);
                },
                started);
    } catch (const std::system_error &) {
    }
    for (size_t i = started; i < count; ++i)
        task(i);
    for (std::thread &worker : workers)
        worker.join();
}

// The blocks of an output, each made on whichever thread takes it.
class block_source
{
  public:
    // Takes block 'b', each block before it taken: sets 'start' to what make() needs to make
    // it, or returns false when the output ends before it. Called one at a time, in order.
    virtual bool claim(size_t b, const void *&start) = 0;
    // Makes block 'b', whose start claim() gave, at the start of 'block', which it may grow,
    // and returns its bytes; on any thread.
    virtual size_t make(size_t b, const void *start, std::string &block) const = 0;

  protected:
    ~block_source() = default;
};

// Writes the blocks of 'source' to 'out' in order, made on up to 'threads' threads: a ring of
// blocks, each written by whichever thread makes the one whose turn it is, with those made
// behind it, so that no thread waits for another's block while the ring has room.
void write_blocks(std::FILE *out, block_source &source, size_t threads);

} // namespace quarn::ifutil

#endif
