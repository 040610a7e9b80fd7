#include "crew/engine/CrewHandoff.h"

#include "FifoWatchdog.h"
#include "RunTask.h"
#include "ScopedEnvironment.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTimeZone>

#include <nlohmann/json.hpp>

#include <sys/stat.h>

using tarnwick::CrewFinding;
using tarnwick::CrewHandoff;
using tarnwick::CrewHandoffs;
using tarnwick::CrewProjectPlaces;
using tarnwick::test::FifoWatchdog;
using tarnwick::test::ScopedEnvironment;
using tarnwick::test::TempHome;
using tarnwick::test::waitUntil;
using Kind = CrewHandoff::Problem::Kind;

namespace {

CrewFinding finding(const char *place, const char *summary) {
    return {CrewFinding::Status::open, QStringLiteral("2025-03-01"), QStringLiteral("shop"), QString::fromUtf8(place),
            QString::fromUtf8(summary)};
}

QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::optional<Kind> problemOf(const std::function<void()> &call) {
    try {
        call();
    } catch (const CrewHandoff::Problem &problem) {
        return problem.kind();
    }
    return std::nullopt;
}

QStringList handoffFiles(const QString &support) {
    return QDir(support + QStringLiteral("/Handoffs")).entryList(QDir::Files | QDir::Hidden);
}

} // namespace

TEST(CrewHandoffBrief, ReadsAsAgreed) {
    EXPECT_EQ(CrewHandoff::brief(finding("src/a.c:12", "token written to the log"), QStringLiteral("Wren")),
              QStringLiteral(
                  "Wren, a code reviewer, raised this in shop on 2025-03-01, and I agreed it should be fixed:\n\n"
                  "\"token written to the log\"\n\nWhere: src/a.c:12\n\nFirst check that it is still true in the code "
                  "as it is now. If it is, fix it with the smallest change that does it, add or update a test if the "
                  "project has them, and tell me what you changed. If it is not true any more, tell me and change "
                  "nothing. Wren will look again on the next review and mark it fixed."));
    const QString missing = CrewHandoff::brief(finding("-", "(security) no rate limit"), QStringLiteral("Bram"));
    EXPECT_TRUE(missing.contains(QStringLiteral("\n\"No rate limit\"\n"))) << missing.toStdString();
    EXPECT_TRUE(missing.contains(QStringLiteral("Where: nothing in particular (it is about something missing)\n")));
}

TEST(CrewHandoffOpen, RunsTheScriptInTheTerminal) {
    const TempHome home;
    const QString support = home.file(QStringLiteral("support"));
    const QString folder = home.mkdir(QStringLiteral("it's my shop"));
    const QString seen = home.file(QStringLiteral("seen"));
    const QString claude = home.write(
        QStringLiteral("bin/claude"),
        "#!/bin/sh\n[ \"$1\" = -- ] || exit 7\nshift\n{ printf '%s\\n' \"$#\" \"$PWD\"; printf '%s' \"$1\"; } > '" +
            seen.toUtf8() + ".tmp' && mv '" + seen.toUtf8() + ".tmp' '" + seen.toUtf8() + "'\n",
        0755);
    // The fake terminal runs the script as a terminal's -e would.
    const QString terminal =
        home.write(QStringLiteral("bin/fake-terminal"), "#!/bin/sh\n[ \"$1\" = -e ] || exit 9\nexec \"$2\"\n", 0755);
    const ScopedEnvironment chosen("TERMINAL", terminal.toUtf8());
    const CrewFinding item = finding("src/a.c:1", "a 'quoted' finding with $HOME and \"marks\"");
    // A member whose name begins with "-" makes a brief that does too: still the prompt, never an option.
    CrewHandoff::open(item, QStringLiteral("-Wren"), folder, claude, support);
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(seen); }, std::chrono::seconds(60)));
    const QByteArray expected = "1\n" + QDir(folder).canonicalPath().toUtf8() + "\n" +
                                CrewHandoff::brief(item, QStringLiteral("-Wren")).toUtf8();
    EXPECT_EQ(readFile(seen), expected);
    EXPECT_TRUE(waitUntil([&] { return handoffFiles(support).isEmpty(); }, std::chrono::seconds(60)));
}

