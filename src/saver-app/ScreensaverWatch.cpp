#include "saver-app/ScreensaverWatch.h"

#include "platform/DisplayPower.h"
#include "saver-app/ScreensaverInstaller.h"

#include <QByteArray>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <utility>

namespace tarnwick {

namespace {

const QString screenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString screenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString screenSaverInterface = QStringLiteral("org.freedesktop.ScreenSaver");

} // namespace

ScreensaverWatch::ScreensaverWatch(Sources sources, QObject *parent)
    : QObject(parent)
    , sources_(std::move(sources))
    , nextRestartDelay_(sources_.restartDelay) {
    restartTimer_.setSingleShot(true);
    connect(&restartTimer_, &QTimer::timeout, this, [this] {
        if (observing_) {
            startChild();
        }
    });
}

ScreensaverWatch::ScreensaverWatch(QObject *parent)
    : ScreensaverWatch(Sources{}, parent) {}

ScreensaverWatch::~ScreensaverWatch() {
    stop();
}

platform::DisplayPower &ScreensaverWatch::display() {
    if (sources_.display != nullptr) {
        return *sources_.display;
    }
    if (!ownDisplay_) {
        ownDisplay_ = std::make_unique<platform::DisplayPower>();
    }
    return *ownDisplay_;
}

void ScreensaverWatch::start() {
    stop();
    observing_ = true;
    ++generation_;
    QDBusConnection bus = sources_.bus ? *sources_.bus : QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        busConnected_ = bus.connect(screenSaverService, screenSaverPath, screenSaverInterface,
                                    QStringLiteral("ActiveChanged"), this, SLOT(activeChanged(bool)));
        askActive();
    }
    childProgram_ = sources_.xscreensaverCommand
                        ? *sources_.xscreensaverCommand
                        : QStandardPaths::findExecutable(QStringLiteral("xscreensaver-command"));
    nextRestartDelay_ = sources_.restartDelay;
    if (!childProgram_.isEmpty()) {
        startChild();
    }
}

void ScreensaverWatch::stop() {
    if (busConnected_) {
        QDBusConnection bus = sources_.bus ? *sources_.bus : QDBusConnection::sessionBus();
        bus.disconnect(screenSaverService, screenSaverPath, screenSaverInterface, QStringLiteral("ActiveChanged"), this,
                       SLOT(activeChanged(bool)));
        busConnected_ = false;
    }
    restartTimer_.stop();
    if (child_ != nullptr) {
        QProcess *child = std::exchange(child_, nullptr);
        child->disconnect(this);
        child->kill();
        child->waitForFinished(1000); // SIGKILL: reaped at once
        delete child;
    }
    observing_ = false;
    ++generation_;
    notifiedShowing_ = false;
    sessionActive_ = false; // nothing keeps it current any more
}

bool ScreensaverWatch::isShowing() {
    if (!ScreensaverInstaller::isInstalled()) {
        return false;
    }
    if (display().displaysAsleep()) {
        return false;
    }
    if (notifiedShowing_) {
        return true;
    }
    return sessionActive_ || display().screenSaverBlanked();
}

void ScreensaverWatch::activeChanged(bool active) {
    if (!observing_) {
        return;
    }
    signalSinceAsk_ = true;
    if (active) {
        announceStart();
    } else {
        announceStop();
    }
    emit sessionActiveChanged(active);
}

void ScreensaverWatch::announceStart() {
    notifiedShowing_ = true;
    sessionActive_ = true;
    if (onStart_ && ScreensaverInstaller::isInstalled()) {
        onStart_();
    }
    emit announcementTaken();
}

void ScreensaverWatch::announceStop() {
    notifiedShowing_ = false;
    sessionActive_ = false;
    emit announcementTaken();
}

void ScreensaverWatch::askActive() {
    QDBusConnection bus = sources_.bus ? *sources_.bus : QDBusConnection::sessionBus();
    QDBusMessage call = QDBusMessage::createMethodCall(screenSaverService, screenSaverPath, screenSaverInterface,
                                                       QStringLiteral("GetActive"));
    call.setAutoStartService(false); // a screen saver that is not running is not one to start
    signalSinceAsk_ = false;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, static_cast<int>(activeCallTimeout.count())), this);
    const quint64 round = generation_;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, round] {
        watcher->deleteLater();
        const QDBusPendingReply<bool> reply = *watcher;
        if (round != generation_ || signalSinceAsk_ || reply.isError()) {
            return;
        }
        sessionActive_ = reply.value();
        emit activeAnswered();
    });
}

void ScreensaverWatch::startChild() {
    child_ = new QProcess(this);
    child_->setProgram(childProgram_);
    child_->setArguments({QStringLiteral("-watch")});
    child_->setStandardInputFile(QProcess::nullDevice());
    child_->setStandardErrorFile(QProcess::nullDevice());
    childSpoke_ = false;
    connect(child_, &QProcess::readyReadStandardOutput, this, &ScreensaverWatch::childOutput);
    connect(child_, &QProcess::finished, this, &ScreensaverWatch::childEnded);
    connect(child_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            childEnded();
        }
    });
    child_->start();
}

void ScreensaverWatch::childOutput() {
    if (child_ == nullptr) {
        return;
    }
    while (child_ != nullptr && child_->canReadLine()) {
        const QByteArray line = child_->readLine(4096).trimmed();
        childSpoke_ = true;
        const QByteArray word = line.left(line.indexOf(' ')).trimmed();
        if (word == "BLANK" || word == "LOCK") {
            announceStart();
        } else if (word == "UNBLANK") {
            announceStop();
        }
    }
    // A line longer than any xscreensaver writes is not one to keep collecting.
    if (child_ != nullptr && child_->bytesAvailable() > 4096) {
        child_->readAll();
    }
}

void ScreensaverWatch::childEnded() {
    if (child_ == nullptr) {
        return;
    }
    childOutput();
    if (child_ == nullptr) {
        return;
    }
    child_->disconnect(this);
    child_->deleteLater();
    child_ = nullptr;
    if (!observing_) {
        return;
    }
    // A child that printed nothing found no daemon to talk to: ask again less and less often.
    if (childSpoke_) {
        nextRestartDelay_ = sources_.restartDelay;
    }
    restartTimer_.start(nextRestartDelay_);
    if (!childSpoke_) {
        nextRestartDelay_ = std::min(nextRestartDelay_ * 2, longestRestartDelay);
    }
}

} // namespace tarnwick

#include "moc_ScreensaverWatch.cpp"
