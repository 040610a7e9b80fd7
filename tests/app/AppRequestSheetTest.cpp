// The request sheet where the user meets it: the real delegate, signed in on a fake service, its real shell window
// (offscreen) on the crew's hire page, the sheet opened from "Request it", its request typed and sent with the
// mouse, then left by the keys the noted step takes.
#include "DelegateTestSupport.h"
#include "RunTask.h"
#include "TypedText.h"

#include "crew/views/CrewPlace.h"
#include "service/KeychainService.h"
#include "ui/shell/AppShellWindow.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace tarnwick;
using namespace tarnwick::test;
using namespace std::chrono_literals;

namespace {

const QString apiKey = QStringLiteral("tw_sheetkey0123456789abcdef");

// The first shown item named `name` at or below `item`.
QQuickItem *shownNamed(QQuickItem *item, const QString &name) {
    if (item == nullptr || !item->isVisible()) {
        return nullptr;
    }
    if (item->objectName() == name) {
        return item;
    }
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = shownNamed(child, name)) {
            return found;
        }
    }
    return nullptr;
}

QQuickItem *shownNamed(QQuickWindow *window, const char *name) {
    return shownNamed(window->contentItem(), QString::fromLatin1(name));
}

void click(QQuickItem *item) {
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(item->window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

// Whether the window's focus is on `item` or inside it.
bool holdsFocus(QQuickItem *item) {
    for (QQuickItem *focused = item->window()->activeFocusItem(); focused != nullptr; focused = focused->parentItem()) {
        if (focused == item) {
            return true;
        }
    }
    return false;
}

class AppRequestSheetTest : public DelegateFixture {
protected:
    AppRequestSheetTest() {
        server.route("POST", QStringLiteral("/v1/agents/requests"), FakeResponse::json(201, R"({"id":"r1"})"));
        server.setFallback([](const RecordedRequest &) { return FakeResponse::json(404, "{}"); });
    }

    ~AppRequestSheetTest() override {
        stopDelegate();
        runTask(KeychainService().deleteAll());
    }
};

} // namespace

TEST_F(AppRequestSheetTest, SentWithTheMouseTheNotedStepTakesReturnAndKeepsEscape) {
    // The key the community's requests are sent with.
    runTask(KeychainService().save(apiKey, KeychainService::Account::apiKey));
    launchDelegate(baseEnvironment());
    shellWindow.show(CrewPlace::of(CrewPage::hire()));
    QQuickWindow *window = shellWindow.window();
    ASSERT_NE(window, nullptr);
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));

    QQuickItem *link = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (link = shownNamed(window, "hireRequestLink")) != nullptr; }, 20s));
    // "Request it" lies at the foot of the tiles, perhaps below the fold: the keys reach it wherever it is.
    link->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(window, Qt::Key_Space);

    QQuickItem *sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (sheet = shownNamed(window, "communityRequestView")) != nullptr; }, 10s));
    QQuickItem *editor = shownNamed(sheet, QStringLiteral("communityRequestEditor"));
    ASSERT_NE(editor, nullptr);
    // A click low on the empty editor, not on its first line, is where the user starts typing.
    const QPointF low = editor->mapToScene(QPointF(editor->width() / 2, editor->height() - 12));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, low.toPoint());
    EXPECT_TRUE(holdsFocus(editor));
    typeText(window, QStringLiteral("An agent that waters the ferns"));

    QQuickItem *send = shownNamed(sheet, QStringLiteral("communityRequestSend"));
    ASSERT_NE(send, nullptr);
    ASSERT_TRUE(send->isEnabled());
    click(send);
    ASSERT_TRUE(waitUntil([&] { return shownNamed(sheet, QStringLiteral("communityRequestDone")) != nullptr; }, 10s));
    const QList<RecordedRequest> sent = server.requestsTo(QStringLiteral("/v1/agents/requests"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent.first().body.contains("An agent that waters the ferns"));
    QQuickItem *done = shownNamed(sheet, QStringLiteral("communityRequestDone"));
    EXPECT_TRUE(holdsFocus(done)) << "the noted step's only control has the focus";

    QTest::keyClick(window, Qt::Key_Escape);
    settle();
    EXPECT_NE(shownNamed(window, "communityRequestView"), nullptr) << "Noted leaves only through Done";
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return shownNamed(window, "communityRequestView") == nullptr; }, 10s));
    EXPECT_EQ(server.requestsTo(QStringLiteral("/v1/agents/requests")).size(), 1);
}
