#pragma once

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace tarnwick {

// The sample layout of one audio buffer. Samples of several channels are interleaved in one block.
struct DictationAudioFormat {
    enum class Sample { float32, int16, int32, float64, other };

    double sampleRate = 0;
    int channels = 0;
    Sample sample = Sample::other;

    int bytesPerSample() const;
    int bytesPerFrame() const { return bytesPerSample() * channels; }
    bool operator==(const DictationAudioFormat &) const = default;
    // "%.0f Hz, %d channels, " then "Float32" or "sample format N", then ", interleaved" for more
    // than one channel.
    QString text() const;

    static DictationAudioFormat monoFloat(double sampleRate) { return {sampleRate, 1, Sample::float32}; }
    // What the speech model takes: 16 kHz mono 16-bit.
    static DictationAudioFormat analyzer() { return {16000, 1, Sample::int16}; }
};

// One buffer of audio in its format, `frames` frames long.
struct DictationAudioBuffer {
    DictationAudioFormat format;
    qsizetype frames = 0;
    QByteArray data;

    const float *floats() const { return reinterpret_cast<const float *>(data.constData()); }
    const qint16 *shorts() const { return reinterpret_cast<const qint16 *>(data.constData()); }
    double seconds() const { return format.sampleRate > 0 ? double(frames) / format.sampleRate : 0; }

    static DictationAudioBuffer fromFloats(double sampleRate, const float *samples, qsizetype frames);
};

// The downmix of a capture buffer to mono 32-bit float at its own rate: mono float is returned as is;
// 16- and 32-bit integer and float sources become the mean of their channels (integers scaled by
// 2^-15 and 2^-31); any other sample format, and an empty buffer, is returned unchanged.
DictationAudioBuffer downmixToMono(const DictationAudioBuffer &buffer);

// The meter's level of a buffer, 0 to 1: 0 at -50 dBFS RMS and below, 1 at -10 dBFS and above, the
// square root in between. 0 for a buffer that is not float or is empty (channel 0 is measured).
float audioLevel(const DictationAudioBuffer &buffer);

// An unbounded first-in first-out stream of buffers between two threads. Nothing is dropped, so that
// speech recorded while the model still loads is transcribed afterwards. Finished once; a buffer
// pushed after that is refused.
class DictationAudioStream {
public:
    // False when the stream is already finished.
    bool push(DictationAudioBuffer buffer);
    void finish();
    bool isFinished() const;
    // Blocks until a buffer is there (returned) or the stream is finished and empty, or `interrupt`
    // was called (none).
    std::optional<DictationAudioBuffer> next();
    // Wakes a waiting `next()` for good: the consumer gives up.
    void interrupt();

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<DictationAudioBuffer> queue_;
    bool finished_ = false;
    bool interrupted_ = false;
};

using DictationAudioStreamPtr = std::shared_ptr<DictationAudioStream>;

// Writes a log line from any thread: the line is sent to the main thread, where the debug log lives.
void postDictationLog(const QString &line);

} // namespace tarnwick
