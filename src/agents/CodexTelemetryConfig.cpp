#include "agents/CodexTelemetryConfig.h"

#include "agents/AgentFiles.h"
#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cmath>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <utility>

namespace tarnwick {

using platform::AtomicFile;

namespace {

std::string utf8(const QString &text) {
    return text.toStdString();
}

// Creates `path` and any missing parents with exactly `mode`; a folder that exists keeps its permissions.
void makeFolder(const QString &path, mode_t mode) {
    const QString clean = QDir::cleanPath(path);
    const QFileInfo info(clean);
    if (info.isDir()) {
        return;
    }
    if (info.exists() || info.isSymLink()) {
        throw CodexTelemetryConfig::Error(CodexTelemetryConfig::Error::Kind::folder, clean, qt_error_string(ENOTDIR));
    }
    makeFolder(info.path(), mode);
    const QByteArray native = QFile::encodeName(clean);
    if (::mkdir(native.constData(), mode) != 0 && errno != EEXIST) {
        throw CodexTelemetryConfig::Error(CodexTelemetryConfig::Error::Kind::folder, clean, qt_error_string(errno));
    }
    // mkdir applied the umask, which can only have narrowed the mode.
    if (::chmod(native.constData(), mode) != 0) {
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

// Whether two documents hold the same values: the same kinds, keys, elements and values, whatever their
// layout. Not-a-number equals itself here, and zero keeps its sign.
bool sameValues(const toml::node &a, const toml::node &b) {
    if (a.type() != b.type()) {
        return false;
    }
    switch (a.type()) {
    case toml::node_type::table: {
        const toml::table &left = *a.as_table();
        const toml::table &right = *b.as_table();
        if (left.size() != right.size()) {
            return false;
        }
        for (const auto &[key, value] : left) {
            const toml::node *other = right.get(key.str());
            if (other == nullptr || !sameValues(value, *other)) {
                return false;
            }
        }
        return true;
    }
    case toml::node_type::array: {
        const toml::array &left = *a.as_array();
        const toml::array &right = *b.as_array();
        if (left.size() != right.size()) {
            return false;
        }
        for (size_t i = 0; i < left.size(); ++i) {
            if (!sameValues(left[i], right[i])) {
                return false;
            }
        }
        return true;
    }
    case toml::node_type::floating_point: {
        const double left = a.as_floating_point()->get();
        const double right = b.as_floating_point()->get();
        if (std::isnan(left) || std::isnan(right)) {
            return std::isnan(left) && std::isnan(right);
        }
        return left == right && std::signbit(left) == std::signbit(right);
    }
    case toml::node_type::string:
        return a.as_string()->get() == b.as_string()->get();
    case toml::node_type::integer:
        return a.as_integer()->get() == b.as_integer()->get();
    case toml::node_type::boolean:
        return a.as_boolean()->get() == b.as_boolean()->get();
    case toml::node_type::date:
        return a.as_date()->get() == b.as_date()->get();
    case toml::node_type::time:
        return a.as_time()->get() == b.as_time()->get();
    case toml::node_type::date_time:
        return a.as_date_time()->get() == b.as_date_time()->get();
    case toml::node_type::none:
        return true;
    }
    return false;
}

} // namespace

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
    // The app's flags let the formatter pick literal and multi-line strings, and for some texts its pick
    // does not read back: a literal multi-line string cannot hold ''' (its own delimiter), and a text that
    // begins with a line break loses it in any multi-line form. Such a document is written with escaped
    // one-line strings instead, which always read back exactly.
    QByteArray bytes = renderWith(document, tomlOptions);
    if (!readsBackAs(bytes, document)) {
        bytes = renderWith(document, safeStringOptions);
    }
    return bytes;
}

QByteArray CodexTelemetryConfig::renderWith(const toml::table &document, toml::format_flags flags) {
    std::ostringstream stream;
    stream << toml::toml_formatter(document, flags);
    QByteArray bytes = QByteArray::fromStdString(stream.str());
    // The formatter stops after the last value; a text file ends with a line feed.
    if (!bytes.isEmpty() && !bytes.endsWith('\n')) {
        bytes += '\n';
    }
    return bytes;
}

bool CodexTelemetryConfig::readsBackAs(const QByteArray &text, const toml::table &document) {
    try {
        const toml::table parsed = toml::parse(std::string_view(text.constData(), size_t(text.size())));
        return sameValues(parsed, document);
    } catch (const toml::parse_error &) {
        return false;
    }
}

QByteArray CodexTelemetryConfig::checkedRender(const toml::table &document, const QString &path) {
    QByteArray bytes = render(document);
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

void CodexTelemetryConfig::writeCodexTelemetry(const QString &apiKey) const {
    makeFolder(codexFolder(), 0700);

    const QString path = configPath();
    const std::optional<QByteArray> original = readBytes(path);
    toml::table document = original ? parseBytes(*original, path) : toml::table{};

    toml::table otel;
    otel.insert_or_assign("environment", "production");
    otel.insert_or_assign("log_user_prompt", false);
    otel.insert_or_assign("exporter", exporterTable(QStringLiteral("logs"), apiKey));
    otel.insert_or_assign("trace_exporter", "none");
    document.insert_or_assign("otel", std::move(otel));

    const QByteArray rendered = checkedRender(document, path);
    // Rendering drops the user's comments and layout: keep the original once before the first change.
    if (original && *original != rendered) {
        AtomicFile::backupOnce(path);
    }
    AtomicFile::Options options;
    options.mode = 0600;
    options.skipWhenEqual = true;
    AtomicFile::write(path, rendered, options);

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
    const QString path = configPath();
    std::optional<QByteArray> original;
    toml::table document;
    try {
        original = readBytes(path);
        if (!original) {
            return;
        }
        document = parseBytes(*original, path);
    } catch (const Error &) {
        return; // someone else's broken file: not ours to touch
    }

    if (document.contains("otel")) {
        document.erase("otel");
        const QByteArray rendered = checkedRender(document, path);
        if (rendered != *original) {
            AtomicFile::backupOnce(path);
        }
        AtomicFile::Options options;
        options.keepMode = true;
        options.skipWhenEqual = true;
        AtomicFile::write(path, rendered, options);
    }

    if (removeSource_) {
        removeSource_(QStringLiteral("codex"));
    }
}

} // namespace tarnwick
