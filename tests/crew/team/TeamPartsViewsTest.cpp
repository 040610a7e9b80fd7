// The Team page's parts loaded offscreen: the pill's colours, the loading card's dots and percentage, the
// triage button's hover fill and the share bar's widths; the member row collapsed and expanded in light and
// dark, kept as pictures under the build tree (test-artifacts/team-row-*.png) for a look by eye.
#include "../../ui/kit/LanternTestSupport.h"

#include "../engine/CrewTestCalendars.h"
#include "TempHome.h"

#include "crew/team/TeamMemberRowModel.h"
#include "platform/Clock.h"
#include "ui/kit/Palette.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimeZone>

#include <QtQml/QQmlExtensionPlugin>
#include <string_view>

Q_IMPORT_QML_PLUGIN(Tarnwick_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_CrewPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_TeamPlugin)

using tarnwick::CommunityStanding;
using tarnwick::CrewAttention;
using tarnwick::CrewDesk;
using tarnwick::CrewFinding;
using tarnwick::CrewJob;
using tarnwick::CrewNote;
using tarnwick::Palette;
using tarnwick::TeamMember;
using tarnwick::TeamMemberRowModel;
using namespace tarnwick::test;

namespace {

QQuickItem *create(QmlTestEngine &qml, const QByteArray &body, QSize size = {360, 200},
                   const QVariantMap &properties = {}) {
    auto *root = qobject_cast<QQuickItem *>(qml.createFromText(
        "import Tarnwick.Kit\nimport Tarnwick.Team\nimport QtQuick\nimport QtQuick.Layouts\n" + body, properties));
    EXPECT_NE(root, nullptr);
    if (root != nullptr) {
        EXPECT_FALSE(qml.render(root, size).isNull());
    }
    return root;
}

QPoint centreOf(QQuickItem *item) {
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

QColor colorOf(QQuickItem *item) {
    return item->property("color").value<QColor>();
}

TEST(TeamPartsViewsTest, PillsTakeTheirTonesColours) {
    QmlTestEngine qml;
    QQuickItem *root = create(qml, R"qml(
Row {
    TeamPill { objectName: "brand"; text: "3 to review"; tone: 0 }
    TeamPill { objectName: "warning"; text: "Memory full"; tone: 1 }
    TeamPill { objectName: "critical"; text: "Guard gone"; tone: 2 }
    TeamPill { objectName: "success"; text: "On it"; tone: 3 }
}
)qml");
    ASSERT_NE(root, nullptr);
    const struct {
        const char *name;
        const tarnwick::ColorPair &text;
        const tarnwick::ColorPair &fill;
    } cases[] = {
        {"brand", Palette::accentText, Palette::accentTint},
        {"warning", Palette::warn, Palette::warnTint},
        {"critical", Palette::danger, Palette::dangerTint},
        {"success", Palette::good, Palette::goodTint},
    };
    const bool dark = tarnwick::Appearance::shared().dark();
    for (const auto &c : cases) {
        QQuickItem *pill = part(root, c.name);
        ASSERT_NE(pill, nullptr) << c.name;
        EXPECT_EQ(colorOf(pill), c.fill.resolve(dark)) << c.name;
        EXPECT_EQ(colorOf(part(pill, "teamPillText")), c.text.resolve(dark)) << c.name;
        EXPECT_DOUBLE_EQ(pill->height(), 19);
        EXPECT_DOUBLE_EQ(pill->width(), part(pill, "teamPillText")->implicitWidth() + 14);
    }
}

TEST(TeamPartsViewsTest, TheLoadingCardShowsDotsAtZeroAndThePercentageAfter) {
    QmlTestEngine qml;
    QQuickItem *root = create(qml, R"qml(
Item {
    width: 320; height: 80
    property alias card: card
    TeamLoadingCard { id: card; width: 320; fraction: 0 }
}
)qml");
    ASSERT_NE(root, nullptr);
    auto *card = root->property("card").value<QQuickItem *>();
    EXPECT_TRUE(part(card, "teamLoadingDots")->isVisible());
    EXPECT_FALSE(part(card, "teamLoadingPercent")->isVisible());
    QAccessibleInterface *spoken = QAccessible::queryAccessibleInterface(card);
    ASSERT_NE(spoken, nullptr);
    EXPECT_EQ(spoken->text(QAccessible::Name), QStringLiteral("Reading this week's runs"));
    EXPECT_EQ(spoken->text(QAccessible::Description), QStringLiteral("0%"));
    EXPECT_EQ(part<QObject>(card, "teamLoadingTitle")->property("text").toString(),
              QStringLiteral("Reading this week’s runs"));

    card->setProperty("fraction", 0.42);
    EXPECT_FALSE(part(card, "teamLoadingDots")->isVisible());
    EXPECT_TRUE(part(card, "teamLoadingPercent")->isVisible());
    EXPECT_EQ(part<QObject>(card, "teamLoadingPercent")->property("text").toString(), QStringLiteral("42%"));
}

TEST(TeamPartsViewsTest, TheShareBarFillsNothingAtZeroARoundEndWhenTinyAndTheTrackPastOne) {
    ReduceMotionScope still(true);
    QmlTestEngine qml;
    QQuickItem *root = create(qml, R"qml(
Item {
    width: 200; height: 20
    property alias bar: bar
    ShareBar { id: bar; width: 200; height: 6; fraction: 0 }
}
)qml");
    ASSERT_NE(root, nullptr);
    auto *bar = root->property("bar").value<QQuickItem *>();
    QQuickItem *fill = part(bar, "shareBarFill");
    EXPECT_DOUBLE_EQ(fill->width(), 0);
    EXPECT_FALSE(fill->isVisible());
    EXPECT_TRUE(part(bar, "shareBarTrack")->isVisible());
    bar->setProperty("fraction", 0.0001);
    EXPECT_DOUBLE_EQ(fill->width(), 6);
    bar->setProperty("fraction", 1.7);
    EXPECT_DOUBLE_EQ(fill->width(), 200);
}

TEST(TeamPartsViewsTest, TheTriageButtonDarkensUnderThePointerAndWorksFromTheKeyboard) {
    QmlTestEngine qml;
    QQuickItem *root = create(qml, R"qml(
Item {
    width: 300; height: 60
    property int kept: 0
    property alias real: real
    property alias plain: plain
    Row {
        spacing: 10
        TriageButton { id: real; title: "It’s real"; key: "K"; prominent: true; action: () => kept++ }
        TriageButton { id: plain; title: "Not a problem"; key: "" }
    }
}
)qml");
    ASSERT_NE(root, nullptr);
    auto *real = root->property("real").value<QQuickItem *>();
    auto *plain = root->property("plain").value<QQuickItem *>();
    const bool dark = tarnwick::Appearance::shared().dark();
    QWindow *window = root->window();
    // The pointer away from both buttons first.
    QTest::mouseMove(window, QPoint(290, 55));
    ASSERT_TRUE(waitUntil([&] { return !real->property("hovering").toBool(); }, std::chrono::seconds(10)));
    EXPECT_EQ(colorOf(part(real, "triageFill")), Palette::accent.resolve(dark));
    EXPECT_EQ(colorOf(part(plain, "triageFill")), Palette::page.resolve(dark));
    EXPECT_FALSE(part(plain, "triageKey")->isVisible());
    EXPECT_TRUE(part(real, "triageKey")->isVisible());
    EXPECT_EQ(colorOf(part(real, "triageTitle")), Palette::onAccent.resolve(dark));
    EXPECT_DOUBLE_EQ(real->height(), 28);

    QTest::mouseMove(window, centreOf(real));
    ASSERT_TRUE(waitUntil([&] { return real->property("hovering").toBool(); }, std::chrono::seconds(10)));
    EXPECT_EQ(colorOf(part(real, "triageFill")), Palette::accentHover.resolve(dark));
    QTest::mouseMove(window, centreOf(plain));
    ASSERT_TRUE(waitUntil([&] { return plain->property("hovering").toBool(); }, std::chrono::seconds(10)));
    EXPECT_EQ(colorOf(part(plain, "triageFill")), Palette::rowHover.resolve(dark));
    EXPECT_EQ(colorOf(part(real, "triageFill")), Palette::accent.resolve(dark));

    EXPECT_EQ(QAccessible::queryAccessibleInterface(real)->text(QAccessible::Name), QStringLiteral("It’s real"));
    real->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(window, Qt::Key_Space);
    EXPECT_EQ(root->property("kept").toInt(), 1);
}

QStringList menuTitles(QMenu *menu) {
    QStringList titles;
    for (QAction *action : menu->actions()) {
        titles.append(action->isSeparator() ? QStringLiteral("[") + action->text() + QStringLiteral("]")
                                            : action->text());
    }
    return titles;
}

TEST(CrewAssignBoxViewTest, TheMenusOpenFromTheKeyboardWithTheirSectionsAndTheChoicesOfTheMoment) {
    const tarnwick::Calendar calendar = london();
    tarnwick::platform::ManualClock clock(
        QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(at(calendar, 2025, 3, 7, 21, 0) * 1000), Qt::UTC));
    tarnwick::CrewAssignBoxModel::Inputs inputs;
    inputs.name = QStringLiteral("Wren");
    inputs.agent = QStringLiteral("wren");
    inputs.folders = {QStringLiteral("/srv/api")};
    inputs.crewFolders = {QStringLiteral("/srv/docs")};
    inputs.calendar = calendar;
    tarnwick::CrewAssignBoxModel box(std::move(inputs), clock);
    box.openForm();
    QmlTestEngine qml;
    QQuickItem *root = create(qml, R"qml(
Item {
    width: 340; height: 160
    required property CrewAssignBoxModel model
    CrewAssignBox { width: 340; box: parent.model }
}
)qml",
                              {340, 160}, {{QStringLiteral("model"), QVariant::fromValue(&box)}});
    ASSERT_NE(root, nullptr);
    const auto openMenuOf = [&](const char *name) -> QMenu * {
        QQuickItem *button = part(root, name);
        button->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(static_cast<QWindow *>(root->window()), Qt::Key_Space);
        QMenu *menu = nullptr;
        if (!waitUntil([&] { return (menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) != nullptr; },
                       std::chrono::seconds(5))) {
            return nullptr; // the caller's check fails
        }
        return menu;
    };

