#include "disk/DiskItem.h"
#include "disk/DiskView.h"
#include "disk/DiskAutoClean.h"
#include "platform/Preferences.h"
#include "worktrees/WorktreeSnapshot.h"

#include "RunTask.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QSignalSpy>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

using tarnwick::DiskItem;
using tarnwick::DiskView;
using tarnwick::Worktree;
using tarnwick::WorktreeSnapshot;

namespace {

Worktree tree(const QString &name, Worktree::State state, std::optional<qint64> bytes) {
    Worktree made;
    made.path = QStringLiteral("/repo/.claude/worktrees/") + name;
    made.repository = QStringLiteral("/repo");
    made.state = std::move(state);
    made.bytes = bytes;
    return made;
}

DiskItem leftover(DiskItem::Kind kind, DiskItem::State state, std::optional<qint64> bytes) {
    static int made = 0;
    DiskItem item;
    item.path = QStringLiteral("/tmp/left-") + QString::number(++made);
    item.kind = kind;
    item.title = item.path;
    item.state = std::move(state);
    item.bytes = bytes;
    return item;
}

WorktreeSnapshot snapshotOf(std::vector<Worktree> trees) {
    WorktreeSnapshot snapshot;
    WorktreeSnapshot::Repository repository;
    repository.root = QStringLiteral("/repo");
    repository.trees = std::move(trees);
    snapshot.repositories.push_back(std::move(repository));
    return snapshot;
}

std::vector<DiskView::Page> everyPage() {
    std::vector<DiskView::Page> pages;
    for (const DiskItem::Kind kind : DiskItem::allKinds) {
        pages.push_back(DiskView::Page::items(kind));
    }
    for (const auto &page : {DiskView::Page::overview(), DiskView::Page::worktrees(), DiskView::Page::automation(),
                             DiskView::Page::sharing(), DiskView::Page::history(), DiskView::Page::spotlight(),
                             DiskView::Page::backups(), DiskView::Page::icloud()}) {
        pages.push_back(page);
    }
    return pages;
}

} // namespace

TEST(DiskItemKind, KindsInOrderWithRawValues) {
    QStringList raw;
    for (const DiskItem::Kind kind : DiskItem::allKinds) {
        raw << DiskItem::kindRawValue(kind);
        EXPECT_EQ(DiskItem::kindFromRawValue(DiskItem::kindRawValue(kind)), kind);
    }
    EXPECT_EQ(raw, QStringList({"scratch", "version", "build", "npx", "simulator"}));
    EXPECT_FALSE(DiskItem::kindFromRawValue(QStringLiteral("Scratch")).has_value());
}

TEST(DiskViewPage, EqualOnlyToItselfAndHashedAlike) {
    const std::vector<DiskView::Page> pages = everyPage();
    QStringList names;
    QHash<DiskView::Page, int> keyed;
    for (size_t i = 0; i < pages.size(); ++i) {
        names << pages[i].name();
        keyed.insert(pages[i], static_cast<int>(i));
        for (size_t j = 0; j < pages.size(); ++j) {
            EXPECT_EQ(pages[i] == pages[j], i == j) << names.last().toStdString() << " against " << j;
        }
        const DiskView::Page copy = pages[i];
        EXPECT_EQ(qHash(copy, 5u), qHash(pages[i], 5u));
    }
    EXPECT_EQ(keyed.size(), 13);
    EXPECT_EQ(names.mid(0, 6), QStringList({"items(scratch)", "items(version)", "items(build)", "items(npx)",
                                            "items(simulator)", "overview"}));
    EXPECT_EQ(DiskView::Page(), DiskView::Page::overview());
    // Items without a kind is no page of its own.
    EXPECT_EQ(DiskView::Page(DiskView::Page::Case::items), DiskView::Page::overview());
    EXPECT_EQ(DiskView::Page::items(DiskItem::Kind::npx).itemKind(), DiskItem::Kind::npx);
    EXPECT_FALSE(DiskView::Page::history().itemKind().has_value());
}


