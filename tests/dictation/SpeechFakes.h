// Test doubles of the speech engine's neighbours: a microphone driven by the test, a scripted decoder,
// an asset inventory with a download, a backend made of these, and clocks.
#pragma once

#include "dictation/DictationAudioCapture.h"
#include "dictation/DictationSpeechEngine.h"
#include "platform/Clock.h"
#include "service/DebugLog.h"

#include "LogMark.h"
#include "RunTask.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QUuid>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace tarnwick::test {

// Runs the event loop until `done` holds; false when it did not within the bound (a failure guard only). The loop
// sleeps between looks (waitUntil): processing events with a time limit returns at once when none are waiting, so
// a loop of that spun a core for the whole wait.
template <typename Condition> [[nodiscard]] bool spinUntil(Condition done, int boundMs = 20000) {
    return waitUntil(std::move(done), std::chrono::milliseconds(boundMs));
}

// The debug log is one for the whole process, so a test counts only the lines logged since it began: the
// newest entry at its start is its baseline (taken for every test, every repeat, by the listener below).
inline QUuid &logBaseline() {
    static QUuid baseline;
    return baseline;
}

class LogBaselineListener final : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override { logBaseline() = newestLogEntry(); }
    // A worker hands its lines to the main thread's queue; those a test's workers posted before they were joined
    // reach the log now, before the next test's baseline, whatever test comes next.
    void OnTestEnd(const ::testing::TestInfo &) override { QCoreApplication::sendPostedEvents(); }
};

inline const bool logBaselineListened = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new LogBaselineListener);
    return true;
}();

// The entries logged since the running test began.
inline qsizetype logCount(const QString &line) {
    qsizetype count = 0;
    for (const DebugLogEntry &entry : entriesAfter(logBaseline())) {
        count +=
            entry.message == line || (line.endsWith(QLatin1Char('*')) && entry.message.startsWith(line.chopped(1)));
    }
    return count;
}

inline bool waitForLog(const QString &line) {
    return spinUntil([&] { return logCount(line) > 0; });
}

// A clock that is safe from any thread; `step` is added on every read, so a deadline that polls it
// passes after a few polls.
class SteppingClock final : public platform::Clock {
public:
    explicit SteppingClock(Duration step = Duration::zero())
        : step_(step.count()) {}
    QDateTime now() const override { return QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC); }
    Duration bootTime() const override {
        const auto step = step_.load();
        return Duration(boot_.fetch_add(step) + step);
    }
    void advance(Duration by) { boot_ += by.count(); }
    void setStep(Duration step) { step_ = step.count(); }

private:
    mutable std::atomic<Duration::rep> boot_{Duration(std::chrono::hours(1)).count()};
    std::atomic<Duration::rep> step_;
};

// The system's clock until the test stops it, safe from any thread. The end-to-end tests stop it as the key is let
// go: the deadline for the last words counts from there, and a loaded machine's decoder, slower than real time,
// would see it pass and give back a partial text (the deadline itself is checked with the stepping clock). Run again,
// it goes on from where it stood.
class StoppableClock final : public platform::Clock {
public:
    QDateTime now() const override { return platform::Clock::system().now(); }
    Duration bootTime() const override {
        std::lock_guard lock(mutex_);
        return stopped_ ? stoppedAt_ : platform::Clock::system().bootTime() - behind_;
    }
    void stop() {
        std::lock_guard lock(mutex_);
        if (!stopped_)
            stoppedAt_ = platform::Clock::system().bootTime() - behind_;
        stopped_ = true;
    }
    void run() {
        std::lock_guard lock(mutex_);
        if (stopped_)
            behind_ = platform::Clock::system().bootTime() - stoppedAt_;
        stopped_ = false;
    }

private:
    mutable std::mutex mutex_;
    bool stopped_ = false;
    Duration stoppedAt_{};
    Duration behind_{};
};

// What the test sees of a fake microphone: the events it was opened with, from the worker thread.
struct FakeMicrophone {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<QString> failWith;          // the reason open() gives, when set
    std::vector<DictationAudioBuffer> onOpen; // delivered right after opening, on the worker thread
    bool opened = false, closed = false;
    int opens = 0;
    std::optional<QString> uid;
    DictationCaptureSource::Events events;

    bool waitOpened() {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(20), [this] { return opened || opens > 0; });
    }
    bool waitClosed() {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(20), [this] { return closed; });
    }
    void deliver(const DictationAudioBuffer &buffer) {
        DictationCaptureSource::Events copy;
        {
            std::lock_guard lock(mutex);
            copy = events;
        }
        if (copy.buffer)
            copy.buffer(buffer);
    }
};

class FakeSource final : public DictationCaptureSource {
public:
    explicit FakeSource(std::shared_ptr<FakeMicrophone> microphone)
        : microphone_(std::move(microphone)) {}
    std::optional<QString> open(const std::optional<QString> &uid, Events events, QString &deviceName) override {
        std::vector<DictationAudioBuffer> first;
        std::optional<QString> failure;
        {
            std::lock_guard lock(microphone_->mutex);
            ++microphone_->opens;
            microphone_->uid = uid;
            failure = microphone_->failWith;
            if (!failure) {
                microphone_->opened = true;
                microphone_->events = events;
                first = microphone_->onOpen;
            }
        }
        microphone_->changed.notify_all();
        if (failure)
            return failure;
        deviceName = QStringLiteral("Fake Mic");
        for (const auto &buffer : first)
            events.buffer(buffer);
        return std::nullopt;
    }
    void close() override {
        {
            std::lock_guard lock(microphone_->mutex);
            microphone_->closed = true;
            microphone_->events = {};
        }
        microphone_->changed.notify_all();
    }

private:
    std::shared_ptr<FakeMicrophone> microphone_;
};