TEST(CrewHandoffOpen, WritesPrivateFilesWithTheirNames) {
    const TempHome home;
    const QString support = home.file(QStringLiteral("support"));
    // A terminal that does nothing, so the files stay to be looked at.
    const QString terminal = home.write(QStringLiteral("bin/idle-terminal"), "#!/bin/sh\nexit 0\n", 0755);
    const ScopedEnvironment chosen("TERMINAL", terminal.toUtf8());
    CrewHandoff::open(finding("-", "x"), QStringLiteral("Wren"), home.path(), QStringLiteral("/usr/bin/claude"),
                      support);
    const QStringList files = handoffFiles(support);
    ASSERT_EQ(files.size(), 2);
    for (const QString &name : files) {
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(support + QStringLiteral("/Handoffs/") + name).constData(), &info), 0);
        const bool script = name.endsWith(QLatin1String(".command"));
        EXPECT_EQ(int(info.st_mode & 0777), script ? 0700 : 0600) << name.toStdString();
        EXPECT_EQ(name.section(u'.', 0, 0).size(), 36);
        EXPECT_EQ(name.section(u'.', 0, 0), name.section(u'.', 0, 0).toUpper());
    }
    const QString briefFile = support + QStringLiteral("/Handoffs/") + files.filter(QStringLiteral(".txt")).first();
    EXPECT_EQ(CrewHandoff::script(QStringLiteral("/a/it's"), briefFile, QStringLiteral("/bin/claude")),
              QStringLiteral("#!/bin/sh\ncd -- '/a/it'\\''s' || exit 1\nbrief=\"$(cat -- '") + briefFile +
                  QStringLiteral("')\"\nrm -f -- '") + briefFile +
                  QStringLiteral("' \"$0\"\nclear\nexec '/bin/claude' -- \"$brief\""));
}

TEST(CrewHandoffOpen, ReportsProblemsWithTheirTexts) {
    const TempHome home;
    const QString support = home.file(QStringLiteral("support"));
    const CrewFinding item = finding("-", "x");
    EXPECT_EQ(problemOf([&] { CrewHandoff::open(item, QStringLiteral("W"), std::nullopt, std::nullopt, support); }),
              Kind::noClaude);
    EXPECT_EQ(
        problemOf([&] { CrewHandoff::open(item, QStringLiteral("W"), std::nullopt, QStringLiteral("/c"), support); }),
        Kind::noFolder);
    EXPECT_FALSE(QFile::exists(support));

    const ScopedEnvironment noTerminal("TERMINAL", std::nullopt);
    const ScopedEnvironment emptyPath("PATH", QByteArray(home.mkdir(QStringLiteral("empty-bin")).toUtf8()));
    EXPECT_EQ(
        problemOf([&] { CrewHandoff::open(item, QStringLiteral("W"), home.path(), QStringLiteral("/c"), support); }),
        Kind::couldNotOpen);
    EXPECT_TRUE(handoffFiles(support).isEmpty());

    EXPECT_EQ(CrewHandoff::Problem(Kind::noFolder, QStringLiteral("shop")).text(),
              QStringLiteral("Tarnwick can’t find the shop folder on this computer. Copy the brief and paste it into "
                             "Claude Code there."));
    EXPECT_EQ(CrewHandoff::Problem(Kind::noClaude).text(),
              QStringLiteral("Claude Code wasn’t found on this computer."));
    EXPECT_EQ(CrewHandoff::Problem(Kind::couldNotOpen).text(),
              QStringLiteral("The terminal didn’t open. Copy the brief and paste it into Claude Code."));
}

