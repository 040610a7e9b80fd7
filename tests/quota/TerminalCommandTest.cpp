/*
 * Checks which terminal emulator is chosen to run a script and which arguments it gets. Where a
 * test needs emulators, it fakes them with small scripts in one directory of the test home and
 * makes that directory the PATH, so the machine's own terminals play no part. The choice then
 * follows from TERMINAL, from PATH and from the order of preference, while the option before the
 * script follows from the program's name.
 */
#include "quota/TerminalCommand.h"

#include "ClaudeTestSupport.h"

#include <gtest/gtest.h>

namespace tarnwick::test {
namespace {

class TerminalCommandTest : public ClaudeTest {
protected:
    QString terminal(const QString &name) { return script(QStringLiteral("terminals/") + name, "exit 0\n"); }
    // Emulators may be added after this call, because the directory is searched again at each
    // lookup.
    void usePathOfTerminals() {
        terminalPath_.emplace("PATH", QFile::encodeName(home.mkdir(QStringLiteral("terminals"))));
    }

    // Optional because a test opts in; as a member it lasts until the fixture is destroyed.
    std::optional<ScopedEnv> terminalPath_;
};

TEST_F(TerminalCommandTest, NoTerminalNoCommand) {
    onlyEmptyPath();
    EXPECT_EQ(TerminalCommand::findEmulator(), std::nullopt);
    EXPECT_EQ(TerminalCommand::forScript(QStringLiteral("/run/x.command")), std::nullopt);
}

// Emulators are added from the least to the most preferred, so each new one has to displace the
// last although the earlier ones stay on PATH.
TEST_F(TerminalCommandTest, PrefersTheDebianAlternativeThenTheKnownEmulatorsInOrder) {
    usePathOfTerminals();
    const QString xterm = terminal(QStringLiteral("xterm"));
    EXPECT_EQ(TerminalCommand::forScript(QStringLiteral("/s")), (TerminalCommand{xterm, {"-e", "/s"}}));
    const QString konsole = terminal(QStringLiteral("konsole"));
    EXPECT_EQ(TerminalCommand::forScript(QStringLiteral("/s")), (TerminalCommand{konsole, {"-e", "/s"}}));
    const QString gnome = terminal(QStringLiteral("gnome-terminal"));
    EXPECT_EQ(TerminalCommand::forScript(QStringLiteral("/s")), (TerminalCommand{gnome, {"--", "/s"}}));
    const QString alternative = terminal(QStringLiteral("x-terminal-emulator"));
    EXPECT_EQ(TerminalCommand::forScript(QStringLiteral("/s")), (TerminalCommand{alternative, {"-e", "/s"}}));
}

TEST_F(TerminalCommandTest, TheUsersChoiceComesFirst) {
    usePathOfTerminals();
    const QString alternative = terminal(QStringLiteral("x-terminal-emulator"));
    const QString foot = terminal(QStringLiteral("foot"));
    const QString gnome = terminal(QStringLiteral("gnome-terminal"));
    // This one lies outside the PATH directory, so its full path is the one way to reach it.
    const QString elsewhere = script(QStringLiteral("opt/bin/alacritty"), "exit 0\n");
    struct Case {
        QByteArray variable;
        TerminalCommand command;
    };
    const Case cases[] = {
        {"foot", {foot, {"-e", "/s"}}},
        {QFile::encodeName(elsewhere), {elsewhere, {"-e", "/s"}}},
        {"gnome-terminal", {gnome, {"--", "/s"}}},
        // Not found, not a plain name, or not executable: the usual search goes on.
        {"kitty", {alternative, {"-e", "/s"}}},
        {"foot --app-id x", {alternative, {"-e", "/s"}}},
        {"$(touch /tmp/x)", {alternative, {"-e", "/s"}}},
        {QFile::encodeName(home.write(QStringLiteral("plain"), "x", 0644)), {alternative, {"-e", "/s"}}},
        {"", {alternative, {"-e", "/s"}}},
    };
    for (const Case &test : cases) {
        // Built anew on each pass, so one value is gone before the next is set.
        ScopedEnv variable("TERMINAL", test.variable);
        EXPECT_EQ(TerminalCommand::forScript(QStringLiteral("/s")), test.command) << test.variable.toStdString();
    }
}

// The test creates no files for these paths: the last path component decides.
TEST_F(TerminalCommandTest, ChoosesTheOptionByTheProgramsName) {
    EXPECT_EQ(TerminalCommand::executeOption(QStringLiteral("/usr/bin/gnome-terminal")), QStringLiteral("--"));
    EXPECT_EQ(TerminalCommand::executeOption(QStringLiteral("/usr/bin/konsole")), QStringLiteral("-e"));
    EXPECT_EQ(TerminalCommand::executeOption(QStringLiteral("/usr/bin/xterm")), QStringLiteral("-e"));
    EXPECT_EQ(TerminalCommand::executeOption(QStringLiteral("/usr/bin/x-terminal-emulator")), QStringLiteral("-e"));
}

} // namespace
} // namespace tarnwick::test
