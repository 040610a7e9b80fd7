// The job box's rules: when a job can be given and in which folder, the menus at the moment they open, what
// each choice gives, the confirmation, and the text handed over or dropped.
#include "crew/team/CrewAssignBoxModel.h"

#include "../engine/CrewTestCalendars.h"
#include "ScopedEnvironment.h"

#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTimeZone>
#include <QVariantMap>

using tarnwick::CrewAssignBoxModel;
using tarnwick::CrewJob;
using tarnwick::CrewQuickStart;
using tarnwick::platform::ManualClock;
using tarnwick::test::at;
using tarnwick::test::london;
using tarnwick::test::ScopedEnvironment;

namespace {

QDateTime moment(double seconds) {
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(seconds * 1000), Qt::UTC);
}

QStringList titles(const QVariantList &items) {
    QStringList list;
    for (const QVariant &item : items) {
        const QVariantMap map = item.toMap();
        list.append(map.value(QStringLiteral("section")).toBool() ? QStringLiteral("[") + map.value("title").toString() + "]"
                                                                  : map.value(QStringLiteral("title")).toString());
    }
    return list;
}

class CrewAssignBoxModelTest : public ::testing::Test {
protected:
    // Friday 7 March 2025 in London.
    double friday(int hour, int minute, int second = 0) const { return at(calendar, 2025, 3, 7, hour, minute, second); }

    std::unique_ptr<CrewAssignBoxModel> make(QStringList folders = {QStringLiteral("/home/al/code/api")},
                                             QStringList crewFolders = {}, bool canStartNow = true) {
        CrewAssignBoxModel::Inputs inputs;
        inputs.name = QStringLiteral("Wren");
        inputs.agent = QStringLiteral("wren");
        inputs.folders = std::move(folders);
        inputs.crewFolders = std::move(crewFolders);
        inputs.calendar = calendar;
        inputs.canStartNow = canStartNow;
        return std::make_unique<CrewAssignBoxModel>(std::move(inputs), clock);
    }

    // The job given when `choice` is submitted at `when`.
    std::optional<CrewJob> given(const QString &choice, double when, bool canStartNow = false) {
        auto box = make({QStringLiteral("/srv/api")}, {}, canStartNow);
        clock.setNow(moment(when));
        std::optional<CrewJob> job;
        QObject::connect(box.get(), &CrewAssignBoxModel::give, [&](const CrewJob &made) { job = made; });
        box->openForm();
        box->setTask(QStringLiteral("  Tidy the README\n"));
        box->choose(choice);
        box->submit();
        return job;
    }

    ScopedEnvironment home{"TARNWICK_HOME", QByteArray("/home/al")};
    tarnwick::Calendar calendar = london();
    ManualClock clock;
};

TEST_F(CrewAssignBoxModelTest, ABlankTaskOrNoFolderKeepsTheJobFromBeingGiven) {
    auto box = make({}, {QStringLiteral("/home/al/code/web")});
    int gave = 0;
    QObject::connect(box.get(), &CrewAssignBoxModel::give, [&] { ++gave; });
    QSignalSpy started(box.get(), &CrewAssignBoxModel::startNow);
    box->openForm();
    box->setTask(QStringLiteral("Fix the login flow"));
    EXPECT_FALSE(box->canGive());
    EXPECT_EQ(box->chosenFolder(), std::nullopt);
    EXPECT_EQ(box->folderLabel(), QStringLiteral("Choose a folder"));
    EXPECT_EQ(box->folderLabelColor(), QStringLiteral("accentText"));
    EXPECT_EQ(box->folderHelp(), QStringLiteral("Where Wren should work"));
    EXPECT_EQ(box->folderAccessibleName(), QStringLiteral("Folder: none chosen"));
    box->submit();

    box->choose(QStringLiteral("crew:0"));
    EXPECT_TRUE(box->canGive());
    EXPECT_EQ(box->chosenFolder(), QStringLiteral("/home/al/code/web"));
    for (const char *blank : {"", "   ", " \n\t\u2028 "}) {
        box->setTask(QString::fromUtf8(blank));
        EXPECT_FALSE(box->canGive()) << blank;
        box->submit();
    }
    EXPECT_EQ(gave, 0);
    EXPECT_EQ(started.count(), 0);
    EXPECT_TRUE(box->composing());
}

