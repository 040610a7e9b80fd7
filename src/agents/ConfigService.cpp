/*
 * Finds, records and removes the service API key of three coding agents, working from files under
 * one home folder. Reads take a key from an agent's own settings or from the app's source list,
 * and text that lacks the service prefix is passed over when the connected and unconnected lists
 * are built. Edits of Claude Code's settings go through a ClaudeSettingsFile built for the call,
 * which is given a function that changes the JSON and says whether anything changed. Codex and
 * shell edits are passed to helper objects bound to the same home folder. The object keeps no file
 * content between calls, so its tasks and callbacks can work on plain copies of it.
 */
#include "agents/ConfigService.h"

#include "agents/AgentFiles.h"
#include "agents/ClaudeCodePresence.h"
#include "agents/ClaudeSettingsFile.h"
#include "agents/SourceList.h"
#include "platform/Clock.h"
#include "platform/ForeignFileTexts.h"
#include "platform/Paths.h"
#include "platform/ToolFinder.h"
#include "service/DebugLog.h"
#include "service/ServiceConfig.h"

#include <nlohmann/json.hpp>
#include <toml++/toml.h>

#include <string_view>
#include <utility>

namespace tarnwick {

namespace {

using json = nlohmann::json;

// Shared by the writer and the reader of Claude Code's header entry. A changed text here would
// make claudeSettingsKey() miss keys that are already in users' files.
const QString headerPrefix = QStringLiteral("x-api-key=");

// Passes a key through only when it starts with the service prefix. An absent key and a foreign
// one both come out as nullopt, so callers can't tell them apart.
std::optional<QString> prefixed(std::optional<QString> key) {
    if (key && key->startsWith(ServiceConfig::apiKeyPrefix())) {
        return key;
    }
    return std::nullopt;
}

// The app's way to ask whether a command is installed: the tool finder's usual places, the login shell's
// PATH, then the app's own PATH. The finder lives in this frame, so nothing outlives the lookup.
QCoro::Task<bool> findCommand(QString command) {
    platform::ToolFinder finder;
    const std::optional<QString> found = co_await finder.find(platform::ToolSearch(command));
    co_return found.has_value();
}

// Not a coroutine itself: it hands back the task of the lookup it picked. An empty `lookup`
// selects findCommand(), while a filled one replaces the usual search entirely.
QCoro::Task<bool> lookUp(const ConfigService::CommandLookup &lookup, QString command) {
    return lookup ? lookup(std::move(command)) : findCommand(std::move(command));
}

// The parameters are values because the task can suspend in the command lookup; they then live in
// the coroutine's frame, not in the caller's. An existing item answers at once and no command is
// searched for.
QCoro::Task<bool> installedTest(QString folderPath, QString command, ConfigService::CommandLookup lookup) {
    if (AgentFiles::itemExists(folderPath)) {
        co_return true;
    }
    co_return co_await lookUp(lookup, std::move(command));
}

// Goes through the fixed places, then the session folder, then the command, and stops at the first
// hit.
QCoro::Task<bool> vibeInstalledTest(QString homeDirectory, ConfigService::FolderLookup sessionsDirectory,
                                    ConfigService::CommandLookup lookup) {
    for (const char *relative : {"/.vibe/config.toml", "/.vibe/logs/session", "/.vibe/sessions"}) {
        if (AgentFiles::itemExists(homeDirectory + QLatin1String(relative))) {
            co_return true;
        }
    }
    // Both the function and its answer may be empty. An empty folder text counts as no sign of an
    // installation and never reaches the existence test.
    if (sessionsDirectory) {
        const QString folder = sessionsDirectory(homeDirectory);
        if (!folder.isEmpty() && AgentFiles::itemExists(folder)) {
            co_return true;
        }
    }
    co_return co_await lookUp(lookup, QStringLiteral("vibe"));
}

// Works on its own copy of the service: nothing here refers to the caller's object after a suspension.
QCoro::Task<QList<ConfigService::ConfiguredSource>> unconfiguredList(ConfigService service) {
    // Every file is read before the first lookup, so the answer describes one moment.
    const bool claudeConnected = service.claudeSettingsKey().has_value();
    const bool codexConnected = service.codexConfigKey().has_value();
    // The source list returns its text untested, so the prefix test is applied here; the two
    // readers above have already applied it. A stored text without the prefix leaves Mistral Vibe
    // counted as unconnected.
    const bool vibeConnected = prefixed(service.configuredSourceKey(ConfigService::mistralVibeType)).has_value();

    QList<ConfigService::ConfiguredSource> result;
    // `result` is captured by reference, which holds across the awaits below because both it and
    // this lambda live in the coroutine's frame. The key is left empty, as these sources have
    // none.
    const auto add = [&result](const QString &type) {
        result.append({type, ConfigService::displayName(type), QString()});
    };
    // A connected agent skips its installed test. The three tests are awaited one after another,
    // so the order of the list doesn't depend on which lookup is quicker.
    if (!claudeConnected) {
        if (co_await service.isClaudeCodeInstalled()) {
            add(ConfigService::claudeCodeType);
        }
    }
    if (!codexConnected) {
        if (co_await service.isCodexInstalled()) {
            add(ConfigService::codexType);
        }
    }
    if (!vibeConnected) {
        if (co_await service.isVibeInstalled()) {
            add(ConfigService::mistralVibeType);
        }
    }
    co_return result;
}

} // namespace

// ---- ConfigError ---------------------------------------------------------------------------------------

ConfigService::ConfigError::ConfigError(Kind kind)
    : kind_(kind)
    , what_(userText().toUtf8()) {}

// The constructor calls this while it initializes what_, which works because kind_ is declared
// before what_ in the class. Swapping those two members would make the switch read an
// uninitialized value.
QString ConfigService::ConfigError::userText() const {
    switch (kind_) {
    case Kind::unreadableClaudeSettings:
        // Leaves the switch for the text at the end of the function, so there is a return value on
        // every path.
        break;
    case Kind::editTimedOut:
        return QStringLiteral("Tarnwick's change to your coding tools' settings did not finish in time. Try again in "
                              "a moment.");
    case Kind::claudeSettingsChanged:
        return platform::ForeignFileTexts::busy({QStringLiteral("Claude Code"), QStringLiteral("its settings file"),
                                                 QStringLiteral("~/.claude/settings.json")});
    }
    return QStringLiteral("Your Claude Code settings file (~/.claude/settings.json) isn't valid JSON, so Tarnwick "
                          "left it alone rather than risk your other settings. Fix the file, then try again.");
}

// ---- The object ----------------------------------------------------------------------------------------

ConfigService::ConfigService()
    : ConfigService(platform::Paths::home()) {}

ConfigService::ConfigService(QString homeDirectory)
    : ConfigService(std::move(homeDirectory), Dependencies{}) {}

ConfigService::ConfigService(QString homeDirectory, Dependencies dependencies)
    : homeDirectory_(std::move(homeDirectory))
    , dependencies_(std::move(dependencies)) {
    // Paths are built as home + "/" + relative, so trailing slashes are cut first: "/home/a//"
    // becomes "/home/a". The size test keeps a lone "/" from shrinking to an empty text.
    while (homeDirectory_.size() > 1 && homeDirectory_.endsWith(QLatin1Char('/'))) {
        homeDirectory_.chop(1);
    }
}

// The given clock is borrowed, not owned. Copies of this service share the pointer, and onWorker()
// and the tasks make such copies, so the clock has to outlive them as well as this object. The
// same holds for the log below.
platform::Clock &ConfigService::clock() const {
    return dependencies_.clock ? *dependencies_.clock : platform::Clock::system();
}

DebugLog &ConfigService::log() const {
    return dependencies_.log ? *dependencies_.log : DebugLog::shared();
}

ClaudeSettingsFile ConfigService::claudeSettingsFile() const {
    ClaudeSettingsFile::Patience patience;
    patience.pause = dependencies_.pause;
    return ClaudeSettingsFile(homeDirectory_, log(), std::move(patience));
}

QString ConfigService::inHome(const QString &relative) const {
    return homeDirectory_ + QLatin1Char('/') + relative;
}

QString ConfigService::sourceListPath() const {
    return inHome(QStringLiteral(".tarnwick/config.json"));
}

QString ConfigService::claudeSettingsPath() const {
    return inHome(QStringLiteral(".claude/settings.json"));
}

QString ConfigService::codexConfigPath() const {
    return inHome(QStringLiteral(".codex/config.toml"));
}

QString ConfigService::displayName(const QString &type) {
    if (type == claudeCodeType) {
        return QStringLiteral("Claude Code");
    }
    if (type == codexType) {
        return QStringLiteral("Codex");
    }
    if (type == mistralVibeType) {
        return QStringLiteral("Mistral Vibe");
    }
    return type;
}

// ---- The source list -----------------------------------------------------------------------------------

void ConfigService::saveSource(const QString &type, const QString &apiKey) const {
    SourceList(homeDirectory_, clock(), log()).save(type, apiKey);
}

// Also used as a callback by codexTelemetry(). The function is noexcept, so without the catch an
// exception from the list would end the process.
void ConfigService::removeSource(const QString &type) const noexcept {
    try {
        SourceList(homeDirectory_, clock(), log()).remove(type);
    } catch (...) {
        // Never fails; the list is left as it was.
    }
}

std::optional<QString> ConfigService::configuredSourceKey(const QString &type) const {
    return SourceList(homeDirectory_, clock(), log()).storedKey(type);
}

std::optional<QString> ConfigService::configFileKey() const {
    return SourceList(homeDirectory_, clock(), log()).claudeCodeKey();
}

// ---- Keys in the agents' own files ---------------------------------------------------------------------

std::optional<QString> ConfigService::claudeSettingsKey() const {
    // Lenient on purpose: a settings file that cannot be read simply has no key.
    const AgentFiles::ReadResult file = AgentFiles::read(claudeSettingsPath());
    // A missing file and one that can't be read take the same way out: no key and no exception.
    // readClaudeSettings() is the strict counterpart that throws.
    if (file.state != AgentFiles::ReadState::readable) {
        return std::nullopt;
    }
    const std::optional<json> settings = AgentFiles::parseJson(file.bytes);
    if (!settings || !settings->is_object()) {
        return std::nullopt;
    }
    const auto env = settings->find("env");
    // A missing "env" is replaced by an empty object, and an "env" of another type gives an empty
    // map, so both end at the header test below.
    const std::map<QString, QString> flat = flatEnvironment(env != settings->end() ? *env : json::object());
    const auto header = flat.find(telemetryHeadersName);
    if (header == flat.end() || !header->second.startsWith(headerPrefix)) {
        return std::nullopt;
    }
    // The prefix is 10 characters long, so the key is the text from index 10 on: "x-api-key=abc"
    // gives "abc", which must then pass the service prefix test.
    return prefixed(header->second.mid(headerPrefix.size()));
}

std::optional<QString> ConfigService::codexConfigKey() const {
    const AgentFiles::ReadResult file = AgentFiles::read(codexConfigPath());
    if (file.state != AgentFiles::ReadState::readable) {
        return std::nullopt;
    }
    try {
        const toml::table document = toml::parse(std::string_view(file.bytes.constData(), size_t(file.bytes.size())));
        // Looking up a name that isn't there gives an empty view rather than an error, so the
        // chain can run through a file without an [otel] table. The string test below then yields
        // null, as it does for a value of another type such as a number.
        const toml::node_view key = document["otel"]["exporter"]["otlp-http"]["headers"]["x-api-key"];
        if (const toml::value<std::string> *text = key.as_string()) {
            return prefixed(AgentFiles::fromUtf8(text->get()));
        }
    } catch (const toml::parse_error &) {
        // Not valid TOML (or not UTF-8): no key.
    }
    return std::nullopt;
}

// ---- The two lists -------------------------------------------------------------------------------------

QList<ConfigService::ConfiguredSource> ConfigService::configuredSources() const {
    QList<ConfiguredSource> result;
    if (const std::optional<QString> key = claudeSettingsKey()) {
        result.append({claudeCodeType, displayName(claudeCodeType), *key});
    }
    if (const std::optional<QString> key = codexConfigKey()) {
        result.append({codexType, displayName(codexType), *key});
    }
    // Mistral Vibe's key comes from the app's source list and is stored untested, hence the prefix
    // test at this point.
    if (const std::optional<QString> key = prefixed(configuredSourceKey(mistralVibeType))) {
        result.append({mistralVibeType, displayName(mistralVibeType), *key});
    }
    return result;
}

// Passes a copy of the service to the coroutine, so the returned task doesn't depend on this
// object staying alive.
QCoro::Task<QList<ConfigService::ConfiguredSource>> ConfigService::unconfiguredSources() const {
    return unconfiguredList(*this);
}

// ---- Installed tests -----------------------------------------------------------------------------------

QCoro::Task<bool> ConfigService::isInstalled(QString folder, QString command) const {
    return installedTest(inHome(folder), std::move(command), dependencies_.commandLookup);
}

// Claude Code's presence has one rule for every page (ClaudeCodePresence): here its token-tracking half, the
// folder or else the command, the command looked up as the band's pages look it up.
QCoro::Task<bool> ConfigService::isClaudeCodeInstalled() const {
    ClaudeCodePresence::Finder finder;
    // Adapts the yes-or-no lookup to a finder that returns an optional text: a hit becomes the
    // bare name "claude", not a path. Without a lookup the finder is passed on empty.
    if (const CommandLookup lookup = dependencies_.commandLookup) {
        finder = [lookup]() -> QCoro::Task<std::optional<QString>> {
            const bool found = co_await lookup(QStringLiteral("claude"));
            co_return found ? std::optional<QString>(QStringLiteral("claude")) : std::nullopt;
        };
    }
    return ClaudeCodePresence::tracksTokensIn(homeDirectory_, std::move(finder));
}

QCoro::Task<bool> ConfigService::isCodexInstalled() const {
    return isInstalled(QStringLiteral(".codex"), QStringLiteral("codex"));
}

QCoro::Task<bool> ConfigService::isVibeInstalled() const {
    return vibeInstalledTest(homeDirectory_, dependencies_.vibeSessionsDirectory, dependencies_.commandLookup);
}

// For example, {"A": "1", "B": 2} gives a map with "A" alone, because the value of "B" is a
// number.
std::map<QString, QString> ConfigService::flatEnvironment(const json &object) {
    std::map<QString, QString> result;
    if (!object.is_object()) {
        return result;
    }
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (std::optional<QString> text = AgentFiles::stringValue(it.value())) {
            result.emplace(AgentFiles::fromUtf8(it.key()), std::move(*text));
        }
    }
    return result;
}

