/*
 * Opens a microphone on a worker thread and streams its audio as mono float, while the owner
 * starts, awaits and stops it from outside. A CaptureLifecycle is the state both sides share. Each
 * device buffer goes through SampleHandler to deliver(), which pushes it into the stream; the
 * first one turns the capture from opening to running. A device failure, the time-out and stop()
 * all lead to end(), which finishes the stream and answers the waiters. Once over, a capture can't
 * be started again, and the device itself is opened and closed only in lambdas run by the worker.
 */
#include "dictation/DictationAudioCapture.h"

#include "dictation/DictationMicrophones.h"
#include "platform/Clock.h"

#include <QAudioSource>
#include <QCoreApplication>
#include <QCoroSignal>
#include <QMediaDevices>

#include <mutex>
#include <vector>

namespace tarnwick {

DictationCaptureError::DictationCaptureError(Kind kind_)
    : std::runtime_error(kind_ == Kind::noInput ? "no microphone" : "the microphone sent nothing")
    , kind(kind_) {}

namespace detail {

// The state shared by the capture, its source's events and its time-out, all under `mutex`.
struct CaptureLifecycle {
    using Waiter = std::function<void(std::optional<DictationCaptureError::Kind>)>;
    // Moves forward only: from opening to running to over, or straight from opening to over.
    enum class Phase { opening, running, over };

    std::mutex mutex;
    Phase phase = Phase::opening;
    // Null until start() sets it and again after end().
    DictationAudioStreamPtr stream;
    // Set only when the opening failed or timed out. It stays empty after a plain stop or when a
    // running device ends.
    std::optional<DictationCaptureError::Kind> failure;
    // Holds entries only while opening; leaving that phase takes them all out, so a waiter is
    // answered once.
    std::vector<Waiter> waiters;

    // Entered with `lock` held; releases it, then finishes the stream and resumes the waiters.
    void end(std::unique_lock<std::mutex> &lock) {
        // The phase is set and everything moved out while the lock is held, so no second caller
        // gets here. The calls follow after unlocking, because a waiter that came back into this
        // object would deadlock on the mutex.
        phase = Phase::over;
        DictationAudioStreamPtr taken = std::move(stream);
        stream.reset();
        std::vector<Waiter> resumed = std::move(waiters);
        waiters.clear();
        const auto failed = failure;
        lock.unlock();
        if (taken)
            taken->finish();
        for (const Waiter &waiter : resumed)
            waiter(failed);
    }
    bool deliver(DictationAudioBuffer buffer) {
        std::unique_lock lock(mutex);
        if (phase == Phase::over || !stream)
            return false;
        // Pushed under the lock: end() takes the stream under the same lock, so it can't be
        // finished between the test above and this push.
        stream->push(std::move(buffer));
        // Only the first buffer finds the phase at opening and answers the waiters; later ones
        // just go into the stream.
        const Phase old = phase;
        phase = Phase::running;
        std::vector<Waiter> resumed;
        if (old == Phase::opening)
            resumed = std::exchange(waiters, {});
        lock.unlock();
        for (const Waiter &waiter : resumed)
            waiter(std::nullopt);
        return true;
    }
    // A failure of the device: an opening capture fails with noInput, a running one just ends.
    // False when the capture was already over.
    bool deviceEnded() {
        std::unique_lock lock(mutex);
        if (phase == Phase::over)
            return false;
        if (phase == Phase::opening)
            failure = DictationCaptureError::Kind::noInput;
        end(lock);
        return true;
    }
    // Refused once audio has arrived, so a late time-out can't cut off a capture that works.
    bool failOpening(DictationCaptureError::Kind kind) {
        std::unique_lock lock(mutex);
        if (phase != Phase::opening)
            return false;
        failure = kind;
        end(lock);
        return true;
    }
    // Records no failure, so waiters of a capture that is stopped while opening are answered as if
    // it had gone well.
    void close() {
        std::unique_lock lock(mutex);
        if (phase != Phase::over)
            end(lock);
    }
    void addWaiter(Waiter waiter) {
        std::unique_lock lock(mutex);
        if (phase == Phase::opening) {
            waiters.push_back(std::move(waiter));
            return;
        }
        // Past the opening, the answer is known and given at once on the calling thread, outside
        // the lock.
        const auto result = phase == Phase::running ? std::nullopt : failure;
        lock.unlock();
        waiter(result);
    }
    bool isOver() {
        std::lock_guard lock(mutex);
        return phase == Phase::over;
    }
};

} // namespace detail

namespace {

// Carries a waiter's answer to the main thread.
class WaitSignal : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void done(int failure); // -1: none, else the Kind
};

// The sample side of the capture, on the worker thread: logs the first format, downmixes, delivers
// and paces the level.
struct SampleHandler {
    std::shared_ptr<detail::CaptureLifecycle> lifecycle;
    // Called on the worker thread, so it must not touch main-thread objects directly.
    std::function<void(float)> onLevel;
    // Not owned: the clock has to live until the worker has handled its last buffer.
    const platform::Clock *clock = nullptr;
    bool loggedFormat = false;
    std::optional<double> last;

