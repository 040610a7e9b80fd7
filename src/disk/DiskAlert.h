#pragma once

#include <QObject>
#include <QString>

#include <QCoroTask>

namespace tarnwick {

class DebugLog;
class PaceNotifier;

namespace platform {
class Notifications;
class Preferences;
class SystemLog;
} // namespace platform

// The one warning that agent leftovers safe to clear have piled up: given once when they reach the threshold,
// and not again until they have dropped below it ("diskAlertNotified" remembers, across launches). Its outcome
// goes to the system log (category "notifications") and the debug log. Main thread.
class DiskAlert : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 threshold = 10'000'000'000;

    static QString enabledKey();
    static QString notifiedKey();
    static QString identifier() { return QStringLiteral("disk-leftovers"); }
    static QString title(const QString &size) { return size + QStringLiteral(" of agent leftovers"); }
    static QString body() {
        return QStringLiteral(
            "Merged worktrees, old builds and scratch files are safe to clear. Open Disk from the tray.");
    }
    static QString notAllowedLine() {
        return QStringLiteral("Disk alert not shown: notifications are not allowed for Tarnwick");
    }

    // All of them must outlive the alert; a null log is the app's debug log.
    DiskAlert(platform::Notifications &centre, PaceNotifier &permissions, platform::SystemLog &systemLog,
              DebugLog *log = nullptr, QObject *parent = nullptr);
    ~DiskAlert() override;

    // Updates "diskAlertNotified" for a pile of `bytes` and starts the post when the pile has just reached the
    // threshold with the alert on ("diskAlertEnabled"). Never waits.
    void check(qint64 bytes, platform::Preferences &defaults);
    // Posts the alert for a pile of `size` if notifications are allowed; logs the outcome.
    QCoro::Task<> post(QString size);

    // Whether a post is under way.
    bool isPosting() const { return posting_ > 0; }

signals:
    // A post has ended, shown or not.
    void posted();

private:
    void logLine(bool failure, const QString &line);
    DebugLog &log() const;

    platform::Notifications &centre_;
    PaceNotifier &permissions_;
    platform::SystemLog &systemLog_;
    DebugLog *log_;
    int posting_ = 0;
};

} // namespace tarnwick
