// The microphone through a private PulseAudio daemon of the test program's own (its runtime folder in a
// temporary folder): a pipe source fed with speech that espeak-ng makes at run time, the capture on it, and
// the whole road capture → engine → session with the packaged PocketSphinx model.
#include "dictation/DictationAudioCapture.h"
#include "dictation/DictationController.h"
#include "dictation/DictationHUD.h"
#include "dictation/DictationMicrophones.h"
#include "dictation/DictationSpeechEngine.h"
#include "dictation/DictationTranscriptionSession.h"
#include "dictation/KeyEventTypist.h"
#include "dictation/PortalDictation.h"
#include "platform/Clock.h"
#include "platform/PortalGlobalShortcuts.h"
#include "platform/PortalRemoteDesktop.h"
#include "platform/Preferences.h"
#include "platform/X11Keyboard.h"

#include "PortalStandIn.h"
#include "QtMessageGuard.h"
#include "RunTask.h"
#include "ScopedEnvironment.h"
#include "SpeechFakes.h"
#include "SynthesisedSpeech.h"
#include "TempHome.h"
#include "X11TestServer.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QQuickView>
#include <QTemporaryDir>
#include <QtQml/QQmlExtensionPlugin>

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

Q_IMPORT_QML_PLUGIN(Tarnwick_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_DictationPlugin)

using namespace tarnwick;
using namespace tarnwick::test;
using namespace std::chrono_literals;

namespace {

// The phrase of the end-to-end tests: the packaged model reads it right in espeak-ng's voice in a quiet room.
const QString phrase = QStringLiteral("i would like a cup of coffee");

// The meter's reading above which it shows speech rather than the room's sound (-40 dBFS over a buffer; the
// speech peaks at -14 dBFS, the room's sound stays under -43).
constexpr float speechLevel = 0.5f;

// A PulseAudio daemon with a null sink and a pipe source "testmic" (22,050 Hz mono 16-bit, espeak-ng's
// format), everything under its own temporary folder. The test process talks to it through PULSE_SERVER.
//
// One daemon serves the whole test program (shared()): the sound library keeps the server it first reached
// for the life of the process and does not follow PULSE_SERVER to another one, so a daemon per test left every
// test after the first talking to a server that had gone.
class PulseDaemon {
public:
    // Made on first use and taken down only as the program exits, after its last test, folder and all: a daemon
    // left to the kernel to end kept its temporary folder for good, one more in the temporary folder each run.
    static PulseDaemon &shared() {
        static PulseDaemon *daemon = nullptr;
        if (!daemon) {
            daemon = new PulseDaemon;
            std::atexit([] { daemon->end(); });
        }
        return *daemon;
    }

