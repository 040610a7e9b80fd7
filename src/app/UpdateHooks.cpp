/*
 * Ties the updater's callbacks to the install gate and to the application's windows. A ready
 * update comes in through updaterWillInstallUpdateOnQuit, is wrapped and handed to the gate, and
 * leaves it on one of the gate's idle ticks or through checkForUpdates here. Callbacks about the
 * updater's windows lead to promoteForUpdateUI and the end of its session to finishUpdateSession;
 * the two share updateUIPromotedApp_, which pairs the mode hooks. Until setUpdater has run, a
 * requested check only promotes and logs.
 */
#include "app/UpdateHooks.h"

#include "app/UpdateInstallGate.h"
#include "app/Updater.h"
#include "service/DebugLog.h"

#include <QGuiApplication>
#include <QWindow>

#include <exception>

namespace tarnwick {

namespace {

// The build version follows in brackets: display version 2.1 with version 340 gives "2.1 (340)".
QString versionText(const UpdateItem &item) {
    return item.displayVersion + QStringLiteral(" (") + item.version + QLatin1Char(')');
}

QString boolText(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// The application's top-level windows, in Qt's order; none without a GUI application.
QWindowList topLevelWindows() {
    // The cast also fails on a null instance, so neither a missing application nor a plain
    // QCoreApplication gets as far as asking for windows.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()) == nullptr) {
        return {};
    }
    return QGuiApplication::topLevelWindows();
}

} // namespace

UpdateHooks::UpdateHooks(UpdateInstallGate &gate, DebugLog &log, QObject *parent)
    : QObject(parent)
    , gate_(gate)
    , log_(log) {
    // All three hooks start out callable and setPresentation skips empty replacements, so
    // promoteForUpdateUI and finishUpdateSession can call them untested.
    presentation_.becomeRegular = [] {};
    presentation_.becomeAccessory = [] {};
    presentation_.activate = &UpdateHooks::raiseOpenWindows;
}

UpdateHooks::~UpdateHooks() = default;

void UpdateHooks::setUpdater(Updater *updater) {
    updater_ = updater;
}

void UpdateHooks::setPopoverShown(std::function<bool()> shown) {
    popoverShown_ = std::move(shown);
}

void UpdateHooks::setPresentation(Presentation presentation) {
    if (presentation.becomeRegular) {
        presentation_.becomeRegular = std::move(presentation.becomeRegular);
    }
    if (presentation.becomeAccessory) {
        presentation_.becomeAccessory = std::move(presentation.becomeAccessory);
    }
    if (presentation.activate) {
        presentation_.activate = std::move(presentation.activate);
    }
}

void UpdateHooks::installInterfaceTest() {
    gate_.setIsInterfaceOpen([hooks = QPointer<UpdateHooks>(this)] { return hooks && hooks->isInterfaceOpen(); });
}

bool UpdateHooks::isTitledWindow(const QWindow &window) {
    // Framelessness is tested apart from the type, because a frameless window can still be a
    // Qt::Window or Qt::Dialog and would pass the switch.
    if (!window.isVisible() || window.flags().testFlag(Qt::FramelessWindowHint)) {
        return false;
    }
    switch (window.type()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet:
        return true;
    default:
        return false;
    }
}

bool UpdateHooks::isInterfaceOpen() const {
    // The popover has its own test because a frameless window is not counted by the loop below.
    if (popoverShown_ && popoverShown_()) {
        return true;
    }
    const QWindowList windows = topLevelWindows();
    for (const QWindow *window : windows) {
        if (window != nullptr && isTitledWindow(*window)) {
            return true;
        }
    }
    return false;
}

void UpdateHooks::raiseOpenWindows() {
    const QWindowList windows = topLevelWindows();
    for (QWindow *window : windows) {
        if (window != nullptr && isTitledWindow(*window)) {
            window->raise();
            window->requestActivate();
        }
    }
}

bool UpdateHooks::holdUpdateUntilIdle(const UpdateItem &item, std::function<void()> install) {
    log_.log(QStringLiteral("Updater: update ") + versionText(item) +
             QStringLiteral(" is ready and waits until you are away to install"));
    gate_.hold(std::move(install));
    return true;
}

void UpdateHooks::promoteForUpdateUI() {
    // The flag is set before the hook runs, so a nested call cannot run becomeRegular twice. An
    // alert's will-show and did-show callbacks in one session give one becomeRegular and two
    // activate calls.
    if (!updateUIPromotedApp_) {
        updateUIPromotedApp_ = true;
        presentation_.becomeRegular();
    }
    presentation_.activate();
}

void UpdateHooks::finishUpdateSession() {
    // A session that never promoted ends here, so becomeAccessory runs only after a matching
    // becomeRegular.
    if (!updateUIPromotedApp_) {
        return;
    }
    updateUIPromotedApp_ = false;
    presentation_.becomeAccessory();
}

void UpdateHooks::checkForUpdates() {
    if (gate_.hasPendingInstall()) {
        // Taking the action empties the gate and stops its timer before the install starts, so a
        // later tick cannot run the same action again. If it throws, the failure is logged and the
        // action is not put back.
        const std::function<void()> install = gate_.takePendingInstall();
        log_.log(QStringLiteral("Updater: installing the held update on request"));
        runAction(install, QStringLiteral("Updater: installing the held update failed"));
        return;
    }
    promoteForUpdateUI();
    if (updater_ == nullptr) {
        log_.log(QStringLiteral("Updater: no updater is running, so no check was started"));
        return;
    }
    updater_->checkForUpdates();
}

QStringList UpdateHooks::launchLines(const Updater &updater) {
    if (!updater.updatesItself()) {
        return {QStringLiteral("Updater: the package manager that installed Tarnwick updates it; the app checks for, "
                               "downloads and installs nothing")};
    }
    // The cast drops any fraction of a second: 3600.9 is logged as 3600s.
    const auto interval = static_cast<qint64>(updater.updateCheckInterval());
    return {
        QStringLiteral("Updater: downloads and installs updates automatically: ") +
            boolText(updater.automaticallyDownloadsUpdates()),
        QStringLiteral("Updater: checks for updates automatically: ") +
            boolText(updater.automaticallyChecksForUpdates()) + QStringLiteral(", interval: ") +
            QString::number(interval) + QStringLiteral("s"),
    };
}

void UpdateHooks::logLaunchLines() const {
    if (updater_ == nullptr) {
        return;
    }
    for (const QString &line : launchLines(*updater_)) {
        log_.log(line);
    }
}

void UpdateHooks::runAction(const std::function<void()> &action, const QString &failurePrefix) const {
    if (!action) {
        return;
    }
    try {
        action();
    } catch (const std::exception &error) {
        log_.log(failurePrefix + QStringLiteral(": ") + QString::fromUtf8(error.what()));
    } catch (...) {
        log_.log(failurePrefix);
    }
}

void UpdateHooks::updaterDidFinishLoadingFeed(int itemCount) {
    log_.log(QStringLiteral("Updater: update feed loaded, items: %1").arg(itemCount));
}

void UpdateHooks::updaterDidFindValidUpdate(const UpdateItem &item) {
    log_.log(QStringLiteral("Updater: found update ") + versionText(item));
}

void UpdateHooks::updaterDidNotFindUpdate(const QString &errorDescription) {
    log_.log(QStringLiteral("Updater: no update found: ") + errorDescription);
}

bool UpdateHooks::updaterWillInstallUpdateOnQuit(const UpdateItem &item, std::function<void()> installNow) {
    // The held closure keeps the updater's action alive until it runs or is replaced.
    return holdUpdateUntilIdle(item, [action = std::move(installNow)] {
        // The wrapper itself is never empty, so the gate's own check for an empty action cannot
        // see an empty installNow. Calling an empty std::function throws, hence the test here.
        if (action) {
            action();
        }
    });
}

void UpdateHooks::updaterWillHandleShowingUpdate(bool willShowUpdate) {
    if (willShowUpdate) {
        promoteForUpdateUI();
    }
}

void UpdateHooks::updaterWillShowModalAlert() {
    promoteForUpdateUI();
}

void UpdateHooks::updaterDidShowModalAlert() {
    // By now the alert is up, so this second call is there for its activate step; becomeRegular is
    // skipped if the first call already promoted.
    promoteForUpdateUI();
}

void UpdateHooks::updaterWillFinishUpdateSession() {
    finishUpdateSession();
}

} // namespace tarnwick

#include "moc_UpdateHooks.cpp"
