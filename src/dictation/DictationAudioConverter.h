#pragma once

#include "dictation/DictationAudio.h"

#include <cstdint>
#include <optional>

struct soxr;

namespace tarnwick {

// Turns capture buffers into the analyzer's format (16 kHz mono 16-bit) with libsoxr. One converter
// per source format: it is made when the format changes and reused while it stays, so the resampler's
// state carries over from buffer to buffer. Used by one pump run, on one thread.
class DictationAudioConverter {
public:
    explicit DictationAudioConverter(DictationAudioFormat target = DictationAudioFormat::analyzer());
    ~DictationAudioConverter();
    DictationAudioConverter(const DictationAudioConverter &) = delete;
    DictationAudioConverter &operator=(const DictationAudioConverter &) = delete;

    // The buffer in `target` format, or none: for an empty buffer, one that cannot be converted, one
    // whose output capacity is not a finite count that fits 32 bits (a sample rate of 0 among them), or
    // an output that is empty so far. A buffer already in `target` format is returned as is.
    std::optional<DictationAudioBuffer> convert(const DictationAudioBuffer &buffer);
    // What the resampler still holds at the end of the input; none when nothing.
    std::optional<DictationAudioBuffer> flush();

    // max(1, ceil(frames × target rate / source rate)), or none when that is not a finite count that
    // fits an unsigned 32-bit number.
    static std::optional<std::uint32_t> outputCapacity(qsizetype frames, double sourceRate, double targetRate);

    // How many converters were made so far (a new one per change of source format).
    int convertersMade() const { return made_; }

private:
    std::optional<DictationAudioBuffer> run(const float *input, std::size_t frames, std::uint32_t capacity);

    DictationAudioFormat target_;
    soxr *converter_ = nullptr;
    std::optional<DictationAudioFormat> source_;
    int made_ = 0;
};

} // namespace tarnwick
