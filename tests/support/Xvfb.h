#pragma once

// An X server of the test's own, for the tests that need a display.

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <csignal>
#include <sys/prctl.h>

namespace tarnwick::test {

// Xvfb picks a free display number itself (-displayfd) and is killed when this goes away, or with the
// test process if that dies first. It never resets when its last client leaves (-noreset): a reset server turns
// away the next client while it starts again, which a loaded machine makes long enough to meet.
class Xvfb {
public:
    explicit Xvfb(const QStringList &extraArguments = {}, const QString &screen = QStringLiteral("320x240x24")) {
        process_.setProgram(QStringLiteral("Xvfb"));
        process_.setArguments(QStringList{QStringLiteral("-displayfd"), QStringLiteral("1"),
                                          QStringLiteral("-noreset"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                          QStringLiteral("-screen"),
                                          QStringLiteral("0"), screen} +
                              extraArguments);
        process_.setStandardErrorFile(QProcess::nullDevice());
        process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        process_.start();
        if (!process_.waitForStarted(10000)) {
            return;
        }
        QElapsedTimer waited;
        waited.start();
        while (!process_.canReadLine() && waited.elapsed() < 15000 && process_.state() == QProcess::Running) {
            process_.waitForReadyRead(500);
        }
        const QByteArray number = process_.readLine().trimmed();
        if (!number.isEmpty()) {
            display_ = ":" + number;
        }
    }
    ~Xvfb() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    Xvfb(const Xvfb &) = delete;
    Xvfb &operator=(const Xvfb &) = delete;

    QByteArray display() const { return display_; }

private:
    QProcess process_;
    QByteArray display_;
};

} // namespace tarnwick::test
