#include "quota/PaceNotifier.h"

#include "platform/Clock.h"
#include "platform/Notifications.h"
#include "platform/Preferences.h"
#include "platform/SystemLog.h"
#include "service/DebugLog.h"
#include "ui/kit/PopoverFormat.h"

#include <QPointer>
#include <QTimer>
#include <QUuid>

#include <cmath>
#include <exception>

namespace tarnwick {

namespace {

using Level = platform::SystemLog::Level;

double secondsSince1970(const QDateTime &date) {
    return static_cast<double>(date.toMSecsSinceEpoch()) / 1000.0;
}

} // namespace

PaceNotifier::PaceNotifier(platform::Preferences &defaults, platform::Notifications &centre, platform::Clock &clock,
                           platform::SystemLog &systemLog, QObject *parent)
    : QObject(parent)
    , defaults_(defaults)
    , centre_(centre)
    , clock_(clock)
    , systemLog_(systemLog) {
    connect(&centre_, &platform::Notifications::actionInvoked, this,
            [this](const QString &identifier, const QString &actionIdentifier, const QVariantMap &userInfo) {
                received(identifier, actionIdentifier, userInfo);
            });
}

PaceNotifier::~PaceNotifier() = default;

void PaceNotifier::setOnOpen(std::function<void()> onOpen) {
    onOpen_ = std::move(onOpen);
}

void PaceNotifier::addResponseHandler(ResponseHandler handler) {
    if (handler) {
        handlers_.append(std::move(handler));
    }
}

bool PaceNotifier::isEnabled(const platform::Preferences &defaults) {
    return PreferenceKeys::paceNotificationsEnabled.boolean(defaults);
}

std::optional<QDateTime> PaceNotifier::lastFailure(SessionPace::Limit limit) const {
    const auto found = lastFailure_.find(limit);
    if (found == lastFailure_.end()) {
        return std::nullopt;
    }
    return found->second;
}

QString PaceNotifier::alertIdentifier(SessionPace::Limit limit, const QDateTime &resetsAt) {
    // Whole seconds, the fraction dropped (toward zero, also before 1970).
    const auto seconds = static_cast<qint64>(std::trunc(secondsSince1970(resetsAt)));
    return QStringLiteral("pace-") + SessionPace::rawValue(limit) + QLatin1Char('-') + QString::number(seconds);
}

QString PaceNotifier::alertTitle(SessionPace::Limit limit, const SessionPace::Warning &warning) {
    const QString lead = limit == SessionPace::Limit::session ? QStringLiteral("Session cap in about ")
                                                              : QStringLiteral("Weekly cap in about ");
    return lead + formatMinutes(warning.minutesToCap);
}

QString PaceNotifier::alertBody(SessionPace::Limit limit, const SessionPace::Warning &warning) {
    const QString tail = limit == SessionPace::Limit::session ? QStringLiteral(" before the session resets.")
                                                              : QStringLiteral(" before your weekly limit resets.");
    return QStringLiteral("At this pace you'll be locked out ") + formatMinutes(warning.minutesCappedBeforeReset) +
           tail;
}

void PaceNotifier::evaluate(SessionPace::Limit limit, std::optional<double> percent, std::optional<QDateTime> resetsAt,
                            QDateTime now) {
    if (!isEnabled(defaults_)) {
        return;
    }
    if (!askedThisLaunch_) {
        // On the first enabled evaluation, whatever the readings below say.
        askedThisLaunch_ = true;
        QCoro::Task<void> asking = requestPermissionIfNeeded();
        Q_UNUSED(asking); // runs on by itself
    }
    if (!percent || !resetsAt || !resetsAt->isValid()) {
        return;
    }
    const std::optional<SessionPace::Warning> warning = SessionPace::warning(limit, *percent, *resetsAt, now);
    if (!warning) {
        return;
    }
    const QString key = SessionPace::preferenceKey(limit);
    if (const std::optional<double> marker = defaults_.doubleValue(key);
        marker && std::fabs(*marker - secondsSince1970(*resetsAt)) < sameWindowSeconds) {
        return; // this window was warned about already
    }
    if (inFlight_.count(limit) != 0) {
        return;
    }
    if (const std::optional<QDateTime> failed = lastFailure(limit);
        failed && static_cast<double>(failed->msecsTo(now)) / 1000.0 < retryAfterFailureSeconds) {
        return;
    }
    inFlight_.insert(limit);
    QCoro::Task<void> posting = post(limit, alertTitle(limit, *warning), alertBody(limit, *warning),
                                     alertIdentifier(limit, *resetsAt), *resetsAt, key);
    Q_UNUSED(posting);
}

QCoro::Task<void> PaceNotifier::post(SessionPace::Limit limit, QString title, QString body, QString identifier,
                                     QDateTime resetsAt, QString key) {
    QPointer<PaceNotifier> self(this);
    try {
        Permission granted = co_await permission();
        if (!self) {
            co_return;
        }
        if (granted == Permission::notAsked) {
            granted = co_await requestAuthorization() ? Permission::allowed : Permission::notAsked;
            if (!self) {
                co_return;
            }
            if (granted != Permission::allowed) {
                recordFailure(limit, notGrantedReason);
            }
        } else if (granted == Permission::denied) {
            recordFailure(limit, deniedReason);
        }
        if (granted == Permission::allowed) {
            platform::Notifications::Request request;
            request.identifier = identifier;
            request.title = title;
            request.body = body;
            const platform::Notifications::PostResult result = co_await centre_.post(request);
            if (!self) {
                co_return;
            }
            if (result.ok()) {
                defaults_.setValue(key, secondsSince1970(resetsAt));
                lastFailure_.erase(limit);
                logOutcome(false, QStringLiteral("Pace notification posted: ") + title);
            } else if (result.status == platform::Notifications::Status::Failed) {
                recordFailure(limit, result.errorText);
            }
            // Unavailable: the server went away meanwhile, which leaves no trace, as below.
        }
        // unavailable: nothing is posted and nothing is recorded.
    } catch (const std::exception &error) {
        if (self) {
            recordFailure(limit, QString::fromUtf8(error.what()));
        }
    }
    if (self) {
        self->inFlight_.erase(limit);
    }
}

void PaceNotifier::recordFailure(SessionPace::Limit limit, const QString &reason) {
    lastFailure_[limit] = clock_.now();
    logOutcome(true, QStringLiteral("Pace notification (") + SessionPace::rawValue(limit) +
                         QStringLiteral(") not shown: ") + reason);
}

void PaceNotifier::logOutcome(bool failure, const QString &line) {
    systemLog_.write(failure ? Level::error : Level::standard, line);
    DebugLog::shared().log(line);
}

QCoro::Task<PaceNotifier::Permission> PaceNotifier::permission() {
    // The server's answer has two states only: a server runs, or none does.
    const platform::Notifications::Permission answer = co_await centre_.permission();
    co_return answer == platform::Notifications::Permission::Allowed ? Permission::allowed : Permission::unavailable;
}

QCoro::Task<bool> PaceNotifier::requestAuthorization() {
    QPointer<PaceNotifier> self(this);
    // Nothing to ask: showing alerts is allowed while a server runs. Without one there is nobody to give
    // an answer, which stays silent as an app that cannot ask at all does.
    const Permission answer = co_await permission();
    if (!self || answer == Permission::unavailable) {
        co_return false;
    }
    const bool granted = answer == Permission::allowed;
    logOutcome(false, granted ? QStringLiteral("Notification permission granted")
                              : QStringLiteral("Notification permission declined"));
    co_return granted;
}

QCoro::Task<void> PaceNotifier::requestPermissionIfNeeded() {
    QPointer<PaceNotifier> self(this);
    try {
        const Permission answer = co_await permission();
        if (self && answer == Permission::notAsked) {
            co_await requestAuthorization();
        }
    } catch (const std::exception &error) {
        if (self) {
            logOutcome(true,
                       QStringLiteral("Notification permission request failed: ") + QString::fromUtf8(error.what()));
        }
    }
}

QCoro::Task<QString> PaceNotifier::sendTest() {
    QPointer<PaceNotifier> self(this);
    Permission answer = co_await permission();
    if (!self) {
        co_return testUnavailableText;
    }
    switch (answer) {
    case Permission::denied:
        co_return testDeniedText;
    case Permission::unavailable:
        co_return testUnavailableText;
    case Permission::notAsked:
        if (!co_await requestAuthorization() || !self) {
            co_return testNotGrantedText;
        }
        break;
    case Permission::allowed:
        break;
    }
    platform::Notifications::Request request;
    request.identifier = QStringLiteral("pace-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    request.title = QStringLiteral("Session cap in about 1h 30m");
    request.subtitle = QStringLiteral("Test alert");
    request.body = QStringLiteral("At this pace you'll be locked out 27m before the session resets.");
    const platform::Notifications::PostResult result = co_await centre_.post(request);
    if (!self) {
        co_return QStringLiteral("Couldn't send: ") + result.errorText;
    }
    if (!result.ok()) {
        logOutcome(true, QStringLiteral("Test pace notification failed: ") + result.errorText);
        co_return QStringLiteral("Couldn't send: ") + result.errorText;
    }
    logOutcome(false, QStringLiteral("Test pace notification posted"));
    co_return testSentText;
}

void PaceNotifier::handleResponse() {
    QTimer::singleShot(0, this, [this] {
        if (onOpen_) {
            onOpen_();
        }
    });
}

void PaceNotifier::received(const QString &identifier, const QString &actionIdentifier, const QVariantMap &userInfo) {
    Response response;
    response.identifier = identifier;
    response.actionIdentifier = actionIdentifier;
    response.userInfo = userInfo;
    if (const std::optional<platform::Notifications::Delivered> delivered = centre_.deliveredNotification(identifier)) {
        response.categoryIdentifier = delivered->categoryIdentifier;
    }
    // Copied: a handler may add another one.
    const QList<ResponseHandler> handlers = handlers_;
    for (const ResponseHandler &handler : handlers) {
        if (handler(response)) {
            return;
        }
    }
    handleResponse();
}

} // namespace tarnwick

#include "moc_PaceNotifier.cpp"
