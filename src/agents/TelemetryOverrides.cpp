/*
 * Finds settings outside the app's own telemetry configuration that can change where an agent's
 * telemetry goes, and reads back the endpoint and key that Claude Code and Codex are configured
 * with. The JSON files and the output of systemctl are each flattened into an Environment map,
 * which is compared with the telemetryEnvironment_ given at construction. The queries of the
 * systemd user session are coroutines that share one runner, while the file readers finish before
 * they return. A source that cannot be read counts as holding nothing, so a caller cannot tell a
 * failed query from an unset variable.
 */
#include "agents/TelemetryOverrides.h"

#include "agents/AgentFiles.h"
#include "agents/ConfigService.h"

#include "agents/CodexTelemetryConfig.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <utility>

namespace tarnwick {

namespace {

// A JSON document from a small file; a discarded value when the file is missing, unreadable, not a regular
// file (a FIFO is never waited on) or not JSON.
nlohmann::json readJson(const QString &path) {
    // Callers need no separate error path: a discarded value answers false to is_object(), the
    // test each of them makes before looking up a key.
    const AgentFiles::ReadResult file = AgentFiles::read(path);
    if (file.state != AgentFiles::ReadState::readable) {
        return nlohmann::json(nlohmann::json::value_t::discarded);
    }
    std::optional<nlohmann::json> value = AgentFiles::parseJson(file.bytes);
    return value ? std::move(*value) : nlohmann::json(nlohmann::json::value_t::discarded);
}

// Keeps an unset variable (nothing) apart from one set to an empty text; the comparisons below
// rely on that difference.
std::optional<QString> member(const TelemetryOverrides::Environment &env, const QString &name) {
    const auto found = env.find(name);
    if (found == env.end()) {
        return std::nullopt;
    }
    return found->second;
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The inside of a $'...' text with its C escapes undone, as UTF-8 bytes.
QByteArray unescapeDollarQuoted(const QByteArray &text) {
    // Works on bytes, since \x and octal escapes can each give one byte of a longer UTF-8
    // sequence. The result may therefore be invalid UTF-8, which parseSessionEnvironment() checks
    // afterwards.
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        // A backslash that ends the text has nothing to escape and is kept.
        if (c != '\\' || i + 1 >= text.size()) {
            out += c;
            continue;
        }
        const char e = text.at(++i);
        switch (e) {
        case 'a':
            out += '\a';
            break;
        case 'b':
            out += '\b';
            break;
        case 'e':
        case 'E':
            out += '\x1b';
            break;
        case 'f':
            out += '\f';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'v':
            out += '\v';
            break;
        case 'x': {
            QByteArray digits;
            // Takes at most two digits, so \x414 gives "A" followed by a plain 4. With no digit at
            // all, the backslash and the x stay as written.
            while (digits.size() < 2 && i + 1 < text.size() && isHexDigit(text.at(i + 1))) {
                digits += text.at(++i);
            }
            if (digits.isEmpty()) {
                out += "\\x";
            } else {
                out += char(digits.toInt(nullptr, 16));
            }
            break;
        }
        case 'u':
        case 'U': {
            const int length = e == 'u' ? 4 : 8;
            QByteArray digits;
            while (digits.size() < length && i + 1 < text.size() && isHexDigit(text.at(i + 1))) {
                digits += text.at(++i);
            }
            bool ok = false;
            const uint code = digits.toUInt(&ok, 16);
            if (!ok || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
                out += '\\';
                out += e;
                out += digits;
            } else {
                const char32_t character = char32_t(code);
                out += QString::fromUcs4(&character, 1).toUtf8();
            }
            break;
        }
        default:
            if (e >= '0' && e <= '7') {
                int value = e - '0';
                // The first digit is already in value, so at most two more follow: \101 goes 1, 8,
                // 65, which is "A".
                for (int n = 0; n < 2 && i + 1 < text.size() && text.at(i + 1) >= '0' && text.at(i + 1) <= '7'; ++n) {
                    value = value * 8 + (text.at(++i) - '0');
                }
                // Three octal digits can exceed a byte; \777 is 511 and is cut to 255.
                out += char(value & 0xFF);
            } else {
                out += e; // \\ \' \" \? and anything else stand for themselves
            }
            break;
        }
    }
    return out;
}

} // namespace

TelemetryOverrides::TelemetryOverrides(QString homeDirectory, Environment telemetryEnvironment, QObject *parent)
    : TelemetryOverrides(std::move(homeDirectory), std::move(telemetryEnvironment), Options{}, parent) {}

TelemetryOverrides::TelemetryOverrides(QString homeDirectory, Environment telemetryEnvironment, Options options,
                                       QObject *parent)
    : QObject(parent)
    , homeDirectory_(QDir::cleanPath(std::move(homeDirectory)))
    , telemetryEnvironment_(std::move(telemetryEnvironment))
    , options_(std::move(options)) {}

TelemetryOverrides::~TelemetryOverrides() = default;

QString TelemetryOverrides::defaultManagedSettingsPath() {
    return QStringLiteral("/etc/claude-code/managed-settings.json");
}

QStringList TelemetryOverrides::launchdNames() {
    return {QStringLiteral("DISABLE_TELEMETRY"),
            QStringLiteral("CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC"),
            QStringLiteral("CLAUDE_CODE_ENABLE_TELEMETRY"),
            QStringLiteral("OTEL_METRICS_EXPORTER"),
            QStringLiteral("OTEL_LOGS_EXPORTER"),
            QStringLiteral("OTEL_EXPORTER_OTLP_ENDPOINT")};
}

void TelemetryOverrides::stop() {
    runner_.stop();
}

// Shares ConfigService's flattening, so both classes read an "env" object by the same rules.
TelemetryOverrides::Environment TelemetryOverrides::flatEnvironment(const nlohmann::json &object) {
    return ConfigService::flatEnvironment(object);
}

// The two switches that turn telemetry off count whatever their value, and the traces exporter
// never does. Any other OTEL_ variable, and CLAUDE_CODE_ENABLE_TELEMETRY, counts when the app sets
// no value for it or when env holds a different one.
bool TelemetryOverrides::isTelemetryOverride(const QString &key, const Environment &env) const {
    if (key == QLatin1String("DISABLE_TELEMETRY") || key == QLatin1String("CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC")) {
        return true;
    }
    if (key == QLatin1String("OTEL_TRACES_EXPORTER")) {
        return false;
    }
    if (key.startsWith(QLatin1String("OTEL_")) || key == QLatin1String("CLAUDE_CODE_ENABLE_TELEMETRY")) {
        const std::optional<QString> ours = member(telemetryEnvironment_, key);
        return !ours || member(env, key) != ours;
    }
    return false;
}

// Reads one NAME=value per line and splits at the first "=", so a value may itself contain "=".
// Lines without a name or without "=" are skipped, and the last of several equal names wins.
TelemetryOverrides::Environment TelemetryOverrides::parseSessionEnvironment(const QByteArray &output) {
    Environment env;
    for (const QByteArray &line : output.split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals <= 0) {
            continue;
        }
        const QByteArray name = line.left(equals);
        QByteArray value = line.mid(equals + 1);
        // At least three characters are needed, because in a bare $' the opening quote would also
        // pass as the closing one. For $'x\ny', seven characters long, the four between the quotes
        // are unescaped to x, a line break and y.
        if (value.startsWith("$'") && value.endsWith('\'') && value.size() >= 3) {
            value = unescapeDollarQuoted(value.mid(2, value.size() - 3));
        }
        if (!name.isValidUtf8() || !value.isValidUtf8()) {
            continue;
        }
        env.insert_or_assign(QString::fromUtf8(name), QString::fromUtf8(value));
    }
    return env;
}

