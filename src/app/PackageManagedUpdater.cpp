/*
 * Answers a requested check with a fixed text instead of a search. checkForUpdates() only queues
 * reportCheck(), which then calls the delegate in order: nothing found, the alert between its two
 * announcements if a presenter is set, and the end of the session.
 */
#include "app/PackageManagedUpdater.h"

#include "app/UpdaterDelegate.h"

#include <QTimer>

namespace tarnwick {

PackageManagedUpdater::PackageManagedUpdater(UpdaterDelegate *delegate, QObject *parent)
    : QObject(parent)
    , delegate_(delegate) {}

PackageManagedUpdater::~PackageManagedUpdater() = default;

QString PackageManagedUpdater::noUpdateText() {
    return QStringLiteral("Tarnwick was installed from a package, so its updates come from your package manager. "
                          "Update Tarnwick there to get a newer version.");
}

void PackageManagedUpdater::setAlertPresenter(AlertPresenter presenter) {
    presenter_ = std::move(presenter);
}

void PackageManagedUpdater::start() {
    started_ = true;
}

void PackageManagedUpdater::checkForUpdates() {
    if (checkPending_) {
        return;
    }
    checkPending_ = true;
    // Reported later, as an updater that asks a feed would, so the caller finishes what it was doing first.
    QTimer::singleShot(0, this, &PackageManagedUpdater::reportCheck);
}

void PackageManagedUpdater::reportCheck() {
    // Cleared before the delegate is called, so a check requested from one of its callbacks gets
    // its own report on a later turn.
    checkPending_ = false;
    if (delegate_ == nullptr) {
        return;
    }
    const QString text = noUpdateText();
    delegate_->updaterDidNotFindUpdate(text);
    if (presenter_) {
        delegate_->updaterWillShowModalAlert();
        presenter_(text);
        delegate_->updaterDidShowModalAlert();
    }
    delegate_->updaterWillFinishUpdateSession();
}

} // namespace tarnwick

#include "moc_PackageManagedUpdater.cpp"
