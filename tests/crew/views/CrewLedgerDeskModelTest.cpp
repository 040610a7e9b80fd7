/*
 * Drives the ledger desk of one crew member, wren, against a temporary home folder, from the
 * model's calls through the ledger on disk to the drawn view. The fixture writes a ledger, starts
 * a monitor whose crew reading waits at a gate, and opens a file view model that supplies the
 * desk. A test then rules on a finding, checks what the desk shows while the ruling is under way,
 * lets it settle, and compares the ledger's bytes. Later tests draw the QML view over the same
 * model, send it real key presses, and measure where its parts stand.
 */
#include "CrewLedgerDeskModel.h"
#include "../../ui/kit/LanternTestSupport.h"
#include "CrewFileViewModel.h"
#include "DBusHarness.h"
#include "FileChooserPortal.h"
#include "QmlTestEngine.h"
#include "RunTask.h"
#include "ScopedEnvironment.h"
#include "TempHome.h"

#include "crew/engine/CrewHandoff.h"
#include "crew/team/TeamMonitor.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPalette>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

using tarnwick::CrewFileKind;
using tarnwick::CrewFileViewModel;
using tarnwick::CrewFinding;
using tarnwick::CrewHandoff;
using tarnwick::CrewLedgerDesk;
using tarnwick::CrewLedgerDeskModel;
using tarnwick::CrewSection;
using tarnwick::TeamMember;
using tarnwick::TeamMonitor;
using tarnwick::TeamScanner;
using tarnwick::TeamSnapshot;
using tarnwick::platform::ManualClock;
using namespace tarnwick::test;

namespace {

// Relative to the temporary home. The folder name has to match the member's name, wren, which the
// fixture also hands to the view model.
const QString ledgerFile = QStringLiteral(".claude/agent-memory/wren/ledger.md");

// Builds one whole ledger row with its newline: line("open", "one") gives "- [open] 2026-03-03 |
// shop | a.c:1 | one". Tests join such rows and compare them with the whole file, so a changed
// default here changes both the input and the expected text.
QByteArray line(const char *status, const char *summary, const char *project = "shop", const char *place = "a.c:1") {
    return QByteArray("- [") + status + "] 2026-03-03 | " + project + " | " + place + " | " + summary + "\n";
}

// Holds the crew reading that follows a ruling on its worker until the test settles the desk, so a ruling is
// always seen under way however fast the worker is (otherwise it may finish before the desk looks and complete
// without suspending). It waits for the test to open it, never for a time: a bound would let a slow machine's
// reading end before the test looks. The test opens it before a monitor goes and when it ends.
class WorkerGate {
public:
    // Sets the flag under the mutex and notifies after releasing it, so a woken waiter can take
    // the lock at once. Closing notifies too, which does no harm: a waiter that finds the flag
    // false sleeps again.
    void open(bool open) {
        {
            const std::lock_guard lock(mutex_);
            open_ = open;
        }
        changed_.notify_all();
    }
    // Returns at once when the gate is already open. The condition is checked again after each
    // wake-up, so opening and closing in quick succession may let nobody through; whoever opens
    // the gate has to keep it open until the work is seen to be done.
    void wait() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    // Closed from the start, so a reading that comes before the first opening is held as well.
    bool open_ = false;
};

// Owns everything a desk needs and takes it down in a fixed order. The destructor's body runs
// before the members go, so the gate is open by the time the monitor is destroyed. Members then go
// in reverse order of declaration: the view model, the monitor it points to, the clock, and the
// home folder.
class CrewLedgerDeskModelTest : public ::testing::Test {
protected:
    // Shared because the crew reading keeps its own reference, so a reading still running on a
    // worker has a live gate whatever becomes of the fixture.
    std::shared_ptr<WorkerGate> gate = std::make_shared<WorkerGate>();
    // Nothing is held back once the test is over.
    ~CrewLedgerDeskModelTest() override { gate->open(true); }
    TempHome home;
    // A day after the date that line() writes, and fixed, so what the monitor is told about the
    // time doesn't depend on the machine.
    ManualClock clock{QDateTime(QDate(2026, 3, 4), QTime(9, 0), QTimeZone::utc())};
    // The list that both the scan and the crew reading answer with. It is shared with their
    // lambdas, which look it up when they run, so assigning to it changes what later readings
    // return.
    std::shared_ptr<QList<TeamMember>> crew = std::make_shared<QList<TeamMember>>();
    std::unique_ptr<TeamMonitor> team;
    // Holds a plain pointer to the monitor, so it is declared after it and destroyed before it.
    std::unique_ptr<CrewFileViewModel> file;
    // Folders passed to the recheck hook, in the order asked. It stays empty unless open() was
    // called with withRecheck.
    QStringList rechecks;
    // Project folders given to the view model when it is made. A test has to fill this before it
    // calls open(); a later change doesn't reach the existing model through this list.
    QStringList folders;

    // Writes the member's charter, and with withNotebook its notebook too, so that the URLs in the
    // returned member point at real files. Without a notebook the member's field stays unset,
    // which is the case where a reason for dismissing has nowhere to go.
    TeamMember wren(bool withNotebook) {
        TeamMember member;
        member.name = QStringLiteral("wren");
        member.charterURL = home.write(QStringLiteral(".claude/agents/wren.md"), "---\nname: wren\n---\nBody\n");
        if (withNotebook) {
            TeamMember::Notebook notebook;
            notebook.url = home.write(QStringLiteral(".claude/agent-memory/wren/MEMORY.md"), "# Memory\n");
            member.notebook = notebook;
        }
        return member;
    }

