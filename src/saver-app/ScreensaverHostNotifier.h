#pragma once

#include <QObject>

namespace tarnwick {

// Tells whoever hosts the saver inside the app that the installed copy changed (installed, refreshed or moved to
// the trash), so it drops what it loaded from the old copy, and asks it for a preview. One instance per process,
// ScreensaverInstaller::notifier(); main thread only.
class ScreensaverHostNotifier : public QObject {
    Q_OBJECT
public:
    explicit ScreensaverHostNotifier(QObject *parent = nullptr);
    ~ScreensaverHostNotifier() override;

signals:
    // `byUser` is true after a change the user made (install or removal from the app's own buttons), false
    // after the quiet refresh at launch.
    void saverChanged(bool byUser);
    // The user asked to see the saver now (the app hosts it: it starts the installed program at once).
    void previewRequested();
};

} // namespace tarnwick
