#pragma once

#include "dashboard/DashboardService.h"
#include "platform/Clock.h"
#include "platform/Workspace.h"
#include "service/AuthService.h"
#include "service/DebugLog.h"
#include "service/DebugLogFile.h"
#include "service/KeychainService.h"
#include "service/WebAuthSession.h"

#include "DBusHarness.h"
#include "FakeHttpServer.h"
#include "RunTask.h"
#include "TempHome.h"

#include <QList>
#include <QNetworkAccessManager>
#include <QUrl>

#include <memory>
#include <stdexcept>

namespace tarnwick::test {

// The boards are read signed in: nothing of theirs opens the sign-in page.
class NoBrowser : public WebAuthSession {
public:
    QCoro::Task<QUrl> authenticate(QUrl, QString) override {
        throw std::logic_error("the boards never sign in");
        co_return QUrl();
    }
    void cancel() override {}
};

// The desktop's side of a page's links: it records what it was asked to open, as the app's rules allow.
class RecordingWorkspace : public platform::Workspace {
public:
    mutable QList<QUrl> opened;
    OpenResult open(const QUrl &url, OpenPolicy policy) const override {
        if (!isAllowed(url, policy)) {
            return {false, refusal(url, policy)};
        }
        opened.append(url);
        return {true, {}};
    }
};

// The boards' service as their views and rows meet it: signed in (the tokens in a keyring on the private session
// bus) against a fake service on 127.0.0.1, on a clock the test moves. Route the fake, then make the service.
struct SignedInBoards {
    TempHome home;
    SessionKeyring keyring;
    FakeHttpServer server;
    QNetworkAccessManager network;
    NoBrowser browser;
    AuthService auth{network, browser,
                     AuthService::Endpoints{QUrl(server.url().toString() + QStringLiteral("/auth/login")),
                                            QUrl(server.url().toString() + QStringLiteral("/oauth2/token")),
                                            QStringLiteral("client")}};
    KeychainService store;
    platform::ManualClock clock;
    DebugLog log{std::unique_ptr<DebugLogFile>()};
    std::unique_ptr<DashboardService> service;

    SignedInBoards() { runTask(store.saveTokens(QStringLiteral("id-1"), QStringLiteral("refresh-1"))); }

    void makeService() {
        service = std::make_unique<DashboardService>(store, auth, &network, server.url().toString(), &clock);
        service->setDebugLog(log);
    }
};

} // namespace tarnwick::test
