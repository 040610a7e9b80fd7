#pragma once

#include "platform/Clock.h"
#include "service/AuthService.h"
#include "service/DebugLog.h"
#include "service/DebugLogFile.h"
#include "service/KeychainService.h"

#include "DBusHarness.h"
#include "FakeHttpServer.h"
#include "NoBrowser.h"
#include "RunTask.h"
#include "TempHome.h"

#include <QNetworkAccessManager>
#include <QUrl>

#include <memory>

namespace tarnwick::test {

// A user signed in against a fake service on 127.0.0.1: the tokens in a keyring on the private session bus, the
// sign-in's pages on the fake (/auth/login, /oauth2/token), a clock the test moves and a log kept in memory. A
// service's fixture takes it as a base and routes the fake.
struct SignedInService {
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

    SignedInService() { runTask(store.saveTokens(QStringLiteral("id-1"), QStringLiteral("refresh-1"))); }
};

} // namespace tarnwick::test
