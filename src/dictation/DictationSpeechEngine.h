#pragma once

#include "dictation/DictationAudio.h"
#include "dictation/DictationAudioCapture.h"
#include "dictation/DictationSpeechDecoder.h"

#include <QCoroTask>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tarnwick {

class DictationTranscriptionSession;

namespace platform {
class Clock;
class Preferences;
} // namespace platform

// Where the speech model for a language stands.
struct DictationModelState {
    enum class Kind { downloading, failed, unknown, notInstalled, ready };
    Kind kind = Kind::unknown;
    double fraction = 0; // downloading
    QString text;        // failed

    static DictationModelState downloading(double fraction) { return {Kind::downloading, fraction, {}}; }
    static DictationModelState failed(QString text) { return {Kind::failed, 0, std::move(text)}; }
    bool operator==(const DictationModelState &other) const {
        return kind == other.kind && (kind != Kind::downloading || fraction == other.fraction) &&
               (kind != Kind::failed || text == other.text);
    }
};

// noShortcutPortal and noTypingPortal: a Wayland session whose desktop portal cannot watch a shortcut in every
// application, or cannot type into one.
enum class DictationAvailability {
    available,
    needsMacOS26,
    unsupportedMac,
    unsupportedLanguage,
    noShortcutPortal,
    noTypingPortal
};

// The speech models' installation: which are installed, which languages hold a reservation, and the
// request that downloads one. The packaged models are simply there: the live inventory finds every
// model installed and asks for nothing.
class DictationAssetInventory {
public:
    class InstallationRequest {
    public:
        virtual ~InstallationRequest() = default;
        virtual QCoro::Task<void> downloadAndInstall() = 0; // throws std::runtime_error
        virtual double fractionCompleted() const = 0;
    };
    virtual ~DictationAssetInventory() = default;
    virtual bool isInstalled(const QString &locale) = 0;
    virtual QStringList reservedLocales() = 0;
    virtual int maximumReservedLocales() = 0;
    virtual void release(const QString &locale) = 0;
    // None when nothing needs installing; throws std::runtime_error.
    virtual std::shared_ptr<InstallationRequest> installationRequest(const QString &locale) = 0;
};

// What the engine needs of the platform: the display probe, the installed languages, the inventory,
// the model's decoder and the microphone.
class DictationSpeechBackend {
public:
    virtual ~DictationSpeechBackend() = default;
    // Whether text can be typed here: the X11 probe.
    virtual bool isAvailable() = 0;
    // The BCP 47 identifiers the installed models serve.
    virtual QStringList supportedLocales() = 0;
    virtual DictationAssetInventory &inventory() = 0;
    virtual std::optional<DictationAudioFormat> bestAudioFormat(const QString &locale) = 0;
    // The decoder of `locale`, loaded once and kept for the process. Blocking (called on a worker
    // thread); throws std::runtime_error.
    virtual std::shared_ptr<DictationLoadedDecoder> load(const QString &locale) = 0;
    virtual std::unique_ptr<DictationCaptureSource> makeSource() = 0;
};

// The live backend: PocketSphinx models, X11, a QAudioSource.
std::shared_ptr<DictationSpeechBackend> makePocketSphinxBackend(QString modelRoot = PocketSphinxModels::defaultRoot());

// The controller's single entry to speech: whether dictation can run, the model's state, and one
// recording at a time (a capture at once, a transcription session as soon as the model is ready).
// Main thread only.
class DictationSpeechEngine : public QObject {
    Q_OBJECT
public:
    DictationSpeechEngine(const platform::Preferences &preferences, std::shared_ptr<DictationSpeechBackend> backend,
                          const platform::Clock &clock, QObject *parent = nullptr);
    ~DictationSpeechEngine() override;

    static DictationAvailability availability(const platform::Preferences &preferences,
                                              DictationSpeechBackend &backend);
    // The exact locale when a model serves it, else "en-US" when one serves that, else none.
    static std::optional<QString> supportedLocale(const QLocale &wanted, const QStringList &supported);

    const std::optional<QString> &languageName() const { return languageName_; }
    const DictationModelState &modelState() const { return modelState_; }
    int generation() const { return generation_; }
    std::function<void(const DictationModelState &)> onModelState = [](const DictationModelState &) {};
    std::function<void(const QString &)> onPartial = [](const QString &) {};
    std::function<void(float)> onLevel = [](float) {};

    QCoro::Task<void> prepare();
    QCoro::Task<void> reload();
    // Throws DictationCaptureError, EngineError or the session's start error.
    QCoro::Task<void> start();
    QCoro::Task<QString> finish();
    QCoro::Task<void> cancel();

    class EngineError : public std::runtime_error {
    public:
        EngineError()
            : std::runtime_error("dictation is unavailable") {}
    };

    // The capture's time-out (the tests of the timing use 0 and call it themselves).
    std::chrono::milliseconds captureTimeout = DictationAudioCapture::defaultTimeout;
    // How often a download's progress is read.
    std::chrono::milliseconds progressInterval{250};

signals:
    void setupEnded();
    void attachEnded();

private:
    QCoro::Task<void> setUpModel();
    QCoro::Task<void> download(std::shared_ptr<DictationAssetInventory::InstallationRequest> request);
    QCoro::Task<void> attach(DictationAudioStreamPtr stream, int generation, double startedAt);
    struct Attaching;
    QCoro::Task<void> awaitAttaching(std::shared_ptr<Attaching> attaching);
    QCoro::Task<void> runAttach(DictationAudioStreamPtr stream, int generation, double startedAt,
                                std::shared_ptr<Attaching> attaching);
    static QCoro::Task<void> watchProgress(QPointer<DictationSpeechEngine> engine,
                                           std::shared_ptr<DictationAssetInventory::InstallationRequest> request,
                                           std::shared_ptr<bool> running, std::chrono::milliseconds interval);
    void makeRoom(const QString &locale);
    void setModelState(const DictationModelState &state);
    void stopCapture();
    double seconds() const;

    const platform::Preferences &preferences_;
    std::shared_ptr<DictationSpeechBackend> backend_;
    const platform::Clock &clock_;
    std::optional<QString> languageName_;
    DictationModelState modelState_;
    std::optional<QString> locale_;
    std::optional<DictationAudioFormat> format_;
    std::shared_ptr<DictationLoadedDecoder> decoder_;
    bool preparing_ = false;
    std::unique_ptr<DictationAudioCapture> capture_;
    // The attaching of the current recording: running, and its failure once it ended.
    struct Attaching {
        bool done = false;
        std::exception_ptr error;
    };
    std::shared_ptr<Attaching> attaching_;
    int generation_ = 0;
    int captureSerial_ = 0;
    std::shared_ptr<DictationTranscriptionSession> session_;
};

} // namespace tarnwick
