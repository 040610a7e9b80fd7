// The hire page loaded offscreen in light and dark through its three steps: no warnings, outside text shown as
// typed, the keys of each step, and a picture of each step kept under the build tree
// (test-artifacts/hire-<step>-<appearance>.png) for a look by eye.
#include "../../ui/kit/LanternTestSupport.h"
#include "TempHome.h"

#include "crew/engine/CrewInstaller.h"
#include "crew/engine/CrewRole.h"
#include "crew/hiring/HireTiles.h"
#include "crew/hiring/HireView.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(Tarnwick_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_CrewPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_CommunityPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_HiringPlugin)

using namespace tarnwick;
using namespace tarnwick::test;

namespace {

const QString jsonField = QStringLiteral(TARNWICK_BINARY_DIR "/src/tarnwick-json-field");
const QSize pageSize(900, 820);

QQuickItem *host(QmlTestEngine &qml, HireView &model, QSize size = pageSize) {
    auto *root = qobject_cast<QQuickItem *>(qml.createFromText(
        "import Tarnwick.Hiring\nHirePage {}", {{QStringLiteral("model"), QVariant::fromValue<QObject *>(&model)}}));
    EXPECT_NE(root, nullptr);
    if (root != nullptr) {
        root->setSize(size);
        EXPECT_GT(distinctColours(qml.render(root, size)), 1);
        root->window()->requestActivate();
        EXPECT_TRUE(QTest::qWaitForWindowActive(root->window()));
    }
    return root;
}

void keep(QmlTestEngine &qml, QQuickItem *root, const char *step, bool dark) {
    const QImage picture = qml.render(root, pageSize);
    ASSERT_FALSE(picture.isNull());
    const QString folder = QStringLiteral(TARNWICK_BINARY_DIR "/test-artifacts");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file =
        folder + QStringLiteral("/hire-%1-%2.png")
                     .arg(QLatin1String(step), dark ? QStringLiteral("dark") : QStringLiteral("light"));
    EXPECT_TRUE(picture.save(file, "PNG")) << file.toStdString();
}

void press(QQuickWindow *window, Qt::Key key) {
    QTest::keyClick(window, key);
    QCoreApplication::processEvents();
}

void type(QQuickWindow *window, const QString &text) {
    for (const QChar character : text) {
        QKeyEvent down(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(character));
        QCoreApplication::sendEvent(window, &down);
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(character));
        QCoreApplication::sendEvent(window, &up);
    }
}

QString nameOf(QObject *item) {
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(item);
    return face != nullptr ? face->text(QAccessible::Name) : QString();
}

class HirePageViews : public ::testing::TestWithParam<bool> {};

} // namespace

