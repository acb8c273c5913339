#pragma once

// ThreadSanitizer sees only the code built with it. Qt's thread pool and futures hand work and
// results between threads under Qt's own locks, which it cannot see; these marks tell it that
// everything written before releaseHandOver(key) is visible after acquireHandOver(key).
#if defined(__SANITIZE_THREAD__)
#define VOXTREL_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VOXTREL_THREAD_SANITIZER 1
#endif
#endif

#ifdef VOXTREL_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
#endif

namespace platform {

inline void releaseHandOver([[maybe_unused]] void *key)
{
#ifdef VOXTREL_THREAD_SANITIZER
    __tsan_release(key);
#endif
}

inline void acquireHandOver([[maybe_unused]] void *key)
{
#ifdef VOXTREL_THREAD_SANITIZER
    __tsan_acquire(key);
#endif
}

}
