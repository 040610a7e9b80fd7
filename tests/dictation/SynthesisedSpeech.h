// Speech made at run time with espeak-ng (US English, 22,050 Hz mono 16-bit), at a speaking voice's level and
// heard in a quiet room: no recording is kept in the repository. Shared by the end-to-end tests and the decoding
// benchmark.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace tarnwick::test {

struct SynthesisedSpeech {
    int sampleRate = 0;
    std::vector<qint16> samples;

    double seconds() const { return sampleRate > 0 ? double(samples.size()) / sampleRate : 0; }
    QByteArray bytes() const {
        return QByteArray(reinterpret_cast<const char *>(samples.data()), qsizetype(samples.size() * sizeof(qint16)));
    }
    void appendSilence(double duration) { samples.resize(samples.size() + std::size_t(duration * sampleRate), 0); }
};

// The sound of a quiet room as a microphone picks it up: pink noise at -52 dBFS RMS, the same in every run (a
// fixed seed), looped every ten seconds. A real microphone is never digitally silent, and the decoder's voice
// detection and its running estimate of the voice's spectrum are tuned for one: over long runs of exact zeros it
// misreads the speech that follows, most of all the first utterance of a fresh decoder.
class RoomTone {
public:
    explicit RoomTone(int sampleRate) {
        samples_.resize(std::size_t(std::max(1, sampleRate) * 10));
        std::uint32_t seed = 0x2545F491u;
        double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
        std::vector<double> pink(samples_.size());
        double sum = 0;
        for (double &value : pink) {
            seed = seed * 1664525u + 1013904223u; // a linear congruential generator: the same noise everywhere
            const double white = double(seed >> 8) / double(1u << 23) - 1.0;
            // Paul Kellet's filter: white noise to -3 dB per octave.
            b0 = 0.99886 * b0 + white * 0.0555179;
            b1 = 0.99332 * b1 + white * 0.0750759;
            b2 = 0.96900 * b2 + white * 0.1538520;
            b3 = 0.86650 * b3 + white * 0.3104856;
            b4 = 0.55000 * b4 + white * 0.5329522;
            b5 = -0.7616 * b5 - white * 0.0168980;
            value = b0 + b1 + b2 + b3 + b4 + b5 + b6 + white * 0.5362;
            b6 = white * 0.115926;
            sum += value * value;
        }
        const double scale = std::pow(10.0, -52.0 / 20) * 32767 / std::sqrt(sum / double(pink.size()));
        for (std::size_t i = 0; i < pink.size(); ++i)
            samples_[i] = qint16(std::lround(pink[i] * scale));
    }
    // From the start of the loop again: speech played from here on has the same room under it in every run.
    void restart() { at_ = 0; }
    // The room's next sample with `sound` played into it.
    qint16 next(qint16 sound = 0) {
        const int mixed = int(sound) + samples_[at_];
        at_ = (at_ + 1) % samples_.size();
        return qint16(std::clamp(mixed, -32768, 32767));
    }
    // The whole of `speech` as heard in the room.
    void mixInto(SynthesisedSpeech &speech) {
        for (qint16 &sample : speech.samples)
            sample = next(sample);
    }

private:
    std::vector<qint16> samples_;
    std::size_t at_ = 0;
};

// Speaks `text` at `wordsPerMinute` (150 unless told), its loudest sample at -14 dBFS (a voice at arm's length from a
// microphone set up for speech); none when espeak-ng is missing or its output is not a PCM WAV file.
inline std::optional<SynthesisedSpeech> synthesise(const QString &text, int wordsPerMinute = 150) {
    QTemporaryDir folder;
    if (!folder.isValid())
        return std::nullopt;
    const QString path = folder.filePath(QStringLiteral("speech.wav"));
    QProcess espeak;
    espeak.start(QStringLiteral("espeak-ng"), {QStringLiteral("-v"), QStringLiteral("en-us"), QStringLiteral("-s"),
                                               QString::number(wordsPerMinute), QStringLiteral("-w"), path, text});
    if (!espeak.waitForFinished(60000) || espeak.exitCode() != 0)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray wav = file.readAll();
    if (wav.size() < 44 || !wav.startsWith("RIFF") || wav.mid(8, 4) != "WAVE")
        return std::nullopt;
    SynthesisedSpeech speech;
    qsizetype at = 12;
    while (at + 8 <= wav.size()) {
        const QByteArray id = wav.mid(at, 4);
        quint32 size = 0;
        std::memcpy(&size, wav.constData() + at + 4, 4);
        const qsizetype body = at + 8;
        if (id == "fmt " && size >= 16) {
            quint16 format = 0, channels = 0, bits = 0;
            quint32 rate = 0;
            std::memcpy(&format, wav.constData() + body, 2);
            std::memcpy(&channels, wav.constData() + body + 2, 2);
            std::memcpy(&rate, wav.constData() + body + 4, 4);
            std::memcpy(&bits, wav.constData() + body + 14, 2);
            if (format != 1 || channels != 1 || bits != 16)
                return std::nullopt;
            speech.sampleRate = int(rate);
        } else if (id == "data") {
            const qsizetype length = std::min<qsizetype>(qsizetype(size), wav.size() - body) / 2;
            speech.samples.resize(std::size_t(length));
            std::memcpy(speech.samples.data(), wav.constData() + body, std::size_t(length) * 2);
            break;
        }
        at = body + qsizetype(size) + (size & 1);
    }
    if (speech.sampleRate <= 0 || speech.samples.empty())
        return std::nullopt;
    int loudest = 0;
    for (const qint16 sample : speech.samples)
        loudest = std::max(loudest, std::abs(int(sample)));
    if (loudest == 0)
        return std::nullopt;
    const double gain = std::pow(10.0, -14.0 / 20) * 32767 / loudest;
    for (qint16 &sample : speech.samples)
        sample = qint16(std::lround(sample * gain));
    return speech;
}

} // namespace tarnwick::test
