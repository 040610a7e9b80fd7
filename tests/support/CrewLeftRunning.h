#pragma once

// What the crew's tests of an earlier run of the app share: the records it left "running" and the built-in roles
// by id.
#include "crew/engine/CrewCalendarFile.h"
#include "crew/engine/CrewCalendarStore.h"
#include "crew/engine/CrewRole.h"

#include <QString>
#include <QUuid>

#include <stdexcept>

namespace tarnwick::test {

// One occurrence of a calendar job and one run started by hand, both of `agent` on `folder` and both left
// "running", naming no process. The job is paused, so nothing of its own comes due meanwhile.
struct LeftRunning {
    CrewJob job;
    CrewRun run;
    CrewDirectRun direct;

    LeftRunning(const QString &agent, const QString &folder, double due = 1'000) {
        job.id = QUuid::createUuid();
        job.agent = agent;
        job.task = QStringLiteral("Look.");
        job.folder = folder;
        job.first = due;
        job.paused = true;
        run.job = job.id;
        run.due = due;
        run.state = CrewRun::State::running;
        run.started = due;
        direct.id = QUuid::createUuid();
        direct.agent = agent;
        direct.task = job.task;
        direct.folder = folder;
        direct.started = due;
        direct.state = CrewRun::State::running;
    }

    // Writes them as the only job and runs of the calendar folder `directory`.
    void save(const QString &directory) const {
        CrewCalendarFile file;
        file.jobs = {job};
        file.runs = {run};
        CrewCalendarStore(directory).saveCalendar(file);
        CrewCalendarStore(directory).saveDirect({direct});
    }
};

// The built-in role with that id.
inline const CrewRole &catalogRole(const QString &id) {
    for (const CrewRole &candidate : CrewRole::catalog()) {
        if (candidate.id == id) {
            return candidate;
        }
    }
    throw std::runtime_error("no such role");
}

} // namespace tarnwick::test