// ---- Claude Code's telemetry settings ------------------------------------------------------------------

// Built on each call: the ingest address is read from the configuration then, not once for the process's life.
std::map<QString, QString> ConfigService::telemetryEnvironment() {
    return {
        {QStringLiteral("CLAUDE_CODE_ENABLE_TELEMETRY"), QStringLiteral("1")},
        {QStringLiteral("OTEL_METRICS_EXPORTER"), QStringLiteral("otlp")},
        {QStringLiteral("OTEL_LOGS_EXPORTER"), QStringLiteral("otlp")},
        {QStringLiteral("OTEL_EXPORTER_OTLP_PROTOCOL"), QStringLiteral("http/json")},
        {QStringLiteral("OTEL_EXPORTER_OTLP_ENDPOINT"), ServiceConfig::ingestBaseURL()},
    };
}

std::optional<json> ConfigService::readClaudeSettings() const {
    return claudeSettingsFile().read();
}

// Reading with readClaudeSettings() and then writing here are two separate steps. The telemetry
// edits below use update() instead, which covers reading, changing and writing in one call.
void ConfigService::writeClaudeSettings(const json &settings) const {
    claudeSettingsFile().write(settings);
}

void ConfigService::writeClaudeCodeTelemetry(const QString &apiKey) const {
    const std::string header = AgentFiles::toUtf8(headerPrefix + apiKey);
    // May run a second time on a newer version of the file, so it works from its argument alone
    // and takes its `before` copy afresh on each run.
    const auto withTelemetry = [&header](std::optional<json> &settings) {
        // Entries already as they should be are not written again: the file keeps the user's own layout.
        const std::optional<json> before = settings;
        if (!settings) {
            settings = json::object();
        }
        // Starts from the user's own entries when "env" is an object; a missing one or one of
        // another type is replaced by a new object. The move empties the old member, which is
        // filled again once the entries are set.
        json env = json::object();
        if (const auto current = settings->find("env"); current != settings->end() && current->is_object()) {
            env = std::move(*current);
        }
        for (const auto &[name, value] : telemetryEnvironment()) {
            env[AgentFiles::toUtf8(name)] = AgentFiles::toUtf8(value);
        }
        env[AgentFiles::toUtf8(telemetryHeadersName)] = header;
        dropTraceKeys(env);
        (*settings)["env"] = std::move(env);
        // With no settings beforehand the answer is true. Otherwise the whole object is compared:
        // saving the same key twice in a row gives true, then false.
        return !before || *settings != *before;
    };
    claudeSettingsFile().update(withTelemetry, ClaudeSettingsFile::Content::secret);
}

