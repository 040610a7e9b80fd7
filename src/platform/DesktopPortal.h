#pragma once

#include <QCoroTask>
#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <chrono>
#include <optional>

namespace tarnwick::platform {

// The desktop portal's request pattern (org.freedesktop.portal.Desktop on the session bus): a method returns a
// request object at once and the answer comes later as that object's Response signal, once the desktop (and
// perhaps the user) decided. Main thread only.
class DesktopPortal {
public:
    static inline const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
    static inline const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
    // A portal that asks the user waits on them; this only bounds one that never answers at all.
    static constexpr std::chrono::minutes answerLimit{5};

    struct Answer {
        uint response = 2; // 0 granted, 1 cancelled by the user, 2 ended otherwise
        QVariantMap results;
        bool granted() const { return response == 0; }
    };

    // Calls `method` of `interface` with `arguments` followed by `options`, into which the handle token goes, and
    // waits for the Response. Empty when the call itself failed (no portal, no such interface) or no answer came.
    static QCoro::Task<std::optional<Answer>> request(QDBusConnection bus, QString interface, QString method,
                                                      QVariantList arguments, QVariantMap options);

    // The portal interface's "version" property; empty when the portal does not offer the interface.
    static QCoro::Task<std::optional<uint>> version(QDBusConnection bus, QString interface);

    // A token for a handle or session: unique within this process.
    static QString token(const QString &prefix);
    // The options of a CreateSession: a session token made with `prefix`.
    static QVariantMap sessionOptions(const QString &prefix);

    // The session handle a CreateSession answer names (a string in most portals, an object path in some).
    static QString sessionHandle(const QVariantMap &results);

    // The request object's path for `token`, as the portal derives it from the caller's unique name.
    static QString requestPath(const QDBusConnection &bus, const QString &token);
};

} // namespace tarnwick::platform
