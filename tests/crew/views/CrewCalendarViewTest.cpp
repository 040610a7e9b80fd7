#include "crew/views/CrewCalendarView.h"

#include "../engine/CrewTestCalendars.h"

#include <gtest/gtest.h>

using tarnwick::Calendar;
using tarnwick::CrewCalendar;
using tarnwick::CrewCalendarFile;
using tarnwick::CrewCalendarView;
using tarnwick::CrewJob;
using tarnwick::CrewRun;
using tarnwick::TeamMember;
using tarnwick::TeamSnapshot;
using tarnwick::test::at;
using tarnwick::test::calendarIn;
using Draft = CrewCalendarView::Draft;
using Mode = CrewCalendarView::Mode;
using Repeats = CrewJob::Repeats;

namespace {

CrewJob job(const Calendar &calendar, double first, Repeats repeats = Repeats::daily) {
    CrewJob made;
    made.id = QUuid::createUuid();
    made.agent = QStringLiteral("wren");
    made.task = QStringLiteral("Check the migrations");
    made.folder = QStringLiteral("/srv/shop");
    made.otherFolders = QStringList{QString(), QStringLiteral("/srv/web")};
    made.repeats = repeats;
    made.first = first;
    (void)calendar;
    return made;
}

TeamSnapshot crewOf(const QStringList &names) {
    TeamSnapshot snapshot;
    for (const QString &name : names) {
        TeamMember member;
        member.name = name;
        snapshot.members << member;
    }
    return snapshot;
}

Draft draftAt(Repeats repeats, double time, const Calendar &calendar) {
    Draft draft = Draft::make(std::nullopt, std::nullopt, time, calendar);
    draft.repeats = repeats;
    draft.time = time;
    draft.day = *calendar.startOfDay(time);
    return draft;
}

} // namespace

TEST(CrewCalendarView, TheStartPicksTodaysDueEntryElseTheFirstElseNothing) {
    const Calendar calendar = calendarIn("Europe/London", "en_GB");
    const double now = at(calendar, 2026, 3, 4, 10, 0);
    CrewCalendarFile file;
    file.jobs.push_back(job(calendar, at(calendar, 2026, 3, 1, 7, 0)));
    file.jobs.push_back(job(calendar, at(calendar, 2026, 3, 1, 8, 0)));
    CrewRun done;
    done.job = file.jobs.at(0).id;
    done.due = at(calendar, 2026, 3, 4, 7, 0);
    done.state = CrewRun::State::done;
    file.runs.push_back(done);

    auto start = CrewCalendarView::start(file, std::nullopt, now, calendar, Mode::week(), std::nullopt, std::nullopt);
    ASSERT_TRUE(start.pick.has_value());
    EXPECT_EQ(start.pick->job, file.jobs.at(1).id); // the second entry is the due one
    EXPECT_EQ(start.pick->due, at(calendar, 2026, 3, 4, 8, 0));
    EXPECT_EQ(start.shown, now);

    CrewRun second = done;
    second.job = file.jobs.at(1).id;
    second.due = at(calendar, 2026, 3, 4, 8, 0);
    file.runs.push_back(second);
    start = CrewCalendarView::start(file, std::nullopt, now, calendar, Mode::week(), std::nullopt, std::nullopt);
    ASSERT_TRUE(start.pick.has_value());
    EXPECT_EQ(start.pick->job, file.jobs.at(0).id); // none due: the first of today

    file.jobs.at(0).repeats = Repeats::once;
    file.jobs.at(1).repeats = Repeats::once;
    start = CrewCalendarView::start(file, std::nullopt, now, calendar, Mode::week(), std::nullopt, std::nullopt);
    EXPECT_FALSE(start.pick.has_value()); // nothing today

    // A pick three weeks ahead opens on its week.
    const CrewCalendarView::Pick ahead{file.jobs.at(0).id, at(calendar, 2026, 3, 25, 7, 0)};
    start = CrewCalendarView::start(file, std::nullopt, now, calendar, Mode::week(), ahead, std::nullopt);
    EXPECT_EQ(start.pick, ahead);
    EXPECT_EQ(start.shown, ahead.due);
    const auto days = CrewCalendar::days(file, start.shown, now, calendar);
    EXPECT_EQ(CrewCalendarView::weekRange(days, calendar), QStringLiteral("23 to 29 March"));
}