    PulseDaemon()
        : runtime_(folder_.filePath(QStringLiteral("pulse-runtime")))
        , fifo_(runtime_ + QStringLiteral("/mic.fifo")) {
        QDir().mkpath(runtime_);
        QDir().mkpath(folder_.filePath(QStringLiteral("pulse")));
        const QString socket = runtime_ + QStringLiteral("/native");
        const QString config =
            write(QStringLiteral("pulse/default.pa"),
                  QStringLiteral("load-module module-native-protocol-unix auth-anonymous=1 socket=%1\n"
                                 "load-module module-null-sink sink_name=silence\n"
                                 "load-module module-pipe-source source_name=testmic file=%2 format=s16le "
                                 "rate=22050 channels=1 source_properties=device.description=TarnwickTestMic\n")
                      .arg(socket, fifo_)
                      .toUtf8());
        const QString client = write(QStringLiteral("pulse/client.conf"), "autospawn = no\n");
        qputenv("PULSE_SERVER", ("unix:" + socket).toUtf8());
        qputenv("PULSE_CLIENTCONFIG", client.toUtf8());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), folder_.path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_);
        environment.insert(QStringLiteral("PULSE_RUNTIME_PATH"), runtime_);
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        daemon_.setProcessEnvironment(environment);
        daemon_.setProgram(QStringLiteral("pulseaudio"));
        daemon_.setArguments({QStringLiteral("-n"), QStringLiteral("-F"), config, QStringLiteral("--daemonize=no"),
                              QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--disable-shm=yes"),
                              QStringLiteral("--use-pid-file=no"), QStringLiteral("--log-target=stderr")});
        daemon_.setStandardOutputFile(QProcess::nullDevice());
        daemon_.setStandardErrorFile(folder_.filePath(QStringLiteral("pulse/daemon.log")));
        daemon_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        daemon_.start();
        if (!daemon_.waitForStarted(10000))
            return;
        // Ready once the pipe source answers.
        for (int attempt = 0; attempt < 200 && daemon_.state() == QProcess::Running; ++attempt) {
            QProcess pactl;
            pactl.start(QStringLiteral("pactl"),
                        {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources")});
            pactl.waitForFinished(10000);
            if (pactl.exitCode() == 0 && pactl.readAllStandardOutput().contains("testmic")) {
                ready_ = true;
                break;
            }
            QThread::msleep(50);
        }
        if (ready_)
            writer_ = std::thread([this] { write(); });
    }
    // At exit, when the application has gone: the daemon is ended by its process number rather than through
    // QProcess, which needs the event dispatcher.
    void end() {
        stopping_ = true;
        if (writer_.joinable())
            writer_.join();
        if (const qint64 pid = daemon_.processId(); pid > 0)
            ::kill(pid_t(pid), SIGKILL);
        folder_.remove();
    }

    bool ready() const { return ready_; }
    QByteArray log() const {
        QFile file(folder_.filePath(QStringLiteral("pulse/daemon.log")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Drops speech an earlier test left queued: each test starts on the room's sound alone.
    void hush() {
        std::lock_guard lock(mutex_);
        pending_.clear();
    }
    // Queues speech, then keeps feeding the room's sound.
    void speak(const SynthesisedSpeech &speech) {
        std::lock_guard lock(mutex_);
        pending_ = speech.bytes();
        speechStarts_ = true;
    }
    // Whether queued speech may still be on its way: waiting to go into the pipe, or in it. Speech has left the
    // pipe once more silence than the pipe holds went in after it, and then a second more for the sound server.
    bool speaking() {
        std::lock_guard lock(mutex_);
        return !pending_.isEmpty() || silenceAfterSpeech_ < pipeCapacity_ + 22050 * 2;
    }

private:
    QString write(const QString &relative, const QByteArray &bytes) const {
        const QString path = folder_.filePath(relative);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(bytes);
        return path;
    }

    // Feeds the pipe at about the speed of a real microphone: the room's sound, with the queued speech in it.
    void write() {
        // Never blocking: a suspended source stops reading, and the writer must still see its stop.
        const int fd = ::open(QFile::encodeName(fifo_).constData(), O_WRONLY | O_NONBLOCK);
        if (fd < 0)
            return;
        {
            std::lock_guard lock(mutex_);
            pipeCapacity_ = std::max(0, ::fcntl(fd, F_GETPIPE_SZ));
        }
        const qsizetype chunk = 441 * 2; // 20 ms
        RoomTone room(22050);
        // Paced at the microphone's speed from the last write that went in: a stall owes no burst afterwards,
        // which would overrun the capture's buffers as a real microphone never does.
        auto due = std::chrono::steady_clock::now();
        while (!stopping_) {
            QByteArray next;
            {
                std::lock_guard lock(mutex_);
                next = pending_.left(chunk);
                if (std::exchange(speechStarts_, false))
                    room.restart();
            }
            const qsizetype spoken = next.size();
            next.resize(chunk, 0);
            auto *samples = reinterpret_cast<qint16 *>(next.data());
            for (qsizetype i = 0; i < chunk / 2; ++i)
                samples[i] = room.next(samples[i]);
            // A chunk is smaller than the pipe's atomic write, so it goes whole or not at all. A full pipe (a
            // source slow to read on a loaded machine) keeps the chunk for the next try: speech is never dropped.
            if (::write(fd, next.constData(), std::size_t(next.size())) < 0) {
                if (errno != EAGAIN)
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            {
                std::lock_guard lock(mutex_);
                pending_.remove(0, spoken);
                silenceAfterSpeech_ = spoken > 0 ? 0 : silenceAfterSpeech_ + next.size();
            }
            due = std::max(due, std::chrono::steady_clock::now() - std::chrono::milliseconds(100)) +
                  std::chrono::microseconds(chunk * 1000000 / (22050 * 2));
            std::this_thread::sleep_until(due);
        }
        ::close(fd);
    }

    QTemporaryDir folder_;
    QString runtime_;
    QString fifo_;
    QProcess daemon_;
    bool ready_ = false;
    std::atomic<bool> stopping_ = false;
    std::mutex mutex_;
    QByteArray pending_;
    bool speechStarts_ = false;
    qint64 silenceAfterSpeech_ = 0;
    qint64 pipeCapacity_ = 0;
    std::thread writer_;
};

// The live backend, with the display probe answered by the test.
class Backend final : public DictationSpeechBackend {
public:
    bool isAvailable() override { return true; }
    QStringList supportedLocales() override { return live->supportedLocales(); }
    DictationAssetInventory &inventory() override { return live->inventory(); }
    std::optional<DictationAudioFormat> bestAudioFormat(const QString &locale) override {
        return live->bestAudioFormat(locale);
    }
    std::shared_ptr<DictationLoadedDecoder> load(const QString &locale) override {
        if (loadGate)
            loadGate->pass();
        return live->load(locale);
    }
    std::unique_ptr<DictationCaptureSource> makeSource() override { return live->makeSource(); }

    std::shared_ptr<DictationSpeechBackend> live = makePocketSphinxBackend();
    std::shared_ptr<ThreadGate> loadGate;
};

struct PulseFixture : ::testing::Test {
    TempHome home;
    PulseDaemon *daemon = nullptr;
    platform::Preferences preferences{home.file(QStringLiteral("preferences.json"))};

    void SetUp() override {
        daemon = &PulseDaemon::shared();
        ASSERT_TRUE(daemon->ready()) << daemon->log().toStdString();
        daemon->hush();
    }
    void TearDown() override {}
};

TEST_F(PulseFixture, ThePipeSourceIsListedAndChosen) {
    const auto microphones = DictationMicrophones::available();
    const DictationMicrophones::Microphone pipe{QStringLiteral("testmic"), QStringLiteral("TarnwickTestMic")};
    EXPECT_TRUE(microphones.contains(pipe));
    ASSERT_TRUE(DictationMicrophones::device(QStringLiteral("testmic")));
    EXPECT_EQ(DictationMicrophones::device(QStringLiteral("testmic"))->id(), QByteArray("testmic"));
    // An id that names no device: the default input.
    EXPECT_TRUE(DictationMicrophones::device(QStringLiteral("unplugged")));
}

TEST_F(PulseFixture, CaptureDeliversMonoFloatWithLevels) {
    auto speech = synthesise(phrase);
    ASSERT_TRUE(speech);
    std::atomic<float> loudest = 0;
    DictationAudioCapture capture(makeQtCaptureSource, QStringLiteral("testmic"), platform::Clock::system());
    capture.onLevel = [&loudest](float level) { loudest = std::max(loudest.load(), level); };
    const auto stream = capture.start();
    runTask(capture.waitUntilRunning(), 20s);
    EXPECT_TRUE(waitForLog(QStringLiteral("Dictation: microphone open (TarnwickTestMic)")));
    EXPECT_TRUE(waitForLog(QStringLiteral("Dictation: microphone delivers 22050 Hz, 1 channels, *")));
    daemon->speak(*speech);
    double heard = 0;
    while (loudest.load() < speechLevel || heard < speech->seconds()) {
        const auto buffer = stream->next();
        ASSERT_TRUE(buffer);
        ASSERT_EQ(buffer->format, DictationAudioFormat::monoFloat(22050));
        heard += buffer->seconds();
    }
    EXPECT_GT(loudest.load(), speechLevel);
    // The rest of the phrase goes through this capture. Left in the pipe, where the next test's hush cannot reach it,
    // it would open that test's recording (a decoder then hears "the" before the phrase).
    while (daemon->speaking()) {
        ASSERT_TRUE(stream->next());
    }
    capture.stop();
    while (stream->next()) {
    }
}

// The checks without a sound server; what failed, or nothing. They run in a process of their own (below).
std::string noServerFailures() {
    TempHome home;
    const QString client = home.write(QStringLiteral("pulse/client.conf"), "autospawn = no\n");
    ScopedEnvironment server("PULSE_SERVER", QByteArray("unix:" + home.file(QStringLiteral("none")).toUtf8()));
    ScopedEnvironment config("PULSE_CLIENTCONFIG", client.toUtf8());
    const ScopedQtMessageAllowance refused(QStringLiteral("pa_context_connect"));
    std::string failures;
    if (!DictationMicrophones::available().isEmpty())
        failures += "microphones were listed; ";
    if (DictationMicrophones::device(std::nullopt))
        failures += "a default microphone was found; ";
    DictationAudioCapture capture(makeQtCaptureSource, std::nullopt, platform::Clock::system());
    const auto stream = capture.start();
    try {
        runTask(capture.waitUntilRunning(), 20s);
        failures += "the capture started without a sound server; ";
    } catch (const DictationCaptureError &error) {
        if (error.kind != DictationCaptureError::Kind::noInput)
            failures += "the capture failed for another reason than no input; ";
    }
    if (!waitForLog(QStringLiteral("Dictation: couldn't open the microphone, no microphone")))
        failures += "the log does not say the microphone could not be opened; ";
    return failures;
}

// The sound library keeps the first server it reached for the life of the process (the daemon the other tests
// share, or none at all, which would leave them without one): the checks run in a child process that starts
// them before anything else has asked for a server.
TEST(DictationAudioWithoutServer, NoSoundServerMeansNoMicrophone) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const std::string failures = noServerFailures();
            std::fputs(failures.empty() ? "no microphone without a server\n" : failures.c_str(), stderr);
            std::fflush(stderr);
            ::_exit(failures.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "no microphone without a server");
}

struct EndToEnd : PulseFixture {
    StoppableClock clock; // stopped as the key is let go
    std::shared_ptr<Backend> backend = std::make_shared<Backend>();
    std::unique_ptr<DictationSpeechEngine> engine;
    std::vector<QString> partials;
    std::vector<float> levels;

    void SetUp() override {
        PulseFixture::SetUp();
        preferences.setValue(QStringLiteral("dictationMicrophoneUID"), QStringLiteral("testmic"));
        preferences.setValue(QStringLiteral("dictationLanguage"), QStringLiteral("en_US"));
        engine = std::make_unique<DictationSpeechEngine>(preferences, backend, clock);
        engine->onPartial = [this](const QString &text) { partials.push_back(text); };
        engine->onLevel = [this](float level) { levels.push_back(level); };
    }
    void TearDown() override {
        if (backend->loadGate)
            backend->loadGate->release();
        engine.reset(); // its capture closes before the sound server goes
        PulseFixture::TearDown();
    }
    // Speaks the phrase and waits until the meter went up and back down to the room's sound: all of it is captured.
    void speakAndWait() {
        auto speech = synthesise(phrase);
        ASSERT_TRUE(speech);
        speech->appendSilence(0.5);
        levels.clear();
        daemon->speak(*speech);
        ASSERT_TRUE(spinUntil(
            [&] { return std::any_of(levels.begin(), levels.end(), [](float l) { return l > speechLevel; }); }));
        ASSERT_TRUE(spinUntil([&] { return !daemon->speaking() && !levels.empty() && levels.back() < speechLevel; }));
    }
};

TEST_F(EndToEnd, PartialTextsThenThePhrase) {
    runTask(engine->prepare(), 60s);
    ASSERT_EQ(engine->modelState().kind, DictationModelState::Kind::ready);
    runTask(engine->start(), 20s);
    speakAndWait();
    // Partial texts reach the controller while the key is held.
    ASSERT_TRUE(spinUntil([&] { return !partials.empty(); }));
    clock.stop();
    const QString text = runTask(engine->finish(), 60s);
    EXPECT_EQ(text.simplified(), phrase);
}

TEST_F(EndToEnd, ReleaseBeforeTheModelLoadedStillTranscribes) {
    backend->loadGate = std::make_shared<ThreadGate>();
    auto start = engine->start();
    ASSERT_TRUE(backend->loadGate->waitForWaiter());
    speakAndWait();
    clock.stop();
    auto finish = engine->finish();
    backend->loadGate->release();
    runTask(std::move(start), 60s);
    const QString text = runTask(std::move(finish), 60s);
    EXPECT_EQ(text.simplified(), phrase) << "the buffered speech was transcribed";
}

// The whole of dictation: a test client holds the shortcut on an X server of the test's own while the phrase
// plays into the private sound server, the packaged model transcribes it, and the words land in the client's
// window: the phrase's words reach the window or the clipboard, the panel's captions come in their order, and
// the clipboard from before comes back.
// The live streamer, noting the final texts it was given.
class NotingStreamer final : public DictationStreamer {
public:
    NotingStreamer(std::unique_ptr<DictationStreamer> inner, QStringList &finals)
        : inner_(std::move(inner))
        , finals_(finals) {}
    void begin() override { inner_->begin(); }
    void update(const QString &text) override { inner_->update(text); }
    QCoro::Task<std::optional<TextStreamer::Stopped>> finish(QString text) override {
        finals_ << text;
        return inner_->finish(std::move(text));
    }
    QCoro::Task<void> undo() override { return inner_->undo(); }

private:
    std::unique_ptr<DictationStreamer> inner_;
    QStringList &finals_;
};

// The controller over `parts`, noting what it hands to the paste and the final texts it hands to the typing.
std::unique_ptr<DictationController> notingController(platform::Preferences &preferences,
                                                      DictationController::Parts parts, QStringList &pasted,
                                                      QStringList &finals) {
    auto livePaste = parts.system.paste;
    parts.system.paste = [&pasted, livePaste](QString text) {
        pasted << text;
        return livePaste(std::move(text));
    };
    parts.streamer = std::make_unique<NotingStreamer>(std::move(parts.streamer), finals);
    return std::make_unique<DictationController>(preferences, std::move(parts), 2500ms);
}

struct Dictation : PulseFixture {
    static constexpr quint8 rightControl = 105; // the default key

    StoppableClock clock; // stopped as the key is let go, run again as it is pressed
    Xvfb server;
    std::optional<ScopedEnvironment> display;
    std::optional<ScopedEnvironment> wayland;
    std::optional<ScopedEnvironment> session;
    std::unique_ptr<X11TestClient> client;
    std::unique_ptr<platform::X11Keyboard> keyboard;
    std::unique_ptr<DictationController> controller;
    std::unique_ptr<DictationHUD> hud;
    QStringList pasted;        // what the controller handed to the paste
    QStringList finals;        // what it handed to the typing
    QStringList captions;      // the panel's captions as they changed
    QStringList clipboard;     // the clipboard's texts as they changed
    std::vector<float> levels; // the meter while listening

    void SetUp() override {
        PulseFixture::SetUp();
        ASSERT_FALSE(server.display().isEmpty());
        display.emplace("DISPLAY", server.display());
        wayland.emplace("WAYLAND_DISPLAY", std::nullopt);
        session.emplace("XDG_SESSION_TYPE", std::nullopt);
        client = std::make_unique<X11TestClient>(server.display());
        ASSERT_TRUE(client->isOk());
        keyboard = std::make_unique<platform::X11Keyboard>(server.display());
        ASSERT_TRUE(keyboard->isConnected());
        preferences.setValue(QStringLiteral("dictationMicrophoneUID"), QStringLiteral("testmic"));
        preferences.setValue(QStringLiteral("dictationLanguage"), QStringLiteral("en-US"));
        preferences.setValue(DictationController::enabledKey, true);
    }

    void startDictation() {
        controller = notingController(
            preferences, DictationController::liveParts(preferences, keyboard.get(), nullptr, clock), pasted, finals);
        hud = std::make_unique<DictationHUD>(controller.get());
        QObject::connect(hud.get(), &DictationHUD::contentChanged, [this] {
            if (captions.isEmpty() || captions.constLast() != hud->caption())
                captions << hud->caption();
        });
        QObject::connect(controller.get(), &DictationController::levelChanged, [this] {
            if (controller->state().kind == DictationController::State::Kind::listening)
                levels.push_back(controller->level());
        });
        // Held by the controller, so the next test's clipboard changes never reach this one's gone fixture.
        QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, controller.get(),
                         [this] { clipboard << QGuiApplication::clipboard()->text(); });
        controller->start();
        ASSERT_TRUE(spinUntil([&] { return controller->modelState().kind == DictationModelState::Kind::ready; }, 60000))
            << "the model did not load";
        ASSERT_EQ(controller->availability(), DictationAvailability::available);
    }

    // Holds Right Ctrl while the phrase plays and until the meter is back to silence, then lets go.
    void dictate(const std::function<void()> &whileHeld = {}) {
        auto speech = synthesise(phrase);
        ASSERT_TRUE(speech);
        speech->appendSilence(0.5);
        clock.run();
        client->press(rightControl);
        ASSERT_TRUE(spinUntil([&] { return controller->state() == DictationController::State::listening(); }));
        daemon->speak(*speech);
        ASSERT_TRUE(spinUntil(
            [&] { return std::any_of(levels.begin(), levels.end(), [](float l) { return l > speechLevel; }); }));
        // A pause between words can read as silence too: the phrase has ended once all of it went through.
        ASSERT_TRUE(spinUntil([&] { return !daemon->speaking() && !levels.empty() && levels.back() < speechLevel; }));
        if (whileHeld)
            whileHeld();
        clock.stop();
        client->release(rightControl);
        ASSERT_TRUE(spinUntil([&] { return controller->state() != DictationController::State::listening(); }));
    }

    void TearDown() override {
        hud.reset();
        controller.reset();
        keyboard.reset();
        client.reset();
        PulseFixture::TearDown();
    }
};

TEST_F(Dictation, HoldingTheShortcutPastesTheWordsAndGivesTheClipboardBack) {
    QGuiApplication::clipboard()->setText(QStringLiteral("from before"));
    startDictation();
    client->showWindow();
    dictate();
    // The window asks for the text when Ctrl+V reaches it, as an application's paste does; this process's
    // clipboard stands for the server's.
    bool asked = false;
    ASSERT_TRUE(spinUntil(
        [&] {
            if (!asked && !client->controlKeys().isEmpty()) {
                asked = true;
                (void)QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("text/plain;charset=utf-8"));
            }
            return controller->state() == DictationController::State::idle();
        },
        60000))
        << controller->state().text.toStdString();
    ASSERT_EQ(pasted.size(), 1);
    const QString words = pasted.constFirst();
    EXPECT_EQ(words.simplified(), phrase) << "the buffered speech was transcribed";
    EXPECT_EQ(logCount(QStringLiteral("Dictation: pasted %1 characters").arg(TextStreamer::characterCount(words))), 1);
    ASSERT_TRUE(spinUntil([&] { return !client->controlKeys().isEmpty(); }));
    EXPECT_EQ(client->controlKeys(), QStringList{QStringLiteral("Ctrl+v")}) << "the paste keystroke reached the window";
    EXPECT_TRUE(client->typed().isEmpty()) << "nothing typed besides";
    ASSERT_TRUE(spinUntil([&] { return !TextStreamer::hasPendingRestore(); }));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("from before"));
    ASSERT_GE(clipboard.size(), 2);
    EXPECT_EQ(clipboard[clipboard.size() - 2], words) << "the words were on the clipboard for the paste";
    EXPECT_EQ(captions.constFirst(), QStringLiteral("Listening"));
    EXPECT_FALSE(hud->wantsVisible()) << "the panel went away";
}

TEST_F(Dictation, TypingWhileSpeakingTypesTheFinalText) {
    preferences.setValue(DictationController::streamingKey, true);
    startDictation();
    client->showWindow();
    bool typedWhileHeld = false;
    dictate([&] {
        // A partial text with words is typed while the key is still held.
        if (!controller->partial().simplified().isEmpty())
            typedWhileHeld = spinUntil([&] { return !client->typed().isEmpty(); });
        else
            typedWhileHeld = true;
        EXPECT_TRUE(controller->isStreaming());
    });
    EXPECT_TRUE(typedWhileHeld) << "the partial text was not typed while speaking";
    ASSERT_TRUE(spinUntil([&] { return !controller->isBusy(); }, 60000));
    EXPECT_EQ(controller->state(), DictationController::State::idle()) << controller->state().text.toStdString();
    EXPECT_TRUE(pasted.isEmpty()) << "typed, not pasted";
    ASSERT_EQ(finals.size(), 1);
    EXPECT_EQ(finals.constFirst().simplified(), phrase);
    ASSERT_TRUE(spinUntil([&] { return client->typed() == finals.constFirst(); }))
        << "the window holds exactly the corrected final text: " << client->typed().toStdString() << " / "
        << finals.constFirst().toStdString();
    EXPECT_TRUE(client->controlKeys().isEmpty()) << "the held Ctrl never reached the typed keys";
    EXPECT_EQ(captions.constFirst(), QStringLiteral("Listening")) << "the words are typed, not shown";
    EXPECT_GT(captions.indexOf(QStringLiteral("\u2026")), 0) << "then the ellipsis while the text settles";
    for (const QString &caption : std::as_const(captions))
        EXPECT_TRUE(caption == QStringLiteral("Listening") || caption == QStringLiteral("\u2026"))
            << "the panel never shows the words being typed: " << caption.toStdString();
    EXPECT_FALSE(hud->wantsVisible()) << "and the panel goes";
}

TEST_F(Dictation, AKeyboardGrabLeavesTheWordsOnTheClipboard) {
    startDictation();
    client->showWindow();
    dictate([&] { ASSERT_TRUE(client->grabKeyboard()); });
    ASSERT_TRUE(spinUntil([&] { return !controller->isBusy(); }, 60000));
    EXPECT_EQ(controller->state(), DictationController::State::notice(
                                       QStringLiteral("This field blocks typing, so it's copied. Press Ctrl+V.")));
    ASSERT_EQ(pasted.size(), 1);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), pasted.constFirst());
    EXPECT_TRUE(client->controlKeys().isEmpty());
    EXPECT_EQ(captions.constLast(), QStringLiteral("This field blocks typing, so it's copied. Press Ctrl+V."));
    EXPECT_TRUE(hud->wantsVisible());
    client->ungrabKeyboard();
}

