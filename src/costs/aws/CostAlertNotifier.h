#pragma once

#include "costs/aws/AlertNotifying.h"
#include "crew/engine/CrewCalendar.h"
#include "crew/engine/CrewJob.h"
#include "crew/engine/CrewReport.h"
#include "crew/engine/CrewRun.h"
#include "crew/team/CrewJobNotices.h"
#include "crew/team/TeamSnapshot.h"
#include "platform/Notifications.h"
#include "quota/PaceNotifier.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <QCoroTask>

#include <functional>
#include <optional>
#include <vector>

namespace tarnwick::platform {
class Preferences;
class SystemLog;
} // namespace tarnwick::platform

namespace tarnwick {

// The app's alerts about money and about the crew.
//
// A cost alert (an AWS account passed its monthly amount) is one banner with the default sound, under the
// identifier the cost monitor chose, so the same alert replaces itself. "awsCostAlertsEnabled" false keeps
// them back without a word; otherwise each outcome is one line in the system log ("notifications") and the
// debug log: "Cost alert posted: " and the title, or "Cost alert not shown: " and the reason. Nothing is
// retried and nothing goes back to the monitor, which records the alert as sent either way.
//
// The crew speaks through three kinds of notification: an
// asks-first reminder for each due occurrence of a job that asks before it runs ("Run now", "Later"), a
// finished notice for each run the calendar started by itself or by hand, and a notice for each new
// attention item. An answer to a crew-job notification goes to the status bar as "key" and "run".
//
// "crewAlertsEnabled" false (only ever set from outside the app) keeps every crew notice back. Main thread.
class CostAlertNotifier : public QObject, public AlertNotifying, public CrewJobNotices {
    Q_OBJECT

public:
    static inline const QString crewAlertsKey = QStringLiteral("crewAlertsEnabled");
    static inline const QString crewJobCategory = QStringLiteral("CREW_JOB");
    static inline const QString runActionIdentifier = QStringLiteral("CREW_JOB_RUN");
    static inline const QString laterActionIdentifier = QStringLiteral("CREW_JOB_LATER");
    static inline const QString crewJobKey = QStringLiteral("crewJobKey");
    static constexpr qsizetype bodyTaskLimit = 120;

    // The image file of a face name, or empty (CrewFaceFiles::imageFile in the app).
    using FaceLookup = std::function<QString(const QString &face)>;
    // Receives the answer to a crew-job notification: "key" (the run key) and "run" (Boolean).
    using AnswerHandler = CrewJobNotices::AnswerHandler;

    struct FinishedTexts {
        QString title;
        QString lead;
        bool operator==(const FinishedTexts &) const = default;
    };

    // The references must outlive the notifier. `systemLog` takes the cost alerts' outcome lines. `faceCopies`: where
    // the one copy of each face shown in a notification is kept (Paths::caches() + "/crew-faces" in the app).
    CostAlertNotifier(platform::Preferences &preferences, PaceNotifier &pace, platform::Notifications &centre,
                      platform::SystemLog &systemLog, FaceLookup faces, QString faceCopies, QObject *parent = nullptr);
    ~CostAlertNotifier() override;

    void setOnAnswer(AnswerHandler handler) override { onAnswer_ = std::move(handler); }

    // "awsCostAlertsEnabled" unless it holds false; read when a method is called, not when its work runs.
    bool costAlertsEnabled() const override;
    // With cost alerts on, asks for notification permission when nobody has been asked yet; returns at once.
    void requestPermissionIfNeeded() override;
    // With cost alerts on, posts the alert (asking for permission first when nobody has been asked);
    // returns at once.
    void post(const QString &id, const QString &title, const QString &body) override;
    // A cost alert's request: the texts, the identifier and the default sound.
    static platform::Notifications::Request costAlertRequest(const QString &id, const QString &title,
                                                             const QString &body);

    // The "CREW_JOB" category with its two actions, for the app's set of categories.
    static platform::Notifications::Category crewJobCategoryDefinition();
    // "crewAlertsEnabled" unless it holds false.
    static bool crewAlertsEnabled(const platform::Preferences &preferences);

    // Reminders of the asks-first occurrences; returns at once, the posting runs on.
    void notifyCrewJobsDue(const std::vector<CrewCalendar::DueRun> &due, const QList<TeamMember> &members) override;
    // The finished notice of a run the calendar started; returns at once.
    void notifyCrewJobFinished(const CrewJob &job, const CrewRun &run, const QList<TeamMember> &members) override;
    // A notice for each item, in order.
    QCoro::Task<void> notifyCrewAttention(QList<CrewAttention> items);
    // The team monitor's hook: with the alerts on and something to say, notifyCrewAttention() runs on its own.
    void crewAttentionRaised(const QList<CrewAttention> &items) override;

    // True when the response belongs to a crew-job notification (and has been handled).
    bool handleCrewJobResponse(const PaceNotifier::Response &response);
    // Hands an answer to the status bar.
    void postCrewJobAnswered(const QString &key, bool run);

    // The task cut to 120 characters, a full stop, " In " and the job's folders.
    static QString crewJobBody(const CrewJob &job);
    static FinishedTexts crewFinishedTexts(const CrewRun &run, const QString &name);

    // The requests as they are posted (without the image, which crewFaceImage() adds).
    static platform::Notifications::Request dueRequest(const CrewJob &job, double due,
                                                       const QList<TeamMember> &members);
    static platform::Notifications::Request finishedRequest(const CrewJob &job, const CrewRun &run,
                                                            const QList<TeamMember> &members);
    static platform::Notifications::Request attentionRequest(const CrewAttention &item);

    // The kept copy of a face's image, made or refreshed when needed; empty without a face, an image or a copy.
    QString crewFaceImage(const std::optional<QString> &face) const;

private:
    enum class Ask { ifNotAsked, never };
    QCoro::Task<bool> permitted(Ask ask);
    QCoro::Task<void> postCostAlert(platform::Notifications::Request request);
    QCoro::Task<void> askCostPermission();
    void logCostOutcome(bool failure, const QString &line);
    QCoro::Task<void> postDue(std::vector<CrewCalendar::DueRun> due, QList<TeamMember> members);
    QCoro::Task<void> postFinished(CrewJob job, CrewRun run, QList<TeamMember> members);

    platform::Preferences &preferences_;
    QPointer<PaceNotifier> pace_;
    platform::Notifications &centre_;
    platform::SystemLog &systemLog_;
    FaceLookup faces_;
    QString faceCopies_;
    AnswerHandler onAnswer_;
};

} // namespace tarnwick