TEST(CrewCalendarView, TheDraftsOfASuggestionANewJobAndAJob) {
    const Calendar calendar = calendarIn("America/New_York");
    const double now = at(calendar, 2026, 3, 4, 15, 20);
    const auto suggested = CrewCalendarView::start({}, crewOf({"bram"}), now, calendar, Mode::editorFor(std::nullopt),
                                                   std::nullopt, CrewCalendarView::Suggestion{"wren", "Look at auth"});
    EXPECT_EQ(suggested.draft.agent, QStringLiteral("wren"));
    EXPECT_EQ(suggested.draft.task, QStringLiteral("Look at auth"));
    EXPECT_TRUE(suggested.draft.folders.isEmpty());
    EXPECT_EQ(suggested.draft.repeats, Repeats::weekdays);
    EXPECT_EQ(suggested.draft.time, at(calendar, 2026, 3, 4, 9, 0));
    EXPECT_FALSE(suggested.draft.asksFirst);
    EXPECT_FALSE(suggested.baseline.has_value());

    for (const auto &snapshot : {std::optional<TeamSnapshot>(), std::optional(crewOf({}))}) {
        const auto start = CrewCalendarView::start({}, snapshot, now, calendar, Mode::editorFor(std::nullopt),
                                                   std::nullopt, std::nullopt);
        EXPECT_FALSE(start.draft.agent.has_value());
        EXPECT_EQ(CrewCalendarView::deleteMessage(start.draft.agent, snapshot),
                  QStringLiteral("They will no longer be asked to do it, and its past runs leave the calendar."));
    }
    EXPECT_EQ(CrewCalendarView::start({}, crewOf({"bram", "wren"}), now, calendar, Mode::editorFor(std::nullopt),
                                      std::nullopt, std::nullopt)
                  .draft.agent,
              QStringLiteral("bram"));

    // A job's draft: Sunday gives 7, Monday 1.
    struct Case {
        int day;
        int weekday;
    };
    for (const Case &each : QList<Case>{{8, 7}, {9, 1}, {4, 3}}) {
        const CrewJob saved = job(calendar, at(calendar, 2026, 3, each.day, 14, 30), Repeats::weekly);
        const auto start = CrewCalendarView::start({}, std::nullopt, now, calendar, Mode::editorFor(saved),
                                                   std::nullopt, std::nullopt);
        EXPECT_EQ(start.draft.weekday, each.weekday) << each.day;
        EXPECT_EQ(start.draft.dayOfMonth, each.day);
        EXPECT_EQ(start.draft.folders, (QStringList{"/srv/shop", "/srv/web"}));
        EXPECT_EQ(start.draft.day, at(calendar, 2026, 3, each.day));
        EXPECT_FALSE(start.draft.asksFirst);
        ASSERT_TRUE(start.baseline.has_value());
        EXPECT_TRUE(start.baseline->sameSchedule(start.draft, calendar));
    }
}

TEST(CrewCalendarView, FirstDates) {
    const Calendar calendar = calendarIn("Europe/London", "en_GB");
    const double nine = at(calendar, 2026, 3, 4, 9, 0);
    struct Case {
        const char *what;
        Repeats repeats;
        double time;
        double now;
        double first;
        int weekday = 0;
        int dayOfMonth = 0;
    };
    const QList<Case> cases{
        {"daily at nine exactly", Repeats::daily, nine, nine, nine},
        {"daily a second later", Repeats::daily, nine, nine + 1, at(calendar, 2026, 3, 5, 9, 0)},
        {"weekdays may start on a Saturday", Repeats::weekdays, at(calendar, 2026, 3, 6, 9, 0),
         at(calendar, 2026, 3, 6, 12, 0), at(calendar, 2026, 3, 7, 9, 0)},
        {"once in the past stays", Repeats::once, at(calendar, 2026, 2, 1, 9, 0), nine, at(calendar, 2026, 2, 1, 9, 0)},
        {"weekly on Monday", Repeats::weekly, nine, nine, at(calendar, 2026, 3, 9, 9, 0), 1},
        {"monthly on the 31st skips April", Repeats::monthly, nine, at(calendar, 2026, 4, 1, 9, 0),
         at(calendar, 2026, 5, 31, 9, 0), 0, 31},
        {"monthly on a day that never comes", Repeats::monthly, nine, nine, nine, 0, 32},
    };
    for (const Case &each : cases) {
        Draft draft = draftAt(each.repeats, each.time, calendar);
        if (each.weekday) {
            draft.weekday = each.weekday;
        }
        if (each.dayOfMonth) {
            draft.dayOfMonth = each.dayOfMonth;
        }
        EXPECT_EQ(draft.firstDate(each.now, calendar), each.first) << each.what;
    }
}

