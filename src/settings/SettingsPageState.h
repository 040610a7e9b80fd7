#pragma once

#include "agents/ConfigService.h"
#include "quota/PaceNotifier.h"
#include "service/SourceStatus.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace tarnwick {

// The page state the connected tool rows, the Add-tool sheet and the notification permission note work on,
// with the application's callbacks behind them. The settings view owns one and hands it to its pages; the
// pages read the rows and texts from here and call the actions. Main thread only.
//
// Refreshes of the rows may overlap: the list of the refresh started last is the one kept, so that a slow
// answer from before a disconnect cannot bring the tool back.
class SettingsPageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The settings view makes its page state")
    // One map per connected tool, in list order: "id", "initials", "displayName", "disconnectName" (the
    // Disconnect button's accessible name: "Disconnect Claude Code"), "keyText" (empty without a key),
    // "keyToolTip", "subtitle", "subtitleColour" and "dotColour" (Palette names), "tokensText" (empty with no
    // tokens today).
    Q_PROPERTY(QVariantList toolRows READ toolRows NOTIFY sourceStatusesChanged)
    Q_PROPERTY(bool isAddingTool READ isAddingTool WRITE setIsAddingTool NOTIFY isAddingToolChanged)
    Q_PROPERTY(bool isDetectingTools READ isDetectingTools NOTIFY isDetectingToolsChanged)
    Q_PROPERTY(QString addToolError READ addToolErrorText NOTIFY addToolErrorChanged)
    Q_PROPERTY(bool hasAddToolError READ hasAddToolError NOTIFY addToolErrorChanged)
    // One map per installed tool without a key: "type", "displayName", "divider" (a line follows it).
    Q_PROPERTY(QVariantList sheetRows READ sheetRows NOTIFY unconfiguredSourcesChanged)
    // Whether the permission calls for the note (refused or not asked yet); it shows while the switch is on too.
    Q_PROPERTY(bool noteWanted READ noteWanted NOTIFY notificationPermissionChanged)
    Q_PROPERTY(QString noteText READ noteText NOTIFY notificationPermissionChanged)
    Q_PROPERTY(QString noteButtonTitle READ noteButtonTitle NOTIFY notificationPermissionChanged)
    Q_PROPERTY(QString sheetTitle READ sheetTitle CONSTANT)
    Q_PROPERTY(QString sheetLoaderLabel READ sheetLoaderLabel CONSTANT)
    Q_PROPERTY(QString sheetPrompt READ sheetPrompt CONSTANT)
    Q_PROPERTY(QString sheetCancelTitle READ sheetCancelTitle CONSTANT)

