// The cloud setup walkthrough: its steps, navigation and copies, the scene's motion maths, and the sheet
// offscreen in light and dark.
#include "../ui/kit/LanternTestSupport.h"

#include "AccessibleTree.h"
#include "agents/CloudSessionsSetup.h"
#include "agents/CloudSetupWalkthrough.h"
#include "agents/WalkthroughScene.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

// QML plugins that are linked statically have to be named in the program, or the linker may drop
// them and the sheet's imports fail at run time. The macros belong at global scope, outside the
// namespaces below.
Q_IMPORT_QML_PLUGIN(Tarnwick_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_AgentsPlugin)

using tarnwick::CloudSetupWalkthrough;
using tarnwick::WalkthroughScene;
namespace setup = tarnwick::CloudSessionsSetup;
using namespace tarnwick::test;

namespace {

// Worked out before main runs, so it can't rely on anything a test sets up. The space and the
// equals sign in the key would show up a copy that trims or escapes the text.
const QString envText = setup::environmentText(QStringLiteral("tw_secret key="), false);

// A walkthrough whose clipboard and browser are lists.
struct Harness {
    // Kept apart from the plain texts, so a test can tell which of the two ways a copy took.
    QStringList secrets;
    QStringList texts;
    QList<QUrl> opened;
    // Declared last and therefore destroyed first, while the lists that its callbacks write to
    // still exist.
    std::unique_ptr<CloudSetupWalkthrough> walkthrough;

    Harness() {
        CloudSetupWalkthrough::Environment environment;
        // The callbacks hold this harness's address, so it has to stay where it was built; a moved
        // harness would leave them writing to the old one.
        environment.copySecret = [this](const QString &text) { secrets.append(text); };
        environment.copyText = [this](const QString &text) { texts.append(text); };
        environment.openPage = [this](const QUrl &url) { opened.append(url); };
        walkthrough = std::make_unique<CloudSetupWalkthrough>(std::move(environment));
    }
    CloudSetupWalkthrough &w() { return *walkthrough; }
    // Walks with forward() and back(), as the buttons do, instead of setting the step. The target
    // has to lie between 0 and 4: forward() stays on 4 and back() stays on 0, so any other number
    // would loop for ever.
    void goTo(int step) {
        while (w().step() < step) {
            w().forward();
        }
        while (w().step() > step) {
            w().back();
        }
    }
};

TEST(CloudSetupWalkthrough, FiveStepsNamingThePageAndTheIngestHost) {
    Harness h;
    const QString address = setup::vendorDisplayAddress();
    const QString host = setup::ingestHost();
    // The address and the host are filled in from the setup functions, so the wording alone is
    // fixed here and a changed ingest setting doesn't break the test.
    const std::vector<std::pair<QString, QString>> expected = {
        {"Click the cloud button", "On " + address + ", under the message box. It may say Auto."},
        {"Open your environment's settings",
         "Under Cloud, hover your environment (Default unless you made others) and click the settings icon on its "
         "right."},
        {"Paste into Environment variables",
         "Open Environment variables and paste the Tarnwick settings. Anyone who shares the environment can read "
         "the key, so use a personal one."},
        {"Allow " + host, "Open Network access, keep Limited and add it to Allowed domains."},
        {"Save, then start a new session",
         "Click Save changes. Sessions started from now on count; ones already open don't."},
    };
    ASSERT_EQ(h.w().stepCount(), 5);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        h.goTo(i);
        EXPECT_EQ(h.w().title(), expected.at(i).first);
        EXPECT_EQ(h.w().detail(), expected.at(i).second);
        EXPECT_EQ(h.w().counter(), QStringLiteral("Step %1 of 5").arg(i + 1));
    }
    EXPECT_EQ(h.w().openTitle(), "Open " + address);
    // Lands in the harness's list instead of a browser. The loop has left the walkthrough on its
    // last step, so the page can still be opened from there.
    h.w().openPage();
    EXPECT_EQ(h.opened, QList<QUrl>{setup::vendorPage()});
}