TEST_P(HirePageViews, EachStepLoadsAndItsKeysMoveOn) {
    const bool dark = GetParam();
    const AppearanceScope appearance(dark);
    const TempHome home;
    int closes = 0;
    // The page goes before its model, as in the crew section.
    HireView model(
        CrewInstaller(home.path(), home.file(QStringLiteral("support")), jsonField), [] {}, [&closes] { ++closes; },
        HireView::firstChoice(home.path()), {});
    QmlTestEngine qml;
    QQuickItem *root = host(qml, model);
    ASSERT_NE(root, nullptr);
    QQuickWindow *window = root->window();
    ASSERT_NE(part(root, "hirePickStep"), nullptr);
    EXPECT_EQ(nameOf(part(root, "hireStageButton")), QStringLiteral("Hire ") + CrewRole::catalog().first().name);
    EXPECT_EQ(nameOf(part(root, "hireRowBack")), QStringLiteral("Earlier in the row"));
    EXPECT_EQ(nameOf(part(root, "hireRowForward")), QStringLiteral("Further along the row"));
    keep(qml, root, "pick", dark);

    // Return on the pick step goes on to the charter; Escape there comes back, Return hires.
    press(window, Qt::Key_Return);
    ASSERT_EQ(model.step(), HireView::Step::charter);
    ASSERT_TRUE(waitUntil([&] { return part(root, "hireCharterStep") != nullptr; }));
    EXPECT_EQ(part(root, "hireCharterPreview")->property("text").toString(),
              model.texts().value(QStringLiteral("preview")).toString());
    EXPECT_TRUE(part(root, "hireCharterPreview")->property("readOnly").toBool());
    keep(qml, root, "charter", dark);
    press(window, Qt::Key_Escape);
    EXPECT_EQ(model.step(), HireView::Step::pick);
    model.goToCharter();
    ASSERT_TRUE(waitUntil([&] { return part(root, "hireCharterStep") != nullptr; }));
    // Reading the charter, Return stays in it and hires nobody; a reader is told it is read-only.
    QQuickItem *charter = part(root, "hireCharterPreview");
    charter->forceActiveFocus(Qt::TabFocusReason);
    press(window, Qt::Key_Return);
    EXPECT_EQ(model.step(), HireView::Step::charter);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(charter)->state().readOnly);
    // Escape still goes back from there.
    press(window, Qt::Key_Escape);
    EXPECT_EQ(model.step(), HireView::Step::pick);
    model.goToCharter();
    ASSERT_TRUE(waitUntil([&] { return part(root, "hireCharterStep") != nullptr; }));
    charter = part(root, "hireCharterPreview");
    charter->setFocus(false);
    window->contentItem()->forceActiveFocus();
    press(window, Qt::Key_Return);
    ASSERT_EQ(model.step(), HireView::Step::done) << model.failureText().toStdString();
    ASSERT_TRUE(waitUntil([&] { return part(root, "hireDoneStep") != nullptr; }));
    EXPECT_FALSE(part(root, "hireShareCard")->isVisible());
    EXPECT_TRUE(QQmlProperty(part(root, "hireDoneBadge"), QStringLiteral("Accessible.ignored"),
                             qmlContext(part(root, "hireDoneBadge")))
                    .read()
                    .toBool());
    keep(qml, root, "done", dark);
    press(window, Qt::Key_Return);
    EXPECT_EQ(closes, 1);
}

TEST_P(HirePageViews, SomeoneNewShowsTheTypedNameAsTyped) {
    const bool dark = GetParam();
    const AppearanceScope appearance(dark);
    const TempHome home;
    HireView model(
        CrewInstaller(home.path(), home.file(QStringLiteral("support")), jsonField), [] {}, [] {},
        HireView::firstChoice(home.path()), {});
    QmlTestEngine qml;
    QQuickItem *root = host(qml, model);
    ASSERT_NE(root, nullptr);
    QQuickWindow *window = root->window();

    // The last tile is Someone new, and picking it gives the name field the focus.
    model.selectRole(model.roleCount() - 1);
    ASSERT_TRUE(waitUntil([&] { return part(root, "hireNameField")->hasActiveFocus(); }));
    EXPECT_EQ(nameOf(part(root, "hireNameField")), QStringLiteral("Name"));
    EXPECT_EQ(nameOf(part(root, "hireJobField")), QStringLiteral("Job"));
    type(window, QStringLiteral("<b>x</b>"));
    EXPECT_EQ(model.newName(), QStringLiteral("<b>x</b>"));
    QQuickItem *top = part(root, "lanternSceneTop");
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->property("text").toString(), QStringLiteral("<b>x</b>."));
    EXPECT_EQ(top->property("textFormat").toInt(), 0); // Text.PlainText

    // Return from the name field asks for a job first.
    press(window, Qt::Key_Return);
    EXPECT_EQ(model.failureText(), QStringLiteral("Give them a name and a job first."));
    EXPECT_TRUE(part(root, "hireFormFailure")->isVisible());
    keep(qml, root, "someone-new", dark);

    model.setNewJob(QStringLiteral("checks migrations"));
    model.goToCharter();
    ASSERT_EQ(model.step(), HireView::Step::charter);
    model.hire();
    ASSERT_EQ(model.step(), HireView::Step::done);
    ASSERT_TRUE(waitUntil([&] { return part(root, "hireDoneStep") != nullptr; }));
    EXPECT_TRUE(part(root, "hireShareCard")->isVisible());
    EXPECT_EQ(part(root, "hireShareQuestion")->property("text").toString(),
              QStringLiteral("Share <b>x</b> with everyone?"));
    keep(qml, root, "done-someone-new", dark);
}

