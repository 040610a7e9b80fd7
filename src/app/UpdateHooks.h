#pragma once

#include "app/UpdaterDelegate.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QWindow;

namespace tarnwick {

class DebugLog;
class UpdateInstallGate;
class Updater;

// The application's side of self-update: it answers the updater's callbacks, holds a ready update in the
// install gate until the user is away, tells the gate when the user is looking at the application, and is
// the "Check for Updates…" action.
//
// While the updater shows its own windows the application is "promoted" (updateUIPromotedApp): on
// promotion the becomeRegular hook runs once and the activate hook every time; at the end of the updater's
// session becomeAccessory runs once and the flag is cleared. A Linux tray application has no separate
// regular and background-only modes to switch between, so by default becomeRegular and becomeAccessory do
// nothing and activate raises the application's visible titled windows; the application may set its own.
//
// Main thread only. Owned by the application delegate; the gate and the updater must outlive it (or the
// updater be set back to null first).
class UpdateHooks : public QObject, public UpdaterDelegate {
    Q_OBJECT

public:
    struct Presentation {
        std::function<void()> becomeRegular;
        std::function<void()> becomeAccessory;
        std::function<void()> activate;
    };

    UpdateHooks(UpdateInstallGate &gate, DebugLog &log, QObject *parent = nullptr);
    ~UpdateHooks() override;

    // The updater that checkForUpdates() asks; it is made later than the hooks, with them as its delegate.
    void setUpdater(Updater *updater);
    Updater *updater() const { return updater_; }

    // Whether the popover is shown right now. Empty: never.
    void setPopoverShown(std::function<bool()> shown);
    // Empty members keep the default of that hook.
    void setPresentation(Presentation presentation);

    // Makes isInterfaceOpen() the gate's interface test, through a weak reference: once the hooks are gone
    // the gate's test answers false.
    void installInterfaceTest();

    // True while the popover is shown or any top-level window with a title bar is visible (isTitledWindow).
    bool isInterfaceOpen() const;
    // A window that counts as open for the install gate: visible, a normal window or dialog, with a frame.
    // Frameless windows (the popover, panels), popups, tool windows, tooltips and splash screens do not.
    static bool isTitledWindow(const QWindow &window);

    // The answer to "will install on quit": logs the update and holds `install` in the gate. True: the
    // application takes charge of installing.
    bool holdUpdateUntilIdle(const UpdateItem &item, std::function<void()> install);
    // Makes the application ready to show the updater's windows (see the class comment).
    void promoteForUpdateUI();
    // The end of the updater's session: undoes the promotion, when there was one.
    void finishUpdateSession();
    bool updateUIPromotedApp() const { return updateUIPromotedApp_; }

    // "Check for Updates…": installs a held update at once, whatever is open and however recently the user
    // typed, and starts no check; without one, promotes and starts a check the user asked for.
    void checkForUpdates();

    // The two lines about the updater that the launch logs, and logging them.
    static QStringList launchLines(const Updater &updater);
    void logLaunchLines() const;

    // UpdaterDelegate
    void updaterDidFinishLoadingFeed(int itemCount) override;
    void updaterDidFindValidUpdate(const UpdateItem &item) override;
    void updaterDidNotFindUpdate(const QString &errorDescription) override;
    bool updaterWillInstallUpdateOnQuit(const UpdateItem &item, std::function<void()> installNow) override;
    void updaterWillHandleShowingUpdate(bool willShowUpdate) override;
    void updaterWillShowModalAlert() override;
    void updaterDidShowModalAlert() override;
    void updaterWillFinishUpdateSession() override;

private:
    static void raiseOpenWindows();
    void runAction(const std::function<void()> &action, const QString &failurePrefix) const;

    UpdateInstallGate &gate_;
    DebugLog &log_;
    Updater *updater_ = nullptr;
    std::function<bool()> popoverShown_;
    Presentation presentation_;
    bool updateUIPromotedApp_ = false;
};

} // namespace tarnwick
