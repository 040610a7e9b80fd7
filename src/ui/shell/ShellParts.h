#pragma once

#include "ui/shell/ShellTabRouter.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>

namespace tarnwick {

// A page the shell window shows that it does not know: the QML file and the initial properties it is made
// with. An empty address is no page (an empty detail).
struct ShellPage {
    QUrl url;
    QVariantMap properties;

    bool isEmpty() const { return url.isEmpty(); }
};

// The app's services as the shell window sees them, built afresh for every show. Each feature puts in what its
// pages are built over, under names of its own; a service the app has not built is missing (null), and the
// window shows an empty page where it would be used.
struct ShellParts {
    QHash<QString, QPointer<QObject>> objects;
    // The sidebar entries a feature has switched off for this show (the crew's tab), by key.
    QSet<QString> switchedOff;
    // The app's one settings router.
    QPointer<ShellTabRouter> settingsRouter;
    // Makes the settings page of a new window; unset or empty shows nothing on the settings places.
    std::function<ShellPage()> makeSettings;

    QObject *object(const QString &name) const { return objects.value(name).data(); }
};

} // namespace tarnwick