TEST(CloudSetupWalkthrough, BackFromTheSecondStepAndDoneInsteadOfNextOnTheLast) {
    Harness h;
    QSignalSpy done(&h.w(), &CloudSetupWalkthrough::doneRequested);
    EXPECT_FALSE(h.w().showsBack());
    // Going back on the first step does nothing, rather than wrapping round or reaching -1.
    h.w().back();
    EXPECT_EQ(h.w().step(), 0);
    // Four presses lead from step 0 to step 4. The title is read before each press, so it belongs
    // to steps 0 to 3, and the back button is checked after it, on steps 1 to 4.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(h.w().forwardTitle(), QStringLiteral("Next"));
        h.w().forward();
        EXPECT_TRUE(h.w().showsBack());
    }
    EXPECT_EQ(h.w().step(), 4);
    EXPECT_EQ(h.w().forwardTitle(), QStringLiteral("Done"));
    // Arriving on the last step doesn't finish the walkthrough; that takes one more press.
    EXPECT_EQ(done.count(), 0);
    // The fifth press emits the signal and leaves the step at 4, so back() still leads to step 3
    // afterwards.
    h.w().forward();
    EXPECT_EQ(done.count(), 1);
    EXPECT_EQ(h.w().step(), 4);
    h.w().back();
    EXPECT_EQ(h.w().step(), 3);
}

TEST(CloudSetupWalkthrough, StepActionsCopyOrAskForAKey) {
    Harness h;
    QSignalSpy makeKey(&h.w(), &CloudSetupWalkthrough::makeNewKeyRequested);
    // Steps 2 and 3 are the ones with something to copy; these three offer no action.
    for (int i : {0, 1, 4}) {
        h.goTo(i);
        EXPECT_FALSE(h.w().hasAction()) << i;
    }

    // Without a key: make one, and nothing else.
    h.goTo(2);
    EXPECT_EQ(h.w().actionTitle(), QStringLiteral("New key and copy"));
    h.w().pressAction();
    EXPECT_EQ(makeKey.count(), 1);
    EXPECT_TRUE(h.secrets.isEmpty());
    EXPECT_TRUE(h.texts.isEmpty());
    // Asking for a key copies nothing, so no mark may appear and the title has to stay as it was.
    EXPECT_EQ(h.w().copied(), std::nullopt);
    EXPECT_EQ(h.w().actionTitle(), QStringLiteral("New key and copy"));

    // The presenter made one: copy exactly its text, as a secret.
    h.w().setEnvironmentVariables(envText);
    EXPECT_EQ(h.w().actionTitle(), QStringLiteral("Copy settings"));
    h.w().pressAction();
    // A list of exactly one entry also shows that handing over the text copied nothing by itself;
    // the press did.
    EXPECT_EQ(h.secrets, QStringList{envText});
    EXPECT_EQ(h.w().actionTitle(), QStringLiteral("Copied"));
    // Still one: once there is a text, the same button copies it and no longer asks for a key.
    EXPECT_EQ(makeKey.count(), 1);

    // The domain: plain text, and the settings lose their mark.
    h.w().forward();
    EXPECT_EQ(h.w().actionTitle(), QStringLiteral("Copy domain"));
    h.w().pressAction();
    EXPECT_EQ(h.texts, QStringList{setup::ingestHost()});
    EXPECT_EQ(h.w().actionTitle(), QStringLiteral("Copied"));
    h.w().back();
    // There is a single mark, held by whatever was copied last. Copying the domain therefore turns
    // the settings button back from "Copied" to "Copy settings".
    EXPECT_EQ(h.w().actionTitle(), QStringLiteral("Copy settings"));
    EXPECT_EQ(h.secrets.size(), 1);

    // The mark stays across steps and goes when the sheet is shown again.
    h.w().forward();
    // From step 2 this goes to 3, on to 4 and back to 3, so the mark has outlived a step that has
    // no action.
    h.w().forward();
    h.w().back();
    EXPECT_EQ(h.w().copied(), std::optional<QString>(QStringLiteral("host")));
    // Showing the sheet again goes back to the first step and clears the mark, so an earlier copy
    // isn't reported as a new one.
    h.w().presented();
    EXPECT_EQ(h.w().step(), 0);
    EXPECT_EQ(h.w().copied(), std::nullopt);
    h.goTo(3);
    EXPECT_EQ(h.w().actionTitle(), QStringLiteral("Copy domain"));
}

