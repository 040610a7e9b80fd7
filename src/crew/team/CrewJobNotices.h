#pragma once

#include "crew/engine/CrewCalendar.h"
#include "crew/engine/CrewJob.h"
#include "crew/engine/CrewReport.h"
#include "crew/engine/CrewRun.h"
#include "crew/team/TeamSnapshot.h"

#include <QList>
#include <QVariantMap>

#include <functional>
#include <vector>

namespace tarnwick {

// Where the crew's notifications are posted and their answers come back: the app's notifier of alerts, offered
// by the feature that has one (FeatureLinks). Without one the crew runs its jobs and shows its attention
// unannounced. Main thread.
class CrewJobNotices {
public:
    // Receives the answer to a crew-job notification: "key" (the run key) and "run" (Boolean).
    using AnswerHandler = std::function<void(const QVariantMap &userInfo)>;

    virtual void setOnAnswer(AnswerHandler handler) = 0;
    // Reminders of the asks-first occurrences; returns at once, the posting runs on.
    virtual void notifyCrewJobsDue(const std::vector<CrewCalendar::DueRun> &due, const QList<TeamMember> &members) = 0;
    // A finished notice for the run; returns at once.
    virtual void notifyCrewJobFinished(const CrewJob &job, const CrewRun &run, const QList<TeamMember> &members) = 0;
    // The team monitor's new attention items.
    virtual void crewAttentionRaised(const QList<CrewAttention> &items) = 0;

protected:
    ~CrewJobNotices() = default;
};

} // namespace tarnwick
