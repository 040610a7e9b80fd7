// The community's Request and Submit sheets where the user meets them: the real delegate, signed in on a fake
// service, its real shell window (offscreen) on the crew's hire page. Each sheet, opened and closed every way a
// user can, is named by its title, starts with the focus on its first field, and hands the focus back to the
// control that opened it; on a low screen it stays inside the window and its fields scroll.
#include "HirePageSheets.h"
#include "TypedText.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using namespace tarnwick;
using namespace tarnwick::test;
using namespace std::chrono_literals;

namespace {

// Drives both community sheets through one shared table: a Sheet holds the object names that
// differ between them, and a Way pairs how a sheet is opened with how it is closed. The first test
// crosses the two, so each of the two sheets goes through all five ways in one window. The fixture
// answers the submission calls and can hire someone, which has to happen before the Submit sheet's
// opener is shown. The second test shrinks the window and compares rectangles in scene
// coordinates. Items are looked up by object name once shown, and waits bridge whatever the
// interface does later.
const QString apiKey = QStringLiteral("tw_sheetskey0123456789abcdef");

// Whether `item` lies wholly inside its window.
bool insideWindow(const QQuickItem *item) {
    // Both the item and its window are dereferenced, so the item must be non-null and already in a
    // window. The box is mapped to scene coordinates, which makes scrolling and nesting count. An
    // item without width or height is refused, as an empty box would otherwise pass the edge
    // checks. In a window 520 high, an item 30 high at y 500 ends at 530 and is not inside.
    const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    return box.width() > 0 && box.height() > 0 && box.left() >= 0 && box.top() >= 0 &&
           box.right() <= item->window()->width() && box.bottom() <= item->window()->height();
}

// The name assistive technology gives the nearest dialog at or above `item`, or nothing when none is.
std::optional<QString> dialogNameAround(QQuickItem *item) {
    // Walks up the visual parents, starting with the item itself. An item without an accessible
    // interface is skipped rather than ending the search. A null item gives nothing, and a dialog
    // without a name gives an empty string, so a caller can tell the two apart.
    for (; item != nullptr; item = item->parentItem()) {
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(item);
        if (face != nullptr && face->role() == QAccessible::Dialog) {
            return face->text(QAccessible::Name);
        }
    }
    return std::nullopt;
}

// What tells one sheet from the other.
struct Sheet {
    // Picks the branch in fillForm and the hiring step in the first test, and labels the trace.
    // The other members are object names, which must match those in the interface or the lookups
    // find nothing.
    const char *kind;
    const char *opener;
    const char *view;
    const char *firstField;
    const char *title;
    const char *cancel;
    const char *send;
    const char *done;
};

const Sheet requestSheet{"Request",
                         "hireRequestLink",
                         "communityRequestView",
                         "communityRequestEditor",
                         "communityRequestTitle",
                         "communityRequestCancel",
                         "communityRequestSend",
                         "communityRequestDone"};
const Sheet submitSheet{"Submit",
                        "hireShareButton",
                        "communitySubmitView",
                        "communitySubmitName",
                        "communitySubmitTitle",
                        "communitySubmitCancel",
                        "communitySubmitSend",
                        "communitySubmitDone"};

class AppCommunitySheetsTest : public HirePageFixture {
protected:
    AppCommunitySheetsTest() {
        // The submission is answered as created and pending, which lets the Submit sheet reach its
        // sent step. The GET on the same path returns an empty list, and it is why the first test
        // counts requests by method as well as by path.
        server.route("POST", QStringLiteral("/v1/agents/submissions"),
                     FakeResponse::json(201, R"({"id":"s1","status":"pending"})"));
        server.route("GET", QStringLiteral("/v1/agents/submissions"), FakeResponse::json(200, "[]"));
    }

    // Hides the base class's method of the same name and supplies this file's key, so the tests
    // can't open the page with another one.
    QQuickWindow *openHirePage() { return HirePageFixture::openHirePage(apiKey); }

