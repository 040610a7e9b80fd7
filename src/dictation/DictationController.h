#pragma once

#include "dictation/DictationMicrophones.h"
#include "dictation/DictationSettled.h"
#include "dictation/DictationShortcut.h"
#include "dictation/DictationSpeechEngine.h"
#include "dictation/TextStreamer.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tarnwick {

class ActivityMonitor;
class DebugLog;
class DictationHotkey;
class KeyEventTypist;

namespace platform {
class Preferences;
class X11Keyboard;
} // namespace platform

// What the controller needs of the speech engine (DictationSpeechEngine).
class DictationEngine {
public:
    virtual ~DictationEngine() = default;
    virtual std::optional<QString> languageName() const = 0;
    virtual DictationModelState modelState() const = 0;
    // The BCP 47 identifiers the installed models serve, for the language picker.
    virtual QStringList supportedLocales() = 0;
    virtual void setCallbacks(std::function<void(const DictationModelState &)> onModelState,
                              std::function<void(const QString &)> onPartial, std::function<void(float)> onLevel) = 0;
    virtual QCoro::Task<void> prepare() = 0;
    virtual QCoro::Task<void> reload() = 0;
    virtual QCoro::Task<void> start() = 0; // throws
    virtual QCoro::Task<QString> finish() = 0;
    virtual QCoro::Task<void> cancel() = 0;
};

// What the controller needs of the push-to-talk key (DictationHotkey).
class DictationKey {
public:
    virtual ~DictationKey() = default;
    virtual void setCallbacks(std::function<void()> onBegin, std::function<void()> onCommit,
                              std::function<void()> onDiscard) = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual void setShortcut(const DictationShortcut &shortcut) = 0; // throws
    virtual void cancelReleaseCheck() = 0;
    // The shortcut's display name in the current keyboard layout.
    virtual QString title(const DictationShortcut &shortcut) const = 0;
};

// What the controller needs of the typing while the user speaks (TextStreamer).
class DictationStreamer {
public:
    virtual ~DictationStreamer() = default;
    virtual void begin() = 0;
    virtual void update(const QString &text) = 0;
    virtual QCoro::Task<std::optional<TextStreamer::Stopped>> finish(QString text) = 0;
    virtual QCoro::Task<void> undo() = 0;
};

// The live DictationStreamer: a TextStreamer over a typist (XTest's on X11, the desktop portal's on Wayland).
class TypingStreamer final : public DictationStreamer {
public:
    TypingStreamer(std::shared_ptr<TextStreamTypist> typist, TextStreamer::Checks checks, DebugLog *log = nullptr)
        : typist_(std::move(typist))
        , streamer_(*typist_, std::move(checks), log) {}

    void begin() override { streamer_.begin(); }
    void update(const QString &text) override { streamer_.update(text); }
    QCoro::Task<std::optional<TextStreamer::Stopped>> finish(QString text) override {
        return streamer_.finish(std::move(text));
    }
    QCoro::Task<void> undo() override { return streamer_.undo(); }

private:
    std::shared_ptr<TextStreamTypist> typist_;
    TextStreamer streamer_;
};

// The spine of push-to-talk dictation: turns the key's hold into one recording at a time, decides whether the
// words are typed while the user speaks or pasted on release, and publishes what the listening panel and the
// settings rows show. Every wait runs in a main-thread task; the engine's operations run one after another
// through `chain`, and a generation counter makes the tasks of a recording that ended stale. A recording stops
// by itself after five minutes, so a release that never arrives never leaves the microphone open. Main thread
// only.
class DictationController : public QObject {
    Q_OBJECT
    Q_PROPERTY(int stateKind READ stateKind NOTIFY stateChanged)
    Q_PROPERTY(QString noticeText READ noticeText NOTIFY stateChanged)
    Q_PROPERTY(QString partial READ partial NOTIFY partialChanged)
    Q_PROPERTY(float level READ level NOTIFY levelChanged)
    Q_PROPERTY(bool isStreaming READ isStreaming NOTIFY isStreamingChanged)
    Q_PROPERTY(bool isOn READ isOn NOTIFY isOnChanged)
    Q_PROPERTY(bool typesWhileSpeaking READ typesWhileSpeaking NOTIFY typesWhileSpeakingChanged)

public:
    struct State {
        enum class Kind { notice, idle, listening, transcribing };
        Kind kind = Kind::idle;
        QString text; // notice

