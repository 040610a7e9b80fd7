#include "inbox/BellBadge.h"

#include "inbox/DirectMessageAlert.h"
#include "service/ServiceConfig.h"

#include <QMetaType>
#include <QString>
#include <QVariant>

#include <algorithm>

namespace tarnwick {

std::optional<BellBadge::Update> BellBadge::update(const QVariantMap &payload) {
    const QVariant type = payload.value(QStringLiteral("type"));
    if (type.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    const QString typeText = type.toString();
    Update result;
    if (typeText == QLatin1String("bell")) {
        result.bell = true;
    } else if (typeText == QLatin1String("reaction")) {
        result.bell = false;
    } else {
        return std::nullopt;
    }
    result.unread = DirectMessageAlert::count(payload.value(QStringLiteral("unread")));
    return result;
}

bool BellBadge::isReaction(const QVariantMap &payload) {
    const QVariant type = payload.value(QStringLiteral("type"));
    return type.typeId() == QMetaType::QString && type.toString() == QLatin1String("reaction");
}

QUrl BellBadge::notificationsURL(const QVariantMap &payload) {
    const QVariant url = payload.value(QStringLiteral("url"));
    if (url.typeId() == QMetaType::QString) {
        const QUrl parsed(url.toString(), QUrl::StrictMode);
        if (parsed.isValid() && isServiceWebURL(parsed)) {
            return parsed;
        }
    }
    return QUrl(ServiceConfig::webBaseURL() + QStringLiteral("/notifications"));
}

qint64 BellBadge::receive(qint64 count) {
    const qint64 oldSeen = seen;
    unread = std::max<qint64>(count, 0);
    seen = std::min(unread, oldSeen);
    return unread > oldSeen ? unread : 0;
}

} // namespace tarnwick
