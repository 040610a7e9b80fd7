#include "usage/ScannerCacheFile.h"
#include "usage/ClaudeCacheJournal.h"
#include "usage/CodexScannerCache.h"
#include "usage/VibeScannerCache.h"

#include "FifoWatchdog.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <sys/stat.h>

using tarnwick::ClaudeCacheJournal;
using tarnwick::ClaudeFileState;
using tarnwick::ClaudeScannerCache;
using tarnwick::CodexFileState;
using tarnwick::CodexScannerCache;
using tarnwick::ScannerCacheFile;
using tarnwick::VibeFolderState;
using tarnwick::VibeScannerCache;
using tarnwick::test::TempHome;

namespace {

QByteArray bytesOf(const QString &file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

mode_t modeOf(const QString &path) {
    struct stat info = {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

void overwrite(const QString &file, const QByteArray &bytes) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// What a power cut can leave of a file renamed into place before its bytes reached the disk.
struct Remnant {
    const char *name;
    std::function<QByteArray(const QByteArray &)> of;
};
const Remnant remnants[] = {
    {"empty", [](const QByteArray &) { return QByteArray(); }},
    {"the first half", [](const QByteArray &b) { return b.left(b.size() / 2); }},
    {"all but the last byte", [](const QByteArray &b) { return b.chopped(1); }},
    {"zeros of the same size", [](const QByteArray &b) { return QByteArray(b.size(), '\0'); }},
    {"the first half, then zeros",
     [](const QByteArray &b) { return b.left(b.size() / 2) + QByteArray(b.size() - b.size() / 2, '\0'); }},
    {"zeros, then the second half",
     [](const QByteArray &b) { return QByteArray(b.size() / 2, '\0') + b.mid(b.size() / 2); }},
};

} // namespace

// A cache's write is atomic for readers and private to the user, though not flushed to the disk.
TEST(ScannerCacheFileTest, AWriteReplacesTheFileWholeAndPrivately) {
    TempHome home;
    const QString path = home.file(QStringLiteral("cache/Tarnwick/some-cache.json"));
    ASSERT_TRUE(ScannerCacheFile::write(path, "{\"a\":1}"));
    ASSERT_TRUE(ScannerCacheFile::write(path, "{\"a\":2}"));
    EXPECT_EQ(ScannerCacheFile::read(path), QByteArray("{\"a\":2}"));
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(modeOf(QFileInfo(path).path()), 0700u);
    EXPECT_EQ(QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::Hidden), QStringList{"some-cache.json"});
}

// Whatever a power cut leaves of a cache file, each scanner reads it as damaged and starts from the empty cache,
// so its logs are read again; for the Claude Code cache a journal beside it is not applied.
TEST(ScannerCacheFileTest, WhatAPowerCutLeavesOfACacheReadsAsDamaged) {
    TempHome home;
    const QString claudePath = home.file(QStringLiteral("cache/claude-scanner-cache.json"));
    ClaudeScannerCache claude;
    for (int i = 0; i < 20; ++i) {
        ClaudeFileState state;
        state.sessionId = "S" + std::to_string(i);
        state.parsedBytes = state.size = 100 + i;
        state.inputTokens = 7;
        claude.files.emplace(QStringLiteral("/logs/%1.jsonl").arg(i), state);
    }
    ASSERT_TRUE(ClaudeCacheJournal::save(claude, claudePath));
    claude.files.begin()->second.outputTokens = 3;
    ASSERT_TRUE(ClaudeCacheJournal::save(claude, claudePath));
    ASSERT_TRUE(QFile::exists(ClaudeCacheJournal::journalPath(claudePath)));
    ASSERT_EQ(ClaudeCacheJournal::read(claudePath).cache, claude);
    const QByteArray claudeBytes = bytesOf(claudePath);

    CodexScannerCache codex;
    codex.lastScanUnixMs = 3;
    for (int i = 0; i < 20; ++i)
        codex.files.emplace(QStringLiteral("/codex/%1.jsonl").arg(i), CodexFileState{});
    const QByteArray codexBytes = codex.encode();
    ASSERT_EQ(CodexScannerCache::load(codexBytes), codex);

    VibeScannerCache vibe;
    vibe.lastScanUnixMs = 4;
    for (int i = 0; i < 20; ++i)
        vibe.folders.emplace(QStringLiteral("/vibe/%1").arg(i), VibeFolderState{});
    const QByteArray vibeBytes = vibe.encode();
    ASSERT_EQ(VibeScannerCache::load(vibeBytes), vibe);

    for (const Remnant &remnant : remnants) {
        SCOPED_TRACE(remnant.name);
        overwrite(claudePath, remnant.of(claudeBytes));
        const ClaudeScannerCache::Loaded loaded = ClaudeCacheJournal::read(claudePath);
        EXPECT_EQ(loaded.cache, ClaudeScannerCache{});
        EXPECT_FALSE(loaded.cache.onDisk.known); // the next save writes the whole cache
        EXPECT_EQ(CodexScannerCache::load(remnant.of(codexBytes)), CodexScannerCache{});
        EXPECT_EQ(VibeScannerCache::load(remnant.of(vibeBytes)), VibeScannerCache{});
    }
}

// A cache is read on a worker that the scan waits for: anything but a regular file in its place (a FIFO among them,
// never waited on) reads as no cache, which the scanner builds again from the logs.
TEST(ScannerCacheFileTest, WhatIsNotARegularFileReadsAsNoCache) {
    TempHome home;
    const QString fifo = home.file(QStringLiteral("cache/fifo-cache.json"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(fifo).path()));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = home.mkdir(QStringLiteral("cache/folder-cache.json"));
    tarnwick::test::FifoWatchdog watchdog({fifo});
    for (const QString &path : {fifo, folder, home.file(QStringLiteral("cache/missing-cache.json"))}) {
        EXPECT_EQ(ScannerCacheFile::read(path), std::nullopt) << path.toStdString();
    }
    EXPECT_TRUE(watchdog.finish()) << "the FIFO was opened as a file";
}
