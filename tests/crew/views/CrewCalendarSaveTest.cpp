#include "crew/engine/CrewCalendarMonitor.h"
#include "crew/views/CrewCalendarView.h"
#include "platform/Clock.h"

#include "../engine/CrewTestCalendars.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTimeZone>

using tarnwick::Calendar;
using tarnwick::CrewCalendarMonitor;
using tarnwick::CrewCalendarStore;
using tarnwick::CrewCalendarView;
using tarnwick::CrewJob;
using tarnwick::CrewJobRunner;
using tarnwick::CrewRun;
using tarnwick::platform::ManualClock;
using tarnwick::test::at;
using tarnwick::test::calendarIn;
using tarnwick::test::TempHome;

namespace {

QCoro::Task<CrewJobRunner::Outcome> finishAtOnce(CrewJob) {
    CrewJobRunner::Outcome outcome;
    outcome.state = CrewRun::State::done;
    co_return outcome;
}

} // namespace

TEST(CrewCalendarSave, AFailedWriteKeepsTheEditorAndTheRetryStoresOneJob) {
    TempHome home;
    const Calendar calendar = calendarIn("America/New_York");
    const double now = at(calendar, 2025, 3, 8, 10, 0);
    ManualClock clock(QDateTime::fromSecsSinceEpoch(static_cast<qint64>(now), QTimeZone::utc()));
    const QString folder = home.mkdir(QStringLiteral("Calendar"));
    CrewCalendarMonitor monitor(CrewCalendarStore(folder), calendar, clock, &finishAtOnce);
    // A folder where the file should be: the write fails even as root.
    home.mkdir(QStringLiteral("Calendar/calendar.json"));

    CrewCalendarView::Draft draft = CrewCalendarView::Draft::make(std::nullopt, QStringLiteral("wren"), now, calendar);
    draft.task = QStringLiteral("Check the migrations");
    draft.folders = {QStringLiteral("/srv/shop")};
    draft.repeats = CrewJob::Repeats::daily;
    draft.setTime(2, 30, calendar);
    const CrewJob job = CrewCalendarView::draftJob(draft, std::nullopt, std::nullopt, monitor.now(), calendar);
    EXPECT_EQ(job.first, at(calendar, 2025, 3, 10, 2, 30));
    monitor.saveJob(job);
    ASSERT_TRUE(monitor.problem().has_value());
    EXPECT_TRUE(monitor.problem()->startsWith(QStringLiteral("The calendar could not be saved: ")));
    const auto failed = CrewCalendarView::afterSave(job, monitor.problem(), draft, now, std::nullopt, std::nullopt,
                                                    monitor.now(), calendar);
    EXPECT_EQ(failed.mode, CrewCalendarView::Mode::editorFor(job));
    ASSERT_TRUE(failed.baseline.has_value());
    EXPECT_FALSE(failed.pick.has_value());
    EXPECT_EQ(CrewCalendarView::saveTitle(failed.mode.editing.has_value()), QStringLiteral("Save"));

    ASSERT_TRUE(QDir(home.file(QStringLiteral("Calendar/calendar.json"))).removeRecursively());
    const CrewJob again =
        CrewCalendarView::draftJob(draft, failed.mode.editing, failed.baseline, monitor.now(), calendar);
    EXPECT_EQ(again.id, job.id);
    EXPECT_EQ(again.first, job.first);
    monitor.saveJob(again);
    EXPECT_FALSE(monitor.problem().has_value());
    const auto saved = CrewCalendarView::afterSave(again, monitor.problem(), draft, now, std::nullopt,
                                                   failed.baseline, monitor.now(), calendar);
    EXPECT_EQ(saved.mode, CrewCalendarView::Mode::week());
    ASSERT_TRUE(saved.pick.has_value());
    EXPECT_EQ(saved.pick->due, at(calendar, 2025, 3, 10, 2, 30));
    EXPECT_EQ(saved.shown, saved.pick->due);
    ASSERT_EQ(monitor.file().jobs.size(), 1u);
    EXPECT_TRUE(home.read(QStringLiteral("Calendar/calendar.json")).toLower().contains(job.id.toString(QUuid::WithoutBraces).toLower().toUtf8()));
}
