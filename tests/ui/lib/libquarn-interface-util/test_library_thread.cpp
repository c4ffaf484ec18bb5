// Threads that the library starts take none of the process's signals, and leave the mask of
// the thread that starts them as it was.

#include "library_thread.h"

#include <csignal>
#include <gtest/gtest.h>

namespace
{

void *report_mask(void *arg)
{
    pthread_sigmask(SIG_BLOCK, nullptr, static_cast<sigset_t *>(arg));
    return nullptr;
}

TEST(LibraryThread, BlocksEverySignalAndLeavesTheStartersMask)
{
    sigset_t before, seen, after;
    sigemptyset(&seen);
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, nullptr, &before), 0);
    pthread_t thread;
    ASSERT_TRUE(start_library_thread(thread, report_mask, &seen));
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGCHLD, SIGPIPE, SIGALRM})
        EXPECT_TRUE(sigismember(&seen, signal)) << signal;
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, nullptr, &after), 0);
    for (int signal = 1; signal < NSIG; ++signal)
        EXPECT_EQ(sigismember(&after, signal), sigismember(&before, signal)) << signal;
}

} // namespace
