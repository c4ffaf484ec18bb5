// Threads that the library starts for its own work: every signal blocked, each moved off the
// processor of the thread that started it.

#include "library_thread.h"

#include <csignal>

bool start_library_thread(pthread_t &thread, void *(*run)(void *), void *arg)
{
    sigset_t all, before;
    sigfillset(&all);
    // The new thread inherits the mask; this one gets its own back at once.
    if (pthread_sigmask(SIG_SETMASK, &all, &before) != 0)
        return false;
    const bool started = pthread_create(&thread, nullptr, run, arg) == 0;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return started;
}

thread_places::thread_places()
{
    if (sched_getaffinity(0, sizeof allowed_, &allowed_) != 0)
        return;
    here_ = sched_getcpu();
    for (int cpu = 0; cpu < CPU_SETSIZE && count_ < others_.size(); ++cpu)
        if (CPU_ISSET(cpu, &allowed_) && cpu != here_)
            others_[count_++] = cpu;
}

void thread_places::take(std::size_t i) const
{
    if (count_ == 0 || sched_getcpu() != here_)
        return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(others_[i % count_], &one);
    if (pthread_setaffinity_np(pthread_self(), sizeof one, &one) == 0)
        pthread_setaffinity_np(pthread_self(), sizeof allowed_, &allowed_);
}
