#include "disk/DiskScanner.h"

#include "platform/Paths.h"
#include "worktrees/FolderSize.h"

#include "QtPrinters.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <optional>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

using tarnwick::DiskAccess;
using tarnwick::DiskItem;
using tarnwick::DiskScanner;
using tarnwick::FolderSize;
using tarnwick::test::TempHome;

namespace {

const QDateTime base = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);

const QString uuidA = QStringLiteral("1b4e28ba-2fa1-11d2-883f-0016d3cca427");
const QString uuidB = QStringLiteral("6fa459ea-ee8a-3ca4-894e-db77e160355e");

// Sets the entry's own modification date (a link's, not its target's).
void setDate(const QString &path, const QDateTime &date) {
    const timespec stamp{time_t(date.toSecsSinceEpoch()), 0};
    const timespec times[2] = {stamp, stamp};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0)
        << path.toStdString();
}

// The date of `folder` and everything up to two levels inside it.
void setTreeDate(const QString &folder, const QDateTime &date) {
    for (const QString &name : DiskScanner::contents(folder)) {
        const QString entry = folder + QLatin1Char('/') + name;
        for (const QString &inner : DiskScanner::contents(entry)) {
            setDate(entry + QLatin1Char('/') + inner, date);
        }
        setDate(entry, date);
    }
    setDate(folder, date);
}

void symlink(const QString &target, const QString &link) {
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
}

QByteArray titleLine(const QByteArray &title) {
    return R"({"type":"custom-title","customTitle":")" + title + "\",\"sessionId\":\"x\"}\n";
}

QByteArray plist(const QString &workspace) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\"><dict><key>LastAccessedDate</key><date>2024-01-01T00:00:00Z</date>"
           "<key>WorkspacePath</key><string>" +
           workspace.toUtf8() + "</string></dict></plist>\n";
}

struct Scratch {
    TempHome home;
    QString root = home.mkdir(QStringLiteral("claude-0"));
    QString claude = home.mkdir(QStringLiteral(".claude"));

    Scratch() { ::chmod(QFile::encodeName(root).constData(), 0700); }
    QString log(const QString &project, const QString &session, const QByteArray &text) const {
        return home.write(QStringLiteral(".claude/projects/") + project + QLatin1Char('/') + session +
                              QStringLiteral(".jsonl"),
                          text);
    }
    QList<DiskItem> items(const QDateTime &now) const { return DiskScanner::scratchItems(root, claude, now); }
};

} // namespace

TEST(DiskScannerScratch, OneItemPerSessionFolderAndOneUnknownForAProjectWithout) {
    Scratch s;
    s.home.mkdir(QStringLiteral("claude-0/P/") + uuidB);
    s.home.mkdir(QStringLiteral("claude-0/P/") + uuidA);
    s.home.write(QStringLiteral("claude-0/P/notes.txt"), "x");
    s.home.mkdir(QStringLiteral("claude-0/P/not-a-uuid"));
    s.home.write(QStringLiteral("claude-0/Q/a.txt"), "x");
    s.home.write(QStringLiteral("claude-0/loose-file"), "x");
    symlink(s.home.file(QStringLiteral("claude-0/P")), s.home.file(QStringLiteral("claude-0/R")));
    setTreeDate(s.root + QStringLiteral("/P"), base);
    setTreeDate(s.root + QStringLiteral("/Q"), base);

    const QList<DiskItem> items = s.items(base.addDays(2));
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].path, s.root + QStringLiteral("/P/") + uuidA);
    EXPECT_EQ(items[1].path, s.root + QStringLiteral("/P/") + uuidB);
    for (const DiskItem &item : items.first(2)) {
        EXPECT_EQ(item.kind, DiskItem::Kind::scratch);
        EXPECT_EQ(item.title, QStringLiteral("Untitled session")) << "no log";
        EXPECT_EQ(item.detail, std::nullopt);
        EXPECT_EQ(item.state, DiskItem::State::clearable());
        EXPECT_EQ(item.lastUsed, base);
        EXPECT_EQ(item.bytes, std::nullopt);
    }
    EXPECT_EQ(items[2].path, s.root + QStringLiteral("/Q"));
    EXPECT_EQ(items[2].title, QStringLiteral("Q"));
    EXPECT_EQ(items[2].state, DiskItem::State::kept(QStringLiteral("Unknown")));
    EXPECT_EQ(items[2].lastUsed, base);
}

