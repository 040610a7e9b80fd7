/*
 * Opens real confirmation windows on a QML engine, answers each one by mouse, key, signal,
 * closing, timeout or destruction, and checks the boolean that comes back. The usual path is
 * ask(), which returns a pending task, then the window found through openWindows(), then an action
 * on it, and last runTask(), which turns the event loop until the task yields its answer. A table
 * of cases runs the ways out through one shared test body, while separate tests cover the texts,
 * focus and accessibility, repeated answers, parallel questions and the ends no user brings about.
 * Tests that open a window also have to end its question before they return, since the pending
 * task is a local.
 */
#include "app/QuickConfirmationPrompt.h"

#include "QmlTestEngine.h"
#include "QtMessageGuard.h"
#include "RunTask.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <functional>
#include <memory>
#include <ostream>

// A statically linked QML plugin has to be referenced from the program, or the linker may drop it
// and the engine cannot find the module's types at run time.
Q_IMPORT_QML_PLUGIN(Tarnwick_AppPlugin)

using namespace std::chrono_literals;

namespace tarnwick::test {
namespace {

// Both texts carry tags, and the second an entity as well, so a label that interpreted markup
// would show something other than the string it was given. The initialisers are positional:
// message, informative text, confirming label, cancelling label.
ConfirmationPrompt::Request sampleRequest() {
    return ConfirmationPrompt::Request{
        QStringLiteral("Disconnect <b>Codex</b>?"),
        QStringLiteral("This will remove Tarnwick telemetry config from <i>Codex</i> &amp; more."),
        QStringLiteral("Disconnect"),
        QStringLiteral("Cancel"),
    };
}

// The prompt lets go of an answered window with deleteLater(). A test has no outer event loop, so when the
// answer came from inside QTest's event processing the deferred deletion waits for an explicit flush.
bool windowGoes(const QPointer<QQuickWindow> &window) {
    return waitUntil([&] {
        // The flush sits inside the polled condition because the deletion may be posted only after
        // the first poll. A null receiver delivers the deferred deletions of all objects in this
        // thread, and the QPointer turns null once the window is destroyed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return window.isNull();
    });
}

// Searches the window's whole object tree by objectName and gives null when nothing matches, so
// callers that cannot be sure of the item assert on it before use.
QQuickItem *child(QQuickWindow *window, const char *name) {
    return window->findChild<QQuickItem *>(QString::fromLatin1(name));
}

class ConfirmationPromptTest : public ::testing::Test {
protected:
    // Declared before the prompt so that it is destroyed after it: the prompt works on this engine
    // until its own end.
    QmlTestEngine qml;
    // Five minutes is far longer than a case takes, so a "no" seen here comes from the action
    // under test and not from the timeout.
    std::unique_ptr<QuickConfirmationPrompt> prompt =
        std::make_unique<QuickConfirmationPrompt>(qml.engine(), std::chrono::minutes(5));

    // Asks, waits until the window is on screen, does `act` with it and gives the answer.
    bool answerWith(const std::function<void(QQuickWindow *)> &act,
                    ConfirmationPrompt::Request request = sampleRequest()) {
        // A QCoro task starts running when it is called, so the window is already listed when
        // ask() returns, before the event loop has turned.
        QCoro::Task<bool> asked = prompt->ask(std::move(request));
        const QList<QQuickWindow *> windows = prompt->openWindows();
        // ASSERT macros return void and cannot be used in a function returning bool. The count is
        // therefore only expected, and an empty list is handled by hand below so that first() is
        // not called on it.
        EXPECT_EQ(windows.size(), 1);
        if (windows.isEmpty()) {
            return runTask(std::move(asked));
        }
        QQuickWindow *window = windows.first();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        act(window);
        // The action may already have settled the question; the task keeps its result until it is
        // collected here.
        return runTask(std::move(asked));
    }
};

TEST_F(ConfirmationPromptTest, TheWindowShowsBothTextsAsPlainTextAndTheButtonsInOrder) {
    QQuickWindow *shown = nullptr;
    // Connected before the question is asked, because the signal is expected during ask() itself:
    // the pointer is checked directly afterwards, with no wait between.
    QObject::connect(prompt.get(), &QuickConfirmationPrompt::windowShown,
                     [&](QQuickWindow *window) { shown = window; });
    QCoro::Task<bool> asked = prompt->ask(sampleRequest());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(prompt->openWindows(), QList<QQuickWindow *>{shown});
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->modality(), Qt::ApplicationModal);

