/*
 * Checks the version store of crew members against real files under a temporary home. A test hands
 * bytes, a member name, a kind and a time to save, then reads the result back through versions and
 * from disk. The times are offsets from one fixed start, so the expected file names can be written
 * out to the millisecond. TEST_F builds the fixture anew for each test, so no versions carry over,
 * but the saves within one test build on each other and their order matters.
 */
#include "crew/engine/CrewHistory.h"

#include "TempHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <sys/stat.h>

using tarnwick::CrewHistory;
using tarnwick::test::TempHome;
using Kind = CrewHistory::Kind;

namespace {

// UTC keeps the expected names the same in any time zone, and the 250 milliseconds show up in
// them: this moment becomes 20261219T153000.250Z.
const QDateTime start = QDateTime(QDate(2026, 12, 19), QTime(15, 30, 0, 250), Qt::UTC);

// Keeps the order of the list, so comparing the result checks the order of the versions as well as
// their names.
QStringList ids(const QList<CrewHistory::Version> &versions) {
    QStringList result;
    for (const CrewHistory::Version &version : versions) {
        result.append(version.id);
    }
    return result;
}

// A file that can't be opened gives empty bytes, which fail a comparison with the non-empty
// contents expected here.
QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class CrewHistoryFiles : public ::testing::Test {
protected:
    // Must stay above history, whose initializer calls home.file: members are built in the order
    // they are declared.
    TempHome home;
    CrewHistory history{home.file(QStringLiteral("Crew/History"))};
};

} // namespace

TEST_F(CrewHistoryFiles, StoresOnlyChangedBytes) {
    EXPECT_TRUE(history.versions(QStringLiteral("wren"), Kind::charter).isEmpty());
    EXPECT_TRUE(history.save("one", QStringLiteral("wren"), Kind::charter, start));
    // The same bytes as the newest version store nothing, even a minute later, and save reports
    // that with false.
    EXPECT_FALSE(history.save("one", QStringLiteral("wren"), Kind::charter, start.addSecs(60)));
    EXPECT_TRUE(history.save("two", QStringLiteral("wren"), Kind::charter, start.addSecs(120)));

    const QList<CrewHistory::Version> versions = history.versions(QStringLiteral("wren"), Kind::charter);
    ASSERT_EQ(versions.size(), 2);
    EXPECT_EQ(versions[0].id, QStringLiteral("20261219T153000.250Z"));
    EXPECT_EQ(versions[0].date, start);
    // The path is built from the history folder, the encoded member name, the kind, and the id
    // with .md added.
    EXPECT_EQ(versions[0].url, home.file(QStringLiteral("Crew/History/wren/charter/20261219T153000.250Z.md")));
    EXPECT_EQ(readFile(versions[0].url), "one");
    EXPECT_EQ(versions[1].id, QStringLiteral("20261219T153200.250Z"));
    EXPECT_EQ(readFile(versions[1].url), "two");
    // The kinds are kept apart.
    EXPECT_TRUE(history.versions(QStringLiteral("wren"), Kind::notebook).isEmpty());
    // These bytes are already stored as a charter, but a save compares only within its own kind,
    // so this counts as new.
    EXPECT_TRUE(history.save("one", QStringLiteral("wren"), Kind::notebook, start));
    EXPECT_EQ(history.versions(QStringLiteral("wren"), Kind::notebook).size(), 1);
    // Going back to older bytes is a change too.
    EXPECT_TRUE(history.save("one", QStringLiteral("wren"), Kind::charter, start.addSecs(180)));
    EXPECT_EQ(history.versions(QStringLiteral("wren"), Kind::charter).size(), 3);
}

TEST_F(CrewHistoryFiles, KeepsNamesRisingWithinAMillisecondAndWhenTheClockGoesBack) {
    EXPECT_TRUE(history.save("one", QStringLiteral("wren"), Kind::notebook, start));
    // The same millisecond again: the stamp is taken, so the name gets an "a" after the Z and
    // sorts after the first.
    EXPECT_TRUE(history.save("two", QStringLiteral("wren"), Kind::notebook, start));
    // An hour earlier would give a 14:30 stamp that sorts before the others. The name is built on
    // the newest one instead, with one more "a", so the newest version stays last.
    EXPECT_TRUE(history.save("three", QStringLiteral("wren"), Kind::notebook, start.addSecs(-3600)));
    // No suffix is needed here: 250 and 251 differ in the last digit, so .251Z sorts after
    // .250Zaa.
    EXPECT_TRUE(history.save("four", QStringLiteral("wren"), Kind::notebook, start.addMSecs(1)));
    const QList<CrewHistory::Version> versions = history.versions(QStringLiteral("wren"), Kind::notebook);
    EXPECT_EQ(ids(versions),
              (QStringList{QStringLiteral("20261219T153000.250Z"), QStringLiteral("20261219T153000.250Za"),
                           QStringLiteral("20261219T153000.250Zaa"), QStringLiteral("20261219T153000.251Z")}));
    ASSERT_EQ(versions.size(), 4);
    // The date comes from the stamp without its suffix. Version "three" therefore reports 15:30,
    // not the 14:30 its save was given.
    EXPECT_EQ(versions[1].date, start);
    EXPECT_EQ(versions[2].date, start);
    EXPECT_EQ(readFile(versions[1].url), "two");
    EXPECT_EQ(readFile(versions[2].url), "three");
}

