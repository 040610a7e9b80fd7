/*
 * Runs ClaudeSessionScan on session logs written into a temporary home and checks the records,
 * file states and read counts that come out. The fixture holds a scanner cache that scan() hands
 * to the scan and takes back, so a test can change logs between two calls and see what the second
 * one reads and sends. An accepted upload marks the sent token totals in the cached states, and a
 * log that has not grown past its mark yields no record. Later tests compare runs with different
 * worker counts, or check totals against recorded sessions and their manifests.
 */
#include "usage/ClaudeSessionScan.h"

#include "AgentLogFixtures.h"
#include "TempHome.h"
#include "UsageTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <nlohmann/json.hpp>

using tarnwick::ClaudeFileState;
using tarnwick::ClaudeScannerCache;
using tarnwick::ClaudeSessionScan;
using tarnwick::SessionImportItem;
using tarnwick::test::TempHome;
using Json = nlohmann::json;

namespace {

// Builds one assistant log line, newline included, so calls can be concatenated into a log and the
// length of the string is the number of bytes the log grows by. The extra text lands after the
// message object but inside the outer one, so it has to begin with a comma to keep the line valid
// JSON.
std::string usageLine(const std::string &sessionId, int input, int output, const std::string &extra = {}) {
    std::string line = R"({"type":"assistant",)";
    // An empty id leaves the sessionId key out altogether instead of writing an empty one. Tests
    // use such lines for subagent logs and for lines that name no session.
    if (!sessionId.empty())
        line += R"("sessionId":")" + sessionId + R"(",)";
    // The two braces after the output count close usage and message; the last one closes the
    // line's own object.
    return line + R"("message":{"model":"m","usage":{"input_tokens":)" + std::to_string(input) +
           R"(,"output_tokens":)" + std::to_string(output) + "}}" + extra + "}\n";
}

// Fixture whose cache outlives a single scan, which is what makes tests of appended, refused or
// remapped logs possible. GoogleTest builds a new fixture for each test, so no log or state
// carries over from one test to the next.
class ClaudeSessionScanTest : public ::testing::Test {
protected:
    ClaudeSessionScanTest() {
        options.projectsDir = home.file(QStringLiteral(".claude/projects"));
        // This home need not exist on disk. It is the prefix that project folder names are
        // measured against, so a folder named -home-alice-code-app is reported as code-app.
        options.home = QStringLiteral("/home/alice");
        options.threads = 4;
    }

    // Takes a path relative to the projects folder and returns the full path, which is also the
    // key of the log's state in cache.files. Tests keep the returned value to look states up or to
    // append.
    QString log(const QString &relative, const std::string &text) {
        return home.write(QStringLiteral(".claude/projects/") + relative, QByteArray::fromStdString(text));
    }
    void append(const QString &path, const std::string &text) {
        // The file is closed when this local goes out of scope, which flushes the buffered bytes.
        // A scan after append() therefore sees the whole new text.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(text.data(), qint64(text.size()));
    }

    // One scan on the cache, the way the scanner runs it; an accepted upload marks what was sent.
    ClaudeSessionScan::Result scan(bool accepted = true) {
        // The states are moved into the run, so cache.files has no usable content until the next
        // statement puts the result's states back. References into the cache should not be relied
        // on across this call.
        auto result = ClaudeSessionScan::run(options, std::move(cache.files), std::move(cache.worktreeProjects));
        cache.files = std::move(result.files);
        cache.worktreeProjects = result.worktreeProjects;
        // Marking works on the states already back in the cache, with the totals listed in
        // result.sent. When it is skipped, the states stay as if nothing had been sent, and the
        // following scan yields the same records.
        if (accepted)
            ClaudeSessionScan::markUploaded(cache.files, result.sent);
        // The states were moved out above, so the map is emptied to leave it in a defined
        // condition. Tests read states from cache.files and not from the returned result.
        result.files.clear();
        expectEncodedAsRecords(result);
        return result;
    }

    // The records the workers encoded are the records, in the same order.
    static void expectEncodedAsRecords(const ClaudeSessionScan::Result &result) {
        // A fatal assertion returns from this helper only, which is enough to keep the loop below
        // from indexing past the shorter list. The calling test goes on and is still reported as
        // failed.
        ASSERT_EQ(result.encoded.size(), result.records.size());
        for (std::size_t i = 0; i < result.records.size(); ++i) {
            EXPECT_EQ(result.encoded[i].sessionId, result.records[i].sessionId);
            EXPECT_TRUE(result.encoded[i].valid);
            // Both sides are compared as parsed JSON values, so the order of keys and the spacing
            // in the encoded text do not matter.
            EXPECT_EQ(Json::parse(result.encoded[i].json), Json(result.records[i]));
        }
    }

    // Keeps the order of the records, so a comparison with its result checks the sending order as
    // well as the set of sessions.
    static std::vector<std::string> ids(const ClaudeSessionScan::Result &result) {
        std::vector<std::string> list;
        for (const SessionImportItem &item : result.records)
            list.push_back(item.sessionId);
        return list;
    }