inline DictationAudioBuffer monoBuffer(double rate, qsizetype frames, float value = 0.1f) {
    std::vector<float> samples(std::size_t(frames), value);
    return DictationAudioBuffer::fromFloats(rate, samples.data(), frames);
}

// A gate that threads wait at until the test opens it.
struct ThreadGate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    int waiting = 0;
    void pass() {
        std::unique_lock lock(mutex);
        ++waiting;
        changed.notify_all();
        changed.wait(lock, [this] { return open; });
    }
    void release() {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        changed.notify_all();
    }
    bool waitForWaiter() {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(20), [this] { return waiting > 0; });
    }
};

// A decoder whose every processed buffer takes the next step of its script: the hypothesis after it
// and whether speech goes on. Without a script it hears one word per buffer ("w1 w2 ...").
class ScriptedDecoder final : public DictationSpeechDecoder {
public:
    struct Step {
        QString hypothesis;
        bool speaking = true;
    };
    ScriptedDecoder(std::deque<Step> script = {}, std::shared_ptr<ThreadGate> blockAfterScript = nullptr)
        : script_(std::move(script))
        , gate_(std::move(blockAfterScript))
        , scripted_(!script_.empty()) {}
    void startUtterance() override { hypothesis_.clear(); }
    void process(const qint16 *, qsizetype count) override {
        processed += count;
        if (!scripted_) {
            ++words_;
            hypothesis_ +=
                (hypothesis_.isEmpty() ? QString() : QStringLiteral(" ")) + QStringLiteral("w%1").arg(words_);
            return;
        }
        if (script_.empty()) {
            if (gate_)
                gate_->pass();
            return;
        }
        hypothesis_ = script_.front().hypothesis;
        speaking_ = script_.front().speaking;
        script_.pop_front();
    }
    QString hypothesis() override { return hypothesis_; }
    bool inSpeech() override { return speaking_; }
    void endUtterance() override {}

    std::atomic<qsizetype> processed = 0;

private:
    std::deque<Step> script_;
    std::shared_ptr<ThreadGate> gate_;
    bool scripted_;
    QString hypothesis_;
    bool speaking_ = true;
    int words_ = 0;
};

inline std::shared_ptr<DictationLoadedDecoder> loadedDecoder(std::unique_ptr<DictationSpeechDecoder> decoder) {
    auto loaded = std::make_shared<DictationLoadedDecoder>();
    loaded->decoder = std::move(decoder);
    return loaded;
}

// Ends a waiting step when the test says so, on the main thread.
class Signal : public QObject {
    Q_OBJECT
public:
    void fire() { emit fired(); }
signals:
    void fired();
};

class FakeRequest final : public DictationAssetInventory::InstallationRequest {
public:
    QCoro::Task<void> downloadAndInstall() override {
        co_await qCoro(&finishDownload, &Signal::fired);
        if (!failure.isEmpty())
            throw std::runtime_error(failure.toStdString());
    }
    double fractionCompleted() const override { return fraction; }
    std::atomic<double> fraction = 0;
    QString failure;
    Signal finishDownload;
};

class FakeInventory final : public DictationAssetInventory {
public:
    bool isInstalled(const QString &locale) override { return installed.contains(locale); }
    QStringList reservedLocales() override { return reserved; }
    int maximumReservedLocales() override { return maximum; }
    void release(const QString &locale) override {
        released.append(locale);
        reserved.removeAll(locale);
    }
    std::shared_ptr<InstallationRequest> installationRequest(const QString &locale) override {
        ++requests;
        if (installed.contains(locale))
            return nullptr;
        return request;
    }
    QStringList installed{QStringLiteral("en-US")};
    QStringList reserved;
    int maximum = 1;
    QStringList released;
    std::shared_ptr<FakeRequest> request;
    int requests = 0;
};

class FakeBackend final : public DictationSpeechBackend {
public:
    bool isAvailable() override { return available; }
    QStringList supportedLocales() override { return locales; }
    DictationAssetInventory &inventory() override { return fakeInventory; }
    std::optional<DictationAudioFormat> bestAudioFormat(const QString &) override { return format; }
    std::shared_ptr<DictationLoadedDecoder> load(const QString &locale) override {
        ++loads;
        loadedLocale = locale;
        if (loadGate)
            loadGate->pass();
        if (!loadFailure.isEmpty())
            throw std::runtime_error(loadFailure.toStdString());
        if (!decoder)
            decoder = loadedDecoder(std::make_unique<ScriptedDecoder>());
        return decoder;
    }
    std::unique_ptr<DictationCaptureSource> makeSource() override { return std::make_unique<FakeSource>(microphone); }

    bool available = true;
    QStringList locales{QStringLiteral("de-DE"), QStringLiteral("en-US")};
    FakeInventory fakeInventory;
    std::optional<DictationAudioFormat> format = DictationAudioFormat::analyzer();
    std::atomic<int> loads = 0;
    QString loadedLocale;
    QString loadFailure;
    std::shared_ptr<ThreadGate> loadGate;
    std::shared_ptr<DictationLoadedDecoder> decoder;
    std::shared_ptr<FakeMicrophone> microphone = std::make_shared<FakeMicrophone>();
};

} // namespace tarnwick::test