    // Writes the ledger first, since the view model reads it from disk, then replaces the monitor
    // and the view model and waits for the reading to end. The desk returned belongs to the view
    // model: a second open() in the same test leaves the earlier pointer dangling, so loops take
    // the new one on each pass.
    CrewLedgerDeskModel *open(const QByteArray &ledger, bool withNotebook = false, bool withRecheck = false) {
        home.write(ledgerFile, ledger);
        const TeamMember member = wren(withNotebook);
        *crew = {member};
        // The monitor opened before goes with its worker pool, which waits for any reading the gate holds.
        gate->open(true);
        // The view model goes first because it points to the monitor.
        file.reset();
        team.reset();
        // Closed again before the new monitor exists, so the first ruling on the new desk is held
        // like those before it.
        gate->open(false);
        team = std::make_unique<TeamMonitor>(home.mkdir(QStringLiteral(".claude")), std::nullopt, clock);
        // Answers with the prepared list instead of scanning the home. It doesn't wait at the
        // gate, which lets the refresh below finish while the gate is closed.
        team->setScan([listed = crew](const QDateTime &now, const TeamScanner::Progress &) {
            return TeamSnapshot{now, *listed};
        });
        // This is the reading that follows a ruling. The list and the gate are captured as shared
        // pointers, not through the fixture, and the list is copied only after the gate has
        // opened.
        team->setCrew([listed = crew, gate = gate] {
            gate->wait();
            return *listed;
        });
        // Runs to its end here so that the monitor already has a snapshot with wren in it when the
        // view model is made.
        runTask(team->refresh(0));
        CrewFileViewModel::Hooks hooks;
        if (withRecheck) {
            // Left unset otherwise, and the desk then reports that nothing can be asked. The hook
            // records the folder and starts no real check.
            hooks.recheck = [this](const QString &folder) { rechecks << folder; };
        }
        file = std::make_unique<CrewFileViewModel>(
            team.get(), QStringLiteral("wren"),
            CrewSection::File{member, QStringLiteral("Wren"), std::nullopt, folders}, CrewFileKind::ledger,
            std::move(hooks), support(), nullptr);
        // The ledger is read on a worker; the desk comes with its result.
        EXPECT_TRUE(waitUntil([&] { return !file->reading(); }));
        return file->desk();
    }
    // Gives the path without creating the folder. Tests find project-places.json and handoffs.json
    // under it once the desk has stored something.
    QString support() const { return home.file(QStringLiteral("support")); }
    // The file view over `file`, drawn in a window that has the keyboard.
    void showFocused(QmlTestEngine &qml, QQuickItem *&view) {
        // The view is handed back through a parameter because the ASSERT macros need a function
        // that returns void. A failed one leaves only this helper, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop as well.
        view = qobject_cast<QQuickItem *>(
            qml.create(QUrl(QStringLiteral("qrc:/Tarnwick/CrewSection/CrewFileView.qml")),
                       {{QStringLiteral("model"), QVariant::fromValue<QObject *>(file.get())}}));
        ASSERT_NE(view, nullptr);
        ASSERT_FALSE(qml.render(view, {960, 640}).isNull());
        QWindow *window = view->window();
        // Activation is a request that the platform answers later. Without the wait for the focus
        // window, the first key press could come before the view is able to take it.
        window->requestActivate();
        ASSERT_TRUE(waitUntil([&] { return QGuiApplication::focusWindow() == window; }));
    }
    // Reduces the rows that the current filter lets through to their line numbers, in the order
    // shown, so a test can compare them with a plain list.
    static QList<int> shownLines(const CrewLedgerDeskModel &desk) {
        QList<int> lines;
        for (const auto &row : desk.shown()) {
            lines << row.line;
        }
        return lines;
    }
    // Lets a held ruling finish and closes the gate for the next one. The result is kept in a
    // variable so that the gate is closed before the assertion can return, even when the wait
    // fails.
    void settle(CrewLedgerDeskModel *desk) {
        gate->open(true);
        // Settled once the ruling's answer is in and the file view has read the ledger again.
        const bool settled = waitUntil([&] { return !desk->busy() && !file->reading(); });
        gate->open(false);
        ASSERT_TRUE(settled);
    }
    // Reads the file itself, so a comparison shows what was written and not what the desk
    // believes.
    QByteArray ledgerNow() const { return home.read(ledgerFile); }
};

} // namespace

// A heading is not a finding, so the counts are zero. With no open finding to show, the desk
// begins on All, whereas a ledger that has open findings begins on Open.
TEST_F(CrewLedgerDeskModelTest, AnEmptyLedgerStartsOnAllWithNothingToShow) {
    CrewLedgerDeskModel *desk = open("# Ledger\n");
    ASSERT_NE(desk, nullptr);
    EXPECT_EQ(desk->filter(), CrewLedgerDesk::Filter::all);
    for (const QVariant &chip : desk->chips()) {
        EXPECT_EQ(chip.toMap().value(QStringLiteral("count")).toInt(), 0);
    }
    EXPECT_FALSE(desk->hasCurrent());
    EXPECT_EQ(desk->emptyText(), QStringLiteral("No findings yet."));
    EXPECT_TRUE(desk->detail().isEmpty());
}

