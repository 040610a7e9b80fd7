/*
 * Checks how lines appended to the Claude Code and Codex logs become activity events, each with a
 * token count, a source and a kind. The first tests feed single lines and byte strings to the
 * static line rules; the later ones use a fixture that builds two log folders in a temporary home,
 * starts a watcher on them and appends to real files. Events and line batches come back through
 * callbacks into the fixture's lists while the test runs the event loop. Quiet times and ages
 * depend on a manual clock, so a test must advance it and then call the method that looks at it. A
 * test must also wait for the watch to begin before it appends, as what a recent log holds by then
 * counts as history.
 */
#include "usage/LiveActivityWatcher.h"

#include "platform/Clock.h"
#include "usage/ActivityEvent.h"
#include "usage/RecentSet.h"

#include "LogCapture.h"
#include "RunTask.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSignalSpy>

#include <memory>
#include <optional>
#include <ostream>
#include <vector>

using namespace std::chrono_literals;
using tarnwick::ActivityEvent;
using tarnwick::LiveActivityWatcher;
using tarnwick::RecentSet;
using tarnwick::platform::ManualClock;
using tarnwick::test::LogCapture;
using tarnwick::test::SharedLogOutsideTestHome;
using tarnwick::test::TempHome;
using tarnwick::test::waitUntil;

using Kind = ActivityEvent::Kind;
using Source = ActivityEvent::Source;

namespace tarnwick {
// GoogleTest finds this printer by the namespace of its argument, so it has to stand in the
// namespace of ActivityEvent and not in the unnamed one below. It also serves the vectors of
// events: a failed comparison then shows {15, claude, answer} in place of raw bytes.
void PrintTo(const ActivityEvent &event, std::ostream *out) {
    *out << "{" << event.tokens << ", " << ActivityEvent::text(event.source).toStdString() << ", "
         << ActivityEvent::text(event.kind).toStdString() << "}";
}
} // namespace tarnwick

