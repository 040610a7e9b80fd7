#pragma once

#include <QByteArray>
#include <QHashFunctions>
#include <QList>
#include <QString>

#include <QCoroTask>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "agents/CodexTelemetryConfig.h"
#include "agents/ShellStartupFiles.h"
#include "usage/WorkerTask.h"

namespace tarnwick {

class ClaudeSettingsFile;
class DebugLog;

namespace platform {
class Clock;
}

// Knows where the coding agents (Claude Code, Codex, Mistral Vibe) keep their configuration and how the
// service API key is recorded for each: the app's own list of connected sources (~/.tarnwick/config.json),
// the readers that find a key in the agents' files, the tests that tell whether an agent is installed,
// and the telemetry entries of Claude Code's settings file.
//
// It holds nothing but the home folder it works on (and the services it was given): every operation reads
// its files anew, so instances are interchangeable and cheap to make for one call. A text counts as a
// service API key only when it begins with ServiceConfig::apiKeyPrefix(); every reader applies that test
// and treats anything else as no key.
//
// The file operations are synchronous and may be called on any thread. The edits of the agents' files (the
// telemetry of Claude Code and Codex) can wait for another program's save to settle, so the main thread hands
// them to onWorker() rather than calling them itself. The installed tests look for commands without blocking
// and so return tasks.
class ConfigService {
public:
    // One source as the user interface lists it.
    struct ConfiguredSource {
        QString type;        // a source type id: claudeCodeType, codexType or mistralVibeType
        QString displayName; // "Claude Code", "Codex", "Mistral Vibe"
        QString apiKey;      // the service API key; empty in the list of sources not yet connected

        bool operator==(const ConfiguredSource &) const = default;
    };

    class ConfigError : public std::exception {
    public:
        enum class Kind {
            // ~/.claude/settings.json is not valid JSON, or its top level is not an object: it is left alone.
            unreadableClaudeSettings,
            // ~/.claude/settings.json was being rewritten by another program while the app edited it (it
            // stayed empty, read empty after it had content, or changed a second time): it is left alone.
            claudeSettingsChanged,
            // An edit handed to a worker (onWorker) did not end in time; it may still end on its own later.
            editTimedOut,
        };

        explicit ConfigError(Kind kind);

        Kind kind() const { return kind_; }
        QString userText() const;
        const char *what() const noexcept override { return what_.constData(); }

        friend bool operator==(const ConfigError &a, const ConfigError &b) { return a.kind_ == b.kind_; }
        friend size_t qHash(const ConfigError &error, size_t seed = 0) noexcept {
            return ::qHash(static_cast<int>(error.kind_), seed);
        }

    private:
        Kind kind_;
        QByteArray what_;
    };

    // Whether a command-line tool of this name can be found. Never throws.
    using CommandLookup = std::function<QCoro::Task<bool>(QString command)>;
    // The folder where Mistral Vibe keeps its session logs, for the given home folder.
    using FolderLookup = std::function<QString(QString homeDirectory)>;

    // What the service uses besides the home folder. The defaults are the app's own.
    struct Dependencies {
        platform::Clock *clock = nullptr; // null: platform::Clock::system(); stamps "configuredAt"
        DebugLog *log = nullptr;          // null: DebugLog::shared()
        // Empty: platform::ToolFinder with its usual search (fixed folders, the login shell, then PATH).
        CommandLookup commandLookup;
        // Empty: only the fixed places under ~/.vibe count as a sign of Mistral Vibe.
        FolderLookup vibeSessionsDirectory;
        // How an edit of ~/.claude/settings.json waits for a file another program is rewriting (in short
        // pauses, while the file keeps changing, a second at most). Empty: the calling thread sleeps.
        std::function<void(std::chrono::milliseconds)> pause = {};
        // Starts a job of onWorker() on a thread other than the caller's. Empty: a thread of
        // QThreadPool::globalInstance().
        std::function<void(std::function<void()> job)> startOnWorker = {};
    };

    // How long onWorker() waits for its edit: far longer than an edit's own waits for a busy file.
    static constexpr std::chrono::seconds workerDeadline{60};

