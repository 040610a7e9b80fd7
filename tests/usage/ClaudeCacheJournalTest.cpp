#include "usage/ClaudeCacheJournal.h"
#include "usage/ClaudeCacheJson.h"

#include "TempHome.h"
#include "UsageTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <string>

using tarnwick::ClaudeCacheJournal;
using tarnwick::ClaudeCacheJson;
using tarnwick::ClaudeFileState;
using tarnwick::ClaudeScannerCache;
using tarnwick::ToolCallRecord;
using tarnwick::test::TempHome;

namespace {

ClaudeFileState stateOf(const std::string &session, std::int64_t parsed, int toolCalls = 3) {
    ClaudeFileState state;
    state.mtimeUnixMs = 1748772000000 + parsed;
    state.size = parsed;
    state.parsedBytes = parsed;
    state.sessionId = session;
    state.inputTokens = parsed / 10;
    state.outputTokens = 1;
    state.toolCallCount = toolCalls;
    for (int i = 0; i < toolCalls; ++i)
        state.toolCalls.push_back(
            ToolCallRecord{"Edit", false, "/src/file" + std::to_string(i) + ".cpp", std::nullopt});
    return state;
}

class ClaudeCacheJournalTest : public ::testing::Test {
protected:
    TempHome home;
    const QString path = home.file(QStringLiteral("cache/claude-scanner-cache.json"));
    const QString journal = ClaudeCacheJournal::journalPath(path);

