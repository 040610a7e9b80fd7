#pragma once

#include "saver-app/ScreensaverSystemState.h"

#include <QString>

#include <functional>
#include <optional>

namespace tarnwick {

// What the popover's invite, the settings' Screensaver page and the setup guide need of the saver, as functions
// the composition root hands them (tests give their own): whether the app carries it and it is installed, the
// install and removal (each a failure's text, none on success), the installed version, the session's picker,
// the full-screen preview, the session's chosen saver and start delay, and where the design gallery comes from.
// An empty function reads as "not carried", "not installed", a failed install or removal, no version, no
// picker, no preview and an unknown choice.
struct ScreensaverEnvironment {
    std::function<bool()> isCarried;
    std::function<bool()> isInstalled;
    // As the user's change: a running settings program is quit first, so that it loads the new copy.
    std::function<std::optional<QString>()> install;
    std::function<void()> openPicker;
    // Moves the installed copy to the trash.
    std::function<std::optional<QString>()> uninstall;
    std::function<std::optional<QString>()> installedVersion;
    // Shows the installed saver full screen now (XScreenSaver's -select, or the app's host).
    std::function<void()> startPreview;
    // Read each time the page is shown; nothing is cached.
    std::function<ScreensaverSystemState()> systemState;
    // The gallery component for the page's slot (module Tarnwick.SaverApp, ScreensaverGallery).
    QString galleryModule = QStringLiteral("Tarnwick.SaverApp");
    QString galleryComponent = QStringLiteral("ScreensaverGallery");

    // The installer's and the session's own answers.
    static ScreensaverEnvironment installer();

    // The full-screen preview may be offered only when the session shows our saver, or cannot tell.
    static bool canPreview(const ScreensaverSystemState &state);

    // The setup guide's install step: installs (as the user's change), then opens the session's picker unless
    // the session already shows our saver. Throws what ScreensaverInstaller::install() throws.
    static void installForSetup(const std::function<ScreensaverSystemState()> &systemState = {});
};

} // namespace tarnwick