    // Source type ids (plain texts).
    static inline const QString claudeCodeType = QStringLiteral("claude-code");
    static inline const QString codexType = QStringLiteral("codex");
    static inline const QString mistralVibeType = QStringLiteral("mistral-vibe");

    // The variable that carries the key in Claude Code's "env": "x-api-key=" followed by the key.
    static inline const QString telemetryHeadersName = QStringLiteral("OTEL_EXPORTER_OTLP_HEADERS");
    static inline const QString tracesExporterName = QStringLiteral("OTEL_TRACES_EXPORTER");
    static inline const QString tracesEndpointName = QStringLiteral("OTEL_EXPORTER_OTLP_TRACES_ENDPOINT");

    // On the home folder platform::Paths::home() reports.
    ConfigService();
    explicit ConfigService(QString homeDirectory);
    ConfigService(QString homeDirectory, Dependencies dependencies);

    const QString &homeDirectory() const { return homeDirectory_; }
    // "~/" + `relative`, resolved against homeDirectory().
    QString inHome(const QString &relative) const;
    QString sourceListPath() const;     // ~/.tarnwick/config.json
    QString claudeSettingsPath() const; // ~/.claude/settings.json
    QString codexConfigPath() const;    // ~/.codex/config.toml

    // The name shown for a source type id; the id itself for an unknown one.
    static QString displayName(const QString &type);

    // ---- The source list, ~/.tarnwick/config.json -------------------------------------------------------

    // Records `apiKey` as the key of source `type`, stamped with the current time. ~/.tarnwick is made 0700
    // (an existing one is narrowed to 0700); the file is replaced whole at 0600. A list that cannot be
    // used (not valid JSON, not an object, unreadable) is first moved aside to
    // "config.json.damaged-<UTC time>" so no key in it is lost. Throws platform::AtomicFile::Error or the
    // JSON writer's error.
    void saveSource(const QString &type, const QString &apiKey) const;
    // Takes source `type` out of the list. Never fails: a missing or unusable list is left alone, a write
    // error is dropped.
    void removeSource(const QString &type) const noexcept;
    // The "apiKey" text stored for `type`, as it is (no prefix test).
    std::optional<QString> configuredSourceKey(const QString &type) const;
    // The Claude Code key of the source list (the "sources" entry, else the older top-level "apiKey").
    std::optional<QString> configFileKey() const;

    // ---- Keys in the agents' own files ------------------------------------------------------------------

    // The key in the telemetry header of ~/.claude/settings.json.
    std::optional<QString> claudeSettingsKey() const;
    // The key in the [otel] exporter header of ~/.codex/config.toml.
    std::optional<QString> codexConfigKey() const;

    // ---- The two lists, always in the order Claude Code, Codex, Mistral Vibe ----------------------------

    // The sources with a key: Claude Code and Codex by their own files, Mistral Vibe by the source list.
    QList<ConfiguredSource> configuredSources() const;
    // The installed agents without a key, each with an empty apiKey.
    QCoro::Task<QList<ConfiguredSource>> unconfiguredSources() const;

    // ---- Installed tests ---------------------------------------------------------------------------------

    // True when any item is at ~/`folder`, else when the command can be found.
    QCoro::Task<bool> isInstalled(QString folder, QString command) const;
    QCoro::Task<bool> isClaudeCodeInstalled() const; // ~/.claude, claude
    QCoro::Task<bool> isCodexInstalled() const;      // ~/.codex, codex
    // ~/.vibe/config.toml, ~/.vibe/logs/session or ~/.vibe/sessions, else Mistral Vibe's session folder,
    // else the vibe command. The folder ~/.vibe on its own does not count.
    QCoro::Task<bool> isVibeInstalled() const;

    // The members of a JSON object whose values are texts; everything else (and a value that is not an
    // object) is left out.
    static std::map<QString, QString> flatEnvironment(const nlohmann::json &object);

    // ---- Claude Code's telemetry settings, ~/.claude/settings.json --------------------------------------

    // The five "env" entries the app sets (the sixth, telemetryHeadersName, carries the key).
    static std::map<QString, QString> telemetryEnvironment();

