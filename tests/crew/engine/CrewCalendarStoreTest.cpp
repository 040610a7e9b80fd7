/*
 * Checks how the crew calendar is kept on disk: jobs and their runs in calendar.json, runs started
 * directly in direct.json, and one Markdown report per run. The store tests write real files below
 * a temporary home and compare the raw bytes, the folder listing and what the store reads back.
 * The file tests at the end need no disk and pass JSON text straight to the decoder and encoder.
 * Small builders make records with few members set, so a test shows just what it adds. Failure has
 * two faces here: a calendar save throws, while direct runs and reports are dropped quietly and
 * unreadable files read as empty.
 */
#include "crew/engine/CrewCalendarStore.h"
#include "crew/engine/CrewSupportFolder.h"
#include "platform/AtomicFile.h"

#include "TempHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace tarnwick {
namespace {

// Given in lower case on purpose or not, these ids appear in upper case in the JSON and in report
// names, so tests on raw bytes look for the upper-case form.
const QUuid jobId = QUuid::fromString(QStringLiteral("6f1c2a9e-0b5d-4c3e-8a7f-1d2e3f4a5b6c"));
const QUuid otherId = QUuid::fromString(QStringLiteral("0a1b2c3d-4e5f-4061-8273-8495a6b7c8d9"));

// Leaves otherFolders and asksFirst unset. The test of the written JSON counts on that when it
// expects asksFirst exactly once for two jobs.
CrewJob job(const QUuid &id, const QString &agent) {
    CrewJob made;
    made.id = id;
    made.agent = agent;
    made.task = QStringLiteral("Read the diff");
    made.folder = QStringLiteral("/src/app");
    made.repeats = CrewJob::Repeats::weekly;
    made.first = 1717588800;
    return made;
}

// An empty note leaves the member unset instead of storing an empty text, so no "note" key is
// written for such a run. The run always belongs to jobId.
CrewRun run(double due, const QString &note = {}) {
    CrewRun made;
    made.job = jobId;
    made.due = due;
    made.state = CrewRun::State::done;
    if (!note.isEmpty()) {
        made.note = note;
    }
    return made;
}

CrewDirectRun direct(int index) {
    CrewDirectRun made;
    // A fresh id per call makes every record distinct, so comparing whole lists also proves which
    // records were kept.
    made.id = QUuid::createUuid();
    made.agent = QStringLiteral("guard");
    made.task = QStringLiteral("task %1").arg(index);
    made.folder = QStringLiteral("/src");
    // Out of start order on purpose: the file keeps the list's order.
    made.started = 1717588800 - index;
    made.state = CrewRun::State::done;
    return made;
}

class CrewCalendarStoreTest : public ::testing::Test {
protected:
    QByteArray read(const QString &name) const {
        // A file that can't be opened gives empty bytes, the same as an empty file, so callers
        // compare with content they expect to find.
        QFile file(store.directory() + QLatin1Char('/') + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Must stay declared before the store: members are built in this order, and the default
    // directory is expected to lie inside this temporary home.
    test::TempHome home;
    CrewCalendarStore store{CrewCalendarStore::defaultDirectory()};
};

TEST_F(CrewCalendarStoreTest, writesBothFilesInThePrivateCrewFolder) {
    EXPECT_EQ(store.directory(), home.file(QStringLiteral(".local/share/Tarnwick/Crew/Calendar")));
    CrewCalendarFile file;
    file.jobs = {job(jobId, QStringLiteral("guard"))};
    store.saveCalendar(file);
    store.saveDirect({direct(0)});
    EXPECT_TRUE(read(QStringLiteral("calendar.json")).startsWith('{'));
    EXPECT_TRUE(read(QStringLiteral("direct.json")).startsWith('['));
    for (const QString &folder : {CrewSupportFolder::path(), store.directory()}) {
        // The struct keyword is needed because stat is also the name of the function called below.
        struct stat info = {};
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0) << folder.toStdString();
        // The mask strips the file type but keeps the setuid, setgid and sticky bits, so the mode
        // must be exactly 0700. A folder made with the usual 0755 would fail here.
        EXPECT_EQ(info.st_mode & 07777, 0700u) << folder.toStdString();
    }
    EXPECT_EQ(store.readCalendar(), file);
}

TEST_F(CrewCalendarStoreTest, writesSortedPrettyJsonWithItsDatesAndUuids) {
    CrewJob full = job(jobId, QStringLiteral("guard"));
    full.otherFolders = QStringList{QStringLiteral("/src/lib")};
    full.asksFirst = true;
    full.paused = true;
    CrewRun done = run(1717588800);
    // Quarter and half seconds are exact in binary, so the text form and the equality check at the
    // end involve no rounding.
    done.started = 1717588801.25;
    done.finished = 1717589000.5;
    done.findings = 2;
    done.fixed = 1;
    done.note = QStringLiteral("Two findings");
    CrewCalendarFile file;
    file.jobs = {full, job(otherId, QStringLiteral("scout"))};
    file.runs = {done, run(1717675200)};
    store.saveCalendar(file);

    const QByteArray bytes = read(QStringLiteral("calendar.json"));
    EXPECT_TRUE(bytes.contains("{\n  \"jobs\": ["));
    EXPECT_TRUE(bytes.contains("\"id\": \"6F1C2A9E-0B5D-4C3E-8A7F-1D2E3F4A5B6C\""));
    // The comma straight after the digits shows that a whole number of seconds is written without
    // a fraction or an exponent, although due is a double.
    EXPECT_TRUE(bytes.contains("\"due\": 1717588800,"));
    EXPECT_TRUE(bytes.contains("\"started\": 1717588801.25"));
    EXPECT_TRUE(bytes.contains("\"finished\": 1717589000.5"));
    EXPECT_TRUE(bytes.contains("\"first\": 1717588800,"));
    // Unset optional members are left out altogether, not written as null.
    EXPECT_FALSE(bytes.contains("null"));
    // Keys in sorted order, the absent optional members of the second job and run left out.
    EXPECT_LT(bytes.indexOf("\"agent\""), bytes.indexOf("\"asksFirst\""));
    EXPECT_LT(bytes.indexOf("\"asksFirst\""), bytes.indexOf("\"first\""));
    EXPECT_LT(bytes.indexOf("\"jobs\""), bytes.indexOf("\"runs\""));
    EXPECT_EQ(bytes.count("\"asksFirst\""), 1);
    EXPECT_EQ(bytes.count("\"note\""), 1);
    EXPECT_EQ(store.readCalendar(), file);
}

TEST_F(CrewCalendarStoreTest, keepsThe600LatestRunsSortedStablyAndEveryJob) {
    CrewCalendarFile file;
    for (int index = 0; index < 40; ++index) {
        file.jobs.push_back(job(QUuid::createUuid(), QStringLiteral("member %1").arg(index)));
    }
    // 601 runs, latest first, with pairs due at the same time told apart by their notes.
    for (int index = 600; index >= 0; --index) {
        // Integer division makes the pairs: 598 and 599 are both due 299 minutes after the base,
        // 600 stands alone at 300 minutes, and 0 and 1 share the base time. Since the list runs
        // downwards, 1 is listed before 0.
        file.runs.push_back(run(1717588800 + (index / 2) * 60, QString::number(index)));
    }
    const CrewCalendarFile before = file;
    store.saveCalendar(file);
    // Sorting and trimming must not show in the caller's list.
    EXPECT_EQ(file, before);

    const CrewCalendarFile saved = store.readCalendar();
    EXPECT_EQ(saved.jobs, file.jobs);
    ASSERT_EQ(saved.runs.size(), 600u);
    // Of each pair due at one time the one listed first comes first; the earliest of all (1) is gone.
    EXPECT_EQ(saved.runs.front().note, QStringLiteral("0"));
    // Sorted stably, the runs go 1, 0, 3, 2 and so on up to 599, 598, 600. Dropping the first
    // leaves 0, 3, 2 at the front; an unstable sort could swap 3 and 2.
    EXPECT_EQ(saved.runs[1].note, QStringLiteral("3"));
    EXPECT_EQ(saved.runs[2].note, QStringLiteral("2"));
    EXPECT_EQ(saved.runs.back().note, QStringLiteral("600"));
    EXPECT_TRUE(std::is_sorted(saved.runs.begin(), saved.runs.end(),
                               [](const CrewRun &one, const CrewRun &other) { return one.due < other.due; }));

    file.runs.pop_back(); // 600, without run 0: all of them are written
    // Exactly 600 runs sit on the limit, so nothing is dropped and run 1, now alone at the
    // earliest time, comes first.
    store.saveCalendar(file);
    EXPECT_EQ(store.readCalendar().runs.size(), 600u);
    EXPECT_EQ(store.readCalendar().runs.front().note, QStringLiteral("1"));
}

TEST_F(CrewCalendarStoreTest, keepsTheLast200DirectRunsInListOrder) {
    std::vector<CrewDirectRun> runs;
    for (int index = 0; index < 201; ++index) {
        runs.push_back(direct(index));
    }
    store.saveDirect(runs);
    const std::vector<CrewDirectRun> saved = store.readDirect();
    ASSERT_EQ(saved.size(), 200u);
    // Trimming goes by position, not by time. Index 0 has the latest start of all and is still the
    // one dropped, while index 200, the earliest, stays.
    EXPECT_EQ(saved, std::vector<CrewDirectRun>(runs.begin() + 1, runs.end()));
}

TEST_F(CrewCalendarStoreTest, namesReportsByRunKeyOrDirectIdAndReplacesThem) {
    // The fraction tells truncating from rounding: the report name below ends in 1717588800, where
    // rounding would give 1717588801.
    const CrewRun calendarRun = run(1717588800.75);
    CrewDirectRun handRun = direct(0);
    handRun.id = otherId;
    EXPECT_FALSE(store.report(calendarRun));
    store.saveReport(calendarRun, QStringLiteral("first report"));
    store.saveReport(calendarRun, QStringLiteral("second report, ünïcode"));
    store.saveReport(handRun, QStringLiteral("by hand"));
    EXPECT_EQ(read(QStringLiteral("Reports/6F1C2A9E-0B5D-4C3E-8A7F-1D2E3F4A5B6C@1717588800.md")),
              QStringLiteral("second report, ünïcode").toUtf8());
    EXPECT_EQ(read(QStringLiteral("Reports/now-0A1B2C3D-4E5F-4061-8273-8495A6B7C8D9.md")), QByteArray("by hand"));
    EXPECT_EQ(store.report(calendarRun), QStringLiteral("second report, ünïcode"));
    EXPECT_EQ(store.report(handRun), QStringLiteral("by hand"));
    EXPECT_EQ(QDir(store.directory() + QStringLiteral("/Reports")).entryList(QDir::Files).size(), 2);

    // A run without a run key has no report.
    store.saveReport(run(1e300), QStringLiteral("lost"));
    EXPECT_EQ(QDir(store.directory() + QStringLiteral("/Reports")).entryList(QDir::Files).size(), 2);
    EXPECT_FALSE(store.report(run(1e300)));
}

TEST_F(CrewCalendarStoreTest, aFailedSaveThrowsAndWritesNothing) {
    // A file where the calendar folder should be.
    home.write(QStringLiteral("blocked"), "a file");
    // Creating a folder below a regular file fails for every user, root included, which withdrawn
    // permissions would not ensure.
    const CrewCalendarStore blocked(home.file(QStringLiteral("blocked/Calendar")));
    CrewCalendarFile file;
    file.jobs = {job(jobId, QStringLiteral("guard"))};
    // Caught by hand instead of with EXPECT_THROW so that the kind can be checked too: folder
    // here, as against write when the data itself can't be written.
    try {
        blocked.saveCalendar(file);
        ADD_FAILURE() << "the save did not throw";
    } catch (const platform::AtomicFile::Error &error) {
        EXPECT_EQ(error.kind(), platform::AtomicFile::Error::Kind::folder);
    }
    // The quiet writers give up without a word.
    blocked.saveDirect({direct(0)});
    blocked.saveReport(run(60), QStringLiteral("text"));
    EXPECT_EQ(home.read(QStringLiteral("blocked")), QByteArray("a file"));
    EXPECT_EQ(blocked.readCalendar(), CrewCalendarFile{});
}

// Lowers the largest file the process may write, so that a write fails with EFBIG whoever runs the test.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        // The default action of SIGXFSZ ends the process. Ignored, it lets the write return an
        // error instead, so this has to come before the limit is lowered.
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = saved_;
        // Only the soft limit changes. It can be raised again up to the hard limit, whereas a
        // lowered hard limit could not be restored without privilege.
        lowered.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    // Undoes the constructor in reverse order, so the signal stays ignored for as long as the low
    // limit holds.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }
    // A copy would restore the limit and the signal handler a second time, perhaps while the first
    // object still needs them lowered.
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit saved_ = {};
    void (*previous_)(int) = nullptr;
};

TEST_F(CrewCalendarStoreTest, aFailedWriteLeavesTheOldFileWhole) {
    CrewCalendarFile file;
    file.jobs = {job(jobId, QStringLiteral("guard"))};
    store.saveCalendar(file);
    const QByteArray old = read(QStringLiteral("calendar.json"));

    // The notes alone come to 200 times 33 characters, 6,600 bytes, well past the 100 spare bytes
    // allowed below. With 200 runs the limit of 600 is not reached, so none are trimmed away.
    for (int index = 0; index < 200; ++index) {
        file.runs.push_back(run(1717588800 + index * 60, QStringLiteral("a long note to make the file grow")));
    }
    bool thrown = false;
    {
        // The limit covers every file the process writes, so it lives in its own block and is
        // lifted before the checks that follow.
        const FileSizeLimit limit(static_cast<rlim_t>(old.size() + 100));
        try {
            store.saveCalendar(file);
        } catch (const platform::AtomicFile::Error &error) {
            thrown = true;
            EXPECT_EQ(error.kind(), platform::AtomicFile::Error::Kind::write);
        }
    }
    EXPECT_TRUE(thrown);
    // Writing straight into calendar.json would have left it cut short; the old bytes must survive
    // unchanged.
    EXPECT_EQ(read(QStringLiteral("calendar.json")), old);
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(store.directory()).entryList(QDir::Files | QDir::Hidden), QStringList{"calendar.json"});
}

