#include "platform/RegularFile.h"

#include "TempHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

using tarnwick::platform::RegularFile;
using tarnwick::test::TempHome;
using State = RegularFile::State;

namespace {

void write(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

} // namespace

TEST(RegularFile, ReadsFromTheOffsetWithinTheBound) {
    TempHome home;
    const QString path = home.file(QStringLiteral("log.jsonl"));
    write(path, "0123456789");
    const struct {
        const char *name;
        std::int64_t offset;
        std::int64_t maxSize;
        State state;
        QByteArray bytes;
    } cases[] = {
        {"whole", 0, 100, State::readable, "0123456789"},
        {"from an offset", 4, 100, State::readable, "456789"},
        {"at the end", 10, 100, State::readable, ""},
        {"past the end", 25, 100, State::readable, ""},
        {"exactly the bound", 0, 10, State::readable, "0123456789"},
        {"over the bound", 0, 9, State::unreadable, ""},
        {"a negative offset", -1, 100, State::unreadable, ""},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        const RegularFile::Result result = RegularFile::read(path, test.offset, test.maxSize);
        EXPECT_EQ(result.state, test.state);
        EXPECT_EQ(result.bytes, test.bytes);
        EXPECT_EQ(RegularFile::bytes(path, test.offset, test.maxSize).has_value(), test.state == State::readable);
    }
    EXPECT_EQ(RegularFile::read(path, 0, 9).errorNumber, EFBIG);
}

TEST(RegularFile, TellsWhatStandsInAFilesPlaceWithoutBlocking) {
    TempHome home;
    const QString fifo = home.file(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString linkToFifo = home.file(QStringLiteral("link"));
    ASSERT_EQ(::symlink(QFile::encodeName(fifo).constData(), QFile::encodeName(linkToFifo).constData()), 0);
    const QString folder = home.file(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = home.file(QStringLiteral("file"));
    write(file, "x");

    const struct {
        const char *name;
        QString path;
        State state;
    } cases[] = {
        {"a FIFO", fifo, State::notAFile},
        {"a link to a FIFO", linkToFifo, State::notAFile},
        {"a folder", folder, State::notAFile},
        {"nothing", home.file(QStringLiteral("absent")), State::missing},
        {"below a file", file + QStringLiteral("/below"), State::missing},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(RegularFile::read(test.path).state, test.state);
        EXPECT_EQ(RegularFile::readPart(test.path, 0, 10).state, test.state);
        EXPECT_FALSE(RegularFile::bytes(test.path));
    }
}

TEST(RegularFile, ReadsAPartAndTellsTheFilesSize) {
    TempHome home;
    const QString path = home.file(QStringLiteral("log.jsonl"));
    write(path, "0123456789");
    const struct {
        const char *name;
        std::int64_t offset;
        std::int64_t length;
        State state;
        QByteArray bytes;
    } cases[] = {
        {"the head", 0, 4, State::readable, "0123"},
        {"a middle part", 3, 4, State::readable, "3456"},
        {"more than is left", 7, 100, State::readable, "789"},
        {"nothing asked: only the size", 0, 0, State::readable, ""},
        {"at the end", 10, 5, State::readable, ""},
        {"past the end", 25, 5, State::readable, ""},
        {"a negative offset", -1, 5, State::unreadable, ""},
        {"a negative length", 0, -1, State::unreadable, ""},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        const RegularFile::Result result = RegularFile::readPart(path, test.offset, test.length);
        EXPECT_EQ(result.state, test.state);
        EXPECT_EQ(result.bytes, test.bytes);
        if (test.state == State::readable) {
            EXPECT_EQ(result.size, 10);
        }
    }
}
