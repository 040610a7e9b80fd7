#pragma once

#include <QPoint>
#include <QString>

#include <functional>
#include <vector>

class QMenu;
class QPalette;
class QRect;
class QSize;
class QWindow;

namespace tarnwick::platform {

// A native pop-up menu made of entries that each run a function. The menu opens with its top left corner at a
// point of the screen and does not block: popup() returns at once. The chosen entry's function runs on a later
// turn of the event loop, after the menu has closed, so it may close windows or quit the app; dismissing the
// menu runs nothing. Every entry is enabled. The menu object exists only while the menu is open.
//
// Titles are plain text: an ampersand shows as itself, not as a keyboard mnemonic. Needs a QApplication (menus
// are widgets). Main thread only.
class ClosureMenu {
public:
    struct Entry {
        QString title;
        // Empty: the entry is a separator (its title is not used), or a section title when `section` is set.
        std::function<void()> run;
        // A title over the entries that follow it, which cannot be chosen.
        bool section = false;
    };

    // Opens the menu at `globalTopLeft`, moved left and up as far as it takes to keep it whole on its screen (a
    // menu opened near the right edge, from a window at the edge, would be cut off there). A menu opened from a
    // window names that window as `transientParent`, so the window still counts as active while its menu is
    // open. A given `palette` colours it (the caller's light or dark look; the widgets' own palette otherwise).
    // Returns the open menu, which deletes itself once closed; none when there is nothing to show or no
    // QApplication.
    static QMenu *popup(std::vector<Entry> entries, QPoint globalTopLeft, QWindow *transientParent = nullptr,
                        const QPalette *palette = nullptr);
    // Where a menu of `size` opens for `wanted` on a screen of `available` geometry: moved left and up as far as
    // needed to keep it whole, never past the screen's left or top edge.
    static QPoint placed(QPoint wanted, QSize size, QRect available);

    // The text a title is given to the menu with, so that it shows unchanged ("&" doubled).
    static QString menuText(const QString &title);
};

} // namespace tarnwick::platform
