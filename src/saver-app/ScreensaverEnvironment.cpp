#include "saver-app/ScreensaverEnvironment.h"

#include "saver-app/ScreensaverInstaller.h"

namespace tarnwick {

ScreensaverEnvironment ScreensaverEnvironment::installer() {
    ScreensaverEnvironment environment;
    environment.isCarried = [] { return ScreensaverInstaller::isCarried(); };
    environment.isInstalled = [] { return ScreensaverInstaller::isInstalled(); };
    environment.startPreview = [] { ScreensaverInstaller::preview(); };
    environment.systemState = [] { return ScreensaverSystemState::current(); };
    return environment;
}

bool ScreensaverEnvironment::canPreview(const ScreensaverSystemState &state) {
    return state.choice.kind != ScreensaverSystemState::Choice::Kind::other;
}

void ScreensaverEnvironment::installForSetup(const std::function<ScreensaverSystemState()> &systemState) {
    ScreensaverInstaller::install(true);
    const ScreensaverSystemState state = systemState ? systemState() : ScreensaverSystemState::current();
    if (state.choice.kind != ScreensaverSystemState::Choice::Kind::tarnwick) {
        ScreensaverInstaller::openPicker();
    }
}

} // namespace tarnwick
