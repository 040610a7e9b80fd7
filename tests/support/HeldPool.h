#pragma once

#include <QSemaphore>
#include <QThreadPool>

namespace tarnwick::test {

// Every thread of a thread pool (Qt's global one unless told) kept busy while one lives: work handed to the pool
// meanwhile waits in its queue, so none of it can end, and report, before the test lets it. Releasing lets the
// queue run; the destructor releases and waits until the pool's threads are free of the holders.
class HeldPool {
public:
    explicit HeldPool(QThreadPool &pool = *QThreadPool::globalInstance())
        : pool_(pool)
        , threads_(pool.maxThreadCount()) {
        for (int holder = 0; holder < threads_; ++holder) {
            pool_.start([this] {
                started_.release();
                go_.acquire();
                ended_.release();
            });
        }
        // Each holder on a thread of its own: work already running ends first, and then the pool is all ours.
        started_.acquire(threads_);
    }
    ~HeldPool() {
        release();
        ended_.acquire(threads_);
    }
    HeldPool(const HeldPool &) = delete;
    HeldPool &operator=(const HeldPool &) = delete;

    void release() {
        if (!released_) {
            released_ = true;
            go_.release(threads_);
        }
    }

private:
    QThreadPool &pool_;
    const int threads_;
    QSemaphore started_;
    QSemaphore go_;
    QSemaphore ended_;
    bool released_ = false;
};

} // namespace tarnwick::test
