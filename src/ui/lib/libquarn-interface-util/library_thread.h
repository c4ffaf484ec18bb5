// Threads that the library starts for its own work.
#ifndef QUARN_INTERFACE_UTIL_LIBRARY_THREAD_H
#define QUARN_INTERFACE_UTIL_LIBRARY_THREAD_H

#include "interface_util_internal.h"

#include <array>
#include <cstddef>

#include <pthread.h>
#include <sched.h>

// Where the threads that one thread starts run. A scheduler that packs new threads onto the
// processor of the thread that starts them, as some virtual machines' do to leave others
// idle, would run two of them on one for much of a task that lasts a tenth of a second: a
// thread that starts there moves to another of those the process may run on. A thread that the
// scheduler starts elsewhere stays, as it may have passed over a busy one.
class thread_places
{
  public:
    // The places of the threads that the calling thread starts.
    thread_places();

    // Moves the calling thread, the one of task 'i', off the processor of the thread that
    // started it, and then lets it run on any the process may: the scheduler leaves a running
    // thread where it is.
    void take(std::size_t i) const;

  private:
    static constexpr std::size_t max_places = 16;

    cpu_set_t allowed_;
    int here_ = -1; // the processor of the thread that starts the others
    std::array<int, max_places> others_;
    std::size_t count_ = 0;
};

// Starts 'run(arg)' on a new thread in 'thread', which the caller joins. The thread blocks
// every signal: the process's signals go to the threads the program made, as a program that
// waits for them on one of its own expects. Returns whether the thread was started.
QUARN_INTERNAL bool start_library_thread(pthread_t &thread, void *(*run)(void *), void *arg);

#endif
