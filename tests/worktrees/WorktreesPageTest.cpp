// The worktrees page: its rules, its removals against test doubles of both monitors, and the page offscreen in
// light and dark in each state (pictures kept under the build tree as test-artifacts/worktrees-<state>-*.png).
#include "../disk/PageStage.h"
#include "FakeWorktreeMonitor.h"

#include "disk/DiskMonitor.h"
#include "disk/DiskView.h"
#include "disk/DiskStyle.h"
#include "platform/Clock.h"
#include "platform/Preferences.h"
#include "service/DebugLog.h"
#include "service/DebugLogFile.h"
#include "worktrees/WorktreesPageModel.h"

#include "worktrees/WorktreeMonitor.h"
#include "worktrees/WorktreeRemover.h"

#include "RunTask.h"
#include "TempHome.h"
#include "WorktreeRepos.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQuickItem>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

// QML plugins that are linked statically have to be named like this in the program; otherwise the
// engine does not find their modules when the page imports them.
Q_IMPORT_QML_PLUGIN(Tarnwick_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_DiskPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_WorktreesPlugin)

using namespace tarnwick;
using namespace tarnwick::test;
using State = Worktree::State;
using Model = WorktreesPageModel;

namespace {

// A fixed moment that ages are counted from. The offscreen test hands it to the model as well, so
// the ages in the pictures do not change from run to run.
const QDateTime now = QDateTime(QDate(2026, 5, 20), QTime(12, 0));

Worktree tree(const QString &path, State state, std::optional<qint64> bytes = std::nullopt,
              std::optional<QString> branch = std::nullopt, std::optional<QDateTime> lastUsed = std::nullopt) {
    Worktree made;
    made.path = path;
    // Drops the last two folders: "/r/.w/x" gives "/r".
    made.repository = path.section(QLatin1Char('/'), 0, -3);
    made.state = std::move(state);
    made.bytes = bytes;
    made.branch = std::move(branch);
    made.lastUsed = lastUsed;
    return made;
}

// Reduces trees to their folder names, so an expected order can be written as a short list.
QStringList names(const std::vector<Worktree> &trees) {
    QStringList found;
    for (const Worktree &one : trees)
        found << Model::folderName(one.path);
    return found;
}

WorktreeSnapshot::Repository repository(const QString &root, std::vector<Worktree> trees) {
    WorktreeSnapshot::Repository made;
    made.root = root;
    made.trees = std::move(trees);
    return made;
}

// Sets up a disk monitor over a fake worktree monitor. The system paths it is given point into the
// temporary home, so the state of the machine running the tests does not leak in.
struct Doubles {
    Doubles() {
        temp.mkdir("scratch");
        temp.mkdir("proc");
        DiskMonitor::Options options;
        options.home = temp.path();
        options.log = &log;
        // An empty folder stands in for the process table, so no real process is seen.
        options.system.procRoot = temp.file("proc");
        options.system.mountRoots = {};
        // This path is never created, so the tracker is absent on any machine.
        options.speed.tracker = temp.file("no-tracker3");
        options.speed.procRoot = temp.file("proc");
        options.speed.cpuIntervalMs = 0;
        DiskScanner::Places places;
        places.scratch = temp.file("scratch");
        // Built in the body because its options need the folders made above. It keeps pointers to
        // `worktrees` and, through the options, to `log`.
        disk = std::make_unique<DiskMonitor>(&worktrees, temp.file(".claude"), places, options);
    }
    // Order matters here: the preferences take their path from `temp`, and the fake monitor takes
    // the preferences. `disk` is declared last so that it is destroyed first, while what it points
    // to still exists.
    TempHome temp;
    platform::Preferences preferences{temp.file("config/preferences.json")};
    DebugLog log{std::unique_ptr<DebugLogFile>()};
    FakeWorktreeMonitor worktrees{preferences};
    std::unique_ptr<DiskMonitor> disk;
};

} // namespace

// State comes first: in use, unsaved, unmerged, unchecked, orphaned, then merged. In this list
// size orders just the merged trees, largest first, with an unmeasured one last. The tie at 5
// bytes goes by name with numbers read as numbers, so wt9 stands before wt10, which plain text
// order would reverse.
TEST(WorktreesPageRules, SortTrees) {
    const std::vector<Worktree> sorted =
        Model::sortTrees({tree("/r/.w/m-big", State::merged(), 900), tree("/r/.w/wt10", State::merged(), 5),
                          tree("/r/.w/unsized", State::merged()), tree("/r/.w/wt9", State::merged(), 5),
                          tree("/r/.w/dirty", State::unsaved({"a"}), 1), tree("/r/.w/busy", State::inUse(), 0),
                          tree("/r/.w/lost", State::orphaned(), 50), tree("/r/.w/skip", State::unchecked("No git")),
                          tree("/r/.w/open", State::unmerged(), 70)});
    EXPECT_EQ(names(sorted), QStringList({"busy", "dirty", "open", "skip", "lost", "m-big", "wt9", "wt10", "unsized"}));
}

