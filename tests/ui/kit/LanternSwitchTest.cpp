// The kit's segmented switch offscreen: which option carries the knob, that a click always calls `choose` (also on
// the selected option), the knob's slide and its jump under reduced motion, one option, long labels, keys and the
// accessible names; and its rules in C++.
#include "LanternTestSupport.h"

#include "ui/kit/LanternPalette.h"
#include "ui/kit/LanternSwitchModel.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QColor>
#include <QQuickItem>
#include <QTest>

#include <cmath>

using tarnwick::LanternPalette;
using tarnwick::LanternSwitchModel;
using namespace tarnwick::test;

namespace {

// Builds in C++ the list that QML passes as `options`: one map for each option, with the keys
// `value` and `label`. Both texts are stored as strings, so a selection compared with them should
// be a string too.
QVariantList optionsOf(std::initializer_list<std::pair<const char *, const char *>> options) {
    QVariantList list;
    for (const auto &[value, label] : options) {
        list.append(QVariantMap{{QStringLiteral("value"), QString::fromUtf8(value)},
                                {QStringLiteral("label"), QString::fromUtf8(label)}});
    }
    return list;
}

// Collects the options below `root` depth first, in the order of childItems(), so index 0 is the
// first option. It walks the visual tree because items made by a Repeater are not found among the
// object children. `root` itself is not tested.
QList<QQuickItem *> optionItems(QQuickItem *root) {
    QList<QQuickItem *> found;
    for (QQuickItem *child : root->childItems()) {
        if (child->objectName() == QLatin1String("lanternSwitchOption")) {
            found.append(child);
        }
        found.append(optionItems(child));
    }
    return found;
}

// The middle of the item in scene coordinates, which are the window coordinates that
// QTest::mouseClick expects.
QPoint centreOf(QQuickItem *item) {
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// `choose` only records the value and leaves `selection` alone, so a test can tell a reported
// choice from a change of state. `parent` in the handler is the outer Item, whose `chosen` list
// the tests read back.
const QByteArray switchQml = R"(
import Tarnwick.Kit
import QtQuick
Item {
    width: 400; height: 60
    property var chosen: []
    property alias control: control
    LanternSwitch {
        id: control
        objectName: "control"
        x: 10; y: 10
        options: [{ value: "today", label: "Today" }, { value: "week", label: "This week" }]
        selection: "today"
        choose: value => parent.chosen.push(value)
    }
})";

} // namespace

TEST(LanternSwitchRules, TheSelectedIndexAndTheSpring) {
    const QVariantList options = optionsOf({{"a", "A"}, {"b", "B"}});
    // A value found in no option, an invalid variant and an empty list all give -1, the index for
    // no selection.
    EXPECT_EQ(LanternSwitchModel::selectedIndex(options, QStringLiteral("b")), 1);
    EXPECT_EQ(LanternSwitchModel::selectedIndex(options, QStringLiteral("z")), -1);
    EXPECT_EQ(LanternSwitchModel::selectedIndex(options, QVariant()), -1);
    EXPECT_EQ(LanternSwitchModel::selectedIndex({}, QStringLiteral("a")), -1);
    // Response 0.28 s: an angular frequency of 2 pi / 0.28 per second, over SpringAnimation's 16 ms steps.
    const LanternSwitchModel::Spring spring = LanternSwitchModel::springFor(0.28, 0.9);
    const double omega = 2 * M_PI / 0.28;
    // With omega about 22.44, the spring is 503.55 * 0.016 = 8.06 and the damping 2 * 0.9 * 22.44
    // * 0.016 = 0.646.
    EXPECT_NEAR(spring.spring, omega * omega * 0.016, 1e-9);
    EXPECT_NEAR(spring.damping, 2 * 0.9 * omega * 0.016, 1e-9);
}

