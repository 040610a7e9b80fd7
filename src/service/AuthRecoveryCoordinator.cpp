#include "service/AuthRecoveryCoordinator.h"

#include <QHash>
#include <QSet>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <coroutine>
#include <exception>
#include <functional>
#include <utility>

namespace tarnwick {

namespace {

enum class ReplyKind { answered, failed, timedOut };

// How one environment operation ended.
struct OperationReply {
    ReplyKind kind = ReplyKind::answered;
    bool answer = false;
    QString error; // what it threw, when it failed
};

// Calls one environment operation and hands back its task. Called inside the caller's try block, so that
// a closure throwing before it even has a task (an empty one, for instance) is caught like any other.
using OperationStart = std::function<QCoro::Task<bool>()>;

// Where one environment operation and the one coroutine waiting for it meet. Whichever comes first, the
// operation's answer or the time-out, settles it; the other is then ignored.
class OperationWait {
public:
    OperationWait() {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
            OperationReply reply;
            reply.kind = ReplyKind::timedOut;
            settle(std::move(reply));
        });
    }
    OperationWait(const OperationWait &) = delete;
    OperationWait &operator=(const OperationWait &) = delete;

    bool settled() const { return settled_; }
    const OperationReply &reply() const { return reply_; }
    void startTimer(std::chrono::milliseconds limit) { timer_.start(limit); }
    void setWaiter(std::coroutine_handle<> waiter) { waiter_ = waiter; }

    void settle(OperationReply reply) {
        if (settled_) {
            return;
        }
        settled_ = true;
        reply_ = std::move(reply);
        timer_.stop();
        if (const std::coroutine_handle<> waiter = std::exchange(waiter_, {})) {
            waiter.resume();
        }
    }

private:
    QTimer timer_;
    bool settled_ = false;
    OperationReply reply_;
    std::coroutine_handle<> waiter_;
};

// Holds a plain pointer: the waiting coroutine keeps the wait alive.
struct SettledAwaiter {
    OperationWait *wait;

    bool await_ready() const noexcept { return wait->settled(); }
    void await_suspend(std::coroutine_handle<> waiter) const noexcept { wait->setWaiter(waiter); }
    OperationReply await_resume() const { return wait->reply(); }
};

// Runs one operation to its end, however long after its waiter gave up. `keepAlive` holds the
// environment whose closure the operation runs in.
QCoro::Task<void> driveOperation(std::shared_ptr<void> keepAlive, std::shared_ptr<OperationWait> wait,
                                 OperationStart start) {
    Q_UNUSED(keepAlive);
    OperationReply reply;
    try {
        QCoro::Task<bool> task = start();
        reply.answer = co_await task;
    } catch (const std::exception &error) {
        reply.kind = ReplyKind::failed;
        reply.error = QString::fromLocal8Bit(error.what());
    } catch (...) {
        reply.kind = ReplyKind::failed;
    }
    if (reply.kind == ReplyKind::failed && reply.error.isEmpty()) {
        reply.error = QStringLiteral("unknown error");
    }
    wait->settle(std::move(reply));
}

QCoro::Task<OperationReply> awaitOperation(std::shared_ptr<void> keepAlive, std::chrono::milliseconds limit,
                                           OperationStart start) {
    auto wait = std::make_shared<OperationWait>();
    {
        // Runs up to the operation's first suspension; from there it goes on by itself.
        const QCoro::Task<void> driver = driveOperation(std::move(keepAlive), wait, std::move(start));
    }
    if (!wait->settled()) {
        wait->startTimer(limit);
    }
    // A named awaiter: GCC 12 destroys a temporary one in a co_await expression twice.
    SettledAwaiter settledAwaiter{wait.get()};
    const OperationReply reply = co_await settledAwaiter;
    co_return reply;
}

QCoro::Task<bool> finished(QCoro::Task<void> task) {
    co_await task;
    co_return true;
}

// Keeps the re-check's answer where the recovery reads it, once the operation has answered in time.
QCoro::Task<bool> recorded(QCoro::Task<KeyCheck> task, std::shared_ptr<KeyCheck> into) {
    *into = co_await task;
    co_return true;
}

} // namespace

