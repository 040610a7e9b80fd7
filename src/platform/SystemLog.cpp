#include "platform/SystemLog.h"

#include <mutex>

#include <syslog.h>

namespace tarnwick::platform {

namespace {

void openOnce() {
    static std::once_flag opened;
    // openlog keeps the pointer it is given: the identifier is a string literal, alive for the process.
    std::call_once(opened, [] { ::openlog(SystemLog::identifier, LOG_PID, LOG_USER); });
}

} // namespace

SystemLog::SystemLog(QString category)
    : category_(std::move(category)) {}

SystemLog::~SystemLog() = default;

QString SystemLog::line(const QString &message) const {
    return category_.isEmpty() ? message : category_ + QStringLiteral(": ") + message;
}

void SystemLog::write(Level level, const QString &message) {
    openOnce();
    const QByteArray text = line(message).toUtf8();
    // The text is only ever an argument, never the format.
    ::syslog(level == Level::error ? LOG_ERR : LOG_NOTICE, "%s", text.constData());
}

} // namespace tarnwick::platform
