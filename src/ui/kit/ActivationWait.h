#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>

namespace tarnwick {

// The wait between a click on a window that is not active and the menu that click opens: it ends when the
// window becomes active or a fallback time after the click, whichever comes first (a window manager may refuse
// the activation, or take long). due() comes once per wait; the later of the two finds nothing to end. A new
// start() while waiting replaces the wait and its fallback time. Main thread only.
class ActivationWait : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultFallback{250};

    explicit ActivationWait(QObject *parent = nullptr);
    ~ActivationWait() override;

    std::chrono::milliseconds fallback() const { return fallback_; }
    void setFallback(std::chrono::milliseconds fallback) { fallback_ = fallback; }

    // Begins a wait (or begins the running one afresh).
    void start();
    // Ends the wait without due().
    void cancel();
    bool isWaiting() const { return waiting_; }

    // The window became active: ends a running wait.
    void windowActivated();

signals:
    // The wait ended by activation or by the fallback time.
    void due();

private:
    void end();

    QTimer fallbackTimer_;
    std::chrono::milliseconds fallback_ = defaultFallback;
    bool waiting_ = false;
};

} // namespace tarnwick
