#include "inbox/InboxCardModel.h"

#include "service/ServiceConfig.h"

#include <QRegularExpression>
#include <QStringList>
#include <QTextBoundaryFinder>
#include <QUrl>
#include <QVariantMap>

#include <algorithm>

namespace tarnwick {

namespace {

QString bold(const QString &text) {
    return QStringLiteral("<b>") + text.toHtmlEscaped() + QStringLiteral("</b>");
}

const QString unlockedPrefix = QStringLiteral("Achievement unlocked: ");

} // namespace

bool InboxCardModel::showsHeader(std::size_t itemCount, qint64 total) {
    return itemCount > 1 || total > qint64(itemCount);
}

bool InboxCardModel::roomy(std::size_t itemCount, qint64 total) {
    return itemCount < 2 && total <= qint64(itemCount);
}

QString InboxCardModel::badgeText(qint64 total) {
    return total < 100 ? QString::number(total) : QStringLiteral("99+");
}

bool InboxCardModel::seeAllOpensMessages(const std::vector<InboxItem> &items) {
    return std::all_of(items.begin(), items.end(), [](const InboxItem &item) { return item.kind.isMessage(); });
}

QString InboxCardModel::headline(const InboxItem &item) {
    using Type = InboxItem::Kind::Type;
    if (item.person) {
        return bold(*item.person) + u' ' + item.action.toHtmlEscaped();
    }
    if (item.kind.type == Type::rank) {
        static const QRegularExpression rank(QStringLiteral("#\\d+"));
        const QRegularExpressionMatch match = rank.match(item.action);
        if (match.hasMatch()) {
            return item.action.left(match.capturedStart()).toHtmlEscaped() + bold(match.captured()) +
                   item.action.mid(match.capturedEnd()).toHtmlEscaped();
        }
    }
    if (item.kind.type == Type::achievement && item.action.startsWith(unlockedPrefix)) {
        return unlockedPrefix.toHtmlEscaped() + bold(item.action.mid(unlockedPrefix.size()));
    }
    return item.action.toHtmlEscaped();
}

QString InboxCardModel::spokenLabel(const InboxItem &item, const QDateTime &now) {
    QStringList parts;
    if (item.person) {
        parts.append(*item.person);
    }
    parts.append(item.action);
    if (item.detail) {
        parts.append(*item.detail);
    }
    const QString age = InboxItem::relativeTime(item.at, now);
    parts.append(age == QLatin1String("now") ? age : age + QStringLiteral(" ago"));
    return parts.join(QStringLiteral(", "));
}

QString InboxCardModel::initial(const QString &name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) {
        return QStringLiteral("?");
    }
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, trimmed);
    const qsizetype end = graphemes.toNextBoundary();
    return trimmed.left(end > 0 ? end : 1).toUpper();
}

QColor InboxCardModel::tint(const QString &name) {
    quint16 h = 0;
    for (const char32_t scalar : name.toUcs4()) {
        h = static_cast<quint16>(h * 31u + static_cast<quint32>(scalar));
    }
    return QColor::fromRgb(tintColours[h % tintColours.size()]);
}

QString InboxCardModel::cardAccessibleName(qint64 total) {
    return QStringLiteral("What's new, ") + QString::number(total) + QStringLiteral(" unread");
}

QString InboxCardModel::seeAllHelp() {
    return QStringLiteral("Open your notifications on ") + QUrl(ServiceConfig::webBaseURL()).host();
}

InboxCardModel::InboxCardModel(QObject *parent)
    : QObject(parent) {}

void InboxCardModel::setInputs(std::vector<InboxItem> items, qint64 total, QDateTime now) {
    QVariantList rows;
    const bool roomyRows = roomy(items.size(), total);
    for (const InboxItem &item : items) {
        QVariantMap row;
        row.insert(QStringLiteral("id"), item.id);
        row.insert(QStringLiteral("threadId"), item.kind.threadId);
        row.insert(QStringLiteral("isMessage"), item.kind.isMessage());
        row.insert(QStringLiteral("headline"), headline(item));
        row.insert(QStringLiteral("spokenLabel"), spokenLabel(item, now));
        row.insert(QStringLiteral("hasDetail"), item.detail.has_value());
        row.insert(QStringLiteral("detail"), item.detail.value_or(QString()));
        row.insert(QStringLiteral("time"), InboxItem::relativeTime(item.at, now));
        row.insert(QStringLiteral("hasPerson"), item.person.has_value());
        row.insert(QStringLiteral("initial"), initial(item.person.value_or(QString())));
        row.insert(QStringLiteral("tint"), tint(item.person.value_or(QString())));
        // Only https pictures reach an item; anything else shows the initial.
        row.insert(QStringLiteral("avatarURL"), item.avatarURL ? *item.avatarURL : QUrl());
        row.insert(QStringLiteral("hasEmoji"), item.emoji.has_value());
        row.insert(QStringLiteral("emoji"), item.emoji.value_or(QStringLiteral("✨")));
        row.insert(QStringLiteral("roomy"), roomyRows);
        rows.append(row);
    }
    const bool same = items == items_ && total == total_ && rows == rows_;
    items_ = std::move(items);
    total_ = total;
    now_ = std::move(now);
    if (same) {
        return;
    }
    rows_ = std::move(rows);
    emit changed();
}

} // namespace tarnwick

#include "moc_InboxCardModel.cpp"
