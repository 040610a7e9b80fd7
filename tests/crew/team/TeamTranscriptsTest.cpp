#include "crew/team/TeamScanner.h"

#include "AgentLogFixtures.h"
#include "FifoWatchdog.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTimeZone>

#include <limits>

#include <fcntl.h>
#include <sys/stat.h>

using tarnwick::AgentUsage;
using tarnwick::TeamScanner;
using tarnwick::TeamSnapshot;
using tarnwick::Worktree;
using tarnwick::test::TempHome;

namespace {

const QDateTime kNow = QDateTime(QDate(2026, 12, 20), QTime(12, 0), QTimeZone::utc());
const QDateTime kWindowStart = kNow.addSecs(-TeamScanner::windowSeconds);

QByteArray stamp(const QDateTime &time) {
    return time.toUTC().toString(Qt::ISODateWithMs).toUtf8();
}

// One assistant line with usage; no time when `time` is invalid.
QByteArray usageLine(std::int64_t input, std::int64_t output, const QDateTime &time = {},
                     const QByteArray &model = "claude-sonnet", std::int64_t cacheRead = 0,
                     std::int64_t cacheWrite = 0) {
    QByteArray line = R"({"type":"assistant",)";
    if (time.isValid()) {
        line += R"("timestamp":")" + stamp(time) + R"(",)";
    }
    line += R"("message":{)";
    if (!model.isEmpty()) {
        line += R"("model":")" + model + R"(",)";
    }
    line += R"("usage":{"input_tokens":)" + QByteArray::number(input) + R"(,"output_tokens":)" +
            QByteArray::number(output) + R"(,"cache_read_input_tokens":)" + QByteArray::number(cacheRead) +
            R"(,"cache_creation_input_tokens":)" + QByteArray::number(cacheWrite) + "}}}\n";
    return line;
}

// A line of reply `id`: Claude Code writes one per content block, each with the reply's usage as it stood then.
QByteArray replyLine(const QByteArray &id, std::int64_t input, std::int64_t output, const QDateTime &time = {}) {
    QByteArray line = usageLine(input, output, time);
    return line.replace(R"("message":{)", R"("message":{"id":")" + id + R"(",)");
}

void setModified(const QString &file, const QDateTime &time) {
    const qint64 ms = time.toMSecsSinceEpoch();
    const struct timespec times[2] = {{ms / 1000, (ms % 1000) * 1000000}, {ms / 1000, (ms % 1000) * 1000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0), 0) << file.toStdString();
}

class TeamTranscripts : public ::testing::Test {
protected:
    TempHome home;
    QString claude = home.mkdir(QStringLiteral(".claude"));
    QString projects = claude + QStringLiteral("/projects");
    Worktree::ToolRoots roots = Worktree::otherToolRoots(home.path());

    void agent(const QString &name) {
        home.write(QStringLiteral(".claude/agents/") + name + QStringLiteral(".md"),
                   "---\nname: " + name.toUtf8() + "\ndescription: test\n---\nbody\n");
    }

    // Writes a transcript and its description file; returns the transcript's path.
    QString run(const QString &project, const QString &session, const QString &id, const QByteArray &meta,
                const QByteArray &transcript, const QDateTime &modified = kNow.addSecs(-3600)) {
        const QString base = QStringLiteral(".claude/projects/") + project + QLatin1Char('/') + session +
                             QStringLiteral("/subagents/") + id;
        home.write(base + QStringLiteral(".meta.json"), meta);
        const QString path = home.write(base + QStringLiteral(".jsonl"), transcript);
        setModified(path, modified);
        return path;
    }

    static QByteArray meta(const QByteArray &type, const QByteArray &model = {}) {
        QByteArray text = R"({"agentType":")" + type + "\"";
        if (!model.isEmpty()) {
            text += R"(,"model":")" + model + "\"";
        }
        return text + "}";
    }

    std::vector<double> progressOf(const std::optional<QSet<QString>> &names) {
        std::vector<double> seen;
        TeamScanner::runs(
            projects, kNow, names, nullptr, [&seen](double f) { seen.push_back(f); }, roots);
        return seen;
    }
};

} // namespace