TEST(CrewCalendarView, ADaylightSavingGapKeepsTheChosenTime) {
    const Calendar calendar = calendarIn("America/New_York");
    const double made = at(calendar, 2025, 3, 8, 10, 0);
    Draft draft = Draft::make(std::nullopt, QStringLiteral("wren"), made, calendar);
    draft.repeats = Repeats::daily;
    draft.setTime(2, 30, calendar);
    EXPECT_EQ(calendar.hour(draft.time), 2);
    EXPECT_EQ(calendar.minute(draft.time), 30);
    // 9 March has no 02:30: the first run is on the 10th, at 02:30.
    EXPECT_EQ(draft.firstDate(made, calendar), at(calendar, 2025, 3, 10, 2, 30));

    // A draft whose own day is the gap day keeps 02:30 on the next day that has it.
    Draft onGap = Draft::make(std::nullopt, std::nullopt, at(calendar, 2025, 3, 9, 10, 0), calendar);
    onGap.setTime(2, 30, calendar);
    EXPECT_EQ(onGap.time, at(calendar, 2025, 3, 10, 2, 30));
    // A one-off on the gap day takes the next time that exists.
    onGap.repeats = Repeats::once;
    onGap.day = at(calendar, 2025, 3, 9);
    EXPECT_EQ(onGap.firstDate(at(calendar, 2025, 3, 1, 10, 0), calendar), at(calendar, 2025, 3, 9, 3, 0));
}

TEST(CrewCalendarView, SameScheduleComparesOnlyWhatTheRepeatUses) {
    const Calendar calendar = calendarIn("Europe/London", "en_GB");
    Draft a = draftAt(Repeats::weekly, at(calendar, 2026, 3, 2, 9, 0), calendar);
    Draft b = draftAt(Repeats::weekly, at(calendar, 2026, 3, 9, 9, 0), calendar);
    EXPECT_TRUE(a.sameSchedule(b, calendar));
    b.time = at(calendar, 2026, 3, 9, 9, 1);
    EXPECT_FALSE(a.sameSchedule(b, calendar));
    b = a;
    b.repeats = Repeats::daily;
    EXPECT_FALSE(a.sameSchedule(b, calendar));
    a.repeats = Repeats::daily;
    b.weekday = 5;
    EXPECT_TRUE(a.sameSchedule(b, calendar));
    a.repeats = b.repeats = Repeats::once;
    b.day = at(calendar, 2026, 3, 3);
    EXPECT_FALSE(a.sameSchedule(b, calendar));
}

TEST(CrewCalendarView, WeekRanges) {
    const Calendar calendar = calendarIn("Europe/London", "en_GB");
    struct Case {
        int year, month, day;
        QString range;
    };
    for (const Case &each : QList<Case>{{2025, 3, 5, "3 to 9 March"},
                                        {2025, 4, 30, "28 April to 4 May"},
                                        {2025, 12, 31, "29 December to 4 January"}}) {
        const auto days = CrewCalendar::days({}, at(calendar, each.year, each.month, each.day, 12), 0, calendar);
        EXPECT_EQ(CrewCalendarView::weekRange(days, calendar), each.range);
    }
    EXPECT_EQ(CrewCalendarView::weekRange({}, calendar), QString());
}

