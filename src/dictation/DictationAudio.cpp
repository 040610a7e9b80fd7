/*
 * Converts captured audio to mono float, measures its level and hands it from the capturing thread
 * to a reading one. The conversion functions are pure and return input they can't handle unchanged
 * or as level 0, so a caller that needs float has to look at the format of the result. The stream
 * keeps its queue and both flags under one mutex, and a condition variable wakes the reader when
 * any of them changes.
 */
#include "dictation/DictationAudio.h"

#include "service/DebugLog.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tarnwick {

int DictationAudioFormat::bytesPerSample() const {
    switch (sample) {
    case Sample::float32:
    case Sample::int32:
        return 4;
    case Sample::int16:
        return 2;
    case Sample::float64:
        return 8;
    case Sample::other:
        // An unknown format gives 0, which makes bytesPerFrame() 0 too, so test it before dividing
        // by it.
        break;
    }
    return 0;
}

QString DictationAudioFormat::text() const {
    QString result = QString::asprintf("%.0f Hz, %d channels, ", sampleRate, channels);
    switch (sample) {
    case Sample::float32:
        result += QStringLiteral("Float32");
        break;
    case Sample::int16:
        result += QStringLiteral("sample format Int16");
        break;
    case Sample::int32:
        result += QStringLiteral("sample format Int32");
        break;
    case Sample::float64:
        result += QStringLiteral("sample format Float64");
        break;
    case Sample::other:
        result += QStringLiteral("sample format unknown");
        break;
    }
    if (channels > 1)
        result += QStringLiteral(", interleaved");
    return result;
}

DictationAudioBuffer DictationAudioBuffer::fromFloats(double sampleRate, const float *samples, qsizetype frames) {
    DictationAudioBuffer buffer{DictationAudioFormat::monoFloat(sampleRate), frames, {}};
    // This QByteArray constructor copies the samples, so the caller may reuse its memory
    // afterwards.
    buffer.data = QByteArray(reinterpret_cast<const char *>(samples), frames * qsizetype(sizeof(float)));
    return buffer;
}

DictationAudioBuffer downmixToMono(const DictationAudioBuffer &buffer) {
    const DictationAudioFormat &format = buffer.format;
    using Sample = DictationAudioFormat::Sample;
    if (format.sample == Sample::float32 && format.channels == 1)
        return buffer;
    // Keeps the reads in the loop below within the data: a buffer shorter than its frame count
    // claims is returned as it came.
    if (format.channels <= 0 || buffer.frames <= 0 || buffer.data.size() < buffer.frames * format.bytesPerFrame())
        return buffer;
    // Maps full scale to 1: an Int16 of -32768 becomes exactly -1, and 16384 becomes 0.5.
    double scale = 1;
    switch (format.sample) {
    case Sample::int16:
        scale = 1.0 / 32768.0;
        break;
    case Sample::int32:
        scale = 1.0 / 2147483648.0;
        break;
    case Sample::float32:
        break;
    default:
        return buffer;
    }
    // The mean can't exceed the loudest channel, so nothing clips. Stereo Int16 samples 16384 and
    // 0 give (0.5 + 0) * 0.5 = 0.25.
    const double perChannel = 1.0 / format.channels;
    QByteArray out(buffer.frames * qsizetype(sizeof(float)), Qt::Uninitialized);
    auto *target = reinterpret_cast<float *>(out.data());
    const char *source = buffer.data.constData();
    const int bytes = format.bytesPerSample();
    for (qsizetype frame = 0; frame < buffer.frames; ++frame) {
        double sum = 0;
        for (int channel = 0; channel < format.channels; ++channel) {
            // Byte offset of an interleaved sample: stereo Int16, frame 3, channel 1 is at (3 * 2
            // + 1) * 2 = 14.
            const char *at = source + (frame * format.channels + channel) * bytes;
            if (format.sample == Sample::int16) {
                qint16 value;
                std::memcpy(&value, at, sizeof value);
                sum += value * scale;
            } else if (format.sample == Sample::int32) {
                qint32 value;
                std::memcpy(&value, at, sizeof value);
                sum += value * scale;
            } else {
                float value;
                std::memcpy(&value, at, sizeof value);
                sum += value;
            }
        }
        target[frame] = float(sum * perChannel);
    }
    return {DictationAudioFormat::monoFloat(format.sampleRate), buffer.frames, out};
}

float audioLevel(const DictationAudioBuffer &buffer) {
    const DictationAudioFormat &format = buffer.format;
    if (format.sample != DictationAudioFormat::Sample::float32 || format.channels <= 0 || buffer.frames <= 0 ||
        buffer.data.size() < buffer.frames * format.bytesPerFrame())
        return 0;
    double sum = 0;
    const float *samples = buffer.floats();
    for (qsizetype frame = 0; frame < buffer.frames; ++frame) {
        const double value = samples[frame * format.channels];
        sum += value * value;
    }
    const double rms = std::sqrt(sum / double(buffer.frames));
    // The floor stands for -140 dB and keeps digital silence from reaching log10(0).
    const double db = 20 * std::log10(std::max(rms, 1e-7));
    if (db <= -50)
        return 0;
    // An RMS of 0.01 is -40 dB, which gives sqrt(10 / 40) = 0.5; an RMS of 0.5 is about -6 dB, is
    // capped at -10 and gives 1.
    return float(std::sqrt((std::min(db, -10.0) + 50) / 40));
}

bool DictationAudioStream::push(DictationAudioBuffer buffer) {
    {
        std::lock_guard lock(mutex_);
        if (finished_)
            return false;
        queue_.push_back(std::move(buffer));
    }
    // Notified after the lock is released, so the woken reader doesn't run straight into a held
    // mutex.
    changed_.notify_all();
    return true;
}

void DictationAudioStream::finish() {
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
    }
    changed_.notify_all();
}

bool DictationAudioStream::isFinished() const {
    std::lock_guard lock(mutex_);
    return finished_;
}

std::optional<DictationAudioBuffer> DictationAudioStream::next() {
    std::unique_lock lock(mutex_);
    // The predicate also covers spurious wake-ups and a change made before the wait began.
    changed_.wait(lock, [this] { return interrupted_ || !queue_.empty() || finished_; });
    // An interrupt wins over buffers still queued, while a finish lets them drain: with two
    // queued, two more calls return audio and the third returns none.
    if (interrupted_ || queue_.empty())
        return std::nullopt;
    DictationAudioBuffer buffer = std::move(queue_.front());
    queue_.pop_front();
    return buffer;
}

void DictationAudioStream::interrupt() {
    {
        std::lock_guard lock(mutex_);
        interrupted_ = true;
    }
    changed_.notify_all();
}

void postDictationLog(const QString &line) {
    // Without an application object there is no main event loop to post to, and the line is
    // dropped.
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [line] { DebugLog::shared().log(line); }, Qt::QueuedConnection);
}

} // namespace tarnwick