TEST_F(TeamTranscripts, WindowBoundariesForFilesAndLines) {
    // Files: modified exactly at the window's start is read, a second earlier is not.
    run("-home-u-app", "s1", "at-start", meta("wren"), usageLine(1, 0), kWindowStart);
    run("-home-u-app", "s1", "too-old", meta("wren"), usageLine(1000, 0), kWindowStart.addSecs(-1));
    // Lines: at the start counts, a second earlier does not, without a time counts; input + output only.
    run("-home-u-app", "s2", "lines", meta("bram"),
        usageLine(10, 0, kWindowStart) + usageLine(500, 0, kWindowStart.addSecs(-1)) +
            usageLine(100, 20, {}, "m", 5000, 300) +
            "{\"type\":\"user\",\"message\":{\"content\":\"the word \\\"usage\\\" in text\"}}\n");
    const QMap<QString, AgentUsage> usage = TeamScanner::runs(projects, kNow, std::nullopt, nullptr, {}, roots);
    EXPECT_EQ(usage.value("wren").tokens, 1);
    EXPECT_EQ(usage.value("wren").runs, 1);
    EXPECT_EQ(usage.value("bram").tokens, 130);
    EXPECT_EQ(usage.value("bram").lastModel, QStringLiteral("m"));
}

// A reply written over several lines counts once, with its last line's usage; of a reply begun before the window,
// the lines within it count.
TEST_F(TeamTranscripts, AReplyOverSeveralLinesCountsOnce) {
    run("-home-u-app", "s1", "multi", meta("wren"),
        replyLine("msg_A", 1234, 1, kNow.addSecs(-60)) + replyLine("msg_A", 1234, 1, kNow.addSecs(-60)) +
            replyLine("msg_A", 1234, 30, kNow.addSecs(-59)) + replyLine("msg_B", 1234, 20, kNow.addSecs(-30)) +
            usageLine(5, 5, kNow.addSecs(-20)) + usageLine(5, 5, kNow.addSecs(-10)));
    run("-home-u-app", "s2", "straddles", meta("bram"),
        replyLine("msg_C", 100, 1, kWindowStart.addSecs(-1)) + replyLine("msg_C", 100, 7, kWindowStart) +
            replyLine("msg_C", 100, 9, kWindowStart.addSecs(1)));
    const QMap<QString, AgentUsage> usage = TeamScanner::runs(projects, kNow, std::nullopt, nullptr, {}, roots);
    EXPECT_EQ(usage.value("wren").tokens, 1234 + 30 + 1234 + 20 + 10 + 10); // lines without an id: a reply each
    EXPECT_EQ(usage.value("bram").tokens, 109);
}

// A member whose last line is Claude Code's own answer to a failed request still uses the model that served its
// replies, and that answer counts nothing; a reply a forked session copied from its parent counts in the parent's
// transcript alone.
TEST_F(TeamTranscripts, AnErrorAnswerOrACopiedReplyCountsNothing) {
    QByteArray error = replyLine("e0c7", 0, 0, kNow.addSecs(-30));
    error.replace(R"("model":"claude-sonnet")", R"("model":"<synthetic>")");
    error.replace(R"({"type":"assistant",)", R"({"type":"assistant","isApiErrorMessage":true,)");
    QByteArray copied = replyLine("msg_P", 5000, 40, kNow.addSecs(-90));
    copied.replace(R"({"type":"assistant",)", R"({"type":"assistant","sessionId":"F","requestSessionId":"P",)");
    run("-home-u-app", "s1", "failed", meta("wren"), copied + replyLine("msg_A", 1234, 30, kNow.addSecs(-60)) + error);
    const QMap<QString, AgentUsage> usage = TeamScanner::runs(projects, kNow, std::nullopt, nullptr, {}, roots);
    EXPECT_EQ(usage.value("wren").tokens, 1264);
    EXPECT_EQ(usage.value("wren").lastModel, QStringLiteral("claude-sonnet"));
}

