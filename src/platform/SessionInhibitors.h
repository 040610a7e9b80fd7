#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>

#include <QCoroTask>

namespace tarnwick::platform {

// The inhibitors programs hold through the desktop's session manager rather than logind, on the session bus:
// GNOME's (org.gnome.SessionManager GetInhibitors: each inhibitor's app id, reason and flags) and a power
// manager's that names its holders (org.freedesktop.PowerManagement.Inhibit GetInhibitors, as Xfce's answers:
// the applications' names). A service is asked only while its name has an owner, so a desktop without one
// costs a single question and logs nothing. Read asynchronously by refresh(); inhibitors() answers at once
// from the last reading, empty until the first answer. Main thread only.
class SessionInhibitors : public QObject {
    Q_OBJECT
public:
    enum class Source { sessionManager, powerManager };

    struct Inhibitor {
        Source source = Source::sessionManager;
        QString key;   // the inhibitor's object path, or the application's name for the power manager
        QString appId; // the program's identifier (the power manager's: the name it was given)
        QString reason;
        uint flags = 0; // the session manager's; the power manager's inhibit everything: idle and suspend
        bool operator==(const Inhibitor &) const = default;
    };

    // The session manager's flags that hold sleep off.
    static constexpr uint suspendFlag = 4;
    static constexpr uint idleFlag = 8;

    explicit SessionInhibitors(QDBusConnection sessionBus, QObject *parent = nullptr);
    ~SessionInhibitors() override;

    const QList<Inhibitor> &inhibitors() const { return inhibitors_; }
    // The process of the session manager that answered the last reading, 0 when none did. GNOME's takes one
    // logind lock of its own standing for all of its inhibitors.
    uint sessionManagerPid() const { return sessionManagerPid_; }
    void refresh();

    // The inhibitors against idle or suspend, leaving out this app's own: the desktop portal hands the app's
    // request to the session manager under its reason `ownReason`, with no app id or `ownAppId`. The power
    // manager's holders without a name or under `ownAppId` are left out too, and so is any with neither a name
    // nor a reason.
    static QList<Inhibitor> keepingAwake(const QList<Inhibitor> &inhibitors, const QString &ownAppId,
                                         const QString &ownReason);

signals:
    // A reading came back.
    void updated();

private:
    QCoro::Task<void> read();

    QDBusConnection bus_;
    QList<Inhibitor> inhibitors_;
    uint sessionManagerPid_ = 0;
    bool pending_ = false;
};

} // namespace tarnwick::platform
