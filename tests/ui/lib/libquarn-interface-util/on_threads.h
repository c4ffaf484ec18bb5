// Runs the same work on several threads that start together.
#ifndef QUARN_TEST_ON_THREADS_H
#define QUARN_TEST_ON_THREADS_H

#include <barrier>
#include <functional>
#include <thread>
#include <vector>

namespace
{

constexpr int thread_count = 8;

// Runs 'work(t)' for t = 0 to thread_count - 1, each on a thread of its own, released together.
inline void on_threads(const std::function<void(int)> &work)
{
    std::barrier start(thread_count);
    std::vector<std::thread> threads;
    for (int t = 0; t < thread_count; ++t)
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            work(t);
        });
    for (std::thread &thread : threads)
        thread.join();
}

} // namespace

#endif
