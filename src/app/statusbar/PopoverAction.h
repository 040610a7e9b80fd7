#pragma once

#include "ui/shell/ShellPlace.h"

#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <optional>
#include <vector>

namespace tarnwick {

// One action a popover view asks for: one of the app's own kinds and, for some kinds, a payload; or a feature's
// action (Kind::feature), named by the key the feature registered it under (see PopoverFeatureAction), with a
// text payload where it takes one. Two actions are equal when their kinds, keys and payloads are equal.
class PopoverAction {
public:
    enum class Kind {
        open,       // place: a shell-window place (a ShellPlace)
        joinTown,   // text: the invite id
        openURL,    // url
        openSource, // url: a local file
        refresh,
        settings,
        diagnostics,
        checkForUpdates,
        signOut,
        quit,
        banner,
        openApp,
        openMessages,
        addClaudeCodeBand,
        openNotifications,
        feature, // key: what the feature registered; text: its payload, if it takes one
    };
    static constexpr int kindCount = 16;

    // The shell-window places the app's actions open.
    static ShellPlace dashboardPlace() { return ShellPlace::dashboard(); }
    static ShellPlace settingsPlace(SettingsTab tab) { return ShellPlace::settings(tab); }

    static PopoverAction open(ShellPlace place) { return PopoverAction(std::move(place)); }
    static PopoverAction joinTown(QString inviteId) { return {Kind::joinTown, std::move(inviteId), {}}; }
    // A feature's action by its key, with its text payload (empty: none).
    static PopoverAction feature(QString key, QString text = {}) {
        PopoverAction action(Kind::feature, std::move(text), {});
        action.key_ = std::move(key);
        return action;
    }
    static PopoverAction openURL(QUrl url) { return {Kind::openURL, {}, std::move(url)}; }
    static PopoverAction openSource(QUrl fileUrl) { return {Kind::openSource, {}, std::move(fileUrl)}; }
    // A kind without payload (nullopt for the kinds above that carry one).
    static std::optional<PopoverAction> plain(Kind kind);
    // The app's action QML names: the kind's name (as in the enumeration) and its payload (a shellPlace value for
    // open, a string for joinTown, a URL or a string for openURL and openSource, nothing for the rest). Empty for
    // a name that is none of the app's kinds (a feature's key among them) or a missing or wrong payload.
    static std::optional<PopoverAction> fromQml(const QString &kindName, const QVariant &payload);
    static QString kindName(Kind kind);
    static std::optional<Kind> kindFromName(const QString &name);
    static bool hasTextPayload(Kind kind);
    static bool hasUrlPayload(Kind kind);
    static bool hasPlacePayload(Kind kind) { return kind == Kind::open; }

    Kind kind() const { return kind_; }
    // A feature's action's key (empty for the app's kinds).
    const QString &key() const { return key_; }
    // The name QML sends: the key of a feature's action, else the kind's name.
    QString name() const { return kind_ == Kind::feature ? key_ : kindName(kind_); }
    const QString &text() const { return text_; }
    // The place of an open action (the dashboard for the other kinds).
    const ShellPlace &place() const { return place_; }
    const QUrl &url() const { return url_; }
    // Whether handling this action of the app's leaves the popover open (the refresh shown in it); a feature's
    // action says so as it is registered.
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
    QString key_;
    QString text_;
    QUrl url_;
    ShellPlace place_;
};

// A feature's popover action, as the feature registers it with the status bar: its key (the name QML sends),
// whether it takes a text payload (a non-empty string, else the action is refused), whether handling it leaves
// the popover open, and what it does.
struct PopoverFeatureAction {
    QString key;
    bool takesText = false;
    bool keepsPopoverOpen = false;
    std::function<void(const PopoverAction &action)> run;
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