    TempHome home;
    ClaudeSessionScan::Options options;
    ClaudeScannerCache cache;
};

TEST_F(ClaudeSessionScanTest, OneAssistantLineBecomesOneRecord) {
    const QString path = log(
        QStringLiteral("-home-alice-code-app/S1.jsonl"),
        R"({"type":"assistant","sessionId":"S1","timestamp":"2025-06-01T10:00:00.000Z","message":{"model":"claude-opus-4","content":[{"type":"tool_use","id":"toolu_1","name":"Write","input":{"file_path":"/f","content":"x"}}],"usage":{"input_tokens":12,"output_tokens":3,"cache_read_input_tokens":100,"cache_creation_input_tokens":40,"cache_creation":{"ephemeral_1h_input_tokens":30,"ephemeral_5m_input_tokens":10}}}})"
        "\n");
    const auto first = scan();
    EXPECT_TRUE(first.listed);
    ASSERT_EQ(first.records.size(), 1u);
    // The whole record is compared, so a key too many fails as surely as a wrong value. Keys such
    // as a parent session or a title must be absent here, not null, since the expected object does
    // not have them.
    EXPECT_EQ(Json(first.records[0]), Json::parse(R"({
        "session_id": "S1", "is_subagent": false, "project_path": "code-app",
        "started_at": "2025-06-01T10:00:00.000Z", "input_tokens": 12, "output_tokens": 3, "cache_read_tokens": 100,
        "cache_creation_tokens": 40, "subagent_count": 0, "subagent_tokens": 0, "primary_model": "claude-opus-4",
        "tool_call_count": 1, "tool_error_count": 0, "files_modified_count": 1, "plan_mode_turns": 0,
        "execution_turns": 1,
        "tool_calls": [{"tool_name": "Write", "is_error": false, "file_path": "/f",
                        "timestamp": "2025-06-01T10:00:00.000Z"}],
        "model_usage": [{"model": "claude-opus-4", "input_tokens": 12, "output_tokens": 3, "cache_read_tokens": 100,
                         "cache_creation_tokens": 40, "message_count": 1, "cache_creation_1h_tokens": 30}],
        "cache_creation_1h_tokens": 30
    })"));
    // The total that is sent and marked is input plus output, 12 + 3 = 15. The 100 cache read and
    // 40 cache creation tokens are not part of it.
    EXPECT_EQ(first.sent, (std::vector<ClaudeSessionScan::SentLog>{{path, 15}}));
    EXPECT_EQ(first.stats.logsRead, 1);
    EXPECT_EQ(first.stats.bytesRead, QFile(path).size());
    EXPECT_EQ(cache.files.at(path).lastUploadedTokens, 15);

    // Nothing new: nothing is read and nothing is built.
    const auto second = scan();
    // The log still totals 15, which equals its mark from the first scan, so no record is due. The
    // log is still listed and counted in logsSeen although none of its bytes are read.
    EXPECT_TRUE(second.records.empty());
    EXPECT_EQ(second.stats.logsRead, 0);
    EXPECT_EQ(second.stats.bytesRead, 0);
    EXPECT_EQ(second.stats.logsSeen, 1);
}

TEST_F(ClaudeSessionScanTest, AnAppendReadsOnlyTheNewBytes) {
    const QString path = log(QStringLiteral("-home-alice-code-app/S1.jsonl"), usageLine("S1", 10, 10));
    scan();
    const std::string more = usageLine("S1", 1, 2);
    append(path, more);
    const auto result = scan();
    // The cached state remembers how far the log was parsed, so the second scan starts at the old
    // end. The record nevertheless carries the running totals, 10 + 1 = 11 and 10 + 2 = 12, not
    // just the appended amounts.
    EXPECT_EQ(result.stats.bytesRead, std::int64_t(more.size()));
    ASSERT_EQ(result.records.size(), 1u);
    EXPECT_EQ(result.records[0].inputTokens, 11);
    EXPECT_EQ(result.records[0].outputTokens, 12);
}

TEST_F(ClaudeSessionScanTest, ARefusedUploadSendsTheSameRecordsAgain) {
    log(QStringLiteral("p/S1.jsonl"), usageLine("S1", 1, 1));
    EXPECT_EQ(scan(false).records.size(), 1u);
    EXPECT_EQ(scan(false).records.size(), 1u);
    // The mark is set after the records are built, so the accepted scan still returns its record
    // and the one after it is the first to be empty.
    EXPECT_EQ(scan(true).records.size(), 1u);
    EXPECT_TRUE(scan(true).records.empty());
}

TEST_F(ClaudeSessionScanTest, UploadsAreMarkedWithWhatWasSent) {
    const QString path = log(QStringLiteral("p/S1.jsonl"), usageLine("S1", 1, 1));
    // Calls the scan directly, without the fixture's scan(), because the test has to change the
    // states between building the records and marking them.
    const auto result = ClaudeSessionScan::run(options, {}, std::nullopt);
    auto files = result.files;
    // Tokens counted after the records were built are not marked as sent.
    files.at(path).inputTokens += 100;
    ClaudeSessionScan::markUploaded(files, result.sent);
    // The mark is the total that was sent, 1 + 1 = 2, while the state now stands at 102. The 100
    // tokens in between stay unsent and so remain due for a later scan.
    EXPECT_EQ(files.at(path).lastUploadedTokens, 2);
    // A log that left the cache meanwhile is not brought back.
    files.erase(path);
    ClaudeSessionScan::markUploaded(files, result.sent);
    EXPECT_TRUE(files.empty());
}

TEST_F(ClaudeSessionScanTest, SubagentsAreSentBesideTheirSession) {
    const QString parent = log(QStringLiteral("p/S1.jsonl"), usageLine("S1", 10, 0));
    // This subagent line names its parent's session, yet the record is expected under the file
    // name agent-a. Subagent identity comes from the log's name and not from the sessionId inside.
    const QString a = log(QStringLiteral("p/S1/subagents/agent-a.jsonl"), usageLine("S1", 1, 1));
    const QString b = log(QStringLiteral("p/S1/subagents/agent-b.jsonl"), usageLine("", 2, 2));
    const QString c = log(QStringLiteral("p/S1/subagents/agent-c.jsonl"), usageLine("", 3, 3));
    log(QStringLiteral("p/S1/subagents/empty.jsonl"), R"({"type":"custom-title","customTitle":"x"})"
                                                      "\n");
    // The hidden file and the text file hold 100 tokens each, so reading either by mistake would
    // show up both in the list of ids and in the parent's subagent total.
    log(QStringLiteral("p/S1/subagents/.hidden.jsonl"), usageLine("", 50, 50));
    log(QStringLiteral("p/S1/subagents/notes.txt"), usageLine("", 50, 50));

    const auto first = scan();
    EXPECT_EQ(ids(first), (std::vector<std::string>{"S1", "agent-a", "agent-b", "agent-c"}));
    // Three subagents have tokens, 2 + 4 + 6 = 12. The log with just a title has none, so it adds
    // neither a record nor to the count.
    EXPECT_EQ(first.records[0].subagentCount, 3);
    EXPECT_EQ(first.records[0].subagentTokens, 12);
    EXPECT_EQ(first.records[1].parentSessionId, "S1");
    EXPECT_TRUE(first.records[1].isSubagent);
    EXPECT_EQ(first.records[1].projectPath, "p");
    EXPECT_EQ(first.records[1].subagentCount, 0);

    // Only a subagent grew: only its record goes.
    append(b, usageLine("", 1, 0));
    const auto second = scan();
    EXPECT_EQ(ids(second), (std::vector<std::string>{"agent-b"}));

    // The parent and one subagent changed: the parent counts that one record and the tokens of all three.
    append(parent, usageLine("S1", 1, 0));
    append(c, usageLine("", 1, 0));
    const auto third = scan();
    EXPECT_EQ(ids(third), (std::vector<std::string>{"S1", "agent-c"}));
    // The count covers the subagent records sent along with the parent, here agent-c alone, while
    // the token sum covers all subagents in their present state: 2 for a, 5 for b and 7 for c.
    EXPECT_EQ(third.records[0].subagentCount, 1);
    EXPECT_EQ(third.records[0].subagentTokens, 2 + 5 + 7);
    // A parent's sent total is that of its own log, 10 + 1 = 11, without the 14 subagent tokens.
    // If those were included, the mark would sit above the log's own total and hide later growth.
    EXPECT_EQ(third.sent, (std::vector<ClaudeSessionScan::SentLog>{{parent, 11}, {c, 7}}));
    EXPECT_TRUE(cache.files.contains(a));
}

TEST_F(ClaudeSessionScanTest, ASessionWithoutTokensIsNeverSentNorAreItsSubagentsRead) {
    log(QStringLiteral("p/S1.jsonl"), R"({"type":"custom-title","sessionId":"S1","customTitle":"only a title"})"
                                      "\n");
    // The subagent has 10 tokens of its own, so the missing record is due to the parent's lack of
    // tokens. The subagent log is not even listed, which is why logsSeen is 1 and the cache holds
    // no state for it.
    const QString sub = log(QStringLiteral("p/S1/subagents/agent-a.jsonl"), usageLine("", 5, 5));
    const auto result = scan();
    EXPECT_TRUE(result.records.empty());
    EXPECT_FALSE(cache.files.contains(sub));
    EXPECT_EQ(result.stats.logsSeen, 1);
}

TEST_F(ClaudeSessionScanTest, ALogOfOtherSessionsCountsEveryLineUnderItsOwnName) {
    // No line names S1, the session the file is called after, so filtering by that id leaves
    // nothing to count. The scan then falls back to counting all lines, 4 + 1 = 5 input tokens,
    // and reports them under S1.
    const QString path = log(QStringLiteral("p/S1.jsonl"), usageLine("OTHER", 4, 4) + usageLine("THIRD", 1, 1));
    const auto first = scan();
    ASSERT_EQ(first.records.size(), 1u);
    EXPECT_EQ(first.records[0].sessionId, "S1");
    EXPECT_EQ(first.records[0].inputTokens, 5);
    EXPECT_EQ(cache.files.at(path).countsEveryLine, true);
    EXPECT_EQ(cache.files.at(path).sessionId, "S1");
    // The log was read twice: filtered, then counting every line from its first byte.
    EXPECT_EQ(first.stats.bytesRead, 2 * QFile(path).size());

    // The appended line again names a different session. It is counted, 5 + 1 = 6, because the
    // state remembers that this log counts every line; filtering by S1 would drop it.
    append(path, usageLine("OTHER", 1, 0));
    const auto second = scan();
    ASSERT_EQ(second.records.size(), 1u);
    EXPECT_EQ(second.records[0].inputTokens, 6);
}

TEST_F(ClaudeSessionScanTest, LinesOfOtherSessionsInsideALogAreLeftOut) {
    // One line naming S1 is enough to keep the filter on, unlike in a log that never names its own
    // session. The line of OTHER is dropped with its 100 tokens, and the line without an id
    // belongs to the log's session, so 4 + 1 = 5.
    log(QStringLiteral("p/S1.jsonl"), usageLine("S1", 4, 4) + usageLine("OTHER", 100, 100) + usageLine("", 1, 1));
    const auto result = scan();
    ASSERT_EQ(result.records.size(), 1u);
    EXPECT_EQ(result.records[0].inputTokens, 5);
}

TEST_F(ClaudeSessionScanTest, AStateOfAnotherSessionStartsOver) {
    const QString path = log(QStringLiteral("p/S1.jsonl"), usageLine("S1", 4, 4));
    ClaudeFileState stale;
    stale.sessionId = "ELSE";
    stale.inputTokens = 1000;
    // The state claims the log is fully parsed at its present size, so by size alone there would
    // be nothing to read. The differing session id has to override that and restart from zero: 4
    // tokens, neither 1000 nor 1004.
    stale.parsedBytes = QFile(path).size();
    stale.size = QFile(path).size();
    cache.files[path] = stale;
    const auto result = scan();
    ASSERT_EQ(result.records.size(), 1u);
    EXPECT_EQ(result.records[0].inputTokens, 4);
    EXPECT_EQ(cache.files.at(path).sessionId, "S1");
}

TEST_F(ClaudeSessionScanTest, ProjectPathsFollowTheFolders) {
    log(QStringLiteral("-home-alice-code-app/A.jsonl"), usageLine("A", 1, 0));
    // The worktree suffix is cut, so B is counted under the project the worktree came from. For C
    // the marker stands at the very start, cutting would leave an empty name, and the folder name
    // is kept whole.
    log(QStringLiteral("-home-alice-code-app--claude-worktrees-fix/B.jsonl"), usageLine("B", 1, 0));
    log(QStringLiteral("--claude-worktrees-fix/C.jsonl"), usageLine("C", 1, 0));
    // A folder outside the home keeps its encoded name, and the home folder itself is shown as a
    // tilde.
    log(QStringLiteral("-opt-src/D.jsonl"), usageLine("D", 1, 0));
    log(QStringLiteral("-home-alice/E.jsonl"), usageLine("E", 1, 0));
    log(QStringLiteral(".hidden/F.jsonl"), usageLine("F", 1, 0));
    // This log lies directly in the projects folder instead of in a project's folder. Neither it
    // nor the log in the hidden folder may appear, which the comparison of the whole map below
    // also checks.
    home.write(QStringLiteral(".claude/projects/G.jsonl"), QByteArray::fromStdString(usageLine("G", 1, 0)));
    const auto result = scan();
    std::map<std::string, std::string> paths;
    for (const SessionImportItem &item : result.records)
        paths[item.sessionId] = item.projectPath.value_or("-");
    EXPECT_EQ(
        paths,
        (std::map<std::string, std::string>{
            {"A", "code-app"}, {"B", "code-app"}, {"C", "--claude-worktrees-fix"}, {"D", "-opt-src"}, {"E", "~"}}));
}

// Many project folders are listed on several threads at once; the sessions still come in the folders' order and
// each keeps its own folder's project.
TEST_F(ClaudeSessionScanTest, ManyProjectFoldersComeInTheirOrder) {
    std::vector<std::string> expected;
    std::map<std::string, std::string> expectedPaths;
    // Folders are written from 11 down to 0, and b before a within a folder, so the order of
    // creation is the reverse of the expected one and cannot pass for it by chance.
    for (int folder = 11; folder >= 0; --folder) {
        const QString name = QStringLiteral("-home-alice-p%1").arg(folder, 2, 10, QLatin1Char('0'));
        for (const char *log : {"b", "a"}) {
            // The prefix -home-alice- is 12 characters long, so the rest of the name is both the
            // expected project path and the start of the id: folder -home-alice-p05 gives project
            // p05 and the sessions p05a and p05b.
            const std::string id = name.toStdString().substr(12) + log;
            // The loop variable log hides the fixture's method of that name, hence the explicit
            // this.
            this->log(name + QLatin1Char('/') + QString::fromStdString(id) + QStringLiteral(".jsonl"),
                      usageLine(id, 1, 0));
            expectedPaths[id] = name.toStdString().substr(12);
        }
    }
    // A plain file whose name sorts between two of the folders. It must be passed over without
    // shifting the sessions of the folders after it.
    home.write(QStringLiteral(".claude/projects/-home-alice-p05x"), "not a folder");
    // The map iterates in id order, p00a, p00b, p01a and so on, which is also the listing order
    // because the ids are built from the folder names.
    for (const auto &[id, path] : expectedPaths)
        expected.push_back(id);
    const auto result = scan();
    EXPECT_EQ(ids(result), expected);
    std::map<std::string, std::string> paths;
    for (const SessionImportItem &item : result.records)
        paths[item.sessionId] = item.projectPath.value_or("-");
    EXPECT_EQ(paths, expectedPaths);
}

TEST_F(ClaudeSessionScanTest, WorktreeFoldersOfOtherToolsAreMappedOnceAndRemembered) {
    log(QStringLiteral("-home-alice--paseo-worktrees-app-x/W.jsonl"), usageLine("W", 1, 0));
    log(QStringLiteral("-home-alice-code-app/A.jsonl"), usageLine("A", 1, 0));
    int asked = 0;
    // The resolver gets a folder's name, its full path and its entries, and may name another
    // project folder to count it under. No answer leaves the folder's own name in use.
    options.worktreeResolver = [&](const QString &folderName, const QString &folderPath,
                                   const QStringList &entries) -> std::optional<QString> {
        ++asked;
        EXPECT_EQ(folderPath, options.projectsDir + QLatin1Char('/') + folderName);
        if (folderName.startsWith(QStringLiteral("-home-alice--paseo-worktrees-"))) {
            EXPECT_EQ(entries, QStringList{QStringLiteral("W.jsonl")});
            return QStringLiteral("-home-alice-code-app");
        }
        return std::nullopt;
    };
    const auto first = scan();
    ASSERT_EQ(first.records.size(), 2u);
    // The second hyphen sorts before the letter c, so the worktree folder comes first. Its record
    // shows the project of the folder the resolver named, after the usual shortening to code-app.
    EXPECT_EQ(first.records[0].projectPath, "code-app");
    EXPECT_EQ(first.records[1].projectPath, "code-app");
    // Only the folder with an answer is stored. That is why the next scan asks about one folder
    // and not two, bringing the count from 2 to 3.
    EXPECT_EQ(cache.worktreeProjects,
              ClaudeScannerCache::WorktreeProjects(
                  {{QStringLiteral("-home-alice--paseo-worktrees-app-x"), QStringLiteral("-home-alice-code-app")}}));
    EXPECT_EQ(asked, 2);
    // The mapped folder is not asked again; the one without an answer is.
    scan();
    EXPECT_EQ(asked, 3);
}

TEST_F(ClaudeSessionScanTest, DetailsOffWithholdsPromptTitleAndPaths) {
    log(QStringLiteral("p/S1.jsonl"),
        R"({"type":"user","sessionId":"S1","message":{"content":"secret prompt"}})"
        "\n"
        R"({"type":"custom-title","customTitle":"secret title"})"
        "\n"
        R"({"type":"assistant","message":{"content":[{"type":"tool_use","name":"Edit","input":{"file_path":"/secret"}}],"usage":{"input_tokens":1}}})"
        "\n");
    log(QStringLiteral("p/S1/subagents/agent-a.jsonl"), R"({"type":"user","message":{"content":"sub prompt"}})"
                                                        "\n" +
                                                            usageLine("", 1, 1));
    options.sendSessionDetails = false;
    const auto result = scan();
    ASSERT_EQ(result.records.size(), 2u);
    // The prompt, the title and the edited path all contain the word secret, so one search over
    // the encoded record covers the three. The subagent's prompt has its own text and needs its
    // own search.
    for (const SessionImportItem &item : result.records) {
        const std::string json = Json(item).dump();
        EXPECT_EQ(json.find("secret"), std::string::npos) << json;
        EXPECT_EQ(json.find("sub prompt"), std::string::npos) << json;
    }
    // Withholding details removes texts and paths but not figures: the edit of one file is still
    // counted.
    EXPECT_EQ(result.records[0].filesModifiedCount, 1);
    // The cache keeps them.
    const ClaudeFileState &state = cache.files.begin()->second;
    // The first state is the main log's, since S1.jsonl comes before S1/subagents in path order:
    // the dot sorts before the slash. Keeping the prompt in the state means the setting affects
    // what is put in records and not what is parsed.
    EXPECT_EQ(state.firstPrompt, "secret prompt");
}

TEST_F(ClaudeSessionScanTest, AMissingProjectsFolderEndsTheScan) {
    ClaudeFileState kept;
    kept.inputTokens = 3;
    cache.files[QStringLiteral("/gone/S.jsonl")] = kept;
    cache.worktreeProjects = ClaudeScannerCache::WorktreeProjects{{QStringLiteral("a"), QStringLiteral("b")}};
    // Passes copies, unlike scan(), so the cache stays intact for the comparisons below. No log
    // has been written yet, hence the projects folder does not exist.
    const auto result = ClaudeSessionScan::run(options, cache.files, cache.worktreeProjects);
    EXPECT_FALSE(result.listed);
    // The states come back unchanged, even one whose log does not exist. A folder that cannot be
    // listed must not look like one whose logs were all deleted, or the parse positions and upload
    // marks would be lost.
    EXPECT_EQ(result.files, cache.files);
    EXPECT_EQ(result.worktreeProjects, cache.worktreeProjects);
    // A file where the folder should be cannot be listed either.
    home.write(QStringLiteral(".claude/projects"), "x");
    EXPECT_FALSE(ClaudeSessionScan::run(options, {}, std::nullopt).listed);
}

TEST_F(ClaudeSessionScanTest, StatesOfDeletedLogsAreRemoved) {
    const QString kept = log(QStringLiteral("p/A.jsonl"), usageLine("A", 1, 0));
    const QString gone = log(QStringLiteral("p/B.jsonl"), usageLine("B", 1, 0));
    scan();
    ASSERT_EQ(cache.files.size(), 2u);
    QFile::remove(gone);
    ClaudeSessionScan::removeMissing(cache.files);
    EXPECT_EQ(cache.files.size(), 1u);
    EXPECT_TRUE(cache.files.contains(kept));

    // Many states are looked up on several threads at once, with the same outcome.
    ClaudeScannerCache::Files many;
    ClaudeScannerCache::Files expected;
    for (int i = 0; i < 150; ++i) {
        const QString relative = QStringLiteral("q/%1.jsonl").arg(i, 3, 10, QLatin1Char('0'));
        ClaudeFileState state;
        // A different size in each state makes them distinguishable, so a state that ended up
        // under another path would fail the comparison. The sizes do not match the files, as
        // removal depends on whether the log exists.
        state.size = i;
        // Every third log is really written, 50 out of 150. For the others home.file() gives just
        // a path with no file behind it.
        const QString path = i % 3 == 0 ? log(relative, usageLine("Q", 1, 0))
                                        : home.file(QStringLiteral(".claude/projects/") + relative);
        many.emplace(path, state);
        if (i % 3 == 0)
            expected.emplace(path, state);
    }
    ClaudeSessionScan::removeMissing(many);
    EXPECT_EQ(many, expected);
}

// Many logs read on many workers give exactly what one worker gives, in the same order.
TEST_F(ClaudeSessionScanTest, ParallelReadsMatchOneWorker) {
    // Log lengths run from 50 to 370 lines, so workers finish at different times and an order that
    // depended on completion would show.
    for (int folder = 0; folder < 6; ++folder) {
        for (int session = 0; session < 9; ++session) {
            const std::string id = "s" + std::to_string(folder) + "-" + std::to_string(session);
            const QString base = QStringLiteral("-home-alice-p%1/").arg(folder) + QString::fromStdString(id);
            log(base + QStringLiteral(".jsonl"),
                tarnwick::test::joinedLines(tarnwick::test::sampleLogLines(id, 50 + 40 * session)));
            if (session % 3 == 0)
                log(base + QStringLiteral("/subagents/agent-1.jsonl"),
                    tarnwick::test::joinedLines(tarnwick::test::sampleLogLines(id, 30)));
        }
    }
    // A small session with many subagents, whose reads the workers share.
    for (int agent = 2; agent <= 12; ++agent)
        log(QStringLiteral("-home-alice-p0/s0-0/subagents/agent-%1.jsonl").arg(agent),
            tarnwick::test::joinedLines(tarnwick::test::sampleLogLines("s0-0", 20 + 10 * agent)));
    options.threads = 1;
    const auto one = ClaudeSessionScan::run(options, {}, std::nullopt);
    options.threads = 8;
    // The chunk size changes together with the thread count, so the comparison also shows that
    // where a read is split has no effect on the result.
    options.chunkSize = 4096;
    const auto many = ClaudeSessionScan::run(options, {}, std::nullopt);
    // Six folders of nine sessions give 54, every third session has a subagent, which adds 18, and
    // agents 2 to 12 add 11. The sum of 83 is also the number of logs read, one record for each.
    EXPECT_EQ(one.records.size(), 54u + 18u + 11u);
    EXPECT_EQ(many.records, one.records);
    EXPECT_EQ(many.sent, one.sent);
    EXPECT_EQ(many.files, one.files);
    EXPECT_EQ(many.stats.bytesRead, one.stats.bytesRead);
    EXPECT_EQ(many.stats.logsRead, 83);
}

// Large logs read in parts by every free worker (parts of 4 KiB here): the same records, states and bytes as one
// worker reading each log whole.
TEST_F(ClaudeSessionScanTest, LogsReadInPartsMatchOneWorker) {
    for (int session = 0; session < 5; ++session) {
        const std::string id = "big-" + std::to_string(session);
        const QString base = QStringLiteral("-home-alice-p/") + QString::fromStdString(id);
        log(base + QStringLiteral(".jsonl"),
            tarnwick::test::joinedLines(tarnwick::test::sampleLogLines(id, 60 + 90 * session)));
        log(base + QStringLiteral("/subagents/agent-1.jsonl"),
            tarnwick::test::joinedLines(tarnwick::test::sampleLogLines(id, 150)));
    }
    // The baseline runs before the part and chunk sizes are set, so it uses the defaults. The loop
    // below changes those sizes and the number of threads.
    options.threads = 1;
    const auto one = ClaudeSessionScan::run(options, {}, std::nullopt);
    for (const int threads : {2, 8}) {
        SCOPED_TRACE(threads);
        options.threads = threads;
        // A part of 4096 bytes spans four chunks of 1024, so both kinds of boundary can fall
        // inside a line. Equal totals mean such a line is neither lost nor counted twice, and
        // equal bytesRead means the parts add up to the same bytes.
        options.partSize = 4096;
        options.chunkSize = 1024;
        const auto parted = ClaudeSessionScan::run(options, {}, std::nullopt);
        EXPECT_EQ(parted.records, one.records);
        EXPECT_EQ(parted.encoded, one.encoded);
        EXPECT_EQ(parted.sent, one.sent);
        EXPECT_EQ(parted.files, one.files);
        EXPECT_EQ(parted.stats.bytesRead, one.stats.bytesRead);
    }
    EXPECT_EQ(one.records.size(), 10u);
}

} // namespace