// The whole of dictation in a Wayland session: the desktop's portal (the real frontend, a stand-in backend) holds the
// shortcut while the phrase plays into the private sound server, and the keysyms the backend was asked to type spell
// the words, pasted on release or typed while speaking.
QString logLines() {
    QStringList lines;
    for (const auto &entry : DebugLog::shared().entries())
        lines << entry.message;
    return lines.mid(std::max<qsizetype>(0, lines.size() - 40)).join(u'\n');
}

struct WaylandDictation : PulseFixture {
    StoppableClock clock;
    std::optional<ScopedEnvironment> display;
    std::optional<ScopedEnvironment> wayland;
    std::optional<ScopedEnvironment> session;
    std::unique_ptr<PortalStandIn> portal;
    std::unique_ptr<platform::PortalGlobalShortcuts> shortcuts;
    std::unique_ptr<platform::PortalRemoteDesktop> typing;
    std::unique_ptr<PortalHold> hold;
    std::unique_ptr<DictationController> controller;
    QStringList pasted;
    QStringList finals;
    std::vector<float> levels;

    void SetUp() override {
        PulseFixture::SetUp();
        // A Wayland session without XWayland: nothing of X11 is asked.
        display.emplace("DISPLAY", std::nullopt);
        wayland.emplace("WAYLAND_DISPLAY", "wayland-tarnwick-test");
        session.emplace("XDG_SESSION_TYPE", "wayland");
        portal = std::make_unique<PortalStandIn>();
        ASSERT_TRUE(portal->isReady()) << portal->logs().toStdString();
        preferences.setValue(QStringLiteral("dictationMicrophoneUID"), QStringLiteral("testmic"));
        preferences.setValue(QStringLiteral("dictationLanguage"), QStringLiteral("en-US"));
        preferences.setValue(DictationController::enabledKey, true);
    }

