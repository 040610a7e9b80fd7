// What the kit's pieces tell a screen reader: body text and a page's explanation are read out, a scroll bar is
// named by what it scrolls, a disabled press leaves the tree (Qt 6.4 passes on no disabled state), a press that
// picks one of several carries its selection as a checked choice, a menu is named by its button's label, and a
// link's arrow is not spoken.
#include "AccessibleTree.h"
#include "LanternTestSupport.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>

#include <utility>

using namespace tarnwick::test;

namespace {

QQuickItem *show(QmlTestEngine &qml, const QByteArray &body, QSize size = QSize(480, 320)) {
    auto *item = qobject_cast<QQuickItem *>(
        qml.createFromText(QByteArray("import Tarnwick.Kit\nimport QtQuick\nimport QtQuick.Layouts\n") + body));
    if (item == nullptr) {
        ADD_FAILURE() << "not an item: " << body.constData();
        return nullptr;
    }
    EXPECT_FALSE(qml.render(item, size).isNull());
    return item;
}

struct ExposedCase {
    const char *what;
    const char *qml;
    QAccessible::Role role;
    const char *name;
};

// Opens `popup` (a menu, a combo box's list) and gives the title of the item that stands for it in the tree, which
// a screen reader names it by; empty when it does not open.
QString openedPopupTitle(QObject *popup) {
    if (popup == nullptr) {
        return {};
    }
    QMetaObject::invokeMethod(popup, "open");
    if (!waitUntil([&] { return popup->property("opened").toBool(); })) {
        return {};
    }
    auto *content = popup->property("contentItem").value<QQuickItem *>();
    return content != nullptr && content->parentItem() != nullptr ? content->parentItem()->property("title").toString()
                                                                  : QString();
}

// The showing objects under `window` that have no name.
QStringList unnamedShowing(QQuickWindow *window) {
    QStringList unnamed;
    for (QAccessibleInterface *face : showingAccessibles(window)) {
        if (face->text(QAccessible::Name).isEmpty()) {
            unnamed << QStringLiteral("an object of role %1").arg(face->role());
        }
    }
    return unnamed;
}

} // namespace

TEST(KitAccessibility, BodyTextAndExplanationsAreReadOut) {
    const ExposedCase cases[] = {
        {"body text", R"(LanternText { text: "Not on this system yet." })", QAccessible::StaticText,
         "Not on this system yet."},
        {"page explanation", R"(LanternPageTitle { width: 400; title: "Disk"; about: "What takes room." })",
         QAccessible::StaticText, "What takes room."},
        {"page heading", R"(LanternPageTitle { width: 400; title: "Disk"; about: "What takes room." })",
         QAccessible::Heading, "Disk"},
        {"section link without its arrow",
         R"(LanternSectionHeader { width: 400; title: "Recent"; link: "See all"; open: () => {} })", QAccessible::Link,
         "See all"},
        {"scroll bar, by what it scrolls", R"(import QtQuick.Controls
            Flickable { width: 200; height: 100; contentHeight: 400
                ScrollBar.vertical: LanternScrollBar { name: "Scroll the list"; policy: ScrollBar.AlwaysOn } })",
         QAccessible::ScrollBar, "Scroll the list"},
    };
    for (const ExposedCase &c : cases) {
        SCOPED_TRACE(c.what);
        QmlTestEngine qml;
        QQuickItem *root = show(qml, c.qml);
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(showingNames(root->window(), c.role), QStringList(QString::fromUtf8(c.name)));
    }

    // An empty explanation or body text says nothing at all.
    const std::pair<const char *, QStringList> empties[] = {
        {R"(LanternPageTitle { width: 400; title: "Disk" })", {}},
        {R"(Column { LanternText { text: "" } LanternText { text: "Shown." } })", {QStringLiteral("Shown.")}},
    };
    for (const auto &[body, read] : empties) {
        SCOPED_TRACE(body);
        QmlTestEngine qml;
        QQuickItem *root = show(qml, body);
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(showingNames(root->window(), QAccessible::StaticText), read);
    }
}

TEST(KitAccessibility, ADisabledPressLeavesTheTreeAndComesBackWhenEnabled) {
    const char *const controls[] = {
        R"(LanternPress { objectName: "control"; Accessible.name: "Earlier"; Rectangle { implicitWidth: 40; implicitHeight: 20 } })",
        R"(LanternButton { objectName: "control"; title: "Earlier" })",
        R"(RowAction { objectName: "control"; title: "Earlier" })",
    };
    for (const char *control : controls) {
        SCOPED_TRACE(control);
        QmlTestEngine qml;
        QQuickItem *root = show(qml, QByteArray("Item { ") + control + " }");
        ASSERT_NE(root, nullptr);
        QQuickItem *item = part(root, "control");
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(inAccessibleTree(item));
        EXPECT_NE(showingNamed(root->window(), QStringLiteral("Earlier")), nullptr);

        item->setEnabled(false);
        EXPECT_FALSE(inAccessibleTree(item));
        EXPECT_TRUE(showingDisabled(root->window()).isEmpty())
            << showingDisabled(root->window()).join(", ").toStdString();

        // Disabled from above, as a page that is not current is.
        item->setEnabled(true);
        root->setEnabled(false);
        EXPECT_FALSE(inAccessibleTree(item));
        root->setEnabled(true);
        EXPECT_TRUE(inAccessibleTree(item));
    }
}

