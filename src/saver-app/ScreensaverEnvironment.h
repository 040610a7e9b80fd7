#pragma once

#include "saver-app/ScreensaverSystemState.h"

#include <QString>

#include <functional>

namespace tarnwick {

// What the settings' Screensaver page and the setup guide need of the saver, as functions the composition root
// hands them (tests give their own): the installed state, the full-screen preview, the session's chosen saver and
// start delay, and where the design gallery comes from.
struct ScreensaverEnvironment {
    std::function<bool()> isCarried;
    std::function<bool()> isInstalled;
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
