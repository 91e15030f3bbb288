#pragma once

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

// Qt is not built for ThreadSanitizer, so the locks under which Qt hands something from one thread
// to another (work given to its thread pool, a thread's end seen by QThread::wait) are invisible
// to it, and the first touch on the other side of what was handed over would be reported as a
// race. In that build these two calls tell it of the hand-over; in any other they are nothing.
// The token is any address both sides know without reading shared data.
namespace ThreadHandOff {

// On the handing thread, once everything the work will read is written.
inline void handingOver([[maybe_unused]] const void* token) {
#if defined(__SANITIZE_THREAD__)
    __tsan_release(const_cast<void*>(token));
#endif
}

// On the receiving thread, before the work reads anything the handing thread wrote.
inline void takingOver([[maybe_unused]] const void* token) {
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(const_cast<void*>(token));
#endif
}

} // namespace ThreadHandOff
