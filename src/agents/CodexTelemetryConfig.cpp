#include "agents/CodexTelemetryConfig.h"

#include "agents/AgentFiles.h"
#include "agents/TomlNumberTexts.h"
#include "agents/TomlValues.h"
#include "platform/AtomicFile.h"
#include "platform/ForeignFileEdit.h"
#include "platform/ForeignFileTexts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace tarnwick {

using platform::AtomicFile;

namespace {

std::string utf8(const QString &text) {
    return text.toStdString();
}

// Creates `path` and any missing parents with exactly `mode`; a folder that exists keeps its permissions. Without
// a mode nothing is made: it only checks that every part of the path that exists is a folder (after links),
// throwing the folder error the making would throw.
void makeFolder(const QString &path, std::optional<mode_t> mode) {
    const QString clean = QDir::cleanPath(path);
    const QFileInfo info(clean);
    if (info.isDir()) {
        return;
    }
    if (info.exists() || info.isSymLink()) {
        throw CodexTelemetryConfig::Error(CodexTelemetryConfig::Error::Kind::folder, clean, qt_error_string(ENOTDIR));
    }
    makeFolder(info.path(), mode);
    if (!mode) {
        return;
    }
    const QByteArray native = QFile::encodeName(clean);
    if (::mkdir(native.constData(), *mode) != 0 && errno != EEXIST) {
        throw CodexTelemetryConfig::Error(CodexTelemetryConfig::Error::Kind::folder, clean, qt_error_string(errno));
    }
    // mkdir applied the umask, which can only have narrowed the mode.
    if (::chmod(native.constData(), *mode) != 0) {
        throw CodexTelemetryConfig::Error(CodexTelemetryConfig::Error::Kind::folder, clean, qt_error_string(errno));
    }
}

// The file's bytes; empty when nothing exists at `path`. Anything there that cannot be read as a regular
// file (a folder, a FIFO, a dangling link, no permission) is a read error; a FIFO never blocks the read.
std::optional<QByteArray> readBytes(const QString &path) {
    if (!AgentFiles::itemExists(path)) {
        return std::nullopt;
    }
    AgentFiles::ReadResult result = AgentFiles::read(path);
    if (result.state == AgentFiles::ReadState::notAFile && result.errorNumber != EISDIR) {
        throw CodexTelemetryConfig::Error(CodexTelemetryConfig::Error::Kind::notAFile, path, QString());
    }
    if (result.state != AgentFiles::ReadState::readable) {
        const int error = result.errorNumber != 0 ? result.errorNumber : ENOENT;
        throw CodexTelemetryConfig::Error(CodexTelemetryConfig::Error::Kind::read, path, qt_error_string(error));
    }
    return std::move(result.bytes);
}

toml::table parseBytes(const QByteArray &bytes, const QString &path) {
    if (!bytes.isValidUtf8()) {
        throw CodexTelemetryConfig::Error(CodexTelemetryConfig::Error::Kind::notText, path, QString());
    }
    try {
        return toml::parse(std::string_view(bytes.constData(), size_t(bytes.size())));
    } catch (const toml::parse_error &error) {
        const toml::source_position begin = error.source().begin;
        throw CodexTelemetryConfig::Error(
            CodexTelemetryConfig::Error::Kind::parse, path,
            QString::fromUtf8(error.description().data(), qsizetype(error.description().size())), int(begin.line),
            int(begin.column));
    }
}

// Keys toml++ writes without quotes may hold only these (TOML 1.0); everything else is quoted.
bool isBareKeyCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

void appendUnicodeEscape(std::string &out, unsigned codePoint) {
    static const char digits[] = "0123456789ABCDEF";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) {
        out += digits[(codePoint >> shift) & 0xF];
    }
}

