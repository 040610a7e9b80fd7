// The telemetry edit of Claude Code's ~/.claude/settings.json (links tarnwick_fuzz_core). Properties: a file
// that is not a JSON object is refused and left byte for byte; for any JSON object the edited file is a JSON
// object holding every member of the input but "env" with the same value, every "env" entry but the ones the
// edit owns with the same value, and the owned entries as the edit sets them; a second edit changes nothing;
// taking the telemetry out again leaves every member the edit does not own as the input had it. Numbers the user
// wrote stay as written, and a byte-order mark the file began with stays (none is added).
#include "FuzzSupport.h"
#include "SecondReader.h"

#include "agents/AgentFiles.h"
#include "agents/ConfigService.h"

#include <QDir>

#include <nlohmann/json.hpp>

#include <set>

using namespace tarnwick;
using nlohmann::json;

namespace {

const QString apiKey = QStringLiteral("tw_fuzz0123456789");

std::optional<json> object(const QByteArray &bytes) {
    json value = json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    // nlohmann would read the bytes before a zero byte alone: no JSON text holds one.
    const bool isObject = !bytes.contains('\0') && !value.is_discarded() && value.is_object();
    const std::optional<bool> secondReader = fuzz::isObjectToSimdjson(bytes);
    fuzz::check(!secondReader || *secondReader == isObject, "nlohmann and simdjson judge the file differently");
    if (!isObject) {
        return std::nullopt;
    }
    return value;
}

std::set<std::string> ownedEnvironment() {
    std::set<std::string> names;
    for (const auto &entry : ConfigService::telemetryEnvironment()) {
        names.insert(entry.first.toStdString());
    }
    names.insert(ConfigService::telemetryHeadersName.toStdString());
    names.insert(ConfigService::tracesExporterName.toStdString());
    return names;
}

// Every member of `before` but "env" is in `after` with the same value, and so is every "env" entry the
// edit does not own, when "env" was an object.
void keepsTheRest(const json &before, const json &after, std::string_view what) {
    for (auto it = before.begin(); it != before.end(); ++it) {
        if (it.key() == "env") {
            continue;
        }
        fuzz::check(after.contains(it.key()) && after.at(it.key()) == it.value(), what);
    }
    const auto env = before.find("env");
    if (env == before.end() || !env->is_object()) {
        return;
    }
    static const std::set<std::string> owned = ownedEnvironment();
    const json afterEnv = after.value("env", json::object());
    for (auto it = env->begin(); it != env->end(); ++it) {
        if (owned.contains(it.key())) {
            continue;
        }
        fuzz::check(afterEnv.contains(it.key()) && afterEnv.at(it.key()) == it.value(), what);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArray input = fuzz::bytes(data, size);
    const QString home = fuzz::freshFolder(QStringLiteral("claude-settings"));
    const QString path = home + QStringLiteral("/.claude/settings.json");
    fuzz::check(QDir().mkpath(home + QStringLiteral("/.claude")), "~/.claude could not be made");
    fuzz::writeFile(path, input);

    ConfigService::Dependencies dependencies;
    dependencies.pause = [](std::chrono::milliseconds) {};
    const ConfigService service(home, dependencies);

    const std::optional<json> before = object(fuzz::withoutByteOrderMark(input));
    if (!before) {
        const bool blank = fuzz::withoutByteOrderMark(input).trimmed().isEmpty();
        try {
            service.writeClaudeCodeTelemetry(apiKey);
            fuzz::check(blank, "a file that is not a JSON object was edited");
        } catch (const ConfigService::ConfigError &) {
            fuzz::check(fuzz::readFile(path) == input, "a refused file was changed");
        }
        return 0;
    }

    service.writeClaudeCodeTelemetry(apiKey);
    const QByteArray written = fuzz::readFile(path);
    fuzz::checkReadersAgree(written, "another JSON reader reads the edited file differently");
    fuzz::checkByteOrderMarkKept(input, written, "the edit dropped the file's byte-order mark, or added one");
    const std::optional<json> after = object(written);
    fuzz::check(after.has_value(), "the edited file is not a JSON object");
    keepsTheRest(*before, *after, "the edit lost or changed a member it does not own");
    // Numbers as the user wrote them: read with each number a double would not print back as it stands kept as
    // its own text (1.10, 1e400, -0.0, 70 digits), the members the edit does not own compare text for text.
    const std::optional<json> beforeTexts =
        AgentFiles::parseJson(fuzz::withoutByteOrderMark(input), AgentFiles::Numbers::keepText);
    if (beforeTexts && beforeTexts->is_object()) {
        const std::optional<json> afterTexts =
            AgentFiles::parseJson(fuzz::withoutByteOrderMark(written), AgentFiles::Numbers::keepText);
        fuzz::check(afterTexts && afterTexts->is_object(), "the edited file is not a JSON object");
        keepsTheRest(*beforeTexts, *afterTexts, "the edit changed how a number the user wrote is written");
    }
    const json env = after->value("env", json::object());
    for (const auto &[name, value] : ConfigService::telemetryEnvironment()) {
        fuzz::check(env.value(name.toStdString(), json()) == value.toStdString(), "a telemetry entry is not set");
    }

    service.writeClaudeCodeTelemetry(apiKey);
    fuzz::check(fuzz::readFile(path) == written, "a second edit changed the file");

    service.removeClaudeCodeTelemetry();
    fuzz::checkByteOrderMarkKept(input, fuzz::readFile(path),
                                 "taking the telemetry out dropped the file's byte-order mark, or added one");
    const std::optional<json> removed = object(fuzz::readFile(path));
    fuzz::check(removed.has_value(), "the file is not a JSON object once the telemetry is taken out");
    keepsTheRest(*before, *removed, "taking the telemetry out lost or changed a member it does not own");
    return 0;
}
