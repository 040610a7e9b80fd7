/*
 * Builds a fixed set of sample state in the constructor, which the accessors then hand out
 * unchanged on each call. Two menus share one AwakeModel, each tied to a single setting of it
 * through a binding that names the field. The settings page state gets invented tool statuses and
 * a callback that answers from a constant list. Only question() makes something new per call.
 */
#include "KitGallerySamples.h"

#include "awake/AwakeMenuModel.h"
#include "awake/AwakeModel.h"
#include "awake/AwakeSettingBinding.h"
#include "awake/AwakeText.h"
#include "disk/DiskQuestion.h"
#include "service/FireAndForget.h"
#include "settings/SettingsPageState.h"

#include <QtQml/QQmlExtensionPlugin>

// The gallery page shows the settings and sound pack views; whoever loads it needs their modules.
Q_IMPORT_QML_PLUGIN(Tarnwick_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_SoundsPlugin)

namespace tarnwick {

// settings_ starts as null because its sources and callbacks are put together in the body; it is
// set before the constructor returns, so settingsPage() does not hand out null.
KitGallerySamples::KitGallerySamples(QObject *parent)
    : QObject(parent)
    , awake_(new AwakeModel(true, false, this))
    , quiet_(new AwakeMenuModel(this))
    , unmatched_(new AwakeMenuModel(this))
    , settings_(nullptr) {
    AwakeSettings settings;
    // Keep this different from the 10, 20 and 30 offered to unmatched_ below, or that menu no
    // longer shows the unmatched case.
    settings.batteryFloor = 25;
    awake_->setSettings(settings);

    auto *quietBinding = new AwakeSettingBinding(this);
    quietBinding->setModel(awake_);
    quietBinding->setField(QStringLiteral("quietMinutes"));
    quiet_->setChoices({qint64(5), qint64(10), qint64(20), qint64(30), qint64(60)},
                       [](const QVariant &choice) { return AwakeText::minutes(choice.toLongLong()); });
    quiet_->setBinding(quietBinding);

    auto *floorBinding = new AwakeSettingBinding(this);
    floorBinding->setModel(awake_);
    floorBinding->setField(QStringLiteral("batteryFloor"));
    // The empty QVariant is a choice of its own: it fails isValid() and reads "Never", while 20
    // reads "20%".
    unmatched_->setChoices({qint64(10), qint64(20), qint64(30), QVariant()}, [](const QVariant &choice) {
        return choice.isValid() ? QString::number(choice.toLongLong()) + QStringLiteral("%") : QStringLiteral("Never");
    });
    unmatched_->setBinding(floorBinding);

    const auto source = [](QString id, QString name, bool configured, QString backend, qint64 tokens,
                           std::optional<QString> key) {
        SourceStatus status;
        status.id = std::move(id);
        status.displayName = std::move(name);
        status.isConfigured = configured;
        status.backendStatus = std::move(backend);
        status.todayTokens = tokens;
        status.keyPrefix = std::move(key);
        return status;
    };
    SettingsPageState::Callbacks callbacks;
    // The lambda captures nothing, so the coroutine stays valid even if it outlives the lambda
    // object; captures would live in that object, not in the coroutine.
    callbacks.findUnconfiguredSources = []() -> QCoro::Task<QList<ConfigService::ConfiguredSource>> {
        co_return QList<ConfigService::ConfiguredSource>{
            {QStringLiteral("codex"), QStringLiteral("Codex"), {}},
            {QStringLiteral("mistral-vibe"), QStringLiteral("Mistral Vibe"), {}}};
    };
    settings_ = new SettingsPageState(
        {source(QStringLiteral("claude-code"), QStringLiteral("Claude Code"), true, QStringLiteral("active"), 12000,
                QStringLiteral("tw_live_4f...")),
         source(QStringLiteral("codex"), QStringLiteral("Codex"), true, QStringLiteral("connected_no_data"), 0,
                std::nullopt),
         source(QStringLiteral("mistral-vibe"), QStringLiteral("Mistral Vibe"), false, QString(), 0, std::nullopt)},
        std::move(callbacks), this);
    settings_->setNotificationPermission(SettingsPageState::Permission::notAsked);
    // A constructor cannot co_await, so the task is started and left to itself. It needs settings_
    // to be built already.
    fireAndForget(settings_->detectInstalledTools());
}

QObject *KitGallerySamples::settingsPage() const {
    return settings_;
}

QVariant KitGallerySamples::question(const QString &symbol, const QString &title, const QString &message,
                                     const QString &confirm) const {
    // The co_return is what makes the empty action a coroutine that yields a finished task.
    return QVariant::fromValue(DiskQuestion(symbol, title, message, confirm, []() -> QCoro::Task<void> { co_return; }));
}

QObject *KitGallerySamples::awakeModel() const {
    return awake_;
}

} // namespace tarnwick