public:
    using Permission = PaceNotifier::Permission;

    // What the application supplies. Each may be left empty: the action then does nothing (or gives an
    // empty list).
    struct Callbacks {
        // Asks, then removes a tool's configuration; may hold a confirmation open.
        std::function<void(QString id)> onDisconnect = {};
        // Connects a tool by its source type; the failure's text, or none on success.
        std::function<QCoro::Task<std::optional<QString>>(QString type)> onAddTool = {};
        // The current statuses of the connected tools; never fails.
        std::function<QCoro::Task<QList<SourceStatus>>()> onRefreshSources = {};
        // The installed tools without a key, in the order Claude Code, Codex, Mistral Vibe; empty: a
        // ConfigService on the user's home folder answers.
        std::function<QCoro::Task<QList<ConfigService::ConfiguredSource>>()> findUnconfiguredSources = {};
        // The notification permission as it stands, and the request for it (whether it was granted).
        std::function<QCoro::Task<Permission>()> currentPermission = {};
        std::function<QCoro::Task<bool>()> requestPermission = {};
        // Opens the desktop's notification settings.
        std::function<void()> openNotificationSettings = {};
        // The time the rows' "Last seen" texts are told from; the current time when empty.
        std::function<QDateTime()> now = {};
    };

    static inline const QString nothingToAddText = QStringLiteral("All detected tools are already configured.");

    SettingsPageState(QList<SourceStatus> sourceStatuses, Callbacks callbacks, QObject *parent = nullptr);
    ~SettingsPageState() override;

    const QList<SourceStatus> &sourceStatuses() const { return sourceStatuses_; }
    void setSourceStatuses(QList<SourceStatus> statuses);
    QVariantList toolRows() const;

    bool isAddingTool() const { return isAddingTool_; }
    void setIsAddingTool(bool adding);
    bool isDetectingTools() const { return isDetectingTools_; }
    const std::optional<QString> &addToolError() const { return addToolError_; }
    QString addToolErrorText() const { return addToolError_.value_or(QString()); }
    bool hasAddToolError() const { return addToolError_.has_value(); }
    // The Tools page clears the text some time after showing it.
    Q_INVOKABLE void clearAddToolError();
    const QList<ConfigService::ConfiguredSource> &unconfiguredSources() const { return unconfiguredSources_; }
    QVariantList sheetRows() const;

    Permission notificationPermission() const { return notificationPermission_; }
    void setNotificationPermission(Permission permission);
    // Whether the note shows under the usage cap alerts switch: the switch on and the permission denied or
    // not asked yet.
    Q_INVOKABLE bool noteShown(bool alertsOn) const { return alertsOn && noteWanted(); }
    bool noteWanted() const;
    QString noteText() const;
    QString noteButtonTitle() const;

    static QString sheetTitle() { return QStringLiteral("Add a tool"); }
    static QString sheetLoaderLabel() { return QStringLiteral("Looking for installed tools"); }
    static QString sheetPrompt() { return QStringLiteral("Pick an installed tool to connect."); }
    static QString sheetCancelTitle() { return QStringLiteral("Cancel"); }
    static QString keyToolTip() { return QStringLiteral("The start of this tool's Tarnwick key"); }

    // The row's subtitle: the waiting form names the tool, the others are the status's own line.
    static QString subtitle(const SourceStatus &status, const QDateTime &now);
    // The key start as shown: every "..." becomes "…".
    static QString keyText(const QString &keyPrefix);

    // ---- Actions (each runs its work as a main-thread task) ----------------------------------------------

    // A row's "Disconnect": asks through the callback, then refreshes the rows whatever came of it.
    Q_INVOKABLE void disconnectTool(const QString &id);
    // The Tools page's "Add tool": shows the sheet searching and starts the search.
    Q_INVOKABLE void openAddToolSheet();
    // A row of the sheet: closes the sheet, then connects the tool and refreshes the rows on success.
    Q_INVOKABLE void pickTool(const QString &type);
    // "Cancel" and Escape: closes the sheet, adding nothing.
    Q_INVOKABLE void cancelAddTool() { setIsAddingTool(false); }
    // Opens the desktop's notification settings, whatever the permission.
    Q_INVOKABLE void openNotificationSettings();
    // The note's button: "Open Settings" while denied, else "Allow".
    Q_INVOKABLE void notePressed();

    QCoro::Task<void> refreshSources();
    QCoro::Task<void> detectInstalledTools();
    QCoro::Task<void> addTool(ConfigService::ConfiguredSource source);
    QCoro::Task<void> requestNotificationPermission();
    QCoro::Task<void> refreshNotificationPermission();

signals:
    void sourceStatusesChanged();
    void isAddingToolChanged();
    void isDetectingToolsChanged();
    void addToolErrorChanged();
    void unconfiguredSourcesChanged();
    void notificationPermissionChanged();

private:
    void setIsDetectingTools(bool detecting);
    void setAddToolError(std::optional<QString> error);
    void setUnconfiguredSources(QList<ConfigService::ConfiguredSource> sources);
    QDateTime now() const;

    QList<SourceStatus> sourceStatuses_;
    Callbacks callbacks_;
    bool isAddingTool_ = false;
    bool isDetectingTools_ = false;
    std::optional<QString> addToolError_;
    QList<ConfigService::ConfiguredSource> unconfiguredSources_;
    Permission notificationPermission_ = Permission::allowed;
    quint64 refreshesStarted_ = 0;
};

} // namespace tarnwick
