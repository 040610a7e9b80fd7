/*
 * Drives the sign-in runner in two ways: with injected coroutines that return canned results, and
 * against shell scripts in a temporary home that record how they were started. A runner test calls
 * signIn() or openTerminalLogin() and, where the result comes later, spins waitUntil() until a
 * callback, a marker file or a log line shows up. Log checks go through newMessages(), which
 * returns only the lines added since its previous call, so each check uses up its lines and their
 * order matters. The last test needs no runner and checks the static quoting and script builders.
 */
#include "quota/ClaudeSignIn.h"
#include "quota/PrivateTempFile.h"

#include "ClaudeTestSupport.h"

#include <QCoroTimer>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <memory>

using namespace std::chrono_literals;

namespace tarnwick::test {
namespace {

using Outcome = ClaudeCredentialService::RefreshOutcome;

// The fake claude lives in the temporary home, so its path is logged with ~ in place of the home.
// The line leaves out --claudeai, although the command is run with it.
const QString runningLine =
    QStringLiteral("Claude sign-in: running ~/.local/bin/claude auth login, waiting for the browser");
const QString fallbackLine =
    QStringLiteral("Claude sign-in: claude CLI not found, opening a terminal with claude /login");

// Watches a runner: its waiting flag as signalled, and each end of a login with the flag at that moment.
struct SignInWatch {
    // Both callbacks keep this object's address, so a copied or moved watch would record nothing.
    explicit SignInWatch(ClaudeSignIn &signIn) {
        QObject::connect(&signIn, &ClaudeSignIn::isWaitingChanged, &signIn,
                         [this](bool waiting) { changes.append(waiting); });
        // The size of this list also counts the callbacks, which is how tests wait for the first
        // or second login to end.
        signIn.setOnFinished([this, &signIn] { finishedWhileWaiting.append(signIn.isWaiting()); });
    }
    QList<bool> changes;
    QList<bool> finishedWhileWaiting;
};

class ClaudeSignInTest : public ClaudeTest {
protected:
    // Only the log is filled in. Tests that don't replace run or findCLI use the defaults, which
    // find and start the scripts in the temporary home.
    ClaudeSignIn::Dependencies dependencies() {
        ClaudeSignIn::Dependencies result;
        result.log = &log;
        return result;
    }
    QString privateFolder() const { return PrivateTempFile::folder(); }

    // A terminal emulator that notes its arguments and a copy of the script it was asked to run, then
    // (when `runs`) runs it the way a terminal would.
    void fakeTerminal(bool runs = false) {
        // The terminal is called as -e <script>, so $2 is the script. It is copied before it runs
        // because it deletes itself. With `runs`, shift drops the -e and the rest is executed.
        // terminal-done is touched last, so a test that sees it can read the other files complete.
        const QString terminal =
            script(QStringLiteral("terminals/fake-terminal"), "printf '%s\\n' \"$@\" > \"$HOME/terminal-arguments\"\n"
                                                              "cp \"$2\" \"$HOME/terminal-script\"\n"
                                                              "stat -c %a \"$2\" > \"$HOME/terminal-mode\"\n" +
                                                                  QByteArray(runs ? "shift\n\"$@\"\n" : "") +
                                                                  "touch \"$HOME/terminal-done\"\n");
        terminal_.emplace("TERMINAL", QFile::encodeName(terminal));
    }
    bool terminalDone() const { return home.exists(QStringLiteral("terminal-done")); }