TEST(CrewHandoffRecords, ReplaceEntries) {
    const TempHome home;
    const CrewHandoffs handoffs{home.file(QStringLiteral("support/handoffs.json"))};
    const QDateTime first = QDateTime::fromSecsSinceEpoch(978307200 + 100, Qt::UTC);
    handoffs.mark(QStringLiteral("a | b | c | d"), first);
    EXPECT_EQ(nlohmann::json::parse(readFile(handoffs.url).toStdString()), (nlohmann::json{{"a | b | c | d", 100.0}}));
    const QDateTime later = first.addMSecs(1500);
    handoffs.mark(QStringLiteral("a | b | c | d"), later);
    handoffs.mark(QStringLiteral("e"), first);
    EXPECT_EQ(handoffs.all().size(), 2);
    EXPECT_EQ(handoffs.all().value(QStringLiteral("a | b | c | d")), later);

    home.write(QStringLiteral("support/handoffs.json"), "not json");
    EXPECT_TRUE(handoffs.all().isEmpty());
    handoffs.mark(QStringLiteral("e"), first);
    EXPECT_EQ(handoffs.all().size(), 1);

    const CrewProjectPlaces places{home.file(QStringLiteral("support/project-places.json"))};
    places.set(QStringLiteral("/src/shop"), QStringLiteral("shop"));
    places.set(QStringLiteral("/src/shop-2"), QStringLiteral("shop"));
    places.set(QStringLiteral("/src/other"), QStringLiteral("other"));
    EXPECT_EQ(nlohmann::json::parse(readFile(places.url).toStdString()),
              (nlohmann::json{{"shop", "/src/shop-2"}, {"other", "/src/other"}}));

    // A folder where the file should be: the write fails quietly.
    const CrewProjectPlaces blocked{home.mkdir(QStringLiteral("blocked.json"))};
    blocked.set(QStringLiteral("/x"), QStringLiteral("x"));
    EXPECT_TRUE(blocked.all().isEmpty());
}

TEST(CrewHandoffRecords, ReadBackEveryCharacterOfTheirNames) {
    // A leading U+FEFF is part of a finding line or a project name (QString::fromStdString would drop it).
    const TempHome home;
    const QString line = QStringLiteral("\uFEFFa | b | c | d");
    const QDateTime at = QDateTime::fromSecsSinceEpoch(978307200 + 100, Qt::UTC);
    const CrewHandoffs handoffs{home.file(QStringLiteral("support/handoffs.json"))};
    handoffs.mark(line, at);
    EXPECT_EQ(handoffs.all(), (QHash<QString, QDateTime>{{line, at}}));
    const CrewProjectPlaces places{home.file(QStringLiteral("support/project-places.json"))};
    places.set(QStringLiteral("/src/\uFEFFshop"), QStringLiteral("\uFEFFshop"));
    EXPECT_EQ(places.all(),
              (QHash<QString, QString>{{QStringLiteral("\uFEFFshop"), QStringLiteral("/src/\uFEFFshop")}}));
}

TEST(CrewHandoffRecords, NeverOpenWhatIsNotARegularFileNorWriteOverWhatTheyCouldNotRead) {
    const TempHome home;
    const CrewHandoffs handoffs{home.file(QStringLiteral("support/handoffs.json"))};
    const CrewProjectPlaces places{home.file(QStringLiteral("support/project-places.json"))};
    home.mkdir(QStringLiteral("support"));
    for (const QString &path : {handoffs.url, places.url}) {
        ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    }
    const QDateTime at = QDateTime::fromSecsSinceEpoch(978307200 + 100, Qt::UTC);
    {
        // What a member's tasks read as they open, on the main thread.
        FifoWatchdog watchdog({handoffs.url, places.url});
        EXPECT_TRUE(handoffs.all().isEmpty());
        EXPECT_TRUE(places.all().isEmpty());
        handoffs.mark(QStringLiteral("a | b | c | d"), at);
        places.set(QStringLiteral("/src/shop"), QStringLiteral("shop"));
        EXPECT_TRUE(watchdog.finish()) << "a record was opened as a file";
    }
    for (const QString &path : {handoffs.url, places.url}) {
        struct stat info {};
        ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0);
        EXPECT_TRUE(S_ISFIFO(info.st_mode));
    }

    // Larger than they read: left as it is rather than replaced by one entry.
    const QByteArray large = "{\"shop\": \"/src/shop\"}" + QByteArray(16 * 1024 * 1024, ' ');
    const CrewProjectPlaces big{home.write(QStringLiteral("big/project-places.json"), large)};
    EXPECT_TRUE(big.all().isEmpty());
    big.set(QStringLiteral("/src/other"), QStringLiteral("other"));
    EXPECT_EQ(readFile(big.url), large);
}
