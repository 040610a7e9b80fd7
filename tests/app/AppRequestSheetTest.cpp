// The request sheet where the user meets it: the real delegate, signed in on a fake service, its real shell window
// (offscreen) on the crew's hire page, the sheet opened from "Request it", its request typed and sent with the
// mouse, then left by the keys the noted step takes.
#include "HirePageSheets.h"
#include "TypedText.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace tarnwick;
using namespace tarnwick::test;
using namespace std::chrono_literals;

namespace {

const QString apiKey = QStringLiteral("tw_sheetkey0123456789abcdef");

// The request sheet's own: nothing but requests.
class AppRequestSheetTest : public HirePageFixture {};

} // namespace

TEST_F(AppRequestSheetTest, SentWithTheMouseTheNotedStepTakesReturnAndKeepsEscape) {
    QQuickWindow *window = openHirePage(apiKey);
    ASSERT_NE(window, nullptr);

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
