#include "agents/ShellStartupFiles.h"

#include "platform/AtomicFile.h"
#include "service/DebugLog.h"
#include "service/DebugLogFile.h"
#include "service/ServiceConfig.h"

#include "TempHome.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <csignal>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using tarnwick::DebugLog;
using tarnwick::DebugLogFile;
using tarnwick::ServiceConfig;
using tarnwick::ShellStartupFiles;
using tarnwick::test::TempHome;

namespace {

const QByteArray removed = "# Tarnwick: removed \xe2\x80\x94 ";
const QByteArray note = "# Tarnwick: OTEL exports removed by diagnostics (managed per-tool now)\n";

struct stat statOf(const QString &path) {
    struct stat info = {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info;
}

class ShellStartupFilesTest : public ::testing::Test {
protected:
    ShellStartupFiles files() { return ShellStartupFiles(home.path(), log); }

    TempHome home;
    DebugLog log{std::unique_ptr<DebugLogFile>()};
};

TEST(ShellTexts, AreTheAppsOwn) {
    EXPECT_EQ(ShellStartupFiles::commentPrefix().toUtf8(), removed);
    EXPECT_EQ(ShellStartupFiles::commentPrefix().at(20), QChar(0x2014));
    EXPECT_EQ(ShellStartupFiles::noteLine().toUtf8(), note);
    EXPECT_EQ(ShellStartupFiles::telemetryNames(),
              (QStringList{"OTEL_EXPORTER_OTLP", "OTEL_METRICS_EXPORTER", "OTEL_LOGS_EXPORTER", "OTEL_TRACES_EXPORTER",
                           "CLAUDE_CODE_ENABLE_TELEMETRY"}));
}

TEST_F(ShellStartupFilesTest, TheStartupFilesInOrder) {
    EXPECT_EQ(files().shellFiles(), (QStringList{home.file(".zshrc"), home.file(".bashrc"), home.file(".zprofile"),
                                                 home.file(".bash_profile"), home.file(".profile")}));
    EXPECT_EQ(files().fishConfig(), home.file(".config/fish/config.fish"));
}

struct LineCase {
    const char *line;
    bool exportLine;                   // found by the check
    bool commented;                    // commented out on its own
    const char *commentedAs = nullptr; // what follows the prefix then, when not the line as it was
};

void PrintTo(const LineCase &c, std::ostream *out) {
    *out << '"' << c.line << '"';
}

class ShellLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(ShellLineTest, IsFoundAndCommentedOutOnlyWhenPlain) {
    const QString line = QString::fromUtf8(GetParam().line);
    EXPECT_EQ(ShellStartupFiles::isTelemetryExportLine(line), GetParam().exportLine);
    const QString commented = GetParam().commentedAs ? QString::fromUtf8(GetParam().commentedAs) : line;
    const QString expected = GetParam().commented ? ShellStartupFiles::commentPrefix() + commented : line;
    EXPECT_EQ(ShellStartupFiles::commentOutExport(line), expected);
}

INSTANTIATE_TEST_SUITE_P(Lines, ShellLineTest,
                         ::testing::Values(
                             // Plain assignments and exports of telemetry variables.
                             LineCase{"export OTEL_EXPORTER_OTLP_ENDPOINT=https://ingest.example.test", true, true},
                             LineCase{"  export OTEL_EXPORTER_OTLP_ENDPOINT=https://ingest.example.test", true, true},
                             LineCase{"\texport CLAUDE_CODE_ENABLE_TELEMETRY=1", true, true},
                             LineCase{"OTEL_METRICS_EXPORTER=otlp", true, true},
                             LineCase{"export OTEL_LOGS_EXPORTER=otlp OTEL_METRICS_EXPORTER=otlp", true, true},
                             // The key itself is never kept in the commented copy.
                             LineCase{"export OTEL_EXPORTER_OTLP_HEADERS=\"x-api-key=tw_0123456789abcdef\"", true, true,
                                      "export OTEL_EXPORTER_OTLP_HEADERS=[redacted]"},
                             LineCase{"export OTEL_LOGS_EXPORTER='otlp' # from the old setup", true, true},
                             LineCase{"export OTEL_LOGS_EXPORTER=otlp;", true, true},
                             LineCase{"export OTEL_EXPORTER_OTLP_ENDPOINT", true, true},
                             LineCase{"export OTEL_EXPORTER_OTLP_ENDPOINT=$TARNWICK_URL", true, true},
                             LineCase{"export OTEL_EXPORTER_OTLP_ENDPOINT=\"${TARNWICK_URL}/ingest\"", true, true},
                             LineCase{"OTEL_EXPORTER_OTLP_PROTOCOL=http/json\r", true, true},
                             LineCase{"export OTEL_LOGS_EXPORTER=a\\ b", true, true},
                             // Not telemetry lines at all.
                             LineCase{"# export OTEL_LOGS_EXPORTER=otlp", false, false},
                             LineCase{"   # OTEL_LOGS_EXPORTER=otlp", false, false},
                             LineCase{"export PATH=/usr/local/bin:$PATH", false, false},
                             LineCase{"echo OTEL_LOGS_EXPORTER", false, false}, LineCase{"", false, false},
                             // Already commented out by the app: never twice.
                             LineCase{"# Tarnwick: removed \xe2\x80\x94 export OTEL_LOGS_EXPORTER=otlp", false, false},
                             // Telemetry lines that do more than assign: found, never commented out.
                             LineCase{"export OTEL_LOGS_EXPORTER=otlp && source ~/.work", true, false},
                             LineCase{"export OTEL_LOGS_EXPORTER=otlp; source ~/.work", true, false},
                             LineCase{"export OTEL_LOGS_EXPORTER=otlp || true", true, false},
                             LineCase{"export OTEL_LOGS_EXPORTER=otlp | tee /tmp/x", true, false},
                             LineCase{"export OTEL_LOGS_EXPORTER=otlp > /tmp/x", true, false},
                             LineCase{"export OTEL_LOGS_EXPORTER=otlp &", true, false},
                             LineCase{"export OTEL_LOGS_EXPORTER=otlp \\", true, false},
                             LineCase{"OTEL_METRICS_EXPORTER=otlp claude", true, false},
                             LineCase{"export OTEL_LOGS_EXPORTER=otlp PATH=/opt/bin", true, false},
                             LineCase{"export FOO=$OTEL_LOGS_EXPORTER", true, false},
                             LineCase{"export OTEL_LOGS_EXPORTER=$(cat ~/.otel)", true, false},
                             LineCase{"export OTEL_LOGS_EXPORTER=`cat ~/.otel`", true, false},
                             LineCase{"export OTEL_LOGS_EXPORTER=\"$(cat ~/.otel)\"", true, false},
                             LineCase{"export OTEL_LOGS_EXPORTER=${X:-$(cat ~/.otel)}", true, false},
                             LineCase{"export OTEL_LOGS_EXPORTER=<(cat ~/.otel)", true, false},
                             LineCase{"export OTEL_LOGS_EXPORTER=\"still open", true, false},
                             LineCase{"declare -x OTEL_LOGS_EXPORTER=otlp", true, false},
                             LineCase{"[ -n \"$ZSH\" ] && export OTEL_LOGS_EXPORTER=otlp", true, false},
                             LineCase{"if true; then export OTEL_LOGS_EXPORTER=otlp; fi", true, false},
                             LineCase{"alias otel='OTEL_LOGS_EXPORTER=otlp claude'", true, false},
                             LineCase{"cat <<EOF > ~/.otel\nOTEL_LOGS_EXPORTER=otlp", true, false}),
                         [](const ::testing::TestParamInfo<LineCase> &param) {
                             return "Line" + std::to_string(param.index);
                         });

TEST_F(ShellStartupFilesTest, TheCheckListsFilesWithTelemetryLinesInOrder) {
    home.write(".bash_profile", "export OTEL_LOGS_EXPORTER=otlp\n");
    home.write(".zshrc", "export PATH=/opt/bin:$PATH\n  export OTEL_EXPORTER_OTLP_ENDPOINT=https://x\n");
    home.write(".bashrc", "# export OTEL_LOGS_EXPORTER=otlp\nexport PATH=/opt/bin\n");
    home.write(".zprofile",
               "alias x=y\rexport CLAUDE_CODE_ENABLE_TELEMETRY=1"); // a bare carriage return breaks lines too
    EXPECT_EQ(files().shellFilesWithTelemetryExports(), (QStringList{".zshrc", ".zprofile", ".bash_profile"}));
}

TEST_F(ShellStartupFilesTest, TheCheckSkipsMissingUnreadableAndNonTextFiles) {
    home.write(".zshrc", "export OTEL_LOGS_EXPORTER=\xff\xfe\n");
    home.mkdir(".bashrc");
    EXPECT_TRUE(files().shellFilesWithTelemetryExports().isEmpty());
}

TEST_F(ShellStartupFilesTest, CommentsOutAnIndentedExportKeepingEverythingElse) {
    const QByteArray before = "# my zshrc\r\n"
                              "export PATH=/opt/bin:$PATH\r\n"
                              "  export OTEL_EXPORTER_OTLP_ENDPOINT=https://ingest.example.test\r\n"
                              "alias ll='ls -l'\n"
                              "export OTEL_LOGS_EXPORTER=otlp\n";
    home.write(".zshrc", before, 0640);
    const ShellStartupFiles::Cleanup cleanup = files().removeShellExports(".zshrc");

    EXPECT_EQ(home.read(".zshrc"), "# my zshrc\r\n"
                                   "export PATH=/opt/bin:$PATH\r\n" +
                                       removed +
                                       "  export OTEL_EXPORTER_OTLP_ENDPOINT=https://ingest.example.test\r\n"
                                       "alias ll='ls -l'\n" +
                                       removed + "export OTEL_LOGS_EXPORTER=otlp\n");
    EXPECT_TRUE(cleanup.written);
    EXPECT_FALSE(cleanup.blockReplaced);
    EXPECT_EQ(cleanup.commentedOut, 2);
    EXPECT_TRUE(cleanup.leftAlone.isEmpty());
    EXPECT_TRUE(cleanup.userText().isEmpty());
    EXPECT_EQ(statOf(home.file(".zshrc")).st_mode & 07777, 0640u);
    EXPECT_EQ(home.read(".zshrc.tarnwick-backup"), before);
    EXPECT_TRUE(files().shellFilesWithTelemetryExports().isEmpty());
}

TEST_F(ShellStartupFilesTest, AFileWithoutAFinalLineFeedGetsNone) {
    home.write(".bashrc", "export OTEL_LOGS_EXPORTER=otlp");
    files().removeShellExports(".bashrc");
    EXPECT_EQ(home.read(".bashrc"), removed + "export OTEL_LOGS_EXPORTER=otlp");
}

TEST_F(ShellStartupFilesTest, TheFormerProductsBlockGivesWayToTheNoteAndNothingElseChangesInThatRun) {
    const QByteArray before = "export PATH=/opt/bin\n"
                              "# == START TANDREL CONFIG ==\n"
                              "export CLAUDE_CODE_ENABLE_TELEMETRY=1\n"
                              "export OTEL_EXPORTER_OTLP_ENDPOINT=https://old.example.test\n"
                              "# == END TANDREL CONFIG ==\n"
                              "export OTEL_METRICS_EXPORTER=otlp\n";
    home.write(".zshrc", before);
    const ShellStartupFiles::Cleanup first = files().removeShellExports(".zshrc");
    EXPECT_TRUE(first.blockReplaced);
    EXPECT_EQ(first.commentedOut, 0);
    EXPECT_EQ(home.read(".zshrc"), "export PATH=/opt/bin\n" + note + "export OTEL_METRICS_EXPORTER=otlp\n");
    EXPECT_EQ(files().shellFilesWithTelemetryExports(), QStringList{".zshrc"});

    const ShellStartupFiles::Cleanup second = files().removeShellExports(".zshrc");
    EXPECT_FALSE(second.blockReplaced);
    EXPECT_EQ(second.commentedOut, 1);
    EXPECT_EQ(home.read(".zshrc"), "export PATH=/opt/bin\n" + note + removed + "export OTEL_METRICS_EXPORTER=otlp\n");
    EXPECT_TRUE(files().shellFilesWithTelemetryExports().isEmpty());
    // The backup is the file as it was before the first change, never a later state.
    EXPECT_EQ(home.read(".zshrc.tarnwick-backup"), before);
}

TEST_F(ShellStartupFilesTest, ABlockAtTheEndWithoutAFinalLineFeedIsReplacedAllTheSame) {
    home.write(".zshrc", "alias x=y\n# == START TANDREL CONFIG ==\nexport OTEL_LOGS_EXPORTER=otlp\n"
                         "# == END TANDREL CONFIG ==");
    EXPECT_TRUE(files().removeShellExports(".zshrc").blockReplaced);
    EXPECT_EQ(home.read(".zshrc"), "alias x=y\n" + note);
}

TEST_F(ShellStartupFilesTest, EveryBlockAndOnlyTheShortestRunsAreReplaced) {
    home.write(".zshrc", "# == START TANDREL CONFIG ==\nA=1\n# == END TANDREL CONFIG ==\nB=2\n"
                         "# == START TANDREL CONFIG ==\nC=3\n# == END TANDREL CONFIG ==\nD=4\n");
    EXPECT_TRUE(files().removeShellExports(".zshrc").blockReplaced);
    EXPECT_EQ(home.read(".zshrc"), note + "B=2\n" + note + "D=4\n");
}

TEST_F(ShellStartupFilesTest, AStartMarkerWithoutAnEndIsNoBlock) {
    home.write(".zshrc", "# == START TANDREL CONFIG ==\nexport OTEL_LOGS_EXPORTER=otlp\n");
    const ShellStartupFiles::Cleanup cleanup = files().removeShellExports(".zshrc");
    EXPECT_FALSE(cleanup.blockReplaced);
    EXPECT_EQ(home.read(".zshrc"), "# == START TANDREL CONFIG ==\n" + removed + "export OTEL_LOGS_EXPORTER=otlp\n");
}

TEST_F(ShellStartupFilesTest, LinesThatDoMoreAreLeftAloneAndReportedByNumber) {
    const QByteArray before = "export OTEL_LOGS_EXPORTER=otlp && source ~/.work\n"
                              "export OTEL_METRICS_EXPORTER=otlp \\\n"
                              "  OTEL_EXPORTER_OTLP_PROTOCOL=http/json\n"
                              "OTEL_METRICS_EXPORTER=otlp claude\n";
    home.write(".zshrc", before);
    const ShellStartupFiles::Cleanup cleanup = files().removeShellExports(".zshrc");
    EXPECT_FALSE(cleanup.written);
    EXPECT_EQ(home.read(".zshrc"), before);
    EXPECT_EQ(cleanup.leftAlone, (QList<int>{1, 2, 3, 4}));
    EXPECT_FALSE(home.exists(".zshrc.tarnwick-backup"));
    EXPECT_TRUE(cleanup.userText().contains(QStringLiteral("lines 1, 2, 3, 4 of .zshrc")))
        << cleanup.userText().toStdString();
    ASSERT_FALSE(log.entries().isEmpty());
    EXPECT_EQ(log.entries().back().message,
              QStringLiteral("[Config] Left telemetry line(s) 1, 2, 3, 4 of .zshrc as they were: they do more than "
                             "set telemetry variables"));
}

TEST_F(ShellStartupFilesTest, LinesInsideBlocksQuotesAndDocumentsAreLeftAlone) {
    const QByteArray before = "if [ -n \"$WORK\" ]; then\n"                     // 1
                              "  export OTEL_LOGS_EXPORTER=otlp\n"              // 2 inside if
                              "fi\n"                                            // 3
                              "otel() {\n"                                      // 4
                              "  export OTEL_METRICS_EXPORTER=otlp\n"           // 5 inside a function
                              "}\n"                                             // 6
                              "cat > ~/.otel.env <<'EOF'\n"                     // 7
                              "OTEL_LOGS_EXPORTER=otlp\n"                       // 8 a document's text
                              "EOF\n"                                           // 9
                              "MESSAGE='first line\n"                           // 10
                              "OTEL_LOGS_EXPORTER=otlp'\n"                      // 11 inside a quoted text
                              "make build &&\n"                                 // 12
                              "  OTEL_LOGS_EXPORTER=otlp\n"                     // 13 the end of a command
                              "for f in a b; do\n"                              // 14
                              "  export OTEL_EXPORTER_OTLP_PROTOCOL=$f\n"       // 15 inside a loop
                              "done\n"                                          // 16
                              "case $TERM in\n"                                 // 17
                              "  xterm) export OTEL_LOGS_EXPORTER=otlp ;;\n"    // 18 inside a case
                              "esac\n"                                          // 19
                              "export OTEL_EXPORTER_OTLP_ENDPOINT=https://x\n"; // 20 top level again
    home.write(".bashrc", before);
    const ShellStartupFiles::Cleanup cleanup = files().removeShellExports(".bashrc");
    EXPECT_EQ(cleanup.leftAlone, (QList<int>{2, 5, 8, 11, 13, 15, 18}));
    EXPECT_EQ(cleanup.commentedOut, 1);
    QByteArray expected = before;
    expected.replace("export OTEL_EXPORTER_OTLP_ENDPOINT=https://x\n",
                     removed + "export OTEL_EXPORTER_OTLP_ENDPOINT=https://x\n");
    EXPECT_EQ(home.read(".bashrc"), expected);
}

TEST_F(ShellStartupFilesTest, AFileItCannotFollowLeavesEverythingAfterTheConfusionAlone) {
    home.write(".zshrc", "export OTEL_LOGS_EXPORTER=otlp\nfi\nexport OTEL_METRICS_EXPORTER=otlp\n");
    const ShellStartupFiles::Cleanup cleanup = files().removeShellExports(".zshrc");
    EXPECT_EQ(cleanup.commentedOut, 1);
    EXPECT_EQ(cleanup.leftAlone, QList<int>{3});
}

TEST_F(ShellStartupFilesTest, NothingToChangeMeansNoWriteAndNoBackup) {
    const QString path = home.write(".zshrc", "export PATH=/opt/bin\n# export OTEL_LOGS_EXPORTER=otlp\n");
    const struct stat before = statOf(path);
    const ShellStartupFiles::Cleanup cleanup = files().removeShellExports(".zshrc");
    EXPECT_FALSE(cleanup.written);
    const struct stat after = statOf(path);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
    EXPECT_FALSE(home.exists(".zshrc.tarnwick-backup"));
}

TEST_F(ShellStartupFilesTest, AnExistingBackupIsNeverReplaced) {
    home.write(".zshrc.tarnwick-backup", "the first original\n");
    home.write(".zshrc", "export OTEL_LOGS_EXPORTER=otlp\n");
    files().removeShellExports(".zshrc");
    EXPECT_EQ(home.read(".zshrc.tarnwick-backup"), "the first original\n");
}

TEST_F(ShellStartupFilesTest, ALinkedStartupFileStaysALink) {
    home.write("dotfiles/zshrc", "export OTEL_LOGS_EXPORTER=otlp\n", 0600);
    ASSERT_TRUE(QFile::link(home.file("dotfiles/zshrc"), home.file(".zshrc")));
    files().removeShellExports(".zshrc");
    EXPECT_TRUE(QFileInfo(home.file(".zshrc")).isSymLink());
    EXPECT_EQ(home.read("dotfiles/zshrc"), removed + "export OTEL_LOGS_EXPORTER=otlp\n");
    EXPECT_EQ(statOf(home.file("dotfiles/zshrc")).st_mode & 07777, 0600u);
    EXPECT_EQ(home.read(".zshrc.tarnwick-backup"), "export OTEL_LOGS_EXPORTER=otlp\n");
}

TEST_F(ShellStartupFilesTest, AHardLinkedStartupFileStaysOneFileWithItsTwin) {
    const QString twin = home.write("dotfiles/bashrc", "alias ll='ls -l'\nexport OTEL_LOGS_EXPORTER=otlp\n", 0640);
    ASSERT_EQ(::link(QFile::encodeName(twin).constData(), QFile::encodeName(home.file(".bashrc")).constData()), 0);
    const struct stat before = statOf(twin);

    const ShellStartupFiles::Cleanup cleanup = files().removeShellExports(".bashrc");
    EXPECT_TRUE(cleanup.written);
    const struct stat file = statOf(home.file(".bashrc"));
    const struct stat after = statOf(twin);
    EXPECT_EQ(file.st_ino, before.st_ino);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(home.read("dotfiles/bashrc"), "alias ll='ls -l'\n" + removed + "export OTEL_LOGS_EXPORTER=otlp\n");
    EXPECT_EQ(home.read(".bashrc.tarnwick-backup"), "alias ll='ls -l'\nexport OTEL_LOGS_EXPORTER=otlp\n");
}

TEST_F(ShellStartupFilesTest, AFileThatIsNotTextIsNotTouched) {
    const QByteArray bytes = "export OTEL_LOGS_EXPORTER=\xff\n";
    home.write(".zshrc", bytes);
    try {
        files().removeShellExports(".zshrc");
        FAIL() << "cleaned a file that is not text";
    } catch (const ShellStartupFiles::Error &error) {
        EXPECT_EQ(error.kind(), ShellStartupFiles::Error::Kind::notText);
        EXPECT_FALSE(QString::fromUtf8(error.what()).isEmpty());
    }
    EXPECT_EQ(home.read(".zshrc"), bytes);
}

TEST_F(ShellStartupFilesTest, AMissingFileIsAReadError) {
    try {
        files().removeShellExports(".zprofile");
        FAIL() << "no error";
    } catch (const ShellStartupFiles::Error &error) {
        EXPECT_EQ(error.kind(), ShellStartupFiles::Error::Kind::read);
        EXPECT_EQ(error.path(), home.file(".zprofile"));
    }
    EXPECT_FALSE(home.exists(".zprofile"));
}

// Holds every file this process writes to `bytes` at most, so a write past them fails as on a full disk (EFBIG
// rather than ENOSPC, whatever the user running the tests may do), and puts the old limit back when it goes.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = ::signal(SIGXFSZ, SIG_IGN); // the write fails instead of ending the process
        const struct rlimit limit = {bytes, saved_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    struct rlimit saved_ = {};
    sighandler_t previous_ = SIG_DFL;
};

// A change that fails once the file was read is said as that change, for the file itself: never as a read.
TEST_F(ShellStartupFilesTest, AChangeThatFailsSaysWhatCouldNotBeDoneToTheFile) {
    using Kind = tarnwick::platform::AtomicFile::Error::Kind;
    const QByteArray before = "alias ll='ls -l'\nexport OTEL_LOGS_EXPORTER=otlp\n";
    struct Case {
        const char *name;
        int mode;
        bool fullDisk; // a write past the original's size fails
        Kind kind;
        QString text; // %1: the file
        bool backup;  // the one-time backup was made (only once the new version is written and re-checked)
    };
    const Case cases[] = {
        // The check is on the mode bits, so it refuses the file for root too.
        {"made read-only by its owner", 0444, false, Kind::readOnly, "%1 is read-only, so it was left alone.", false},
        {"a full disk", 0644, true, Kind::write, "Could not write %1: File too large", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempHome own;
        const QString path = own.write(".bashrc", before, c.mode);
        own.age(".bashrc"); // saved long ago: not a save under way
        try {
            // The new version is longer than the limit: writing it fails, before anything is backed up.
            const std::optional<FileSizeLimit> limit =
                c.fullDisk ? std::optional<FileSizeLimit>(std::in_place, rlim_t(before.size() + 8)) : std::nullopt;
            ShellStartupFiles(own.path(), log).removeShellExports(".bashrc");
            ADD_FAILURE() << "no error";
        } catch (const tarnwick::platform::AtomicFile::Error &error) {
            EXPECT_EQ(error.kind(), c.kind);
            EXPECT_EQ(QString::fromUtf8(error.what()), c.text.arg(path));
            EXPECT_FALSE(QString::fromUtf8(error.what()).contains(QStringLiteral("read "))) << error.what();
        }
        EXPECT_EQ(own.read(".bashrc"), before);
        EXPECT_EQ(statOf(path).st_mode & 07777, mode_t(c.mode));
        EXPECT_EQ(own.exists(".bashrc.tarnwick-backup"), c.backup);
    }
}

TEST(ShellTexts, ABusyFileSaysItGoesThroughOnceTheOtherProgramPauses) {
    EXPECT_EQ(ShellStartupFiles::Error(ShellStartupFiles::Error::Kind::changed, "/home/u/.bashrc").userText(),
              "Another program kept saving /home/u/.bashrc, so Tarnwick could not change it yet. It will go through "
              "once that program pauses: try again then.");
}

TEST_F(ShellStartupFilesTest, OnlyTheStartupFilesCanBeCleaned) {
    home.write(".kshrc", "export OTEL_LOGS_EXPORTER=otlp\n");
    home.write("notes/.zshrc", "export OTEL_LOGS_EXPORTER=otlp\n");
    for (const char *name : {".kshrc", "notes/.zshrc", "../.zshrc", "/etc/profile", "fish/config.fish", ""}) {
        try {
            files().removeShellExports(QString::fromUtf8(name));
            FAIL() << name;
        } catch (const ShellStartupFiles::Error &error) {
            EXPECT_EQ(error.kind(), ShellStartupFiles::Error::Kind::notStartupFile) << name;
        }
    }
    EXPECT_EQ(home.read(".kshrc"), "export OTEL_LOGS_EXPORTER=otlp\n");
    EXPECT_EQ(home.read("notes/.zshrc"), "export OTEL_LOGS_EXPORTER=otlp\n");
}

// ---- Every edit leaves a file the shell still reads -----------------------------------------------------

struct ShellRun {
    bool succeeded = false;
    std::string out;
    std::string err;
};

// Runs `shell` with `arguments` in an environment of its own: the temporary home and the search path only, so
// no telemetry variable of the machine's leaks in.
ShellRun runShell(const QString &shell, const QStringList &arguments, const QString &homePath) {
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("HOME"), homePath);
    environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(shell, arguments);
    ShellRun run;
    if (!process.waitForFinished(-1)) {
        run.err = shell.toStdString() + " did not run";
        return run;
    }
    run.out = process.readAllStandardOutput().toStdString();
    run.err = process.readAllStandardError().toStdString();
    run.succeeded = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return run;
}

// Whether `shell` reads `path` without a syntax error (it runs nothing: -n).
bool shellAccepts(const QString &shell, const QString &path, std::string *why) {
    const ShellRun run = runShell(shell, {QStringLiteral("-n"), path}, QFileInfo(path).absolutePath());
    *why = run.err;
    return run.succeeded;
}

bool bashAccepts(const QString &path, std::string *why) {
    return shellAccepts(QStringLiteral("/bin/bash"), path, why);
}

// What sourcing `path` in `shell` leaves in the variables `names` (each as NAME=value on a line), and what it
// printed on its error output.
ShellRun sourced(const QString &shell, const QString &path, const QStringList &names) {
    QString report = QStringLiteral(". \"$1\"");
    for (const QString &name : names) {
        report += QStringLiteral("; printf '%1=%s\\n' \"$%1\"").arg(name);
    }
    QStringList arguments;
    if (shell.endsWith(QLatin1String("bash"))) {
        arguments << QStringLiteral("--norc") << QStringLiteral("--noprofile");
    }
    arguments << QStringLiteral("-c") << report << QStringLiteral("sourcing") << path;
    return runShell(shell, arguments, QFileInfo(path).absolutePath());
}

struct EditCase {
    const char *name;
    QByteArray before;
    QByteArray after; // the file once cleaned
    QList<int> leftAlone;
    int blockLeftAlone;
};

void PrintTo(const EditCase &c, std::ostream *out) {
    *out << c.name;
}

class ShellEditTest : public ShellStartupFilesTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(ShellEditTest, GivesTheExpectedFileThatBashStillReads) {
    const QString path = home.write(".bashrc", GetParam().before);
    std::string why;
    ASSERT_TRUE(bashAccepts(path, &why)) << "the fixture itself: " << why;
    const ShellStartupFiles::Cleanup cleanup = files().removeShellExports(".bashrc");
    EXPECT_EQ(home.read(".bashrc"), GetParam().after);
    EXPECT_EQ(cleanup.leftAlone, GetParam().leftAlone);
    EXPECT_EQ(cleanup.blockLeftAlone, GetParam().blockLeftAlone);
    EXPECT_TRUE(bashAccepts(path, &why)) << why;
    if (GetParam().blockLeftAlone > 0) {
        EXPECT_TRUE(
            cleanup.userText().contains(QStringLiteral("block at line %1 of .bashrc").arg(GetParam().blockLeftAlone)))
            << cleanup.userText().toStdString();
    }
}

const QByteArray blockLines = "# == START TANDREL CONFIG ==\n"
                              "export OTEL_LOGS_EXPORTER=otlp\n"
                              "# == END TANDREL CONFIG ==\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, ShellEditTest,
    ::testing::Values(
        // The former product's block on its own at the top level gives way to the note line.
        EditCase{
            "TopLevelBlock", "alias x=y\n" + blockLines + "alias z=w\n", "alias x=y\n" + note + "alias z=w\n", {}, 0},
        // Inside compound commands it stays, and is reported; taking it out would leave them empty.
        EditCase{
            "BlockInAnIf", "if true; then\n" + blockLines + "fi\n", "if true; then\n" + blockLines + "fi\n", {3}, 2},
        EditCase{"BlockInAFunction", "otel() {\n" + blockLines + "}\n", "otel() {\n" + blockLines + "}\n", {3}, 2},
        EditCase{"BlockInALoop",
                 "for i in 1; do\n" + blockLines + "done\n",
                 "for i in 1; do\n" + blockLines + "done\n",
                 {3},
                 2},
        EditCase{"BlockInACase",
                 "case $TERM in\n  xterm)\n" + blockLines + "  ;;\nesac\n",
                 "case $TERM in\n  xterm)\n" + blockLines + "  ;;\nesac\n",
                 {4},
                 3},
        EditCase{"BlockEndingInAnotherBlock",
                 "# == START TANDREL CONFIG ==\nif true; then\n# == END TANDREL CONFIG ==\n  :\nfi\n",
                 "# == START TANDREL CONFIG ==\nif true; then\n# == END TANDREL CONFIG ==\n  :\nfi\n",
                 {},
                 1},
        EditCase{"MarkerAfterACommand",
                 "if true; then # == START TANDREL CONFIG ==\n:\n# == END TANDREL CONFIG ==\nfi\n",
                 "if true; then # == START TANDREL CONFIG ==\n:\n# == END TANDREL CONFIG ==\nfi\n",
                 {},
                 1},
        // A here-document inside $(...): its text is never a top-level line, whatever it holds.
        EditCase{"HereDocumentInASubstitution",
                 "X=$(cat <<'EOF'\n)\nexport OTEL_LOGS_EXPORTER=otlp\nEOF\n)\nexport OTEL_METRICS_EXPORTER=otlp\n",
                 "X=$(cat <<'EOF'\n)\nexport OTEL_LOGS_EXPORTER=otlp\nEOF\n)\n" + removed +
                     "export OTEL_METRICS_EXPORTER=otlp\n",
                 {3},
                 0},
        EditCase{"HereDocumentWithAQuoteInASubstitution",
                 "X=\"$(cat <<-EOF\n\tit's \"here\"\n\tEOF\n)\"\nexport OTEL_METRICS_EXPORTER=otlp\n",
                 "X=\"$(cat <<-EOF\n\tit's \"here\"\n\tEOF\n)\"\n" + removed + "export OTEL_METRICS_EXPORTER=otlp\n",
                 {},
                 0},
        // A ${...} that runs over several lines.
        EditCase{"MultiLineExpansion",
                 "X=${UNSET:-\nexport OTEL_LOGS_EXPORTER=otlp\n}\nexport OTEL_METRICS_EXPORTER=otlp\n",
                 "X=${UNSET:-\nexport OTEL_LOGS_EXPORTER=otlp\n}\n" + removed + "export OTEL_METRICS_EXPORTER=otlp\n",
                 {2},
                 0},
        EditCase{"ExpansionWithAQuotedBrace",
                 "X=${UNSET:-'}'\nexport OTEL_LOGS_EXPORTER=otlp\n}\nexport OTEL_METRICS_EXPORTER=otlp\n",
                 "X=${UNSET:-'}'\nexport OTEL_LOGS_EXPORTER=otlp\n}\n" + removed +
                     "export OTEL_METRICS_EXPORTER=otlp\n",
                 {2},
                 0},
        // Arithmetic is no here-document, and a comment's quote inside $(...) opens nothing.
        EditCase{"ShiftInArithmetic",
                 "X=$((1 << 2))\nexport OTEL_LOGS_EXPORTER=otlp\n",
                 "X=$((1 << 2))\n" + removed + "export OTEL_LOGS_EXPORTER=otlp\n",
                 {},
                 0},
        EditCase{"CommentInASubstitution",
                 "X=$(echo a # it's\n)\nexport OTEL_LOGS_EXPORTER=otlp\n",
                 "X=$(echo a # it's\n)\n" + removed + "export OTEL_LOGS_EXPORTER=otlp\n",
                 {},
                 0},
        // (( ... )) is arithmetic too, on its own, in a condition and in a for loop.
        EditCase{"ShiftInAnArithmeticCommand",
                 "(( x << 2 ))\nexport OTEL_LOGS_EXPORTER=otlp\n",
                 "(( x << 2 ))\n" + removed + "export OTEL_LOGS_EXPORTER=otlp\n",
                 {},
                 0},
        EditCase{"ShiftInAnArithmeticCondition",
                 "if ((1<<2)); then :; fi\nexport OTEL_LOGS_EXPORTER=otlp\n",
                 "if ((1<<2)); then :; fi\n" + removed + "export OTEL_LOGS_EXPORTER=otlp\n",
                 {},
                 0},
        EditCase{"ShiftInAnArithmeticForLoop",
                 "for (( i = 0; i < 1 << 2; i++ )); do :; done\nexport OTEL_LOGS_EXPORTER=otlp\n",
                 "for (( i = 0; i < 1 << 2; i++ )); do :; done\n" + removed + "export OTEL_LOGS_EXPORTER=otlp\n",
                 {},
                 0},
        EditCase{"ShiftInAnArithmeticCommandInASubstitution",
                 "X=$( (( x << 2 )) && echo y)\nexport OTEL_LOGS_EXPORTER=otlp\n",
                 "X=$( (( x << 2 )) && echo y)\n" + removed + "export OTEL_LOGS_EXPORTER=otlp\n",
                 {},
                 0},
        // A case inside $(...): the ) after a pattern closes nothing.
        EditCase{"CaseInASubstitution",
                 "X=$(case $TERM in xterm) echo x;; *) echo y;; esac)\nexport OTEL_LOGS_EXPORTER=otlp\n",
                 "X=$(case $TERM in xterm) echo x;; *) echo y;; esac)\n" + removed + "export OTEL_LOGS_EXPORTER=otlp\n",
                 {},
                 0},
        EditCase{"CaseOverLinesInASubstitution",
                 "X=$(case $TERM in\n  (xterm|screen) echo 'x)' \"(\" ;;\n  *) case a in a) echo in;; esac\nesac)\n"
                 "export OTEL_LOGS_EXPORTER=otlp\n",
                 "X=$(case $TERM in\n  (xterm|screen) echo 'x)' \"(\" ;;\n  *) case a in a) echo in;; esac\nesac)\n" +
                     removed + "export OTEL_LOGS_EXPORTER=otlp\n",
                 {},
                 0},
        EditCase{"CaseWithoutAClosingDoubleSemicolonInASubstitution",
                 "X=$(case a in a) echo a; esac)\nexport OTEL_LOGS_EXPORTER=otlp\n",
                 "X=$(case a in a) echo a; esac)\n" + removed + "export OTEL_LOGS_EXPORTER=otlp\n",
                 {},
                 0},
        EditCase{"ExportInACaseInASubstitution",
                 "X=$(case a in\n  a) export OTEL_LOGS_EXPORTER=otlp ;;\nesac)\nexport OTEL_METRICS_EXPORTER=otlp\n",
                 "X=$(case a in\n  a) export OTEL_LOGS_EXPORTER=otlp ;;\nesac)\n" + removed +
                     "export OTEL_METRICS_EXPORTER=otlp\n",
                 {2},
                 0},
        // A here-document ends at its delimiter with the quoting taken off, whatever the quoting.
        EditCase{"AnsiQuotedDelimiter",
                 ": <<$'EOF'\nOTEL_LOGS_EXPORTER=otlp\nEOF\nexport OTEL_METRICS_EXPORTER=otlp\n",
                 ": <<$'EOF'\nOTEL_LOGS_EXPORTER=otlp\nEOF\n" + removed + "export OTEL_METRICS_EXPORTER=otlp\n",
                 {2},
                 0},
        EditCase{"AnsiQuotedDelimiterWithEscapes",
                 ": <<$'E\\x4f\\106'\nOTEL_LOGS_EXPORTER=otlp\nEOF\nexport OTEL_METRICS_EXPORTER=otlp\n",
                 ": <<$'E\\x4f\\106'\nOTEL_LOGS_EXPORTER=otlp\nEOF\n" + removed + "export OTEL_METRICS_EXPORTER=otlp\n",
                 {2},
                 0},
        EditCase{"AnsiQuotedDelimiterWithTabsStripped",
                 "cat <<-$'EOF' >/dev/null\n\tOTEL_LOGS_EXPORTER=otlp\n\tEOF\nexport OTEL_METRICS_EXPORTER=otlp\n",
                 "cat <<-$'EOF' >/dev/null\n\tOTEL_LOGS_EXPORTER=otlp\n\tEOF\n" + removed +
                     "export OTEL_METRICS_EXPORTER=otlp\n",
                 {2},
                 0},
        EditCase{"TranslatedDelimiter",
                 ": <<$\"EOF\"\nOTEL_LOGS_EXPORTER=otlp\nEOF\nexport OTEL_METRICS_EXPORTER=otlp\n",
                 ": <<$\"EOF\"\nOTEL_LOGS_EXPORTER=otlp\nEOF\n" + removed + "export OTEL_METRICS_EXPORTER=otlp\n",
                 {2},
                 0},
        // ... and a backslash inside quotes mostly stays: these documents do not end at "EF".
        EditCase{"SingleQuotedDelimiterKeepsItsBackslash",
                 ": <<'E\\F'\nEF\nOTEL_LOGS_EXPORTER=otlp\nE\\F\nexport OTEL_METRICS_EXPORTER=otlp\n",
                 ": <<'E\\F'\nEF\nOTEL_LOGS_EXPORTER=otlp\nE\\F\n" + removed + "export OTEL_METRICS_EXPORTER=otlp\n",
                 {3},
                 0},
        EditCase{"DoubleQuotedDelimiterKeepsABackslashBeforeALetter",
                 ": << \"E\\F\"\nEF\nOTEL_LOGS_EXPORTER=otlp\nE\\F\nexport OTEL_METRICS_EXPORTER=otlp\n",
                 ": << \"E\\F\"\nEF\nOTEL_LOGS_EXPORTER=otlp\nE\\F\n" + removed + "export OTEL_METRICS_EXPORTER=otlp\n",
                 {3},
                 0},
        EditCase{"DoubleQuotedDelimiterTakesTheBackslashBeforeADollar",
                 ": << \"E\\$F\"\nOTEL_LOGS_EXPORTER=otlp\nE$F\nexport OTEL_METRICS_EXPORTER=otlp\n",
                 ": << \"E\\$F\"\nOTEL_LOGS_EXPORTER=otlp\nE$F\n" + removed + "export OTEL_METRICS_EXPORTER=otlp\n",
                 {2},
                 0},
        EditCase{"AnsiQuotedDelimiterInASubstitution",
                 "X=$(cat <<$'EOF'\nOTEL_LOGS_EXPORTER=otlp\nEOF\n)\nexport OTEL_METRICS_EXPORTER=otlp\n",
                 "X=$(cat <<$'EOF'\nOTEL_LOGS_EXPORTER=otlp\nEOF\n)\n" + removed +
                     "export OTEL_METRICS_EXPORTER=otlp\n",
                 {2},
                 0}),
    [](const ::testing::TestParamInfo<EditCase> &param) { return std::string(param.param.name); });

TEST_F(ShellStartupFilesTest, TheCommentedCopyNeverKeepsTheKey) {
    const QByteArray key = ServiceConfig::apiKeyPrefix().toUtf8() + "secret0123456789";
    const QByteArray before = "export OTEL_EXPORTER_OTLP_HEADERS=\"x-api-key=" + key +
                              "\"\n"
                              "  OTEL_EXPORTER_OTLP_LOGS_HEADERS=x-api-key=" +
                              key +
                              " # old\n"
                              "export OTEL_EXPORTER_OTLP_ENDPOINT=https://ingest.example.test\n"
                              "export OTEL_EXPORTER_OTLP_HEADERS\n";
    const QString path = home.write(".profile", before, 0644);
    files().removeShellExports(".profile");
    const QByteArray after = home.read(".profile");
    EXPECT_EQ(after, removed + "export OTEL_EXPORTER_OTLP_HEADERS=[redacted]\n" + removed +
                         "  OTEL_EXPORTER_OTLP_LOGS_HEADERS=[redacted] # old\n" + removed +
                         "export OTEL_EXPORTER_OTLP_ENDPOINT=https://ingest.example.test\n" + removed +
                         "export OTEL_EXPORTER_OTLP_HEADERS\n");
    EXPECT_FALSE(after.contains(key));
    std::string why;
    EXPECT_TRUE(bashAccepts(path, &why)) << why;
    // The one-time backup keeps the original as it was, with its mode.
    EXPECT_EQ(home.read(".profile.tarnwick-backup"), before);
    EXPECT_EQ(statOf(home.file(".profile.tarnwick-backup")).st_mode & 07777, 0644u);
    EXPECT_EQ(ShellStartupFiles::commentOutExport("OTEL_EXPORTER_OTLP_ENDPOINT=https://x/" + QString::fromUtf8(key)),
              ShellStartupFiles::commentPrefix() + "OTEL_EXPORTER_OTLP_ENDPOINT=[redacted]");
}

TEST_F(ShellStartupFilesTest, TheLoginProfileIsCheckedAndCleanedLikeTheOthers) {
    home.write(".profile", "export PATH=$HOME/bin:$PATH\nexport OTEL_LOGS_EXPORTER=otlp\n");
    EXPECT_EQ(files().shellFilesWithTelemetryExports(), QStringList{".profile"});
    const ShellStartupFiles::Cleanup cleanup = files().removeShellExports(".profile");
    EXPECT_EQ(cleanup.commentedOut, 1);
    EXPECT_EQ(home.read(".profile"), "export PATH=$HOME/bin:$PATH\n" + removed + "export OTEL_LOGS_EXPORTER=otlp\n");
    EXPECT_TRUE(files().shellFilesWithTelemetryExports().isEmpty());
}

TEST_F(ShellStartupFilesTest, FishsConfigurationIsReportedNeverEdited) {
    const QByteArray before = "set -gx PATH $HOME/bin $PATH\n"
                              "set -gx OTEL_EXPORTER_OTLP_ENDPOINT https://old.example.test\n"
                              "# set -x OTEL_LOGS_EXPORTER otlp\n"
                              "export OTEL_METRICS_EXPORTER=otlp\n";
    home.write(".config/fish/config.fish", before);
    home.write(".zshrc", "export OTEL_LOGS_EXPORTER=otlp\n");
    EXPECT_EQ(files().shellFilesWithTelemetryExports(), (QStringList{".zshrc", "config.fish"}));
    const ShellStartupFiles::Cleanup cleanup = files().removeShellExports("config.fish");
    EXPECT_TRUE(cleanup.notEdited);
    EXPECT_FALSE(cleanup.written);
    EXPECT_EQ(cleanup.leftAlone, (QList<int>{2, 4}));
    EXPECT_TRUE(cleanup.userText().contains(QStringLiteral("lines 2, 4 of config.fish")))
        << cleanup.userText().toStdString();
    EXPECT_EQ(home.read(".config/fish/config.fish"), before);
    EXPECT_FALSE(home.exists(".config/fish/config.fish.tarnwick-backup"));
}

TEST_F(ShellStartupFilesTest, FifosAreSkippedByTheCheckAndAreAReadErrorWithoutBlocking) {
    ASSERT_EQ(::mkfifo(QFile::encodeName(home.file(".zshrc")).constData(), 0600), 0);
    home.mkdir(".config/fish");
    ASSERT_EQ(::mkfifo(QFile::encodeName(home.file(".config/fish/config.fish")).constData(), 0600), 0);
    EXPECT_TRUE(files().shellFilesWithTelemetryExports().isEmpty());
    for (const char *name : {".zshrc", "config.fish"}) {
        try {
            files().removeShellExports(QString::fromUtf8(name));
            FAIL() << name;
        } catch (const ShellStartupFiles::Error &error) {
            EXPECT_EQ(error.kind(), ShellStartupFiles::Error::Kind::notAFile) << name;
            EXPECT_TRUE(error.userText().endsWith(QStringLiteral(" is not a regular file, so Tarnwick left it alone")))
                << error.userText().toStdString();
        }
    }
}

// ---- The former product's blocks, each replaced, with the file's own line ends -------------------------

struct BlockCase {
    const char *name;
    QByteArray before;
    QByteArray after;
    int blockLeftAlone = 0;
};

void PrintTo(const BlockCase &c, std::ostream *out) {
    *out << c.name;
}

class ShellBlockTest : public ShellStartupFilesTest, public ::testing::WithParamInterface<BlockCase> {};

// bash sources the cleaned file without a word on its error output: no stray carriage return or uncommented
// remainder is left to run.
TEST_P(ShellBlockTest, GivesWayToTheNoteLeavingAFileBashRunsCleanly) {
    const QString path = home.write(".bashrc", GetParam().before);
    const ShellRun original = sourced(QStringLiteral("/bin/bash"), path, {});
    ASSERT_TRUE(original.succeeded && original.err.empty()) << "the fixture itself: " << original.err;

    const ShellStartupFiles::Cleanup cleanup = files().removeShellExports(".bashrc");
    EXPECT_EQ(home.read(".bashrc"), GetParam().after);
    EXPECT_TRUE(cleanup.blockReplaced);
    EXPECT_EQ(cleanup.blockLeftAlone, GetParam().blockLeftAlone);
    EXPECT_EQ(cleanup.commentedOut, 0);
    const ShellRun cleaned = sourced(QStringLiteral("/bin/bash"), path, {});
    EXPECT_TRUE(cleaned.succeeded) << cleaned.err;
    EXPECT_EQ(cleaned.err, "");
    EXPECT_EQ(home.read(".bashrc.tarnwick-backup"), GetParam().before);
}

const QByteArray noteCrlf = note.chopped(1) + "\r\n";
const QByteArray blockCrlf = "# == START TANDREL CONFIG ==\r\n"
                             "export OTEL_LOGS_EXPORTER=otlp\r\n"
                             "# == END TANDREL CONFIG ==\r\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, ShellBlockTest,
    ::testing::Values(
        BlockCase{"Crlf", "alias x=y\r\n" + blockCrlf + "alias z=w\r\n", "alias x=y\r\n" + noteCrlf + "alias z=w\r\n"},
        BlockCase{"CrlfAtTheEndWithoutALineBreak", "alias x=y\r\n" + blockCrlf.chopped(2), "alias x=y\r\n" + noteCrlf},
        BlockCase{"CrlfInAMixedFile", "alias x=y\n" + blockCrlf + "alias z=w\n",
                  "alias x=y\n" + noteCrlf + "alias z=w\n"},
        BlockCase{"TwoBlocks", blockLines + "alias x=y\n" + blockLines, note + "alias x=y\n" + note},
        BlockCase{"TwoCrlfBlocks", blockCrlf + "alias x=y\r\n" + blockCrlf + "alias z=w\r\n",
                  noteCrlf + "alias x=y\r\n" + noteCrlf + "alias z=w\r\n"},
        BlockCase{"ThreeBlocksOneInAFunction", blockLines + "otel() {\n" + blockLines + "}\n" + blockLines,
                  note + "otel() {\n" + blockLines + "}\n" + note, 5},
        // The end marker's line is a comment to its end: none of it is left to run.
        BlockCase{"EndMarkerWithMoreOnItsLine",
                  "# == START TANDREL CONFIG ==\nexport OTEL_LOGS_EXPORTER=otlp\n"
                  "# == END TANDREL CONFIG == (setup; do not edit)\nalias z=w\n",
                  note + "alias z=w\n"}),
    [](const ::testing::TestParamInfo<BlockCase> &param) { return std::string(param.param.name); });