    // Empty until fakeTerminal() is called, and separate from the base fixture's own terminal_. As
    // a member of the derived class it is destroyed first, so the two overrides of TERMINAL end in
    // reverse order.
    std::optional<ScopedEnv> terminal_;
};

TEST_F(ClaudeSignInTest, LogsTheOutcomeOfEachLoginRun) {
    struct Case {
        Outcome outcome;
        QString line;
    };
    // Seconds are rounded to the nearest whole, 12.4 to 12s and 3.6 to 4s. The third row exits
    // with 0 and without the timeout flag, yet its 300.0 seconds alone make it count as not
    // authorized. In the fourth, each link is replaced up to the next space, so its query never
    // reaches the log. In the last, the start error decides the message and the code -1 is not
    // reported.
    const Case cases[] = {
        {{0, false, 12.4, std::nullopt, QStringLiteral("Login successful.")},
         QStringLiteral("Claude sign-in finished in 12s")},
        {{SIGTERM, true, 300.2, std::nullopt, QStringLiteral("Waiting for authorization")},
         QStringLiteral("Claude sign-in: not authorized within 5 min, stopped")},
        {{0, false, 300.0, std::nullopt, QStringLiteral("(none)")},
         QStringLiteral("Claude sign-in: not authorized within 5 min, stopped")},
        {{1, false, 3.6, std::nullopt,
          QStringLiteral("Open https://claude.ai/oauth/authorize?code=true&state=abc123 to sign in | or "
                         "http://localhost:54545/callback | Error: cancelled")},
         QStringLiteral(
             "Claude sign-in failed: claude exited with code 1 after 4s. Output: Open <link> to sign in | or "
             "<link> | Error: cancelled")},
        {{-1, false, 0, QStringLiteral("Permission denied"), QString()},
         QStringLiteral("Claude sign-in failed: could not start claude (Permission denied)")},
    };
    // This file only has to be found by the lookup; the injected run returns its outcome without
    // starting it.
    const QString claude = fakeClaude("exit 0\n");
    for (const Case &test : cases) {
        // Shared, so that every copy of the injected function appends to the list the test reads.
        auto calls = std::make_shared<QList<std::pair<QStringList, double>>>();
        ClaudeSignIn::Dependencies injected = dependencies();
        const Outcome outcome = test.outcome;
        // The captures of a coroutine lambda live in the lambda and not in the coroutine's frame,
        // so the stored function must outlive the call. Waiting for the finish callback below
        // ensures that.
        injected.run = [calls, outcome](QString, QStringList arguments, double timeout) -> QCoro::Task<Outcome> {
            calls->append({arguments, timeout});
            // Suspending lets signIn() return while the login is still running. Without it the
            // whole login could end inside the call and the waiting flag would already be down.
            co_await QCoro::sleepFor(1ms);
            co_return outcome;
        };
        ClaudeSignIn signIn(injected);
        SignInWatch watch(signIn);
        signIn.signIn();
        EXPECT_TRUE(signIn.isWaiting());
        ASSERT_TRUE(waitUntil([&] { return !watch.finishedWhileWaiting.isEmpty(); }));
        EXPECT_EQ(newMessages(), (QStringList{runningLine, test.line}));
        EXPECT_EQ(watch.changes, (QList<bool>{true, false}));
        EXPECT_EQ(watch.finishedWhileWaiting, QList<bool>{false}) << "called once, after the flag went down";
        EXPECT_FALSE(signIn.isWaiting());
        ASSERT_EQ(calls->size(), 1);
        EXPECT_EQ(calls->first().first,
                  (QStringList{QStringLiteral("auth"), QStringLiteral("login"), QStringLiteral("--claudeai")}));
        EXPECT_EQ(calls->first().second, 300.0);
    }
    EXPECT_EQ(ClaudeSignIn::loginArguments(),
              (QStringList{QStringLiteral("auth"), QStringLiteral("login"), QStringLiteral("--claudeai")}));
}

TEST_F(ClaudeSignInTest, RunsTheLoginCommandAndIgnoresSignInsWhileItWaits) {
    // Arguments are appended, so a second run would show up as repeated lines. The loop keeps the
    // login open until the test creates the authorized file, which plays the part of the browser.
    fakeClaude("printf '%s\\n' \"$@\" >> \"$HOME/arguments\"\n"
               "while [ ! -e \"$HOME/authorized\" ]; do sleep 0.05; done\n"
               "echo 'Login successful.'\n");
    ClaudeSignIn signIn(dependencies());
    SignInWatch watch(signIn);
    signIn.signIn();
    EXPECT_TRUE(signIn.isWaiting());
    EXPECT_EQ(newMessages(), QStringList{runningLine});
    // The file proves the process has started, so the next two calls meet a running login.
    ASSERT_TRUE(waitUntil([&] { return home.exists(QStringLiteral("arguments")); }));

    signIn.signIn();
    signIn.signIn();
    EXPECT_TRUE(newMessages().isEmpty());

    home.write(QStringLiteral("authorized"), "");
    ASSERT_TRUE(waitUntil([&] { return !watch.finishedWhileWaiting.isEmpty(); }, 20s));
    const QStringList lines = newMessages();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("Claude sign-in finished in "))) << lines.first().toStdString();
    // This run takes real time, so only the form of the line is checked and not the number of
    // seconds.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^Claude sign-in finished in \\d+s$")).match(lines.first()).hasMatch());
    EXPECT_EQ(home.read(QStringLiteral("arguments")), "auth\nlogin\n--claudeai\n") << "one run only";
    EXPECT_EQ(watch.changes, (QList<bool>{true, false}));

