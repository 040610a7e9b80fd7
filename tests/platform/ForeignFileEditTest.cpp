#include "platform/ForeignFileEdit.h"

#include "TempHome.h"
#include "platform/AtomicFile.h"
#include "platform/FileLease.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwick::platform {
namespace {

using namespace std::chrono_literals;
using Ending = ForeignFileEdit::Ending;
using Plan = ForeignFileEdit::Plan;
using Version = ForeignFileEdit::Version;

constexpr qint64 second = 1000000000;

qint64 modifiedOf(const QString &path) {
    struct stat info = {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    return qint64(info.st_mtim.tv_sec) * second + info.st_mtim.tv_nsec;
}

mode_t modeOf(const QString &path) {
    struct stat info = {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    return info.st_mode & 07777;
}

// Sets the file's modification time `age` before the fixture's clock.
void age(const QString &path, qint64 clock, qint64 age) {
    const qint64 when = clock - age;
    const struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(when / second), long(when % second)}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// Rewrites the file in place, as an editor saving with O_TRUNC does: the same inode, new bytes.
void saveInPlace(const QString &path, const QByteArray &bytes) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
    ::close(fd);
}

// Replaces the file through a new file and a rename, as most programs save.
void saveByRename(const QString &path, const QByteArray &bytes) {
    const QString staged = path + QStringLiteral(".theirs");
    QFile file(staged);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    ASSERT_EQ(::rename(QFile::encodeName(staged).constData(), QFile::encodeName(path).constData()), 0);
}

// A file of another program's, edited on a clock the test moves: the edit's pauses advance it, and a test can
// play the other program's part at each pause (`duringPause`).
class ForeignFileEditTest : public ::testing::Test {
public:
    void TearDown() override { stopWriting(); }

    void SetUp() override {
        FileEditRecord::forgetThisRun();
        path = home.file(QStringLiteral("agent/settings.txt"));
        QDir().mkpath(home.file(QStringLiteral("agent")));
        clock = modifiedOf(home.write(QStringLiteral("agent/clock"), "")) + 3600 * second;
        start = clock;
    }

    ForeignFileEdit::Options options() {
        ForeignFileEdit::Options chosen;
        chosen.timing.now = [this] { return clock; };
        chosen.timing.sleep = [this](std::chrono::milliseconds pause) {
            clock += qint64(pause.count()) * 1000000;
            ++pauses;
            if (duringPause) {
                duringPause(pauses);
            }
        };
        return chosen;
    }

    // The user's file, saved long ago.
    void settledFile(const QByteArray &bytes, int mode = 0644) {
        home.write(QStringLiteral("agent/settings.txt"), bytes, mode);
        age(path, clock, 3600 * second);
    }

    // Appends a line to whatever the planner is given.
    static Plan appendLine(const Version &version) {
        return Plan{Plan::Action::write, version.bytes + "tarnwick = 1\n", true};
    }

    ForeignFileEdit::Result edit(const ForeignFileEdit::Planner &planner) {
        return ForeignFileEdit(path, options()).edit(planner);
    }
    ForeignFileEdit::Result edit() {
        return edit([](const Version &version, bool) { return appendLine(version); });
    }

    // Another program that opened the file for writing, truncated it and wrote `bytes`, and holds it open.
    void startWriting(const QByteArray &bytes) {
        writer = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        ASSERT_GE(writer, 0);
        ASSERT_EQ(::write(writer, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
    }
    // It writes the rest of its save and closes the file.
    void finishWriting(const QByteArray &rest) {
        ASSERT_GE(writer, 0);
        ASSERT_EQ(::write(writer, rest.constData(), size_t(rest.size())), ssize_t(rest.size()));
        stopWriting();
    }
    void stopWriting() {
        if (writer >= 0) {
            ::close(writer);
            writer = -1;
        }
    }
    // How far the edit's clock has moved since the test started.
    qint64 stoodFor() const { return clock - start; }

    QString backup() const { return AtomicFile::backupPath(path); }
    QByteArray bytes() const { return home.read(QStringLiteral("agent/settings.txt")); }
    bool hasBackup() const { return QFileInfo::exists(backup()); }

    test::TempHome home;
    QString path;
    qint64 clock = 0;
    qint64 start = 0;
    int pauses = 0;
    int writer = -1;
    std::function<void(int pause)> duringPause;
};

TEST_F(ForeignFileEditTest, ASettledFileIsEditedOnceWithAOneTimeBackup) {
    settledFile("model = \"opus\"\n");
    const ForeignFileEdit::Result result = edit();
    EXPECT_EQ(result.ending, Ending::written);
    EXPECT_EQ(bytes(), "model = \"opus\"\ntarnwick = 1\n");
    EXPECT_EQ(home.read(QStringLiteral("agent/settings.txt.tarnwick-backup")), "model = \"opus\"\n");
    EXPECT_EQ(pauses, 0) << "nothing to wait for";

    // The app's own last version is not another program's fresh save, and not the user's to go back to.
    EXPECT_EQ(edit().ending, Ending::written);
    EXPECT_EQ(pauses, 0);
    EXPECT_EQ(home.read(QStringLiteral("agent/settings.txt.tarnwick-backup")), "model = \"opus\"\n");

    // Bytes it already holds are not written again.
    const qint64 before = modifiedOf(path);
    EXPECT_EQ(edit([](const Version &version, bool) {
                  return Plan{Plan::Action::write, version.bytes, true};
              }).ending,
              Ending::kept);
    EXPECT_EQ(modifiedOf(path), before);
}

// The rows: what another program is doing to the file when the app edits it, at the first edit of the run and at
// a later one (the app has seen the file with content). Each is left alone with the bytes the other program put
// there, or, for a file emptied long ago, edited; and no empty backup is ever kept.
struct BusyCase {
    const char *name;
    // Puts the file in its state before the edit; `later` edits have seen `before` first.
    std::function<void(ForeignFileEditTest &)> arrange;
    // The other program's part at each pause (nothing: it is done).
    std::function<void(ForeignFileEditTest &, int pause)> duringPause;
    // The other program's part right before the re-check, and once the re-check passed.
    std::function<void(ForeignFileEditTest &)> beforeReplace;
    std::function<void(ForeignFileEditTest &)> beforeSwap;
    Ending ending;
    QByteArray after;
    // Only the kernel can tell (a file lease): where it cannot, only time tells, and the row does not apply.
    bool needsLeases = false;
};

// Whether this file system answers file leases (a local one does; NFS does not).
bool leasesAnswer(const QString &path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const struct stat info = [&] {
        struct stat found = {};
        ::fstat(fd, &found);
        return found;
    }();
    const bool answered = FileLease::openForWriting(path, info.st_dev, info.st_ino) == FileLease::Answer::yes;
    ::close(fd);
    ::unlink(QFile::encodeName(path).constData());
    return answered;
}

void PrintTo(const BusyCase &row, std::ostream *out) {
    *out << row.name;
}

const QByteArray before = "model = \"opus\"\n[projects.\"/src\"]\ntrust_level = \"trusted\"\n";
const QByteArray half = "model = \"opus\"\n";
const QByteArray theirs = "model = \"sonnet\"\n[projects.\"/src\"]\ntrust_level = \"trusted\"\n";

class BusyBase : public ForeignFileEditTest, public ::testing::WithParamInterface<std::tuple<BusyCase, bool>> {};

TEST_P(BusyBase, IsNeverPlannedFrom) {
    const auto &[row, later] = GetParam();
    if (row.needsLeases && !leasesAnswer(home.file(QStringLiteral("agent/lease-probe")))) {
        GTEST_SKIP() << "this file system answers no file leases";
    }
    if (later) {
        settledFile(before);
        ASSERT_EQ(ForeignFileEdit(path, options()).read().bytes, before);
    }
    row.arrange(*this);
    if (row.duringPause) {
        duringPause = [this, &row](int pause) { row.duringPause(*this, pause); };
    }
    ForeignFileEdit::Options chosen = options();
    if (row.beforeReplace) {
        chosen.beforeReplace = [this, &row] { row.beforeReplace(*this); };
    }
    if (row.beforeSwap) {
        chosen.beforeSwap = [this, &row] { row.beforeSwap(*this); };
    }
    int plans = 0;
    const ForeignFileEdit::Result result = ForeignFileEdit(path, chosen).edit([&](const Version &version, bool) {
        ++plans;
        EXPECT_FALSE(version.bytes == half) << "planned from a half-written file";
        return appendLine(version);
    });
    EXPECT_EQ(result.ending, row.ending) << result.reason.toStdString();
    EXPECT_EQ(bytes(), row.after);
    if (hasBackup()) {
        EXPECT_FALSE(home.read(QStringLiteral("agent/settings.txt.tarnwick-backup")).isEmpty())
            << "an empty backup was kept";
    }
    const QStringList left = QDir(home.file(QStringLiteral("agent")))
                                 .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)
                                 .filter(QStringLiteral(".tmp"));
    EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char(' ')).toStdString();
}

const BusyCase busyRows[] = {
    // An in-place save that truncated the file and has not written it again while the app waits.
    BusyCase{"EmptyAtTheFirstRead",
             [](ForeignFileEditTest &f) {
                 saveInPlace(f.path, "");
                 age(f.path, f.clock, 0);
             },
             {},
             {},
             {},
             Ending::busy,
             ""},
    // Caught at a line boundary (the half parses as TOML); the rest comes a moment later.
    BusyCase{"HalfWrittenAtALineBoundary",
             [](ForeignFileEditTest &f) {
                 saveInPlace(f.path, half);
                 age(f.path, f.clock, 0);
             },
             [](ForeignFileEditTest &f, int pause) {
                 if (pause == 1) {
                     saveInPlace(f.path, theirs);
                     age(f.path, f.clock, 0);
                 }
             },
             {},
             {},
             Ending::written,
             theirs + "tarnwick = 1\n"},
    // Caught at a line boundary by a writer that keeps saving it: never settles while the app waits.
    BusyCase{"HalfWrittenAndStillBeingWritten",
             [](ForeignFileEditTest &f) {
                 saveInPlace(f.path, half);
                 age(f.path, f.clock, 0);
             },
             [](ForeignFileEditTest &f, int) {
                 saveInPlace(f.path, half);
                 age(f.path, f.clock, 0);
             },
             {},
             {},
             Ending::busy,
             half},
    // Read whole and settled; emptied by an in-place save between the read and the re-check.
    BusyCase{"EmptiedBetweenReadAndRecheck",
             [](ForeignFileEditTest &f) { f.settledFile(before); },
             {},
             [](ForeignFileEditTest &f) {
                 if (f.bytes() == before) {
                     saveInPlace(f.path, "");
                     age(f.path, f.clock, 0);
                 }
             },
             {},
             Ending::busy,
             ""},
    // Another program's save lands after the re-check, right before the swap: swapped back into place, and the edit
    // made once more on it.
    BusyCase{"ReplacedBetweenRecheckAndRename",
             [](ForeignFileEditTest &f) { f.settledFile(before); },
             {},
             {},
             [](ForeignFileEditTest &f) {
                 if (f.bytes() == before) {
                     saveByRename(f.path, theirs);
                     age(f.path, f.clock, 3600 * second);
                 }
             },
             Ending::written,
             theirs + "tarnwick = 1\n"},
    // The same save made in place, in the file's own inode.
    BusyCase{"RewrittenInPlaceBetweenRecheckAndRename",
             [](ForeignFileEditTest &f) { f.settledFile(before); },
             {},
             {},
             [](ForeignFileEditTest &f) {
                 if (f.bytes() == before) {
                     saveInPlace(f.path, theirs);
                     age(f.path, f.clock, 3600 * second);
                 }
             },
             Ending::written,
             theirs + "tarnwick = 1\n"},
    // Truncated by an in-place save the moment the app's own version landed, and written 1.5 s later: the empty file is
    // not the app's version, and the edit waits for the save.
    BusyCase{"SavedInPlaceRightAfterTheSwap",
             [](ForeignFileEditTest &f) {
                 f.settledFile(before);
                 ForeignFileEdit::Options first = f.options();
                 first.afterReplace = [&f] {
                     saveInPlace(f.path, "");
                     age(f.path, f.clock, 0);
                 };
                 ASSERT_EQ(ForeignFileEdit(f.path, first)
                               .edit([](const Version &v, bool) { return ForeignFileEditTest::appendLine(v); })
                               .ending,
                           Ending::written);
             },
             [](ForeignFileEditTest &f, int) {
                 if (f.bytes().isEmpty() && f.stoodFor() >= 3 * second / 2) {
                     saveInPlace(f.path, theirs);
                     age(f.path, f.clock, 0);
                 }
             },
             {},
             {},
             Ending::written,
             theirs + "tarnwick = 1\n"},
    // A writer that wrote the first lines and stalls for 3 s, the file held open: time alone would take the half for
    // the file.
    BusyCase{"StalledThreeSecondsMidSave",
             [](ForeignFileEditTest &f) {
                 f.settledFile(before);
                 f.startWriting(half);
                 age(f.path, f.clock, 2 * second);
             },
             [](ForeignFileEditTest &f, int) {
                 if (f.writer >= 0 && f.stoodFor() >= 3 * second) {
                     f.finishWriting(before.mid(half.size()));
                     age(f.path, f.clock, 2 * second);
                 }
             },
             {},
             {},
             Ending::written,
             before + "tarnwick = 1\n",
             true},
    // A dotfiles twin, rewritten in place by a program that still holds it open when the app's bytes would go into the
    // shared inode: never written over, and edited once that program is done.
    BusyCase{"HardLinkedBesideAnInPlaceWriter",
             [](ForeignFileEditTest &f) {
                 f.settledFile(before);
                 ASSERT_EQ(::link(QFile::encodeName(f.path).constData(),
                                  QFile::encodeName(f.home.file(QStringLiteral("agent/twin.txt"))).constData()),
                           0);
             },
             [](ForeignFileEditTest &f, int) { f.stopWriting(); },
             {},
             [](ForeignFileEditTest &f) {
                 if (f.writer < 0 && f.bytes() == before) {
                     f.startWriting(theirs);
                     age(f.path, f.clock, 3600 * second);
                 }
             },
             Ending::written,
             theirs + "tarnwick = 1\n",
             true},
    // Copied with its times from a machine whose clock runs ten minutes ahead: settled once it stood still.
    BusyCase{"DatedInTheFuture",
             [](ForeignFileEditTest &f) {
                 f.settledFile(before);
                 age(f.path, f.clock, -600 * second);
             },
             {},
             {},
             {},
             Ending::written,
             before + "tarnwick = 1\n"},
    // Saved by rename over and over for five seconds: the edit keeps trying by itself and is made once the program
    // pauses.
    BusyCase{"SavedOverAndOverForFiveSeconds",
             [](ForeignFileEditTest &f) {
                 f.settledFile(before);
                 saveByRename(f.path, theirs);
                 age(f.path, f.clock, 0);
             },
             [](ForeignFileEditTest &f, int) {
                 if (f.stoodFor() < 5 * second) {
                     saveByRename(f.path, theirs);
                     age(f.path, f.clock, 0);
                 }
             },
             {},
             {},
             Ending::written,
             theirs + "tarnwick = 1\n"},
    // Emptied by the user (or a crash) long ago: a real base.
    BusyCase{"SettledEmpty",
             [](ForeignFileEditTest &f) { f.settledFile(""); },
             {},
             {},
             {},
             Ending::written,
             "tarnwick = 1\n"}};

INSTANTIATE_TEST_SUITE_P(Rows, BusyBase, ::testing::Combine(::testing::ValuesIn(busyRows), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<BusyCase, bool>> &param) {
                             return std::string(std::get<0>(param.param).name) +
                                    (std::get<1>(param.param) ? "_LaterEdit" : "_FirstEdit");
                         });

TEST_F(ForeignFileEditTest, AFileChangingOnEveryLookEndsWithTheOtherProgramsLastSave) {
    settledFile(before);
    int round = 0;
    ForeignFileEdit::Options chosen = options();
    chosen.beforeSwap = [&] {
        saveByRename(path, theirs + "# " + QByteArray::number(++round) + "\n");
        age(path, clock, 3600 * second);
    };
    EXPECT_EQ(ForeignFileEdit(path, chosen).edit([](const Version &v, bool) { return appendLine(v); }).ending,
              Ending::changed);
    EXPECT_EQ(bytes(), theirs + "# 2\n") << "its last save stands";
}

TEST_F(ForeignFileEditTest, AnEmptyFileWithContentSeenEarlierIsBusyUntilItSettles) {
    settledFile(before);
    ASSERT_EQ(ForeignFileEdit(path, options()).read().bytes, before); // a launch's look counts as a sighting
    saveInPlace(path, "");
    age(path, clock, 2 * second);
    const ForeignFileEdit::Result busy = edit();
    EXPECT_EQ(busy.ending, Ending::busy);
    EXPECT_EQ(busy.reason, QStringLiteral("reads empty after it had content"));
    EXPECT_EQ(bytes(), "");
    EXPECT_FALSE(hasBackup());

    // Minutes later it is the user's empty file, and an edit goes through (with no empty backup).
    age(path, clock, 300 * second);
    EXPECT_EQ(edit().ending, Ending::written);
    EXPECT_EQ(bytes(), "tarnwick = 1\n");
    EXPECT_FALSE(hasBackup());
}

TEST_F(ForeignFileEditTest, AnEmptyBackupGivesWayToTheFirstVersionWithContent) {
    settledFile(before);
    home.write(QStringLiteral("agent/settings.txt.tarnwick-backup"), "");
    EXPECT_EQ(edit().ending, Ending::written);
    EXPECT_EQ(home.read(QStringLiteral("agent/settings.txt.tarnwick-backup")), before);

    // A backup with content is never replaced.
    settledFile(theirs);
    FileEditRecord::forgetThisRun();
    EXPECT_EQ(edit().ending, Ending::written);
    EXPECT_EQ(home.read(QStringLiteral("agent/settings.txt.tarnwick-backup")), before);
}

TEST_F(ForeignFileEditTest, TheBackupHoldsTheVersionTheWriteReplaced) {
    // Replaced by another program's settled save between the read and the re-check: the backup is of that save,
    // the version the app's write then replaced, not of the one it first read.
    settledFile(before);
    ForeignFileEdit::Options chosen = options();
    chosen.beforeReplace = [&] {
        if (bytes() == before) {
            saveByRename(path, theirs);
            age(path, clock, 3600 * second);
        }
    };
    EXPECT_EQ(ForeignFileEdit(path, chosen).edit([](const Version &v, bool) { return appendLine(v); }).ending,
              Ending::written);
    EXPECT_EQ(bytes(), theirs + "tarnwick = 1\n");
    EXPECT_EQ(home.read(QStringLiteral("agent/settings.txt.tarnwick-backup")), theirs);

    // A blank backup (of a file that held a blank line) gives way to the first real content, once.
    for (const QByteArray &blankText : {QByteArray("\n"), QByteArray(" \r\n\t\n")}) {
        SCOPED_TRACE(blankText.toStdString());
        ASSERT_TRUE(QFile::remove(backup()));
        FileEditRecord::forgetThisRun();
        settledFile(blankText);
        EXPECT_EQ(edit().ending, Ending::written);
        EXPECT_EQ(home.read(QStringLiteral("agent/settings.txt.tarnwick-backup")), blankText);
        settledFile(before);
        FileEditRecord::forgetThisRun();
        EXPECT_EQ(edit().ending, Ending::written);
        EXPECT_EQ(home.read(QStringLiteral("agent/settings.txt.tarnwick-backup")), before);
        settledFile(theirs);
        FileEditRecord::forgetThisRun();
        EXPECT_EQ(edit().ending, Ending::written);
        EXPECT_EQ(home.read(QStringLiteral("agent/settings.txt.tarnwick-backup")), before) << "replaced twice";
    }
}

TEST_F(ForeignFileEditTest, AnotherProgramsSaveRightAfterTheAppsIsNeverItsOwn) {
    // Truncated the moment the app's version landed: neither this run nor the next takes the empty file for the
    // app's version, so an edit waits for the other program instead of planning from nothing.
    settledFile(before);
    ForeignFileEdit::Options chosen = options();
    chosen.afterReplace = [&] {
        saveInPlace(path, "");
        age(path, clock, 0);
    };
    ASSERT_EQ(ForeignFileEdit(path, chosen).edit([](const Version &v, bool) { return appendLine(v); }).ending,
              Ending::written);
    const std::optional<FileEditRecord::Entry> recorded = FileEditRecord::find(path);
    ASSERT_TRUE(recorded);
    EXPECT_EQ(recorded->size, -1) << "the overtaken write was recorded as the app's version";
    for (const bool nextRun : {false, true}) {
        SCOPED_TRACE(nextRun ? "next run" : "this run");
        if (nextRun) {
            FileEditRecord::forgetThisRun();
        }
        age(path, clock, 0); // the other program's save still to come
        const ForeignFileEdit::Result result = edit();
        EXPECT_EQ(result.ending, Ending::busy);
        EXPECT_EQ(bytes(), "");
    }

    // The app's own version, left alone, is known as its own in the next run: edited again at once.
    settledFile(theirs);
    ASSERT_EQ(edit().ending, Ending::written);
    FileEditRecord::forgetThisRun();
    clock = modifiedOf(path); // written a moment ago
    pauses = 0;
    EXPECT_EQ(edit().ending, Ending::written);
    EXPECT_EQ(pauses, 0);
    EXPECT_EQ(bytes(), theirs + "tarnwick = 1\ntarnwick = 1\n");
}

TEST_F(ForeignFileEditTest, TheAppsSecretIsKeptFromOtherUsersAndAnotherUsersFileIsRefused) {
    struct Case {
        const char *name;
        mode_t mode; // 0: no file yet
        bool secret;
        mode_t after;
    } cases[] = {
        {"SecretInAReadableFile", 0644, true, 0600},
        {"SecretInAGroupWritableFile", 0664, true, 0600},
        {"SecretInAnOwnerOnlyFile", 0700, true, 0700},
        {"SecretInANewFile", 0, true, 0600},
        {"NoSecret", 0644, false, 0644},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path);
        FileEditRecord::forgetThisRun();
        if (c.mode != 0) {
            settledFile(before, int(c.mode));
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), c.mode), 0);
        }
        EXPECT_EQ(edit([&](const Version &version, bool) {
                      Plan plan = appendLine(version);
                      plan.secret = c.secret;
                      return plan;
                  }).ending,
                  Ending::written);
        EXPECT_EQ(modeOf(path), c.after);
    }

    // Another user's file that this user could not write is refused, even where root could.
    settledFile(before, 0644);
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 54321, 54321), 0);
    try {
        edit();
        FAIL() << "took over another user's file";
    } catch (const AtomicFile::Error &error) {
        EXPECT_EQ(error.kind(), AtomicFile::Error::Kind::notYours);
        EXPECT_EQ(error.userText(), path + QStringLiteral(" belongs to another user, so it was left alone."));
    }
    EXPECT_EQ(bytes(), before);
    // One its owner let everybody write stays editable.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0666), 0);
    EXPECT_EQ(edit().ending, Ending::written);
}