INSTANTIATE_TEST_SUITE_P(Appearances, HirePageViews, ::testing::Bool(), appearanceName);

namespace {

// The hire page over a model that starts at the first choice, shown in a window that has the keyboard.
struct HirePageHost {
    explicit HirePageHost(QSize size = pageSize)
        : root(host(qml, model, size)) {}

    const TempHome home;
    HireView model{CrewInstaller(home.path(), home.file(QStringLiteral("support")), jsonField),
                   [] {},
                   [] {},
                   HireView::firstChoice(home.path()),
                   {}};
    QmlTestEngine qml;
    QQuickItem *root;
};

} // namespace

// A field that goes with its step while it holds the focus leaves no trace: Return still moves the next step on.
TEST(HirePageKeys, ReturnWorksOnTheNextStepAfterTheJobFieldWentWithItsStep) {
    HirePageHost page;
    HireView &model = page.model;
    QQuickItem *root = page.root;
    ASSERT_NE(root, nullptr);
    QQuickWindow *window = root->window();
    model.selectRole(model.roleCount() - 1);
    ASSERT_TRUE(waitUntil([&] { return part(root, "hireNameField")->hasActiveFocus(); }));
    type(window, QStringLiteral("Quill"));
    part(root, "hireJobField")->forceActiveFocus(Qt::TabFocusReason);
    ASSERT_TRUE(part(root, "hireJobField")->hasActiveFocus());
    type(window, QStringLiteral("checks migrations"));
    // Return in the job field is a line break, not the page's action.
    press(window, Qt::Key_Return);
    EXPECT_EQ(model.step(), HireView::Step::pick);

    // The step goes while the job field has the focus (the stage's button, clicked).
    model.goToCharter();
    ASSERT_EQ(model.step(), HireView::Step::charter) << model.failureText().toStdString();
    ASSERT_TRUE(waitUntil([&] { return part(root, "hireCharterStep") != nullptr; }));
    EXPECT_FALSE(model.nameFocused());
    press(window, Qt::Key_Return);
    EXPECT_EQ(model.step(), HireView::Step::done) << model.failureText().toStdString();
}

namespace {

// Whether `item` lies wholly inside `strip`, both in scene coordinates.
bool inside(QQuickItem *item, QQuickItem *strip) {
    const QRectF shown = strip->mapRectToScene(QRectF(0, 0, strip->width(), strip->height()));
    const QRectF tile = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    return shown.adjusted(-0.5, -0.5, 0.5, 0.5).contains(tile);
}

} // namespace