    // Hires someone new, whom the done step then offers to share with the library.
    bool hireSomeoneNew(QQuickWindow *window) {
        // Works on the page's model through its meta-object, by property and method name, instead
        // of clicking through the hiring steps.
        QObject *model = hireModel(window);
        const int tiles = model->property("roleCount").toInt();
        // Takes the last tile: with five roles, index 4.
        QMetaObject::invokeMethod(model, "selectRole", Q_ARG(int, tiles - 1));
        model->setProperty("newName", QStringLiteral("Moth"));
        model->setProperty("newJob", QStringLiteral("checks migrations before they run"));
        QMetaObject::invokeMethod(model, "goToCharter");
        QMetaObject::invokeMethod(model, "hire");
        // The wait covers a hire that finishes after the call returns. The result is a bool
        // because a gtest ASSERT can't be used in a function that returns a value; callers assert
        // on it instead.
        if (!waitUntil([&] { return shownNamed(window, "hireShareButton") != nullptr; }, 10s)) {
            return false;
        }
        return true;
    }

    // The open sheet's form, filled so that it can be sent.
    static void fillForm(QQuickWindow *window, const Sheet &sheet, QQuickItem *view) {
        // The request is typed as key events, so its editor needs the focus first. The Submit form
        // is filled through its model instead, which leaves the focus where it was.
        if (std::string_view(sheet.kind) == "Request") {
            shownNamed(view, "communityRequestEditor")->forceActiveFocus(Qt::TabFocusReason);
            typeText(window, QStringLiteral("An agent that waters the ferns"));
            return;
        }
        // The view exposes its form as a QVariant, which is unwrapped to a QObject so that
        // properties can be set by name without the model's type.
        QObject *form = view->property("model").value<QObject *>();
        form->setProperty("job", QStringLiteral("Checks migrations before they run."));
        form->setProperty("instructions", QString(240, u'a'));
        form->setProperty("licence", true);
    }
};

// How a sheet is opened, left and closed in one row of the table.
struct Way {
    const char *what;
    // Covers the opening only: true clicks the opener, false presses Space on it. How the sheet is
    // closed is up to the close function.
    bool byMouse;
    // Closes the open sheet, whose view is `view`.
    std::function<void(QQuickWindow *window, const Sheet &sheet, QQuickItem *view)> close;
};

// The fill step is passed in because it is a protected static member of the fixture, out of reach
// of this free function. The closing lambdas capture it by value, since they outlive the reference
// parameter.
std::vector<Way> ways(const std::function<void(QQuickWindow *, const Sheet &, QQuickItem *)> &fill) {
    const auto sendAndWaitForDone = [](QQuickWindow *window, const Sheet &sheet, QQuickItem *view, bool byMouse) {
        QQuickItem *send = shownNamed(view, sheet.send);
        ASSERT_NE(send, nullptr);
        // A disabled button would swallow the click or key, so this stops with a clear failure
        // before the long wait for the sent step.
        ASSERT_TRUE(send->isEnabled());
        if (byMouse) {
            click(send);
        } else {
            // The focus is checked before each Tab, so a button that already holds it gets none.
            // The limit of 16 keeps a broken focus chain from looping for ever; the assertion
            // after the loop then reports it.
            for (int i = 0; i < 16 && !holdsFocus(send); ++i) {
                QTest::keyClick(window, Qt::Key_Tab);
            }
            ASSERT_TRUE(holdsFocus(send));
            QTest::keyClick(window, Qt::Key_Space);
        }
        // Sending is answered later. Without this wait the Return that follows could reach the
        // sheet before Done has the focus.
        ASSERT_TRUE(waitUntil([&] { return holdsFocus(shownNamed(view, sheet.done)); }, 10s))
            << "the sent step's Done has the focus";
    };
    return {
        {"Escape", false,
         [](QQuickWindow *window, const Sheet &, QQuickItem *) { QTest::keyClick(window, Qt::Key_Escape); }},
        {"Cancel by Tab and Space", false,
         [](QQuickWindow *window, const Sheet &sheet, QQuickItem *view) {
             QQuickItem *cancel = shownNamed(view, sheet.cancel);
             ASSERT_NE(cancel, nullptr);
             for (int i = 0; i < 16 && !holdsFocus(cancel); ++i) {
                 QTest::keyClick(window, Qt::Key_Tab);
             }
             ASSERT_TRUE(holdsFocus(cancel));
             QTest::keyClick(window, Qt::Key_Space);
         }},
        {"Done by Return after sending", false,
         [fill, sendAndWaitForDone](QQuickWindow *window, const Sheet &sheet, QQuickItem *view) {
             fill(window, sheet, view);
             sendAndWaitForDone(window, sheet, view, false);
             QTest::keyClick(window, Qt::Key_Return);
         }},
        {"Cancel clicked", true,
         [](QQuickWindow *, const Sheet &sheet, QQuickItem *view) {
             QQuickItem *cancel = shownNamed(view, sheet.cancel);
             ASSERT_NE(cancel, nullptr);
             click(cancel);
         }},
        {"Done clicked after sending", true,
         [fill, sendAndWaitForDone](QQuickWindow *window, const Sheet &sheet, QQuickItem *view) {
             fill(window, sheet, view);
             sendAndWaitForDone(window, sheet, view, true);
             click(shownNamed(view, sheet.done));
         }},
    };
}

} // namespace