// Shared by the coordinator and every recovery it started, so that a recovery can finish (and keep the
// bookkeeping straight) even when the coordinator is gone.
struct AuthRecoveryCoordinator::State {
    AuthRecoveryEnvironment env;
    double remintCap = defaultRemintCap;
    QSet<QString> inFlight;
    QHash<QString, QDateTime> lastRemint;
    std::chrono::milliseconds operationTimeout = defaultOperationTimeout;

    // Holds a label in flight for as long as it lives, whatever way the recovery ends.
    class InFlightMark {
    public:
        InFlightMark(std::shared_ptr<State> state, QString label)
            : state_(std::move(state))
            , label_(std::move(label)) {
            state_->inFlight.insert(label_);
        }
        ~InFlightMark() { state_->inFlight.remove(label_); }
        InFlightMark(const InFlightMark &) = delete;
        InFlightMark &operator=(const InFlightMark &) = delete;

    private:
        std::shared_ptr<State> state_;
        QString label_;
    };

    void log(const QString &label, const QString &ending) const {
        try {
            env.logger(QStringLiteral("Auth recovery [") + label + ending);
        } catch (...) {
            // A broken logger must not end the recovery, and there is nowhere else to say so.
        }
    }

    // The environment's time; the system's when the clock throws or gives no valid time, so that neither
    // a missing nor a permanent cap can come of it.
    QDateTime now(const QString &label) const {
        QString problem;
        try {
            QDateTime time = env.clock();
            if (time.isValid()) {
                return time;
            }
            problem = QStringLiteral("no valid time");
        } catch (const std::exception &error) {
            problem = QString::fromLocal8Bit(error.what());
        } catch (...) {
            problem = QStringLiteral("unknown error");
        }
        log(label, QStringLiteral("]: clock failed (") + problem + QStringLiteral("), using the system clock"));
        return QDateTime::currentDateTimeUtc();
    }

    // Less than the cap window since `last`; a time before `last` counts as within.
    bool isWithinCap(const QDateTime &last, const QDateTime &current) const {
        return static_cast<double>(last.msecsTo(current)) / 1000.0 < remintCap;
    }

    // One environment operation's answer. One that throws or does not answer in time is logged and
    // counts as no.
    static QCoro::Task<bool> ask(std::shared_ptr<State> self, QString label, QString operation, OperationStart start) {
        const std::chrono::milliseconds limit = self->operationTimeout;
        QCoro::Task<OperationReply> pending = awaitOperation(self, limit, std::move(start));
        const OperationReply reply = co_await pending;
        switch (reply.kind) {
        case ReplyKind::answered:
            co_return reply.answer;
        case ReplyKind::failed:
            self->log(label, QStringLiteral("]: ") + operation + QStringLiteral(" failed: ") + reply.error);
            co_return false;
        case ReplyKind::timedOut:
            self->log(label, QStringLiteral("]: ") + operation + QStringLiteral(" timed out"));
            co_return false;
        }
        co_return false;
    }
};

AuthRecoveryCoordinator::AuthRecoveryCoordinator(AuthRecoveryEnvironment env, QObject *parent)
    : AuthRecoveryCoordinator(std::move(env), defaultOperationTimeout, parent) {}

AuthRecoveryCoordinator::AuthRecoveryCoordinator(AuthRecoveryEnvironment env,
                                                 std::chrono::milliseconds operationTimeout, QObject *parent)
    : QObject(parent)
    , state_(std::make_shared<State>()) {
    state_->env = std::move(env);
    state_->operationTimeout = operationTimeout;
}

AuthRecoveryCoordinator::~AuthRecoveryCoordinator() = default;

double AuthRecoveryCoordinator::remintCap() const {
    return state_->remintCap;
}

std::chrono::milliseconds AuthRecoveryCoordinator::operationTimeout() const {
    return state_->operationTimeout;
}

