/*
 * Drives CrewJobRunner end to end in a temporary home, with a small shell script standing in for
 * `claude`, and checks the outcome, the script's call log, the debug log and the stored findings.
 * The fixture installs a member's definition, may seed its ledger and builds a job; run() then
 * waits for the runner's task while the script prints a report or rewrites the ledger as a real
 * member would. Definitions and ledgers therefore have to be on disk before run(). The call log is
 * appended to, so it carries over between runs inside one test. The last test checks the naming
 * helpers and defaults without starting a job.
 */
#include "crew/engine/CrewJobRunner.h"

#include "RunTask.h"
#include "TempHome.h"
#include "crew/engine/CrewFindings.h"
#include "crew/engine/CrewInstaller.h"
#include "crew/engine/CrewRole.h"
#include "crew/engine/CrewScheduledFindings.h"
#include "service/DebugLog.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <sys/stat.h>

using tarnwick::CrewInstaller;
using tarnwick::CrewJob;
using tarnwick::CrewJobRunner;
using tarnwick::CrewRole;
using tarnwick::CrewRun;
using tarnwick::CrewScheduledFindings;
using tarnwick::DebugLog;
using tarnwick::test::runTask;
using tarnwick::test::TempHome;
using namespace std::chrono_literals;

namespace {

// TARNWICK_BINARY_DIR has to expand to a string literal, because the path is built by joining
// adjacent literals at compile time.
const QString jsonField = QStringLiteral(TARNWICK_BINARY_DIR "/src/tarnwick-json-field");
// This id is at once the catalog key, the definition's file name and the ledger's folder name. It
// must stay in the catalog: several tests dereference findRole(wren) without a null check.
const QString wren = QStringLiteral("security-reviewer");

// The result points into the container behind catalog(), so it is usable only as long as that
// container lives. An unknown id gives null.
const CrewRole *findRole(const QString &id) {
    for (const CrewRole &role : CrewRole::catalog()) {
        if (role.id == id) {
            return &role;
        }
    }
    return nullptr;
}

// The log is shared by the whole process, so entries of earlier tests may precede the one wanted.
// The helper works only while the runner's summary is the last thing logged. The empty check
// matters because last() may not be called on an empty list.
QString lastLogLine() {
    const auto &entries = DebugLog::shared().entries();
    return entries.isEmpty() ? QString() : entries.last().message;
}

class CrewJobRunnerTest : public ::testing::Test {
protected:
    // A crew member installed from its role, as hiring leaves it (its definition names its ledger).
    void hire(const QString &id = wren) {
        const CrewRole *role = findRole(id);
        // ASSERT_NE needs a function that returns void, and on failure it leaves only hire(). The
        // calling test would go on without a definition file.
        ASSERT_NE(role, nullptr);
        home.write(QStringLiteral(".claude/agents/") + id + QStringLiteral(".md"),
                   installer.agentText(*role, CrewInstaller::Model::inherit).toUtf8());
    }

    QString ledgerPath(const QString &id = wren) const {
        return home.file(QStringLiteral(".claude/agent-memory/") + id + QStringLiteral("/ledger.md"));
    }
    void writeLedger(const QByteArray &text, const QString &id = wren) const {
        home.write(QStringLiteral(".claude/agent-memory/") + id + QStringLiteral("/ledger.md"), text);
    }

    // A fake `claude` that appends what it was given to calls.log and then runs `body`.
    QString fake(const QByteArray &body = "printf 'report'\n") const {
        // The shell reuses the format '%s;' for each argument, so `-p --agent x` is logged as
        // `-p;--agent;x;` with a trailing semicolon. `cat` copies stdin until it ends, so the body
        // starts only after the runner has closed its end of the pipe.
        const QByteArray log = home.file(QStringLiteral("calls.log")).toUtf8();
        // Each call writes the same bin/claude, so the latest body is what runs, even through a
        // path returned by an earlier call. Mode 0755 makes it executable.
        return home.write(QStringLiteral("bin/claude"),
                          "#!/bin/sh\n{ printf 'dir=%s args=' \"$PWD\"; printf '%s;' \"$@\"; printf ' stdin='; cat; "
                          "printf '\\n'; } >> '" +
                              log + "'\n" + body,
                          0755);
    }
    QString calls() const { return QString::fromUtf8(home.read(QStringLiteral("calls.log"))); }

