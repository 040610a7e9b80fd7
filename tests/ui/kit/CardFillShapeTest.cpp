// A card's fills while cards come and go: a fill lets go of a card being destroyed without touching the tree
// that goes with it, finds the card it is moved into afterwards, and pages of nested cards and fills go cleanly
// however they are torn down (the address sanitizer watches every case).
#include "ui/kit/LanternCardShape.h"

#include "QmlTestEngine.h"
#include "RunTask.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

#include <memory>

using tarnwick::CardFillShape;
using tarnwick::test::QmlTestEngine;
using tarnwick::test::waitUntil;

namespace {

// An item made from QML text on the test's engine and owned by the test, which may destroy it.
QQuickItem *made(QmlTestEngine &qml, const QByteArray &text) {
    QQmlComponent component(&qml.engine());
    component.setData(text, QUrl(QStringLiteral("qrc:/test/Owned.qml")));
    QObject *object = component.create();
    EXPECT_NE(object, nullptr) << component.errorString().toStdString();
    return qobject_cast<QQuickItem *>(object);
}

CardFillShape *shapeOf(QObject *fill) {
    return fill->findChild<CardFillShape *>();
}

// Shows `item` in a window of its own.
std::unique_ptr<QQuickWindow> shown(QQuickItem *item) {
    auto window = std::make_unique<QQuickWindow>();
    window->resize(640, 480);
    item->setParentItem(window->contentItem());
    window->show();
    EXPECT_TRUE(waitUntil([&] { return window->isExposed(); }));
    return window;
}

// A page of cards as the app's pages hold them: rows with fills in a card, a card inside a card, and a list
// whose rows come and go.
const QByteArray page = R"(
    import Tarnwick.Kit
    import QtQuick
    Item {
        width: 600; height: 400
        Column {
            spacing: 8
            CardBackground {
                width: 300
                Column {
                    width: 300
                    Repeater {
                        model: 4
                        Item {
                            width: 300; height: 30
                            CardFill { anchors.fill: parent; color: "#40ff0000" }
                        }
                    }
                    CardBackground {
                        radius: 10
                        width: 280
                        Item {
                            width: 280; height: 40
                            CardFill { anchors.fill: parent; color: "#4000ff00" }
                        }
                    }
                }
            }
            Loader {
                sourceComponent: CardBackground {
                    width: 200
                    ListView {
                        width: 200; height: 90
                        model: 6
                        delegate: Item {
                            width: 200; height: 30
                            CardFill { anchors.fill: parent; color: "#400000ff" }
                        }
                    }
                }
            }
        }
    }
)";

} // namespace

TEST(CardFillShape, LetsGoOfACardBeingDestroyedAndFindsTheNextOneAfterwards) {
    QmlTestEngine qml;
    auto *root = qobject_cast<QQuickItem *>(qml.createFromText(R"(
        import Tarnwick.Kit
        import QtQuick
        Item {
            width: 400; height: 200
            property alias later: later
            CardBackground { id: later; x: 220; width: 160; height: 120; radius: 10 }
        }
    )"));
    ASSERT_NE(root, nullptr);
    auto *going = made(qml, QByteArray(R"(
        import Tarnwick.Kit
        import QtQuick
        CardBackground { width: 200; height: 100; radius: 14; Item { objectName: "holder"; y: 20; width: 200; height: 30 } }
    )"));
    ASSERT_NE(going, nullptr);
    going->setParentItem(root);
    // The fill is owned elsewhere and only drawn inside the card, so it outlives the card.
    auto *fill = qobject_cast<QQuickItem *>(qml.createFromText(R"(
        import Tarnwick.Kit
        import QtQuick
        CardFill { width: 200; height: 30; color: "red" }
    )"));
    ASSERT_NE(fill, nullptr);
    auto *holder = going->findChild<QQuickItem *>(QStringLiteral("holder"));
    ASSERT_NE(holder, nullptr);
    fill->setParentItem(holder);
    CardFillShape *shape = shapeOf(fill);
    ASSERT_NE(shape, nullptr);
    const auto window = shown(root);
    ASSERT_TRUE(shape->inCard());
    EXPECT_EQ(shape->cardRect(), QRectF(0, -20, 200, 100));
    EXPECT_DOUBLE_EQ(shape->radius(), 14.0);

    // While the card goes, the fill reports nothing: its bindings would run on items half gone.
    QSignalSpy changes(shape, &CardFillShape::shapeChanged);
    delete going;
    EXPECT_EQ(changes.count(), 0);
    ASSERT_TRUE(waitUntil([&] { return changes.count() > 0; }));
    EXPECT_FALSE(shape->inCard());
    EXPECT_EQ(shape->cardRect(), QRectF());
    EXPECT_DOUBLE_EQ(shape->radius(), 0.0);

    // Put into another card, it takes that one's shape.
    auto *later = root->property("later").value<QQuickItem *>();
    ASSERT_NE(later, nullptr);
    fill->setParentItem(later);
    EXPECT_TRUE(shape->inCard());
    EXPECT_EQ(shape->cardRect(), QRectF(0, 0, 160, 120));
    EXPECT_DOUBLE_EQ(shape->radius(), 10.0);
}

TEST(CardFillShape, PagesOfNestedCardsAndFillsGoCleanlyHoweverTheyAreTornDown) {
    enum class Teardown { deferredDelete, directDelete, windowGoes, hiddenThenDeferred };
    const struct {
        const char *name;
        Teardown teardown;
    } cases[] = {
        {"a page switch's deferred delete", Teardown::deferredDelete},
        {"deleted at once", Teardown::directDelete},
        {"its window destroyed", Teardown::windowGoes},
        {"hidden, then a deferred delete", Teardown::hiddenThenDeferred},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QmlTestEngine qml;
        QPointer<QQuickItem> item = made(qml, page);
        ASSERT_NE(item, nullptr);
        auto window = shown(item);
        const QList<CardFillShape *> shapes = item->findChildren<CardFillShape *>();
        ASSERT_FALSE(shapes.isEmpty());
        for (const CardFillShape *shape : shapes) {
            EXPECT_TRUE(shape->inCard());
        }
        switch (c.teardown) {
        case Teardown::deferredDelete:
            item->deleteLater();
            break;
        case Teardown::directDelete:
            delete item.data();
            break;
        case Teardown::windowGoes:
            item->setParent(window.get());
            window.reset();
            break;
        case Teardown::hiddenThenDeferred:
            item->setVisible(false);
            item->deleteLater();
            break;
        }
        EXPECT_TRUE(waitUntil([&] { return item.isNull(); }));
        // Queued looks of fills that went with their cards are dropped with them.
        QCoreApplication::processEvents();
    }
}