        static State notice(QString text) { return {Kind::notice, std::move(text)}; }
        static State idle() { return {Kind::idle, {}}; }
        static State listening() { return {Kind::listening, {}}; }
        static State transcribing() { return {Kind::transcribing, {}}; }
        bool isNotice() const { return kind == Kind::notice; }
        bool operator==(const State &other) const {
            return kind == other.kind && (kind != Kind::notice || text == other.text);
        }
    };

    // The operating system's side. On X11 Accessibility is XTest being there and nothing is ever prompted.
    struct System {
        std::function<QCoro::Task<DictationAvailability>()> availability;
        std::function<DictationPermissions::State()> microphone;
        std::function<QCoro::Task<DictationPermissions::State>()> requestMicrophone;
        std::function<bool()> accessibility;
        std::function<void()> promptAccessibility;
        std::function<QCoro::Task<PasteOutcome>(QString)> paste;
        std::function<bool()> secureInput;
        std::function<void(QString)> copy;
        // The audio inputs for the settings' picker, the default input's name, and a watch that calls back
        // (with `context` alive) whenever an input comes or goes.
        std::function<QList<DictationMicrophones::Microphone>()> microphones;
        std::function<std::optional<QString>()> defaultMicrophoneName;
        std::function<void(QObject *context, std::function<void()> changed)> watchMicrophones;
    };

    // Time: the seconds of a steady clock and a sleep. Tests drive both.
    struct Timing {
        std::function<double()> seconds;
        std::function<QCoro::Task<void>(std::chrono::milliseconds)> sleep;
    };

    // The live collaborators over the session's keyboard; the controller takes them over.
    struct Parts {
        std::unique_ptr<DictationEngine> engine;
        std::unique_ptr<DictationKey> key;
        std::unique_ptr<DictationStreamer> streamer;
        System system;
        Timing timing;
    };
    static Parts liveParts(platform::Preferences &preferences, platform::X11Keyboard *keyboard,
                           ActivityMonitor *activity, const platform::Clock &clock, DebugLog *log = nullptr);
    static Timing steadyTiming();

    static constexpr std::chrono::milliseconds accessibilityPollInterval{2000};
    static constexpr std::chrono::milliseconds longestRecording{5 * 60 * 1000};
    static constexpr float silentPeak = 0.02F;

    static inline const QString enabledKey = QStringLiteral("dictationEnabled");
    static inline const QString streamingKey = QStringLiteral("dictationStreaming");
    static inline const QString languageKey = QStringLiteral("dictationLanguage");
    static inline const QString microphoneKey = QStringLiteral("dictationMicrophoneUID");

    // Sets the properties from the preferences; does nothing else. Lines go to `log` (DebugLog::shared()
    // when null).
    DictationController(platform::Preferences &preferences, Parts parts, std::chrono::milliseconds noticeDuration,
                        DebugLog *log = nullptr, QObject *parent = nullptr);
    ~DictationController() override;

    // Once, after launch: wires the callbacks, hands the saved shortcut to the key, reads the permissions and
    // starts a refresh without prompting.
    void start();

    const State &state() const { return state_; }
    int stateKind() const { return static_cast<int>(state_.kind); }
    QString noticeText() const { return state_.text; }
    const QString &partial() const { return partial_; }
    float level() const { return level_; }
    bool isStreaming() const { return isStreaming_; }
    bool isOn() const { return isOn_; }
    bool typesWhileSpeaking() const { return typesWhileSpeaking_; }
    const std::optional<DictationAvailability> &availability() const { return availability_; }
    const DictationModelState &modelState() const { return modelState_; }
    const std::optional<QString> &languageName() const { return languageName_; }
    DictationPermissions::State microphone() const { return microphone_; }
    bool accessibility() const { return accessibility_; }
    const DictationShortcut &shortcut() const { return shortcut_; }
    QString shortcutTitle(const DictationShortcut &shortcut) const;
    const System &system() const { return system_; }
    DictationEngine &engine() const { return *engine_; }
    platform::Preferences &preferences() const { return preferences_; }
    bool isKeySuspended() const { return keySuspended_; }
    bool isBusy() const;

    void setMicrophone(DictationPermissions::State microphone);
    void setAccessibility(bool accessibility);

    // The key's and the engine's callbacks.
    void beginListening();
    void commit();
    void discard();
    void handlePartial(const QString &text);
    void handleLevel(float level);
    void handleModelState(const DictationModelState &state);

