#pragma once

#include "app/SetupChecks.h"
#include "service/PreferenceKeys.h"
#include "setup/SetupGuide.h"

#include <QString>

#include <span>

namespace tarnwick {

class SettingsView;
class ShellRegistry;
class StatusBarController;
struct ShellParts;

// The places a feature shows in, each keeping the registry of what the features put there: the tray item and
// the popover's rows (the status bar's hooks), and the shell window's pages. The setup guide, the settings
// views and the setup checks are made afresh each time and ask every feature for its part.
struct AppPlaces {
    StatusBarController &bar;
    ShellRegistry &shell;
};

// One feature of the app as the application delegate sees it. A feature is made from the shared services
// (AppServices) and installs itself where it shows; the delegate only keeps the list of features and calls them
// in list order. Main thread only.
class AppFeature {
public:
    virtual ~AppFeature() = default;

    // The preference keys of its own, declared in its folder (<folder>/<Name>PreferenceKeys.h): the app's table
    // takes them as the feature joins the list and stops the app on a name another owner declared already.
    virtual std::span<const PreferenceKey *const> preferenceKeys() const { return {}; }
    // Puts its rows, hooks and pages in place; called once, as the feature joins the list.
    virtual void install(AppPlaces &places) = 0;
    // The launch sequence has reached the features.
    virtual void launch() {}
    // Monitoring starts with the service API key, and stops only as the session ends (a sign-out, an exhausted
    // recovery): the signed-in user's data goes then.
    virtual void startMonitoring(const QString & /*apiKey*/) {}
    virtual void stopMonitoring() {}
    // The service credentials are gone: nothing of the account may stay.
    virtual void credentialsCleared() {}
    // The app is ending: what works unattended (child processes) stops now, before the slower teardown and
    // before any feature ends.
    virtual void appEnding() {}

    // The feature's step of a new setup guide: its definition (`guide.addStep`: its key, title, screen and actions),
    // which the guide walks in list order, and the closures the step reads and changes. Every feature answers, if
    // only to say it has none, so none can be forgotten by the guide.
    virtual void addGuideStep(SetupGuide::Environment &guide) = 0;
    // Its rows and tabs of a new settings view.
    virtual void addSettings(SettingsView & /*view*/) {}
    // Its part of the setup checks (the diagnostics page's checks, fixes and re-import).
    virtual void addDiagnostics(SetupChecks::Dependencies & /*checks*/) {}
    // What the shell window's pages of the feature are built over, for one show of the window.
    virtual void addShellParts(ShellParts & /*parts*/) {}

protected:
    AppFeature() = default;
    AppFeature(const AppFeature &) = delete;
    AppFeature &operator=(const AppFeature &) = delete;
};

} // namespace tarnwick