TEST(CloudSetupWalkthrough, TheDesktopCopiesMarkOnlyTheSettingsAsASecret) {
    // Uses the real callbacks instead of the harness, so this test overwrites the clipboard of the
    // platform it runs on.
    CloudSetupWalkthrough w(CloudSetupWalkthrough::desktopEnvironment());
    w.setEnvironmentVariables(envText);
    w.forward();
    w.forward();
    w.pressAction();
    QClipboard *clipboard = QGuiApplication::clipboard();
    EXPECT_EQ(clipboard->text(), envText);
    // Clipboard managers that know this hint, such as KDE's, keep the text out of their history.
    // Without it the key would be stored there in plain text.
    EXPECT_EQ(clipboard->mimeData()->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArray("secret"));
    w.forward();
    w.pressAction();
    EXPECT_EQ(clipboard->text(), setup::ingestHost());
    // The mime data is fetched again because the second copy replaces the first one's object. The
    // hint has to go with it, as the domain is no secret.
    EXPECT_FALSE(clipboard->mimeData()->hasFormat(QStringLiteral("x-kde-passwordManagerHint")));
}

// ---- The scene --------------------------------------------------------------------------------------------------

TEST(WalkthroughScene, ThePointerRestsGlidesAndClicks) {
    // Where the pointer ends up on steps 0 to 4, in the scene's own coordinates.
    const std::vector<QPointF> targets = {{72, 226}, {254, 147}, {230, 162}, {230, 98}, {362, 214}};
    for (int step = 0; step < 6; ++step) {
        SCOPED_TRACE(step);
        // The loop runs one step past the end on purpose: step 5 has to use the target of step 4.
        const QPointF target = targets.at(std::min(step, 4));
        // For the first tenth of the loop the pointer rests at the same place on every step, the
        // end of that stretch included.
        for (double p : {0.0, 0.05, 0.1}) {
            const auto f = WalkthroughScene::frame(step, p);
            EXPECT_EQ(f.pointer, QPointF(400, 70)) << p;
            EXPECT_FALSE(f.clicked);
        }
        // The glide runs from 0.1 to 0.55, so it has just ended here: travel is 1 and the pointer
        // is on its target.
        const auto arrived = WalkthroughScene::frame(step, 0.55);
        EXPECT_NEAR(arrived.pointer.x(), target.x(), 1e-9);
        EXPECT_NEAR(arrived.pointer.y(), target.y(), 1e-9);
        EXPECT_DOUBLE_EQ(arrived.travel, 1.0);
        // Half way through the glide the easing has gone half the way.
        const auto half = WalkthroughScene::frame(step, 0.325);
        EXPECT_NEAR(half.eased, 0.5, 1e-9);
        // Between arrival and click there is a short pause. The limit itself, 0.6, still counts as
        // not clicked, so no ring may show there.
        for (double p : {0.3, 0.55, 0.6}) {
            const auto f = WalkthroughScene::frame(step, p);
            EXPECT_FALSE(f.clicked) << p;
            EXPECT_EQ(f.ringDiameter, 0.0);
            EXPECT_EQ(f.ringOpacity, 0.0);
        }
        // After the click the pointer stays on its target until the loop starts again.
        EXPECT_EQ(WalkthroughScene::frame(step, 0.9).pointer, arrived.pointer);
    }
}

TEST(WalkthroughScene, TheRingGrowsFrom14To26AndFades) {
    // The smallest step past 0.6, where the ring starts at its full opacity and its smallest size.
    const auto justAfter = WalkthroughScene::frame(0, 0.6 + 1e-9);
    EXPECT_TRUE(justAfter.clicked);
    EXPECT_NEAR(justAfter.ringDiameter, 14, 1e-6);
    EXPECT_NEAR(justAfter.ringOpacity, 1, 1e-6);
    // The ring lives from 0.6 to 1. At 0.8 half of that has passed, so the diameter is 14 + 12 *
    // 0.5 = 20 and the opacity 0.5.
    const auto mid = WalkthroughScene::frame(0, 0.8);
    EXPECT_NEAR(mid.ringDiameter, 20, 1e-9);
    EXPECT_NEAR(mid.ringOpacity, 0.5, 1e-9);
    // Stops just short of 1, because a phase of 1 is already the start of the next loop.
    const auto end = WalkthroughScene::frame(0, 1.0 - 1e-12);
    EXPECT_NEAR(end.ringDiameter, 26, 1e-6);
    EXPECT_NEAR(end.ringOpacity, 0, 1e-6);
}

