/*
 * Runs dictation from microphone to text: it readies the speech model of the selected language,
 * captures audio, hands the stream to a transcription session and returns that session's final
 * text. start() begins capture first and attaches the session beside it, while finish() and
 * cancel() stop capture, wait for the attaching to end and then take the session. A generation
 * number, raised by cancel() and by a failed capture, tells a late attach that its attempt is
 * over. Model setup runs one at a time, loads the decoder on a worker thread and reports failure
 * through the model state. The engine can be destroyed while a coroutine is suspended, hence the
 * QPointer checks after awaits.
 */
#include "dictation/DictationSpeechEngine.h"

#include "dictation/DictationLanguage.h"
#include "dictation/DictationTranscriptionSession.h"
#include "platform/Clock.h"
#include "platform/DisplaySession.h"
#include "platform/Preferences.h"
#include "platform/X11Keyboard.h"
#include "service/DebugLog.h"
#include "service/FireAndForget.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QtConcurrent>

#include <map>
#include <mutex>

namespace tarnwick {

namespace {

void log(const QString &line) {
    DebugLog::shared().log(line);
}

// The packaged models are installed or not; nothing is downloaded or reserved.
class InstalledModels final : public DictationAssetInventory {
public:
    // True for any locale, because the locales offered come from a scan of the model folders. With
    // this inventory setUpModel() never shows the notInstalled state.
    bool isInstalled(const QString &) override { return true; }
    QStringList reservedLocales() override { return {}; }
    // With no locale reserved and this limit, makeRoom() returns before it asks for the first
    // entry of an empty list.
    int maximumReservedLocales() override { return std::numeric_limits<int>::max(); }
    void release(const QString &) override {}
    // Null means there is nothing to download, so setUpModel() goes straight on to loading.
    std::shared_ptr<InstallationRequest> installationRequest(const QString &) override { return nullptr; }
};

// Keeps each decoder it has loaded, by locale, for as long as the backend lives. An engine that
// drops its decoder in reload() gets the same one back when the locale has not changed.
class PocketSphinxBackend final : public DictationSpeechBackend {
public:
    explicit PocketSphinxBackend(QString root)
        : root_(std::move(root)) {}
    // X11 with its input extensions, or a Wayland session, whose desktop portals decide (PortalDictation).
    bool isAvailable() override {
        return platform::X11Keyboard::isAvailable() ||
               platform::DisplaySession::currentKind() == platform::DisplaySession::Kind::wayland;
    }
    QStringList supportedLocales() override { return PocketSphinxModels::installedLocales(root_); }
    DictationAssetInventory &inventory() override { return inventory_; }
    std::optional<DictationAudioFormat> bestAudioFormat(const QString &) override {
        return DictationAudioFormat::analyzer();
    }
    std::shared_ptr<DictationLoadedDecoder> load(const QString &locale) override {
        // Held through the whole load, so two callers wanting the same locale cannot load the
        // model twice. A caller wanting another locale waits as well.
        std::lock_guard lock(mutex_);
        // The lookup creates an empty slot. If loading throws, the slot stays empty and the next
        // call tries again.
        auto &slot = decoders_[locale];
        if (!slot) {
            auto loaded = std::make_shared<DictationLoadedDecoder>();
            loaded->decoder = PocketSphinxModels::load(locale, root_);
            slot = std::move(loaded);
        }
        return slot;
    }
    std::unique_ptr<DictationCaptureSource> makeSource() override { return makeQtCaptureSource(); }

private:
    const QString root_;
    InstalledModels inventory_;
    std::mutex mutex_;
    std::map<QString, std::shared_ptr<DictationLoadedDecoder>> decoders_;
};

// QLocale names use an underscore ("en_US"), the installed locales a hyphen ("en-US"); both must
// have one form before they are compared.
QString hyphenated(QString identifier) {
    return identifier.replace(QLatin1Char('_'), QLatin1Char('-'));
}

} // namespace

std::shared_ptr<DictationSpeechBackend> makePocketSphinxBackend(QString modelRoot) {
    return std::make_shared<PocketSphinxBackend>(std::move(modelRoot));
}

DictationSpeechEngine::DictationSpeechEngine(const platform::Preferences &preferences,
                                             std::shared_ptr<DictationSpeechBackend> backend,
                                             const platform::Clock &clock, QObject *parent)
    : QObject(parent)
    , preferences_(preferences)
    , backend_(std::move(backend))
    , clock_(clock) {}

DictationSpeechEngine::~DictationSpeechEngine() {
    if (capture_)
        capture_->stop();
}

double DictationSpeechEngine::seconds() const {
    return std::chrono::duration<double>(clock_.bootTime()).count();
}

// Matches the whole identifier without regard to case and returns the list's own spelling. There
// is no match by language alone: for "de_AT" with "de-DE" and "en-US" installed, "de-AT" equals
// neither and the result is "en-US". Without "en-US" in the list it is empty.
std::optional<QString> DictationSpeechEngine::supportedLocale(const QLocale &wanted, const QStringList &supported) {
    const QString identifier = hyphenated(wanted.name());
    for (const QString &locale : supported) {
        if (locale.compare(identifier, Qt::CaseInsensitive) == 0)
            return locale;
    }
    if (supported.contains(QStringLiteral("en-US")))
        return QStringLiteral("en-US");
    return std::nullopt;
}

// The session is checked before the language, so when both are unsuitable the session is what gets
// reported.
DictationAvailability DictationSpeechEngine::availability(const platform::Preferences &preferences,
                                                          DictationSpeechBackend &backend) {
    if (!backend.isAvailable())
        return DictationAvailability::unsupportedMac;
    if (!supportedLocale(DictationLanguage::selectedLocale(preferences), backend.supportedLocales()))
        return DictationAvailability::unsupportedLanguage;
    return DictationAvailability::available;
}

void DictationSpeechEngine::setModelState(const DictationModelState &state) {
    if (modelState_ == state)
        return;
    // Stored before the callback runs, so a handler that reads the state back sees the new one.
    modelState_ = state;
    onModelState(modelState_);
}

// Returning does not mean the model is ready: a failed setup is left in the model state and not
// thrown. Callers check the members they need, as attach() does.
QCoro::Task<void> DictationSpeechEngine::prepare() {
    if (format_ && modelState_.kind == DictationModelState::Kind::ready)
        co_return;
    // A second caller waits for the setup under way instead of starting another.
    if (preparing_) {
        co_await qCoro(this, &DictationSpeechEngine::setupEnded);
        co_return;
    }
    preparing_ = true;
    QPointer self(this);
    co_await setUpModel();
    if (!self)
        co_return;
    // Cleared before the signal: a reload() woken by it calls prepare() again, which would
    // otherwise wait for a further setupEnded instead of setting up.
    preparing_ = false;
    emit setupEnded();
}

QCoro::Task<void> DictationSpeechEngine::reload() {
    QPointer self(this);
    // A setup still running would write the old locale's format and decoder over the cleared
    // members, so it has to end first.
    if (preparing_) {
        co_await qCoro(this, &DictationSpeechEngine::setupEnded);
        if (!self)
            co_return;
    }
    locale_.reset();
    // With no format, prepare() cannot take its early return and sets the model up anew.
    format_.reset();
    decoder_.reset();
    languageName_.reset();
    setModelState({});
    co_await prepare();
}

// Gives up the first reserved locale when the limit is reached and the wanted one is not among
// them. With a limit of 2 and A and B reserved, asking for C releases A, while asking for B
// releases nothing.
void DictationSpeechEngine::makeRoom(const QString &locale) {
    DictationAssetInventory &inventory = backend_->inventory();
    const QStringList reserved = inventory.reservedLocales();
    if (reserved.size() < inventory.maximumReservedLocales() || reserved.contains(locale))
        return;
    inventory.release(reserved.first());
    log(QStringLiteral("Dictation: released the ") + reserved.first() + QStringLiteral(" speech model to make room"));
}

QCoro::Task<void>
DictationSpeechEngine::download(std::shared_ptr<DictationAssetInventory::InstallationRequest> request) {
    setModelState(DictationModelState::downloading(0));
    auto running = std::make_shared<bool>(true);
    // The watcher is detached and can outlast this coroutine, so the flag is shared. It is lowered
    // on success and on failure alike; left up, the watcher would overwrite the later ready or
    // failed state with a download state.
    fireAndForget(watchProgress(QPointer(this), request, running, progressInterval));
    try {
        co_await request->downloadAndInstall();
    } catch (...) {
        *running = false;
        throw;
    }
    *running = false;
}

QCoro::Task<void>
DictationSpeechEngine::watchProgress(QPointer<DictationSpeechEngine> engine,
                                     std::shared_ptr<DictationAssetInventory::InstallationRequest> request,
                                     std::shared_ptr<bool> running, std::chrono::milliseconds interval) {
    // Both conditions are tested again after each sleep, so the watcher ends at most one interval
    // after the download does or the engine goes.
    while (*running && engine) {
        engine->setModelState(DictationModelState::downloading(request->fractionCompleted()));
        co_await QCoro::sleepFor(interval);
    }
}

// The format and decoder are stored only once everything has succeeded. Each early return before
// that leaves a failed state, except where the engine itself is gone.
QCoro::Task<void> DictationSpeechEngine::setUpModel() {
    QPointer self(this);
    const double began = seconds();
    if (!backend_->isAvailable()) {
        languageName_.reset();
        setModelState(DictationModelState::failed(QStringLiteral("Needs an X11 session.")));
        co_return;
    }
    const auto locale = supportedLocale(DictationLanguage::selectedLocale(preferences_), backend_->supportedLocales());
    if (!locale) {
        languageName_.reset();
        setModelState(DictationModelState::failed(QStringLiteral("Your language isn't supported.")));
        co_return;
    }
    locale_ = locale;
    languageName_ =
        DictationLanguage::displayName(QString(*locale).replace(QLatin1Char('-'), QLatin1Char('_')), QLocale());
    // Uses the engine directly, so after an await it may be called only once `self` has been
    // checked.
    const auto failed = [this](const QString &description) {
        setModelState(DictationModelState::failed(description));
        log(QStringLiteral("Dictation: model setup failed: ") + description);
    };
    DictationAssetInventory &inventory = backend_->inventory();
    if (!inventory.isInstalled(*locale))
        setModelState({DictationModelState::Kind::notInstalled, 0, {}});
    // Room is made before the request, so that a new model does not meet a full set of
    // reservations.
    makeRoom(*locale);
    QString error;
    try {
        if (auto request = inventory.installationRequest(*locale)) {
            log(QStringLiteral("Dictation: downloading the ") + *locale + QStringLiteral(" speech model"));
            co_await download(request);
        }
    } catch (const std::exception &exception) {
        // Only the text is kept here; the state is changed further down, once it is known that the
        // engine survived the download.
        error = QString::fromUtf8(exception.what());
    }
    if (!self)
        co_return;
    if (!error.isEmpty()) {
        failed(error);
        co_return;
    }
    const auto format = backend_->bestAudioFormat(*locale);
    if (!format) {
        setModelState(DictationModelState::failed(QStringLiteral("The speech model has no audio format.")));
        co_return;
    }
    using Loaded = std::pair<std::shared_ptr<DictationLoadedDecoder>, QString>;
    // Made before the await: a temporary inside a co_await expression is not safe with GCC 12.
    QFuture<Loaded> loading = QtConcurrent::run([backend = backend_, locale = *locale]() -> Loaded {
        // Runs on a worker thread with its own copies of the backend pointer and locale, so it
        // does not depend on the engine. A load failure comes back as a null decoder with its
        // message.
        try {
            return {backend->load(locale), {}};
        } catch (const std::exception &exception) {
            return {nullptr, QString::fromUtf8(exception.what())};
        }
    });
    const Loaded loaded = co_await loading;
    if (!self)
        co_return;
    if (!loaded.first) {
        failed(loaded.second);
        co_return;
    }
    // Format and decoder are in place before the state turns ready, because the state handler runs
    // at once and may use the engine.
    format_ = format;
    decoder_ = loaded.first;
    setModelState({DictationModelState::Kind::ready, 0, {}});
    log(QStringLiteral("Dictation: ") + *locale + QString::asprintf(" model ready in %.2fs", seconds() - began));
}

void DictationSpeechEngine::stopCapture() {
    if (capture_) {
        capture_->stop();
        capture_.reset();
    }
    // Sent even when there was no capture, so the meter ends at 0 whichever path led here.
    onLevel(0);
}

QCoro::Task<void> DictationSpeechEngine::awaitAttaching(std::shared_ptr<Attaching> attaching) {
    // attachEnded does not say which attempt ended, so the flag of this one decides whether to
    // wait on. Testing it first also covers an attempt that ended before the call.
    while (!attaching->done)
        co_await qCoro(this, &DictationSpeechEngine::attachEnded);
}

// Runs detached, with no caller to catch an exception, so the error is kept in the shared record
// for start() to rethrow.
QCoro::Task<void> DictationSpeechEngine::runAttach(DictationAudioStreamPtr stream, int generation, double startedAt,
                                                   std::shared_ptr<Attaching> attaching) {
    QPointer self(this);
    try {
        co_await attach(std::move(stream), generation, startedAt);
    } catch (...) {
        attaching->error = std::current_exception();
    }
    // Set before the signal; a waiter woken with the flag still down would go back to waiting for
    // a signal that has already passed.
    attaching->done = true;
    if (self)
        emit attachEnded();
}

QCoro::Task<void> DictationSpeechEngine::attach(DictationAudioStreamPtr stream, int generation, double startedAt) {
    QPointer self(this);
    if (!format_ || modelState_.kind != DictationModelState::Kind::ready) {
        co_await prepare();
        if (!self)
            co_return;
    }
    // The attempt may have been withdrawn during the wait for the model. This comes before the
    // check below, so a withdrawn attempt ends quietly even if the setup failed.
    if (generation_ != generation)
        co_return;
    if (!locale_ || !format_ || !decoder_)
        throw EngineError();
    auto session = std::make_shared<DictationTranscriptionSession>(
        *locale_, *format_, decoder_,
        [self](const QString &text) {
            // Queued to the application object, not the engine, which may be gone by then; `self`
            // is tested just before the text is delivered.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, text] {
                    if (self)
                        self->onPartial(text);
                },
                Qt::QueuedConnection);
        },
        clock_);
    session_ = session;
    try {
        session->start(std::move(stream));
    } catch (const std::exception &exception) {
        // Cleared so that finish() and cancel() do not take a session that never started.
        session_.reset();
        log(QStringLiteral("Dictation: could not start the transcriber: ") + QString::fromUtf8(exception.what()));
        throw;
    }
    // Checked again after the start: a session whose attempt is over is cancelled here, and
    // session_ is cleared only if it still holds that session.
    if (generation_ == generation) {
        log(QStringLiteral("Dictation: ") +
            QString::asprintf("listening, transcriber attached after %.2fs", seconds() - startedAt));
        co_return;
    }
    if (session_ == session)
        session_.reset();
    co_await session->cancel();
}