    QMenu *folders = openMenuOf("crewAssignFolder");
    ASSERT_NE(folders, nullptr);
    EXPECT_EQ(menuTitles(folders), (QStringList{"[Wren’s]", "api", "[The crew’s]", "docs", "[]", "Another folder…"}));
    folders->actions().at(3)->trigger();
    ASSERT_TRUE(waitUntil([&] { return box.folderLabel() == QStringLiteral("docs"); }));
    ASSERT_TRUE(waitUntil([] { return QApplication::activePopupWidget() == nullptr; }));

    // The "when" menu is made as it opens: at half past nine tonight is no longer offered.
    clock.setNow(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(at(calendar, 2025, 3, 7, 21, 30) * 1000), Qt::UTC));
    QMenu *when = openMenuOf("crewAssignWhen");
    ASSERT_NE(when, nullptr);
    EXPECT_EQ(menuTitles(when), (QStringList{"Now", "Every weekday", "[]", "Another time…"}));
    when->actions().at(1)->trigger();
    ASSERT_TRUE(waitUntil([&] { return box.whenLabel() == QStringLiteral("Every weekday"); }));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(part(root, "crewAssignWhen"))->text(QAccessible::Name),
              QStringLiteral("When: Every weekday"));
}

// ---- The member row ---------------------------------------------------------------------------------------------