namespace {

// A whole reply on one line, with the stop reason Claude Code gives it: "tool_use" when it calls tools, "end_turn"
// otherwise; `stopReason` "" leaves it out, as on a line of a reply still being written by older versions.
QByteArray claudeLine(const QString &id, int input, int output, const QStringList &tools = {},
                      const std::optional<QByteArray> &stopReason = std::nullopt) {
    QByteArray content = "[{\"type\":\"text\",\"text\":\"hi\"}";
    // The tool blocks follow a text block, so a reader that looked only at the first block would
    // take every such reply for an answer.
    for (const QString &tool : tools) {
        content += ",{\"type\":\"tool_use\",\"name\":\"" + tool.toUtf8() + "\",\"input\":{}}";
    }
    content += "]";
    // Without an id the field is left out altogether, which lets a test expect no message id.
    QByteArray idPart = id.isEmpty() ? QByteArray() : "\"id\":\"" + id.toUtf8() + "\",";
    // With no reason given, a line without tools says "end_turn" and is announced as soon as it is
    // read, while one with tools says "tool_use" and may have to wait. Tests that call this
    // without tools therefore need no clock step.
    const QByteArray reason = stopReason.value_or(tools.isEmpty() ? "end_turn" : "tool_use");
    const QByteArray reasonPart = reason.isEmpty() ? QByteArray() : ",\"stop_reason\":\"" + reason + "\"";
    return "{\"type\":\"assistant\",\"message\":{" + idPart + "\"role\":\"assistant\",\"content\":" + content +
           reasonPart + ",\"usage\":{\"input_tokens\":" + QByteArray::number(input) +
           ",\"output_tokens\":" + QByteArray::number(output) + "}}}";
}

// One block of a reply as Claude Code writes it, a line per block: `block` is "thinking", "text" or a tool's name.
QByteArray blockLine(const QString &id, const QByteArray &block, int input, int output,
                     const QByteArray &stopReason = "tool_use") {
    QByteArray content;
    if (block == "thinking") {
        content = "{\"type\":\"thinking\",\"thinking\":\"hm\"}";
    } else if (block == "text") {
        // The reply's default stop reason stays "tool_use" even for a text block, so such a line
        // does not end the reply: a call may still follow.
        content = "{\"type\":\"text\",\"text\":\"hi\"}";
    } else {
        // Whatever is neither "thinking" nor "text" is taken as a tool's name, so a misspelt block
        // word would silently turn into a tool call.
        content = "{\"type\":\"tool_use\",\"name\":\"" + block + "\",\"input\":{}}";
    }
    const QByteArray reasonPart = stopReason.isEmpty() ? QByteArray() : ",\"stop_reason\":\"" + stopReason + "\"";
    return "{\"type\":\"assistant\",\"message\":{\"id\":\"" + id.toUtf8() + "\",\"content\":[" + content + "]" +
           reasonPart + ",\"usage\":{\"input_tokens\":" + QByteArray::number(input) +
           ",\"output_tokens\":" + QByteArray::number(output) + "}}}";
}

// A Codex line that reports a call. It carries no tokens; it only sets the kind for the token
// report that follows. An empty name leaves the field out, as the local_shell_call cases need.
QByteArray codexCall(const QByteArray &type, const QByteArray &name) {
    const QByteArray namePart = name.isEmpty() ? QByteArray() : ",\"name\":\"" + name + "\"";
    return "{\"timestamp\":\"2025-01-02T03:04:05Z\",\"type\":\"response_item\",\"payload\":{\"type\":\"" + type + "\"" +
           namePart + ",\"call_id\":\"c1\"}}";
}

// A Codex token report. The tokens expected of it are the input that was not cached, never below
// zero, plus the output: 100, 40, 10 gives 60 + 10 = 70, and 10, 40, 5 gives 0 + 5 = 5. The
// running total of 1 is there to be ignored; only the last usage counts.
QByteArray codexReport(int input, int cached, int output) {
    return "{\"timestamp\":\"2025-01-02T03:04:05Z\",\"type\":\"event_msg\",\"payload\":{\"type\":\"token_count\","
           "\"info\":{\"total_token_usage\":{\"input_tokens\":1},\"last_token_usage\":{\"input_tokens\":" +
           QByteArray::number(input) + ",\"cached_input_tokens\":" + QByteArray::number(cached) +
           ",\"output_tokens\":" + QByteArray::number(output) + "}}}}";
}

// Creates missing folders first, so a test can start a new project or day folder just by naming a
// log in it. The file is closed when the function returns, which puts the bytes on disk before the
// caller waits for them. The fatal assertions need a function that returns void.
void append(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Sets a log's age. It must come after the last append, since writing moves the modification time
// to the present. ReadWrite opens the file for the change without emptying it, which WriteOnly
// alone would do.
void setModified(const QString &path, const QDateTime &when) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
}

// --- Line rules ----------------------------------------------------------------------------------

TEST(ActivityEventTest, TextValuesRoundTripAndOthersGiveNothing) {
    for (const Kind kind : {Kind::answer, Kind::tool, Kind::edit}) {
        EXPECT_EQ(ActivityEvent::kindFromText(ActivityEvent::text(kind)), kind);
    }
    for (const Source source : {Source::claude, Source::codex}) {
        EXPECT_EQ(ActivityEvent::sourceFromText(ActivityEvent::text(source)), source);
    }
    // The round trip above would pass with any spelling, so two of the texts are pinned here as
    // well.
    EXPECT_EQ(ActivityEvent::text(Kind::answer), QStringLiteral("answer"));
    EXPECT_EQ(ActivityEvent::text(Source::codex), QStringLiteral("codex"));
    // Matching is by exact case: "answer" is a kind, "Answer" is none.
    EXPECT_FALSE(ActivityEvent::kindFromText(u"Answer"));
    EXPECT_FALSE(ActivityEvent::sourceFromText(u""));
    // The order of the kinds carries meaning: where a reply or a report covers several calls, the
    // greatest kind wins, so an edit must compare above a tool and a tool above an answer.
    EXPECT_LT(Kind::answer, Kind::tool);
    EXPECT_LT(Kind::tool, Kind::edit);
    EXPECT_EQ((ActivityEvent{3, Source::codex, Kind::tool}), (ActivityEvent{3, Source::codex, Kind::tool}));
    EXPECT_NE((ActivityEvent{3, Source::codex, Kind::tool}), (ActivityEvent{3, Source::claude, Kind::tool}));
}

// insert answers whether the text was new. With room for three, a, b and c fill the set and d
// pushes out a, leaving b as the oldest. Adding a again is then new and pushes out b, while d is
// still known.
TEST(RecentSetTest, ForgetsTheOldestBeyondCapacity) {
    RecentSet set;
    set.capacity = 3;
    EXPECT_TRUE(set.insert(QStringLiteral("a")));
    EXPECT_FALSE(set.insert(QStringLiteral("a")));
    EXPECT_TRUE(set.insert(QStringLiteral("b")));
    EXPECT_TRUE(set.insert(QStringLiteral("c")));
    EXPECT_TRUE(set.insert(QStringLiteral("d"))); // "a" goes
    EXPECT_EQ(set.members.size(), 3);
    EXPECT_EQ(set.order.front(), QStringLiteral("b"));
    EXPECT_TRUE(set.insert(QStringLiteral("a")));
    EXPECT_FALSE(set.insert(QStringLiteral("d")));
}

TEST(LiveActivityWatcherLines, SplitsCompleteLinesOnly) {
    struct Case {
        QByteArray bytes;
        QList<QByteArray> lines;
        qsizetype consumed;
    };
    // consumed counts the bytes up to and including the last newline, which is how far the watcher
    // may move its offset. Empty lines are dropped from the list but still counted: "a\n\n\nb\n"
    // gives two lines and 6 bytes. In "a\nb" only 2 bytes are consumed, so b is read again once
    // its newline has come. A carriage return stays part of its line.
    const std::vector<Case> cases = {
        {"", {}, 0},
        {"half", {}, 0},
        {"a\n", {"a"}, 2},
        {"a\n\n\nb\n", {"a", "b"}, 6},
        {"a\nb", {"a"}, 2},
        {"\n", {}, 1},
        {"a\r\nb\n", {"a\r", "b"}, 5},
    };
    for (const Case &c : cases) {
        const auto split = LiveActivityWatcher::splitCompleteLines(c.bytes);
        EXPECT_EQ(split.lines, c.lines) << c.bytes.toStdString();
        EXPECT_EQ(split.consumed, c.consumed) << c.bytes.toStdString();
    }
}

TEST(LiveActivityWatcherLines, CodexCallKinds) {
    struct Case {
        QByteArray line;
        std::optional<Kind> kind;
    };
    // A line counts as a call only if it is a JSON object of the outer type response_item whose
    // payload is an object with a call type. The last five cases each break one of these
    // conditions while still holding the text "function_call", so a plain search for that text
    // would not be enough.
    const std::vector<Case> cases = {
        {codexCall("function_call", "apply_patch"), Kind::edit},
        {codexCall("custom_tool_call", "apply_patch"), Kind::edit},
        {codexCall("function_call", "shell"), Kind::tool},
        {codexCall("local_shell_call", ""), Kind::tool},
        {codexCall("function_call_output", "shell"), std::nullopt},
        {"{\"type\":\"event_msg\",\"payload\":{\"type\":\"function_call\",\"name\":\"x\"}}", std::nullopt},
        {"{\"type\":\"response_item\",\"payload\":\"function_call\"}", std::nullopt},
        {"not json \"function_call\"", std::nullopt},
        {"[\"function_call\"]", std::nullopt},
    };
    for (const Case &c : cases) {
        // The single rule and the combined facts must agree on each line. A call gives no event of
        // its own, since its tokens come with a later report.
        EXPECT_EQ(LiveActivityWatcher::codexEventKind(c.line), c.kind) << c.line.toStdString();
        EXPECT_EQ(LiveActivityWatcher::factsOf(c.line).codexKind, c.kind) << c.line.toStdString();
        EXPECT_FALSE(LiveActivityWatcher::factsOf(c.line).event) << c.line.toStdString();
    }
}

TEST(LiveActivityWatcherLines, EventsFromLines) {
    struct Case {
        QByteArray line;
        std::optional<ActivityEvent> event;
        std::optional<QString> id;
    };
    // Claude lines count input plus output, so "m1" gives 10 + 5 = 15. The strongest tool decides
    // the kind: Read with Edit is an edit. A usage of zero tokens is still an event, whereas a
    // usage that is null or absent gives none. An id is handed back only with an event, so the
    // copied and synthetic lines yield neither.
    const std::vector<Case> cases = {
        {claudeLine("m1", 10, 5), ActivityEvent{15, Source::claude, Kind::answer}, QStringLiteral("m1")},
        {claudeLine("m2", 1, 2, {"Bash"}), ActivityEvent{3, Source::claude, Kind::tool}, QStringLiteral("m2")},
        {claudeLine("m3", 1, 2, {"Read", "Edit"}), ActivityEvent{3, Source::claude, Kind::edit}, QStringLiteral("m3")},
        {claudeLine("m4", 0, 0), ActivityEvent{0, Source::claude, Kind::answer}, QStringLiteral("m4")},
        {claudeLine("", 4, 0, {"NotebookEdit"}), ActivityEvent{4, Source::claude, Kind::edit}, std::nullopt},
        // Claude Code's own answer to a failed request is no reply; nor is a forked session's copy of its parent's.
        {"{\"type\":\"assistant\",\"isApiErrorMessage\":true,\"message\":{\"id\":\"e1\",\"model\":\"<synthetic>\","
         "\"content\":[{\"type\":\"text\",\"text\":\"API "
         "Error\"}],\"usage\":{\"input_tokens\":0,\"output_tokens\":0}}}",
         std::nullopt, std::nullopt},
        {"{\"type\":\"assistant\",\"message\":{\"model\":\"<synthetic>\",\"usage\":{\"input_tokens\":0}}}",
         std::nullopt, std::nullopt},
        {"{\"type\":\"assistant\",\"sessionId\":\"F\",\"requestSessionId\":\"P\",\"message\":{\"id\":\"p1\","
         "\"usage\":{\"input_tokens\":5000,\"output_tokens\":40}}}",
         std::nullopt, std::nullopt},
        {"{\"type\":\"assistant\",\"sessionId\":\"F\",\"requestSessionId\":\"F\",\"message\":{\"id\":\"f1\","
         "\"usage\":{\"input_tokens\":5,\"output_tokens\":4}}}",
         ActivityEvent{9, Source::claude, Kind::answer}, QStringLiteral("f1")},
        // Tokens that are missing or not whole numbers count as 0; a tool use without a text name is no tool.
        {"{\"type\":\"assistant\",\"message\":{\"usage\":{\"input_tokens\":\"7\",\"output_tokens\":2},"
         "\"content\":[{\"type\":\"tool_use\",\"name\":3}]}}",
         ActivityEvent{2, Source::claude, Kind::answer}, std::nullopt},
        {"{\"type\":\"assistant\",\"message\":{\"usage\":{},\"content\":\"text\"}}",
         ActivityEvent{0, Source::claude, Kind::answer}, std::nullopt},
        {"{\"type\":\"assistant\",\"message\":{\"usage\":null}}", std::nullopt, std::nullopt},
        {"{\"type\":\"user\",\"message\":{\"usage\":{\"input_tokens\":5}}}", std::nullopt, std::nullopt},
        {"{\"type\":\"assistant\",\"message\":{\"content\":[]}}", std::nullopt, std::nullopt},
        {codexReport(100, 40, 10), ActivityEvent{70, Source::codex, Kind::answer}, std::nullopt},
        {codexReport(10, 40, 5), ActivityEvent{5, Source::codex, Kind::answer}, std::nullopt},
        {"{\"type\":\"event_msg\",\"payload\":{\"type\":\"token_count\",\"info\":null},\"x\":\"usage\"}", std::nullopt,
         std::nullopt},
        {"{\"type\":\"event_msg\",\"payload\":{\"type\":\"token_count\",\"info\":{\"total_token_usage\":{}}}}",
         std::nullopt, std::nullopt},
        {"{\"type\":\"assistant\",\"usage\":", std::nullopt, std::nullopt},
        {"\"usage\"", std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        const auto facts = LiveActivityWatcher::factsOf(c.line);
        // Facts are compared one by one so that a failure names the wrong one. None of these lines
        // is a Codex call, hence no call kind, not even for the Codex reports.
        EXPECT_EQ(facts.event, c.event) << c.line.toStdString();
        EXPECT_EQ(facts.messageId, c.id) << c.line.toStdString();
        EXPECT_FALSE(facts.codexKind) << c.line.toStdString();
    }
}

// --- Watching --------------------------------------------------------------------------------------

struct LinesBatch {
    // What one call of the lines callback handed over, kept for the test to look at afterwards.
    QString path;
    QList<QByteArray> lines;
    // Set for lines handed over while the watcher primes, where it is the log's modification time;
    // absent for lines that are read during the watch.
    std::optional<QDateTime> date;
    // How many events had arrived when the batch came. This is how a test can tell that the lines
    // went out before the events made from them.
    qsizetype eventsBefore = 0;
};

// Gives each test its own home with both log folders, a clock under its control and lists of what
// the watcher delivered. The watcher itself is a local of the test, so it goes before the lists
// its callbacks write to.
class LiveActivityWatcherTest : public ::testing::Test {
protected:
    // Makes the two folders that the default roots name. Tests for missing roots remove them again
    // before they create a watcher.
    void SetUp() override {
        claudeRoot_ = home_.mkdir(QStringLiteral(".claude/projects"));
        codexRoot_ = home_.mkdir(QStringLiteral(".codex/sessions"));
    }

    // Builds a watcher without starting it, so a test can still set up logs or spies. Without
    // `withLines` the callback stays empty and batches_ is never filled; `primeTail` is the number
    // of bytes at the end of each recent log that go to the callback at start.
    std::unique_ptr<LiveActivityWatcher> makeWatcher(bool withLines = false, qint64 primeTail = 0) {
        LiveActivityWatcher::LinesAction onLines;
        if (withLines) {
            onLines = [this](const QString &path, const QList<QByteArray> &lines,
                             const std::optional<QDateTime> &date) {
                // The count of events is taken at the moment of the call, not later when the test
                // reads it.
                batches_.push_back({path, lines, date, qsizetype(events_.size())});
            };
        }
        // The roots are worked out here, after the temporary home is in place, so the watcher
        // looks at the test's folders.
        auto watcher = std::make_unique<LiveActivityWatcher>(LiveActivityWatcher::defaultRoots(), clock_,
                                                             std::move(onLines), primeTail);
        // Connected before the caller can start the watcher, so no event goes unrecorded. The
        // lambda holds a pointer to the fixture, so the watcher must not outlive it.
        QObject::connect(watcher.get(), &LiveActivityWatcher::activity,
                         [this](const ActivityEvent &event) { events_.push_back(event); });
        return watcher;
    }

    // Starts `watcher` and waits until its folders are followed.
    void startAndWait(LiveActivityWatcher &watcher) {
        // The spy has to exist before start() is called, or a signal sent early would be missed
        // and the wait would run out.
        QSignalSpy started(&watcher, &LiveActivityWatcher::watchingStarted);
        watcher.start();
        ASSERT_TRUE(waitUntil([&] { return started.count() > 0; }));
        ASSERT_TRUE(watcher.isWatching());
    }

    // Waits for at least `count` events, then runs the event loop five more times so that surplus
    // ones can arrive too. Without those rounds a later check of the exact list could pass just
    // before an unwanted event. The result is returned for the caller to assert.
    bool waitForEvents(std::size_t count) {
        const bool reached = waitUntil([&] { return events_.size() >= count; });
        for (int round = 0; round < 5; ++round) {
            QCoreApplication::processEvents();
        }
        return reached;
    }

    // Appends lines to a log and waits until the watcher has read them and delivered what they gave.
    static void appendAndRead(LiveActivityWatcher &watcher, const QString &path, const QList<QByteArray> &lines) {
        // A log that is not followed yet counts as being at offset 0. The offset moves past
        // complete lines only, which is why the lines are written with a closing newline; without
        // it the wait below would not end in success.
        const quint64 before = watcher.tail(path) ? watcher.tail(path)->offset : 0;
        append(path, lines.join('\n') + "\n");
        ASSERT_TRUE(waitUntil([&] { return watcher.tail(path) && watcher.tail(path)->offset > before; }));
        // The offset may move before all that the read led to has been delivered, so the event
        // loop gets a few more rounds before the caller looks at events_.
        for (int round = 0; round < 5; ++round) {
            QCoreApplication::processEvents();
        }
    }

    // Both helpers place the log below its root in subfolders that need not exist yet; append
    // creates them.
    QString claudeLog(const QString &name) const { return claudeRoot_ + QStringLiteral("/-work-app/") + name; }
    QString codexLog(const QString &name) const { return codexRoot_ + QStringLiteral("/2025/01/02/") + name; }

    // Members are built in the order written and destroyed in reverse, so sharedLog_ is in place
    // before home_ is made and stays until home_ is gone.
    SharedLogOutsideTestHome sharedLog_;
    TempHome home_;
    // Starts at the real time because the logs get their modification times from the file system
    // and the two are compared. From there it stands still until a test advances it.
    ManualClock clock_{QDateTime::currentDateTimeUtc()};
    QString claudeRoot_;
    QString codexRoot_;
    std::vector<ActivityEvent> events_;
    std::vector<LinesBatch> batches_;
};

TEST_F(LiveActivityWatcherTest, DefaultRootsAreTheAgentsLogFolders) {
    // The order counts as well, as the lists are compared element by element: Claude first, then
    // Codex.
    EXPECT_EQ(LiveActivityWatcher::defaultRoots(), (QStringList{home_.file(QStringLiteral(".claude/projects")),
                                                                home_.file(QStringLiteral(".codex/sessions"))}));
}

TEST_F(LiveActivityWatcherTest, ALogCreatedAfterStartIsReadFromItsFirstByte) {
    // This log exists before the start, so it shows up as the one recent log in the message below,
    // but its reply of 2 tokens must give no event.
    append(claudeLog(QStringLiteral("old.jsonl")), claudeLine(QStringLiteral("m0"), 1, 1) + "\n");
    LogCapture logs;
    auto watcher = makeWatcher();
    startAndWait(*watcher);
    EXPECT_EQ(logs.startingWith(QStringLiteral("Live activity:")),
              QStringList{QStringLiteral("Live activity: watching 2 log folder(s), 1 recent log(s)")});

    // A new project folder and session, made after watching began.
    append(claudeRoot_ + QStringLiteral("/-work-new/s.jsonl"),
           claudeLine(QStringLiteral("a"), 10, 5) + "\n" + claudeLine(QStringLiteral("b"), 1, 1, {"Bash"}) + "\n");
    // Only the first reply is due yet: "a" ends with "end_turn", while "b" calls Bash and could go
    // on.
    ASSERT_TRUE(waitForEvents(1));
    // The reply that calls a tool is over once nothing more of it has come for a while.
    clock_.advance(std::chrono::seconds(LiveActivityWatcher::replySettleSeconds));
    watcher->announceSettledReplies();
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_EQ(events_,
              (std::vector<ActivityEvent>{{15, Source::claude, Kind::answer}, {2, Source::claude, Kind::tool}}));
}

TEST_F(LiveActivityWatcherTest, ARecentLogCountsOnlyWhatIsAppendedAfterStart) {
    const QString path = claudeLog(QStringLiteral("s.jsonl"));
    append(path, claudeLine(QStringLiteral("m1"), 100, 100) + "\n");
    auto watcher = makeWatcher();
    startAndWait(*watcher);
    ASSERT_TRUE(watcher->tail(path));
    // At start the offset is put at the end of the file, so the 200 tokens of "m1" are history and
    // never become an event.
    EXPECT_EQ(watcher->tail(path)->offset, quint64(QFileInfo(path).size()));

    append(path, claudeLine(QStringLiteral("m2"), 3, 4, {"Write"}) + "\n");
    // No clock step is needed although the reply calls a tool: an edit is already the strongest
    // kind, so the reply is announced at once, with 3 + 4 = 7 tokens.
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(events_, (std::vector<ActivityEvent>{{7, Source::claude, Kind::edit}}));
}

TEST_F(LiveActivityWatcherTest, AnOldLogThatExistedAtStartStartsFromItsEnd) {
    const QString path = claudeLog(QStringLiteral("old.jsonl"));
    QByteArray history;
    for (int i = 0; i < 50; ++i) {
        history += claudeLine(QStringLiteral("h%1").arg(i), 1, 1) + "\n";
    }
    append(path, history);
    // Three days is past the one-day limit for a recent log, so start() does not follow this one
    // and it has no tail below.
    setModified(path, clock_.now().addDays(-3));
    auto watcher = makeWatcher();
    startAndWait(*watcher);
    EXPECT_FALSE(watcher->tail(path));

    // Resuming the old session: its history is not replayed. The first change is where it starts.
    append(path, claudeLine(QStringLiteral("r1"), 1, 1) + "\n");
    // This wait keeps the two appends apart. The first change only fixes where reading starts,
    // behind "r1"; if "r2" landed in the same change it would be skipped with it. As it is, "r2"
    // alone counts, with 2 + 2 = 4.
    ASSERT_TRUE(waitUntil([&] { return watcher->tail(path).has_value(); }));
    append(path, claudeLine(QStringLiteral("r2"), 2, 2) + "\n");
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(events_, (std::vector<ActivityEvent>{{4, Source::claude, Kind::answer}}));
}

TEST_F(LiveActivityWatcherTest, ALogUnchangedForADayIsForgottenAndNotReplayed) {
    const QString path = claudeLog(QStringLiteral("s.jsonl"));
    append(path, claudeLine(QStringLiteral("m1"), 1, 1) + "\n");
    auto watcher = makeWatcher();
    startAndWait(*watcher);
    ASSERT_TRUE(watcher->tail(path));

    // The log's last change is about the clock's starting time, so its age is 23 hours here and 25
    // after the next step, one on each side of the limit.
    clock_.advance(std::chrono::hours(23));
    watcher->forgetUnchangedLogs();
    ASSERT_TRUE(watcher->tail(path)); // not yet a day
    clock_.advance(std::chrono::hours(2));
    watcher->forgetUnchangedLogs();
    EXPECT_FALSE(watcher->tail(path));

    // Once forgotten, the log is treated like an old one: the change that brings "m2" only sets
    // the new start, and "m3" is the first to count, with 5 + 5 = 10.
    append(path, claudeLine(QStringLiteral("m2"), 1, 1) + "\n");
    ASSERT_TRUE(waitUntil([&] { return watcher->tail(path).has_value(); }));
    append(path, claudeLine(QStringLiteral("m3"), 5, 5) + "\n");
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(events_, (std::vector<ActivityEvent>{{10, Source::claude, Kind::answer}}));
}

// A reply Claude Code writes a line per block counts once, with the kind of all its blocks and its latest usage:
// one that thinks, says something and then edits a file is an edit.
TEST_F(LiveActivityWatcherTest, AMessageOverSeveralLinesCountsOnceWithTheKindOfAllItsBlocks) {
    auto watcher = makeWatcher();
    startAndWait(*watcher);
    const QString path = claudeLog(QStringLiteral("s.jsonl"));
    // The usage on each line stands for the whole reply so far, so the latest replaces the earlier
    // ones and is not added to them: "m1" ends at 5 + 9 = 14 and "m2" at 1 + 3 = 4. The Edit block
    // ends "m1" by itself, whereas Grep and Read leave "m2" open.
    append(path,
           blockLine(QStringLiteral("m1"), "thinking", 5, 1) + "\n" + blockLine(QStringLiteral("m1"), "text", 5, 1) +
               "\n" + blockLine(QStringLiteral("m1"), "Edit", 5, 9) + "\n" +
               blockLine(QStringLiteral("m2"), "text", 1, 1) + "\n" + blockLine(QStringLiteral("m2"), "Grep", 1, 2) +
               "\n" + blockLine(QStringLiteral("m2"), "Read", 1, 3) + "\n");
    ASSERT_TRUE(waitForEvents(1));
    clock_.advance(std::chrono::seconds(LiveActivityWatcher::replySettleSeconds)); // m2's calls may go on until then
    watcher->announceSettledReplies();
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_EQ(events_, (std::vector<ActivityEvent>{{14, Source::claude, Kind::edit}, {4, Source::claude, Kind::tool}}));
}

// The lines of one reply come apart in time: the reply waits for its blocks, and is announced when a line of the next
// reply comes, when its line says it is over, or, with neither, once it has waited long enough.
TEST_F(LiveActivityWatcherTest, AReplyWaitsForItsBlocksUntilItIsOver) {
    auto watcher = makeWatcher();
    startAndWait(*watcher);
    const QString path = claudeLog(QStringLiteral("s.jsonl"));
    const auto appendAndRead = [&](const QByteArray &line) {
        // The class name is required, since the lambda's own name hides the helper it calls.
        // ASSERT_NO_FATAL_FAILURE around the calls is needed too: a failed assertion leaves only
        // the function it stands in, and the test would go on.
        LiveActivityWatcherTest::appendAndRead(*watcher, path, {line});
    };
    ASSERT_NO_FATAL_FAILURE(appendAndRead(blockLine(QStringLiteral("a"), "thinking", 10, 1)));
    ASSERT_NO_FATAL_FAILURE(appendAndRead(blockLine(QStringLiteral("a"), "text", 10, 4)));
    EXPECT_TRUE(events_.empty()) << "its tool call may still come";
    ASSERT_NO_FATAL_FAILURE(appendAndRead(blockLine(QStringLiteral("a"), "Bash", 10, 8)));
    EXPECT_TRUE(events_.empty()) << "more of its calls may be in the next read";

    // The next reply's line ends it; a closing answer says it is over.
    ASSERT_NO_FATAL_FAILURE(appendAndRead(blockLine(QStringLiteral("b"), "thinking", 20, 1, "")));
    // The first line of "b" closes "a" with its latest usage, 10 + 8 = 18, and the kind of its
    // Bash call. Nothing is announced for "b" yet, as its line gives no stop reason.
    ASSERT_EQ(events_, (std::vector<ActivityEvent>{{18, Source::claude, Kind::tool}}));
    ASSERT_NO_FATAL_FAILURE(appendAndRead(blockLine(QStringLiteral("b"), "text", 20, 6, "end_turn")));
    ASSERT_EQ(events_.size(), 2u);
    EXPECT_EQ(events_.back(), (ActivityEvent{26, Source::claude, Kind::answer}));

    // One whose lines never say: the next reply's line ends it, or the wait.
    ASSERT_NO_FATAL_FAILURE(appendAndRead(blockLine(QStringLiteral("c"), "text", 30, 2, "")));
    ASSERT_NO_FATAL_FAILURE(appendAndRead(blockLine(QStringLiteral("d"), "text", 40, 3, "")));
    ASSERT_EQ(events_.size(), 3u);
    EXPECT_EQ(events_.back(), (ActivityEvent{32, Source::claude, Kind::answer}));
    // One second short of the quiet time "d" must still wait; the next second reaches it exactly,
    // and that is enough. The clock moves only by these steps, so the limit is tested to the
    // second.
    clock_.advance(std::chrono::seconds(LiveActivityWatcher::replySettleSeconds - 1));
    watcher->announceSettledReplies();
    EXPECT_EQ(events_.size(), 3u);
    clock_.advance(std::chrono::seconds(1));
    watcher->announceSettledReplies();
    ASSERT_EQ(events_.size(), 4u);
    EXPECT_EQ(events_.back(), (ActivityEvent{43, Source::claude, Kind::answer}));
    // The reply "d" went out as an answer with 43 tokens. A late edit block neither corrects that
    // nor adds a second event with 49.
    ASSERT_NO_FATAL_FAILURE(appendAndRead(blockLine(QStringLiteral("d"), "Edit", 40, 9)));
    EXPECT_EQ(events_.size(), 4u) << "announced once";
}

// A reply whose lines arrive in two reads is announced once, when it is over (its stop reason, an edit, the next
// reply's line or the quiet time), with the kind of all its blocks and the usage of its latest line; never at the end
// of the first read.
TEST_F(LiveActivityWatcherTest, AReplyWhoseLinesArriveInTwoReadsIsAnnouncedWhenItIsOver) {
    // What ends the reply under test: its own last line, a line of another reply, or the quiet
    // time running out.
    enum class End { itself, nextReply, quiet };
    struct Case {
        const char *name;
        QList<QByteArray> firstRead;
        QList<QByteArray> secondRead;
        End end;
        ActivityEvent expected;
    };
    const QString a = QStringLiteral("a");
    // The expected tokens are those of the last line given for the reply, never a sum: text with
    // 10 + 4 and then an edit with 10 + 9 gives 19. In the last case both lines come in one read,
    // and still nothing may be announced when that read ends.
    const std::vector<Case> cases{
        {"text, then an edit",
         {blockLine(a, "text", 10, 4)},
         {blockLine(a, "Edit", 10, 9)},
         End::itself,
         {19, Source::claude, Kind::edit}},
        {"a call, then a write",
         {blockLine(a, "Bash", 10, 5)},
         {blockLine(a, "Write", 10, 9)},
         End::itself,
         {19, Source::claude, Kind::edit}},
        {"thinking, then the closing text",
         {blockLine(a, "thinking", 10, 1, "")},
         {blockLine(a, "text", 10, 6, "end_turn")},
         End::itself,
         {16, Source::claude, Kind::answer}},
        {"text, then a call, then the next reply",
         {blockLine(a, "text", 10, 4)},
         {blockLine(a, "Bash", 10, 8)},
         End::nextReply,
         {18, Source::claude, Kind::tool}},
        {"text and a call, then quiet",
         {blockLine(a, "text", 10, 4), blockLine(a, "Read", 10, 7)},
         {},
         End::quiet,
         {17, Source::claude, Kind::tool}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        events_.clear();
        // Each case gets a new watcher, because all of them use the reply id "a" and one that had
        // been announced would not be announced again.
        auto watcher = makeWatcher();
        startAndWait(*watcher);
        // The index comes from the distance between `c` and the start of the vector, so `c` must
        // stay a reference to the element. Separate names keep the cases from sharing a log and
        // its offset.
        const QString path = claudeLog(QStringLiteral("two-reads-%1.jsonl").arg(&c - cases.data()));
        const auto appendAndRead = [&](const QList<QByteArray> &lines) {
            LiveActivityWatcherTest::appendAndRead(*watcher, path, lines);
        };
        ASSERT_NO_FATAL_FAILURE(appendAndRead(c.firstRead));
        EXPECT_TRUE(events_.empty()) << "announced at the end of the first read";
        if (!c.secondRead.isEmpty()) {
            ASSERT_NO_FATAL_FAILURE(appendAndRead(c.secondRead));
        }
        if (c.end == End::nextReply) {
            EXPECT_TRUE(events_.empty());
            // The line of "b" ends "a" but has no stop reason itself, so "b" stays open and the
            // count of one event below still holds.
            ASSERT_NO_FATAL_FAILURE(appendAndRead({blockLine(QStringLiteral("b"), "thinking", 1, 1, "")}));
        } else if (c.end == End::quiet) {
            EXPECT_TRUE(events_.empty());
            clock_.advance(std::chrono::seconds(LiveActivityWatcher::replySettleSeconds));
            watcher->announceSettledReplies();
        }
        // Has to be fatal, as front() on an empty vector is undefined.
        ASSERT_FALSE(events_.empty());
        EXPECT_EQ(events_.front(), c.expected);
        EXPECT_EQ(events_.size(), 1u);
    }
}

TEST_F(LiveActivityWatcherTest, CodexReportsTakeTheKindOfTheCallsBeforeThem) {
    auto watcher = makeWatcher();
    startAndWait(*watcher);
    const QString path = codexLog(QStringLiteral("rollout-1.jsonl"));
    // A report takes the strongest kind of the calls since the report before it, then the kind
    // starts over. The patch outweighs the shell call after it, giving an edit with 60 + 10 = 70.
    // The second report has no call before it and is an answer with 20 + 5 = 25. In the third more
    // is cached than was put in, which counts as 0, leaving 3 for a tool.
    append(path, codexCall("function_call", "apply_patch") + "\n" + codexCall("function_call", "shell") + "\n" +
                     codexReport(100, 40, 10) + "\n" + codexReport(20, 0, 5) + "\n" +
                     codexCall("local_shell_call", "") + "\n" + codexReport(10, 40, 3) + "\n");
    ASSERT_TRUE(waitForEvents(3));
    EXPECT_EQ(events_,
              (std::vector<ActivityEvent>{
                  {70, Source::codex, Kind::edit}, {25, Source::codex, Kind::answer}, {3, Source::codex, Kind::tool}}));
}

TEST_F(LiveActivityWatcherTest, AHalfWrittenLineIsReadWholeOnceItsNewlineArrives) {
    auto watcher = makeWatcher();
    startAndWait(*watcher);
    const QString path = claudeLog(QStringLiteral("s.jsonl"));
    const QByteArray line = claudeLine(QStringLiteral("m1"), 2, 3);
    append(path, line.left(20));
    // Makes sure the first half was looked at alone. The log is then followed, but its offset
    // stays at 0 because no line is complete, so the next read begins with those 20 bytes again.
    ASSERT_TRUE(waitUntil([&] { return watcher->tail(path).has_value(); }));
    EXPECT_EQ(watcher->tail(path)->offset, 0U);
    append(path, line.mid(20) + "\n");
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(events_, (std::vector<ActivityEvent>{{5, Source::claude, Kind::answer}}));
}

TEST_F(LiveActivityWatcherTest, ALogCutShorterIsReadAgainFromItsStart) {
    const QString path = claudeLog(QStringLiteral("s.jsonl"));
    QByteArray history;
    for (int i = 0; i < 20; ++i) {
        history += claudeLine(QStringLiteral("h%1").arg(i), 1, 1) + "\n";
    }
    // Twenty lines put the offset far beyond what the single new line will fill. The file ends up
    // shorter than the offset, and that is what makes the watcher begin again at 0.
    append(path, history);
    auto watcher = makeWatcher();
    startAndWait(*watcher);
    {
        // The inner block closes the file, and so writes out its buffer, before the wait begins.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(claudeLine(QStringLiteral("n1"), 8, 0) + "\n");
    }
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(events_, (std::vector<ActivityEvent>{{8, Source::claude, Kind::answer}}));
}

TEST_F(LiveActivityWatcherTest, OnlyJsonlPathsAreRead) {
    auto watcher = makeWatcher();
    startAndWait(*watcher);
    // The two logs with other endings are written first and hold valid replies of 2 tokens each,
    // so if either were read, the list below would not be the single event of 4.
    append(claudeRoot_ + QStringLiteral("/-p/a.jsonl.bak"), claudeLine(QStringLiteral("x1"), 1, 1) + "\n");
    append(claudeRoot_ + QStringLiteral("/-p/a.json"), claudeLine(QStringLiteral("x2"), 1, 1) + "\n");
    append(claudeRoot_ + QStringLiteral("/-p/b.jsonl"), claudeLine(QStringLiteral("x3"), 2, 2) + "\n");
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(events_, (std::vector<ActivityEvent>{{4, Source::claude, Kind::answer}}));
    EXPECT_FALSE(watcher->tail(claudeRoot_ + QStringLiteral("/-p/a.jsonl.bak")));
}

TEST_F(LiveActivityWatcherTest, ABatchOfLinesReachesOnLinesBeforeItsEvents) {
    auto watcher = makeWatcher(true, 0);
    startAndWait(*watcher);
    EXPECT_TRUE(batches_.empty());
    const QString path = claudeLog(QStringLiteral("s.jsonl"));
    // Written in a single append so that one batch is expected. The user line gives no event but
    // still reaches the callback, while the empty line is dropped.
    append(path, "{\"type\":\"user\"}\n\n" + claudeLine(QStringLiteral("m1"), 1, 1) + "\n");
    ASSERT_TRUE(waitForEvents(1));
    ASSERT_EQ(batches_.size(), 1U);
    EXPECT_EQ(batches_[0].path, path);
    EXPECT_EQ(batches_[0].lines, (QList<QByteArray>{"{\"type\":\"user\"}", claudeLine(QStringLiteral("m1"), 1, 1)}));
    EXPECT_FALSE(batches_[0].date);
    // Zero events at the time of the call shows that the callback ran before the reply in the same
    // batch was announced.
    EXPECT_EQ(batches_[0].eventsBefore, 0);
}

TEST_F(LiveActivityWatcherTest, PrimingHandsTheTailsOfRecentLogsToOnLines) {
    // Lines of 1,000 bytes each (999 and a newline).
    const auto makeLog = [](const QString &path, int lines) {
        QByteArray bytes;
        for (int i = 0; i < lines; ++i) {
            QByteArray line = "{\"n\":" + QByteArray::number(i) + ",\"pad\":\"";
            line += QByteArray(999 - line.size() - 2, 'x') + "\"}";
            bytes += line + "\n";
        }
        append(path, bytes);
    };
    const QString small = claudeLog(QStringLiteral("small.jsonl"));
    const QString large = codexLog(QStringLiteral("large.jsonl"));
    const QString old = claudeLog(QStringLiteral("old.jsonl"));
    // At 400,000 bytes the small log fits into the tail and is handed over whole; at 600,000 the
    // large one is cut. The old log is one second past a day, so it must not appear among the
    // batches at all.
    makeLog(small, 400);
    makeLog(large, 600);
    makeLog(old, 10);
    setModified(old, clock_.now().addSecs(-86'401));
    // Taken before the start, to be compared with the date that comes with the batch.
    const QDateTime smallModified = QFileInfo(small).lastModified().toUTC();

    auto watcher = makeWatcher(true, LiveActivityWatcher::keepAwakePrimeTail);
    startAndWait(*watcher);
    ASSERT_EQ(batches_.size(), 2U);
    for (const LinesBatch &batch : batches_) {
        ASSERT_TRUE(batch.date);
        if (batch.path == small) {
            EXPECT_EQ(batch.lines.size(), 400);
            EXPECT_EQ(*batch.date, smallModified);
            EXPECT_TRUE(batch.lines.front().startsWith("{\"n\":0,"));
        } else {
            EXPECT_EQ(batch.path, large);
            // The last 512,000 bytes start 88,000 bytes in, on a line boundary: that first line is dropped too.
            EXPECT_EQ(batch.lines.size(), 511);
            EXPECT_TRUE(batch.lines.front().startsWith("{\"n\":89,"));
        }
    }
    // However much of the tail was handed over, the offset is at the end of the file, so the watch
    // does not read the primed lines a second time.
    EXPECT_EQ(watcher->tail(large)->offset, 600'000U);
}

// A day of busy sessions: the tails of many recent logs are read a few at a time, yet each log's tail is handed over
// once and whole, before the watch begins.
TEST_F(LiveActivityWatcherTest, PrimingManyRecentLogsHandsEachTailOnce) {
    constexpr int logs = 21;
    for (int i = 0; i < logs; ++i)
        append(claudeLog(QStringLiteral("s%1.jsonl").arg(i)), "{\"a\":1}\n{\"b\":" + QByteArray::number(i) + "}\n");
    auto watcher = makeWatcher(true, LiveActivityWatcher::keepAwakePrimeTail);
    startAndWait(*watcher);
    // Checked straight after the start with no further wait: all tails must have been handed over
    // by the time the watch is announced.
    ASSERT_EQ(batches_.size(), std::size_t(logs));
    // Twenty-one batches could still be one log twice and another missing. Collecting the paths in
    // a set rules that out, since a duplicate would leave it with fewer than 21.
    QSet<QString> paths;
    for (const LinesBatch &batch : batches_) {
        paths.insert(batch.path);
        const QString name = QFileInfo(batch.path).completeBaseName();
        // The number in the file name is also the value in its second line: for "s7" the text
        // after the first letter is 7, so the lines must end with {"b":7}. Lines mixed up between
        // logs would show here.
        EXPECT_EQ(batch.lines, (QList<QByteArray>{"{\"a\":1}", "{\"b\":" + name.mid(1).toUtf8() + "}"}))
            << name.toStdString();
        EXPECT_EQ(watcher->tail(batch.path)->offset, quint64(QFileInfo(batch.path).size()));
    }
    EXPECT_EQ(paths.size(), logs);
}

TEST_F(LiveActivityWatcherTest, StopKeepsOffsetsAndAStartGoesOnFromThem) {
    auto watcher = makeWatcher();
    startAndWait(*watcher);
    const QString path = claudeLog(QStringLiteral("s.jsonl"));
    append(path, claudeLine(QStringLiteral("m1"), 1, 0) + "\n");
    ASSERT_TRUE(waitForEvents(1));
    watcher->stop();
    EXPECT_FALSE(watcher->isWatching());
    // Written while nothing is watched. Its 2 tokens must not turn up later, so the final list
    // goes from 1 straight to 3.
    append(path, claudeLine(QStringLiteral("m2"), 2, 0) + "\n");
    startAndWait(*watcher); // primes again: the log's offset moves to its end
    append(path, claudeLine(QStringLiteral("m3"), 3, 0) + "\n");
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_EQ(events_,
              (std::vector<ActivityEvent>{{1, Source::claude, Kind::answer}, {3, Source::claude, Kind::answer}}));
}

TEST_F(LiveActivityWatcherTest, NothingIsWatchedWithoutRoots) {
    ASSERT_TRUE(QDir(claudeRoot_).removeRecursively());
    ASSERT_TRUE(QDir(codexRoot_).removeRecursively());
    LogCapture logs;
    auto watcher = makeWatcher();
    QSignalSpy started(watcher.get(), &LiveActivityWatcher::watchingStarted);
    watcher->start();
    // There is no signal to wait for when nothing should happen, so the event loop gets twenty
    // rounds in which a wrong start could show itself.
    for (int round = 0; round < 20; ++round) {
        QCoreApplication::processEvents();
    }
    EXPECT_FALSE(watcher->isWatching());
    EXPECT_EQ(started.count(), 0);
    EXPECT_TRUE(logs.startingWith(QStringLiteral("Live activity:")).isEmpty());
}

TEST_F(LiveActivityWatcherTest, OneRootIsEnough) {
    // Only the Codex folder remains. The message then counts one folder and no recent logs, and
    // events from that folder arrive as usual.
    ASSERT_TRUE(QDir(claudeRoot_).removeRecursively());
    LogCapture logs;
    auto watcher = makeWatcher();
    startAndWait(*watcher);
    EXPECT_EQ(logs.startingWith(QStringLiteral("Live activity:")),
              QStringList{QStringLiteral("Live activity: watching 1 log folder(s), 0 recent log(s)")});
    append(codexLog(QStringLiteral("r.jsonl")), codexReport(5, 0, 5) + "\n");
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(events_, (std::vector<ActivityEvent>{{10, Source::codex, Kind::answer}}));
}

TEST_F(LiveActivityWatcherTest, SeenMessagesAreBoundedAt4000) {
    auto watcher = makeWatcher();
    startAndWait(*watcher);
    const QString path = claudeLog(QStringLiteral("s.jsonl"));
    QByteArray bytes = claudeLine(QStringLiteral("first"), 1, 0) + "\n";
    // These 4,000 replies have ids of their own and push "first" out of the remembered ones, so
    // its second appearance counts as new. That makes 1 + 4,000 + 1 = 4,002 events, those with
    // zero tokens included. If more ids than this were remembered, the last line would be taken
    // for a repeat and the wait would fail.
    for (int i = 0; i < 4000; ++i) {
        bytes += claudeLine(QStringLiteral("id%1").arg(i), 0, 0) + "\n";
    }
    bytes += claudeLine(QStringLiteral("first"), 2, 0) + "\n";
    append(path, bytes);
    ASSERT_TRUE(waitForEvents(4002));
    EXPECT_EQ(events_.front(), (ActivityEvent{1, Source::claude, Kind::answer}));
    EXPECT_EQ(events_.back(), (ActivityEvent{2, Source::claude, Kind::answer}));
}

} // namespace