TEST(LanternSwitchView, TheKnobFollowsTheSelectionAndClicksAlwaysChoose) {
    QmlTestEngine qml;
    auto *root = qobject_cast<QQuickItem *>(qml.createFromText(switchQml));
    ASSERT_NE(root, nullptr);
    // Rendering comes before the clicks, since they are sent to the window that root->window()
    // returns.
    qml.render(root, QSize(400, 60));
    QQuickItem *control = part(root, "control");
    QQuickItem *knob = part(control, "lanternSwitchKnob");
    const QList<QQuickItem *> options = optionItems(control);
    // ASSERT, because the lines below index both options.
    ASSERT_EQ(options.size(), 2);
    EXPECT_DOUBLE_EQ(control->height(), 24);
    EXPECT_TRUE(knob->isVisible());
    EXPECT_DOUBLE_EQ(knob->width(), options[0]->width());
    // The expected colours are the light ones; the test sets no AppearanceScope and relies on the
    // light appearance being in force.
    EXPECT_EQ(part(options[0], "lanternSwitchLabel")->property("color").value<QColor>(),
              LanternPalette::ink.resolve(false));
    EXPECT_EQ(part(options[1], "lanternSwitchLabel")->property("color").value<QColor>(),
              LanternPalette::secondaryText.resolve(false));

    // The selected option's click calls choose again; the switch changes nothing by itself.
    QTest::mouseClick(root->window(), Qt::LeftButton, Qt::NoModifier, centreOf(options[0]));
    // Clicking "week" reports it, yet the index below stays 0, because the owner of the switch is
    // the one who sets `selection`.
    QTest::mouseClick(root->window(), Qt::LeftButton, Qt::NoModifier, centreOf(options[1]));
    EXPECT_EQ(root->property("chosen").toStringList(), (QStringList{QStringLiteral("today"), QStringLiteral("week")}));
    EXPECT_EQ(control->property("selectedIndex").toInt(), 0);

    // Keys and accessibility: each option is a radio button named by its label, the selected one checked.
    options[1]->forceActiveFocus();
    QTest::keyClick(root->window(), Qt::Key_Space);
    // Space on the focused option is the third recorded choice, after the two clicks.
    EXPECT_EQ(root->property("chosen").toStringList().size(), 3);
    QAccessibleInterface *first = QAccessible::queryAccessibleInterface(options[0]);
    QAccessibleInterface *second = QAccessible::queryAccessibleInterface(options[1]);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->text(QAccessible::Name), QStringLiteral("Today"));
    EXPECT_EQ(first->role(), QAccessible::RadioButton);
    EXPECT_EQ(second->role(), QAccessible::RadioButton);
    EXPECT_TRUE(first->state().checkable && first->state().checked && first->state().selected);
    EXPECT_TRUE(second->state().checkable);
    // Although "week" was clicked and chosen with the keyboard, it is not checked: the state
    // follows `selection`, not the last choice.
    EXPECT_FALSE(second->state().checked || second->state().selected);

    // A selection that matches nothing: no knob, every label secondary.
    control->setProperty("selection", QStringLiteral("month"));
    // The visibility is a binding on the selection, so it has changed by the time setProperty
    // returns.
    EXPECT_FALSE(knob->isVisible());
    EXPECT_EQ(part(options[0], "lanternSwitchLabel")->property("color").value<QColor>(),
              LanternPalette::secondaryText.resolve(false));
}

// Runs the same change of selection twice and looks at the knob straight afterwards. With motion
// it must still be short of its target and arrive later; with reduced motion it must already be
// there.
TEST(LanternSwitchView, TheKnobSlidesOrJumpsUnderReducedMotion) {
    for (const bool reduce : {false, true}) {
        SCOPED_TRACE(reduce ? "reduced motion" : "motion");
        // Declared before the engine, so the switch is created under this setting and destroyed
        // before the old one comes back.
        ReduceMotionScope motion(reduce);
        QmlTestEngine qml;
        auto *root = qobject_cast<QQuickItem *>(qml.createFromText(switchQml));
        ASSERT_NE(root, nullptr);
        qml.render(root, QSize(400, 60));
        QQuickItem *control = part(root, "control");
        QQuickItem *knob = part(control, "lanternSwitchKnob");
        const QList<QQuickItem *> options = optionItems(control);
        // The target is in the control's coordinates, so comparing it with knob->x() needs the
        // knob's parent to start at the control's left edge.
        const double target = options[1]->mapToItem(control, QPointF(0, 0)).x();
        control->setProperty("selection", QStringLiteral("week"));
        if (reduce) {
            // No event loop runs between setting the selection and this check, so an animation of
            // even one frame would fail it.
            EXPECT_DOUBLE_EQ(knob->x(), target) << "at once";
            EXPECT_DOUBLE_EQ(knob->width(), options[1]->width());
        } else {
            EXPECT_LT(knob->x(), target) << "on its way";
            // A spring closes in on its target gradually, hence the 0.01 tolerance. Position and
            // width are awaited separately because they need not settle together.
            EXPECT_TRUE(waitUntil([&] { return std::abs(knob->x() - target) < 0.01; }, std::chrono::seconds(5)));
            EXPECT_TRUE(waitUntil([&] { return std::abs(knob->width() - options[1]->width()) < 0.01; },
                                  std::chrono::seconds(5)));
        }
    }
}

TEST(LanternSwitchView, OneOptionAndLongLabelsThatWidenIt) {
    // The option values are numbers here, so the visible knob also shows that a selection is
    // matched by number as well as by string.
    QmlTestEngine qml;
    auto *root = qobject_cast<QQuickItem *>(qml.createFromText(R"(
import Tarnwick.Kit
import QtQuick
Column {
    LanternSwitch { objectName: "one"; options: [{ value: 1, label: "Only" }]; selection: 1 }
    LanternSwitch {
        objectName: "long"
        options: [{ value: 1, label: "A label much longer than any switch needs" }, { value: 2, label: "B" }]
        selection: 2
    }
})"));
    ASSERT_NE(root, nullptr);
    qml.render(root, QSize(600, 80));
    QQuickItem *one = part(root, "one");
    ASSERT_EQ(optionItems(one).size(), 1);
    EXPECT_TRUE(part(one, "lanternSwitchKnob")->isVisible());
    // A single option still gets a knob, and it is as wide as the option.
    EXPECT_DOUBLE_EQ(part(one, "lanternSwitchKnob")->width(), optionItems(one)[0]->width());
    QQuickItem *longer = part(root, "long");
    QQuickItem *label = part(optionItems(longer)[0], "lanternSwitchLabel");
    // implicitWidth() is what the whole text needs. The option must leave at least 16 beyond it,
    // and the switch 4 more, so a long label widens the control instead of being cut.
    EXPECT_GE(optionItems(longer)[0]->width(), label->implicitWidth() + 16);
    EXPECT_GE(longer->width(), label->implicitWidth() + 16 + 4);
    EXPECT_EQ(label->property("truncated").toBool(), false);
}
