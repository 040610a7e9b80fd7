#pragma once

#include "awake/AwakePlace.h"
#include "awake/AwakeView.h"
#include "ui/shell/ShellPageEntry.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace tarnwick {

class AwakeModel;

// The Awake feature's page list in the sidebar. It reads the shell's current place and, when a row is chosen,
// sets the place to that Awake page; the lid-closed row shows only when the Awake model says the page applies.
class AwakeSidebarPagesModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The AwakeModel; none lists the pages without the lid-closed one.
    Q_PROPERTY(QObject *model READ modelObject WRITE setModelObject NOTIFY modelChanged)
    Q_PROPERTY(tarnwick::ShellPlace place READ place WRITE setPlace NOTIFY placeChanged)
    // One map per row: "title", "selected".
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)

public:
    explicit AwakeSidebarPagesModel(QObject *parent = nullptr);

    // Overview, Sessions, Agents, Timer, Apps, then Lid closed only when `lidAvailable`, then Limits and Log.
    static std::vector<ShellPageEntry> pages(bool lidAvailable);

    QObject *modelObject() const;
    void setModelObject(QObject *model);
    ShellPlace place() const { return place_; }
    void setPlace(const ShellPlace &place);
    QVariantList rows() const;

    // Sets the place to the page of row `index`; a row that is not there does nothing.
    Q_INVOKABLE void choose(int index);

signals:
    void modelChanged();
    void placeChanged();
    void rowsChanged();

private:
    std::vector<ShellPageEntry> entries() const;

    QPointer<AwakeModel> model_;
    ShellPlace place_;
};

} // namespace tarnwick