    // The repeat rule and first time keep their defaults, since these tests start the job directly
    // and do not wait for it to fall due.
    CrewJob job(QStringList folders, const QString &agent = wren, const QString &task = QStringLiteral("Look.")) {
        CrewJob made;
        made.id = QUuid::createUuid();
        made.agent = agent;
        made.task = task;
        made.setFolders(folders);
        return made;
    }

    // A new runner for each call means that whatever lasts from one run to the next lasts through
    // files and the shared log, not through the runner object. `timeout` is the runner's own limit
    // on a process, while 120 s is the bound handed to runTask for the whole task. A null `claude`
    // stands for a program that was not found.
    CrewJobRunner::Outcome run(const CrewJob &made, std::optional<QString> claude, double timeout = 600) const {
        const CrewJobRunner runner(home.path(), support, timeout);
        return runTask(runner.run(made, std::move(claude)), 120s);
    }

    // Outcomes are compared whole, so the fields left untouched here are asserted too: a failure
    // built this way also claims that there are no finding counts.
    static CrewJobRunner::Outcome failed(const QString &note, const QString &report = {}) {
        CrewJobRunner::Outcome outcome;
        outcome.state = CrewRun::State::failed;
        outcome.note = note;
        outcome.report = report;
        return outcome;
    }

    // Members are initialised in the order they are declared, and the ones below are built from
    // `home`, with `installer` also needing `support`. Moving `home` or `support` down would make
    // the others read an object that does not exist yet.
    TempHome home;
    QString support = home.file(QStringLiteral("support"));
    CrewInstaller installer{home.path(), support, jsonField};
    QString app = home.mkdir(QStringLiteral("work/app"));
    QString site = home.mkdir(QStringLiteral("work/site"));
};

} // namespace

