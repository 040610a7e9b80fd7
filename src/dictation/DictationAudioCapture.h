#pragma once

#include "dictation/DictationAudio.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace tarnwick {

namespace platform {
class Clock;
}

// Why a capture ended before it delivered anything.
class DictationCaptureError : public std::runtime_error {
public:
    enum class Kind {
        noInput,  // no microphone, it could not be opened, or it failed or vanished before sending anything
        timedOut, // nothing within the time-out after the start
    };
    explicit DictationCaptureError(Kind kind);
    Kind kind;
};

// The device end of a capture: opens a microphone and reports its buffers and its end. Used on the
// capture's worker thread only; the events may be called from any thread.
class DictationCaptureSource {
public:
    struct Events {
        std::function<void(const DictationAudioBuffer &)> buffer; // in the device's own format
        std::function<void()> runtimeError;                       // the device stopped with an error
        std::function<void()> disconnected;                       // the device left the list
    };
    virtual ~DictationCaptureSource() = default;
    // Opens the microphone `uid` (the default one without it or when it is gone). On success sets
    // `deviceName` and returns none; else returns the reason ("no microphone", ...).
    virtual std::optional<QString> open(const std::optional<QString> &uid, Events events, QString &deviceName) = 0;
    // Closes it; nothing is reported afterwards. Also called when the opening failed or never ran.
    virtual void close() = 0;
};

// The live source: a QAudioSource on the chosen device, asking for 32-bit float at the device's
// preferred rate and channel count (16- then 32-bit integer when float is refused).
std::unique_ptr<DictationCaptureSource> makeQtCaptureSource();

namespace detail {
struct CaptureLifecycle;
}

// One recording's microphone: opened on a worker thread of its own, its audio handed on as an unbounded
// stream of mono float buffers at the device's rate, a level (0 to 1, at most 30 times a second) for the
// meter. Ends by itself when the microphone cannot be opened, sends nothing within the time-out, fails or
// leaves. One instance serves one recording; made, started, waited for and stopped on the main thread.
class DictationAudioCapture : public QObject {
    Q_OBJECT
public:
    using SourceFactory = std::function<std::unique_ptr<DictationCaptureSource>()>;
    static constexpr std::chrono::milliseconds defaultTimeout{3000};

    // `microphoneUid` is the chosen microphone ("dictationMicrophoneUID"; none: the default one). A
    // time-out of 0 arms no timer (the tests call timeOut() themselves). The clock paces the level.
    DictationAudioCapture(SourceFactory makeSource, std::optional<QString> microphoneUid, const platform::Clock &clock,
                          std::chrono::milliseconds timeout = defaultTimeout, QObject *parent = nullptr);
    ~DictationAudioCapture() override;

    // Set before start(); called on the worker thread.
    std::function<void(float)> onLevel;

    // Returns the stream at once while the device opens on the worker thread. Called once.
    DictationAudioStreamPtr start();
    // Returns when the first buffer was delivered or the capture ended without a failure; throws
    // DictationCaptureError when it ended with one.
    QCoro::Task<void> waitUntilRunning();
    // Ends the capture (the stream finishes, waiters return) and queues the device's teardown.
    void stop();
    // The time-out's step: an opening capture ends with timedOut.
    void timeOut();

private:
    std::shared_ptr<detail::CaptureLifecycle> lifecycle_;
    SourceFactory makeSource_;
    std::optional<QString> microphoneUid_;
    const platform::Clock &clock_;
    std::chrono::milliseconds timeout_;
    QThread thread_;
    QObject *worker_ = nullptr; // lives on thread_
    std::shared_ptr<std::unique_ptr<DictationCaptureSource>> source_;
    QTimer timer_;
};

} // namespace tarnwick
