// The Awake pages' kit loaded offscreen in light and in dark: the illustration by kind, setting rows, cards of
// rows, dividers, the header, the switch and the menu through their bindings, and the done picture. A picture of
// the gallery's Awake section is kept under the build tree (test-artifacts/awake-kit-light.png and -dark.png)
// for a look by eye.
#include "../ui/kit/LanternTestSupport.h"

#include "awake/AwakeDonePictureModel.h"
#include "awake/AwakeMenuModel.h"
#include "awake/AwakeModel.h"
#include "awake/AwakeSettingBinding.h"
#include "disk/DiskArt.h"
#include "ui/kit/Palette.h"

#include "AccessibleTree.h"
#include "RunTask.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

// The QML modules are linked in as static plugins. Without these imports the linker may drop them,
// and the import statements in the QML below would fail at run time.
Q_IMPORT_QML_PLUGIN(Tarnwick_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_DiskPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_AwakePlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_KitGalleryPlugin)

using tarnwick::AwakeDonePictureModel;
using tarnwick::AwakeMenuModel;
using tarnwick::AwakeModel;
using tarnwick::AwakeSettingBinding;
using tarnwick::AwakeSettings;
using tarnwick::DiskArt;
using tarnwick::Palette;
using namespace tarnwick::test;

namespace {

// The parameter says whether the appearance is dark; each TEST_P runs once with false and once
// with true.
class AwakeKitAppearance : public ::testing::TestWithParam<bool> {};

// Scene coordinates let items with different parents be compared directly.
QRectF sceneRect(QQuickItem *item) {
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// Walks the visual tree depth first, parents before children and siblings in their order, so
// results can be matched by index with the order written in the QML. Hidden items are skipped,
// which makes an empty result mean that nothing of that name shows.
void collectNamed(QQuickItem *item, const QString &name, QList<QQuickItem *> &found) {
    if (item->objectName() == name && item->isVisible())
        found.append(item);
    for (QQuickItem *child : item->childItems())
        collectNamed(child, name, found);
}

QList<QQuickItem *> named(QQuickItem *root, const char *name) {
    QList<QQuickItem *> found;
    collectNamed(root, QString::fromLatin1(name), found);
    return found;
}

} // namespace

TEST_P(AwakeKitAppearance, ArtNamesItsIllustrationForTheSharedView) {
    // Set up before the engine, so the appearance is in place when the items are created and
    // rendered.
    AppearanceScope appearance(GetParam());
    QmlTestEngine qml;
    auto *moon = qobject_cast<QQuickItem *>(qml.createFromText(R"(
import Tarnwick.Awake
AwakeArt { kind: "moon"; artWidth: 170; glow: false }
)"));
    ASSERT_NE(moon, nullptr);
    ASSERT_FALSE(qml.render(moon, QSize(200, 140)).isNull());
    EXPECT_EQ(moon->property("name").toString(), "awake-moon");
    EXPECT_EQ(moon->property("folder").toString(), "Awake");
    EXPECT_DOUBLE_EQ(moon->property("artWidth").toDouble(), 170);
    EXPECT_FALSE(moon->property("glow").toBool());
    EXPECT_TRUE(moon->property("drawable").toBool());
    EXPECT_DOUBLE_EQ(moon->implicitWidth(), 170);
    // The height follows from the width and the pictures' 192 by 128 shape: 170 * 128 / 192 is
    // about 113.3.
    EXPECT_NEAR(moon->implicitHeight(), 170.0 * 128 / 192, 1e-9) << "the pictures' aspect";
    // The illustration is two layers, and each has to load; a missing layer would not show in the
    // sizes checked above.
    for (const char *layer : {"spotArtInk", "spotArtFill"}) {
        auto *image = part(moon, layer);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(QQmlProperty::read(image, QStringLiteral("status")).toInt(), 1) << layer; // Image.Ready
    }

    auto *lantern = qobject_cast<QQuickItem *>(qml.createFromText(R"(
import Tarnwick.Awake
AwakeArt { kind: "lantern"; artWidth: 170 }
)"));
    // An unknown kind still creates the item, but it is invisible and has no size, so it leaves no
    // gap in a layout.
    ASSERT_NE(lantern, nullptr);
    EXPECT_EQ(lantern->property("name").toString(), "");
    EXPECT_FALSE(lantern->isVisible());
    EXPECT_DOUBLE_EQ(lantern->implicitWidth(), 0);
    EXPECT_DOUBLE_EQ(lantern->implicitHeight(), 0);
}

TEST(AwakeArtViews, AKindWhosePicturesAreMissingDrawsNothing) {
    QTemporaryDir empty;
    // The art folder is shared by the whole process, so the old value is kept to be put back.
    const QString saved = DiskArt::folder();
    DiskArt::setFolder(empty.path());
    QmlTestEngine qml;
    auto *art = qobject_cast<QQuickItem *>(qml.createFromText(R"(
import Tarnwick.Awake
AwakeArt { kind: "lamp"; artWidth: 120 }
)"));
    // Restored before the first assertion, because a failed ASSERT returns at once and would leave
    // later tests with the empty folder.
    DiskArt::setFolder(saved);
    ASSERT_NE(art, nullptr);
    // Unlike an unknown kind this one keeps its name; it is the missing files that make it
    // undrawable and take its size to 0 despite an artWidth of 120.
    EXPECT_EQ(art->property("name").toString(), "awake-lamp");
    EXPECT_FALSE(art->property("drawable").toBool());
    EXPECT_DOUBLE_EQ(art->width(), 0);
    EXPECT_DOUBLE_EQ(art->height(), 0);
}

TEST_P(AwakeKitAppearance, SettingRowsKeepTheirTextsAtTheLeadingEdge) {
    AppearanceScope appearance(GetParam());
    struct Case {
        const char *name;
        const char *caption;
        bool control;
    };
    const Case cases[] = {
        {"no caption", "", true},
        {"a long caption",
         "A caption far too long for the little room this row leaves it, so it is cut at the end "
         "of its one line rather than wrapping onto a second one",
         true},
        {"an empty control", "Counted from the last token.", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QmlTestEngine qml;
        // The caption is pasted between quotes without escaping, so a case's text must not contain
        // a double quote or a backslash.
        const QByteArray text = QByteArray(R"(
import Tarnwick.Awake
import QtQuick
AwakeSettingRow {
    width: 420
    symbol: "moon"
    title: "Sleep after"
    caption: ")") + c.caption + R"("
    control: )" + (c.control ? "AwakeSwitch { label: \"Quiet\" }" : "Item {}") +
                                R"(
}
)";
        auto *row = qobject_cast<QQuickItem *>(qml.createFromText(text));
        ASSERT_NE(row, nullptr);
        ASSERT_FALSE(qml.render(row, QSize(420, 66)).isNull());
        // The height is the same for every case, so neither a missing caption nor a long one moves
        // the rows below.
        EXPECT_DOUBLE_EQ(row->height(), 66);
        auto *tile = part(row, "awakeSettingRowTile");
        auto *title = part(row, "awakeSettingRowTitle");
        auto *caption = part(row, "awakeSettingRowCaption");
        auto *texts = part(row, "awakeSettingRowTexts");
        ASSERT_TRUE(tile && title && caption && texts);
        EXPECT_DOUBLE_EQ(sceneRect(tile).left(), 14);
        EXPECT_DOUBLE_EQ(sceneRect(tile).center().y(), 33);
        // 14 of margin, a tile of 36 and a gap of 12 put the texts at 62.
        EXPECT_DOUBLE_EQ(sceneRect(texts).left(), 14 + 36 + 12) << "leading-aligned";
        EXPECT_NEAR(sceneRect(texts).center().y(), 33, 0.5) << "centred vertically";
        // Wrapped in QByteArray to compare contents; comparing a bare const char * would compare
        // addresses.
        if (QByteArray(c.caption).isEmpty()) {
            EXPECT_FALSE(caption->isVisible());
            EXPECT_NEAR(sceneRect(title).center().y(), 33, 0.5) << "the title alone, centred";
        } else {
            EXPECT_TRUE(caption->isVisible());
            EXPECT_EQ(caption->property("lineCount").toInt(), 1);
            // The caption starts 2 below the title; the half point allows for positions rounded to
            // whole points.
            EXPECT_NEAR(sceneRect(title).bottom() + 2, sceneRect(caption).top(), 0.5);
        }
        const double controlWidth = c.control ? 34 : 0;
        // With the 34 wide switch the texts must end by 420 - 14 - 34 - 12 - 8 - 12 = 340, and
        // with an empty control by 374. Here 8 is the least the flexible space may shrink to, with
        // a gap of 12 on either side.
        EXPECT_LE(sceneRect(texts).right(), 420 - 14 - controlWidth - 12 - 8 - 12 + 1e-9) << "the flexible space stays";
        if (QByteArray(c.name) == "a long caption") {
            EXPECT_TRUE(caption->property("truncated").toBool()) << "cut at the end";
        }
        if (c.control) {
            auto *control = part(row, "awakeSwitch");
            ASSERT_NE(control, nullptr);
            // The control keeps its 14 of margin even beside the long caption, so it is the text
            // that gives way.
            EXPECT_DOUBLE_EQ(sceneRect(control).right(), 420 - 14);
            EXPECT_DOUBLE_EQ(sceneRect(control).center().y(), 33);
        }
    }
}

TEST_P(AwakeKitAppearance, RowsCardsHaveDividersOnlyBetweenRows) {
    const bool dark = GetParam();
    AppearanceScope appearance(dark);
    QmlTestEngine qml;
    auto *one = qobject_cast<QQuickItem *>(qml.createFromText(R"(
import Tarnwick.Awake
AwakeRows { width: 400; AwakeSettingRow { width: parent.width; symbol: "bolt"; title: "One" } }
)"));
    ASSERT_NE(one, nullptr);
    ASSERT_FALSE(qml.render(one, QSize(400, 66)).isNull());
    EXPECT_DOUBLE_EQ(one->height(), 66);
    // The card adds no divider of its own; the ones in the next card are written out between its
    // rows.
    EXPECT_TRUE(named(one, "awakeDivider").isEmpty());

    auto *three = qobject_cast<QQuickItem *>(qml.createFromText(R"(
import Tarnwick.Awake
AwakeRows {
    width: 400
    AwakeSettingRow { width: parent.width; symbol: "bolt"; title: "One" }
    AwakeDivider {}
    AwakeSettingRow { width: parent.width; symbol: "moon"; title: "Two" }
    AwakeDivider {}
    AwakeSettingRow { width: parent.width; symbol: "clock"; title: "Three" }
}
)"));
    ASSERT_NE(three, nullptr);
    ASSERT_FALSE(qml.render(three, QSize(400, 200)).isNull());
    // Three rows of 66 and two dividers of 1 make 200, with no padding or spacing between them.
    EXPECT_DOUBLE_EQ(three->height(), 3 * 66 + 2);
    const QList<QQuickItem *> rows = named(three, "awakeSettingRow");
    const QList<QQuickItem *> dividers = named(three, "awakeDivider");
    ASSERT_EQ(rows.size(), 3);
    ASSERT_EQ(dividers.size(), 2);
    EXPECT_DOUBLE_EQ(sceneRect(rows[0]).top(), 0) << "nothing above the first row";
    EXPECT_DOUBLE_EQ(sceneRect(rows[2]).bottom(), three->height()) << "nothing below the last";
    // Each divider must touch the row above and the row below, which rules out both gaps and
    // overlaps. This relies on named() keeping the order of the QML.
    for (int i = 0; i < 2; ++i) {
        EXPECT_DOUBLE_EQ(sceneRect(dividers[i]).top(), sceneRect(rows[i]).bottom());
        EXPECT_DOUBLE_EQ(sceneRect(dividers[i]).bottom(), sceneRect(rows[i + 1]).top());
        EXPECT_DOUBLE_EQ(dividers[i]->height(), 1);
        EXPECT_DOUBLE_EQ(dividers[i]->width(), 400) << "no inset";
        // The colour is resolved for the appearance under test, so a fixed light colour would fail
        // the dark run.
        EXPECT_EQ(dividers[i]->property("color").value<QColor>(), Palette::divider.resolve(dark));
    }
}

TEST_P(AwakeKitAppearance, HeaderPutsTheArtAtTheTrailingEdgeOfItsFrame) {
    AppearanceScope appearance(GetParam());
    // One narrow picture and two wide ones, all narrower than the 124 of the frame.
    const std::pair<const char *, double> arts[] = {{"lighthouse", 67.76}, {"logbook", 109.12}, {"windows", 114.4}};
    for (const auto &[kind, width] : arts) {
        SCOPED_TRACE(kind);
        QmlTestEngine qml;
        auto *header = qobject_cast<QQuickItem *>(qml.createFromText(QByteArray(R"(
import Tarnwick.Awake
AwakeHeader { width: 600; title: "While agents work"; about: "Stay awake while an agent is busy."; art: ")") +
                                                                     kind + "\" }\n"));
        ASSERT_NE(header, nullptr);
        ASSERT_FALSE(qml.render(header, QSize(600, 120)).isNull());
        auto *frame = part(header, "awakeHeaderArtFrame");
        auto *art = part(header, "awakeHeaderArt");
        ASSERT_TRUE(frame && art);
        // The frame's size doesn't depend on the picture, so the title beside it has the same room
        // whatever the art: 600 - 16 - 124 = 460.
        EXPECT_DOUBLE_EQ(frame->width(), 124);
        EXPECT_DOUBLE_EQ(frame->height(), 88);
        EXPECT_DOUBLE_EQ(sceneRect(frame).right(), 600);
        EXPECT_DOUBLE_EQ(art->width(), width);
        // A picture narrower than its frame leaves the free space on its left: the lighthouse
        // starts at 600 - 67.76 = 532.24.
        EXPECT_DOUBLE_EQ(sceneRect(art).right(), sceneRect(frame).right());
        EXPECT_NEAR(sceneRect(art).center().y(), sceneRect(frame).center().y(), 0.5) << "centred, on whole points";
        EXPECT_FALSE(art->property("glow").toBool());
        auto *pane = part(header, "diskPaneHeader");
        ASSERT_NE(pane, nullptr);
        EXPECT_DOUBLE_EQ(pane->width(), 600 - 16 - 124);
    }
}

TEST_P(AwakeKitAppearance, SwitchWritesThroughItsBindingOnce) {
    AppearanceScope appearance(GetParam());
    QmlTestEngine qml;
    AwakeModel model;
    // Ids can't be reached from C++, so the root exposes the switch through an alias. The model
    // goes in as an initial property for the binding object to read.
    auto *root = qobject_cast<QQuickItem *>(qml.createFromText(R"(
import Tarnwick.Awake
import QtQuick
Item {
    property alias control: control
    property QtObject awake
    width: 100; height: 40
    AwakeSwitch {
        id: control
        label: "Stay awake while agents work"
        binding: AwakeSettingBinding { model: awake; field: "agents" }
    }
}
)",
                                                               {{"awake", QVariant::fromValue<QObject *>(&model)}}));
    ASSERT_NE(root, nullptr);
    ASSERT_FALSE(qml.render(root, QSize(100, 40)).isNull());
    auto *control = root->property("control").value<QQuickItem *>();
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(accessibleName(control), "Stay awake while agents work");
    // The switch starts on because a new model has agents on, and it learns that through the
    // binding alone.
    EXPECT_TRUE(control->property("checked").toBool());
    EXPECT_TRUE(control->activeFocusOnTab());
    // Created after the first render, so it counts the writes of the key presses and nothing from
    // loading.
    QSignalSpy settings(&model, &AwakeModel::settingsChanged);

    control->forceActiveFocus();
    QTest::keyClick(control->window(), Qt::Key_Space);
    EXPECT_FALSE(model.settings().agents);
    // Exactly one change per key press; a second would mean that the control wrote its value
    // twice.
    EXPECT_EQ(settings.count(), 1);
    EXPECT_FALSE(control->property("checked").toBool());
    ASSERT_NE(part(control, "lanternFocusRing"), nullptr);
    EXPECT_TRUE(part(control, "lanternFocusRing")->isVisible()) << "the kit's focus ring shows";

    // Return toggles just as Space does.
    QTest::keyClick(control->window(), Qt::Key_Return);
    EXPECT_TRUE(model.settings().agents);
    EXPECT_EQ(settings.count(), 2);

    AwakeSettings off = model.settings();
    off.agents = false;
    // Changes the model from outside after the switch has been used. In QML, assigning to a
    // property ends its binding, so a switch that set its own checked state on a key press would
    // now be stuck at on.
    model.setSettings(off);
    EXPECT_FALSE(control->property("checked").toBool()) << "it shows what the binding reads";
    EXPECT_EQ(part(control, "awakeSwitchTrack")->property("color").value<QColor>(), Palette::track.resolve(GetParam()));
}

TEST_P(AwakeKitAppearance, MenuShowsItsChoicesInOrderAndWritesTheChosenOne) {
    AppearanceScope appearance(GetParam());
    QmlTestEngine qml;
    AwakeMenuModel choices;
    // The binding here is a plain object with a value property, which is enough for the menu
    // model; no AwakeSettingBinding is needed. It starts at 45, a value the menu doesn't offer.
    auto *root = qobject_cast<QQuickItem *>(qml.createFromText(R"(
import Tarnwick.Awake
import QtQuick
Item {
    property alias menu: menu
    property alias binding: own
    property AwakeMenuModel choices
    width: 200; height: 200
    QtObject { id: own; property var value: 45 }
    AwakeMenu { id: menu; label: "Quiet time before sleep"; menuModel: choices }
}
)",
                                                               {{"choices", QVariant::fromValue(&choices)}}));
    ASSERT_NE(root, nullptr);
    // Set after the QML is created, so the menu has to follow the model's changes. The numbers are
    // unsorted on purpose, to show that the order is kept.
    choices.setChoices({qint64(30), qint64(5), qint64(10)},
                       [](const QVariant &v) { return QString::number(v.toLongLong()) + QStringLiteral(" minutes"); });
    choices.setBinding(root->property("binding").value<QObject *>());
    ASSERT_FALSE(qml.render(root, QSize(200, 200)).isNull());
    auto *menu = root->property("menu").value<QQuickItem *>();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(accessibleName(menu), "Quiet time before sleep");
    EXPECT_TRUE(menu->activeFocusOnTab());
    EXPECT_EQ(choices.selectedIndex(), -1) << "45 is none of the choices";
    // With no choice selected the button's text is empty; it neither shows the raw 45 nor falls
    // back to the first choice.
    EXPECT_EQ(part(menu, "awakeMenuName")->property("text").toString(), "");

    menu->forceActiveFocus();
    ASSERT_NE(part(menu, "lanternFocusRing"), nullptr);
    EXPECT_TRUE(part(menu, "lanternFocusRing")->isVisible()) << "the kit's focus ring shows";
    QTest::keyClick(menu->window(), Qt::Key_Space);
    QObject *popup = menu->property("popup").value<QObject *>();
    ASSERT_NE(popup, nullptr);
    // Either will do: visible turns true as soon as the menu begins to open, opened after its
    // enter transition has finished.
    EXPECT_TRUE(popup->property("opened").toBool() || popup->property("visible").toBool());
    EXPECT_EQ(popup->property("name").toString(), "Quiet time before sleep") << "named as its button";
    QStringList texts;
    int marked = 0;
    QList<QQuickItem *> items;
    for (int i = 0; i < popup->property("count").toInt(); ++i) {
        QQuickItem *item = nullptr;
        // The menu is known here only as a QObject, so its itemAt is called by name through the
        // meta-object.
        QMetaObject::invokeMethod(popup, "itemAt", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, i));
        ASSERT_NE(item, nullptr);
        items << item;
        texts << item->property("text").toString();
        marked += item->property("checked").toBool() ? 1 : 0;
    }
    EXPECT_EQ(texts, QStringList({"30 minutes", "5 minutes", "10 minutes"})) << "in the given order";
    // The open menu agrees with the selected index of -1: no item carries the mark.
    EXPECT_EQ(marked, 0);

    // Raises the item's signal directly, which runs the same handler as a click without depending
    // on where the popup sits.
    QMetaObject::invokeMethod(items[1], "triggered");
    // The choice travels from the item through the model into the binding, and the button, index
    // and mark below all follow from the value read back.
    EXPECT_EQ(root->property("binding").value<QObject *>()->property("value").toLongLong(), 5);
    EXPECT_EQ(choices.selectedIndex(), 1);
    EXPECT_EQ(part(menu, "awakeMenuName")->property("text").toString(), "5 minutes");
    EXPECT_TRUE(items[1]->property("checked").toBool());
    EXPECT_FALSE(items[0]->property("checked").toBool());
}

TEST(AwakeMenuModel, ComparesChoicesByValue) {
    AwakeModel model;
    AwakeSettingBinding waiting;
    waiting.setModel(&model);
    waiting.setField(QStringLiteral("waiting"));
    AwakeMenuModel menu;
    const auto name = [](const QVariant &v) {
        const auto w = v.value<AwakeSettings::Waiting>();
        return w.kind == AwakeSettings::Waiting::Kind::hold ? QString::number(w.minutes) : QStringLiteral("other");
    };
    // Choices can be whole structs wrapped in a QVariant. A new model waits 30 minutes, so the
    // second choice is found by comparing the kind and the minutes.
    menu.setChoices({QVariant::fromValue(AwakeSettings::Waiting::sleep()),
                     QVariant::fromValue(AwakeSettings::Waiting::hold(30)),
                     QVariant::fromValue(AwakeSettings::Waiting::stay())},
                    name);
    menu.setBinding(&waiting);
    EXPECT_EQ(menu.selectedIndex(), 1);
    QSignalSpy changed(&menu, &AwakeMenuModel::changed);
    menu.choose(2);
    EXPECT_EQ(model.settings().waiting, AwakeSettings::Waiting::stay());
    EXPECT_EQ(menu.selectedIndex(), 2);
    // At least one signal is asked for; the exact number is left open.
    EXPECT_GE(changed.count(), 1);
    // There are three choices, so index 7 is out of range and must leave the setting as it was.
    menu.choose(7);
    EXPECT_EQ(model.settings().waiting, AwakeSettings::Waiting::stay());

    AwakeSettingBinding floor;
    floor.setModel(&model);
    floor.setField(QStringLiteral("batteryFloor"));
    AwakeMenuModel floors;
    // An int, a qint64 and an empty QVariant in one list: the empty one stands for no floor and is
    // a choice like the others. No naming function is given, as the selection doesn't need one.
    floors.setChoices({10, qint64(20), QVariant()}, {});
    floors.setBinding(&floor);
    EXPECT_EQ(floors.selectedIndex(), 1) << "20 as an int and as a long are one value";
    floors.choose(2);
    EXPECT_EQ(model.settings().batteryFloor, std::nullopt);
    EXPECT_EQ(floors.selectedIndex(), 2);
}

TEST(AwakeSettingBinding, EachWriteReplacesTheSettingsOnce) {
    AwakeModel model;
    AwakeSettingBinding binding;
    binding.setModel(&model);
    QSignalSpy settings(&model, &AwakeModel::settingsChanged);
    struct Case {
        const char *field;
        QVariant value;
        // Looks at the model's settings and not at the binding, so a write that only the binding
        // remembers would fail.
        std::function<bool(const AwakeSettings &)> holds;
    };
    using Tool = tarnwick::AwakeSession::Tool;
    // The rows run in order on one model and build on each other. Each value must differ from the
    // current one, or no change would be published: the tool rows remove codex, then claude, which
    // leaves none, and then add codex back.
    const Case cases[] = {
        {"agents", false, [](const AwakeSettings &s) { return !s.agents; }},
        {"quietMinutes", 30, [](const AwakeSettings &s) { return s.quietMinutes == 30; }},
        {"waiting", QVariant::fromValue(AwakeSettings::Waiting::sleep()),
         [](const AwakeSettings &s) { return s.waiting == AwakeSettings::Waiting::sleep(); }},
        {"lidClosed", true, [](const AwakeSettings &s) { return s.lidClosed; }},
        {"lidOnPowerOnly", false, [](const AwakeSettings &s) { return !s.lidOnPowerOnly; }},
        {"lidSound", false, [](const AwakeSettings &s) { return !s.lidSound; }},
        {"batteryFloor", QVariant(), [](const AwakeSettings &s) { return !s.batteryFloor; }},
        {"stopWhenHot", false, [](const AwakeSettings &s) { return !s.stopWhenHot; }},
        {"longestHours", qint64(4), [](const AwakeSettings &s) { return s.longestHours == 4; }},
        {"respectLowPower", false, [](const AwakeSettings &s) { return !s.respectLowPower; }},
        {"tools.codex", false,
         [](const AwakeSettings &s) { return s.tools == tarnwick::AwakeSession::Tools{Tool::claude}; }},
        {"tools.claude", false, [](const AwakeSettings &s) { return s.tools.empty(); }},
        {"tools.codex", true,
         [](const AwakeSettings &s) { return s.tools == tarnwick::AwakeSession::Tools{Tool::codex}; }},
    };
    // The thirteen rows cover all twelve fields, as tools.codex appears twice. A new field makes
    // this fail until the number here, and ideally the table, is extended.
    EXPECT_EQ(AwakeSettingBinding::fields().size(), 12);
    int writes = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field);
        binding.setField(QString::fromLatin1(c.field));
        binding.setValue(c.value);
        EXPECT_TRUE(c.holds(model.settings()));
        // writes counts the changes expected so far across all rows, since the spy is not cleared
        // in between.
        EXPECT_EQ(settings.count(), ++writes) << "one published change";
        binding.setValue(c.value);
        EXPECT_EQ(settings.count(), writes) << "the same value again changes nothing";
        // QVariant compares numbers by value, so the int 30 that was written equals the qint64
        // that is read back.
        EXPECT_TRUE(binding.value() == c.value) << "it reads back what was written";
    }
    // Each pair must be refused without a change: text for a switch, a bool or a fraction for
    // minutes, a number for the waiting choice, and a field that doesn't exist.
    for (const auto &[field, value] :
         std::initializer_list<std::pair<const char *, QVariant>>{{"agents", QStringLiteral("true")},
                                                                  {"quietMinutes", true},
                                                                  {"quietMinutes", 2.5},
                                                                  {"waiting", 3},
                                                                  {"nothing", true}}) {
        binding.setField(QString::fromLatin1(field));
        binding.setValue(value);
        EXPECT_EQ(settings.count(), writes) << field << " takes no value of another type";
    }
    binding.setField(QStringLiteral("quietMinutes"));
    // The value from the table has survived the refused writes: neither true nor 2.5 was converted
    // into minutes.
    EXPECT_EQ(binding.value(), QVariant(qint64(30)));
}

TEST_P(AwakeKitAppearance, DonePictureLaysOutItsTimelineAndNamesItselfOnce) {
    AppearanceScope appearance(GetParam());
    QmlTestEngine qml;
    // 232 less 16 of padding on each side leaves 200 for the timeline, so the positions 88 and 172
    // can be checked as round numbers.
    auto *picture = qobject_cast<QQuickItem *>(qml.createFromText(R"(
import Tarnwick.Awake
AwakeDonePicture { width: 232; quietMinutes: 60 }
)"));
    ASSERT_NE(picture, nullptr);
    ASSERT_FALSE(qml.render(picture, QSize(232, 200)).isNull());
    // The whole drawing is described by one sentence with the chosen minutes in it, so a screen
    // reader needn't go through its ticks and labels.
    EXPECT_EQ(accessibleName(picture),
              "An agent is working from your prompt until its turn ends, even with no tokens for a long time. Then "
              "the computer waits 60 minutes and sleeps. A token in that time starts the wait again.");
    auto *timeline = part(picture, "awakeTimeline");
    ASSERT_NE(timeline, nullptr);
    EXPECT_DOUBLE_EQ(timeline->width(), 200) << "padded 16 on every side";
    EXPECT_DOUBLE_EQ(timeline->height(), 62);
    EXPECT_EQ(named(picture, "awakeTimelineTick").size(), 12);
    EXPECT_EQ(named(picture, "awakeTimelineMarker").size(), 4);
    QStringList brackets;
    for (QQuickItem *text : named(picture, "awakeTimelineBracketText"))
        brackets << text->property("text").toString();
    EXPECT_EQ(brackets, QStringList({"40 min of tests, no tokens", "60 min quiet"}));
    for (QQuickItem *name : named(picture, "awakeTimelineName")) {
        const QString text = name->property("text").toString();
        // Moved into the timeline's own coordinates, so the picture's padding drops out of the
        // expected positions.
        const QRectF rect = sceneRect(name).translated(-sceneRect(timeline).topLeft());
        // The names are told apart by their text. "Late token" has no branch of its own, so for it
        // only the top is checked.
        if (text == "Turn ends") {
            EXPECT_NEAR(rect.center().x(), 88, 0.01);
        } else if (text == "Sleeps") {
            EXPECT_NEAR(rect.center().x(), 172, 0.01);
        } else if (text == "Prompt") {
            EXPECT_DOUBLE_EQ(rect.left(), 0);
        }
        EXPECT_DOUBLE_EQ(rect.top(), 46);
    }
    // The text comes from a static function that can be asked without a picture, here with a
    // second number to show that the minutes are filled in.
    EXPECT_EQ(AwakeDonePictureModel::accessibleText(2),
              "An agent is working from your prompt until its turn ends, even with no tokens for a long time. Then "
              "the computer waits 2 minutes and sleeps. A token in that time starts the wait again.");
}

TEST_P(AwakeKitAppearance, GallerySectionDrawsEveryPiece) {
    const bool dark = GetParam();
    AppearanceScope appearance(dark);
    QmlTestEngine qml;
    // The section on the page colour, as the gallery shows it.
    auto *page = qobject_cast<QQuickItem *>(qml.createFromText(R"(
import Tarnwick.Kit
import Tarnwick.KitGallery
import QtQuick
Rectangle {
    property alias section: section
    color: Palette.page
    AwakeGallerySection { id: section; x: 10; y: 10 }
}
)"));
    ASSERT_NE(page, nullptr);
    auto *section = page->property("section").value<QQuickItem *>();
    ASSERT_NE(section, nullptr);
    // Once to let the layouts settle (the flows' heights follow their widths), then at the height they give.
    ASSERT_FALSE(qml.render(page, QSize(640, 2000)).isNull());
    // 20 more than the section's own height, for the 10 above it, where the page places it, and
    // the same below.
    const QSize size(640, static_cast<int>(section->implicitHeight()) + 20);
    const QImage picture = qml.render(page, size);
    ASSERT_FALSE(picture.isNull());
    const QString folder = QStringLiteral(TARNWICK_BINARY_DIR "/test-artifacts");
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(picture.save(folder + (dark ? "/awake-kit-dark.png" : "/awake-kit-light.png"), "PNG"));
    // A picture that came out blank or nearly plain would pass the null check above but not this
    // one.
    EXPECT_GT(distinctColours(picture, 256), 64);

    for (const char *piece : {"awakeHeader", "awakeRows", "awakeSettingRow", "awakeDivider", "awakeSwitch", "awakeMenu",
                              "awakeArt", "awakeDonePicture", "awakeTimeline"})
        EXPECT_FALSE(named(section, piece).isEmpty()) << piece;
    // A set, because one illustration may appear in several places of the gallery; what counts is
    // that each appears at least once.
    QSet<QString> masks;
    for (const char *layer : {"spotArtInk", "spotArtFill"}) {
        for (QQuickItem *image : named(section, layer)) {
            EXPECT_EQ(QQmlProperty::read(image, QStringLiteral("status")).toInt(), 1);
            // Takes the fourth part of the address between slashes, which holds the picture's name
            // and layer, as the next loop expects: awake-moon-ink, for one.
            masks.insert(image->property("source").toUrl().toString().section(QLatin1Char('/'), 3, 3));
        }
    }
    for (const char *kind : {"lighthouse", "lamp", "moon", "hourglass", "chair", "battery", "logbook", "windows"}) {
        for (const char *layer : {"ink", "fill"})
            EXPECT_TRUE(masks.contains(QStringLiteral("awake-%1-%2").arg(QLatin1String(kind), QLatin1String(layer))))
                << kind << " " << layer;
    }
    // Every symbol the gallery shows is in the kit's table.
    for (QQuickItem *tile : named(section, "diskTileSymbol"))
        EXPECT_FALSE(tile->property("pathData").toString().isEmpty());
    // The menu whose value is none of its choices names nothing.
    QStringList shown;
    // named() skips hidden items, so the empty text is counted only because its label stays
    // visible.
    for (QQuickItem *menu : named(section, "awakeMenuName"))
        shown << menu->property("text").toString();
    EXPECT_EQ(shown, QStringList({"10 minutes", ""}));
}

// Bool() supplies false and true, so each test of the suite is listed once for light and once for
// dark, under the name that appearanceName gives it.
INSTANTIATE_TEST_SUITE_P(Appearances, AwakeKitAppearance, ::testing::Bool(), appearanceName);

// However the open menu closes, by Escape or by a choice, the focus comes back to its button instead of being
// dropped on the window.
TEST(AwakeMenuFocus, ClosingTheMenuGivesTheFocusBackToItsButton) {
    // Escape closes without choosing, Return by way of a choice; the two may take different paths
    // through the menu, so both are tried.
    const Qt::Key closers[] = {Qt::Key_Escape, Qt::Key_Return};
    for (const Qt::Key closer : closers) {
        SCOPED_TRACE(closer);
        // A new engine and window for each key, so focus left over from the first round can't make
        // the second pass.
        QmlTestEngine qml;
        AwakeMenuModel choices;
        auto *root = qobject_cast<QQuickItem *>(qml.createFromText(R"(
import Tarnwick.Awake
import QtQuick
Item {
    property alias menu: menu
    property alias binding: own
    property AwakeMenuModel choices
    width: 200; height: 200
    QtObject { id: own; property var value: 5 }
    AwakeMenu { id: menu; label: "Quiet time before sleep"; menuModel: choices }
}
)",
                                                                   {{"choices", QVariant::fromValue(&choices)}}));
        ASSERT_NE(root, nullptr);
        choices.setChoices({qint64(5), qint64(10)}, [](const QVariant &v) {
            return QString::number(v.toLongLong()) + QStringLiteral(" minutes");
        });
        choices.setBinding(root->property("binding").value<QObject *>());
        ASSERT_FALSE(qml.render(root, QSize(200, 200)).isNull());
        QQuickWindow *window = root->window();
        window->requestActivate();
        // An item gets active focus only in an active window, and activation arrives through the
        // event loop, so the test waits for it before it touches the focus.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        auto *menu = root->property("menu").value<QQuickItem *>();
        ASSERT_NE(menu, nullptr);
        // Given the way a keyboard user would arrive, by Tab.
        menu->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(window, Qt::Key_Space);
        QObject *popup = menu->property("popup").value<QObject *>();
        ASSERT_NE(popup, nullptr);
        // Waits for opened and not merely visible, so that the closing key doesn't arrive while
        // the menu is still opening.
        ASSERT_TRUE(waitUntil([&] { return popup->property("opened").toBool(); }));
        // Without this the last check would prove little: a focus that never left the button would
        // pass it as well.
        EXPECT_NE(window->activeFocusItem(), menu) << "the open menu holds the focus";
        // Sent to the window, which passes it to whatever holds the focus, as a real key press
        // would go.
        QTest::keyClick(window, closer);
        ASSERT_TRUE(waitUntil([&] { return !popup->property("visible").toBool(); }));
        // Polled on its own after the menu has gone, since the focus may come back a little later
        // than the popup disappears.
        ASSERT_TRUE(waitUntil([&] { return window->activeFocusItem() == menu; }));
    }
}