// On Open a ruled finding leaves the list, so the selection has to move. Of three rows, ruling the
// second selects 3, the one after it; ruling the third selects 2, as none follows; ruling a lone
// row leaves no selection.
TEST_F(CrewLedgerDeskModelTest, RulingOnOpenHandsTheSelectionOn) {
    struct Case {
        const char *what;
        int openRows;
        int ruled; // position among the rows, 0-based
        std::optional<int> selectedAfter;
    };
    for (const Case &each : QList<Case>{{"middle", 3, 1, 3}, {"last", 3, 2, 2}, {"only", 1, 0, std::nullopt}}) {
        QByteArray ledger;
        // Summaries count from 0 while selections count from 1, so ruled 1 means select(2) and the
        // text "finding 1".
        for (int index = 0; index < each.openRows; ++index) {
            ledger += line("open", QByteArray("finding ").append(QByteArray::number(index)).constData());
        }
        CrewLedgerDeskModel *desk = open(ledger);
        desk->select(each.ruled + 1);
        desk->ruleCurrent(QStringLiteral("kept"));
        // Can be relied on because the gate is still closed. The selection is checked both here
        // and after settling: it moves at once, and reading the ledger again must not move it.
        EXPECT_TRUE(desk->busy()) << each.what;
        EXPECT_EQ(desk->selected(), each.selectedAfter) << each.what;
        settle(desk);
        EXPECT_EQ(desk->problem(), std::nullopt) << each.what;
        EXPECT_TRUE(
            ledgerNow().contains("- [kept] 2026-03-03 | shop | a.c:1 | finding " + QByteArray::number(each.ruled)))
            << each.what;
        EXPECT_EQ(desk->selected(), each.selectedAfter) << each.what;
    }
}

// On All the dismissed finding stays in the list, so row 1 remains selected and both rows are
// still shown.
TEST_F(CrewLedgerDeskModelTest, RulingOnAllKeepsTheSelection) {
    CrewLedgerDeskModel *desk = open(line("open", "one") + line("open", "two"));
    desk->chooseFilter(QStringLiteral("all"));
    desk->select(1);
    desk->ruleCurrent(QStringLiteral("dismissed"));
    EXPECT_EQ(desk->selected(), 1);
    settle(desk);
    EXPECT_EQ(shownLines(*desk), (QList<int>{1, 2}));
    EXPECT_EQ(desk->current()->finding.status, CrewFinding::Status::dismissed);
}

TEST_F(CrewLedgerDeskModelTest, TheSameStatusWritesNothingAndASecondRulingWaits) {
    CrewLedgerDeskModel *desk = open(line("open", "one") + line("open", "two") + line("kept", "three"));
    // A problem from a failed write stays when the next ruling changes nothing.
    const QByteArray before = ledgerNow();
    // Changes the file behind the desk's back. The desk still holds "one", finds no such row when
    // it writes, and reports a problem instead of overwriting the edit.
    home.write(ledgerFile, line("open", "other"));
    desk->ruleCurrent(QStringLiteral("kept"));
    settle(desk);
    ASSERT_TRUE(desk->problem().has_value());
    const QString problem = *desk->problem();
    EXPECT_EQ(problem, QStringLiteral("This finding changed in the ledger since the page opened, so nothing was "
                                      "written. Look again and rule once more."));
    // Puts the first ledger back and reads it again, so that the rulings below start from rows
    // that match the file.
    home.write(ledgerFile, before);
    file->reload();
    ASSERT_TRUE(waitUntil([&] { return !file->reading(); }));
    desk->chooseFilter(QStringLiteral("all"));
    desk->select(3);
    // The third row is kept already, so nothing starts: the desk isn't busy, and the file stays
    // the same byte for byte.
    desk->ruleCurrent(QStringLiteral("kept"));
    EXPECT_FALSE(desk->busy());
    EXPECT_EQ(desk->problem(), std::nullopt); // cleared by the selection, not by the ruling
    EXPECT_EQ(ledgerNow(), before);

    desk->select(1);
    desk->ruleCurrent(QStringLiteral("kept"));
    ASSERT_TRUE(desk->busy());
    // While the ruling on row 1 is held, both ways of ruling on row 2 are tried. They are dropped,
    // not queued: after settling, row 2 is still open.
    desk->select(2);
    desk->ruleCurrent(QStringLiteral("dismissed"));
    desk->ruleByKey(QStringLiteral("kept"));
    settle(desk);
    EXPECT_EQ(ledgerNow(), line("kept", "one") + line("open", "two") + line("kept", "three"));
}

// The ruling is shown before it is written. When the write is refused, the fresh reading replaces
// the shown status, so the finding goes back to open and carries the reworded summary.
TEST_F(CrewLedgerDeskModelTest, ALedgerEditedMeanwhileShowsTheOldStatusWithTheMonitorsText) {
    CrewLedgerDeskModel *desk = open(line("open", "one"));
    home.write(ledgerFile, line("open", "one, reworded"));
    desk->ruleCurrent(QStringLiteral("kept"));
    EXPECT_EQ(desk->findings().value(0).status, CrewFinding::Status::kept); // shown at once
    settle(desk);
    ASSERT_EQ(desk->findings().size(), 1);
    EXPECT_EQ(desk->findings().at(0).status, CrewFinding::Status::open);
    EXPECT_EQ(desk->findings().at(0).summary, QStringLiteral("one, reworded"));
    EXPECT_EQ(desk->problemText(), QStringLiteral("This finding changed in the ledger since the page opened, so "
                                                  "nothing was written. Look again and rule once more."));
}