TEST(DiskScannerScratch, AnUpperCaseSessionFindsItsLogForTitleDetailAndDate) {
    Scratch s;
    const QString session = s.home.mkdir(QStringLiteral("claude-0/P/") + uuidA.toUpper());
    setTreeDate(session, base);
    const QString log = s.log(QStringLiteral("-home-u-code-app"), uuidA,
                              R"({"cwd":"/home/u/code/app/.claude/worktrees/fix","type":"user"})"
                              "\n" +
                                  titleLine("Fix the \\\"build\\\" \\u00e9"));
    setDate(log, base.addSecs(100));

    const QList<DiskItem> items = s.items(base.addSecs(100 + 86'399));
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].title, QStringLiteral("Fix the \"build\" \u00e9"));
    EXPECT_EQ(items[0].detail, QStringLiteral("app"));
    EXPECT_EQ(items[0].lastUsed, base.addSecs(100)) << "the log is newer than the folder";
    EXPECT_EQ(items[0].state, DiskItem::State::kept(QStringLiteral("In use")));
}

TEST(DiskScannerScratch, UsedADayOrMoreAgoIsClearable) {
    struct Case {
        qint64 age;
        DiskItem::State state;
    };
    for (const Case &c :
         {Case{86'399, DiskItem::State::kept(QStringLiteral("In use"))}, Case{86'400, DiskItem::State::clearable()},
          Case{-5, DiskItem::State::kept(QStringLiteral("In use"))}}) {
        Scratch s;
        s.home.write(QStringLiteral("claude-0/P/") + uuidA + QStringLiteral("/tmp/deep/file"), "x");
        setTreeDate(s.root + QStringLiteral("/P/") + uuidA, base);
        // Deeper than two levels does not count.
        setDate(s.root + QStringLiteral("/P/") + uuidA + QStringLiteral("/tmp/deep/file"), base.addDays(5));
        const QList<DiskItem> items = s.items(base.addSecs(c.age));
        ASSERT_EQ(items.size(), 1);
        EXPECT_EQ(items[0].state, c.state) << c.age;
    }
}

TEST(DiskScannerScratch, OnlyASafeRootIsListed) {
    struct Case {
        const char *name;
        std::function<void(Scratch &)> spoil;
    };
    const Case cases[] = {
        {"AsMade", [](Scratch &) {}},
        {"ALink",
         [](Scratch &s) {
             const QString real = s.home.file(QStringLiteral("real"));
             ASSERT_TRUE(QDir().rename(s.root, real));
             symlink(real, s.root);
         }},
        {"AnotherUsers", [](Scratch &s) { ASSERT_EQ(::lchown(QFile::encodeName(s.root).constData(), 4242, 4242), 0); }},
        {"GroupWritable", [](Scratch &s) { ::chmod(QFile::encodeName(s.root).constData(), 0770); }},
        {"OthersWritable", [](Scratch &s) { ::chmod(QFile::encodeName(s.root).constData(), 01757); }},
        {"AFile",
         [](Scratch &s) {
             ASSERT_TRUE(QDir(s.root).removeRecursively());
             s.home.write(QStringLiteral("claude-0"), "x");
         }},
    };
    for (const Case &c : cases) {
        Scratch s;
        s.home.mkdir(QStringLiteral("claude-0/P/") + uuidA);
        c.spoil(s);
        const bool safe = std::string(c.name) == "AsMade";
        EXPECT_EQ(DiskScanner::isSafeScratchRoot(s.root), safe) << c.name;
        EXPECT_EQ(s.items(base).size(), safe ? 1 : 0) << c.name;
    }
}

