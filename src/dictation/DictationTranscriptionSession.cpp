/*
 * Turns one recording's audio into text on two detached threads: one converts captured buffers and
 * pushes them into a second stream, the other decodes that stream and reports the text as it
 * changes. Both threads, and the waits in finish and cancel, share a SessionState through shared
 * pointers, so it outlives the session object if need be. start comes first; finish and cancel
 * return at once on a session that isn't started. finish lets both streams run dry within a time
 * limit and keeps the text, while cancel cuts them off and discards it.
 */
#include "dictation/DictationTranscriptionSession.h"

#include "dictation/DictationAudioConverter.h"
#include "platform/Clock.h"

#include <QCoroFuture>
#include <QRegularExpression>
#include <QtConcurrent>

#include <atomic>
#include <condition_variable>
#include <stdexcept>
#include <thread>

namespace tarnwick {

namespace detail {

// What the session, its pump, its executor and its finish share; every field under `mutex`.
struct SessionState {
    std::mutex mutex;
    std::condition_variable changed;
    QString finals;
    QString volatileText;
    // Seconds of captured audio taken by the pump, counted before conversion; finish derives its
    // time limit from this.
    double fed = 0;
    bool started = false;
    bool pumpDone = false;
    bool decodeDone = false;
    bool dropResults = false;
    std::atomic<bool> cancelPump = false;
    DictationAudioStreamPtr captured;
    DictationAudioStreamPtr input;

