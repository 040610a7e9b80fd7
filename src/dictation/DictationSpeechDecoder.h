#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

namespace tarnwick {

// A loaded speech decoder that turns 16 kHz mono 16-bit audio into text, one utterance at a time.
// Used by one thread at a time.
class DictationSpeechDecoder {
public:
    virtual ~DictationSpeechDecoder() = default;
    virtual void startUtterance() = 0;
    virtual void process(const qint16 *samples, qsizetype count) = 0;
    // The running hypothesis of the current utterance (may be empty).
    virtual QString hypothesis() = 0;
    // Whether the decoder's voice detection hears speech now.
    virtual bool inSpeech() = 0;
    virtual void endUtterance() = 0;
    // The text of a whole recording decoded at once, as one utterance: the front end then normalises the voice's
    // spectrum over all of it rather than as it goes. Leaves no utterance open.
    virtual QString decodeWhole(const qint16 *samples, qsizetype count);
};

// A decoder kept for the life of the process, used by one session at a time: a session holds `inUse`
// from its first audio to its end, so the next one waits for the last one's finish or cancel.
struct DictationLoadedDecoder {
    std::mutex inUse;
    std::unique_ptr<DictationSpeechDecoder> decoder;
};

// The PocketSphinx models installed under a model root (/usr/share/pocketsphinx/model by default),
// one folder per language ("en-us"), and their decoders.
class PocketSphinxModels {
public:
    static QString defaultRoot();

    // The BCP 47 identifiers of the installed model folders ("en-us" gives "en-US"), in name order. A
    // folder counts when it holds the acoustic model folder, a language model and a dictionary.
    static QStringList installedLocales(const QString &root = defaultRoot());
    // The decoder's settings for dictation, as option and value in turn ("-lw", "6.5", ...): the model's files
    // come on top of these.
    static QStringList dictationSettings();
    // Loads the decoder of `locale` (BCP 47). Blocking; call it off the main thread. Throws
    // std::runtime_error when the model is missing or will not load. `overrides` (option and value in turn)
    // replace or add to the dictation settings, for measuring others.
    static std::unique_ptr<DictationSpeechDecoder> load(const QString &locale, const QString &root = defaultRoot(),
                                                        const QStringList &overrides = {});
};

} // namespace tarnwick