class TeamMemberRowViewTest : public ::testing::TestWithParam<bool> {
protected:
    std::unique_ptr<TeamMemberRowModel> busyRow() {
        const tarnwick::Calendar calendar = london();
        const double now = at(calendar, 2025, 3, 7, 10, 0);
        TeamMemberRowModel::Inputs inputs;
        inputs.member.name = QStringLiteral("wren");
        inputs.member.charterURL = home.file(QStringLiteral(".claude/agents/wren.md"));
        inputs.member.persona = TeamMember::Persona{QStringLiteral("Wren"), std::nullopt,
                                                    QStringLiteral("Release captain"), std::nullopt, std::nullopt};
        inputs.member.usage.lastRun = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>((now - 600) * 1000), Qt::UTC);
        CrewNote note;
        note.hasUnseenChanges = true;
        for (const char *summary : {"Token refresh races the logout", "Retry loop never backs off"}) {
            CrewFinding finding;
            finding.date = QStringLiteral("2025-03-06");
            finding.project = QStringLiteral("api");
            finding.place = QStringLiteral("src/auth.ts:42");
            finding.summary = QString::fromUtf8(summary);
            note.findings.append(finding);
            note.scheduled.insert(finding.line());
        }
        inputs.note = note;
        inputs.calendar = calendar;
        inputs.now = now;
        inputs.canGive = true;
        inputs.canStartNow = true;
        inputs.canRemove = true;
        inputs.desk.folders = {QStringLiteral("/srv/api")};
        CrewJob job;
        job.task = QStringLiteral("Check the nightly build");
        inputs.desk.plate.push_back({job, at(calendar, 2025, 3, 8, 9, 0)});
        inputs.standing = CommunityStanding::updateAvailable(3);
        auto row = std::make_unique<TeamMemberRowModel>();
        row->setInputs(std::move(inputs));
        return row;
    }

    void keep(const QImage &image, const QString &name) {
        const QString folder = QStringLiteral(TARNWICK_BINARY_DIR "/test-artifacts");
        QDir().mkpath(folder);
        EXPECT_TRUE(image.save(folder + QStringLiteral("/") + name));
    }

    TempHome home;
};