QCoro::Task<void> DictationSpeechEngine::start() {
    QPointer self(this);
    // attaching_ stays set after a successful start until finish() or cancel() clears it, so a
    // second start() first cancels the dictation in progress.
    if (capture_ || attaching_) {
        co_await cancel();
        if (!self)
            co_return;
    }
    const double startedAt = seconds();
    std::optional<QString> uid = preferences_.stringValue(QStringLiteral("dictationMicrophoneUID"));
    capture_ = std::make_unique<DictationAudioCapture>([backend = backend_] { return backend->makeSource(); },
                                                       std::move(uid), clock_, captureTimeout);
    // A level still queued when its capture was stopped is dropped: the meter stays at the 0 it was given.
    const int serial = ++captureSerial_;
    capture_->onLevel = [self, serial](float level) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, serial, level] {
                // The serial matters when a new capture has already begun: a level queued by
                // capture 3 finds capture_ set again, but with serial 4, and is dropped.
                if (self && self->capture_ && self->captureSerial_ == serial)
                    self->onLevel(level);
            },
            Qt::QueuedConnection);
    };
    DictationAudioCapture *capture = capture_.get();
    DictationAudioStreamPtr stream = capture->start();
    // Read after the cancel() above, which raises it; an earlier value would make the new attempt
    // look withdrawn.
    const int generation = generation_;
    auto attaching = std::make_shared<Attaching>();
    attaching_ = attaching;
    // Not awaited, so the model can load while the microphone is still opening.
    fireAndForget(runAttach(stream, generation, startedAt, attaching));

    std::exception_ptr failure;
    try {
        co_await capture->waitUntilRunning();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        // Makes an attach still waiting for the model give up instead of starting a session on a
        // failed capture's stream. attaching_ is left set, so the next start() goes through
        // cancel(), which also clears a session already attached.
        ++generation_;
        if (capture_.get() == capture)
            stopCapture();
        std::rethrow_exception(failure);
    }
    // An attempt withdrawn while it waited for the model carries no error, so from here start()
    // returns normally for it.
    co_await awaitAttaching(attaching);
    if (!self)
        co_return;
    if (attaching->error) {
        // The capture is stopped only if it is still the one this call made; a later start() may
        // have put its own in place.
        if (capture_.get() == capture)
            stopCapture();
        if (attaching_ == attaching)
            attaching_.reset();
        std::rethrow_exception(attaching->error);
    }
}

