#pragma once

#include "disk/DiskPlace.h"
#include "ui/shell/ShellPageEntry.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace tarnwick {

// The clean-up feature's page lists in the sidebar: the leftovers list and, under the "Keep it fast" heading,
// the speed pages. Both read and set the one place, so at most one row of the two lists is selected.
class DiskSidebarPagesModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tarnwick::ShellPlace place READ place WRITE setPlace NOTIFY placeChanged)
    // One map per row ("title", "selected") of each list.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY placeChanged)
    Q_PROPERTY(QVariantList speedRows READ speedRows NOTIFY placeChanged)
    // The heading between the lists, as written (the view shows it in upper case).
    Q_PROPERTY(QString heading READ heading CONSTANT)

public:
    explicit DiskSidebarPagesModel(QObject *parent = nullptr);

    // Overview, Worktrees, one page per kind of leftover this system can have but the simulators (Scratch, Old
    // versions, npx tools), then Automation, Sharing, History.
    static std::vector<ShellPageEntry> pages();
    // File indexing, Backups, Synced folders: each titled as its page.
    static std::vector<ShellPageEntry> speedPages();

    ShellPlace place() const { return place_; }
    void setPlace(const ShellPlace &place);
    QVariantList rows() const;
    QVariantList speedRows() const;
    static QString heading() { return QStringLiteral("Keep it fast"); }

    // Set the place to the page of row `index` of either list; a row that is not there does nothing.
    Q_INVOKABLE void choose(int index);
    Q_INVOKABLE void chooseSpeed(int index);

signals:
    void placeChanged();

private:
    void chooseIn(const std::vector<ShellPageEntry> &list, int index);

    ShellPlace place_;
};

} // namespace tarnwick
