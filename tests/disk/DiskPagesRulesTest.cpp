// The rules of the leftover list, automation and session history pages, over hand-made monitor states.
#include "disk/DiskAutoClean.h"
#include "disk/DiskAutomationPageModel.h"
#include "disk/DiskHistoryPageModel.h"
#include "disk/DiskItemsPageModel.h"
#include "disk/DiskStyle.h"
#include "disk/DiskView.h"

#include "RunTask.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QDir>

using namespace tarnwick;
using tarnwick::test::runTask;
using tarnwick::test::TempHome;
using Kind = DiskItem::Kind;
using Target = DiskAutoClean::Target;

namespace {

const QDateTime now = QDateTime(QDate(2026, 5, 20), QTime(12, 0), Qt::UTC);

DiskItem item(const QString &title, std::optional<qint64> bytes, bool clearable = true, Kind kind = Kind::scratch) {
    DiskItem made;
    made.path = QStringLiteral("/l/") + title;
    made.kind = kind;
    made.title = title;
    made.state = clearable ? DiskItem::State::clearable() : DiskItem::State::kept(DiskItem::inUse());
    made.bytes = bytes;
    return made;
}

QStringList titles(const QList<DiskItem> &items) {
    QStringList names;
    for (const DiskItem &one : items)
        names << one.title;
    return names;
}

QStringList rowTitles(const QVariantList &rows) {
    QStringList names;
    for (const QVariant &row : rows)
        names << row.toMap().value("title").toString();
    return names;
}

// A page model over a fixed snapshot that records its questions.
struct ItemsPage {
    explicit ItemsPage(QList<DiskItem> items, bool hiding = true, Kind kind = Kind::scratch) {
        model.setKindName(DiskItem::kindRawValue(kind));
        model.setAsk([this](const DiskQuestion &question) { questions.push_back(question); });
        model.storeHidingUnder50 = [this](bool on) {
            stored.push_back(on);
            DiskItemsPageModel::Snapshot snapshot = model.snapshot();
            snapshot.hidingUnder50 = on;
            model.setSnapshot(snapshot);
        };
        model.now = [] { return now; };
        DiskItemsPageModel::Snapshot snapshot;
        snapshot.items = std::move(items);
        snapshot.hidingUnder50 = hiding;
        model.setSnapshot(snapshot);
    }
    DiskItemsPageModel model;
    std::vector<DiskQuestion> questions;
    std::vector<bool> stored;
};

} // namespace

TEST(DiskViewCountText, TheFivePlurals) {
    EXPECT_EQ(DiskView::countText(2, Kind::scratch), QStringLiteral("2 scratch folders"));
    EXPECT_EQ(DiskView::countText(3, Kind::version), QStringLiteral("3 old versions"));
    EXPECT_EQ(DiskView::countText(4, Kind::build), QStringLiteral("4 build folders"));
    EXPECT_EQ(DiskView::countText(12, Kind::npx), QStringLiteral("12 tools"));
    EXPECT_EQ(DiskView::countText(2, Kind::simulator), QStringLiteral("2 simulators and runtimes"));
}

TEST(DiskItemsPageRules, ListOrderClearableFirstThenLargerThenTitleLikeTheFileManager) {
    QList<DiskItem> items{
        item("kept big", 900, false), item("wt10", 5), item("b", std::nullopt), item("wt9", 5), item("Alpha", 0),
        item("large", 800),           item("WT9", 5)};
    EXPECT_EQ(titles(DiskItemsPageModel::listOrder(items)),
              QStringList({"large", "wt9", "WT9", "wt10", "Alpha", "b", "kept big"}))
        << "an unknown size counts 0; titles equal but for case keep the monitor's order";
}

TEST(DiskItemsPageRules, TheFiftyMegabyteFold) {
    ItemsPage under({item("under", 49'999'999)});
    EXPECT_EQ(under.model.rowCount(), 0);
    EXPECT_TRUE(under.model.collapsible());
    EXPECT_EQ(under.model.smallLine().value("countText").toString(), QStringLiteral("1 under 50 MB"));
    EXPECT_EQ(under.model.smallLine().value("linkTitle").toString(), QStringLiteral("Show them"));

    ItemsPage at({item("at", 50'000'000), item("unknown", std::nullopt)});
    EXPECT_EQ(rowTitles(at.model.rows()), QStringList({"at", "unknown"})) << "an unknown size is never small";
    EXPECT_FALSE(at.model.collapsible());

    ItemsPage seven({item("a", 1), item("b", 2), item("c", 3), item("d", 4), item("e", 5), item("f", 6), item("g", 7)});
    EXPECT_EQ(seven.model.smallLine().value("countText").toString(), QStringLiteral("7 under 50 MB"));
    EXPECT_EQ(seven.model.smallLine().value("sizeText").toString(), QStringLiteral("28 bytes"));
}