TEST(DiskScannerScratch, TitlesComeFromTheLogsEndThenItsStart) {
    TempHome home;
    const QByteArray filler = QByteArray(200, 'f') + "\n";
    struct Case {
        const char *name;
        QByteArray log;
        std::optional<QString> title;
    };
    QByteArray large = titleLine("Early") + QByteArray(10 * 1024 * 1024, 'x') + "\n";
    QByteArray shadowed = titleLine("Start") + QByteArray(100'000, 'x') + "\n" + titleLine("") + titleLine("");
    const Case cases[] = {
        {"LaterOfTwoInTheEnd",
         titleLine("Old") + QByteArray(100'000, 'x') + "\n" + titleLine("One") + filler + titleLine("Two") + filler,
         QStringLiteral("Two")},
        {"OnlyInTheStartOfALargeLog", large, QStringLiteral("Early")},
        {"EmptyTitle", titleLine(""), std::nullopt},
        {"EmptyAtTheEndFallsBackToTheStart", shadowed, QStringLiteral("Start")},
        {"OtherKeyOrder",
         R"({"customTitle":"No","type":"custom-title"})"
         "\n",
         std::nullopt},
        {"SpacesBreakThePattern",
         R"({"type": "custom-title", "customTitle": "No"})"
         "\n",
         std::nullopt},
        {"NoTitle", filler, std::nullopt},
    };
    for (const Case &c : cases) {
        const QString log = home.write(QStringLiteral("logs/") + QString::fromUtf8(c.name) + ".jsonl", c.log);
        EXPECT_EQ(DiskScanner::sessionTitle(log), c.title) << c.name;
    }
    EXPECT_EQ(DiskScanner::sessionTitle(home.file(QStringLiteral("missing.jsonl"))), std::nullopt);
}

TEST(DiskScannerScratch, TheSessionIndexKeysLowerCaseIdsOfJsonlFiles) {
    TempHome home;
    home.write(QStringLiteral("projects/a/ABC.jsonl"), "");
    home.write(QStringLiteral("projects/a/def.JSONL"), "");
    home.write(QStringLiteral("projects/a/ghi.jsonl.bak"), "");
    home.write(QStringLiteral("projects/b/abc.jsonl"), "");
    home.write(QStringLiteral("projects/file.jsonl"), "");
    const QHash<QString, QString> index = DiskScanner::sessionFiles(home.file(QStringLiteral("projects")));
    EXPECT_EQ(index.keys(), QStringList({QStringLiteral("abc")}));
    EXPECT_EQ(index.value(QStringLiteral("abc")), home.file(QStringLiteral("projects/b/abc.jsonl")))
        << "the later folder wins";
}

TEST(DiskScannerPlaces, StandardPlacesOfTheUser) {
    const DiskScanner::Places places = DiskScanner::Places::standard();
    const QString home = tarnwick::platform::Paths::home();
    EXPECT_EQ(places.scratch, QStringLiteral("/tmp/claude-") + QString::number(::getuid()));
    EXPECT_EQ(places.stores, DiskScanner::versionStores(home));
    EXPECT_EQ(places.npx, home + QStringLiteral("/.npm/_npx"));
    EXPECT_EQ(places.simctl, std::nullopt);
    ASSERT_EQ(places.stores.size(), 2);
    EXPECT_EQ(places.stores[0].folder, home + QStringLiteral("/.local/share/claude/versions"));
    EXPECT_EQ(places.stores[0].label, QStringLiteral("Command line"));
    EXPECT_EQ(places.stores[1].folder, tarnwick::platform::Paths::configHome() + QStringLiteral("/Claude/claude-code"));
    EXPECT_EQ(places.stores[1].label, QStringLiteral("Desktop app"));
    EXPECT_EQ(places.stores[1].current, std::nullopt);
}

TEST(DiskScannerPlaces, TheLauncherLinkMakesItsEntryTheCurrentOne) {
    TempHome home;
    EXPECT_EQ(DiskScanner::versionStores(home.path()).value(0).current, home.file(QStringLiteral(".local/bin/claude")))
        << "no launcher: its own path";
    const QString entry = home.write(QStringLiteral(".local/share/claude/versions/2.1.3"), "binary");
    home.mkdir(QStringLiteral(".local/bin"));
    symlink(QStringLiteral("../share/claude/versions/2.1.3"), home.file(QStringLiteral(".local/bin/claude")));
    EXPECT_EQ(DiskScanner::versionStores(home.path()).value(0).current, entry);
}

TEST(DiskScannerVersions, VersionNamesAndTheirOrder) {
    for (const char *name : {"2.0.14", "10.3", "1.2.0", "\xd9\xa1.\xd9\xa2"}) {
        EXPECT_TRUE(DiskScanner::isVersionName(QString::fromUtf8(name))) << name;
    }
    for (const char *name : {"2", "2.0.14-beta", "2..1", ".5", "5.", "latest", "", "2.0 "}) {
        EXPECT_FALSE(DiskScanner::isVersionName(QString::fromUtf8(name))) << name;
    }
    EXPECT_TRUE(DiskScanner::versionPrecedes(QStringLiteral("2.0.9"), QStringLiteral("2.0.10")));
    EXPECT_FALSE(DiskScanner::versionPrecedes(QStringLiteral("2.0.10"), QStringLiteral("2.0.9")));
    EXPECT_TRUE(DiskScanner::versionPrecedes(QStringLiteral("1.9"), QStringLiteral("1.10")));
    EXPECT_FALSE(DiskScanner::versionPrecedes(QStringLiteral("1.2"), QStringLiteral("1.2.0")));
    EXPECT_FALSE(DiskScanner::versionPrecedes(QStringLiteral("1.2.0"), QStringLiteral("1.2")));
    EXPECT_TRUE(DiskScanner::versionPrecedes(QStringLiteral("99999999999999999999.1"), QStringLiteral("0.2")))
        << "a part beyond 64 bits counts 0";
}

TEST(DiskScannerVersions, TheLaunchersAndTheHighestAreCurrentAndARunningOneIsInUse) {
    TempHome home;
    const QString versions = home.mkdir(QStringLiteral(".local/share/claude/versions"));
    home.write(QStringLiteral(".local/share/claude/versions/2.0.9"), "binary");
    home.write(QStringLiteral(".local/share/claude/versions/2.0.10/bin/claude"), "binary");
    home.write(QStringLiteral(".local/share/claude/versions/latest"), "binary");
    home.mkdir(QStringLiteral(".local/bin"));
    symlink(versions + QStringLiteral("/2.0.9"), home.file(QStringLiteral(".local/bin/claude")));
    const QList<DiskScanner::VersionStore> stores = DiskScanner::versionStores(home.path()).first(1);

    QList<DiskItem> items = DiskScanner::versionItems(stores, {});
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].path, versions + QStringLiteral("/2.0.9"));
    EXPECT_EQ(items[0].title, QStringLiteral("Claude Code 2.0.9"));
    EXPECT_EQ(items[0].detail, QStringLiteral("Command line"));
    EXPECT_EQ(items[0].state, DiskItem::State::kept(QStringLiteral("Current")));
    EXPECT_EQ(items[1].path, versions + QStringLiteral("/2.0.10"));
    EXPECT_EQ(items[1].state, DiskItem::State::kept(QStringLiteral("Current")));
    EXPECT_TRUE(items[0].lastUsed.has_value());

    // Running, as the process table tells it.
    const QString proc = home.mkdir(QStringLiteral("proc"));
    home.mkdir(QStringLiteral("proc/4711"));
    home.mkdir(QStringLiteral("proc/self-not-a-pid"));
    symlink(versions + QStringLiteral("/2.0.10/bin/claude"), proc + QStringLiteral("/4711/exe"));
    home.mkdir(QStringLiteral("proc/4712"));
    symlink(versions + QStringLiteral("/2.0.10/bin/claude"), proc + QStringLiteral("/4712/exe"));
    const QStringList running = DiskScanner::runningCommands(proc);
    EXPECT_EQ(running, QStringList({versions + QStringLiteral("/2.0.10/bin/claude")}));
    items = DiskScanner::versionItems(stores, running);
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[1].state, DiskItem::State::kept(QStringLiteral("In use")));
    items = DiskScanner::versionItems(stores, {versions + QStringLiteral("/2.0.9")});
    EXPECT_EQ(items[0].state, DiskItem::State::kept(QStringLiteral("In use"))) << "the entry itself runs";
    items = DiskScanner::versionItems(stores, {versions + QStringLiteral("/2.0.100/claude")});
    EXPECT_EQ(items[1].state, DiskItem::State::kept(QStringLiteral("Current"))) << "a name prefix is not inside";
}

