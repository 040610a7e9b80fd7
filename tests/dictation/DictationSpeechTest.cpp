// The audio pieces, the capture's lifecycle, the transcription session and the speech engine, with
// a fake microphone, a scripted decoder and a fake asset inventory: no sound server, no model.
#include "dictation/DictationAudio.h"
#include "dictation/DictationAudioCapture.h"
#include "dictation/DictationAudioConverter.h"
#include "dictation/DictationMicrophones.h"
#include "dictation/DictationSpeechEngine.h"
#include "dictation/DictationTranscriptionSession.h"
#include "platform/Preferences.h"

#include "RunTask.h"
#include "SpeechFakes.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace tarnwick;
using namespace tarnwick::test;
using Kind = DictationCaptureError::Kind;
using Sample = DictationAudioFormat::Sample;
using namespace std::chrono_literals;

namespace {

// Derives the frame count from the byte count, so the two can't disagree: 8 bytes of 16-bit stereo
// are 2 frames at 4 bytes each. No bytes give a valid buffer of 0 frames.
DictationAudioBuffer rawBuffer(DictationAudioFormat format, const QByteArray &data) {
    return {format, data.size() / format.bytesPerFrame(), data};
}

// The byte array copies the values, which it must, as the list is gone once the call ends. The
// samples are in the machine's own byte order and carry no type, so T has to match the format
// passed along with them.
template <typename T> QByteArray bytesOf(std::initializer_list<T> values) {
    return QByteArray(reinterpret_cast<const char *>(std::data(values)), qsizetype(values.size() * sizeof(T)));
}

// Takes one float per frame, so it is right only for a mono Float32 buffer such as downmixing
// returns.
std::vector<float> floatsOf(const DictationAudioBuffer &buffer) {
    return std::vector<float>(buffer.floats(), buffer.floats() + buffer.frames);
}

// A 440 Hz tone that starts at phase 0 in every buffer. At 48000 Hz, 4800 frames hold exactly 44
// periods, so buffers of that length join without a jump and their RMS is the amplitude divided by
// √2.
DictationAudioBuffer sine(double rate, qsizetype frames, double amplitude) {
    std::vector<float> samples(static_cast<std::size_t>(frames));
    for (qsizetype index = 0; index < frames; ++index)
        samples[std::size_t(index)] = float(amplitude * std::sin(2 * std::numbers::pi * 440 * double(index) / rate));
    return DictationAudioBuffer::fromFloats(rate, samples.data(), frames);
}

// ---- Audio ----

TEST(DictationAudio, DownmixesToMonoFloatOrLeavesTheBufferAlone) {
    // Integer samples are divided by 32768 and the channels averaged. The first frame, 16384 and
    // -16384, cancels to 0; the second has 32767 twice and stays just below 1.
    const auto stereo16 = rawBuffer({48000, 2, Sample::int16}, bytesOf<qint16>({16384, -16384, 32767, 32767}));
    const auto mono = downmixToMono(stereo16);
    EXPECT_EQ(mono.format, DictationAudioFormat::monoFloat(48000));
    EXPECT_EQ(floatsOf(mono), (std::vector<float>{0.0f, float(32767.0 / 32768.0)}));

    // 32-bit samples scale by 2^31, so 1 << 30 on both channels is 0.5.
    const auto stereo32 = rawBuffer({44100, 2, Sample::int32}, bytesOf<qint32>({1 << 30, 1 << 30}));
    EXPECT_EQ(floatsOf(downmixToMono(stereo32)), (std::vector<float>{0.5f}));

    const auto stereoFloat = rawBuffer({16000, 2, Sample::float32}, bytesOf<float>({0.25f, 0.75f}));
    EXPECT_EQ(floatsOf(downmixToMono(stereoFloat)), (std::vector<float>{0.5f}));

    const auto monoFloat = monoBuffer(48000, 4);
    // Compares addresses and not contents: a buffer that is already mono float must come back
    // sharing its data, without a copy.
    EXPECT_EQ(downmixToMono(monoFloat).data.constData(), monoFloat.data.constData()); // no second buffer

    // Downmixing can't read this sample type and hands the buffer back as it is, even its format.
    // The level of such a buffer is 0, so the two functions agree on ignoring it instead of
    // misreading its bytes.
    const auto float64 = rawBuffer({48000, 1, Sample::float64}, bytesOf<double>({0.5, 0.5}));
    const auto unchanged = downmixToMono(float64);
    EXPECT_EQ(unchanged.format, float64.format);
    EXPECT_EQ(audioLevel(unchanged), 0.0f);
    EXPECT_EQ(downmixToMono(rawBuffer({48000, 2, Sample::int16}, {})).frames, 0);
}

// The level is a display value from 0 to 1 and not the amplitude: a full-scale sine, whose RMS is
// about -3 dBFS, already reaches 1, and -30 dBFS gives about 0.707. Quiet sound is cut to exactly
// 0, as at -55 dBFS, so background noise shows nothing.
TEST(DictationAudio, LevelFollowsTheLoudness) {
    EXPECT_EQ(audioLevel(monoBuffer(48000, 480, 0)), 0.0f);
    EXPECT_NEAR(audioLevel(sine(48000, 4800, 1.0)), 1.0, 1e-6);
    // -30 dBFS RMS
    EXPECT_NEAR(audioLevel(monoBuffer(48000, 480, float(std::pow(10.0, -30.0 / 20)))), std::sqrt(0.5), 1e-3);
    EXPECT_EQ(audioLevel(monoBuffer(48000, 480, float(std::pow(10.0, -55.0 / 20)))), 0.0f);
    // With no frames there is no mean to take. The result must be 0 and not NaN, which would fail
    // this comparison.
    EXPECT_EQ(audioLevel(monoBuffer(48000, 0)), 0.0f);
}

// The text goes into the log, where other tests look for it word for word. Mono Float32 gets the
// short form and any other format the long one. The word channels stays plural for one channel
// too.
TEST(DictationAudio, FormatTextNamesRateChannelsAndSamples) {
    EXPECT_EQ(DictationAudioFormat::monoFloat(48000).text(), QStringLiteral("48000 Hz, 1 channels, Float32"));
    EXPECT_EQ((DictationAudioFormat{44100, 2, Sample::int16}.text()),
              QStringLiteral("44100 Hz, 2 channels, sample format Int16, interleaved"));
}

// ---- Converter ----

TEST(DictationAudioConverter, OutputCapacity) {
    struct Case {
        qsizetype frames;
        double source, target;
        std::optional<std::uint32_t> capacity;
    };
    const Case cases[] = {
        {480, 48000, 16000, 160},
        {1, 48000, 16000, 1},
        {441, 44100, 16000, 160},
        {480, 0, 16000, std::nullopt},
        {qsizetype(1) << 40, 8000, 16000, std::nullopt},
        {480, -1, 16000, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DictationAudioConverter::outputCapacity(c.frames, c.source, c.target), c.capacity)
            << c.frames << " frames at " << c.source;
}

// The converter keeps its state between calls, so the blocks of this test build on each other and
// the counts of converters made add up to the end.
TEST(DictationAudioConverter, ResamplesReusesAndPassesThrough) {
    DictationAudioConverter converter;
    EXPECT_FALSE(converter.convert(monoBuffer(48000, 0)));
    EXPECT_FALSE(converter.convert(monoBuffer(0, 480))); // a sample rate of 0 is skipped

    const auto target = rawBuffer(DictationAudioFormat::analyzer(), bytesOf<qint16>({1, 2, 3}));
    const auto passed = converter.convert(target);
    ASSERT_TRUE(passed);
    // Audio already in the target format bypasses resampling: the data pointer is unchanged, and
    // the count below stays 0.
    EXPECT_EQ(passed->data.constData(), target.data.constData()); // the same buffer, no copy
    EXPECT_EQ(converter.convertersMade(), 0);

    qsizetype produced = 0;
    for (int index = 0; index < 10; ++index) {
        // A call may give nothing, since a resampler can hold samples back until it has enough
        // input. Callers have to treat an empty result as normal.
        if (auto out = converter.convert(sine(48000, 4800, 0.5))) {
            EXPECT_EQ(out->format, DictationAudioFormat::analyzer());
            produced += out->frames;
        }
    }
    // Fetches what the resampler still holds. Without it the end of a recording would be missing.
    if (auto rest = converter.flush())
        produced += rest->frames;
    EXPECT_EQ(converter.convertersMade(), 1);
    // Ten buffers of 4800 frames are one second at 48000 Hz, so 16000 frames should come out. The
    // margin of 16 frames is one millisecond.
    EXPECT_NEAR(double(produced), 16000.0, 16.0);

    converter.convert(sine(44100, 441, 0.5));
    converter.convert(sine(44100, 441, 0.5));
    // A new source rate needs a new converter, which the second buffer at that rate then reuses.
    EXPECT_EQ(converter.convertersMade(), 2);
    converter.convert(sine(48000, 480, 0.5));
    // Only the current converter is kept. Going back to 48000 Hz makes a third one, so a source
    // that switches between rates pays for each switch.
    EXPECT_EQ(converter.convertersMade(), 3);
}

TEST(DictationAudioConverter, TheSameAudioGivesTheSameSamples) {
    // A quiet room's level, where a random dither of a unit either way changes what the decoder hears: the same
    // recording must come out the same in every run.
    const auto convertAll = [] {
        // A new converter for every run, so nothing is carried over from the run before and equal
        // output means that the conversion itself is repeatable.
        DictationAudioConverter converter;
        QByteArray samples;
        for (int index = 0; index < 10; ++index) {
            if (auto out = converter.convert(sine(48000, 4800, 0.002)))
                samples += out->data;
        }
        if (auto rest = converter.flush())
            samples += rest->data;
        return samples;
    };
    const QByteArray first = convertAll();
    // Empty output would make every comparison below succeed without proving anything.
    ASSERT_FALSE(first.isEmpty());
    for (int run = 0; run < 3; ++run)
        EXPECT_EQ(convertAll(), first) << "run " << run;
}

// ---- Capture ----

struct CaptureFixture : ::testing::Test {
    std::shared_ptr<FakeMicrophone> microphone = std::make_shared<FakeMicrophone>();
    platform::ManualClock clock;
    std::unique_ptr<DictationAudioCapture> capture = std::make_unique<DictationAudioCapture>(
        [this] { return std::make_unique<FakeSource>(microphone); }, QStringLiteral("mic-2"), clock, 0ms);

    // Turns the outcome of the wait into a value that can sit in a table. An empty result means
    // only that the wait ended without a capture error, which is also the case after a plain stop.
    // Any other exception passes through and fails the test.
    std::optional<Kind> waitResult() {
        try {
            runTask(capture->waitUntilRunning(), 20s);
        } catch (const DictationCaptureError &error) {
            return error.kind;
        }
        return std::nullopt;
    }
    // Reads until the stream gives no more buffers, so a test first ends the capture, by a stop, a
    // failure or a time-out, and then drains.
    static std::vector<DictationAudioBuffer> drain(const DictationAudioStreamPtr &stream) {
        std::vector<DictationAudioBuffer> result;
        while (auto buffer = stream->next())
            result.push_back(std::move(*buffer));
        return result;
    }
};

TEST_F(CaptureFixture, NoMicrophoneFailsWithNoInput) {
    // The failure must be set before start(), since that is when the device gets opened.
    microphone->failWith = QStringLiteral("no microphone");
    const auto stream = capture->start();
    EXPECT_EQ(waitResult(), Kind::noInput);
    EXPECT_TRUE(waitForLog(QStringLiteral("Dictation: couldn't open the microphone, no microphone")));
    // A failed opening also ends the stream. A reader that knows nothing of the error would
    // otherwise wait for audio that never comes.
    EXPECT_TRUE(drain(stream).empty());
    EXPECT_EQ(microphone->uid, QStringLiteral("mic-2"));
}

// Follows one recording from opening to stop: three buffers arrive at 0, 10 and 50 ms on the
// manual clock, all three reach the stream, and two of them report a level.
TEST_F(CaptureFixture, FirstBufferRunsAndIsDeliveredAsMonoFloat) {
    // The log is shared with the tests that ran before, so the count is taken first and the check
    // at the end looks for one more.
    const qsizetype delivers = logCount(QStringLiteral("Dictation: microphone delivers *"));
    std::vector<float> levels;
    capture->onLevel = [&levels](float level) { levels.push_back(level); };
    // Delivered as part of opening. The two frames have equal channels, 16384 and -16384, so they
    // downmix to 0.5 and -0.5 without a change from averaging.
    microphone->onOpen = {rawBuffer({48000, 2, Sample::int16}, bytesOf<qint16>({16384, 16384, -16384, -16384}))};
    const auto stream = capture->start();
    EXPECT_EQ(waitResult(), std::nullopt);
    EXPECT_TRUE(waitForLog(QStringLiteral("Dictation: microphone open (Fake Mic)")));
    EXPECT_TRUE(waitForLog(QStringLiteral("Dictation: microphone delivers 48000 Hz, 2 channels, sample format "
                                          "Int16, interleaved")));
    // Two buffers 10 ms apart: only the first reports a level.
    clock.advance(10ms);
    microphone->deliver(monoBuffer(48000, 480));
    // Now 50 ms after the first level, which is long enough for the next one to be reported.
    clock.advance(40ms);
    microphone->deliver(monoBuffer(48000, 480));
    capture->timeOut(); // running: the time-out does nothing
    capture->stop();
    const auto buffers = drain(stream);
    ASSERT_EQ(buffers.size(), 3u);
    EXPECT_EQ(floatsOf(buffers[0]), (std::vector<float>{0.5f, -0.5f}));
    EXPECT_EQ(levels.size(), 2u);
    EXPECT_TRUE(microphone->waitClosed());
    // Lets log lines that are still queued arrive, so the counts below are final.
    QCoreApplication::processEvents();
    EXPECT_EQ(logCount(QStringLiteral("Dictation: the microphone sent nothing in 3s, gave up")), 0);
    // The format is logged for the first buffer only, even though the later ones arrive here in
    // another format.
    EXPECT_EQ(logCount(QStringLiteral("Dictation: microphone delivers *")), delivers + 1);
}

TEST_F(CaptureFixture, TimeOutEndsAnOpeningCaptureAndDropsLaterBuffers) {
    const auto stream = capture->start();
    // The time-out must meet a capture whose device is open but has sent nothing, so the test
    // waits for the opening first.
    ASSERT_TRUE(microphone->waitOpened());
    capture->timeOut();
    EXPECT_EQ(waitResult(), Kind::timedOut);
    EXPECT_TRUE(waitForLog(QStringLiteral("Dictation: the microphone sent nothing in 3s, gave up")));
    // Comes after the end. It must neither reach the stream nor bring the capture back to running.
    microphone->deliver(monoBuffer(48000, 480));
    EXPECT_TRUE(drain(stream).empty());
    capture->stop();
    EXPECT_TRUE(microphone->waitClosed()); // a later stop still tears the device down
}

// Stopping is no failure, so a waiter returns without an error although the capture never ran. The
// stop overtakes the queued opening, and the device must then not be opened at all.
TEST_F(CaptureFixture, StopBeforeOpeningEndsEmptyAndWaitersReturn) {
    const auto stream = capture->start();
    capture->stop();
    EXPECT_EQ(waitResult(), std::nullopt);
    EXPECT_TRUE(drain(stream).empty());
    // Destroying the capture waits for its queued work, so the count read next can't change any
    // more.
    capture.reset(); // the queued opening and teardown have run
    EXPECT_EQ(microphone->opens, 0);
}

// The outcome depends on whether a buffer had come in, not on how the device ended. Once running,
// the recording ends normally and keeps its audio; before that, waiters get noInput. The kind of
// ending only chooses the log line.
TEST_F(CaptureFixture, DeviceEndsTheRecording) {
    struct Case {
        bool running;
        bool disconnect;
        std::optional<Kind> result;
        QString line;
    };
    const Case cases[] = {
        {true, false, std::nullopt, QStringLiteral("Dictation: the microphone stopped with an error, recording ended")},
        {true, true, std::nullopt, QStringLiteral("Dictation: microphone disconnected, recording ended")},
        {false, true, Kind::noInput, QStringLiteral("Dictation: microphone disconnected, recording ended")},
        {false, false, Kind::noInput,
         QStringLiteral("Dictation: the microphone stopped with an error, recording ended")},
    };
    for (const Case &c : cases) {
        // Replaced before the capture, because the factory reads this member when it is called and
        // has to find the new microphone. Each case thus starts with a capture that hasn't ended
        // yet.
        microphone = std::make_shared<FakeMicrophone>();
        capture = std::make_unique<DictationAudioCapture>([this] { return std::make_unique<FakeSource>(microphone); },
                                                          std::nullopt, clock, 0ms);
        // The same two lines occur in two cases each, so each pass compares with its own starting
        // count.
        const qsizetype before = logCount(c.line);
        const auto stream = capture->start();
        ASSERT_TRUE(microphone->waitOpened());
        if (c.running)
            microphone->deliver(monoBuffer(48000, 480));
        // A copy, so that both calls below go to the same callbacks whatever the first one does to
        // the microphone's own set.
        auto events = microphone->events;
        (c.disconnect ? events.disconnected : events.runtimeError)();
        (c.disconnect ? events.disconnected : events.runtimeError)(); // once over: no second line
        EXPECT_EQ(waitResult(), c.result);
        EXPECT_EQ(drain(stream).size(), c.running ? 1u : 0u);
        // First waits for the line to appear, then handles the remaining events and counts again.
        // The second count is what would show a line logged twice.
        EXPECT_TRUE(spinUntil([&] { return logCount(c.line) == before + 1; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(logCount(c.line), before + 1);
    }
}

// ---- Session ----

struct SessionFixture : ::testing::Test {
    SteppingClock clock;
    std::vector<QString> texts;
    std::mutex textsMutex;
    std::shared_ptr<DictationAudioStream> captured = std::make_shared<DictationAudioStream>();

    // The decoder is shared and not owned by the session, so two sessions can use one after the
    // other, as the real ones do with a loaded model.
    std::unique_ptr<DictationTranscriptionSession> make(std::shared_ptr<DictationLoadedDecoder> decoder) {
        return std::make_unique<DictationTranscriptionSession>(
            QStringLiteral("en-US"), DictationAudioFormat::analyzer(), std::move(decoder),
            [this](const QString &text) {
                std::lock_guard lock(textsMutex);
                texts.push_back(text);
            },
            clock);
    }
    // Each buffer is 320 bytes of silence, 160 frames of 16-bit mono, or 10 ms at 16000 Hz. What
    // they hold doesn't matter, since the decoder follows its script.
    void feed(int buffers) {
        for (int index = 0; index < buffers; ++index)
            captured->push(rawBuffer(DictationAudioFormat::analyzer(), QByteArray(320, 0)));
    }
};

// Text has a final part, which only grows, and a volatile part, which each new result replaces.
// The script takes one step per buffer: word gives way to world, and an empty final result drops
// it, so that only hello is left.
TEST_F(SessionFixture, FinalsAndVolatileMakeTheText) {
    auto decoder = loadedDecoder(std::make_unique<ScriptedDecoder>(std::deque<ScriptedDecoder::Step>{
        {QStringLiteral("hello"), true},
        {QStringLiteral("hello"), false}, // end of speech: final
        {QStringLiteral("word"), true},
        {QStringLiteral("world"), true}, // replaces, never accumulates
        {QString(), false},              // end of speech with nothing heard: clears the volatile text
        {QStringLiteral("again"), true},
    }));
    auto session = make(decoder);
    session->start(captured);
    feed(6);
    // Ending the stream tells the session that no more audio will come. It has to happen before
    // finish(), which waits for the rest to be decoded.
    captured->finish();
    const QString text = runTask(session->finish());
    // The script leaves again as volatile text, yet it is part of the result: finishing keeps the
    // last words even if no end of speech followed. The result has no leading space, unlike the
    // texts reported on the way.
    EXPECT_EQ(text, QStringLiteral("hello again"));
    const std::vector<QString> expected{QStringLiteral(" hello"),       QStringLiteral(" hello"),
                                        QStringLiteral(" hello word"),  QStringLiteral(" hello world"),
                                        QStringLiteral(" hello"),       QStringLiteral(" hello"),
                                        QStringLiteral(" hello again"), QStringLiteral(" hello again")};
    EXPECT_EQ(texts, expected);
    EXPECT_NEAR(session->fedSeconds(), 6 * 0.01, 1e-9);
}

TEST_F(SessionFixture, FinishLimitGrowsWithTheAudioFed) {
    const std::pair<double, double> cases[] = {{0, 5}, {40, 15}, {100, 30}, {-3, 5}, {10, 7.5}};
    for (const auto &[fed, limit] : cases)
        EXPECT_DOUBLE_EQ(DictationTranscriptionSession::finishLimit(fed), limit) << fed;
    // Each run of white space becomes one space and the ends are trimmed. The U+2003 at the end
    // shows that this covers Unicode spaces too.
    EXPECT_EQ(DictationTranscriptionSession::normalized(QStringLiteral(" a\n\tb  c\u2003")), QStringLiteral("a b c"));
}

// finish() and cancel() may be called on a session that never started. They return at once, the
// first with no text, and leave no trace in the log, so a caller need not remember whether it got
// as far as start().
TEST_F(SessionFixture, NeverStartedFinishesEmptyAndCancelDoesNothing) {
    const QUuid newest = newestLogEntry();
    auto session = make(loadedDecoder(std::make_unique<ScriptedDecoder>()));
    EXPECT_EQ(runTask(session->finish()), QString());
    runTask(session->cancel());
    QCoreApplication::processEvents();
    EXPECT_EQ(newestLogEntry(), newest) << "nothing logged";
    // A session without a decoder reports it as an exception, not by staying silent.
    EXPECT_THROW(make(nullptr)->start(captured), std::runtime_error);
}

TEST_F(SessionFixture, DeadlineKeepsWhatWasHeard) {
    auto gate = std::make_shared<ThreadGate>();
    // The script holds a single step, so the decoder answers the first buffer and then blocks at
    // the gate. That leaves text that was heard while more audio is still waiting.
    auto decoder = loadedDecoder(std::make_unique<ScriptedDecoder>(
        std::deque<ScriptedDecoder::Step>{{QStringLiteral("heard  so"), true}}, gate));
    auto session = make(decoder);
    session->start(captured);
    feed(2);
    captured->finish();
    ASSERT_TRUE(gate->waitForWaiter()); // the decoder is stuck on the second buffer
    // Set only now, so that the clock stands still while the decoder gets to the gate. With 0.02 s
    // fed the limit is just over 5 s, which a few polls pass without real waiting.
    clock.setStep(1s);                  // every poll of the deadline now sees a second pass
    // The volatile text survives the time-out, and its double space is made single like that of
    // any result.
    EXPECT_EQ(runTask(session->finish()), QStringLiteral("heard so"));
    EXPECT_TRUE(waitForLog(QStringLiteral("Dictation: last words timed out, kept what was heard")));
    // The decoder is still blocked at the gate and has to be let go before the session and decoder
    // can be torn down.
    gate->release();
}

// The decoder outlives the first session, so the second must not touch it until the cancelled one
// has let go. The running word number shows both that the decoder is the same and that no buffer
// was decoded in between.
TEST_F(SessionFixture, CancelDropsTheTextAndTheNextSessionWaitsForTheDecoder) {
    auto decoder = loadedDecoder(std::make_unique<ScriptedDecoder>());
    auto first = make(decoder);
    first->start(captured);
    feed(3);
    // Cancelling any earlier would leave some of the three buffers undecoded, and the second
    // session's first word would then not be w4.
    ASSERT_TRUE(spinUntil([&] {
        std::lock_guard lock(textsMutex);
        return texts.size() >= 3;
    }));
    runTask(first->cancel());
    EXPECT_EQ(runTask(first->finish()), QString()); // cancelled: nothing left to finish

    auto secondStream = std::make_shared<DictationAudioStream>();
    auto second = make(decoder);
    second->start(secondStream);
    secondStream->push(monoBuffer(48000, 4800)); // converted to the analyzer's format on the way
    secondStream->push(monoBuffer(0, 480));      // a sample rate of 0: skipped, adds nothing
    secondStream->finish();
    // The scripted decoder numbers its words across sessions: the second one starts at the fourth.
    EXPECT_EQ(runTask(second->finish()).split(QLatin1Char(' ')).first(), QStringLiteral("w4"));
    // Counted in seconds of audio: 4800 frames at 48000 Hz are 0.1 s. The buffer with rate 0 adds
    // nothing and causes no division by zero.
    EXPECT_NEAR(second->fedSeconds(), 0.1, 1e-9);
}

// ---- Engine ----

struct EngineFixture : ::testing::Test {
    TempHome home;
    platform::Preferences preferences{home.file(QStringLiteral("preferences.json"))};
    std::shared_ptr<FakeBackend> backend = std::make_shared<FakeBackend>();
    SteppingClock clock;
    DictationSpeechEngine engine{preferences, backend, clock};
    std::vector<DictationModelState> states;
    std::vector<float> levels;
    std::vector<QString> partials;

    void SetUp() override {
        // French is chosen on purpose: the fake backend has no model for it, so the tests also go
        // through the choice of US English in its place.
        preferences.setValue(QStringLiteral("dictationLanguage"), QStringLiteral("fr_FR"));
        engine.captureTimeout = 0ms;
        // The progress of a download is polled at this interval. A short one lets the tests see
        // each change without a noticeable wait.
        engine.progressInterval = 1ms;
        engine.onModelState = [this](const DictationModelState &state) { states.push_back(state); };
        engine.onLevel = [this](float level) { levels.push_back(level); };
        engine.onPartial = [this](const QString &text) { partials.push_back(text); };
        // Two buffers of 0.1 s each come in as soon as the microphone opens, so a recording has
        // audio, and therefore text, without further steps in a test.
        backend->microphone->onOpen = {monoBuffer(48000, 4800), monoBuffer(48000, 4800)};
    }
};

// Availability is worked out from the preferences and the backend alone, without an engine. A
// language without a model is still available as long as US English can stand in. A backend that
// can't run at all comes first and hides the question of language.
TEST_F(EngineFixture, Availability) {
    EXPECT_EQ(DictationSpeechEngine::availability(preferences, *backend), DictationAvailability::available);
    backend->locales = {QStringLiteral("de-DE")};
    EXPECT_EQ(DictationSpeechEngine::availability(preferences, *backend), DictationAvailability::unsupportedLanguage);
    preferences.setValue(QStringLiteral("dictationLanguage"), QStringLiteral("de_DE"));
    EXPECT_EQ(DictationSpeechEngine::availability(preferences, *backend), DictationAvailability::available);
    backend->available = false;
    EXPECT_EQ(DictationSpeechEngine::availability(preferences, *backend), DictationAvailability::unsupportedMac);

    const QStringList supported{QStringLiteral("de-DE"), QStringLiteral("en-US")};
    EXPECT_EQ(DictationSpeechEngine::supportedLocale(QLocale(QStringLiteral("de_DE")), supported),
              QStringLiteral("de-DE"));
    // Another region of the same language is not a match: de_AT takes en-US although de-DE is
    // there. Without en-US in the list the result is empty.
    EXPECT_EQ(DictationSpeechEngine::supportedLocale(QLocale(QStringLiteral("de_AT")), supported),
              QStringLiteral("en-US"));
    EXPECT_EQ(DictationSpeechEngine::supportedLocale(QLocale(QStringLiteral("fr_FR")), {QStringLiteral("de-DE")}),
              std::nullopt);
}

TEST_F(EngineFixture, InstalledModelGoesStraightToReadyAndPreparesOnce) {
    // Holds the load open, so the second prepare() surely comes while the first is still at work.
    backend->loadGate = std::make_shared<ThreadGate>();
    // The work begins with this call and not when the task is run, since the gate below is reached
    // before either task has been waited for.
    auto first = engine.prepare();
    auto second = engine.prepare();
    ASSERT_TRUE(backend->loadGate->waitForWaiter());
    backend->loadGate->release();
    runTask(std::move(first));
    runTask(std::move(second));
    // The second call joined the load in progress. Two loads would cost the time and memory of the
    // model twice.
    EXPECT_EQ(backend->loads, 1);
    EXPECT_EQ(backend->loadedLocale, QStringLiteral("en-US")); // French has no model: US English
    // An installed model reports ready and nothing before it, so the interface shows neither a
    // missing model nor a download on the way.
    EXPECT_EQ(states, (std::vector<DictationModelState>{{DictationModelState::Kind::ready, 0, {}}}));
    EXPECT_TRUE(engine.languageName().has_value());
    EXPECT_EQ(logCount(QStringLiteral("Dictation: en-US model ready in *")), 1);
    runTask(engine.prepare());
    EXPECT_EQ(backend->loads, 1);
}

// Each step repairs the cause before it and breaks the next one, so the failures come in the order
// the setup checks them: session, language, audio format, load. It also shows that a failure
// doesn't stick, as every prepare() after one starts anew.
TEST_F(EngineFixture, SetupFailures) {
    backend->available = false;
    runTask(engine.prepare());
    EXPECT_EQ(engine.modelState(), DictationModelState::failed(QStringLiteral("Needs an X11 session.")));
    backend->available = true;
    backend->locales = {QStringLiteral("de-DE")};
    runTask(engine.prepare());
    EXPECT_EQ(engine.modelState(), DictationModelState::failed(QStringLiteral("Your language isn't supported.")));
    // No language was settled on, so there is none to name.
    EXPECT_FALSE(engine.languageName());
    backend->locales = {QStringLiteral("en-US")};
    backend->format.reset();
    runTask(engine.prepare());
    EXPECT_EQ(engine.modelState(),
              DictationModelState::failed(QStringLiteral("The speech model has no audio format.")));
    backend->format = DictationAudioFormat::analyzer();
    // The text of a load failure is passed to the user and to the log unchanged.
    backend->loadFailure = QStringLiteral("the model is damaged");
    runTask(engine.prepare());
    EXPECT_EQ(engine.modelState(), DictationModelState::failed(QStringLiteral("the model is damaged")));
    EXPECT_EQ(logCount(QStringLiteral("Dictation: model setup failed: the model is damaged")), 1);
    backend->loadFailure.clear();
    runTask(engine.reload());
    EXPECT_EQ(engine.modelState().kind, DictationModelState::Kind::ready);
}

// The inventory holds a limited number of reserved models. When it is full with other languages,
// one is released before the download; when the wanted one is among them, none is.
TEST_F(EngineFixture, DownloadMakesRoomReportsProgressAndRetriesAfterAFailure) {
    auto &inventory = backend->fakeInventory;
    inventory.installed.clear();
    inventory.reserved = {QStringLiteral("de-DE")};
    inventory.request = std::make_shared<FakeRequest>();
    inventory.request->failure = QStringLiteral("no network");
    auto failing = engine.prepare();
    // Has to be seen before the fraction is raised. Otherwise the poll could go straight to 0.5,
    // and the list of states below would lack the first step.
    ASSERT_TRUE(spinUntil([&] { return engine.modelState() == DictationModelState::downloading(0); }));
    inventory.request->fraction = 0.5;
    ASSERT_TRUE(spinUntil([&] { return engine.modelState() == DictationModelState::downloading(0.5); }));
    // Ends the download. The failure was set on the request beforehand, so it ends as failed and
    // not as installed.
    inventory.request->finishDownload.fire();
    runTask(std::move(failing));
    EXPECT_EQ(inventory.released, QStringList{QStringLiteral("de-DE")});
    EXPECT_EQ(logCount(QStringLiteral("Dictation: released the de-DE speech model to make room")), 1);
    EXPECT_EQ(logCount(QStringLiteral("Dictation: downloading the en-US speech model")), 1);
    const std::vector<DictationModelState> expected{{DictationModelState::Kind::notInstalled, 0, {}},
                                                    DictationModelState::downloading(0),
                                                    DictationModelState::downloading(0.5),
                                                    DictationModelState::failed(QStringLiteral("no network"))};
    // Progress is polled every millisecond, yet each value appears once: an unchanged fraction is
    // not reported again.
    EXPECT_EQ(states, expected);
    EXPECT_EQ(backend->loads, 0);

    // The wanted locale reserved and the list full: nothing is released; the next prepare runs it all again.
    inventory.reserved = {QStringLiteral("en-US")};
    // The first request has ended with its failure, so the second attempt gets a new one.
    inventory.request = std::make_shared<FakeRequest>();
    auto succeeding = engine.prepare();
    ASSERT_TRUE(spinUntil([&] { return engine.modelState() == DictationModelState::downloading(0); }));
    inventory.request->finishDownload.fire();
    runTask(std::move(succeeding));
    EXPECT_EQ(inventory.released.size(), 1);
    EXPECT_EQ(engine.modelState().kind, DictationModelState::Kind::ready);
    EXPECT_EQ(inventory.requests, 2);
}

// The key can be let go before the model is in memory. Recording starts at once and the audio
// waits in the stream, so nothing said in the meantime is lost; the session is attached when the
// load ends.
TEST_F(EngineFixture, ReleaseBeforeTheModelLoadedStillTranscribes) {
    backend->loadGate = std::make_shared<ThreadGate>();
    auto decoder = std::make_unique<ScriptedDecoder>();
    // A plain pointer to look at after the ownership has moved on. It stays valid because the
    // backend keeps the decoder until the test is over.
    auto *scripted = decoder.get();
    backend->decoder = loadedDecoder(std::move(decoder));
    auto start = engine.start();
    ASSERT_TRUE(backend->loadGate->waitForWaiter()); // the model still loads
    // The microphone has delivered both buffers: it says it is open once they are in (its first level alone can
    // come while the capture thread is still between them).
    ASSERT_TRUE(waitForLog(QStringLiteral("Dictation: microphone open (Fake Mic)")));
    ASSERT_TRUE(spinUntil([&] { return !levels.empty(); }));
    // Asked for while the gate is still closed, so finishing has to wait for the start to get its
    // session and can't conclude that there is no text.
    auto finish = engine.finish();
    backend->loadGate->release();
    runTask(std::move(start));
    // Both buffers captured before the release reach the decoder: 0.2 s at 16 kHz.
    EXPECT_EQ(runTask(std::move(finish)).split(QLatin1Char(' ')).first(), QStringLiteral("w1"));
    // Two buffers of 4800 frames at 48000 Hz become 3200 at 16000 Hz. The margin allows for the
    // resampler's rounding.
    EXPECT_NEAR(double(scripted->processed), 3200, 16);
    EXPECT_TRUE(waitForLog(QStringLiteral("Dictation: finished in *")));
    EXPECT_EQ(logCount(QStringLiteral("Dictation: listening, transcriber attached after *")), 1);
    EXPECT_TRUE(spinUntil([&] { return !partials.empty(); }));
    // The last level is 0, so a level meter falls back to rest when the recording ends.
    EXPECT_EQ(levels.back(), 0.0f);
}

TEST_F(EngineFixture, CancelWhileTheModelLoadsAttachesNothing) {
    backend->loadGate = std::make_shared<ThreadGate>();
    auto decoder = std::make_unique<ScriptedDecoder>();
    auto *scripted = decoder.get();
    backend->decoder = loadedDecoder(std::move(decoder));
    auto start = engine.start();
    ASSERT_TRUE(backend->loadGate->waitForWaiter());
    // Comes before the gate opens, so the start finds itself cancelled when the model is ready. It
    // must then end without an error and without attaching a session, and the audio already
    // captured is dropped.
    auto cancel = engine.cancel();
    backend->loadGate->release();
    runTask(std::move(cancel));
    runTask(std::move(start));
    EXPECT_EQ(scripted->processed, 0);
    EXPECT_EQ(logCount(QStringLiteral("Dictation: listening, transcriber attached after *")), 0);
    // The cancelled recording leaves nothing to finish, and the call returns no text instead of
    // waiting.
    EXPECT_EQ(runTask(engine.finish()), QString());
}

TEST_F(EngineFixture, NoMicrophoneFailsTheStart) {
    backend->microphone->failWith = QStringLiteral("no microphone");
    const int generation = engine.generation();
    try {
        runTask(engine.start());
        // Without this the test would succeed when nothing is thrown, as the check in the handler
        // would never run.
        ADD_FAILURE() << "the start did not fail";
    } catch (const DictationCaptureError &error) {
        EXPECT_EQ(error.kind, Kind::noInput);
    }
    // A failed start counts as one recording, and cleaning up after it doesn't count again.
    EXPECT_EQ(engine.generation(), generation + 1);
    EXPECT_EQ(runTask(engine.finish()), QString());
    // No audio ever came in, so this 0 is from the engine itself, which resets the level after a
    // failure too.
    EXPECT_EQ(levels.back(), 0.0f);
}

// A start during a recording replaces it. The generation goes up by one for the new recording,
// with no extra step for the one it cancels, and the microphone is opened again.
TEST_F(EngineFixture, ASecondKeyDownCancelsTheFirstRecording) {
    runTask(engine.start());
    const int generation = engine.generation();
    runTask(engine.start());
    EXPECT_EQ(engine.generation(), generation + 1);
    EXPECT_EQ(backend->microphone->opens, 2);
    // The text belongs to the second recording. Cancelling the first must leave the decoder and
    // the microphone usable for it.
    EXPECT_FALSE(runTask(engine.finish()).isEmpty());
}

} // namespace
