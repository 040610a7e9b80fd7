#include "disk/DiskItem.h"
#include "disk/DiskView.h"
#include "worktrees/WorktreeSnapshot.h"

#include "RunTask.h"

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
