#include "platform/ClosureMenu.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <memory>

namespace tarnwick::platform {

QString ClosureMenu::menuText(const QString &title) {
    QString text = title;
    // A single "&" marks a mnemonic and a tab starts a shortcut column; neither belongs to the title.
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return text;
}

QMenu *ClosureMenu::popup(std::vector<Entry> entries, QPoint globalTopLeft, QWindow *transientParent) {
    if (entries.empty() || qobject_cast<QApplication *>(QCoreApplication::instance()) == nullptr) {
        return nullptr;
    }
    auto *menu = new QMenu;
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
    menu->popup(globalTopLeft);
    return menu;
}

} // namespace tarnwick::platform
