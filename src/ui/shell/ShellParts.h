#pragma once

#include "awake/AwakeModel.h"
#include "disk/DiskMonitor.h"
#include "settings/SettingsRouter.h"

#include <QObject>
#include <QPointer>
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

// The app's services as the shell window sees them, built afresh for every show. A service the app has not
// built is null; the window shows an empty page where it would be used.
struct ShellParts {
    // The service of the dashboard and leaderboard pages.
    QPointer<QObject> dashboard;
    // None when the app has no Awake model: the Awake feature is then left out.
    QPointer<AwakeModel> awake;
    QPointer<DiskMonitor> disk;
    // The crew's live state and its calendar.
    QPointer<QObject> team;
    QPointer<QObject> calendar;
    bool crewEnabled = true;
    // The app's one settings router.
    QPointer<SettingsRouter> settingsRouter;
    // Makes the settings page of a new window; unset or empty shows nothing on the settings places.
    std::function<ShellPage()> makeSettings;
};

} // namespace tarnwick
