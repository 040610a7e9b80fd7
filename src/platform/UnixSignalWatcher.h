#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <initializer_list>

namespace tarnwick::platform {

// Delivers Unix signals to the Qt event loop. The handler only writes the signal number into a
// socketpair; the notifier reads it on the main thread and emits signalReceived there, so no Qt code
// ever runs inside a signal handler. One instance per process.
class UnixSignalWatcher : public QObject {
    Q_OBJECT
public:
    explicit UnixSignalWatcher(std::initializer_list<int> signalNumbers, QObject *parent = nullptr);
    ~UnixSignalWatcher() override;

signals:
    void signalReceived(int signalNumber);

private:
    void readPending();
    QSocketNotifier *notifier_ = nullptr;
    QList<int> watched_;
};

} // namespace tarnwick::platform
