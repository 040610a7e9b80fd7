/*
 * Starts git through small shell scripts standing in for it, and in some cases through the
 * installed git, and checks what the runner hands to the process and what it makes of the way the
 * process ends. A test writes a script into a temporary home, builds a runner on its path, calls
 * it, and then reads the returned result or the mark files the script left beside itself. The
 * refusal cases build on the same runs: they check how the exit status and the scope in front of
 * each printed config key turn into a refusal text or into none. Scripts in one home share a
 * default path, so a runner has to be used before the next script is written there.
 */
#include "worktrees/WorktreeGit.h"

#include "GitFixture.h"
#include "ProcessTestSupport.h"
#include "QtPrinters.h"
#include "RunTask.h"
#include "ScopedEnvironment.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <csignal>
#include <future>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

using namespace std::chrono_literals;
using tarnwick::WorktreeGit;
using tarnwick::test::gitFixture;
using tarnwick::test::processRuns;
using tarnwick::test::ScopedEnvironment;
using tarnwick::test::TempHome;
using tarnwick::test::waitUntil;

namespace tarnwick {
// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace that
// encloses WorktreeGit; in the unnamed namespace below it would not be found, and a failed
// comparison would print raw bytes.
inline void PrintTo(const WorktreeGit::Result &result, std::ostream *out) {
    *out << "{" << result.status << ", \"" << result.output.toStdString() << "\"}";
}
} // namespace tarnwick

namespace {

// A stand-in for git: a shell script in the test's home.
QString fakeGit(const TempHome &home, const QByteArray &body, const QString &name = QStringLiteral("bin/git")) {
    // The name is the same by default, so a loop that calls this again in one home replaces the
    // script of the round before. In the body, "$0" is the script's own path, which is how marks
    // such as bin/git.helper come to lie beside it.
    return home.write(name, "#!/bin/sh\n" + body, 0755);
}

// A short kill grace keeps the time-out cases quick; what they check does not depend on its length.
constexpr std::chrono::milliseconds shortGrace{200};

// A repository with one commit, made with the fixture's own git.
QString makeRepository(const TempHome &home, const QString &relative) {
    // The checks are EXPECT and not ASSERT because ASSERT returns from the function without a
    // value, which does not compile in one that returns a QString.
    const QString repo = home.mkdir(relative);
    EXPECT_TRUE(gitFixture(repo, {QStringLiteral("init"), QStringLiteral("-q")}).succeeded());
    // An empty commit gives the repository a HEAD without any file, so a later status lists just
    // what the test itself adds.
    EXPECT_TRUE(gitFixture(repo, {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("--allow-empty"),
                                  QStringLiteral("-m"), QStringLiteral("first")})
                    .succeeded());
    return repo;
}

// A failed ASSERT here leaves this helper and not the test that called it; the test is marked as
// failed and runs on.
void gitConfig(const QString &folder, const QStringList &arguments) {
    const auto result = gitFixture(folder, QStringList{QStringLiteral("config")} + arguments);
    ASSERT_TRUE(result.succeeded()) << arguments.join(QLatin1Char(' ')).toStdString() << ": "
                                    << result.stderrData.toStdString();
}

} // namespace