TEST(WalkthroughScene, TheGearShowsOnTheSecondStepOnceTheTravelPassesSevenTenths) {
    WalkthroughScene scene;
    scene.setStep(1);
    const auto at = [&](double p) {
        // Sets the clock a thousand whole loops further on, which leaves the phase at p apart from
        // rounding. The phases used below keep clear of the limits for that reason. Some callers
        // want just this side effect and ignore the returned opacity.
        scene.setTime(p * WalkthroughScene::loopSeconds + 3.4 * 1000);
        return scene.gearOpacity();
    };
    // Travel is (p - 0.1) / 0.45, so 0.41 gives about 0.69 and 0.42 about 0.71. The limit of 0.7
    // lies between them, and the gear appears at once instead of fading in.
    EXPECT_EQ(at(0.41), 0.0);
    EXPECT_EQ(at(0.42), 1.0);
    EXPECT_FALSE(scene.gearAccent());
    EXPECT_EQ(at(0.7), 1.0);
    // The gear is shown while the pointer is still on its way, but takes its accent with the
    // click, after 0.6.
    EXPECT_TRUE(scene.gearAccent());
    // Only the second step hovers.
    scene.setStep(2);
    // The clock still stands at 0.7 of the loop, where the second step showed the gear, so the
    // change of step alone hides it.
    EXPECT_EQ(scene.gearOpacity(), 0.0);
    EXPECT_FALSE(WalkthroughScene::frame(0, 0.5).hovering);
    // Each step's page changes only with the click.
    struct Mark {
        int step;
        bool (WalkthroughScene::*marked)() const;
    };
    // Step 1 is missing because its mark is the gear's accent, checked above.
    for (const Mark m : {Mark{0, &WalkthroughScene::autoMarked}, Mark{2, &WalkthroughScene::variablesMarked},
                         Mark{3, &WalkthroughScene::networkMarked}, Mark{4, &WalkthroughScene::saveMarked}}) {
        SCOPED_TRACE(m.step);
        scene.setStep(m.step);
        // 0.59 and 0.61 lie on either side of the click at 0.6.
        at(0.59);
        EXPECT_FALSE((scene.*m.marked)());
        at(0.61);
        EXPECT_TRUE((scene.*m.marked)());
    }
}

TEST(WalkthroughScene, ThePhaseLoopsEvery3Point4Seconds) {
    EXPECT_DOUBLE_EQ(WalkthroughScene::phaseAt(0), 0);
    EXPECT_NEAR(WalkthroughScene::phaseAt(1.7), 0.5, 1e-12);
    // Seven whole loops drop out and 0.34 of 3.4 seconds remains, a tenth of the loop.
    EXPECT_NEAR(WalkthroughScene::phaseAt(3.4 * 7 + 0.34), 0.1, 1e-9);
    // A plain remainder of a negative time would be negative, and the phase must never fall below
    // 0.
    EXPECT_GE(WalkthroughScene::phaseAt(-1), 0);
}

// ---- The sheet --------------------------------------------------------------------------------------------------

const QUrl sheetUrl(QStringLiteral("qrc:/Tarnwick/Agents/CloudSetupWalkthroughSheet.qml"));

// The parameter chooses the appearance: true is dark, false is light.
class CloudSetupWalkthroughSheet : public ::testing::TestWithParam<bool> {};

