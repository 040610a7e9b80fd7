#pragma once

#include "awake/AwakePlace.h"
#include "crew/views/CrewPlace.h"
#include "dashboard/DashboardPlace.h"
#include "disk/DiskPlace.h"
#include "settings/SettingsPlace.h"
#include "ui/shell/ShellPlace.h"

#include <QString>
#include <QUrl>
#include <QVariant>

#include <optional>
#include <vector>

namespace tarnwick {

// One action a popover view asks for: a kind and, for some kinds, a payload. Two actions are equal when their
// kinds and payloads are equal.
class PopoverAction {
public:
    enum class Kind {
        open,        // place: a shell-window place (a ShellPlace)
        joinTown,    // text: the invite id
        removeCrew,  // text: the crew member's agent id
        crewChanges, // text: the crew member's agent id
        openURL,     // url
        openSource,  // url: a local file
        dashboard,
        refresh,
        settings,
        diagnostics,
        checkForUpdates,
        signOut,
        quit,
        banner,
        openApp,
        openMessages,
        refreshCosts,
        refreshTeam,
        hireCrew,
        crewDigest,
        crewCalendar,
        disk,
        awake,
        awsSettings,
        awsSignIn,
        awsCancelSignIn,
        addClaudeCodeBand,
        claudeSignIn,
        openNotifications,
    };
    static constexpr int kindCount = 29;

    // The shell-window places the actions open.
    static ShellPlace dashboardPlace() { return DashboardPlace::dashboard(); }
    static ShellPlace crewPlace(const CrewPage &page) { return CrewPlace::of(page); }
    static ShellPlace crewChangesPlace(const QString &agentId) { return CrewPlace::of(CrewPage::changes(agentId)); }
    static ShellPlace cleanUpPlace(const DiskView::Page &page) { return DiskPlace::of(page); }
    static ShellPlace awakePlace(AwakeView::Page page) { return AwakePlace::of(page); }
    static ShellPlace settingsPlace(SettingsTab tab) { return SettingsPlace::of(tab); }

    static PopoverAction open(ShellPlace place) { return PopoverAction(std::move(place)); }
    static PopoverAction joinTown(QString inviteId) { return {Kind::joinTown, std::move(inviteId), {}}; }
    static PopoverAction removeCrew(QString agentId) { return {Kind::removeCrew, std::move(agentId), {}}; }
    static PopoverAction crewChanges(QString agentId) { return {Kind::crewChanges, std::move(agentId), {}}; }
    static PopoverAction openURL(QUrl url) { return {Kind::openURL, {}, std::move(url)}; }
    static PopoverAction openSource(QUrl fileUrl) { return {Kind::openSource, {}, std::move(fileUrl)}; }
    // A kind without payload (nullopt for the kinds above that carry one).
    static std::optional<PopoverAction> plain(Kind kind);
    // The action QML names: the kind's name (as in the enumeration) and its payload (a shellPlace value for open,
    // a string for the text kinds, a URL or a string for openURL and openSource, nothing for the rest). Empty for
    // an unknown kind or a missing or wrong payload.
    static std::optional<PopoverAction> fromQml(const QString &kindName, const QVariant &payload);
    static QString kindName(Kind kind);
    static std::optional<Kind> kindFromName(const QString &name);
    static bool hasTextPayload(Kind kind);
    static bool hasUrlPayload(Kind kind);
    static bool hasPlacePayload(Kind kind) { return kind == Kind::open; }

    Kind kind() const { return kind_; }
    const QString &text() const { return text_; }
    // The place of an open action (the dashboard for the other kinds).
    const ShellPlace &place() const { return place_; }
    const QUrl &url() const { return url_; }
    // Whether handling this action leaves the popover open (refreshes and sign-ins shown in it).
    bool keepsPopoverOpen() const;

    bool operator==(const PopoverAction &) const = default;

private:
    PopoverAction(Kind kind, QString text, QUrl url)
        : kind_(kind)
        , text_(std::move(text))
        , url_(std::move(url)) {}
    explicit PopoverAction(ShellPlace place)
        : kind_(Kind::open)
        , place_(std::move(place)) {}
    Kind kind_;
    QString text_;
    QUrl url_;
    ShellPlace place_;
};

// One entry of the "More" menu (the popover's More button and the tray item's context menu): a title and the
// action it sends; an entry without an action is a separator.
struct PopoverMenuItem {
    QString title;
    std::optional<PopoverAction::Kind> action;
    bool operator==(const PopoverMenuItem &) const = default;

    // Settings…, Diagnostics & Logs, Check for Updates…, a separator, Sign Out, Quit Tarnwick.
    static const std::vector<PopoverMenuItem> &moreMenu();
};

} // namespace tarnwick
