#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace tarnwick::test {

// Keeps a test that reads near FIFOs from hanging for good when the code under test opens one as a file: a call
// still running a generous while after the watchdog was made is taken to be stuck on one of them, and the writing
// end of each is then opened and closed (again and again) until the call comes back with nothing read. finish()
// tells whether that was needed. The bound is a hang guard, not a timing check: a call that returns at all on a
// loaded machine returns well inside it.
class FifoWatchdog {
public:
    explicit FifoWatchdog(QStringList fifos, std::chrono::seconds bound = std::chrono::seconds(120))
        : fifos_(std::move(fifos))
        , thread_([this, bound] { watch(bound); }) {}
    ~FifoWatchdog() { finish(); }
    FifoWatchdog(const FifoWatchdog &) = delete;
    FifoWatchdog &operator=(const FifoWatchdog &) = delete;

    // Ends the watch; true when the call came back by itself, false when a FIFO had to be opened to free it.
    bool finish() { return stuck().isEmpty(); }
    // Ends the watch: the FIFOs a reader was found waiting on (a writer's non-blocking open succeeds only while a
    // reader holds the FIFO open), in the order found.
    QStringList stuck() {
        {
            const std::lock_guard<std::mutex> guard(lock_);
            finished_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) {
            thread_.join();
        }
        return stuck_;
    }

private:
    void watch(std::chrono::seconds bound) {
        std::unique_lock<std::mutex> lock(lock_);
        if (changed_.wait_for(lock, bound, [this] { return finished_; })) {
            return;
        }
        while (!finished_) {
            for (const QString &fifo : fifos_) {
                const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    ::close(fd);
                    if (!stuck_.contains(fifo)) {
                        stuck_.append(fifo);
                    }
                }
            }
            changed_.wait_for(lock, std::chrono::milliseconds(50), [this] { return finished_; });
        }
    }

    QStringList fifos_;
    std::mutex lock_;
    std::condition_variable changed_;
    bool finished_ = false;
    QStringList stuck_;
    std::thread thread_;
};

} // namespace tarnwick::test