bool AuthRecoveryCoordinator::isInFlight(const QString &label) const {
    return state_->inFlight.contains(label);
}

std::optional<QDateTime> AuthRecoveryCoordinator::lastRemint(const QString &label) const {
    const auto found = state_->lastRemint.constFind(label);
    if (found == state_->lastRemint.constEnd()) {
        return std::nullopt;
    }
    return *found;
}

QCoro::Task<RecoveryOutcome> AuthRecoveryCoordinator::recover(QString label, QString key) {
    Q_ASSERT(QThread::currentThread() == thread());
    return run(state_, std::move(label), std::move(key));
}

QCoro::Task<RecoveryOutcome> AuthRecoveryCoordinator::run(std::shared_ptr<State> state, QString label, QString key) {
    if (state->inFlight.contains(label)) {
        state->log(label, QStringLiteral("]: skipped, a recovery is already running"));
        co_return RecoveryOutcome::skippedInFlight;
    }
    // Marked before the cap check: asking the clock runs the environment's code, and whatever that does,
    // no other recovery of this label may get past the test above from here on.
    const State::InFlightMark mark(state, label);

    if (const auto last = state->lastRemint.constFind(label); last != state->lastRemint.constEnd()) {
        const QDateTime current = state->now(label);
        if (state->isWithinCap(*last, current)) {
            state->log(label, QStringLiteral("]: skipped, a key was re-minted %1 s ago (at most one every %2 s)")
                                  .arg(std::max<qint64>(0, last->secsTo(current)))
                                  .arg(static_cast<qint64>(state->remintCap)));
            co_return RecoveryOutcome::skippedCapped;
        }
    }

    QCoro::Task<bool> grace =
        State::ask(state, label, QStringLiteral("waitGrace"), [state] { return finished(state->env.waitGrace()); });
    co_await grace;

    // An operation that throws or does not answer in time counts as a refusal, like any other no.
    auto check = std::make_shared<KeyCheck>(KeyCheck::refused);
    QCoro::Task<bool> validation = State::ask(state, label, QStringLiteral("validate"), [state, key, check] {
        return recorded(state->env.validate(key), check);
    });
    const KeyCheck found = co_await validation ? *check : KeyCheck::refused;
    if (found == KeyCheck::accepted) {
        state->log(label, QStringLiteral("]: key valid on re-check — no action"));
        co_return RecoveryOutcome::healedExternally;
    }
    if (found == KeyCheck::notReached) {
        // Not an answer about the key: a new one now could replace a key that is fine.
        state->log(label, QStringLiteral("]: service not reached on re-check — key left in place"));
        co_return RecoveryOutcome::notReached;
    }

    QCoro::Task<bool> refreshing =
        State::ask(state, label, QStringLiteral("refresh"), [state] { return state->env.refresh(); });
    const bool refreshed = co_await refreshing;
    if (refreshed) {
        state->log(label, QStringLiteral("]: session refreshed, re-minting"));
    } else {
        QCoro::Task<bool> signingIn =
            State::ask(state, label, QStringLiteral("reauth"), [state, label] { return state->env.reauth(label); });
        const bool reauthenticated = co_await signingIn;
        if (!reauthenticated) {
            state->log(label, QStringLiteral("]: re-authentication failed"));
            co_return RecoveryOutcome::failedReauth;
        }
        state->log(label, QStringLiteral("]: re-authenticated, re-minting"));
    }

    QCoro::Task<bool> minting =
        State::ask(state, label, QStringLiteral("remint"), [state, label] { return state->env.remint(label); });
    const bool minted = co_await minting;
    if (!minted) {
        // No window: the next rejection may try again at once.
        state->log(label, QStringLiteral("]: re-mint failed"));
        co_return RecoveryOutcome::failedRemint;
    }
    // The cap counts from the time the new key is in place.
    state->lastRemint.insert(label, state->now(label));
    state->log(label, QStringLiteral("]: re-minted key in place"));
    co_return RecoveryOutcome::reminted;
}

} // namespace tarnwick

#include "moc_AuthRecoveryCoordinator.cpp"
