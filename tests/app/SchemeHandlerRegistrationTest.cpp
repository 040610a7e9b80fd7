// The desktop entry that makes the desktop hand tarnwick:// links to this program.
#include "app/SchemeHandlerRegistration.h"
#include "platform/Paths.h"
#include "platform/ProcessRunner.h"

#include "RunTask.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <sys/stat.h>

using tarnwick::SchemeHandlerRegistration;
using tarnwick::platform::Paths;
using tarnwick::platform::ProcessRunner;
using namespace tarnwick::test;
using namespace std::chrono_literals;

namespace {

// Runs a desktop tool against the test home, the way the registration runs xdg-mime.
QByteArray runTool(const QString &program, const QStringList &arguments, int *exitCode = nullptr) {
    // Starting from the system environment keeps PATH and the session variables, so the tool is
    // found as usual. The three variables set afterwards are what send its reads and writes to the
    // folders Paths reports.
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), Paths::home());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), Paths::dataHome());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), Paths::configHome());
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    // waitForFinished is also false when the program could not be started, so a tool that is not
    // installed fails here under its own name. The expectation is not fatal: the function goes on
    // and returns whatever was read.
    EXPECT_TRUE(process.waitForFinished(20000)) << program.toStdString();
    if (exitCode != nullptr) {
        *exitCode = process.exitCode();
    }
    return process.readAllStandardOutput() + process.readAllStandardError();
}

// Both output streams come back joined, so a warning on the error stream would end up in the name
// and fail the comparison. With no handler set the answer is empty.
QString defaultHandler() {
    return QString::fromLocal8Bit(
               runTool(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                                    QStringLiteral("x-scheme-handler/tarnwick")}))
        .trimmed();
}

// Members are built from top to bottom and destroyed in reverse, so the runner has to stand above
// the registration that is constructed with it.
class SchemeHandlerRegistrationTest : public ::testing::Test {
protected:
    TempHome home;
    ProcessRunner runner;
    SchemeHandlerRegistration registration{runner};

    SchemeHandlerRegistration::Result install(const QString &executable) {
        return runTask(registration.install(executable), 30s);
    }
    // xdg-mime passes over entries whose program does not exist.
    QString program(const QString &relative) const { return home.write(relative, "#!/bin/sh\n", 0755); }
};

} // namespace