    // The settings object; nothing when there is no file or it is blank. Numbers a double cannot hold
    // exactly are kept as their text, for writeClaudeSettings() to write back unchanged. Throws ConfigError
    // (unreadableClaudeSettings) for a file that is not a JSON object, platform::AtomicFile::Error for
    // one that cannot be read.
    std::optional<nlohmann::json> readClaudeSettings() const;
    // Writes the whole object: ~/.claude made 0700 when missing, the one-time ".tarnwick-backup" copy,
    // then an atomic replace at 0600. Throws platform::AtomicFile::Error or the JSON writer's error.
    void writeClaudeSettings(const nlohmann::json &settings) const;
    // Sets the telemetry entries and the key in "env"; every other member and entry stays as it was.
    // When Claude Code changes the file meanwhile, the change is made once more on its new version. Entries
    // that are already as they should be leave the file as it is (not written at all).
    void writeClaudeCodeTelemetry(const QString &apiKey) const;
    // Takes the app's six entries out of "env"; writes nothing when none of them is there.
    void removeClaudeCodeTelemetry() const;
    // Removes OTEL_TRACES_EXPORTER from an env object when it is "otlp" and no traces endpoint is set.
    static void dropTraceKeys(nlohmann::json &env);

    // ---- Codex's [otel] table and the user's shell start-up files -----------------------------------------
    // Each lives in a type of its own; these build one bound to this home folder, the ingest endpoint and
    // this service's source list.

    CodexTelemetryConfig codexTelemetry() const;
    ShellStartupFiles shellStartupFiles() const;

    void writeCodexTelemetry(const QString &apiKey) const;
    void removeCodexTelemetry() const;
    bool codexTracesNeedTurningOff() const;
    QStringList shellFilesWithTelemetryExports() const;
    ShellStartupFiles::Cleanup removeShellExports(const QString &file) const;

    // ---- Off the calling thread -----------------------------------------------------------------------------

    // Runs `edit` with a copy of this service on a worker thread and resumes on the calling thread with what it
    // returned; an exception it threw is thrown here as itself. The main thread never waits on the agents'
    // files itself: it hands every edit of them here. An edit that has not ended within workerDeadline throws
    // ConfigError (editTimedOut). `edit` must take only values: it may outlive the caller.
    template <typename Edit>
    auto onWorker(Edit edit) const -> QCoro::Task<std::invoke_result_t<Edit &, const ConfigService &>>;

private:
    platform::Clock &clock() const;
    DebugLog &log() const;
    ClaudeSettingsFile claudeSettingsFile() const;

    QString homeDirectory_;
    Dependencies dependencies_;
};

template <typename Edit>
auto ConfigService::onWorker(Edit edit) const -> QCoro::Task<std::invoke_result_t<Edit &, const ConfigService &>> {
    using Result = std::invoke_result_t<Edit &, const ConfigService &>;
    // A worker's result is a value: an edit that returns nothing reports that it ended.
    using Carried = std::conditional_t<std::is_void_v<Result>, bool, Result>;
    const auto promise = std::make_shared<QPromise<Carried>>();
    QFuture<Carried> future = promise->future();
    promise->start();
    std::function<void()> job = [promise, self = *this, edit = std::move(edit)]() mutable {
        try {
            if constexpr (std::is_void_v<Result>) {
                edit(std::as_const(self));
                promise->addResult(true);
            } else {
                promise->addResult(edit(std::as_const(self)));
            }
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    };
    if (dependencies_.startOnWorker) {
        dependencies_.startOnWorker(std::move(job));
    } else {
        QThreadPool::globalInstance()->start(std::move(job));
    }
    std::optional<Carried> carried = co_await awaitWorker(std::move(future), workerDeadline);
    if (!carried) {
        throw ConfigError(ConfigError::Kind::editTimedOut);
    }
    if constexpr (!std::is_void_v<Result>) {
        co_return std::move(*carried);
    }
}

} // namespace tarnwick

template <> struct std::hash<tarnwick::ConfigService::ConfigError> {
    size_t operator()(const tarnwick::ConfigService::ConfigError &error) const noexcept { return qHash(error); }
};
