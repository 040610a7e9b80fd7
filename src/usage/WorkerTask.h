#pragma once

#include <QFuture>
#include <QFutureWatcher>

#include <QtConcurrent/QtConcurrentRun>

#include <QCoroSignal>
#include <QCoroTask>

#include <chrono>
#include <optional>
#include <utility>

namespace tarnwick {

// Awaits a worker's result on the calling (main) thread without blocking it, for at most `timeout`.
// Empty when the time ran out; the worker then goes on to its end and its result is dropped, so a worker
// must never reach back into the object that started it: it takes plain values and returns one.
// An exception thrown on the worker is rethrown here.
//
// Make the future in a statement of its own, never inside the co_await expression: GCC 12 destroys a
// lambda (or any aggregate) that is a temporary of a co_await expression twice.
//     auto work = [values] { return compute(values); };
//     QFuture<Result> future = QtConcurrent::run(std::move(work));
//     std::optional<Result> result = co_await awaitWorker(std::move(future), timeout);
template <typename T> QCoro::Task<std::optional<T>> awaitWorker(QFuture<T> future, std::chrono::milliseconds timeout) {
    if (!future.isFinished()) {
        // The watcher reports through an event on this thread, so the finish cannot slip by between
        // setFuture() and the await.
        QFutureWatcher<T> watcher;
        watcher.setFuture(future);
        const auto finished = co_await qCoro(&watcher, &QFutureWatcherBase::finished, timeout);
        if (!finished && !future.isFinished()) {
            co_return std::nullopt;
        }
    }
    co_return future.takeResult();
}

// Lets a worker destroy `value`: freeing a large structure (the records of a first scan, say) can take
// longer than the main thread may stall.
template <typename T> void releaseOnWorker(T value) {
    auto release = [held = std::move(value)]() mutable { [[maybe_unused]] const T dropped = std::move(held); };
    [[maybe_unused]] const QFuture<void> released = QtConcurrent::run(std::move(release)); // not waited for
}

} // namespace tarnwick