    // The flag changes under the mutex so that a waiter which has just found it false can't miss
    // the wake-up.
    void markDone(bool &flag) {
        {
            std::lock_guard lock(mutex);
            flag = true;
        }
        changed.notify_all();
    }
    // Stops the pump and the decoder where they are; nothing more is reported.
    void cutOff() {
        // Set before the streams are interrupted, so a pump that wakes from its read sees the flag
        // and skips the flush.
        cancelPump = true;
        {
            std::lock_guard lock(mutex);
            dropResults = true;
        }
        if (captured)
            captured->interrupt();
        // Needs a session that has been started, since input is null until then; the destructor,
        // finish and cancel check `started` first.
        input->finish();
        input->interrupt();
    }
};

} // namespace detail

namespace {

void pump(std::shared_ptr<detail::SessionState> state, DictationAudioFormat format) {
    DictationAudioConverter converter(format);
    bool ended = false;
    while (!state->cancelPump) {
        auto buffer = state->captured->next();
        if (!buffer) {
            ended = true;
            break;
        }
        {
            std::lock_guard lock(state->mutex);
            state->fed += buffer->seconds();
        }
        if (auto converted = converter.convert(*buffer))
            state->input->push(std::move(*converted));
    }
    // What the converter still holds belongs to the transcript only when the capture ran to its
    // end; after a cancel it is dropped.
    if (ended && !state->cancelPump) {
        if (auto rest = converter.flush())
            state->input->push(std::move(*rest));
    }
    state->input->finish();
    state->markDone(state->pumpDone);
}

void decode(std::shared_ptr<detail::SessionState> state, std::shared_ptr<DictationLoadedDecoder> loaded,
            std::function<void(const QString &)> onText) {
    // One session at a time on the process's decoder: the next one waits here for the last one's end.
    std::lock_guard inUse(loaded->inUse);
    DictationSpeechDecoder &decoder = *loaded->decoder;
    const auto report = [&](const QString &hypothesis, bool isFinal) {
        // The leading space keeps stretches of speech apart when they are appended: finals " open
        // file" plus volatile " now" gives " open file now", and normalized later strips the first
        // space. An empty hypothesis adds nothing.
        const QString text = hypothesis.isEmpty() ? QString() : QStringLiteral(" ") + hypothesis;
        QString whole;
        {
            std::lock_guard lock(state->mutex);
            // Checked under the mutex that cutOff takes, so the text stands still once cutOff has
            // returned and finish can read it after a time-out.
            if (state->dropResults)
                return;
            if (isFinal) {
                state->finals += text;
                state->volatileText.clear();
            } else {
                state->volatileText = text;
            }
            whole = state->finals + state->volatileText;
        }
        // Called with the mutex released, so the callback may use fedSeconds, which locks it. A
        // call already past the check above can still be running after cutOff returns.
        onText(whole);
    };
    decoder.startUtterance();
    QString last;
    bool heardSpeech = false;
    bool cut = false;
    while (true) {
        auto buffer = state->input->next();
        if (!buffer) {
            std::lock_guard lock(state->mutex);
            cut = state->dropResults;
            break;
        }
        decoder.process(buffer->shorts(), buffer->frames);
        const QString hypothesis = decoder.hypothesis();
        const bool speaking = decoder.inSpeech();
        if (hypothesis != last) {
            last = hypothesis;
            report(hypothesis, false);
        }
        if (heardSpeech && !speaking) {
            // The end of one stretch of speech: its text is final; the next starts afresh.
            decoder.endUtterance();
            report(decoder.hypothesis(), true);
            decoder.startUtterance();
            // Without this, a new stretch that opens with the same words as the previous one would
            // not be reported as volatile text.
            last.clear();
        }
        heardSpeech = speaking;
    }
    // Runs after a cut too: the decoder is shared by later sessions, which begin with
    // startUtterance and need the previous utterance closed.
    decoder.endUtterance();
    if (!cut)
        report(decoder.hypothesis(), true);
    state->markDone(state->decodeDone);
}

} // namespace

DictationTranscriptionSession::DictationTranscriptionSession(QString locale, DictationAudioFormat format,
                                                             std::shared_ptr<DictationLoadedDecoder> decoder,
                                                             std::function<void(const QString &)> onText,
                                                             const platform::Clock &clock)
    : locale_(std::move(locale))
    , format_(format)
    , decoder_(std::move(decoder))
    , onText_(std::move(onText))
    , clock_(clock)
    , state_(std::make_shared<detail::SessionState>()) {}

DictationTranscriptionSession::~DictationTranscriptionSession() {
    // A session dropped while running stops its threads; they hold the shared state, not the session.
    std::unique_lock lock(state_->mutex);
    // cutOff locks the same non-recursive mutex, hence the unlock before it. The threads are not
    // joined here.
    if (state_->started && !(state_->pumpDone && state_->decodeDone)) {
        lock.unlock();
        state_->cutOff();
    }
}

// With no audio the limit is 5 seconds, 20 seconds of audio give 10, and from 100 seconds on it
// stays at 30.
double DictationTranscriptionSession::finishLimit(double fedSeconds) {
    return std::min(30.0, 5 + 0.25 * std::max(0.0, fedSeconds));
}

QString DictationTranscriptionSession::normalized(const QString &text) {
    static const QRegularExpression space(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    return text.split(space, Qt::SkipEmptyParts).join(QLatin1Char(' '));
}

double DictationTranscriptionSession::fedSeconds() const {
    std::lock_guard lock(state_->mutex);
    return state_->fed;
}

void DictationTranscriptionSession::start(DictationAudioStreamPtr captured) {
    // Checked before any state changes, so after this throw the session still counts as not
    // started and finish returns an empty string.
    if (!decoder_ || !decoder_->decoder)
        throw std::runtime_error("no speech model is loaded");
    state_->captured = std::move(captured);
    state_->input = std::make_shared<DictationAudioStream>();
    {
        std::lock_guard lock(state_->mutex);
        state_->started = true;
    }
    // The threads get their own copies of the shared pointers and the callback, so whatever onText
    // captures must tolerate a call after the session is gone.
    std::thread(decode, state_, decoder_, onText_).detach();
    std::thread(pump, state_, format_).detach();
}

// Does not end the captured stream itself: its supplier must, or the pump keeps reading until the
// limit expires. After the await only the local `state` is used, not the session's members.
QCoro::Task<QString> DictationTranscriptionSession::finish() {
    auto state = state_;
    {
        std::lock_guard lock(state->mutex);
        if (!state->started)
            co_return QString();
    }
    const platform::Clock *clock = &clock_;
    // Made before the await: a temporary inside a co_await expression is not safe with GCC 12.
    QFuture<bool> drained = QtConcurrent::run([state, clock] {
        const auto began = clock->bootTime();
        std::unique_lock lock(state->mutex);
        const auto expired = [&] {
            const double elapsed = std::chrono::duration<double>(clock->bootTime() - began).count();
            // Recomputed on each check, because `fed` can still grow while the pump works through
            // queued audio.
            return elapsed >= finishLimit(state->fed);
        };
        while (!state->pumpDone) {
            if (expired())
                return false;
            state->changed.wait_for(lock, deadlinePoll);
        }
        lock.unlock();
        state->input->finish();
        lock.lock();
        while (!state->decodeDone) {
            if (expired())
                return false;
            state->changed.wait_for(lock, deadlinePoll);
        }
        return true;
    });
    const bool inTime = co_await drained;
    if (!inTime) {
        // Freezes the transcript before it is read below; finals and the last volatile text are
        // both kept.
        state->cutOff();
        postDictationLog(QStringLiteral("Dictation: last words timed out, kept what was heard"));
    }
    std::lock_guard lock(state->mutex);
    // A second finish now returns an empty string, and the destructor leaves the threads alone.
    state->started = false;
    co_return normalized(state->finals + state->volatileText);
}

QCoro::Task<void> DictationTranscriptionSession::cancel() {
    auto state = state_;
    {
        std::lock_guard lock(state->mutex);
        if (!state->started)
            co_return;
    }
    state->cutOff();
    QFuture<void> ended = QtConcurrent::run([state] {
        // A decoder stuck in its work is left behind after this bound; it drops whatever it finds.
        std::unique_lock lock(state->mutex);
        state->changed.wait_for(lock, std::chrono::seconds(30), [&] { return state->pumpDone && state->decodeDone; });
    });
    co_await ended;
    std::lock_guard lock(state->mutex);
    state->started = false;
    // Cleared only after the wait; a decoder that outlasts it can't refill the text, since cutOff
    // has set dropResults.
    state->finals.clear();
    state->volatileText.clear();
}

} // namespace tarnwick