// Leaves the generation as it is, unlike cancel(): if the key is released while the model is still
// loading, the attach carries on and the audio captured so far is still transcribed. If attaching
// failed there is no session and the text is empty; start() reports the error.
QCoro::Task<QString> DictationSpeechEngine::finish() {
    QPointer self(this);
    const double began = seconds();
    stopCapture();
    if (auto attaching = attaching_) {
        co_await awaitAttaching(attaching);
        if (!self)
            co_return QString();
        if (attaching_ == attaching)
            attaching_.reset();
    }
    // Emptied before the await, so a cancel() or start() arriving meanwhile does not take the same
    // session.
    if (auto session = std::exchange(session_, nullptr)) {
        const QString text = co_await session->finish();
        // Only the log line needs the engine; the text is returned even if it has gone.
        if (self)
            log(QStringLiteral("Dictation: ") +
                QString::asprintf("finished in %.2fs, %d characters", seconds() - began, int(text.size())));
        co_return text;
    }
    co_return QString();
}

QCoro::Task<void> DictationSpeechEngine::cancel() {
    QPointer self(this);
    // Raised before waiting, so an attach held up by the model setup sees it on waking and starts
    // no session.
    ++generation_;
    stopCapture();
    if (auto attaching = attaching_) {
        co_await awaitAttaching(attaching);
        if (!self)
            co_return;
        if (attaching_ == attaching)
            attaching_.reset();
    }
    // Reached when attaching had already finished and left a running session; its text is
    // discarded.
    if (auto session = std::exchange(session_, nullptr))
        co_await session->cancel();
}

} // namespace tarnwick

#include "moc_DictationSpeechEngine.cpp"
