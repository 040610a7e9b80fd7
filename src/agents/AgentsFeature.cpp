#include "agents/AgentsFeature.h"

#include "agents/ClaudeCodeGuideStep.h"
#include "agents/ClaudeCodeMod.h"
#include "agents/ConfigService.h"
#include "agents/ToolPlugin.h"
#include "app/FeatureContext.h"
#include "platform/FolderSwap.h"
#include "service/DebugLog.h"
#include "service/FireAndForget.h"
#include "settings/SettingsView.h"
#include "usage/WorkerTask.h"

#include <QCoroFuture>
#include <QFuture>
#include <QPointer>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>

namespace tarnwick {

namespace {

ClaudeCodeGuideState::Band::Kind bandKind(ClaudeCodeMod::State::Kind kind) {
    using Kind = ClaudeCodeGuideState::Band::Kind;
    switch (kind) {
    case ClaudeCodeMod::State::Kind::installed:
        return Kind::installed;
    case ClaudeCodeMod::State::Kind::switchedOff:
        return Kind::switchedOff;
    case ClaudeCodeMod::State::Kind::claudeMissing:
        return Kind::claudeMissing;
    case ClaudeCodeMod::State::Kind::notBundled:
        return Kind::notBundled;
    case ClaudeCodeMod::State::Kind::notInstalled:
        break;
    }
    return Kind::notInstalled;
}

// Renews the band's installed copy from this build and has Claude Code take it up, then refreshes Paseo's copy
// of our plug-in. Ends early once `owner` is gone; what happened goes to `log`.
QCoro::Task<void> refreshPlugins(QPointer<QObject> owner, DebugLog *log) {
    // The copy is renewed on a worker: it copies folders.
    auto renew = [] {
        const ClaudeCodeMod mod = ClaudeCodeMod::standardWithoutRunner();
        try {
            return mod.refreshInstalledCopy() ? QStringLiteral("Claude Code band updated to this build") : QString();
        } catch (const ClaudeCodeMod::Failure &failure) {
            return QStringLiteral("Claude Code band update failed: ") + failure.userText();
        } catch (const std::exception &error) {
            return QStringLiteral("Claude Code band update failed: ") + QString::fromUtf8(error.what());
        }
    };
    QFuture<QString> renewing = QtConcurrent::run(std::move(renew));
    const std::optional<QString> renewed = co_await awaitWorker(std::move(renewing), std::chrono::minutes(5));
    if (!owner) {
        co_return;
    }
    if (renewed && !renewed->isEmpty()) {
        log->log(*renewed);
    }
    if (platform::FolderSwap::exists(ClaudeCodeMod::standardInstalledURL())) {
        const ClaudeCodeMod mod = co_await ClaudeCodeMod::standard();
        try {
            if (co_await mod.update() && owner) {
                log->log(QStringLiteral("Claude Code took up this build's band"));
            }
        } catch (const ClaudeCodeMod::Failure &failure) {
            if (owner) {
                log->log(QStringLiteral("Claude Code didn't take up this build's band: ") + failure.userText());
            }
        }
    }
    // Paseo's copy of our plug-in, when Paseo is here and lists our outdated copy.
    if (const std::optional<ToolPlugin> paseo = ToolPlugin::find(ToolPlugin::Tool::paseo)) {
        co_await paseo->update();
    }
}

} // namespace

std::unique_ptr<AppFeature> AgentsFeature::make(const FeatureContext &context) {
    return std::make_unique<AgentsFeature>(context.services, context.addSource, context.disconnectSource);
}

AgentsFeature::AgentsFeature(const AppServices &services, Connect connect, Disconnect disconnect)
    : services_(services)
    , connect_(std::move(connect))
    , disconnect_(std::move(disconnect)) {}

void AgentsFeature::launch() {
    fireAndForget(refreshPlugins(&alive_, &services_.log));
}

void AgentsFeature::addGuideStep(SetupGuide::Environment &guide) {
    using Tool = SetupGuide::Tool;
    ClaudeCodeGuideState::Access band;
    band.read = []() -> QCoro::Task<ClaudeCodeGuideState::Band> {
        const ClaudeCodeMod mod = co_await ClaudeCodeMod::standard();
        const ClaudeCodeMod::State state = co_await mod.state();
        co_return ClaudeCodeGuideState::Band{bandKind(state.kind), state.version};
    };
    band.add = []() -> QCoro::Task<void> {
        const ClaudeCodeMod mod = co_await ClaudeCodeMod::standard();
        const ClaudeCodeMod::State state = co_await mod.state();
        if (state.kind == ClaudeCodeMod::State::Kind::switchedOff) {
            co_await mod.switchOn();
        } else {
            co_await mod.add();
        }
    };
    guide.addStep(ClaudeCodeGuideStep::definition(std::move(band)));
    const QString home = services_.home;
    guide.detectTools = [home]() -> QCoro::Task<SetupGuide::ToolMap> {
        const ConfigService config(home);
        QSet<QString> connected;
        for (const ConfigService::ConfiguredSource &source : config.configuredSources()) {
            connected.insert(source.type);
        }
        const bool claudeCode = co_await config.isClaudeCodeInstalled();
        const bool codex = co_await config.isCodexInstalled();
        const bool vibe = co_await config.isVibeInstalled();
        SetupGuide::ToolMap tools;
        tools[Tool::claudeCode] = {claudeCode, connected.contains(SetupGuide::rawValue(Tool::claudeCode))};
        tools[Tool::codex] = {codex, connected.contains(SetupGuide::rawValue(Tool::codex))};
        tools[Tool::mistralVibe] = {vibe, connected.contains(SetupGuide::rawValue(Tool::mistralVibe))};
        co_return tools;
    };
    guide.connectTool = [connect = connect_](Tool tool) -> QCoro::Task<void> {
        QString type = SetupGuide::rawValue(tool); // named: see storeKeys on GCC 12 and co_await temporaries
        co_await connect(std::move(type));
    };
    guide.disconnectTool = [disconnect = disconnect_](Tool tool) { disconnect(SetupGuide::rawValue(tool)); };
}

void AgentsFeature::addSettings(SettingsView &view) {
    view.bandSection = QStringLiteral("qrc:/Tarnwick/Agents/Sections/ClaudeCodeBandSection.qml");
    view.toolPluginsSection = QStringLiteral("qrc:/Tarnwick/Agents/Sections/ToolPluginsSection.qml");
}

} // namespace tarnwick
