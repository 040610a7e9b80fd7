#pragma once

#include "app/statusbar/StatusBarRow.h"

#include <QList>
#include <QPointer>

namespace tarnwick {

class AwakeModel;
class LauncherRowModel;

// The popover's Awake row: keep-awake's model, which the launcher card's Awake row draws (no row while there is
// none), and that row's button, which opens the Awake pages of the shell window.
class AwakeRow final : public StatusBarRow {
    Q_OBJECT

public:
    // Draws its launcher row in the popover's card, after the crew's.
    explicit AwakeRow(StatusBarController &bar);
    ~AwakeRow() override;
    static constexpr int drawnOrder = 20;

    // Held weakly: set once the engine runs.
    AwakeModel *model() const;
    void setModel(AwakeModel *model);
    // The launcher row's model (a LauncherRowModel).
    QObject *launcherRow() const;

signals:
    void modelChanged();

private:
    void recomputeLauncherRow();

    QPointer<AwakeModel> model_;
    QList<QMetaObject::Connection> modelConnections_;
    LauncherRowModel *launcherRow_;
};

} // namespace tarnwick