TEST(CrewCalendarView, APausedPickStaysInItsWeekOnly) {
    const Calendar calendar = calendarIn("Europe/London", "en_GB");
    const double now = at(calendar, 2026, 3, 4, 10, 0);
    CrewCalendarFile file;
    file.jobs.push_back(job(calendar, at(calendar, 2026, 3, 1, 7, 0)));
    file.jobs.back().paused = true;
    const auto days = CrewCalendar::days(file, now, now, calendar);
    const CrewCalendarView::Pick inWeek{file.jobs.back().id, at(calendar, 2026, 3, 6, 7, 0)};
    const auto entry = CrewCalendarView::pickedEntry(inWeek, days, file, calendar);
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->status, CrewCalendar::Status::upcoming());
    EXPECT_EQ(entry->due, inWeek.due);
    const CrewCalendarView::Pick later{file.jobs.back().id, at(calendar, 2026, 3, 20, 7, 0)};
    EXPECT_FALSE(CrewCalendarView::pickedEntry(later, days, file, calendar).has_value());
    EXPECT_FALSE(CrewCalendarView::pickedEntry(std::nullopt, days, file, calendar).has_value());

    file.jobs.back().paused = false;
    const auto running = CrewCalendar::days(file, now, now, calendar);
    const CrewCalendarView::Pick shown{file.jobs.back().id, at(calendar, 2026, 3, 5, 7, 0) + 0.4};
    const auto found = CrewCalendarView::pickedEntry(shown, running, file, calendar);
    ASSERT_TRUE(found.has_value()); // matched by key, to the second
    EXPECT_EQ(found->due, at(calendar, 2026, 3, 5, 7, 0));
}

TEST(CrewCalendarView, TheDraftJobKeepsOrMovesItsFirstDate) {
    const Calendar calendar = calendarIn("Europe/London", "en_GB");
    const double now = at(calendar, 2026, 3, 4, 15, 0);
    CrewJob saved = job(calendar, at(calendar, 2026, 2, 2, 9, 0), Repeats::weekly);
    saved.paused = true;
    saved.asksFirst = false;
    const Draft baseline = Draft::make(saved, std::nullopt, now, calendar);
    Draft draft = baseline;
    draft.task = QStringLiteral("  Look again\n");
    draft.folders = {QStringLiteral("/srv/a")};
    CrewJob built = CrewCalendarView::draftJob(draft, saved, baseline, now, calendar);
    EXPECT_EQ(built.id, saved.id);
    EXPECT_TRUE(built.paused);
    EXPECT_EQ(built.first, saved.first); // only the task and folders changed
    EXPECT_EQ(built.task, QStringLiteral("Look again"));
    EXPECT_EQ(built.folder, QStringLiteral("/srv/a"));
    EXPECT_FALSE(built.otherFolders.has_value());
    EXPECT_FALSE(built.asksFirst.has_value()); // false is never stored
    draft.setTime(10, 15, calendar);
    built = CrewCalendarView::draftJob(draft, saved, baseline, now, calendar);
    EXPECT_EQ(built.first, at(calendar, 2026, 3, 9, 10, 15)); // the next Monday
    draft.asksFirst = true;
    EXPECT_EQ(CrewCalendarView::draftJob(draft, std::nullopt, std::nullopt, now, calendar).asksFirst, true);
    EXPECT_NE(CrewCalendarView::draftJob(draft, std::nullopt, std::nullopt, now, calendar).id, saved.id);
}

TEST(CrewCalendarView, CanSaveAndTheFolders) {
    Draft draft;
    EXPECT_FALSE(CrewCalendarView::canSave(draft));
    draft.agent = QStringLiteral("wren");
    draft.task = QStringLiteral(" \n\t");
    CrewCalendarView::addFolders(draft, {QStringLiteral("/srv/a")});
    EXPECT_FALSE(CrewCalendarView::canSave(draft));
    draft.task = QStringLiteral("x");
    EXPECT_TRUE(CrewCalendarView::canSave(draft));
    CrewCalendarView::addFolders(draft, {QStringLiteral("/srv/b"), QStringLiteral("/srv/a"), QStringLiteral("/opt/c")});
    EXPECT_EQ(draft.folders, (QStringList{"/srv/a", "/srv/b", "/opt/c"}));
    EXPECT_EQ(CrewCalendarView::chooserFolder(draft, QStringLiteral("/home/ada")), QStringLiteral("/opt"));
    CrewCalendarView::removeFolder(draft, QStringLiteral("/srv/b"));
    EXPECT_EQ(draft.folders, (QStringList{"/srv/a", "/opt/c"}));
    draft.folders.clear();
    // Without a folder yet, the chooser opens in the home folder.
    EXPECT_EQ(CrewCalendarView::chooserFolder(draft, QStringLiteral("/home/ada")), QStringLiteral("/home/ada"));
    EXPECT_FALSE(CrewCalendarView::canSave(draft));
}