    // Idle again: the next sign-in runs again.
    QFile::remove(home.file(QStringLiteral("arguments")));
    // The authorized file is still there, so this run ends without being released. The old
    // arguments had to go first because the script appends to them.
    signIn.signIn();
    ASSERT_TRUE(waitUntil([&] { return watch.finishedWhileWaiting.size() == 2; }, 20s));
    EXPECT_EQ(home.read(QStringLiteral("arguments")), "auth\nlogin\n--claudeai\n");
}

TEST_F(ClaudeSignInTest, IgnoresSignInsWhileTheCommandLineIsLookedFor) {
    auto lookups = std::make_shared<int>(0);
    auto runs = std::make_shared<int>(0);
    ClaudeSignIn::Dependencies injected = dependencies();
    injected.findCLI = [lookups]() -> QCoro::Task<std::optional<QString>> {
        ++*lookups;
        // Keeps the lookup open long enough for the second signIn() to arrive during it.
        co_await QCoro::sleepFor(50ms);
        co_return QStringLiteral("/usr/local/bin/claude");
    };
    injected.run = [runs](QString, QStringList, double) -> QCoro::Task<Outcome> {
        ++*runs;
        co_return Outcome{0, false, 1, std::nullopt, QStringLiteral("(none)")};
    };
    ClaudeSignIn signIn(injected);
    SignInWatch watch(signIn);
    signIn.signIn();
    // The flag is still down here, so it can't be what turns the second call away; the runner has
    // to remember a lookup in progress as well.
    EXPECT_FALSE(signIn.isWaiting()) << "not waiting for the browser yet";
    signIn.signIn();
    ASSERT_TRUE(waitUntil([&] { return !watch.finishedWhileWaiting.isEmpty(); }));
    EXPECT_EQ(*lookups, 1);
    EXPECT_EQ(*runs, 1);
    EXPECT_EQ(newMessages(),
              (QStringList{QStringLiteral("Claude sign-in: running /usr/local/bin/claude auth login, waiting for the "
                                          "browser"),
                           QStringLiteral("Claude sign-in finished in 1s")}));
}

TEST_F(ClaudeSignInTest, WithoutTheCommandLineOpensATerminalOnALoginScript) {
    fakeTerminal();
    ClaudeSignIn signIn(dependencies());
    SignInWatch watch(signIn);
    signIn.signIn();
    ASSERT_TRUE(waitUntil([this] { return terminalDone(); }));
    EXPECT_EQ(newMessages(), QStringList{fallbackLine});
    EXPECT_TRUE(watch.changes.isEmpty()) << "the fallback never waits";
    EXPECT_TRUE(watch.finishedWhileWaiting.isEmpty()) << "and calls nothing when done";

    const QList<QByteArray> arguments = home.read(QStringLiteral("terminal-arguments")).split('\n');
    // Two arguments, each followed by a newline, split into three parts, the last one empty.
    ASSERT_EQ(arguments.size(), 3);
    EXPECT_EQ(arguments.at(0), "-e");
    const QString scriptPath = QString::fromUtf8(arguments.at(1));
    EXPECT_EQ(QFileInfo(scriptPath).path(), privateFolder());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^tarnwick-claude-login-[0-9a-f-]{36}\\.command$"))
                    .match(QFileInfo(scriptPath).fileName())
                    .hasMatch())
        << scriptPath.toStdString();
    // The script removes itself before starting claude, and names claude without a path because
    // the lookup found none.
    EXPECT_EQ(home.read(QStringLiteral("terminal-script")), "#!/bin/sh\nrm -f -- \"$0\"\nclaude /login");
    EXPECT_EQ(home.read(QStringLiteral("terminal-mode")).trimmed(), "700");

    // The fallback leaves the runner idle: a second sign-in opens a second terminal.
    QFile::remove(home.file(QStringLiteral("terminal-done")));
    // The old marker was removed first; otherwise the wait below would succeed at once on the
    // first terminal's file.
    signIn.signIn();
    ASSERT_TRUE(waitUntil([this] { return terminalDone(); }));
    EXPECT_EQ(newMessages(), QStringList{fallbackLine});
}

