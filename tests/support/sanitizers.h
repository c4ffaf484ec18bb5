// Whether the program runs under a sanitizer, as gcc and clang each tell it.
#ifndef QUARN_TEST_SANITIZERS_H
#define QUARN_TEST_SANITIZERS_H

#if defined(__SANITIZE_ADDRESS__)
#define QUARN_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUARN_TEST_ASAN 1
#endif
#endif

#if defined(__SANITIZE_THREAD__)
#define QUARN_TEST_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUARN_TEST_TSAN 1
#endif
#endif

#endif
