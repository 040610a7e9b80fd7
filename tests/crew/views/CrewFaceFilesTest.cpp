#include "FifoWatchdog.h"
#include "QtMessageGuard.h"

#include "community/CommunityCatalog.h"
#include "crew/views/CrewFaceFiles.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <vector>

#include <sys/stat.h>

using tarnwick::CrewFaceFiles;

namespace {

// A community table that records every id it is asked for.
struct FakeTable {
    QHash<QString, QString> urls;
    mutable QStringList asked;
    CrewFaceFiles::CommunityLookup lookup() const {
        return [this](const QString &id) {
            asked.append(id);
            return urls.value(id);
        };
    }
};

void writeJpeg(const QString &path, QSize size, const QColor &colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(path, "JPEG"));
}

void writeBytes(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

} // namespace

TEST(CrewFaceFilesTest, TheAppsLookupReadsTheCommunityLibrarysVerifiedFaces) {
    tarnwick::CommunityFaces &faces = tarnwick::CommunityFaces::shared();
    const QHash<QString, QString> before = faces.paths();
    EXPECT_TRUE(CrewFaceFiles::imageFile(QStringLiteral("community-abc")).isEmpty());
    faces.replace({{QStringLiteral("abc"), QStringLiteral("/faces/abc.jpg")}});
    EXPECT_EQ(CrewFaceFiles::imageFile(QStringLiteral("community-abc")), QStringLiteral("/faces/abc.jpg"));
    EXPECT_TRUE(CrewFaceFiles::imageFile(QStringLiteral("community-abd")).isEmpty());
    faces.replace(before);
}

TEST(CrewFaceFilesTest, CommunityFacesComeFromTheTableAloneAndOnlyForAgentIds) {
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    // A built-in portrait of the same name must never be found for a community face.
    writeJpeg(data.filePath(QStringLiteral("crew-community-abc.jpg")), {8, 8}, Qt::red);
    writeJpeg(data.filePath(QStringLiteral("crew-abc.jpg")), {8, 8}, Qt::red);

    FakeTable table;
    const QString tooLong(41, u'a');
    for (const QString &key : {QString(), tooLong, QStringLiteral("Wren"), QStringLiteral("a--b"),
                               QStringLiteral("abc-"), QStringLiteral("abc")}) {
        table.urls.insert(key, QStringLiteral("/faces/") + key + QStringLiteral(".jpg"));
    }
    table.urls.remove(QStringLiteral("abc"));

    struct Case {
        QString face;
        QString expected;
        bool asks;
    };
    const std::vector<Case> cases{
        {QStringLiteral("community-"), {}, false},
        {QStringLiteral("community-") + tooLong, {}, false},
        {QStringLiteral("community-Wren"), {}, false},
        {QStringLiteral("community-a--b"), {}, false},
        {QStringLiteral("community-abc-"), {}, false},
        {QStringLiteral("community-abc"), {}, true}, // well-formed, not in the table: no file, no resource
        {QStringLiteral("community-") + QString(40, u'a'), {}, true},
    };
    for (const Case &c : cases) {
        table.asked.clear();
        EXPECT_EQ(CrewFaceFiles::imageFile(c.face, table.lookup(), data.path()), c.expected) << c.face.toStdString();
        EXPECT_EQ(!table.asked.isEmpty(), c.asks) << c.face.toStdString();
    }

    table.urls.insert(QStringLiteral("abc"), QStringLiteral("/faces/abc.jpg"));
    EXPECT_EQ(CrewFaceFiles::imageFile(QStringLiteral("community-abc"), table.lookup(), data.path()),
              QStringLiteral("/faces/abc.jpg"));
    // Without a catalog every community face falls back to the initial.
    EXPECT_TRUE(CrewFaceFiles::imageFile(QStringLiteral("community-abc")).isEmpty());
}

TEST(CrewFaceFilesTest, BuiltInNamesAreLowerCaseAsciiLettersWithAPortrait) {
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    for (const QString &name : {QStringLiteral("tom"), QStringLiteral("Tom"), QStringLiteral("old-tom"),
                                QStringLiteral("tom2"), QStringLiteral("élodie")}) {
        writeJpeg(data.filePath(QStringLiteral("crew-") + name + QStringLiteral(".jpg")), {8, 8}, Qt::blue);
    }
    const FakeTable table;
    EXPECT_EQ(CrewFaceFiles::imageFile(QStringLiteral("tom"), table.lookup(), data.path()),
              data.filePath(QStringLiteral("crew-tom.jpg")));
    for (const QString &name : {QStringLiteral("Tom"), QStringLiteral("old-tom"), QStringLiteral("tom2"),
                                QStringLiteral("élodie"), QString(), QStringLiteral("wren")}) {
        EXPECT_TRUE(CrewFaceFiles::imageFile(name, table.lookup(), data.path()).isEmpty()) << name.toStdString();
    }
    EXPECT_TRUE(table.asked.isEmpty());
}