void ConfigService::removeClaudeCodeTelemetry() const {
    claudeSettingsFile().update([](std::optional<json> &settings) {
        if (!settings) {
            return false;
        }
        const auto env = settings->find("env");
        if (env == settings->end() || !env->is_object()) {
            return false;
        }
        std::vector<std::string> names;
        // Only the names are used, so an entry is removed even when its value differs from what
        // the app would write now, such as another endpoint.
        for (const auto &entry : telemetryEnvironment()) {
            names.push_back(AgentFiles::toUtf8(entry.first));
        }
        names.push_back(AgentFiles::toUtf8(telemetryHeadersName));
        bool found = false;
        for (const std::string &name : names) {
            // The erase stands before the || on purpose: with `found` first, the loop would stop
            // erasing after the first hit and leave the remaining entries behind.
            found = env->erase(name) > 0 || found;
        }
        if (!found) {
            return false; // none of the app's entries: the file stays exactly as it is
        }
        // Reached only when one of the app's own entries was there, so a traces exporter in an
        // otherwise unrelated "env" is kept. An "env" that ends up empty stays in the file as an
        // empty object.
        dropTraceKeys(*env);
        return true;
    });
}

void ConfigService::dropTraceKeys(json &env) {
    if (!env.is_object()) {
        return;
    }
    // {"OTEL_TRACES_EXPORTER": "otlp"} loses the entry, while "console", or "otlp" beside a traces
    // endpoint, keeps it. The type test has to precede get_ref, which throws when the value isn't
    // a string.
    const auto exporter = env.find(AgentFiles::toUtf8(tracesExporterName));
    if (exporter != env.end() && exporter->is_string() && exporter->get_ref<const std::string &>() == "otlp" &&
        !env.contains(AgentFiles::toUtf8(tracesEndpointName))) {
        env.erase(exporter);
    }
}

