/*
 * Checks how a bare tool name is turned into the path of an executable file. A search draws on
 * three sources, a list of folders, the login shell and the PATH variable, and a ToolSearch can
 * switch the last two off or narrow them. The tests fill a temporary home with small scripts,
 * point SHELL or PATH at them where needed and run the search to its end. The fake shell logs its
 * calls in that home, so a test can tell whether a shell ran and with which arguments. The static
 * helpers for names, PATH and shell output are also tested on their own.
 */
#include "platform/ToolFinder.h"

#include "ProcessTestSupport.h"
#include "RunTask.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;
using tarnwick::platform::ToolFinder;
using tarnwick::platform::ToolSearch;
using tarnwick::test::runTask;
using tarnwick::test::ScopedEnvironment;
using tarnwick::test::TempHome;

namespace {

// The tests compare paths and never look at what a tool prints, so the shortest script that can
// run is enough.
const QByteArray executableScript = "#!/bin/sh\nexit 0\n";
// The default folders include real ones such as /usr/bin, so the name must be one that the machine
// itself does not have.
const QString probe = QStringLiteral("tarnwick-probe-tool");

// A stand-in login shell: notes every call in ~/shell-calls and answers with `answer` (a shell snippet).
QString writeFakeShell(const TempHome &home, const QByteArray &answer) {
    // Each argument is logged with a bar after it and echo ends the line, so the arguments -l and
    // -c are logged as "-l|-c|". The answer comes last, which means the call is on record even
    // when the answer exits or hangs.
    const QByteArray script = "#!/bin/sh\n"
                              "printf '%s|' \"$@\" >> \"" +
                              home.file(QStringLiteral("shell-calls")).toUtf8() +
                              "\"\n"
                              "echo >> \"" +
                              home.file(QStringLiteral("shell-calls")).toUtf8() + "\"\n" + answer + "\n";
    // The execute bits matter: a SHELL value that is not an executable file is passed over by
    // loginShell().
    return home.write(QStringLiteral("bin/fake-shell"), script, 0755);
}

ToolSearch named(const QString &name) {
    return ToolSearch(name);
}

// Without PATH a result can only come from the folders or the shell, so a miss there shows as
// nullopt instead of being covered by PATH.
ToolSearch withoutPath(const QString &name) {
    ToolSearch search(name);
    search.usePath = false;
    return search;
}

// The search is taken by value and moved into find(), so a test can change its own copy and search
// again with the same finder.
std::optional<QString> findNow(ToolFinder &finder, ToolSearch search) {
    return runTask(finder.find(std::move(search)), 30s);
}

} // namespace

// The name ends up inside a command string for the shell, so only ASCII letters, digits and a few
// signs such as dot, plus, dash and underscore pass.
TEST(ToolFinder, AcceptsOnlyPlainToolNames) {
    for (const char *name : {"gh", "aws", "git", "claude", "python3.11", "g++", "x_y-z", "A1", ".hidden"}) {
        EXPECT_TRUE(ToolFinder::isValidToolName(QString::fromLatin1(name))) << name;
    }
    // A dash is fine inside a name but not in front, where it would read as an option. The names
    // "." and ".." are folders, and "ä" fails although it is a letter.
    const QString rejected[] = {
        QString(),
        QStringLiteral("a b"),
        QStringLiteral("a;b"),
        QStringLiteral("$(id)"),
        QStringLiteral("`id`"),
        QStringLiteral("a|b"),
        QStringLiteral("a&b"),
        QStringLiteral("a>b"),
        QStringLiteral("../x"),
        QStringLiteral("a/b"),
        QStringLiteral("-v"),
        QStringLiteral("."),
        QStringLiteral(".."),
        QStringLiteral("ä"),
        QStringLiteral("a\nb"),
        QStringLiteral("a'b"),
        QStringLiteral("a\"b"),
        QStringLiteral("a*b"),
        QStringLiteral("~x"),
        QStringLiteral("a\\b"),
        QStringLiteral("a\tb"),
        QString(256, QLatin1Char('a')),
    };
    for (const QString &name : rejected) {
        EXPECT_FALSE(ToolFinder::isValidToolName(name)) << name.toStdString();
    }
    // This is the upper limit from the accepted side: 255 characters pass, while the 256 in the
    // list above do not.
    EXPECT_TRUE(ToolFinder::isValidToolName(QString(255, QLatin1Char('a'))));
}