TEST_F(CrewHistoryFiles, KeepsFiftyVersions) {
    const QString agent = QStringLiteral("wren");
    // Each number differs from the one before, so no save is skipped as unchanged, and the
    // one-second steps give fifty plain stamps.
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(history.save(QByteArray::number(i), agent, Kind::charter, start.addSecs(i)));
    }
    const QStringList fifty = ids(history.versions(agent, Kind::charter));
    ASSERT_EQ(fifty.size(), 50);

    // The fifty-first version pushes out the oldest: fifty[0] goes and fifty[1] becomes the first.
    EXPECT_TRUE(history.save("50", agent, Kind::charter, start.addSecs(50)));
    const QStringList afterFirst = ids(history.versions(agent, Kind::charter));
    EXPECT_EQ(afterFirst.size(), 50);
    EXPECT_EQ(afterFirst.first(), fifty[1]);

    EXPECT_TRUE(history.save("51", agent, Kind::charter, start.addSecs(51)));
    const QList<CrewHistory::Version> afterSecond = history.versions(agent, Kind::charter);
    EXPECT_EQ(afterSecond.size(), 50);
    EXPECT_EQ(afterSecond.first().id, fifty[2]);
    // Contents 0 to 51 have been saved by now. With 0 and 1 dropped, 2 to 51 are the fifty that
    // remain.
    EXPECT_EQ(readFile(afterSecond.first().url), "2");
    EXPECT_EQ(readFile(afterSecond.last().url), "51");
    // Counts the files on disk too, so old versions must be deleted and not just left out of the
    // list.
    EXPECT_EQ(QDir(*history.folder(agent, Kind::charter)).entryList(QDir::Files).size(), 50);
}

TEST_F(CrewHistoryFiles, EncodesMemberNames) {
    // Letters, marks, digits, "-" and "_" stay as they are; other characters become their UTF-8
    // bytes as % and two upper-case hex digits. The slash and the dot must be encoded so that a
    // name stays one folder below the history. The percent sign is encoded so that two names can't
    // meet in one folder: "a/b" gives a%2Fb, while a member really called "a%2Fb" gives a%252Fb.
    const struct {
        QString agent;
        QString folder;
    } cases[] = {
        {QStringLiteral("security-reviewer"), QStringLiteral("security-reviewer")},
        {QStringLiteral("release_reviewer2"), QStringLiteral("release_reviewer2")},
        {QStringLiteral("two words"), QStringLiteral("two%20words")},
        {QStringLiteral("a/b"), QStringLiteral("a%2Fb")},
        {QStringLiteral(".."), QStringLiteral("%2E%2E")},
        {QStringLiteral("50%"), QStringLiteral("50%25")},
        {QStringLiteral("Zoë-Ünal"), QStringLiteral("Zoë-Ünal")},         // letters stay
        {QStringLiteral("e\u0301"), QStringLiteral("e\u0301")},           // a combining mark stays
        {QStringLiteral("\u0663x"), QStringLiteral("\u0663x")},           // another script's digit stays
        {QStringLiteral("a\U0001F600"), QStringLiteral("a%F0%9F%98%80")}, // an emoji is a symbol
        {QStringLiteral("a~b.c"), QStringLiteral("a%7Eb%2Ec")},
    };
    for (const auto &item : cases) {
        EXPECT_EQ(CrewHistory::encodedName(item.agent), item.folder) << item.agent.toStdString();
        EXPECT_EQ(history.folder(item.agent, Kind::notebook),
                  history.directory + u'/' + item.folder + QStringLiteral("/notebook"));
    }
    // An empty name has no folder of its own, and a lone surrogate has no UTF-8 form, so both give
    // no value.
    EXPECT_EQ(CrewHistory::encodedName(QString()), std::nullopt);
    EXPECT_EQ(CrewHistory::encodedName(QString(QChar(0xD800))), std::nullopt);

    EXPECT_TRUE(history.save("x", QStringLiteral("two words"), Kind::charter, start));
    EXPECT_TRUE(home.exists(QStringLiteral("Crew/History/two%20words/charter/20261219T153000.250Z.md")));
    EXPECT_TRUE(history.save("x", QStringLiteral("a/b"), Kind::charter, start));
    EXPECT_TRUE(home.exists(QStringLiteral("Crew/History/a%2Fb/charter/20261219T153000.250Z.md")));
    EXPECT_EQ(history.versions(QStringLiteral("a/b"), Kind::charter).size(), 1);

    // Without an encoded name, save returns false and versions returns an empty list. The folder
    // listing below shows that no folder was made for it.
    EXPECT_FALSE(history.save("x", QString(), Kind::charter, start));
    EXPECT_TRUE(history.versions(QString(), Kind::charter).isEmpty());
    EXPECT_EQ(QDir(history.directory).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("a%2Fb"), QStringLiteral("two%20words")}));
}