// Candidates are judged by what the file system says of them. The scripts would leave a ".ran"
// file beside themselves if started, so the absence of that file shows that none was.
TEST(WorktreeGitFind, TakesTheFirstExecutableCandidateWithoutRunningIt) {
    TempHome home;
    const QByteArray leavesAMark = "touch \"$0.ran\"\n";
    const QString missing = home.file(QStringLiteral("none/git"));
    const QString folder = home.mkdir(QStringLiteral("folder/git"));
    // The same script as the good ones but with mode 0644, so the missing execute bit is the one
    // thing that can rule it out.
    const QString notExecutable = home.write(QStringLiteral("plain/git"), "#!/bin/sh\n" + leavesAMark, 0644);
    const QString first = fakeGit(home, leavesAMark, QStringLiteral("first/git"));
    const QString second = fakeGit(home, leavesAMark, QStringLiteral("second/git"));

    // Each of the four entries before `first` fails in its own way: nothing there, a relative
    // name, a folder, a file without the execute bit. `first` and `second` would both do, so the
    // order of the list decides between them.
    const std::optional<WorktreeGit> found =
        WorktreeGit::find({missing, QStringLiteral("git"), folder, notExecutable, first, second});
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->binary(), first);
    EXPECT_FALSE(home.exists(QStringLiteral("first/git.ran"))) << "choosing git runs nothing";
    EXPECT_FALSE(home.exists(QStringLiteral("second/git.ran")));

    // The relative name now stands last, so it would be taken here if a bare "git" were looked up
    // on PATH.
    EXPECT_EQ(WorktreeGit::find({missing, folder, notExecutable, QStringLiteral("git")}), std::nullopt)
        << "no candidate is an executable file: no runner";
    EXPECT_EQ(WorktreeGit::find(QStringList{}), std::nullopt);
    EXPECT_EQ(WorktreeGit::defaultCandidates(),
              (QStringList{QStringLiteral("/usr/local/bin/git"), QStringLiteral("/usr/bin/git")}));
}