    void handle(const DictationAudioBuffer &buffer) {
        if (buffer.frames <= 0)
            return;
        if (!loggedFormat) {
            loggedFormat = true;
            postDictationLog(QStringLiteral("Dictation: microphone delivers ") + buffer.format.text());
        }
        DictationAudioBuffer mono = downmixToMono(buffer);
        // Measured before the move below empties `mono`, and skipped when nobody listens.
        const float level = onLevel ? audioLevel(mono) : 0;
        // A refused buffer means the capture is over or has no stream, and then no level is
        // reported either.
        if (!lifecycle->deliver(std::move(mono)))
            return;
        if (!onLevel)
            return;
        const double now = std::chrono::duration<double>(clock->bootTime()).count();
        // At most 30 levels a second. With a buffer every 10 ms, one is reported at 0, 40 and 80
        // ms, since 30 ms is still short of 33.3.
        if (!last || now - *last >= 1.0 / 30) {
            last = now;
            onLevel(level);
        }
    }
};

} // namespace

// The source sits in a shared holder that the worker's lambdas copy. None of them captures `this`,
// so queued work doesn't reach back into the capture object for it.
DictationAudioCapture::DictationAudioCapture(SourceFactory makeSource, std::optional<QString> microphoneUid,
                                             const platform::Clock &clock, std::chrono::milliseconds timeout,
                                             QObject *parent)
    : QObject(parent)
    , lifecycle_(std::make_shared<detail::CaptureLifecycle>())
    , makeSource_(std::move(makeSource))
    , microphoneUid_(std::move(microphoneUid))
    , clock_(clock)
    , timeout_(timeout)
    , source_(std::make_shared<std::unique_ptr<DictationCaptureSource>>()) {
    thread_.setObjectName(QStringLiteral("dictation-capture"));
    // Has no parent, since a QObject with one can't be moved to another thread. The thread's
    // finished signal deletes it instead.
    worker_ = new QObject;
    worker_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    thread_.start();
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &DictationAudioCapture::timeOut);
}

