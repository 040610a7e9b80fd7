#pragma once

#include <QCoroTask>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

namespace tarnwick::test {

struct TaskTimedOut : std::runtime_error {
    TaskTimedOut() : std::runtime_error("task did not finish within its time limit") {}
};

namespace detail {

template <typename T> struct TaskState {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    QPointer<QEventLoop> loop;
};

template <> struct TaskState<void> {
    std::exception_ptr error;
    bool done = false;
    QPointer<QEventLoop> loop;
};

// Holds the state by shared pointer, never a reference into runTask's frame: after a time-out the
// awaited task may still finish later, when runTask has long returned.
template <typename T> QCoro::Task<void> drive(QCoro::Task<T> task, std::shared_ptr<TaskState<T>> state) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
        } else {
            state->value.emplace(co_await task);
        }
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
    if (state->loop) {
        state->loop->quit();
    }
}

} // namespace detail

// Runs `task` to completion on a nested event loop and returns its result or rethrows its exception.
// Throws TaskTimedOut when it has not finished within `limit`.
template <typename T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    auto state = std::make_shared<detail::TaskState<T>>();
    QEventLoop loop;
    state->loop = &loop;
    auto driver = detail::drive<T>(std::move(task), state);
    if (!state->done) {
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(limit);
        loop.exec();
    }
    state->loop = nullptr;
    if (!state->done) {
        throw TaskTimedOut();
    }
    if (state->error) {
        std::rethrow_exception(state->error);
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*state->value);
    }
}

// Spins the event loop until `condition` holds or `limit` passes; returns whether it held. The answer must be
// checked: a wait that timed out must never read as a pass, and a wait for nothing is a sleep, which proves less the
// slower the computer.
template <typename Condition>
[[nodiscard]] bool waitUntil(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// Waits until the events posted before this call (queued calls, zero-time timers) have been handled: a marker queued
// behind them comes through. What those handlers queue in their turn comes after the marker; call again per turn.
[[nodiscard]] inline bool waitForQueuedEvents(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    bool reached = false;
    QObject context;
    QMetaObject::invokeMethod(
        &context, [&reached] { reached = true; }, Qt::QueuedConnection);
    return waitUntil([&] { return reached; }, limit);
}

} // namespace tarnwick::test
