/*
 * Keeps the popover's Awake row in step with the keep-awake model. The constructor fills the row,
 * then registers its button and the drawn row with the status bar. Later, setModel swaps the model
 * and its signal connections. Every change ends in recomputeLauncherRow, which rebuilds the whole
 * row from the model's current state, so no signal has to carry data.
 */
#include "awake/AwakeRow.h"

#include "app/StatusBarController.h"
#include "app/statusbar/LauncherRowModel.h"
#include "awake/AwakeModel.h"
#include "awake/AwakePlace.h"
#include "awake/AwakeView.h"
#include "awake/LauncherAwakeRow.h"

namespace tarnwick {

AwakeRow::AwakeRow(StatusBarController &bar)
    : StatusBarRow(bar)
    , launcherRow_(new LauncherRowModel(this)) {
    // Goes through the bar's action handling by name, so this key must stay the same as the one
    // given to addAction below.
    launcherRow_->onOpen = [this] { this->bar().handleAction(QStringLiteral("awake")); };
    launcherRow_->onRecompute = [this] { recomputeLauncherRow(); };
    // There is no model yet, so this hides the row and gives it empty values before the bar gets
    // to see it.
    recomputeLauncherRow();
    // Its button opens the Awake pages of the shell window.
    bar.addAction(this, {.key = QStringLiteral("awake"),
                         .takesText = false,
                         .keepsPopoverOpen = false,
                         .run = [this](const PopoverAction &) {
                             callHook(this->bar().showShellPlace, AwakePlace::of(AwakeView::Page::overview));
                         }});
    bar.addDrawnRow({.name = QStringLiteral("awakeRow"),
                     .order = drawnOrder,
                     .glyph = LauncherAwakeRow::glyph(),
                     .component = QUrl(QStringLiteral("qrc:/Tarnwick/Popover/LauncherModelRow.qml")),
                     .model = launcherRow_});
}

AwakeRow::~AwakeRow() = default;

QObject *AwakeRow::launcherRow() const {
    return launcherRow_;
}

AwakeModel *AwakeRow::model() const {
    return model_.data();
}

void AwakeRow::setModel(AwakeModel *model) {
    if (model_ == model) {
        return;
    }
    model_ = model;
    // Without this the former model, if still alive, would go on triggering recomputes for a row
    // that no longer shows it.
    for (const QMetaObject::Connection &connection : std::as_const(modelConnections_)) {
        disconnect(connection);
    }
    modelConnections_.clear();
    if (model_) {
        // The headline reads more than the hold: the sessions, the other holders, the settings and the time.
        const auto again = [this] { recomputeLauncherRow(); };
        // A braced list needs one element type, so only signals with the same signature fit here;
        // destroyed has another and is connected on its own.
        for (auto signal : {&AwakeModel::holdChanged, &AwakeModel::sessionsChanged, &AwakeModel::settingsChanged,
                            &AwakeModel::powerChanged, &AwakeModel::othersChanged, &AwakeModel::nowChanged,
                            &AwakeModel::lidHeldElsewhereChanged}) {
            modelConnections_ << connect(model_, signal, this, again);
        }
        // QPointer is already null when destroyed is emitted, so this recompute takes the branch
        // without a model and hides the row.
        modelConnections_ << connect(model_, &QObject::destroyed, this, again);
    }
    recomputeLauncherRow();
    emit modelChanged();
}

void AwakeRow::recomputeLauncherRow() {
    // No row while there is no model.
    launcherRow_->setShown(!model_.isNull());
    // The headline dereferences the model, so this case has to return before it.
    if (!model_) {
        launcherRow_->setValues(LauncherAwakeRow::values(AwakeHold::none(), AwakeHeadline{}));
        return;
    }
    launcherRow_->setValues(LauncherAwakeRow::values(model_->hold(), AwakeView::headline(*model_)));
}

} // namespace tarnwick

#include "moc_AwakeRow.cpp"
