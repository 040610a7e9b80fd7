#pragma once

#include "dictation/DictationAudio.h"
#include "dictation/DictationSpeechDecoder.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>

namespace tarnwick {

namespace platform {
class Clock;
}

namespace detail {
struct SessionState;
}

// One push-to-talk utterance turned into text. The pump (a thread of its own) converts the capture's
// buffers to the analyzer's format and feeds them; the executor (another thread) runs the decoder and
// keeps the final and the still-changing parts of the transcript apart; finish ends the analysis within
// a deadline that grows with the audio fed. Made, started, finished or cancelled on the main thread.
class DictationTranscriptionSession {
public:
    // `onText` gets finals followed by the volatile text after every result, on the executor thread.
    DictationTranscriptionSession(QString locale, DictationAudioFormat format,
                                  std::shared_ptr<DictationLoadedDecoder> decoder,
                                  std::function<void(const QString &)> onText, const platform::Clock &clock);
    ~DictationTranscriptionSession();
    DictationTranscriptionSession(const DictationTranscriptionSession &) = delete;
    DictationTranscriptionSession &operator=(const DictationTranscriptionSession &) = delete;

    // Starts the analysis on the capture's stream. Throws std::runtime_error when there is no decoder.
    void start(DictationAudioStreamPtr captured);
    // Ends the analysis after the audio fed and returns the transcript, whitespace-normalized.
    QCoro::Task<QString> finish();
    // Stops everything at once and drops the text.
    QCoro::Task<void> cancel();

    // min(30, 5 + 0.25 × max(0, fed)) seconds.
    static double finishLimit(double fedSeconds);
    // Split at white space, empty pieces dropped, joined by single spaces.
    static QString normalized(const QString &text);
    // How often the deadline looks at the audio fed.
    static constexpr std::chrono::milliseconds deadlinePoll{100};

    double fedSeconds() const;

private:
    const QString locale_;
    const DictationAudioFormat format_;
    std::shared_ptr<DictationLoadedDecoder> decoder_;
    std::function<void(const QString &)> onText_;
    const platform::Clock &clock_;
    std::shared_ptr<detail::SessionState> state_;
};

} // namespace tarnwick
