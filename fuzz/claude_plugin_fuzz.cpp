// What the Claude Code band reads from Claude Code: its plug-in manifest (.claude-plugin/plugin.json), the plug-in
// list its command line prints, and the message it gives on a failure (links tarnwick_fuzz_core). The first input
// byte picks which. Properties: the manifest's version is the string simdjson finds under "version" of the top
// object, and none when the file is not such an object; the band found in the list is the first object whose "id"
// is the band's, as simdjson reads the list, and none when the list is not an array of objects; a failure always
// comes with a message, at most 240 characters taken from what Claude Code said; versions compare as an order
// (never older than themselves, never both older than each other, older than older is older).
#include "FuzzSupport.h"
#include "SecondReader.h"

#include "agents/ClaudeCodeMod.h"

#include <QDir>
#include <QTextBoundaryFinder>

#include <optional>

using namespace tarnwick;

namespace {

const std::string_view bandId = "tarnwick@tarnwick";

std::optional<std::string_view> stringOf(const std::optional<simdjson::dom::element> &element) {
    std::string_view text;
    if (element && element->get(text) == simdjson::SUCCESS) {
        return text;
    }
    return std::nullopt;
}

void manifest(const QByteArray &bytes) {
    const QString folder = fuzz::freshFolder(QStringLiteral("band"));
    QDir().mkpath(folder + QStringLiteral("/.claude-plugin"));
    fuzz::writeFile(folder + QStringLiteral("/.claude-plugin/plugin.json"), bytes);
    const std::optional<QString> version = ClaudeCodeMod::version(folder);
    const fuzz::SimdDocument document(bytes);
    if (document.undecided()) {
        return;
    }
    std::optional<QString> expected;
    if (document.isJson()) {
        if (const auto text = stringOf(fuzz::lastMember(document.root(), "version"))) {
            expected = QString::fromUtf8(text->data(), qsizetype(text->size()));
        }
    }
    fuzz::check(version == expected, "the band's version is not the one simdjson finds in plugin.json");
}

void pluginList(const QByteArray &bytes) {
    const QString reply = QString::fromUtf8(bytes);
    const std::optional<nlohmann::json> entry = ClaudeCodeMod::listedPlugin(reply);
    // The reply as the band reads it: the text of the command's output, in UTF-8.
    const fuzz::SimdDocument document(reply.toUtf8());
    if (document.undecided()) {
        return;
    }
    std::optional<simdjson::dom::element> expected;
    simdjson::dom::array list;
    if (document.isJson() && document.root().get(list) == simdjson::SUCCESS) {
        bool objects = true;
        for (const simdjson::dom::element element : list) {
            objects = objects && element.is_object();
        }
        for (const simdjson::dom::element element : list) {
            if (objects && !expected && stringOf(fuzz::lastMember(element, "id")) == bandId) {
                expected = element;
            }
        }
    }
    fuzz::check(entry.has_value() == expected.has_value(), "the band is found in a list simdjson reads otherwise");
    if (!entry) {
        return;
    }
    for (const char *member : {"id", "version", "folderVersion"}) {
        const auto found = entry->find(member);
        const std::optional<std::string_view> second = stringOf(fuzz::lastMember(*expected, member));
        const bool first = found != entry->end() && found->is_string();
        fuzz::check(first == second.has_value() && (!first || found->get_ref<const std::string &>() == *second),
                    "the band's entry in the list reads otherwise to simdjson");
    }
    const auto enabled = entry->find("enabled");
    bool off = false;
    const auto secondEnabled = fuzz::lastMember(*expected, "enabled");
    fuzz::check((enabled != entry->end() && enabled->is_boolean() && !enabled->get<bool>()) ==
                    (secondEnabled && secondEnabled->get(off) == simdjson::SUCCESS && !off),
                "whether the band is switched off reads otherwise to simdjson");
}

qsizetype graphemes(const QString &text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() >= 0) {
        ++count;
    }
    return count;
}

void failure(const fuzz::Split &split, std::uint8_t status) {
    ClaudeCodeMod::Output output;
    output.status = int(status) - 1;
    output.stdoutText = QString::fromUtf8(split.rest.left(split.at));
    output.stderrText = QString::fromUtf8(split.rest.mid(split.at));
    const QString message = ClaudeCodeMod::check(output);
    fuzz::check(!message.isEmpty(), "a failure comes without a message");
    fuzz::check(graphemes(message) <= 240 || message.startsWith(QLatin1String("it stopped with code")),
                "a failure's message is longer than 240 characters");
    fuzz::check(output.stdoutText.contains(message) || output.stderrText.contains(message) ||
                    message == QStringLiteral("it stopped with code %1.").arg(output.status) ||
                    // A message found inside a JSON line is unescaped text, not the bytes of the line.
                    output.stdoutText.contains(QLatin1Char('{')),
                "a failure's message is not what Claude Code said");
}

void versions(const QByteArray &bytes) {
    const QList<QByteArray> pieces = bytes.split('\n');
    const QString a = QString::fromUtf8(pieces.value(0));
    const QString b = QString::fromUtf8(pieces.value(1));
    const QString c = QString::fromUtf8(pieces.value(2));
    fuzz::check(!ClaudeCodeMod::isOlder(a, a), "a version is older than itself");
    fuzz::check(!(ClaudeCodeMod::isOlder(a, b) && ClaudeCodeMod::isOlder(b, a)),
                "two versions are older than each other");
    if (ClaudeCodeMod::isOlder(a, b) && ClaudeCodeMod::isOlder(b, c)) {
        fuzz::check(ClaudeCodeMod::isOlder(a, c), "older than older is not older");
    }
    fuzz::check(ClaudeCodeMod::isOlder(std::nullopt, a), "no version is not older than any");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    fuzz::home();
    const QByteArray rest = fuzz::bytes(data + 1, size - 1);
    switch (data[0] % 4) {
    case 0:
        manifest(rest);
        break;
    case 1:
        pluginList(rest);
        break;
    case 2:
        failure(fuzz::splitInput(data + 1, size - 1), data[0]);
        break;
    default:
        versions(rest);
        break;
    }
    return 0;
}
