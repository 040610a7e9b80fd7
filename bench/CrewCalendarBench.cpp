// The crew calendar's week and coming-up queries, which the Team page and the popover draw every 30 seconds:
// 50 jobs of mixed repeats with the 600 runs the calendar file keeps at most.
#include "crew/engine/CrewCalendar.h"

#include <benchmark/benchmark.h>

namespace {

using tarnwick::Calendar;
using tarnwick::CrewCalendar;
using tarnwick::CrewCalendarFile;
using tarnwick::CrewJob;
using tarnwick::CrewRun;

struct Fixture {
    Calendar calendar = *Calendar::make(QStringLiteral("Europe/London"), QStringLiteral("en_GB"));
    double now = *calendar.date(2024, 6, 5, 10, 0);
    CrewCalendarFile file;

    Fixture() {
        for (int index = 0; index < 50; ++index) {
            CrewJob job;
            job.id = QUuid::createUuid();
            job.agent = QStringLiteral("member %1").arg(index % 8);
            job.task = QStringLiteral("Task %1").arg(index);
            job.repeats = CrewJob::allRepeats[static_cast<std::size_t>(index) % CrewJob::allRepeats.size()];
            job.first = *calendar.date(2024, 1, 1 + index % 28, 6 + index % 14, (index * 7) % 60);
            job.paused = index % 10 == 9;
            file.jobs.push_back(job);
        }
        // The 600 latest occurrences before now, each with a run.
        for (const CrewJob &job : file.jobs) {
            for (const double due : job.occurrences(now - 40 * 86400.0, now, calendar)) {
                CrewRun run;
                run.job = job.id;
                run.due = due;
                run.state = CrewRun::State::done;
                file.runs.push_back(run);
            }
        }
        std::sort(file.runs.begin(), file.runs.end(), [](const CrewRun &a, const CrewRun &b) { return a.due > b.due; });
        if (file.runs.size() > 600) {
            file.runs.resize(600);
        }
    }
};

void crewCalendarDays(benchmark::State &state) {
    const Fixture fixture;
    for (auto _ : state) {
        benchmark::DoNotOptimize(CrewCalendar::days(fixture.file, fixture.now, fixture.now, fixture.calendar));
    }
    state.counters["runs"] = static_cast<double>(fixture.file.runs.size());
}
BENCHMARK(crewCalendarDays)->Unit(benchmark::kMillisecond);

void crewCalendarEntries(benchmark::State &state) {
    const Fixture fixture;
    for (auto _ : state) {
        benchmark::DoNotOptimize(CrewCalendar::entries(fixture.file, fixture.now, fixture.calendar, 3));
    }
    state.counters["runs"] = static_cast<double>(fixture.file.runs.size());
}
BENCHMARK(crewCalendarEntries)->Unit(benchmark::kMillisecond);

} // namespace
