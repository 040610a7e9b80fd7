#include "app/SchemeHandlerRegistration.h"

#include "platform/AtomicFile.h"
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QDir>
#include <QtConcurrent>

#include <algorithm>

namespace tarnwick {

namespace {

struct WriteOutcome {
    bool ok = false;
    bool written = false;
    QString errorText;
};

WriteOutcome writeEntry(const QString &path, const QByteArray &entry) {
    platform::AtomicFile::Options options;
    options.mode = 0644;
    options.skipWhenEqual = true;
    options.createFolders = true;
    options.folderMode = 0700;
    try {
        const auto result = platform::AtomicFile::write(path, entry, options);
        return {true, result == platform::AtomicFile::Result::written, {}};
    } catch (const platform::AtomicFile::Error &error) {
        return {false, false, error.userText()};
    }
}

// xdg-mime sees the same folders as the app, whatever the session's variables say.
platform::ProcessRequest xdgMime(const QStringList &arguments) {
    platform::ProcessRequest request;
    request.program = QStringLiteral("xdg-mime");
    request.arguments = arguments;
    request.setEnv(QStringLiteral("HOME"), platform::Paths::home());
    request.setEnv(QStringLiteral("XDG_DATA_HOME"), platform::Paths::dataHome());
    request.setEnv(QStringLiteral("XDG_CONFIG_HOME"), platform::Paths::configHome());
    request.timeout = SchemeHandlerRegistration::toolTimeout;
    request.stdoutCap = 64 * 1024;
    request.stderrCap = 64 * 1024;
    return request;
}

QString failureText(const platform::ProcessResult &result) {
    if (result.failedToStart) {
        return QStringLiteral("xdg-mime could not be started: ") + result.errorText;
    }
    if (result.timedOut) {
        return QStringLiteral("xdg-mime did not finish in time");
    }
    if (result.cancelled) {
        return QStringLiteral("xdg-mime was stopped");
    }
    if (result.signal != 0) {
        return QStringLiteral("xdg-mime ended by signal %1").arg(result.signal);
    }
    const QString said = QString::fromLocal8Bit(result.stderrData).trimmed().left(300);
    return QStringLiteral("xdg-mime failed with status %1%2")
        .arg(result.exitCode)
        .arg(said.isEmpty() ? QString() : QStringLiteral(": ") + said);
}

QCoro::Task<SchemeHandlerRegistration::Result> installEntry(QPointer<platform::ProcessRunner> runner,
                                                            QString executable) {
    SchemeHandlerRegistration::Result result;
    if (executable.isEmpty()) {
        executable = QCoreApplication::applicationFilePath();
    }
    const QByteArray entry = SchemeHandlerRegistration::desktopEntry(executable);
    if (entry.isEmpty()) {
        result.errorText = QStringLiteral("the program's path cannot be written into a desktop entry");
        co_return result;
    }
    // A small write, but with two fsyncs: off the main thread.
    const QString path = SchemeHandlerRegistration::desktopFilePath();
    QFuture<WriteOutcome> writing = QtConcurrent::run([path, entry] { return writeEntry(path, entry); });
    const WriteOutcome written = co_await writing;
    if (!written.ok) {
        result.errorText = written.errorText;
        co_return result;
    }
    result.entryWritten = written.written;
    if (!runner) {
        result.errorText = QStringLiteral("the process runner is gone");
        co_return result;
    }
    if (!written.written) {
        // Built outside the co_await: GCC 12 rejects QStringLiteral and braced lists inside one.
        platform::ProcessRequest queryRequest =
            xdgMime({QStringLiteral("query"), QStringLiteral("default"), SchemeHandlerRegistration::mimeType()});
        const platform::ProcessResult query = co_await runner->run(std::move(queryRequest));
        if (query.succeeded() &&
            QString::fromLocal8Bit(query.stdoutData).trimmed() == SchemeHandlerRegistration::desktopFileName()) {
            result.ok = true;
            co_return result;
        }
        if (query.cancelled || !runner) {
            result.errorText = QStringLiteral("the registration was stopped");
            co_return result;
        }
    }
    platform::ProcessRequest defaultRequest =
        xdgMime({QStringLiteral("default"), SchemeHandlerRegistration::desktopFileName(),
                 SchemeHandlerRegistration::mimeType()});
    const platform::ProcessResult made = co_await runner->run(std::move(defaultRequest));
    result.defaultChanged = made.succeeded();
    if (!made.succeeded()) {
        result.errorText = failureText(made);
        co_return result;
    }
    result.ok = true;
    co_return result;
}

} // namespace

QString SchemeHandlerRegistration::desktopFileName() {
    return QStringLiteral("tarnwick.desktop");
}

QString SchemeHandlerRegistration::mimeType() {
    return QStringLiteral("x-scheme-handler/tarnwick");
}

QString SchemeHandlerRegistration::desktopFilePath() {
    return platform::Paths::dataHome() + QStringLiteral("/applications/") + desktopFileName();
}

QString SchemeHandlerRegistration::execArgument(const QString &argument) {
    // Characters that make the Desktop Entry rules require quotes.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    const bool needsQuotes = argument.isEmpty() || std::any_of(argument.cbegin(), argument.cend(),
                                                               [](QChar c) { return reserved.contains(c); });
    QString written;
    written.reserve(argument.size() + 8);
    if (needsQuotes) {
        written += QLatin1Char('"');
    }
    for (const QChar c : argument) {
        if (needsQuotes && (c == u'"' || c == u'`' || c == u'$' || c == u'\\')) {
            written += QLatin1Char('\\');
        }
        written += c;
        if (c == u'%') {
            written += QLatin1Char('%');
        }
    }
    if (needsQuotes) {
        written += QLatin1Char('"');
    }
    // The file's own string escape comes on top: every backslash is written twice.
    written.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return written;
}

bool SchemeHandlerRegistration::isUsableExecutable(const QString &executable) {
    if (executable.isEmpty() || !QDir::isAbsolutePath(executable)) {
        return false;
    }
    return std::none_of(executable.begin(), executable.end(),
                        [](QChar c) { return c.category() == QChar::Other_Control; });
}

QByteArray SchemeHandlerRegistration::desktopEntry(const QString &executable) {
    if (!isUsableExecutable(executable)) {
        return {};
    }
    QString entry;
    entry += QStringLiteral("[Desktop Entry]\n");
    entry += QStringLiteral("Type=Application\n");
    entry += QStringLiteral("Name=Tarnwick\n");
    entry += QStringLiteral("Comment=Opens Tarnwick sign-in links\n");
    entry += QStringLiteral("Exec=") + execArgument(executable) + QStringLiteral(" %u\n");
    entry += QStringLiteral("Terminal=false\n");
    entry += QStringLiteral("Categories=Utility;\n");
    entry += QStringLiteral("MimeType=") + mimeType() + QStringLiteral(";\n");
    return entry.toUtf8();
}

SchemeHandlerRegistration::SchemeHandlerRegistration(platform::ProcessRunner &runner)
    : runner_(&runner) {}

QCoro::Task<SchemeHandlerRegistration::Result> SchemeHandlerRegistration::install(QString executable) {
    return installEntry(runner_, std::move(executable));
}

} // namespace tarnwick
