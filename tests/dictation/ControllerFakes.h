// Test doubles of the dictation controller's collaborators: an engine, a key and a streamer that record
// what they were asked and answer as the test says, the system's operations, and time that moves only
// when the test moves it.
#pragma once

#include "dictation/DictationController.h"
#include "dictation/DictationHotkey.h"
#include "platform/Preferences.h"
#include "service/DebugLog.h"
#include "service/DebugLogFile.h"

#include <QDir>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace tarnwick::test {

// Takes the gate by value, so the coroutine keeps its own copy. A reference into FakeTime's vector
// would dangle once the vector grows.
inline QCoro::Task<void> awaitGate(DictationSettled gate) {
    co_await gate;
}

class FakeEngine final : public DictationEngine {
public:
    std::optional<QString> language = QStringLiteral("English (United States)");
    DictationModelState state = {DictationModelState::Kind::ready, 0, {}};
    QStringList locales{QStringLiteral("en-US")};
    QStringList calls;
    std::optional<DictationSettled> startGate;  // start() waits for it when set
    std::optional<DictationSettled> finishGate; // likewise finish()
    std::exception_ptr startError;
    QString finalText;
    // Empty until setCallbacks() is called. A test calls these to play the engine's part, and
    // calling an empty one throws std::bad_function_call.
    std::function<void(const DictationModelState &)> onModelState;
    std::function<void(const QString &)> onPartial;
    std::function<void(float)> onLevel;

    std::optional<QString> languageName() const override { return language; }
    DictationModelState modelState() const override { return state; }
    QStringList supportedLocales() override { return locales; }
    void setCallbacks(std::function<void(const DictationModelState &)> modelState,
                      std::function<void(const QString &)> partial, std::function<void(float)> level) override {
        onModelState = std::move(modelState);
        onPartial = std::move(partial);
        onLevel = std::move(level);
    }
    // Only records the call. `state` stays as it is, so a test that wants a model to load changes
    // it and calls onModelState itself.
    QCoro::Task<void> prepare() override {
        calls << QStringLiteral("prepare");
        co_return;
    }
    QCoro::Task<void> reload() override {
        calls << QStringLiteral("reload");
        co_return;
    }
    // A QCoro task begins to run when it is called, so the call is recorded before any waiting.
    // With both a gate and an error set, the error is thrown only after the gate has been settled.
    QCoro::Task<void> start() override {
        calls << QStringLiteral("start");
        // Copied before the wait, so a test can set up the next call while this one is still held
        // at its gate.
        const std::optional<DictationSettled> gate = startGate;
        const std::exception_ptr error = startError;
        if (gate) {
            co_await *gate;
        }
        if (error) {
            std::rethrow_exception(error);
        }
    }
    QCoro::Task<QString> finish() override {
        calls << QStringLiteral("finish");
        const std::optional<DictationSettled> gate = finishGate;
        // Read when finish() is called, not when the gate opens: text set during the wait belongs
        // to the next call.
        const QString text = finalText;
        if (gate) {
            co_await *gate;
        }
        co_return text;
    }
    // Does not settle the gates. A start() or finish() that is waiting stays so until the test
    // lets it go.
    QCoro::Task<void> cancel() override {
        calls << QStringLiteral("cancel");
        co_return;
    }
};

class FakeKey final : public DictationKey {
public:
    QStringList calls;
    // Shortcuts the key refuses, with what it throws: the text of a ShortcutError, or empty for another error.
    QList<std::pair<DictationShortcut, QString>> refused;
    // Do nothing by default, so a test can call them even before the controller has set its own.
    std::function<void()> onBegin = [] {};
    std::function<void()> onCommit = [] {};
    std::function<void()> onDiscard = [] {};