// ---- A line ending in &&, || or | goes on past blank and comment lines ---------------------------------------

struct ContinuationCase {
    const char *name;
    QByteArray before;
    QByteArray after;
    QList<int> leftAlone;
    // The variables that sourcing the file sets as before in bash and dash once it is cleaned: every one
    // whose line was not commented out.
    QStringList kept;
};

void PrintTo(const ContinuationCase &c, std::ostream *out) {
    *out << c.name;
}

class ShellContinuationTest : public ShellStartupFilesTest, public ::testing::WithParamInterface<ContinuationCase> {
protected:
    // bash, and dash as the login shell's sh, where installed.
    static QStringList shells() {
        QStringList found{QStringLiteral("/bin/bash")};
        const QString dash = QStandardPaths::findExecutable(QStringLiteral("dash"));
        if (!dash.isEmpty()) {
            found << dash;
        }
        return found;
    }

    // Cleans the case's file and checks it against each shell: both files read without a syntax error, and the
    // variables of `kept` come out of the cleaned file as they came out of the original.
    void cleanKeepingTheMeaning();
};

TEST_P(ShellContinuationTest, TheCommandAfterTheOperatorIsLeftAloneAndTheRestKeepsItsMeaning) {
    cleanKeepingTheMeaning();
}

void ShellContinuationTest::cleanKeepingTheMeaning() {
    const QString path = home.write(".bashrc", GetParam().before);
    const QStringList names{"START", "AFTER", "OTEL_LOGS_EXPORTER", "OTEL_METRICS_EXPORTER"};
    std::map<QString, ShellRun> before;
    for (const QString &shell : shells()) {
        std::string why;
        ASSERT_TRUE(shellAccepts(shell, path, &why)) << shell.toStdString() << ", the fixture itself: " << why;
        before[shell] = sourced(shell, path, names);
        ASSERT_TRUE(before[shell].succeeded) << shell.toStdString() << ": " << before[shell].err;
    }

    const ShellStartupFiles::Cleanup cleanup = files().removeShellExports(".bashrc");
    EXPECT_EQ(home.read(".bashrc"), GetParam().after);
    EXPECT_EQ(cleanup.leftAlone, GetParam().leftAlone);
    for (const QString &shell : shells()) {
        std::string why;
        EXPECT_TRUE(shellAccepts(shell, path, &why)) << shell.toStdString() << ": " << why;
        const ShellRun after = sourced(shell, path, names);
        EXPECT_TRUE(after.succeeded) << shell.toStdString() << ": " << after.err;
        for (const QString &name : GetParam().kept) {
            const std::string line = (name + QLatin1Char('=')).toStdString();
            const auto valueOf = [&line](const std::string &out) {
                const size_t at = out.find(line);
                return at == std::string::npos ? std::string("(missing)") : out.substr(at, out.find('\n', at) - at);
            };
            EXPECT_EQ(valueOf(after.out), valueOf(before[shell].out)) << shell.toStdString() << ", " << line;
        }
    }
    if (shells().size() < 2) {
        GTEST_SKIP() << "dash is not installed: only bash checked the cleaned file";
    }
}