TEST(DiskViewTotals, SplitsEveryKnownByteByWhatMayHappenToIt) {
    const auto kept = DiskItem::State::kept(DiskItem::inUse());
    const auto clearable = DiskItem::State::clearable();
    const WorktreeSnapshot snapshot = snapshotOf({
        tree("merged", Worktree::State::merged(), 1),
        tree("in-use", Worktree::State::inUse(), 10),
        tree("unsaved", Worktree::State::unsaved({"a.txt"}), 100),
        tree("unchecked", Worktree::State::unchecked("No git"), 1000),
        tree("unmerged", Worktree::State::unmerged(), 10000),
        tree("orphaned", Worktree::State::orphaned(), 100000),
    });
    const QList<DiskItem> items = {
        leftover(DiskItem::Kind::scratch, clearable, 1000000),
        leftover(DiskItem::Kind::version, clearable, 2000000),
        leftover(DiskItem::Kind::build, clearable, 3000000),
        leftover(DiskItem::Kind::npx, clearable, 4000000),
        leftover(DiskItem::Kind::scratch, kept, 10000000),
        leftover(DiskItem::Kind::simulator, clearable, 20000000),
        leftover(DiskItem::Kind::simulator, kept, 40000000),
    };
    const DiskView::Totals totals = DiskView::totals(snapshot, items, 500000000);
    EXPECT_EQ(totals.ready, 1 + 10000000);
    EXPECT_EQ(totals.heldWorktrees, 111100);
    // The worktree in use, the kept leftovers, the clearable simulator and the session history stay.
    EXPECT_EQ(totals.staying, 10 + 10000000 + 20000000 + 40000000 + 500000000);
    EXPECT_TRUE(totals.measured);
    EXPECT_EQ(totals.ready + totals.heldWorktrees + totals.staying, 580111111);
}