TEST(DiskScannerVersions, TheDesktopStoreClearsAllButItsHighest) {
    TempHome home;
    const QString folder = home.mkdir(QStringLiteral("desktop"));
    home.mkdir(QStringLiteral("desktop/0.10.1"));
    home.mkdir(QStringLiteral("desktop/0.9.0"));
    home.mkdir(QStringLiteral("desktop/1.9"));
    home.mkdir(QStringLiteral("desktop/1.10"));
    const QList<DiskItem> items =
        DiskScanner::versionItems({{folder, QStringLiteral("Desktop app"), std::nullopt}}, {});
    ASSERT_EQ(items.size(), 4);
    QStringList titles;
    for (const DiskItem &item : items) {
        titles << item.title;
        EXPECT_EQ(item.detail, QStringLiteral("Desktop app"));
    }
    EXPECT_EQ(titles, QStringList({"Claude Code 0.9.0", "Claude Code 0.10.1", "Claude Code 1.9", "Claude Code 1.10"}));
    EXPECT_EQ(items[0].state, DiskItem::State::clearable());
    EXPECT_EQ(items[1].state, DiskItem::State::clearable());
    EXPECT_EQ(items[2].state, DiskItem::State::clearable());
    EXPECT_EQ(items[3].state, DiskItem::State::kept(QStringLiteral("Current")));
}