    void startDictation() {
        shortcuts = std::make_unique<platform::PortalGlobalShortcuts>(portal->bus());
        typing = std::make_unique<platform::PortalRemoteDesktop>(portal->bus());
        hold = std::make_unique<PortalHold>();
        DictationController::Parts parts = DictationController::liveParts(preferences, nullptr, nullptr, clock);
        PortalDictation::adapt(parts, {shortcuts.get(), typing.get(), hold.get(), portal->bus()});
        controller = notingController(preferences, std::move(parts), pasted, finals);
        QObject::connect(controller.get(), &DictationController::levelChanged, [this] {
            if (controller->state().kind == DictationController::State::Kind::listening)
                levels.push_back(controller->level());
        });
        controller->start();
        ASSERT_TRUE(spinUntil([&] { return controller->modelState().kind == DictationModelState::Kind::ready; }, 60000))
            << "the model did not load";
        ASSERT_EQ(controller->availability(), DictationAvailability::available);
        ASSERT_TRUE(spinUntil([&] {
            return shortcuts->isOpen() && portal->methods().contains("GlobalShortcuts.BindShortcuts");
        })) << portal->logs().toStdString();
    }

    // Holds the shortcut, as the desktop tells it, while the phrase plays and until the meter is back to silence.
    void dictate() {
        auto speech = synthesise(phrase);
        ASSERT_TRUE(speech);
        speech->appendSilence(0.5);
        levels.clear();
        clock.run();
        ASSERT_TRUE(portal->press(PortalDictationKey::shortcutId));
        ASSERT_TRUE(spinUntil([&] { return controller->state() == DictationController::State::listening(); }));
        daemon->speak(*speech);
        ASSERT_TRUE(spinUntil(
            [&] { return std::any_of(levels.begin(), levels.end(), [](float l) { return l > speechLevel; }); }));
        ASSERT_TRUE(spinUntil([&] { return !daemon->speaking() && !levels.empty() && levels.back() < speechLevel; }))
            << logLines().toStdString();
        clock.stop();
        ASSERT_TRUE(portal->release(PortalDictationKey::shortcutId));
        ASSERT_TRUE(spinUntil([&] { return controller->state() != DictationController::State::listening(); }));
        ASSERT_TRUE(spinUntil([&] { return !controller->isBusy(); }, 60000));
    }