// The reason is kept in accepted-risks.md beside the notebook. Without a notebook the text is
// dropped, yet the finding is dismissed all the same and no problem is reported.
TEST_F(CrewLedgerDeskModelTest, AReasonGoesOnlyWithANotebook) {
    for (const bool notebook : {false, true}) {
        CrewLedgerDeskModel *desk = open(line("open", "one"), notebook);
        desk->setTyping(true);
        desk->setReason(QStringLiteral("We accept it"));
        // The hint follows the typing state: Return dismisses while the field has the keys, D when
        // it hasn't.
        EXPECT_EQ(desk->detail().value(QStringLiteral("dismissKey")), QStringLiteral("↩"));
        desk->ruleFromReason();
        // Typing ends and the text is cleared as soon as the ruling starts, before its result is
        // in.
        EXPECT_FALSE(desk->typing());
        EXPECT_EQ(desk->reason(), QString());
        settle(desk);
        EXPECT_EQ(desk->problem(), std::nullopt);
        const QString risks = QStringLiteral(".claude/agent-memory/wren/accepted-risks.md");
        EXPECT_EQ(home.exists(risks), notebook);
        if (notebook) {
            EXPECT_TRUE(home.read(risks).contains("We accept it"));
            QFile::remove(home.file(risks));
        }
        EXPECT_TRUE(ledgerNow().startsWith("- [dismissed]"));
    }
    // An empty reason field still rules "Not a problem".
    CrewLedgerDeskModel *desk = open(line("open", "two"), true);
    // No reason was set on this new desk, and the notebook is there, so the empty text is the one
    // thing that differs from the pass above.
    desk->ruleFromReason();
    settle(desk);
    EXPECT_TRUE(ledgerNow().startsWith("- [dismissed]"));
}

TEST_F(CrewLedgerDeskModelTest, KeysMoveThroughTheShownRows) {
    CrewLedgerDeskModel *desk = open(line("open", "one") + line("open", "two") + line("open", "three"));
    EXPECT_EQ(desk->detail().value(QStringLiteral("dismissKey")), QStringLiteral("D"));
    // With nothing chosen, the first row counts as the current one. Moving up therefore has
    // nowhere to go and leaves the selection unset, while moving down goes straight to 2.
    desk->moveSelection(-1);
    EXPECT_EQ(desk->selected(), std::nullopt);
    desk->moveSelection(1);
    EXPECT_EQ(desk->selected(), 2);
    // The second step down would pass the last row; the selection stops there and doesn't wrap
    // round.
    desk->moveSelection(1);
    desk->moveSelection(1);
    EXPECT_EQ(desk->selected(), 3);
    desk->select(1);
    desk->moveSelection(-1);
    EXPECT_EQ(desk->selected(), 1);
    // While typing the keys rule nothing.
    desk->setTyping(true);
    desk->ruleByKey(QStringLiteral("kept"));
    EXPECT_FALSE(desk->busy());
}

TEST_F(CrewLedgerDeskModelTest, TheDetailNamesRealLedgerLines) {
    CrewLedgerDeskModel *desk =
        open("# Wren's ledger\n\n" + line("fixed", "first") + "\n" + line("open", "(recheck of line 3) still there") +
             line("open", "(2.1, recheck of line 3) again") + line("open", "(recheck of line 1) about the heading"));
    ASSERT_NE(desk, nullptr);
    EXPECT_EQ(desk->filter(), CrewLedgerDesk::Filter::open);
    desk->goTo(6);
    EXPECT_EQ(desk->selected(), 3);
    QVariantMap detail = desk->detail();
    EXPECT_TRUE(detail.value(QStringLiteral("raised")).toString().endsWith(QStringLiteral(", ledger line 6")));
    EXPECT_EQ(detail.value(QStringLiteral("looksAgain")).toMap().value(QStringLiteral("line")), 3);
    EXPECT_EQ(detail.value(QStringLiteral("looksAgain")).toMap().value(QStringLiteral("text")).toString().toStdString(),
              "after 2.1: first");
    desk->goTo(7);
    EXPECT_TRUE(desk->detail().value(QStringLiteral("looksAgain")).toMap().isEmpty());
    // A hidden finding switches the filter to all.
    desk->goTo(3);
    EXPECT_EQ(desk->filter(), CrewLedgerDesk::Filter::all);
    detail = desk->detail();
    const QVariantList later = detail.value(QStringLiteral("lookedAgain")).toList();
    ASSERT_EQ(later.size(), 2);
    EXPECT_EQ(later.at(0).toMap().value(QStringLiteral("link")), QStringLiteral("Line 5"));
    EXPECT_EQ(later.at(1).toMap().value(QStringLiteral("link")), QStringLiteral("Line 6"));
    EXPECT_EQ(detail.value(QStringLiteral("status")), QStringLiteral("Fixed. Wren found it gone from the code."));
}

