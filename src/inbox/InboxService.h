#pragma once

#include "inbox/InboxItem.h"
#include "service/KeychainService.h"
#include "service/SignedInClient.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QNetworkAccessManager;

namespace tarnwick {

class AuthService;
class DebugLog;

// The short list of what is new for the signed-in user: at most four items drawn from the unread
// notifications and the unread message threads, messages first, each kind newest first. It does not poll: the
// status-bar controller hands it the two unread counts it holds, and from them it decides whether to read
// (never a list whose count is 0, never the same counts again within 15 s), reads with the stored id token,
// refreshes the session once when the service refuses the token, and publishes the merged list. Failures are
// logged and leave the last list in place; the view is told nothing of them.
//
// Main thread only. Destroying it aborts its requests in flight; the refresh waiting on them then stops.
class InboxService : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds requestTimeout{std::chrono::seconds(60)};
    // How long one read's list answers the same counts.
    static constexpr std::chrono::seconds freshFor{15};
    // The most items the list holds, and the notifications asked for.
    static constexpr std::size_t limit = 4;

    struct Counts {
        qint64 notifications = 0;
        qint64 messages = 0;
        bool operator==(const Counts &) const = default;
    };

    // A read that got an answer but no list: `http` with its status, or `unauthorized` (401 or 403).
    using Failure = SignedInClient::Failure;

    // `auth` refreshes the session (none: a refused token ends the read) and must outlive the service;
    // `session` carries the requests (sharedNetworkAccessManager() when null); `baseURL` is the service API's
    // (ServiceConfig::apiBaseURL() when empty).
    InboxService(KeychainService keychain, AuthService *auth, QNetworkAccessManager *session = nullptr,
                 QString baseURL = {}, QObject *parent = nullptr);
    ~InboxService() override;

    // Where the lines go: DebugLog::shared() unless set. The log must outlive the service's operations.
    void setDebugLog(DebugLog &log);

    // The list the popover shows; itemsChanged() tells of every change.
    const std::vector<InboxItem> &items() const { return items_; }
    bool reading() const { return reading_; }
    const std::optional<QDateTime> &lastRead() const { return lastRead_; }
    // The counts the current list answers: those of the last read started, (0, 0) after a clear, none after a
    // failed read.
    const std::optional<Counts> &lastCounts() const { return lastCounts_; }

    // Reads the lists when the counts call for it (see the class comment); never throws. Counts that are both
    // 0 or less empty the list at once, even while a read is in flight.
    QCoro::Task<void> refresh(qint64 notifications, qint64 messages, QDateTime now);
    // Keeps the message items while `messages` is above 0 and the others while `notifications` is; the list
    // is published only when something was dropped.
    void prune(qint64 notifications, qint64 messages);
    // Empties the list; its last counts become (0, 0).
    void clear();

signals:
    void itemsChanged();

private:
    QCoro::Task<std::vector<InboxItem>> load(qint64 notifications, qint64 messages, QString idToken);
    QCoro::Task<std::vector<InboxItem>> fetchNotifications(bool wanted, QString idToken);
    QCoro::Task<std::vector<InboxItem>> fetchThreads(qint64 messages, QString idToken);
    void setItems(std::vector<InboxItem> items);
    DebugLog &log() const;
    static bool gone(const QPointer<InboxService> &self);

    KeychainService keychain_;
    QPointer<AuthService> auth_;
    DebugLog *log_ = nullptr;
    std::vector<InboxItem> items_;
    bool reading_ = false;
    std::optional<QDateTime> lastRead_;
    std::optional<Counts> lastCounts_;
    SignedInClient client_;
};

} // namespace tarnwick
