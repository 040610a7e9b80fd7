#pragma once

// What the tests of the community's sheets share: the real delegate, signed in on a fake service that takes
// requests, its real shell window (offscreen) on the crew's hire page, and the look-ups and presses they meet the
// sheets with (ShownItems.h).
#include "DelegateTestSupport.h"
#include "RunTask.h"
#include "ShownItems.h"

#include "crew/views/CrewPlace.h"
#include "service/KeychainService.h"
#include "ui/shell/AppShellWindow.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <chrono>

namespace tarnwick::test {

// The delegate on a fake service that takes the community's requests (anything else it has not been given is
// 404), its keyring emptied as it ends.
class HirePageFixture : public DelegateFixture {
protected:
    HirePageFixture() {
        server.route("POST", QStringLiteral("/v1/agents/requests"), FakeResponse::json(201, R"({"id":"r1"})"));
        server.setFallback([](const RecordedRequest &) { return FakeResponse::json(404, "{}"); });
    }

    ~HirePageFixture() override { stopDelegateAndEmptyKeyring(KeychainService()); }

    // The shell window on the hire page, signed in with `apiKey` (the key the community's requests are sent
    // with) and active; none when it does not come.
    QQuickWindow *openHirePage(const QString &apiKey) {
        using namespace std::chrono_literals;
        runTask(KeychainService().save(apiKey, KeychainService::Account::apiKey));
        launchDelegate(baseEnvironment());
        shellWindow.show(CrewPlace::of(CrewPage::hire()));
        QQuickWindow *window = shellWindow.window();
        if (window == nullptr) {
            return nullptr;
        }
        window->requestActivate();
        if (!QTest::qWaitForWindowActive(window)) {
            return nullptr;
        }
        return waitUntil([&] { return hireModel(window) != nullptr; }, 20s) ? window : nullptr;
    }

    // The hire page's model, once the page shows.
    static QObject *hireModel(QQuickWindow *window) {
        QQuickItem *page = shownNamed(window, "hirePage");
        return page != nullptr ? page->property("model").value<QObject *>() : nullptr;
    }
};

} // namespace tarnwick::test