TEST_F(AppCommunitySheetsTest, EachSheetIsNamedFocusedAndGivesTheFocusBackHoweverItCloses) {
    QQuickWindow *window = openHirePage();
    ASSERT_NE(window, nullptr);
    for (const Sheet &sheet : {requestSheet, submitSheet}) {
        // Hiring is done once, before the five ways run, because the Submit opener belongs to the
        // step shown after a hire.
        if (std::string_view(sheet.kind) == "Submit") {
            ASSERT_TRUE(hireSomeoneNew(window));
        }
        for (const Way &way : ways(&AppCommunitySheetsTest::fillForm)) {
            SCOPED_TRACE(std::string(sheet.kind) + ", " + way.what);
            QQuickItem *opener = nullptr;
            ASSERT_TRUE(waitUntil([&] { return (opener = shownNamed(window, sheet.opener)) != nullptr; }, 20s));
            // The page scrolls the opener into view as it takes the focus; a click then opens the sheet without it.
            opener->forceActiveFocus(Qt::TabFocusReason);
            if (way.byMouse) {
                // Passing false asks for the previous item in the focus chain. With the focus
                // parked there, finding it on the opener after closing shows that the sheet put it
                // there, not that it never left.
                QQuickItem *before = opener->nextItemInFocusChain(false);
                ASSERT_NE(before, nullptr);
                before->forceActiveFocus(Qt::TabFocusReason);
                ASSERT_FALSE(holdsFocus(opener));
                ASSERT_TRUE(insideWindow(opener));
                click(opener);
            } else {
                QTest::keyClick(window, Qt::Key_Space);
            }

            QQuickItem *view = nullptr;
            ASSERT_TRUE(waitUntil([&] { return (view = shownNamed(window, sheet.view)) != nullptr; }, 10s));
            QObject *form = view->property("model").value<QObject *>();
            ASSERT_NE(form, nullptr);
            EXPECT_TRUE(waitUntil([&] { return holdsFocus(shownNamed(view, sheet.firstField)); }))
                << "the focus is on the sheet's first field, not on "
                << (window->activeFocusItem() != nullptr ? window->activeFocusItem()->objectName().toStdString() + " " +
                                                               window->activeFocusItem()->metaObject()->className()
                                                         : std::string("nothing"));
            // The names are compared as optionals, so a view with no dialog around it fails even
            // if the form's title were empty.
            EXPECT_EQ(dialogNameAround(view), std::optional<QString>(form->property("title").toString()))
                << "the sheet is a dialog named by its title";

            way.close(window, sheet, view);
            ASSERT_TRUE(waitUntil([&] { return shownNamed(window, sheet.view) == nullptr; }, 10s));
            // Compares pointers, so another control with the same object name would not pass. The
            // wait allows for the focus moving after the view has gone.
            EXPECT_TRUE(waitUntil([&] { return window->activeFocusItem() == opener; }))
                << "the focus is back on the control that opened the sheet, not on "
                << (window->activeFocusItem() != nullptr ? window->activeFocusItem()->objectName().toStdString()
                                                         : std::string("nothing"));
        }
    }
    // Two of the five ways send the form, Done by Return and Done clicked, so each path must have
    // received exactly two POSTs. A double send or a send on cancelling would raise the count.
    const auto posted = [&](const QString &path) {
        const QList<RecordedRequest> all = server.requestsTo(path);
        return std::count_if(all.begin(), all.end(), [](const RecordedRequest &r) { return r.method == "POST"; });
    };
    EXPECT_EQ(posted(QStringLiteral("/v1/agents/requests")), 2) << "one request sent by the keys, one by the mouse";
    EXPECT_EQ(posted(QStringLiteral("/v1/agents/submissions")), 2);
}