TEST_F(ForeignFileEditTest, WhatIsTheUsersStays) {
    struct Case {
        const char *name;
        QByteArray file;
        QByteArray planned;
        QByteArray written;
    } cases[] = {
        {"ByteOrderMark",
         "\xEF\xBB\xBF"
         "a = 1\n",
         "a = 2\n",
         "\xEF\xBB\xBF"
         "a = 2\n"},
        // Only the first mark is the file's; a second one is text, kept as the planner keeps it.
        {"TwoByteOrderMarks",
         "\xEF\xBB\xBF\xEF\xBB\xBF"
         "a = 1\n",
         "\xEF\xBB\xBF"
         "a = 2\n",
         "\xEF\xBB\xBF\xEF\xBB\xBF"
         "a = 2\n"},
        {"NoFinalLineFeed", "a = 1", "a = 2\n", "a = 2"},
        {"NoFinalLineFeedWithCrlf", "a = 1\r\nb = 1", "a = 2\r\nb = 1\r\n", "a = 2\r\nb = 1"},
        {"FinalLineFeed", "a = 1\n", "a = 2\n", "a = 2\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        settledFile(c.file, 0640);
        Version seen;
        EXPECT_EQ(edit([&](const Version &version, bool) {
                      seen = version;
                      return Plan{Plan::Action::write, c.planned, false, false, true};
                  }).ending,
                  Ending::written);
        const bool marked = c.file.startsWith(ForeignFileEdit::byteOrderMark());
        EXPECT_EQ(seen.byteOrderMark, marked);
        EXPECT_EQ(seen.bytes, marked ? c.file.mid(3) : c.file) << "the planner reads the text without the file's mark";
        EXPECT_EQ(bytes(), c.written);
        EXPECT_EQ(modeOf(path), mode_t(0640));
    }
}

TEST_F(ForeignFileEditTest, HardLinksStayOneFile) {
    settledFile(before, 0600);
    const QString twin = home.file(QStringLiteral("dotfiles-settings.txt"));
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(twin).constData()), 0);
    EXPECT_EQ(edit().ending, Ending::written);
    EXPECT_EQ(home.read(QStringLiteral("dotfiles-settings.txt")), before + "tarnwick = 1\n");
    struct stat info = {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_nlink, 2u);
}