    // A cache of `count` logs, saved whole.
    ClaudeScannerCache saved(int count) {
        ClaudeScannerCache cache;
        for (int i = 0; i < count; ++i)
            cache.files.emplace(QStringLiteral("/logs/%1.jsonl").arg(i), stateOf("S" + std::to_string(i), 1000 + i));
        cache.worktreeProjects = ClaudeScannerCache::WorktreeProjects{{QStringLiteral("wt"), QStringLiteral("-main")}};
        cache.lastScanUnixMs = 5;
        EXPECT_TRUE(ClaudeCacheJournal::save(cache, path));
        return cache;
    }
    qint64 sizeOf(const QString &file) const { return QFile::exists(file) ? QFileInfo(file).size() : -1; }
    QByteArray bytesOf(const QString &file) const {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

} // namespace

// The first save writes the whole cache; a save without changes writes nothing; changes go to the journal as one
// line per save, and a read gives back the cache as it was saved last. A small cache and one large enough to have
// what the files hold worked out beside its encoding, and one encoded on several threads.
TEST_F(ClaudeCacheJournalTest, SavesWriteWhatChangedAndReadsGiveBackTheLastSave) {
    for (const int count : {20, 40, 100}) {
        SCOPED_TRACE(count);
        QFile::remove(path);
        QFile::remove(journal);
        ClaudeScannerCache cache = saved(count);
        const QByteArray whole = bytesOf(path);
        EXPECT_EQ(whole.toStdString(), ClaudeScannerCache(cache).encode().toStdString());
        EXPECT_FALSE(QFile::exists(journal));
        cache.lastScanUnixMs = 6; // the time alone is no change
        EXPECT_TRUE(ClaudeCacheJournal::save(cache, path));
        EXPECT_FALSE(QFile::exists(journal));

        const QString changed = QStringLiteral("/logs/3.jsonl");
        cache.files[changed] = stateOf("S3", 5000);
        cache.files.erase(QStringLiteral("/logs/4.jsonl"));
        cache.files.emplace(QStringLiteral("/logs/new.jsonl"), stateOf("N", 10));
        cache.lastScanUnixMs = 7;
        EXPECT_TRUE(ClaudeCacheJournal::save(cache, path));
        const qint64 first = sizeOf(journal);
        EXPECT_GT(first, 0);
        EXPECT_LT(first, whole.size() / 5);
        cache.files[changed].lastUploadedTokens = 501; // what was sent counts as a change
        cache.worktreeProjects->emplace(QStringLiteral("wt2"), QStringLiteral("-other"));
        EXPECT_TRUE(ClaudeCacheJournal::save(cache, path));
        EXPECT_GT(sizeOf(journal), first);
        EXPECT_EQ(bytesOf(path), whole);

        const ClaudeScannerCache::Loaded loaded = ClaudeCacheJournal::read(path);
        EXPECT_FALSE(loaded.writeBack);
        EXPECT_EQ(loaded.cache, cache);
        EXPECT_EQ(loaded.cache.lastScanUnixMs, 7);
        EXPECT_TRUE(loaded.cache.onDisk.known);

        // What was read is what the files hold: saving it writes nothing.
        ClaudeScannerCache again = loaded.cache;
        const qint64 before = sizeOf(journal);
        EXPECT_TRUE(ClaudeCacheJournal::save(again, path));
        EXPECT_EQ(sizeOf(journal), before);
    }
}

// Whatever befell the journal, a read gives a cache some save wrote, and the next save writes the whole cache
// and starts the journal over.
TEST_F(ClaudeCacheJournalTest, ADamagedOrStrayJournalGivesAnEarlierSave) {
    struct Case {
        const char *name;
        std::function<void(const QString &journal, const QString &path)> damage;
        bool keepsFirstChange; // the first journalled save survives
    };
    const auto appendBytes = [](const QString &file, const QByteArray &bytes) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(bytes);
    };
    const Case cases[] = {
        {"a torn last line", [&](const QString &j, const QString &) { appendBytes(j, R"({"version":2,"lastSc)"); },
         true},
        {"a line that is not an entry", [&](const QString &j, const QString &) { appendBytes(j, "[1,2]\n"); }, true},
        {"zeros in place of a line",
         [&](const QString &j, const QString &) { appendBytes(j, QByteArray(40, '\0') + '\n'); }, true},
        {"a journal of another cache file",
         [&](const QString &, const QString &p) {
             QByteArray bytes = [&] {
                 QFile f(p);
                 return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
             }();
             bytes.replace("\"lastScanUnixMs\":5", "\"lastScanUnixMs\":4");
             QFile f(p);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
             f.write(bytes);
         },
         false},
        {"a first line that names no cache file",
         [&](const QString &j, const QString &) {
             QByteArray bytes = [&] {
                 QFile f(j);
                 return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
             }();
             bytes.replace("follows", "follower");
             QFile f(j);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
             f.write(bytes);
         },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path);
        QFile::remove(journal);
        ClaudeScannerCache cache = saved(4);
        const ClaudeFileState original = cache.files.at(QStringLiteral("/logs/1.jsonl"));
        cache.files[QStringLiteral("/logs/1.jsonl")] = stateOf("S1", 7000);
        ASSERT_TRUE(ClaudeCacheJournal::save(cache, path));
        ASSERT_NO_FATAL_FAILURE(c.damage(journal, path));

        ClaudeScannerCache loaded = ClaudeCacheJournal::read(path).cache;
        EXPECT_EQ(loaded.files.at(QStringLiteral("/logs/1.jsonl")),
                  c.keepsFirstChange ? stateOf("S1", 7000) : original);
        EXPECT_EQ(loaded.files.size(), 4u);
        EXPECT_FALSE(loaded.onDisk.known);

        EXPECT_TRUE(ClaudeCacheJournal::save(loaded, path));
        EXPECT_FALSE(QFile::exists(journal));
        EXPECT_EQ(ClaudeCacheJournal::read(path).cache, loaded);
    }
}

// A journal that has grown to the size of the whole cache (at least the minimum) is folded into a new whole cache.
TEST_F(ClaudeCacheJournalTest, AGrownJournalIsFoldedIntoTheWholeCache) {
    ClaudeScannerCache cache = saved(2);
    const QString log = QStringLiteral("/logs/0.jsonl");
    qint64 largest = 0;
    int compactions = 0;
    for (int i = 1; i <= 800; ++i) {
        cache.files[log] = stateOf("S0-" + std::to_string(i), 1000 + i, 40); // read anew: written whole
        ASSERT_TRUE(ClaudeCacheJournal::save(cache, path));
        const qint64 size = sizeOf(journal);
        if (size < 0)
            ++compactions;
        largest = std::max(largest, size);
    }
    EXPECT_GE(compactions, 1);
    EXPECT_LE(largest, ClaudeCacheJournal::minimumJournalLimit);
    EXPECT_EQ(ClaudeCacheJournal::read(path).cache, cache);
}

// A file of the former form (the whole cache, no journal) is read as it is; a damaged one gives an empty cache
// and a stray journal is not applied to it.
TEST_F(ClaudeCacheJournalTest, AFormerOrDamagedCacheFile) {
    ClaudeScannerCache cache;
    cache.files.emplace(QStringLiteral("/logs/a.jsonl"), stateOf("A", 100));
    cache.lastScanUnixMs = 9;
    home.write(QStringLiteral("cache/claude-scanner-cache.json"), cache.encode());
    ClaudeScannerCache::Loaded loaded = ClaudeCacheJournal::read(path);
    EXPECT_EQ(loaded.cache, cache);
    EXPECT_TRUE(loaded.cache.onDisk.known);
    EXPECT_TRUE(ClaudeCacheJournal::save(loaded.cache, path));
    EXPECT_FALSE(QFile::exists(journal)); // nothing changed

    home.write(QStringLiteral("cache/claude-scanner-cache.json"), R"({"version":2,"files":)");
    loaded = ClaudeCacheJournal::read(path);
    EXPECT_EQ(loaded.cache, ClaudeScannerCache{});
    EXPECT_FALSE(loaded.cache.onDisk.known);
    EXPECT_FALSE(loaded.writeBack);

    // An older layout starts afresh, keeps its worktree map and is written back.
    home.write(QStringLiteral("cache/claude-scanner-cache.json"),
               R"({"lastScanUnixMs":1,"files":{},"worktreeProjects":{"wt":"-main"}})");
    loaded = ClaudeCacheJournal::read(path);
    EXPECT_TRUE(loaded.writeBack);
    ASSERT_TRUE(loaded.cache.worktreeProjects);
    EXPECT_EQ(loaded.cache.worktreeProjects->at(QStringLiteral("wt")), QStringLiteral("-main"));
    EXPECT_FALSE(ClaudeCacheJournal::read(home.file(QStringLiteral("missing.json"))).cache.onDisk.known);
}

// A whole-cache file and a journal that earlier releases wrote, their tool calls as objects, are read and kept as
// they are: nothing is read again from the logs and nothing is written until something changes; a line of the
// present form then follows the former ones.
TEST_F(ClaudeCacheJournalTest, FilesOfTheFormerFormAreCarriedOver) {
    ClaudeScannerCache cache = saved(4);
    cache.files[QStringLiteral("/logs/1.jsonl")] = stateOf("S1", 7000);       // journalled as what it added
    cache.files.emplace(QStringLiteral("/logs/new.jsonl"), stateOf("N", 10)); // journalled whole
    cache.files[QStringLiteral("/logs/new.jsonl")].toolCalls[1] = ToolCallRecord{"Grep", true, {}, "T"};
    ASSERT_TRUE(ClaudeCacheJournal::save(cache, path));

    // Both files rewritten in the former form, the journal's first line naming the rewritten cache file.
    nlohmann::json whole = nlohmann::json::parse(bytesOf(path).toStdString());
    ASSERT_TRUE(whole["files"]["/logs/0.jsonl"]["toolCalls"][0].is_array());
    tarnwick::test::toFormerToolCalls(whole);
    const std::string former = whole.dump();
    home.write(QStringLiteral("cache/claude-scanner-cache.json"), QByteArray::fromStdString(former));
    const QList<QByteArray> lines = bytesOf(journal).split('\n');
    ASSERT_EQ(lines.size(), 3); // the first line, one entry, and nothing after the last line feed
    nlohmann::json entry = nlohmann::json::parse(lines[1].toStdString());
    ASSERT_TRUE(entry.contains("changes") && entry.contains("files"));
    tarnwick::test::toFormerToolCalls(entry);
    ASSERT_TRUE(entry["changes"]["/logs/1.jsonl"]["state"]["toolCalls"][0].is_object());
    const nlohmann::json header = {
        {"follows",
         QStringLiteral("%1").arg(ClaudeCacheJournal::digest(former), 16, 16, QLatin1Char('0')).toStdString()},
        {"version", 2}};
    home.write(QStringLiteral("cache/claude-scanner-cache.json.journal"),
               QByteArray::fromStdString(header.dump() + "\n" + entry.dump() + "\n"));
    const QByteArray formerJournal = bytesOf(journal);

    ClaudeScannerCache::Loaded loaded = ClaudeCacheJournal::read(path);
    EXPECT_FALSE(loaded.writeBack);
    EXPECT_EQ(loaded.cache, cache);
    EXPECT_TRUE(loaded.cache.onDisk.known);
    EXPECT_TRUE(ClaudeCacheJournal::save(loaded.cache, path));
    EXPECT_EQ(bytesOf(path).toStdString(), former);
    EXPECT_EQ(bytesOf(journal), formerJournal);

    loaded.cache.files[QStringLiteral("/logs/2.jsonl")] = stateOf("S2", 9000);
    ASSERT_TRUE(ClaudeCacheJournal::save(loaded.cache, path));
    EXPECT_EQ(bytesOf(path).toStdString(), former);
    EXPECT_TRUE(bytesOf(journal).startsWith(formerJournal));
    EXPECT_GT(sizeOf(journal), formerJournal.size());
    EXPECT_EQ(ClaudeCacheJournal::read(path).cache, loaded.cache);
}

// Tool calls written as lists make a first save of many logs far smaller than the same cache with each call an
// object of its member names.
TEST_F(ClaudeCacheJournalTest, AFirstSaveIsSmallerThanTheFormerForm) {
    ClaudeScannerCache cache;
    for (int log = 0; log < 6; ++log) {
        ClaudeFileState state = stateOf("S" + std::to_string(log), 100000 + log, 0);
        for (int i = 0; i < int(ClaudeFileState::maxToolCalls); ++i) {
            const std::string when = "2025-07-06T05:07:" + std::to_string(10 + i % 50) + ".815Z";
            if (i % 3 == 0)
                state.toolCalls.push_back(ToolCallRecord{"Bash", i % 7 == 0, std::nullopt, when});
            else
                state.toolCalls.push_back(
                    ToolCallRecord{"Read", false, "/src/file" + std::to_string(i) + ".cpp", when});
        }
        state.toolCallCount = std::int64_t(state.toolCalls.size());
        cache.files.emplace(QStringLiteral("/logs/%1.jsonl").arg(log), std::move(state));
    }
    ASSERT_TRUE(ClaudeCacheJournal::save(cache, path));
    const qint64 size = sizeOf(path);

    nlohmann::json former = nlohmann::json::parse(bytesOf(path).toStdString());
    tarnwick::test::toFormerToolCalls(former);
    const std::string formerBytes = former.dump();
    EXPECT_LT(size, qint64(formerBytes.size()) * 6 / 10) << size << " bytes against " << formerBytes.size();
    EXPECT_EQ(ClaudeScannerCache::decode(QByteArray::fromStdString(formerBytes)), cache);
    EXPECT_EQ(ClaudeCacheJournal::read(path).cache, cache);
}

// A save that cannot write the whole cache (a folder in its place) says so and keeps trying whole.
TEST_F(ClaudeCacheJournalTest, ASaveThatCannotWriteSaysSo) {
    home.mkdir(QStringLiteral("cache/claude-scanner-cache.json"));
    ClaudeScannerCache cache;
    cache.files.emplace(QStringLiteral("/logs/a.jsonl"), stateOf("A", 100));
    EXPECT_FALSE(ClaudeCacheJournal::save(cache, path));
    EXPECT_FALSE(cache.onDisk.known);
    EXPECT_FALSE(ClaudeCacheJournal::save(cache, path));
    EXPECT_FALSE(QFile::exists(journal));
}

// A state that grew is journalled as what it added (its newest tool calls, the one before them, its new paths),
// and one whose older parts changed too is journalled whole; either way a read gives back what was saved.
TEST_F(ClaudeCacheJournalTest, AChangeIsWrittenAsWhatItAdded) {
    ClaudeScannerCache cache;
    const QString log = QStringLiteral("/logs/big.jsonl");
    ClaudeFileState state = stateOf("S", 100000, int(ClaudeFileState::maxToolCalls));
    state.toolCallCount = 2000;
    for (int i = 0; i < 300; ++i)
        state.filesModified.insert("/src/module" + std::to_string(i) + "/file.cpp");
    cache.files.emplace(log, state);
    ASSERT_TRUE(ClaudeCacheJournal::save(cache, path));
    const qint64 whole = sizeOf(path);

    const auto grow = [](ClaudeFileState &s, int calls) {
        s.parsedBytes += 1000;
        s.size += 1000;
        s.mtimeUnixMs += 1;
        s.inputTokens += 10;
        s.toolCalls.back().isError = true; // a failed result for the call before
        for (int i = 0; i < calls; ++i) {
            s.toolCalls.push_back(
                ToolCallRecord{"Write", false, "/src/new" + std::to_string(i), "2025-07-01T00:00:00Z"});
            s.toolCalls.erase(s.toolCalls.begin());
            ++s.toolCallCount;
        }
        s.filesModified.insert("/src/new0");
    };
    ClaudeFileState &live = cache.files.at(log);
    grow(live, 3);
    ASSERT_TRUE(ClaudeCacheJournal::save(cache, path));
    const qint64 small = sizeOf(journal);
    EXPECT_GT(small, 0);
    EXPECT_LT(small, 2500) << "of a whole cache of " << whole;
    EXPECT_EQ(ClaudeCacheJournal::read(path).cache, cache);

    grow(live, 0); // no new call: only the last one is written again
    ASSERT_TRUE(ClaudeCacheJournal::save(cache, path));
    EXPECT_LT(sizeOf(journal) - small, 2000);
    EXPECT_EQ(ClaudeCacheJournal::read(path).cache, cache);

    // An older call that changed as well: the state goes whole.
    const qint64 before = sizeOf(journal);
    grow(live, 1);
    live.toolCalls[10].isError = true;
    ASSERT_TRUE(ClaudeCacheJournal::save(cache, path));
    EXPECT_GT(sizeOf(journal) - before, 10000);
    EXPECT_EQ(ClaudeCacheJournal::read(path).cache, cache);

    // Read again from its start (a new session id): whole, and only what it holds now.
    live = stateOf("T", 50, 2);
    ASSERT_TRUE(ClaudeCacheJournal::save(cache, path));
    const ClaudeScannerCache loaded = ClaudeCacheJournal::read(path).cache;
    EXPECT_EQ(loaded, cache);
    EXPECT_TRUE(loaded.onDisk.known);
}

// The digest of bytes given in parts is the digest of the whole, wherever the parts are cut.
TEST(ClaudeCacheDigest, PartsGiveTheDigestOfTheWhole) {
    const std::string text = "{\"files\":{\"/a.jsonl\":{\"size\":12}}}0123456789";
    for (std::size_t size = 0; size <= text.size(); ++size) {
        const std::string_view whole(text.data(), size);
        for (std::size_t first = 0; first <= size; ++first) {
            for (std::size_t second = first; second <= size; second += 3) {
                ClaudeCacheJournal::Digest digest;
                digest.add(whole.substr(0, first));
                digest.add(whole.substr(first, second - first));
                digest.add(whole.substr(second));
                ASSERT_EQ(digest.value(), ClaudeCacheJournal::digest(whole)) << size << " " << first << " " << second;
            }
        }
    }
    EXPECT_NE(ClaudeCacheJournal::digest("ab"), ClaudeCacheJournal::digest("ba"));
}

// The whole cache handed over in parts: the same bytes on any number of threads, for an empty cache too, and a
// sink that fails stops the encoding and is passed on.
TEST(ClaudeCacheJsonParts, AnyNumberOfThreadsGivesTheSameBytes) {
    for (const int count : {0, 1, 7, 300}) {
        ClaudeScannerCache cache;
        for (int i = 0; i < count; ++i)
            cache.files.emplace(QStringLiteral("/logs/%1.jsonl").arg(i),
                                stateOf("S" + std::to_string(i), 1000 + i, i % 9));
        if (count % 2 == 1)
            cache.worktreeProjects = ClaudeScannerCache::WorktreeProjects{{QStringLiteral("wt"), QStringLiteral("-m")}};
        const std::string whole = ClaudeCacheJson::encode(cache);
        for (const int threads : {1, 2, 3, 16}) {
            SCOPED_TRACE(testing::Message() << count << " logs, " << threads << " threads");
            std::string joined;
            std::size_t parts = 0;
            ClaudeCacheJson::encode(
                cache,
                [&](std::string_view part) {
                    joined.append(part);
                    ++parts;
                },
                threads);
            EXPECT_EQ(joined, whole);
            EXPECT_GE(parts, count >= 300 ? 3u : 2u);
        }
    }

    ClaudeScannerCache cache;
    for (int i = 0; i < 300; ++i)
        cache.files.emplace(QStringLiteral("/logs/%1.jsonl").arg(i), stateOf("S", 1000 + i));
    for (const int threads : {1, 8}) {
        int parts = 0;
        EXPECT_THROW(ClaudeCacheJson::encode(
                         cache,
                         [&](std::string_view) {
                             if (++parts == 3)
                                 throw std::runtime_error("disk full");
                         },
                         threads),
                     std::runtime_error);
        EXPECT_EQ(parts, 3);
    }
}