    QQuickItem *message = child(shown, "messageLabel");
    QQuickItem *informative = child(shown, "informativeLabel");
    ASSERT_NE(message, nullptr);
    ASSERT_NE(informative, nullptr);
    EXPECT_EQ(message->property("text").toString(), sampleRequest().message);
    EXPECT_EQ(informative->property("text").toString(), sampleRequest().informativeText);
    EXPECT_EQ(message->property("textFormat").toInt(), int(Qt::PlainText));
    EXPECT_EQ(informative->property("textFormat").toInt(), int(Qt::PlainText));

    QQuickItem *confirm = child(shown, "confirmButton");
    QQuickItem *cancel = child(shown, "cancelButton");
    ASSERT_NE(confirm, nullptr);
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(confirm->property("text").toString(), QStringLiteral("Disconnect"));
    EXPECT_EQ(cancel->property("text").toString(), QStringLiteral("Cancel"));
    // Positions are compared in scene coordinates, since each item's own x is relative to its
    // parent.
    EXPECT_LT(confirm->mapToScene(QPointF()).x(), cancel->mapToScene(QPointF()).x()) << "the confirming button first";
    for (QQuickItem *button : {confirm, cancel}) {
        auto *label = button->property("contentItem").value<QQuickItem *>();
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->property("textFormat").toInt(), int(Qt::PlainText));
    }

    // Ends the question so the task can finish; closing counts as "no".
    shown->close();
    EXPECT_FALSE(runTask(std::move(asked)));
}

struct AnswerCase {
    const char *name;
    std::function<void(QQuickWindow *)> act;
    bool expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const AnswerCase &answer, std::ostream *out) {
    *out << answer.name;
}

void click(QQuickWindow *window, const char *button) {
    QQuickItem *item = child(window, button);
    ASSERT_NE(item, nullptr);
    // The centre is taken in the item's own coordinates and mapped to the window's: a button 80 by
    // 30 placed at (100, 200) is clicked at (140, 215).
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

void press(QQuickWindow *window, Qt::Key key) {
    // Activation is asynchronous, and the item holding the focus gets keys only once the window is
    // active. Further keys in the same case can go straight through QTest::keyClick.
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, key);
}

class AnswerTest : public ConfirmationPromptTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(AnswerTest, EveryWayOutGivesItsAnswerAndTheWindowGoes) {
    // A guarded pointer, because the window may be destroyed before answerWith() returns, and its
    // disappearance is what the last check looks for.
    QPointer<QQuickWindow> window;
    const bool answer = answerWith([&](QQuickWindow *shown) {
        window = shown;
        GetParam().act(shown);
    });
    EXPECT_EQ(answer, GetParam().expected);
    EXPECT_TRUE(prompt->openWindows().isEmpty());
    EXPECT_TRUE(windowGoes(window)) << "the answered window is destroyed";
}

