#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QList>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <functional>
#include <string>

namespace tarnwick::test {

// The tiles of a row that picks one (the presses whose `group` is `group`), in item order: the visible items below
// it that Tab could stop on and that name it as their group. A wrapper that passes its `group` on to its press is
// no tile itself.
inline QList<QQuickItem *> tilesOfGroup(QQuickItem *group) {
    QList<QQuickItem *> tiles;
    const std::function<void(QQuickItem *)> collect = [&](QQuickItem *item) {
        if (!item->isVisible()) {
            return;
        }
        if (item->activeFocusOnTab() && item->property("group").value<QQuickItem *>() == group) {
            tiles << item;
        }
        for (QQuickItem *child : item->childItems()) {
            collect(child);
        }
    };
    collect(group);
    return tiles;
}

// A row of tiles that picks one is one Tab stop, as a group of radio buttons is: Tab from the control before it
// comes in on the chosen tile, the arrow keys visit every tile and come round its ends while the choice stays, Tab
// leaves the row and Shift+Tab comes back in on the chosen tile, and once more leaves it for the control before.
// The row's window must be active (the keys go to it).
inline ::testing::AssertionResult isOneTabStop(QQuickItem *group) {
    if (group == nullptr || group->window() == nullptr) {
        return ::testing::AssertionFailure() << "no row in a window";
    }
    QQuickWindow *window = group->window();
    const QList<QQuickItem *> tiles = tilesOfGroup(group);
    if (tiles.size() < 2) {
        return ::testing::AssertionFailure() << "the row has " << tiles.size() << " tiles";
    }
    QList<QQuickItem *> chosen;
    for (QQuickItem *tile : tiles) {
        if (tile->property("chosen").toBool()) {
            chosen << tile;
        }
    }
    if (chosen.size() != 1) {
        return ::testing::AssertionFailure() << chosen.size() << " tiles are chosen, not one";
    }
    QQuickItem *const choice = chosen.first();
    QQuickItem *before = choice->nextItemInFocusChain(false);
    while (before != nullptr && tiles.contains(before) && before != choice) {
        before = before->nextItemInFocusChain(false);
    }
    if (before == nullptr || tiles.contains(before)) {
        return ::testing::AssertionFailure() << "no control comes before the row";
    }
    const auto name = [](const QQuickItem *item) {
        return item == nullptr ? std::string("nothing")
                               : (item->objectName().isEmpty() ? std::string(item->metaObject()->className())
                                                               : item->objectName().toStdString());
    };
    const auto key = [window](Qt::Key pressed, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(window, pressed, modifiers);
        QCoreApplication::processEvents();
        return window->activeFocusItem();
    };
    before->forceActiveFocus(Qt::TabFocusReason);
    if (QQuickItem *entered = key(Qt::Key_Tab); entered != choice) {
        return ::testing::AssertionFailure() << "Tab from " << name(before) << " comes in on " << name(entered)
                                             << ", not on the chosen tile";
    }
    QList<QQuickItem *> reached{choice};
    for (qsizetype step = 1; step < tiles.size(); ++step) {
        QQuickItem *next = key(Qt::Key_Right);
        if (!tiles.contains(next) || reached.contains(next)) {
            return ::testing::AssertionFailure() << "the right arrow " << step << " goes to " << name(next)
                                                 << ", not on to a tile not reached yet";
        }
        reached << next;
    }
    if (QQuickItem *round = key(Qt::Key_Right); round != choice) {
        return ::testing::AssertionFailure() << "round the row's end the right arrow goes to " << name(round);
    }
    if (QQuickItem *back = key(Qt::Key_Left); back != reached.last()) {
        return ::testing::AssertionFailure() << "the left arrow from the chosen tile goes to " << name(back)
                                             << ", not round to the last tile";
    }
    if (!choice->property("chosen").toBool()) {
        return ::testing::AssertionFailure() << "the arrows changed the choice";
    }
    if (QQuickItem *after = key(Qt::Key_Tab); after == nullptr || tiles.contains(after)) {
        return ::testing::AssertionFailure() << "Tab stays in the row, on " << name(after);
    }
    if (QQuickItem *again = key(Qt::Key_Backtab, Qt::ShiftModifier); again != choice) {
        return ::testing::AssertionFailure() << "Shift+Tab comes back on " << name(again) << ", not the chosen tile";
    }
    if (QQuickItem *left = key(Qt::Key_Backtab, Qt::ShiftModifier); left != before) {
        return ::testing::AssertionFailure() << "Shift+Tab from the row goes to " << name(left) << ", not to "
                                             << name(before) << " before it";
    }
    return ::testing::AssertionSuccess();
}

} // namespace tarnwick::test
