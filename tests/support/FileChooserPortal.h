// A desktop portal whose file chooser answers every OpenFile at once with `response` (0: chosen, 1: cancelled)
// and `uris`, on the request object the caller expects from its handle token. On the private session bus.
#pragma once

#include "DBusHarness.h"

#include <QDBusConnection>
#include <QStringList>

#include <memory>

namespace tarnwick::test {

inline const QString fileChooserPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");

// The mock must outlive the calls made to it, so the caller keeps the returned pointer.
inline std::unique_ptr<DBusMock> fileChooserPortal(uint response, const QStringList &uris) {
    auto portal = std::make_unique<DBusMock>(DBusMock::Object{QStringLiteral("org.freedesktop.portal.Desktop"),
                                                              fileChooserPortalPath,
                                                              QStringLiteral("org.freedesktop.portal.FileChooser")});
    // The request path holds the caller's unique bus name without its colon and with dots as
    // underscores: ":1.42" becomes "1_42". It is this process's own name, so the chooser must be
    // called over the same session connection.
    QString sender = QDBusConnection::sessionBus().baseService().mid(1);
    sender.replace(u'.', u'_');
    QStringList quoted;
    for (const QString &uri : uris) {
        // Each URI becomes a Python string literal, so it must hold no single quote or backslash.
        quoted << u'\'' + uri + u'\'';
    }
    // Response is emitted before the method returns, so the caller must already listen on the
    // predicted path. The URIs are filled in last, which keeps a "%20" in them from being taken
    // for a placeholder.
    const QString code = QStringLiteral("p = '/org/freedesktop/portal/desktop/request/%1/' + args[2]['handle_token']\n"
                                        "self.AddObject(p, 'org.freedesktop.portal.Request', {}, [])\n"
                                        "objects[p].EmitSignal('org.freedesktop.portal.Request', 'Response', 'ua{sv}', "
                                        "[dbus.UInt32(%2), dbus.Dictionary({'uris': dbus.Array([%3], signature='s')}, "
                                        "signature='sv')])\n"
                                        "ret = dbus.ObjectPath(p)\n")
                             .arg(sender)
                             .arg(response)
                             .arg(quoted.join(u','));
    portal->callMock(fileChooserPortalPath, QStringLiteral("AddMethod"),
                     {QString(), QStringLiteral("OpenFile"), QStringLiteral("ssa{sv}"), QStringLiteral("o"), code});
    return portal;
}

} // namespace tarnwick::test