TEST_F(ClaudeSignInTest, TheTerminalScriptDeletesItselfAndRunsTheLogin) {
    fakeTerminal(true);
    // Unquoted, this folder name would split at its spaces, leave a quote open or run $(x) as a
    // command.
    const QString folder = home.mkdir(QStringLiteral("tools/it's a \"dir\" $(x)"));
    const QString claude = script(QStringLiteral("tools/it's a \"dir\" $(x)/claude"),
                                  "printf '%s\\n' \"$@\" > \"$HOME/claude-arguments\"\n");
    ClaudeSignIn signIn(dependencies());
    signIn.openTerminalLogin(claude);
    ASSERT_TRUE(waitUntil([this] { return terminalDone(); }));
    EXPECT_EQ(home.read(QStringLiteral("claude-arguments")), "/login\n");
    EXPECT_TRUE(entriesOf(privateFolder()).isEmpty()) << "the script removed itself";
    EXPECT_TRUE(newMessages().isEmpty());

    // By name, as the sign-in's fallback writes it: the terminal's PATH decides.
    QFile::remove(home.file(QStringLiteral("terminal-done")));
    QFile::remove(home.file(QStringLiteral("claude-arguments")));
    // The folder comes first so that the bare name resolves to the fake claude. The system folders
    // stay because the scripts need rm, cp, stat and touch.
    ScopedEnv path("PATH", QFile::encodeName(folder) + ":/usr/bin:/bin");
    signIn.openTerminalLogin();
    ASSERT_TRUE(waitUntil([this] { return terminalDone(); }));
    EXPECT_EQ(home.read(QStringLiteral("claude-arguments")), "/login\n");
    EXPECT_TRUE(entriesOf(privateFolder()).isEmpty());
}

TEST_F(ClaudeSignInTest, LeavesNoScriptBehindWhenNoTerminalOpens) {
    // The file exists and is executable, but its interpreter does not, so starting it fails.
    const QString unstartable = home.write(QStringLiteral("terminals/broken"), "#!/nonexistent/interpreter\n", 0755);
    struct Case {
        const char *label;
        std::optional<QByteArray> terminal;
    };
    const Case cases[] = {
        {"no terminal emulator at all", std::nullopt},
        {"one that cannot be started", QFile::encodeName(unstartable)},
    };
    // Takes the system folders off PATH too, so a terminal emulator installed on the machine can't
    // be picked up.
    onlyEmptyPath();
    for (const Case &test : cases) {
        ScopedEnv terminal("TERMINAL", test.terminal);
        ClaudeSignIn signIn(dependencies());
        SignInWatch watch(signIn);
        // messages() counts the whole log without moving the mark that newMessages() uses. The
        // cases share one log, so the wait is for two lines more than before.
        const qsizetype before = messages().size();
        signIn.signIn();
        ASSERT_TRUE(waitUntil([&] { return messages().size() >= before + 2; })) << test.label;
        EXPECT_EQ(newMessages(), (QStringList{fallbackLine, QStringLiteral("Claude sign-in: terminal did not open")}))
            << test.label;
        // The script deletes itself only when it runs, so here the runner has to remove it.
        EXPECT_TRUE(entriesOf(privateFolder()).isEmpty()) << test.label;
        EXPECT_TRUE(watch.changes.isEmpty()) << test.label;
        EXPECT_TRUE(watch.finishedWhileWaiting.isEmpty()) << test.label;
    }
}