// The fake shell would answer with /bin/sh, so a result taken from it would differ from the
// expected path as well as leave a call log.
TEST(ToolFinder, FindsAToolInTheHomesLocalBinWithoutAskingTheShell) {
    TempHome home;
    const QString tool = home.write(QStringLiteral(".local/bin/") + probe, executableScript, 0755);
    ScopedEnvironment shell("SHELL", writeFakeShell(home, "echo /bin/sh").toUtf8());
    ToolFinder finder;
    EXPECT_EQ(findNow(finder, named(probe)), tool);
    EXPECT_FALSE(home.exists(QStringLiteral("shell-calls"))) << "no shell runs when a fixed folder has it";
}

TEST(ToolFinder, TakesTheFirstExecutableFileInTheGivenFolders) {
    TempHome home;
    home.mkdir(QStringLiteral("a/") + probe);                         // a folder, not a file
    home.write(QStringLiteral("b/") + probe, executableScript, 0644); // not executable
    home.write(QStringLiteral("link-target"), executableScript, 0755);
    // The link itself has the tool's name while its target has another, so the check below can
    // tell which of the two paths is returned.
    ASSERT_EQ(::symlink(qPrintable(home.file(QStringLiteral("link-target"))),
                        qPrintable(home.mkdir(QStringLiteral("c")) + QLatin1Char('/') + probe)),
              0);
    const QString later = home.write(QStringLiteral("d/") + probe, executableScript, 0755);
    ToolFinder finder;
    ToolSearch search = withoutPath(probe);
    // With PATH and the shell both off, the given folders are the only source.
    search.useLoginShell = false;
    // The order is the point: a missing folder, a directory with the tool's name and a file
    // without execute bits are passed over before the link in "c" wins over the plain file in "d".
    search.folders =
        QStringList{home.file(QStringLiteral("missing")), home.file(QStringLiteral("a")),
                    home.file(QStringLiteral("b")), home.file(QStringLiteral("c")), home.file(QStringLiteral("d"))};
    EXPECT_EQ(findNow(finder, search), home.file(QStringLiteral("c/")) + probe) << "a link to an executable counts";
    search.folders =
        QStringList{home.file(QStringLiteral("a")), home.file(QStringLiteral("b")), home.file(QStringLiteral("d"))};
    EXPECT_EQ(findNow(finder, search), later);
    // Only unusable candidates remain, so the search ends with nothing and does not settle for the
    // file in "b".
    search.folders = QStringList{home.file(QStringLiteral("a")), home.file(QStringLiteral("b"))};
    EXPECT_EQ(findNow(finder, search), std::nullopt);
}

// Both the members and their order are fixed here, because the first folder with a match wins:
// /usr/local/bin comes before the home's own folder, and that one before /usr/bin.
TEST(ToolFinder, DefaultFoldersUseTheAppsHome) {
    TempHome home;
    const QStringList folders = ToolFinder::defaultFolders();
    EXPECT_EQ(folders, (QStringList{QStringLiteral("/usr/local/bin"), home.file(QStringLiteral(".local/bin")),
                                    QStringLiteral("/usr/bin"), QStringLiteral("/bin")}));
}

TEST(ToolFinder, RejectsNamesWithShellMetacharactersWithoutRunningAnything) {
    TempHome home;
    ScopedEnvironment shell("SHELL", writeFakeShell(home, "echo /bin/sh").toUtf8());
    ToolFinder finder;
    for (const QString &name :
         {QStringLiteral("x;touch pwned"), QStringLiteral("$(touch pwned)"), QStringLiteral("`touch pwned`"),
          QStringLiteral("sh && touch pwned"), QStringLiteral("../bin/sh"), QStringLiteral("-p")}) {
        // Even a file of exactly that name in a searched folder is not answered.
        if (!name.contains(QLatin1Char('/'))) {
            // A name with a slash cannot be a single file name, so the condition above leaves
            // "../bin/sh" out.
            home.write(QStringLiteral(".local/bin/") + name, executableScript, 0755);
        }
        EXPECT_EQ(findNow(finder, named(name)), std::nullopt) << name.toStdString();
    }
    // No call log means the names were turned down before a shell was started, not merely that its
    // answer was ignored.
    EXPECT_FALSE(home.exists(QStringLiteral("shell-calls")));
    EXPECT_FALSE(home.exists(QStringLiteral("pwned")));
}