TEST_F(CrewAssignBoxModelTest, TheFirstOwnFolderIsUsedUntilAnotherIsPicked) {
    auto box = make({QStringLiteral("/home/al/code/api"), QStringLiteral("/srv/web/")},
                    {QStringLiteral("/home/al/code/docs")});
    EXPECT_EQ(box->chosenFolder(), QStringLiteral("/home/al/code/api"));
    EXPECT_EQ(box->folderLabel(), QStringLiteral("api"));
    EXPECT_EQ(box->folderLabelColor(), QStringLiteral("secondaryText"));
    EXPECT_EQ(box->folderHelp(), QStringLiteral("~/code/api"));
    EXPECT_EQ(box->folderAccessibleName(), QStringLiteral("Folder: api"));
    EXPECT_EQ(titles(box->folderMenuItems()),
              (QStringList{"[Wren’s]", "api", "web", "[The crew’s]", "docs", "", "Another folder…"}));

    box->choose(QStringLiteral("own:1"));
    EXPECT_EQ(box->chosenFolder(), QStringLiteral("/srv/web/"));
    EXPECT_EQ(box->folderLabel(), QStringLiteral("web"));
    EXPECT_EQ(box->folderHelp(), QStringLiteral("/srv/web/"));
    // Entries that name no folder change nothing.
    box->choose(QStringLiteral("own:7"));
    box->choose(QStringLiteral("crew:x"));
    EXPECT_EQ(box->chosenFolder(), QStringLiteral("/srv/web/"));
}

TEST_F(CrewAssignBoxModelTest, TonightIsOfferedOnlyBeforeHalfPastNine) {
    auto box = make();
    clock.setNow(moment(friday(21, 29)));
    EXPECT_EQ(titles(box->whenMenuItems()), (QStringList{"Now", "Tonight", "Every weekday", "", "Another time…"}));
    clock.setNow(moment(friday(21, 30)));
    EXPECT_EQ(titles(box->whenMenuItems()), (QStringList{"Now", "Every weekday", "", "Another time…"}));
}

TEST_F(CrewAssignBoxModelTest, EachChoicePlansItsJob) {
    const struct {
        const char *choice;
        double when;
        double first;
        CrewJob::Repeats repeats;
    } cases[] = {
        // Without a way to start at once, "now" plans a single job at the start of the minute.
        {"now", friday(10, 15, 42), friday(10, 15), CrewJob::Repeats::once},
        {"tonight", friday(21, 29), friday(22, 0), CrewJob::Repeats::once},
        // Picked before half past nine, given after ten: still tonight's 22:00.
        {"tonight", friday(22, 10), friday(22, 0), CrewJob::Repeats::once},
        {"weekdays", friday(8, 59), friday(9, 0), CrewJob::Repeats::weekdays},
        // From 09:00 on, the next day, even a Saturday: the calendar's weekday rule decides what runs.
        {"weekdays", friday(9, 0), at(calendar, 2025, 3, 8, 9, 0), CrewJob::Repeats::weekdays},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.choice);
        const auto job = given(QString::fromLatin1(c.choice), c.when);
        ASSERT_TRUE(job.has_value());
        EXPECT_DOUBLE_EQ(job->first, c.first);
        EXPECT_EQ(job->repeats, c.repeats);
        EXPECT_EQ(job->agent, QStringLiteral("wren"));
        EXPECT_EQ(job->task, QStringLiteral("Tidy the README"));
        EXPECT_EQ(job->folder, QStringLiteral("/srv/api"));
        EXPECT_FALSE(job->paused);
    }
}

