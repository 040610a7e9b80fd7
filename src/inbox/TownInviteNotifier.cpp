#include "inbox/TownInviteNotifier.h"

#include "costs/aws/CostAlertNotifier.h"
#include "inbox/BellBadge.h"
#include "inbox/DirectMessageAlert.h"
#include "platform/Clock.h"
#include "platform/Preferences.h"
#include "quota/ClaudeSignInNotifier.h"
#include "service/DebugLog.h"
#include "service/FireAndForget.h"
#include "service/PreferenceKeys.h"

#include <QMetaType>
#include <QPointer>
#include <QSet>
#include <QTimer>

namespace tarnwick {

namespace {

bool isReactionBanner(const platform::Notifications::Delivered &banner) {
    const QVariant type = banner.userInfo.value(QStringLiteral("type"));
    return banner.threadIdentifier == TownInviteNotifier::reactionThread ||
           (type.typeId() == QMetaType::QString && type.toString() == QLatin1String("reaction"));
}

} // namespace

TownInviteNotifier::TownInviteNotifier(platform::Preferences &defaults, PaceNotifier &pace,
                                       platform::Notifications &centre, platform::Clock &clock, DebugLog &log,
                                       QObject *parent)
    : QObject(parent)
    , defaults_(defaults)
    , centre_(centre)
    , clock_(clock)
    , log_(log) {
    const QPointer<TownInviteNotifier> self(this);
    pace.addResponseHandler(
        [self](const PaceNotifier::Response &response) { return self && self->handleResponse(response); });
}

TownInviteNotifier::~TownInviteNotifier() = default;

bool TownInviteNotifier::isEnabled(const platform::Preferences &defaults) {
    return PreferenceKeys::townInvitesEnabled.boolean(defaults);
}

QList<platform::Notifications::Category> TownInviteNotifier::categories() {
    return {platform::Notifications::Category{inviteCategory, {}}, CostAlertNotifier::crewJobCategoryDefinition(),
            ClaudeSignInNotifier::category()};
}

void TownInviteNotifier::registerCategories() {
    centre_.setCategories(categories());
}

// ---- Polled invites ----------------------------------------------------------------------------------------------

void TownInviteNotifier::show(std::vector<TownInvite> invites) {
    fireAndForget(showAndWait(std::move(invites)), &log_);
}

QCoro::Task<void> TownInviteNotifier::showAndWait(std::vector<TownInvite> invites) {
    const QPointer<TownInviteNotifier> self(this);
    // Load, admit and save without waiting in between: a push or a second poll sees the saved ledger.
    const QStringList deliveredIds = deliveredInviteIDs();
    TownInviteLedger ledger = loadLedger();
    const TownInviteLedger::Admission admission =
        ledger.admit(invites, QSet<QString>(deliveredIds.cbegin(), deliveredIds.cend()), isEnabled(defaults_),
                     clock_.now(), zone());
    saveLedger(ledger);

    if (!admission.stale.isEmpty()) {
        QCoro::Task<void> removal = removeBanners(admission.stale);
        co_await removal;
        if (!self) {
            co_return;
        }
    }
    for (const TownInvite &invite : admission.announce) {
        QCoro::Task<void> posting = post(invite);
        co_await posting;
        if (!self) {
            co_return;
        }
    }
}

QCoro::Task<void> TownInviteNotifier::post(TownInvite invite) {
    const QPointer<TownInviteNotifier> self(this);
    // No server: nothing to ask and nothing to say; the invite stays decided in the ledger.
    QCoro::Task<platform::Notifications::Permission> asking = centre_.permission();
    const platform::Notifications::Permission permission = co_await asking;
    if (!self || permission != platform::Notifications::Permission::Allowed) {
        co_return;
    }
    platform::Notifications::Request request;
    request.identifier = bannerPrefix + invite.inviteId;
    request.title = invite.senderName() + QStringLiteral(" is in town");
    request.body = invite.bannerBody();
    request.threadIdentifier = inviteThread;
    request.categoryIdentifier = inviteCategory;
    request.userInfo = QVariantMap{{inviteIdKey, invite.inviteId}};
    request.soundName = platform::Notifications::defaultSoundName;
    QCoro::Task<platform::Notifications::PostResult> posting = centre_.post(std::move(request));
    const platform::Notifications::PostResult result = co_await posting;
    if (!self) {
        co_return;
    }
    switch (result.status) {
    case platform::Notifications::Status::Posted:
        log_.log(postedLine);
        break;
    case platform::Notifications::Status::Failed:
        log_.log(failedPrefix + result.errorText);
        break;
    case platform::Notifications::Status::Unavailable:
        break; // the server went away meanwhile: a refusal, not a failure
    }
}

// ---- Pushed invites ----------------------------------------------------------------------------------------------

bool TownInviteNotifier::admitPushed(const QString &inviteId) {
    TownInviteLedger ledger = loadLedger();
    const bool admitted = ledger.admitPushed(inviteId, isEnabled(defaults_), clock_.now(), zone());
    saveLedger(ledger);
    if (!admitted) {
        fireAndForget(removeBanners({inviteId}), &log_);
    }
    return admitted;
}

// ---- Removing banners --------------------------------------------------------------------------------------------

QCoro::Task<void> TownInviteNotifier::removeBanners(QStringList inviteIds) {
    QStringList identifiers;
    for (const QString &id : inviteIds) {
        identifiers.append(bannerPrefix + id);
    }
    QCoro::Task<void> withdrawing = withdrawAll(std::move(identifiers));
    co_await withdrawing;
}

QCoro::Task<void> TownInviteNotifier::removeAllInviteBanners() {
    QCoro::Task<void> removal = removeBanners(deliveredInviteIDs());
    co_await removal;
}

QCoro::Task<void> TownInviteNotifier::removeMessageBanners(std::optional<QString> threadId) {
    const QPointer<TownInviteNotifier> self(this);
    QStringList identifiers;
    for (const platform::Notifications::Delivered &banner : centre_.delivered()) {
        if (DirectMessageAlert::matches(banner.threadIdentifier, banner.userInfo, threadId)) {
            identifiers.append(banner.identifier);
        }
    }
    if (identifiers.isEmpty()) {
        co_return;
    }
    const qsizetype count = identifiers.size();
    QCoro::Task<void> withdrawing = withdrawAll(std::move(identifiers));
    co_await withdrawing;
    if (self) {
        log_.log(QStringLiteral("Removed ") + QString::number(count) + QStringLiteral(" message banner(s)"));
    }
}

QCoro::Task<void> TownInviteNotifier::removeReactionBanners() {
    const QPointer<TownInviteNotifier> self(this);
    QStringList identifiers;
    for (const platform::Notifications::Delivered &banner : centre_.delivered()) {
        if (isReactionBanner(banner)) {
            identifiers.append(banner.identifier);
        }
    }
    if (identifiers.isEmpty()) {
        co_return;
    }
    const qsizetype count = identifiers.size();
    QCoro::Task<void> withdrawing = withdrawAll(std::move(identifiers));
    co_await withdrawing;
    if (self) {
        log_.log(QStringLiteral("Removed ") + QString::number(count) + QStringLiteral(" reaction banner(s)"));
    }
}

QCoro::Task<void> TownInviteNotifier::withdrawAll(QStringList identifiers) {
    // The protocol closes one notification a call: all are asked for before any answer is awaited.
    std::vector<QCoro::Task<bool>> calls;
    calls.reserve(identifiers.size());
    for (const QString &identifier : identifiers) {
        calls.push_back(centre_.withdraw(identifier));
    }
    for (QCoro::Task<bool> &call : calls) {
        co_await call;
    }
}

QStringList TownInviteNotifier::deliveredInviteIDs() const {
    QSet<QString> ids;
    for (const platform::Notifications::Delivered &banner : centre_.delivered()) {
        if (banner.identifier.startsWith(bannerPrefix) && banner.identifier.size() > bannerPrefix.size()) {
            ids.insert(banner.identifier.mid(bannerPrefix.size()));
        }
    }
    return QStringList(ids.cbegin(), ids.cend());
}

// ---- Clicks ------------------------------------------------------------------------------------------------------

bool TownInviteNotifier::handleResponse(const PaceNotifier::Response &response) {
    // The action does not matter from here on: any click on these banners opens their page.
    if (DirectMessageAlert::isMessage(response.userInfo)) {
        openLater(DirectMessageAlert::link(response.userInfo), messageWithoutLinkLine);
        return true;
    }
    if (BellBadge::isReaction(response.userInfo)) {
        const QUrl link = BellBadge::notificationsURL(response.userInfo);
        openLater(link.isValid() ? std::optional<QUrl>(link) : std::nullopt, reactionWithoutLinkLine);
        return true;
    }
    if (const std::optional<QString> id = inviteID(response.identifier, response.userInfo)) {
        fireAndForget(removeBanners({*id}), &log_);
        // A join address that cannot be formed opens nothing and says nothing.
        openLater(TownInvite::joinURL(*id), QString());
        return true;
    }
    return false;
}

void TownInviteNotifier::openLater(std::optional<QUrl> url, QString missingLine) {
    QTimer::singleShot(0, this, [this, url = std::move(url), missingLine = std::move(missingLine)] {
        if (!url) {
            if (!missingLine.isEmpty()) {
                log_.log(missingLine);
            }
            return;
        }
        if (onOpen_) {
            onOpen_(*url);
        }
    });
}

std::optional<QString> TownInviteNotifier::inviteID(const QString &identifier, const QVariantMap &userInfo) {
    if (identifier.startsWith(bannerPrefix) && identifier.size() > bannerPrefix.size()) {
        return identifier.mid(bannerPrefix.size());
    }
    const QVariant value = userInfo.value(inviteIdKey);
    if (value.typeId() == QMetaType::QString && !value.toString().isEmpty()) {
        return value.toString();
    }
    return std::nullopt;
}

// ---- The ledger --------------------------------------------------------------------------------------------------

TownInviteLedger TownInviteNotifier::loadLedger() const {
    if (const std::optional<QByteArray> bytes = defaults_.dataValue(PreferenceKeys::townInvitesLedger.key())) {
        if (std::optional<TownInviteLedger> ledger = TownInviteLedger::decoded(*bytes)) {
            return std::move(*ledger);
        }
    }
    return TownInviteLedger{};
}

void TownInviteNotifier::saveLedger(const TownInviteLedger &ledger) {
    if (const std::optional<QByteArray> bytes = ledger.encoded()) {
        defaults_.setValue(PreferenceKeys::townInvitesLedger.key(), *bytes);
    }
}

QTimeZone TownInviteNotifier::zone() const {
    return QTimeZone::systemTimeZone();
}

} // namespace tarnwick

#include "moc_TownInviteNotifier.cpp"
