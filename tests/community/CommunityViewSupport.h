#pragma once

// What the community forms' tests share: a library held by a real catalog (signed files in a temporary store,
// loaded as the app loads its stored copy), a submissions service on a fake service with the real keyring, and
// an agent file in the temporary home.

#include "CommunityTestSupport.h"
#include "DBusHarness.h"
#include "FakeHttpServer.h"
#include "RunTask.h"
#include "TempHome.h"
#include "community/CommunityCatalog.h"
#include "community/CommunitySubmissions.h"
#include "platform/Clock.h"
#include "service/DebugLog.h"
#include "service/DebugLogFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <memory>
#include <stdexcept>

namespace tarnwick::test {

inline const CommunityPublisher &communityPublisher() {
    static const CommunityPublisher instance;
    return instance;
}

// A catalog whose stored copy holds `members` (the library's JSON members) signed at signedAt().
class HeldLibrary {
public:
    static QDateTime signedAt() { return QDateTime(QDate(2026, 3, 2), QTime(10, 0), QTimeZone::utc()); }

    explicit HeldLibrary(const Json &members, bool stale = false)
        : clock_(stale ? signedAt().addDays(30) : signedAt().addSecs(60)) {
        const QString folder = dir_.path() + QStringLiteral("/Community");
        QDir().mkpath(folder);
        const QByteArray catalog = jsonBytes(catalogJson(5, members));
        writeFile(folder + QStringLiteral("/community.json"), catalog);
        writeFile(folder + QStringLiteral("/community.sig.json"), communityPublisher().signaturesFor(catalog, 5));
        catalog_ = std::make_unique<CommunityCatalog>(
            CommunityStore(folder), communityPublisher().keys(),
            [](const QUrl &, qint64) -> QCoro::Task<QByteArray> {
                throw std::runtime_error("no downloads in these tests");
                co_return QByteArray();
            },
            clock_, QStringLiteral("http://127.0.0.1:9/crew"), faces_, &log_);
        EXPECT_TRUE(waitUntil([&] { return catalog_->storedCopyLoaded(); }));
        EXPECT_TRUE(catalog_->held().has_value());
        EXPECT_EQ(catalog_->isStale(), stale);
    }

    CommunityCatalog *catalog() { return catalog_.get(); }

private:
    static void writeFile(const QString &path, const QByteArray &bytes) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QTemporaryDir dir_;
    platform::ManualClock clock_;
    CommunityFaces faces_;
    RecordingCommunityLog log_;
    std::unique_ptr<CommunityCatalog> catalog_;
};

inline Json librarySubmissionJson(const QString &id, const QString &status, std::optional<QString> note = std::nullopt,
                                  std::optional<QString> memberId = std::nullopt) {
    Json json{{"id", id.toStdString()},
              {"name", "Moth"},
              {"status", status.toStdString()},
              {"createdAt", "2026-12-01T10:00:00Z"},
              {"updatedAt", "2026-12-02T10:00:00Z"}};
    if (note)
        json["reviewerNote"] = note->toStdString();
    if (memberId)
        json["memberId"] = memberId->toStdString();
    return json;
}

// The submissions service, signed in, on a fake service.
class SignedInSubmissions {
public:
    SignedInSubmissions() {
        runTask(KeychainService().save(QStringLiteral("tw_view_key"), KeychainService::Account::apiKey));
        server.setFallback([](const RecordedRequest &) { return FakeResponse::json(500, {}); });
        server.route("GET", QStringLiteral("/v1/agents/submissions"), FakeResponse::json(200, "[]"));
    }

    // The agent `agent` linked to a listed submission of that status.
    void listed(const QString &agent, const Json &submission) {
        home.write(QStringLiteral("links/submissions.json"),
                   jsonBytes(Json{{agent.toStdString(), submission.at("id")}}));
        server.route("GET", QStringLiteral("/v1/agents/submissions"),
                     FakeResponse::json(200, jsonBytes(Json::array({submission}))));
        service = make();
        runTask(service->refresh(std::chrono::seconds(0)));
        server.clearRequests();
    }

    std::unique_ptr<CommunitySubmissions> make() {
        return std::make_unique<CommunitySubmissions>(
            CommunitySubmissionLinks(home.file(QStringLiteral("links/submissions.json")), &journal), KeychainService(),
            clock, debugLog, server.url().toString());
    }

    TempHome home;
    SessionKeyring keyring;
    FakeHttpServer server;
    platform::ManualClock clock;
    // Never freed, as the app's log outlives the services that write to it: a reading the service left on its
    // way when a test ended (the list read again after a submission) still logs into it when it ends.
    DebugLog &debugLog = *new DebugLog(std::unique_ptr<DebugLogFile>());
    RecordingCommunityLog journal;
    std::unique_ptr<CommunitySubmissions> service = make();
};

} // namespace tarnwick::test
