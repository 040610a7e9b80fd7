#pragma once

#include "quota/QuotaState.h"
#include "service/ClientPolicy.h"
#include "service/SourceStatus.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace tarnwick {

// The picture of a title's symbol, for a host that draws the symbols as images (StatusItemImage::of): path data
// in a `box`-unit square, filled with `color` on every panel, `size` points square.
struct StatusItemMark {
    QString path;
    qreal box = 0;
    QColor color;
    qreal size = 0;
    bool operator==(const StatusItemMark &) const = default;
};

// A symbol of the tray item's title: its character in the one-line title, its words where the title is read out
// or put in the tooltip ("Notifications ", a feature's own) and, when its feature draws one, its picture.
struct StatusItemSymbol {
    QString character;
    QString spoken;
    std::optional<StatusItemMark> mark = std::nullopt;
    bool operator==(const StatusItemSymbol &) const = default;
};

// One piece of the title after today's tokens, as the app or a feature's popover row gives it: joined to what
// comes before it by `joint`, then its symbol (if any), then its text. The pieces stand in the order of their
// `order` (a small integer with gaps); pieces of the same order keep the order they were added in, which is the
// rows' order.
struct StatusItemPiece {
    enum class Joint {
        separator, // " · ", as between the title's figures
        space,     // a single space, for a mark that belongs to what stands before it
    };
    int order = 0;
    Joint joint = Joint::separator;
    std::optional<StatusItemSymbol> symbol;
    QString text;
    bool operator==(const StatusItemPiece &) const = default;
};

// Everything the menu-bar item is drawn from, copied out of the status-bar controller and its rows at each
// redraw: a plain value, so the icon and title rules are pure functions of it. The app's own part is its
// fields; what the features show is the pieces and tooltip lines their rows add (StatusBarRow::describeStatusItem).
struct StatusItemState {
    ClientPolicyLevel policyLevel = ClientPolicyLevel::ok;
    std::vector<SourceStatus> sourceStatuses;
    QuotaState quotaState = QuotaState::initial();

    qint64 unreadNotificationCount = 0;
    qint64 messagesUnread = 0;

    // The features' pieces of the title, as their rows added them.
    std::vector<StatusItemPiece> pieces;
    // Lines the features' rows add to the tooltip, under the app's explanation of the token figure.
    QStringList toolTipLines;

    void addPiece(StatusItemPiece piece) { pieces.push_back(std::move(piece)); }
    void addToolTipLine(QString line) { toolTipLines.append(std::move(line)); }

    // The gauge's percentage: the largest `percentUsed` among the sources, where the "claude-code" source
    // counts the vendor's five-hour figure instead while the Claude state is a vendor reading that has one.
    // None without any source. Non-finite figures are not taken (no reply can carry them; a stray one must
    // not decide the maximum by its position).
    std::optional<double> percentage() const;
};

} // namespace tarnwick
