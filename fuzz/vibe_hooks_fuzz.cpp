// The sound cues' marked block in Mistral Vibe's ~/.vibe/hooks.toml (links tarnwick_fuzz_core). Properties: a
// file the edit refuses is left byte for byte; otherwise every line outside the block is kept as it was
// (the text without the block is the input's without it, the last line ended by a line break, CR LF when the
// file's first line ends with one); a second edit changes nothing; turning the cues off leaves exactly that
// text; and when that text is TOML toml++ reads, with no "hooks" of its own, the edited file still reads, with
// every other value as it was. With
// TARNWICK_FUZZ_OUTPUTS set the files are kept, and scripts/check-toml-outputs.py reads them with Python's
// own TOML parser.
// A byte-order mark the file began with is still its first bytes after every edit, and none is added.
#include "FuzzSupport.h"
#include "SoundCueFixture.h"

#include "sounds/VibeSoundCueInstaller.h"

#include <QDir>
#include <QStringDecoder>

#include <toml++/toml.h>

#include <optional>
#include <string>

using namespace tarnwick;

namespace {

std::optional<toml::table> parsed(const QByteArray &bytes) {
    try {
        return toml::parse(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    } catch (const toml::parse_error &) {
        return std::nullopt;
    }
}

QString text(const QString &path) {
    return fuzz::exists(path) ? QString::fromUtf8(fuzz::readFile(path)) : QString();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArray input = fuzz::bytes(data, size);
    const fuzz::SoundCueFixture fixture(QStringLiteral("vibe-hooks"));
    const VibeSoundCueInstaller vibe(fixture.home, fixture.sounds);
    const QString path = vibe.hooksPath();
    fuzz::check(QDir().mkpath(fixture.home + QStringLiteral("/.vibe")), "~/.vibe could not be made");
    fuzz::writeFile(path, input);

    try {
        vibe.apply(fuzz::SoundCueFixture::allOn(SoundTool::vibe));
    } catch (const VibeSoundCueInstaller::Failure &) {
        fuzz::check(fuzz::readFile(path) == input, "a refused file was changed");
        return 0;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString inputText = decoder(input);
    fuzz::check(!decoder.hasError(), "a file that is not UTF-8 text was edited");
    // Appending the block ends the user's last line first, so that line may gain its line break.
    QString userText = VibeSoundCueInstaller::removingBlock(inputText);
    if (!userText.isEmpty() && !userText.endsWith(QLatin1Char('\n'))) {
        // With the file's own line break: CR LF when its first line ends so.
        const qsizetype feed = userText.indexOf(QLatin1Char('\n'));
        userText +=
            feed > 0 && userText.at(feed - 1) == QLatin1Char('\r') ? QStringLiteral("\r\n") : QStringLiteral("\n");
    }

    const QByteArray written = fuzz::readFile(path);
    // For the second TOML parser scripts/fuzz.sh runs over them.
    fuzz::saveOutputs(input, {{"input.toml", input}, {"written.toml", written}, {"user.toml", userText.toUtf8()}});
    fuzz::checkByteOrderMarkKept(input, written, "the edit dropped the file's byte-order mark, or added one");
    const QString installed = QString::fromUtf8(written);
    fuzz::check(installed.contains(QLatin1String(VibeSoundCueInstaller::startLine)), "the block was not written");
    fuzz::check(VibeSoundCueInstaller::removingBlock(installed) == userText,
                "the edit changed a line outside its block");

    // The values of the file without the app's block: a table the old block opened may have held lines
    // that followed it.
    const std::optional<toml::table> before = parsed(userText.toUtf8());
    if (before && !before->contains("hooks")) {
        std::optional<toml::table> after = parsed(written);
        fuzz::check(after.has_value(), "a file toml++ read no longer reads once the block is in");
        fuzz::check(after->contains("hooks") && after->get("hooks")->is_array_of_tables(),
                    "the block's hooks are not an array of tables");
        after->erase("hooks");
        fuzz::check(*after == *before, "the block changed a value outside it");
    }

    vibe.apply(fuzz::SoundCueFixture::allOn(SoundTool::vibe));
    fuzz::check(fuzz::readFile(path) == written, "a second edit changed the file");

    vibe.apply(fuzz::SoundCueFixture::off(SoundTool::vibe));
    if (fuzz::exists(path)) {
        fuzz::checkByteOrderMarkKept(input, fuzz::readFile(path),
                                     "turning the cues off dropped the file's byte-order mark, or added one");
    }
    fuzz::check(text(path) == userText, "turning the cues off did not give back the file without the block");
    return 0;
}