TEST_F(CrewCalendarStoreTest, readsMissingOrDamagedFilesAsEmpty) {
    EXPECT_EQ(store.readCalendar(), CrewCalendarFile{});
    EXPECT_TRUE(store.readDirect().empty());
    // One file breaks off in the middle of the JSON, the other is valid JSON but an object where a
    // list belongs. Both count as damaged.
    home.write(QStringLiteral(".local/share/Tarnwick/Crew/Calendar/calendar.json"), "{\"jobs\": [");
    home.write(QStringLiteral(".local/share/Tarnwick/Crew/Calendar/direct.json"), "{}");
    EXPECT_EQ(store.readCalendar(), CrewCalendarFile{});
    EXPECT_TRUE(store.readDirect().empty());
    // A folder in the file's place.
    QDir().rmdir(store.directory());
    // The file has to go first, since a folder can't be created under a name that a file holds.
    QFile::remove(store.calendarPath());
    QDir().mkpath(store.calendarPath());
    EXPECT_EQ(store.readCalendar(), CrewCalendarFile{});
}

// A calendar.json with one job and one run, each member replaceable.
QByteArray calendarJson(const QString &jobMembers, const QString &runMembers) {
    // The two-argument arg fills both places in one pass, so a percent sign in the first text is
    // not taken for a place marker. The extra "later" member makes every readable case also show
    // that unknown top-level members are passed over.
    return QStringLiteral(R"({"jobs": [{%1}], "runs": [{%2}], "later": {"x": 1}})")
        .arg(jobMembers, runMembers)
        .toUtf8();
}

