#include "service/FireAndForget.h"

#include "service/DebugLog.h"

#include <QFileInfo>
#include <QPointer>
#include <QString>

#include <exception>

namespace tarnwick {

namespace {

QString place(const char *file, int line) {
    return QFileInfo(QString::fromUtf8(file)).fileName() + QLatin1Char(':') + QString::number(line);
}

// Parameters by value: the frame owns the task and the place across the suspension.
QCoro::Task<void> runLogged(QCoro::Task<void> task, QPointer<DebugLog> log, bool sharedLog, QString started) {
    QString failure;
    try {
        co_await std::move(task);
        co_return;
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = QStringLiteral("an exception of unknown type");
    }
    DebugLog *target = sharedLog ? &DebugLog::shared() : log.data();
    if (target != nullptr) {
        target->log(QStringLiteral("Background task failed (") + started + QStringLiteral("): ") + failure);
    }
}

} // namespace

void fireAndForget(QCoro::Task<void> task, DebugLog *log, const char *file, int line) {
    // The wrapper's own task is dropped here; its frame lives until the awaited task has finished.
    QCoro::Task<void> running = runLogged(std::move(task), QPointer<DebugLog>(log), log == nullptr, place(file, line));
    Q_UNUSED(running);
}

} // namespace tarnwick