TEST_P(TeamMemberRowViewTest, TheRowLoadsCollapsedAndExpanded) {
    const bool dark = GetParam();
    AppearanceScope appearance(dark);
    auto row = busyRow();
    QmlTestEngine qml;
    auto *root = qobject_cast<QQuickItem *>(
        qml.createFromText("import Tarnwick.Kit\nimport Tarnwick.Team\nimport QtQuick\n"
                           "Rectangle { width: 360; height: 420; color: LanternPalette.card\n"
                           "    required property TeamMemberRowModel model\n"
                           "    property alias row: row\n"
                           "    TeamMemberRow { id: row; y: 10; x: 6; width: 348; row: parent.model } }",
                           {{QStringLiteral("model"), QVariant::fromValue(row.get())}}));
    ASSERT_NE(root, nullptr);
    const QString suffix = dark ? QStringLiteral("dark.png") : QStringLiteral("light.png");
    const QImage collapsed = qml.render(root, {360, 420});
    EXPECT_GT(distinctColours(collapsed), 8);
    keep(collapsed, QStringLiteral("team-row-collapsed-") + suffix);

    auto *rowItem = root->property("row").value<QQuickItem *>();
    EXPECT_TRUE(part(rowItem, "teamActivityDot")->isVisible());
    EXPECT_TRUE(part(rowItem, "teamUnseenDot")->isVisible());
    EXPECT_TRUE(part(rowItem, "teamRowPill")->isVisible());
    EXPECT_TRUE(part(rowItem, "teamRowStatusPill")->isVisible());
    EXPECT_FALSE(part(rowItem, "teamMoreButton")->isVisible());
    EXPECT_FALSE(part(rowItem, "teamRowDetails")->isVisible());
    QQuickItem *header = part(rowItem, "teamRowHeader");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(header)->text(QAccessible::Name),
              QStringLiteral("Wren, Release captain, 2 to review, Update available"));

    QObject::connect(row.get(), &TeamMemberRowModel::toggleRequested, row.get(),
                     [&] { row->setExpanded(!row->isExpanded()); });
    header->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(root->window(), Qt::Key_Return);
    ASSERT_TRUE(row->isExpanded());
    const QImage expanded = qml.render(root, {360, 420});
    keep(expanded, QStringLiteral("team-row-expanded-") + suffix);
    EXPECT_TRUE(part(rowItem, "teamMoreButton")->isVisible());
    EXPECT_TRUE(part(rowItem, "teamRowDetails")->isVisible());
    EXPECT_TRUE(part(rowItem, "crewAssignBox")->isVisible());
    EXPECT_TRUE(part(rowItem, "teamLibraryBox")->isVisible());
    EXPECT_FALSE(part(rowItem, "teamLibraryLine")->isVisible());
    // The planned line flows word by word, the task's words in ink.
    QStringList taskWords;
    for (QQuickItem *word : tarnwick::test::visibleItemsNamed(rowItem, "teamPlannedTask")) {
        taskWords << word->property("text").toString();
    }
    EXPECT_EQ(taskWords.join(QLatin1Char(' ')), QStringLiteral("Check the nightly build"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(part(rowItem, "teamMoreButton"))->text(QAccessible::Name),
              QStringLiteral("More"));

    // The job box opens from the keyboard, takes the task and gives it with Ctrl+Return.
    QStringList started;
    QObject::connect(row.get(), &TeamMemberRowModel::startNow,
                     [&](const QString &task, const QString &folder) { started.append(task + " @ " + folder); });
    QQuickItem *open = part(rowItem, "crewAssignOpen");
    open->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(root->window(), Qt::Key_Space);
    QQuickItem *task = part(rowItem, "crewAssignTask");
    ASSERT_TRUE(waitUntil([&] { return task->hasActiveFocus(); }));
    EXPECT_FALSE(row->shortcutsEnabled());
    for (const char key : std::string_view("Ship it")) {
        QTest::keyClick(static_cast<QWindow *>(root->window()), key);
    }
    EXPECT_EQ(row->jobBox()->task(), QStringLiteral("Ship it"));
    qml.render(root, {360, 420});
    QTest::keyClick(root->window(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(started, QStringList{QStringLiteral("Ship it @ /srv/api")});
    EXPECT_EQ(part<QObject>(rowItem, "crewAssignConfirmation")->property("text").toString(),
              QStringLiteral("Given to Wren. Starting now."));
    EXPECT_TRUE(waitUntil([&] { return row->shortcutsEnabled(); }));

    // Escape closes the form and drops what was typed.
    open->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(root->window(), Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return task->hasActiveFocus(); }));
    QTest::keyClick(static_cast<QWindow *>(root->window()), 'x');
    EXPECT_EQ(row->jobBox()->task(), QStringLiteral("x"));
    QTest::keyClick(root->window(), Qt::Key_Escape);
    EXPECT_FALSE(row->jobBox()->composing());
    EXPECT_EQ(row->jobBox()->task(), QString());
    EXPECT_TRUE(waitUntil([&] { return row->shortcutsEnabled(); }));
}

