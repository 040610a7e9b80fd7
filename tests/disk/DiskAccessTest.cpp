#include "disk/DiskAccess.h"

#include "platform/Preferences.h"

#include "FifoWatchdog.h"
#include "QtPrinters.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>

#include <cerrno>
#include <optional>
#include <ostream>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using tarnwick::DiskAccess;
using tarnwick::platform::Preferences;
using tarnwick::test::FifoWatchdog;
using tarnwick::test::TempHome;

namespace {

QString login() {
    const passwd *entry = getpwuid(getuid());
    return entry != nullptr ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

QStringList mediaFolders() {
    return {QStringLiteral("/media"), QStringLiteral("/run/media/") + login(), QStringLiteral("/mnt")};
}

} // namespace

TEST(DiskAccessProtectedFolders, WithoutAUserDirsFileTheHomeFoldersKeepTheirUsualNames) {
    TempHome home;
    Preferences defaults(home.file(QStringLiteral("prefs.json")));
    const DiskAccess::ProtectedFolders result = DiskAccess::protectedFolders(home.path(), defaults);
    EXPECT_EQ(result.folders, QStringList({home.file(QStringLiteral("Desktop")), home.file(QStringLiteral("Documents")),
                                           home.file(QStringLiteral("Downloads"))}) +
                                  mediaFolders());
    EXPECT_FALSE(result.allowed) << "not allowed while the preference is unset";
}

struct AllowedCase {
    const char *name;
    QVariant stored; // invalid: unset
    bool allowed;
};

void PrintTo(const AllowedCase &c, std::ostream *out) {
    *out << c.name;
}

class DiskAccessAllowed : public ::testing::TestWithParam<AllowedCase> {};

TEST_P(DiskAccessAllowed, FollowsTheBooleanPreference) {
    const AllowedCase &c = GetParam();
    TempHome home;
    Preferences defaults(home.file(QStringLiteral("prefs.json")));
    defaults.setValue(QStringLiteral("diskProtectedFoldersAllowed"), c.stored);
    EXPECT_EQ(DiskAccess::protectedFolders(home.path(), defaults).allowed, c.allowed);
}

INSTANTIATE_TEST_SUITE_P(Cases, DiskAccessAllowed,
                         ::testing::Values(AllowedCase{"Unset", QVariant(), false},
                                           AllowedCase{"True", QVariant(true), true},
                                           AllowedCase{"False", QVariant(false), false},
                                           AllowedCase{"TextTrue", QVariant(QStringLiteral("true")), false},
                                           AllowedCase{"IntegerOne", QVariant(qint64(1)), false}),
                         [](const ::testing::TestParamInfo<AllowedCase> &param) { return param.param.name; });

struct UserDirsCase {
    const char *name;
    const char *file;                  // the user-dirs file
    std::vector<const char *> folders; // desktop, documents, downloads; a leading "~" is the home folder
};

void PrintTo(const UserDirsCase &c, std::ostream *out) {
    *out << c.name;
}

class DiskAccessUserDirs : public ::testing::TestWithParam<UserDirsCase> {};

TEST_P(DiskAccessUserDirs, TakesTheFoldersTheUserDirsFileNames) {
    const UserDirsCase &c = GetParam();
    TempHome home;
    home.write(QStringLiteral(".config/user-dirs.dirs"), c.file);
    Preferences defaults(home.file(QStringLiteral("prefs.json")));
    QStringList expected;
    for (const char *folder : c.folders) {
        QString text = QString::fromUtf8(folder);
        if (text.startsWith(QLatin1Char('~'))) {
            text = home.path() + text.mid(1);
        }
        expected.append(text);
    }
    EXPECT_EQ(DiskAccess::protectedFolders(home.path(), defaults).folders, expected + mediaFolders());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DiskAccessUserDirs,
    ::testing::Values(UserDirsCase{"Translated",
                                   "# written by xdg-user-dirs-update\n"
                                   "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n"
                                   "XDG_DOWNLOAD_DIR=\"$HOME/T\xc3\xa9l\xc3\xa9\x63hargements\"\n"
                                   "XDG_TEMPLATES_DIR=\"$HOME/Mod\xc3\xa8les\"\n"
                                   "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n",
                                   {"~/Bureau", "~/Documents", "~/T\xc3\xa9l\xc3\xa9\x63hargements"}},
                      UserDirsCase{"AbsoluteAndNested",
                                   "XDG_DOCUMENTS_DIR=\"/srv/papers\"\nXDG_DESKTOP_DIR=\"$HOME/a/./b/../Desk\"\n",
                                   {"~/a/Desk", "/srv/papers", "~/Downloads"}},
                      UserDirsCase{"EscapesAndSpaces",
                                   "  XDG_DESKTOP_DIR = \"$HOME/My \\\"Desk\\\" \\\\ top\"  \n",
                                   {"~/My \"Desk\" \\ top", "~/Documents", "~/Downloads"}},
                      UserDirsCase{"SwitchedOffMeansTheUsualName",
                                   "XDG_DESKTOP_DIR=\"$HOME/\"\nXDG_DOWNLOAD_DIR=\"$HOME\"\n",
                                   {"~/Desktop", "~/Documents", "~/Downloads"}},
                      UserDirsCase{"OtherFormsAreIgnored",
                                   "XDG_DESKTOP_DIR=\"relative/Desk\"\nXDG_DOCUMENTS_DIR=\"/\"\n"
                                   "XDG_DOWNLOAD_DIR=\"$HOME/unclosed\n#XDG_DESKTOP_DIR=\"$HOME/Commented\"\n",
                                   {"~/Desktop", "~/Documents", "~/Downloads"}},
                      UserDirsCase{"UnquotedAndLastWins",
                                   "XDG_DOCUMENTS_DIR=$HOME/Docs\nXDG_DOCUMENTS_DIR=\"$HOME/Later\"\nnot a line\n=\n",
                                   {"~/Desktop", "~/Later", "~/Downloads"}},
                      UserDirsCase{"HomeVariableMustBeWhole",
                                   "XDG_DESKTOP_DIR=\"$HOMEX/Desk\"\n",
                                   {"~/Desktop", "~/Documents", "~/Downloads"}}),
    [](const ::testing::TestParamInfo<UserDirsCase> &param) { return param.param.name; });

TEST(DiskAccessProtectedFolders, AnotherHomeReadsItsOwnUserDirsFile) {
    TempHome home;
    home.write(QStringLiteral(".config/user-dirs.dirs"), "XDG_DESKTOP_DIR=\"$HOME/Mine\"\n");
    const QString other = home.mkdir(QStringLiteral("other"));
    home.write(QStringLiteral("other/.config/user-dirs.dirs"), "XDG_DESKTOP_DIR=\"$HOME/Theirs\"\n");
    Preferences defaults(home.file(QStringLiteral("prefs.json")));
    EXPECT_EQ(DiskAccess::protectedFolders(other, defaults).folders.value(0), other + QStringLiteral("/Theirs"));
    EXPECT_EQ(DiskAccess::protectedFolders(home.path() + QStringLiteral("/"), defaults).folders.value(0),
              home.file(QStringLiteral("Mine")));
}

TEST(DiskAccessProtectedFolders, AFolderOrAFifoWhereTheFileShouldBeGivesTheUsualNames) {
    for (const bool fifo : {false, true}) {
        SCOPED_TRACE(fifo ? "a FIFO" : "a folder");
        TempHome home;
        const QString path = home.file(QStringLiteral(".config/user-dirs.dirs"));
        if (fifo) {
            home.mkdir(QStringLiteral(".config"));
            ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else {
            home.mkdir(QStringLiteral(".config/user-dirs.dirs"));
        }
        Preferences defaults(home.file(QStringLiteral("prefs.json")));
        // Read at launch on the main thread: a FIFO is never waited on.
        FifoWatchdog watchdog({path});
        EXPECT_EQ(DiskAccess::protectedFolders(home.path(), defaults).folders.value(1),
                  home.file(QStringLiteral("Documents")));
        EXPECT_TRUE(watchdog.finish()) << "the FIFO was opened as a file";
    }
}

struct ContainingCase {
    const char *name;
    const char *path;
    std::optional<const char *> folder;
};

void PrintTo(const ContainingCase &c, std::ostream *out) {
    *out << c.name;
}

class DiskAccessContaining : public ::testing::TestWithParam<ContainingCase> {};

TEST_P(DiskAccessContaining, FindsTheFolderThatHoldsThePath) {
    const ContainingCase &c = GetParam();
    const QStringList folders = {QStringLiteral("/home/u/Desktop"), QStringLiteral("/home/u/Documents"),
                                 QStringLiteral("/home/u/Documents/Inner"), QStringLiteral("/media"),
                                 QStringLiteral("/run/media/u")};
    const std::optional<QString> found = DiskAccess::protectedFolder(QString::fromUtf8(c.path), folders);
    if (c.folder) {
        EXPECT_EQ(found, QString::fromUtf8(*c.folder));
    } else {
        EXPECT_EQ(found, std::nullopt);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DiskAccessContaining,
    ::testing::Values(ContainingCase{"EqualPath", "/home/u/Documents", "/home/u/Documents"},
                      ContainingCase{"Inside", "/home/u/Documents/code/app", "/home/u/Documents"},
                      ContainingCase{"TrailingSlash", "/home/u/Documents/", "/home/u/Documents"},
                      ContainingCase{"FirstOfTheListWins", "/home/u/Documents/Inner/x", "/home/u/Documents"},
                      ContainingCase{"PrefixThatIsNoFolderBoundary", "/home/u/Documents2", std::nullopt},
                      ContainingCase{"PrefixInsideALongerName", "/home/u/Documents2/x", std::nullopt},
                      ContainingCase{"TheParentIsNotInside", "/home/u", std::nullopt},
                      ContainingCase{"Elsewhere", "/home/u/code/app", std::nullopt},
                      ContainingCase{"Removable", "/media/u/usb/repo", "/media"},
                      ContainingCase{"MediaPrefix", "/mediafiles/repo", std::nullopt},
                      ContainingCase{"RunMedia", "/run/media/u/disk", "/run/media/u"},
                      ContainingCase{"OtherUsersRunMedia", "/run/media/u2/disk", std::nullopt},
                      ContainingCase{"Empty", "", std::nullopt}),
    [](const ::testing::TestParamInfo<ContainingCase> &param) { return param.param.name; });

TEST(DiskAccessContaining, AnEmptyListHoldsNothing) {
    EXPECT_EQ(DiskAccess::protectedFolder(QStringLiteral("/home/u/Documents"), {}), std::nullopt);
    EXPECT_EQ(DiskAccess::protectedFolder(QStringLiteral("/x"), {QString()}), std::nullopt)
        << "an empty folder is no folder";
}

TEST(DiskAccessProtectedFolders, HomeAndItsConfigLieInNoneARepositoryInDocumentsDoes) {
    TempHome home;
    Preferences defaults(home.file(QStringLiteral("prefs.json")));
    const QStringList folders = DiskAccess::protectedFolders(home.path(), defaults).folders;
    EXPECT_EQ(DiskAccess::protectedFolder(home.path(), folders), std::nullopt);
    EXPECT_EQ(DiskAccess::protectedFolder(home.file(QStringLiteral(".config")), folders), std::nullopt);
    EXPECT_EQ(DiskAccess::protectedFolder(home.file(QStringLiteral("Documents/code/app")), folders),
              home.file(QStringLiteral("Documents")));
    EXPECT_EQ(DiskAccess::protectedFolder(QStringLiteral("/mnt/disk/repo"), folders), QStringLiteral("/mnt"));
    EXPECT_EQ(DiskAccess::mountRootFolders(DiskAccess::mountRoots()), mediaFolders());
}

TEST(DiskAccessBlocked, OnlyPermissionErrorsBlock) {
    struct Case {
        const char *name;
        int error;
        bool blocked;
    };
    const Case cases[] = {
        {"Listed", 0, false},       {"NoPermission", EACCES, true}, {"NotPermitted", EPERM, true},
        {"Missing", ENOENT, false}, {"NoFolder", ENOTDIR, false},   {"InputOutput", EIO, false},
    };
    for (const Case &c : cases) {
        QStringList asked;
        const DiskAccess::Lister lister = [&](const QString &folder) {
            asked << folder;
            return c.error;
        };
        EXPECT_EQ(DiskAccess::isBlocked(QStringLiteral("/home/u/Documents"), {QStringLiteral("/mnt")}, lister),
                  c.blocked)
            << c.name;
        EXPECT_EQ(asked, QStringList({QStringLiteral("/home/u/Documents")})) << c.name;
    }
}

TEST(DiskAccessBlocked, MountRootsAreNeverAskedAndRealFoldersAreListed) {
    bool asked = false;
    const DiskAccess::Lister refusing = [&](const QString &) {
        asked = true;
        return EPERM;
    };
    EXPECT_FALSE(DiskAccess::isBlocked(QStringLiteral("/media"), {QStringLiteral("/media")}, refusing));
    EXPECT_FALSE(asked);
    for (const QString &root : mediaFolders()) {
        EXPECT_FALSE(DiskAccess::isBlocked(root, mediaFolders(), refusing)) << root.toStdString();
    }
    EXPECT_FALSE(asked);
    TempHome home;
    EXPECT_FALSE(DiskAccess::isBlocked(home.file(QStringLiteral("missing"))));
    EXPECT_FALSE(DiskAccess::isBlocked(home.mkdir(QStringLiteral("Documents"))));
    EXPECT_FALSE(DiskAccess::isBlocked(home.write(QStringLiteral("file"), "x"))) << "not a folder: not blocked";
}

TEST(DiskAccessJoinedList, NamesForASentence) {
    const std::pair<QStringList, const char *> cases[] = {
        {{}, ""},
        {{QStringLiteral("Desktop")}, "Desktop"},
        {{QStringLiteral("Desktop"), QStringLiteral("Documents")}, "Desktop and Documents"},
        {{QStringLiteral("Desktop"), QStringLiteral("Documents"), QStringLiteral("Downloads")},
         "Desktop, Documents and Downloads"},
    };
    for (const auto &[names, text] : cases) {
        EXPECT_EQ(DiskAccess::joinedList(names), QString::fromUtf8(text));
    }
}
