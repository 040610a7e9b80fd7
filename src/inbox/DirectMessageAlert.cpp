#include "inbox/DirectMessageAlert.h"

#include "service/ServiceConfig.h"

#include <QMetaType>

namespace tarnwick {

std::optional<qint64> DirectMessageAlert::count(const QVariant &value) {
    // Only the integer types stand for numbers here. QMetaType::Char is left out on purpose: a plain char
    // is a character, not a count, and Bool and the floating-point types are refused by the rule itself.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::SChar: {
        const qint64 number = value.toLongLong();
        if (number < 0 || number > maximumCount) {
            return std::nullopt;
        }
        return number;
    }
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar: {
        const qulonglong number = value.toULongLong();
        if (number > static_cast<qulonglong>(maximumCount)) {
            return std::nullopt;
        }
        return static_cast<qint64>(number);
    }
    default:
        return std::nullopt;
    }
}

std::optional<DirectMessageAlert::Sync> DirectMessageAlert::Sync::from(const QVariantMap &userInfo) {
    const QVariant type = userInfo.value(QStringLiteral("type"));
    if (type.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    Sync sync;
    const QString typeText = type.toString();
    if (typeText == QLatin1String("dm_read")) {
        sync.kind = Kind::read;
    } else if (typeText == QLatin1String("dm_count")) {
        sync.kind = Kind::count;
    } else {
        return std::nullopt;
    }
    const QVariant thread = userInfo.value(QStringLiteral("thread_id"));
    if (thread.typeId() == QMetaType::QString) {
        const QString trimmed = thread.toString().trimmed();
        if (!trimmed.isEmpty()) {
            sync.threadId = trimmed;
        }
    }
    sync.unread = DirectMessageAlert::count(userInfo.value(QStringLiteral("unread")));
    return sync;
}

QString DirectMessageAlert::unreadText(qint64 count) {
    if (count == 1) {
        return QStringLiteral("1 unread message");
    }
    return QString::number(count) + QStringLiteral(" unread messages");
}

std::optional<QUrl> DirectMessageAlert::threadURL(const QString &threadId) {
    const QString id = threadId.trimmed();
    if (id.isEmpty()) {
        return std::nullopt;
    }
    QUrl url(ServiceConfig::webBaseURL(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) {
        return std::nullopt;
    }
    url.setPath(url.path() + QStringLiteral("/messages"));
    // The id is outside data: it goes in as the one query value, fully encoded, so it cannot add items or
    // change the path ("&", "=", "#" and "+" are encoded too).
    url.setQuery(QStringLiteral("thread=") + QString::fromLatin1(QUrl::toPercentEncoding(id)), QUrl::StrictMode);
    if (!url.isValid()) {
        return std::nullopt;
    }
    return url;
}

bool DirectMessageAlert::isMessage(const QVariantMap &userInfo) {
    const QVariant type = userInfo.value(QStringLiteral("type"));
    return type.typeId() == QMetaType::QString && type.toString() == QLatin1String("dm");
}

std::optional<QUrl> DirectMessageAlert::link(const QVariantMap &userInfo) {
    const QVariant url = userInfo.value(QStringLiteral("url"));
    if (url.typeId() == QMetaType::QString) {
        const QUrl parsed(url.toString(), QUrl::StrictMode);
        if (parsed.isValid() && isServiceWebURL(parsed)) {
            return parsed;
        }
    }
    const QVariant thread = userInfo.value(QStringLiteral("thread_id"));
    if (thread.typeId() == QMetaType::QString) {
        return threadURL(thread.toString());
    }
    return std::nullopt;
}

bool DirectMessageAlert::matches(const QString &threadIdentifier, const QVariantMap &userInfo,
                                 const std::optional<QString> &threadId) {
    if (!threadId) {
        return threadIdentifier.startsWith(QLatin1String("dm-")) || isMessage(userInfo);
    }
    if (threadIdentifier == QStringLiteral("dm-") + *threadId) {
        return true;
    }
    const QVariant thread = userInfo.value(QStringLiteral("thread_id"));
    return isMessage(userInfo) && thread.typeId() == QMetaType::QString && thread.toString() == *threadId;
}

bool isServiceWebURL(const QUrl &url) {
    const QUrl base(ServiceConfig::webBaseURL(), QUrl::StrictMode);
    if (!url.isValid() || !base.isValid() || url.isRelative() || base.host().isEmpty()) {
        return false;
    }
    if (url.scheme().toLower() != QLatin1String("https")) {
        return false;
    }
    if (url.host().isEmpty() || url.host().toLower() != base.host().toLower()) {
        return false;
    }
    if (url.port() != -1 && url.port() != 443) {
        return false;
    }
    return url.userName().isEmpty() && url.password().isEmpty() && !url.userInfo().contains(u':');
}

} // namespace tarnwick
