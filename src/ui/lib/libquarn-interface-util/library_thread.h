// Threads that the library starts for its own work.
#ifndef QUARN_INTERFACE_UTIL_LIBRARY_THREAD_H
#define QUARN_INTERFACE_UTIL_LIBRARY_THREAD_H

#include "interface_util_internal.h"

#include <pthread.h>

// Starts 'run(arg)' on a new thread in 'thread', which the caller joins. The thread blocks
// every signal: the process's signals go to the threads the program made, as a program that
// waits for them on one of its own expects. Returns whether the thread was started.
QUARN_INTERNAL bool start_library_thread(pthread_t &thread, void *(*run)(void *), void *arg);

#endif