// Subagent sessions as Claude Code writes them, one in the foreground, one in the background and one whose requests
// failed at its end: the member's tokens are the input and output the model server sent for its replies, each reply
// once, and its model the one that served them.
TEST_F(TeamTranscripts, RealSubagentSessionsCountWhatTheServerSent) {
    namespace fixtures = tarnwick::test::agentlogs;
    for (const char *scenario : {"claude-subagent", "claude-background", "claude-error"}) {
        SCOPED_TRACE(scenario);
        TempHome scratch;
        const QString scratchProjects = scratch.file(QStringLiteral(".claude/projects"));
        fixtures::copyInto(QString::fromUtf8(scenario), QStringLiteral("projects"), scratchProjects);
        std::int64_t expected = 0;
        QDateTime latest;
        const nlohmann::json manifest = fixtures::expected(QString::fromUtf8(scenario));
        for (const auto &[name, conversation] : manifest.at("conversations").items()) {
            const std::string transcript = conversation.at("transcript");
            if (transcript.find("/subagents/") == std::string::npos) {
                continue;
            }
            expected += conversation.at("totals").at("input_tokens").get<std::int64_t>() +
                        conversation.at("totals").at("output_tokens").get<std::int64_t>();
            // The window is placed after the session, whenever the fixtures were made.
            const QByteArray bytes = fixtures::bytes(QString::fromUtf8(scenario), QString::fromStdString(transcript));
            const QRegularExpression stamp(QStringLiteral(R"re("timestamp":"([^"]+)")re"));
            for (auto match = stamp.globalMatch(QString::fromUtf8(bytes)); match.hasNext();) {
                const QDateTime time = QDateTime::fromString(match.next().captured(1), Qt::ISODateWithMs);
                latest = latest.isValid() ? std::max(latest, time) : time;
            }
        }
        ASSERT_TRUE(latest.isValid());
        QDirIterator files(scratchProjects, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            setModified(files.next(), latest);
        }
        const QMap<QString, AgentUsage> usage =
            TeamScanner::runs(scratchProjects, latest.addSecs(3600), std::nullopt, nullptr, {}, roots);
        EXPECT_EQ(usage.value(QStringLiteral("reviewer")).tokens, expected);
        EXPECT_EQ(usage.value(QStringLiteral("reviewer")).runs, 1);
        EXPECT_EQ(usage.value(QStringLiteral("reviewer")).lastModel,
                  QString::fromStdString(manifest.value("model", "claude-sonnet-4-5")));
    }
}

TEST_F(TeamTranscripts, OldUsageIsNoRunAndIsReadAgain) {
    const QString path = run("-home-u-app", "s", "old", meta("wren"), usageLine(40, 2, kWindowStart.addSecs(-60)));
    TeamScanner::Cache cache;
    const QMap<QString, AgentUsage> usage = TeamScanner::runs(projects, kNow, std::nullopt, &cache, {}, roots);
    EXPECT_FALSE(usage.contains("wren"));
    ASSERT_TRUE(cache.lookup(path));
    EXPECT_EQ(cache.lookup(path)->tokens, 0); // stored although nothing counted
    EXPECT_EQ(cache.lookup(path)->oldest, kWindowStart.addSecs(-60));

    // A cached entry holding old usage is not trusted: the file is read again (the planted total is not used).
    TeamScanner::Cache::Entry planted = *cache.lookup(path);
    planted.tokens = 999;
    cache.store(path, planted);
    const TeamScanner::TranscriptUsage again =
        TeamScanner::usage(path, planted.modified, planted.size, kWindowStart, &cache);
    EXPECT_EQ(again.tokens, 0);
}

TEST_F(TeamTranscripts, CacheSkipsAnUnchangedFileAndRereadsAGrownOne) {
    const QDateTime modified = kNow.addSecs(-600);
    const QString path = run("-home-u-app", "s", "a", meta("wren"), usageLine(7, 3, kNow.addSecs(-700)), modified);
    TeamScanner::Cache cache;
    EXPECT_EQ(TeamScanner::usage(path, modified, QFileInfo(path).size(), kWindowStart, &cache).tokens, 10);

    // Unchanged: the answer comes from the cache, so even a planted total is returned without reading.
    TeamScanner::Cache::Entry planted = *cache.lookup(path);
    planted.tokens = 12345;
    cache.store(path, planted);
    EXPECT_EQ(TeamScanner::usage(path, modified, planted.size, kWindowStart, &cache).tokens, 12345);
    // A file replaced by a folder is not opened either while its entry matches.
    QFile::remove(path);
    QDir().mkpath(path);
    EXPECT_EQ(TeamScanner::usage(path, modified, planted.size, kWindowStart, &cache).tokens, 12345);
    QDir(path).removeRecursively();

    // Grown by a byte: read again.
    home.write(QStringLiteral(".claude/projects/-home-u-app/s/subagents/a.jsonl"),
               usageLine(7, 3, kNow.addSecs(-700)) + "\n");
    EXPECT_EQ(TeamScanner::usage(path, modified, planted.size + 1, kWindowStart, &cache).tokens, 10);
    EXPECT_EQ(cache.lookup(path)->size, planted.size + 1);

    // An unreadable transcript counts nothing and leaves the cache alone.
    TeamScanner::Cache fresh;
    EXPECT_EQ(TeamScanner::usage(claude + "/nothing.jsonl", modified, 1, kWindowStart, &fresh).tokens, 0);
    EXPECT_EQ(fresh.count(), 0U);
}

// A rescan reads no unchanged description file: the cache answers while its time and size are as read, and a
// rewritten one (another time) is read again.
TEST_F(TeamTranscripts, AnUnchangedDescriptionIsNotReadAgain) {
    run("-home-u-app", "s", "a", meta("wren"), usageLine(7, 3, kNow.addSecs(-700)), kNow.addSecs(-600));
    const QString description = claude + QStringLiteral("/projects/-home-u-app/s/subagents/a.meta.json");
    const QDateTime written = kNow.addSecs(-900);
    setModified(description, written);
    TeamScanner::Cache cache;
    EXPECT_TRUE(TeamScanner::runs(projects, kNow, std::nullopt, &cache, {}, roots).contains("wren"));
    ASSERT_TRUE(cache.lookupMeta(description));
    EXPECT_EQ(cache.lookupMeta(description)->agent, (TeamScanner::Agent{QStringLiteral("wren"), std::nullopt}));

    // Same size and time, other content: the reading is the cached one.
    home.write(QStringLiteral(".claude/projects/-home-u-app/s/subagents/a.meta.json"), meta("edda"));
    setModified(description, written);
    EXPECT_TRUE(TeamScanner::runs(projects, kNow, std::nullopt, &cache, {}, roots).contains("wren"));

    // A new time: read again.
    setModified(description, written.addSecs(1));
    const QMap<QString, AgentUsage> usage = TeamScanner::runs(projects, kNow, std::nullopt, &cache, {}, roots);
    EXPECT_TRUE(usage.contains("edda"));
    EXPECT_FALSE(usage.contains("wren"));

    // Gone: no agent, and nothing from the cache.
    QFile::remove(description);
    EXPECT_TRUE(TeamScanner::runs(projects, kNow, std::nullopt, &cache, {}, roots).isEmpty());
}

TEST_F(TeamTranscripts, ProgressSequences) {
    const QSet<QString> wren{QStringLiteral("wren")};
    // No members: nothing at all. No projects folder: nothing either.
    EXPECT_TRUE(progressOf(QSet<QString>{}).empty());
    EXPECT_TRUE(progressOf(wren).empty());

    // Members but nothing in the window: 0, then 1.
    QDir().mkpath(projects);
    EXPECT_EQ(progressOf(wren), (std::vector<double>{0, 1}));

    // 50 bytes, then 150 bytes: 0, 0.25, 1.
    // Progress counts bytes, whatever the lines hold.
    const QByteArray first = QByteArray(49, 'x') + '\n';
    const QByteArray second = QByteArray(149, 'y') + '\n';
    run("p", "s", "a", meta("wren"), first);
    run("p", "s", "b", meta("wren"), second);
    std::vector<double> seen = progressOf(wren);
    // The listing order decides which comes first; either way the steps are 0, a quarter or three, 1.
    ASSERT_EQ(seen.size(), 3U);
    EXPECT_EQ(seen[0], 0);
    EXPECT_TRUE(seen[1] == 0.25 || seen[1] == 0.75) << seen[1];
    EXPECT_EQ(seen[2], 1);
}

TEST_F(TeamTranscripts, ProgressWithEmptyFilesAndSmallSteps) {
    const QSet<QString> wren{QStringLiteral("wren")};
    run("p", "s", "a", meta("wren"), {});
    run("p", "s", "b", meta("wren"), {});
    EXPECT_EQ(progressOf(wren), (std::vector<double>{0}));

    // Many small files: every report after the first is at least 0.02 above the last, and the last is 1.
    for (int i = 0; i < 120; ++i) {
        run("q", "s", QStringLiteral("r%1").arg(i), meta("wren"), usageLine(1, 1));
    }
    const std::vector<double> seen = progressOf(wren);
    ASSERT_GE(seen.size(), 2U);
    for (std::size_t i = 2; i < seen.size(); ++i) {
        EXPECT_GE(seen[i] - seen[i - 1], 0.02 - 1e-12);
    }
    EXPECT_EQ(seen.back(), 1);
    EXPECT_LE(seen.size(), 52U);
}

TEST_F(TeamTranscripts, NewestRunGivesProjectAndModel) {
    const QDateTime older = kNow.addSecs(-7200);
    const QDateTime newer = kNow.addSecs(-60);
    run("-home-u-code-old", "s", "a", meta("wren", "opus"), usageLine(5, 5, {}, "claude-opus"), older);
    // The newest run names no model anywhere: lastModel is absent, though the older run named one.
    run("-home-u-code-my-app", "s", "b", meta("wren"), usageLine(1, 1, {}, ""), newer);
    // A zero-token run is not a run and does not become the newest.
    run("-home-u-code-later", "s", "c", meta("wren", "haiku"), "{\"usage\":1}\n", kNow.addSecs(-1));
    // A type that is no member adds nothing.
    run("-home-u-code-x", "s", "d", meta("stranger"), usageLine(9, 9), newer);
    run("-home-u-code-x", "s", "e", "not json", usageLine(9, 9), newer);
    run("-home-u-code-x", "s", "f", R"({"agentType":""})", usageLine(9, 9), newer);
    const QMap<QString, AgentUsage> usage =
        TeamScanner::runs(projects, kNow, QSet<QString>{QStringLiteral("wren")}, nullptr, {}, roots);
    ASSERT_EQ(usage.keys(), QStringList{QStringLiteral("wren")});
    const AgentUsage wren = usage.value("wren");
    EXPECT_EQ(wren.runs, 2);
    EXPECT_EQ(wren.tokens, 12);
    EXPECT_EQ(wren.lastRun, newer);
    EXPECT_EQ(wren.lastProject, QStringLiteral("app")); // the folder-name fallback: its last "-" piece
    EXPECT_EQ(wren.lastModel, std::nullopt);
}

TEST_F(TeamTranscripts, EqualDatesKeepTheFirstFoundAndTheDescriptionModel) {
    const QDateTime when = kNow.addSecs(-60);
    run("-p", "s", "a", meta("wren", "meta-model"), usageLine(1, 1, {}, ""), when);
    run("-p", "s", "b", meta("wren", "other-model"), usageLine(1, 1, {}, ""), when);
    const QMap<QString, AgentUsage> usage = TeamScanner::runs(projects, kNow, std::nullopt, nullptr, {}, roots);
    // Which of the two the walk finds first is the file system's order; the first found must win.
    QDir subagents(projects + "/-p/s/subagents");
    const QStringList listed = subagents.entryList({QStringLiteral("*.meta.json")}, QDir::Files, QDir::NoSort);
    ASSERT_EQ(listed.size(), 2);
    const QString first = listed.first().startsWith('a') ? QStringLiteral("meta-model") : QStringLiteral("other-model");
    EXPECT_EQ(usage.value("wren").lastModel, first);
    EXPECT_EQ(usage.value("wren").runs, 2);
}

TEST_F(TeamTranscripts, ProjectOfATranscript) {
    // From "cwd" of the first line; blank lines before it are dropped.
    const QString withCwd = run("-home-u-x", "s", "a", meta("wren"),
                                "\n{\"cwd\":\"/home/u/code/shop/.claude/worktrees/fix-1\"}\n" + usageLine(1, 1));
    EXPECT_EQ(TeamScanner::folder(withCwd, "-home-u-x", roots), QStringLiteral("shop"));
    // No "cwd" (or an empty one): the last "-" piece of the folder name; no piece: the name itself.
    const QString without = run("-home-u-x", "s", "b", meta("wren"), "{\"cwd\":\"\"}\n");
    EXPECT_EQ(TeamScanner::folder(without, "-Users-u-code-my-app", roots), QStringLiteral("app"));
    EXPECT_EQ(TeamScanner::folder(without, "---", roots), QStringLiteral("---"));
    EXPECT_EQ(TeamScanner::folder(claude + "/missing.jsonl", "-a-b", roots), QStringLiteral("b"));
}

TEST_F(TeamTranscripts, AFifoInATranscriptsPlaceIsNotWaitedOn) {
    const QString base = QStringLiteral(".claude/projects/-home-u-app/s/subagents/fifo");
    home.write(base + QStringLiteral(".meta.json"), meta("wren"));
    const QString fifo = home.file(base + QStringLiteral(".jsonl"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    tarnwick::test::FifoWatchdog watchdog({fifo});
    EXPECT_EQ(TeamScanner::usage(fifo, kNow, 0, kWindowStart, nullptr).tokens, 0);
    EXPECT_EQ(TeamScanner::folder(fifo, "-home-u-app", roots), QStringLiteral("app"));
    EXPECT_FALSE(TeamScanner::runs(projects, kNow, std::nullopt, nullptr, {}, roots).contains("wren"));
    EXPECT_TRUE(watchdog.finish()) << "the FIFO was opened as a file";
}

TEST_F(TeamTranscripts, ProjectFolderRules) {
    struct Case {
        QString path;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"/Users/u/code/app/.claude/worktrees/fix-1", "app"},
        {"/Users/u/code/app/.worktrees/fix-1", "app"},
        {"/home/u/code/app/.claude/worktrees/a/.worktrees/b", "app"},
        {"/home/u/code/plain", "plain"},
        {"/home/u/code/plain/", "plain"},
    };
    for (const Case &test : cases) {
        EXPECT_EQ(TeamScanner::projectFolder(test.path, roots), test.expected) << test.path.toStdString();
    }

    // Another tool's worktree: the main checkout's name, found through the worktree's ".git" link.
    const QString main = home.mkdir("code/origin");
    home.mkdir("code/origin/.git/worktrees/feature");
    const QString linked = home.mkdir(".paseo/worktrees/feature-x");
    home.write(".paseo/worktrees/feature-x/.git", "gitdir: " + main.toUtf8() + "/.git/worktrees/feature\n");
    EXPECT_EQ(TeamScanner::projectFolder(linked, roots), QStringLiteral("origin"));
    // In a tool's root but without a findable main checkout: the folder itself.
    const QString lone = home.mkdir(".t3/worktrees/lone");
    EXPECT_EQ(TeamScanner::projectFolder(lone, roots), QStringLiteral("lone"));
    // The same linked worktree outside every tool root keeps its own name.
    const QString elsewhere = home.mkdir("else/feature-y");
    home.write("else/feature-y/.git", "gitdir: " + main.toUtf8() + "/.git/worktrees/feature\n");
    EXPECT_EQ(TeamScanner::projectFolder(elsewhere, roots), QStringLiteral("feature-y"));
}

TEST_F(TeamTranscripts, ScanOrdersMembersAndUsesTheHomeAboveTheClaudeFolder) {
    agent("wren");
    agent("bram");
    agent("ada");
    const QString bramRun = run("-home-u-app", "s", "a", meta("bram"), usageLine(50, 0));
    run("-home-u-app", "s", "b", meta("wren"), usageLine(50, 0));
    run("-home-u-app", "s", "c", meta("ada"), usageLine(10, 0));
    // A hidden session folder is skipped.
    run("-home-u-app", ".hidden", "d", meta("ada"), usageLine(1000, 0));
    TeamScanner::Cache cache;
    const TeamSnapshot snapshot = TeamScanner::scan(claude, kNow, &cache);
    EXPECT_EQ(snapshot.scannedAt, kNow);
    QStringList order;
    for (const auto &member : snapshot.members) {
        order << member.name;
    }
    EXPECT_EQ(order, (QStringList{"bram", "wren", "ada"}));
    EXPECT_EQ(snapshot.members.last().usage.tokens, 10);
    EXPECT_EQ(cache.count(), 3U);
    // The newest run's project is kept with its entry, so an unchanged rescan need not open the transcript.
    ASSERT_TRUE(cache.lookup(bramRun));
    EXPECT_EQ(cache.lookup(bramRun)->project, QStringLiteral("app"));
    TeamScanner::Cache::Entry planted = *cache.lookup(bramRun);
    planted.project = QStringLiteral("remembered");
    cache.store(bramRun, planted);
    EXPECT_EQ(TeamScanner::scan(claude, kNow, &cache).members.first().usage.lastProject, QStringLiteral("remembered"));

    // No members: a snapshot without members and no progress.
    TempHome empty;
    std::vector<double> seen;
    const TeamSnapshot none =
        TeamScanner::scan(empty.mkdir(".claude"), kNow, nullptr, [&seen](double f) { seen.push_back(f); });
    EXPECT_TRUE(none.members.isEmpty());
    EXPECT_TRUE(seen.empty());
}

// Counts are as another program wrote them: huge ones stay at the 64-bit end instead of wrapping round into a
// negative total, and negative ones count as none.
TEST_F(TeamTranscripts, UsageOfHugeOrNegativeCountsNeitherWrapsNorGoesNegative) {
    constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
    const struct {
        const char *name;
        QByteArray transcript;
        std::int64_t tokens;
    } cases[] = {
        {"one line past the range", usageLine(most, most, kNow.addSecs(-60)), most},
        {"lines past the range together", usageLine(most, 0, kNow.addSecs(-60)) + usageLine(1, 2, kNow.addSecs(-50)),
         most},
        {"a reply's later line past the range",
         replyLine("m1", 5, 5, kNow.addSecs(-60)) + replyLine("m1", most, most, kNow.addSecs(-50)), most},
        {"negative counts", usageLine(-40, 7, kNow.addSecs(-60)) + usageLine(3, -9, kNow.addSecs(-50)), 10},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.name);
        const QDateTime modified = kNow.addSecs(-30);
        const QString path = run("-home-u-app", "s", "a", meta("wren"), entry.transcript, modified);
        EXPECT_EQ(TeamScanner::usage(path, modified, QFileInfo(path).size(), kWindowStart, nullptr).tokens,
                  entry.tokens);
    }
}