const QByteArray followedBy = "AFTER=ran\nexport OTEL_METRICS_EXPORTER=otlp\n";
const QByteArray followedByCleaned = "AFTER=ran\n" + removed + "export OTEL_METRICS_EXPORTER=otlp\n";
const QByteArray waiting = "export OTEL_LOGS_EXPORTER=otlp\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, ShellContinuationTest,
    ::testing::Values(
        // Commenting out the export would make the line after it the operator's command...
        ContinuationCase{"AndThenABlankLine",
                         "START=1\nfalse &&\n\n" + waiting + followedBy,
                         "START=1\nfalse &&\n\n" + waiting + followedByCleaned,
                         {4},
                         {"START", "AFTER", "OTEL_LOGS_EXPORTER"}},
        ContinuationCase{"OrThenAComment",
                         "START=1\ntrue ||\n# the work settings\n" + waiting + followedBy,
                         "START=1\ntrue ||\n# the work settings\n" + waiting + followedByCleaned,
                         {4},
                         {"START", "AFTER", "OTEL_LOGS_EXPORTER"}},
        ContinuationCase{"PipeThenBlankAndCommentLines",
                         "START=1\ntrue |\n\n  # the work settings\n\n" + waiting + followedBy,
                         "START=1\ntrue |\n\n  # the work settings\n\n" + waiting + followedByCleaned,
                         {6},
                         {"START", "AFTER", "OTEL_LOGS_EXPORTER"}},
        // ... or, at the end of the file, leave the operator without one.
        ContinuationCase{"AndAtTheEnd",
                         "START=1\ntrue &&\n\n" + waiting,
                         "START=1\ntrue &&\n\n" + waiting,
                         {4},
                         {"START", "OTEL_LOGS_EXPORTER"}},
        ContinuationCase{"OrAtTheEnd",
                         "START=1\nfalse ||\n# the work settings\n" + waiting,
                         "START=1\nfalse ||\n# the work settings\n" + waiting,
                         {4},
                         {"START", "OTEL_LOGS_EXPORTER"}},
        ContinuationCase{"PipeAtTheEnd",
                         "START=1\ntrue |\n# the work settings\n\n" + waiting,
                         "START=1\ntrue |\n# the work settings\n\n" + waiting,
                         {5},
                         {"START", "OTEL_LOGS_EXPORTER"}},
        ContinuationCase{"AndAfterABackslashThenABlankLine",
                         "START=1\ntrue && \\\n\n" + waiting + followedBy,
                         "START=1\ntrue && \\\n\n" + waiting + followedByCleaned,
                         {4},
                         {"START", "AFTER", "OTEL_LOGS_EXPORTER"}},
        // A trailing backslash joins only the next line: a blank one ends the command.
        ContinuationCase{"BackslashThenABlankLine",
                         "START=1\necho \\\n\n" + waiting + followedBy,
                         "START=1\necho \\\n\n" + removed + waiting + followedByCleaned,
                         {},
                         {"START", "AFTER"}},
        // A comment after the operator on its own line is no command either.
        ContinuationCase{"AndWithACommentAfterIt",
                         "START=1\nfalse && # then\n" + waiting + followedBy,
                         "START=1\nfalse && # then\n" + waiting + followedByCleaned,
                         {3},
                         {"START", "AFTER", "OTEL_LOGS_EXPORTER"}}),
    [](const ::testing::TestParamInfo<ContinuationCase> &param) { return std::string(param.param.name); });

