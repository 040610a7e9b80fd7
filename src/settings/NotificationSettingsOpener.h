#pragma once

#include "platform/DetachedProcess.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tarnwick {

namespace platform {
class ToolFinder;
}

// Opens the desktop's notification settings: the first of GNOME's "gnome-control-center notifications" and
// KDE's "systemsettings kcm_notifications" that can be found starts, detached. With neither installed nothing
// happens. The settings pages and the setup guide share it. Main thread only.
class NotificationSettingsOpener : public QObject {
    Q_OBJECT
public:
    struct Candidate {
        QString program;
        QStringList arguments;
    };
    // The path of an installed program by its name, or none.
    using Finder = std::function<QCoro::Task<std::optional<QString>>(QString name)>;
    using Starter = std::function<bool(const platform::DetachedProcess::Command &command)>;

    // Looks programs up with a ToolFinder and starts them with DetachedProcess.
    explicit NotificationSettingsOpener(QObject *parent = nullptr);
    NotificationSettingsOpener(Finder finder, Starter starter, QObject *parent = nullptr);
    ~NotificationSettingsOpener() override;

    // The programs tried, in order.
    static const std::vector<Candidate> &candidates();

    // Whether a settings program was started.
    QCoro::Task<bool> open();
    // open() with nobody awaiting it; openFinished reports the outcome.
    void start();

signals:
    void openFinished(bool opened);

private:
    std::unique_ptr<platform::ToolFinder> toolFinder_;
    Finder finder_;
    Starter starter_;
};

} // namespace tarnwick
