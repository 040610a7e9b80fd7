// A window's QML view goes before the window itself, whatever the view holds: pages kept hidden with controls and
// dialogs inside, and popups open in the overlay.
#include "ViewWindow.h"

#include "QmlTestEngine.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QCoreApplication>
#include <QPointer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QStringList>
#include <QTest>

using tarnwick::ViewWindow;
using tarnwick::test::QmlTestEngine;

namespace {

// A page shown once and then kept hidden, as a settings tab is: a dialog anchored to the overlay inside it, with
// its buttons, and a control; beside it a shown page with a popup left open.
const QByteArray viewWithHiddenPage = R"(
    import QtQuick
    import QtQuick.Controls
    Item {
        property alias openPopup: shownPopup
        Item {
            objectName: "keptPage"
            anchors.fill: parent
            visible: false
            Column {
                Button { text: "Install" }
                Switch { text: "Send details" }
            }
            Dialog {
                modal: true
                title: "Install the plug-in?"
                standardButtons: Dialog.Ok | Dialog.Cancel
                anchors.centerIn: Overlay.overlay
                Label { text: "It goes in the tool's own folder." }
            }
        }
        Item {
            objectName: "shownPage"
            anchors.fill: parent
            Popup {
                id: shownPopup
                parent: Overlay.overlay
                width: 120
                height: 80
                Button { text: "Done" }
            }
        }
    }
)";

class ViewWindowTest : public ::testing::Test {
protected:
    // The view, made from `qml` on the test's engine; the window is given it.
    QQuickItem *makeView(const QByteArray &qml) {
        QQmlComponent component(&engine.engine());
        component.setData(qml, QUrl(QStringLiteral("qrc:/ViewWindowTest.qml")));
        QObject *object = component.create();
        EXPECT_NE(object, nullptr) << component.errorString().toStdString();
        return qobject_cast<QQuickItem *>(object);
    }

    static void showAndOpen(ViewWindow &window) {
        window.resize(400, 300);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        auto *popup = window.view()->property("openPopup").value<QObject *>();
        ASSERT_NE(popup, nullptr);
        QMetaObject::invokeMethod(popup, "open");
        ASSERT_TRUE(QTest::qWaitFor([popup] { return popup->property("opened").toBool(); }));
    }

    QmlTestEngine engine;
};

} // namespace

TEST_F(ViewWindowTest, TheViewGoesWhileItsWindowStandsHoweverTheWindowGoes) {
    // A screen reader's interfaces exist for every item, as when one is running.
    QAccessible::setActive(true);
    for (const char *how : {"deleted later", "deleted now"}) {
        SCOPED_TRACE(how);
        auto *window = new ViewWindow;
        window->setView(makeView(viewWithHiddenPage));
        ASSERT_NE(window->view(), nullptr);
        showAndOpen(*window);
        if (HasFatalFailure()) {
            return;
        }
        // Shown once, then kept hidden.
        QQuickItem *kept = window->view()->findChild<QQuickItem *>(QStringLiteral("keptPage"));
        ASSERT_NE(kept, nullptr);
        kept->setVisible(true);
        QCoreApplication::processEvents();
        kept->setVisible(false);

        QStringList order;
        bool windowWhole = false;
        QObject::connect(window->view(), &QObject::destroyed, [&] {
            // A window already said destroyed is not looked into.
            windowWhole =
                order.isEmpty() && window->contentItem() != nullptr && window->contentItem()->window() == window;
            order << QStringLiteral("view");
        });
        QObject::connect(window, &QObject::destroyed, [&] { order << QStringLiteral("window"); });
        if (QByteArray(how) == "deleted later") {
            window->deleteLater();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        } else {
            delete window;
        }
        EXPECT_EQ(order, (QStringList{QStringLiteral("view"), QStringLiteral("window")}));
        EXPECT_TRUE(windowWhole) << "the view went after its window's root item";
    }
    QAccessible::setActive(false);
}

TEST_F(ViewWindowTest, ADroppedViewGoesAtOnceAndTheWindowTakesTheNext) {
    ViewWindow window;
    window.setView(makeView(viewWithHiddenPage));
    showAndOpen(window);
    if (HasFatalFailure()) {
        return;
    }
    const QPointer<QQuickItem> first = window.view();
    window.dropView();
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(window.view(), nullptr);
    EXPECT_TRUE(window.contentItem()->childItems().size() <= 1) << "only the overlay is left";

    // Setting a view drops the one before it; the new one fills the window and follows its size.
    window.setView(makeView(viewWithHiddenPage));
    const QPointer<QQuickItem> second = window.view();
    window.setView(makeView(viewWithHiddenPage));
    EXPECT_TRUE(second.isNull());
    ASSERT_NE(window.view(), nullptr);
    EXPECT_EQ(window.view()->parentItem(), window.contentItem());
    EXPECT_EQ(window.view()->size(), window.contentItem()->size());
    window.resize(500, 360);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.view()->width() == window.contentItem()->width(); }));
    EXPECT_EQ(window.view()->height(), window.contentItem()->height());
}
