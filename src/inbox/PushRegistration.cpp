#include "inbox/PushRegistration.h"

#include "inbox/TownInviteNotifier.h"
#include "platform/Preferences.h"
#include "service/APIClient.h"
#include "service/DebugLog.h"
#include "service/NetworkSession.h"
#include "service/ServiceConfig.h"

#include <QLocale>
#include <QMetaType>
#include <QPointer>
#include <QTimeZone>
#include <QVariant>
#include <QVariantList>

#include <cmath>

namespace tarnwick {

namespace {

QString systemTimeZoneID() {
    // Qt reads the zone afresh from TZ and /etc/localtime on each call, so a changed zone is seen at once.
    return QString::fromUtf8(QTimeZone::systemTimeZoneId());
}

// A list element of "town_clear" as an invite id, or none when it is neither a text nor a number.
std::optional<QString> inviteID(const QVariant &element) {
    switch (element.typeId()) {
    case QMetaType::QString:
        return element.toString();
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::SChar:
        return QString::number(element.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return QString::number(element.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = element.toDouble();
        if (!std::isfinite(number)) {
            return std::nullopt;
        }
        return QString::number(number, 'g', QLocale::FloatingPointShortest);
    }
    default:
        // A Boolean is no invite id, though some payload readers would take it for the number 1.
        return std::nullopt;
    }
}

} // namespace

PushRegistration::PushRegistration(QObject *parent)
    : PushRegistration(Platform{}, Services{}, parent) {}

PushRegistration::PushRegistration(Platform platform, Services services, QObject *parent)
    : QObject(parent)
    , platform_(std::move(platform))
    , defaults_(services.defaults ? *services.defaults : platform::Preferences::shared())
    , log_(services.log ? *services.log : DebugLog::shared())
    , session_(services.session ? services.session : sharedNetworkAccessManager())
    , apiBaseURL_(services.apiBaseURL ? std::move(services.apiBaseURL) : [] { return ServiceConfig::apiBaseURL(); }) {
    if (!platform_.timeZoneID) {
        platform_.timeZoneID = systemTimeZoneID;
    }
}

PushRegistration::~PushRegistration() {
    // Ending the clients resumes their calls at once; destroying_ keeps those calls from touching them.
    destroying_ = true;
    qDeleteAll(findChildren<APIClient *>(Qt::FindDirectChildrenOnly));
}

void PushRegistration::start(QString apiKey) {
    apiKey_ = std::move(apiKey);
    if (!apsEnvironment()) {
        if (!loggedMissingEntitlement_) {
            log_.log(QString::fromLatin1(missingEntitlementLine));
            loggedMissingEntitlement_ = true;
        }
        return;
    }
    // Whether the user allows banners does not matter here: the token is asked for in any case.
    if (platform_.requestToken) {
        platform_.requestToken();
    }
}

void PushRegistration::didRegister(QByteArray token) {
    const QString hex = hexToken(token).join(QString());
    token_ = hex;
    log_.log(QStringLiteral("Push registered (token \u2026") + hex.right(6) + QLatin1Char(')'));
    const std::optional<QString> key = usableKey(std::nullopt);
    if (!key) {
        return;
    }
    if (std::optional<APNsDeviceRequest> body = deviceRequest(hex)) {
        send(std::move(*body), *key, QByteArrayLiteral("PUT"));
    }
}

bool PushRegistration::updateRegistration() {
    const std::optional<QString> key = usableKey(std::nullopt);
    if (!token_ || !key) {
        return false;
    }
    std::optional<APNsDeviceRequest> body = deviceRequest(*token_);
    if (!body) {
        return false;
    }
    send(std::move(*body), *key, QByteArrayLiteral("PUT"));
    return true;
}

QCoro::Task<void> PushRegistration::unregister(std::optional<QString> apiKey) {
    if (!token_) {
        co_return;
    }
    const std::optional<QString> key = usableKey(apiKey);
    if (!key) {
        co_return;
    }
    std::optional<APNsDeviceRequest> body = deviceRequest(*token_);
    if (!body) {
        co_return;
    }
    // send() catches everything itself, and nothing of this object is touched after it.
    co_await send(std::move(*body), *key, QByteArrayLiteral("DELETE"));
}

std::optional<APNsDeviceRequest> PushRegistration::deviceRequest(const QString &token) const {
    std::optional<QString> environment = apsEnvironment();
    if (!environment) {
        return std::nullopt;
    }
    APNsDeviceRequest request;
    request.token = token;
    request.environment = std::move(*environment);
    request.timeZone = platform_.timeZoneID();
    request.townAlerts = TownInviteNotifier::isEnabled(defaults_);
    return request;
}

std::optional<QString> PushRegistration::apsEnvironment() const {
    if (!platform_.environment) {
        return std::nullopt;
    }
    return platform_.environment();
}

QStringList PushRegistration::hexToken(const QByteArray &token) {
    QStringList digits;
    digits.reserve(token.size());
    for (const char byte : token) {
        digits.append(QStringLiteral("%1").arg(static_cast<unsigned char>(byte), 2, 16, QLatin1Char('0')));
    }
    return digits;
}

std::optional<QStringList> PushRegistration::townClearIDs(const QVariantMap &payload) {
    const auto found = payload.constFind(QStringLiteral("town_clear"));
    if (found == payload.constEnd()) {
        return std::nullopt;
    }
    const QVariant &value = found.value();
    QVariantList elements;
    if (value.typeId() == QMetaType::QVariantList) {
        elements = value.toList();
    } else if (value.typeId() == QMetaType::QStringList) {
        for (const QString &text : value.toStringList()) {
            elements.append(text);
        }
    } else {
        return std::nullopt;
    }
    QStringList ids;
    for (const QVariant &element : elements) {
        if (std::optional<QString> id = inviteID(element)) {
            ids.append(std::move(*id));
        }
    }
    return ids;
}

std::optional<QString> PushRegistration::usableKey(const std::optional<QString> &given) const {
    // An empty key authorises nothing; it counts as no key.
    if (given && !given->isEmpty()) {
        return given;
    }
    if (apiKey_ && !apiKey_->isEmpty()) {
        return apiKey_;
    }
    return std::nullopt;
}

QCoro::Task<void> PushRegistration::send(APNsDeviceRequest request, QString apiKey, QByteArray method) {
    const QPointer<PushRegistration> self(this);
    auto *client = new APIClient(apiBaseURL_(), std::move(apiKey), session_, this);
    client->setDebugLog(log_);
    try {
        co_await client->sendDevice(std::move(request), std::move(method));
    } catch (...) {
        // The client has logged the failure; the registration is not retried.
    }
    if (!self || self->destroying_) {
        co_return; // the destructor ends the client
    }
    client->deleteLater();
}

} // namespace tarnwick

#include "moc_PushRegistration.cpp"