    QCoro::Task<void> refresh(bool prompting);
    QCoro::Task<void> requestMicrophone();

    // Settings operations.
    void setOn(bool on);
    void setTypesWhileSpeaking(bool on);
    void setLanguage(const std::optional<QString> &identifier);
    // None when the shortcut was taken (or was already the current one), else why it was refused.
    std::optional<QString> setShortcut(const DictationShortcut &shortcut);
    void loadShortcut();
    void suspendKey();
    void resumeKey();
    // The dictation switch's caption when dictation cannot run here; none while it can, or before it is known.
    static std::optional<QString> availabilityText(const std::optional<DictationAvailability> &availability);
    static QString availabilityName(DictationAvailability availability);

    bool storedIsOn() const;
    bool storedTypesWhileSpeaking() const;

    // The newest engine operation settled: for tests and for the caller that must know all work ended.
    bool isIdleChain() const { return !chain_ || chain_->isSettled(); }

signals:
    void stateChanged();
    void partialChanged();
    void levelChanged();
    void isStreamingChanged();
    void isOnChanged();
    void typesWhileSpeakingChanged();
    void availabilityChanged();
    void modelStateChanged();
    void languageNameChanged();
    void microphoneChanged();
    void accessibilityChanged();
    void shortcutChanged();
    // The newest engine operation ended.
    void chainSettled();

private:
    void setState(State state);
    void setPartial(const QString &partial);
    void setLevel(float level);
    void setIsStreaming(bool streaming);
    void setModelState(const DictationModelState &state);
    void setLanguageName(const std::optional<QString> &name);
    void readPermissions();
    void showNotice(const QString &text);
    void returnToIdle();
    void startFailed(const std::exception_ptr &error);
    void watchAccessibility();
    void setChain(DictationSettled settled);
    void log(const QString &line);

    static QCoro::Task<void> runRefresh(QPointer<DictationController> self, bool prompting);
    static QCoro::Task<void> runRequestMicrophone(QPointer<DictationController> self);
    static QCoro::Task<DictationSettled::Result> runStart(QPointer<DictationController> self,
                                                          std::optional<DictationSettled> previous, qint64 generation,
                                                          bool streaming);
    static QCoro::Task<void> runDelivery(QPointer<DictationController> self, std::optional<DictationSettled> previous,
                                         std::optional<DictationSettled> starting, qint64 generation, bool streaming,
                                         bool silent);
    static QCoro::Task<void> deliver(QPointer<DictationController> self, QString text, bool streaming, bool silent);
    static QCoro::Task<void> runDiscardChain(QPointer<DictationController> self, DictationSettled cancelled,
                                             std::optional<DictationSettled> undone,
                                             std::optional<DictationSettled> previous);
    static QCoro::Task<void> runReload(QPointer<DictationController> self, std::optional<DictationSettled> previous);
    static QCoro::Task<void> runNoticeTimer(QPointer<DictationController> self, qint64 serial,
                                            std::chrono::milliseconds duration);
    static QCoro::Task<void> runAccessibilityWatch(QPointer<DictationController> self, qint64 serial);
    static QCoro::Task<void> runLongestRecording(QPointer<DictationController> self, qint64 generation);

    platform::Preferences &preferences_;
    std::unique_ptr<DictationEngine> engine_;
    std::unique_ptr<DictationKey> key_;
    std::unique_ptr<DictationStreamer> streamer_;
    System system_;
    Timing timing_;
    std::chrono::milliseconds noticeDuration_;
    DebugLog *log_;

    State state_;
    QString partial_;
    float level_ = 0;
    bool isStreaming_ = false;
    bool isOn_ = false;
    bool typesWhileSpeaking_ = false;
    std::optional<DictationAvailability> availability_;
    DictationModelState modelState_;
    std::optional<QString> languageName_;
    DictationPermissions::State microphone_ = DictationPermissions::State::notAsked;
    bool accessibility_ = false;
    DictationShortcut shortcut_;

    qint64 recording_ = 0;
    std::optional<DictationSettled> starting_;
    std::optional<DictationSettled> chain_;
    qint64 noticeSerial_ = 0; // a newer notice timer makes the older one's wait stale
    std::optional<double> listeningSince_;
    float peakLevel_ = 0;
    qint64 watchSerial_ = 0; // likewise for the Accessibility watch
    bool watching_ = false;
    bool keySuspended_ = false;
};

} // namespace tarnwick
