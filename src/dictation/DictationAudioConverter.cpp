#include "dictation/DictationAudioConverter.h"

#include <soxr.h>

#include <cmath>
#include <limits>

namespace tarnwick {

DictationAudioConverter::DictationAudioConverter(DictationAudioFormat target)
    : target_(target) {}

DictationAudioConverter::~DictationAudioConverter() {
    if (converter_)
        soxr_delete(converter_);
}

std::optional<std::uint32_t> DictationAudioConverter::outputCapacity(qsizetype frames, double sourceRate,
                                                                     double targetRate) {
    const double wanted = std::ceil(double(frames) * targetRate / sourceRate);
    if (!std::isfinite(wanted) || wanted > double(std::numeric_limits<std::uint32_t>::max()))
        return std::nullopt;
    return std::uint32_t(std::max(1.0, wanted));
}

std::optional<DictationAudioBuffer> DictationAudioConverter::convert(const DictationAudioBuffer &buffer) {
    if (buffer.frames <= 0)
        return std::nullopt;
    if (buffer.format == target_)
        return buffer;
    const auto capacity = outputCapacity(buffer.frames, buffer.format.sampleRate, target_.sampleRate);
    if (!capacity)
        return std::nullopt;
    // The resampler takes mono float; other capture formats are downmixed first.
    const DictationAudioBuffer mono = downmixToMono(buffer);
    if (mono.format.sample != DictationAudioFormat::Sample::float32 || mono.format.channels != 1 ||
        mono.data.size() < mono.frames * qsizetype(sizeof(float)))
        return std::nullopt;
    if (!source_ || *source_ != buffer.format) {
        if (converter_)
            soxr_delete(converter_);
        converter_ = nullptr;
        source_ = buffer.format;
        ++made_;
        // No dither on the way to 16-bit: the resampler's own is seeded afresh in every run, so the same
        // recording reached the decoder a little different each time and came out as different words now and
        // then. At 16 bits the rounding it hides lies far below any microphone's noise.
        soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_INT16_I);
        io.flags |= SOXR_NO_DITHER;
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_MQ, 0);
        soxr_error_t error = nullptr;
        converter_ = soxr_create(buffer.format.sampleRate, target_.sampleRate, 1, &error, &io, &quality, nullptr);
        if (error) {
            converter_ = nullptr;
            source_.reset(); // the next buffer tries again
            return std::nullopt;
        }
    }
    return run(mono.floats(), std::size_t(mono.frames), *capacity);
}

std::optional<DictationAudioBuffer> DictationAudioConverter::flush() {
    if (!converter_ || !source_)
        return std::nullopt;
    const auto capacity = outputCapacity(qsizetype(source_->sampleRate), source_->sampleRate, target_.sampleRate);
    if (!capacity)
        return std::nullopt;
    return run(nullptr, 0, *capacity);
}

std::optional<DictationAudioBuffer> DictationAudioConverter::run(const float *input, std::size_t frames,
                                                                 std::uint32_t capacity) {
    QByteArray out(qsizetype(capacity) * qsizetype(sizeof(qint16)), Qt::Uninitialized);
    std::size_t produced = 0;
    const soxr_error_t error =
        soxr_process(converter_, input, frames, nullptr, out.data(), std::size_t(capacity), &produced);
    if (error || produced == 0)
        return std::nullopt;
    out.truncate(qsizetype(produced) * qsizetype(sizeof(qint16)));
    return DictationAudioBuffer{target_, qsizetype(produced), out};
}

} // namespace tarnwick
