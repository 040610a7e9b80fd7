/*
 * Turns the name and loosely typed payload that QML sends into a checked action, or into nullopt.
 * fromQml() finds the kind in a table whose index is the enumeration's value, so both must keep
 * the same order. It then checks the payload for place, text and URL kinds, and leaves the rest to
 * plain(), which refuses a kind that needs more than its name.
 */
#include "app/statusbar/PopoverAction.h"

#include <array>

namespace tarnwick {

namespace {

using Kind = PopoverAction::Kind;

// The kinds' names as QML spells them, in declaration order.
constexpr std::array<const char *, PopoverAction::kindCount> kKindNames = {
    "open",     "joinTown",    "openURL",         "openSource",        "refresh",
    "settings", "diagnostics", "checkForUpdates", "signOut",           "quit",
    "banner",   "openApp",     "openMessages",    "addClaudeCodeBand", "openNotifications",
    "", // a feature's action goes by its key
};

} // namespace

const std::vector<PopoverMenuItem> &PopoverMenuItem::moreMenu() {
    static const std::vector<PopoverMenuItem> items{
        {QStringLiteral("Settings\u2026"), Kind::settings},
        {QStringLiteral("Diagnostics & Logs"), Kind::diagnostics},
        {QStringLiteral("Check for Updates\u2026"), Kind::checkForUpdates},
        {QString(), std::nullopt},
        {QStringLiteral("Sign Out"), Kind::signOut},
        {QStringLiteral("Quit Tarnwick"), Kind::quit},
    };
    return items;
}

std::optional<PopoverAction> PopoverAction::plain(Kind kind) {
    if (kind == Kind::feature || hasPlacePayload(kind) || hasTextPayload(kind) || hasUrlPayload(kind)) {
        return std::nullopt;
    }
    return PopoverAction(kind, {}, {});
}

bool PopoverAction::hasTextPayload(Kind kind) {
    return kind == Kind::joinTown;
}

bool PopoverAction::hasUrlPayload(Kind kind) {
    return kind == Kind::openURL || kind == Kind::openSource;
}

// Kind::feature gives an empty string; at() throws for a value outside the table.
QString PopoverAction::kindName(Kind kind) {
    return QString::fromLatin1(kKindNames.at(static_cast<std::size_t>(kind)));
}

std::optional<PopoverAction::Kind> PopoverAction::kindFromName(const QString &name) {
    // Without this check an empty name would match the table's empty last entry and come back as
    // Kind::feature.
    if (name.isEmpty()) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < kKindNames.size(); ++i) {
        if (name == QLatin1String(kKindNames[i])) {
            return static_cast<Kind>(i);
        }
    }
    return std::nullopt;
}

std::optional<PopoverAction> PopoverAction::fromQml(const QString &kindName, const QVariant &payload) {
    const std::optional<Kind> kind = kindFromName(kindName);
    if (!kind) {
        return std::nullopt;
    }
    if (hasPlacePayload(*kind)) {
        // The type must match exactly: nothing is converted, so a string naming a place is
        // refused.
        if (payload.metaType() != QMetaType::fromType<ShellPlace>()) {
            return std::nullopt;
        }
        return open(payload.value<ShellPlace>());
    }
    if (hasTextPayload(*kind)) {
        if (payload.typeId() != QMetaType::QString || payload.toString().isEmpty()) {
            return std::nullopt;
        }
        return PopoverAction(*kind, payload.toString(), {});
    }
    if (hasUrlPayload(*kind)) {
        QUrl url;
        // A payload of any other type leaves `url` empty, and the check below refuses it. Strings
        // are parsed strictly, so a malformed address is refused instead of corrected.
        if (payload.typeId() == QMetaType::QUrl) {
            url = payload.toUrl();
        } else if (payload.typeId() == QMetaType::QString) {
            url = QUrl(payload.toString(), QUrl::StrictMode);
        }
        if (!url.isValid() || url.isEmpty()) {
            return std::nullopt;
        }
        return PopoverAction(*kind, {}, url);
    }
    // A payload sent with one of these kinds is ignored.
    return plain(*kind);
}

bool PopoverAction::keepsPopoverOpen() const {
    return kind_ == Kind::refresh;
}

} // namespace tarnwick