// The role row is one Tab stop: Tab comes in on the chosen tile, the arrow keys walk every tile of the row, the later
// ones too, and each one they reach is scrolled into view (on a narrow window, where the row cannot show all its
// tiles at once); Tab leaves the row.
TEST(HirePageKeys, TheArrowsReachEveryTileAndScrollItIntoView) {
    HirePageHost page({560, 820});
    HireView &model = page.model;
    QQuickItem *root = page.root;
    ASSERT_NE(root, nullptr);
    QQuickWindow *window = root->window();
    QQuickItem *strip = part(root, "hireRoleRow");
    ASSERT_NE(strip, nullptr);
    ASSERT_GT(model.roleCount(), HireRowPaging::visibleTiles);
    ASSERT_GT(strip->width(), 0);
    ASSERT_LT(strip->width(), model.roleCount() * HireTiles::tileWidth);

    part(root, "hireRowForward")->forceActiveFocus(Qt::TabFocusReason);
    press(window, Qt::Key_Tab);
    QQuickItem *chosen = window->activeFocusItem();
    ASSERT_NE(chosen, nullptr);
    ASSERT_EQ(chosen->objectName(), QStringLiteral("hireTilePress"));
    EXPECT_TRUE(chosen->property("chosen").toBool()) << "Tab comes in on the chosen tile";
    // Back to the row's start, then along it.
    for (int step = 0; step < model.roleCount() && model.canGoBack(); ++step) {
        press(window, Qt::Key_Left);
    }
    QStringList reached;
    for (int step = 0; step < model.roleCount() + 4 && reached.size() < model.roleCount(); ++step) {
        QQuickItem *focused = window->activeFocusItem();
        ASSERT_NE(focused, nullptr);
        ASSERT_EQ(focused->objectName(), QStringLiteral("hireTilePress"));
        QQuickItem *tile = focused->parentItem();
        ASSERT_GT(tile->width(), 0);
        EXPECT_TRUE(inside(tile, strip)) << "tile " << reached.size() << " (" << nameOf(focused).toStdString()
                                         << ") lies outside the row";
        if (reached.contains(nameOf(focused))) {
            break;
        }
        reached << nameOf(focused);
        if (reached.size() < model.roleCount()) {
            press(window, Qt::Key_Right);
        }
    }
    EXPECT_EQ(reached.size(), model.roleCount()) << reached.join(QLatin1String(", ")).toStdString();
    // The row's arrows follow the row: it stands further along now.
    EXPECT_GT(model.leadingIndex(), 0);
    EXPECT_TRUE(model.canGoBack());

    // Round the end, the first tile is scrolled into view again.
    press(window, Qt::Key_Right);
    QQuickItem *first = window->activeFocusItem();
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->objectName(), QStringLiteral("hireTilePress"));
    EXPECT_EQ(nameOf(first), reached.first());
    EXPECT_TRUE(inside(first->parentItem(), strip));

    // Tab leaves the row.
    press(window, Qt::Key_Tab);
    ASSERT_NE(window->activeFocusItem(), nullptr);
    EXPECT_FALSE(strip->isAncestorOf(window->activeFocusItem()));
}

// The page's Return acts only while the focus is on nothing that takes Return itself: a row of the sidebar beside
// the page, a plain button or a tile answer it their own way, and the hire stays where it was.
TEST(HirePageKeys, ReturnOnAFocusedControlIsThatControlsNotThePages) {
    struct Case {
        const char *focused;
        HireView::Step step;
        int rowPresses;
    };
    const Case cases[] = {
        {"sidebarRow", HireView::Step::pick, 1},
        {"plainButton", HireView::Step::pick, 0},
        {"hireStageButton", HireView::Step::charter, 0},
        {"", HireView::Step::charter, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.focused);
        const TempHome home;
        HireView model(
            CrewInstaller(home.path(), home.file(QStringLiteral("support")), jsonField), [] {}, [] {},
            HireView::firstChoice(home.path()), {});
        QmlTestEngine qml;
        auto *root = qobject_cast<QQuickItem *>(
            qml.createFromText(R"(
            import Tarnwick.Kit
            import Tarnwick.Hiring
            import QtQuick
            import QtQuick.Controls
            Item {
                id: shell
                required property QtObject model
                property int rowPresses: 0
                Column {
                    width: 160
                    LanternPress {
                        objectName: "sidebarRow"
                        Accessible.name: "Digest"
                        onClicked: shell.rowPresses += 1
                        Rectangle { implicitWidth: 160; implicitHeight: 28 }
                    }
                    Button { objectName: "plainButton"; text: "Plain" }
                }
                HirePage { x: 160; width: parent.width - 160; height: parent.height; model: shell.model }
            })",
                               {{QStringLiteral("model"), QVariant::fromValue<QObject *>(&model)}}));
        ASSERT_NE(root, nullptr);
        qml.render(root, QSize(1060, 820));
        QQuickWindow *window = root->window();
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        if (*c.focused != '\0') {
            part(root, c.focused)->forceActiveFocus(Qt::TabFocusReason);
            ASSERT_TRUE(part(root, c.focused)->hasActiveFocus());
        }
        press(window, Qt::Key_Return);
        EXPECT_EQ(model.step(), c.step);
        EXPECT_EQ(root->property("rowPresses").toInt(), c.rowPresses);
    }
}

