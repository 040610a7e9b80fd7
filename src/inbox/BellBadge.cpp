#include "inbox/BellBadge.h"

#include "inbox/DirectMessageAlert.h"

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

qint64 BellBadge::receive(qint64 count) {
    const qint64 oldSeen = seen;
    unread = std::max<qint64>(count, 0);
    seen = std::min(unread, oldSeen);
    return unread > oldSeen ? unread : 0;
}

} // namespace tarnwick
