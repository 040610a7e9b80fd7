#pragma once

#include "app/statusbar/PopoverPageModel.h"
#include "costs/aws/AWSPageNote.h"

#include <QPointer>
#include <QString>
#include <QVariant>

#include <optional>

namespace tarnwick {

class CostsRow;

// The popover's Infra page as the costs' row publishes it: offered while the AWS costs or the GitHub Actions
// section can be shown, with a dot while the AWS logins need a sign-in. InfraPopoverPage.qml shows the AWS costs
// (with the Actions section under them) or the Actions section alone, from the monitors and the note this
// publishes. Switching to it while the popover is open refreshes what it can show.
class InfraPageModel final : public PopoverPageModel {
    Q_OBJECT
    // "awsCosts", "actionsUsage", or empty while the page is not offered.
    Q_PROPERTY(QString content READ contentName NOTIFY changed)
    // The cost monitor (null until AWS is wired) and the Actions monitor while its switch is on (null otherwise).
    Q_PROPERTY(QObject *costMonitor READ costMonitor NOTIFY changed)
    Q_PROPERTY(QObject *actionsMonitor READ actionsMonitor NOTIFY changed)
    // The page's note, {text, action} or undefined.
    Q_PROPERTY(QVariant note READ noteValue NOTIFY changed)

public:
    // ---- Plain rules ----------------------------------------------------------------------------------------

    struct Inputs {
        bool awsConnected = false;
        bool hasCostMonitor = false;
        bool actionsEnabled = false;
        bool hasActionsMonitor = false;
    };
    static bool isAWSUsable(const Inputs &inputs) { return inputs.awsConnected && inputs.hasCostMonitor; }
    static bool isActionsUsable(const Inputs &inputs) { return inputs.actionsEnabled && inputs.hasActionsMonitor; }
    // What the page shows: the AWS costs when usable, else the Actions section alone, else nothing (the page is
    // not offered).
    enum class Content { none, awsCosts, actionsUsage };
    static Content content(const Inputs &inputs);
    static QString contentName(Content content);
    // "openSettings", "signIn" or "waiting".
    static QString noteActionName(AWSPageNote::Action action);

    // ---- The object -----------------------------------------------------------------------------------------

    // Follows `row`, which owns it.
    explicit InfraPageModel(CostsRow &row);

    bool offered() const override { return content_ != Content::none; }
    bool needsLook() const override;
    void shown() override;
    void recompute() override;

    Content content() const { return content_; }
    QString contentName() const { return contentName(content_); }
    QObject *costMonitor() const { return costMonitor_; }
    QObject *actionsMonitor() const { return actionsMonitor_; }
    const std::optional<AWSPageNote> &note() const { return note_; }
    QVariant noteValue() const;

private:
    Inputs inputs() const;

    CostsRow &row_;
    Content content_ = Content::none;
    QPointer<QObject> costMonitor_;
    QPointer<QObject> actionsMonitor_;
    std::optional<AWSPageNote> note_;
};

} // namespace tarnwick
