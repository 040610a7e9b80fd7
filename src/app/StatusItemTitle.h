#pragma once

#include "app/StatusItemState.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace tarnwick {

// The menu-bar title beside the icon: a leading space, the percentage (with "~" while it is the service's
// estimate), today's tokens (" / offline" after them while the last poll failed), the month's AWS spend, the
// unread notification and message counts each behind its symbol, and the crew attention dot. Pieces are
// joined by " · ". Empty while the service blocks this version (the icon alone says "Update required").
//
// The symbols are pieces of their own, so a host that draws the title can draw them as images; text() gives
// the one-line label form for hosts that show only text.
class StatusItemTitle {
public:
    struct Piece {
        enum class Kind {
            text,
            bell,     // the notification symbol, before the notification count
            messages, // the message symbol, before the unread message count
            crewDot,  // the crew attention dot (StatusItemImage::crewDot)
        };
        Kind kind = Kind::text;
        QString text; // for text pieces only
        bool operator==(const Piece &) const = default;
    };

    static StatusItemTitle fromState(const StatusItemState &state);

    const std::vector<Piece> &pieces() const { return pieces_; }
    bool isEmpty() const { return pieces_.empty(); }

    // The title as one line of text, each symbol given by a character: the bell U+1F514, the speech balloon
    // U+1F4AC and the dot U+25CF (a panel label has no colour of its own).
    QString text() const;
    // The title with each symbol as its spoken name: "Notifications", "Unread messages" and the dot's
    // description.
    QString accessibleText() const;
    // The text pieces alone, the symbols left out: " ~62% · 1.235M · " for a title with a bell.
    QString plainText() const;

    static QString bellSymbol() { return QString::fromUtf8("\xF0\x9F\x94\x94"); }
    static QString messagesSymbol() { return QString::fromUtf8("\xF0\x9F\x92\xAC"); }
    static QString crewDotSymbol() { return QString(QChar(0x25CF)); }

    // " · ": the separator between the title's pieces.
    static QString separator();
    // The tooltip of the menu-bar item in the normal state.
    static QString tooltip();
    // The tooltip to set for `state`: tooltip() in the normal state; none while the service blocks this
    // version, when the item keeps the tooltip it had.
    static std::optional<QString> tooltipFor(const StatusItemState &state);
    // A count beside a symbol: the number, or "99+" above 99.
    static QString countText(qint64 count);
    // The month's total as money ("$99.99", "$100"): 2 fraction digits below 100, none from 100 up, in
    // `currency` (a three-letter code; "USD" when there is none) as formatMoney writes it.
    static QString moneyText(double amount, const std::optional<QString> &currency);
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
    void appendSymbol(Piece::Kind kind);

    std::vector<Piece> pieces_;
    int crewCount_ = 0;
};

} // namespace tarnwick
