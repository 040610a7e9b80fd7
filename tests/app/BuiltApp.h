#pragma once

#include "QtMessageGuard.h"

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <csignal>

#include <sys/prctl.h>

namespace tarnwick::test {

// The built app (TARNWICK_EXECUTABLE) as a child process of a test, both its channels collected, its Qt messages
// printed as "[qt <type>] <message>". Killed when this goes away while it still runs, and with the test process
// if that dies first.
class BuiltApp {
public:
    explicit BuiltApp(QProcessEnvironment environment, const QString &workingDirectory = QString()) {
        environment.insert(QStringLiteral("QT_MESSAGE_PATTERN"), QStringLiteral("[qt %{type}] %{message}"));
        process_.setProcessEnvironment(environment);
        process_.setWorkingDirectory(workingDirectory);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        process_.start(QStringLiteral(TARNWICK_EXECUTABLE), {});
    }
    ~BuiltApp() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    BuiltApp(const BuiltApp &) = delete;
    BuiltApp &operator=(const BuiltApp &) = delete;

    QProcess &process() { return process_; }
    bool isRunning() const { return process_.state() != QProcess::NotRunning; }
    void signal(int number) { ::kill(static_cast<pid_t>(process_.processId()), number); }
    // Everything it printed so far.
    const QByteArray &output() {
        printed_ += process_.readAll();
        return printed_;
    }
    // The Qt warnings (and worse) it printed so far that the tests' allow-list does not allow.
    QStringList unexpectedQtWarnings() {
        QStringList warnings;
        for (const QByteArray &line : output().split('\n')) {
            for (const char *type : {"[qt warning] ", "[qt critical] ", "[qt fatal] "}) {
                if (!line.startsWith(type)) {
                    continue;
                }
                const QString message = QString::fromLocal8Bit(line.mid(qstrlen(type)));
                if (!QtMessageGuard::isAllowed(message)) {
                    warnings.append(message);
                }
            }
        }
        return warnings;
    }

private:
    QProcess process_;
    QByteArray printed_;
};

} // namespace tarnwick::test
