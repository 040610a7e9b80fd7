/*
 * Runs ClaudeCommandRunner against small shell scripts that play the part of `claude` and checks
 * the text that each way of ending gives. The fixture writes a script into a temporary home, runs
 * it with that home as the folder, and folds success and failure into one string, so that one
 * table can hold both. The last test checks the failure texts and their equality without starting
 * a process.
 */
#include "crew/engine/ClaudeCommandRunner.h"

#include "RunTask.h"
#include "TempHome.h"
#include "platform/ProcessRunner.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using tarnwick::ClaudeCommandRunner;
using tarnwick::CrewDigestFailure;
using tarnwick::test::runTask;
using tarnwick::test::TempHome;
using namespace std::chrono_literals;

namespace {

const QString prefix = QStringLiteral("Claude Code stopped before the digest was written. ");

class ClaudeRunner : public ::testing::Test {
protected:
    // A fake `claude`: a shell script with `body`.
    QString fake(const QByteArray &body) const {
        // Each call writes the same path, so a new fake replaces the one before it: run one before
        // making the next.
        return home.write(QStringLiteral("bin/claude"), "#!/bin/sh\n" + body, 0755);
    }

    QString run(const QString &claude, const QStringList &arguments = {}, const QString &prompt = {},
                std::chrono::milliseconds limit = 60s) const {
        // runTask gets 120s, twice the default limit, so the runner's own limit is the first to
        // end a stuck script.
        return runTask(ClaudeCommandRunner::run(&runner, claude, arguments, prompt, home.path(), limit), 120s);
    }

    // The failure's text, or the output prefixed with "ok: ".
    QString outcome(const QString &claude, const QString &prompt = {}, std::chrono::milliseconds limit = 60s) const {
        try {
            return QStringLiteral("ok: ") + run(claude, {}, prompt, limit);
        } catch (const CrewDigestFailure &failure) {
            // EXPECT rather than ASSERT: a wrong kind is reported and the text still goes back to
            // be compared.
            EXPECT_EQ(failure.kind(), CrewDigestFailure::Kind::runFailed);
            return failure.text();
        }
    }

    TempHome home;
    // Mutable because the const helpers hand the runner a non-const pointer to it.
    mutable tarnwick::platform::ProcessRunner runner;
};

} // namespace

TEST_F(ClaudeRunner, PassesArgumentsPromptFolderAndEnvironment) {
    qputenv("TARNWICK_RUNNER_PROBE", "seen");
    // printf repeats its format for each argument, so "two words" arriving between two bars shows
    // it was not split. `cat` ends only once its input is closed.
    const QString claude = fake("printf '%s|' \"$@\"; pwd; cat; printf '%s' \"$TARNWICK_RUNNER_PROBE\"\n");
    const QString output =
        run(claude, {QStringLiteral("-p"), QStringLiteral("two words")}, QStringLiteral("the prompt é"));
    EXPECT_EQ(output, QStringLiteral("-p|two words|") + QDir(home.path()).canonicalPath() +
                          QStringLiteral("\nthe prompt éseen"));
    qunsetenv("TARNWICK_RUNNER_PROBE");
}

TEST_F(ClaudeRunner, TurnsEveryEndIntoItsText) {
    const QByteArray thousand(1000, 'e');
    struct Case {
        const char *label;
        QByteArray body;
        QString expected;
    };
    // Output comes back untouched, but error text is trimmed and cut: two newlines, two spaces and
    // 1000 letters become 300 letters. In the supervisor case, $PPID is the process that started
    // the script.
    const std::vector<Case> cases = {
        {"output kept as it is", "printf '  two\\n lines \\n\\n'\n", QStringLiteral("ok:   two\n lines \n\n")},
        {"errors ignored on success", "echo out; echo err >&2\n", QStringLiteral("ok: out\n")},
        {"not utf-8", "printf '\\377\\376'\n", QStringLiteral("ok: ")},
        {"error text cut", "printf '\\n\\n  %s\\n\\n' " + thousand + " >&2; exit 3\n", prefix + QString(300, u'e')},
        {"no error text", "exit 1\n", prefix},
        {"killed", "kill -KILL $$\n", prefix + QStringLiteral("It was ended by a signal (SIGKILL).")},
        {"crashed", "kill -SEGV $$\n", prefix + QStringLiteral("It was ended by a signal (SIGSEGV).")},
        {"its supervisor killed", "sleep 300 &\nkill -KILL $PPID\nwait\n",
         prefix + QStringLiteral("Its supervisor was ended before it finished, so Tarnwick ended the job.")},
        {"large output", "head -c 3000000 /dev/zero | tr '\\0' a\n", QStringLiteral("ok: ") + QString(3000000, u'a')},
    };
    for (const Case &item : cases) {
        const QString got = outcome(fake(item.body));
        // Only the first 300 characters are printed, since one case yields three million.
        EXPECT_EQ(got, item.expected) << item.label << ": " << got.left(300).toStdString();
    }
    const QString missing = outcome(home.file(QStringLiteral("nowhere/claude")));
    EXPECT_TRUE(missing.startsWith(prefix) && missing.size() > prefix.size()) << missing.toStdString();
}

TEST_F(ClaudeRunner, EndsAtTheLimit) {
    // A child that never reads its input, with a prompt far larger than a pipe holds.
    const QString prompt(1024 * 1024, u'p');
    // `exec` makes the sleep itself the child. The prompt still waiting to be written must not
    // hold off the limit.
    EXPECT_EQ(outcome(fake("exec sleep 600\n"), prompt, 300ms),
              prefix + QStringLiteral("It ran past the time allowed."));
    // A child that ignores SIGTERM is killed.
    EXPECT_EQ(outcome(fake("trap '' TERM\nwhile :; do sleep 1; done\n"), {}, 300ms),
              prefix + QStringLiteral("It ran past the time allowed."));
}

TEST(CrewDigestFailureText, ReadsAsShown) {
    EXPECT_EQ(CrewDigestFailure::runFailed(QStringLiteral("x")).text(), prefix + QStringLiteral("x"));
    EXPECT_EQ(
        CrewDigestFailure(CrewDigestFailure::Kind::claudeNotFound).text(),
        QStringLiteral("Tarnwick couldn't find Claude Code on this computer, so there is no one to write the digest."));
    EXPECT_EQ(CrewDigestFailure(CrewDigestFailure::Kind::notADigest).text(),
              QStringLiteral("The answer that came back wasn't a digest, so it wasn't saved. Try again."));
    // Equality covers the detail as well as the kind.
    EXPECT_EQ(CrewDigestFailure::runFailed(QStringLiteral("a")), CrewDigestFailure::runFailed(QStringLiteral("a")));
    EXPECT_FALSE(CrewDigestFailure::runFailed(QStringLiteral("a")) ==
                 CrewDigestFailure::runFailed(QStringLiteral("b")));
}