// Many sessions, some with subagents, read by one worker or by several: the same records in listing order, the
// same states, and without the records as values the same encoded ones.
TEST_F(ClaudeSessionScanTest, WorkersChangeNothingButTheTime) {
    for (int p = 0; p < 5; ++p) {
        for (int s = 0; s < 12; ++s) {
            const std::string id = "S" + std::to_string(p) + "-" + std::to_string(s);
            const QString folder = QStringLiteral("p%1/").arg(p);
            std::string text;
            // Session s gets s + 1 lines, so the sessions within a folder have different totals.
            // For s = 2 the input is 1 + 2 + 3 = 6.
            for (int line = 0; line <= s; ++line)
                text += usageLine(id, line + 1, p + 1);
            log(folder + QString::fromStdString(id) + QStringLiteral(".jsonl"), text);
            if (s % 4 == 0) {
                for (int a = 0; a < 2; ++a)
                    log(folder + QString::fromStdString(id) + QStringLiteral("/subagents/agent-%1.jsonl").arg(a),
                        usageLine("", a + 1, s));
            }
        }
    }
    std::vector<ClaudeSessionScan::Result> results;
    for (const int threads : {1, 4, 16}) {
        ClaudeSessionScan::Options o = options;
        o.threads = threads;
        results.push_back(ClaudeSessionScan::run(o, {}, std::nullopt));
        expectEncodedAsRecords(results.back());
    }
    // Five folders of twelve sessions make 60. Sessions 0, 4 and 8 of each folder have two
    // subagents, which adds 15 times 2, 90 records in all.
    ASSERT_EQ(results[0].records.size(), 60u + 15u * 2u);
    for (const auto &other : {results[1], results[2]}) {
        EXPECT_EQ(other.records, results[0].records);
        EXPECT_EQ(other.encoded, results[0].encoded);
        EXPECT_EQ(other.sent, results[0].sent);
        EXPECT_EQ(other.files, results[0].files);
        EXPECT_EQ(other.stats.logsSeen, results[0].stats.logsSeen);
        EXPECT_EQ(other.stats.logsRead, results[0].stats.logsRead);
        EXPECT_EQ(other.stats.bytesRead, results[0].stats.bytesRead);
    }
    ClaudeSessionScan::Options lean = options;
    lean.keepRecords = false;
    // With no records to compare against, the encoded list is checked against the first run's
    // instead of through expectEncodedAsRecords, whose size check would fail here.
    const auto encodedOnly = ClaudeSessionScan::run(lean, {}, std::nullopt);
    EXPECT_TRUE(encodedOnly.records.empty());
    EXPECT_EQ(encodedOnly.encoded, results[0].encoded);
    EXPECT_EQ(encodedOnly.files, results[0].files);
}