TEST_F(CrewJobRunnerTest, RefusesWhatCannotRunBeforeAnyProcess) {
    // The script is put in place although it must not start: a case that slips past the checks
    // leaves calls.log behind, which is looked for after the table.
    const QString claude = fake();
    hire();
    // A definition that lost its guard hook: the crew marker stays, the hooks are gone.
    home.write(QStringLiteral(".claude/agents/unguarded.md"),
               "---\nname: unguarded\ntarnwick-crew: 1\n---\nYour ledger is ledger.md\n");
    // Without the tarnwick-crew marker the definition is the user's own, and the job is refused
    // with the same note as for a missing member.
    home.write(QStringLiteral(".claude/agents/users-own.md"), "---\nname: users-own\n---\nMine.\n");
    // The marker is present, but a lone \xe9 followed by a newline is not valid UTF-8.
    home.write(QStringLiteral(".claude/agents/latin1.md"), "---\nname: latin1\ntarnwick-crew: 1\n---\n\xe9\n");
    // Here the marker line stands without the `---` fences, so it is not front matter and must not
    // count.
    home.write(QStringLiteral(".claude/agents/bare.md"), "tarnwick-crew: 1\n");
    // A plain open of a FIFO for reading blocks until a writer turns up. The member has to be
    // refused without such an open, or this case would hang.
    const QString fifo = home.file(QStringLiteral(".claude/agents/pipe.md"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // What an edited calendar may name: a file outside the agents folder must not be what is read.
    home.write(QStringLiteral(".claude/escape.md"),
               installer.agentText(*findRole(wren), CrewInstaller::Model::inherit).toUtf8());
    struct Case {
        const char *label;
        QString agent;
        QStringList folders;
        QString note;
    };
    // The notes show how an id becomes a name: dashes and underscores turn into spaces and the
    // first letter is raised, so `users-own` reads "Users own". `linter` is a catalog role that
    // was not hired here, so its note uses the role's name. An empty id leaves a note that begins
    // with a space.
    const std::vector<Case> cases = {
        {"gone", QStringLiteral("code_tidy-up"), {app}, QStringLiteral("Code tidy up is no longer on the crew.")},
        {"role gone",
         QStringLiteral("linter"),
         {app},
         findRole(QStringLiteral("linter"))->name + QStringLiteral(" is no longer on the crew.")},
        {"user's own", QStringLiteral("users-own"), {app}, QStringLiteral("Users own is no longer on the crew.")},
        {"not utf-8", QStringLiteral("latin1"), {app}, QStringLiteral("Latin1 is no longer on the crew.")},
        {"no front matter", QStringLiteral("bare"), {app}, QStringLiteral("Bare is no longer on the crew.")},
        {"fifo", QStringLiteral("pipe"), {app}, QStringLiteral("Pipe is no longer on the crew.")},
        {"path", QStringLiteral("../escape"), {app}, QStringLiteral("../escape is no longer on the crew.")},
        {"slash",
         QStringLiteral("agents/") + wren,
         {app},
         QStringLiteral("Agents/security reviewer is no longer on the crew.")},
        {"dot", QStringLiteral("."), {app}, QStringLiteral(". is no longer on the crew.")},
        {"dot dot", QStringLiteral(".."), {app}, QStringLiteral(".. is no longer on the crew.")},
        {"empty", QString(), {app}, QStringLiteral(" is no longer on the crew.")},
        {"guard gone",
         QStringLiteral("unguarded"),
         {app},
         QStringLiteral("Unguarded's guard is gone, so the job did not run.")},
        {"no folder", wren, {}, QStringLiteral("The job has no folder.")},
    };
    for (const Case &item : cases) {
        EXPECT_EQ(run(job(item.folders, item.agent), claude), failed(item.note)) << item.label;
    }
    // One look after the loop covers the whole table, because nothing in between deletes the log.
    EXPECT_FALSE(home.exists(QStringLiteral("calls.log")));
    // The path is looked at first, even when the member is gone too.
    EXPECT_EQ(run(job({app}, QStringLiteral("code_tidy-up")), std::nullopt),
              failed(QStringLiteral("Claude Code was not found on this computer.")));
}

TEST_F(CrewJobRunnerTest, ADefinitionSavedByAnotherEditorKeepsItsGuard) {
    const QString text = installer.agentText(*findRole(wren), CrewInstaller::Model::inherit);
    struct Case {
        QByteArray mark; // a byte order mark before the front matter, or none
        QString ending;
    };
    const QByteArray mark = "\xEF\xBB\xBF";
    // Plain "\n" without a mark is left out, as hire() writes exactly that text for the other
    // tests.
    const std::vector<Case> cases = {
        {{}, QStringLiteral("\r\n")},   {{}, QStringLiteral("\r")},   {mark, QStringLiteral("\n")},
        {mark, QStringLiteral("\r\n")}, {mark, QStringLiteral("\r")},
    };
    for (const auto &[prefix, ending] : cases) {
        // replace() edits in place, so it works on a copy; otherwise the second case would start
        // from text whose "\n" endings are already gone.
        home.write(QStringLiteral(".claude/agents/") + wren + QStringLiteral(".md"),
                   prefix + QString(text).replace(u'\n', ending).toUtf8());
        // Without this removal the exists check below would pass on the log of an earlier case.
        QFile::remove(home.file(QStringLiteral("calls.log")));
        const CrewJobRunner::Outcome outcome = run(job({app}), fake());
        EXPECT_EQ(outcome.state, CrewRun::State::done) << outcome.note.value_or(QString()).toStdString();
        EXPECT_EQ(outcome.report, QStringLiteral("report"));
        EXPECT_TRUE(home.exists(QStringLiteral("calls.log")));
    }
}

TEST_F(CrewJobRunnerTest, RunsOnceInEveryFolderThatIsThereInOrder) {
    hire();
    // This folder is named in the job but never created.
    const QString gone = home.file(QStringLiteral("work/gone"));
    const QString claude = fake("printf '  out of %s \\n\\n' \"$(basename \"$PWD\")\"\n");
    const CrewJobRunner::Outcome outcome = run(job({app, gone, site}, wren, QStringLiteral("Check it.")), claude);
    const QString args = QStringLiteral("-p;--no-session-persistence;--agent;") + wren +
                         QStringLiteral(";--allowedTools;Read,Grep,Glob,Bash(git:*),Bash(ls:*),Write,Edit,WebSearch,"
                                        "WebFetch;");
    // Canonical paths are compared because the shell may report a directory with its symbolic
    // links resolved. The log also shows that the task travels on stdin and not among the
    // arguments, and that the missing folder started no process.
    EXPECT_EQ(calls(), QStringLiteral("dir=") + QDir(app).canonicalPath() + QStringLiteral(" args=") + args +
                           QStringLiteral(" stdin=Check it.\ndir=") + QDir(site).canonicalPath() +
                           QStringLiteral(" args=") + args + QStringLiteral(" stdin=Check it.\n"));
    // The missing folder marks the whole run as failed, yet the two others still ran and kept
    // their sections. Under a heading the output is trimmed: "  out of app \n\n" becomes "out of
    // app".
    CrewJobRunner::Outcome expected =
        failed(QStringLiteral("The folder ") + gone + QStringLiteral(" is not there any more."),
               QStringLiteral("## app\n\nout of app\n\n## site\n\nout of site"));
    expected.findings = 0; // an empty ledger before and after
    EXPECT_EQ(outcome, expected);
    EXPECT_EQ(CrewJobRunner::arguments(wren).join(u';') + u';', args);
}

TEST_F(CrewJobRunnerTest, ReportsOfOneAndOfSeveralFolders) {
    hire();
    // One folder: the output as it came.
    CrewJobRunner::Outcome one = run(job({app}), fake("printf '  raw \\n\\n'\n"));
    EXPECT_EQ(one.state, CrewRun::State::done);
    EXPECT_EQ(one.report, QStringLiteral("  raw \n\n"));
    EXPECT_EQ(one.note, std::nullopt);
    // The count is 0 and not absent: the definition names a ledger, and a ledger that was never
    // written reads as empty both times.
    EXPECT_EQ(one.findings, 0);

    // A failing folder among several is named in the note and adds no section.
    const QString claude =
        fake("if [ \"$(basename \"$PWD\")\" = site ]; then echo ' broke ' >&2; exit 2; fi\nprintf 'fine'\n");
    CrewJobRunner::Outcome several = run(job({app, site}), claude);
    EXPECT_EQ(several.state, CrewRun::State::failed);
    // The heading stays although one section is left, since the job names two folders.
    EXPECT_EQ(several.report, QStringLiteral("## app\n\nfine"));
    // With several folders the note starts with the failing folder's name; the single-folder job
    // below gets the same sentence without it. The script's stderr is trimmed and put at the end.
    EXPECT_EQ(several.note, QStringLiteral("site: Claude Code stopped before the digest was written. broke"));

    // Every folder failed: no section, so no count.
    CrewJobRunner::Outcome none = run(job({site}), claude);
    EXPECT_EQ(none, failed(QStringLiteral("Claude Code stopped before the digest was written. broke")));
}

TEST_F(CrewJobRunnerTest, AProcessPastItsLimitIsStopped) {
    hire();
    // `exec` turns the shell into the sleeping process. Without it, stopping the shell could leave
    // `sleep` behind, still holding the output pipe open.
    const CrewJobRunner::Outcome outcome = run(job({app}), fake("exec sleep 60\n"), 0.3);
    EXPECT_EQ(outcome.state, CrewRun::State::failed);
    EXPECT_EQ(outcome.report, QString());
    EXPECT_EQ(outcome.note,
              QStringLiteral("Claude Code stopped before the digest was written. It ran past the time allowed."));
}

TEST_F(CrewJobRunnerTest, AsksForARecheckOnlyOfThatFoldersKeptFindings) {
    hire();
    // Two kept lines belong to `app`, none to `site`, and the `apps` line catches a match by
    // prefix instead of by whole name.
    writeLedger("# Ledger\n"
                "- [kept] 2026-01-02 | app | a.cpp:1 | one\n"
                "- [kept] 2026-01-02 | app | a.cpp:2 | two\n"
                "- [open] 2026-01-02 | site | s.html | three\n"
                "- [kept] 2026-01-02 | apps | x | not this project\n");
    run(job({app, site}, wren, QStringLiteral("Task.")), fake());
    // The multi-argument arg() fills the markers in one pass, so a percent sign inside a path or
    // the prompt is not taken for another marker. %2 is used twice because both folders get the
    // same arguments.
    EXPECT_EQ(calls(),
              QStringLiteral("dir=%1 args=%2 stdin=Task.\n\n%3\ndir=%4 args=%2 stdin=Task.\n")
                  .arg(QDir(app).canonicalPath(), CrewJobRunner::arguments(wren).join(u';') + u';',
                       tarnwick::CrewFindings::recheckPrompt(2, QStringLiteral("app")), QDir(site).canonicalPath()));
}

TEST_F(CrewJobRunnerTest, CountsTheLedgerAndRecordsTheNewLines) {
    hire();
    writeLedger("- [kept] 2026-01-02 | app | a.cpp:1 | one\n"
                "- [open] 2026-01-02 | app | a.cpp:2 | two\n"
                "- [open] 2026-01-02 | app | a.cpp:3 | three\n");
    // Against the ledger above, a.cpp:1 goes from kept to fixed and two b.cpp lines are added.
    const QByteArray grown = "- [fixed] 2026-01-02 | app | a.cpp:1 | one\n"
                             "- [open] 2026-01-02 | app | a.cpp:2 | two\n"
                             "- [open] 2026-01-02 | app | a.cpp:3 | three\n"
                             "- [open] 2026-01-03 | app | b.cpp:1 | four\n"
                             "- [open] 2026-01-03 | app | b.cpp:2 | five\n";
    // The ledger text sits inside single quotes in the script, so it must not contain one itself.
    const QString claude = fake("printf '%s' '" + grown + "' > '" + ledgerPath().toUtf8() + "'\nprintf done\n");
    CrewJobRunner::Outcome outcome = run(job({app}), claude);
    EXPECT_EQ(outcome.state, CrewRun::State::done);
    // Five lines after less three before gives 2, and the one kept line that is now fixed gives 1.
    EXPECT_EQ(outcome.findings, 2);
    EXPECT_EQ(outcome.fixed, 1);
    EXPECT_EQ(lastLogLine(), QStringLiteral("Crew run ") + wren +
                                 QStringLiteral(": 3 findings before, 5 after, 1 kept before, 1 fixed after, 1 newly "
                                                "fixed"));
    // Stored lines lose their "- [open] " start. The a.cpp:1 line changed its state but not the
    // rest of its text, so it is not recorded as new.
    const CrewScheduledFindings scheduled{support + QStringLiteral("/scheduled-findings.json")};
    EXPECT_EQ(scheduled.read().value(wren), QStringList({QStringLiteral("2026-01-03 | app | b.cpp:1 | four"),
                                                         QStringLiteral("2026-01-03 | app | b.cpp:2 | five")}));

    // One line removed and another added: no new count, yet the added line is recorded.
    const QString swap =
        fake("printf '%s' '- [open] 2026-01-04 | app | c.cpp | six\n' > '" + ledgerPath().toUtf8() + "'\n");
    writeLedger("- [open] 2026-01-02 | app | a.cpp:2 | two\n");
    outcome = run(job({app}), swap);
    EXPECT_EQ(outcome.findings, 0);
    EXPECT_EQ(outcome.fixed, std::nullopt);
    // The b.cpp entries of the run before are no longer in the member's list.
    EXPECT_EQ(scheduled.read().value(wren), QStringList({QStringLiteral("2026-01-04 | app | c.cpp | six")}));

    // A ledger that cannot be read counts as empty.
    outcome = run(job({app}), fake("rm -f '" + ledgerPath().toUtf8() + "'; mkdir '" + ledgerPath().toUtf8() + "'\n"));
    // A directory now sits where the ledger was. One line before and none after would give -1, but
    // the count does not go below 0.
    EXPECT_EQ(outcome.findings, 0);
    EXPECT_EQ(lastLogLine(), QStringLiteral("Crew run ") + wren +
                                 QStringLiteral(": 1 findings before, 0 after, 0 kept before, 0 fixed after, 0 newly "
                                                "fixed"));
    // The directory has to go first, or the next writeLedger() could not put a file at that path.
    QDir(ledgerPath()).removeRecursively();

    // The definition gone after the run: no second reading, the first stands in.
    writeLedger("- [open] 2026-01-02 | app | a.cpp:2 | two\n");
    const QString definition = home.file(QStringLiteral(".claude/agents/") + wren + QStringLiteral(".md"));
    outcome = run(job({app}), fake("rm -f '" + definition.toUtf8() + "'\n"));
    // The first reading serves as the second as well, so the count is 1 - 1 = 0 and not absent.
    EXPECT_EQ(outcome.findings, 0);
    EXPECT_EQ(lastLogLine(),
              QStringLiteral("Crew run ") + wren + QStringLiteral(": no ledger read (before read, after missing)"));
}

TEST_F(CrewJobRunnerTest, AMemberWithoutALedgerGetsNoCounts) {
    // The definition's text tells the runner whether there is a ledger. The file still exists and
    // even grows during the run, so a runner that looked at the disk alone would report a count.
    home.write(QStringLiteral(".claude/agents/") + wren + QStringLiteral(".md"),
               installer.agentText(*findRole(wren), CrewInstaller::Model::inherit)
                   .replace(QStringLiteral("ledger.md"), QStringLiteral("notes.txt"))
                   .toUtf8());
    writeLedger("- [open] 2026-01-02 | app | a | one\n");
    const CrewJobRunner::Outcome outcome = run(
        job({app}), fake("printf '%s' '- [open] 2026-01-05 | app | b | new\n' >> '" + ledgerPath().toUtf8() + "'\n"));
    EXPECT_EQ(outcome.state, CrewRun::State::done);
    EXPECT_EQ(outcome.findings, std::nullopt);
    EXPECT_EQ(outcome.fixed, std::nullopt);
    EXPECT_EQ(lastLogLine(),
              QStringLiteral("Crew run ") + wren + QStringLiteral(": no ledger read (before missing, after missing)"));
    // With no ledger to compare, the store is not even created.
    EXPECT_FALSE(QFile::exists(support + QStringLiteral("/scheduled-findings.json")));
}

TEST(CrewJobRunnerNames, DescribesFoldersAndNamesMembers) {
    // From three folders on, two are named and the rest counted: five give "and 3 more". A
    // trailing slash does not change the name.
    const std::vector<std::pair<QStringList, QString>> cases = {
        {{}, QString()},
        {{QStringLiteral("/x/a")}, QStringLiteral("a")},
        {{QStringLiteral("/x/a/")}, QStringLiteral("a")},
        {{QStringLiteral("/x/a"), QStringLiteral("/y/b")}, QStringLiteral("a and b")},
        {{QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/c")}, QStringLiteral("a, b and 1 more")},
        {{QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/c"), QStringLiteral("/d"), QStringLiteral("/e")},
         QStringLiteral("a, b and 3 more")},
    };
    for (const auto &[paths, text] : cases) {
        EXPECT_EQ(CrewJobRunner::describeFolders(paths), text) << paths.join(u',').toStdString();
    }
    EXPECT_EQ(CrewJobRunner::memberName(QStringLiteral("code_tidy-up")), QStringLiteral("Code tidy up"));
    // An id in the catalog takes the role's own name; the one above is not in it and is built from
    // its letters.
    EXPECT_EQ(CrewJobRunner::memberName(wren), findRole(wren)->name);
    const CrewJobRunner runner(QStringLiteral("/home/someone"));
    // Runner and installer must agree on the default support folder when it is not passed in.
    EXPECT_EQ(runner.supportDirectory(), CrewInstaller(QStringLiteral("/home/someone")).supportDirectory());
    EXPECT_EQ(runner.timeout(), 900.0);
}