TEST(DiskViewTotals, UnknownSizesCountZeroAndKeepItUnmeasured) {
    const auto clearable = DiskItem::State::clearable();
    const WorktreeSnapshot measuredTrees = snapshotOf({tree("merged", Worktree::State::merged(), 7)});
    const WorktreeSnapshot unsizedTree =
        snapshotOf({tree("merged", Worktree::State::merged(), 7), tree("busy", Worktree::State::inUse(), {})});
    const QList<DiskItem> sized = {leftover(DiskItem::Kind::npx, clearable, 5)};
    const QList<DiskItem> unsized = {leftover(DiskItem::Kind::npx, clearable, 5),
                                     leftover(DiskItem::Kind::build, clearable, {})};
    struct Case {
        const char *name;
        std::optional<WorktreeSnapshot> snapshot;
        std::optional<QList<DiskItem>> items;
        std::optional<qint64> history;
        DiskView::Totals expected;
    };
    const std::vector<Case> cases = {
        {"everything known", measuredTrees, sized, 3, {12, 0, 3, true}},
        {"no worktree scan", std::nullopt, sized, 3, {5, 0, 3, false}},
        {"no leftover scan", measuredTrees, std::nullopt, 3, {7, 0, 3, false}},
        {"history not measured", measuredTrees, sized, std::nullopt, {12, 0, 0, false}},
        {"a worktree without a size", unsizedTree, sized, 3, {12, 0, 3, false}},
        {"a leftover without a size", measuredTrees, unsized, 3, {12, 0, 3, false}},
        {"nothing at all", std::nullopt, std::nullopt, std::nullopt, {0, 0, 0, false}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(DiskView::totals(c.snapshot, c.items, c.history), c.expected) << c.name;
    }
}

TEST(DiskViewHero, LinesFollowTheTotals) {
    struct Case {
        DiskView::Totals totals;
        const char *top;
        const char *accent;
    };
    const std::vector<Case> cases = {
        {{5000000000, 0, 0, false}, "Adding it up.", "One moment."},
        {{0, 900, 900, true}, "All clear.", "Nothing left behind."},
        {{5000000000, 0, 0, true}, "5 GB ready", "to clear away."},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(DiskView::heroTop(c.totals), QString::fromUtf8(c.top));
        EXPECT_EQ(DiskView::heroAccent(c.totals), QString::fromUtf8(c.accent));
    }
    EXPECT_EQ(DiskView::clearEverythingMessage(5000000000), "Frees 5 GB. Branches and your session history stay.");
    EXPECT_EQ(DiskView::trashLine(2000000), "It still takes 2 MB until you empty the Trash.");
    EXPECT_EQ(DiskView::keptHeading(1), "1 was left as it was");
    EXPECT_EQ(DiskView::keptHeading(2), "2 were left as they were");
}

namespace {

QStringList pileIds(const QList<DiskView::Pile> &piles) {
    QStringList ids;
    for (const DiskView::Pile &pile : piles) {
        ids << pile.id;
    }
    return ids;
}

} // namespace

TEST(DiskViewPiles, WaitForEverySizeTheyNeed) {
    const auto clearable = DiskItem::State::clearable();
    const auto kept = DiskItem::State::kept(DiskItem::unknown());
    // An unmeasured unmerged worktree hides the worktree pile though the merged one is measured.
    const WorktreeSnapshot unsized =
        snapshotOf({tree("merged", Worktree::State::merged(), 10), tree("open", Worktree::State::unmerged(), {})});
    EXPECT_EQ(pileIds(DiskView::pileList(unsized, QList<DiskItem>())), QStringList());
    const WorktreeSnapshot unsizedMerged = snapshotOf({tree("merged", Worktree::State::merged(), {})});
    EXPECT_EQ(pileIds(DiskView::pileList(unsizedMerged, QList<DiskItem>())), QStringList());

    // One unmeasured clearable scratch folder hides its pile; a kept one without a size does not.
    const QList<DiskItem> hidden = {leftover(DiskItem::Kind::scratch, clearable, 4),
                                    leftover(DiskItem::Kind::scratch, clearable, {})};
    EXPECT_EQ(pileIds(DiskView::pileList(std::nullopt, hidden)), QStringList());
    const QList<DiskItem> shown = {leftover(DiskItem::Kind::scratch, clearable, 4),
                                   leftover(DiskItem::Kind::scratch, kept, {})};
    const QList<DiskView::Pile> piles = DiskView::pileList(std::nullopt, shown);
    ASSERT_EQ(pileIds(piles), QStringList({"scratch"}));
    EXPECT_EQ(piles[0].bytes, 4);
    EXPECT_EQ(piles[0].title, "Scratch");
    EXPECT_EQ(piles[0].art, "sheets");
    EXPECT_EQ(piles[0].page, DiskView::Page::items(DiskItem::Kind::scratch));
}

TEST(DiskViewPiles, BiggestFirstEmptyOnesDroppedTiesInBuildingOrder) {
    const auto clearable = DiskItem::State::clearable();
    const WorktreeSnapshot snapshot = snapshotOf(
        {tree("merged", Worktree::State::merged(), 300), tree("busy", Worktree::State::inUse(), 9000)});
    const QList<DiskItem> items = {
        leftover(DiskItem::Kind::npx, clearable, 300),
        leftover(DiskItem::Kind::scratch, clearable, 300),
        leftover(DiskItem::Kind::build, clearable, 0),
        leftover(DiskItem::Kind::version, clearable, 500),
        // Simulators never form a pile.
        leftover(DiskItem::Kind::simulator, clearable, 800),
    };
    const QList<DiskView::Pile> piles = DiskView::pileList(snapshot, items);
    EXPECT_EQ(pileIds(piles), QStringList({"version", "worktrees", "scratch", "npx"}));
    EXPECT_EQ(piles[1].bytes, 300);
    EXPECT_EQ(piles[1].page, DiskView::Page::worktrees());
    EXPECT_EQ(pileIds(DiskView::pileList(std::nullopt, std::nullopt)), QStringList());
}

TEST(DiskViewSummaries, AutoCleanCountsTheSwitchesThatAreOn) {
    using tarnwick::DiskAutoClean;
    tarnwick::test::TempHome temp;
    tarnwick::platform::Preferences defaults{temp.file("config/preferences.json")};
    EXPECT_EQ(DiskView::autoCleanSummary(defaults), "Off");
    defaults.setValue(DiskAutoClean::enabledKey(DiskAutoClean::Target::worktrees), true);
    EXPECT_EQ(DiskView::autoCleanSummary(defaults), "1 kind");
    defaults.setValue(DiskAutoClean::enabledKey(DiskAutoClean::Target::npx), true);
    defaults.setValue(DiskAutoClean::enabledKey(DiskAutoClean::Target::build), false);
    EXPECT_EQ(DiskView::autoCleanSummary(defaults), "2 kinds");
}

TEST(DiskViewSummaries, SharingCountsRepositoriesSharingEveryFolder) {
    EXPECT_FALSE(DiskView::sharingSummary(std::nullopt).has_value());
    WorktreeSnapshot snapshot;
    EXPECT_EQ(DiskView::sharingSummary(snapshot), "Nothing to share");
    const auto repository = [](const QString &root, QStringList shareable, QStringList shared) {
        WorktreeSnapshot::Repository made;
        made.root = root;
        made.shareable = std::move(shareable);
        made.shared = std::move(shared);
        return made;
    };
    snapshot.repositories = {repository("/a", {"node_modules", ".venv"}, {".venv", "node_modules"}),
                             repository("/b", {"node_modules", ".venv"}, {"node_modules"}),
                             repository("/c", {"node_modules"}, {}), repository("/d", {}, {"node_modules"})};
    EXPECT_EQ(DiskView::sharingSummary(snapshot), "1 of 3 repos");
    snapshot.repositories.erase(snapshot.repositories.begin());
    EXPECT_EQ(DiskView::sharingSummary(snapshot), "Off");
}