TEST_P(CloudSetupWalkthroughSheet, EachStepDrawnWithItsButtonsAndReturnGoesOn) {
    // Comes first so that the appearance is in force before the sheet is created, and is given up
    // after the engine is gone.
    AppearanceScope appearance(GetParam());
    Harness h;
    QSignalSpy done(&h.w(), &CloudSetupWalkthrough::doneRequested);
    // Declared after the harness, so the engine is torn down before the walkthrough that the sheet
    // points to.
    QmlTestEngine qml;
    auto *sheet = qobject_cast<QQuickItem *>(qml.create(sheetUrl, {{"walkthrough", QVariant::fromValue(&h.w())}}));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->implicitWidth(), 508);
    // Rounded up, so a fractional height doesn't cut off the last row of pixels.
    const QSize size(508, static_cast<int>(std::ceil(sheet->implicitHeight())));
    ASSERT_FALSE(qml.render(sheet, size).isNull());
    // Read after the first rendering, because an item that is in no scene has no window.
    QQuickWindow *window = sheet->window();
    window->requestActivate();
    // Keys are delivered by focus, and an item has active focus only in an active window, so the
    // test waits for the window first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    sheet->forceActiveFocus();

    EXPECT_EQ(accessibleName(part(sheet, "walkthroughOpenPage")), "Open " + setup::vendorDisplayAddress());
    for (int step = 0; step < 5; ++step) {
        SCOPED_TRACE(step);
        // From the second pass on, this also checks that Return in the pass before moved exactly
        // one step.
        ASSERT_EQ(h.w().step(), step);
        EXPECT_EQ(part(sheet, "walkthroughCounter")->property("text").toString(),
                  QStringLiteral("Step %1 of 5").arg(step + 1));
        EXPECT_EQ(part(sheet, "walkthroughBack")->isVisible(), step > 0);
        EXPECT_EQ(part(sheet, "walkthroughAction")->isVisible(), step == 2 || step == 3);
        QQuickItem *forward = part(sheet, "walkthroughForward");
        EXPECT_EQ(accessibleName(forward), step == 4 ? QStringLiteral("Done") : QStringLiteral("Next"));
        const QImage shot = qml.render(sheet, size);
        ASSERT_FALSE(shot.isNull());
        // A coarse check that something was drawn: a blank sheet has a single colour. The low
        // limit leaves room for differences in fonts and smoothing.
        EXPECT_GT(distinctColours(shot), 8);
        // Pictures are written only if this variable names a folder, which has to exist already.
        // The first step in dark is saved as cloud-walkthrough-1-dark.png.
        const QString folder = qEnvironmentVariable("TARNWICK_SCREENSHOT_DIR");
        if (!folder.isEmpty()) {
            shot.save(folder + QStringLiteral("/cloud-walkthrough-%1-%2.png")
                                   .arg(step + 1)
                                   .arg(GetParam() ? QStringLiteral("dark") : QStringLiteral("light")));
        }
        // The first four presses go on to the next step. The fifth falls on "Done", which is why
        // one signal and step 4 are expected after the loop.
        QTest::keyClick(window, Qt::Key_Return);
    }
    EXPECT_EQ(done.count(), 1);
    EXPECT_EQ(h.w().step(), 4);

    // The mock-up stays out of the accessibility tree; the step's text tells the same.
    QStringList names;
    // A std::function because the lambda calls itself by name. The null check covers children that
    // have no accessible interface.
    const std::function<void(QAccessibleInterface *)> collect = [&](QAccessibleInterface *face) {
        if (face == nullptr) {
            return;
        }
        names.append(face->text(QAccessible::Name));
        for (int i = 0; i < face->childCount(); ++i) {
            collect(face->child(i));
        }
    };
    collect(QAccessible::queryAccessibleInterface(window));
    // Shows that the walk reached the sheet's buttons. On an empty list the loop below would pass
    // without checking anything.
    EXPECT_TRUE(names.contains(QStringLiteral("Done")));
    for (const QString &name : names) {
        EXPECT_FALSE(name.contains(QStringLiteral("Save changes")) || name.contains(QStringLiteral("Describe")))
            << name.toStdString();
    }
}

TEST(CloudSetupWalkthroughKeys, TabReachesEveryButtonAndSpacePressesIt) {
    Harness h;
    // With the text in place the action reads "Copy settings"; without it the button would ask for
    // a key and copy nothing.
    h.w().setEnvironmentVariables(envText);
    // Step 2 shows all four buttons, as it has both an action and a way back.
    h.goTo(2);
    QmlTestEngine qml;
    auto *sheet = qobject_cast<QQuickItem *>(qml.create(sheetUrl, {{"walkthrough", QVariant::fromValue(&h.w())}}));
    ASSERT_NE(sheet, nullptr);
    ASSERT_FALSE(qml.render(sheet, QSize(508, 520)).isNull());
    QQuickWindow *window = sheet->window();
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // The sheet itself gets the focus, so the first Tab leads to the first button.
    sheet->forceActiveFocus();

    QStringList reached;
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(window, Qt::Key_Tab);
        QQuickItem *focused = window->activeFocusItem();
        ASSERT_NE(focused, nullptr);
        reached.append(accessibleName(focused));
        // Pressed while the button has the focus. Its name is already in the list, so the change
        // to "Copied" doesn't alter what is compared, and the next Tab still has to reach "Back".
        if (reached.last() == QStringLiteral("Copy settings")) {
            QTest::keyClick(window, Qt::Key_Space);
        }
    }
    EXPECT_EQ(reached, QStringList({"Open " + setup::vendorDisplayAddress(), "Copy settings", "Back", "Next"}));
    EXPECT_EQ(h.secrets, QStringList{envText});
    EXPECT_EQ(h.w().actionTitle(), QStringLiteral("Copied"));
    // Space on the focused "Next" moves on; Return anywhere does too.
    QTest::keyClick(window, Qt::Key_Space);
    EXPECT_EQ(h.w().step(), 3);
}