TEST_F(CrewLedgerDeskModelTest, ToFixWithoutAFolderOffersTheChooserAndAFakePortalAnswers) {
    // Has to come before the portal below, so that the request and its answer stay on a bus of the
    // test's own and no real chooser opens.
    ASSERT_TRUE(onPrivateSessionBus());
    const QString shop = home.mkdir(QStringLiteral("code/shop"));
    // No project folders were set, so the desk can't place shop, and the recheck hook is there for
    // the second half of the test.
    CrewLedgerDeskModel *desk = open(line("kept", "one"), false, true);
    QVariantMap detail = desk->detail();
    EXPECT_EQ(detail.value(QStringLiteral("folder")), QString());
    EXPECT_EQ(detail.value(QStringLiteral("unknownFolder")),
              QStringLiteral("Tarnwick doesn’t know where shop is on this computer."));

    const auto portal = fileChooserPortal(0, {QStringLiteral("file://") + shop});
    desk->chooseFolderCurrent();
    EXPECT_TRUE(desk->choosingFolder());
    desk->chooseFolderCurrent(); // ignored while the first is open
    // The answer arrives over D-Bus after the call has returned. The count going to 1 marks the
    // moment when the chosen folder has been taken in.
    ASSERT_TRUE(waitUntil([&] { return desk->placesChanged() == 1; }));
    const QVariantList calls = portal->methodCalls(fileChooserPortalPath);
    ASSERT_EQ(calls.size(), 1);
    // The portal's OpenFile call takes the parent window, the title and the options in that order,
    // so index 1 is the title.
    const QVariantList arguments = calls.at(0).toList().value(2).toList();
    EXPECT_EQ(arguments.value(1), QStringLiteral("Where is shop on this computer?"));

    const QJsonObject places =
        QJsonDocument::fromJson(home.read(QStringLiteral("support/project-places.json"))).object();
    EXPECT_EQ(places.value(QStringLiteral("shop")).toString(), shop);
    detail = desk->detail();
    EXPECT_EQ(detail.value(QStringLiteral("folder")), shop);
    EXPECT_TRUE(detail.value(QStringLiteral("canAsk")).toBool());
    EXPECT_EQ(detail.value(QStringLiteral("askTitle")), QStringLiteral("Ask Wren to check"));
    desk->askRecheckCurrent();
    EXPECT_EQ(rechecks, QStringList{shop});
    detail = desk->detail();
    EXPECT_EQ(detail.value(QStringLiteral("askTitle")), QStringLiteral("Asked"));
    EXPECT_TRUE(detail.value(QStringLiteral("asked")).toBool());
    EXPECT_EQ(detail.value(QStringLiteral("askedNote")),
              QStringLiteral("Wren is looking now. You’ll hear when it’s done."));
    // Asking again about a finding that has been asked about doesn't reach the hook, so the record
    // still holds one folder.
    desk->askRecheckCurrent();
    EXPECT_EQ(rechecks.size(), 1);
}

// The folder is found here without the chooser, as its last part is the finding's project. That
// leaves the absent hook as the reason why asking is off.
TEST_F(CrewLedgerDeskModelTest, WithoutARecheckNothingCanBeAsked) {
    folders = {home.mkdir(QStringLiteral("code/shop"))};
    CrewLedgerDeskModel *desk = open(line("kept", "one"));
    EXPECT_EQ(desk->detail().value(QStringLiteral("folder")), folders.first());
    EXPECT_FALSE(desk->detail().value(QStringLiteral("canAsk")).toBool());
}

TEST_F(CrewLedgerDeskModelTest, HandsOffToClaudeCodeInTheTerminal) {
    folders = {home.mkdir(QStringLiteral("code/shop"))};
    const QString record = home.file(QStringLiteral("terminal-args"));
    // The record is written beside its place and moved there, so that the test, which waits for it to be there,
    // never reads it while the shell has made it but not yet written it.
    const QByteArray path = record.toUtf8();
    // Stands in for a terminal: it writes its arguments to the record, one on a line. It needs the
    // executable mode to be started at all.
    const QString terminal = home.write(
        QStringLiteral("bin/fake-terminal"),
        "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + path + ".part' && mv '" + path + ".part' '" + path + "'\n", 0755);
    // Set for the length of this test, and before the first hand-off, so that no real terminal is
    // opened.
    const ScopedEnvironment chosen("TERMINAL", terminal.toUtf8());
    CrewLedgerDeskModel *desk = open(line("kept", "one"));

    // No claude yet.
    desk->handOffCurrent();
    ASSERT_TRUE(waitUntil([&] { return !desk->handingOff(); }));
    // A hand-off that fails leaves no trace: no record is stored, and the titles stay as they were
    // before it.
    EXPECT_EQ(desk->problemText(), QStringLiteral("Claude Code wasn’t found on this computer."));
    EXPECT_FALSE(home.exists(QStringLiteral("support/handoffs.json")));
    EXPECT_EQ(desk->detail().value(QStringLiteral("toFixTitle")), QStringLiteral("To fix"));
    EXPECT_EQ(desk->detail().value(QStringLiteral("handOffTitle")), QStringLiteral("Hand off to Claude Code"));

    // Put in place after the failure, so the next hand-off succeeds only if the desk looks for
    // claude again and doesn't hold on to its first answer.
    home.write(QStringLiteral(".local/bin/claude"), "#!/bin/sh\nexit 0\n", 0755);
    desk->handOffCurrent();
    desk->handOffCurrent(); // ignored while the first looks for claude
    ASSERT_TRUE(waitUntil([&] { return !desk->handingOff(); }));
    EXPECT_EQ(desk->problem(), std::nullopt);
    const QVariantMap detail = desk->detail();
    EXPECT_EQ(detail.value(QStringLiteral("toFixTitle")), QStringLiteral("With Claude Code"));
    EXPECT_TRUE(
        detail.value(QStringLiteral("hint")).toString().startsWith(QStringLiteral("Handed to Claude Code just now.")));
    EXPECT_EQ(detail.value(QStringLiteral("handOffTitle")), QStringLiteral("Hand off again"));
    const QJsonObject handoffs = QJsonDocument::fromJson(home.read(QStringLiteral("support/handoffs.json"))).object();
    // Hand-offs are stored under the finding's whole ledger row, not under its number.
    const QString key = desk->findings().at(0).line();
    ASSERT_TRUE(handoffs.value(key).isDouble());
    // The stored value is in seconds since the start of 2001, UTC. It is compared with the real
    // time and not with the fixture's fixed clock; the margin of 600 allows ten minutes for a slow
    // run.
    const double since2001 =
        QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc()).secsTo(QDateTime::currentDateTimeUtc());
    EXPECT_NEAR(handoffs.value(key).toDouble(), since2001, 600);
    // The hand-off counts as done before the started script has necessarily run, so its record is
    // waited for separately.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(record); }));
    EXPECT_TRUE(home.read(QStringLiteral("terminal-args")).contains(".command"));
}

