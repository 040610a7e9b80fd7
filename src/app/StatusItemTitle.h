#pragma once

#include "app/StatusItemState.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace tarnwick {

// The menu-bar title beside the icon: a leading space, the percentage (with "~" while it is the service's
// estimate), today's tokens (" / offline" after them while the last poll failed), then the pieces in their order:
// the app's unread notification (20) and message (30) counts, each behind its symbol, among the pieces the
// features' rows give (StatusItemPiece). Figures are joined by " · ".
// Empty while the service blocks this version (the icon alone says "Update required").
//
// The symbols are pieces of their own, so a host that draws the title can draw them as images; text() gives
// the one-line label form for hosts that show only text.
class StatusItemTitle {
public:
    struct Piece {
        enum class Kind {
            text,
            symbol, // a symbol of the app's (the bell, the message balloon) or of a feature's piece
        };
        Kind kind = Kind::text;
        QString text;            // for text pieces only
        StatusItemSymbol symbol; // for symbols only
        bool operator==(const Piece &) const = default;
    };

    // Where the app's own counts stand among the pieces.
    static constexpr int notificationsOrder = 20;
    static constexpr int messagesOrder = 30;

    static StatusItemTitle fromState(const StatusItemState &state);

    const std::vector<Piece> &pieces() const { return pieces_; }
    bool isEmpty() const { return pieces_.empty(); }

    // The title as one line of text, each symbol given by its character: the bell U+1F514, the speech balloon
    // U+1F4AC, a feature's own (a panel label has no colour of its own).
    QString text() const;
    // The title with each symbol in its words: "Notifications", "Unread messages", a feature's own.
    QString accessibleText() const;
    // The text pieces alone, the symbols left out: " ~62% · 1.235M · " for a title with a bell.
    QString plainText() const;

    static QString bellSymbol() { return QString::fromUtf8("\xF0\x9F\x94\x94"); }
    static QString messagesSymbol() { return QString::fromUtf8("\xF0\x9F\x92\xAC"); }
    // The symbols of the app's counts with their words.
    static StatusItemSymbol notificationsMark() { return {bellSymbol(), QStringLiteral("Notifications ")}; }
    static StatusItemSymbol messagesMark() { return {messagesSymbol(), QStringLiteral("Unread messages ")}; }

    // " · ": the separator between the title's pieces.
    static QString separator();
    // The tooltip of the menu-bar item in the normal state.
    static QString tooltip();
    // The tooltip to set for `state`: tooltip() in the normal state, with the features' lines under it, one a
    // line; none while the service blocks this version, when the item keeps the tooltip it had.
    static std::optional<QString> tooltipFor(const StatusItemState &state);
    // A count beside a symbol: the number, or "99+" above 99.
    static QString countText(qint64 count);
    // A percentage rounded to the nearest whole number, halves away from zero: 79.5 gives "80".
    static QString roundedPercent(double percent);

    // The popover's reset line for a quota window: none without a reset date; "resetting..." once it is due;
    // "resets in 24h 59m" or "resets in 59m" below 25 hours; else "resets " and the date as "EEE d MMM" in the
    // default locale and the local time zone ("resets Tue 3 Jun").
    static std::optional<QString> resetText(const std::optional<QDateTime> &reset, const QDateTime &now);
    // The countdown forms alone for a whole number of seconds to go: none from 90,000 s (25 hours) on, where
    // the date form takes over.
    static std::optional<QString> countdownText(qint64 seconds);

private:
    void appendText(const QString &text);
    void appendSymbol(const StatusItemSymbol &symbol);
    void append(const StatusItemPiece &piece);

    std::vector<Piece> pieces_;
};

} // namespace tarnwick