TEST(CrewCalendarView, WhenTextsAndTheSentence) {
    const Calendar calendar = calendarIn("Europe/London", "en_GB");
    const double now = at(calendar, 2025, 3, 7, 15, 0);
    EXPECT_EQ(CrewCalendarView::whenText(at(calendar, 2025, 3, 7, 9, 0), now, calendar),
              QStringLiteral("Today, 09:00"));
    EXPECT_EQ(CrewCalendarView::whenText(at(calendar, 2025, 3, 8, 9, 0), now, calendar),
              QStringLiteral("Tomorrow, 09:00"));
    EXPECT_EQ(CrewCalendarView::whenText(at(calendar, 2025, 3, 9, 9, 0), now, calendar),
              QStringLiteral("Sun 9 Mar, 09:00"));

    CrewJob weekly = job(calendar, at(calendar, 2025, 3, 10, 9, 0), Repeats::weekly);
    EXPECT_EQ(
        CrewCalendarView::sentence(weekly, true, "Wren", "“check the migrations”", "api", calendar),
        QStringLiteral("Every Monday at 09:00, you are reminded to send Wren off on: “check the migrations” in api."));
    EXPECT_EQ(CrewCalendarView::sentence(weekly, false, "Wren", "“check the migrations”", "api", calendar),
              QStringLiteral("Every Monday at 09:00, Wren gets to work on: “check the migrations” in api."));

    // Counted from the start of today: a one-off at 09:00 today still shows; an earlier day's does not.
    CrewJob once = job(calendar, at(calendar, 2025, 3, 7, 9, 0), Repeats::once);
    EXPECT_EQ(CrewCalendarView::nextThree(once, now, calendar), (std::vector<double>{once.first}));
    once.first = at(calendar, 2025, 3, 6, 9, 0);
    EXPECT_TRUE(CrewCalendarView::nextThree(once, now, calendar).empty());
    EXPECT_EQ(CrewCalendarView::nextThree(weekly, now, calendar).size(), 3u);
}

TEST(CrewCalendarView, TheSentencesWords) {
    const QString ninety(90, u'a');
    struct Case {
        QString task;
        CrewCalendarView::Words words;
    };
    for (const Case &each : QList<Case>{
             {QStringLiteral(" \n "), {QStringLiteral("what you ask"), true}},
             {QStringLiteral("  check\n\nthe migrations \n"), {QStringLiteral("“check the migrations”"), false}},
             {ninety, {QStringLiteral("“") + ninety + QStringLiteral("”"), false}},
             {ninety + u'b', {QStringLiteral("“") + ninety + QStringLiteral("…”"), false}},
             {QString(89, u'a') + QStringLiteral(" b"),
              {QStringLiteral("“") + QString(89, u'a') + QStringLiteral("…”"), false}},
             // A flag is one character however many code units it takes.
             {QString(89, u'a') + QStringLiteral("🇬🇧"),
              {QStringLiteral("“") + QString(89, u'a') + QStringLiteral("🇬🇧”"), false}},
         }) {
        EXPECT_EQ(CrewCalendarView::what(each.task), each.words) << each.task.toStdString();
    }
    EXPECT_EQ(CrewCalendarView::who(std::nullopt, std::nullopt), (CrewCalendarView::Words{"someone", true}));
    EXPECT_EQ(CrewCalendarView::where({}), (CrewCalendarView::Words{"a folder", true}));
    EXPECT_FALSE(CrewCalendarView::where({QStringLiteral("/srv/api")}).placeholder);
}

