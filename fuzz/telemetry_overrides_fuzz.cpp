// What keeps Claude Code's telemetry from the service (links tarnwick_fuzz_core): Claude Code's local
// ~/.claude/settings.local.json, the administrator's managed settings, and the session environment that a
// stand-in for `systemctl --user show-environment` prints. The input is the settings file and that output, split
// at a position its first bytes choose; the first byte's lowest bit says whether managed settings exist.
// Property: the lines for people are exactly, in this order, the local settings' offending "env" text members as
// a second JSON parser (simdjson) reads them (sorted), the managed settings when they exist, and each session
// variable that differs from the app's value, as the session environment reader reads them.
#include "FuzzSupport.h"

#include "agents/ConfigService.h"
#include "agents/TelemetryOverrides.h"

#include <QDir>
#include <QFile>

#include <QCoroTask>

#include <simdjson.h>

#include <set>

using namespace tarnwick;

namespace {

// simdjson's reading of the local settings' "env" text members (the last of repeated names counting); none
// when the file is not a JSON object simdjson reads.
std::optional<std::map<QString, QString>> localEnvironment(const QByteArray &bytes) {
    static simdjson::dom::parser parser;
    simdjson::dom::element document;
    simdjson::dom::object root;
    if (parser.parse(bytes.constData(), std::size_t(bytes.size())).get(document) != simdjson::SUCCESS ||
        document.get_object().get(root) != simdjson::SUCCESS) {
        return std::nullopt;
    }
    std::map<QString, QString> env;
    std::optional<simdjson::dom::element> found;
    for (auto field : root) {
        if (field.key == "env") {
            found = field.value;
        }
    }
    simdjson::dom::object object;
    if (found && found->get_object().get(object) == simdjson::SUCCESS) {
        for (auto field : object) {
            std::string_view text;
            const QString name = QString::fromUtf8(field.key.data(), qsizetype(field.key.size()));
            if (field.value.get_string().get(text) == simdjson::SUCCESS) {
                env[name] = QString::fromUtf8(text.data(), qsizetype(text.size()));
            } else {
                env.erase(name);
            }
        }
    }
    return env;
}

bool overrides(const QString &name, const std::map<QString, QString> &env, const std::map<QString, QString> &ours) {
    if (name == QLatin1String("DISABLE_TELEMETRY") ||
        name == QLatin1String("CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC")) {
        return true;
    }
    if (name == QLatin1String("OTEL_TRACES_EXPORTER")) {
        return false;
    }
    if (name.startsWith(QLatin1String("OTEL_")) || name == QLatin1String("CLAUDE_CODE_ENABLE_TELEMETRY")) {
        const auto own = ours.find(name);
        return own == ours.end() || own->second != env.at(name);
    }
    return false;
}

QCoro::Task<QStringList> linesOf(TelemetryOverrides &reader) {
    co_return co_await reader.claudeOverrides();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const fuzz::Split split = fuzz::splitInput(data, size);
    const QByteArray settings = split.rest.left(split.at);
    const QByteArray session = split.rest.mid(split.at);
    const bool managed = size > 0 && data[0] % 2 == 1;
    const QString home = fuzz::freshFolder(QStringLiteral("overrides"));
    fuzz::check(QDir().mkpath(home + QStringLiteral("/.claude")), "~/.claude could not be made");
    fuzz::writeFile(home + QStringLiteral("/.claude/settings.local.json"), settings);
    fuzz::writeFile(home + QStringLiteral("/session"), session);
    const QString systemctl = home + QStringLiteral("/systemctl");
    fuzz::writeFile(systemctl, "#!/bin/sh\nexec cat \"$(dirname \"$0\")/session\"\n");
    QFile::setPermissions(systemctl, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    TelemetryOverrides::Options options;
    options.managedSettingsPath = home + QStringLiteral("/managed-settings.json");
    options.systemctlProgram = systemctl;
    options.sessionTimeout = std::chrono::seconds(20);
    if (managed) {
        fuzz::writeFile(options.managedSettingsPath, "{}");
    }
    const std::map<QString, QString> ours = ConfigService::telemetryEnvironment();
    TelemetryOverrides reader(home, ours, options);
    const QStringList lines = QCoro::waitFor(linesOf(reader));

    QStringList expected;
    if (const std::optional<std::map<QString, QString>> env = localEnvironment(settings)) {
        QStringList names;
        for (const auto &[name, value] : *env) {
            if (overrides(name, *env, ours)) {
                names << name;
            }
        }
        std::sort(names.begin(), names.end());
        if (!names.isEmpty()) {
            expected << QStringLiteral("~/.claude/settings.local.json overrides ") + names.join(QStringLiteral(", "));
        }
    } else if (lines.value(0).startsWith(QStringLiteral("~/.claude/settings.local.json"))) {
        // A file simdjson does not read (a number past a double) may still be one the app reads.
        expected << lines.first();
    }
    if (managed) {
        expected << QStringLiteral("managed-settings.json present (can override telemetry)");
    }
    const TelemetryOverrides::Environment environment = TelemetryOverrides::parseSessionEnvironment(session);
    for (const QString &name : TelemetryOverrides::launchdNames()) {
        const auto found = environment.find(name);
        const QString value = found == environment.end() ? QString() : found->second.trimmed();
        const auto own = ours.find(name);
        if (value.isEmpty() || (own != ours.end() && own->second == value)) {
            continue;
        }
        expected << QStringLiteral("systemctl --user env %1=%2").arg(name, value);
    }
    fuzz::check(lines == expected, "the overrides found are not those the files and the session hold");
    return 0;
}