// ---- A here-document in a file saved with CRLF ends where the shells end it --------------------------------

// The shells compare each line of the document with its delimiter as it stands, a carriage return included:
// `<<EOF` does not end at "EOF\r", and a delimiter word that the line's carriage return follows is "EOF\r".
class ShellCrlfHereDocumentTest : public ShellContinuationTest {};

TEST_P(ShellCrlfHereDocumentTest, EndsWhereTheShellsEndItAndTheRestKeepsItsMeaning) {
    cleanKeepingTheMeaning();
}

const QByteArray metricsExport = "export OTEL_METRICS_EXPORTER=otlp";

// A CRLF file whose document, opened by `opening` at the end of its line, ends at "EOF\r" (after `indent`): the
// export after it is commented out, the one inside it left alone.
ContinuationCase endedAtTheLinesCarriageReturn(const char *name, const QByteArray &opening,
                                               const QByteArray &indent = {}) {
    const QByteArray upToTheExport =
        "START=1\r\n" + opening + "\r\n" + indent + waiting.chopped(1) + "\r\n" + indent + "EOF\r\nAFTER=ran\r\n";
    return {name,
            upToTheExport + metricsExport + "\r\n",
            upToTheExport + removed + metricsExport + "\r\n",
            {3},
            {"START", "AFTER", "OTEL_LOGS_EXPORTER"}};
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShellCrlfHereDocumentTest,
    ::testing::Values(
        // The delimiter word is followed by a comment: it is "EOF", and no CRLF line ends the document, which
        // then runs to the end of the file.
        ContinuationCase{"RunsToTheEndOfTheFile",
                         "START=1\r\n: <<EOF # the old settings\r\n" + waiting.chopped(1) + "\r\nEOF\r\nAFTER=ran\r\n" +
                             metricsExport + "\r\n",
                         "START=1\r\n: <<EOF # the old settings\r\n" + waiting.chopped(1) + "\r\nEOF\r\nAFTER=ran\r\n" +
                             metricsExport + "\r\n",
                         {3, 6},
                         {"START", "AFTER", "OTEL_LOGS_EXPORTER", "OTEL_METRICS_EXPORTER"}},
        ContinuationCase{"RunsToTheEndOfTheFileWithoutAFinalLineBreak",
                         "START=1\r\n: <<'EOF' # the old settings\r\nEOF\r\n" + metricsExport,
                         "START=1\r\n: <<'EOF' # the old settings\r\nEOF\r\n" + metricsExport,
                         {4},
                         {"START", "OTEL_METRICS_EXPORTER"}},
        // ... or to a line that is "EOF" alone, in a file whose line ends are mixed.
        ContinuationCase{
            "EndsAtTheBareDelimiter",
            "START=1\n: <<EOF\n" + waiting.chopped(1) + "\r\nEOF\r\n" + metricsExport + "\r\nEOF\n" + followedBy,
            "START=1\n: <<EOF\n" + waiting.chopped(1) + "\r\nEOF\r\n" + metricsExport + "\r\nEOF\n" + followedByCleaned,
            {3, 5},
            {"START", "AFTER", "OTEL_LOGS_EXPORTER"}},
        // The line's own carriage return belongs to the delimiter word, quoted or not: "EOF\r" ends the
        // document, "EOF" does not.
        endedAtTheLinesCarriageReturn("DelimiterWithTheLinesCarriageReturn", ": <<EOF"),
        endedAtTheLinesCarriageReturn("QuotedDelimiterWithTheLinesCarriageReturn", ": <<'EOF'"),
        ContinuationCase{"DelimiterWithTheLinesCarriageReturnIsNotEndedByTheBareWord",
                         "START=1\n: <<EOF\r\n" + waiting + "EOF\n" + metricsExport + "\nEOF\r\n" + followedBy,
                         "START=1\n: <<EOF\r\n" + waiting + "EOF\n" + metricsExport + "\nEOF\r\n" + followedByCleaned,
                         {3, 5},
                         {"START", "AFTER", "OTEL_LOGS_EXPORTER"}},
        // `<<-` takes off the leading tabs, and nothing else.
        ContinuationCase{"TabsStrippedButNotTheCarriageReturn",
                         "START=1\n: <<-EOF # the old settings\r\n\t" + waiting.chopped(1) + "\r\n\tEOF\r\n\t" +
                             metricsExport + "\r\n\t\tEOF\n" + followedBy,
                         "START=1\n: <<-EOF # the old settings\r\n\t" + waiting.chopped(1) + "\r\n\tEOF\r\n\t" +
                             metricsExport + "\r\n\t\tEOF\n" + followedByCleaned,
                         {3, 5},
                         {"START", "AFTER", "OTEL_LOGS_EXPORTER"}},
        endedAtTheLinesCarriageReturn("TabsStrippedBeforeTheCarriageReturn", ": <<-EOF", "\t"),
        // Inside $(...) alike: the parenthesis after "EOF" is the document's text, not the substitution's end.
        ContinuationCase{"DelimiterWithTheLinesCarriageReturnInASubstitution",
                         "START=$(cat <<EOF\r\nEOF\n)\n" + waiting + "EOF\r\n)\n" + followedBy,
                         "START=$(cat <<EOF\r\nEOF\n)\n" + waiting + "EOF\r\n)\n" + followedByCleaned,
                         {4},
                         {"START", "AFTER", "OTEL_LOGS_EXPORTER"}}),
    [](const ::testing::TestParamInfo<ContinuationCase> &param) { return std::string(param.param.name); });

} // namespace