TEST(CrewFaceFilesTest, ThumbnailsAreDecodedOncePerFileAndSizeAtThatSize) {
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    const QString path = data.filePath(QStringLiteral("crew-wren.jpg"));
    writeJpeg(path, {400, 200}, Qt::red);

    const int decodesBefore = CrewFaceFiles::decodes();
    const int cachedBefore = CrewFaceFiles::cachedCount();
    const QImage small = CrewFaceFiles::thumbnailOfFile(path, 88);
    ASSERT_FALSE(small.isNull());
    EXPECT_EQ(small.size(), QSize(88, 44)); // the longer side at the pixel size, the aspect kept
    const QImage large = CrewFaceFiles::thumbnailOfFile(path, 61);
    EXPECT_EQ(large.width(), 61);
    EXPECT_EQ(CrewFaceFiles::cachedCount(), cachedBefore + 2);
    EXPECT_EQ(CrewFaceFiles::decodes(), decodesBefore + 2);

    // Asked again after the file changed: the first picture, without decoding.
    writeJpeg(path, {400, 200}, Qt::blue);
    const QImage again = CrewFaceFiles::thumbnailOfFile(path, 88);
    EXPECT_EQ(CrewFaceFiles::decodes(), decodesBefore + 2);
    EXPECT_EQ(again, small);
    EXPECT_EQ(CrewFaceFiles::cached(CrewFaceFiles::cacheKey(path, 88)), small);
    EXPECT_EQ(CrewFaceFiles::cacheKey(path, 88), path + QStringLiteral("@88"));
}

TEST(CrewFaceFilesTest, AnUndecodableFileGivesNoneEachTimeAndIsNotKept) {
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    const QString path = data.filePath(QStringLiteral("crew-bad.jpg"));
    writeBytes(path, QByteArray("\xFF\xD8\xFF not a picture"));
    const int cachedBefore = CrewFaceFiles::cachedCount();
    // The JPEG reader says what it could not read.
    const tarnwick::test::ScopedQtMessageAllowance complaint(QStringLiteral("marker"));
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(CrewFaceFiles::thumbnailOfFile(path, 44).isNull());
        EXPECT_EQ(CrewFaceFiles::cachedCount(), cachedBefore);
    }
    // A folder where the file should be decodes nothing either.
    ASSERT_TRUE(QDir(data.path()).mkdir(QStringLiteral("crew-folder.jpg")));
    EXPECT_TRUE(CrewFaceFiles::thumbnailOfFile(data.filePath(QStringLiteral("crew-folder.jpg")), 44).isNull());
    // Nor does a FIFO, and the thread drawing the faces never waits on it.
    const QString fifo = data.filePath(QStringLiteral("crew-fifo.jpg"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    {
        tarnwick::test::FifoWatchdog watchdog({fifo});
        EXPECT_TRUE(CrewFaceFiles::thumbnailOfFile(fifo, 44).isNull());
        EXPECT_TRUE(watchdog.finish()) << "the FIFO was opened as a file";
    }
    EXPECT_EQ(CrewFaceFiles::cachedCount(), cachedBefore);

    writeJpeg(path, {50, 50}, Qt::green);
    const QImage good = CrewFaceFiles::thumbnailOfFile(path, 44);
    ASSERT_FALSE(good.isNull());
    EXPECT_EQ(good.size(), QSize(44, 44));
    EXPECT_EQ(CrewFaceFiles::cachedCount(), cachedBefore + 1);
}

TEST(CrewFaceFilesTest, PixelSizesRoundHalvesAwayFromZero) {
    EXPECT_EQ(CrewFaceFiles::pixelsFor(44, 2), 88);
    EXPECT_EQ(CrewFaceFiles::pixelsFor(30.25, 2), 61);
    EXPECT_EQ(CrewFaceFiles::pixelsFor(30, 1), 30);
    EXPECT_EQ(CrewFaceFiles::pixelsFor(0, 2), 0);
}

TEST(CrewFaceFilesTest, TheInitialIsTheFirstCharacterUpperCased) {
    EXPECT_EQ(CrewFaceFiles::initial(QString()), QString());
    EXPECT_EQ(CrewFaceFiles::initial(QStringLiteral("élodie")), QStringLiteral("É"));
    // A decomposed e and its accent are one character.
    EXPECT_EQ(CrewFaceFiles::initial(QStringLiteral("e\u0301lodie")), QStringLiteral("E\u0301"));
    EXPECT_EQ(CrewFaceFiles::initial(QStringLiteral("wren")), QStringLiteral("W"));
}