// Whole sessions as Claude Code writes them (a reply over several lines, two replies, a subagent, a background
// subagent, a session forked from another, requests that failed, an older log whose subagents' replies interleave):
// each log's state and record carry the totals the model server sent, each reply once, and the models that served
// them; a fork's record holds none of the lines it copied from its parent.
TEST_F(ClaudeSessionScanTest, RealSessionsCountWhatTheServerSent) {
    namespace fixtures = tarnwick::test::agentlogs;
    for (const char *scenario : {"claude-tools", "claude-subagent", "claude-background", "claude-fork", "claude-error",
                                 "claude-interleaved"}) {
        SCOPED_TRACE(scenario);
        TempHome scratch;
        options.projectsDir = scratch.file(QStringLiteral(".claude/projects"));
        // States are keyed by full path and each scenario has its own temporary home, so the cache
        // is reset to keep one scenario's states out of the next.
        cache = {};
        fixtures::copyInto(QString::fromUtf8(scenario), QStringLiteral("projects"), options.projectsDir);
        const Json expected = fixtures::expected(QString::fromUtf8(scenario));
        const auto result = scan();

        std::int64_t subagentTokens = 0;
        const SessionImportItem *parent = nullptr;
        for (const auto &[name, conversation] : expected.at("conversations").items()) {
            SCOPED_TRACE(name);
            const std::string transcript = conversation.at("transcript");
            const QString path = scratch.file(QStringLiteral(".claude/") + QString::fromStdString(transcript));
            ASSERT_TRUE(cache.files.contains(path));
            const ClaudeFileState &state = cache.files.at(path);
            const Json &totals = conversation.at("totals");
            EXPECT_EQ(state.inputTokens, totals.at("input_tokens"));
            EXPECT_EQ(state.outputTokens, totals.at("output_tokens"));
            EXPECT_EQ(state.cacheReadTokens, totals.at("cache_read_input_tokens"));
            EXPECT_EQ(state.cacheCreationTokens, totals.at("cache_creation_input_tokens"));
            EXPECT_EQ(state.executionTurns, totals.at("messages"));
            // Replies are added up over all models, so a reply credited to two models or to none
            // would make this sum differ from the manifest's message count.
            std::int64_t messages = 0;
            for (const auto &[model, record] : state.modelUsage)
                messages += record.messageCount;
            EXPECT_EQ(messages, totals.at("messages"));
            EXPECT_FALSE(state.modelUsage.contains("<synthetic>"));
            EXPECT_NE(state.primaryModel, "<synthetic>");
            std::int64_t calls = 0;
            // The manifest lists a reply's blocks as strings, and those starting with tool_use:
            // are its tool calls. Counting them here gives an expected figure that does not depend
            // on the scan.
            for (const Json &reply : conversation.at("replies"))
                for (const Json &block : reply.at("blocks"))
                    calls += block.get<std::string>().starts_with("tool_use:") ? 1 : 0;
            EXPECT_EQ(state.toolCallCount, calls);

            const bool isSubagent = transcript.find("/subagents/") != std::string::npos;
            // A subagent's record is named after its file. Other conversations use their own
            // session id from the manifest, or the scenario's id where they carry none.
            const std::string id = isSubagent
                                       ? QFileInfo(path).completeBaseName().toStdString()
                                       : conversation.value("session_id", expected.at("session_id").get<std::string>());
            const auto record = std::find_if(result.records.begin(), result.records.end(),
                                             [&](const SessionImportItem &item) { return item.sessionId == id; });
            ASSERT_NE(record, result.records.end());
            EXPECT_EQ(record->inputTokens, totals.at("input_tokens"));
            EXPECT_EQ(record->outputTokens, totals.at("output_tokens"));
            EXPECT_EQ(record->executionTurns, totals.at("messages"));
            if (expected.contains("model")) {
                EXPECT_EQ(record->primaryModel, expected.at("model"));
            }
            // Holds only for the conversation that is the scenario's main session, and only in a
            // scenario that declares a parent session, that is, for a fork. The parent's entry is
            // found under the same name with -parent added.
            if (id == expected.at("session_id") && expected.contains("parent_session_id")) {
                EXPECT_EQ(record->firstPrompt, expected.at("prompt")); // the fork's own, not its parent's
                EXPECT_EQ(record->startedAt, state.startedAt);
                // Start times are compared as text, which follows the order of time because the
                // timestamps share one ISO layout. A fork that took over its parent's first line
                // would have an equal start and fail.
                EXPECT_GT(
                    *state.startedAt,
                    *cache.files
                         .at(scratch.file(QStringLiteral(".claude/") +
                                          QString::fromStdString(
                                              expected.at("conversations").at(name + "-parent").at("transcript"))))
                         .startedAt);
            }
            if (isSubagent)
                subagentTokens += state.totalTokens();
            else
                parent = &*record;
        }
        ASSERT_NE(parent, nullptr);
        EXPECT_EQ(parent->subagentTokens, subagentTokens);
    }
}

