// The snapshot writer in a temporary home: when it writes, what it writes and how the file is born.
#include "saver-app/ScreensaverSnapshotWriter.h"

#include "platform/FileDescriptor.h"
#include "service/DebugLog.h"
#include "service/DebugLogFile.h"

#include "TempHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cmath>
#include <limits>
#include <memory>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tarnwick;
using tarnwick::test::TempHome;

namespace {

// Fixed figures and a fixed date, so two calls with the same token count give equal states. The
// tests for repeated writes rely on that.
QuotaState onlineState(qint64 tokens = 1200) {
    QuotaState state;
    state.usedTokens = tokens;
    state.planTier = QStringLiteral("max5");
    state.percentUsed = 42.5;
    state.lastUpdated = QDateTime(QDate(2026, 12, 27), QTime(7, 0), Qt::UTC);
    state.isOffline = false;
    state.isRealQuota = true;
    state.tokensPerMinute = 12.5;
    return state;
}

// Differs from onlineState() in the flag alone, so a rewrite after it is due to that flag.
QuotaState offlineState() {
    QuotaState state = onlineState();
    state.isOffline = true;
    return state;
}

SevenDayBurn burnOf(std::vector<SevenDayBurn::Day> days) {
    SevenDayBurn burn;
    // The bars are filled from the days before the move below, which leaves the parameter without
    // dependable content. Both lists keep the same order.
    for (const SevenDayBurn::Day &day : days) {
        burn.bars.push_back(day.tokens);
    }
    burn.days = std::move(days);
    return burn;
}

// The user's rank and value agree with the marked row: rank 2 with 80.
ScreensaverSnapshot::Leaderboard board() {
    ScreensaverSnapshot::Leaderboard made;
    made.metric = QStringLiteral("lines shipped");
    made.fetchedAt = QDateTime(QDate(2026, 12, 27), QTime(6, 55), Qt::UTC);
    made.yourRank = 2;
    made.yourValue = 80;
    made.totalUsers = 9;
    made.entries = {{1, QStringLiteral("Ann"), 120, false}, {2, QStringLiteral("Me"), 80, true}};
    return made;
}

class ScreensaverSnapshotWriterTest : public ::testing::Test {
protected:
    // Order matters: members are built from the top down. The temporary home must be in place
    // before the path is worked out, and the log must exist before makeWriter() hands it to the
    // writer. Destruction runs the other way, so the writer goes before the log.
    TempHome home;
    // No log file behind it: lines() reads the entries held in memory.
    DebugLog log{std::unique_ptr<DebugLogFile>()};
    QString path = ScreensaverSnapshot::filePath();
    QString folder = QFileInfo(path).absolutePath();
    std::unique_ptr<ScreensaverSnapshotWriter> writer = makeWriter();

    std::unique_ptr<ScreensaverSnapshotWriter> makeWriter() {
        auto made = std::make_unique<ScreensaverSnapshotWriter>();
        made->setDebugLog(log);
        return made;
    }

    // The whole log since the start of the test, so the expected counts add up across its steps.
    QStringList lines() const {
        QStringList messages;
        for (const DebugLog::Entry &entry : log.entries()) {
            messages.append(entry.message);
        }
        return messages;
    }
    // Reads the file afresh at each call and decodes it as a snapshot, so a test compares what
    // reached the disk and not what the writer remembers. A file that cannot be opened gives
    // nothing.
    std::optional<ScreensaverSnapshot> onDisk() const {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            return std::nullopt;
        }
        return ScreensaverSnapshot::decode(file.readAll());
    }
    // The word struct is needed, since a function of the same name hides the type. lstat describes
    // the entry at the path itself and would not follow a symbolic link.
    struct stat status() const {
        struct stat info = {};
        ::lstat(QFile::encodeName(path).constData(), &info);
        return info;
    }
};

} // namespace