// The script prints its arguments with "arg=" in front and then the contents of /proc/$$/environ,
// whose entries end in a zero byte that tr turns into a newline. That file shows the environment
// as it was at the start, without what the shell sets for itself afterwards.
TEST(WorktreeGitRun, PassesExactlyTheFixedArgumentsAndEnvironment) {
    TempHome home;
    // Its arguments one a line, then the environment it was started with, exactly as execve passed it.
    const QString binary = fakeGit(home, "for a in \"$@\"; do printf 'arg=%s\\n' \"$a\"; done\n"
                                         "tr '\\0' '\\n' < /proc/$$/environ\n");
    // What the app's own environment holds must not reach git.
    const ScopedEnvironment gitDir("GIT_DIR", QByteArray("/elsewhere/.git"));
    // Git reads this variable as configuration given on the command line, so an inherited value
    // would change settings for the run.
    const ScopedEnvironment parameters("GIT_CONFIG_PARAMETERS", QByteArray("'core.pager'='evil'"));
    const ScopedEnvironment locale("LANG", QByteArray("de_DE.UTF-8"));
    const WorktreeGit git(binary);

    struct Case {
        const char *name;
        std::map<QString, QString> extra;
        std::map<QString, QString> expected;
    };
    // The complete environment expected, not a minimum: the comparison below is for equality, so a
    // sixth variable would fail it as surely as a missing one.
    const std::map<QString, QString> fixed = {
        {QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin:/usr/sbin:/sbin")},
        {QStringLiteral("HOME"), home.path()},
        {QStringLiteral("LC_ALL"), QStringLiteral("C")},
        {QStringLiteral("GIT_OPTIONAL_LOCKS"), QStringLiteral("0")},
        {QStringLiteral("GIT_TERMINAL_PROMPT"), QStringLiteral("0")},
    };
    // Copied from the fixed set and then changed: one value is overwritten and one name is new,
    // which makes six entries out of five. A caller's value thus wins over the fixed one, and the
    // other four stay as they are.
    std::map<QString, QString> replaced = fixed;
    replaced[QStringLiteral("GIT_OPTIONAL_LOCKS")] = QStringLiteral("1");
    replaced[QStringLiteral("GIT_INDEX_FILE")] = QStringLiteral("/tmp/index");
    const Case cases[] = {
        {"NothingExtra", {}, fixed},
        {"ACallersValueReplacesTheFixedOne",
         {{QStringLiteral("GIT_OPTIONAL_LOCKS"), QStringLiteral("1")},
          {QStringLiteral("GIT_INDEX_FILE"), QStringLiteral("/tmp/index")}},
         replaced},
    };
    // The space in the folder and the "a b" and "$HOME;*" arguments would be split or expanded if
    // a shell stood between the runner and git. They have to arrive as one argument each,
    // unchanged.
    const QString folder = home.mkdir(QStringLiteral("some repo"));
    const QStringList arguments = {QStringLiteral("status"), QStringLiteral("--porcelain"), QStringLiteral("a b"),
                                   QStringLiteral("$HOME;*")};
    for (const Case &c : cases) {
        const std::optional<WorktreeGit::Result> result = git.run(arguments, folder, c.extra);
        ASSERT_TRUE(result.has_value()) << c.name;
        EXPECT_EQ(result->status, 0) << c.name;
        QStringList seenArguments;
        std::map<QString, QString> seenEnvironment;
        for (const QString &line : result->output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (line.startsWith(QLatin1String("arg="))) {
                seenArguments.append(line.mid(4));
            } else {
                // Split at the first equals sign, so a value may hold more of them: "LC_ALL=C" has
                // it at 6 and gives the name "LC_ALL" and the value "C".
                const qsizetype equals = line.indexOf(QLatin1Char('='));
                seenEnvironment[line.left(equals)] = line.mid(equals + 1);
            }
        }
        // Beside the mark every run of the app carries.
        EXPECT_EQ(seenEnvironment.erase(QStringLiteral("TARNWICK_RUN")), 1u) << c.name;
        // The order matters to git: -c and -C are options of git itself and have to come before
        // the subcommand, so the six fixed words stand in front of the caller's.
        EXPECT_EQ(seenArguments,
                  (QStringList{QStringLiteral("-c"), QStringLiteral("core.fsmonitor=false"), QStringLiteral("-c"),
                               QStringLiteral("core.hooksPath=/dev/null"), QStringLiteral("-C"), folder} +
                   arguments))
            << c.name;
        // The run's own mark had to be taken out first, since this compares whole maps. GIT_DIR,
        // GIT_CONFIG_PARAMETERS and LANG, set above in the test's own process, would show up here
        // as extra entries.
        EXPECT_EQ(seenEnvironment, c.expected) << c.name;
    }
}

// An exit with 128 is still an answer: the status and the output both come back, and it is left to
// the caller to judge them.
TEST(WorktreeGitRun, KeepsStandardErrorOnlyWhenAsked) {
    TempHome home;
    const WorktreeGit git(fakeGit(home, "echo out; echo err >&2; echo more; exit 128\n"));
    const QString folder = home.mkdir(QStringLiteral("repo"));
    EXPECT_EQ(git.run({QStringLiteral("log")}, folder, {}, false),
              (WorktreeGit::Result{128, QStringLiteral("out\nmore\n")}));
    // Getting "err" between "out" and "more" needs both streams to go through one channel; two
    // pipes read one after the other would give "out", "more", "err".
    EXPECT_EQ(git.run({QStringLiteral("log")}, folder, {}, true),
              (WorktreeGit::Result{128, QStringLiteral("out\nerr\nmore\n")}))
        << "in the order git wrote them";
}

// The octal escapes give the bytes C3 A9, a valid "é", and then FF FE, which never occur in UTF-8.
// Each of those two becomes one U+FFFD, written EF BF BD in the expected text, and the " ok" after
// them survives.
TEST(WorktreeGitRun, DecodesInvalidUtf8WithReplacementCharacters) {
    TempHome home;
    const WorktreeGit git(fakeGit(home, "printf 'caf\\303\\251 \\377\\376 ok'\n"));
    EXPECT_EQ(git.run({}, home.path()),
              (WorktreeGit::Result{0, QString::fromUtf8("caf\xc3\xa9 \xef\xbf\xbd\xef\xbf\xbd ok")}));
}

TEST(WorktreeGitRun, WhatDidNotEndByExitingGivesNoResult) {
    TempHome home;
    struct Case {
        const char *name;
        QByteArray script;
        std::chrono::milliseconds timeout;
    };
    // Several scripts print "partial" first, to show that output read before a bad end is dropped
    // and not returned as if complete. Those with "exec sleep" replace the shell, so the process
    // that is signalled is the sleeping one itself. The signal and cap cases have long time-outs,
    // which leaves the signal or the cap as the cause.
    const Case cases[] = {
        {"KilledBySignal", "echo partial; kill -KILL $$\n", 20s},
        {"HangsPastTheTimeOut", "echo partial; exec sleep 30\n", 300ms},
        {"IgnoresSigterm", "trap '' TERM; echo partial; while :; do sleep 1; done\n", 300ms},
        // git itself ends on SIGTERM, but a helper it started (ssh, a credential helper) ignores it and
        // keeps the output open.
        {"AHelperKeepsTheOutputOpen", "(trap '' TERM; exec sleep 30) & echo $! > \"$0.helper\"; exec sleep 30\n",
         300ms},
        // A status list cut off at the cap would read as a shorter one.
        {"OutputPastTheCap", "exec head -c 17000000 /dev/zero\n", 60s},
    };
    for (const Case &c : cases) {
        // Written anew for each case. The mark of the helper case has a name of its own and is
        // still there after the later script has replaced bin/git.
        const WorktreeGit git(fakeGit(home, c.script), shortGrace);
        EXPECT_EQ(git.run({QStringLiteral("fetch")}, home.path(), {}, false, c.timeout), std::nullopt) << c.name;
    }
    // The helper does not outlive the run's kill grace.
    const QByteArray helper = home.read(QStringLiteral("bin/git.helper")).trimmed();
    // An empty mark would be read as process 0 below, and the wait would then say nothing about
    // the helper.
    ASSERT_FALSE(helper.isEmpty());
    // The helper sleeps for 30 seconds and the wait gives up after 20, so success means that it
    // was ended and did not just finish. Polling allows for its end coming a little after the run
    // has returned.
    EXPECT_TRUE(waitUntil([&] { return !processRuns(helper.toLongLong()); }, 20s));
    EXPECT_EQ(WorktreeGit(home.file(QStringLiteral("no/such/git"))).run({}, home.path()), std::nullopt)
        << "git could not be started";
}

// For a caller whose words differ, the run says how it ended: a signal long before the time-out is no time-out.
TEST(WorktreeGitRun, TellsTheTimeOutFromASignal) {
    TempHome home;
    using Kind = WorktreeGit::Ending::Kind;
    struct Case {
        const char *name;
        QByteArray script;
        std::chrono::milliseconds timeout;
        Kind kind;
        std::optional<WorktreeGit::Result> result;
    };
    // The TERM case has 20 seconds to spare, so its signal cannot be taken for the one that
    // follows a time-out. An exit with 3 carries a result, the other kinds carry none, and output
    // past the cap is neither a signal nor a time-out although no status comes of it.
    const Case cases[] = {
        {"ExitsWithAStatus", "echo refused; exit 3\n", 20s, Kind::exited, WorktreeGit::Result{3, "refused\n"}},
        {"KilledBySignal", "echo partial; kill -KILL $$\n", 20s, Kind::signalled, std::nullopt},
        {"TerminatedBySignal", "echo partial; kill -TERM $$\n", 20s, Kind::signalled, std::nullopt},
        {"HangsPastTheTimeOut", "echo partial; exec sleep 30\n", 300ms, Kind::timedOut, std::nullopt},
        {"IgnoresSigterm", "trap '' TERM; echo partial; while :; do sleep 1; done\n", 300ms, Kind::timedOut,
         std::nullopt},
        {"OutputPastTheCap", "exec head -c 17000000 /dev/zero\n", 60s, Kind::unanswered, std::nullopt},
    };
    for (const Case &c : cases) {
        const WorktreeGit git(fakeGit(home, c.script), shortGrace);
        const WorktreeGit::Ending ending = git.runEnding({QStringLiteral("fetch")}, home.path(), {}, false, c.timeout);
        EXPECT_EQ(ending.kind, c.kind) << c.name;
        EXPECT_EQ(ending.result, c.result) << c.name;
        // Runs the script a second time through run(), which has to agree with the result part of
        // runEnding(); callers of the shorter method lose the kind and nothing else.
        EXPECT_EQ(git.run({QStringLiteral("fetch")}, home.path(), {}, false, c.timeout), c.result) << c.name;
    }
    EXPECT_EQ(WorktreeGit(home.file(QStringLiteral("no/such/git"))).runEnding({}, home.path()).kind, Kind::unanswered)
        << "git could not be started";
}

// The background sleep inherits the script's standard output and keeps it open for 30 seconds
// after the script has exited. A run that waited for the end of the output would reach its
// 20-second time-out and give no result, so getting status 0 with "done" shows that the exit
// itself ends the wait.
TEST(WorktreeGitRun, AHelperHoldingTheOutputAfterANormalExitDoesNotHoldTheRun) {
    TempHome home;
    const WorktreeGit git(fakeGit(home, "(exec sleep 30) & echo $! > \"$0.helper\"; echo done\n"), shortGrace);
    EXPECT_EQ(git.run({}, home.path(), {}, false, 20s), (WorktreeGit::Result{0, QStringLiteral("done\n")}));
    const QByteArray helper = home.read(QStringLiteral("bin/git.helper")).trimmed();
    ASSERT_FALSE(helper.isEmpty());
    // Here too the limit of 20 seconds is shorter than the helper's 30, so it cannot pass by
    // waiting the helper out.
    EXPECT_TRUE(waitUntil([&] { return !processRuns(helper.toLongLong()); }, 20s))
        << "what git left in its group is ended after the run";
}

TEST(WorktreeGitRun, RunsRealGit) {
    TempHome home;
    const std::optional<WorktreeGit> git = WorktreeGit::find();
    ASSERT_TRUE(git.has_value()) << "git is installed";
    const QString repo = makeRepository(home, QStringLiteral("code/app"));
    home.write(QStringLiteral("code/app/new.txt"), "x");
    // The repository's one commit is empty and new.txt was never added, so the porcelain output is
    // exactly this one untracked entry.
    EXPECT_EQ(git->run({QStringLiteral("status"), QStringLiteral("--porcelain")}, repo),
              (WorktreeGit::Result{0, QStringLiteral("?? new.txt\n")}));
    // The folder lies beside code/app and not below it, so git finds no repository on its way up
    // and exits with 128.
    const auto outside = git->run({QStringLiteral("status")}, home.mkdir(QStringLiteral("plain")));
    ASSERT_TRUE(outside.has_value());
    EXPECT_EQ(outside->status, 128);
    EXPECT_TRUE(outside->output.isEmpty()) << "the complaint went to the null device";
}

TEST(WorktreeGitRefusal, ThePatternIsOneArgumentOfTheKeysThatNamePrograms) {
    // The length together with both ends stands in for the whole text. A key added to the table or
    // taken from it changes the length, and this number has to change with it.
    EXPECT_EQ(WorktreeGit::programKeysPattern().size(), 207);
    EXPECT_TRUE(WorktreeGit::programKeysPattern().startsWith(QLatin1String("^(diff\\.external|")));
    // The group closes without a "$", so the last alternative matches by its beginning:
    // "protocol." covers both protocol.allow and protocol.file.allow.
    EXPECT_TRUE(WorktreeGit::programKeysPattern().endsWith(QLatin1String("|core\\.gitproxy|protocol\\.)")));
}

TEST(WorktreeGitRefusal, RefusesKeysOfTheRepositorysOwnConfigOnly) {
    TempHome home;
    const std::optional<WorktreeGit> git = WorktreeGit::find();
    ASSERT_TRUE(git.has_value());
    const QString repo = makeRepository(home, QStringLiteral("code/app"));
    ASSERT_EQ(git->refusal(repo), std::nullopt) << "nothing set: exit status 1, not refused";

    // One key of each family of the table, spelled as a user would (git compares them in lower case).
    const QStringList keys = {
        QStringLiteral("diff.external"),
        QStringLiteral("diff.pdf.command"),
        QStringLiteral("diff.pdf.textconv"),
        QStringLiteral("filter.lfs.clean"),
        QStringLiteral("filter.lfs.smudge"),
        QStringLiteral("filter.lfs.process"),
        QStringLiteral("merge.ours.driver"),
        QStringLiteral("gpg.program"),
        QStringLiteral("gpg.ssh.program"),
        QStringLiteral("extensions.partialClone"),
        QStringLiteral("remote.origin.uploadpack"),
        QStringLiteral("remote.origin.promisor"),
        QStringLiteral("core.sshCommand"),
        QStringLiteral("core.gitProxy"),
        QStringLiteral("protocol.allow"),
        QStringLiteral("protocol.file.allow"),
    };
    // Git looks for this file under HOME, which the runner sets to the test's home, so it is read
    // as the global scope.
    const QString global = home.file(QStringLiteral(".gitconfig"));
    for (const QString &key : keys) {
        // Each key is set, checked and unset before the next one. A key left behind would keep the
        // repository refused and hide a later one that the pattern misses.
        gitConfig(repo, {key, QStringLiteral("value")});
        EXPECT_EQ(git->refusal(repo), WorktreeGit::configNamesProgramText()) << key.toStdString();
        gitConfig(repo, {QStringLiteral("--unset"), key});
        EXPECT_EQ(git->refusal(repo), std::nullopt) << key.toStdString() << " removed";

        // The same key in the user's own file still matches the pattern, but git prints it with
        // the scope "global", and that does not count against the repository.
        gitConfig(repo, {QStringLiteral("--file"), global, key, QStringLiteral("value")});
        EXPECT_EQ(git->refusal(repo), std::nullopt) << key.toStdString() << " only in ~/.gitconfig";
        ASSERT_TRUE(QFile::remove(global));
    }
    // diff.pdf.binary shares its section with two refused keys, diff.pdf.command and
    // diff.pdf.textconv, so matching the section alone would be too wide.
    gitConfig(repo, {QStringLiteral("diff.pdf.binary"), QStringLiteral("true")});
    gitConfig(repo, {QStringLiteral("core.editor"), QStringLiteral("vi")});
    EXPECT_EQ(git->refusal(repo), std::nullopt) << "keys outside the table";
}

TEST(WorktreeGitRefusal, AWorktreesOwnConfigRefusesThatWorktreeOnly) {
    TempHome home;
    const std::optional<WorktreeGit> git = WorktreeGit::find();
    ASSERT_TRUE(git.has_value());
    const QString repo = makeRepository(home, QStringLiteral("code/app"));
    const QString worktree = home.file(QStringLiteral("code/app-feature"));
    ASSERT_TRUE(gitFixture(repo, {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"),
                                  QStringLiteral("-b"), QStringLiteral("feature"), worktree})
                    .succeeded());
    // This has to come first: with more than one worktree, git rejects "config --worktree" until
    // the extension is switched on.
    gitConfig(repo, {QStringLiteral("extensions.worktreeConfig"), QStringLiteral("true")});
    // Goes into a config file that belongs to this one worktree, and git prints it with the scope
    // "worktree" when asked from there.
    gitConfig(worktree, {QStringLiteral("--worktree"), QStringLiteral("filter.x.process"), QStringLiteral("run-me")});

    EXPECT_EQ(git->refusal(worktree), WorktreeGit::configNamesProgramText());
    EXPECT_EQ(git->refusal(repo), std::nullopt) << "the main checkout is accepted";
}

TEST(WorktreeGitRefusal, AConfigThatCannotBeReadRefuses) {
    TempHome home;
    const std::optional<WorktreeGit> git = WorktreeGit::find();
    ASSERT_TRUE(git.has_value());
    const QString broken = makeRepository(home, QStringLiteral("broken"));
    // The section header lacks its closing bracket, so git fails while parsing, before it can look
    // for a key.
    home.write(QStringLiteral("broken/.git/config"), "[core\n\trepositoryformatversion = 0\n");
    const QString aFile = home.write(QStringLiteral("a-file"), "");

    EXPECT_EQ(git->refusal(broken), WorktreeGit::configUnreadableText()) << "git exits with 128";
    // Neither a missing folder nor a plain file can be entered with -C. As with the broken config,
    // a question that got no answer gives a refusal, not a pass.
    EXPECT_EQ(git->refusal(home.file(QStringLiteral("missing"))), WorktreeGit::configUnreadableText());
    EXPECT_EQ(git->refusal(aFile), WorktreeGit::configUnreadableText());
    EXPECT_EQ(WorktreeGit(home.file(QStringLiteral("no/git"))).refusal(broken), WorktreeGit::configUnreadableText())
        << "git could not be started";
}

TEST(WorktreeGitRefusal, ReadsTheScopeOfEveryLine) {
    TempHome home;
    struct Case {
        const char *name;
        QByteArray script;
        std::optional<QString> expected;
    };
    // A line counts when it starts with "local" or "worktree" followed by a tab; a space or
    // nothing in that place does not do. A carriage return ends a line as a newline does: read as
    // one line, that case would start with "system" and pass. The last line needs no newline after
    // it. Status 1 is git's word for no match, yet its output is read all the same, while status 2
    // or a signal makes the config unreadable.
    const Case cases[] = {
        {"Local", "printf 'global\\tcore.sshcommand x\\nlocal\\tgpg.program y\\n'",
         WorktreeGit::configNamesProgramText()},
        {"Worktree", "printf 'worktree\\tfilter.a.clean b'", WorktreeGit::configNamesProgramText()},
        {"CarriageReturns", "printf 'system\\tx y\\rlocal\\tgpg.program y'", WorktreeGit::configNamesProgramText()},
        {"OthersOnly", "printf 'global\\tcore.sshcommand x\\nsystem\\tgpg.program y\\ncommand\\tgpg.x z\\n'",
         std::nullopt},
        {"LocalWithoutATab", "printf 'local core.sshcommand x\\nlocalgpg.program\\n'", std::nullopt},
        {"NoMatch", "exit 1", std::nullopt},
        {"StatusOneIsReadToo", "printf 'local\\tgpg.program y'; exit 1", WorktreeGit::configNamesProgramText()},
        {"StatusTwo", "exit 2", WorktreeGit::configUnreadableText()},
        {"Signal", "kill -TERM $$", WorktreeGit::configUnreadableText()},
    };
    for (const Case &c : cases) {
        const WorktreeGit git(fakeGit(home, c.script + "\n"));
        EXPECT_EQ(git.refusal(home.path()), c.expected) << c.name;
    }

    // Writes down the arguments and exits with 1, the status for no match, so the call is accepted
    // while its command line is kept.
    const WorktreeGit asked(fakeGit(home, "printf '%s\\n' \"$@\" > \"$0.args\"; exit 1\n"));
    const QString folder = home.mkdir(QStringLiteral("repo"));
    EXPECT_EQ(asked.refusal(folder), std::nullopt);
    // The pattern fills exactly one line, so it was passed as one argument. The fixed options
    // stand in front here too, and --show-scope is what puts the scope before each key.
    EXPECT_EQ(QString::fromUtf8(home.read(QStringLiteral("bin/git.args"))),
              QStringLiteral("-c\ncore.fsmonitor=false\n-c\ncore.hooksPath=/dev/null\n-C\n") + folder +
                  QStringLiteral("\nconfig\n--show-scope\n--get-regexp\n") + WorktreeGit::programKeysPattern() +
                  QStringLiteral("\n"));
}

TEST(WorktreeGitRun, OneRunnerServesSeveralThreadsAtOnce) {
    TempHome home;
    const std::optional<WorktreeGit> git = WorktreeGit::find();
    ASSERT_TRUE(git.has_value());
    const QString repo = makeRepository(home, QStringLiteral("code/app"));
    // Set before the threads start, so all of them see it. It also shows that run() answers in a
    // repository that refusal() rejects: the check is a separate call for the caller to make.
    gitConfig(repo, {QStringLiteral("core.sshCommand"), QStringLiteral("ssh -v")});
    std::vector<std::future<std::pair<std::optional<WorktreeGit::Result>, std::optional<QString>>>> answers;
    for (int thread = 0; thread < 8; ++thread) {
        // launch::async forces a thread for each call; the default policy may put the work off
        // until get() and run the calls one by one. The runner is captured by reference, which
        // holds because the futures are declared after it and wait for their threads when
        // destroyed.
        answers.push_back(std::async(std::launch::async, [&git, repo] {
            return std::make_pair(
                git->run({QStringLiteral("rev-parse"), QStringLiteral("--is-inside-work-tree")}, repo),
                git->refusal(repo));
        }));
    }
    for (auto &answer : answers) {
        const auto [run, refusal] = answer.get();
        EXPECT_EQ(run, (WorktreeGit::Result{0, QStringLiteral("true\n")}));
        EXPECT_EQ(refusal, WorktreeGit::configNamesProgramText());
    }
}
