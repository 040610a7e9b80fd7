#pragma once

#include "app/statusbar/StatusBarRow.h"
#include "costs/aws/AWSPageNote.h"

#include <QPointer>

#include <functional>
#include <optional>

namespace tarnwick {

class CostMonitor;
class InfraPageModel;

// The popover's Infra page: the AWS costs and the GitHub Actions runs, refreshed as the popover opens on it and
// when the user asks; the AWS sign-in and settings; and the month's AWS total in the tray item's title. The AWS
// side and the Actions monitor keep what it publishes in step (the logins, the page's note, the monitors).
class CostsRow final : public StatusBarRow {
    Q_OBJECT

public:
    // Its actions: "refreshCosts", "awsSettings", "awsSignIn" and "awsCancelSignIn"; its page, the popover's
    // Infra page, kept under "aws".
    explicit CostsRow(StatusBarController &bar);
    static constexpr int pageOrder = 20;
    static QString pageKey() { return QStringLiteral("aws"); }

    void popoverOpening() override;
    void describeStatusItem(StatusItemState &state) const override;

    // The cost and Actions monitors' refresh(maxAge seconds) ("set" means the monitor exists); the AWS side's
    // sign-in and its cancelling, and the Infra page's opening.
    std::function<void(int maxAgeSeconds)> refreshCosts;
    std::function<void(int maxAgeSeconds)> refreshActions;
    std::function<void()> onAWSSignIn;
    std::function<void()> onAWSCancelSignIn;
    std::function<void()> onAWSPageOpened;

    bool hasCostMonitor() const { return static_cast<bool>(refreshCosts); }
    bool hasActionsMonitor() const { return static_cast<bool>(refreshActions); }

    bool awsConnected() const { return awsConnected_; }
    void setAwsConnected(bool connected);
    int awsLoginCount() const { return awsLoginCount_; }
    void setAwsLoginCount(int count);
    // Whether the title shows the month's AWS total; read at each redraw.
    bool costInMenuBar = false;
    // The AWS cost monitor the Infra page reads; none until the AWS side is wired.
    QPointer<CostMonitor> costMonitor;
    bool actionsEnabled() const { return actionsEnabled_; }
    void setActionsEnabled(bool enabled);
    // The GitHub Actions monitor the Actions section shows (null while there is none).
    QObject *actionsMonitor() const { return actionsMonitor_; }
    void setActionsMonitor(QObject *monitor);
    // The Infra page's note from the AWS side, or none.
    const std::optional<AWSPageNote> &awsNote() const { return awsNote_; }
    void setAWSNote(std::optional<AWSPageNote> note);
    // What the popover's Infra page shows.
    InfraPageModel *page() const { return page_; }

signals:
    void awsConnectedChanged();
    void awsLoginCountChanged();
    void actionsEnabledChanged();
    void actionsMonitorChanged();
    void awsNoteChanged();

private:
    bool awsConnected_ = false;
    int awsLoginCount_ = 1;
    bool actionsEnabled_ = false;
    QPointer<QObject> actionsMonitor_;
    std::optional<AWSPageNote> awsNote_;
    InfraPageModel *page_ = nullptr;
};

} // namespace tarnwick