TEST(CloudSetupWalkthroughKeys, EscapeClosesTheSheetFromAnyStep) {
    // The first step, one in the middle and the last, each with a harness and an engine of its
    // own, so no state carries over.
    for (const int step : {0, 2, 4}) {
        SCOPED_TRACE(step);
        Harness h;
        h.goTo(step);
        QSignalSpy done(&h.w(), &CloudSetupWalkthrough::doneRequested);
        QmlTestEngine qml;
        auto *sheet = qobject_cast<QQuickItem *>(qml.create(sheetUrl, {{"walkthrough", QVariant::fromValue(&h.w())}}));
        ASSERT_NE(sheet, nullptr);
        ASSERT_FALSE(qml.render(sheet, QSize(508, 520)).isNull());
        QQuickWindow *window = sheet->window();
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        sheet->forceActiveFocus();
        QTest::keyClick(window, Qt::Key_Escape);
        EXPECT_EQ(done.count(), 1);
        // Escape asks to close without moving the walkthrough, even on steps where Return would go
        // on.
        EXPECT_EQ(h.w().step(), step);
    }
}

// Hosted as the settings window hosts it, in a modal popup that leaves the focus on the page behind.
TEST(CloudSetupWalkthroughKeys, EscapeClosesTheSheetInAPopupThatTakesNoFocus) {
    Harness h;
    h.goTo(1);
    QSignalSpy done(&h.w(), &CloudSetupWalkthrough::doneRequested);
    QmlTestEngine qml;
    // The popup itself doesn't ask for focus, only the sheet in it does. It also closes on Escape
    // by its own policy, so the test shows that the sheet's request isn't lost to the popup and
    // doesn't come twice. The walkthrough is a required property and has to be passed in at
    // creation.
    auto *root = qobject_cast<QQuickItem *>(qml.createFromText(R"(
        import Tarnwick.Agents
        import QtQuick
        import QtQuick.Controls
        Item {
            id: root
            required property CloudSetupWalkthrough walkthrough
            property alias popup: popup
            Rectangle { objectName: "behind"; width: 40; height: 40; focus: true }
            Popup {
                id: popup
                modal: true
                padding: 0
                closePolicy: Popup.CloseOnEscape
                CloudSetupWalkthroughSheet { walkthrough: root.walkthrough; focus: true }
            }
        })",
                                                               {{"walkthrough", QVariant::fromValue(&h.w())}}));
    ASSERT_NE(root, nullptr);
    // Larger than the sheet, which is 508 wide, so the popup has room in the window.
    ASSERT_FALSE(qml.render(root, QSize(560, 640)).isNull());
    QQuickWindow *window = root->window();
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // Puts the active focus on the page behind before the popup opens, the state in which Escape
    // has to work.
    part(root, "behind")->forceActiveFocus();
    // A Popup is no QQuickItem, so it is reached through the root's alias as a plain object and
    // opened by the method's name.
    auto *popup = root->property("popup").value<QObject *>();
    ASSERT_NE(popup, nullptr);
    QMetaObject::invokeMethod(popup, "open");
    // The property turns true once the enter transition has ended, so the key isn't sent to a
    // popup that is still opening.
    ASSERT_TRUE(waitUntil([&] { return popup->property("opened").toBool(); }));
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_EQ(done.count(), 1);
    EXPECT_EQ(h.w().step(), 1);
}

INSTANTIATE_TEST_SUITE_P(Appearances, CloudSetupWalkthroughSheet, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &param) {
                             // Names the two runs Dark and Light instead of by index. Test names
                             // may hold only letters, digits and underscores.
                             return std::string(param.param ? "Dark" : "Light");
                         });

} // namespace