INSTANTIATE_TEST_SUITE_P(
    ConfirmationPrompt, AnswerTest,
    ::testing::Values(AnswerCase{"confirmButton", [](QQuickWindow *window) { click(window, "confirmButton"); }, true},
                      AnswerCase{"cancelButton", [](QQuickWindow *window) { click(window, "cancelButton"); }, false},
                      // The window opens with the focus on the safe button: Return, Enter and Space say no.
                      AnswerCase{"returnKey", [](QQuickWindow *window) { press(window, Qt::Key_Return); }, false},
                      AnswerCase{"enterKey", [](QQuickWindow *window) { press(window, Qt::Key_Enter); }, false},
                      AnswerCase{"spaceKey", [](QQuickWindow *window) { press(window, Qt::Key_Space); }, false},
                      // Only with the focus on the confirming button does a key confirm.
                      AnswerCase{"returnOnConfirm",
                                 [](QQuickWindow *window) {
                                     // Focus starts on the cancelling button, so one step back
                                     // reaches the confirming one, and the key that follows
                                     // answers yes.
                                     press(window, Qt::Key_Backtab);
                                     QTest::keyClick(window, Qt::Key_Return);
                                 },
                                 true},
                      AnswerCase{"spaceOnConfirm",
                                 [](QQuickWindow *window) {
                                     press(window, Qt::Key_Backtab);
                                     QTest::keyClick(window, Qt::Key_Space);
                                 },
                                 true},
                      AnswerCase{"tabAroundThenReturn",
                                 [](QQuickWindow *window) {
                                     // Two steps go from the cancelling button to the confirming
                                     // one and round to the cancelling one again, so Return
                                     // answers no.
                                     press(window, Qt::Key_Tab);
                                     QTest::keyClick(window, Qt::Key_Tab);
                                     QTest::keyClick(window, Qt::Key_Return);
                                 },
                                 false},
                      AnswerCase{"escapeKey", [](QQuickWindow *window) { press(window, Qt::Key_Escape); }, false},
                      AnswerCase{"signalConfirms",
                                 [](QQuickWindow *window) {
                                     // Emits the window's own signal by name, bypassing buttons
                                     // and keys. The call returns false if no method of that name
                                     // takes a bool.
                                     ASSERT_TRUE(QMetaObject::invokeMethod(window, "answered", Q_ARG(bool, true)));
                                 },
                                 true},
                      AnswerCase{"signalCancels",
                                 [](QQuickWindow *window) {
                                     ASSERT_TRUE(QMetaObject::invokeMethod(window, "answered", Q_ARG(bool, false)));
                                 },
                                 false},
                      AnswerCase{"windowClosed", [](QQuickWindow *window) { window->close(); }, false},
                      AnswerCase{"windowHidden", [](QQuickWindow *window) { window->hide(); }, false}),
    [](const ::testing::TestParamInfo<AnswerCase> &testInfo) { return std::string(testInfo.param.name); });

// The question opens on the safe choice, and assistive technology meets a dialog named by its question and
// described by its sentence, not a frame named after the app.
TEST_F(ConfirmationPromptTest, TheWindowOpensOnTheSafeButtonAsADialogCarryingItsQuestion) {
    QCoro::Task<bool> asked = prompt->ask(sampleRequest());
    ASSERT_EQ(prompt->openWindows().size(), 1);
    QQuickWindow *window = prompt->openWindows().first();
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // Focus may settle a little after activation, so it is polled for rather than read once.
    ASSERT_TRUE(waitUntil([&] { return window->activeFocusItem() == child(window, "cancelButton"); }));
    EXPECT_EQ(window->title(), sampleRequest().message);

    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(child(window, "confirmationContent"));
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::Dialog);
    EXPECT_EQ(face->text(QAccessible::Name), sampleRequest().message);
    EXPECT_EQ(face->text(QAccessible::Description), sampleRequest().informativeText);
    EXPECT_TRUE(child(window, "confirmationContent")->isAncestorOf(child(window, "cancelButton")))
        << "the buttons lie inside the dialog";

    window->close();
    EXPECT_FALSE(runTask(std::move(asked)));
}