TEST(KitAccessibility, APressThatPicksOneOfSeveralIsACheckedChoice) {
    struct Case {
        const char *what;
        const char *qml;
        QAccessible::Role role;
    };
    const Case cases[] = {
        {"tiles", R"(Row { Repeater { model: ["Forest", "Harbour"]
            LanternPress { required property string modelData; required property int index
                chosen: index === 0; Accessible.name: modelData
                Rectangle { implicitWidth: 40; implicitHeight: 20 } } } })",
         QAccessible::RadioButton},
        {"tabs", R"(Row { Repeater { model: ["Forest", "Harbour"]
            LanternPress { required property string modelData; required property int index
                chosen: index === 0; Accessible.role: Accessible.PageTab; Accessible.name: modelData
                Rectangle { implicitWidth: 40; implicitHeight: 20 } } } })",
         QAccessible::PageTab},
        {"switch", R"(LanternSwitch { options: [{ value: 1, label: "Forest" }, { value: 2, label: "Harbour" }]
            selection: 1 })",
         QAccessible::RadioButton},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QmlTestEngine qml;
        QQuickItem *root = show(qml, c.qml);
        ASSERT_NE(root, nullptr);
        QAccessibleInterface *first = showingNamed(root->window(), QStringLiteral("Forest"));
        QAccessibleInterface *second = showingNamed(root->window(), QStringLiteral("Harbour"));
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(first->role(), c.role);
        EXPECT_EQ(second->role(), c.role);
        EXPECT_TRUE(first->state().checkable && first->state().checked && first->state().selected);
        EXPECT_TRUE(second->state().checkable);
        EXPECT_FALSE(second->state().checked || second->state().selected);
    }

    // A plain press stays a plain button, with nothing to check.
    QmlTestEngine qml;
    QQuickItem *root = show(qml, R"(LanternButton { title: "Start" })");
    ASSERT_NE(root, nullptr);
    QAccessibleInterface *plain = showingNamed(root->window(), QStringLiteral("Start"));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->role(), QAccessible::Button);
    EXPECT_FALSE(plain->state().checkable || plain->state().checked);
}

// A card is one button named by its title; its caption, which may be all the explanation its page has, is read
// as the button's description. A card without a caption says what pressing it does.
TEST(KitAccessibility, ACardIsNamedByItsTitleAndDescribedByItsCaption) {
    struct Case {
        const char *qml;
        const char *description;
    };
    const Case cases[] = {
        {R"(LanternCard { width: 300; title: "No crew yet"; caption: "Hire someone first." })", "Hire someone first."},
        {R"(LanternCard { width: 300; title: "No crew yet" })", "Opens its page"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.qml);
        QmlTestEngine qml;
        QQuickItem *root = show(qml, c.qml);
        ASSERT_NE(root, nullptr);
        QAccessibleInterface *card = showingNamed(root->window(), QStringLiteral("No crew yet"));
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->role(), QAccessible::Button);
        EXPECT_EQ(card->text(QAccessible::Description), QString::fromUtf8(c.description));
    }
}

// A menu is named by its button's label, on the item that stands for it in the tree (a popup takes no Accessible of
// its own), and holds nothing unnamed beside its entries: its scroll indicator stays out of the tree.
TEST(KitAccessibility, AMenuIsNamedByItsButtonsLabelAndHoldsOnlyItsEntries) {
    QmlTestEngine qml;
    QQuickItem *root = show(qml, R"(import QtQuick.Controls.Basic
        Item {
            property alias menu: menu
            LanternMenu {
                id: menu
                name: "Days without use"
                MenuItem { text: "After 7 days"; Accessible.name: text }
                MenuItem { text: "After 30 days"; Accessible.name: text }
            }
        })");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(openedPopupTitle(root->property("menu").value<QObject *>()), QStringLiteral("Days without use"));
    EXPECT_EQ(showingNames(root->window(), QAccessible::MenuItem),
              (QStringList{QStringLiteral("After 7 days"), QStringLiteral("After 30 days")}));
    EXPECT_EQ(unnamedShowing(root->window()), QStringList());
}

// A combo box's open list is named by the box's label, and so is its scroll bar: nothing unnamed beside its entries.
// So it stays after a document that imported the Basic style first, which once made every later combo box a Basic
// one, with a list that has no scroll bar (run alone, that document is the process's first import of a style).
TEST(KitAccessibility, AComboBoxsListIsNamedByItsLabel) {
    {
        QmlTestEngine basic;
        ASSERT_NE(show(basic, R"(import QtQuick.Controls.Basic
            Item { Button { text: "Basic" } })"),
                  nullptr);
    }
    QmlTestEngine qml;
    QQuickItem *root = show(qml, R"(LanternComboBox {
            name: "Thinks with"
            model: ["Opus", "Sonnet", "Haiku", "The session's model", "One", "Two", "Three", "Four", "Five", "Six",
                    "Seven", "Eight", "Nine", "Ten", "Eleven", "Twelve"]
            Accessible.name: name + ", " + displayText
        })", QSize(480, 200));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(openedPopupTitle(root->property("popup").value<QObject *>()), QStringLiteral("Thinks with"));
    EXPECT_EQ(showingNames(root->window(), QAccessible::ScrollBar), QStringList{QStringLiteral("Thinks with")});
    EXPECT_EQ(unnamedShowing(root->window()), QStringList());
}
