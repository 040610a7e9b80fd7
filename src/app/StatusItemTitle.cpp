/*
 * Builds the tray title as a list of text runs and symbols, and words the tooltip and the reset
 * countdown. fromState() writes the percentage and tokens first, then merges the app's unread
 * counts with the features' pieces, sorts them and appends each behind its joint. The text forms
 * walk that same list and differ only in what they put in a symbol's place. The countdown
 * functions are independent of the list and work from the times they are given.
 */
#include "app/StatusItemTitle.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace tarnwick {

QString StatusItemTitle::separator() {
    return QString::fromUtf8(" \xC2\xB7 ");
}

QString StatusItemTitle::tooltip() {
    return QStringLiteral("Today's token usage: input + output. Cached input is excluded, so this reads lower than "
                          "the in-session \"used\" figure Codex and Claude Code show in their status lines.");
}

std::optional<QString> StatusItemTitle::tooltipFor(const StatusItemState &state) {
    if (state.policyLevel == ClientPolicyLevel::block) {
        return std::nullopt;
    }
    QString text = tooltip();
    for (const QString &line : state.toolTipLines) {
        // The newline goes before each line, so the text has none at its end and stays as it was
        // when no feature adds a line.
        text += QLatin1Char('\n') + line;
    }
    return text;
}

QString StatusItemTitle::countText(qint64 count) {
    // 99 is still written out and 100 becomes "99+". Zero and negative counts would be printed as
    // they are; fromState() asks only for counts above 0.
    return count > 99 ? QStringLiteral("99+") : QString::number(count);
}

QString StatusItemTitle::roundedPercent(double percent) {
    // std::round takes halves away from zero; adding 0.0 turns a rounded -0 into 0.
    return QString::number(std::round(percent) + 0.0, 'f', 0);
}

void StatusItemTitle::appendText(const QString &text) {
    // Neighbouring texts are merged, so two text pieces never stand side by side and a host gets a
    // new piece only where a symbol interrupts the line.
    if (!pieces_.empty() && pieces_.back().kind == Piece::Kind::text) {
        pieces_.back().text += text;
    } else {
        pieces_.push_back(Piece{Piece::Kind::text, text, StatusItemSymbol()});
    }
}

void StatusItemTitle::appendSymbol(const StatusItemSymbol &symbol) {
    pieces_.push_back(Piece{Piece::Kind::symbol, QString(), symbol});
}

void StatusItemTitle::append(const StatusItemPiece &piece) {
    // The joint is written first and runs into the text before it. A bell with 3 unread adds " · "
    // to the previous text, then the symbol, then "3" as a new text piece.
    appendText(piece.joint == StatusItemPiece::Joint::space ? QStringLiteral(" ") : separator());
    if (piece.symbol) {
        appendSymbol(*piece.symbol);
    }
    if (!piece.text.isEmpty()) {
        appendText(piece.text);
    }
}

StatusItemTitle StatusItemTitle::fromState(const StatusItemState &state) {
    StatusItemTitle title;
    if (state.policyLevel == ClientPolicyLevel::block) {
        return title;
    }
    title.appendText(QStringLiteral(" "));
    if (const std::optional<double> percent = state.percentage()) {
        // The separator can follow the percentage at once because the token text always comes
        // next; without a percentage the title goes from the leading space straight to the tokens.
        title.appendText(state.quotaState.percentPrefix() + roundedPercent(*percent) + QStringLiteral("%") +
                         separator());
    }
    title.appendText(state.quotaState.tokenTitleText());
    // Copied because the state is const, while the app's own counts have to be added and the whole
    // list sorted.
    std::vector<StatusItemPiece> pieces = state.pieces;
    if (state.unreadNotificationCount > 0) {
        pieces.push_back({.order = notificationsOrder,
                          .joint = StatusItemPiece::Joint::separator,
                          .symbol = notificationsMark(),
                          .text = countText(state.unreadNotificationCount)});
    }
    if (state.messagesUnread > 0) {
        pieces.push_back({.order = messagesOrder,
                          .joint = StatusItemPiece::Joint::separator,
                          .symbol = messagesMark(),
                          .text = countText(state.messagesUnread)});
    }
    // Stable: pieces of one order keep the rows' order, and the app's own come after the features' of theirs.
    std::stable_sort(pieces.begin(), pieces.end(),
                     [](const StatusItemPiece &a, const StatusItemPiece &b) { return a.order < b.order; });
    for (const StatusItemPiece &piece : pieces) {
        title.append(piece);
    }
    return title;
}

QString StatusItemTitle::text() const {
    QString out;
    for (const Piece &piece : pieces_) {
        switch (piece.kind) {
        case Piece::Kind::text:
            out += piece.text;
            break;
        case Piece::Kind::symbol:
            out += piece.symbol.character;
            break;
        }
    }
    return out;
}

QString StatusItemTitle::accessibleText() const {
    QString out;
    for (const Piece &piece : pieces_) {
        switch (piece.kind) {
        case Piece::Kind::text:
            out += piece.text;
            break;
        case Piece::Kind::symbol:
            // The app's spoken words end in a space, which keeps them apart from the count that
            // follows: "Notifications 3".
            out += piece.symbol.spoken;
            break;
        }
    }
    return out;
}

QString StatusItemTitle::plainText() const {
    QString out;
    for (const Piece &piece : pieces_) {
        // Symbol pieces are stored with an empty text, so they add nothing here and need no test
        // of their kind.
        out += piece.text;
    }
    return out;
}

std::optional<QString> StatusItemTitle::countdownText(qint64 seconds) {
    if (seconds <= 0) {
        return QStringLiteral("resetting...");
    }
    if (seconds >= 90000) {
        return std::nullopt;
    }
    // Minutes left over after whole hours, with the seconds dropped: 89,999 s gives 24h 59m, 3,600
    // s gives 1h 0m, and 59 s gives "resets in 0m".
    const qint64 minutes = (seconds % 3600) / 60;
    if (seconds >= 3600) {
        return QStringLiteral("resets in %1h %2m").arg(seconds / 3600).arg(minutes);
    }
    return QStringLiteral("resets in %1m").arg(minutes);
}

std::optional<QString> StatusItemTitle::resetText(const std::optional<QDateTime> &reset, const QDateTime &now) {
    // An invalid date counts as no date, so no line is made from it.
    if (!reset || !reset->isValid()) {
        return std::nullopt;
    }
    // Whole seconds, the fraction dropped (toward zero): 0.9 s before the reset is already "resetting...".
    const qint64 seconds = now.msecsTo(*reset) / 1000;
    // Empty only from 25 hours on, which leads to the date below. A reset already past gives zero
    // or negative seconds and is answered here.
    if (std::optional<QString> countdown = countdownText(seconds)) {
        return countdown;
    }
    return QStringLiteral("resets ") + QLocale().toString(reset->toLocalTime(), QStringLiteral("ddd d MMM"));
}

} // namespace tarnwick
