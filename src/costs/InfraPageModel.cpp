#include "costs/InfraPageModel.h"

#include "costs/CostsRow.h"
#include "costs/aws/CostMonitor.h"

#include <QVariantMap>

namespace tarnwick {

InfraPageModel::Content InfraPageModel::content(const Inputs &inputs) {
    if (isAWSUsable(inputs)) {
        return Content::awsCosts;
    }
    if (isActionsUsable(inputs)) {
        return Content::actionsUsage;
    }
    return Content::none;
}

QString InfraPageModel::contentName(Content content) {
    switch (content) {
    case Content::awsCosts:
        return QStringLiteral("awsCosts");
    case Content::actionsUsage:
        return QStringLiteral("actionsUsage");
    case Content::none:
        break;
    }
    return {};
}

QString InfraPageModel::noteActionName(AWSPageNote::Action action) {
    using Action = AWSPageNote::Action;
    switch (action) {
    case Action::openSettings:
        return QStringLiteral("openSettings");
    case Action::signIn:
        return QStringLiteral("signIn");
    case Action::waiting:
        return QStringLiteral("waiting");
    }
    return QStringLiteral("openSettings");
}

InfraPageModel::InfraPageModel(CostsRow &row)
    : PopoverPageModel(&row)
    , row_(row) {
    const auto again = [this] { recompute(); };
    for (auto signal : {&CostsRow::awsConnectedChanged, &CostsRow::actionsEnabledChanged,
                        &CostsRow::actionsMonitorChanged, &CostsRow::awsNoteChanged}) {
        connect(&row, signal, this, again);
    }
    recompute();
}

InfraPageModel::Inputs InfraPageModel::inputs() const {
    return Inputs{row_.awsConnected(), row_.hasCostMonitor(), row_.actionsEnabled(), row_.hasActionsMonitor()};
}

bool InfraPageModel::needsLook() const {
    return note_ && note_->action == AWSPageNote::Action::signIn;
}

void InfraPageModel::recompute() {
    const Content content = InfraPageModel::content(inputs());
    QObject *costMonitor = row_.costMonitor.data();
    QObject *actionsMonitor = row_.actionsEnabled() ? row_.actionsMonitor() : nullptr;
    if (content == content_ && costMonitor == costMonitor_ && actionsMonitor == actionsMonitor_ &&
        row_.awsNote() == note_) {
        return;
    }
    content_ = content;
    costMonitor_ = costMonitor;
    actionsMonitor_ = actionsMonitor;
    note_ = row_.awsNote();
    emit changed();
}

void InfraPageModel::shown() {
    const QPointer<InfraPageModel> self(this);
    if (isAWSUsable(inputs())) {
        row_.refreshCosts(3600);
        callHook(row_.onAWSPageOpened);
    }
    // The hooks may have dropped the row's monitors, or the row, meanwhile: ask again.
    if (self && isActionsUsable(inputs())) {
        row_.refreshActions(900);
    }
}

QVariant InfraPageModel::noteValue() const {
    if (!note_) {
        return {};
    }
    return QVariantMap{
        {QStringLiteral("text"), note_->text},
        {QStringLiteral("action"), noteActionName(note_->action)},
    };
}

} // namespace tarnwick

#include "moc_InfraPageModel.cpp"