TEST_F(ConfirmationPromptTest, OnlyTheFirstAnswerCounts) {
    // Both signals are sent back to back without the event loop turning between them. The "no"
    // comes first, so a later "yes" that overwrote it would turn the result true.
    const bool answer = answerWith([](QQuickWindow *window) {
        QMetaObject::invokeMethod(window, "answered", Q_ARG(bool, false));
        QMetaObject::invokeMethod(window, "answered", Q_ARG(bool, true));
    });
    EXPECT_FALSE(answer);
}

TEST_F(ConfirmationPromptTest, TwoQuestionsAreAnsweredApart) {
    QCoro::Task<bool> first = prompt->ask(sampleRequest());
    QCoro::Task<bool> second = prompt->ask(
        ConfirmationPrompt::Request{QStringLiteral("Remove telemetry config?"),
                                    QStringLiteral("Also remove Tarnwick telemetry config from your AI coding tools?"),
                                    QStringLiteral("Remove"), QStringLiteral("Keep")});
    // A copy in the order of asking, so index 0 still names the first window after the second has
    // been answered and has left the prompt's list.
    const QList<QQuickWindow *> windows = prompt->openWindows();
    ASSERT_EQ(windows.size(), 2);
    EXPECT_EQ(child(windows[1], "confirmButton")->property("text").toString(), QStringLiteral("Remove"));
    EXPECT_EQ(child(windows[1], "cancelButton")->property("text").toString(), QStringLiteral("Keep"));
    // The later question is answered first and with the opposite value, so an answer delivered to
    // the wrong task would show in either result.
    QMetaObject::invokeMethod(windows[1], "answered", Q_ARG(bool, true));
    EXPECT_TRUE(runTask(std::move(second)));
    EXPECT_EQ(prompt->openWindows().size(), 1);
    QMetaObject::invokeMethod(windows[0], "answered", Q_ARG(bool, false));
    EXPECT_FALSE(runTask(std::move(first)));
}

TEST_F(ConfirmationPromptTest, AnUnansweredQuestionEndsWithNoAfterItsTimeOut) {
    QuickConfirmationPrompt impatient(qml.engine(), 100ms);
    QCoro::Task<bool> asked = impatient.ask(sampleRequest());
    ASSERT_EQ(impatient.openWindows().size(), 1);
    const QPointer<QQuickWindow> window = impatient.openWindows().first();
    // Nothing touches the window; the 5 s limit leaves ample room for the prompt's own 100 ms to
    // run out.
    EXPECT_FALSE(runTask(std::move(asked), 5s));
    EXPECT_TRUE(impatient.openWindows().isEmpty());
    EXPECT_TRUE(windowGoes(window));
}

TEST_F(ConfirmationPromptTest, DestroyingThePromptAnswersNo) {
    QCoro::Task<bool> asked = prompt->ask(sampleRequest());
    const QPointer<QQuickWindow> window = prompt->openWindows().value(0);
    ASSERT_FALSE(window.isNull());
    prompt.reset();
    // Checked without flushing deferred deletions: the prompt's destructor has to destroy an open
    // window at once, unlike an answered one. The task outlives the prompt and must still finish.
    EXPECT_TRUE(window.isNull());
    EXPECT_FALSE(runTask(std::move(asked), 5s));
}

// Built without the fixture because the engine has to go while the prompt lives on, the reverse of
// the fixture's order of destruction.
TEST(ConfirmationPromptWithoutEngine, AGoneEngineAnswersNoWithAWarning) {
    auto engine = std::make_unique<QmlTestEngine>();
    QuickConfirmationPrompt prompt(engine->engine());
    engine.reset();
    // In place before the question is asked, since the warning is printed while ask() runs; the
    // count below proves it came exactly once.
    ScopedQtMessageAllowance allowance(QStringLiteral("Confirmation prompt: no QML engine"));
    EXPECT_FALSE(runTask(prompt.ask(sampleRequest())));
    EXPECT_EQ(allowance.matched(), 1);
}

} // namespace
} // namespace tarnwick::test
