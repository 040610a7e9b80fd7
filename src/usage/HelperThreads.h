#pragma once

#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>

namespace tarnwick {

// The threads that help a scan's caller, kept from one call to the next: starting and joining threads for every
// call, or waiting for a pool of the call's own (which joins all of its threads), costs about a millisecond each
// time. Idle threads end after the pool's expiry time.
QThreadPool &helperThreadPool();

// Runs work(i) for each i in [0, count) on up to `threads` threads, the caller's among them, the others taken from
// helperThreadPool(). Returns once every helper is done; the first exception thrown (out of memory, say) is thrown
// again here. `work` must not itself wait for helpers: the pool's threads could all be waiting then.
template <typename Work> void onHelperThreads(std::size_t count, int threads, const Work &work) {
    std::atomic<std::size_t> next{0};
    std::mutex lock;
    std::condition_variable done;
    std::exception_ptr failure;
    const auto run = [&] {
        try {
            for (std::size_t at = next.fetch_add(1); at < count; at = next.fetch_add(1))
                work(at);
        } catch (...) {
            const std::lock_guard<std::mutex> hold(lock);
            if (!failure)
                failure = std::current_exception();
        }
    };
    const int helpers = count == 0 ? 0 : int(std::min<std::size_t>(std::size_t(std::max(threads, 1)), count)) - 1;
    int left = helpers;
    if (helpers > 0) {
        QThreadPool &pool = helperThreadPool();
        pool.setMaxThreadCount(std::max(pool.maxThreadCount(), helpers));
        for (int i = 0; i < helpers; ++i) {
            try {
                pool.start([&] {
                    run();
                    // Told under the lock: once it is released the caller may return, and all of this goes with
                    // its frame.
                    const std::lock_guard<std::mutex> hold(lock);
                    if (--left == 0)
                        done.notify_all();
                });
            } catch (...) {
                // No more helpers to be had: the caller does the rest.
                const std::lock_guard<std::mutex> hold(lock);
                left -= helpers - i;
                break;
            }
        }
    }
    run();
    std::unique_lock<std::mutex> hold(lock);
    done.wait(hold, [&] { return left == 0; });
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace tarnwick
