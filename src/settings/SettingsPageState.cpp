/*
 * Holds the state behind the tool rows, the Add-tool sheet and the notification note, and runs the
 * actions that change it. An action starts a coroutine, which awaits an application callback and
 * stores the answer through a setter; the setter emits its signal only on a real change, and views
 * then rebuild their rows or texts. The object can be destroyed while a coroutine is suspended, so
 * each one that goes on to use members after an await first checks a QPointer to it.
 */
#include "SettingsPageState.h"

#include "SettingsStyle.h"
#include "saver/SevenDayBurn.h"
#include "service/FireAndForget.h"

#include <QPointer>
#include <QVariantMap>

namespace tarnwick {

SettingsPageState::SettingsPageState(QList<SourceStatus> sourceStatuses, Callbacks callbacks, QObject *parent)
    : QObject(parent)
    , sourceStatuses_(std::move(sourceStatuses))
    , callbacks_(std::move(callbacks)) {}

SettingsPageState::~SettingsPageState() = default;

// A refresh that brings back an equal list stops here, so views don't rebuild their rows for
// nothing.
void SettingsPageState::setSourceStatuses(QList<SourceStatus> statuses) {
    if (statuses == sourceStatuses_) {
        return;
    }
    sourceStatuses_ = std::move(statuses);
    emit sourceStatusesChanged();
}

QDateTime SettingsPageState::now() const {
    return callbacks_.now ? callbacks_.now() : QDateTime::currentDateTimeUtc();
}

QString SettingsPageState::subtitle(const SourceStatus &status, const QDateTime &now) {
    if (status.connectionState() == SourceStatus::ConnectionState::waiting) {
        return QStringLiteral("Connected. Use ") + status.displayName +
               QStringLiteral(" once and its first session shows up here.");
    }
    return status.detailText(now);
}

QString SettingsPageState::keyText(const QString &keyPrefix) {
    QString text = keyPrefix;
    return text.replace(QStringLiteral("..."), QStringLiteral("\u2026"));
}

QVariantList SettingsPageState::toolRows() const {
    // The time is read once, so that the subtitles of all rows are told from the same moment.
    const QDateTime at = now();
    QVariantList rows;
    for (const SourceStatus &status : sourceStatuses_) {
        const SourceStatus::ConnectionState state = status.connectionState();
        // Any state other than waiting and notConfigured keeps this "good" dot.
        QString dot = QStringLiteral("good");
        if (state == SourceStatus::ConnectionState::waiting) {
            dot = QStringLiteral("warn");
        } else if (state == SourceStatus::ConnectionState::notConfigured) {
            dot = QStringLiteral("tertiaryText");
        }
        const bool notConfigured = state == SourceStatus::ConnectionState::notConfigured;
        // Texts with nothing to show are empty strings rather than missing keys, so every row has
        // the same set of keys. The token text stays empty below 1 token.
        rows.append(QVariantMap{
            {QStringLiteral("id"), status.id},
            {QStringLiteral("initials"), SettingsStyle::toolInitials(status.displayName)},
            {QStringLiteral("displayName"), status.displayName},
            // The button shows only "Disconnect"; a screen reader hears which tool it lets go.
            {QStringLiteral("disconnectName"),
             SettingsStyle::disconnectTitle() + QLatin1Char(' ') + status.displayName},
            {QStringLiteral("keyText"), status.keyPrefix ? keyText(*status.keyPrefix) : QString()},
            {QStringLiteral("keyToolTip"), status.keyPrefix ? keyToolTip() : QString()},
            {QStringLiteral("subtitle"), subtitle(status, at)},
            {QStringLiteral("subtitleColour"),
             notConfigured ? QStringLiteral("danger") : QStringLiteral("secondaryText")},
            {QStringLiteral("dotColour"), dot},
            {QStringLiteral("tokensText"),
             status.todayTokens >= 1 ? SevenDayBurn::formatTokens(status.todayTokens) : QString()},
        });
    }
    return rows;
}

void SettingsPageState::setIsAddingTool(bool adding) {
    if (adding == isAddingTool_) {
        return;
    }
    isAddingTool_ = adding;
    emit isAddingToolChanged();
}

void SettingsPageState::setIsDetectingTools(bool detecting) {
    if (detecting == isDetectingTools_) {
        return;
    }
    isDetectingTools_ = detecting;
    emit isDetectingToolsChanged();
}

// The optional keeps "no error" apart from an error with empty text. Setting the text already held
// emits nothing; after clearAddToolError the same text is announced again.
void SettingsPageState::setAddToolError(std::optional<QString> error) {
    if (error == addToolError_) {
        return;
    }
    addToolError_ = std::move(error);
    emit addToolErrorChanged();
}

void SettingsPageState::clearAddToolError() {
    setAddToolError(std::nullopt);
}

void SettingsPageState::setUnconfiguredSources(QList<ConfigService::ConfiguredSource> sources) {
    if (sources == unconfiguredSources_) {
        return;
    }
    unconfiguredSources_ = std::move(sources);
    emit unconfiguredSourcesChanged();
}

QVariantList SettingsPageState::sheetRows() const {
    QVariantList rows;
    // The divider is decided by type, not by position: for types A, B, C it is true, true, false.
    // This takes the types in the list to be distinct.
    const QString lastType = unconfiguredSources_.isEmpty() ? QString() : unconfiguredSources_.last().type;
    for (const ConfigService::ConfiguredSource &source : unconfiguredSources_) {
        rows.append(QVariantMap{{QStringLiteral("type"), source.type},
                                {QStringLiteral("displayName"), source.displayName},
                                {QStringLiteral("divider"), source.type != lastType}});
    }
    return rows;
}

void SettingsPageState::setNotificationPermission(Permission permission) {
    if (permission == notificationPermission_) {
        return;
    }
    notificationPermission_ = permission;
    emit notificationPermissionChanged();
}

bool SettingsPageState::noteWanted() const {
    return notificationPermission_ == Permission::denied || notificationPermission_ == Permission::notAsked;
}

QString SettingsPageState::noteText() const {
    if (notificationPermission_ == Permission::denied) {
        return QStringLiteral("Notifications are off for Tarnwick in your desktop settings, so these alerts can't "
                              "appear.");
    }
    // This is also the text while the permission is allowed, but noteWanted is false then.
    return QStringLiteral("Tarnwick hasn't been allowed to send notifications yet.");
}

QString SettingsPageState::noteButtonTitle() const {
    return notificationPermission_ == Permission::denied ? QStringLiteral("Open Settings") : QStringLiteral("Allow");
}

void SettingsPageState::disconnectTool(const QString &id) {
    if (callbacks_.onDisconnect) {
        callbacks_.onDisconnect(id);
    }
    // The refresh starts only once the callback has returned, so it asks for the statuses after
    // whatever the callback did.
    fireAndForget(refreshSources());
}

void SettingsPageState::openAddToolSheet() {
    // The searching flag is set before the sheet opens, so the sheet never appears for a moment as
    // if the search were over.
    setIsDetectingTools(true);
    setIsAddingTool(true);
    fireAndForget(detectInstalledTools());
}

// A type that is not in the current list does nothing and leaves the sheet as it is.
void SettingsPageState::pickTool(const QString &type) {
    for (const ConfigService::ConfiguredSource &source : unconfiguredSources_) {
        if (source.type == type) {
            setIsAddingTool(false);
            // addTool takes the source by value, so its coroutine keeps its own copy and a later
            // search may replace the list meanwhile.
            fireAndForget(addTool(source));
            return;
        }
    }
}

void SettingsPageState::openNotificationSettings() {
    if (callbacks_.openNotificationSettings) {
        callbacks_.openNotificationSettings();
    }
}

void SettingsPageState::notePressed() {
    if (notificationPermission_ == Permission::denied) {
        openNotificationSettings();
        return;
    }
    fireAndForget(requestNotificationPermission());
}

// Each call takes the next number and keeps its answer only if no later call has started. Say
// refresh 1 is still waiting when refresh 2 starts: the counter is 2, so the answer of 1 is
// dropped whether it comes before or after that of 2.
QCoro::Task<void> SettingsPageState::refreshSources() {
    if (!callbacks_.onRefreshSources) {
        co_return;
    }
    QPointer<SettingsPageState> self(this);
    const quint64 mine = ++refreshesStarted_;
    QList<SourceStatus> statuses = co_await callbacks_.onRefreshSources();
    // self must be tested first, because refreshesStarted_ is itself a member of the object that
    // may be gone.
    if (!self || mine != refreshesStarted_) {
        co_return;
    }
    setSourceStatuses(std::move(statuses));
}

QCoro::Task<void> SettingsPageState::detectInstalledTools() {
    QPointer<SettingsPageState> self(this);
    QList<ConfigService::ConfiguredSource> sources;
    if (callbacks_.findUnconfiguredSources) {
        sources = co_await callbacks_.findUnconfiguredSources();
    } else {
        // The agents' configuration on the user's home folder.
        const ConfigService service;
        // The service lives in the coroutine's frame until this block ends, so it outlasts the
        // wait.
        sources = co_await service.unconfiguredSources();
    }
    if (!self) {
        co_return;
    }
    // The new list goes in before the searching flag drops; the other way round, views would
    // briefly show the previous list as the finished result.
    setUnconfiguredSources(std::move(sources));
    setIsDetectingTools(false);
    // An empty result closes the sheet and uses the error text to say why, though nothing failed.
    if (unconfiguredSources_.isEmpty()) {
        setIsAddingTool(false);
        setAddToolError(nothingToAddText);
    }
}

QCoro::Task<void> SettingsPageState::addTool(ConfigService::ConfiguredSource source) {
    if (!callbacks_.onAddTool) {
        co_return;
    }
    QPointer<SettingsPageState> self(this);
    const std::optional<QString> failure = co_await callbacks_.onAddTool(source.type);
    if (!self) {
        co_return;
    }
    // On failure the rows are not refreshed; the message joins the tool's display name and the
    // callback's text.
    if (failure) {
        setAddToolError(QStringLiteral("Failed to add ") + source.displayName + QStringLiteral(": ") + *failure);
        co_return;
    }
    // Nothing here touches the object after this await, and refreshSources does its own check, so
    // no further test of self is needed.
    co_await refreshSources();
}

QCoro::Task<void> SettingsPageState::requestNotificationPermission() {
    QPointer<SettingsPageState> self(this);
    if (callbacks_.requestPermission) {
        // The answer to the request is not used; the permission is read afresh below, which also
        // happens when there is no request callback.
        co_await callbacks_.requestPermission();
        if (!self) {
            co_return;
        }
    }
    co_await refreshNotificationPermission();
}

// Without a callback the stored permission stays as it is. It starts as allowed, so the note stays
// hidden until a read or a setter call says otherwise.
QCoro::Task<void> SettingsPageState::refreshNotificationPermission() {
    if (!callbacks_.currentPermission) {
        co_return;
    }
    QPointer<SettingsPageState> self(this);
    const Permission permission = co_await callbacks_.currentPermission();
    if (self) {
        setNotificationPermission(permission);
    }
}

} // namespace tarnwick

#include "moc_SettingsPageState.cpp"