// Two layers of escaping meet here. Inside quotes, a double quote, backtick, dollar or backslash
// gets a backslash, then the string rules double each backslash. So a single backslash becomes two
// and then four, while a quote ends up behind two backslashes. A percent sign starts a field code
// and is doubled whether or not the argument is quoted.
TEST(SchemeHandlerExec, ArgumentsAreQuotedAndEscapedByTheDesktopEntryRules) {
    struct Case {
        const char *argument;
        const char *written;
    };
    // In the raw strings the outer quotes belong to the expected text. An empty argument must
    // still be written as a pair of quotes, or it would vanish from the command line. Shell
    // characters such as ; and & force quotes but get no backslash, and non-ASCII letters need
    // neither.
    const Case cases[] = {
        {"/usr/bin/tarnwick", "/usr/bin/tarnwick"},
        {"/opt/tarnwick-1.2/bin_x/+=,:@", "/opt/tarnwick-1.2/bin_x/+=,:@"},
        {"/opt/My Apps/tarnwick", R"("/opt/My Apps/tarnwick")"},
        {R"(/a"b)", R"("/a\\"b")"},
        {"/a`b", R"("/a\\`b")"},
        {"/a$HOME", R"("/a\\$HOME")"},
        {R"(/a\b)", R"("/a\\\\b")"},
        {"/100%/x", "/100%%/x"},
        {"/100% sure", R"("/100%% sure")"},
        {"", R"("")"},
        {"/a'b;c&d|e<f>g~h*i?j#k(l)m", R"("/a'b;c&d|e<f>g~h*i?j#k(l)m")"},
        {"/ü/鍵", "/ü/鍵"},
        {"/a;b", R"("/a;b")"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(SchemeHandlerRegistration::execArgument(QString::fromUtf8(c.argument)), QString::fromUtf8(c.written))
            << c.argument;
    }
}

// The text is compared as a whole, so a change in key order fails too. %u is the field code the
// desktop replaces with the one link that was opened.
TEST(SchemeHandlerEntry, DeclaresTheSchemeAndStartsTheProgramWithTheLink) {
    const QByteArray entry = SchemeHandlerRegistration::desktopEntry(QStringLiteral("/opt/tarnwick/bin/tarnwick"));
    EXPECT_EQ(entry, "[Desktop Entry]\n"
                     "Type=Application\n"
                     "Name=Tarnwick\n"
                     "Comment=Opens Tarnwick sign-in links\n"
                     "Exec=/opt/tarnwick/bin/tarnwick %u\n"
                     "Terminal=false\n"
                     "Categories=Utility;\n"
                     "MimeType=x-scheme-handler/tarnwick;\n");
    // A refusal is an empty result. A line break in the path has to be refused because it would
    // end the Exec line and let the rest of the path be read as another key.
    EXPECT_TRUE(SchemeHandlerRegistration::desktopEntry(QStringLiteral("tarnwick")).isEmpty()) << "not absolute";
    EXPECT_TRUE(SchemeHandlerRegistration::desktopEntry(QString()).isEmpty());
    EXPECT_TRUE(SchemeHandlerRegistration::desktopEntry(QStringLiteral("/a\nExec=/bin/evil")).isEmpty());
    EXPECT_TRUE(SchemeHandlerRegistration::desktopEntry(QStringLiteral("/a\tb")).isEmpty());
}

TEST_F(SchemeHandlerRegistrationTest, EntriesForAwkwardPathsPassTheValidator) {
    // The second path gathers the characters with special rules: space, double quote, dollar,
    // backtick, percent and backslash.
    const QStringList paths{QStringLiteral("/usr/bin/tarnwick"), QStringLiteral("/opt/My \"Apps\"/$x/`y`/100%/a\\b")};
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QString file = home.write(QStringLiteral("entries/tarnwick-%1.desktop").arg(i),
                                        SchemeHandlerRegistration::desktopEntry(paths.at(i)));
        int status = -1;
        const QByteArray said = runTool(QStringLiteral("desktop-file-validate"), {file}, &status);
        EXPECT_EQ(status, 0) << paths.at(i).toStdString() << ": " << said.data();
    }
}

// The three installs build on each other: the second needs the entry and default left by the
// first, and the third needs both to be in place for the old program.
TEST_F(SchemeHandlerRegistrationTest, InstallsTheEntryAndMakesItTheDefaultOnce) {
    const QString executable = program(QStringLiteral("opt/tarnwick/tarnwick"));
    const QString path = Paths::dataHome() + QStringLiteral("/applications/tarnwick.desktop");
    EXPECT_EQ(SchemeHandlerRegistration::desktopFilePath(), path);
    // Fatal because the installs below write to this path: outside the temporary home they would
    // change the desktop settings of whoever runs the tests.
    ASSERT_TRUE(path.startsWith(home.path()));

    const SchemeHandlerRegistration::Result first = install(executable);
    ASSERT_TRUE(first.ok) << first.errorText.toStdString();
    EXPECT_TRUE(first.entryWritten);
    EXPECT_TRUE(first.defaultChanged);
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), SchemeHandlerRegistration::desktopEntry(executable));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    // The mask drops the file type bits that st_mode also holds, leaving the permissions.
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    EXPECT_EQ(defaultHandler(), QStringLiteral("tarnwick.desktop"));
    EXPECT_TRUE(
        home.read(QStringLiteral(".config/mimeapps.list")).contains("x-scheme-handler/tarnwick=tarnwick.desktop"));

    // The same program again: nothing is rewritten and the default stays.
    const ino_t inode = info.st_ino;
    // Inode and time together catch both ways of rewriting: a file replaced by rename gets a new
    // inode, while one written in place keeps its inode but changes its time. The inode was copied
    // first because info is filled again below.
    const QDateTime modified = QFileInfo(path).lastModified();
    const SchemeHandlerRegistration::Result again = install(executable);
    ASSERT_TRUE(again.ok) << again.errorText.toStdString();
    EXPECT_FALSE(again.entryWritten);
    EXPECT_FALSE(again.defaultChanged);
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_ino, inode);
    EXPECT_EQ(QFileInfo(path).lastModified(), modified);

    // The program moved: the entry follows it.
    const QString movedProgram = program(QStringLiteral("moved to/tarnwick"));
    const SchemeHandlerRegistration::Result moved = install(movedProgram);
    ASSERT_TRUE(moved.ok) << moved.errorText.toStdString();
    EXPECT_TRUE(moved.entryWritten);
    // home.read takes a path relative to the home, so the home's path and the slash after it are
    // cut off.
    EXPECT_TRUE(home.read(path.mid(home.path().size() + 1)).contains("Exec=\"" + movedProgram.toUtf8() + "\" %u\n"))
        << "a path with a space is quoted";
    EXPECT_EQ(defaultHandler(), QStringLiteral("tarnwick.desktop"));
}

TEST_F(SchemeHandlerRegistrationTest, AnotherDefaultHandlerIsReplacedAtTheNextLaunch) {
    const QString executable = program(QStringLiteral("bin/tarnwick"));
    ASSERT_TRUE(install(executable).ok);
    home.write(QStringLiteral(".local/share/applications/other.desktop"),
               "[Desktop Entry]\nType=Application\nName=Other\nExec=/usr/bin/true %u\n"
               "MimeType=x-scheme-handler/tarnwick;\n");
    runTool(QStringLiteral("xdg-mime"),
            {QStringLiteral("default"), QStringLiteral("other.desktop"), QStringLiteral("x-scheme-handler/tarnwick")});
    // Makes sure the other handler really took over. Without this, the expectations below could
    // not show that the install took the default back.
    ASSERT_EQ(defaultHandler(), QStringLiteral("other.desktop"));

    const SchemeHandlerRegistration::Result result = install(executable);
    ASSERT_TRUE(result.ok) << result.errorText.toStdString();
    // The entry and the default are judged separately: the file already has the right text and is
    // left alone, though the default has to be set again.
    EXPECT_FALSE(result.entryWritten);
    EXPECT_TRUE(result.defaultChanged);
    EXPECT_EQ(defaultHandler(), QStringLiteral("tarnwick.desktop"));
}

TEST_F(SchemeHandlerRegistrationTest, FailuresAreReportedNotThrown) {
    // A folder where the entry should be.
    home.mkdir(QStringLiteral(".local/share/applications/tarnwick.desktop"));
    const SchemeHandlerRegistration::Result blocked = install(QStringLiteral("/opt/tarnwick/tarnwick"));
    EXPECT_FALSE(blocked.ok);
    EXPECT_FALSE(blocked.errorText.isEmpty());
    // An entry that could not be written must not be made the default.
    EXPECT_FALSE(blocked.defaultChanged);

    const SchemeHandlerRegistration::Result relative = install(QStringLiteral("bin/tarnwick"));
    EXPECT_FALSE(relative.ok);
    EXPECT_FALSE(relative.entryWritten);
}

TEST_F(SchemeHandlerRegistrationTest, WithoutXdgMimeTheEntryStaysAndTheFailureIsSaid) {
    const QByteArray savedPath = qgetenv("PATH");
    // An empty folder as the whole PATH makes xdg-mime impossible to find. The old value comes
    // back right after the install, before any expectation, because the environment belongs to the
    // process and later tests need the tools.
    qputenv("PATH", QFile::encodeName(home.mkdir(QStringLiteral("empty-bin"))));
    const SchemeHandlerRegistration::Result result = install(QStringLiteral("/opt/tarnwick/tarnwick"));
    qputenv("PATH", savedPath);
    EXPECT_FALSE(result.ok);
    // The entry is written before xdg-mime is called, so it is there although the result as a
    // whole is a failure.
    EXPECT_TRUE(result.entryWritten);
    EXPECT_TRUE(result.errorText.contains(QStringLiteral("xdg-mime"))) << result.errorText.toStdString();
}

TEST_F(SchemeHandlerRegistrationTest, TheDefaultProgramIsTheRunningOne) {
    const SchemeHandlerRegistration::Result result = install(QString());
    ASSERT_TRUE(result.ok) << result.errorText.toStdString();
    // An empty argument stands for the running program, here the test binary. Its path goes
    // through execArgument because a build folder may hold a space or another character that needs
    // quotes.
    const QString expected = QStringLiteral("Exec=") +
                             SchemeHandlerRegistration::execArgument(QCoreApplication::applicationFilePath()) +
                             QStringLiteral(" %u\n");
    EXPECT_TRUE(
        QString::fromUtf8(home.read(QStringLiteral(".local/share/applications/tarnwick.desktop"))).contains(expected));
}
