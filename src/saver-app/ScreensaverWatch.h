#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QProcess;

namespace tarnwick {

namespace platform {
class DisplayPower;
}

// Whether the session's screen saver is on screen right now with our saver installed, and the moment it starts.
// The polling service owns one, starts it with polling and shortens its interval while isShowing() is true.
//
// While started it follows two announcers of the session's screen saver:
// - org.freedesktop.ScreenSaver's ActiveChanged(bool) on the session bus (true: it started, false: it stopped),
//   with GetActive() asked once at start() (asynchronously, with a time-out) for a saver already showing;
// - under XScreenSaver, the lines of `xscreensaver-command -watch`, a child read line by line (BLANK and LOCK: it
//   started, UNBLANK: it stopped), started again when it ends (after 5 s, doubling up to 5 min while it ends
//   without printing a line: no xscreensaver daemon to talk to).
// Every start announcement calls onStart when the saver is installed (ScreensaverInstaller::isInstalled(), looked
// at afresh each time); repeats call it again.
//
// isShowing(), in this order: false when the saver is not installed; false when the displays are asleep (the
// DPMS level, read when asked); true after a start announcement with no stop since; else whether the session's
// screen saver is active as last heard on the bus or as XScreenSaver's root-window status says. It never blocks
// on the bus.
//
// Main thread only. Destroying the watch stops it; nothing delivered later reaches it.
class ScreensaverWatch : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds activeCallTimeout{2000};
    static constexpr std::chrono::milliseconds defaultRestartDelay{5000};
    static constexpr std::chrono::milliseconds longestRestartDelay{300000};

    // Where the watch looks. Nothing is touched before start().
    struct Sources {
        // The session bus when none.
        std::optional<QDBusConnection> bus;
        // The display's power and XScreenSaver's status; a reader of the watch's own when null. Must outlive it.
        platform::DisplayPower *display = nullptr;
        // The xscreensaver-command program: looked up on the PATH at each start() when none; empty for none.
        std::optional<QString> xscreensaverCommand;
        std::chrono::milliseconds restartDelay = defaultRestartDelay;
    };

    // On the session bus, the watch's own display reader and xscreensaver-command from the PATH.
    explicit ScreensaverWatch(QObject *parent = nullptr);
    explicit ScreensaverWatch(Sources sources, QObject *parent = nullptr);
    ~ScreensaverWatch() override;

    // Called on each start announcement while the saver is installed. The owner sets it before start().
    void setOnStart(std::function<void()> onStart) { onStart_ = std::move(onStart); }

    // Stops first (so nothing is observed twice), then connects to the bus, asks GetActive and starts the child.
    void start();
    // Drops the bus connection and ends the child; forgets the announced start and what the bus said. The
    // watch can be started again.
    void stop();
    bool isObserving() const { return observing_; }

    bool isShowing();

    // A start was announced and no stop since.
    bool notifiedShowing() const { return notifiedShowing_; }
    // What the session bus last said (GetActive's answer or the latest ActiveChanged); false while stopped.
    bool sessionActive() const { return sessionActive_; }

signals:
    // A start or stop announcement was taken in.
    void announcementTaken();
    // GetActive's answer was taken in.
    void activeAnswered();
    // org.freedesktop.ScreenSaver's ActiveChanged, as it came (repeats included), while observing.
    void sessionActiveChanged(bool active);

private slots:
    void activeChanged(bool active);

private:
    void announceStart();
    void announceStop();
    void askActive();
    void startChild();
    void childOutput();
    void childEnded();
    platform::DisplayPower &display();

    Sources sources_;
    std::unique_ptr<platform::DisplayPower> ownDisplay_;
    std::function<void()> onStart_;
    bool notifiedShowing_ = false;
    bool sessionActive_ = false;
    bool observing_ = false;
    bool busConnected_ = false;
    // Raised by every start() and stop(): a GetActive answer of an older round is dropped.
    quint64 generation_ = 0;
    // An ActiveChanged came after GetActive was asked: its answer is older than what the signal said.
    bool signalSinceAsk_ = false;
    QString childProgram_;
    QProcess *child_ = nullptr;
    bool childSpoke_ = false;
    std::chrono::milliseconds nextRestartDelay_;
    QTimer restartTimer_;
};

} // namespace tarnwick
