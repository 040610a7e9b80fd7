#pragma once

#include "service/AuthRecoveryEnvironment.h"
#include "service/RecoveryOutcome.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

namespace tarnwick {

// Repairs the credentials in place after the service rejected the app's API key: it waits a moment,
// checks whether the key works again, refreshes the sign-in or signs in again through the browser, and
// then has a new key minted and put in place. The real work is the environment's; this object only
// decides the order and keeps two rules: one recovery per label at a time, and no new recovery for a
// label within the cap window after its last successful re-mint. A failed re-mint starts no window: the
// next rejection may try again at once.
//
// Lives on the main thread and calls its environment there. Recoveries of different labels may
// interleave wherever one awaits its environment; the bookkeeping is only touched between those awaits,
// and the in-flight mark of a label is set before anything of the environment runs (even the clock),
// so no other call for that label can get past the in-flight test meanwhile.
//
// A recovery that is running when the coordinator is destroyed still runs to its end with the same
// environment; its outcome is then only of interest to whoever awaits it.
class AuthRecoveryCoordinator : public QObject {
    Q_OBJECT

public:
    // The re-mint cap window in seconds.
    static constexpr double defaultRemintCap = 600.0;
    // How long one environment operation may take before it counts as answering no. The environment's
    // operations have time-outs of their own, all far shorter; this only keeps a label from staying in
    // flight for good should one of them never end. A late answer is ignored.
    static constexpr std::chrono::milliseconds defaultOperationTimeout = std::chrono::minutes(15);

    explicit AuthRecoveryCoordinator(AuthRecoveryEnvironment env, QObject *parent = nullptr);
    AuthRecoveryCoordinator(AuthRecoveryEnvironment env, std::chrono::milliseconds operationTimeout,
                            QObject *parent = nullptr);
    ~AuthRecoveryCoordinator() override;

    AuthRecoveryCoordinator(const AuthRecoveryCoordinator &) = delete;
    AuthRecoveryCoordinator &operator=(const AuthRecoveryCoordinator &) = delete;

    // Runs one recovery for the credential `label` whose API key `key` was rejected. Never throws.
    // A call for a label that is in flight, or capped, ends before the returned task is first awaited, with
    // one line saying why it was skipped. A re-check that could not reach the service ends the recovery
    // with the key left in place (notReached).
    QCoro::Task<RecoveryOutcome> recover(QString label, QString key);

    double remintCap() const;
    std::chrono::milliseconds operationTimeout() const;
    bool isInFlight(const QString &label) const;
    // The time (as the environment's clock gave it) of the label's last successful re-mint: the start of
    // its cap window.
    std::optional<QDateTime> lastRemint(const QString &label) const;

private:
    struct State;
    static QCoro::Task<RecoveryOutcome> run(std::shared_ptr<State> state, QString label, QString key);

    std::shared_ptr<State> state_;
};

} // namespace tarnwick
