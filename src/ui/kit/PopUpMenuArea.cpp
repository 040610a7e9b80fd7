/*
 * Opens a menu below a QML item on a left click and reports the chosen entry's action string. A
 * press reaches popUp(), which closes a visible menu, opens one at once in an active window, or
 * else starts wait_ and requests activation. When wait_ is due, openMenuWhenDue() defers to the
 * next event loop turn, and popUpMenu() then builds the entries from items_. openDue_ marks that
 * deferred opening as still wanted.
 */
#include "ui/kit/PopUpMenuArea.h"

#include "platform/ClosureMenu.h"
#include "ui/kit/Appearance.h"
#include "ui/kit/Palette.h"

#include <QJSValue>
#include <QMouseEvent>
#include <QPointer>
#include <QQuickWindow>
#include <QTimer>
#include <QVariantMap>

namespace tarnwick {

PopUpMenuArea::PopUpMenuArea(QQuickItem *parent)
    : QQuickItem(parent) {
    setAcceptedMouseButtons(Qt::LeftButton);
    connect(&wait_, &ActivationWait::due, this, &PopUpMenuArea::openMenuWhenDue);
}

PopUpMenuArea::~PopUpMenuArea() = default;

void PopUpMenuArea::setItems(const QVariantList &items) {
    if (items_ == items) {
        return;
    }
    items_ = items;
    emit itemsChanged();
}

// Gives one Item for each element, in order. A missing or wrongly typed title or action becomes an
// empty string instead of dropping the element.
std::vector<PopUpMenuArea::Item> PopUpMenuArea::menuItems() const {
    std::vector<Item> list;
    list.reserve(static_cast<size_t>(items_.size()));
    for (const QVariant &value : items_) {
        // From QML a list of objects arrives as maps, or as script values where the list was built in script.
        const QVariantMap map =
            value.typeId() == qMetaTypeId<QJSValue>() ? value.value<QJSValue>().toVariant().toMap() : value.toMap();
        const QVariant title = map.value(QStringLiteral("title"));
        const QVariant action = map.value(QStringLiteral("action"));
        // Only a real boolean true makes a section; the number 1 or the string "true" does not.
        const bool section = map.value(QStringLiteral("section")).typeId() == QMetaType::Bool &&
                             map.value(QStringLiteral("section")).toBool();
        // A section loses its action even when one is given: title "Size", action "s", section
        // true becomes "Size" with an empty action.
        list.push_back({title.typeId() == QMetaType::QString ? title.toString() : QString(),
                        section || action.typeId() != QMetaType::QString ? QString() : action.toString(), section});
    }
    return list;
}

QPointF PopUpMenuArea::menuPoint() const {
    // The bottom left corner moved down by menuOffset: for an area 30 high, local (0, 30 +
    // menuOffset).
    return mapToGlobal(QPointF(0, height() + menuOffset));
}

void PopUpMenuArea::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    popUp();
}

void PopUpMenuArea::popUp() {
    QQuickWindow *const shownIn = window();
    if (shownIn == nullptr) {
        return;
    }
    // Drops an opening still queued by openMenuWhenDue(), so that this call alone decides what
    // happens.
    openDue_ = false;
    if (menu_ && menu_->isVisible()) {
        // A click on the area while its menu is open closes the menu, as a click anywhere outside it does.
        wait_.cancel();
        menu_->close();
        return;
    }
    if (shownIn->isActive()) {
        wait_.cancel();
        popUpMenu();
        return;
    }
    // Started before the request, so an activation that arrives during the request finds the wait
    // already running.
    wait_.start();
    shownIn->requestActivate();
}

void PopUpMenuArea::itemChange(ItemChange change, const ItemChangeData &data) {
    if (change == ItemSceneChange) {
        // The window is null when the item leaves its scene; the old watch must end then too.
        watchWindow(data.window);
    }
    QQuickItem::itemChange(change, data);
}

void PopUpMenuArea::watchWindow(QQuickWindow *shownIn) {
    // Otherwise the previous window could still report its activation to a wait meant for the new
    // one.
    disconnect(activeConnection_);
    wait_.cancel();
    if (shownIn != nullptr) {
        activeConnection_ = connect(shownIn, &QWindow::activeChanged, this, [this] {
            // activeChanged also fires when the window loses activation, so the state is checked.
            if (window() != nullptr && window()->isActive()) {
                wait_.windowActivated();
            }
        });
    }
}

void PopUpMenuArea::openMenuWhenDue() {
    // On the next turn, when the activation has settled; a popover that closed meanwhile gets no menu.
    openDue_ = true;
    QTimer::singleShot(0, this, [this] {
        if (!openDue_) {
            return;
        }
        openDue_ = false;
        if (!(menu_ && menu_->isVisible()) && window() != nullptr && window()->isVisible()) {
            popUpMenu();
        }
    });
}

QPalette PopUpMenuArea::menuPalette(bool dark) {
    // The menu is a widget, which knows nothing of the app's appearance: it takes the kit's colours for it.
    QPalette palette;
    // Both groups get the same colours, so the menu looks the same whether or not its window is
    // active.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Window, Palette::surface.resolve(dark));
        palette.setColor(group, QPalette::Base, Palette::surface.resolve(dark));
        palette.setColor(group, QPalette::Button, Palette::surface.resolve(dark));
        palette.setColor(group, QPalette::WindowText, Palette::ink.resolve(dark));
        palette.setColor(group, QPalette::Text, Palette::ink.resolve(dark));
        palette.setColor(group, QPalette::ButtonText, Palette::ink.resolve(dark));
        palette.setColor(group, QPalette::Highlight, Palette::accent.resolve(dark));
        palette.setColor(group, QPalette::HighlightedText, Palette::onAccent.resolve(dark));
        palette.setColor(group, QPalette::Mid, Palette::border.resolve(dark));
        palette.setColor(group, QPalette::Dark, Palette::border.resolve(dark));
        palette.setColor(group, QPalette::Light, Palette::divider.resolve(dark));
    }
    palette.setColor(QPalette::Disabled, QPalette::Window, Palette::surface.resolve(dark));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, Palette::secondaryText.resolve(dark));
    palette.setColor(QPalette::Disabled, QPalette::Text, Palette::secondaryText.resolve(dark));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, Palette::secondaryText.resolve(dark));
    return palette;
}

void PopUpMenuArea::popUpMenu() {
    // Emitted before menuItems() reads the list, so a directly connected handler can still change
    // the items for this menu.
    emit aboutToPopUp();
    std::vector<platform::ClosureMenu::Entry> entries;
    // The closures may outlive the area; once it is destroyed this pointer is null and they emit
    // nothing.
    const QPointer<PopUpMenuArea> self(this);
    for (const Item &item : menuItems()) {
        if (item.section) {
            entries.push_back({item.title, {}, true});
            continue;
        }
        if (item.action.isEmpty()) {
            // With no action the entry gets an empty handler, so it never emits chosen.
            entries.push_back({item.title, {}});
            continue;
        }
        // The action is copied into the closure because the Item list is gone once the loop ends.
        entries.push_back({item.title, [self, action = item.action] {
                               if (self) {
                                   emit self->chosen(action);
                               }
                           }});
    }
    const QPalette palette = menuPalette(isDarkAppearance(Appearance::shared()));
    menu_ = platform::ClosureMenu::popup(std::move(entries), menuPoint().toPoint(), window(), &palette);
    if (menu_) {
        emit menuOpened();
    }
}

} // namespace tarnwick

#include "moc_PopUpMenuArea.cpp"