// The clipboard holds one brief, so "Copied" may stand on one finding at a time. Copying the
// second has to turn the first one's title back, which is seen by selecting the first again.
TEST_F(CrewLedgerDeskModelTest, CopyingASecondBriefTurnsTheFirstBack) {
    CrewLedgerDeskModel *desk = open(line("kept", "one") + line("kept", "two"));
    desk->copyBriefCurrent();
    EXPECT_EQ(desk->detail().value(QStringLiteral("copyTitle")), QStringLiteral("Copied"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), CrewHandoff::brief(desk->findings().at(0), QStringLiteral("Wren")));
    desk->select(2);
    desk->copyBriefCurrent();
    desk->select(1);
    EXPECT_EQ(desk->detail().value(QStringLiteral("copyTitle")), QStringLiteral("Copy brief"));
}

TEST_F(CrewLedgerDeskModelTest, TheDeskDrawsOffscreenInBothAppearances) {
    // One finding in each of three states, with a markup star, a marker in brackets and a second
    // project, so that the picture covers more than plain rows.
    CrewLedgerDeskModel *desk =
        open(line("open", "a *first* finding") + line("kept", "(suspected) two", "web") + line("fixed", "three"));
    desk->chooseFilter(QStringLiteral("all"));
    // The palette belongs to the whole application, so it is put back after the loop for the tests
    // that follow.
    const QPalette saved = QGuiApplication::palette();
    for (const bool dark : {false, true}) {
        QGuiApplication::setPalette(QPalette(dark ? QColor(0x20, 0x20, 0x20) : QColor(0xF0, 0xF0, 0xF0)));
        // Made anew on each pass, after the palette is set, so the view is built under the
        // appearance it is drawn in.
        QmlTestEngine qml;
        auto *view = qobject_cast<QQuickItem *>(
            qml.create(QUrl(QStringLiteral("qrc:/Tarnwick/CrewSection/CrewFileView.qml")),
                       {{QStringLiteral("model"), QVariant::fromValue<QObject *>(file.get())}}));
        ASSERT_NE(view, nullptr);
        desk->select(1);
        const QImage image = qml.render(view, {960, 640});
        EXPECT_FALSE(image.isNull());
        // Kept under the build tree, never in the folder the test happens to run from.
        const QString folder = QStringLiteral(TARNWICK_BINARY_DIR "/test-artifacts");
        QDir().mkpath(folder);
        image.save(folder + QStringLiteral("/crew-ledger-desk-%1.png").arg(dark ? "dark" : "light"));
        EXPECT_TRUE(part(view, "crewLedgerDesk")->isVisible());
        EXPECT_NE(part(view, "crewLedgerDetail"), nullptr);
        // A picture can exist and still be blank; asking for more than four colours shows that
        // something was drawn on it.
        EXPECT_GT(distinctColours(image), 4);
        desk->select(2);
        // The panel for the new row replaces the old one, which goes on the next turn.
        EXPECT_TRUE(waitUntil([&] { return part(view, "crewLedgerToFix")->isVisible(); }));
        EXPECT_FALSE(qml.render(view, {960, 640}).isNull());
    }
    QGuiApplication::setPalette(saved);
}

TEST_F(CrewLedgerDeskModelTest, TheKeysWorkOnlyWhileTheReasonFieldIsNotTyping) {
    CrewLedgerDeskModel *desk = open(line("open", "one") + line("open", "two") + line("open", "three"), true);
    QmlTestEngine qml;
    QQuickItem *view = nullptr;
    ASSERT_NO_FATAL_FAILURE(showFocused(qml, view));
    QWindow *window = view->window();

    // Nothing has been selected yet, so the first row is current and Down goes to 2. Of the two Up
    // presses, the second finds the selection at 1 and leaves it there.
    QTest::keyClick(window, Qt::Key_Down);
    EXPECT_EQ(desk->selected(), 2);
    QTest::keyClick(window, Qt::Key_Up);
    QTest::keyClick(window, Qt::Key_Up);
    EXPECT_EQ(desk->selected(), 1);
    // K rules the current finding real; on Open the next one takes its place.
    QTest::keyClick(window, Qt::Key_K);
    settle(desk);
    EXPECT_EQ(ledgerNow(), line("kept", "one") + line("open", "two") + line("open", "three"));
    EXPECT_EQ(desk->selected(), 2);

    // In the reason field K and D are letters; Escape gives the keys back and keeps the text.
    QQuickItem *reason = nullptr;
    // The item is looked up afresh on each try, since the panel is replaced when the selection
    // moves and an item found earlier may be gone.
    ASSERT_TRUE(waitUntil([&] { return (reason = part(view, "crewLedgerReason")) && reason->isVisible(); }));
    reason->forceActiveFocus();
    EXPECT_TRUE(desk->typing());
    EXPECT_EQ(desk->detail().value(QStringLiteral("dismissKey")), QStringLiteral("↩"));
    QTest::keyClick(window, Qt::Key_K);
    QTest::keyClick(window, Qt::Key_D);
    EXPECT_EQ(desk->reason(), QStringLiteral("kd"));
    // Shows that the two letters went into the field and ruled nothing.
    EXPECT_EQ(ledgerNow(), line("kept", "one") + line("open", "two") + line("open", "three"));
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_FALSE(desk->typing());
    EXPECT_EQ(desk->reason(), QStringLiteral("kd"));
    EXPECT_EQ(desk->detail().value(QStringLiteral("dismissKey")), QStringLiteral("D"));
    // Pressed in the same window right after Escape: Down moves from 2 to 3, so the list has the
    // keys again although the text is still in the field.
    QTest::keyClick(window, Qt::Key_Down);
    EXPECT_EQ(desk->selected(), 3);
    QTest::keyClick(window, Qt::Key_D);
    settle(desk);
    EXPECT_EQ(ledgerNow(), line("kept", "one") + line("open", "two") + line("dismissed", "three"));
}

