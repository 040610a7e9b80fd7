/*
 * Keeps at most one saver process and ties it to signals from the watch and the notifier. process_
 * is the only record of it: start() sets it, and the finished or failed-to-start handler clears
 * it. stop() merely asks the program to end, so process_ stays set until Qt reports the exit.
 */
#include "saver-app/ScreensaverHost.h"

#include "saver-app/ScreensaverHostNotifier.h"
#include "saver-app/ScreensaverInstaller.h"
#include "saver-app/ScreensaverWatch.h"
#include "service/DebugLog.h"

#include <QProcess>

#include <utility>

namespace tarnwick {

ScreensaverHost::ScreensaverHost(QObject *parent)
    : ScreensaverHost(Environment{}, parent) {}

ScreensaverHost::ScreensaverHost(Environment environment, QObject *parent)
    : QObject(parent)
    , environment_(std::move(environment)) {
    // Each probe is filled in separately, so a caller may replace one and keep the installer's
    // answers for the others.
    if (!environment_.installed) {
        environment_.installed = [] { return ScreensaverInstaller::isInstalled(); };
    }
    if (!environment_.xscreensaverInUse) {
        environment_.xscreensaverInUse = [] { return ScreensaverInstaller::xscreensaverInUse(); };
    }
    if (!environment_.program) {
        environment_.program = [] { return ScreensaverInstaller::installedProgram(); };
    }
    ScreensaverHostNotifier &notifier = ScreensaverInstaller::notifier();
    connect(&notifier, &ScreensaverHostNotifier::saverChanged, this, &ScreensaverHost::stop);
    connect(&notifier, &ScreensaverHostNotifier::previewRequested, this, &ScreensaverHost::start);
}

ScreensaverHost::~ScreensaverHost() {
    stop();
    // Disconnected first, because waitForFinished() can emit finished, and the handler would then
    // signal programEnded from a host being destroyed. The waits block for up to two seconds
    // before the kill and two after.
    if (process_ != nullptr) {
        // The program ends on SIGTERM at once; one that does not is not left behind.
        process_->disconnect(this);
        if (!process_->waitForFinished(2000)) {
            process_->kill();
            process_->waitForFinished(2000);
        }
    }
}

void ScreensaverHost::follow(ScreensaverWatch &watch) {
    connect(&watch, &ScreensaverWatch::sessionActiveChanged, this, [this](bool active) {
        if (active) {
            start();
        } else {
            stop();
        }
    });
}

void ScreensaverHost::start() {
    // A program still ending after stop() counts as present, so a start in that interval is
    // dropped, not queued.
    if (process_ != nullptr || !environment_.installed() || environment_.xscreensaverInUse()) {
        return;
    }
    auto *process = new QProcess(this);
    process->setProgram(environment_.program());
    process->setArguments({QStringLiteral("-fullscreen")});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // deleteLater, since the process is still emitting this signal.
    connect(process, &QProcess::finished, this, [this, process] {
        if (process_ == process) {
            process_ = nullptr;
            process->deleteLater();
            emit programEnded();
        }
    });
    // A program that never started emits no finished, so it is cleared here. A crash emits both
    // signals and is left to the handler above.
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart && process_ == process) {
            DebugLog::shared().log(
                QStringLiteral("Screensaver: could not start %1 (%2)").arg(process->program(), process->errorString()));
            process_ = nullptr;
            process->deleteLater();
        }
    });
    // Set before start(), which may report a failure before it returns; the check afterwards then
    // finds process_ null and programStarted is not emitted.
    process_ = process;
    process->start();
    if (process_ == process) {
        emit programStarted();
    }
}

void ScreensaverHost::stop() {
    if (process_ != nullptr && process_->state() != QProcess::NotRunning) {
        process_->terminate();
    }
}

bool ScreensaverHost::isRunning() const {
    return process_ != nullptr && process_->state() != QProcess::NotRunning;
}

qint64 ScreensaverHost::processId() const {
    return isRunning() ? process_->processId() : 0;
}

} // namespace tarnwick

#include "moc_ScreensaverHost.cpp"