// Holds the required members only, without the outer braces, so that cases can append more. Other
// cases replace exact pieces of this text; if its wording or spacing changes, a replacement may
// find nothing and the case would test the plain job.
const QString goodJob = QStringLiteral(
    R"("id": "6F1C2A9E-0B5D-4C3E-8A7F-1D2E3F4A5B6C", "agent": "guard", "task": "t", "folder": "/src",
       "repeats": "daily", "first": 1717588800, "paused": false)");
const QString goodRun =
    QStringLiteral(R"("job": "6F1C2A9E-0B5D-4C3E-8A7F-1D2E3F4A5B6C", "due": 1717588800, "state": "done")");

TEST(CrewCalendarFileTest, decodesAllOrNothing) {
    struct Case {
        const char *name;
        QString job;
        QString run;
        bool readable;
    };
    // Null counts as absent for an optional member but spoils a required one. Ids may be in either
    // case but not in braces, which QUuid itself would accept, so the decoder has to be stricter.
    // Numbers given as text and counts with a fraction are refused. The second entry is used again
    // below by its index and must keep its place.
    const Case cases[] = {
        {"the plain file", goodJob, goodRun, true},
        {"every optional member", goodJob + R"(, "otherFolders": ["/a", ""], "asksFirst": true)",
         goodRun + R"(, "started": 1717588801.5, "finished": 1717588900, "findings": 3, "note": "n", "fixed": 0)",
         true},
        {"optional members null", goodJob + R"(, "asksFirst": null)", goodRun + R"(, "note": null)", true},
        {"unknown members", goodJob + R"(, "colour": "red")", goodRun + R"(, "extra": [1, 2])", true},
        {"a lower-case UUID", goodJob, R"("job": "6f1c2a9e-0b5d-4c3e-8a7f-1d2e3f4a5b6c", "due": 1, "state": "done")",
         true},
        {"a due time no run key holds", goodJob, R"("job": "6F1C2A9E-0B5D-4C3E-8A7F-1D2E3F4A5B6C", "due": 1e300,
           "state": "waiting")",
         true},
        {"an unknown repeat", QString(goodJob).replace("daily", "hourly"), goodRun, false},
        {"a run without a state", goodJob, R"("job": "6F1C2A9E-0B5D-4C3E-8A7F-1D2E3F4A5B6C", "due": 1)", false},
        {"an unknown state", goodJob, QString(goodRun).replace("done", "cancelled"), false},
        {"a job without paused", QString(goodJob).replace(R"(, "paused": false)", ""), goodRun, false},
        {"paused as text", QString(goodJob).replace("false", "\"no\""), goodRun, false},
        {"first as text", QString(goodJob).replace("1717588800", "\"1717588800\""), goodRun, false},
        {"findings with a fraction", goodJob, goodRun + R"(, "findings": 2.5)", false},
        {"note as a number", goodJob, goodRun + R"(, "note": 3)", false},
        {"otherFolders holding a number", goodJob + R"(, "otherFolders": [1])", goodRun, false},
        {"an id that is no UUID", QString(goodJob).replace("6F1C2A9E-0B5D-4C3E-8A7F-1D2E3F4A5B6C", "guard-1"), goodRun,
         false},
        {"an id in braces",
         QString(goodJob).replace("6F1C2A9E-0B5D-4C3E-8A7F-1D2E3F4A5B6C", "{6F1C2A9E-0B5D-4C3E-8A7F-1D2E3F4A5B6C}"),
         goodRun, false},
        {"a required member null", QString(goodJob).replace("\"/src\"", "null"), goodRun, false},
    };
    for (const Case &c : cases) {
        const auto decoded = CrewCalendarFile::decode(calendarJson(c.job, c.run));
        // One bad member makes the whole file unreadable, even when the other record is good.
        EXPECT_EQ(decoded.has_value(), c.readable) << c.name;
    }
    // Both lists must be present and be lists, though either may be empty.
    EXPECT_FALSE(CrewCalendarFile::decode(R"({"jobs": []})"));
    EXPECT_FALSE(CrewCalendarFile::decode(R"({"runs": []})"));
    EXPECT_FALSE(CrewCalendarFile::decode(R"([])"));
    EXPECT_FALSE(CrewCalendarFile::decode(R"({"jobs": {}, "runs": []})"));
    EXPECT_TRUE(CrewCalendarFile::decode(R"({"jobs": [], "runs": []})"));

    const auto full = CrewCalendarFile::decode(calendarJson(cases[1].job, cases[1].run));
    ASSERT_TRUE(full);
    // An empty folder name is kept as an entry, not skipped.
    EXPECT_EQ(full->jobs.at(0).otherFolders, (QStringList{QStringLiteral("/a"), QString()}));
    EXPECT_EQ(full->jobs.at(0).asksFirst, true);
    EXPECT_EQ(full->runs.at(0).started, 1717588801.5);
    EXPECT_EQ(full->runs.at(0).findings, 3);
    // A stored zero is a value of its own and must not turn into an unset member.
    EXPECT_EQ(full->runs.at(0).fixed, 0);
    const auto plain = CrewCalendarFile::decode(calendarJson(goodJob, goodRun));
    ASSERT_TRUE(plain);
    // These ask whether a value is held at all, so an absent member must stay unset and not become
    // an empty list or text.
    EXPECT_FALSE(plain->jobs.at(0).otherFolders);
    EXPECT_FALSE(plain->jobs.at(0).asksFirst);
    EXPECT_FALSE(plain->runs.at(0).note);
}