// Every shown item at and below `item`.
void collectShown(QQuickItem *item, QList<QQuickItem *> &out) {
    if (!item->isVisible()) {
        return;
    }
    out << item;
    for (QQuickItem *child : item->childItems()) {
        collectShown(child, out);
    }
}

// At the popover's width (its 344 less the list card's insets) a row with two pills, open with its "More" and
// its give button, keeps everything inside; the pills give way, the give button keeps its whole size.
TEST_P(TeamMemberRowViewTest, TwoPillsAndTheButtonsFitThePopoversWidth) {
    AppearanceScope appearance(GetParam());
    auto row = busyRow();
    row->setExpanded(true);
    QmlTestEngine qml;
    auto *root = qobject_cast<QQuickItem *>(
        qml.createFromText("import Tarnwick.Kit\nimport Tarnwick.Team\nimport QtQuick\n"
                           "Rectangle { width: 344; height: 420; color: LanternPalette.card\n"
                           "    required property TeamMemberRowModel model\n"
                           "    property alias row: row\n"
                           "    TeamMemberRow { id: row; x: 14; width: 316; row: parent.model } }",
                           {{QStringLiteral("model"), QVariant::fromValue(row.get())}}));
    ASSERT_NE(root, nullptr);
    const QImage picture = qml.render(root, {344, 420});
    EXPECT_FALSE(picture.isNull());
    keep(picture, QStringLiteral("team-row-popover-width-") +
                      (GetParam() ? QStringLiteral("dark.png") : QStringLiteral("light.png")));
    auto *rowItem = root->property("row").value<QQuickItem *>();
    ASSERT_TRUE(part(rowItem, "teamRowPill")->isVisible());
    ASSERT_TRUE(part(rowItem, "teamRowStatusPill")->isVisible());
    ASSERT_TRUE(part(rowItem, "teamMoreButton")->isVisible());
    const QRectF rowRect = rowItem->mapRectToScene(QRectF(0, 0, rowItem->width(), rowItem->height()));
    QList<QQuickItem *> shown;
    collectShown(rowItem, shown);
    for (QQuickItem *item : shown) {
        if (item->width() <= 0) {
            continue;
        }
        const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        EXPECT_LE(rect.right(), rowRect.right() + 0.5) << item->objectName().toStdString() << " past the row's end";
        EXPECT_GE(rect.left(), rowRect.left() - 0.5) << item->objectName().toStdString();
    }
    QQuickItem *give = part(rowItem, "crewAddButton");
    ASSERT_NE(give, nullptr);
    EXPECT_DOUBLE_EQ(give->width(), 26);
    EXPECT_LE(give->mapRectToScene(QRectF(0, 0, give->width(), give->height())).right(), rowRect.right() - 10 + 0.5);
    EXPECT_GE(part(rowItem, "teamRowName")->width(), 24) << "the name keeps room";
}

INSTANTIATE_TEST_SUITE_P(Appearances, TeamMemberRowViewTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &shown) { return shown.param ? "Dark" : "Light"; });

} // namespace