TEST(ToolFinder, AsksTheLoginShellWhenNoFixedFolderHasIt) {
    TempHome home;
    const QString tool = home.write(QStringLiteral("opt/tools/") + probe, executableScript, 0755);
    // The path is printed only for exactly -l, -c and "command -v" with the name; other calls exit
    // with 1. A greeting stands before it and blanks, a carriage return and an empty line around
    // it, so a match also proves the trimming.
    const QByteArray answer = "echo 'Welcome back!'\n"
                              "if [ \"$1\" = -l ] && [ \"$2\" = -c ] && [ \"$3\" = 'command -v " +
                              probe.toUtf8() + "' ]; then printf ' \\t" + tool.toUtf8() +
                              " \\r\\n\\n'; exit 0; fi\n"
                              "exit 1";
    ScopedEnvironment shell("SHELL", writeFakeShell(home, answer).toUtf8());
    ToolFinder finder;
    EXPECT_EQ(findNow(finder, withoutPath(probe)), tool);
    // One line in the log means one call, with the whole command as a single third argument.
    EXPECT_EQ(home.read(QStringLiteral("shell-calls")), "-l|-c|command -v " + probe.toUtf8() + "|\n");
}

TEST(ToolFinder, IgnoresShellAnswersThatAreNoExecutablePath) {
    TempHome home;
    const QString plain = home.write(QStringLiteral("opt/plain-file"), "data", 0644);
    const QString onPath = home.write(QStringLiteral("path-bin/") + probe, executableScript, 0755);
    const QString tool = home.write(QStringLiteral("opt/tools/") + probe, executableScript, 0755);
    // Several of these name the real tool in "opt/tools", which lies at a different path from the
    // copy on PATH, so a wrongly accepted answer would show in both searches below.
    const QByteArray answers[] = {
        "exit 0",                                               // prints nothing
        "echo \"alias " + probe.toUtf8() + "='/usr/bin/env'\"", // an alias definition
        "echo " + probe.toUtf8(),                               // a function or builtin
        "echo opt/tools/" + probe.toUtf8(),                     // a relative path
        "echo " + plain.toUtf8(),                               // not executable
        "echo " + home.file(QStringLiteral("opt")).toUtf8(),    // a folder
        "echo " + tool.toUtf8() + "; exit 1",                   // failed
        "echo " + tool.toUtf8() + "; echo 'logout noise'",      // the path is not the last line
    };
    ScopedEnvironment path("PATH",
                                   "relative/bin:" + home.file(QStringLiteral("path-bin")).toUtf8() + ":/usr/bin:/bin");
    ToolFinder finder;
    for (const QByteArray &answer : answers) {
        ScopedEnvironment shell("SHELL", writeFakeShell(home, answer).toUtf8());
        // The first search shows that the answer is refused, the second that a refused answer does
        // not end the search.
        EXPECT_EQ(findNow(finder, withoutPath(probe)), std::nullopt) << answer.toStdString();
        EXPECT_EQ(findNow(finder, named(probe)), onPath) << "falls back to PATH after: " << answer.toStdString();
    }
}

