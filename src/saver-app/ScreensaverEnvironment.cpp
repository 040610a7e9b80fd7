/*
 * Wraps ScreensaverInstaller and ScreensaverSystemState in a set of callables that can be replaced
 * one by one. The install and uninstall callables turn the installer's errors into text, while
 * installForSetup lets them reach its caller.
 */
#include "saver-app/ScreensaverEnvironment.h"

#include "saver-app/ScreensaverInstaller.h"

namespace tarnwick {

namespace {

// The installer's failure as the text to show.
template <typename Work> std::optional<QString> failureText(Work work) {
    // No value means the work succeeded. Only the two installer error types become text; any other
    // exception passes through.
    try {
        work();
    } catch (const ScreensaverInstaller::InstallError &error) {
        return error.userText();
    } catch (const ScreensaverInstaller::FileError &error) {
        return error.userText();
    }
    return std::nullopt;
}

} // namespace

ScreensaverEnvironment ScreensaverEnvironment::installer() {
    ScreensaverEnvironment environment;
    environment.isCarried = [] { return ScreensaverInstaller::isCarried(); };
    environment.isInstalled = [] { return ScreensaverInstaller::isInstalled(); };
    environment.install = [] { return failureText([] { ScreensaverInstaller::install(true); }); };
    environment.openPicker = [] { ScreensaverInstaller::openPicker(); };
    environment.uninstall = [] { return failureText([] { ScreensaverInstaller::uninstall(); }); };
    environment.installedVersion = [] { return ScreensaverInstaller::installedVersion(); };
    environment.startPreview = [] { ScreensaverInstaller::preview(); };
    environment.systemState = [] { return ScreensaverSystemState::current(); };
    return environment;
}

bool ScreensaverEnvironment::canPreview(const ScreensaverSystemState &state) {
    // Only the kind `other` rules a preview out.
    return state.choice.kind != ScreensaverSystemState::Choice::Kind::other;
}

void ScreensaverEnvironment::installForSetup(const std::function<ScreensaverSystemState()> &systemState) {
    // When this throws, the state is not read and the picker stays closed.
    ScreensaverInstaller::install(true);
    // Read after the install, so the choice is the one in force at that point; an empty function
    // falls back to the real system state.
    const ScreensaverSystemState state = systemState ? systemState() : ScreensaverSystemState::current();
    if (state.choice.kind != ScreensaverSystemState::Choice::Kind::tarnwick) {
        ScreensaverInstaller::openPicker();
    }
}

} // namespace tarnwick