TEST(DiskItemsPageRules, WithTheSwitchOffFiveSmallOnesFold) {
    ItemsPage four({item("a", 999'999), item("b", 10), item("c", 10), item("d", 10), item("big", 1'000'000)}, false);
    EXPECT_EQ(four.model.rowCount(), 5);
    EXPECT_FALSE(four.model.collapsible());
    EXPECT_TRUE(four.model.smallLine().isEmpty());

    ItemsPage five({item("a", 10), item("b", 10), item("c", 10), item("d", 10), item("e", 10), item("big", 2'000'000)},
                   false);
    EXPECT_EQ(rowTitles(five.model.rows()), QStringList({"big"}));
    EXPECT_EQ(five.model.smallLine().value("countText").toString(), QStringLiteral("5 small ones"));
    EXPECT_EQ(five.model.smallLine().value("linkTitle").toString(), QStringLiteral("Show them"));
    five.model.smallLink();
    EXPECT_EQ(five.model.rowCount(), 6);
    EXPECT_TRUE(five.model.collapsible()) << "the line stays";
    EXPECT_EQ(five.model.smallLine().value("linkTitle").toString(), QStringLiteral("Hide them"));
    five.model.smallLink();
    EXPECT_EQ(five.model.rowCount(), 1);
    EXPECT_TRUE(five.stored.empty()) << "showing and folding small ones is not stored";
}

TEST(DiskItemsPageRules, ShowThemWithTheSwitchOnTurnsItOff) {
    ItemsPage page(
        {item("a", 10), item("b", 10), item("c", 10), item("d", 10), item("e", 10), item("big", 60'000'000)});
    EXPECT_EQ(page.model.smallLine().value("countText").toString(), QStringLiteral("5 under 50 MB"));
    page.model.smallLink();
    EXPECT_EQ(page.stored, std::vector<bool>({false}));
    EXPECT_FALSE(page.model.hidingUnder50());
    EXPECT_EQ(page.model.smallLine().value("countText").toString(), QStringLiteral("5 small ones"))
        << "the limit drops to 1 MB, where five still fold";
    EXPECT_EQ(page.model.rowCount(), 1);
}

TEST(DiskItemsPageRules, TheHeaderButtonCountsHiddenSmallItems) {
    ItemsPage page({item("v1", 100'000'000), item("v2", 200'000'000), item("s1", 1'000), item("s2", 2'000),
                    item("s3", 3'000), item("kept", 5'000'000, false)});
    EXPECT_EQ(page.model.rowCount(), 2);
    EXPECT_EQ(page.model.pillTitle(), QStringLiteral("Clear 300 MB")) << "100 MB + 200 MB + 6 KB";
    page.model.clearAll();
    ASSERT_EQ(page.questions.size(), 1u);
    EXPECT_EQ(page.questions[0].title, QStringLiteral("Clear 5 scratch folders?"));

    ItemsPage unknown({item("v1", 100'000'000), item("v2", std::nullopt), item("v3", 5)});
    EXPECT_EQ(unknown.model.pillTitle(), QStringLiteral("Clear 3"));
    unknown.model.clearAll();
    ASSERT_EQ(unknown.questions.size(), 1u);
    EXPECT_EQ(unknown.questions[0].message, DiskItemsPageModel::note(Kind::scratch)) << "no \"Frees\" sentence";

    EXPECT_EQ(DiskItemsPageModel::pillTitle({item("a", 1)}, true), QStringLiteral("Clearing"));
    ItemsPage none({item("kept", 5, false)});
    EXPECT_TRUE(none.model.pillTitle().isEmpty()) << "no button without a clearable item";
    ItemsPage loading({});
    DiskItemsPageModel::Snapshot nothing;
    loading.model.setSnapshot(nothing);
    EXPECT_EQ(loading.model.state(), QStringLiteral("loading"));
    EXPECT_TRUE(loading.model.pillTitle().isEmpty());
}

TEST(DiskItemsPageRules, QuestionTitlesAndMessages) {
    const DiskQuestion one = DiskItemsPageModel::clearQuestion({item("Fix the login", 2'500'000)}, Kind::scratch, {});
    EXPECT_EQ(one.title, QStringLiteral("Clear \u201CFix the login\u201D?"));
    EXPECT_EQ(one.message, QStringLiteral("Frees 2.5 MB. Temporary files only. The sessions and their history stay."));
    EXPECT_EQ(one.symbol, QStringLiteral("trash"));
    EXPECT_EQ(one.confirm, QStringLiteral("Clear"));

    const DiskQuestion two = DiskItemsPageModel::clearQuestion(
        {item("iPhone 15", 0, true, Kind::simulator), item("iOS 17.2", 0, true, Kind::simulator)}, Kind::simulator, {});
    EXPECT_EQ(two.title, QStringLiteral("Clear 2 simulators and runtimes?"));
    EXPECT_TRUE(two.message.startsWith(QStringLiteral("Frees 0 KB. "))) << "zero is written in digits";

    const struct {
        Kind kind;
        const char *note;
    } notes[] = {
        {Kind::scratch, "Temporary files only. The sessions and their history stay."},
        {Kind::version, "The current version, and any that is running, stay."},
        {Kind::build, "Xcode builds again from the source if the project ever comes back."},
        {Kind::npx, "npx fetches a tool again the next time it is asked for."},
        {Kind::simulator, "Xcode makes a fresh simulator whenever one is asked for, and downloads a runtime again from "
                          "Settings, Components. Apps and data inside a cleared simulator go with it."},
    };
    for (const auto &row : notes) {
        EXPECT_EQ(DiskItemsPageModel::note(row.kind), QString::fromUtf8(row.note));
    }
}

TEST(DiskItemsPageRules, ConfirmingRunsTheClearWithTheChosenItems) {
    QList<QList<DiskItem>> cleared;
    const QList<DiskItem> chosen{item("a", 1), item("b", 2)};
    const DiskQuestion question = DiskItemsPageModel::clearQuestion(
        chosen, Kind::scratch, [&cleared](QList<DiskItem> items) -> QCoro::Task<void> {
            cleared.append(items);
            return []() -> QCoro::Task<void> { co_return; }();
        });
    EXPECT_TRUE(cleared.isEmpty()) << "asking clears nothing";
    runTask((*question.run)());
    ASSERT_EQ(cleared.size(), 1);
    EXPECT_EQ(cleared.first(), chosen);
}

TEST(DiskItemsPageRules, ChipsLinksAndDimming) {
    DiskItem unknown = item("mystery", 10, false);
    unknown.state = DiskItem::State::kept(DiskItem::unknown());
    DiskItem inUse = item("busy", 10, false);
    DiskItem clearable = item("old", 10);
    const QSet<QString> clearing{clearable.path};

    const QVariantMap unknownRow = DiskItemsPageModel::row(unknown, clearing, now);
    EXPECT_EQ(unknownRow.value("chip").toString(), QStringLiteral("Unknown"));
    EXPECT_EQ(unknownRow.value("chipTone").toInt(), int(DiskStyle::Plain));
    EXPECT_EQ(unknownRow.value("action").toString(), QStringLiteral("show"));

    const QVariantMap keptRow = DiskItemsPageModel::row(inUse, clearing, now);
    EXPECT_EQ(keptRow.value("chip").toString(), QStringLiteral("In use"));
    EXPECT_EQ(keptRow.value("chipTone").toInt(), int(DiskStyle::Busy));
    EXPECT_EQ(keptRow.value("action").toString(), QString());

    const QVariantMap clearRow = DiskItemsPageModel::row(clearable, clearing, now);
    EXPECT_EQ(clearRow.value("chip").toString(), QString());
    EXPECT_EQ(clearRow.value("action").toString(), QStringLiteral("clear"));
    EXPECT_TRUE(clearRow.value("dimmed").toBool());
    EXPECT_TRUE(clearRow.value("busy").toBool());
    EXPECT_FALSE(DiskItemsPageModel::row(clearable, {}, now).value("dimmed").toBool());
    EXPECT_EQ(clearRow.value("tooltip").toString(), clearable.path);

    DiskItem unmeasured = item("later", std::nullopt);
    EXPECT_EQ(DiskItemsPageModel::row(unmeasured, {}, now).value("sizeText").toString(), QString());
    EXPECT_EQ(DiskItemsPageModel::row(item("zero", 0), {}, now).value("sizeText").toString(), QStringLiteral("0 KB"));
}

TEST(DiskItemsPageRules, DetailLine) {
    DiskItem both = item("a", 1);
    both.detail = QStringLiteral("~/Code/app");
    both.lastUsed = now.addSecs(-300);
    EXPECT_EQ(DiskItemsPageModel::detailLine(both, now), QStringLiteral("~/Code/app · 5m ago"));
    DiskItem onlyUse = item("b", 1);
    onlyUse.lastUsed = now.addSecs(-10);
    EXPECT_EQ(DiskItemsPageModel::detailLine(onlyUse, now), QStringLiteral("just now"));
    EXPECT_EQ(DiskItemsPageModel::detailLine(item("c", 1), now), QString());
}

TEST(DiskItemsPageRules, ShowRevealsOnlyAListedItem) {
    DiskItem unknown = item("mystery", 10, false);
    unknown.state = DiskItem::State::kept(DiskItem::unknown());
    ItemsPage page({unknown});
    QStringList revealed;
    page.model.revealPath = [&revealed](const QString &path) { revealed << path; };
    page.model.reveal(QStringLiteral("/etc"));
    page.model.reveal(unknown.path);
    EXPECT_EQ(revealed, QStringList({unknown.path}));
}

TEST(DiskItemsPageRules, TheSmallLineClearsTheClearableSmallOnes) {
    ItemsPage page({item("s1", 10), item("s2", 20), item("kept", 30, false), item("big", 90'000'000)});
    EXPECT_TRUE(page.model.smallLine().value("clears").toBool());
    page.model.clearSmall();
    ASSERT_EQ(page.questions.size(), 1u);
    EXPECT_EQ(page.questions[0].title, QStringLiteral("Clear 2 scratch folders?"));
    EXPECT_EQ(page.questions[0].message, QStringLiteral("Frees 30 bytes. ") + DiskItemsPageModel::note(Kind::scratch));

    DiskItemsPageModel::Snapshot snapshot = page.model.snapshot();
    snapshot.clearing = {QStringLiteral("/l/s1")};
    snapshot.isClearing = true;
    page.model.setSnapshot(snapshot);
    EXPECT_TRUE(page.model.smallLine().value("busy").toBool());
    page.model.clearAll();
    EXPECT_EQ(page.questions.size(), 1u) << "nothing is asked while a clear runs";
}

TEST(DiskAutomationPageRules, ChoicesAndTheShownDays) {
    EXPECT_EQ(DiskAutomationPageModel::choices(Target::worktrees), QList<int>({7, 14, 30, 60, 90}));
    EXPECT_EQ(DiskAutomationPageModel::choices(Target::build), QList<int>({7, 14, 30, 60, 90}));
    EXPECT_EQ(DiskAutomationPageModel::choices(Target::npx), QList<int>({30, 60, 90}));
    EXPECT_EQ(DiskAutomationPageModel::choices(Target::simulator), QList<int>({30, 60, 90}));
    EXPECT_EQ(DiskAutomationPageModel::shownDays(Target::scratch, 14), 14);
    EXPECT_EQ(DiskAutomationPageModel::shownDays(Target::scratch, 45), 30);
    EXPECT_EQ(DiskAutomationPageModel::shownDays(Target::npx, 7), 30);
    EXPECT_EQ(DiskAutomationPageModel::shownDays(Target::npx, std::nullopt), 30);
    EXPECT_EQ(DiskAutomationPageModel::shownDays(Target::npx, qint64(1) << 40), 30);
}

TEST(DiskAutomationPageRules, OnlyTargetsWhoseLeftoversCanExistHereHaveARow) {
    EXPECT_EQ(DiskAutomationPageModel::shownTargets(),
              QList<Target>({Target::worktrees, Target::scratch, Target::version, Target::npx}));
    DiskAutomationPageModel page;
    EXPECT_EQ(page.rowCount(), 4);
    QStringList titles;
    for (const QVariant &row : page.rows()) {
        titles << row.toMap().value("title").toString();
    }
    EXPECT_EQ(titles, QStringList({"Merged worktrees", "Scratch folders", "Old tool versions", "Unused npx tools"}));
}

TEST(DiskAutomationPageRules, Captions) {
    const DiskAutoClean::Record record{now.addSecs(-2 * 3600), 4, 1'500'000};
    EXPECT_EQ(DiskAutomationPageModel::caption(false, record, now), QStringLiteral("Off"));
    EXPECT_EQ(DiskAutomationPageModel::caption(true, std::nullopt, now), QStringLiteral("Nothing cleared yet"));
    EXPECT_EQ(DiskAutomationPageModel::caption(true, record, now), QStringLiteral("Last cleared 1.5 MB 2h ago"));
}

TEST(DiskAutomationPageRules, Tails) {
    EXPECT_EQ(DiskAutomationPageModel::tail({0, 0}), QStringLiteral("Nothing matches right now."));
    EXPECT_EQ(DiskAutomationPageModel::tail({1, 2'000'000}),
              QStringLiteral("1 matches now (2 MB) and will go straight away."));
    EXPECT_EQ(DiskAutomationPageModel::tail({3, 0}), QStringLiteral("3 match now (0 KB) and will go straight away."));
    const DiskQuestion question = DiskAutomationPageModel::turnOnQuestion(Target::build, 14, {0, 0}, {});
    EXPECT_EQ(question.title, QStringLiteral("Clear orphaned build folders automatically?"));
    EXPECT_EQ(question.message, QStringLiteral("Anything on that page that is safe to clear and not used for 14 days "
                                               "will be cleared without asking. Nothing matches right now."));
    EXPECT_EQ(question.symbol, QStringLiteral("clock.arrow.circlepath"));
    EXPECT_EQ(question.confirm, QStringLiteral("Turn on"));
    EXPECT_EQ(DiskAutomationPageModel::alertText(), QStringLiteral("When more than 10 GB is safe to clear"));
}

TEST(DiskAutomationPageRules, DueSets) {
    EXPECT_EQ(DiskAutomationPageModel::dueWorktrees(std::nullopt, 7, now), DiskAutomationPageModel::Due(0, 0));

    auto tree = [](const char *path, Worktree::State state, std::optional<QDateTime> lastUsed,
                   std::optional<qint64> bytes, std::optional<QString> tool = std::nullopt) {
        Worktree made;
        made.path = QString::fromUtf8(path);
        made.state = state;
        made.lastUsed = lastUsed;
        made.bytes = bytes;
        made.tool = tool;
        return made;
    };
    WorktreeSnapshot snapshot;
    WorktreeSnapshot::Repository repository;
    repository.root = QStringLiteral("/r");
    const QDateTime old = now.addDays(-10);
    repository.trees = {tree("/r/a", Worktree::State::merged(), old, 1000),
                        tree("/r/b", Worktree::State::merged(), old, std::nullopt),
                        tree("/r/c", Worktree::State::merged(), now.addDays(-3), 500),
                        tree("/r/d", Worktree::State::merged(), old, 700, QStringLiteral("Codex")),
                        tree("/r/e", Worktree::State::merged(), std::nullopt, 900),
                        tree("/r/f", Worktree::State::unsaved({QStringLiteral("x.txt")}), old, 800)};
    snapshot.repositories = {repository};
    EXPECT_EQ(DiskAutomationPageModel::dueWorktrees(snapshot, 7, now), DiskAutomationPageModel::Due(2, 1000))
        << "another tool's, a recent one, one without a last use and unsaved work never count";

    auto used = [](DiskItem made, std::optional<QDateTime> lastUsed) {
        made.lastUsed = lastUsed;
        return made;
    };
    const QList<DiskItem> items{used(item("a", 100), old), used(item("b", std::nullopt), old),
                                used(item("c", 300, false), old), used(item("d", 400), std::nullopt),
                                used(item("e", 500), now.addDays(-2))};
    EXPECT_EQ(DiskAutomationPageModel::dueItems(items, 7, now), DiskAutomationPageModel::Due(2, 100));
    EXPECT_EQ(DiskAutomationPageModel::dueItems(items, 1, now), DiskAutomationPageModel::Due(3, 600));
}

TEST(DiskHistoryPageRules, SizeTextAndTheFolder) {
    EXPECT_EQ(DiskHistoryPageModel::sizeText(std::nullopt), QStringLiteral("0 KB"));
    EXPECT_EQ(DiskHistoryPageModel::sizeText(0), QStringLiteral("0 KB"));
    EXPECT_EQ(DiskHistoryPageModel::sizeText(3'400'000'000), QStringLiteral("3.4 GB"));

    TempHome home;
    DiskHistoryPageModel model;
    QList<QUrl> opened;
    model.openFolder = [&opened](const QUrl &url) { opened << url; };
    model.showInFileManager();
    EXPECT_TRUE(opened.isEmpty()) << "nothing opens while the folder is missing";
    home.mkdir(QStringLiteral(".claude/projects"));
    model.showInFileManager();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first(), QUrl::fromLocalFile(home.file(QStringLiteral(".claude/projects"))));
}
