#include "disk/DiskAlert.h"

#include "disk/ByteCountText.h"
#include "disk/DiskPreferenceKeys.h"
#include "platform/Notifications.h"
#include "platform/Preferences.h"
#include "platform/SystemLog.h"
#include "quota/PaceNotifier.h"
#include "service/DebugLog.h"
#include "service/FireAndForget.h"

#include <QPointer>

namespace tarnwick {

DiskAlert::DiskAlert(platform::Notifications &centre, PaceNotifier &permissions, platform::SystemLog &systemLog,
                     DebugLog *log, QObject *parent)
    : QObject(parent)
    , centre_(centre)
    , permissions_(permissions)
    , systemLog_(systemLog)
    , log_(log) {}

DiskAlert::~DiskAlert() = default;

QString DiskAlert::enabledKey() {
    return PreferenceKeys::diskAlertEnabled.key();
}

QString DiskAlert::notifiedKey() {
    return PreferenceKeys::diskAlertNotified.key();
}

DebugLog &DiskAlert::log() const {
    return log_ != nullptr ? *log_ : DebugLog::shared();
}

void DiskAlert::check(qint64 bytes, platform::Preferences &defaults) {
    const bool on = PreferenceKeys::diskAlertEnabled.boolean(defaults);
    const bool already = PreferenceKeys::diskAlertNotified.boolean(defaults);
    if (bytes < threshold) {
        defaults.setValue(notifiedKey(), false);
        return;
    }
    if (!on) {
        defaults.setValue(notifiedKey(), already);
        return;
    }
    defaults.setValue(notifiedKey(), true);
    if (already) {
        return;
    }
    fireAndForget(post(ByteCountText::format(bytes)), log_);
}

QCoro::Task<> DiskAlert::post(QString size) {
    const QPointer<DiskAlert> self(this);
    ++posting_;
    const PaceNotifier::Permission permission = co_await permissions_.permission();
    if (!self) {
        co_return;
    }
    if (permission != PaceNotifier::Permission::allowed) {
        logLine(true, notAllowedLine());
    } else {
        platform::Notifications::Request request;
        request.identifier = identifier();
        request.title = title(size);
        request.body = body();
        request.soundName = platform::Notifications::defaultSoundName;
        const platform::Notifications::PostResult result = co_await centre_.post(request);
        if (!self) {
            co_return;
        }
        if (result.ok()) {
            logLine(false, QStringLiteral("Disk alert posted: ") + size + QStringLiteral(" safe to clear"));
        } else {
            const QString reason = result.status == platform::Notifications::Status::Unavailable
                                       ? QStringLiteral("no notification server is running")
                                       : result.errorText;
            logLine(true, QStringLiteral("Disk alert not shown: ") + reason);
        }
    }
    --posting_;
    emit posted();
}

void DiskAlert::logLine(bool failure, const QString &line) {
    systemLog_.write(failure ? platform::SystemLog::Level::error : platform::SystemLog::Level::standard, line);
    log().log(line);
}

} // namespace tarnwick

#include "moc_DiskAlert.cpp"
