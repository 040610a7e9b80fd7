#include "DictationBench.h"

#include "SynthesisedSpeech.h"
#include "dictation/DictationSpeechDecoder.h"
#include "dictation/DictationTranscriptionSession.h"
#include "platform/Clock.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QThread>

#include <chrono>

namespace tarnwick::bench {

namespace {

constexpr qsizetype chunkFrames = 441; // 20 ms at 22,050 Hz, about what a sound server hands over

DictationAudioBuffer floatChunk(const test::SynthesisedSpeech &speech, std::size_t from, std::size_t frames) {
    std::vector<float> samples(frames);
    for (std::size_t index = 0; index < frames; ++index)
        samples[index] = float(speech.samples[from + index]) / 32768.0f;
    return DictationAudioBuffer::fromFloats(speech.sampleRate, samples.data(), qsizetype(frames));
}

struct Pass {
    QString text;
    double total = 0;    // seconds from the first buffer to the final text
    double afterEnd = 0; // seconds from the end of input to the final text
};

Pass decode(const std::shared_ptr<DictationLoadedDecoder> &decoder, const test::SynthesisedSpeech &speech, bool paced) {
    auto stream = std::make_shared<DictationAudioStream>();
    // Fed all at once, the session's finish deadline (a few seconds beyond a quarter of the audio) would end a
    // slow decode early and the time would read as that deadline: the clock stands still there, so the whole
    // decode is timed. Paced as spoken, the deadline runs as in the app.
    platform::ManualClock stopped;
    DictationTranscriptionSession session(
        QStringLiteral("en-US"), DictationAudioFormat::analyzer(), decoder, [](const QString &) {},
        paced ? platform::Clock::system() : static_cast<platform::Clock &>(stopped));
    QElapsedTimer timer;
    timer.start();
    session.start(stream);
    const std::size_t total = speech.samples.size();
    for (std::size_t from = 0; from < total; from += chunkFrames) {
        const std::size_t frames = std::min<std::size_t>(chunkFrames, total - from);
        if (paced) {
            const auto due = std::chrono::nanoseconds(qint64(double(from) / speech.sampleRate * 1e9));
            const auto now = std::chrono::nanoseconds(timer.nsecsElapsed());
            if (due > now)
                QThread::usleep(quint64(std::chrono::duration_cast<std::chrono::microseconds>(due - now).count()));
        }
        stream->push(floatChunk(speech, from, frames));
    }
    stream->finish();
    const qint64 ended = timer.nsecsElapsed();
    Pass pass;
    pass.text = QCoro::waitFor(session.finish());
    pass.total = double(timer.nsecsElapsed()) / 1e9;
    pass.afterEnd = double(timer.nsecsElapsed() - ended) / 1e9;
    return pass;
}

} // namespace

int DictationBench::run(const QStringList &arguments, QTextStream &out) {
    if (arguments.size() < 2 || arguments.at(1) != QLatin1String("dictation-decode"))
        return -1;
    double seconds = 20;
    double lead = 0; // the room's sound before the first sentence, as a microphone opened before the speech gives
    QString phrase = QStringLiteral("open the door and turn on the light, then tell me what time it is");
    for (qsizetype i = 2; i + 1 < arguments.size(); i += 2) {
        if (arguments.at(i) == QLatin1String("--seconds"))
            seconds = arguments.at(i + 1).toDouble();
        else if (arguments.at(i) == QLatin1String("--phrase"))
            phrase = arguments.at(i + 1);
        else if (arguments.at(i) == QLatin1String("--lead"))
            lead = arguments.at(i + 1).toDouble();
    }
    // Repeat the phrase until the recording is long enough, with a pause between sentences.
    auto speech = test::synthesise(phrase);
    if (!speech || seconds < 0) {
        out << "cannot synthesise speech (is espeak-ng installed?)\n";
        return 1;
    }
    const test::SynthesisedSpeech sentence = *speech;
    if (seconds == 0) { // the phrase once, then half a second of silence
        speech->appendSilence(0.5);
        seconds = speech->seconds();
    }
    while (speech->seconds() < seconds) {
        speech->appendSilence(0.5);
        speech->samples.insert(speech->samples.end(), sentence.samples.begin(), sentence.samples.end());
    }
    speech->samples.resize(std::size_t(seconds * speech->sampleRate), 0);
    speech->samples.insert(speech->samples.begin(), std::size_t(std::max(0.0, lead) * speech->sampleRate), 0);
    test::RoomTone(speech->sampleRate).mixInto(*speech); // a microphone in a quiet room, never digital silence

    QElapsedTimer loading;
    loading.start();
    auto decoder = std::make_shared<DictationLoadedDecoder>();
    decoder->decoder = PocketSphinxModels::load(QStringLiteral("en-US"));
    out << QString::asprintf("model loaded in %.2f s\n", double(loading.nsecsElapsed()) / 1e9);

    const Pass batch = decode(decoder, *speech, false);
    out << QString::asprintf("all at once: %.1f s of audio decoded in %.2f s, real-time factor %.3f (at most 0.5)\n",
                             speech->seconds(), batch.total, batch.total / speech->seconds());
    const Pass paced = decode(decoder, *speech, true);
    out << QString::asprintf("as spoken: final text %.0f ms after the end of input (under 300 ms)\n",
                             paced.afterEnd * 1000);
    out << "text: " << paced.text << "\n";
    out.flush();
    return batch.total / speech->seconds() <= 0.5 && paced.afterEnd < 0.3 ? 0 : 1;
}

} // namespace tarnwick::bench