TEST_F(ForeignFileEditTest, AReadOnlyFileIsRefusedBeforeAnyBackup) {
    settledFile(before, 0400);
    try {
        edit();
        FAIL() << "wrote a read-only file";
    } catch (const AtomicFile::Error &error) {
        EXPECT_EQ(error.kind(), AtomicFile::Error::Kind::readOnly);
        EXPECT_EQ(error.userText(), path + QStringLiteral(" is read-only, so it was left alone."));
    }
    EXPECT_EQ(bytes(), before);
    EXPECT_FALSE(hasBackup());
    EXPECT_EQ(modeOf(path), mode_t(0400));
}

TEST_F(ForeignFileEditTest, OnlyRegularFilesAreRead) {
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    try {
        edit();
        FAIL() << "edited a FIFO";
    } catch (const AtomicFile::Error &error) {
        EXPECT_EQ(error.kind(), AtomicFile::Error::Kind::notAFile);
        EXPECT_EQ(error.userText(), path + QStringLiteral(" is not a regular file, so it was left alone."));
    }
    EXPECT_FALSE(hasBackup());
}

TEST_F(ForeignFileEditTest, ANewFileGetsItsModeAndOneMadeMeanwhileIsNotOverwritten) {
    EXPECT_EQ(edit().ending, Ending::written);
    EXPECT_EQ(bytes(), "tarnwick = 1\n");
    EXPECT_EQ(modeOf(path), mode_t(0600));
    EXPECT_FALSE(hasBackup());

    ASSERT_TRUE(QFile::remove(path));
    FileEditRecord::forgetThisRun();
    ForeignFileEdit::Options chosen = options();
    bool made = false;
    chosen.beforeSwap = [&] {
        if (!made) {
            made = true;
            home.write(QStringLiteral("agent/settings.txt"), before);
            age(path, clock, 3600 * second);
        }
    };
    EXPECT_EQ(ForeignFileEdit(path, chosen).edit([](const Version &v, bool) { return appendLine(v); }).ending,
              Ending::written);
    EXPECT_EQ(bytes(), before + "tarnwick = 1\n") << "planned again on the file that appeared";
}