QCoro::Task<TelemetryOverrides::Environment> TelemetryOverrides::sessionEnvironment() {
    platform::ProcessRequest request;
    request.program = options_.systemctlProgram;
    request.arguments = {QStringLiteral("--user"), QStringLiteral("show-environment")};
    request.timeout = options_.sessionTimeout;
    request.killGrace = std::chrono::milliseconds(500);
    request.stdoutCap = qsizetype(1024) * 1024;
    request.stderrCap = qsizetype(16) * 1024;
    const platform::ProcessResult result = co_await runner_.run(std::move(request));
    // Output cut off at the cap is dropped whole, since its last value could be incomplete and
    // look like a different setting.
    if (!result.succeeded() || result.stdoutTruncated) {
        co_return Environment{};
    }
    co_return parseSessionEnvironment(result.stdoutData);
}

// The name is taken by value because the coroutine still needs it after the wait, when a caller's
// temporary would be gone. A value of only white space counts as unset.
QCoro::Task<std::optional<QString>> TelemetryOverrides::launchdValue(QString name) {
    const Environment env = co_await sessionEnvironment();
    const std::optional<QString> value = member(env, name);
    if (!value) {
        co_return std::nullopt;
    }
    const QString trimmed = value->trimmed();
    if (trimmed.isEmpty()) {
        co_return std::nullopt;
    }
    co_return trimmed;
}