// Writes a document as toml++'s formatter lays it out: the same order of members, the same headers, blank
// lines, indentation and wrapping of long arrays, and toml++'s own text for every value but the user's numbers.
// Only the keys are written here: the formatter writes a key made of bare-key characters plus a tab, a line
// break or an apostrophe without quotes, and puts a key holding a line break into a literal string, and neither
// reads back as TOML. A number read from the user's file keeps the text it has there (given `numbers`): the
// formatter would print 0.1 as 0.10000000000000001 and 1_000 as 1000.
class DocumentWriter {
public:
    DocumentWriter(toml::format_flags flags, const TomlNumberTexts *numbers)
        : flags_(flags)
        , numbers_(numbers) {}

    std::string write(const toml::table &document) {
        out_.clear();
        indent_ = -1; // the root's members and headers sit at the left margin
        nakedNewline_ = true;
        pendingSeparator_ = false;
        keyPath_.clear();
        if (document.is_inline()) {
            inlineTable(document);
        } else {
            table(document);
        }
        return std::move(out_);
    }

private:
    static constexpr std::size_t wrapColumn = 120;
    static constexpr std::size_t indentColumns = 4;

    bool has(toml::format_flags flag) const { return (flags_ & flag) == flag; }

    void text(std::string_view piece) {
        out_ += piece;
        nakedNewline_ = false;
    }
    void newline(bool force = false) {
        if (!nakedNewline_ || force) {
            out_ += '\n';
            nakedNewline_ = true;
        }
    }
    void indentation() {
        for (int i = 0; i < indent_; ++i) {
            out_ += "    ";
            nakedNewline_ = false;
        }
    }
    void tableSeparator() {
        if (pendingSeparator_) {
            newline(true);
            newline(true);
            pendingSeparator_ = false;
        }
    }
    void assignment() { text(has(toml::format_flags::terse_key_value_pairs) ? "=" : " = "); }

    void scalar(const toml::node &node) {
        if (numbers_ != nullptr) {
            if (const std::optional<std::string_view> own = numbers_->textOf(node)) {
                text(*own);
                return;
            }
        }
        std::ostringstream stream;
        stream << toml::toml_formatter(node, flags_);
        text(stream.str());
    }

    void member(const toml::node &node) {
        if (const toml::table *inner = node.as_table()) {
            inlineTable(*inner);
        } else if (const toml::array *elements = node.as_array()) {
            array(*elements);
        } else {
            scalar(node);
        }
    }

    // How wide `node` would be on one line, as far as it matters for wrapping (counting stops at the limit).
    static std::size_t inlineWidth(const toml::node &node) {
        switch (node.type()) {
        case toml::node_type::table: {
            const toml::table &members = *node.as_table();
            if (members.empty()) {
                return 2; // {}
            }
            std::size_t width = 3; // { }
            for (const auto &[key, value] : members) {
                width += CodexTelemetryConfig::renderKey(key.str()).size() + inlineWidth(value) + 2;
                if (width >= wrapColumn) {
                    break;
                }
            }
            return width;
        }
        case toml::node_type::array: {
            const toml::array &elements = *node.as_array();
            if (elements.empty()) {
                return 2; // []
            }
            std::size_t width = 3; // [ ]
            for (const toml::node &element : elements) {
                width += inlineWidth(element) + 2;
                if (width >= wrapColumn) {
                    break;
                }
            }
            return width;
        }
        case toml::node_type::string:
            return node.as_string()->get().size() + 2;
        case toml::node_type::integer: {
            const std::int64_t value = node.as_integer()->get();
            return std::to_string(value).size();
        }
        case toml::node_type::floating_point: {
            double value = node.as_floating_point()->get();
            if (!std::isfinite(value)) {
                return 3; // nan, inf
            }
            if (value == 0.0) {
                return 3; // 0.0
            }
            std::size_t width = 2; // .0
            if (value < 0.0) {
                width += 1;
                value = -value;
            }
            const double digits = std::log10(value);
            return width + (digits > 0.0 ? std::size_t(digits) : 0) + 1;
        }
        case toml::node_type::boolean:
            return 5;
        case toml::node_type::date:
        case toml::node_type::time:
            return 10;
        case toml::node_type::date_time:
            return 30;
        case toml::node_type::none:
            break;
        }
        return 0;
    }