TEST_F(ScreensaverSnapshotWriterTest, WritesNothingBeforeAQuotaStateThatIsNotOffline) {
    EXPECT_EQ(writer->filePath(), home.file(QStringLiteral(".local/share/Tarnwick/screensaver.json")));
    // Style, sources and board are held without a write, and even an explicit write() does nothing
    // until a live quota state has come.
    writer->setStyle(ScreensaverStyle::leaderboard);
    writer->setSources({{QStringLiteral("Claude Code"), 10}});
    writer->setLeaderboard(board());
    writer->write();
    EXPECT_FALSE(QFileInfo::exists(folder)) << "no folder";

    // The offline state is remembered, as lastQuota() shows, but does not count as seen data.
    writer->takeQuota(offlineState(), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(folder)) << "an offline first state writes nothing";
    EXPECT_FALSE(writer->hasSeenData());
    EXPECT_TRUE(writer->lastQuota().has_value());

    // The first live state opens the way, and the style and board set earlier go out with it in
    // the same write.
    writer->takeQuota(onlineState(), std::nullopt);
    ASSERT_TRUE(QFileInfo::exists(path));
    const std::optional<ScreensaverSnapshot> written = onDisk();
    ASSERT_TRUE(written.has_value()) << "the saver core decodes it";
    EXPECT_EQ(written->version, 1);
    EXPECT_EQ(written->tokens, 1200);
    EXPECT_EQ(written->plan, QuotaState::displayName(QStringLiteral("max5")));
    EXPECT_EQ(written->style, ScreensaverStyle(ScreensaverStyle::leaderboard));
    EXPECT_EQ(written->leaderboard, board());
    EXPECT_EQ(*written, *writer->lastWritten());
    // The mask drops the file type bits from st_mode and leaves the permission bits along with the
    // set-id and sticky ones.
    EXPECT_EQ(status().st_mode & 07777, 0600u);
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
    EXPECT_EQ(lines(), QStringList());
}

TEST_F(ScreensaverSnapshotWriterTest, NoFileThereIsEverReadableByOthers) {
    // A watch needs an existing folder, so it is made before the writer would make it.
    QDir().mkpath(folder);
    // Non-blocking, so the read loop below ends with an error once the queue is empty instead of
    // waiting for another event.
    const platform::FileDescriptor watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    ASSERT_GE(watch.get(), 0);
    ASSERT_GE(::inotify_add_watch(watch.get(), QFile::encodeName(folder).constData(),
                                  IN_CREATE | IN_ATTRIB | IN_MOVED_TO | IN_CLOSE_WRITE),
              0);
    const mode_t oldMask = ::umask(0); // a creation mode wider than 0600 would show as it is
    // The two token counts differ because equal content would be skipped, and the second write is
    // meant to replace an existing file.
    writer->takeQuota(onlineState(1), std::nullopt);
    writer->takeQuota(onlineState(2), std::nullopt);
    ::umask(oldMask);

    int created = 0;
    int renamed = 0;
    // The buffer is read through inotify_event pointers and so needs that type's alignment.
    alignas(inotify_event) char buffer[8192];
    for (ssize_t got = 0; (got = ::read(watch.get(), buffer, sizeof buffer)) > 0;) {
        // One read can return several events of different lengths. Each is a header followed by
        // len bytes of name, so the step to the next has to add both.
        for (char *at = buffer; at < buffer + got;) {
            const auto *event = reinterpret_cast<const inotify_event *>(at);
            EXPECT_FALSE(event->mask & IN_ATTRIB)
                << "a mode change means the file was born with another mode: " << event->name;
            created += (event->mask & IN_CREATE) ? 1 : 0;
            renamed += (event->mask & IN_MOVED_TO) ? 1 : 0;
            at += sizeof(inotify_event) + event->len;
        }
    }
    EXPECT_EQ(created, 2) << "one temporary file per write";
    // Each write creates its temporary file in this same folder and renames it onto the target, so
    // a reader meets the old file or the new one, never a half-written one.
    EXPECT_EQ(renamed, 2);
    // Born with this mode and never changed: no moment when others could read it.
    EXPECT_EQ(status().st_mode & 07777, 0600u);
    EXPECT_EQ(onDisk()->tokens, 2);
}

TEST_F(ScreensaverSnapshotWriterTest, OnceLiveAnOfflineStateIsWrittenAndRepeatsLeaveTheFileAlone) {
    writer->takeQuota(onlineState(), std::nullopt);
    const struct stat first = status();

    writer->takeQuota(onlineState(), std::nullopt);
    writer->write();
    const struct stat repeated = status();
    // A real write renames a new file into place and so changes the inode. The same inode and
    // modification time mean no write took place.
    EXPECT_EQ(repeated.st_ino, first.st_ino) << "equal content: the file is untouched";
    EXPECT_EQ(repeated.st_mtim.tv_nsec, first.st_mtim.tv_nsec);
    EXPECT_EQ(repeated.st_mtim.tv_sec, first.st_mtim.tv_sec);

    // Once a live state has been seen, offline states are written too, so the saver can show that
    // the figures are no longer live.
    writer->takeQuota(offlineState(), std::nullopt);
    EXPECT_TRUE(onDisk()->isOffline);
    // The new file exists beside the old one until the rename, so the two cannot share an inode.
    EXPECT_NE(status().st_ino, first.st_ino);
}