QCoro::Task<QStringList> TelemetryOverrides::claudeOverrides() {
    QStringList lines;

    const nlohmann::json local = readJson(homeDirectory_ + QStringLiteral("/.claude/settings.local.json"));
    if (local.is_object() && local.contains("env")) {
        const Environment env = flatEnvironment(local.at("env"));
        QStringList names;
        for (const auto &[name, value] : env) {
            if (isTelemetryOverride(name, env)) {
                names << name;
            }
        }
        // Keeps the message the same from run to run, whatever order Environment iterates in.
        std::sort(names.begin(), names.end());
        if (!names.isEmpty()) {
            lines << QStringLiteral("~/.claude/settings.local.json overrides ") + names.join(QStringLiteral(", "));
        }
    }

    const QFileInfo managed(options_.managedSettingsPath);
    // exists() follows a symbolic link and is false when its target is missing, so the link is
    // tested as well.
    if (managed.exists() || managed.isSymLink()) {
        lines << QStringLiteral("managed-settings.json present (can override telemetry)");
    }

    // Copied before the wait because this object may be destroyed during it. After co_await,
    // members may be used only once self has been checked; if the object is gone, the lines found
    // so far are returned.
    const Environment ours = telemetryEnvironment_;
    QPointer<TelemetryOverrides> self(this);
    const Environment session = co_await sessionEnvironment();
    if (!self) {
        co_return lines;
    }
    // Values are shown in full here, so launchdNames() must not gain a variable that carries a
    // key, such as OTEL_EXPORTER_OTLP_HEADERS.
    for (const QString &name : launchdNames()) {
        std::optional<QString> value = member(session, name);
        if (value) {
            value = value->trimmed();
        }
        // Unlike in isTelemetryOverride(), a switch such as DISABLE_TELEMETRY is passed over here
        // when the app sets the same value.
        if (!value || value->isEmpty() || member(ours, name) == value) {
            continue;
        }
        lines << QStringLiteral("systemctl --user env %1=%2").arg(name, *value);
    }
    co_return lines;
}

EndpointAndKey TelemetryOverrides::claudeEndpointAndKey() const {
    const nlohmann::json settings = readJson(homeDirectory_ + QStringLiteral("/.claude/settings.json"));
    if (!settings.is_object() || !settings.contains("env")) {
        return {};
    }
    const Environment env = flatEnvironment(settings.at("env"));
    // The key is the text after the last "=", so "x-api-key=abc" gives abc. A missing variable
    // becomes an empty text, which still splits into one empty part, so constLast() has an element
    // to return.
    const QString headers = member(env, QStringLiteral("OTEL_EXPORTER_OTLP_HEADERS")).value_or(QString());
    return EndpointAndKey::from(member(env, QStringLiteral("OTEL_EXPORTER_OTLP_ENDPOINT")),
                                headers.split(QLatin1Char('=')).constLast());
}

EndpointAndKey TelemetryOverrides::codexEndpointAndKey() const {
    std::optional<toml::table> document;
    try {
        // A document that cannot be read and one that is absent both end in an empty result;
        // exceptions of other types pass through to the caller.
        document = CodexTelemetryConfig::readDocument(homeDirectory_ + QStringLiteral("/.codex/config.toml"));
    } catch (const CodexTelemetryConfig::Error &) {
        return {};
    }
    if (!document) {
        return {};
    }
    // get_as() gives null for a missing key and for one of another type, so http is set only when
    // otel, exporter and otlp-http are all tables.
    const toml::table *http = nullptr;
    if (const toml::table *otel = document->get_as<toml::table>("otel")) {
        if (const toml::table *exporter = otel->get_as<toml::table>("exporter")) {
            http = exporter->get_as<toml::table>("otlp-http");
        }
    }
    if (http == nullptr) {
        return {};
    }
    std::optional<QString> endpoint;
    if (const toml::value<std::string> *value = http->get_as<std::string>("endpoint")) {
        endpoint = QString::fromStdString(value->get());
    }
    // Endpoint and key are looked up independently, so one may be passed on without the other.
    std::optional<QString> key;
    if (const toml::table *headers = http->get_as<toml::table>("headers")) {
        if (const toml::value<std::string> *value = headers->get_as<std::string>("x-api-key")) {
            key = QString::fromStdString(value->get());
        }
    }
    return EndpointAndKey::from(std::move(endpoint), key);
}

} // namespace tarnwick

#include "moc_TelemetryOverrides.cpp"