TEST_F(CrewHistoryFiles, SkipsFilesThatAreNotVersions) {
    const QString folder = QStringLiteral("Crew/History/wren/charter/");
    home.write(folder + QStringLiteral("20261219T153000.250Z.md"), "kept");
    home.write(folder + QStringLiteral(".20261219T153000.300Z.md"), "hidden, not a stamp");
    const char *others[] = {
        "notes.md",
        ".md",
        "20261219T153000.250Z.txt",
        "20261219T153000.250Z",
        "20261219T153000Z.md",     // a digest stamp, without milliseconds
        "20261319T153000.250Z.md", // month 13
        "20261219T243000.250Z.md", // hour 24
        "20261219 153000.250Z.md", // no T
        "2026121T153000.250Z0.md", // a digit moved
        "20261219T153000.250z.md", // lower-case z
        "\u0662\u0660\u0662\u0666"
        "1219T153000.250Z.md", // other digits
    };
    for (const char *name : others) {
        home.write(folder + QString::fromUtf8(name), "not a version");
    }
    // The name is a valid stamp and later than the kept one, so a folder counted as a version
    // would become the newest.
    home.mkdir(folder + QStringLiteral("20261219T160000.000Z.md"));
    const QList<CrewHistory::Version> versions = history.versions(QStringLiteral("wren"), Kind::charter);
    EXPECT_EQ(ids(versions), (QStringList{QStringLiteral("20261219T153000.250Z")}));
    // The newest version is what a save compares with.
    EXPECT_FALSE(history.save("kept", QStringLiteral("wren"), Kind::charter, start.addSecs(1)));
}

TEST_F(CrewHistoryFiles, StoresNothingWhenTheFolderCannotBeWritten) {
    // A file where the member's folder would go.
    home.write(QStringLiteral("Crew/History/wren"), "in the way");
    // The charter folder can't be made below a plain file. The save reports this with false and
    // doesn't throw.
    EXPECT_FALSE(history.save("one", QStringLiteral("wren"), Kind::charter, start));
    EXPECT_TRUE(history.versions(QStringLiteral("wren"), Kind::charter).isEmpty());
    EXPECT_EQ(home.read(QStringLiteral("Crew/History/wren")), "in the way");

    // A file where the history itself would go.
    home.write(QStringLiteral("Other/History"), "in the way");
    const CrewHistory blocked{home.file(QStringLiteral("Other/History"))};
    EXPECT_FALSE(blocked.save("one", QStringLiteral("bram"), Kind::notebook, start));

    // A folder where the new version would go: the version before stays the newest.
    EXPECT_TRUE(history.save("one", QStringLiteral("bram"), Kind::notebook, start));
    home.mkdir(QStringLiteral("Crew/History/bram/notebook/20261219T153001.250Z.md"));
    // One second after start gives exactly the name the folder holds, so the write fails. The
    // folder isn't listed as a version either.
    EXPECT_FALSE(history.save("two", QStringLiteral("bram"), Kind::notebook, start.addSecs(1)));
    const QList<CrewHistory::Version> versions = history.versions(QStringLiteral("bram"), Kind::notebook);
    ASSERT_EQ(versions.size(), 1);
    EXPECT_EQ(readFile(versions[0].url), "one");
}

TEST_F(CrewHistoryFiles, CountsAnUnreadableNewestVersionAsDifferent) {
    EXPECT_TRUE(history.save("one", QStringLiteral("wren"), Kind::charter, start));
    const QString newest = history.versions(QStringLiteral("wren"), Kind::charter).last().url;
    // A FIFO is not a file the history reads: it must not hold the save either.
    QFile::remove(newest);
    // Opening a FIFO for reading waits until a writer comes, so a save that opened it would hang
    // here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(newest).constData(), 0600), 0);
    // The bytes equal those the FIFO replaced, so a stored version shows that the newest one
    // counted as different without being read.
    EXPECT_TRUE(history.save("one", QStringLiteral("wren"), Kind::charter, start.addSecs(1)));
    // The FIFO still counts as a version by its name, next to the one just saved.
    EXPECT_EQ(history.versions(QStringLiteral("wren"), Kind::charter).size(), 2);
}
