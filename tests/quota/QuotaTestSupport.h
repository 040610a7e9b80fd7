#pragma once
// Shared by the notifier tests: a system log that records, the notification server's calls as seen by
// the mock, and the debug log's lines.

#include "platform/SystemLog.h"
#include "service/DebugLog.h"

#include "DBusHarness.h"

#include <QDBusArgument>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariantList>
#include <QVariantMap>

#include <gtest/gtest.h>

namespace tarnwick::test {

class RecordingSystemLog : public platform::SystemLog {
public:
    struct Line {
        Level level;
        QString message;
        bool operator==(const Line &) const = default;
    };

    RecordingSystemLog()
        : SystemLog(QStringLiteral("notifications")) {}
    void write(Level level, const QString &message) override { lines.append({level, message}); }

    QStringList messages() const {
        QStringList texts;
        for (const Line &line : lines) {
            texts.append(line.message);
        }
        return texts;
    }
    qsizetype count(const QString &prefix) const {
        qsizetype found = 0;
        for (const Line &line : lines) {
            found += line.message.startsWith(prefix) ? 1 : 0;
        }
        return found;
    }

    QList<Line> lines;
};

inline const QString notificationsPath = QStringLiteral("/org/freedesktop/Notifications");
inline const QString notificationsInterface = QStringLiteral("org.freedesktop.Notifications");

struct NotifyCall {
    uint replacesId = 0;
    QString summary;
    QString body;
    QStringList actions;
};

inline QList<QVariantList> callsOf(const DBusMock &mock, const QString &method) {
    QList<QVariantList> found;
    for (const QVariant &entry : mock.methodCalls(notificationsPath)) {
        const QVariantList call = entry.toList();
        if (call.value(1).toString() == method) {
            found.append(call.value(2).toList());
        }
    }
    return found;
}

inline QList<NotifyCall> notifyCalls(const DBusMock &mock) {
    QList<NotifyCall> calls;
    for (const QVariantList &args : callsOf(mock, QStringLiteral("Notify"))) {
        EXPECT_EQ(args.size(), 8);
        if (args.size() == 8) {
            calls.append(
                {args.at(1).toUInt(), args.at(3).toString(), args.at(4).toString(), args.at(5).toStringList()});
        }
    }
    return calls;
}

inline void emitAction(const DBusMock &mock, uint serverId, const QString &action) {
    mock.callMock(notificationsPath, QStringLiteral("EmitSignal"),
                  {notificationsInterface, QStringLiteral("ActionInvoked"), QStringLiteral("us"),
                   QVariant(QVariantList{serverId, action})});
}

// A notification server that shows plain text (so bodies arrive unescaped).
inline QVariantMap plainTextServer() {
    return {{QStringLiteral("capabilities"), QStringLiteral("body actions")}};
}

// A server that owns the name but refuses every notification.
inline DBusMock::Object refusingServerObject() {
    return {QStringLiteral("org.freedesktop.Notifications"), notificationsPath, notificationsInterface};
}

inline void makeRefusing(const DBusMock &mock) {
    mock.callMock(notificationsPath, QStringLiteral("AddMethod"),
                  {notificationsInterface, QStringLiteral("Notify"), QStringLiteral("susssasa{sv}i"),
                   QStringLiteral("u"),
                   QStringLiteral("raise dbus.exceptions.DBusException('The server is full', "
                                  "name='org.freedesktop.DBus.Error.LimitsExceeded')")});
    mock.callMock(notificationsPath, QStringLiteral("AddMethod"),
                  {notificationsInterface, QStringLiteral("GetCapabilities"), QString(), QStringLiteral("as"),
                   QStringLiteral("ret = ['body']")});
}

// Makes the server hold its answer to each Notify until `gate` exists: a test that needs a post still under way
// while it goes on then does not depend on how fast the server answers.
inline void holdNotifyUntil(const DBusMock &mock, const QString &gate) {
    mock.callMock(notificationsPath, QStringLiteral("AddMethod"),
                  {notificationsInterface, QStringLiteral("Notify"), QStringLiteral("susssasa{sv}i"),
                   QStringLiteral("u"),
                   QStringLiteral("import os, time\n"
                                  "while not os.path.exists(%1):\n"
                                  "    time.sleep(0.01)\n"
                                  "ret = 7")
                       .arg(QStringLiteral("'") + gate + QStringLiteral("'"))});
}

// The shared debug log's lines from the moment this was made: earlier tests of the same process wrote
// into the same log, and their lines must not count. A fixture makes one before anything it tests.
class DebugLogBaseline {
public:
    DebugLogBaseline() {
        const QList<DebugLog::Entry> &entries = DebugLog::shared().entries();
        if (!entries.isEmpty()) {
            last_ = entries.constLast().id;
        }
    }

    // How many entries written since the baseline are exactly `message`.
    qsizetype count(const QString &message) const {
        const QList<DebugLog::Entry> &entries = DebugLog::shared().entries();
        // Start after the baseline's last entry; when the log has dropped it (it keeps the newest only),
        // every entry left is newer.
        qsizetype start = 0;
        if (!last_.isNull()) {
            for (qsizetype index = entries.size() - 1; index >= 0; --index) {
                if (entries.at(index).id == last_) {
                    start = index + 1;
                    break;
                }
            }
        }
        qsizetype found = 0;
        for (qsizetype index = start; index < entries.size(); ++index) {
            found += entries.at(index).message == message ? 1 : 0;
        }
        return found;
    }

private:
    QUuid last_;
};

} // namespace tarnwick::test
