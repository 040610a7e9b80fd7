#include "app/StatusItemTitle.h"

#include "app/StatusItemImage.h"
#include "ui/kit/PopoverFormat.h"

#include <QLocale>


#include <cmath>

namespace tarnwick {

namespace {

bool isCurrencyCode(const QString &code) {
    if (code.size() != 3) {
        return false;
    }
    for (const QChar c : code) {
        if (!(c >= QLatin1Char('A') && c <= QLatin1Char('Z')) && !(c >= QLatin1Char('a') && c <= QLatin1Char('z'))) {
            return false;
        }
    }
    return true;
}

} // namespace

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
    return tooltip();
}

QString StatusItemTitle::countText(qint64 count) {
    return count > 99 ? QStringLiteral("99+") : QString::number(count);
}

QString StatusItemTitle::roundedPercent(double percent) {
    // std::round takes halves away from zero; adding 0.0 turns a rounded -0 into 0.
    return QString::number(std::round(percent) + 0.0, 'f', 0);
}

QString StatusItemTitle::moneyText(double amount, const std::optional<QString> &currency) {
    const int digits = amount < 100 ? 2 : 0;
    // The code comes from a cache file: anything but three letters is not handed to the formatter, and the
    // amount is shown without a sign rather than in a currency it may not be.
    const QString code = currency.value_or(QStringLiteral("USD")).toUpper();
    if (isCurrencyCode(code) && std::isfinite(amount)) {
        return formatMoney(amount, code, digits);
    }
    return QString::number(amount, 'f', digits);
}

void StatusItemTitle::appendText(const QString &text) {
    if (!pieces_.empty() && pieces_.back().kind == Piece::Kind::text) {
        pieces_.back().text += text;
    } else {
        pieces_.push_back(Piece{Piece::Kind::text, text});
    }
}

void StatusItemTitle::appendSymbol(Piece::Kind kind) {
    pieces_.push_back(Piece{kind, QString()});
}

StatusItemTitle StatusItemTitle::fromState(const StatusItemState &state) {
    StatusItemTitle title;
    if (state.policyLevel == ClientPolicyLevel::block) {
        return title;
    }
    title.appendText(QStringLiteral(" "));
    if (const std::optional<double> percent = state.percentage()) {
        title.appendText(state.quotaState.percentPrefix() + roundedPercent(*percent) + QStringLiteral("%") +
                         separator());
    }
    title.appendText(state.quotaState.tokenTitleText());
    if (state.costInMenuBar && state.awsConnected && state.hasCostMonitor && state.thisMonthTotal) {
        title.appendText(separator() + moneyText(*state.thisMonthTotal, state.currency));
    }
    if (state.unreadNotificationCount > 0) {
        title.appendText(separator());
        title.appendSymbol(Piece::Kind::bell);
        title.appendText(countText(state.unreadNotificationCount));
    }
    if (state.messagesUnread > 0) {
        title.appendText(separator());
        title.appendSymbol(Piece::Kind::messages);
        title.appendText(countText(state.messagesUnread));
    }
    if (const int crew = state.crewAttentionCount(); crew > 0) {
        title.appendText(QStringLiteral(" "));
        title.appendSymbol(Piece::Kind::crewDot);
        title.crewCount_ = crew;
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
        case Piece::Kind::bell:
            out += bellSymbol();
            break;
        case Piece::Kind::messages:
            out += messagesSymbol();
            break;
        case Piece::Kind::crewDot:
            out += crewDotSymbol();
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
        case Piece::Kind::bell:
            out += QStringLiteral("Notifications ");
            break;
        case Piece::Kind::messages:
            out += QStringLiteral("Unread messages ");
            break;
        case Piece::Kind::crewDot:
            out += StatusItemImage::crewDot(crewCount_).accessibleDescription();
            break;
        }
    }
    return out;
}

QString StatusItemTitle::plainText() const {
    QString out;
    for (const Piece &piece : pieces_) {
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
    const qint64 minutes = (seconds % 3600) / 60;
    if (seconds >= 3600) {
        return QStringLiteral("resets in %1h %2m").arg(seconds / 3600).arg(minutes);
    }
    return QStringLiteral("resets in %1m").arg(minutes);
}

std::optional<QString> StatusItemTitle::resetText(const std::optional<QDateTime> &reset, const QDateTime &now) {
    if (!reset || !reset->isValid()) {
        return std::nullopt;
    }
    // Whole seconds, the fraction dropped (toward zero): 0.9 s before the reset is already "resetting...".
    const qint64 seconds = now.msecsTo(*reset) / 1000;
    if (std::optional<QString> countdown = countdownText(seconds)) {
        return countdown;
    }
    return QStringLiteral("resets ") + QLocale().toString(reset->toLocalTime(), QStringLiteral("ddd d MMM"));
}

} // namespace tarnwick