// stop() queues a close, and the blocking call behind it returns only after all work queued
// earlier has run, including an opening that then finds the capture over. Destroying the capture
// on its own worker thread would deadlock here.
DictationAudioCapture::~DictationAudioCapture() {
    stop();
    // The device lives on the worker thread and is closed there, before the thread ends.
    QMetaObject::invokeMethod(
        worker_,
        [source = source_] {
            // Taken out first: closing the device may run queued work that finds nothing left.
            if (auto taken = std::exchange(*source, nullptr))
                taken->close();
        },
        Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

DictationAudioStreamPtr DictationAudioCapture::start() {
    auto stream = std::make_shared<DictationAudioStream>();
    {
        std::lock_guard lock(lifecycle_->mutex);
        // After a stop the reader gets a stream that is already finished, so its next() returns at
        // once instead of waiting for audio that won't come.
        if (lifecycle_->phase != detail::CaptureLifecycle::Phase::over)
            lifecycle_->stream = stream;
        else
            stream->finish();
    }
    auto handler = std::make_shared<SampleHandler>();
    handler->lifecycle = lifecycle_;
    // Copied here, so `onLevel` has to be set before start(); a later change has no effect on this
    // handler.
    handler->onLevel = onLevel;
    handler->clock = &clock_;
    QMetaObject::invokeMethod(
        worker_,
        [lifecycle = lifecycle_, source = source_, makeSource = makeSource_, uid = microphoneUid_, handler] {
            // A stop that came before this lambda ran leaves the device unopened. One that comes
            // during open() queues its close behind this lambda, so the device is still closed.
            if (lifecycle->isOver())
                return;
            *source = makeSource();
            const auto weakLifecycle = std::weak_ptr(lifecycle);
            DictationCaptureSource::Events events;
            events.buffer = [handler](const DictationAudioBuffer &buffer) { handler->handle(buffer); };
            events.runtimeError = [weakLifecycle] {
                // deviceEnded() is true only for the event that ended the capture, so an error
                // followed by a disconnect logs one line.
                if (auto held = weakLifecycle.lock(); held && held->deviceEnded())
                    postDictationLog(
                        QStringLiteral("Dictation: the microphone stopped with an error, recording ended"));
            };
            events.disconnected = [weakLifecycle] {
                if (auto held = weakLifecycle.lock(); held && held->deviceEnded())
                    postDictationLog(QStringLiteral("Dictation: microphone disconnected, recording ended"));
            };
            QString name;
            if (const auto reason = (*source)->open(uid, std::move(events), name)) {
                // False when a stop or the time-out came first; the capture has then ended already
                // and nothing more is logged.
                if (lifecycle->failOpening(DictationCaptureError::Kind::noInput))
                    postDictationLog(QStringLiteral("Dictation: couldn't open the microphone, ") + *reason);
                return;
            }
            postDictationLog(QStringLiteral("Dictation: microphone open (") + name + QStringLiteral(")"));
        },
        Qt::QueuedConnection);
    // A time-out of zero or less sets no limit, and then only audio, a device failure or a stop
    // answers the waiters.
    if (timeout_.count() > 0)
        timer_.start(timeout_);
    return stream;
}

// The timer isn't stopped by the first buffer, so it also fires for a running capture, where
// failOpening() refuses. After a real time-out the device stays open until stop() or the
// destructor, and deliver() turns its buffers away.
void DictationAudioCapture::timeOut() {
    if (lifecycle_->failOpening(DictationCaptureError::Kind::timedOut))
        postDictationLog(QStringLiteral("Dictation: the microphone sent nothing in 3s, gave up"));
}

QCoro::Task<void> DictationAudioCapture::waitUntilRunning() {
    auto signal = std::make_shared<WaitSignal>();
    // The signal object belongs to this coroutine. The guarded pointer lets an answer that arrives
    // after the coroutine is gone find null.
    QPointer<WaitSignal> target = signal.get();
    // Always answered through the main thread's queue, so the answer comes after the await below.
    lifecycle_->addWaiter([target](auto failure) {
        const int code = failure ? int(*failure) : -1;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [target, code] {
                if (target)
                    emit target->done(code);
            },
            Qt::QueuedConnection);
    });
    // The capture's own time-out, its stop or its device's end answers every waiter.
    const int code = co_await qCoro(signal.get(), &WaitSignal::done);
    // Failures travel as the Kind's number, so each Kind must be zero or more. A normal return
    // doesn't prove that audio is flowing: a stop during the opening ends here too.
    if (code >= 0)
        throw DictationCaptureError(DictationCaptureError::Kind(code));
}

void DictationAudioCapture::stop() {
    // The lifecycle is closed before the device, so buffers still on their way are refused at once
    // and the caller needn't wait for the worker. A second call finds the phase over and the
    // holder empty.
    timer_.stop();
    lifecycle_->close();
    QMetaObject::invokeMethod(
        worker_,
        [source = source_] {
            // Taken out first: closing the device may run queued work that finds nothing left.
            if (auto taken = std::exchange(*source, nullptr))
                taken->close();
        },
        Qt::QueuedConnection);
}

namespace {

// Has to be created on the thread that opens it: `context_` takes on that thread, and the signals
// connected through it are handled there.
class QtCaptureSource final : public DictationCaptureSource {
public:
    std::optional<QString> open(const std::optional<QString> &uid, Events events, QString &deviceName) override {
        const auto found = DictationMicrophones::device(uid);
        if (!found)
            return QStringLiteral("no microphone");
        device_ = *found;
        events_ = std::move(events);
        // Keeps the device's own rate and channel count and varies only the sample type, among the
        // three that downmixToMono() converts. Int32 is the last resort and isn't tested; if it
        // doesn't work, the start below reports it.
        QAudioFormat format = device_.preferredFormat();
        format.setSampleFormat(QAudioFormat::Float);
        if (!device_.isFormatSupported(format)) {
            format.setSampleFormat(QAudioFormat::Int16);
            if (!device_.isFormatSupported(format))
                format.setSampleFormat(QAudioFormat::Int32);
        }
        // Must match the format the source is opened with, because read() cuts the raw bytes into
        // frames by it.
        format_ = {double(format.sampleRate()), format.channelCount(), sampleOf(format.sampleFormat())};
        source_ = std::make_unique<QAudioSource>(device_, format);
        io_ = source_->start();
        if (!io_ || source_->error() != QAudio::NoError) {
            source_.reset();
            return QStringLiteral("no microphone");
        }
        QObject::connect(io_, &QIODevice::readyRead, &context_, [this] { read(); });
        QObject::connect(source_.get(), &QAudioSource::stateChanged, &context_, [this](QAudio::State state) {
            // A stop without an error is the ordinary end and isn't reported.
            if (state == QAudio::StoppedState && source_ && source_->error() != QAudio::NoError && events_.runtimeError)
                events_.runtimeError();
        });
        devices_ = std::make_unique<QMediaDevices>();
        // The signal tells only that the list changed, so the device is looked up by its id;
        // plugging in another microphone does nothing here.
        QObject::connect(devices_.get(), &QMediaDevices::audioInputsChanged, &context_, [this] {
            for (const QAudioDevice &input : QMediaDevices::audioInputs()) {
                if (input.id() == device_.id())
                    return;
            }
            if (events_.disconnected)
                events_.disconnected();
        });
        deviceName = device_.description();
        return std::nullopt;
    }

    void close() override {
        QObject::disconnect(&context_, nullptr, nullptr, nullptr);
        context_.disconnect();
        devices_.reset();
        if (source_) {
            // The IO device belongs to the source, so it is disconnected before the source stops
            // and is destroyed; no late readyRead then reaches read().
            if (io_)
                QObject::disconnect(io_, nullptr, &context_, nullptr);
            source_->stop();
            source_.reset();
        }
        io_ = nullptr;
        // Lets go of the callbacks and, with them, the sample handler and its hold on the
        // lifecycle.
        events_ = {};
    }

    ~QtCaptureSource() override { close(); }

private:
    static DictationAudioFormat::Sample sampleOf(QAudioFormat::SampleFormat format) {
        switch (format) {
        case QAudioFormat::Float:
            return DictationAudioFormat::Sample::float32;
        case QAudioFormat::Int16:
            return DictationAudioFormat::Sample::int16;
        case QAudioFormat::Int32:
            return DictationAudioFormat::Sample::int32;
        default:
            return DictationAudioFormat::Sample::other;
        }
    }

    void read() {
        if (!io_)
            return;
        pending_ += io_->readAll();
        const int frameBytes = format_.bytesPerFrame();
        if (frameBytes <= 0)
            return;
        // A read may end inside a frame, and the rest waits in `pending_`. With stereo Float32 at
        // 8 bytes a frame, 20 bytes give 2 frames, and 4 bytes stay for the next read.
        const qsizetype frames = pending_.size() / frameBytes;
        if (frames == 0)
            return;
        DictationAudioBuffer buffer{format_, frames, pending_.left(frames * frameBytes)};
        pending_.remove(0, frames * frameBytes);
        if (events_.buffer)
            events_.buffer(buffer);
    }

    QObject context_;
    QAudioDevice device_;
    DictationAudioFormat format_;
    std::unique_ptr<QAudioSource> source_;
    // The list of inputs is static, but its change signal needs a living instance.
    std::unique_ptr<QMediaDevices> devices_;
    // Owned by `source_` and valid only as long as that is.
    QIODevice *io_ = nullptr;
    QByteArray pending_;
    Events events_;
};

} // namespace

std::unique_ptr<DictationCaptureSource> makeQtCaptureSource() {
    return std::make_unique<QtCaptureSource>();
}

} // namespace tarnwick

#include "DictationAudioCapture.moc"

#include "moc_DictationAudioCapture.cpp"