    void inlineTable(const toml::table &members) {
        if (members.empty()) {
            text("{}");
            return;
        }
        text("{ ");
        bool first = true;
        for (const auto &[key, value] : members) {
            if (!first) {
                text(", ");
            }
            first = false;
            text(CodexTelemetryConfig::renderKey(key.str()));
            assignment();
            member(value);
        }
        text(" }");
    }

    void array(const toml::array &elements) {
        if (elements.empty()) {
            text("[]");
            return;
        }
        const int originalIndent = indent_;
        const bool multiline =
            inlineWidth(elements) + indentColumns * std::size_t(originalIndent < 0 ? 0 : originalIndent) >= wrapColumn;
        text("[");
        if (multiline) {
            if (originalIndent < 0) {
                indent_ = 0;
            }
            if (has(toml::format_flags::indent_array_elements)) {
                ++indent_;
            }
        } else {
            text(" ");
        }
        for (std::size_t i = 0; i < elements.size(); ++i) {
            if (i > 0) {
                text(",");
                if (!multiline) {
                    text(" ");
                }
            }
            if (multiline) {
                newline(true);
                indentation();
            }
            member(elements[i]);
        }
        if (multiline) {
            indent_ = originalIndent;
            newline(true);
            indentation();
        } else {
            text(" ");
        }
        text("]");
    }

    // An array of tables written as [[header]] sections rather than as an inline array.
    static bool isTableArray(const toml::node &node) {
        const toml::array *elements = node.as_array();
        return elements != nullptr && elements->is_array_of_tables() && !(*elements)[0].as_table()->is_inline();
    }
    static bool isSection(const toml::node &node) {
        const toml::table *members = node.as_table();
        return members != nullptr && !members->is_inline();
    }

    void header(std::string_view open, std::string_view close) {
        indentation();
        text(open);
        for (std::size_t i = 0; i < keyPath_.size(); ++i) {
            if (i > 0) {
                text(".");
            }
            text(keyPath_[i]);
        }
        text(close);
        pendingSeparator_ = true;
    }

    void table(const toml::table &members) {
        // Plain values, arrays and inline tables first, as key = value lines.
        for (const auto &[key, value] : members) {
            if (isSection(value) || isTableArray(value)) {
                continue;
            }
            pendingSeparator_ = true;
            newline();
            indentation();
            text(CodexTelemetryConfig::renderKey(key.str()));
            assignment();
            member(value);
        }

        // Then the sub-tables, each under its own header; one that holds nothing but tables needs none.
        for (const auto &[key, value] : members) {
            if (!isSection(value)) {
                continue;
            }
            const toml::table &child = *value.as_table();
            bool holdsValues = false;
            bool holdsTables = false;
            for (const auto &[childKey, childValue] : child) {
                if (isSection(childValue) || isTableArray(childValue)) {
                    holdsTables = true;
                } else {
                    holdsValues = true;
                }
            }
            const bool ownHeader = holdsValues || !holdsTables;
            keyPath_.push_back(CodexTelemetryConfig::renderKey(key.str()));
            if (ownHeader) {
                tableSeparator();
                if (has(toml::format_flags::indent_sub_tables)) {
                    ++indent_;
                }
                header("[", "]");
            }
            table(child);
            keyPath_.pop_back();
            if (ownHeader && has(toml::format_flags::indent_sub_tables)) {
                --indent_;
            }
        }

        // Last the arrays of tables, one [[header]] section per element.
        for (const auto &[key, value] : members) {
            if (!isTableArray(value)) {
                continue;
            }
            if (has(toml::format_flags::indent_sub_tables)) {
                ++indent_;
            }
            keyPath_.push_back(CodexTelemetryConfig::renderKey(key.str()));
            for (const toml::node &element : *value.as_array()) {
                tableSeparator();
                header("[[", "]]");
                table(*element.as_table());
            }
            keyPath_.pop_back();
            if (has(toml::format_flags::indent_sub_tables)) {
                --indent_;
            }
        }
    }