TEST(DiskScannerBuilds, ProjectNamesAndWorkspacePaths) {
    const std::pair<const char *, const char *> names[] = {
        {"MyApp-abcdefgh", "MyApp"}, {"My-App-qwerty", "My-App"}, {"MyApp-abc123", "MyApp-abc123"}, {"-abc", "-abc"},
        {"MyApp-", "MyApp"},         {"MyApp", "MyApp"},
    };
    for (const auto &[name, project] : names) {
        EXPECT_EQ(DiskScanner::projectName(QString::fromUtf8(name)), QString::fromUtf8(project)) << name;
    }
    EXPECT_EQ(DiskScanner::workspacePath(plist(QStringLiteral("/w/App.xcodeproj"))),
              QStringLiteral("/w/App.xcodeproj"));
    const QByteArray others[] = {
        "bplist00\xd1\x01\x02",
        "<plist><array><string>/w</string></array></plist>",
        "<plist><dict><key>WorkspacePath</key><integer>3</integer></dict></plist>",
        "<plist><dict><key>Other</key><dict><key>WorkspacePath</key><string>/nested</string></dict></dict></plist>",
        "<plist><dict><key>WorkspacePath</key><string>/w",
        "",
    };
    for (const QByteArray &other : others) {
        EXPECT_EQ(DiskScanner::workspacePath(other), std::nullopt) << other.toStdString();
    }
    EXPECT_EQ(DiskScanner::workspacePath("<plist><dict><key>Other</key><dict><key>WorkspacePath</key><string>/n"
                                         "</string></dict><key>WorkspacePath</key><string>/top</string></dict>"
                                         "</plist>"),
              QStringLiteral("/top"));
}