TEST(CrewCalendarView, TheWeeksTexts) {
    using Status = CrewCalendar::Status;
    struct Case {
        Status status;
        std::optional<QString> chip;
        QString word;
    };
    for (const Case &each : QList<Case>{{Status::done(std::nullopt), "Done", "done"},
                                        {Status::done(0), "Nothing found", "nothing found"},
                                        {Status::done(1), "1 finding", "1 finding"},
                                        {Status::done(12), "12 findings", "12 findings"},
                                        {Status::failed("boom"), "Did not finish", "did not finish"},
                                        {Status::upcoming(), std::nullopt, "coming up"},
                                        {Status::due(), "Due", "due"},
                                        {Status::running(), "Running…", "running"},
                                        {Status::missed(), "Not run", "not run"}}) {
        EXPECT_EQ(CrewCalendarView::chipText(each.status), each.chip) << each.word.toStdString();
        EXPECT_EQ(CrewCalendarView::statusWord(each.status), each.word);
    }
    EXPECT_EQ(CrewCalendarView::newJobHelp(false), QStringLiteral("Hire someone for the crew first."));
    EXPECT_EQ(CrewCalendarView::newJobHelp(true), QStringLiteral("Add a job for one of your crew."));
    EXPECT_EQ(CrewCalendarView::pickEmptyText(false),
              QStringLiteral("Nothing on the calendar yet. Add a job for one of your crew."));
    EXPECT_EQ(CrewCalendarView::pickEmptyText(true), QStringLiteral("Pick a job to see it."));
    EXPECT_EQ(CrewCalendarView::joinedLines(QStringLiteral("one\n\n  two\tthree\r\nfour")),
              QStringLiteral("one   two\tthree four"));

    const Calendar calendar = calendarIn("Europe/London", "en_GB");
    CrewJob weekly = job(calendar, at(calendar, 2025, 3, 3, 9, 0), Repeats::weekly);
    weekly.task = QStringLiteral("Check\nthe migrations");
    const CrewCalendar::Entry entry{weekly, weekly.first, Status::due()};
    EXPECT_EQ(CrewCalendarView::entryLabel(entry, QStringLiteral("Wren"), calendar),
              QStringLiteral("Wren, Check the migrations, Monday 3 March at 09:00, due"));
    EXPECT_EQ(CrewCalendarView::dayLabel(weekly.first, true, calendar), QStringLiteral("Monday 3 March, today"));
    EXPECT_FALSE(CrewCalendarView::scheduleLine(weekly, calendar).contains(QStringLiteral("Asks you first")));
    weekly.asksFirst = true;
    weekly.paused = true;
    EXPECT_TRUE(
        CrewCalendarView::scheduleLine(weekly, calendar).startsWith(QStringLiteral("Every Monday at 09:00 · ")));
    EXPECT_TRUE(
        CrewCalendarView::scheduleLine(weekly, calendar).endsWith(QStringLiteral(" · Asks you first · Paused")));
    const auto report = CrewCalendarView::report(entry, QStringLiteral("Wren"), QStringLiteral("# Report"), calendar);
    EXPECT_EQ(report.title, QStringLiteral("Wren’s report"));
    EXPECT_EQ(report.subtitle, QStringLiteral("Monday 3 March, 09:00 · shop"));
    EXPECT_EQ(report.id, entry.id());
}

TEST(CrewCalendarView, RunNowFollowsTheStatusAndTheDay) {
    using Status = CrewCalendar::Status;
    const Calendar calendar = calendarIn("Europe/London", "en_GB");
    const double now = at(calendar, 2025, 3, 5, 12, 0);
    const double today = at(calendar, 2025, 3, 5, 9, 0);
    const double earlier = at(calendar, 2025, 3, 3, 9, 0);
    const double tomorrow = at(calendar, 2025, 3, 6, 9, 0);
    struct Case {
        const char *what;
        Status status;
        double due;
        bool running, runnable, report;
    };
    for (const Case &each : QList<Case>{{"running", Status::running(), today, true, false, false},
                                        {"done today", Status::done(1), today, false, true, true},
                                        {"done earlier", Status::done(1), earlier, false, false, true},
                                        {"failed today", Status::failed("x"), today, false, true, true},
                                        {"upcoming today", Status::upcoming(), today, false, true, false},
                                        {"upcoming tomorrow", Status::upcoming(), tomorrow, false, false, false},
                                        {"due earlier", Status::due(), earlier, false, false, false},
                                        {"missed earlier", Status::missed(), earlier, false, true, false}}) {
        const CrewCalendar::Entry entry{job(calendar, earlier), each.due, each.status};
        const auto state = CrewCalendarView::pickState(entry, now, calendar);
        EXPECT_EQ(state.running, each.running) << each.what;
        EXPECT_EQ(state.runnable, each.runnable) << each.what;
        EXPECT_EQ(state.hasReport, each.report) << each.what;
    }
}