// Forks Claude Code made (of a session of two plan-mode prompts whose first tool call failed, a fork of that fork, a
// fork after /compact), each read with the others or alone: every session's record has its own first prompt,
// plan-mode turns, tool errors and start time (within the run that made it), and each of its replies once.
TEST_F(ClaudeSessionScanTest, RecordedForksKeepTheirOwnPromptsTurnsErrorsAndTimes) {
    namespace fixtures = tarnwick::test::agentlogs;
    const QString scenario = QStringLiteral("claude-fork");
    const Json expected = fixtures::expected(scenario);
    ASSERT_FALSE(expected.at("hand_written").get<bool>());
    ASSERT_EQ(expected.at("conversations").size(), 4u);
    // Reading a fork alone leaves its parent's log off the disk, so the copied lines have to be
    // told from the fork's own by that one log. Reading it with the others must give the same
    // figures. Four conversations in two modes make eight scans, each in a new home.
    for (const bool alone : {false, true}) {
        for (const auto &[name, conversation] : expected.at("conversations").items()) {
            SCOPED_TRACE(name + (alone ? " alone" : " with the others"));
            TempHome scratch;
            options.projectsDir = scratch.file(QStringLiteral(".claude/projects"));
            cache = {};
            const std::string transcript = conversation.at("transcript");
            if (alone) {
                const QString relative = QString::fromStdString(transcript);
                scratch.write(QStringLiteral(".claude/") + relative, fixtures::bytes(scenario, relative));
            } else {
                fixtures::copyInto(scenario, QStringLiteral("projects"), options.projectsDir);
            }
            const auto result = scan();
            const std::string id = conversation.at("session_id");
            const auto record = std::find_if(result.records.begin(), result.records.end(),
                                             [&](const SessionImportItem &item) { return item.sessionId == id; });
            ASSERT_NE(record, result.records.end());
            EXPECT_EQ(record->firstPrompt, conversation.at("first_prompt").get<std::string>());
            EXPECT_EQ(record->planModeTurns, conversation.at("plan_mode_turns"));
            EXPECT_EQ(record->toolErrorCount, conversation.at("tool_errors"));
            ASSERT_TRUE(record->startedAt.has_value());
            // The manifest gives the time span of the run that made the session. A start before it
            // would mean the time was taken from a line copied from the parent.
            EXPECT_GE(*record->startedAt, conversation.at("began_at").get<std::string>());
            EXPECT_LE(*record->startedAt, conversation.at("ended_at").get<std::string>());
            const Json &totals = conversation.at("totals");
            EXPECT_EQ(record->inputTokens, totals.at("input_tokens"));
            EXPECT_EQ(record->outputTokens, totals.at("output_tokens"));
            EXPECT_EQ(record->cacheReadTokens, totals.at("cache_read_input_tokens"));
            EXPECT_EQ(record->cacheCreationTokens, totals.at("cache_creation_input_tokens"));
            EXPECT_EQ(record->executionTurns, totals.at("messages"));
            std::int64_t calls = 0;
            for (const Json &reply : conversation.at("replies"))
                for (const Json &block : reply.at("blocks"))
                    calls += block.get<std::string>().starts_with("tool_use:") ? 1 : 0;
            EXPECT_EQ(record->toolCallCount, calls);
        }
    }
}

