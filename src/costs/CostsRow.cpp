#include "costs/CostsRow.h"

#include "app/StatusBarController.h"
#include "app/StatusItemState.h"
#include "costs/CostsSettingsTab.h"
#include "costs/CostsTrayPiece.h"
#include "costs/InfraPageModel.h"
#include "costs/aws/CostMonitor.h"

#include <QUrl>

namespace tarnwick {

CostsRow::CostsRow(StatusBarController &bar)
    : StatusBarRow(bar) {
    const auto add = [this, &bar](const char *key, bool keepsOpen, std::function<void()> run) {
        bar.addAction(this, {.key = QString::fromLatin1(key),
                             .takesText = false,
                             .keepsPopoverOpen = keepsOpen,
                             .run = [run](const PopoverAction &) { run(); }});
    };
    add("refreshCosts", true, [this] {
        callHook(refreshCosts, 300);
        callHook(refreshActions, 60);
    });
    add("awsSettings", false,
        [this] { callHook(this->bar().showShellPlace, PopoverAction::settingsPlace(CostsSettingsTab::key)); });
    // The sign-in and its cancelling are shown in the popover's Infra page.
    add("awsSignIn", true, [this] { callHook(onAWSSignIn); });
    add("awsCancelSignIn", true, [this] { callHook(onAWSCancelSignIn); });
    page_ = new InfraPageModel(*this);
    bar.addPage({.key = pageKey(),
                 .title = QStringLiteral("Infra"),
                 .order = pageOrder,
                 .component = QUrl(QStringLiteral("qrc:/Tarnwick/Costs/InfraPopoverPage.qml")),
                 .model = page_,
                 .refresh = QStringLiteral("refreshCosts")});
}

void CostsRow::popoverOpening() {
    if (bar().popoverPage() != pageKey()) {
        return;
    }
    if (awsConnected_ && refreshCosts) {
        refreshCosts(3600);
        callHook(onAWSPageOpened);
    }
    if (actionsEnabled_) {
        callHook(refreshActions, 900);
    }
}

void CostsRow::describeStatusItem(StatusItemState &state) const {
    CostsTrayPiece::Inputs inputs{.costInMenuBar = costInMenuBar,
                                  .awsConnected = awsConnected_,
                                  .hasCostMonitor = hasCostMonitor(),
                                  .thisMonthTotal = std::nullopt,
                                  .currency = std::nullopt};
    if (costMonitor) {
        inputs.thisMonthTotal = costMonitor->thisMonthTotal();
        if (const std::optional<CostSnapshot> &snapshot = costMonitor->snapshot()) {
            inputs.currency = snapshot->currency;
        }
    }
    if (std::optional<StatusItemPiece> piece = CostsTrayPiece::of(inputs)) {
        state.addPiece(std::move(*piece));
    }
}

void CostsRow::setAwsConnected(bool connected) {
    if (storeIfChanged(awsConnected_, connected)) {
        emit awsConnectedChanged();
    }
}

void CostsRow::setAwsLoginCount(int count) {
    if (storeIfChanged(awsLoginCount_, count)) {
        emit awsLoginCountChanged();
    }
}

void CostsRow::setActionsEnabled(bool enabled) {
    if (storeIfChanged(actionsEnabled_, enabled)) {
        emit actionsEnabledChanged();
    }
}

void CostsRow::setActionsMonitor(QObject *monitor) {
    if (storeIfChanged(actionsMonitor_, QPointer<QObject>(monitor))) {
        emit actionsMonitorChanged();
    }
}

void CostsRow::setAWSNote(std::optional<AWSPageNote> note) {
    if (storeIfChanged(awsNote_, std::move(note))) {
        emit awsNoteChanged();
    }
}

} // namespace tarnwick

#include "moc_CostsRow.cpp"
