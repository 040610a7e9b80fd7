/*
 * Starts real programs through DetachedProcess and checks what they were given. A small shell
 * script records its working folder and arguments in a file, and the tests wait for that file
 * because a detached program reports nothing back. Failed starts are checked by the return value
 * alone.
 */
#include "platform/DetachedProcess.h"

#include "RunTask.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using tarnwick::platform::DetachedProcess;
using tarnwick::test::TempHome;
using tarnwick::test::waitUntil;
using namespace std::chrono_literals;

namespace {

// A program that writes down its working folder, its argument count and one argument a line, and says
// something on both output channels (which must go nowhere).
QString recorder(const TempHome &home) {
    // The script writes to a .part file and renames it when done, so once "ran" exists it is
    // complete. It is placed next to the script, found through $0, and so does not depend on the
    // working folder under test.
    return home.write(QStringLiteral("bin/recorder"),
                      "#!/bin/sh\n"
                      "out=\"$(dirname \"$0\")/ran\"\n"
                      "echo 'to stdout'; echo 'to stderr' >&2\n"
                      "{ pwd -P; printf '%s\\n' \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } "
                      "> \"$out.part\" && mv \"$out.part\" \"$out\"\n",
                      0755);
}

QStringList recorded(const TempHome &home) {
    // On a timeout the single marker line is returned, which makes the comparison fail with a
    // readable reason.
    if (!waitUntil([&] { return home.exists(QStringLiteral("bin/ran")); }, 10s)) {
        return {QStringLiteral("<the program did not run>")};
    }
    QStringList lines = QString::fromUtf8(home.read(QStringLiteral("bin/ran"))).split(QLatin1Char('\n'));
    // The output ends with a newline, so split() leaves an empty last piece that is not an
    // argument.
    lines.removeLast();
    return lines;
}

} // namespace

TEST(DetachedProcess, StartsTheProgramWithItsArgumentsAsTheyAreInTheFolderGiven) {
    TempHome home;
    const QString marker = home.file(QStringLiteral("shell-ran"));
    const QString folder = home.mkdir(QStringLiteral("work folder"));
    // Each argument would change if a shell read it: the space would split it, the two touch
    // commands would create the marker file, the empty one would vanish and the star would expand
    // to file names.
    const QStringList arguments{QStringLiteral("one two"), QStringLiteral("$(touch %1)").arg(marker),
                                QStringLiteral("'; touch %1 #").arg(marker), QString(), QStringLiteral("*")};
    ASSERT_TRUE(DetachedProcess::start({recorder(home), arguments, folder}));
    EXPECT_EQ(recorded(home),
              QStringList{QDir(folder).canonicalPath()} + QStringList{QString::number(arguments.size())} + arguments);
    EXPECT_FALSE(QFile::exists(marker)) << "no shell saw the arguments";
}

TEST(DetachedProcess, AWorkingFolderThatIsNotThereIsLeftOut) {
    TempHome home;
    const QString program = recorder(home);
    const QString notAFolder = home.write(QStringLiteral("a-file"), "x");
    ASSERT_TRUE(DetachedProcess::start({program, {QStringLiteral("x")}, notAFolder}));
    const QStringList lines = recorded(home);
    ASSERT_FALSE(lines.isEmpty());
    // A plain file cannot be a working folder, so the program still starts and inherits the folder
    // of the test process.
    EXPECT_EQ(lines.first(), QDir::current().canonicalPath());
}

TEST(DetachedProcess, AProgramThatCannotStartIsAFailure) {
    TempHome home;
    EXPECT_FALSE(DetachedProcess::start({QString(), {}, {}}));
    EXPECT_FALSE(DetachedProcess::start({home.file(QStringLiteral("no-such-program")), {}, {}}));
    // A folder where the program is expected.
    EXPECT_FALSE(DetachedProcess::start({home.mkdir(QStringLiteral("a-folder")), {}, {}}));
}
