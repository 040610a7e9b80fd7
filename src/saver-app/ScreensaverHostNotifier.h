#pragma once

#include <QObject>

namespace tarnwick {

// Tells whoever hosts the saver inside the app that the installed copy changed (installed, refreshed or moved to
// the trash), so it drops what it loaded from the old copy. The app is its own saver host on this platform: there
// is no system process to end. One instance per process, ScreensaverInstaller::notifier(); main thread only.
class ScreensaverHostNotifier : public QObject {
    Q_OBJECT
public:
    explicit ScreensaverHostNotifier(QObject *parent = nullptr);
    ~ScreensaverHostNotifier() override;

signals:
    // `byUser` is true after a change the user made (install or removal from the app's own buttons), false
    // after the quiet refresh at launch.
    void saverChanged(bool byUser);
};

} // namespace tarnwick
