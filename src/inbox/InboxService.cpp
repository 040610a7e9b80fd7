#include "inbox/InboxService.h"

#include "service/AuthError.h"
#include "service/AuthService.h"
#include "service/DebugLog.h"
#include "service/ErrorText.h"
#include "service/SessionFetch.h"

#include <utility>

namespace tarnwick {

namespace {

using Account = KeychainService::Account;

const QString readFailedLine = QStringLiteral("Inbox: could not read: ");
const QString refreshFailedLine = QStringLiteral("Inbox: session refresh failed: ");

bool isUnauthorized(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const InboxService::Failure &failure) {
        return failure.kind() == InboxService::Failure::Kind::unauthorized;
    } catch (...) {
        return false;
    }
}

} // namespace

InboxService::InboxService(KeychainService keychain, AuthService *auth, QNetworkAccessManager *session, QString baseURL,
                           QObject *parent)
    : QObject(parent)
    , keychain_(std::move(keychain))
    , auth_(auth)
    , client_(session, std::move(baseURL), requestTimeout) {}

// A refresh waiting on a reply resumes while the reply is aborted here, and stops at once.
InboxService::~InboxService() {
    client_.close();
}

void InboxService::setDebugLog(DebugLog &log) {
    log_ = &log;
}

DebugLog &InboxService::log() const {
    return log_ ? *log_ : DebugLog::shared();
}

bool InboxService::gone(const QPointer<InboxService> &self) {
    return SignedInClient::gone(self, &InboxService::client_);
}

void InboxService::setItems(std::vector<InboxItem> items) {
    if (items == items_) {
        return;
    }
    items_ = std::move(items);
    emit itemsChanged();
}

void InboxService::clear() {
    setItems({});
    lastCounts_ = Counts{0, 0};
}

void InboxService::prune(qint64 notifications, qint64 messages) {
    std::vector<InboxItem> kept;
    for (const InboxItem &item : items_) {
        if (item.kind.isMessage() ? messages > 0 : notifications > 0) {
            kept.push_back(item);
        }
    }
    setItems(std::move(kept));
}

QCoro::Task<void> InboxService::refresh(qint64 notifications, qint64 messages, QDateTime now) {
    if (notifications <= 0 && messages <= 0) {
        clear();
        co_return;
    }
    if (reading_) {
        co_return;
    }
    const Counts counts{notifications, messages};
    // The list of the last read stands for the same counts for 15 s; a clock gone back reads again.
    if (lastCounts_ == counts && lastRead_ && now >= *lastRead_ && lastRead_->msecsTo(now) < 1000 * freshFor.count()) {
        co_return;
    }
    const QPointer<InboxService> self(this);
    const std::optional<SessionTokens> tokens = co_await readSessionTokens(keychain_);
    if (gone(self) || !tokens) {
        co_return;
    }
    // A refresh meanwhile may have started a read of its own while the keyring answered.
    if (reading_) {
        co_return;
    }
    reading_ = true;
    lastRead_ = now;
    lastCounts_ = counts;

    // Named, not temporaries: GCC 12 destroys a closure passed as a temporary to a coroutine twice.
    const auto fetch = [this, notifications, messages](QString idToken) {
        return load(notifications, messages, std::move(idToken));
    };
    const auto stopped = [self] { return gone(self); };
    auto result = co_await fetchWithSessionRefresh<std::vector<InboxItem>>(*tokens, keychain_, auth_, fetch,
                                                                           isUnauthorized, stopped);
    using End = decltype(result)::End;
    if (result.end == End::gone) {
        co_return;
    }
    reading_ = false;
    if (result.end == End::done) {
        setItems(std::move(*result.value));
        co_return;
    }
    log().log((result.end == End::failed ? readFailedLine : refreshFailedLine) + errorText(result.failure));
    lastCounts_.reset();
}

QCoro::Task<std::vector<InboxItem>> InboxService::load(qint64 notifications, qint64 messages, QString idToken) {
    // Started together; the notifications are awaited first.
    auto notificationTask = fetchNotifications(notifications > 0, idToken);
    auto threadTask = fetchThreads(messages, idToken);
    std::vector<InboxItem> notificationItems;
    std::exception_ptr failure;
    try {
        notificationItems = co_await std::move(notificationTask);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The thread request runs to its end (it is bounded like every request) and its answer is dropped.
        try {
            co_await std::move(threadTask);
        } catch (...) {
            // The notifications' failure is the read's.
        }
        std::rethrow_exception(failure);
    }
    std::vector<InboxItem> threadItems = co_await std::move(threadTask);
    co_return InboxItem::merge(std::move(threadItems), std::move(notificationItems), limit);
}

QCoro::Task<std::vector<InboxItem>> InboxService::fetchNotifications(bool wanted, QString idToken) {
    if (!wanted) {
        co_return std::vector<InboxItem>{};
    }
    const QByteArray body =
        co_await client_.get(QStringLiteral("/v1/notifications?unread=true&limit=") + QString::number(limit), idToken);
    co_return InboxItem::items(NotificationListResponse::decode(body));
}

QCoro::Task<std::vector<InboxItem>> InboxService::fetchThreads(qint64 messages, QString idToken) {
    if (messages <= 0) {
        co_return std::vector<InboxItem>{};
    }
    const QByteArray body = co_await client_.get(QStringLiteral("/v1/messages/threads"), idToken);
    co_return InboxItem::threadItems(MessageThreadsResponse::decode(body));
}

} // namespace tarnwick

#include "moc_InboxService.cpp"