TEST_F(CrewAssignBoxModelTest, GivingClosesTheFormAndConfirmsWithTheChoicesLabel) {
    auto box = make();
    QString startedTask;
    QString startedFolder;
    int gave = 0;
    QObject::connect(box.get(), &CrewAssignBoxModel::give, [&] { ++gave; });
    QObject::connect(box.get(), &CrewAssignBoxModel::startNow, [&](const QString &task, const QString &folder) {
        startedTask = task;
        startedFolder = folder;
    });
    clock.setNow(moment(friday(11, 0)));
    box->openForm();
    box->setTask(QStringLiteral("\tReview the open PRs \n"));
    box->submit();
    EXPECT_EQ(startedTask, QStringLiteral("Review the open PRs"));
    EXPECT_EQ(startedFolder, QStringLiteral("/home/al/code/api"));
    EXPECT_EQ(gave, 0);
    EXPECT_EQ(box->confirmation(), QStringLiteral("Given to Wren. Starting now."));
    EXPECT_FALSE(box->composing());
    EXPECT_EQ(box->task(), QString());

    box->openForm();
    EXPECT_EQ(box->confirmation(), QString());
    box->setTask(QStringLiteral("Nightly tidy"));
    box->choose(QStringLiteral("tonight"));
    EXPECT_EQ(box->whenLabel(), QStringLiteral("Tonight"));
    EXPECT_EQ(box->whenAccessibleName(), QStringLiteral("When: Tonight"));
    box->submit();
    EXPECT_EQ(gave, 1);
    EXPECT_EQ(box->confirmation(), QStringLiteral("Given to Wren. Tonight at 22:00."));
    EXPECT_EQ(box->whenLabel(), QStringLiteral("Now"));
    // The chosen folder stays; editing the task in an open form takes the confirmation away.
    box->choose(QStringLiteral("weekdays"));
    EXPECT_EQ(box->submitHelp(), QStringLiteral("Give it to Wren (Ctrl+Return). Runs Claude Code each weekday, on your plan."));
    box->choose(QStringLiteral("now"));
    EXPECT_EQ(box->submitHelp(), QStringLiteral("Give it to Wren (Ctrl+Return). Runs Claude Code once, on your plan."));
    EXPECT_EQ(box->submitAccessibleName(), QStringLiteral("Give to Wren"));
}

TEST_F(CrewAssignBoxModelTest, EscapeDropsTheTextAndTheMenusHandOverTheTrimmedTask) {
    auto box = make();
    QStringList handed;
    QObject::connect(box.get(), &CrewAssignBoxModel::more, [&](const QString &task) { handed.append(task); });
    box->openForm();
    box->choose(QStringLiteral("another"));
    box->setTask(QStringLiteral("  Plan the release\n\n"));
    box->choose(QStringLiteral("another"));
    EXPECT_EQ(handed, (QStringList{QString(), QStringLiteral("Plan the release")}));
    EXPECT_TRUE(box->composing());

    box->cancel();
    EXPECT_FALSE(box->composing());
    box->openForm();
    EXPECT_EQ(box->task(), QString());
}

TEST_F(CrewAssignBoxModelTest, ARequestFromTheRowOpensTheFormOnceTheBoxIsShown) {
    auto box = make();
    QSignalSpy focus(box.get(), &CrewAssignBoxModel::focusRequested);
    box->setAsked(true);
    EXPECT_TRUE(box->asked());
    EXPECT_FALSE(box->composing());
    box->appeared();
    EXPECT_FALSE(box->asked());
    EXPECT_TRUE(box->composing());
    EXPECT_EQ(focus.count(), 1);

    box->cancel();
    box->setAsked(true);
    EXPECT_FALSE(box->asked());
    EXPECT_TRUE(box->composing());
    EXPECT_EQ(focus.count(), 2);
}

} // namespace
