#include "dictation/DictationSpeechDecoder.h"

#include <QDir>
#include <QFileInfo>

#include <pocketsphinx.h>

#include <optional>
#include <stdexcept>
#include <vector>

namespace tarnwick {

namespace {

struct ModelFiles {
    QString acoustic, language, dictionary;
};

// The files of one model folder: the acoustic model folder named like the folder, "<name>.lm.bin" and
// the first "*.dict" in name order.
std::optional<ModelFiles> filesOf(const QDir &folder) {
    const QString name = folder.dirName();
    ModelFiles files;
    files.acoustic = folder.filePath(name);
    files.language = folder.filePath(name + QStringLiteral(".lm.bin"));
    const QStringList dictionaries = folder.entryList({QStringLiteral("*.dict")}, QDir::Files, QDir::Name);
    if (!QFileInfo(files.acoustic).isDir() || !QFileInfo(files.language).isFile() || dictionaries.isEmpty())
        return std::nullopt;
    files.dictionary = folder.filePath(dictionaries.first());
    return files;
}

QString folderName(const QString &locale) {
    return locale.toLower().replace(QLatin1Char('_'), QLatin1Char('-'));
}

QString bcp47(const QString &folder) {
    const QStringList parts = folder.split(QLatin1Char('-'));
    QStringList result{parts.first().toLower()};
    for (qsizetype index = 1; index < parts.size(); ++index)
        result.append(parts.at(index).size() == 2 ? parts.at(index).toUpper() : parts.at(index));
    return result.join(QLatin1Char('-'));
}

class PocketSphinxDecoder final : public DictationSpeechDecoder {
public:
    PocketSphinxDecoder(const ModelFiles &files, const QStringList &settings) {
        arguments_ = {QByteArrayLiteral("tarnwick"),       QByteArrayLiteral("-hmm"),
                      QFile::encodeName(files.acoustic),   QByteArrayLiteral("-lm"),
                      QFile::encodeName(files.language),   QByteArrayLiteral("-dict"),
                      QFile::encodeName(files.dictionary), QByteArrayLiteral("-logfn"),
                      QByteArrayLiteral("/dev/null")};
        for (const QString &setting : settings)
            arguments_.append(setting.toUtf8());
        // The parser reads from the second entry on, as from a command line; the strings stay alive with the
        // decoder.
        std::vector<char *> argv;
        for (QByteArray &argument : arguments_)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        config_ = cmd_ln_parse_r(nullptr, ps_args(), int32(argv.size() - 1), argv.data(), TRUE);
        if (!config_)
            throw std::runtime_error("the speech model's settings were refused");
        decoder_ = ps_init(config_);
        if (!decoder_) {
            cmd_ln_free_r(config_);
            throw std::runtime_error("the speech model would not load");
        }
    }
    ~PocketSphinxDecoder() override {
        ps_free(decoder_);
        cmd_ln_free_r(config_);
    }
    void startUtterance() override { ps_start_utt(decoder_); }
    void process(const qint16 *samples, qsizetype count) override {
        ps_process_raw(decoder_, samples, std::size_t(count), FALSE, FALSE);
    }
    QString hypothesis() override {
        int score = 0;
        const char *text = ps_get_hyp(decoder_, &score);
        return text ? QString::fromUtf8(text) : QString();
    }
    bool inSpeech() override { return ps_get_in_speech(decoder_) != 0; }
    void endUtterance() override { ps_end_utt(decoder_); }
    QString decodeWhole(const qint16 *samples, qsizetype count) override {
        ps_start_utt(decoder_);
        ps_process_raw(decoder_, samples, std::size_t(count), FALSE, TRUE);
        ps_end_utt(decoder_);
        return hypothesis();
    }

private:
    QList<QByteArray> arguments_;
    cmd_ln_t *config_ = nullptr;
    ps_decoder_t *decoder_ = nullptr;
};

} // namespace

QString DictationSpeechDecoder::decodeWhole(const qint16 *samples, qsizetype count) {
    startUtterance();
    process(samples, count);
    endUtterance();
    return hypothesis();
}

QString PocketSphinxModels::defaultRoot() {
    return QStringLiteral("/usr/share/pocketsphinx/model");
}

QStringList PocketSphinxModels::installedLocales(const QString &root) {
    QStringList result;
    const QDir base(root);
    for (const QString &entry : base.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (filesOf(QDir(base.filePath(entry))))
            result.append(bcp47(entry));
    }
    return result;
}

QStringList PocketSphinxModels::dictationSettings() {
    // Measured with `tarnwick-bench dictation-accuracy` on read speech (five recorded sentences, 71 words) and
    // with `dictation-decode` on synthesised sentences (eight, 91 words). The front end's own settings (its
    // filters, the cepstral mean) come from the acoustic model's feat.params, which the decoder reads and which
    // win over anything set here. The language model's weight, the beams, the voice detection's threshold, the
    // lattice's rescoring and the packaged dictionary (it holds every word of the recordings) stay as they come:
    // no other value did better on both. On speech none of this was chosen on (`dictation-accuracy`'s thirty
    // synthesised sentences at two speeds) these settings do no better than the decoder's own: 250 of 632 words
    // wrong against 234, each recording decoded by fresh decoders.
    return {
        // The rate the model was trained at and the session's resampler delivers.
        QStringLiteral("-samprate"),
        QStringLiteral("16000"),
        // A stretch of speech ends after 0.3 s of silence rather than the decoder's 0.5 s: the final text of a
        // sentence finished just before the key's release is not kept waiting for the silence to run out.
        QStringLiteral("-vad_postspeech"),
        QStringLiteral("30"),
        // No flat-lexicon second pass: it re-decodes the whole stretch when it ends, about 70 ms per second of
        // speech, so a long sentence kept its final text waiting up to half a second after the release, and it
        // got no fewer words wrong. The final text is the best path through the first pass's lattice.
        QStringLiteral("-fwdflat"),
        QStringLiteral("no"),
        // Each frame is scored against the best 8 Gaussians of each codebook rather than 4: 24 of the 71 read
        // words wrong rather than 27 (fresh decoders for each recording), and 32 of the 91 synthesised ones rather
        // than 36, for about a sixth more processor time (a real-time factor near 0.25 on one core).
        QStringLiteral("-topn"),
        QStringLiteral("8"),
    };
}

std::unique_ptr<DictationSpeechDecoder> PocketSphinxModels::load(const QString &locale, const QString &root,
                                                                 const QStringList &overrides) {
    if (overrides.size() % 2 != 0)
        throw std::runtime_error("a decoder setting has no value");
    const auto files = filesOf(QDir(QDir(root).filePath(folderName(locale))));
    if (!files)
        throw std::runtime_error("the speech model for " + locale.toStdString() + " is not installed");
    QStringList settings = dictationSettings();
    for (qsizetype index = 0; index < overrides.size(); index += 2) {
        const qsizetype at = [&] {
            for (qsizetype known = 0; known < settings.size(); known += 2) {
                if (settings.at(known) == overrides.at(index))
                    return known;
            }
            return qsizetype(-1);
        }();
        if (at >= 0) {
            settings[at + 1] = overrides.at(index + 1);
        } else {
            settings.append(overrides.at(index));
            settings.append(overrides.at(index + 1));
        }
    }
    return std::make_unique<PocketSphinxDecoder>(*files, settings);
}

} // namespace tarnwick