    void TearDown() override {
        controller.reset();
        hold.reset();
        typing.reset();
        shortcuts.reset();
        portal.reset();
        PulseFixture::TearDown();
    }
};

TEST_F(WaylandDictation, HoldSpeakReleaseTypesThePhraseThroughThePortal) {
    startDictation();
    const QJsonArray bound = portal->requests().last().toObject().value("shortcuts").toArray();
    ASSERT_EQ(bound.size(), 1);
    EXPECT_EQ(bound.at(0).toArray().at(1).toObject().value("preferred_trigger").toString(), "Control_R")
        << "the user's shortcut, suggested to the desktop";

    dictate();
    EXPECT_EQ(controller->state(), DictationController::State::idle()) << controller->state().text.toStdString();
    ASSERT_EQ(pasted.size(), 1) << "not approved yet: the whole text goes on release";
    EXPECT_EQ(pasted.constFirst().simplified(), phrase);
    ASSERT_TRUE(spinUntil([&] { return portal->typedText() == pasted.constFirst(); }))
        << portal->typedText().toStdString() << " / " << portal->methods().join(u' ').toStdString()
        << portal->logs().toStdString();
    EXPECT_TRUE(spinUntil([&] { return controller->accessibility(); })) << "the typing session runs";

    // Typed while speaking from now on, through the same approved session.
    preferences.setValue(DictationController::streamingKey, true);
    controller->setTypesWhileSpeaking(true);
    const QString before = portal->typedText();
    dictate();
    EXPECT_EQ(controller->state(), DictationController::State::idle()) << controller->state().text.toStdString();
    EXPECT_EQ(pasted.size(), 1) << "typed, not pasted";
    ASSERT_EQ(finals.size(), 1);
    EXPECT_EQ(finals.constFirst().simplified(), phrase);
    ASSERT_TRUE(spinUntil([&] { return portal->typedText() == before + finals.constFirst(); }))
        << portal->typedText().toStdString();
    EXPECT_EQ(portal->methods().count("RemoteDesktop.Start"), 1) << "the user approved once";
}

