#pragma once

#include "ui/kit/ActivationWait.h"

#include <QMenu>
#include <QMetaObject>
#include <QPalette>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace tarnwick {

// A transparent area that opens a menu just below itself when clicked and reports the chosen entry.
// `items` is a list of maps {title: string, action: string}; an entry with an empty action is a separator, and
// one with `section: true` is a title over the entries after it.
// chosen(action) is emitted after the menu has closed.
//
// A click with the left button on a window that is active opens the menu at once, its top left corner 4 px
// below the area's bottom left corner. On a window that is not active (the popover can be on screen while
// another application has the focus) the area asks for the window to be activated first and opens the menu as
// soon as it is, or a quarter of a second after the click, whichever comes first, once per click; not at all
// when the window is no longer visible by then. The menu always shows the items as they are when it opens.
class PopUpMenuArea : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList items READ items WRITE setItems NOTIFY itemsChanged)
public:
    // How far below the area the menu opens.
    static constexpr qreal menuOffset = 4;

    struct Item {
        QString title;
        // Empty: a separator (or a section title).
        QString action;
        bool section = false;
        bool operator==(const Item &) const = default;
    };

    explicit PopUpMenuArea(QQuickItem *parent = nullptr);
    ~PopUpMenuArea() override;

    QVariantList items() const { return items_; }
    void setItems(const QVariantList &items);
    // The items as the menu shows them: a map with a true "section" is a section title, one without a string
    // "action" (or with an empty one) a separator; a missing title is empty.
    std::vector<Item> menuItems() const;

    // Opens the menu as a click on the area does (or closes it while it is open): from the keyboard or
    // assistive technology.
    Q_INVOKABLE void popUp();

    // Where the menu's top left corner goes, in global coordinates.
    QPointF menuPoint() const;
    // The menu's colours in the light or dark appearance: the kit's, as the app's own views have them.
    static QPalette menuPalette(bool dark);
    // The wait for activation (its fallback time can be set).
    ActivationWait &activationWait() { return wait_; }

signals:
    void itemsChanged();
    void chosen(const QString &action);
    // The menu is about to be built: a handler may still change `items` (entries that depend on the moment).
    void aboutToPopUp();
    // A menu opened (once per click that opens one).
    void menuOpened();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void itemChange(ItemChange change, const ItemChangeData &data) override;

private:
    void watchWindow(QQuickWindow *window);
    void openMenuWhenDue();
    void popUpMenu();

    QVariantList items_;
    ActivationWait wait_;
    // A wait ended and its menu opens on the next turn, unless a click has opened one meanwhile.
    bool openDue_ = false;
    // The menu while it is open: one at a time.
    QPointer<QMenu> menu_;
    QMetaObject::Connection activeConnection_;
};

} // namespace tarnwick