    toml::format_flags flags_;
    const TomlNumberTexts *numbers_;
    std::string out_;
    int indent_ = -1;
    bool nakedNewline_ = true;
    bool pendingSeparator_ = false;
    std::vector<std::string> keyPath_; // the headers' keys, already written as TOML
};

} // namespace

std::string CodexTelemetryConfig::renderKey(std::string_view key) {
    if (!key.empty() && std::all_of(key.begin(), key.end(), isBareKeyCharacter)) {
        return std::string(key);
    }
    // A basic string: it can hold every text, with escapes for what may not appear in it as it is.
    std::string out = "\"";
    for (std::size_t i = 0; i < key.size(); ++i) {
        const auto byte = static_cast<unsigned char>(key[i]);
        switch (byte) {
        case '"':
            out += "\\\"";
            continue;
        case '\\':
            out += "\\\\";
            continue;
        case '\b':
            out += "\\b";
            continue;
        case '\t':
            out += "\\t";
            continue;
        case '\n':
            out += "\\n";
            continue;
        case '\f':
            out += "\\f";
            continue;
        case '\r':
            out += "\\r";
            continue;
        default:
            break;
        }
        if (byte < 0x20 || byte == 0x7F) {
            appendUnicodeEscape(out, byte);
        } else if (byte == 0xC2 && i + 1 < key.size() && static_cast<unsigned char>(key[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(key[i + 1]) <= 0x9F) {
            // U+0080 to U+009F, the other control characters: escaped so that no reader or terminal acts on them.
            appendUnicodeEscape(out, static_cast<unsigned char>(key[i + 1]));
            ++i;
        } else if (byte == 0xE2 && i + 2 < key.size() && static_cast<unsigned char>(key[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(key[i + 2]) == 0xA8 || static_cast<unsigned char>(key[i + 2]) == 0xA9)) {
            // U+2028 and U+2029 end a line for some readers.
            appendUnicodeEscape(out, 0x2000u + static_cast<unsigned char>(key[i + 2]) - 0x80u);
            i += 2;
        } else {
            out += char(byte);
        }
    }
    out += '"';
    return out;
}

CodexTelemetryConfig::Error::Error(Kind kind, QString path, QString reason, int line, int column)
    : kind_(kind)
    , path_(std::move(path))
    , reason_(std::move(reason))
    , line_(line)
    , column_(column)
    , what_(userText().toUtf8()) {}

QString CodexTelemetryConfig::Error::userText() const {
    switch (kind_) {
    case Kind::folder:
        return QStringLiteral("Could not create the folder %1: %2").arg(path_, reason_);
    case Kind::read:
        return QStringLiteral("Could not read %1: %2").arg(path_, reason_);
    case Kind::notText:
        return QStringLiteral("Your Codex configuration (%1) isn't UTF-8 text, so Tarnwick left it alone. Fix the "
                              "file, then try again.")
            .arg(path_);
    case Kind::parse:
        return QStringLiteral("Your Codex configuration (%1) isn't valid TOML (line %2, column %3: %4), so Tarnwick "
                              "left it alone. Fix the file, then try again.")
            .arg(path_)
            .arg(line_)
            .arg(column_)
            .arg(reason_);
    case Kind::render:
        return QStringLiteral("Tarnwick could not write your Codex configuration (%1) so that it reads back with the "
                              "same values, so it left the file alone.")
            .arg(path_);
    case Kind::notAFile:
        return QStringLiteral("%1 is not a regular file, so it was left alone.").arg(path_);
    case Kind::changed:
        return platform::ForeignFileTexts::busy({QStringLiteral("Codex"), QStringLiteral("its configuration"), path_});
    }
    return reason_;
}

CodexTelemetryConfig::CodexTelemetryConfig(QString homeDirectory, QUrl ingestBaseUrl, SaveSource saveSource,
                                           RemoveSource removeSource)
    : homeDirectory_(QDir::cleanPath(std::move(homeDirectory)))
    , ingestBaseUrl_(std::move(ingestBaseUrl))
    , saveSource_(std::move(saveSource))
    , removeSource_(std::move(removeSource)) {}

QString CodexTelemetryConfig::codexFolder() const {
    return homeDirectory_ + QStringLiteral("/.codex");
}

QString CodexTelemetryConfig::configPath() const {
    return codexFolder() + QStringLiteral("/config.toml");
}

std::optional<toml::table> CodexTelemetryConfig::readDocument(const QString &path) {
    const std::optional<QByteArray> bytes = readBytes(path);
    if (!bytes) {
        return std::nullopt;
    }
    return parseBytes(*bytes, path);
}

QByteArray CodexTelemetryConfig::render(const toml::table &document) {
    return renderWith(document, nullptr);
}

QByteArray CodexTelemetryConfig::render(const toml::table &document, const QByteArray &parsedFrom) {
    const TomlNumberTexts numbers(std::string_view(parsedFrom.constData(), size_t(parsedFrom.size())));
    return renderWith(document, &numbers);
}

QByteArray CodexTelemetryConfig::renderWith(const toml::table &document, const TomlNumberTexts *numbers) {
    // The app's flags let the formatter pick literal and multi-line strings, and for some texts its pick
    // does not read back: a literal multi-line string cannot hold ''' (its own delimiter), and a text that
    // begins with a line break loses it in any multi-line form. Such a document is written with escaped
    // one-line strings instead, which always read back exactly.
    QByteArray bytes = renderWith(document, tomlOptions, numbers);
    if (!readsBackAs(bytes, document)) {
        bytes = renderWith(document, safeStringOptions, numbers);
    }
    return bytes;
}

QByteArray CodexTelemetryConfig::renderWith(const toml::table &document, toml::format_flags flags,
                                            const TomlNumberTexts *numbers) {
    QByteArray bytes = QByteArray::fromStdString(DocumentWriter(flags, numbers).write(document));
    // The formatter stops after the last value; a text file ends with a line feed.
    if (!bytes.isEmpty() && !bytes.endsWith('\n')) {
        bytes += '\n';
    }
    return bytes;
}

bool CodexTelemetryConfig::readsBackAs(const QByteArray &text, const toml::table &document) {
    try {
        const toml::table parsed = toml::parse(std::string_view(text.constData(), size_t(text.size())));
        return tomlvalues::sameValues(parsed, document);
    } catch (const toml::parse_error &) {
        return false;
    }
}

QByteArray CodexTelemetryConfig::checkedRender(const toml::table &document, const std::optional<QByteArray> &parsedFrom,
                                               const QString &path) {
    QByteArray bytes = parsedFrom ? render(document, *parsedFrom) : render(document);
    if (!readsBackAs(bytes, document)) {
        throw Error(Error::Kind::render, path, QString());
    }
    return bytes;
}

toml::table CodexTelemetryConfig::exporterTable(const QString &signal, const QString &apiKey) const {
    toml::table headers;
    headers.insert_or_assign("x-api-key", utf8(apiKey));

    toml::table http;
    QString base = ingestBaseUrl_.toString(QUrl::StripTrailingSlash);
    while (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    http.insert_or_assign("endpoint", utf8(base + QStringLiteral("/v1/") + signal));
    http.insert_or_assign("protocol", "json");
    http.insert_or_assign("headers", std::move(headers));

    toml::table exporter;
    exporter.insert_or_assign("otlp-http", std::move(http));
    return exporter;
}

QByteArray CodexTelemetryConfig::renderedWith(const std::optional<QByteArray> &original, const QString &apiKey) const {
    const QString path = configPath();
    toml::table document = original ? parseBytes(*original, path) : toml::table{};

    toml::table otel;
    otel.insert_or_assign("environment", "production");
    otel.insert_or_assign("log_user_prompt", false);
    otel.insert_or_assign("exporter", exporterTable(QStringLiteral("logs"), apiKey));
    otel.insert_or_assign("trace_exporter", "none");
    document.insert_or_assign("otel", std::move(otel));

    return checkedRender(document, original, path);
}

void CodexTelemetryConfig::edit(
    const std::function<std::optional<QByteArray>(const std::optional<QByteArray> &original)> &plan,
    Content content) const {
    using Plan = platform::ForeignFileEdit::Plan;
    const QString path = configPath();
    platform::ForeignFileEdit::Options options;
    options.newFileMode = 0600;
    options.removeWithin = homeDirectory_;
    platform::ForeignFileEdit::Result result;
    try {
        result =
            platform::ForeignFileEdit(path, options).edit([&](const platform::ForeignFileEdit::Version &version, bool) {
                const std::optional<QByteArray> rendered =
                    plan(version.exists ? std::optional<QByteArray>(version.bytes) : std::nullopt);
                // Rendering drops the user's comments and layout: the original is kept once before the first change.
                if (!rendered) {
                    return Plan{};
                }
                Plan written{Plan::Action::write, *rendered, true, false, true};
                written.secret = content == Content::secret;
                return written;
            });
    } catch (const AtomicFile::Error &error) {
        if (error.kind() == AtomicFile::Error::Kind::notAFile) {
            throw Error(Error::Kind::notAFile, path, QString());
        }
        if (error.kind() == AtomicFile::Error::Kind::read) {
            throw Error(Error::Kind::read, path, qt_error_string(error.errorNumber()));
        }
        // The configuration itself is what could not be changed, whichever step beside it failed.
        throw platform::ForeignFileError::naming(error,
                                                 {QStringLiteral("Codex"), QStringLiteral("its configuration"), path});
    }
    if (result.ending == platform::ForeignFileEdit::Ending::busy ||
        result.ending == platform::ForeignFileEdit::Ending::changed) {
        throw Error(Error::Kind::changed, path, result.reason);
    }
}

void CodexTelemetryConfig::checkCodexTelemetryCanBeWritten() const {
    makeFolder(codexFolder(), std::nullopt);
    // A stand-in of a key's shape: the key is one plain string in the document, so the user's values decide
    // whether the document renders, not the key.
    renderedWith(readBytes(configPath()), QStringLiteral("key-to-be-created"));
}

void CodexTelemetryConfig::writeCodexTelemetry(const QString &apiKey) const {
    makeFolder(codexFolder(), 0700);

    edit([&](const std::optional<QByteArray> &original) { return renderedWith(original, apiKey); }, Content::secret);

    if (saveSource_) {
        saveSource_(QStringLiteral("codex"), apiKey);
    }
}

bool CodexTelemetryConfig::codexTracesNeedTurningOff() const {
    try {
        const std::optional<toml::table> document = readDocument(configPath());
        if (!document) {
            return false;
        }
        const toml::table *otel = document->get_as<toml::table>("otel");
        if (otel == nullptr) {
            return false;
        }
        const toml::value<std::string> *traces = otel->get_as<std::string>("trace_exporter");
        return traces == nullptr || traces->get() != "none";
    } catch (const Error &) {
        return false;
    }
}

void CodexTelemetryConfig::removeCodexTelemetry() const {
    bool leftAlone = false; // missing, or someone else's broken file: not ours to touch
    try {
        edit([&](const std::optional<QByteArray> &original) -> std::optional<QByteArray> {
            leftAlone = !original;
            if (!original) {
                return std::nullopt;
            }
            toml::table document = parseBytes(*original, configPath());
            if (!document.contains("otel")) {
                return std::nullopt;
            }
            document.erase("otel");
            return checkedRender(document, original, configPath());
        });
    } catch (const Error &error) {
        if (error.kind() == Error::Kind::changed || error.kind() == Error::Kind::render) {
            throw;
        }
        leftAlone = true;
    }
    if (leftAlone) {
        return;
    }

    if (removeSource_) {
        removeSource_(QStringLiteral("codex"));
    }
}

} // namespace tarnwick