TEST_F(ClaudeSignInTest, SaysSoWhenTheScriptCannotBeWritten) {
    fakeTerminal();
    // With no runtime folder, the private folder is tarnwick-<user id> under TMPDIR, which the
    // fixture points into the home. A plain file of that name keeps the folder from being created.
    ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
    home.write(QStringLiteral("tmp/tarnwick-%1").arg(::geteuid()), "in the way");
    ClaudeSignIn signIn(dependencies());
    signIn.openTerminalLogin();
    // Read without waiting: the failure is logged before openTerminalLogin() returns.
    const QStringList lines = newMessages();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("Claude sign-in: could not write the terminal script (")))
        << lines.first().toStdString();
    EXPECT_TRUE(lines.first().endsWith(QLatin1Char(')')));
    EXPECT_FALSE(home.exists(QStringLiteral("terminal-arguments")));
}

TEST_F(ClaudeSignInTest, GoingAwayWhileWaitingEndsTheLoginQuietly) {
    // exec replaces the shell with sleep under the same process id, so the id written is that of
    // the process to be stopped.
    fakeClaude("echo $$ > \"$HOME/pid\"\nexec sleep 30\n");
    auto signIn = std::make_unique<ClaudeSignIn>(dependencies());
    bool finished = false;
    signIn->setOnFinished([&finished] { finished = true; });
    signIn->signIn();
    // The shell creates the file before echo fills it, so the wait is for content and not just for
    // the file.
    ASSERT_TRUE(waitUntil([&] { return !home.read(QStringLiteral("pid")).trimmed().isEmpty(); }));
    const pid_t pid = pid_t(home.read(QStringLiteral("pid")).trimmed().toInt());
    signIn.reset();
    // Signal 0 delivers nothing and only tests whether the process exists. The 10 s limit is well
    // below the 30 s sleep, so the process can't pass by simply running out.
    EXPECT_TRUE(waitUntil([&] { return ::kill(pid, 0) != 0; }, 10s));
    // Runs the event loop a little longer, so that a late callback or log line would still be
    // caught.
    QEventLoop loop;
    QTimer::singleShot(100, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_FALSE(finished);
    EXPECT_EQ(newMessages(), QStringList{runningLine});
}

TEST(ClaudeSignInScript, QuotesAPathAsOneWordForSh) {
    struct Case {
        QString text;
        QString quoted;
    };
    // Inside single quotes sh treats everything but the single quote literally. That one is
    // written by closing the quotes, adding an escaped quote and reopening them, so it's becomes
    // 'it'\''s'. An empty text still gives '' and so remains a word.
    const Case cases[] = {
        {QStringLiteral("/usr/bin/claude"), QStringLiteral("'/usr/bin/claude'")},
        {QString(), QStringLiteral("''")},
        {QStringLiteral("it's"), QStringLiteral("'it'\\''s'")},
        {QStringLiteral("$(rm -rf ~) `x` \"y\" \\ ; &"), QStringLiteral("'$(rm -rf ~) `x` \"y\" \\ ; &'")},
        {QStringLiteral("line\nbreak"), QStringLiteral("'line\nbreak'")},
    };
    for (const Case &test : cases) {
        EXPECT_EQ(ClaudeSignIn::shellQuoted(test.text), test.quoted) << test.text.toStdString();
    }
    // The default name is left unquoted and looked up on PATH, while a given path is quoted as one
    // word.
    EXPECT_EQ(ClaudeSignIn::terminalScript(), QStringLiteral("#!/bin/sh\nrm -f -- \"$0\"\nclaude /login"));
    EXPECT_EQ(ClaudeSignIn::terminalScript(QStringLiteral("/home/a b/.local/bin/claude")),
              QStringLiteral("#!/bin/sh\nrm -f -- \"$0\"\n'/home/a b/.local/bin/claude' /login"));
}

} // namespace
} // namespace tarnwick::test
