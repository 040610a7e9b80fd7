#include "DictationBench.h"

#include "SynthesisedSpeech.h"
#include "dictation/DictationSpeechDecoder.h"
#include "dictation/DictationTranscriptionSession.h"
#include "platform/Clock.h"
#include "platform/RegularFile.h"

#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>
#include <QtEndian>

#include <soxr.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <variant>
#include <vector>

namespace tarnwick::bench {

namespace {

constexpr qsizetype chunkFrames = 441; // 20 ms at 22,050 Hz, about what a sound server hands over

struct Pass {
    QString text;
    double total = 0;    // seconds from the first buffer to the final text
    double afterEnd = 0; // seconds from the end of input to the final text
};

// A microphone's path: buffers of `chunk` frames at `rate`, paced as spoken unless `paced` is false, through a
// transcription session (its resampler, the decoder, its text rules). Answers the final text and the time from
// the end of the audio to it.
Pass transcribe(const std::shared_ptr<DictationLoadedDecoder> &decoder, const std::vector<float> &audio, double rate,
                std::size_t chunk, bool paced) {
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
    for (std::size_t from = 0; from < audio.size(); from += chunk) {
        const std::size_t frames = std::min(chunk, audio.size() - from);
        if (paced) {
            // A buffer is handed over once its last sample was heard.
            const auto due = std::chrono::nanoseconds(qint64(double(from + frames) / rate * 1e9));
            const auto now = std::chrono::nanoseconds(timer.nsecsElapsed());
            if (due > now)
                QThread::usleep(quint64(std::chrono::duration_cast<std::chrono::microseconds>(due - now).count()));
        }
        stream->push(DictationAudioBuffer::fromFloats(rate, audio.data() + from, qsizetype(frames)));
    }
    stream->finish();
    const qint64 ended = timer.nsecsElapsed();
    Pass pass;
    pass.text = QCoro::waitFor(session.finish());
    pass.total = double(timer.nsecsElapsed()) / 1e9;
    pass.afterEnd = double(timer.nsecsElapsed() - ended) / 1e9;
    return pass;
}

Pass decode(const std::shared_ptr<DictationLoadedDecoder> &decoder, const test::SynthesisedSpeech &speech, bool paced) {
    std::vector<float> audio(speech.samples.size());
    for (std::size_t index = 0; index < audio.size(); ++index)
        audio[index] = float(speech.samples[index]) / 32768.0f;
    return transcribe(decoder, audio, speech.sampleRate, std::size_t(chunkFrames), paced);
}

} // namespace

// ---- the accuracy of read speech ----

namespace {

constexpr double microphoneRate = 48000;
constexpr qsizetype microphoneChunk = 960; // 20 ms at 48 kHz, about what a sound server hands over
constexpr qsizetype directChunk = 320;     // 20 ms at 16 kHz

struct Recording {
    QString id;
    QStringList reference;       // the transcription's words, normalised
    std::vector<qint16> samples; // 16 kHz mono
};

// Lower case, every character that is neither a letter, a digit nor an apostrophe read as a space, and the
// markers of sentence starts and ends ("<s>", "</s>") and of a word's other pronunciations ("word(2)") dropped:
// the same for the transcription and for the decoder's text, so only the words count.
QStringList words(QString text) {
    static const QRegularExpression markers(QStringLiteral("</?s>|\\(\\d+\\)"));
    text.replace(markers, QStringLiteral(" "));
    QString cleaned;
    cleaned.reserve(text.size());
    for (const QChar c : text.toLower())
        cleaned.append(c.isLetterOrNumber() || c == QLatin1Char('\'') ? c : QLatin1Char(' '));
    return cleaned.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// The word-level edit distance: substitutions, deletions and insertions that turn `reference` into `heard`.
int wordErrors(const QStringList &reference, const QStringList &heard) {
    std::vector<int> previous(std::size_t(heard.size()) + 1), current(previous.size());
    for (std::size_t j = 0; j < previous.size(); ++j)
        previous[j] = int(j);
    for (qsizetype i = 1; i <= reference.size(); ++i) {
        current[0] = int(i);
        for (qsizetype j = 1; j <= heard.size(); ++j) {
            const int substitution = previous[std::size_t(j - 1)] + (reference.at(i - 1) == heard.at(j - 1) ? 0 : 1);
            current[std::size_t(j)] =
                std::min({previous[std::size_t(j)] + 1, current[std::size_t(j - 1)] + 1, substitution});
        }
        std::swap(previous, current);
    }
    return previous.back();
}

quint32 little32(const QByteArray &bytes, qsizetype at) {
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}
quint16 little16(const QByteArray &bytes, qsizetype at) {
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

// The samples of a RIFF WAVE file of 16-bit PCM, mono, 16 kHz; an error text for anything else.
std::variant<std::vector<qint16>, QString> readWave(const QString &path) {
    const auto read = platform::RegularFile::read(path, 0, 256 * 1024 * 1024);
    if (read.state != platform::RegularFile::State::readable)
        return QStringLiteral("cannot read %1").arg(path);
    const QByteArray &bytes = read.bytes;
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return QStringLiteral("%1 is not a WAVE file").arg(path);
    bool formatSeen = false;
    for (qsizetype at = 12; at + 8 <= bytes.size();) {
        const QByteArray name = bytes.mid(at, 4);
        const qsizetype size = qsizetype(little32(bytes, at + 4));
        const qsizetype body = at + 8;
        if (size > bytes.size() - body)
            return QStringLiteral("%1 is cut short").arg(path);
        if (name == "fmt ") {
            if (size < 16 || little16(bytes, body) != 1 || little16(bytes, body + 2) != 1 ||
                little32(bytes, body + 4) != 16000 || little16(bytes, body + 14) != 16)
                return QStringLiteral("%1 is not 16 kHz mono 16-bit PCM").arg(path);
            formatSeen = true;
        } else if (name == "data") {
            if (!formatSeen)
                return QStringLiteral("%1 has its samples before its format").arg(path);
            std::vector<qint16> samples(std::size_t(size / 2));
            for (std::size_t index = 0; index < samples.size(); ++index)
                samples[index] = qint16(little16(bytes, body + qsizetype(index) * 2));
            return samples;
        }
        at = body + size + (size & 1); // chunks are padded to an even length
    }
    return QStringLiteral("%1 holds no samples").arg(path);
}

// The recordings that `transcription` names, one a line: "<s> the words </s> (file id)", the file "<id>.wav".
std::variant<std::vector<Recording>, QString> readRecordings(const QString &folder) {
    const QString listPath = QDir(folder).filePath(QStringLiteral("transcription"));
    const auto list = platform::RegularFile::bytes(listPath, 0, 16 * 1024 * 1024);
    if (!list)
        return QStringLiteral("cannot read %1 (Debian's pocketsphinx-testdata package holds the recordings)")
            .arg(listPath);
    std::vector<Recording> recordings;
    for (const QString &line : QString::fromUtf8(*list).split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty())
            continue;
        const qsizetype open = trimmed.lastIndexOf(QLatin1Char('('));
        if (open < 0 || !trimmed.endsWith(QLatin1Char(')')))
            return QStringLiteral("a line of %1 names no recording: %2").arg(listPath, trimmed);
        Recording recording;
        recording.id = trimmed.mid(open + 1, trimmed.size() - open - 2).trimmed();
        recording.reference = words(trimmed.left(open));
        if (recording.id.isEmpty() || recording.id.contains(QLatin1Char('/')) || recording.reference.isEmpty())
            return QStringLiteral("a line of %1 names no recording: %2").arg(listPath, trimmed);
        auto samples = readWave(QDir(folder).filePath(recording.id + QStringLiteral(".wav")));
        if (auto *error = std::get_if<QString>(&samples))
            return *error;
        recording.samples = std::move(std::get<std::vector<qint16>>(samples));
        recordings.push_back(std::move(recording));
    }
    if (recordings.empty())
        return QStringLiteral("%1 names no recordings").arg(listPath);
    return recordings;
}

// 16 kHz 16-bit up to 48 kHz float, as a microphone at the sound server's usual rate gives the same speech.
std::vector<float> toMicrophone(const std::vector<qint16> &samples) {
    std::vector<float> out(samples.size() * 3 + 64);
    std::size_t produced = 0;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    const soxr_error_t error = soxr_oneshot(16000, microphoneRate, 1, samples.data(), samples.size(), nullptr,
                                            out.data(), out.size(), &produced, &io, &quality, nullptr);
    if (error)
        throw std::runtime_error(std::string("the resampler failed: ") + error);
    out.resize(produced);
    return out;
}

// The decoder alone on the 16 kHz samples, the whole recording one utterance.
QString decodeDirectly(DictationSpeechDecoder &decoder, const std::vector<qint16> &samples) {
    decoder.startUtterance();
    for (std::size_t from = 0; from < samples.size(); from += std::size_t(directChunk))
        decoder.process(samples.data() + from, qsizetype(std::min(std::size_t(directChunk), samples.size() - from)));
    decoder.endUtterance();
    return decoder.hypothesis();
}

// 16-bit mono from `from` Hz to `to` Hz.
std::vector<qint16> resampled(const std::vector<qint16> &samples, double from, double to) {
    std::vector<qint16> out(std::size_t(double(samples.size()) * to / from) + 64);
    std::size_t produced = 0;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    const soxr_error_t error = soxr_oneshot(from, to, 1, samples.data(), samples.size(), nullptr, out.data(),
                                            out.size(), &produced, &io, &quality, nullptr);
    if (error)
        throw std::runtime_error(std::string("the resampler failed: ") + error);
    out.resize(produced);
    return out;
}

// Ordinary dictation, none of it among the sentences the decoder's settings were chosen on: messages, notes and
// requests to a coding agent, spoken by the synthesiser at a slow and at a brisk pace.
const char *const untunedSentences[] = {
    "please send the report to the team before lunch tomorrow",
    "i think we should move the meeting to thursday afternoon",
    "can you check whether the tests still pass on the main branch",
    "the new version fixes the problem with the login page",
    "remind me to call my mother when i get home tonight",
    "we need to buy milk bread and a dozen eggs",
    "add a short note explaining why the build takes so long",
    "the weather was cold and windy all through the weekend",
    "let me know if you have any questions about the plan",
    "open the settings file and change the default port number",
    "my train leaves at half past eight so i will be late",
    "thank you for your help with the project last month",
    "write a function that returns the largest number in the list",
    "the children played in the garden until it got dark",
    "rename the variable so that its purpose is easier to read",
    "i would like to book a table for four people on friday",
    "the package arrived this morning but the box was damaged",
    "run the program again and tell me what error it prints",
    "she said the library closes early during the summer",
    "move the old files into the archive folder and delete the copies",
    "our flight was delayed for three hours because of the storm",
    "make sure the changes are saved before you close the window",
    "he bought a new bicycle and rides it to work every day",
    "the doctor told me to drink more water and sleep longer",
    "split this long paragraph into two shorter ones",
    "we are almost out of coffee so please order some more",
    "the meeting notes are in the shared folder on the server",
    "turn off the lights in the kitchen when you leave",
    "update the documentation to mention the new command line option",
    "it has been raining since early this morning",
};
const int untunedSpeeds[] = {135, 185}; // words a minute

// The decoder's own values of the settings the app changes (PocketSphinxModels::dictationSettings()).
const QStringList decoderDefaults = {QStringLiteral("-vad_postspeech"), QStringLiteral("50"),
                                     QStringLiteral("-fwdflat"),        QStringLiteral("yes"),
                                     QStringLiteral("-topn"),           QStringLiteral("4")};

struct Tally {
    int errors = 0;
    qsizetype said = 0;
    void add(const QStringList &reference, const QString &heard) {
        errors += wordErrors(reference, words(heard));
        said += reference.size();
    }
};

double percent(int errors, qsizetype words) {
    return words > 0 ? 100.0 * errors / double(words) : 0;
}

int accuracy(const QStringList &arguments, QTextStream &out) {
    QString folder = QStringLiteral("/usr/share/pocketsphinx/test/data/librivox");
    QStringList overrides;
    bool paced = true;
    bool showText = false;
    for (qsizetype i = 2; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("--set") && i + 2 < arguments.size()) {
            overrides << arguments.at(i + 1) << arguments.at(i + 2);
            i += 2;
        } else if (argument == QLatin1String("--unpaced")) {
            paced = false;
        } else if (argument == QLatin1String("--text")) {
            showText = true;
        } else if (!argument.startsWith(QLatin1String("--"))) {
            folder = argument;
        } else {
            out << "unknown argument: " << argument << "\n";
            return 2;
        }
    }
    auto read = readRecordings(folder);
    if (auto *error = std::get_if<QString>(&read)) {
        out << *error << "\n";
        return 1;
    }
    const auto &recordings = std::get<std::vector<Recording>>(read);

    // Fresh decoders for every recording on every path: a decoder adapts to what it heard (the cepstral mean, the
    // search's history), so one kept across the recordings would give each figure the history of the ones before it,
    // and the paths would not be compared on the same footing.
    const auto load = [&overrides](const QStringList &settings) {
        auto loaded = std::make_shared<DictationLoadedDecoder>();
        loaded->decoder = PocketSphinxModels::load(QStringLiteral("en-US"), PocketSphinxModels::defaultRoot(), settings);
        return loaded;
    };
    QElapsedTimer loading;
    loading.start();
    if (!load(overrides)->decoder) {
        out << "cannot load the en-US model\n";
        return 1;
    }
    out << QString::asprintf("a decoder loads in %.2f s; every recording gets fresh ones on every path\n",
                             double(loading.nsecsElapsed()) / 1e9);
    if (!overrides.isEmpty())
        out << "settings changed: " << overrides.join(QLatin1Char(' ')) << "\n";

    out << QString::asprintf("%-44s %5s %9s %9s %9s %10s\n", "recording", "words", "app WER", "direct", "whole",
                             "after end");
    Tally appRead, directRead, wholeRead;
    double seconds = 0, slowest = 0;
    double wholeSeconds = 0; // the whole-utterance decodes' time, over both kinds of speech
    std::vector<double> latencies;
    // The room a microphone always hears, under every recording as under the synthesised speech: digital silence
    // between the words is something no microphone gives, and it throws the decoder off.
    test::RoomTone folderRoom(16000);
    for (const Recording &read : recordings) {
        Recording recording = read;
        folderRoom.restart();
        for (qint16 &sample : recording.samples)
            sample = folderRoom.next(sample);
        const Pass pass = transcribe(load(overrides), toMicrophone(recording.samples), microphoneRate,
                                     std::size_t(microphoneChunk), paced);
        const QString directText = decodeDirectly(*load(overrides)->decoder, recording.samples);
        const auto whole = load(overrides);
        QElapsedTimer wholeTimer;
        wholeTimer.start();
        const QString wholeText =
            whole->decoder->decodeWhole(recording.samples.data(), qsizetype(recording.samples.size()));
        wholeSeconds += double(wholeTimer.nsecsElapsed()) / 1e9;
        const qsizetype count = recording.reference.size();
        const int appWrong = wordErrors(recording.reference, words(pass.text));
        const int directWrong = wordErrors(recording.reference, words(directText));
        const int wholeWrong = wordErrors(recording.reference, words(wholeText));
        appRead.add(recording.reference, pass.text);
        directRead.add(recording.reference, directText);
        wholeRead.add(recording.reference, wholeText);
        seconds += double(recording.samples.size()) / 16000;
        slowest = std::max(slowest, pass.afterEnd);
        latencies.push_back(pass.afterEnd);
        // Fed at once, the time after the end is the whole decode's: no figure then.
        const QString afterEnd =
            paced ? QString::asprintf("%7.0f ms", pass.afterEnd * 1000) : QStringLiteral("        -");
        out << QString::asprintf("%-44s %5lld %7.1f %% %7.1f %% %7.1f %% ", qPrintable(recording.id), qint64(count),
                                 percent(appWrong, count), percent(directWrong, count), percent(wholeWrong, count))
            << afterEnd << "\n";
        if (showText) {
            out << "  said:   " << recording.reference.join(QLatin1Char(' ')) << "\n";
            out << "  app:    " << words(pass.text).join(QLatin1Char(' ')) << "\n";
            out << "  direct: " << words(directText).join(QLatin1Char(' ')) << "\n";
            out << "  whole:  " << words(wholeText).join(QLatin1Char(' ')) << "\n";
        }
        out.flush();
    }
    std::sort(latencies.begin(), latencies.end());
    const double appRate = percent(appRead.errors, appRead.said);
    const double directRate = percent(directRead.errors, directRead.said);
    out << QString::asprintf("%-44s %5lld %7.1f %% %7.1f %% %7.1f %%\n", "all", qint64(appRead.said), appRate,
                             directRate, percent(wholeRead.errors, wholeRead.said));
    out << QString::asprintf("%.1f s of read speech: %d of %lld words wrong through the app's path, %d fed to the "
                             "decoder directly at 16 kHz (the app within 2 points), %d decoded whole as one "
                             "utterance\n",
                             seconds, appRead.errors, qint64(appRead.said), directRead.errors, wholeRead.errors);
    if (paced)
        out << QString::asprintf("final text after the end of the audio: median %.0f ms, at most %.0f ms "
                                 "(under 300 ms)\n",
                                 latencies.at(latencies.size() / 2) * 1000, slowest * 1000);
    out.flush();

    // Speech the settings were not chosen on, through the same paths and through the decoder's own settings. Fed
    // at once: the words are the same as paced, and two minutes of speech need not take two minutes.
    out << QString::asprintf("%-44s %5s %9s %9s %9s\n", "synthesised speech", "words", "app WER", "whole", "own app");
    Tally appUntuned, wholeUntuned, ownUntuned;
    double untunedSeconds = 0;
    test::RoomTone room(22050);
    for (const int speed : untunedSpeeds) {
        Tally appSpeed, wholeSpeed, ownSpeed;
        for (const char *sentence : untunedSentences) {
            auto speech = test::synthesise(QString::fromLatin1(sentence), speed);
            if (!speech) {
                out << "cannot synthesise speech (is espeak-ng installed?)\n";
                return 1;
            }
            // A moment of the room before and after the voice, as a key held a little early and let go a little late.
            speech->samples.insert(speech->samples.begin(), std::size_t(0.3 * speech->sampleRate), 0);
            speech->appendSilence(0.5);
            room.mixInto(*speech);
            untunedSeconds += speech->seconds();
            const QStringList reference = words(QString::fromLatin1(sentence));
            const QString appText = decode(load(overrides), *speech, false).text;
            const std::vector<qint16> narrow = resampled(speech->samples, speech->sampleRate, 16000);
            const auto whole = load(overrides);
            QElapsedTimer wholeTimer;
            wholeTimer.start();
            const QString wholeText = whole->decoder->decodeWhole(narrow.data(), qsizetype(narrow.size()));
            wholeSeconds += double(wholeTimer.nsecsElapsed()) / 1e9;
            const QString ownText = decode(load(decoderDefaults), *speech, false).text;
            appSpeed.add(reference, appText);
            wholeSpeed.add(reference, wholeText);
            ownSpeed.add(reference, ownText);
            if (showText) {
                out << "  said:   " << reference.join(QLatin1Char(' ')) << "\n";
                out << "  app:    " << words(appText).join(QLatin1Char(' ')) << "\n";
                out << "  whole:  " << words(wholeText).join(QLatin1Char(' ')) << "\n";
                out << "  own:    " << words(ownText).join(QLatin1Char(' ')) << "\n";
            }
        }
        out << QString::asprintf(
            "%-44s %5lld %7.1f %% %7.1f %% %7.1f %%\n",
            qPrintable(QStringLiteral("%1 sentences at %2 words a minute").arg(std::size(untunedSentences)).arg(speed)),
            qint64(appSpeed.said), percent(appSpeed.errors, appSpeed.said), percent(wholeSpeed.errors, wholeSpeed.said),
            percent(ownSpeed.errors, ownSpeed.said));
        out.flush();
        for (auto [total, part] : {std::pair{&appUntuned, &appSpeed}, std::pair{&wholeUntuned, &wholeSpeed},
                                   std::pair{&ownUntuned, &ownSpeed}}) {
            total->errors += part->errors;
            total->said += part->said;
        }
    }
    const double untunedRate = percent(appUntuned.errors, appUntuned.said);
    out << QString::asprintf("%.1f s of synthesised speech the settings were not chosen on: %d of %lld words wrong "
                             "through the app's path, %d decoded whole as one utterance, %d through the app's path "
                             "with the decoder's own settings\n",
                             untunedSeconds, appUntuned.errors, qint64(appUntuned.said), wholeUntuned.errors,
                             ownUntuned.errors);
    out << QString::asprintf("a whole recording decoded again as one utterance takes %.2f of its length\n",
                             wholeSeconds / (seconds + untunedSeconds));
    out << QString::asprintf("word error rate: %.1f %% on the read speech the settings were chosen on, %.1f %% on "
                             "synthesised speech they were not\n",
                             appRate, untunedRate);
    out.flush();
    return appRate <= directRate + 2 && (!paced || slowest < 0.3) ? 0 : 1;
}

} // namespace

int DictationBench::run(const QStringList &arguments, QTextStream &out) {
    if (arguments.size() >= 2 && arguments.at(1) == QLatin1String("dictation-accuracy"))
        return accuracy(arguments, out);
    if (arguments.size() < 2 || arguments.at(1) != QLatin1String("dictation-decode"))
        return -1;
    double seconds = 20;
    double lead = 0; // the room's sound before the first sentence, as a microphone opened before the speech gives
    QString phrase = QStringLiteral("open the door and turn on the light, then tell me what time it is");
    QStringList overrides;
    for (qsizetype i = 2; i + 1 < arguments.size(); i += 2) {
        if (arguments.at(i) == QLatin1String("--set") && i + 2 < arguments.size()) {
            overrides << arguments.at(i + 1) << arguments.at(i + 2);
            ++i;
        } else if (arguments.at(i) == QLatin1String("--seconds")) {
            seconds = arguments.at(i + 1).toDouble();
        } else if (arguments.at(i) == QLatin1String("--phrase")) {
            phrase = arguments.at(i + 1);
        } else if (arguments.at(i) == QLatin1String("--lead")) {
            lead = arguments.at(i + 1).toDouble();
        }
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
    decoder->decoder = PocketSphinxModels::load(QStringLiteral("en-US"), PocketSphinxModels::defaultRoot(), overrides);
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
