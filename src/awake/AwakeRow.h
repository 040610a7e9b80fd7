#pragma once

#include "app/statusbar/StatusBarRow.h"

#include <QPointer>

namespace tarnwick {

class AwakeModel;

// The popover's Awake row: keep-awake's model, which the Code page's Awake row draws (no row while there is
// none), and its button, which opens the Awake pages of the shell window.
class AwakeRow final : public StatusBarRow {
    Q_OBJECT

public:
    explicit AwakeRow(StatusBarController &bar)
        : StatusBarRow(bar) {}

    bool handle(const PopoverAction &action) override;

    // Held weakly: set once the engine runs.
    AwakeModel *model() const;
    void setModel(AwakeModel *model);

signals:
    void modelChanged();

private:
    QPointer<AwakeModel> model_;
};

} // namespace tarnwick
