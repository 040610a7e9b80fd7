#include "costs/aws/CostAlertNotifier.h"

#include "costs/aws/CostAlertSettings.h"
#include "crew/engine/CrewCalendarMonitor.h"
#include "crew/engine/CrewJobRunner.h"
#include "crew/team/CrewText.h"
#include "platform/AtomicFile.h"
#include "platform/Preferences.h"
#include "platform/RegularFile.h"
#include "platform/SystemLog.h"
#include "service/DebugLog.h"
#include "service/FireAndForget.h"

#include <QRegularExpression>
#include <QTimer>

namespace tarnwick {

namespace {

using Request = platform::Notifications::Request;

// A face name that can be part of a file name: what the built-in and community faces are made of.
bool isFileSafe(const QString &face) {
    static const QRegularExpression pattern(QStringLiteral("^[a-z0-9][a-z0-9-]*$"));
    return pattern.match(face).hasMatch();
}

} // namespace

CostAlertNotifier::CostAlertNotifier(platform::Preferences &preferences, PaceNotifier &pace,
                                     platform::Notifications &centre, platform::SystemLog &systemLog, FaceLookup faces,
                                     QString faceCopies, QObject *parent)
    : QObject(parent)
    , preferences_(preferences)
    , pace_(&pace)
    , centre_(centre)
    , systemLog_(systemLog)
    , faces_(std::move(faces))
    , faceCopies_(std::move(faceCopies)) {}

CostAlertNotifier::~CostAlertNotifier() = default;

bool CostAlertNotifier::costAlertsEnabled() const {
    return CostAlertSettings::costAlertsEnabled(preferences_);
}

void CostAlertNotifier::requestPermissionIfNeeded() {
    if (costAlertsEnabled()) {
        fireAndForget(askCostPermission());
    }
}

QCoro::Task<void> CostAlertNotifier::askCostPermission() {
    if (!pace_) {
        co_return;
    }
    // The answer is the pace notifier's to log.
    QCoro::Task<void> asking = pace_->requestPermissionIfNeeded();
    co_await std::move(asking);
}

Request CostAlertNotifier::costAlertRequest(const QString &id, const QString &title, const QString &body) {
    Request request;
    request.identifier = id;
    request.title = title;
    request.body = body;
    request.soundName = platform::Notifications::defaultSoundName;
    return request;
}

void CostAlertNotifier::post(const QString &id, const QString &title, const QString &body) {
    if (costAlertsEnabled()) {
        fireAndForget(postCostAlert(costAlertRequest(id, title, body)));
    }
}

QCoro::Task<void> CostAlertNotifier::postCostAlert(Request request) {
    const QPointer<CostAlertNotifier> self(this);
    if (!pace_) {
        co_return;
    }
    QCoro::Task<PaceNotifier::Permission> asking = pace_->permission();
    const PaceNotifier::Permission permission = co_await std::move(asking);
    if (!self || !pace_) {
        co_return;
    }
    switch (permission) {
    case PaceNotifier::Permission::allowed:
        break;
    case PaceNotifier::Permission::denied:
        logCostOutcome(true, QStringLiteral("Cost alert not shown: ") + PaceNotifier::deniedReason);
        co_return;
    case PaceNotifier::Permission::notAsked: {
        QCoro::Task<bool> prompt = pace_->requestAuthorization();
        const bool granted = co_await std::move(prompt);
        if (!self) {
            co_return;
        }
        if (!granted) {
            logCostOutcome(true, QStringLiteral("Cost alert not shown: ") + PaceNotifier::notGrantedReason);
            co_return;
        }
        break;
    }
    case PaceNotifier::Permission::unavailable:
        // No notification server: nobody to show it, and nothing worth a line each hour.
        co_return;
    }
    QCoro::Task<platform::Notifications::PostResult> posting = centre_.post(request);
    const platform::Notifications::PostResult result = co_await std::move(posting);
    if (!self) {
        co_return;
    }
    logCostOutcome(!result.ok(), result.ok() ? QStringLiteral("Cost alert posted: ") + request.title
                                             : QStringLiteral("Cost alert not shown: ") + result.errorText);
}

void CostAlertNotifier::logCostOutcome(bool failure, const QString &line) {
    systemLog_.write(failure ? platform::SystemLog::Level::error : platform::SystemLog::Level::standard, line);
    DebugLog::shared().log(line);
}

platform::Notifications::Category CostAlertNotifier::crewJobCategoryDefinition() {
    return {crewJobCategory,
            {{runActionIdentifier, QStringLiteral("Run now")}, {laterActionIdentifier, QStringLiteral("Later")}}};
}

bool CostAlertNotifier::crewAlertsEnabled(const platform::Preferences &preferences) {
    return preferences.boolValue(crewAlertsKey).value_or(true);
}

QString CostAlertNotifier::crewJobBody(const CrewJob &job) {
    QString task = crewtext::trimWhiteSpace(job.task);
    if (crewtext::characterCount(task) > bodyTaskLimit) {
        task = crewtext::firstCharacters(task, bodyTaskLimit - 3) + QChar(0x2026);
    }
    if (!task.endsWith(u'.') && !task.endsWith(QChar(0x2026))) {
        task += u'.';
    }
    return task + QStringLiteral(" In ") + CrewJobRunner::describeFolders(job.folders()) + u'.';
}

CostAlertNotifier::FinishedTexts CostAlertNotifier::crewFinishedTexts(const CrewRun &run, const QString &name) {
    if (run.state != CrewRun::State::done) {
        return {name + QStringLiteral(" did not finish"), run.note.value_or(QStringLiteral("It did not finish."))};
    }
    QString findings;
    if (!run.findings) {
        findings = QStringLiteral("The report is on the calendar.");
    } else if (*run.findings == 0) {
        findings = QStringLiteral("Nothing found.");
    } else if (*run.findings == 1) {
        findings = QStringLiteral("1 finding.");
    } else {
        findings = QString::number(*run.findings) + QStringLiteral(" findings.");
    }
    const QString title = name + QStringLiteral(" is done");
    if (!run.fixed || *run.fixed < 1) {
        return {title, findings};
    }
    const QString fixes = *run.fixed == 1
                              ? QStringLiteral("Confirmed 1 fix.")
                              : QStringLiteral("Confirmed ") + QString::number(*run.fixed) + QStringLiteral(" fixes.");
    if (run.findings && *run.findings == 0) {
        return {title, fixes + QStringLiteral(" Nothing new found.")};
    }
    return {title, fixes + u' ' + findings};
}

Request CostAlertNotifier::dueRequest(const CrewJob &job, double due, const QList<TeamMember> &members) {
    const QString key = CrewRun::key(job.id, due).value_or(QString());
    Request request;
    request.identifier = QStringLiteral("crew-job-") + key;
    request.title = CrewCalendarMonitor::display(job.agent, members).name + QStringLiteral(" is due");
    request.body = crewJobBody(job);
    request.categoryIdentifier = crewJobCategory;
    request.userInfo = {{crewJobKey, key}};
    return request;
}

Request CostAlertNotifier::finishedRequest(const CrewJob &job, const CrewRun &run, const QList<TeamMember> &members) {
    const QString key = run.key().value_or(QString());
    const FinishedTexts texts = crewFinishedTexts(run, CrewCalendarMonitor::display(job.agent, members).name);
    Request request;
    request.identifier = QStringLiteral("crew-job-") + key + QStringLiteral("-done");
    request.title = texts.title;
    request.body = texts.lead + u' ' + crewJobBody(job);
    request.userInfo = {{crewJobKey, key}};
    return request;
}

Request CostAlertNotifier::attentionRequest(const CrewAttention &item) {
    Request request;
    request.identifier = QStringLiteral("crew-") + item.id;
    request.title = item.title();
    request.body = item.message();
    return request;
}

QString CostAlertNotifier::crewFaceImage(const std::optional<QString> &face) const {
    if (!face || !isFileSafe(*face) || !faces_ || faceCopies_.isEmpty()) {
        return {};
    }
    const QString source = faces_(*face);
    if (source.isEmpty()) {
        return {};
    }
    const std::optional<QByteArray> bytes = platform::RegularFile::bytes(source);
    if (!bytes) {
        return {};
    }
    // One copy per face, rewritten only when the picture changed: nothing piles up in the cache.
    const QString copy = faceCopies_ + QStringLiteral("/crew-") + *face + QStringLiteral(".jpg");
    platform::AtomicFile::Options options;
    options.skipWhenEqual = true;
    options.createFolders = true;
    options.folderMode = 0700;
    try {
        platform::AtomicFile::write(copy, *bytes, options);
    } catch (const platform::AtomicFile::Error &) {
        return {};
    }
    return copy;
}

QCoro::Task<bool> CostAlertNotifier::permitted(Ask ask) {
    const QPointer<CostAlertNotifier> self(this);
    if (!pace_) {
        co_return false;
    }
    const PaceNotifier::Permission permission = co_await pace_->permission();
    if (!self || !pace_) {
        co_return false;
    }
    switch (permission) {
    case PaceNotifier::Permission::allowed:
        co_return true;
    case PaceNotifier::Permission::notAsked:
        if (ask == Ask::never) {
            co_return false;
        }
        co_return co_await pace_->requestAuthorization() && self;
    case PaceNotifier::Permission::denied:
    case PaceNotifier::Permission::unavailable:
        break;
    }
    co_return false;
}

void CostAlertNotifier::notifyCrewJobsDue(const std::vector<CrewCalendar::DueRun> &due,
                                          const QList<TeamMember> &members) {
    if (!crewAlertsEnabled(preferences_) || due.empty()) {
        return;
    }
    fireAndForget(postDue(due, members));
}

QCoro::Task<void> CostAlertNotifier::postDue(std::vector<CrewCalendar::DueRun> due, QList<TeamMember> members) {
    const QPointer<CostAlertNotifier> self(this);
    if (!co_await permitted(Ask::ifNotAsked) || !self) {
        co_return;
    }
    for (const CrewCalendar::DueRun &pair : due) {
        Request request = dueRequest(pair.job, pair.due, members);
        request.imagePath = crewFaceImage(CrewCalendarMonitor::display(pair.job.agent, members).face);
        const platform::Notifications::PostResult result = co_await centre_.post(request);
        if (!self) {
            co_return;
        }
        if (!result.ok()) {
            DebugLog::shared().log(QStringLiteral("Crew job reminder not shown: ") + result.errorText);
        }
    }
}

void CostAlertNotifier::notifyCrewJobFinished(const CrewJob &job, const CrewRun &run,
                                              const QList<TeamMember> &members) {
    if (!crewAlertsEnabled(preferences_)) {
        return;
    }
    fireAndForget(postFinished(job, run, members));
}

QCoro::Task<void> CostAlertNotifier::postFinished(CrewJob job, CrewRun run, QList<TeamMember> members) {
    const QPointer<CostAlertNotifier> self(this);
    if (!co_await permitted(Ask::never) || !self) {
        co_return;
    }
    Request request = finishedRequest(job, run, members);
    request.imagePath = crewFaceImage(CrewCalendarMonitor::display(job.agent, members).face);
    // A notice that could not be shown is dropped without a word.
    co_await centre_.post(request);
}

void CostAlertNotifier::crewAttentionRaised(const QList<CrewAttention> &items) {
    if (!crewAlertsEnabled(preferences_) || items.isEmpty()) {
        return;
    }
    fireAndForget(notifyCrewAttention(items));
}

QCoro::Task<void> CostAlertNotifier::notifyCrewAttention(QList<CrewAttention> items) {
    const QPointer<CostAlertNotifier> self(this);
    if (!co_await permitted(Ask::ifNotAsked) || !self) {
        co_return;
    }
    for (const CrewAttention &item : items) {
        Request request = attentionRequest(item);
        request.imagePath = crewFaceImage(item.face);
        const platform::Notifications::PostResult result = co_await centre_.post(request);
        if (!self) {
            co_return;
        }
        DebugLog::shared().log(result.ok() ? QStringLiteral("Crew alert posted: ") + request.title
                                           : QStringLiteral("Crew alert not shown: ") + result.errorText);
    }
}

bool CostAlertNotifier::handleCrewJobResponse(const PaceNotifier::Response &response) {
    if (!response.identifier.startsWith(QLatin1String("crew-job-"))) {
        return false;
    }
    const QVariant key = response.userInfo.value(crewJobKey);
    if (key.typeId() != QMetaType::QString) {
        return false;
    }
    if (response.actionIdentifier == laterActionIdentifier) {
        return true;
    }
    const bool run = response.actionIdentifier == runActionIdentifier;
    const QString text = key.toString();
    QTimer::singleShot(0, this, [this, text, run] { postCrewJobAnswered(text, run); });
    return true;
}

void CostAlertNotifier::postCrewJobAnswered(const QString &key, bool run) {
    if (onAnswer_) {
        onAnswer_({{QStringLiteral("key"), key}, {QStringLiteral("run"), run}});
    }
}

} // namespace tarnwick

#include "moc_CostAlertNotifier.cpp"
