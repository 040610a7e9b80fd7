#pragma once

#include "app/Updater.h"

#include <QObject>
#include <QString>

#include <functional>

namespace tarnwick {

class UpdaterDelegate;

// The updater of a Linux installation. The application comes from a package and is updated by the
// system's package manager, so this updater never finds, downloads or installs anything: scheduled checks
// do not happen, and a check the user asks for ends, on a later turn of the event loop, with "no update
// found" and noUpdateText() as the reason. When an alert presenter is set, that reason is also shown to
// the user as the updater's modal alert (announced to the delegate before and after), and every such
// check closes with the end of its update session, so the application can undo what it did for the
// updater's windows.
//
// The automatic-check and automatic-download switches are kept in memory (off until set) and read back;
// the check interval is a fixed day. A check asked for while one is still to report joins it.
//
// Main thread only. The delegate must outlive the updater (the application delegate owns both).
class PackageManagedUpdater : public QObject, public Updater {
    Q_OBJECT

public:
    static constexpr double checkInterval = 86400;

    // Shows `text` to the user in a window or notification of the application's choosing.
    using AlertPresenter = std::function<void(const QString &text)>;

    explicit PackageManagedUpdater(UpdaterDelegate *delegate, QObject *parent = nullptr);
    ~PackageManagedUpdater() override;

    // Why no update is ever found here.
    static QString noUpdateText();

    void setAlertPresenter(AlertPresenter presenter);

    void start() override;
    bool isStarted() const { return started_; }

    bool automaticallyChecksForUpdates() const override { return automaticChecks_; }
    void setAutomaticallyChecksForUpdates(bool on) override { automaticChecks_ = on; }
    bool automaticallyDownloadsUpdates() const override { return automaticDownloads_; }
    void setAutomaticallyDownloadsUpdates(bool on) override { automaticDownloads_ = on; }
    double updateCheckInterval() const override { return checkInterval; }

    void checkForUpdates() override;
    bool updatesItself() const override { return false; }

private:
    void reportCheck();

    UpdaterDelegate *delegate_;
    AlertPresenter presenter_;
    bool started_ = false;
    bool automaticChecks_ = false;
    bool automaticDownloads_ = false;
    bool checkPending_ = false;
};

} // namespace tarnwick