// The reason field goes with its panel when another row is chosen while it is typing: the keys come back.
TEST_F(CrewLedgerDeskModelTest, TheKeysComeBackWhenTheTypingPanelGoes) {
    CrewLedgerDeskModel *desk = open(line("open", "one") + line("open", "two") + line("open", "three"), true);
    QmlTestEngine qml;
    QQuickItem *view = nullptr;
    ASSERT_NO_FATAL_FAILURE(showFocused(qml, view));
    QWindow *window = view->window();

    QQuickItem *reason = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (reason = part(view, "crewLedgerReason")) && reason->isVisible(); }));
    reason->forceActiveFocus();
    ASSERT_TRUE(desk->typing());
    // A click on another row: the panel, and the field with the focus, go.
    const QPointer<QQuickItem> old = reason;
    desk->select(2);
    ASSERT_TRUE(waitUntil([&] { return old.isNull(); }));
    EXPECT_FALSE(desk->typing());
    // The typing flag alone wouldn't show that the focus came back. Down moving from 2 to 3 shows
    // that the keys reach the list.
    QTest::keyClick(window, Qt::Key_Down);
    EXPECT_EQ(desk->selected(), 3);
}

namespace {

// Gives an item's rectangle in scene coordinates, because positions of items with different
// parents can't be compared directly.
QRectF sceneRect(const QQuickItem *item) {
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// The visible item under `root` named `name`, with a size: nullptr when there is none.
QQuickItem *shown(QQuickItem *root, const char *name) {
    // Walks the item tree with its own stack, taking the last child first, and returns the first
    // match. Visibility in Qt Quick includes the parents, so an item inside a hidden panel is
    // passed over.
    QList<QQuickItem *> stack{root};
    while (!stack.isEmpty()) {
        QQuickItem *item = stack.takeLast();
        if (item->objectName() == QLatin1String(name) && item->isVisible()) {
            return item;
        }
        stack << item->childItems();
    }
    return nullptr;
}

} // namespace

// The view is made empty and given its model afterwards, as the section does; the open button takes the size of
// its words and stands clear of "Not a problem", the tab switch's labels sit in their tabs, and the footer's path
// is cut short before "Done".
TEST_F(CrewLedgerDeskModelTest, TheDetailTheTabsAndTheFooterAreLaidOutInTheirPlaces) {
    // Lists dev/tools only, while the finding's source file is written to dev/shop beside it. The
    // open button still has to appear.
    folders = {home.mkdir(QStringLiteral("dev/tools"))};
    home.write(QStringLiteral("dev/shop/src/a-rather-long-name-for-a-source-file.c"), "int x;\n");
    CrewLedgerDeskModel *desk = open(line("open", "one", "shop", "src/a-rather-long-name-for-a-source-file.c:3"), true);
    ASSERT_NE(desk, nullptr);
    QmlTestEngine qml;
    auto *view =
        qobject_cast<QQuickItem *>(qml.create(QUrl(QStringLiteral("qrc:/Tarnwick/CrewSection/CrewFileView.qml"))));
    ASSERT_NE(view, nullptr);
    const QSize size(720, 640);
    // Drawn once without a model, so the bindings have to cope with none and then follow the model
    // set on the next line.
    ASSERT_FALSE(qml.render(view, size).isNull());
    view->setProperty("model", QVariant::fromValue<QObject *>(file.get()));
    desk->select(1);
    ASSERT_FALSE(qml.render(view, size).isNull());

    QQuickItem *dismiss = nullptr;
    QQuickItem *openButton = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        dismiss = shown(view, "crewLedgerDismiss");
        openButton = shown(view, "crewOpenButton");
        return dismiss != nullptr && openButton != nullptr;
    }));
    // Drawn again once both buttons are there, so that the positions read below come from a
    // finished layout.
    ASSERT_FALSE(qml.render(view, size).isNull());
    const QRectF dismissRect = sceneRect(dismiss);
    const QRectF openRect = sceneRect(openButton);
    EXPECT_GT(openRect.width(), 20);
    EXPECT_GT(openRect.height(), 10);
    EXPECT_FALSE(openRect.intersects(dismissRect));
    QQuickItem *openTitle = part(openButton, "crewOpenTitle");
    ASSERT_NE(openTitle, nullptr);
    EXPECT_GT(openTitle->width(), 0);
    // The half pixel on each side allows for rounding in the text's size.
    EXPECT_TRUE(openRect.adjusted(-0.5, -0.5, 0.5, 0.5).contains(sceneRect(openTitle)));

    // Tasks and Profile; each label centred in its tab, the selected tab's fill over the whole tab.
    QList<QQuickItem *> tabs;
    // Both tabs share one object name, so a search that stops at the first match won't do; this
    // one goes through the whole tree and gathers them.
    QList<QQuickItem *> stack{view};
    while (!stack.isEmpty()) {
        QQuickItem *item = stack.takeFirst();
        if (item->objectName() == QLatin1String("crewFileTab")) {
            tabs << item;
        }
        stack << item->childItems();
    }
    ASSERT_EQ(tabs.size(), 2);
    for (QQuickItem *tab : tabs) {
        QQuickItem *label = part(tab, "crewFileTabLabel");
        ASSERT_NE(label, nullptr);
        const QRectF tabRect = sceneRect(tab);
        const QRectF labelRect = sceneRect(label);
        EXPECT_GT(labelRect.width(), 0);
        EXPECT_LT(labelRect.width(), tabRect.width());
        // Centred: 12 on either side.
        EXPECT_NEAR(labelRect.left() - tabRect.left(), 12, 1);
        EXPECT_NEAR(tabRect.right() - labelRect.right(), 12, 1);
        QQuickItem *fill = part(tab, "crewFileTabFill");
        ASSERT_NE(fill, nullptr);
        // The tab that isn't selected may hide its fill, so the size is checked where the fill can
        // be seen.
        if (fill->isVisible()) {
            EXPECT_EQ(sceneRect(fill), tabRect);
        }
    }

    // The path ends before "Done" and is cut in the middle, its file name whole.
    auto *path = shown(view, "crewFilePath");
    QQuickItem *done = shown(view, "crewFileDone");
    ASSERT_NE(path, nullptr);
    ASSERT_NE(done, nullptr);
    const QString full = file->filePath();
    ASSERT_FALSE(full.isEmpty());
    EXPECT_EQ(path->property("fullText").toString(), full);
    const QString drawn = path->property("text").toString();
    EXPECT_GT(path->width(), 0);
    // Compares the width of the drawn text with the item's own width: text that spills over would
    // pass a check of the rectangles alone.
    EXPECT_LE(path->property("contentWidth").toReal(), path->width());
    EXPECT_LE(sceneRect(path).right(), sceneRect(done).left());
    EXPECT_FALSE(sceneRect(path).intersects(sceneRect(done)));
    EXPECT_FALSE(sceneRect(path).intersects(sceneRect(shown(view, "crewFileReveal"))));
    // Whether the path fits at this width depends on how long the home folder's path is, so the
    // ellipsis and the whole file name are required only when the text was cut.
    if (drawn != full) {
        EXPECT_TRUE(drawn.contains(QChar(0x2026))) << drawn.toStdString();
        EXPECT_TRUE(drawn.endsWith(QStringLiteral("ledger.md"))) << drawn.toStdString();
    }
    // On a narrow window the path must be cut.
    ASSERT_FALSE(qml.render(view, {420, 640}).isNull());
    EXPECT_NE(path->property("text").toString(), full);
    EXPECT_LE(path->property("contentWidth").toReal(), path->width());
    EXPECT_LE(sceneRect(path).right(), sceneRect(done).left());
}

