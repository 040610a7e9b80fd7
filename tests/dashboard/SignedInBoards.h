#pragma once

#include "dashboard/DashboardService.h"
#include "platform/Clock.h"
#include "service/AuthService.h"
#include "service/DebugLog.h"
#include "service/DebugLogFile.h"
#include "service/KeychainService.h"

#include "DBusHarness.h"
#include "FakeHttpServer.h"
#include "NoBrowser.h"
#include "RecordingWorkspace.h"
#include "RunTask.h"
#include "TempHome.h"

#include <QNetworkAccessManager>
#include <QUrl>

#include <memory>

namespace tarnwick::test {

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