TEST(DictationAvailability, NeedsAnX11DisplayAndTheModel) {
    TempHome home;
    platform::Preferences preferences{home.file(QStringLiteral("preferences.json"))};
    preferences.setValue(QStringLiteral("dictationLanguage"), QStringLiteral("sv_SE"));
    const auto live = makePocketSphinxBackend();
    {
        ScopedEnvironment display("DISPLAY", std::nullopt);
        ScopedEnvironment wayland("WAYLAND_DISPLAY", std::nullopt);
        ScopedEnvironment session("XDG_SESSION_TYPE", std::nullopt);
        EXPECT_EQ(DictationSpeechEngine::availability(preferences, *live), DictationAvailability::unsupportedMac);
    }
    Xvfb xvfb;
    ASSERT_FALSE(xvfb.display().isEmpty());
    ScopedEnvironment display("DISPLAY", xvfb.display());
    ScopedEnvironment wayland("WAYLAND_DISPLAY", std::nullopt);
    ScopedEnvironment session("XDG_SESSION_TYPE", std::nullopt);
    // Swedish has no model: US English serves it.
    EXPECT_EQ(DictationSpeechEngine::availability(preferences, *live), DictationAvailability::available);
    EXPECT_TRUE(live->supportedLocales().contains(QStringLiteral("en-US")));
    const auto empty = makePocketSphinxBackend(home.mkdir(QStringLiteral("no-models")));
    EXPECT_EQ(DictationSpeechEngine::availability(preferences, *empty), DictationAvailability::unsupportedLanguage);
}

} // namespace