TEST_F(ForeignFileEditTest, AFreshSaveIsWaitedForOnceAndABrokenOneLookedAtAgain) {
    home.write(QStringLiteral("agent/settings.txt"), before);
    age(path, clock, 0);
    EXPECT_EQ(edit().ending, Ending::written);
    EXPECT_EQ(pauses, 1) << "one wait until it has stood for a second";

    // A version the caller cannot read is looked at once more, and handed over only when it stood still.
    pauses = 0;
    settledFile("{\"model\": ");
    ForeignFileEdit::Options chosen = options();
    chosen.looksHalfWritten = [](const QByteArray &bytes) { return !bytes.endsWith('}'); };
    QByteArray planned;
    EXPECT_EQ(ForeignFileEdit(path, chosen)
                  .edit([&](const Version &version, bool) {
                      planned = version.bytes;
                      return Plan{};
                  })
                  .ending,
              Ending::kept);
    EXPECT_EQ(pauses, 1);
    EXPECT_EQ(planned, "{\"model\": ");
}

// A stand-in clock times the edits that name no clock of their own, and only those: a test drives an editor as the
// app makes it, and an edit given its own clock keeps it.
TEST_F(ForeignFileEditTest, AStandInClockTimesOnlyTheEditsWithoutAClockOfTheirOwn) {
    int standInPauses = 0;
    struct StandIn {
        explicit StandIn(ForeignFileEdit::Clock clock)
            : replaced(ForeignFileEdit::standInClock(std::move(clock))) {}
        ~StandIn() { ForeignFileEdit::standInClock(replaced); }
        ForeignFileEdit::Clock replaced;
    };
    {
        const StandIn standIn({[&](std::chrono::milliseconds pause) {
                                   clock += qint64(pause.count()) * 1000000;
                                   ++standInPauses;
                               },
                               [this] { return clock; }});
        home.write(QStringLiteral("agent/settings.txt"), before);
        age(path, clock, 0);
        EXPECT_EQ(ForeignFileEdit(path).edit([](const Version &version, bool) { return appendLine(version); }).ending,
                  Ending::written);
        EXPECT_EQ(standInPauses, 1) << "the fresh save waited for on the stand-in";
        EXPECT_EQ(stoodFor(), second);

        home.write(QStringLiteral("agent/settings.txt"), before);
        age(path, clock, 0);
        standInPauses = 0;
        EXPECT_EQ(edit().ending, Ending::written);
        EXPECT_EQ(pauses, 1);
        EXPECT_EQ(standInPauses, 0) << "an edit with a clock of its own keeps it";
    }

    // Gone again: the real time, by which a file saved an hour ahead of it has not yet stood still.
    home.write(QStringLiteral("agent/settings.txt"), before);
    age(path, clock, 0);
    ForeignFileEdit::Options real;
    real.timing.patience = std::chrono::milliseconds(0);
    EXPECT_EQ(ForeignFileEdit(path, real).edit([](const Version &version, bool) { return appendLine(version); }).ending,
              Ending::busy);
    EXPECT_EQ(standInPauses, 0);
}

TEST_F(ForeignFileEditTest, ARemovalIsMadeOnlyOfTheVersionPlannedFrom) {
    settledFile(before);
    ForeignFileEdit::Options chosen = options();
    chosen.beforeReplace = [&] { saveByRename(path, theirs); };
    const auto remove = [](const Version &version, bool) {
        return version.bytes == before ? Plan{Plan::Action::remove, {}, false} : Plan{};
    };
    EXPECT_EQ(ForeignFileEdit(path, chosen).edit(remove).ending, Ending::kept);
    EXPECT_EQ(bytes(), theirs);

    settledFile(before);
    EXPECT_EQ(edit(remove).ending, Ending::removed);
    EXPECT_FALSE(QFileInfo::exists(path));
}

} // namespace
} // namespace tarnwick::platform
