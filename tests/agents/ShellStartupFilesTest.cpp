#include "agents/ShellStartupFiles.h"

#include "platform/AtomicFile.h"
#include "service/DebugLog.h"
#include "service/DebugLogFile.h"

#include "TempHome.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <memory>
#include <ostream>
#include <string>
#include <sys/stat.h>

using tarnwick::DebugLog;
using tarnwick::DebugLogFile;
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

TEST_F(ShellStartupFilesTest, TheFourStartupFilesInOrder) {
    EXPECT_EQ(files().shellFiles(), (QStringList{home.file(".zshrc"), home.file(".bashrc"), home.file(".zprofile"),
                                                 home.file(".bash_profile")}));
}

struct LineCase {
    const char *line;
    bool exportLine; // found by the check
    bool commented;  // commented out on its own
};

void PrintTo(const LineCase &c, std::ostream *out) {
    *out << '"' << c.line << '"';
}

class ShellLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(ShellLineTest, IsFoundAndCommentedOutOnlyWhenPlain) {
    const QString line = QString::fromUtf8(GetParam().line);
    EXPECT_EQ(ShellStartupFiles::isTelemetryExportLine(line), GetParam().exportLine);
    const QString expected = GetParam().commented ? ShellStartupFiles::commentPrefix() + line : line;
    EXPECT_EQ(ShellStartupFiles::commentOutExport(line), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ShellLineTest,
    ::testing::Values(
        // Plain assignments and exports of telemetry variables.
        LineCase{"export OTEL_EXPORTER_OTLP_ENDPOINT=https://ingest.example.test", true, true},
        LineCase{"  export OTEL_EXPORTER_OTLP_ENDPOINT=https://ingest.example.test", true, true},
        LineCase{"\texport CLAUDE_CODE_ENABLE_TELEMETRY=1", true, true},
        LineCase{"OTEL_METRICS_EXPORTER=otlp", true, true},
        LineCase{"export OTEL_LOGS_EXPORTER=otlp OTEL_METRICS_EXPORTER=otlp", true, true},
        LineCase{"export OTEL_EXPORTER_OTLP_HEADERS=\"x-api-key=tw_0123456789abcdef\"", true, true},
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
        LineCase{"export PATH=/usr/local/bin:$PATH", false, false}, LineCase{"echo OTEL_LOGS_EXPORTER", false, false},
        LineCase{"", false, false},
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
    [](const ::testing::TestParamInfo<LineCase> &param) { return "Line" + std::to_string(param.index); });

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

TEST_F(ShellStartupFilesTest, OnlyTheFirstBlockAndTheShortestRunAreReplaced) {
    home.write(".zshrc", "# == START TANDREL CONFIG ==\nA=1\n# == END TANDREL CONFIG ==\nB=2\n"
                         "# == START TANDREL CONFIG ==\nC=3\n# == END TANDREL CONFIG ==\n");
    files().removeShellExports(".zshrc");
    EXPECT_EQ(home.read(".zshrc"), note + "B=2\n# == START TANDREL CONFIG ==\nC=3\n# == END TANDREL CONFIG ==\n");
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

TEST_F(ShellStartupFilesTest, OnlyTheFourStartupFilesCanBeCleaned) {
    home.write(".profile", "export OTEL_LOGS_EXPORTER=otlp\n");
    home.write("notes/.zshrc", "export OTEL_LOGS_EXPORTER=otlp\n");
    for (const char *name : {".profile", "notes/.zshrc", "../.zshrc", "/etc/profile", ""}) {
        try {
            files().removeShellExports(QString::fromUtf8(name));
            FAIL() << name;
        } catch (const ShellStartupFiles::Error &error) {
            EXPECT_EQ(error.kind(), ShellStartupFiles::Error::Kind::notStartupFile) << name;
        }
    }
    EXPECT_EQ(home.read(".profile"), "export OTEL_LOGS_EXPORTER=otlp\n");
    EXPECT_EQ(home.read("notes/.zshrc"), "export OTEL_LOGS_EXPORTER=otlp\n");
}

} // namespace