// Each step that comes by the keyboard takes the focus the step before held: Return on "Hire Bram" brings the charter
// with the focus on its Hire button (Return there hires, as on the page), Return there brings "Bram is on the crew."
// with the focus on its first button; each step is a panel named by its title, said as the focus moves in.
TEST(HirePageKeys, EachStepTakesTheFocusInsideItsPanelNamedByItsTitle) {
    HirePageHost page;
    HireView &model = page.model;
    QQuickItem *root = page.root;
    ASSERT_NE(root, nullptr);
    QQuickWindow *window = root->window();
    const QString name = CrewRole::catalog().first().name;
    const struct {
        const char *panel;
        const char *focused;
        QString title;
        HireView::Step next;
    } steps[] = {
        {"hirePickStep", "hireStageButton",
         name + QStringLiteral(". ") + model.texts().value(QStringLiteral("stageAccent")).toString(),
         HireView::Step::charter},
        {"hireCharterStep", "hireCharterHire", name + QStringLiteral("'s charter"), HireView::Step::done},
        {"hireDoneStep", "hireBackToToday", name + QStringLiteral(" is on the crew."), HireView::Step::done},
    };
    part(root, "hireStageButton")->forceActiveFocus(Qt::TabFocusReason);
    for (const auto &step : steps) {
        SCOPED_TRACE(step.panel);
        ASSERT_TRUE(waitUntil([&] { return part(root, step.panel) != nullptr; }));
        QQuickItem *panel = part(root, step.panel);
        ASSERT_TRUE(waitUntil([&] {
            return window->activeFocusItem() != nullptr &&
                   window->activeFocusItem()->objectName() == QLatin1String(step.focused);
        })) << "the focus is on "
            << qPrintable(window->activeFocusItem() != nullptr ? nameOf(window->activeFocusItem()) : QString());
        EXPECT_TRUE(panel->isAncestorOf(window->activeFocusItem()));
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(panel);
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->role(), QAccessible::Pane);
        EXPECT_EQ(face->text(QAccessible::Name), step.title);
        if (QLatin1String(step.panel) != QLatin1String("hireDoneStep")) {
            press(window, Qt::Key_Return);
            ASSERT_EQ(model.step(), step.next) << model.failureText().toStdString();
        }
    }
}

// "Hire another" takes the page back to the pick step, whose first control takes the focus the done step's
// going dropped.
TEST(HirePageKeys, HireAnotherPutsTheFocusOnThePickStepsFirstControl) {
    HirePageHost page;
    HireView &model = page.model;
    QQuickItem *root = page.root;
    ASSERT_NE(root, nullptr);
    QQuickWindow *window = root->window();
    model.goToCharter();
    model.hire();
    ASSERT_EQ(model.step(), HireView::Step::done) << model.failureText().toStdString();
    ASSERT_TRUE(waitUntil([&] { return part(root, "hireAnother") != nullptr; }));
    part(root, "hireAnother")->forceActiveFocus(Qt::TabFocusReason);
    press(window, Qt::Key_Space);
    ASSERT_EQ(model.step(), HireView::Step::pick);
    ASSERT_TRUE(waitUntil([&] {
        return window->activeFocusItem() != nullptr &&
               window->activeFocusItem()->objectName() == QLatin1String("hireStageButton");
    }));
}
