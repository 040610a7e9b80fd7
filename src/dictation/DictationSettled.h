#pragma once

#include <QCoroTask>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tarnwick {

// A running step of the dictation controller that any number of later steps may wait for: the start of a
// recording is awaited both by its delivery and by the chain of engine operations, which one QCoro task
// cannot be. `settle()` marks it done with the error it ended with, if any, and resumes every waiter at once, in the
// order they began waiting. Main thread only.
class DictationSettled {
public:
    using Result = std::optional<std::exception_ptr>; // none: it ended well

    struct State {
        bool settled = false;
        Result result;
        std::vector<std::coroutine_handle<>> waiters;
    };

    DictationSettled()
        : state_(std::make_shared<State>()) {}

    bool isSettled() const { return state_->settled; }
    const Result &result() const { return state_->result; }

    void settle(Result result = std::nullopt) const {
        if (state_->settled) {
            return;
        }
        state_->settled = true;
        state_->result = std::move(result);
        std::vector<std::coroutine_handle<>> waiters = std::move(state_->waiters);
        state_->waiters.clear();
        for (std::coroutine_handle<> waiter : waiters) {
            waiter.resume();
        }
    }

    // Awaiting gives the result.
    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept;
        void await_suspend(std::coroutine_handle<> waiter) const;
        Result await_resume() const;
    };
    Awaiter operator co_await() const { return Awaiter{state_}; }

    // Runs `task` and settles when it ends: with its exception, or well.
    static DictationSettled run(QCoro::Task<void> task);
    // Runs `task`, whose answer is the error it ended with (none: well), and settles with that answer.
    static DictationSettled runWithAnswer(QCoro::Task<Result> task);

private:
    std::shared_ptr<State> state_;
};

inline bool DictationSettled::Awaiter::await_ready() const noexcept {
    return state->settled;
}

inline void DictationSettled::Awaiter::await_suspend(std::coroutine_handle<> waiter) const {
    state->waiters.push_back(waiter);
}

inline DictationSettled::Result DictationSettled::Awaiter::await_resume() const {
    return state->result;
}

namespace detail {

inline QCoro::Task<void> settleAfter(QCoro::Task<void> task, DictationSettled settled) {
    DictationSettled::Result result;
    try {
        co_await std::move(task);
    } catch (...) {
        result = std::current_exception();
    }
    settled.settle(std::move(result));
}

inline QCoro::Task<void> settleWithAnswer(QCoro::Task<DictationSettled::Result> task, DictationSettled settled) {
    DictationSettled::Result result;
    try {
        result = co_await std::move(task);
    } catch (...) {
        result = std::current_exception();
    }
    settled.settle(std::move(result));
}

} // namespace detail

inline DictationSettled DictationSettled::run(QCoro::Task<void> task) {
    DictationSettled settled;
    [[maybe_unused]] QCoro::Task<void> running = detail::settleAfter(std::move(task), settled);
    return settled;
}

inline DictationSettled DictationSettled::runWithAnswer(QCoro::Task<Result> task) {
    DictationSettled settled;
    [[maybe_unused]] QCoro::Task<void> running = detail::settleWithAnswer(std::move(task), settled);
    return settled;
}

} // namespace tarnwick
