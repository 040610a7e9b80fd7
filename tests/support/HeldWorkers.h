#pragma once

#include "RunTask.h"

#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace tarnwick::test {

// A worker that takes jobs (ConfigService::Dependencies::startOnWorker) and holds them until told to run them,
// each on a thread of its own: while a job is held, whatever the main thread does cannot be the job's doing.
class HeldWorkers {
public:
    HeldWorkers() = default;
    HeldWorkers(const HeldWorkers &) = delete;
    HeldWorkers &operator=(const HeldWorkers &) = delete;
    ~HeldWorkers() {
        release();
        for (std::thread &thread : threads_) {
            thread.join();
        }
    }

    // What a ConfigService is given to start its jobs here.
    std::function<void(std::function<void()>)> starter() {
        return [this](std::function<void()> job) {
            const std::lock_guard<std::mutex> hold(lock_);
            held_.push_back(std::move(job));
            ++handedOver_;
        };
    }

    int held() const {
        const std::lock_guard<std::mutex> hold(lock_);
        return int(held_.size());
    }
    int handedOver() const {
        const std::lock_guard<std::mutex> hold(lock_);
        return handedOver_;
    }

    // Runs every held job, each on a new thread.
    void release() {
        std::vector<std::function<void()>> jobs;
        {
            const std::lock_guard<std::mutex> hold(lock_);
            jobs.swap(held_);
        }
        for (std::function<void()> &job : jobs) {
            threads_.emplace_back(std::move(job));
        }
    }

private:
    mutable std::mutex lock_;
    std::vector<std::function<void()>> held_;
    std::vector<std::thread> threads_;
    int handedOver_ = 0;
};

// What runHeld() saw.
template <typename T> struct HeldRun {
    T result;
    int handedOver = 0; // jobs the task handed to the worker
    int ticks = 0;      // main-thread timer events handled while a job was held
};

template <> struct HeldRun<void> {
    int handedOver = 0;
    int ticks = 0;
};

// Runs `task` on this (the main) thread with every job it hands to `workers` held: each time a job is held, a
// timer of this thread must fire while it waits (the thread keeps turning), `whileHeld` looks at the files (the
// job has not run), and then the job runs. Returns (or throws) what the task did once it ended. The time limit
// only ends a test that hangs.
template <typename T>
HeldRun<T> runHeld(HeldWorkers &workers, QCoro::Task<T> task, const std::function<void()> &whileHeld = {},
                   std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    auto state = std::make_shared<detail::TaskState<T>>();
    QEventLoop loop;
    state->loop = &loop;
    auto driver = detail::drive<T>(std::move(task), state);
    int ticks = 0;
    QTimer tick;
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (workers.held() == 0) {
            return;
        }
        ++ticks;
        if (whileHeld) {
            whileHeld();
        }
        workers.release();
    });
    if (!state->done) {
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
        guard.start(limit);
        tick.start();
        loop.exec();
        tick.stop();
    }
    state->loop = nullptr;
    if (!state->done) {
        throw TaskTimedOut();
    }
    if (state->error) {
        std::rethrow_exception(state->error);
    }
    if constexpr (std::is_void_v<T>) {
        return HeldRun<void>{workers.handedOver(), ticks};
    } else {
        return HeldRun<T>{std::move(*state->value), workers.handedOver(), ticks};
    }
}

} // namespace tarnwick::test
