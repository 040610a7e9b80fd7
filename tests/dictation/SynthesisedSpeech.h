// Speech made at run time with espeak-ng (US English, 22,050 Hz mono 16-bit): no recording is kept in
// the repository. Shared by the end-to-end tests and the decoding benchmark.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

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

// Speaks `text` at 150 words a minute; none when espeak-ng is missing or its output is not a PCM WAV file.
inline std::optional<SynthesisedSpeech> synthesise(const QString &text) {
    QTemporaryDir folder;
    if (!folder.isValid())
        return std::nullopt;
    const QString path = folder.filePath(QStringLiteral("speech.wav"));
    QProcess espeak;
    espeak.start(QStringLiteral("espeak-ng"), {QStringLiteral("-v"), QStringLiteral("en-us"), QStringLiteral("-s"),
                                               QStringLiteral("150"), QStringLiteral("-w"), path, text});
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
    return speech;
}

} // namespace tarnwick::test
