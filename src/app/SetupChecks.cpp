/*
 * Examines the telemetry set-up of the coding tools in six ordered checks, repairs a single check
 * by its ID and re-imports sessions. The public methods are thin: each passes a copy of the
 * dependencies to a coroutine that does the work. Within a run, RunMemory carries what earlier
 * checks learned to later ones; the sources and replies gathered for the fourth check decide the
 * sixth. A fix answers with a text for the user, or with none when it is done or found nothing to
 * do. It sets no check status itself, so its effect shows only in another run.
 */
#include "app/SetupChecks.h"

#include "agents/AgentFiles.h"
#include "agents/IngestEndpoint.h"
#include "service/APIClient.h"
#include "service/APIError.h"
#include "service/DebugLog.h"
#include "service/ErrorText.h"
#include "service/InstanceStatusResponse.h"
#include "service/ServiceConfig.h"

#include <exception>
#include <map>
#include <memory>
#include <utility>

namespace tarnwick {

namespace {

using Account = KeychainService::Account;
using Source = ConfigService::ConfiguredSource;

const QString separator = QStringLiteral(", ");

// Writes to the log the operation was given, while it lives.
class Logger {
public:
    // The target is chosen once, here: no log given means the shared one. If the chosen log is
    // deleted later, the QPointer turns null and further lines are dropped, not sent elsewhere.
    explicit Logger(DebugLog *log)
        : log_(log != nullptr ? log : &DebugLog::shared()) {}
    void operator()(const QString &line) const {
        if (log_) {
            log_->log(line);
        }
    }

private:
    QPointer<DebugLog> log_;
};

QString boolText(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// The keyring's "api-key"; a failed read counts as none.
QCoro::Task<std::optional<QString>> readAPIKey(KeychainService keychain) {
    try {
        co_return co_await keychain.read(Account::apiKey);
    } catch (...) {
        co_return std::nullopt;
    }
}

// Rewrites Claude Code's telemetry and the "claude-code" source with `key`, on a worker; the failure's
// description, or none.
QCoro::Task<std::optional<QString>> writeClaudeCode(ConfigService config, QString key) {
    try {
        // Both writes belong to one worker job, telemetry first: if that write throws,
        // saveSource() is not reached. The key is captured by copy because the job runs on another
        // thread. An exception that comes back through the co_await becomes the returned text.
        auto edit = [key](const ConfigService &worker) {
            worker.writeClaudeCodeTelemetry(key);
            worker.saveSource(ConfigService::claudeCodeType, key);
        };
        co_await config.onWorker(std::move(edit));
    } catch (...) {
        co_return errorText(std::current_exception());
    }
    co_return std::nullopt;
}

// Works like writeClaudeCode(), but rewrites only Codex's telemetry; no source is saved along with
// it.
QCoro::Task<std::optional<QString>> writeCodex(ConfigService config, QString key) {
    try {
        auto edit = [key](const ConfigService &worker) { worker.writeCodexTelemetry(key); };
        co_await config.onWorker(std::move(edit));
    } catch (...) {
        co_return errorText(std::current_exception());
    }
    co_return std::nullopt;
}

// What the checks learn and hand on to the later ones.
struct RunMemory {
    // Codex's endpoint has no field here: the fifth check gets a new reading as a parameter and
    // takes only codexInstalled from this record.
    bool claudeConfigured = false;
    std::optional<QString> claudeEndpoint;
    bool codexInstalled = false;
    QList<Source> sources;
    std::map<QString, InstanceStatusResponse> replies; // by source type, for the accepted keys
};

CheckStatus shellCheck(const ConfigService &config) {
    const QStringList files = config.shellFilesWithTelemetryExports();
    if (!files.isEmpty()) {
        return CheckStatus::warning(QStringLiteral("OTEL exports found in: ") + files.join(separator));
    }
    return CheckStatus::passed(QStringLiteral("No shell OTEL exports found"));
}

// A missing configuration is a failure, a different endpoint only a warning. The endpoint must
// equal the base URL exactly, so an extra path segment already counts as wrong; Codex's is judged
// by isAtOrBelow() instead.
CheckStatus claudeCodeCheck(const EndpointAndKey &claude) {
    if (!claude.configured) {
        return CheckStatus::failed(QStringLiteral("Not configured"));
    }
    const QString endpoint = claude.endpoint.value_or(QString());
    if (endpoint == ServiceConfig::ingestBaseURL()) {
        return CheckStatus::passed(QStringLiteral("Configured with key ") + claude.keyPrefix.value_or(QString()));
    }
    return CheckStatus::warning(QStringLiteral("Wrong endpoint: ") + endpoint);
}

// Shared by the third check, the fifth check and the "endpoints" fix, so that they agree on which
// Codex endpoint is right. A missing endpoint is tested as empty text.
bool codexEndpointRight(const EndpointAndKey &codex) {
    return IngestEndpoint::isAtOrBelow(codex.endpoint.value_or(QString()), ServiceConfig::ingestBaseURL());
}

CheckStatus codexConfiguredCheck(const EndpointAndKey &codex) {
    if (codexEndpointRight(codex)) {
        return CheckStatus::passed(QStringLiteral("Configured with key ") + codex.keyPrefix.value_or(QString()));
    }
    return CheckStatus::warning(QStringLiteral("Wrong endpoint: ") + codex.endpoint.value_or(QString()));
}

// What config.toml holds when Codex's telemetry is not configured, as one log line.
QString codexConfigLine(const ConfigService &config) {
    // An unreadable or missing file counts as the empty text.
    const AgentFiles::ReadResult file = AgentFiles::read(config.codexConfigPath());
    const QString text = file.state == AgentFiles::ReadState::readable ? QString::fromUtf8(file.bytes) : QString();
    const QString prefix = ServiceConfig::apiKeyPrefix();
    // TOML strings can open with either kind of quote, so the prefix is looked for directly after
    // both. The log line gets only yes/no answers and a size, none of the file's text.
    const bool quotedKey = text.contains(QLatin1Char('"') + prefix) || text.contains(QLatin1Char('\'') + prefix);
    // The "exists" field reports whether any text was read, so an empty file gives exists=false
    // bytes=0, just as a missing one does. The size is that of the decoded text written as UTF-8
    // again.
    return QStringLiteral("Diagnostics: codex config.toml exists=") + boolText(!text.isEmpty()) +
           QStringLiteral(" bytes=") + QString::number(text.toUtf8().size()) + QStringLiteral(" hasOtelExporter=") +
           boolText(text.contains(QStringLiteral("[otel.exporter.otlp-http]"))) + QLatin1Char(' ') +
           SetupChecks::keyPrefixFieldName() + QLatin1Char('=') + boolText(quotedKey);
}

CheckStatus endpointsCheck(const RunMemory &memory, const EndpointAndKey &codex) {
    const bool claudeSet = memory.claudeConfigured;
    const bool claudeRight = memory.claudeEndpoint.value_or(QString()) == ServiceConfig::ingestBaseURL();
    // Codex counts only when it is both installed and configured, so a config.toml left behind by
    // a removed Codex has no say. Example: with Claude Code right and Codex configured for another
    // address, the answer is "Wrong endpoint for: Codex" if Codex is installed; if it is not, the
    // check passes.
    const bool codexSet = memory.codexInstalled && codex.configured;
    const bool codexRight = codexEndpointRight(codex);
    if (!claudeSet && !codexSet) {
        return CheckStatus::skipped(QStringLiteral("No tools configured"));
    }
    QStringList wrong;
    if (claudeSet && !claudeRight) {
        wrong << QStringLiteral("Claude Code");
    }
    if (codexSet && !codexRight) {
        wrong << QStringLiteral("Codex");
    }
    if (!wrong.isEmpty()) {
        return CheckStatus::warning(QStringLiteral("Wrong endpoint for: ") + wrong.join(separator));
    }
    // The host is named only when Claude Code is set and no installed Codex is left unconfigured.
    // Codex alone, or Claude Code beside an installed but unconfigured Codex, gets the shorter
    // text below.
    if (claudeSet && (codexSet || !memory.codexInstalled)) {
        return CheckStatus::passed(QStringLiteral("All endpoints point to ") +
                                   IngestEndpoint::hostName(ServiceConfig::ingestBaseURL()));
    }
    return CheckStatus::passed(QStringLiteral("All endpoints correct"));
}

} // namespace

SetupChecks::SetupChecks(Dependencies dependencies)
    : deps_(std::move(dependencies)) {}

// Builds the name of the log field from the letters and digits of the key prefix, the first one in
// upper case. A prefix of "ab_", for example, would give "hasAbKey": the underscore is dropped.
QString SetupChecks::keyPrefixFieldName() {
    QString name;
    for (const QChar c : ServiceConfig::apiKeyPrefix()) {
        if (c.isLetterOrNumber()) {
            name += name.isEmpty() ? c.toUpper() : c;
        }
    }
    return QStringLiteral("has") + name + QStringLiteral("Key");
}

// A plain function, not a coroutine: deps_ is copied into the parameter of runChecks() before this
// returns, so the task stays valid when a temporary SetupChecks is gone. fix() and reimport() rely
// on the same copy.
QCoro::Task<QList<DiagnosticCheck>> SetupChecks::run() const {
    return runChecks(deps_);
}

QCoro::Task<std::optional<QString>> SetupChecks::fix(QString id) const {
    return runFix(deps_, std::move(id));
}

QCoro::Task<void> SetupChecks::reimport() const {
    return runReimport(deps_);
}

// The positions in the list are a contract with DiagnosticCheck::initialList(): entries 0 to 5
// must stand in the order of the numbered steps below. Each step sets its own entry on every path,
// and the list goes out only when all six are done.
QCoro::Task<QList<DiagnosticCheck>> SetupChecks::runChecks(Dependencies deps) {
    const Logger log(deps.log);
    // Refers to the copy in this coroutine's own frame, so it stays valid across the waits below.
    const ConfigService &config = deps.config;
    const TelemetryOverrides readers(config.homeDirectory(), ConfigService::telemetryEnvironment(), deps.overrides);
    QList<DiagnosticCheck> checks = DiagnosticCheck::initialList();
    RunMemory memory;

    // 1. The shell start-up files.
    checks[0].status = shellCheck(config);

    // 2. Claude Code.
    const EndpointAndKey claude = readers.claudeEndpointAndKey();
    memory.claudeConfigured = claude.configured;
    memory.claudeEndpoint = claude.endpoint;
    checks[1].status = claudeCodeCheck(claude);

    // 3. Codex.
    memory.codexInstalled = co_await config.isCodexInstalled();
    log(QStringLiteral("Diagnostics: codexInstalled=") + boolText(memory.codexInstalled));
    if (!memory.codexInstalled) {
        checks[2].status = CheckStatus::skipped(QStringLiteral("Codex not installed"));
    } else {
        const EndpointAndKey codex = readers.codexEndpointAndKey();
        log(QStringLiteral("Diagnostics: codexOtel configured=") + boolText(codex.configured) +
            QStringLiteral(" endpoint=") + codex.endpoint.value_or(QStringLiteral("nil")) +
            QStringLiteral(" keyPrefix=") + codex.keyPrefix.value_or(QStringLiteral("nil")));
        if (codex.configured) {
            checks[2].status = codexConfiguredCheck(codex);
        } else {
            log(codexConfigLine(config));
            checks[2].status = CheckStatus::failed(QStringLiteral("Not configured"));
        }
    }

    // 4. The keys. Only a refusal (401 or 403) counts against a key: a service that cannot be reached says
    // nothing about it.
    memory.sources = config.configuredSources();
    if (memory.sources.isEmpty()) {
        checks[3].status = CheckStatus::skipped(QStringLiteral("No sources configured"));
    } else {
        const auto client = std::make_unique<APIClient>(ServiceConfig::apiBaseURL(), std::nullopt, deps.session);
        QStringList rejected;
        bool unreached = false;
        // The keys are tried one after the other, and a failure is held only for its own key, so
        // one bad key does not stop the rest. Replies are stored by source type; two sources of
        // one type would share the later reply.
        for (const Source &source : memory.sources) {
            std::exception_ptr failure;
            try {
                const InstanceStatusResponse reply = co_await client->fetchInstanceStatus(source.apiKey);
                memory.replies[source.type] = reply;
                const QString hasData = reply.hasOtelData ? boolText(*reply.hasOtelData) : QStringLiteral("n/a");
                log(QStringLiteral("Key check ") + source.displayName + QStringLiteral(": ") + reply.status +
                    QStringLiteral(" hasOtelData=") + hasData);
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure) {
                log(QStringLiteral("Key check ") + source.displayName + QStringLiteral(" failed: ") +
                    errorText(failure));
                if (APIError::isKeyRejection(failure)) {
                    rejected << source.displayName;
                } else {
                    unreached = true;
                }
            }
        }
        // A refusal outranks an unreachable service. With three sources, one accepted, one
        // answered with 401 and one timed out, the check fails and names only the refused one.
        // Without the 401 it would read "Could not reach backend", even though one key was
        // accepted.
        if (!rejected.isEmpty()) {
            checks[3].status = CheckStatus::failed(QStringLiteral("Rejected keys: ") + rejected.join(separator));
        } else if (unreached) {
            checks[3].status = CheckStatus::couldNotRun(QStringLiteral("Could not reach backend"));
        } else {
            checks[3].status = CheckStatus::passed(QStringLiteral("All ") + QString::number(memory.sources.size()) +
                                                   QStringLiteral(" key(s) accepted by backend"));
        }
    }

    // 5. The endpoints, Codex's read again.
    checks[4].status = endpointsCheck(memory, readers.codexEndpointAndKey());

    // 6. Telemetry delivery, from the replies received.
    if (memory.sources.isEmpty()) {
        checks[5].status = CheckStatus::skipped(QStringLiteral("No sources configured"));
    } else if (memory.replies.empty()) {
        checks[5].status = CheckStatus::couldNotRun(QStringLiteral("Could not reach backend"));
    } else {
        QStringList silent;
        QStringList receiving;
        for (const Source &source : memory.sources) {
            const auto found = memory.replies.find(source.type);
            // A source whose request failed has no reply. Nothing is known about its data, so it
            // is listed neither as silent nor as receiving.
            if (found == memory.replies.end()) {
                continue;
            }
            const InstanceStatusResponse &reply = found->second;
            // The hasOtelData field decides whenever the reply carries it; only without it does
            // the status count, and then "unknown" means silent. So hasOtelData=true with the
            // status "unknown" is receiving, and so is a missing field with another status.
            const bool isSilent = reply.hasOtelData ? !*reply.hasOtelData : reply.status == QLatin1String("unknown");
            (isSilent ? silent : receiving) << source.displayName;
        }
        // One silent source is enough for the warning, which then names the silent ones only.
        if (silent.isEmpty()) {
            checks[5].status =
                CheckStatus::passed(QStringLiteral("Backend is receiving data from ") + receiving.join(separator));
        } else {
            QString message =
                silent.join(separator) + QStringLiteral(": configured, but the backend has never received telemetry.");
            // Compares display names, since those are what the list holds. Overrides that are
            // found are offered as the possible cause, two of them joined as "first; second.";
            // without a finding the text advises a fresh session.
            if (silent.contains(QStringLiteral("Claude Code"))) {
                TelemetryOverrides overrides(config.homeDirectory(), ConfigService::telemetryEnvironment(),
                                             deps.overrides);
                const QStringList found = co_await overrides.claudeOverrides();
                if (!found.isEmpty()) {
                    message +=
                        QStringLiteral(" Possible cause: ") + found.join(QStringLiteral("; ")) + QLatin1Char('.');
                } else {
                    message += QStringLiteral(" Start a fresh Claude Code session (settings are read at launch). If "
                                              "it persists, check for OTEL or telemetry overrides in your shell or "
                                              "project config.");
                }
            }
            checks[5].status = CheckStatus::warning(message);
        }
    }
    co_return checks;
}

// The ID picks one branch, and each branch ends in its own co_return, so a call carries out at
// most one fix. An ID that matches no branch reaches the last line and is named in the answer.
QCoro::Task<std::optional<QString>> SetupChecks::runFix(Dependencies deps, QString id) {
    const Logger log(deps.log);
    const ConfigService &config = deps.config;
    const TelemetryOverrides readers(config.homeDirectory(), ConfigService::telemetryEnvironment(), deps.overrides);

    if (id == QLatin1String("shell")) {
        QStringList leftAlone;
        // The first file that throws ends the fix, and the files before it keep their changes.
        // Another attempt asks for the list again and so starts from what is still there.
        for (const QString &file : config.shellFilesWithTelemetryExports()) {
            ShellStartupFiles::Cleanup cleanup;
            try {
                cleanup = config.removeShellExports(file);
            } catch (...) {
                co_return QStringLiteral("Failed to fix ") + file + QStringLiteral(": ") +
                    errorText(std::current_exception());
            }
            // A changed file and a text for the user do not exclude each other: a cleanup can
            // remove some lines and leave others, so the two are tested separately.
            if (cleanup.written) {
                log(QStringLiteral("Removed OTEL exports from ") + file);
            }
            // Lines that were not safe to change stay; the answer says which, so the warning that comes back
            // is explained.
            if (const QString text = cleanup.userText(); !text.isEmpty()) {
                leftAlone << text;
            }
        }
        if (!leftAlone.isEmpty()) {
            co_return leftAlone.join(QLatin1Char(' '));
        }
        co_return std::nullopt;
    }

    if (id == QLatin1String("claude-code")) {
        // The key comes from the keyring, not from Claude Code's own settings, so this fix also
        // works when the tool has no configuration yet. A failed read, a missing entry and an
        // empty key all get the same answer.
        const std::optional<QString> key = co_await readAPIKey(deps.keychain);
        if (!key || key->isEmpty()) {
            co_return QStringLiteral("No API key in the keyring \u2014 sign out and sign in again");
        }
        if (const std::optional<QString> failure = co_await writeClaudeCode(config, *key)) {
            co_return QStringLiteral("Failed to write Claude Code config: ") + *failure;
        }
        log(QStringLiteral("Re-wrote Claude Code config"));
        co_return std::nullopt;
    }

    if (id == QLatin1String("codex")) {
        // Codex's own config is asked first, so a key that is already there is kept and written
        // back. Only without one does the recovery supplied in the dependencies take over, and its
        // answer is passed on unchanged.
        if (const std::optional<QString> key = config.codexConfigKey()) {
            if (const std::optional<QString> failure = co_await writeCodex(config, *key)) {
                co_return QStringLiteral("Failed to write Codex config: ") + *failure;
            }
            log(QStringLiteral("Re-wrote Codex config with existing key"));
            co_return std::nullopt;
        }
        if (!deps.fixCodexKey) {
            co_return QStringLiteral("Not signed in \u2014 sign out and sign in again");
        }
        co_return co_await deps.fixCodexKey();
    }

    if (id == QLatin1String("keys")) {
        // The recovery checks every key again first and re-mints only a refused one.
        if (config.configuredSources().isEmpty() || !deps.fixKeys) {
            co_return std::nullopt;
        }
        co_return co_await deps.fixKeys();
    }

    if (id == QLatin1String("endpoints")) {
        // Claude Code comes first, and a failure there returns at once, so Codex is reached only
        // when Claude Code is right, just rewritten or not configured. A tool without a
        // configuration is left alone here; setting it up belongs to the "claude-code" and "codex"
        // fixes.
        const EndpointAndKey claude = readers.claudeEndpointAndKey();
        if (claude.configured && claude.endpoint.value_or(QString()) != ServiceConfig::ingestBaseURL()) {
            const std::optional<QString> key = co_await readAPIKey(deps.keychain);
            if (!key || key->isEmpty()) {
                co_return QStringLiteral("No API key in the keyring for Claude Code");
            }
            if (const std::optional<QString> failure = co_await writeClaudeCode(config, *key)) {
                co_return QStringLiteral("Failed to fix Claude Code endpoint: ") + *failure;
            }
            log(QStringLiteral("Re-wrote Claude Code config to fix endpoint"));
        }
        const EndpointAndKey codex = readers.codexEndpointAndKey();
        if (!codex.configured || !codex.endpoint || codexEndpointRight(codex)) {
            co_return std::nullopt;
        }
        // The rewrite needs the key that Codex already has. Unlike the "codex" fix, this branch
        // does not turn to the key recovery when there is none.
        const std::optional<QString> key = config.codexConfigKey();
        if (!key) {
            co_return QStringLiteral("No Codex API key found");
        }
        if (const std::optional<QString> failure = co_await writeCodex(config, *key)) {
            co_return QStringLiteral("Failed to fix Codex endpoint: ") + *failure;
        }
        log(QStringLiteral("Re-wrote Codex config to fix endpoint"));
        co_return std::nullopt;
    }

    co_return QStringLiteral("Unknown check ID: ") + id;
}

// Each scan is awaited before the next one begins, in the order Claude Code, Codex, Mistral Vibe.
// An exception from one of them ends the task, and the later ones do not run.
QCoro::Task<void> SetupChecks::runReimport(Dependencies deps) {
    if (deps.rescanClaudeCode) {
        co_await deps.rescanClaudeCode();
    }
    // Besides the callback, a key in Codex's config is required; without it Codex's sessions are
    // not read again.
    if (deps.rescanCodex && deps.config.codexConfigKey()) {
        co_await deps.rescanCodex();
    }
    // The key of the stored source decides here, and it must begin with the service's own prefix.
    // A source that holds some other kind of key is passed over, just like a missing one.
    const std::optional<QString> vibeKey = deps.config.configuredSourceKey(ConfigService::mistralVibeType);
    if (deps.rescanMistralVibe && vibeKey && vibeKey->startsWith(ServiceConfig::apiKeyPrefix())) {
        co_await deps.rescanMistralVibe();
    }
}

} // namespace tarnwick
