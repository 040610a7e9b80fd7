// The packaged model's decoder with the dictation settings: what they hold, and how loading treats changes to
// them and a model that is not there.
#include "dictation/DictationAudio.h"
#include "dictation/DictationSpeechDecoder.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <vector>

using namespace tarnwick;

namespace {

bool modelInstalled() {
    return PocketSphinxModels::installedLocales().contains(QStringLiteral("en-US"));
}

// The samples of one of Debian's LibriVox test recordings (16 kHz mono 16-bit, a plain 44-byte header); empty when
// pocketsphinx-testdata is not installed.
std::vector<qint16> librivox(const char *id) {
    QFile file(QStringLiteral("/usr/share/pocketsphinx/test/data/librivox/%1.wav").arg(QString::fromLatin1(id)));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    if (bytes.size() <= 44 || bytes.mid(36, 4) != "data")
        return {};
    std::vector<qint16> samples(std::size_t(bytes.size() - 44) / 2);
    std::memcpy(samples.data(), bytes.constData() + 44, samples.size() * 2);
    return samples;
}

} // namespace

TEST(DictationDecoderSettings, AWholeRecordingDecodedAtOnceGivesItsWordsAndLeavesNoUtteranceOpen) {
    const std::vector<qint16> samples = librivox("sense_and_sensibility_01_austen_64kb-0930");
    if (!modelInstalled() || samples.empty())
        GTEST_SKIP() << "the US English model or Debian's test recordings are not installed";
    const auto decoder = PocketSphinxModels::load(QStringLiteral("en-US"));
    const QString said = QStringLiteral("he might even have been made amiable himself");
    EXPECT_EQ(decoder->decodeWhole(samples.data(), qsizetype(samples.size())).simplified(), said);
    // As a stream afterwards, in the pieces a session hands over.
    decoder->startUtterance();
    for (std::size_t from = 0; from < samples.size(); from += 320)
        decoder->process(samples.data() + from, qsizetype(std::min<std::size_t>(320, samples.size() - from)));
    decoder->endUtterance();
    EXPECT_EQ(decoder->hypothesis().simplified(), said);
}

TEST(DictationDecoderSettings, OptionsComeInPairsOnceEachAtTheSessionsRate) {
    const QStringList settings = PocketSphinxModels::dictationSettings();
    ASSERT_FALSE(settings.isEmpty());
    ASSERT_EQ(settings.size() % 2, 0);
    QSet<QString> names;
    for (qsizetype index = 0; index < settings.size(); index += 2) {
        EXPECT_TRUE(settings.at(index).startsWith(QLatin1Char('-'))) << settings.at(index).toStdString();
        EXPECT_FALSE(settings.at(index + 1).startsWith(QLatin1Char('-'))) << settings.at(index + 1).toStdString();
        EXPECT_FALSE(names.contains(settings.at(index))) << settings.at(index).toStdString();
        names.insert(settings.at(index));
    }
    // The decoder's front end runs at the rate the session's resampler delivers.
    const qsizetype rate = settings.indexOf(QStringLiteral("-samprate"));
    ASSERT_GE(rate, 0);
    EXPECT_EQ(settings.at(rate + 1).toDouble(), DictationAudioFormat::analyzer().sampleRate);
}

TEST(DictationDecoderSettings, ChangesReplaceOrAddAndBadOnesAreRefused) {
    if (!modelInstalled())
        GTEST_SKIP() << "the US English model is not installed";
    // A setting given again replaces the dictation one (the decoder's parser refuses a name given twice), and a
    // new one is added.
    EXPECT_NO_THROW(PocketSphinxModels::load(
        QStringLiteral("en-US"), PocketSphinxModels::defaultRoot(),
        {QStringLiteral("-topn"), QStringLiteral("4"), QStringLiteral("-lw"), QStringLiteral("7")}));
    const struct {
        const char *what;
        QStringList overrides;
    } refused[] = {
        {"a name without its value", {QStringLiteral("-lw")}},
        {"a name the decoder does not know", {QStringLiteral("-no_such_setting"), QStringLiteral("1")}},
        {"a value that is not a number", {QStringLiteral("-topn"), QStringLiteral("many")}},
    };
    for (const auto &bad : refused) {
        SCOPED_TRACE(bad.what);
        EXPECT_THROW(
            PocketSphinxModels::load(QStringLiteral("en-US"), PocketSphinxModels::defaultRoot(), bad.overrides),
            std::runtime_error);
    }
}

TEST(DictationDecoderSettings, AMissingModelIsAnError) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    EXPECT_TRUE(PocketSphinxModels::installedLocales(root.path()).isEmpty());
    EXPECT_THROW(PocketSphinxModels::load(QStringLiteral("en-US"), root.path()), std::runtime_error);
}
