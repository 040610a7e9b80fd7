#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QProcess;

namespace tarnwick {

class ScreensaverWatch;

// Runs the saver where no XScreenSaver does it: while the saver is installed, the session's screen saver starting
// (org.freedesktop.ScreenSaver ActiveChanged(true), heard through the saver watch) starts the installed program
// with "-fullscreen", one at a time; ActiveChanged(false), a changed or removed installation
// (ScreensaverHostNotifier::saverChanged) and the host's end stop it with SIGTERM. A preview request starts it at
// once. Under XScreenSaver it does nothing: XScreenSaver runs our entry itself.
//
// Main thread only.
class ScreensaverHost : public QObject {
    Q_OBJECT

public:
    // What the host asks; the installer's answers unless replaced.
    struct Environment {
        std::function<bool()> installed;
        std::function<bool()> xscreensaverInUse;
        std::function<QString()> program;
    };

    explicit ScreensaverHost(QObject *parent = nullptr);
    explicit ScreensaverHost(Environment environment, QObject *parent = nullptr);
    ~ScreensaverHost() override;

    // Hears the session's screen saver through `watch` (which must outlive the connection or end it).
    void follow(ScreensaverWatch &watch);

    // Starts the installed program unless one runs already, the saver is not installed or XScreenSaver hosts it.
    void start();
    // Ends the running program with SIGTERM; nothing when none runs.
    void stop();
    bool isRunning() const;
    // The running program's process id, 0 when none runs.
    qint64 processId() const;

signals:
    void programStarted();
    void programEnded();

private:
    Environment environment_;
    QProcess *process_ = nullptr;
};

} // namespace tarnwick
