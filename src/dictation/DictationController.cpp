/*
 * Turns a held shortcut into text in the focused app. The key's callbacks begin, commit or discard
 * a recording, the speech engine sends back partial and final text, and that text is pasted, typed
 * as it arrives or left on the clipboard with a notice. Starts, deliveries, discards and language
 * reloads are strung on chain_, where a new one waits for the one before it. recording_,
 * noticeSerial_ and watchSerial_ are raised to void coroutines that are still waiting. The
 * coroutines are static and hold a QPointer, tested again after a wait because the controller may
 * have been deleted meanwhile.
 */
#include "dictation/DictationController.h"

#include "dictation/DictationAudioCapture.h"
#include "dictation/DictationHotkey.h"
#include "dictation/KeyEventTypist.h"
#include "platform/Preferences.h"
#include "platform/X11Keyboard.h"
#include "service/DebugLog.h"
#include "service/FireAndForget.h"

#include <QClipboard>
#include <QCoroTimer>
#include <QGuiApplication>
#include <QMediaDevices>

namespace tarnwick {

namespace {

const QString microphoneOffNotice = QStringLiteral("Microphone is off. Turn it on in the desktop's settings.");
const QString downloadingNotice = QStringLiteral("The speech model is still downloading.");
// The notices that mention Ctrl+V belong to paths where the text is already on the clipboard, put
// there by the paste or by system_.copy().
const QString noAccessibilityNotice = QStringLiteral("Accessibility is off, so it's copied. Press Ctrl+V to paste.");
const QString secureInputNotice = QStringLiteral("This field blocks typing, so it's copied. Press Ctrl+V.");
const QString copiedNotice = QStringLiteral("Copied. Press Ctrl+V to paste.");
const QString sentNotice = QStringLiteral("Sent, but no window took the text. It's copied: press Ctrl+V to paste.");
const QString focusMovedNotice = QStringLiteral("Focus moved. Copied, press Ctrl+V to paste.");
const QString silentNotice = QStringLiteral("No sound from the microphone. Pick another in Settings.");
const QString missedNotice = QStringLiteral("Didn't catch that.");
const QString unusableShortcut = QStringLiteral("That shortcut can't be used.");

// For log lines only. There is no default case, so a compiler can warn when a new reason is added;
// the empty string covers a value outside the enum.
QString copiedReasonName(PasteOutcome::CopiedReason reason) {
    switch (reason) {
    case PasteOutcome::CopiedReason::noAccessibility:
        return QStringLiteral("noAccessibility");
    case PasteOutcome::CopiedReason::secureInput:
        return QStringLiteral("secureInput");
    case PasteOutcome::CopiedReason::postFailed:
        return QStringLiteral("postFailed");
    }
    return {};
}

// Rethrows the stored exception to get its type back. DictationCaptureError derives from
// std::runtime_error, so its handler has to come before the one for std::exception. The pointer
// must not be null, as rethrowing a null one is undefined.
QString errorText(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const DictationCaptureError &capture) {
        return capture.kind == DictationCaptureError::Kind::noInput ? QStringLiteral("no input")
                                                                    : QStringLiteral("timed out");
    } catch (const std::exception &other) {
        return QString::fromStdString(other.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// Wraps a value that is already known in a task, so that synchronous answers fit the System
// entries that are awaited.
template <typename T> QCoro::Task<T> ready(T value) {
    co_return value;
}

// The live collaborators.

class LiveEngine final : public DictationEngine {
public:
    // engine_ is built from the member backend_, since the parameter has been moved from by then.
    // Members are initialised in the order of their declaration, so backend_ must stay declared
    // before engine_; it is then also destroyed after it.
    LiveEngine(platform::Preferences &preferences, std::shared_ptr<DictationSpeechBackend> backend,
               const platform::Clock &clock)
        : backend_(std::move(backend))
        , engine_(preferences, backend_, clock) {}

    std::optional<QString> languageName() const override { return engine_.languageName(); }
    DictationModelState modelState() const override { return engine_.modelState(); }
    QStringList supportedLocales() override { return backend_->supportedLocales(); }
    // The functions replace whatever was set before, which is how the controller's destructor
    // swaps in ones that do nothing.
    void setCallbacks(std::function<void(const DictationModelState &)> onModelState,
                      std::function<void(const QString &)> onPartial, std::function<void(float)> onLevel) override {
        engine_.onModelState = std::move(onModelState);
        engine_.onPartial = std::move(onPartial);
        engine_.onLevel = std::move(onLevel);
    }
    QCoro::Task<void> prepare() override { return engine_.prepare(); }
    QCoro::Task<void> reload() override { return engine_.reload(); }
    QCoro::Task<void> start() override { return engine_.start(); }
    QCoro::Task<QString> finish() override { return engine_.finish(); }
    QCoro::Task<void> cancel() override { return engine_.cancel(); }

private:
    std::shared_ptr<DictationSpeechBackend> backend_;
    DictationSpeechEngine engine_;
};

class LiveKey final : public DictationKey {
public:
    LiveKey(platform::X11Keyboard *keyboard, ActivityMonitor *activity, DebugLog *log)
        : keyboard_(keyboard)
        , key_(keyboard, activity, log) {}

    void setCallbacks(std::function<void()> onBegin, std::function<void()> onCommit,
                      std::function<void()> onDiscard) override {
        key_.onBegin = std::move(onBegin);
        key_.onCommit = std::move(onCommit);
        key_.onDiscard = std::move(onDiscard);
    }
    void start() override { key_.start(); }
    void stop() override { key_.stop(); }
    void setShortcut(const DictationShortcut &shortcut) override { key_.setShortcut(shortcut); }
    void cancelReleaseCheck() override { key_.cancelReleaseCheck(); }
    // A null keymap is passed when there is no keyboard or it has been deleted; the QPointer turns
    // null by itself in the second case.
    QString title(const DictationShortcut &shortcut) const override {
        return DictationShortcut::title(shortcut, keyboard_ ? keyboard_->keymap() : nullptr);
    }

private:
    QPointer<platform::X11Keyboard> keyboard_;
    DictationHotkey key_;
};

} // namespace

// The seconds serve only as a difference, for the length of a recording in the log. The sleep
// paces the notice, the longest recording and the accessibility poll, so replacing this one struct
// controls all three waits.
DictationController::Timing DictationController::steadyTiming() {
    return Timing{
        [] { return platform::X11Keyboard::monotonicSeconds(); },
        [](std::chrono::milliseconds duration) { return QCoro::sleepFor(duration); },
    };
}

// Builds the X11 and Qt collaborators. The System functions share ownership of the backend, the
// pasteboard and the paste typist and watch the keyboard through a QPointer, but they keep a plain
// pointer to the preferences, which must therefore outlive them.
DictationController::Parts DictationController::liveParts(platform::Preferences &preferences,
                                                          platform::X11Keyboard *keyboard, ActivityMonitor *activity,
                                                          const platform::Clock &clock, DebugLog *log) {
    std::shared_ptr<DictationSpeechBackend> backend = makePocketSphinxBackend();
    auto pasteboard = std::make_shared<Pasteboard>(QGuiApplication::clipboard());
    auto pasteKeys = std::make_shared<KeyEventTypist>(keyboard);
    QPointer<platform::X11Keyboard> board(keyboard);
    platform::Preferences *store = &preferences;
    // The entries are matched by position, so their order must follow the fields of System. On
    // this platform accessibility means that the X11 keyboard is connected, prompting for it does
    // nothing, and secure input means that another client has grabbed the keyboard.
    System system{
        [backend, store] { return ready(DictationSpeechEngine::availability(*store, *backend)); },
        [] { return DictationPermissions::microphone(); },
        [] { return ready(DictationPermissions::requestMicrophone()); },
        [board] { return board && board->isConnected(); },
        [] {},
        [pasteboard, board, pasteKeys, log](QString text) {
            return TextStreamer::paste(std::move(text), pasteboard.get(),
                                       KeyEventTypist::pasteSystem(board.data(), pasteKeys), log);
        },
        [board] { return board && board->keyboardGrabbedByOther(); },
        [pasteboard](QString text) { pasteboard->writeText(text); },
        [] { return DictationMicrophones::available(); },
        []() -> std::optional<QString> {
            const QAudioDevice device = QMediaDevices::defaultAudioInput();
            if (device.isNull()) {
                return std::nullopt;
            }
            return device.description();
        },
        [](QObject *context, std::function<void()> changed) {
            // The change signal comes from an instance, not from the static device functions, so
            // one is made here. The context owns it and is also the receiver, so both the object
            // and the connection end with the context.
            auto *devices = new QMediaDevices(context);
            QObject::connect(devices, &QMediaDevices::audioInputsChanged, context, std::move(changed));
        },
    };
    // The backend may be moved into the engine here because the availability function above
    // captured its own shared pointer. The streamer gets a typist of its own, apart from the one
    // that pastes.
    return Parts{
        std::make_unique<LiveEngine>(preferences, std::move(backend), clock),
        std::make_unique<LiveKey>(keyboard, activity, log),
        std::make_unique<TypingStreamer>(std::make_shared<KeyEventTypist>(keyboard), KeyEventTypist::checks(keyboard),
                                         log),
        std::move(system),
        steadyTiming(),
    };
}

// Only reads the stored settings. The key, the engine and their callbacks stay untouched until
// start(), so a caller can connect to the signals first.
DictationController::DictationController(platform::Preferences &preferences, Parts parts,
                                         std::chrono::milliseconds noticeDuration, DebugLog *log, QObject *parent)
    : QObject(parent)
    , preferences_(preferences)
    , engine_(std::move(parts.engine))
    , key_(std::move(parts.key))
    , streamer_(std::move(parts.streamer))
    , system_(std::move(parts.system))
    , timing_(std::move(parts.timing))
    , noticeDuration_(noticeDuration)
    , log_(log)
    , shortcut_(DictationShortcut::load(preferences)) {
    isOn_ = storedIsOn();
    typesWhileSpeaking_ = storedTypesWhileSpeaking();
}

// The QPointer in the callbacks from start() does not cover this phase: it is cleared in the
// QObject destructor, which runs after engine_ and key_ are destroyed. The replacements are
// lambdas that do nothing rather than empty std::functions, because calling an empty one throws.
DictationController::~DictationController() {
    // The collaborators may still call back while they are torn down: nothing reaches this object then.
    key_->setCallbacks([] {}, [] {}, [] {});
    engine_->setCallbacks([](const DictationModelState &) {}, [](const QString &) {}, [](float) {});
}

void DictationController::log(const QString &line) {
    (log_ != nullptr ? *log_ : DebugLog::shared()).log(line);
}

// Reads the preference each time, while isOn_ is the published copy. Coroutines ask this one after
// a wait, so they see a change made meanwhile. A missing value counts as off.
bool DictationController::storedIsOn() const {
    return preferences_.boolValue(enabledKey).value_or(false);
}

bool DictationController::storedTypesWhileSpeaking() const {
    return preferences_.boolValue(streamingKey).value_or(false);
}

// A notice does not count as busy, so a new recording can begin while one is still showing.
bool DictationController::isBusy() const {
    return state_.kind == State::Kind::listening || state_.kind == State::Kind::transcribing;
}

QString DictationController::shortcutTitle(const DictationShortcut &shortcut) const {
    return key_->title(shortcut);
}

// ---- Published values ---------------------------------------------------------------------------------------

void DictationController::setState(State state) {
    // The setters from here to setAccessibility() signal only on a change, so showNotice() and
    // returnToIdle() can reset everything without looking at the old values.
    if (state_ == state && state_.kind == state.kind) {
        return;
    }
    state_ = std::move(state);
    emit stateChanged();
}

void DictationController::setPartial(const QString &partial) {
    if (partial_ != partial) {
        partial_ = partial;
        emit partialChanged();
    }
}

void DictationController::setLevel(float level) {
    if (level_ != level) {
        level_ = level;
        emit levelChanged();
    }
}

void DictationController::setIsStreaming(bool streaming) {
    if (isStreaming_ != streaming) {
        isStreaming_ = streaming;
        emit isStreamingChanged();
    }
}

void DictationController::setModelState(const DictationModelState &state) {
    if (!(modelState_ == state) || modelState_.kind != state.kind) {
        modelState_ = state;
        emit modelStateChanged();
    }
}

void DictationController::setLanguageName(const std::optional<QString> &name) {
    if (languageName_ != name) {
        languageName_ = name;
        emit languageNameChanged();
    }
}

void DictationController::setMicrophone(DictationPermissions::State microphone) {
    if (microphone_ != microphone) {
        microphone_ = microphone;
        emit microphoneChanged();
    }
}

void DictationController::setAccessibility(bool accessibility) {
    if (accessibility_ != accessibility) {
        accessibility_ = accessibility;
        emit accessibilityChanged();
    }
}

// Neither permission is pushed to this object, so the published values are only as fresh as the
// last call.
void DictationController::readPermissions() {
    setMicrophone(system_.microphone());
    setAccessibility(system_.accessibility());
}

void DictationController::setChain(DictationSettled settled) {
    chain_ = settled;
    // Tell the watchers once this is the newest operation and it ended.
    struct Watch {
        // The parameters are taken by value and so live in the coroutine's frame. The captures of
        // a lambda coroutine would be gone as soon as the lambda object was destroyed.
        static QCoro::Task<void> run(QPointer<DictationController> self, DictationSettled watched) {
            co_await watched;
            // Asks chain_, not `watched`. If B was queued behind A, the end of A finds chain_
            // holding the unfinished B and stays quiet; the watcher of B then sends the signal.
            if (self && self->chain_ && self->chain_->isSettled()) {
                emit self->chainSettled();
            }
        }
    };
    fireAndForget(Watch::run(this, std::move(settled)), log_);
}

// ---- Start-up and refresh -----------------------------------------------------------------------------------

void DictationController::start() {
    // The callbacks are set before refresh() can start the key or prepare the engine, so that no
    // early event is lost.
    QPointer<DictationController> self(this);
    key_->setCallbacks(
        [self] {
            if (self) {
                self->beginListening();
            }
        },
        [self] {
            if (self) {
                self->commit();
            }
        },
        [self] {
            if (self) {
                self->discard();
            }
        });
    engine_->setCallbacks(
        [self](const DictationModelState &state) {
            if (self) {
                self->handleModelState(state);
            }
        },
        [self](const QString &text) {
            if (self) {
                self->handlePartial(text);
            }
        },
        [self](float level) {
            if (self) {
                self->handleLevel(level);
            }
        });
    // The shortcut has to be in place before refresh() starts the key. Passing false keeps
    // start-up from asking for permissions; only setOn(true) asks.
    loadShortcut();
    readPermissions();
    fireAndForget(refresh(false), log_);
}

// A member coroutine would keep a bare `this` across its waits, so the work is handed to a static
// one with a QPointer. requestMicrophone() does the same.
QCoro::Task<void> DictationController::refresh(bool prompting) {
    return runRefresh(this, prompting);
}

// Finds the availability, then goes on only when dictation is on and available: starts the key,
// asks for permissions if told to, and prepares the engine. Availability comes first, so it is
// published even while dictation is off.
QCoro::Task<void> DictationController::runRefresh(QPointer<DictationController> self, bool prompting) {
    if (!self) {
        co_return;
    }
    if (!self->availability_) {
        const DictationAvailability found = co_await self->system_.availability();
        if (!self) {
            co_return;
        }
        // Another refresh may have stored its answer during the wait. The first answer stays for
        // the life of the controller and is announced once.
        if (!self->availability_) {
            self->availability_ = found;
            emit self->availabilityChanged();
        }
    }
    if (!self->storedIsOn()) {
        co_return;
    }
    // availability_ holds a value from here on, so it can be dereferenced for the log.
    if (self->availability_ != DictationAvailability::available) {
        self->log(QStringLiteral("Dictation: on but not available here (") + availabilityName(*self->availability_) +
                  QStringLiteral(")"));
        co_return;
    }
    // While suspended the key is left alone; resumeKey() starts it later under the same
    // conditions.
    if (!self->keySuspended_) {
        self->key_->start();
    }
    if (prompting) {
        co_await self->system_.requestMicrophone();
        if (!self) {
            co_return;
        }
        if (!self->system_.accessibility()) {
            self->system_.promptAccessibility();
        }
    }
    // Read after the prompts, so that the answers just given are the ones published.
    self->readPermissions();
    self->watchAccessibility();
    // Preparing does not go through chain_, so a recording may be requested while it runs. The
    // model state and the language name are read back from the engine afterwards.
    co_await self->engine_->prepare();
    if (!self) {
        co_return;
    }
    self->setModelState(self->engine_->modelState());
    self->setLanguageName(self->engine_->languageName());
}

QCoro::Task<void> DictationController::requestMicrophone() {
    return runRequestMicrophone(this);
}

QCoro::Task<void> DictationController::runRequestMicrophone(QPointer<DictationController> self) {
    if (!self) {
        co_return;
    }
    co_await self->system_.requestMicrophone();
    if (self) {
        self->readPermissions();
    }
}

// The serial is raised even when access is already there, which retires an earlier poll: it finds
// a different serial at its next wake-up and ends. At most one poll therefore stays current.
void DictationController::watchAccessibility() {
    ++watchSerial_;
    if (system_.accessibility()) {
        return;
    }
    fireAndForget(runAccessibilityWatch(this, watchSerial_), log_);
}

QCoro::Task<void> DictationController::runAccessibilityWatch(QPointer<DictationController> self, qint64 serial) {
    while (self) {
        co_await self->timing_.sleep(accessibilityPollInterval);
        // setOn(false) raises the serial as well, so turning dictation off and quickly on again
        // does not revive the old poll.
        if (!self || self->watchSerial_ != serial || !self->storedIsOn()) {
            co_return;
        }
        if (self->system_.accessibility()) {
            self->log(QStringLiteral("Dictation: Accessibility granted, re-arming the key"));
            // The key may already have been started without access, as refresh() starts it before
            // this poll begins. It is stopped first so that it really starts anew.
            if (!self->keySuspended_) {
                self->key_->stop();
                self->key_->start();
            }
            self->readPermissions();
            co_return;
        }
    }
}

// ---- A recording ----------------------------------------------------------------------------------------------

void DictationController::beginListening() {
    // A press during transcription is dropped, not queued.
    if (isBusy()) {
        return;
    }
    // Permissions can change outside the app between two presses, so they are read again for each
    // recording.
    readPermissions();
    switch (microphone_) {
    case DictationPermissions::State::denied:
        showNotice(microphoneOffNotice);
        return;
    // This press is spent on asking. Nothing is recorded, and after a yes the user has to press
    // again.
    case DictationPermissions::State::notAsked:
        log(QStringLiteral("Dictation: asking for the microphone"));
        fireAndForget(requestMicrophone(), log_);
        return;
    case DictationPermissions::State::allowed:
        break;
    }
    // The other model states pass; if the engine cannot start in one of them, it throws and
    // runStart() turns that into a notice.
    if (modelState_.kind == DictationModelState::Kind::downloading ||
        modelState_.kind == DictationModelState::Kind::notInstalled) {
        showNotice(downloadingNotice);
        return;
    }
    // Voids the timer of a notice that is still showing. If it was started with serial 4, the
    // count is now 5 and the timer ends without touching the state.
    ++noticeSerial_;
    // The number identifies this recording. Its coroutines carry it along and give up once
    // recording_ has moved on.
    const qint64 generation = ++recording_;
    setPartial(QString());
    setLevel(0);
    peakLevel_ = 0;
    setState(State::listening());
    listeningSince_ = timing_.seconds();

    // Decided once per recording: a change of the preference, the access or the keyboard grab does
    // not switch it midway. Typing needs both access and a keyboard that nobody else has grabbed.
    const bool streaming = storedTypesWhileSpeaking() && accessibility_ && !system_.secureInput();
    setIsStreaming(streaming);
    if (streaming) {
        key_->cancelReleaseCheck();
    }
    log(streaming ? QStringLiteral("Dictation: listening, typing as it goes") : QStringLiteral("Dictation: listening"));
    fireAndForget(runLongestRecording(this, generation), log_);

    // QCoro tasks run at once up to their first wait, so the state must already be listening when
    // runStart() is called. It gets the chain as it was before; given the new one, it would wait
    // for itself. starting_ keeps the same operation so that runDelivery() can read its answer.
    const std::optional<DictationSettled> previous = chain_;
    DictationSettled started = DictationSettled::runWithAnswer(runStart(this, previous, generation, streaming));
    starting_ = started;
    setChain(started);
}

// Starts the engine once the previous operation has ended. A failure is returned as the answer
// instead of thrown, so that the delivery can pick it up; none means that the engine started or
// the recording was given up before its turn.
QCoro::Task<DictationSettled::Result> DictationController::runStart(QPointer<DictationController> self,
                                                                    std::optional<DictationSettled> previous,
                                                                    qint64 generation, bool streaming) {
    if (previous) {
        co_await *previous;
    }
    // A recording discarded while it waited never reaches the engine.
    if (!self || self->recording_ != generation) {
        co_return std::nullopt;
    }
    if (streaming) {
        // Begun before the engine, so that a partial arriving during the start finds the streamer
        // ready.
        self->streamer_->begin();
    }
    std::exception_ptr error;
    try {
        co_await self->engine_->start();
        co_return std::nullopt;
    } catch (...) {
        error = std::current_exception();
    }
    // Exactly one side reports a failure. While the key is still held it is this one, and the
    // notice makes a later commit() do nothing. After a release the state is transcribing and
    // runDelivery() reports the returned error. After a discard nobody does.
    if (self && self->recording_ == generation && self->state_.kind == State::Kind::listening) {
        ++self->recording_;
        self->startFailed(error);
    }
    co_return error;
}

QCoro::Task<void> DictationController::runLongestRecording(QPointer<DictationController> self, qint64 generation) {
    if (!self) {
        co_return;
    }
    co_await self->timing_.sleep(longestRecording);
    // The number alone is not enough, because commit() leaves recording_ as it is; a recording
    // released in time is recognised by no longer being in the listening state.
    if (!self || self->recording_ != generation || self->state_.kind != State::Kind::listening) {
        co_return;
    }
    // The text spells out the limit, so it has to change together with longestRecording.
    self->log(QStringLiteral("Dictation: stopped after 5 minutes"));
    self->commit();
}

// Called on the key's release and by the time limit. Whichever comes second finds the state no
// longer listening and is ignored, so a recording is delivered once.
void DictationController::commit() {
    if (state_.kind != State::Kind::listening) {
        return;
    }
    const qint64 generation = recording_;
    const float peak = peakLevel_;
    const bool streaming = isStreaming_;
    setState(State::transcribing());
    setLevel(0);
    if (listeningSince_) {
        log(QString::asprintf("Dictation: released after %.1fs", timing_.seconds() - *listeningSince_));
    }
    // The peak is the highest level of the whole recording, so one louder moment is enough to make
    // it not silent. It matters only when no text comes out.
    const bool silent = peak < silentPeak;
    // chain_ is copied into the coroutine before setChain() replaces it, so the delivery waits for
    // earlier work and not for itself.
    setChain(DictationSettled::run(runDelivery(this, chain_, starting_, generation, streaming, silent)));
}

QCoro::Task<void> DictationController::runDelivery(QPointer<DictationController> self,
                                                   std::optional<DictationSettled> previous,
                                                   std::optional<DictationSettled> starting, qint64 generation,
                                                   bool streaming, bool silent) {
    if (previous) {
        co_await *previous;
    }
    if (!self) {
        co_return;
    }
    if (starting) {
        // Waiting for the chain only says that the start has ended; this answer says how. After a
        // failure finish() is skipped, as there is no running engine to collect text from.
        const DictationSettled::Result failed = co_await *starting;
        if (!self) {
            co_return;
        }
        if (failed) {
            self->startFailed(*failed);
            co_return;
        }
    }
    const QString text = co_await self->engine_->finish();
    if (!self || self->recording_ != generation) {
        co_return;
    }
    co_await deliver(self, text, streaming, silent);
}

// Three ways out: text that was not streamed is pasted, streamed text is completed by the
// streamer, and empty text takes back what was typed. Unless the controller is gone, each ends in
// returnToIdle() or a notice, which is what leaves the transcribing state.
QCoro::Task<void> DictationController::deliver(QPointer<DictationController> self, QString text, bool streaming,
                                               bool silent) {
    const int count = TextStreamer::characterCount(text);
    if (!text.isEmpty() && !streaming) {
        const PasteOutcome outcome = co_await self->system_.paste(text);
        if (!self) {
            co_return;
        }
        if (outcome.isPasted()) {
            self->log(QStringLiteral("Dictation: pasted %1 characters").arg(count));
            self->returnToIdle();
            co_return;
        }
        if (outcome.isSent()) {
            self->log(
                QStringLiteral("Dictation: sent %1 characters, no window took them; left on the clipboard").arg(count));
            self->showNotice(sentNotice);
            co_return;
        }
        // Neither pasted nor sent leaves only copied, so a reason is present. No copy is made
        // here, because the paste has already left the text on the clipboard.
        const PasteOutcome::CopiedReason reason = *outcome.copiedReason();
        self->log(QStringLiteral("Dictation: couldn't paste (%1), left %2 characters on the clipboard")
                      .arg(copiedReasonName(reason))
                      .arg(count));
        switch (reason) {
        case PasteOutcome::CopiedReason::noAccessibility:
            self->showNotice(noAccessibilityNotice);
            break;
        case PasteOutcome::CopiedReason::secureInput:
            self->showNotice(secureInputNotice);
            break;
        case PasteOutcome::CopiedReason::postFailed:
            self->showNotice(copiedNotice);
            break;
        }
        co_return;
    }
    if (!text.isEmpty()) {
        // Takes the final text, which may differ from the last partial. No result means that it
        // was typed to the end.
        const std::optional<TextStreamer::Stopped> stopped = co_await self->streamer_->finish(text);
        if (!self) {
            co_return;
        }
        if (!stopped) {
            self->returnToIdle();
            co_return;
        }
        // Part of the text may already stand in the app. The clipboard still gets the whole of it,
        // not only the rest.
        self->system_.copy(text);
        self->log(QStringLiteral("Dictation: typing stopped (%1), left %2 characters on the clipboard")
                      .arg(TextStreamer::name(stopped->second))
                      .arg(count));
        switch (stopped->second) {
        case TextStreamer::StopReason::focusMoved:
            self->showNotice(focusMovedNotice);
            break;
        case TextStreamer::StopReason::noAccessibility:
            self->showNotice(noAccessibilityNotice);
            break;
        case TextStreamer::StopReason::secureInput:
            self->showNotice(secureInputNotice);
            break;
        case TextStreamer::StopReason::postFailed:
        case TextStreamer::StopReason::notStarted:
            self->showNotice(copiedNotice);
            break;
        }
        co_return;
    }
    // The text is empty here, but partials may have been typed on the way, so they are taken back
    // before the notice appears.
    if (streaming) {
        co_await self->streamer_->undo();
        if (!self) {
            co_return;
        }
    }
    // Tells a microphone that gave no sound from speech that was not recognised, as the remedies
    // differ.
    if (silent) {
        self->log(QStringLiteral("Dictation: the microphone was silent for the whole recording"));
        self->showNotice(silentNotice);
    } else {
        self->showNotice(missedNotice);
    }
}

// Works only while listening: once commit() has run, the delivery can no longer be discarded this
// way.
void DictationController::discard() {
    if (state_.kind != State::Kind::listening) {
        return;
    }
    // Voids a start that is still waiting in the chain as well as the time limit of this
    // recording.
    ++recording_;
    log(QStringLiteral("Dictation: discarded"));
    // Kept because returnToIdle() clears isStreaming_.
    const bool wasStreaming = isStreaming_;
    returnToIdle();
    std::optional<DictationSettled> undone;
    if (wasStreaming) {
        undone = DictationSettled::run(streamer_->undo());
    }
    // Cancels at once instead of queueing, so that an engine still busy opening need not finish
    // first. The undo above is not queued either; only the clean-up after both goes on the chain.
    const DictationSettled cancelled = DictationSettled::run(engine_->cancel());
    setChain(DictationSettled::run(runDiscardChain(this, cancelled, undone, chain_)));
}

QCoro::Task<void> DictationController::runDiscardChain(QPointer<DictationController> self, DictationSettled cancelled,
                                                       std::optional<DictationSettled> undone,
                                                       std::optional<DictationSettled> previous) {
    co_await cancelled;
    if (undone) {
        co_await *undone;
    }
    if (previous) {
        co_await *previous;
    }
    if (self) {
        // The first cancel may have come before an earlier operation in the chain was through with
        // the engine. Once all of them have ended, this one leaves it cancelled for the next
        // recording, whose start waits for this chain.
        co_await self->engine_->cancel();
    }
}

// Partials still count while transcribing, but one that arrives after the end is dropped and
// cannot fill a cleared display.
void DictationController::handlePartial(const QString &text) {
    if (!isBusy()) {
        return;
    }
    setPartial(text);
    if (isStreaming_) {
        // simplified() trims the ends and turns each run of white space into one space, so "
        // hello \n world" is typed as "hello world". The published partial keeps its spacing.
        streamer_->update(text.simplified());
    }
}

// Levels that arrive after the release are shown as 0 and do not raise the peak, so the meter
// cannot stick.
void DictationController::handleLevel(float level) {
    const bool listening = state_.kind == State::Kind::listening;
    setLevel(listening ? level : 0);
    if (listening) {
        peakLevel_ = std::max(peakLevel_, level);
    }
}

void DictationController::handleModelState(const DictationModelState &state) {
    setModelState(state);
    setLanguageName(engine_->languageName());
}

// Logs the cause and shows a notice the user can act on. Reached from runStart() or runDelivery(),
// in both cases with an error that is not null.
void DictationController::startFailed(const std::exception_ptr &error) {
    log(QStringLiteral("Dictation: couldn't start (") + errorText(error) + QStringLiteral(")"));
    QString notice;
    try {
        std::rethrow_exception(error);
    } catch (const DictationCaptureError &capture) {
        notice = capture.kind == DictationCaptureError::Kind::noInput
                     ? QStringLiteral("No microphone found.")
                     : QStringLiteral("The microphone didn't respond.");
    } catch (...) {
        // Other errors say little to a user, so the model state chooses the wording.
        notice = modelState_.kind == DictationModelState::Kind::downloading
                     ? downloadingNotice
                     : QStringLiteral("Dictation isn't ready yet.");
    }
    showNotice(notice);
}

// Also the end of a recording: it clears what returnToIdle() clears, but leaves the text in the
// state until the timer runs out.
void DictationController::showNotice(const QString &text) {
    setPartial(QString());
    setLevel(0);
    setIsStreaming(false);
    listeningSince_.reset();
    setState(State::notice(text));
    // Each notice gets its full time. If a second one with serial 8 replaces the one with serial
    // 7, the first timer wakes, sees 8 and leaves the newer notice up.
    fireAndForget(runNoticeTimer(this, ++noticeSerial_, noticeDuration_), log_);
}

QCoro::Task<void> DictationController::runNoticeTimer(QPointer<DictationController> self, qint64 serial,
                                                      std::chrono::milliseconds duration) {
    if (!self) {
        co_return;
    }
    co_await self->timing_.sleep(duration);
    if (!self || self->noticeSerial_ != serial) {
        co_return;
    }
    if (self->state_.isNotice()) {
        self->setState(State::idle());
    }
}

// The state changes first, so a slot on stateChanged still sees the last partial and level.
// recording_ is not raised here; discard() does that itself.
void DictationController::returnToIdle() {
    setState(State::idle());
    setPartial(QString());
    setLevel(0);
    setIsStreaming(false);
    listeningSince_.reset();
}

// ---- Settings operations --------------------------------------------------------------------------------------

void DictationController::setOn(bool on) {
    // Stored before anything else, because refresh() and the running coroutines go by the
    // preference and not by isOn_.
    preferences_.setValue(enabledKey, on);
    if (isOn_ != on) {
        isOn_ = on;
        emit isOnChanged();
    }
    log(QStringLiteral("Dictation: turned ") + (on ? QStringLiteral("on") : QStringLiteral("off")));
    if (!on) {
        key_->stop();
        // Ends a running accessibility poll, which would otherwise start the key again if
        // dictation were soon turned back on.
        ++watchSerial_;
        return;
    }
    fireAndForget(refresh(true), log_);
}

// Only stores and publishes the choice. beginListening() reads it, so it applies from the next
// recording on.
void DictationController::setTypesWhileSpeaking(bool on) {
    preferences_.setValue(streamingKey, on);
    if (typesWhileSpeaking_ != on) {
        typesWhileSpeaking_ = on;
        emit typesWhileSpeakingChanged();
    }
    log(QStringLiteral("Dictation: typing while speaking turned ") +
        (on ? QStringLiteral("on") : QStringLiteral("off")));
}

// No identifier means the system language and is stored by removing the key, so an unset
// preference and an explicit choice of the system language are the same.
void DictationController::setLanguage(const std::optional<QString> &identifier) {
    if (preferences_.stringValue(languageKey) == identifier) {
        return;
    }
    if (identifier) {
        preferences_.setValue(languageKey, *identifier);
    } else {
        preferences_.remove(languageKey);
    }
    log(QStringLiteral("Dictation: language set to ") + identifier.value_or(QStringLiteral("the system language")));
    // While dictation is off or not available the choice is only stored, and the engine is not
    // loaded for it.
    if (!storedIsOn() || availability_ != DictationAvailability::available) {
        return;
    }
    setChain(DictationSettled::run(runReload(this, chain_)));
}

QCoro::Task<void> DictationController::runReload(QPointer<DictationController> self,
                                                 std::optional<DictationSettled> previous) {
    if (previous) {
        co_await *previous;
    }
    if (!self) {
        co_return;
    }
    co_await self->engine_->reload();
    if (!self) {
        co_return;
    }
    self->setModelState(self->engine_->modelState());
    self->setLanguageName(self->engine_->languageName());
}

// Returns the text of the problem, or none when the shortcut is in use. Asking for the current one
// succeeds without registering it again.
std::optional<QString> DictationController::setShortcut(const DictationShortcut &shortcut) {
    if (std::optional<QString> problem = DictationShortcut::problem(shortcut)) {
        return problem;
    }
    if (shortcut == shortcut_) {
        return std::nullopt;
    }
    try {
        key_->setShortcut(shortcut);
    } catch (const DictationHotkey::ShortcutError &error) {
        return error.userText();
    } catch (...) {
        return unusableShortcut;
    }
    // Reached only when the key accepted the shortcut, so a refused one is neither published nor
    // saved.
    shortcut_ = shortcut;
    DictationShortcut::save(shortcut, preferences_);
    log(QStringLiteral("Dictation: shortcut set to ") + key_->title(shortcut));
    emit shortcutChanged();
    return std::nullopt;
}

// Start-up must not fail over a shortcut, so errors are logged and the default takes over. The
// default is not saved: the stored choice is kept and tried again the next time a controller
// starts.
void DictationController::loadShortcut() {
    try {
        key_->setShortcut(shortcut_);
        return;
    } catch (const std::exception &error) {
        log(QStringLiteral("Dictation: saved shortcut ") + key_->title(shortcut_) + QStringLiteral(" unavailable (") +
            QString::fromStdString(error.what()) + QStringLiteral("), using the default"));
    } catch (...) {
        log(QStringLiteral("Dictation: saved shortcut ") + key_->title(shortcut_) +
            QStringLiteral(" unavailable (unknown error), using the default"));
    }
    try {
        // If even the default is refused, the exception ends here and start-up goes on.
        key_->setShortcut(DictationShortcut::defaultShortcut());
    } catch (...) {
    }
    if (!(shortcut_ == DictationShortcut::defaultShortcut())) {
        shortcut_ = DictationShortcut::defaultShortcut();
        emit shortcutChanged();
    }
}

// A flag, not a count: several calls are undone by one resumeKey(). refresh() and the
// accessibility poll respect it too, so neither starts the key in between.
void DictationController::suspendKey() {
    if (keySuspended_) {
        return;
    }
    keySuspended_ = true;
    key_->stop();
}

void DictationController::resumeKey() {
    if (!keySuspended_) {
        return;
    }
    keySuspended_ = false;
    // While the availability is still unknown the comparison fails and the key stays off; the
    // refresh that finds it starts the key, as the flag is already cleared.
    if (storedIsOn() && availability_ == DictationAvailability::available) {
        key_->start();
    }
}

// The enumerator's name for the log; availabilityText() holds the wording for the user.
QString DictationController::availabilityName(DictationAvailability availability) {
    switch (availability) {
    case DictationAvailability::available:
        return QStringLiteral("available");
    case DictationAvailability::needsMacOS26:
        return QStringLiteral("needsMacOS26");
    case DictationAvailability::unsupportedMac:
        return QStringLiteral("unsupportedMac");
    case DictationAvailability::unsupportedLanguage:
        return QStringLiteral("unsupportedLanguage");
    case DictationAvailability::noShortcutPortal:
        return QStringLiteral("noShortcutPortal");
    case DictationAvailability::noTypingPortal:
        return QStringLiteral("noTypingPortal");
    }
    return {};
}

// None both when dictation is available and when that is not known yet, so no reason is shown
// before the check has answered. Otherwise it is a sentence on what dictation does, followed by
// what is in the way.
std::optional<QString> DictationController::availabilityText(const std::optional<DictationAvailability> &availability) {
    if (!availability || *availability == DictationAvailability::available) {
        return std::nullopt;
    }
    const QString first = QStringLiteral("Hold a shortcut, speak, and the text lands where your cursor is.");
    switch (*availability) {
    case DictationAvailability::unsupportedMac:
        return first +
               QStringLiteral(" It needs an X11 or Wayland session to hear the shortcut and type into other apps, "
                              "and this session is neither.");
    case DictationAvailability::unsupportedLanguage:
        return first + QStringLiteral(" The on-device speech model doesn't support this computer's language yet.");
    case DictationAvailability::noShortcutPortal:
        return first + QStringLiteral(" This Wayland desktop can't watch a shortcut in other apps (GNOME 43 can't), so "
                                      "dictation works here only in an X11 session, or on KDE Plasma 5.27 or GNOME "
                                      "48 and later.");
    case DictationAvailability::noTypingPortal:
        return first + QStringLiteral(" This Wayland desktop can't type into other apps for Tarnwick, so dictation "
                                      "works here only in an X11 session, or on a desktop whose portal offers remote "
                                      "desktop input, as KDE Plasma and GNOME do.");
    case DictationAvailability::needsMacOS26: // never found here: no system update can bring dictation
    case DictationAvailability::available:
        break;
    }
    return first;
}

} // namespace tarnwick

#include "moc_DictationController.cpp"