// The session of the claude-tools scenario: its manifest's conversation and its transcript.
struct ToolsSession {
    // The members are initialised in the order they are declared and each one builds on those
    // above it, so this order must be kept.
    Json expected = tarnwick::test::agentlogs::expected(QStringLiteral("claude-tools"));
    Json conversation = expected.at("conversations").at("claude-tools");
    QString transcript = QString::fromStdString(conversation.at("transcript").get<std::string>());
    QByteArray whole = tarnwick::test::agentlogs::bytes(QStringLiteral("claude-tools"), transcript);

    // Where the first line of reply `index` begins in the transcript.
    qsizetype replyStart(int index) const {
        // Finds the first mention of the reply's id and steps back to the newline before it; on
        // the log's first line there is none, and -1 + 1 gives 0. The id must occur in the
        // transcript, because a -1 from indexOf would make lastIndexOf search from the end.
        const QByteArray id = QByteArray::fromStdString(conversation.at("replies").at(index).at("id"));
        return whole.lastIndexOf('\n', whole.indexOf(R"("id":")" + id + '"')) + 1;
    }
    // The record carries the session's totals, each reply once.
    void expectTotals(const SessionImportItem &record) const {
        const Json &totals = conversation.at("totals");
        EXPECT_EQ(record.inputTokens, totals.at("input_tokens"));
        EXPECT_EQ(record.outputTokens, totals.at("output_tokens"));
        EXPECT_EQ(record.cacheReadTokens, totals.at("cache_read_input_tokens"));
        EXPECT_EQ(record.executionTurns, totals.at("messages"));
    }
};

// A scan that comes while Claude Code is between the lines of a reply, and the next one after: still one reply.
TEST_F(ClaudeSessionScanTest, AScanBetweenTheLinesOfAReplyCountsItOnce) {
    const ToolsSession session;
    const QByteArray &whole = session.whole;
    // Up to and with the first line of the first reply.
    const qsizetype cut = whole.indexOf('\n', session.replyStart(0)) + 1;
    ASSERT_GT(cut, 0);
    // The manifest's path begins with projects/, which log() adds itself, so that prefix is cut
    // off.
    const QString path = log(session.transcript.mid(QStringLiteral("projects/").size()), whole.left(cut).toStdString());
    const auto first = scan();
    ASSERT_EQ(first.records.size(), 1u);
    // The rest is appended unchanged, so the two scans together see exactly the recorded
    // transcript. The later lines of the first reply repeat a reply that was already counted and
    // sent, and the state carried between the scans has to recognise it.
    append(path, whole.mid(cut).toStdString());
    const auto second = scan();
    ASSERT_EQ(second.records.size(), 1u);
    session.expectTotals(second.records[0]);
}

// A session an earlier release counted (each line of a reply as a reply) keeps its figure while its log stays as it
// was; once the log grows, it is read again from its start and its record carries the true total, not the inflated
// one with the new replies added.
TEST_F(ClaudeSessionScanTest, ASessionCountedByAnEarlierReleaseIsSentWithItsTrueTotalOnceItGrows) {
    const ToolsSession session;
    const Json &conversation = session.conversation;
    const QByteArray &whole = session.whole;
    // Up to and with the first reply's lines.
    const qsizetype cut = session.replyStart(1);
    ASSERT_GT(cut, 0);
    const QString path = log(session.transcript.mid(QStringLiteral("projects/").size()), whole.left(cut).toStdString());
    ASSERT_EQ(scan().records.size(), 1u);

    // What the earlier release kept of it: the first reply's two lines counted as two replies, and sent so.
    ClaudeFileState &state = cache.files.at(path);
    const Json &first = conversation.at("replies").at(0).at("usage");
    state.countingRules = 0;
    state.inputTokens += first.at("input_tokens").get<std::int64_t>();
    state.outputTokens += first.at("output_tokens").get<std::int64_t>();
    state.executionTurns += 1;
    state.recentReplies.clear();
    // The mark is raised with the inflated total so that nothing is due. Otherwise the next scan
    // would send the session because of the changed counts alone.
    state.lastUploadedTokens = state.totalTokens();
    // A copy, because the scan that follows moves the states out of the cache and back in.
    const ClaudeFileState kept = state;
    const std::int64_t inflated = kept.totalTokens();
    EXPECT_TRUE(scan().records.empty());
    EXPECT_EQ(cache.files.at(path), kept);

    append(path, whole.mid(cut).toStdString());
    const auto grown = scan();
    ASSERT_EQ(grown.records.size(), 1u);
    session.expectTotals(grown.records[0]);
    // Going on from the old state would give the inflated total plus the usage of all new replies,
    // which is at least the second reply's input more. Falling below that limit shows that the old
    // count was dropped and not added to.
    EXPECT_LT(grown.records[0].inputTokens + grown.records[0].outputTokens,
              inflated + conversation.at("replies").at(1).at("usage").at("input_tokens").get<std::int64_t>());
    // The reread state carries the current rules, so later growth can be read from where it ended
    // and not from the start again.
    EXPECT_EQ(cache.files.at(path).countingRules, ClaudeFileState::currentCountingRules);
}