TEST(ToolFinder, CutsOffAHangingLoginShell) {
    TempHome home;
    // With exec, the sleep takes the place of the shell process, so stopping the shell stops the
    // sleep too.
    ScopedEnvironment shell("SHELL", writeFakeShell(home, "exec sleep 30").toUtf8());
    ToolFinder finder;
    const auto start = std::chrono::steady_clock::now();
    ToolSearch search = withoutPath(probe);
    // The limit of 300 ms is far below the 30 seconds of sleep, so a result within 10 seconds can
    // only come from the cut-off.
    search.shellTimeout = 300ms;
    EXPECT_EQ(findNow(finder, search), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << "time-out plus the kill grace, generously";
    EXPECT_TRUE(home.exists(QStringLiteral("shell-calls"))) << "the shell did run";
}

TEST(ToolFinder, ANamedShellOverridesTheEnvironment) {
    TempHome home;
    const QString tool = home.write(QStringLiteral("opt/") + probe, executableScript, 0755);
    // SHELL points to a file that does not exist, so the tool can only be found through the shell
    // named in the search.
    ScopedEnvironment shell("SHELL", "/nonexistent/shell");
    ToolFinder finder;
    const QString namedShell = writeFakeShell(home, "echo " + tool.toUtf8());
    ToolSearch search = withoutPath(probe);
    search.shell = namedShell;
    EXPECT_EQ(findNow(finder, search), tool);
}

TEST(ToolFinder, LoginShellComesFromShellOnlyWhenItIsAnAbsoluteExecutable) {
    TempHome home;
    const QString fake = writeFakeShell(home, "exit 0");
    {
        ScopedEnvironment shell("SHELL", fake.toUtf8());
        EXPECT_EQ(ToolFinder::loginShell(), fake);
    }
    // A bare name, a missing file, a folder and an empty value are refused in turn. Which shell is
    // used instead is left open; it must only differ from the value and be executable.
    for (const QByteArray &value :
         {QByteArray("zsh"), QByteArray("/nonexistent/zsh"), home.file(QStringLiteral("bin")).toUtf8(), QByteArray()}) {
        ScopedEnvironment shell("SHELL", value);
        const QString chosen = ToolFinder::loginShell();
        EXPECT_NE(chosen, QString::fromUtf8(value));
        EXPECT_TRUE(ToolFinder::isExecutableFile(chosen)) << chosen.toStdString();
    }
}

TEST(ToolFinder, SearchesOnlyTheAbsoluteFoldersOfPath) {
    TempHome home;
    home.write(QStringLiteral("rel/") + probe, executableScript, 0755);
    const QString first = home.write(QStringLiteral("one/") + probe, executableScript, 0755);
    home.write(QStringLiteral("two/") + probe, executableScript, 0755);
    // The list reads "rel", an empty entry, "one" and "two". An empty entry in PATH traditionally
    // means the current folder and is skipped like the relative one; "one" then wins over "two" by
    // order.
    const QString path = QStringLiteral("rel::%1:%2").arg(home.file(QStringLiteral("one")), home.file("two"));
    EXPECT_EQ(ToolFinder::searchPathVariable(probe, path), first);
    EXPECT_EQ(ToolFinder::searchPathVariable(probe, QStringLiteral("rel")), std::nullopt);
    EXPECT_EQ(ToolFinder::searchPathVariable(QStringLiteral("../one/") + probe, home.path()), std::nullopt);
}

TEST(ToolFinder, ReadsTheLastLineOfAShellsOutput) {
    TempHome home;
    const QString tool = home.write(QStringLiteral("opt/") + probe, executableScript, 0755);
    const QByteArray path = tool.toUtf8();
    struct Case {
        QByteArray output;
        bool found;
    };
    // The last line that is not blank decides, after trimming, and it must be the absolute path of
    // an executable file. There is no search further back: a path followed by "last words" is not
    // found.
    const Case cases[] = {
        {path, true},
        {path + "\n", true},
        {"greeting\r\n" + path + "\r\n", true},
        {"greeting\n\n" + path + "\n\n\n", true},
        {"greeting\xc2\x85" + path, true},      // next line
        {"greeting\xe2\x80\xa8" + path, true},  // line separator
        {"greeting\x0b" + path + "\x0c", true}, // vertical tab, form feed
        {" \t" + path + "\xc2\xa0 ", true},     // tabs and Unicode spaces around it
        {path + "\nlast words", false},
        {"", false},
        {"\n\n", false},
        {"relative/" + probe.toUtf8(), false},
        {path + "x", false},
    };
    for (const Case &test : cases) {
        const auto found = ToolFinder::pathFromShellOutput(test.output);
        if (test.found) {
            EXPECT_EQ(found, tool) << test.output.toStdString();
        } else {
            EXPECT_EQ(found, std::nullopt) << test.output.toStdString();
        }
    }
}
