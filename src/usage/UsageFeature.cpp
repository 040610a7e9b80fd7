/*
 * Builds the Codex, Mistral Vibe and Claude Code scanners with their options, starts and stops
 * them together, and hands out their re-import actions. make() constructs the feature and offers
 * it as a link. startMonitoring() then passes each scanner its own key and leaves out Codex or
 * Mistral Vibe when no usable key is configured. All three get the same timer intervals, activity
 * monitor, policy service, network and idle time, while the API client is for Codex alone.
 */
#include "usage/UsageFeature.h"

#include "agents/ConfigService.h"
#include "app/FeatureContext.h"
#include "service/APIClient.h"
#include "service/DebugLog.h"
#include "service/FireAndForget.h"
#include "service/ServiceConfig.h"
#include "usage/ClaudeSessionScanner.h"
#include "usage/CodexSessionScanner.h"
#include "usage/MistralVibeSessionScanner.h"

#include <QDir>
#include <QPointer>

#include <exception>
#include <optional>

namespace tarnwick {

std::unique_ptr<AppFeature> UsageFeature::make(const FeatureContext &context) {
    // The app's environment may set the scanners' timer (tests shorten it).
    const SessionScanCycle::Intervals *const given = context.settings.find<SessionScanCycle::Intervals>();
    // Without intervals in the settings the scanners get the defaults: 60 s, or 300 s once the
    // user has been away for 1,800 s.
    auto feature = std::make_unique<UsageFeature>(context.services, context.activity, context.clientPolicy,
                                                  given != nullptr ? *given : SessionScanCycle::Intervals{});
    // Returning the unique_ptr does not move the object, so the reference offered here still names
    // the same feature.
    context.links.offer<UsageScannersLink>(*feature);
    return feature;
}

UsageFeature::UsageFeature(const AppServices &services, ActivityMonitor &activity, ClientPolicyService &policy,
                           SessionScanCycle::Intervals intervals)
    : services_(services) {
    const QString home = services.home;
    // Made before the Codex scanner, which is handed a reference to it.
    codexClient_ = std::make_unique<APIClient>(ServiceConfig::apiBaseURL(), std::nullopt, services.network);
    CodexSessionScanner::Options codexOptions;
    codexOptions.ingestURL = ServiceConfig::ingestBaseURL();
    codexOptions.codexHome = QDir(home).filePath(QStringLiteral(".codex"));
    codexOptions.intervals = intervals;
    codex_ = std::make_unique<CodexSessionScanner>(activity, policy, *services.network, services.idleTime,
                                                   *codexClient_, services.clock, codexOptions);

    MistralVibeSessionScanner::Options vibeOptions;
    vibeOptions.ingestURL = ServiceConfig::ingestBaseURL();
    vibeOptions.home = home;
    vibeOptions.intervals = intervals;
    mistralVibe_ = std::make_unique<MistralVibeSessionScanner>(activity, policy, *services.network, services.idleTime,
                                                               vibeOptions);

    ClaudeSessionScanner::Options claudeOptions;
    claudeOptions.ingestURL = ServiceConfig::ingestBaseURL();
    claudeOptions.projectsDir = QDir(home).filePath(QStringLiteral(".claude/projects"));
    claudeOptions.home = home;
    claudeOptions.intervals = intervals;
    // Captures a copy of the home path rather than this, and builds a new ConfigService on each
    // call. Either of the two keys is enough to count as connected.
    claudeOptions.isConnected = [home] {
        const ConfigService config(home);
        return config.claudeSettingsKey().has_value() || config.configFileKey().has_value();
    };
    claude_ = std::make_unique<ClaudeSessionScanner>(activity, policy, *services.network, services.idleTime,
                                                     services.preferences, claudeOptions);
}

UsageFeature::~UsageFeature() {
    // The scanners reach into the client; they go first.
    claude_.reset();
    mistralVibe_.reset();
    // codexClient_ is left to the member destruction, which runs after this body.
    codex_.reset();
}

namespace {

// Codex's traces go nowhere the app reads them: an [otel] table of an older version that still sends them is
// written again with the same key. On a worker, and not waited for: the scanner needs only the key.
QCoro::Task<void> turnOffCodexTraces(ConfigService config, QString codexKey, QPointer<DebugLog> log) {
    // What happened, told on the log's thread; nothing when the traces are off already.
    auto edit = [codexKey](const ConfigService &worker) -> std::optional<QString> {
        if (!worker.codexTracesNeedTurningOff()) {
            return std::nullopt;
        }
        // A failed write becomes a log text here, so the worker returns an outcome either way.
        try {
            worker.writeCodexTelemetry(codexKey);
        } catch (const std::exception &error) {
            return QStringLiteral("Failed to turn off Codex trace_exporter: ") + QString::fromUtf8(error.what());
        }
        return QStringLiteral("Re-wrote Codex config with trace_exporter = \"none\"");
    };
    std::optional<QString> outcome;
    try {
        // The lambda owns its copy of the key and gets the config as an argument, so it uses
        // nothing of this coroutine's frame while on the worker.
        outcome = co_await config.onWorker(std::move(edit));
    } catch (const std::exception &error) {
        // Covers what the inner try leaves out, such as a throw from codexTracesNeedTurningOff().
        outcome = QStringLiteral("Failed to turn off Codex trace_exporter: ") + QString::fromUtf8(error.what());
    }
    // The log may be destroyed during the wait; the QPointer is then null and the outcome is
    // dropped.
    if (outcome && log) {
        log->log(*outcome);
    }
}

} // namespace

void UsageFeature::startMonitoring(const QString &apiKey) {
    ConfigService config(services_.home);
    if (const std::optional<QString> codexKey = config.codexConfigKey()) {
        // The task takes its arguments by value because config and codexKey end with this call,
        // while the task may still be suspended.
        fireAndForget(turnOffCodexTraces(config, *codexKey, &services_.log), &services_.log);
        codex_->start(*codexKey);
    }

    const std::optional<QString> vibeKey = config.configuredSourceKey(ConfigService::mistralVibeType);
    // A configured key without the service's prefix counts like a missing one: the scanner is not
    // started.
    if (vibeKey && vibeKey->startsWith(ServiceConfig::apiKeyPrefix())) {
        mistralVibe_->start(*vibeKey);
    }

    claude_->start(apiKey);
}

void UsageFeature::addDiagnostics(SetupChecks::Dependencies &checks) {
    const QPointer<ClaudeSessionScanner> claude(claude_.get());
    const QPointer<CodexSessionScanner> codex(codex_.get());
    const QPointer<MistralVibeSessionScanner> vibe(mistralVibe_.get());
    // The QPointer makes the action finish without work once the scanner is gone. Captures live in
    // the lambda object and not in the coroutine frame, so they are read only before the first
    // suspension; keep it that way when adding steps after the co_await.
    checks.rescanClaudeCode = [claude]() -> QCoro::Task<void> {
        if (claude) {
            co_await claude->resetAndRescan();
        }
    };
    checks.rescanCodex = [codex]() -> QCoro::Task<void> {
        if (codex) {
            co_await codex->resetAndRescan();
        }
    };
    checks.rescanMistralVibe = [vibe]() -> QCoro::Task<void> {
        if (vibe) {
            co_await vibe->resetAndRescan();
        }
    };
}

// Also reaches scanners that startMonitoring() left out for want of a key.
void UsageFeature::stopMonitoring() {
    codex_->stop();
    mistralVibe_->stop();
    claude_->stop();
}

} // namespace tarnwick
