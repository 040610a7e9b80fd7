#include "inbox/InboxItem.h"

#include "saver/InternetDateTime.h"

#include <QChar>

#include <algorithm>

namespace tarnwick {

namespace {

using Type = InboxItem::Kind::Type;

// Spaces and tabs, not line breaks: what is left between a name and the rest of a title.
bool isBlank(QChar c) {
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QString trimBlanks(const QString &text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isBlank(text.at(start))) {
        ++start;
    }
    while (end > start && isBlank(text.at(end - 1))) {
        --end;
    }
    return text.mid(start, end - start);
}

std::optional<QString> nonEmpty(QString text) {
    if (text.isEmpty()) {
        return std::nullopt;
    }
    return text;
}

const QString followingEnding = QStringLiteral(" started following you");
const QString unlockedWire = QStringLiteral("Achievement Unlocked: ");
const QString unlockedShown = QStringLiteral("Achievement unlocked: ");

} // namespace

std::optional<QDateTime> InboxItem::readTime(const QString &text) {
    return InternetDateTime::parse(text, InternetDateTime::Fraction::optional);
}

std::optional<QUrl> InboxItem::httpsURL(const std::optional<QString> &text) {
    if (!text) {
        return std::nullopt;
    }
    const QUrl url(*text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().toLower() != QLatin1String("https")) {
        return std::nullopt;
    }
    return url;
}

std::optional<InboxItem> InboxItem::fromNotification(const NotificationListItem &notification) {
    if (!notification.createdAt) {
        return std::nullopt;
    }
    const std::optional<QDateTime> at = readTime(*notification.createdAt);
    if (!at) {
        return std::nullopt;
    }
    InboxItem item;
    item.id = notification.id;
    item.at = *at;
    item.detail = nonEmpty(notification.description.value_or(QString()).trimmed());
    const NotificationListItem::NotificationData data =
        notification.data.value_or(NotificationListItem::NotificationData{});
    const QString sender = data.fromName.value_or(QString()).trimmed();
    const QString type = notification.type.value_or(QString());
    const QString &title = notification.title;

    if (type == QLatin1String("leaderboard_kudos") || type == QLatin1String("feed_kudos")) {
        item.kind = Kind::of(Type::reaction);
        item.avatarURL = httpsURL(data.fromAvatarURL);
        if (!sender.isEmpty() && title.startsWith(sender)) {
            item.person = sender;
            item.action = trimBlanks(title.mid(sender.size()));
        } else {
            item.action = title;
        }
        item.emoji = data.emoji.value_or(QStringLiteral("👏"));
    } else if (type == QLatin1String("new_follower")) {
        item.kind = Kind::of(Type::follower);
        item.avatarURL = httpsURL(data.fromAvatarURL);
        QString name = sender;
        if (name.isEmpty() && title.endsWith(followingEnding)) {
            name = title.left(title.size() - followingEnding.size());
        }
        if (!name.isEmpty()) {
            item.person = name;
            item.action =
                title.startsWith(name) ? trimBlanks(title.mid(name.size())) : QStringLiteral("started following you");
        } else {
            item.action = title;
        }
        item.emoji = QStringLiteral("👋");
    } else if (type == QLatin1String("rank_change")) {
        item.kind = Kind::of(Type::rank);
        item.action = title;
        item.emoji = QStringLiteral("📈");
    } else if (type == QLatin1String("achievement")) {
        item.kind = Kind::of(Type::achievement);
        item.action = title.startsWith(unlockedWire) ? unlockedShown + title.mid(unlockedWire.size()) : title;
        item.emoji = QStringLiteral("🏆");
    } else if (type == QLatin1String("town_invite") || type == QLatin1String("town_visit")) {
        item.kind = Kind::of(Type::town);
        item.action = title;
        item.emoji = QStringLiteral("\u26F5\uFE0F");
    } else if (type == QLatin1String("community_agent")) {
        item.kind = Kind::of(Type::agent);
        item.action = title;
        item.emoji = QStringLiteral("🤖");
    } else if (type == QLatin1String("system")) {
        item.kind = Kind::of(Type::other);
        item.action = title;
        item.emoji = QStringLiteral("📣");
    } else {
        item.kind = Kind::of(Type::other);
        item.action = title;
        item.emoji = QStringLiteral("✨");
    }
    return item;
}

std::vector<InboxItem> InboxItem::items(const NotificationListResponse &response) {
    std::vector<InboxItem> result;
    for (const auto &slot : response.notifications) {
        if (!slot.value) {
            continue;
        }
        if (std::optional<InboxItem> item = fromNotification(*slot.value)) {
            result.push_back(std::move(*item));
        }
    }
    return result;
}

std::optional<InboxItem> InboxItem::fromThread(const MessageThreadsResponse::Thread &thread) {
    if (thread.unread <= 0) {
        return std::nullopt;
    }
    const std::optional<QDateTime> at = readTime(thread.last.at);
    if (!at) {
        return std::nullopt;
    }
    InboxItem item;
    item.id = QStringLiteral("dm-") + thread.id;
    item.kind = Kind::message(thread.id);
    item.person = thread.other.name;
    item.avatarURL = httpsURL(thread.other.avatarURL);
    item.at = *at;
    item.emoji = QStringLiteral("💬");
    item.action = thread.unread == 1
                      ? QStringLiteral("sent you a message")
                      : QStringLiteral("sent you ") + QString::number(thread.unread) + QStringLiteral(" messages");
    QString body = thread.last.body;
    body.replace(u'\n', u' ');
    body = body.trimmed();
    if (!thread.last.fromMe && !body.isEmpty()) {
        item.detail = QStringLiteral("“") + body + QStringLiteral("”");
    }
    return item;
}

std::vector<InboxItem> InboxItem::threadItems(const MessageThreadsResponse &response) {
    std::vector<InboxItem> result;
    for (const auto &slot : response.threads) {
        if (!slot.value) {
            continue;
        }
        if (std::optional<InboxItem> item = fromThread(*slot.value)) {
            result.push_back(std::move(*item));
        }
    }
    return result;
}

std::vector<InboxItem> InboxItem::merge(std::vector<InboxItem> messages, std::vector<InboxItem> notifications,
                                        std::size_t limit) {
    const auto newestFirst = [](const InboxItem &a, const InboxItem &b) { return a.at > b.at; };
    std::stable_sort(messages.begin(), messages.end(), newestFirst);
    std::stable_sort(notifications.begin(), notifications.end(), newestFirst);
    std::vector<InboxItem> merged = std::move(messages);
    for (InboxItem &item : notifications) {
        merged.push_back(std::move(item));
    }
    if (merged.size() > limit) {
        merged.resize(limit);
    }
    return merged;
}

QString InboxItem::relativeTime(const QDateTime &date, const QDateTime &now) {
    if (!date.isValid() || !now.isValid()) {
        return QStringLiteral("now");
    }
    // Whole seconds, cut toward zero.
    const qint64 seconds = date.msecsTo(now) / 1000;
    if (seconds < 60) {
        return QStringLiteral("now");
    }
    if (seconds < 3600) {
        return QString::number(seconds / 60) + u'm';
    }
    if (seconds < 86400) {
        return QString::number(seconds / 3600) + u'h';
    }
    if (seconds < 604800) {
        return QString::number(seconds / 86400) + u'd';
    }
    return QString::number(seconds / 604800) + u'w';
}

} // namespace tarnwick