    void setCallbacks(std::function<void()> begin, std::function<void()> commit,
                      std::function<void()> discard) override {
        onBegin = std::move(begin);
        onCommit = std::move(commit);
        onDiscard = std::move(discard);
    }
    void start() override { calls << QStringLiteral("start"); }
    void stop() override { calls << QStringLiteral("stop"); }
    // Recorded before the check, so a refused shortcut appears in `calls` too. The first matching
    // entry of `refused` decides which error is thrown.
    void setShortcut(const DictationShortcut &shortcut) override {
        calls << QStringLiteral("setShortcut ") + title(shortcut);
        for (const auto &[refusedShortcut, text] : refused) {
            if (refusedShortcut == shortcut) {
                if (text.isEmpty()) {
                    throw std::runtime_error("no grab");
                }
                throw DictationHotkey::ShortcutError(text);
            }
        }
    }
    void cancelReleaseCheck() override { calls << QStringLiteral("cancelReleaseCheck"); }
    QString title(const DictationShortcut &shortcut) const override {
        return DictationShortcut::title(shortcut, nullptr);
    }
};

class FakeStreamer final : public DictationStreamer {
public:
    QStringList calls;
    // What finish() gives back. Empty unless the test sets it.
    std::optional<TextStreamer::Stopped> stopped;

    void begin() override { calls << QStringLiteral("begin"); }
    void update(const QString &text) override { calls << QStringLiteral("update ") + text; }
    QCoro::Task<std::optional<TextStreamer::Stopped>> finish(QString text) override {
        calls << QStringLiteral("finish ") + text;
        co_return stopped;
    }
    QCoro::Task<void> undo() override {
        calls << QStringLiteral("undo");
        co_return;
    }
};

struct FakeSystem {
    DictationAvailability available = DictationAvailability::available;
    int availabilityLookups = 0;
    DictationPermissions::State microphone = DictationPermissions::State::allowed;
    // What `microphone` becomes when access is requested. For a refusal, a test changes this as
    // well as `microphone`, since both start as allowed.
    DictationPermissions::State afterRequest = DictationPermissions::State::allowed;
    int microphoneRequests = 0;
    bool accessibility = true;
    int accessibilityPrompts = 0;
    bool secureInput = false;
    PasteOutcome pasteOutcome = PasteOutcome::pasted();
    QStringList pasted;
    QStringList copied;
    QList<DictationMicrophones::Microphone> microphones{{QStringLiteral("usb-1"), QStringLiteral("USB Microphone")},
                                                        {QStringLiteral("hw-2"), QStringLiteral("Built-in")}};
    std::optional<QString> defaultMicrophone = QStringLiteral("Built-in");
    // Kept from the controller's subscription; a test calls it after changing `microphones` or
    // `defaultMicrophone`. The QObject passed along is ignored, so the callback is not dropped
    // when that object dies and must not be called after the controller is gone.
    std::function<void()> microphonesChanged;

    // The functions hold `this` and read the fields at each call, so a test can change an answer
    // at any time. The struct must therefore stay in place and outlive the controller.
    DictationController::System system() {
        return DictationController::System{
            [this]() -> QCoro::Task<DictationAvailability> {
                ++availabilityLookups;
                return answer(available);
            },
            [this] { return microphone; },
            [this]() -> QCoro::Task<DictationPermissions::State> {
                ++microphoneRequests;
                microphone = afterRequest;
                return answer(afterRequest);
            },
            [this] { return accessibility; },
            [this] { ++accessibilityPrompts; },
            [this](QString text) -> QCoro::Task<PasteOutcome> {
                pasted << text;
                return answer(pasteOutcome);
            },
            [this] { return secureInput; },
            [this](QString text) { copied << text; },
            [this] { return microphones; },
            [this] { return defaultMicrophone; },
            [this](QObject *, std::function<void()> changed) { microphonesChanged = std::move(changed); },
        };
    }

    // A coroutine with a copy of its value. The lambdas return its task and are no coroutines
    // themselves, so no suspended frame refers to their captures.
    template <typename T> static QCoro::Task<T> answer(T value) { co_return value; }
};