// ---- Codex's [otel] table and the user's shell start-up files ---------------------------------------------

CodexTelemetryConfig ConfigService::codexTelemetry() const {
    // The callbacks hold copies of the service instead of `this`, so the returned object can
    // outlive the service that built it. Through them, Codex edits reach the same source list as
    // saveSource() and removeSource().
    const ConfigService self = *this;
    return CodexTelemetryConfig(
        homeDirectory_, QUrl(ServiceConfig::ingestBaseURL()),
        [self](const QString &type, const QString &apiKey) { self.saveSource(type, apiKey); },
        [self](const QString &type) { self.removeSource(type); });
}

ShellStartupFiles ConfigService::shellStartupFiles() const {
    return ShellStartupFiles(homeDirectory_, log());
}

void ConfigService::writeCodexTelemetry(const QString &apiKey) const {
    codexTelemetry().writeCodexTelemetry(apiKey);
}

void ConfigService::removeCodexTelemetry() const {
    codexTelemetry().removeCodexTelemetry();
}

bool ConfigService::codexTracesNeedTurningOff() const {
    return codexTelemetry().codexTracesNeedTurningOff();
}

QStringList ConfigService::shellFilesWithTelemetryExports() const {
    return shellStartupFiles().shellFilesWithTelemetryExports();
}

ShellStartupFiles::Cleanup ConfigService::removeShellExports(const QString &file) const {
    return shellStartupFiles().removeShellExports(file);
}

} // namespace tarnwick