// The profile's numbered cards stand two to a row across the text column, not in one half-width column.
TEST_F(CrewLedgerDeskModelTest, TheProfilesCardsStandTwoToARow) {
    TeamMember member = wren(false);
    // Replaces the short charter that wren() has just written at the same path. The three list
    // items are what become cards; the lead and the ledger rules around them don't.
    member.charterURL = home.write(QStringLiteral(".claude/agents/wren.md"),
                                   "---\ntools: Read, Grep\n---\nLead.\n\n- One: a\n- Two: b\n- Three: c\n\n"
                                   "Ledger rules: keep it.\n");
    // Made directly, without open(): a charter is read here with no monitor and no hooks, so
    // neither the gate nor the ledger plays a part.
    CrewFileViewModel model(nullptr, QStringLiteral("wren"),
                            CrewSection::File{member, QStringLiteral("Wren"), std::nullopt, {}}, CrewFileKind::charter,
                            {}, support(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return !model.reading(); }));
    // Declared after the model, so the engine goes first when the test ends and its view doesn't
    // outlive what it shows.
    QmlTestEngine qml;
    auto *view =
        qobject_cast<QQuickItem *>(qml.create(QUrl(QStringLiteral("qrc:/Tarnwick/CrewSection/CrewFileView.qml"))));
    ASSERT_NE(view, nullptr);
    const QSize size(900, 700);
    ASSERT_FALSE(qml.render(view, size).isNull());
    view->setProperty("model", QVariant::fromValue<QObject *>(&model));
    ASSERT_FALSE(qml.render(view, size).isNull());
    QList<QQuickItem *> cards;
    QList<QQuickItem *> stack{view};
    while (!stack.isEmpty()) {
        QQuickItem *item = stack.takeFirst();
        if (item->objectName() == QLatin1String("crewCharterCard") && item->isVisible()) {
            cards << item;
        }
        stack << item->childItems();
    }
    ASSERT_EQ(cards.size(), 3);
    // The order in the item tree needn't be the order on screen, so the cards are sorted from top
    // to bottom and then from left to right. Cards of one row share the same top, which is what
    // lets the horizontal position decide between them.
    std::sort(cards.begin(), cards.end(), [](QQuickItem *a, QQuickItem *b) {
        const QPointF pa = a->mapToScene({0, 0});
        const QPointF pb = b->mapToScene({0, 0});
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    const QRectF first = sceneRect(cards.at(0));
    const QRectF second = sceneRect(cards.at(1));
    const QRectF third = sceneRect(cards.at(2));
    for (const QRectF &card : {first, second, third}) {
        // Lower bounds that a collapsed card would fail; two cards without a size could otherwise
        // pass the comparisons that follow.
        EXPECT_GT(card.width(), 100);
        EXPECT_GT(card.height(), 10);
    }
    EXPECT_DOUBLE_EQ(first.top(), second.top());
    EXPECT_GT(second.left(), first.right());
    EXPECT_DOUBLE_EQ(first.width(), second.width());
    EXPECT_FALSE(first.intersects(second));
    // The third opens the next row, under the first.
    EXPECT_DOUBLE_EQ(third.left(), first.left());
    // Measured from the taller of the two cards above. If they end at 180 and 200, the third has
    // to start at 200 or lower down, so that it overlaps neither.
    EXPECT_GE(third.top(), std::max(first.bottom(), second.bottom()));
}