TEST_F(ScreensaverSnapshotWriterTest, MakesTheSnapshotFromTheQuotaStateAndTheBurn) {
    QuotaState state = onlineState();
    // makeSnapshot() is static and works from its arguments alone: no file is touched and nothing
    // the writer holds comes in.
    ScreensaverSnapshot made = ScreensaverSnapshotWriter::makeSnapshot(state, std::nullopt);
    EXPECT_EQ(made.version, 1);
    EXPECT_EQ(made.updatedAt, state.lastUpdated) << "the state's date, not the time of writing";
    EXPECT_EQ(made.percentUsed, 42.5);
    EXPECT_TRUE(made.isRealQuota);
    EXPECT_FALSE(made.isOffline);
    EXPECT_EQ(made.tokensPerMinute, 12.5);
    EXPECT_TRUE(made.sevenDay.empty()) << "no burn: an empty week";
    EXPECT_FALSE(made.resetsAt.has_value()) << "no Claude state";
    // Style, sources and board are held by the writer and are not part of the quota state, so they
    // are still empty here.
    EXPECT_FALSE(made.style || made.sources || made.leaderboard);

    AnthropicQuotaState claude;
    state.anthropicState = claude;
    EXPECT_FALSE(ScreensaverSnapshotWriter::makeSnapshot(state, std::nullopt).resetsAt.has_value())
        << "a Claude state without a five-hour reset";
    claude.fiveHourResetsAt = QDateTime(QDate(2026, 12, 27), QTime(9, 0), Qt::UTC);
    state.anthropicState = claude;
    // A day of the burn has a third figure, 1.5 and 0.25 here. The snapshot's day takes over just
    // the date and the tokens.
    made = ScreensaverSnapshotWriter::makeSnapshot(
        state, burnOf({{QStringLiteral("2026-12-26"), 300, 1.5}, {QStringLiteral("2026-12-27"), 40, 0.25}}));
    EXPECT_EQ(made.resetsAt, claude.fiveHourResetsAt);
    EXPECT_EQ(made.sevenDay, (std::vector<ScreensaverSnapshot::Day>{{QStringLiteral("2026-12-26"), 300},
                                                                    {QStringLiteral("2026-12-27"), 40}}));
}

TEST_F(ScreensaverSnapshotWriterTest, SourcesAndTheBoardFollowTheirRules) {
    // An empty list is written as no sources rather than as an empty list.
    writer->setSources({});
    writer->setLeaderboard(board());
    writer->takeQuota(onlineState(), std::nullopt);
    std::optional<ScreensaverSnapshot> written = onDisk();
    EXPECT_FALSE(written->sources.has_value()) << "no source with tokens today: no sources at all";
    EXPECT_FALSE(written->leaderboard.has_value()) << "the board only under the leaderboard design";
    // No style was set, so this is the writer's default.
    EXPECT_EQ(written->style, ScreensaverStyle(ScreensaverStyle::matrix));

    writer->setSources({{QStringLiteral("Codex"), 5}});
    writer->write();
    EXPECT_EQ(onDisk()->sources, (std::vector<ScreensaverSnapshot::Source>{{QStringLiteral("Codex"), 5}}));

    // The board was handed over before the first write and has been held since. Choosing the
    // design is enough to bring it into the file, with no new fetch.
    writer->setStyle(ScreensaverStyle::leaderboard);
    writer->write();
    EXPECT_EQ(onDisk()->leaderboard, board()) << "the held board at once when that design is chosen";
    // Leaving the design takes the board out of the file but not out of the writer, so going back
    // would not have to wait for a fetch.
    writer->setStyle(ScreensaverStyle::den);
    writer->write();
    EXPECT_FALSE(onDisk()->leaderboard.has_value());
    EXPECT_EQ(writer->leaderboard(), board()) << "kept whatever the design";
}

TEST_F(ScreensaverSnapshotWriterTest, ClearForgetsTheFiguresDeletesTheFileAndKeepsStyleAndSources) {
    // Called before anything was written, so there is neither a file nor a folder to remove.
    writer->clear();
    EXPECT_EQ(lines(), QStringList()) << "a missing file is no error";

    writer->setStyle(ScreensaverStyle::dashboard);
    writer->setSources({{QStringLiteral("Claude Code"), 7}});
    writer->setLeaderboard(board());
    writer->takeQuota(onlineState(), burnOf({{QStringLiteral("2026-12-27"), 3, 0}}));
    ASSERT_TRUE(QFileInfo::exists(path));

    writer->clear();
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(writer->hasSeenData());
    EXPECT_FALSE(writer->lastQuota() || writer->lastBurn() || writer->leaderboard() || writer->lastWritten());
    // clear() also forgets that live data was seen. An offline state is then held back as it was
    // at the very start.
    writer->takeQuota(offlineState(), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(path)) << "waiting again";

    writer->takeQuota(onlineState(), std::nullopt);
    const std::optional<ScreensaverSnapshot> written = onDisk();
    ASSERT_TRUE(written.has_value());
    // Style and sources were not set again after clear(), so these are the ones kept from before
    // it.
    EXPECT_EQ(written->style, ScreensaverStyle(ScreensaverStyle::dashboard));
    EXPECT_EQ(written->sources, (std::vector<ScreensaverSnapshot::Source>{{QStringLiteral("Claude Code"), 7}}));
    EXPECT_EQ(lines(), QStringList());

    // A folder where the file is expected cannot be removed as a file.
    writer->clear();
    // The clear() above has removed the file, which frees its name for a folder.
    QDir().mkpath(path);
    writer->clear();
    ASSERT_EQ(lines().size(), 1);
    EXPECT_TRUE(lines().first().startsWith(QStringLiteral("Screensaver snapshot removal failed: ")))
        << lines().first().toStdString();
}