TEST(DiskScannerBuilds, OnlyAVanishedVisibleWorkspaceOnAMountedVolumeGivesAnItem) {
    TempHome home;
    const QString derived = home.mkdir(QStringLiteral("DerivedData"));
    const QString mnt = home.mkdir(QStringLiteral("mnt"));
    const QList<DiskAccess::MountRoot> roots{{mnt, 1}};
    const auto build = [&](const QString &name, const QString &workspace) {
        home.write(QStringLiteral("DerivedData/") + name + QStringLiteral("/info.plist"), plist(workspace));
        setDate(derived + QLatin1Char('/') + name, base);
    };
    build(QStringLiteral("Gone-abcdefgh"), home.file(QStringLiteral("code/Gone/Gone.xcodeproj")));
    build(QStringLiteral("Here-abcdefgh"), home.mkdir(QStringLiteral("code/Here/Here.xcodeproj")));
    build(QStringLiteral("Docs-abcdefgh"), home.file(QStringLiteral("Documents/Docs.xcodeproj")));
    build(QStringLiteral("Volume-abcdefgh"), mnt + QStringLiteral("/Backup/App.xcodeproj"));
    build(QStringLiteral("Relative-abcdefgh"), QStringLiteral("code/App.xcodeproj"));
    home.write(QStringLiteral("DerivedData/Binary-abcdefgh/info.plist"), "bplist00\xd1\x01\x02");
    home.mkdir(QStringLiteral("DerivedData/NoPlist-abcdefgh"));
    symlink(derived + QStringLiteral("/Gone-abcdefgh"), derived + QStringLiteral("/Link-abcdefgh"));

    const DiskScanner::LookTest outsideDocuments = [&](const QString &path) {
        return !path.startsWith(home.file(QStringLiteral("Documents/")));
    };
    const QDateTime now = base.addSecs(86'400);
    QStringList found;
    for (const QString &name : DiskScanner::contents(derived)) {
        if (const auto item = DiskScanner::derivedDataItem(name, derived, outsideDocuments, now, roots)) {
            found << item->title;
        }
    }
    EXPECT_EQ(found, QStringList({QStringLiteral("Gone")}));

    const std::optional<DiskItem> gone =
        DiskScanner::derivedDataItem(QStringLiteral("Gone-abcdefgh"), derived, outsideDocuments, now, roots);
    ASSERT_TRUE(gone.has_value());
    EXPECT_EQ(gone->path, derived + QStringLiteral("/Gone-abcdefgh"));
    EXPECT_EQ(gone->kind, DiskItem::Kind::build);
    EXPECT_EQ(gone->detail, QStringLiteral("~/code/Gone/Gone.xcodeproj"));
    EXPECT_EQ(gone->state, DiskItem::State::clearable());
    EXPECT_EQ(gone->lastUsed, base);
    EXPECT_EQ(
        DiskScanner::derivedDataItem(QStringLiteral("Gone-abcdefgh"), derived, outsideDocuments, now.addSecs(-1), roots)
            ->state,
        DiskItem::State::kept(QStringLiteral("In use")));

    const auto everywhere = [](const QString &) { return true; };
    EXPECT_TRUE(DiskScanner::derivedDataItem(QStringLiteral("Docs-abcdefgh"), derived, everywhere, now, roots))
        << "allowed, the documents folder is looked at";
    EXPECT_FALSE(DiskScanner::derivedDataItem(QStringLiteral("Volume-abcdefgh"), derived, everywhere, now, roots))
        << "the volume is not mounted";
    home.mkdir(QStringLiteral("mnt/Backup"));
    EXPECT_TRUE(DiskScanner::derivedDataItem(QStringLiteral("Volume-abcdefgh"), derived, everywhere, now, roots))
        << "mounted without the project";
    for (const QString &name : {QStringLiteral(".."), QStringLiteral("."), QStringLiteral("a/b"), QString()}) {
        EXPECT_FALSE(DiskScanner::derivedDataItem(name, derived, everywhere, now, roots)) << name.toStdString();
    }
}

TEST(DiskScannerBuilds, MissingVolumesUnderEachMountRoot) {
    TempHome home;
    const QString media = home.mkdir(QStringLiteral("media"));
    const QString mnt = home.mkdir(QStringLiteral("mnt"));
    home.mkdir(QStringLiteral("media/u/Stick"));
    home.mkdir(QStringLiteral("mnt/Disk"));
    const QList<DiskAccess::MountRoot> roots{{media, 2}, {mnt, 1}};
    const std::pair<QString, bool> cases[] = {
        {media + QStringLiteral("/u/Stick/App"), false},
        {media + QStringLiteral("/u/Gone/App"), true},
        {media + QStringLiteral("/v/Stick"), true},
        {media + QStringLiteral("/u"), false},
        {mnt + QStringLiteral("/Disk/x"), false},
        {mnt + QStringLiteral("//Gone/x"), true},
        {mnt, false},
        {mnt + QStringLiteral("x/Gone"), false},
        {home.file(QStringLiteral("code")), false},
    };
    for (const auto &[path, missing] : cases) {
        EXPECT_EQ(DiskScanner::isOnMissingVolume(path, roots), missing) << path.toStdString();
    }
}

TEST(DiskScannerNpx, DatesUseAndTitles) {
    TempHome home;
    const QString npx = home.mkdir(QStringLiteral("_npx"));
    const auto entry = [&](const QString &name, const QByteArray &package) {
        home.write(QStringLiteral("_npx/") + name + QStringLiteral("/package.json"), package);
        home.write(QStringLiteral("_npx/") + name + QStringLiteral("/node_modules/.package-lock.json"), "{}");
        const QString folder = npx + QLatin1Char('/') + name;
        for (const char *path : {"/node_modules/.package-lock.json", "/node_modules", "/package.json", ""}) {
            setDate(folder + QString::fromUtf8(path), base);
        }
        return folder;
    };
    const QString tools = entry(QStringLiteral("a1b2"), R"({"dependencies":{"b":"1","a":"2"}})");
    entry(QStringLiteral("c3d4"), R"({"name":"x"})");
    entry(QStringLiteral("e5f6"), R"({"dependencies":{}})");
    entry(QStringLiteral("g7h8"), "not json");
    home.mkdir(QStringLiteral("_npx/empty"));
    home.write(QStringLiteral("_npx/file"), "x");
    setDate(tools + QStringLiteral("/node_modules/.package-lock.json"), base.addSecs(10));

    const QDateTime now = base.addSecs(10 + 2'592'000);
    QStringList titles;
    for (const QString &name : DiskScanner::contents(npx)) {
        if (const auto item = DiskScanner::npxItem(name, npx, {}, now)) {
            titles << item->title;
        }
    }
    EXPECT_EQ(titles, QStringList({"a, b", "c3d4", "e5f6", "g7h8"}));

    struct Case {
        qint64 before;
        QStringList commands;
        DiskItem::State state;
    };
    const Case cases[] = {
        {2'591'999, {}, DiskItem::State::kept(QStringLiteral("Recent"))},
        {2'592'000, {}, DiskItem::State::clearable()},
        {2'592'000,
         {QStringLiteral("node ") + tools + QStringLiteral("/node_modules/.bin/b --x")},
         DiskItem::State::kept(QStringLiteral("In use"))},
        {2'592'000, {QStringLiteral("node ") + tools}, DiskItem::State::clearable()},
    };
    for (const Case &c : cases) {
        const std::optional<DiskItem> item =
            DiskScanner::npxItem(QStringLiteral("a1b2"), npx, c.commands, base.addSecs(10 + c.before));
        ASSERT_TRUE(item.has_value());
        EXPECT_EQ(item->state, c.state) << c.before;
        EXPECT_EQ(item->lastUsed, base.addSecs(10));
        EXPECT_EQ(item->kind, DiskItem::Kind::npx);
        EXPECT_EQ(item->detail, std::nullopt);
    }
}

TEST(DiskScannerProcesses, CommandLinesHaveTheirNulsAsSpaces) {
    TempHome home;
    static const char raw[] = "node\0/x/_npx/ab/node_modules/.bin/t\0--y\0";
    home.write(QStringLiteral("proc/12/cmdline"), QByteArray(raw, sizeof raw - 1));
    home.write(QStringLiteral("proc/13/cmdline"), "");
    home.write(QStringLiteral("proc/tty/cmdline"), "ignored");
    EXPECT_EQ(DiskScanner::commandLines(home.file(QStringLiteral("proc"))),
              QStringList({QStringLiteral("node /x/_npx/ab/node_modules/.bin/t --y")}));
}

TEST(DiskScannerSize, MissingFileAndFolder) {
    TempHome home;
    EXPECT_EQ(DiskScanner::size(home.file(QStringLiteral("missing"))), 0);
    const QString file = home.write(QStringLiteral("tree/a"), QByteArray(70'000, 'a'));
    home.write(QStringLiteral("tree/sub/b"), QByteArray(5'000, 'b'));
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(file).constData(), &info), 0);
    EXPECT_EQ(DiskScanner::size(file), qint64(info.st_blocks) * 512);
    EXPECT_GT(DiskScanner::size(file), 0);
    const QString tree = home.file(QStringLiteral("tree"));
    EXPECT_EQ(DiskScanner::size(tree), FolderSize::allocated(tree).value_or(-1));
    symlink(tree, home.file(QStringLiteral("link")));
    EXPECT_EQ(DiskScanner::size(home.file(QStringLiteral("link"))), 0) << "a link is not measured through";
}

TEST(DiskScannerSize, WhatClearingGivesBackOfHardLinkedFiles) {
    TempHome home;
    const QString file = home.write(QStringLiteral("store/blob"), QByteArray(70'000, 'a'));
    const QString inside = home.file(QStringLiteral("item/blob"));
    home.mkdir(QStringLiteral("item"));
    ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(inside).constData()), 0);
    // The store keeps the data: neither the file nor the folder holding its other link frees anything.
    EXPECT_EQ(DiskScanner::size(inside), 0);
    EXPECT_EQ(DiskScanner::size(home.file(QStringLiteral("item"))), 0);
    EXPECT_EQ(DiskScanner::size(home.file(QStringLiteral("store"))), 0);
    // Once the other link is gone, the file is the store's alone.
    ASSERT_EQ(::unlink(QFile::encodeName(inside).constData()), 0);
    EXPECT_GT(DiskScanner::size(home.file(QStringLiteral("store"))), 0);
    EXPECT_GT(DiskScanner::size(file), 0);
}

TEST(DiskScannerScan, PartsInOrderThroughTheLookTest) {
    TempHome home;
    const QString root = home.mkdir(QStringLiteral("claude-0"));
    ::chmod(QFile::encodeName(root).constData(), 0700);
    home.mkdir(QStringLiteral("claude-0/P/") + uuidA);
    home.write(QStringLiteral("versions/1.0.0"), "x");
    home.write(QStringLiteral("npx/ab/package.json"), "{}");
    const QString derived = home.mkdir(QStringLiteral("DerivedData"));
    home.write(QStringLiteral("DerivedData/A-abc/info.plist"), plist(home.file(QStringLiteral("Documents/A"))));
    home.write(QStringLiteral("DerivedData/B-abc/info.plist"), plist(home.file(QStringLiteral("Documents/B"))));
    home.mkdir(QStringLiteral("Documents"));

    DiskScanner::Places places;
    places.scratch = root;
    places.stores = {{home.file(QStringLiteral("versions")), QStringLiteral("Command line"), std::nullopt}};
    places.derivedData = derived;
    places.npx = home.file(QStringLiteral("npx"));
    places.simulators = home.file(QStringLiteral("Devices"));
    DiskScanner::System system;
    system.procRoot = home.mkdir(QStringLiteral("proc"));
    system.mountRoots = {};
    int listed = 0;
    system.lister = [&](const QString &) {
        ++listed;
        return 0;
    };
    const QStringList protectedFolders{home.file(QStringLiteral("Documents"))};
    const auto kinds = [](const QList<DiskItem> &items) {
        QStringList names;
        for (const DiskItem &item : items) {
            names << DiskItem::kindRawValue(item.kind);
        }
        return names;
    };
    const QString claude = home.file(QStringLiteral(".claude"));
    EXPECT_EQ(kinds(DiskScanner::scan(places, claude, base, protectedFolders, false, system)),
              QStringList({"scratch", "version", "npx"}));
    EXPECT_EQ(listed, 0) << "not allowed: not even asked";
    EXPECT_EQ(kinds(DiskScanner::scan(places, claude, base, protectedFolders, true, system)),
              QStringList({"scratch", "version", "build", "build", "npx"}));
    EXPECT_EQ(listed, 1) << "one question per protected folder and scan";
    system.lister = [](const QString &) { return EACCES; };
    EXPECT_EQ(kinds(DiskScanner::scan(places, claude, base, protectedFolders, true, system)),
              QStringList({"scratch", "version", "npx"}));
}

TEST(DiskScannerRun, OutputOnlyForAZeroExit) {
    EXPECT_EQ(
        DiskScanner::run(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("printf hi; echo no >&2")}),
        QStringLiteral("hi"));
    EXPECT_EQ(DiskScanner::run(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("printf hi; exit 3")}),
              std::nullopt);
    EXPECT_EQ(DiskScanner::run(QStringLiteral("/nonexistent/tool"), {}), std::nullopt);
}

TEST(DiskScannerFailure, Descriptions) {
    EXPECT_EQ(DiskScanner::description(DiskScanner::Failure::notKnown),
              QStringLiteral("It is not where the app looks for leftovers."));
    EXPECT_EQ(DiskScanner::description(DiskScanner::Failure::changed),
              QStringLiteral("It has come into use since it was checked."));
    EXPECT_EQ(DiskScanner::description(DiskScanner::Failure::simctlFailed),
              QStringLiteral("Xcode could not delete it. Is Simulator using it?"));
}