TEST_F(AppCommunitySheetsTest, OnALowScreenTheSubmitSheetFitsItsWindowAndScrollsToTheFocusedField) {
    QQuickWindow *window = openHirePage();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(hireSomeoneNew(window));
    // A 1024 × 600 screen, less the desktop's bars and the window's frame: the window's content is 520 high (its
    // size is fixed, so its bounds go first).
    const QSize low(window->width(), 520);
    window->setMinimumSize(low);
    window->setMaximumSize(low);
    window->resize(low);
    ASSERT_TRUE(waitUntil([&] { return window->height() == 520; }));

    QQuickItem *opener = shownNamed(window, "hireShareButton");
    ASSERT_NE(opener, nullptr);
    opener->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(window, Qt::Key_Space);
    QQuickItem *view = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (view = shownNamed(window, "communitySubmitView")) != nullptr; }, 10s));
    ASSERT_TRUE(waitUntil([&] { return holdsFocus(shownNamed(view, "communitySubmitName")); }));
    EXPECT_TRUE(insideWindow(view));
    EXPECT_TRUE(insideWindow(shownNamed(view, "communitySubmitTitle"))) << "the title is not cut";
    EXPECT_TRUE(insideWindow(shownNamed(view, "communitySubmitCancel"))) << "Cancel is on the window";
    EXPECT_TRUE(insideWindow(shownNamed(view, "communitySubmitSend")));

    // The last field lies below the fold; Tab reaches it and it scrolls into view.
    QQuickItem *last = shownNamed(view, "communitySubmitLicence");
    ASSERT_NE(last, nullptr);
    // Sets the ground for the scroll check: if the last field were visible from the start, finding
    // it inside the window later would prove nothing.
    EXPECT_FALSE(insideWindow(last)) << "the form is longer than the window";
    for (int i = 0; i < 16 && !holdsFocus(last); ++i) {
        QTest::keyClick(window, Qt::Key_Tab);
    }
    ASSERT_TRUE(holdsFocus(last));
    EXPECT_TRUE(waitUntil([&] { return insideWindow(last); })) << "the focused field is scrolled into view";
    // Both rectangles are taken in scene coordinates, so they can be compared directly. Being
    // inside the window is not enough here, since a field behind the button row would pass that
    // check.
    const QRectF body =
        shownNamed(view, "communitySubmitScroller")
            ->mapRectToScene(QRectF(QPointF(0, 0), shownNamed(view, "communitySubmitScroller")->size()));
    const QRectF field = last->mapRectToScene(QRectF(QPointF(0, 0), last->size()));
    EXPECT_TRUE(body.contains(field)) << "the field shows inside the scrolling body, not under the buttons";

    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return shownNamed(window, "communitySubmitView") == nullptr; }, 10s));
    EXPECT_TRUE(waitUntil([&] { return window->activeFocusItem() == opener; }));
}
