#include "platform/ClosureMenu.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QPalette>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QSize>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <memory>

namespace tarnwick::platform {

QString ClosureMenu::menuText(const QString &title) {
    QString text = title;
    // A single "&" marks a mnemonic and a tab starts a shortcut column; neither belongs to the title.
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return text;
}

QPoint ClosureMenu::placed(QPoint wanted, QSize size, QRect available) {
    if (!available.isValid()) {
        return wanted;
    }
    QPoint at = wanted;
    at.setX(std::max(available.left(), std::min(at.x(), available.right() + 1 - size.width())));
    at.setY(std::max(available.top(), std::min(at.y(), available.bottom() + 1 - size.height())));
    return at;
}

QMenu *ClosureMenu::popup(std::vector<Entry> entries, QPoint globalTopLeft, QWindow *transientParent,
                          const QPalette *palette) {
    if (entries.empty() || qobject_cast<QApplication *>(QCoreApplication::instance()) == nullptr) {
        return nullptr;
    }
    auto *menu = new QMenu;
    if (palette != nullptr) {
        menu->setPalette(*palette);
    }
    // A separator stays where it was given, even at an end.
    menu->setSeparatorsCollapsible(false);

    // One choice per opening: QMenu hides itself before it triggers the action of a click, while an action
    // triggered by other means leaves the menu open; in both cases the function runs once, on a later turn,
    // after the menu has gone.
    auto chosen = std::make_shared<bool>(false);
    for (Entry &entry : entries) {
        if (entry.section) {
            menu->addSection(menuText(entry.title));
            continue;
        }
        if (!entry.run) {
            menu->addSeparator();
            continue;
        }
        // Every entry is enabled: nothing but the list decides what can be chosen.
        QAction *action = menu->addAction(menuText(entry.title));
        action->setEnabled(true);
        QObject::connect(action, &QAction::triggered, menu, [menu, chosen, run = std::move(entry.run)]() {
            if (*chosen) {
                return;
            }
            *chosen = true;
            if (menu->isVisible()) {
                menu->close();
            }
            QTimer::singleShot(0, QCoreApplication::instance(), run);
        });
    }
    // Closed by a choice or dismissed: the object goes on the next turn (a choice still arrives after the
    // menu's own hiding, within the same turn).
    QObject::connect(menu, &QMenu::aboutToHide, menu, [menu] { menu->deleteLater(); });

    if (transientParent != nullptr) {
        menu->winId();
        if (QWindow *handle = menu->windowHandle()) {
            handle->setTransientParent(transientParent);
        }
    }
    // The screen the point is on, else the window's: the menu is kept whole on it.
    QScreen *screen = QGuiApplication::screenAt(globalTopLeft);
    if (screen == nullptr && transientParent != nullptr) {
        screen = transientParent->screen();
    }
    const QRect available = screen != nullptr ? screen->availableGeometry() : QRect();
    menu->popup(placed(globalTopLeft, menu->sizeHint(), available));
    return menu;
}

} // namespace tarnwick::platform
