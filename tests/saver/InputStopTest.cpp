// The full-screen saver's end on input: which events end it, the pointer's slack, and one signal only.
#include "saver/program/InputStop.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QWheelEvent>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace tarnwick;

namespace {

// Sends made-up input events to windows that an InputStop watches and checks whether, and with
// which reason, it signals the end. Small builders make one event each, and a table lists
// sequences of them with the expected reason. A QSignalSpy attached before the first event records
// the signals. The pointer needs a history, since its first position is the origin that later ones
// are measured from, so its rows hold several moves in order. A second test spreads the events
// over two windows that share one InputStop.
std::unique_ptr<QEvent> move(QPointF global) {
    return std::make_unique<QMouseEvent>(QEvent::MouseMove, global, global, global, Qt::NoButton, Qt::NoButton,
                                         Qt::NoModifier);
}

std::unique_ptr<QEvent> click() {
    const QPointF at(40, 40);
    return std::make_unique<QMouseEvent>(QEvent::MouseButtonPress, at, at, at, Qt::LeftButton, Qt::LeftButton,
                                         Qt::NoModifier);
}

std::unique_ptr<QEvent> key(int code) {
    return std::make_unique<QKeyEvent>(QEvent::KeyPress, code, Qt::NoModifier);
}

std::unique_ptr<QEvent> wheel() {
    const QPointF at(40, 40);
    return std::make_unique<QWheelEvent>(at, at, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                                         Qt::NoScrollPhase, false);
}

TEST(InputStop, AnyKeyClickWheelOrAPointerMovedPastTheSlackEndsTheShowing) {
    using Make = std::function<std::unique_ptr<QEvent>()>;
    struct Case {
        const char *name;
        // Builders rather than events, so that each event is made just before it is sent and freed
        // right after.
        std::vector<Make> events;
        QString ended; // empty: still showing
    };
    const qreal slack = InputStop::slack;
    const Case cases[] = {
        {"Escape", {[] { return key(Qt::Key_Escape); }}, QStringLiteral("key")},
        {"a letter", {[] { return key(Qt::Key_A); }}, QStringLiteral("key")},
        {"a click", {click}, QStringLiteral("click")},
        {"the wheel", {wheel}, QStringLiteral("wheel")},
        // The first move only tells where the pointer is, however far from the window's corner.
        {"the first move",
         {[] {
             return move({700, 400});
         }},
         QString()},
        {"within the slack",
         {[] {
              return move({700, 400});
          },
          [=] {
              // Exactly the slack away still counts as within it; the limit itself does not end
              // the showing.
              return move({700 + slack, 400});
          },
          [=] {
              // This point is the slack away from the first position but about 1.41 times the
              // slack from the previous one, so the row fails if the origin follows the pointer.
              return move({700, 400 - slack});
          }},
         QString()},
        {"past the slack",
         {[] {
              return move({700, 400});
          },
          [=] {
              // Neither axis passes the slack alone, but together they do: the straight distance
              // is about 1.13 times the slack.
              return move({700 + slack * 0.8, 400 + slack * 0.8});
          }},
         QStringLiteral("pointer")},
        {"far",
         {[] {
              return move({700, 400});
          },
          [] {
              return move({10, 10});
          }},
         QStringLiteral("pointer")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWindow window;
        window.resize(800, 500);
        InputStop stop;
        stop.watch(&window);
        QSignalSpy ended(&stop, &InputStop::inputArrived);
        for (const Make &make : c.events) {
            const std::unique_ptr<QEvent> event = make();
            // sendEvent delivers before it returns and does not take ownership, so the spy is up
            // to date after the loop.
            QCoreApplication::sendEvent(&window, event.get());
        }
        if (c.ended.isEmpty()) {
            EXPECT_EQ(ended.count(), 0);
            EXPECT_FALSE(stop.stopped());
        } else {
            // An assertion that stops the test, because first() on an empty spy would be invalid.
            ASSERT_EQ(ended.count(), 1);
            EXPECT_EQ(ended.first().first().toString(), c.ended);
            EXPECT_TRUE(stop.stopped());
        }
    }
}

TEST(InputStop, EndsOnceHoweverMuchInputFollowsAndOnAnyOfItsWindows) {
    QWindow left;
    QWindow right;
    InputStop stop;
    stop.watch(&left);
    stop.watch(&right);
    QSignalSpy ended(&stop, &InputStop::inputArrived);
    // The pointer seen on one screen's window, then moved far on the other's.
    QCoreApplication::sendEvent(&left, move({100, 100}).get());
    // Half the slack from the point seen on the left window, so the showing goes on.
    QCoreApplication::sendEvent(&right, move({100 + InputStop::slack / 2, 100}).get());
    EXPECT_EQ(ended.count(), 0);
    QCoreApplication::sendEvent(&right, move({1900, 100}).get());
    // The key and the click have reasons of their own; the one recorded signal must still carry
    // the pointer's.
    QCoreApplication::sendEvent(&left, key(Qt::Key_Escape).get());
    QCoreApplication::sendEvent(&right, click().get());
    ASSERT_EQ(ended.count(), 1);
    EXPECT_EQ(ended.first().first().toString(), QStringLiteral("pointer"));
}

} // namespace
