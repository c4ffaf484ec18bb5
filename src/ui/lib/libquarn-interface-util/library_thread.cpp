// Threads that the library starts for its own work, with every signal blocked.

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
