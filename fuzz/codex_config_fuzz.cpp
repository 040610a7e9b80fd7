// The telemetry edit of Codex's ~/.codex/config.toml (links tarnwick_fuzz_core). Properties, for any input
// toml++ parses: the edit is made (never refused as unrenderable), the written file parses, every member but
// "otel" keeps its value, "otel" is the app's table, and taking the telemetry out again gives back the
// input's values without "otel", each number the user wrote written as it was (1.10 stays 1.10, 1_000 stays
// 1_000). An input toml++ does not parse is refused and left byte for byte. With
// TARNWICK_FUZZ_OUTPUTS set the files are kept, and scripts/check-toml-outputs.py reads them with Python's
// own TOML parser.
// A byte-order mark the file began with is still its first bytes after every edit, and none is added.
#include "FuzzSupport.h"

#include "agents/CodexTelemetryConfig.h"

#include <QDir>
#include <QUrl>

#include <toml++/toml.h>

#include <cctype>
#include <cmath>

using namespace tarnwick;

namespace {

// Same kinds, keys and values, whatever the layout; not-a-number equals itself and zero keeps its sign.
bool same(const toml::node &a, const toml::node &b) {
    if (a.type() != b.type()) {
        return false;
    }
    if (const toml::table *left = a.as_table()) {
        const toml::table &right = *b.as_table();
        if (left->size() != right.size()) {
            return false;
        }
        for (const auto &[key, value] : *left) {
            const toml::node *other = right.get(key.str());
            if (other == nullptr || !same(value, *other)) {
                return false;
            }
        }
        return true;
    }
    if (const toml::array *left = a.as_array()) {
        const toml::array &right = *b.as_array();
        if (left->size() != right.size()) {
            return false;
        }
        for (std::size_t i = 0; i < left->size(); ++i) {
            if (!same((*left)[i], right[i])) {
                return false;
            }
        }
        return true;
    }
    if (const auto *left = a.as_floating_point()) {
        const double x = left->get();
        const double y = b.as_floating_point()->get();
        return std::isnan(x) ? std::isnan(y) : x == y && std::signbit(x) == std::signbit(y);
    }
    if (const auto *left = a.as_string()) {
        return left->get() == b.as_string()->get();
    }
    if (const auto *left = a.as_integer()) {
        return left->get() == b.as_integer()->get();
    }
    if (const auto *left = a.as_boolean()) {
        return left->get() == b.as_boolean()->get();
    }
    if (const auto *left = a.as_date()) {
        return left->get() == b.as_date()->get();
    }
    if (const auto *left = a.as_time()) {
        return left->get() == b.as_time()->get();
    }
    if (const auto *left = a.as_date_time()) {
        return left->get() == b.as_date_time()->get();
    }
    return true;
}

std::optional<toml::table> parse(const QByteArray &bytes) {
    try {
        return toml::parse(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    } catch (const toml::parse_error &) {
        return std::nullopt;
    }
}

// The text a number was written with in `text`, found from where toml++ says the node begins (line and column,
// counted here in characters) to the end of the number's characters; none when that text does not read as the
// node's own value, so that a place counted otherwise than toml++ counts it is passed over rather than judged.
std::optional<QString> numberText(const toml::node &node, const QByteArray &text) {
    const toml::source_position begin = node.source().begin;
    const QList<QByteArray> lines = text.split('\n');
    if (begin.line < 1 || begin.line > std::size_t(lines.size()) || begin.column < 1) {
        return std::nullopt;
    }
    const QString line = QString::fromUtf8(lines.at(qsizetype(begin.line - 1)));
    const QList<uint> characters = line.toUcs4();
    qsizetype at = qsizetype(begin.column - 1);
    QString written;
    for (; at < characters.size(); ++at) {
        const uint c = characters.at(at);
        if (!(c < 0x80 && (std::isalnum(int(c)) || c == '_' || c == '+' || c == '-' || c == '.'))) {
            break;
        }
        written += QChar(char16_t(c));
    }
    const std::optional<toml::table> read = parse("x = " + written.toUtf8());
    if (!read || read->get("x") == nullptr || !same(*read->get("x"), node)) {
        return std::nullopt;
    }
    return written;
}

// Every number of `a` read from `aText` that is written in `bText` where `b` holds it is written as it was.
bool sameNumberTexts(const toml::node &a, const QByteArray &aText, const toml::node &b, const QByteArray &bText) {
    if (const toml::table *left = a.as_table()) {
        for (const auto &[key, value] : *left) {
            const toml::node *other = b.as_table()->get(key.str());
            if (other != nullptr && !sameNumberTexts(value, aText, *other, bText)) {
                return false;
            }
        }
        return true;
    }
    if (const toml::array *left = a.as_array()) {
        for (std::size_t i = 0; i < left->size() && i < b.as_array()->size(); ++i) {
            if (!sameNumberTexts((*left)[i], aText, (*b.as_array())[i], bText)) {
                return false;
            }
        }
        return true;
    }
    if (!a.is_integer() && !a.is_floating_point()) {
        return true;
    }
    const std::optional<QString> was = numberText(a, aText);
    const std::optional<QString> is = numberText(b, bText);
    return !was || !is || *was == *is;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArray input = fuzz::bytes(data, size);
    const QString home = fuzz::freshFolder(QStringLiteral("codex-config"));
    fuzz::check(QDir().mkpath(home + QStringLiteral("/.codex")), "~/.codex could not be made");
    const CodexTelemetryConfig config(
        home, QUrl(QStringLiteral("https://ingest.tarnwick.app")), [](const QString &, const QString &) {},
        [](const QString &) {});
    fuzz::writeFile(config.configPath(), input);

    std::optional<toml::table> before = parse(fuzz::withoutByteOrderMark(input));
    if (!before) {
        try {
            config.writeCodexTelemetry(QStringLiteral("tw_fuzz0123456789"));
            fuzz::check(false, "a file toml++ does not parse was edited");
        } catch (const CodexTelemetryConfig::Error &) {
            fuzz::check(fuzz::readFile(config.configPath()) == input, "a refused file was changed");
        }
        return 0;
    }
    before->erase("otel");

    try {
        config.writeCodexTelemetry(QStringLiteral("tw_fuzz0123456789"));
    } catch (const CodexTelemetryConfig::Error &error) {
        fuzz::check(false, error.what());
    }
    const QByteArray written = fuzz::readFile(config.configPath());
    fuzz::checkByteOrderMarkKept(input, written, "the edit dropped the file's byte-order mark, or added one");
    std::optional<toml::table> after = parse(written);
    fuzz::check(after.has_value(), "the edited file does not parse");
    fuzz::check(after->get_as<toml::table>("otel") != nullptr, "the edited file has no [otel] table");
    after->erase("otel");
    fuzz::check(same(*after, *before), "the edit changed a member other than otel");
    fuzz::check(sameNumberTexts(*before, fuzz::withoutByteOrderMark(input), *after, written),
                "the edit changed how a number the user wrote is written");

    config.removeCodexTelemetry();
    const QByteArray removedBytes = fuzz::readFile(config.configPath());
    fuzz::checkByteOrderMarkKept(input, removedBytes,
                                 "taking the telemetry out dropped the file's byte-order mark, or added one");
    // For the second TOML parser scripts/fuzz.sh runs over them.
    fuzz::saveOutputs(input, {{"input.toml", input}, {"written.toml", written}, {"removed.toml", removedBytes}});
    const std::optional<toml::table> removed = parse(removedBytes);
    fuzz::check(removed.has_value(), "the file does not parse once the telemetry is taken out");
    fuzz::check(same(*removed, *before), "taking the telemetry out does not give back the input's values");
    return 0;
}