// Time that moves only when the test says so; every sleep waits until the test ends it.
struct FakeTime {
    struct Sleep {
        std::chrono::milliseconds duration;
        DictationSettled gate;
    };
    // Not moved by elapse(): a test that needs both the clock and the sleeps to advance changes
    // this as well.
    double now = 100;
    // Ended sleeps stay in the list, so the functions below also ask whether the gate is settled.
    std::vector<Sleep> sleeps;

    DictationController::Timing timing() {
        return DictationController::Timing{
            [this] { return now; },
            [this](std::chrono::milliseconds duration) {
                // The task waits on a copy of the gate while the list keeps another. elapse()
                // settles through a copy as well, so copies have to share their state.
                sleeps.push_back({duration, DictationSettled()});
                return awaitGate(sleeps.back().gate);
            },
        };
    }

    // Counts exact lengths only. After two sleeps of 2500 ms of which one has ended,
    // pending(2500ms) is 1.
    int pending(std::chrono::milliseconds duration) const {
        int count = 0;
        for (const Sleep &sleep : sleeps) {
            count += sleep.duration == duration && !sleep.gate.isSettled() ? 1 : 0;
        }
        return count;
    }
    // Ends every sleep of this length that is waiting now; the number ended.
    int elapse(std::chrono::milliseconds duration) {
        // Collected first, because settling can resume a coroutine that sleeps again at once. That
        // would grow `sleeps` during the loop, and the new sleep would be ended along with the old
        // ones.
        std::vector<DictationSettled> due;
        for (const Sleep &sleep : sleeps) {
            if (sleep.duration == duration && !sleep.gate.isSettled()) {
                due.push_back(sleep.gate);
            }
        }
        for (const DictationSettled &gate : due) {
            gate.settle();
        }
        return static_cast<int>(due.size());
    }
};

// A controller over the fakes, with preferences in a folder of its own and an in-memory log.
class ControllerRig {
public:
    // `before` runs ahead of the controller's construction, so a test can store preferences that
    // are already there when the controller first reads them.
    explicit ControllerRig(std::function<void(platform::Preferences &)> before = {}) {
        if (before) {
            before(preferences);
        }
        auto ownedEngine = std::make_unique<FakeEngine>();
        auto ownedKey = std::make_unique<FakeKey>();
        auto ownedStreamer = std::make_unique<FakeStreamer>();
        // Taken before the objects are moved into the controller, which owns them from then on.
        // These pointers are valid only as long as the controller is.
        engine = ownedEngine.get();
        key = ownedKey.get();
        streamer = ownedStreamer.get();
        controller = std::make_unique<DictationController>(
            preferences,
            DictationController::Parts{std::move(ownedEngine), std::move(ownedKey), std::move(ownedStreamer),
                                       system.system(), time.timing()},
            noticeDuration, &log);
    }

    // The lines since the last clearLog().
    QStringList lines() const {
        // Starts at the mark: with a mark of 3 and five entries, the result is entries 3 and 4.
        QStringList result;
        for (qsizetype index = mark; index < log.entries().size(); ++index) {
            result.append(log.entries()[index].message);
        }
        return result;
    }
    QString lastLine() const { return lines().isEmpty() ? QString() : lines().constLast(); }
    // Removes nothing from the log; it only moves the mark to its end.
    void clearLog() { mark = log.entries().size(); }

    static constexpr std::chrono::milliseconds noticeDuration{2500};
    // Comes before `preferences`, whose file path is built from it.
    QTemporaryDir folder;
    platform::Preferences preferences{QDir(folder.path()).filePath(QStringLiteral("preferences.json"))};
    DebugLog log{std::unique_ptr<DebugLogFile>()};
    FakeSystem system;
    FakeTime time;
    FakeEngine *engine = nullptr;
    FakeKey *key = nullptr;
    FakeStreamer *streamer = nullptr;
    // Declared after the preferences, log, system and time it uses, so it is destroyed before
    // them.
    std::unique_ptr<DictationController> controller;
    qsizetype mark = 0;
};

} // namespace tarnwick::test