TEST(WorktreesPageRules, SummaryMoreLabelAndPill) {
    std::vector<Worktree> three{tree("/r/.w/a", State::merged(), 1'000'000'000),
                                tree("/r/.w/b", State::merged(), 200'000'000), tree("/r/.w/c", State::unmerged())};
    // One tree without a size is enough to leave the total out, because a partial sum would pass
    // for the whole.
    EXPECT_EQ(Model::summary(three), QStringLiteral("3 worktrees"));
    EXPECT_EQ(Model::summary({three[0]}), QStringLiteral("1 · 1 GB"));
    // Zero is a measured size, so the total appears: 1,000,000,000 + 200,000,000 bytes is 1.2 GB
    // in decimal units.
    three[2].bytes = 0;
    EXPECT_EQ(Model::summary(three), QStringLiteral("3 · 1.2 GB"));

    std::vector<Worktree> eight;
    for (int i = 0; i < 8; ++i)
        eight.push_back(tree(QStringLiteral("/r/.w/t%1").arg(i), i < 6 ? State::unmerged() : State::merged()));
    // The label speaks for the rows after the sixth, which here are the two merged trees t6 and
    // t7.
    EXPECT_EQ(Model::moreLabel(eight), QStringLiteral("2 more, all merged"));
    eight[7].state = State::inUse();
    // Sorting moves t7, now in use, to the front. The rows after the sixth are then t5, unmerged,
    // and t6, merged, so "all merged" no longer holds.
    EXPECT_EQ(Model::moreLabel(Model::sortTrees(eight)), QStringLiteral("2 more"));

    const std::vector<Worktree> merged{tree("/r/.w/a", State::merged(), 1'000'000),
                                       tree("/r/.w/b", State::merged(), 500'000)};
    EXPECT_EQ(Model::pillTitle(merged, false), QStringLiteral("Remove merged · 1.5 MB"));
    // As in the summary, one unmeasured tree takes the size off the title.
    EXPECT_EQ(Model::pillTitle({merged[0], tree("/r/.w/c", State::merged())}, false), QStringLiteral("Remove merged"));
    EXPECT_EQ(Model::pillTitle(merged, true), QStringLiteral("Removing"));
    // With nothing merged the title is empty.
    EXPECT_EQ(Model::pillTitle({}, false), QString());

    const DiskQuestion all = Model::removeAllQuestion(merged, {});
    EXPECT_EQ(all.title, QStringLiteral("Remove 2 merged worktrees?"));
    EXPECT_EQ(all.message,
              QStringLiteral("Frees 1.5 MB. Every branch stays, and nothing with unsaved work is touched."));
    EXPECT_EQ(all.confirm, QStringLiteral("Remove"));
    // With no known size the sentence about freed space is left out, and the promise about
    // branches stays.
    EXPECT_EQ(Model::removeAllQuestion({tree("/r/.w/c", State::merged())}, {}).message,
              QStringLiteral("Every branch stays, and nothing with unsaved work is touched."));
    EXPECT_EQ(Model::removeAllQuestion({merged[0]}, {}).title, QStringLiteral("Remove 1 merged worktree?"));
}

TEST(WorktreesPageRules, Notes) {
    EXPECT_EQ(Model::blockedNote({"Documents"}),
              QStringLiteral("The system is not letting Tarnwick look in Documents."));
    EXPECT_EQ(Model::blockedNote({}), QString());
    EXPECT_EQ(Model::uncheckedNote({"Desktop"}), QStringLiteral("Desktop has not been checked."));
    // The verb follows the number of places: one "has", two "have".
    EXPECT_EQ(Model::uncheckedNote({"Desktop", "Documents"}),
              QStringLiteral("Desktop and Documents have not been checked."));
}

// One row for each verdict, with what the page shows for it: chip, colour, tick, note, the action
// it offers and the help texts. An empty action means the row offers none, as for a worktree in
// use.
TEST(WorktreesPageRules, TheStateTable) {
    const struct {
        State state;
        const char *label;
        int tone;
        bool tick;
        const char *note; // null: branch and age
        const char *action;
        const char *help;
        const char *explanation;
    } rows[] = {
        {State::merged(), "Merged", DiskStyle::Good, true, nullptr, "remove", "",
         "Everything on its branch is already in the main branch."},
        {State::unmerged(), "Not merged", DiskStyle::Plain, false, nullptr, "remove", "",
         "Its commits are not in the main branch as last fetched, or main has since changed the same lines. They "
         "stay on the branch."},
        {State::holdsIgnored(), "Holds files git ignores", DiskStyle::Plain, false, nullptr, "remove", "",
         "Its commits are in the main branch, but it holds files git ignores, which are in no commit. Removing it "
         "would delete them, so it is removed only when you ask."},
        {State::inUse(), "In use", DiskStyle::Busy, false, nullptr, "", "",
         "A session wrote here in the last hour, or git holds a lock on it."},
        {State::orphaned(), "Unknown to git", DiskStyle::Plain, false,
         "Not a worktree git knows, so not checked for unsaved work", "trash", "Move the folder to the Trash",
         "A folder git does not list as a worktree of this repository."},
        {State::partlyRemoved(), "Partly removed", DiskStyle::Plain, false, "Git stopped part-way through removing it",
         "finish", "Let git finish removing it",
         "Git began removing this worktree and stopped before it finished. Git can finish it."},
        {State::unchecked("On an external disk"), "Not checked", DiskStyle::Plain, false, "On an external disk", "show",
         "Show the folder in the file manager", "Git was not run in this checkout."},
        {State::unsaved({"notes.md"}), "1 unsaved file", DiskStyle::Warn, false, "notes.md", "show",
         "Show the folder in the file manager",
         "Files that are in no commit. Removing the worktree would lose them, so it is left alone."},
        {State::unsaved({"a", "b", "c", "d", "e"}), "5 unsaved files", DiskStyle::Warn, false, "a, b, c and 2 more",
         "show", "Show the folder in the file manager",
         "Files that are in no commit. Removing the worktree would lose them, so it is left alone."},
    };
    for (const auto &expected : rows) {
        SCOPED_TRACE(expected.label);
        // The same branch and age go into each row, so a note that differs from them comes from
        // the state alone. 5,400 s is an hour and a half and is shown rounded down, as "1h ago".
        const Worktree one = tree("/r/.w/x", expected.state, 10, QStringLiteral("fix-1"), now.addSecs(-5400));
        const QVariantMap row = Model::row(one, {}, now);
        EXPECT_EQ(row.value("chip").toString(), QString::fromUtf8(expected.label));
        EXPECT_EQ(row.value("chipTone").toInt(), expected.tone);
        EXPECT_EQ(row.value("tick").toBool(), expected.tick);
        // A state with a note of its own replaces branch and age. For unsaved files that note
        // names the first three and counts the rest: five files give "a, b, c and 2 more".
        EXPECT_EQ(row.value("note").toString(),
                  expected.note ? QString::fromUtf8(expected.note) : QStringLiteral("fix-1 · 1h ago"));
        EXPECT_EQ(row.value("action").toString(), QString::fromUtf8(expected.action));
        EXPECT_EQ(row.value("actionHelp").toString(), QString::fromUtf8(expected.help));
        EXPECT_EQ(row.value("chipHelp").toString(), QString::fromUtf8(expected.explanation));
    }
    // With neither branch nor last use the line is empty, and with one of the two it carries no
    // separator.
    EXPECT_EQ(Model::noteLine(tree("/r/.w/x", State::merged()), now), QString());
    EXPECT_EQ(Model::noteLine(tree("/r/.w/x", State::merged(), 1, std::nullopt, now.addSecs(-5400)), now),
              QStringLiteral("1h ago"));
    // The second argument lists the paths being removed; a row whose path is among them is marked
    // as removing.
    EXPECT_TRUE(
        Model::row(tree("/r/.w/x", State::merged()), {QStringLiteral("/r/.w/x")}, now).value("removing").toBool());
}

TEST(WorktreesPageRules, WorkInsideWorkIsTheRowsNote) {
    // The note and the chip have separate sources: `heldWork` supplies the note, while the chip
    // counts the changes. So three changes can stand beside a note that speaks of two files.
    const struct {
        QStringList changes;
        const char *held;
        const char *chip;
    } rows[] = {
        {{".claude/worktrees/inner/README"}, "It holds the worktree inner, which has 1 unsaved file", "1 unsaved file"},
        {{"README", "vendor/a", "vendor/b"},
         "It holds the repository vendor, which has 2 unsaved files",
         "3 unsaved files"},
        {{}, "It holds the repository vendor, which has 2 commits no remote holds", "Unsaved work"},
        {{}, "It holds the worktree inner, which git could not check", "Unsaved work"},
    };
    for (const auto &expected : rows) {
        SCOPED_TRACE(expected.held);
        Worktree one = tree("/r/.w/x", State::unsaved(expected.changes), 10, QStringLiteral("fix-1"));
        // Takes precedence over both the file names and the branch in the note. When the list of
        // changes is empty there is nothing to count, and the chip falls back to "Unsaved work".
        one.heldWork = QString::fromUtf8(expected.held);
        const QVariantMap row = Model::row(one, {}, now);
        EXPECT_EQ(row.value("note").toString(), QString::fromUtf8(expected.held));
        EXPECT_EQ(row.value("chip").toString(), QString::fromUtf8(expected.chip));
        EXPECT_EQ(row.value("chipTone").toInt(), DiskStyle::Warn);
        EXPECT_FALSE(row.value("tick").toBool());
        EXPECT_EQ(row.value("action").toString(), "show");
    }
}

TEST(WorktreesPageRules, RowQuestions) {
    const Worktree merged = tree("/r/.w/feature-x", State::merged(), 2'000'000);
    const DiskQuestion remove = Model::removeQuestion(merged, {});
    EXPECT_EQ(remove.title, QStringLiteral("Remove worktree \u201Cfeature-x\u201D?"));
    EXPECT_EQ(remove.message, QStringLiteral("Frees 2 MB. Its branch stays."));
    EXPECT_EQ(Model::removeQuestion(tree("/r/.w/feature-x", State::merged()), {}).message,
              QStringLiteral("Its branch stays."));
    // Unmerged commits live only on their branch as far as the page knows, so the question names
    // that branch when there is one.
    EXPECT_EQ(
        Model::removeQuestion(tree("/r/.w/f", State::unmerged(), std::nullopt, QStringLiteral("fix-1")), {}).message,
        QStringLiteral("Its commits stay on fix-1."));
    EXPECT_EQ(Model::removeQuestion(tree("/r/.w/f", State::unmerged()), {}).message,
              QStringLiteral("Its commits stay in the repository."));

    // What git ignores goes with the worktree, and the question says so by name.
    const std::vector<std::pair<QStringList, const char *>> ignoredCases = {
        {{".env"}, "Frees 25 KB. Its commits stay on fix-1. It also deletes what git ignores in it: .env."},
        {{".env", "notes.md", "vendor"},
         "Frees 25 KB. Its commits stay on fix-1. It also deletes what git ignores in it: .env, notes.md, vendor."},
        {{".env", "notes.md", "vendor", "scratch", ".cache"},
         "Frees 25 KB. Its commits stay on fix-1. It also deletes what git ignores in it: .env, notes.md, vendor "
         "and 2 more."},
    };
    // Up to three ignored names are listed in full; beyond that the rest are counted, so five
    // names give three and "and 2 more". 25,000 bytes is shown as 25 KB.
    for (const auto &[ignored, message] : ignoredCases) {
        Worktree holding = tree("/r/.w/f", State::unmerged(), 25'000, QStringLiteral("fix-1"));
        holding.ignored = ignored;
        EXPECT_EQ(Model::removeQuestion(holding, {}).message, QString::fromUtf8(message));
    }

    // Merged but holding ignored files: its commits are safe, what git ignores is not.
    Worktree held = tree("/r/.w/f", State::holdsIgnored(), 25'000, QStringLiteral("fix-1"));
    held.ignored = QStringList{"venv"};
    // The wording about the branch is the one for a merged tree, because its commits are already
    // in main; the ignored files are added after it.
    EXPECT_EQ(Model::removeQuestion(held, {}).message,
              QStringLiteral("Frees 25 KB. Its branch stays. It also deletes what git ignores in it: venv."));

    const DiskQuestion trash = Model::trashQuestion(tree("/r/.w/lost", State::orphaned(), 3'000'000), {});
    EXPECT_EQ(trash.title, QStringLiteral("Move \u201Clost\u201D to the Trash?"));
    EXPECT_EQ(trash.confirm, QStringLiteral("Move to Trash"));
    // Unlike the other questions this one does not say "Frees": the space comes back when the
    // Trash is emptied. Without a size the second sentence goes altogether.
    EXPECT_EQ(trash.message, QStringLiteral("Git has no record of this folder, so it was not checked for unsaved work. "
                                            "It takes 3 MB, which comes back when you empty the Trash."));
    EXPECT_EQ(Model::trashQuestion(tree("/r/.w/lost", State::orphaned()), {}).message,
              QStringLiteral("Git has no record of this folder, so it was not checked for unsaved work."));

    // One git stopped removing is finished by git, never put in the Trash.
    const DiskQuestion finish = Model::finishQuestion(tree("/r/.w/half", State::partlyRemoved(), 3'000'000), {});
    EXPECT_EQ(finish.title, QStringLiteral("Let git finish removing \u201Chalf\u201D?"));
    EXPECT_EQ(finish.confirm, QStringLiteral("Finish"));
    EXPECT_EQ(finish.message, QStringLiteral("Frees 3 MB. Git began removing it and stopped before it finished. Git "
                                             "puts back its link, checks that only what it already deleted is missing, "
                                             "and removes the rest."));
}

// A card with seven trees shows them all, while one with eight shows six and a button for the
// other two. The button therefore never stands in for a single row.
TEST(WorktreesPageRules, CardsShowSevenOrSixAndTheMoreButtonStaysUsed) {
    Model model;
    std::vector<Worktree> seven;
    for (int i = 0; i < 7; ++i)
        seven.push_back(tree(QStringLiteral("/a/.w/t%1").arg(i), State::merged(), 1));
    // A copy, so renaming its paths below leaves the first card's trees alone. The eighth path
    // already starts with /b/ and is not changed by the replacement.
    std::vector<Worktree> eight = seven;
    eight.push_back(tree("/b/.w/t7", State::merged(), 1));
    for (Worktree &one : eight)
        one.path.replace(QStringLiteral("/a/"), QStringLiteral("/b/"));
    WorktreeSnapshot snapshot;
    snapshot.repositories = {repository("/a", seven), repository("/b", eight)};
    // The fields are, in order: the snapshot, whether a check is running, the paths being removed,
    // and whether anything is being cleared.
    model.setSnapshot({snapshot, false, {}, false});
    // These maps are copies of the cards as they are now, so the steps below fetch `cards()` again
    // after each call.
    QVariantMap a = model.cards().at(0).toMap();
    QVariantMap b = model.cards().at(1).toMap();
    EXPECT_EQ(a.value("rowCount").toInt(), 7);
    EXPECT_FALSE(a.value("truncated").toBool());
    EXPECT_EQ(b.value("rowCount").toInt(), 6);
    EXPECT_TRUE(b.value("truncated").toBool());
    EXPECT_EQ(b.value("moreLabel").toString(), QStringLiteral("2 more, all merged"));

    model.showAll(QStringLiteral("/b"));
    EXPECT_EQ(model.cards().at(1).toMap().value("rowCount").toInt(), 8);
    // Folding the card hides its rows but does not forget `showAll`: the second toggle brings back
    // all eight, not six.
    model.toggle(QStringLiteral("/b"));
    EXPECT_EQ(model.cards().at(1).toMap().value("rowCount").toInt(), 0);
    EXPECT_FALSE(model.cards().at(1).toMap().value("expanded").toBool());
    model.toggle(QStringLiteral("/b"));
    EXPECT_EQ(model.cards().at(1).toMap().value("rowCount").toInt(), 8);
    EXPECT_FALSE(model.cards().at(1).toMap().value("truncated").toBool());
}

TEST(WorktreesPageRules, StatesOneAtATime) {
    Model model;
    // Before the first snapshot the page is loading. That differs from a snapshot without
    // worktrees, which is the empty state.
    EXPECT_EQ(model.state(), QStringLiteral("loading"));
    EXPECT_TRUE(model.pillTitle().isEmpty());
    WorktreeSnapshot snapshot;
    model.setSnapshot({snapshot, false, {}, false});
    EXPECT_EQ(model.state(), QStringLiteral("empty"));
    snapshot.unchecked = {"Desktop"};
    model.setSnapshot({snapshot, false, {}, false});
    // With nothing to list and a place still unchecked, the page asks to check it instead of
    // claiming there are no worktrees.
    EXPECT_EQ(model.state(), QStringLiteral("prompt"));
    EXPECT_EQ(model.promptTitle(), QStringLiteral("Check Desktop?"));
    EXPECT_EQ(model.promptPill(), QStringLiteral("Check Desktop"));
    EXPECT_TRUE(model.uncheckedNote().isEmpty()) << "the prompt, not the note";
    // A running check changes the pill's title to "Checking".
    model.setSnapshot({snapshot, true, {}, false});
    EXPECT_EQ(model.promptPill(), QStringLiteral("Checking"));
    snapshot.unchecked = {};
    snapshot.blocked = {"Documents"};
    model.setSnapshot({snapshot, false, {}, false});
    EXPECT_EQ(model.state(), QStringLiteral("list")) << "an empty list under the note, no empty state";
    EXPECT_EQ(model.blockedNote(), QStringLiteral("The system is not letting Tarnwick look in Documents."));
}

TEST(WorktreesPageRemoval, AConfirmedQuestionRemovesOneThenAnnouncesTheOutcome) {
    Doubles doubles;
    WorktreeSnapshot snapshot;
    const Worktree merged = tree("/r/.w/done", State::merged(), 2'000'000);
    snapshot.repositories = {repository("/r", {merged, tree("/r/.w/other", State::merged(), 1)})};
    // The model takes its list from the monitors, and `removeTree` looks the path up in that list,
    // so the snapshot has to be there before the question is asked.
    doubles.worktrees.publish(snapshot);
    Model model;
    model.setDiskObject(doubles.disk.get());
    std::vector<DiskQuestion> asked;
    // Takes the place of the dialog. The question is kept, and running its `run` later plays the
    // part of the user confirming.
    model.setAsk([&asked](const DiskQuestion &question) { asked.push_back(question); });
    model.removeTree(merged.path);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(doubles.worktrees.removals.empty()) << "asking removes nothing";
    // Two pairs of bytes and count: first what was removed, then what went to the Trash. This is
    // one worktree removed, with 2 MB freed.
    doubles.worktrees.outcome = {2'000'000, 1, 0, 0};
    runTask((*asked[0].run)());
    ASSERT_EQ(doubles.worktrees.removals.size(), 1u);
    ASSERT_EQ(doubles.worktrees.removals[0].size(), 1u);
    // The whole record is compared, so the monitor must be handed the tree as it was listed, not
    // one rebuilt from its path.
    EXPECT_EQ(doubles.worktrees.removals[0][0], merged);
    ASSERT_TRUE(doubles.disk->notice());
    EXPECT_EQ(doubles.disk->notice()->text, QStringLiteral("Freed 2 MB"));

    // Trashed only: the notice counts them and carries their bytes, in the outcome's order.
    doubles.worktrees.outcome = {0, 0, 3'000'000, 2};
    model.removeMerged();
    ASSERT_EQ(asked.size(), 2u);
    runTask((*asked[1].run)());
    // Both merged trees go in one batch. The first is still listed because the fake reports an
    // outcome without changing its snapshot.
    EXPECT_EQ(doubles.worktrees.removals.back().size(), 2u);
    ASSERT_TRUE(doubles.disk->notice());
    EXPECT_EQ(doubles.disk->notice()->text, QStringLiteral("Moved 2 to the Trash"));
    EXPECT_EQ(doubles.disk->notice()->trashedBytes, 3'000'000);
}

TEST(WorktreesPageRemoval, ShowRevealsOnlyAListedWorktree) {
    Model model;
    WorktreeSnapshot snapshot;
    snapshot.repositories = {repository("/r", {tree("/r/.w/dirty", State::unsaved({"a"}))})};
    // The last flag says that something is being cleared, the condition under which Show has to
    // keep working.
    model.setSnapshot({snapshot, false, {}, true});
    QStringList revealed;
    // Replaces the real action, so no file manager opens during the test.
    model.revealPath = [&revealed](const QString &path) { revealed << path; };
    // Not in the snapshot, so it must be dropped: a path passed in from the page is acted on only
    // if it is a listed worktree.
    model.show(QStringLiteral("/etc"));
    model.show(QStringLiteral("/r/.w/dirty"));
    EXPECT_EQ(revealed, QStringList({"/r/.w/dirty"})) << "Show works while the disk monitor clears";
}

namespace {

// The row of the worktree folder `name`.
QQuickItem *rowNamed(QQuickItem *page, const QString &name) {
    for (QQuickItem *row : visibleItemsNamed(page, "worktreeRow")) {
        if (row->property("row").toMap().value("name").toString() == name)
            return row;
    }
    // Null when no visible row has that name. Rows folded away or beyond a card's limit count as
    // missing too.
    return nullptr;
}

void setModified(const QString &path, const QDateTime &date) {
    const qint64 ms = date.toMSecsSinceEpoch();
    // Access and modification time get the same value, with the milliseconds turned into
    // nanoseconds: a remainder of 250 becomes 250,000,000. Going by path lets this date folders as
    // well as files, which the fixture needs for the worktree itself.
    const timespec times[2] = {{ms / 1000, (ms % 1000) * 1'000'000}, {ms / 1000, (ms % 1000) * 1'000'000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

} // namespace

// A repository with one worktree, "done", merged and unused for three days, on the monitors the app has.
struct WorktreesPageEndToEnd : ::testing::Test {
    // The members, monitors included, are already built when this body runs. It only prepares
    // files on disk, which is in time because the tests start the first refresh themselves.
    WorktreesPageEndToEnd() {
        // The log names the repository's folder, and that is how the monitor learns of the
        // repository.
        const QString session =
            home.write(".claude/projects/p/s.jsonl", R"({"type":"user","cwd":")" + repo.toUtf8() + "\"}\n");
        // Two hours old: past the hour within which a session counts as still at work.
        setModified(session, clock.now().addSecs(-7200));
        const QDateTime old = clock.now().addDays(-3);
        const QString admin = repo + "/.git/worktrees/done";
        // Git has just written these files, so their real dates would say the worktree was used a
        // moment ago. Its index, its HEAD and its folder are all set back by three days.
        setModified(admin + "/index", old);
        setModified(admin + "/HEAD", old);
        setModified(done, old);
        home.mkdir("scratch");
        home.mkdir("proc");
    }

    // Static, and handed what it needs, because it runs while the members are still being
    // initialised.
    static WorktreeMonitor::Options monitorOptions(TempHome &home, platform::ManualClock &clock, DebugLog &log) {
        WorktreeMonitor::Options options;
        options.home = home.path();
        options.clock = &clock;
        options.log = &log;
        // Reports no folder as blocked, so the result does not depend on the permissions of the
        // machine.
        options.isBlocked = [](const QString &) { return false; };
        return options;
    }

    static DiskMonitor::Options diskOptions(TempHome &home, platform::ManualClock &clock, DebugLog &log) {
        DiskMonitor::Options options;
        options.home = home.path();
        // The same manual clock that the worktree monitor gets, so both agree on the time.
        options.clock = &clock;
        options.log = &log;
        options.system.procRoot = home.file("proc");
        options.system.mountRoots = {};
        options.speed.tracker = home.file("no-tracker3");
        options.speed.procRoot = home.file("proc");
        options.speed.cpuIntervalMs = 0;
        return options;
    }

    static DiskScanner::Places places(TempHome &home) {
        DiskScanner::Places chosen;
        chosen.scratch = home.file("scratch");
        return chosen;
    }

    // Each member uses ones declared above it: the repository needs the home, the worktree needs
    // the repository, and the monitors need all of these. Moving one up would hand it something
    // not yet built. Destruction runs the other way, so `disk` goes before the `worktrees` it
    // points to.
    TempHome home;
    // Starts at the real time, because git and the file system stamp real dates, and then stands
    // still until a test moves it.
    platform::ManualClock clock{QDateTime::currentDateTimeUtc()};
    DebugLog log{std::unique_ptr<DebugLogFile>()};
    platform::Preferences defaults{home.file("config/preferences.json")};
    QString repo = makeRepo(home, "repo");
    QString done = addWorktree(repo, "done");
    WorktreeMonitor worktrees{home.file(".claude"), WorktreeGit::find(), defaults, monitorOptions(home, clock, log)};
    DiskMonitor disk{&worktrees, home.file(".claude"), places(home), diskOptions(home, clock, log)};
};

TEST_F(WorktreesPageEndToEnd, RemovingAMergedWorktreeThroughItsQuestionDeletesItsFolder) {
    // Real git commands run here, hence the long limit of a minute.
    runTask(worktrees.refresh(false, 0), std::chrono::seconds(60));
    ASSERT_TRUE(worktrees.snapshot());
    ASSERT_EQ(worktrees.snapshot()->mergedTrees().size(), 1u);

    Model model;
    model.setDiskObject(&disk);
    std::vector<DiskQuestion> asked;
    model.setAsk([&asked](const DiskQuestion &question) { asked.push_back(question); });
    model.removeTree(done);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, QStringLiteral("Remove worktree \u201Cdone\u201D?"));
    // Runs the whole path: the question's task, the disk monitor, the worktree monitor and git
    // itself.
    runTask((*asked[0].run)(), std::chrono::seconds(60));
    EXPECT_FALSE(QFileInfo::exists(done));
    ASSERT_TRUE(worktrees.snapshot());
    // The monitor's snapshot is up to date once the task ends, with no further refresh from the
    // test, and the model has followed it to the empty state.
    EXPECT_TRUE(worktrees.snapshot()->allTrees().empty());
    EXPECT_EQ(model.state(), QStringLiteral("empty"));
    ASSERT_TRUE(disk.notice());
    // Only the beginning is compared, because the size on disk depends on the file system.
    EXPECT_TRUE(disk.notice()->text.startsWith(QStringLiteral("Freed ")));
}

// A merged worktree whose submodule is checked out can never be removed (git refuses it): it is not offered,
// counted or asked about, and its row says why.
TEST_F(WorktreesPageEndToEnd, AMergedWorktreeNoRemovalCanTakeIsNotOfferedAndSaysWhy) {
    const QString library = makeRepo(home, "library");
    // Git refuses by default to clone submodules from local paths. The setting is passed with
    // `-c`, so it applies to this command alone and changes no configuration file.
    gitOk(repo, {"-c", "protocol.file.allow=always", "submodule", "add", "-q", library, "lib"});
    gitOk(repo, {"commit", "-q", "-m", "library"});
    // Brings the worktree level with main, so it contains the submodule and still counts as
    // merged.
    gitOk(done, {"merge", "-q", "--ff-only", "main"});
    // Checking the submodule out is what makes git refuse the removal; the merge alone leaves its
    // folder empty.
    gitOk(done, {"-c", "protocol.file.allow=always", "submodule", "update", "-q", "--init"});
    runTask(worktrees.refresh(false, 0), std::chrono::seconds(60));
    ASSERT_TRUE(worktrees.snapshot());
    ASSERT_EQ(worktrees.snapshot()->allTrees().size(), 1u);
    // This local variable hides the helper function `tree` for the rest of the test.
    const Worktree tree = worktrees.snapshot()->allTrees().front();
    ASSERT_EQ(tree.state, Worktree::State::merged());
    // The verdict stays "merged", and the obstacle is held in a field of its own. Code that offers
    // removals therefore has to look at both, as `mergedTrees` and the disk totals do here.
    EXPECT_EQ(tree.neverRemovable, WorktreeRemover::submoduleText());
    EXPECT_TRUE(worktrees.snapshot()->mergedTrees().empty());
    EXPECT_EQ(DiskView::totals(worktrees.snapshot(), std::nullopt, std::nullopt).ready, 0);

    Model model;
    model.setDiskObject(&disk);
    std::vector<DiskQuestion> asked;
    model.setAsk([&asked](const DiskQuestion &question) { asked.push_back(question); });
    const QVariantMap row = WorktreesPageModel::row(tree, {}, clock.now());
    EXPECT_EQ(row.value("note").toString(), WorktreeRemover::submoduleText());
    EXPECT_EQ(row.value("action").toString(), QString());
    EXPECT_FALSE(row.value("tick").toBool());
    // Asks the model directly, past the row that offers no action: the model has to refuse by
    // itself and raise no question.
    model.removeTree(done);
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(QFileInfo::exists(done + "/README"));
}

// The parameter chooses the appearance: true is dark, false is light.
class WorktreesPage : public ::testing::TestWithParam<bool> {};

TEST_P(WorktreesPage, InEachState) {
    // Set before the page is loaded, and kept for the whole test so that each picture is taken in
    // the same appearance.
    AppearanceScope appearance(GetParam());
    QmlTestEngine qml;
    const QSize size(660, 720);
    QQuickItem *page = loadPage(qml, "Tarnwick.Worktrees", "WorktreesPage", size);
    ASSERT_NE(page, nullptr);
    auto *model = pageModelOf<Model>(page);
    ASSERT_NE(model, nullptr);
    // Must be in place before a snapshot with dates arrives, or the ages would be counted from the
    // real clock.
    model->now = [] { return now; };
    std::vector<DiskQuestion> asked;
    // Key presses on the page end up here as questions, so the test can read what would have been
    // asked.
    model->setAsk([&asked](const DiskQuestion &question) { asked.push_back(question); });
    auto keep = [&](const char *state) { keepPicture(qml, page, size, QStringLiteral("worktrees"), state, GetParam()); };
    keep("loading");
    // No snapshot has been set yet, so this is the page as it first opens.
    EXPECT_TRUE(part(page, "worktreesLoader")->isVisible());
    EXPECT_FALSE(part(page, "worktreesPill")->isVisible());

    WorktreeSnapshot snapshot;
    model->setSnapshot({snapshot, false, {}, false});
    EXPECT_TRUE(part(page, "worktreesEmpty")->isVisible());
    keep("empty");

    snapshot.unchecked = {"Desktop"};
    model->setSnapshot({snapshot, false, {}, false});
    EXPECT_TRUE(part(page, "worktreesPrompt")->isVisible());
    EXPECT_EQ(part(page, "worktreesPromptPill")->property("title").toString(), QStringLiteral("Check Desktop"));
    keep("prompt");

    snapshot.unchecked = {};
    snapshot.blocked = {"Documents"};
    model->setSnapshot({snapshot, false, {}, false});
    EXPECT_TRUE(part(page, "worktreesBlocked")->isVisible());
    EXPECT_FALSE(part(page, "worktreesEmpty")->isVisible());
    keep("blocked");

    // One tree for each of six states, so the card shows the different actions side by side.
    // `busy` has no size, which is why the summary below says "6 worktrees" without a total, while
    // the pill can still give the 1 MB of the single merged tree.
    std::vector<Worktree> trees{
        tree("/code/app/.claude/worktrees/done", State::merged(), 1'000'000, QStringLiteral("done"), now.addDays(-3)),
        tree("/code/app/.claude/worktrees/open", State::unmerged(), 500'000),
        tree("/code/app/.claude/worktrees/dirty", State::unsaved({"a.txt", "b.txt"}), 80'000),
        tree("/code/app/.claude/worktrees/busy", State::inUse(), std::nullopt, QStringLiteral("busy")),
        tree("/code/app/.claude/worktrees/lost", State::orphaned(), 4'000),
        tree("/code/app/.claude/worktrees/half", State::partlyRemoved(), 2'000)};
    snapshot.blocked = {};
    snapshot.unchecked = {"Desktop", "Documents"};
    snapshot.repositories = {repository("/code/app", trees)};
    // The third field marks `done` as being removed while the last one stays false. That dims this
    // one row and leaves the other rows as they are.
    model->setSnapshot({snapshot, false, {QStringLiteral("/code/app/.claude/worktrees/done")}, false});
    // Draws a frame first, so that the rows for the new list exist before they are looked up.
    qml.render(page->parentItem(), size);
    EXPECT_TRUE(part(page, "worktreesUnchecked")->isVisible());
    EXPECT_EQ(part(page, "worktreesPill")->property("title").toString(), QStringLiteral("Remove merged · 1 MB"));
    EXPECT_EQ(part(page, "worktreesCardSummary")->property("text").toString(), QStringLiteral("6 worktrees"));
    QQuickItem *removing = rowNamed(page, QStringLiteral("done"));
    ASSERT_NE(removing, nullptr);
    EXPECT_DOUBLE_EQ(removing->opacity(), 0.55);
    EXPECT_EQ(visibleItemsNamed(removing, "worktreeRemoving").size(), 1);
    EXPECT_TRUE(visibleItemsNamed(removing, "worktreeLink").isEmpty()) << "the dots take the link's place";
    EXPECT_DOUBLE_EQ(rowNamed(page, QStringLiteral("open"))->opacity(), 1.0);
    keep("list");

    // Keyboard focus belongs to an inner item of the pill, and looking inside this pill avoids
    // hitting a part of the same name elsewhere on the page.
    auto *press = part(part(page, "worktreesPill"), "diskPillPress");
    ASSERT_NE(press, nullptr);
    press->forceActiveFocus();
    // The key goes to the window, which passes it to the item holding the focus, as for a real
    // user.
    QTest::keyClick(page->window(), Qt::Key_Space);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, QStringLiteral("Remove 1 merged worktree?"));

    // One git stopped removing offers git's finish, by the keyboard too.
    QQuickItem *finish = visibleItemsNamed(rowNamed(page, QStringLiteral("half")), "worktreeLink").value(0);
    // `value(0)` gives null for an empty list instead of failing, so a missing link is caught here
    // before it is used.
    ASSERT_NE(finish, nullptr);
    EXPECT_EQ(finish->property("title").toString(), QStringLiteral("Finish"));
    part(finish, "diskLinkPress")->forceActiveFocus();
    QTest::keyClick(page->window(), Qt::Key_Space);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].title, QStringLiteral("Let git finish removing \u201Chalf\u201D?"));

    // Now the last flag is set and no single path is marked: the pill shows the work, and each
    // link is enabled or not according to what it does.
    model->setSnapshot({snapshot, false, {}, true});
    EXPECT_EQ(part(page, "worktreesPill")->property("title").toString(), QStringLiteral("Removing"));
    const auto linkOf = [&](const char *name) {
        // Looks the row up anew on each call, because a new snapshot may replace the row items and
        // a kept pointer could be stale.
        return visibleItemsNamed(rowNamed(page, QString::fromUtf8(name)), "worktreeLink").value(0);
    };
    ASSERT_NE(linkOf("open"), nullptr);
    EXPECT_FALSE(linkOf("open")->isEnabled()) << "Remove waits while anything is cleared";
    EXPECT_FALSE(linkOf("lost")->isEnabled()) << "so does Trash";
    // Showing a folder deletes nothing, so it does not have to wait as Remove and Trash do.
    EXPECT_TRUE(linkOf("dirty")->isEnabled()) << "Show still works";
    EXPECT_EQ(linkOf("dirty")->property("title").toString(), QStringLiteral("Show"));
    keep("clearing");
}

// Runs the page test twice, with false and then true, and names the runs Light and Dark.
INSTANTIATE_TEST_SUITE_P(Appearance, WorktreesPage, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &param) { return param.param ? "Dark" : "Light"; });