TEST_F(ScreensaverSnapshotWriterTest, AFailedWriteIsLoggedKeepsTheOldFileAndIsTriedAgain) {
    writer->takeQuota(onlineState(), std::nullopt);
    const QByteArray before = home.read(QDir(home.path()).relativeFilePath(path));

    QuotaState broken = onlineState();
    // JSON has no form for NaN, so this snapshot cannot be encoded and the write fails before the
    // old file is replaced.
    broken.tokensPerMinute = std::numeric_limits<double>::quiet_NaN();
    writer->takeQuota(broken, std::nullopt);
    ASSERT_EQ(lines().size(), 1);
    EXPECT_TRUE(lines().first().startsWith(QStringLiteral("Screensaver snapshot write failed: ")))
        << lines().first().toStdString();
    EXPECT_EQ(home.read(QDir(home.path()).relativeFilePath(path)), before);
    // lastWritten() stays at the last snapshot that reached the disk: 12.5, not NaN.
    EXPECT_EQ(writer->lastWritten()->tokensPerMinute, 12.5);

    // The folder replaced by a file: the write fails there, and succeeds once the way is clear again.
    writer->clear();
    QDir(folder).removeRecursively();
    // A plain file now stands where the folder should be, so the folder cannot be created and the
    // write cannot go through.
    home.write(QDir(home.path()).relativeFilePath(folder), "not a folder");
    writer->takeQuota(onlineState(), std::nullopt);
    // One line from the NaN and one from the blocked folder.
    EXPECT_EQ(lines().size(), 2);
    EXPECT_FALSE(writer->lastWritten().has_value());
    QFile::remove(folder);
    // The quota state is still held from the failed attempt. Repeats are judged against
    // lastWritten(), which is empty here, so the write is not skipped as equal.
    writer->write();
    EXPECT_TRUE(onDisk().has_value()) << "equal content, but nothing was written: tried again";
}

// The figures change many times a second; a snapshot that cannot be written is told once for each reason until a
// write succeeds again, and each attempt still tries.
TEST_F(ScreensaverSnapshotWriterTest, AWriteThatKeepsFailingIsLoggedOncePerReason) {
    QDir().mkpath(path); // a folder where the file goes
    // A new token count each time, so none of the fifty attempts is skipped as a repeat and each
    // one really fails.
    for (int attempt = 0; attempt < 50; ++attempt) {
        writer->takeQuota(onlineState(1000 + attempt), std::nullopt);
    }
    ASSERT_EQ(lines().size(), 1) << lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines().first().startsWith(QStringLiteral("Screensaver snapshot write failed: ")));
    EXPECT_TRUE(lines().first().contains(path)) << lines().first().toStdString();

    // Another reason: a snapshot that cannot be encoded.
    QuotaState broken = onlineState();
    broken.tokensPerMinute = std::numeric_limits<double>::quiet_NaN();
    // The changed reason is logged at once, its repetition is not: one line from before plus one
    // makes two.
    writer->takeQuota(broken, std::nullopt);
    writer->takeQuota(broken, std::nullopt);
    EXPECT_EQ(lines().size(), 2);

    // The way clear: written, and a later failure is told again.
    ASSERT_TRUE(QDir(path).removeRecursively());
    // A success also clears the memory of the reasons already logged, which the last step below
    // depends on.
    writer->takeQuota(onlineState(7), std::nullopt);
    ASSERT_TRUE(onDisk().has_value());
    EXPECT_EQ(onDisk()->tokens, 7);
    ASSERT_TRUE(QFile::remove(path));
    QDir().mkpath(path);
    // The same obstacle as at the start is logged again because a write succeeded in between. The
    // attempt with 9 repeats the reason of the one with 8, so the total is three lines and not
    // four.
    writer->takeQuota(onlineState(8), std::nullopt);
    writer->takeQuota(onlineState(9), std::nullopt);
    EXPECT_EQ(lines().size(), 3);
}