TEST(CrewCalendarFileTest, keepsARunWithoutARunKeyThroughASave) {
    const auto decoded = CrewCalendarFile::decode(
        calendarJson(goodJob, R"("job": "6F1C2A9E-0B5D-4C3E-8A7F-1D2E3F4A5B6C", "due": 1e300, "state": "waiting")"));
    ASSERT_TRUE(decoded);
    // Having no key only means that the run can't have a report; it must still survive encoding
    // and decoding, or a save would lose it.
    EXPECT_FALSE(decoded->runs.at(0).key());
    EXPECT_EQ(CrewCalendarFile::decode(CrewCalendarFile::encode(*decoded)), decoded);
}

TEST(CrewCalendarFileTest, decodesDirectRunsAllOrNothing) {
    const QString good = QStringLiteral(
        R"("id": "0A1B2C3D-4E5F-4061-8273-8495A6B7C8D9", "agent": "guard", "task": "t", "folder": "", "started": 5.5,
           "state": "running")");
    struct Case {
        const char *name;
        QString members;
        bool readable;
    };
    const Case cases[] = {
        {"the plain run", good, true},
        {"every optional member", good + R"(, "finished": 6, "findings": 1, "fixed": 2, "note": "n", "new": 1)", true},
        {"without started", QString(good).replace(R"(, "started": 5.5)", ""), false},
        {"an unknown state", QString(good).replace("running", "paused"), false},
        {"folder as a list", QString(good).replace(R"("folder": "")", R"("folder": [])"), false},
    };
    for (const Case &c : cases) {
        // The good run always comes first, so a refusal shows that one bad entry rejects the list
        // and that the readable run before it is not returned alone.
        const QByteArray bytes = QStringLiteral(R"([{%1}, {%2}])").arg(good, c.members).toUtf8();
        EXPECT_EQ(CrewCalendarFile::decodeDirect(bytes).has_value(), c.readable) << c.name;
    }
    EXPECT_FALSE(CrewCalendarFile::decodeDirect(QStringLiteral(R"({"runs": [{%1}]})").arg(good).toUtf8()));
    // An empty list is a successful result, distinct from the unset one that damaged input gives.
    EXPECT_EQ(CrewCalendarFile::decodeDirect("[]"), std::vector<CrewDirectRun>{});
    EXPECT_EQ(CrewCalendarFile::encodeDirect({}), QByteArray("[]"));
}

} // namespace
} // namespace tarnwick
