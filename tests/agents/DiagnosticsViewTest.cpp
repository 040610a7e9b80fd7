// The setup checks page: its rules and texts on the view model, and the page itself hosted alone, offscreen
// in light and dark (its pictures are kept under test-artifacts for a look by eye).
#include "../ui/kit/LanternTestSupport.h"
#include "AccessibleTree.h"

#include "agents/DiagnosticCheck.h"
#include "agents/DiagnosticsView.h"
#include "ui/kit/Palette.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QCoroTimer>
#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <memory>
#include <ostream>

// Drives DiagnosticsView with operations that finish only when the test says so, which makes the
// states in between (checking, fixing, rescanning) observable. A call such as startRun() reaches a
// function in Scripted, which records it and returns a task waiting on a shared slot; an answer
// function fills that slot, and waitUntil() turns the event loop until the view has taken the
// result. arm() has to come before the first operation, because the slots are null until then. The
// first tests read the view's texts and rows directly; the page tests load the QML page on such a
// view and check its picture, its accessibility tree and its keys.
Q_IMPORT_QML_PLUGIN(Tarnwick_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_AgentsPlugin)

using tarnwick::CheckStatus;
using tarnwick::DiagnosticCheck;
using tarnwick::DiagnosticsOperations;
using tarnwick::DiagnosticsView;
using namespace tarnwick::test;
using namespace std::chrono_literals;

namespace tarnwick {
// GoogleTest finds this by argument-dependent lookup, so it must be in the namespace of
// CheckStatus. It makes a failed comparison show the kind with the message in quotes.
void PrintTo(const CheckStatus &status, std::ostream *out) {
    *out << CheckStatus::kindName(status.kind).toStdString() << "(\"" << status.message.toStdString() << "\")";
}
} // namespace tarnwick

namespace {

using Checks = QList<DiagnosticCheck>;
using Kind = CheckStatus::Kind;

// Statuses are given out by position in the initial list, where index 0 is "shell" and index 2 is
// "codex". A shorter list leaves the remaining checks as they were, and surplus statuses are
// ignored.
Checks withStatuses(const std::vector<CheckStatus> &statuses) {
    Checks checks = DiagnosticCheck::initialList();
    for (qsizetype i = 0; i < checks.size() && i < qsizetype(statuses.size()); ++i) {
        checks[i].status = statuses[size_t(i)];
    }
    return checks;
}

// The message is fixed, so two results of this function compare equal.
CheckStatus ok() {
    return CheckStatus::passed(QStringLiteral("fine"));
}

// Operations the test answers by hand: each call waits until its answer is given.
template <typename T> using Slot = std::shared_ptr<std::optional<T>>;

// Looks every millisecond whether the answer is there and never ends without one. The slot is
// taken by value, so the coroutine shares ownership of it and can still read it after Scripted has
// put a new slot in its place. Of the two stars, the first goes through the shared pointer and the
// second through the optional.
template <typename T> QCoro::Task<T> awaitSlot(Slot<T> slot) {
    while (!slot->has_value()) {
        co_await QCoro::sleepFor(1ms);
    }
    co_return **slot;
}

// The functions handed to the view point back to this object, so it must stay in place and outlive
// the view.
struct Scripted {
    Slot<Checks> run;
    // The outer optional tells whether the test has answered. The inner one is the answer itself:
    // a text is the reason the fix failed, and nullopt means that it worked.
    Slot<std::optional<QString>> fix;
    // The value is never looked at; that there is one means the rescan is done.
    Slot<bool> rescan;
    int runs = 0;
    QStringList fixes;
    int rescans = 0;

    void arm() {
        run = std::make_shared<std::optional<Checks>>();
        fix = std::make_shared<std::optional<std::optional<QString>>>();
        rescan = std::make_shared<std::optional<bool>>();
    }
    DiagnosticsOperations operations(bool withRescan = true) {
        DiagnosticsOperations ops;
        // This is a plain function that returns the task of awaitSlot(), not a coroutine. The
        // count goes up and the current slot is taken during the call, so the next answerRun()
        // reaches exactly this run.
        ops.runChecks = [this]() -> QCoro::Task<Checks> {
            ++runs;
            return awaitSlot(run);
        };
        ops.onFix = [this](QString id) -> QCoro::Task<std::optional<QString>> {
            fixes << id;
            return awaitSlot(fix);
        };
        // Leaving the operation unset is how a view without a maintenance section is made.
        if (withRescan) {
            ops.onForceRescan = [this]() -> QCoro::Task<void> {
                ++rescans;
                // The inner lambda turns a bool task into a void one. It takes the slot as a
                // parameter, not a capture: a coroutine's parameters are kept in its frame, while
                // captures live in the lambda object, which is gone as soon as this statement
                // ends.
                return [](Slot<bool> slot) -> QCoro::Task<void> { co_await awaitSlot(std::move(slot)); }(rescan);
            };
        }
        return ops;
    }
    // Puts a fresh slot in place before it fills the old one, so a run started later waits for its
    // own answer and does not pick up this one. It follows that the run must already have begun:
    // an answer given first would go into a slot nobody waits on, and the run would hang.
    void answerRun(const Checks &checks) {
        const Slot<Checks> slot = run;
        run = std::make_shared<std::optional<Checks>>();
        *slot = checks;
    }
    // Passing nullopt still fills the outer optional, with an empty inner one, so "fixed" counts
    // as an answer and the waiting task ends. As with answerRun(), the fix must already be
    // waiting.
    void answerFix(std::optional<QString> text) {
        const Slot<std::optional<QString>> slot = fix;
        fix = std::make_shared<std::optional<std::optional<QString>>>();
        *slot = std::move(text);
    }
    void answerRescan() {
        const Slot<bool> slot = rescan;
        rescan = std::make_shared<std::optional<bool>>();
        *slot = true;
    }
};

class DiagnosticsViewTest : public ::testing::Test {
protected:
    // Declared before the view, as is the clock, and so destroyed after it: the view's functions
    // refer to both.
    Scripted ops;
    // Read through a function each time the view asks, so a test can move the clock between runs.
    QDateTime clockTime = QDateTime(QDate(2025, 3, 1), QTime(15, 41), Qt::UTC);
    std::unique_ptr<DiagnosticsView> view;

    void SetUp() override {
        ops.arm();
        view = make(true);
    }
    // Locale and zone are fixed to keep the time texts the same on every machine. A second view
    // made here shares the slots and counters of the first.
    std::unique_ptr<DiagnosticsView> make(bool withRescan) {
        DiagnosticsView::Options options;
        options.now = [this] { return clockTime; };
        options.locale = QLocale(QStringLiteral("en_US"));
        options.timeZone = QTimeZone::utc();
        return std::make_unique<DiagnosticsView>(DiagnosticCheck::initialList(), ops.operations(withRescan), options);
    }
    // Runs with `checks` as the answer.
    void completeRun(const Checks &checks) {
        // Answering right after the start works because startRun() calls the operation before it
        // returns. If the wait fails, the ASSERT leaves only this helper, and the calling test
        // goes on.
        view->startRun();
        ops.answerRun(checks);
        ASSERT_TRUE(waitUntil([&] { return !view->isRunning(); }));
    }
    std::vector<Kind> kinds() const {
        std::vector<Kind> out;
        for (const DiagnosticCheck &check : view->checks()) {
            out.push_back(check.status.kind);
        }
        return out;
    }
};

} // namespace

TEST_F(DiagnosticsViewTest, BeforeTheFirstRunItReadsNotCheckedYet) {
    EXPECT_EQ(view->checks(), DiagnosticCheck::initialList());
    EXPECT_EQ(view->summary(), QStringLiteral("Not checked yet"));
    EXPECT_EQ(view->detail(), QStringLiteral("Looks at your shell, tool configs, keys and telemetry."));
    EXPECT_EQ(view->headlineIcon(), QStringLiteral("checkmark.circle.fill"));
    EXPECT_EQ(view->headlineIconColour(), QStringLiteral("good"));
    // Each row reaches the page as a map, and these keys are the names the page reads.
    for (const QVariant &row : view->rows()) {
        EXPECT_EQ(row.toMap().value(QStringLiteral("message")).toString(), QStringLiteral("Not checked yet"));
        EXPECT_EQ(row.toMap().value(QStringLiteral("icon")).toString(), QStringLiteral("circle"));
        EXPECT_FALSE(row.toMap().value(QStringLiteral("showsFix")).toBool());
    }
}

TEST_F(DiagnosticsViewTest, ARunShowsCheckingThenTheNewListAndItsTime) {
    view->startRun();
    EXPECT_TRUE(view->isRunning());
    EXPECT_EQ(view->summary(), QStringLiteral("Checking your setup\u2026"));
    EXPECT_EQ(view->detail(), QStringLiteral("Looks at your shell, tool configs, keys and telemetry."));
    EXPECT_FALSE(view->showsHeadlineIcon());
    EXPECT_EQ(view->runButtonText(), QStringLiteral("Checking"));
    // Every row changes to running at once, before any answer has come.
    EXPECT_EQ(kinds(), std::vector<Kind>(6, Kind::running));
    EXPECT_EQ(view->rows().first().toMap().value(QStringLiteral("message")).toString(), QStringLiteral("Checking..."));
    EXPECT_TRUE(view->rows().first().toMap().value(QStringLiteral("busy")).toBool());

    // Two of the six checks are skipped, so the summary counts 6 - 2 = 4 as passed.
    ops.answerRun(withStatuses({ok(), ok(), CheckStatus::skipped(QStringLiteral("Codex not installed")), ok(), ok(),
                                CheckStatus::skipped(QStringLiteral("No sources configured"))}));
    ASSERT_TRUE(waitUntil([&] { return !view->isRunning(); }));
    EXPECT_EQ(view->lastRun(), clockTime);
    EXPECT_EQ(view->summary(), QStringLiteral("All 4 checks passed")) << "skipped checks did not pass";
    EXPECT_EQ(view->detail(), QStringLiteral("Last run at 3:41\u202fPM."));
    EXPECT_EQ(view->runButtonText(), QStringLiteral("Run again"));
    EXPECT_EQ(view->checks()[2].status, CheckStatus::skipped(QStringLiteral("Codex not installed")));
}

TEST_F(DiagnosticsViewTest, TheHeadlineCountsTheChecksThatNeedAttention) {
    struct Case {
        const char *name;
        std::vector<CheckStatus> statuses;
        const char *summary;
        const char *detailEnd;
        const char *icon;
    };
    const CheckStatus warn = CheckStatus::warning(QStringLiteral("w"));
    const CheckStatus bad = CheckStatus::failed(QStringLiteral("f"));
    // A check that did not apply, and one that could not be made: only the second keeps "all passed" away.
    const CheckStatus absent = CheckStatus::skipped(QStringLiteral("Codex not installed"));
    const CheckStatus unreached = CheckStatus::couldNotRun(QStringLiteral("Could not reach backend"));
    // Warnings, failures and checks that could not run add up: one warning and two unreached
    // checks make 3. A skipped check is taken off the total instead, so one skipped of six gives
    // "All 5 checks passed". The cases with a warning or a failure end with the hint about Fix;
    // for checks that merely could not run, no such ending is expected.
    const std::vector<Case> cases{
        {"AllPassed", {ok(), ok(), ok(), ok(), ok(), ok()}, "All 6 checks passed", ".", "checkmark.circle.fill"},
        {"OneWarning",
         {ok(), warn, ok(), ok(), ok(), ok()},
         "1 check needs attention",
         ". Use Fix where it's offered.",
         "exclamationmark.triangle.fill"},
        {"WarningAndFailure",
         {ok(), warn, bad, ok(), ok(), ok()},
         "2 checks need attention",
         ". Use Fix where it's offered.",
         "exclamationmark.triangle.fill"},
        {"NotApplicable", {ok(), ok(), absent, ok(), ok(), ok()}, "All 5 checks passed", ".", "checkmark.circle.fill"},
        {"ServiceUnreachable",
         {ok(), ok(), ok(), unreached, ok(), unreached},
         "2 checks need attention",
         ".",
         "exclamationmark.triangle.fill"},
        {"NotApplicableAndUnreachable",
         {ok(), ok(), absent, unreached, ok(), unreached},
         "2 checks need attention",
         ".",
         "exclamationmark.triangle.fill"},
        {"WarningAndUnreachable",
         {warn, ok(), ok(), unreached, ok(), unreached},
         "3 checks need attention",
         ". Use Fix where it's offered.",
         "exclamationmark.triangle.fill"},
    };
    // All cases go through the same view, so each run must also fully replace the headline the
    // case before it left behind.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        completeRun(withStatuses(c.statuses));
        EXPECT_EQ(view->summary().toStdString(), c.summary);
        EXPECT_TRUE(view->detail().endsWith(QString::fromUtf8(c.detailEnd))) << view->detail().toStdString();
        EXPECT_TRUE(view->detail().startsWith(QStringLiteral("Last run at ")));
        EXPECT_EQ(view->headlineIcon().toStdString(), c.icon);
        EXPECT_EQ(view->headlineIconColour(), view->headlineIcon() == QLatin1String("checkmark.circle.fill")
                                                  ? QStringLiteral("good")
                                                  : QStringLiteral("warn"));
    }
}

TEST_F(DiagnosticsViewTest, ARunThatCheckedNothingIsNoCompletedRun) {
    // The application was gone: its list comes back pending.
    completeRun(DiagnosticCheck::initialList());
    EXPECT_FALSE(view->lastRun().has_value());
    EXPECT_EQ(view->summary(), QStringLiteral("Not checked yet"));
    // Nothing at all was checked.
    completeRun({});
    // An empty answer still replaces the rows; only the run time stays unset.
    EXPECT_TRUE(view->checks().isEmpty());
    EXPECT_FALSE(view->lastRun().has_value());
    EXPECT_EQ(view->summary(), QStringLiteral("Not checked yet"));
}

TEST_F(DiagnosticsViewTest, RowsShowTheirStatusAndFixOnlyWhereItApplies) {
    struct Case {
        CheckStatus status;
        const char *icon, *iconColour, *message, *messageColour;
        // The button needs both this and a fixable check, so the same warning is expected to show
        // Fix for one and not for the other.
        bool fix; // for a fixable check
    };
    const std::vector<Case> cases{
        {CheckStatus::passed(QStringLiteral("p")), "checkmark.circle.fill", "good", "p", "secondaryText", false},
        {CheckStatus::warning(QStringLiteral("w")), "exclamationmark.triangle.fill", "warn", "w", "warn", true},
        {CheckStatus::failed(QStringLiteral("f")), "xmark.circle.fill", "danger", "f", "danger", true},
        {CheckStatus::skipped(QStringLiteral("s")), "minus.circle.fill", "secondaryText", "s", "secondaryText", false},
        {CheckStatus::pending(), "circle", "secondaryText", "Not checked yet", "secondaryText", false},
        {CheckStatus::running(), "", "", "Checking...", "secondaryText", false},
        {CheckStatus::fixing(), "", "", "Fixing...", "secondaryText", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(CheckStatus::kindName(c.status.kind).toStdString());
        for (const bool fixable : {true, false}) {
            const DiagnosticCheck check{QStringLiteral("x"), QStringLiteral("X"), c.status, fixable};
            // No operations are passed, since the rows are derived from the checks alone.
            DiagnosticsView single({check}, {});
            const QVariantMap row = single.rows().first().toMap();
            EXPECT_EQ(row.value(QStringLiteral("icon")).toString().toStdString(), c.icon);
            EXPECT_EQ(row.value(QStringLiteral("iconColour")).toString().toStdString(), c.iconColour);
            EXPECT_EQ(row.value(QStringLiteral("message")).toString().toStdString(), c.message);
            EXPECT_EQ(row.value(QStringLiteral("messageColour")).toString().toStdString(), c.messageColour);
            EXPECT_EQ(row.value(QStringLiteral("showsFix")).toBool(), fixable && c.fix);
            // Expected busy rows are the ones without an icon in the table, running and fixing:
            // they show moving dots in place of a symbol.
            EXPECT_EQ(row.value(QStringLiteral("busy")).toBool(), c.icon[0] == '\0');
        }
    }
    // Translates the status colour words to the names of palette colours; "gray" and "secondary"
    // come to the same one.
    EXPECT_EQ(DiagnosticsView::statusColor(QStringLiteral("green")), QStringLiteral("good"));
    EXPECT_EQ(DiagnosticsView::statusColor(QStringLiteral("yellow")), QStringLiteral("warn"));
    EXPECT_EQ(DiagnosticsView::statusColor(QStringLiteral("red")), QStringLiteral("danger"));
    EXPECT_EQ(DiagnosticsView::statusColor(QStringLiteral("gray")), QStringLiteral("secondaryText"));
    EXPECT_EQ(DiagnosticsView::statusColor(QStringLiteral("secondary")), QStringLiteral("secondaryText"));
}

TEST_F(DiagnosticsViewTest, AFixThatAnswersATextLeavesThatRowFailedAndRunsNothing) {
    completeRun(withStatuses({ok(), ok(), CheckStatus::failed(QStringLiteral("Not configured")), ok(), ok(), ok()}));
    const int runsBefore = ops.runs;
    view->startFix(QStringLiteral("codex"));
    // The row changes within startFix(), before the answer, and its Fix button goes away with the
    // old status.
    EXPECT_EQ(view->checks()[2].status, CheckStatus::fixing());
    EXPECT_FALSE(view->rows()[2].toMap().value(QStringLiteral("showsFix")).toBool());
    EXPECT_FALSE(view->isRunning()) << "a fix is no run";
    EXPECT_EQ(view->checks()[1].status, ok()) << "other rows keep their state";

    ops.answerFix(QStringLiteral("Not signed in \u2014 sign out and sign in again"));
    // Waits for the row to leave "fixing", whatever follows, so that a wrong outcome fails in the
    // comparison below and not as a timeout.
    ASSERT_TRUE(waitUntil([&] { return view->checks()[2].status.kind != Kind::fixing; }));
    EXPECT_EQ(view->checks()[2].status,
              CheckStatus::failed(QStringLiteral("Not signed in \u2014 sign out and sign in again")));
    EXPECT_EQ(ops.runs, runsBefore);
    EXPECT_EQ(ops.fixes, QStringList{QStringLiteral("codex")});

    // An id the list does not hold does nothing.
    view->startFix(QStringLiteral("nope"));
    // The unknown id never reached the operation, so the list still holds the one earlier fix.
    EXPECT_EQ(ops.fixes, QStringList{QStringLiteral("codex")});
}

TEST_F(DiagnosticsViewTest, AFixThatAnswersNothingRunsEveryCheckAgain) {
    completeRun(withStatuses({CheckStatus::warning(QStringLiteral("w")), ok(), ok(), ok(), ok(), ok()}));
    // Ten minutes pass between the runs. Without this the time of the first run would equal that
    // of the second, and the check of lastRun() below would prove nothing.
    clockTime = clockTime.addSecs(600);
    view->startFix(QStringLiteral("shell"));
    ops.answerFix(std::nullopt);
    // The test does not start this run; the view does, once the fix has answered without a text.
    ASSERT_TRUE(waitUntil([&] { return view->isRunning(); }));
    EXPECT_EQ(kinds(), std::vector<Kind>(6, Kind::running));
    ops.answerRun(withStatuses({ok(), ok(), ok(), ok(), ok(), ok()}));
    ASSERT_TRUE(waitUntil([&] { return !view->isRunning(); }));
    EXPECT_EQ(view->lastRun(), clockTime);
    EXPECT_EQ(view->summary(), QStringLiteral("All 6 checks passed"));
}

TEST_F(DiagnosticsViewTest, TheReimportShowsRescanningWhileItRuns) {
    EXPECT_TRUE(view->hasMaintenance());
    EXPECT_EQ(view->rescanButtonText(), QStringLiteral("Rescan"));
    view->startRescan();
    EXPECT_TRUE(view->isRescanning());
    EXPECT_EQ(view->rescanButtonText(), QStringLiteral("Rescanning"));
    EXPECT_EQ(view->summary(), QStringLiteral("Not checked yet")) << "the rest of the page is untouched";
    ops.answerRescan();
    ASSERT_TRUE(waitUntil([&] { return !view->isRescanning(); }));
    EXPECT_EQ(ops.rescans, 1);
    EXPECT_FALSE(make(false)->hasMaintenance());
}

TEST_F(DiagnosticsViewTest, EveryVisitStartsAfreshAndDropsTheLastVisitsWork) {
    completeRun(withStatuses({CheckStatus::warning(QStringLiteral("w")), ok(), ok(), ok(), ok(), ok()}));
    view->startFix(QStringLiteral("shell"));
    // The fix started above is still waiting for its answer at this point, which is the situation
    // under test.
    view->appear(); // the page shown again: pending rows, no last run, a new run
    EXPECT_FALSE(view->lastRun().has_value());
    EXPECT_EQ(view->checks(), DiagnosticCheck::initialList()) << "the visit first shows the pending rows";
    EXPECT_EQ(view->summary(), QStringLiteral("Not checked yet"));
    // appear() shows the pending rows first and starts its run a little later, so the start has to
    // be waited for.
    ASSERT_TRUE(waitUntil([&] { return view->isRunning(); }));
    // One run from completeRun() and one from this visit.
    EXPECT_EQ(ops.runs, 2);
    // Reaches the fix of the earlier visit, which still holds its slot. For a current fix such a
    // text would mark the row as failed.
    ops.answerFix(QStringLiteral("late"));
    QCoreApplication::processEvents();
    for (const DiagnosticCheck &check : view->checks()) {
        EXPECT_NE(check.status.message, QStringLiteral("late")) << "the earlier visit's fix is dropped";
    }
    ops.answerRun(withStatuses({ok(), ok(), ok(), ok(), ok(), ok()}));
    ASSERT_TRUE(waitUntil([&] { return !view->isRunning(); }));
    EXPECT_EQ(view->summary(), QStringLiteral("All 6 checks passed"));
}

TEST(DiagnosticsViewTime, TheLastRunIsTheLocalesShortTime) {
    const QDateTime date(QDate(2025, 7, 1), QTime(13, 5), Qt::UTC);
    EXPECT_EQ(DiagnosticsView::shortTime(date, QLocale(QStringLiteral("en_US")), QTimeZone::utc()),
              QStringLiteral("1:05\u202fPM"));
    EXPECT_EQ(DiagnosticsView::shortTime(date, QLocale(QStringLiteral("en_GB")), QTimeZone::utc()),
              QStringLiteral("13:05"));
    // In July Berlin is two hours ahead of UTC, so 13:05 becomes 15:05. The zone is applied as
    // well as the locale's format.
    EXPECT_EQ(DiagnosticsView::shortTime(date, QLocale(QStringLiteral("de_DE")), QTimeZone("Europe/Berlin")),
              QStringLiteral("15:05"));
}

// ---- The page ------------------------------------------------------------------------------------------------

namespace {

// Searches depth first through the visual children, so the results follow the order of the rows on
// the page. The root itself is not compared, a match is searched further for matches inside it,
// and the root must not be null.
QList<QQuickItem *> partsNamed(QQuickItem *root, const QString &name) {
    QList<QQuickItem *> found;
    for (QQuickItem *child : root->childItems()) {
        if (child->objectName() == name) {
            found << child;
        }
        found << partsNamed(child, name);
    }
    return found;
}

// The parameter is true for dark and false for light.
class DiagnosticsPageTest : public ::testing::TestWithParam<bool> {};

// Adds up the differences of the three channels, from 0 for equal colours to 765 for black against
// white. Alpha is ignored.
int colourDistance(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// Whether the picture shows the symbol `icon` in `fill` with its mark inside: the shape's colour around a
// middle column that also holds another colour (the mark stroked over it).
::testing::AssertionResult drawsSymbolWithMark(const QImage &picture, QQuickItem *icon, QColor fill) {
    // Scene coordinates are used directly as picture coordinates, so this expects one pixel per
    // unit. Rounding outwards keeps the pixels that the icon covers only in part.
    const QRect box = icon->mapRectToScene(QRectF(0, 0, icon->width(), icon->height())).toAlignedRect();
    int filled = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            // The tolerance of 60 out of 765 lets slightly blended pixels at the edges count as
            // the fill.
            filled += colourDistance(picture.pixelColor(x, y), fill) < 60 ? 1 : 0;
        }
    }
    int marked = 0;
    const int middle = box.center().x();
    // Looks at the middle part of the column only, away from the upper and lower edge of the
    // shape, where background could pass for a mark. In a box 20 pixels high these are the rows 8
    // to 15.
    for (int y = box.top() + box.height() * 2 / 5; y <= box.top() + box.height() * 3 / 4; ++y) {
        marked += colourDistance(picture.pixelColor(middle, y), fill) > 200 ? 1 : 0;
    }
    // At least a fifth of the box must have the fill, for 20 by 20 pixels that is 80. This comes
    // before the test for the mark, because with no shape drawn the plain background in the middle
    // would be taken for one.
    if (filled < box.width() * box.height() / 5) {
        return ::testing::AssertionFailure() << "the shape is not drawn: " << filled << " pixels of its colour";
    }
    if (marked == 0) {
        return ::testing::AssertionFailure() << "the shape has no mark";
    }
    return ::testing::AssertionSuccess();
}

} // namespace

TEST_P(DiagnosticsPageTest, ShowsTheRowsRunsOnEveryVisitAndFixesFromTheKeyboard) {
    const bool dark = GetParam();
    AppearanceScope appearance(dark);
    // Operations, view and engine are declared in this order so that each outlives the one that
    // refers to it.
    Scripted ops;
    ops.arm();
    DiagnosticsView::Options options;
    options.locale = QLocale(QStringLiteral("en_US"));
    options.timeZone = QTimeZone::utc();
    options.now = [] { return QDateTime(QDate(2025, 3, 1), QTime(15, 41), Qt::UTC); };
    DiagnosticsView view(DiagnosticCheck::initialList(), ops.operations(), options);
    QmlTestEngine qml;
    auto *page = qobject_cast<QQuickItem *>(qml.create(QUrl(QStringLiteral("qrc:/Tarnwick/Agents/DiagnosticsPage.qml")),
                                                       {{QStringLiteral("view"), QVariant::fromValue(&view)}}));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(part(page, "diagnosticsSummary")->property("text").toString(), QStringLiteral("Not checked yet"));
    // The test never calls startRun(): creating the page is enough to begin a visit.
    ASSERT_TRUE(waitUntil([&] { return ops.runs == 1; })) << "the visit starts a run";
    ASSERT_FALSE(qml.render(page, QSize(640, 760)).isNull());
    EXPECT_EQ(partsNamed(page, QStringLiteral("diagnosticsStatusDots")).size(), 6);
    // While a run is on, every row shows its dots, and each of them has a name so that the state
    // is read out as well.
    for (QQuickItem *dots : partsNamed(page, QStringLiteral("diagnosticsStatusDots"))) {
        EXPECT_TRUE(dots->isVisible());
        EXPECT_EQ(accessibleName(dots), QStringLiteral("Checking"));
    }
    auto *runButton = part(page, "diagnosticsRunButton");
    ASSERT_NE(runButton, nullptr);
    // The run button is off during a run, so the page cannot start a second one on top of it.
    EXPECT_FALSE(part(runButton, "diagnosticsPillButtonPress")->isEnabled());

    // Rows 0, 3 and 5 need attention, but the check in row 5 is not fixable. That gives a summary
    // of 3 and only two Fix buttons.
    ops.answerRun(withStatuses({CheckStatus::warning(QStringLiteral("OTEL exports found in: .zshrc")),
                                CheckStatus::passed(QStringLiteral("Configured with key tw_claudek...")),
                                CheckStatus::skipped(QStringLiteral("Codex not installed")),
                                CheckStatus::failed(QStringLiteral("Rejected keys: Mistral Vibe")),
                                CheckStatus::passed(QStringLiteral("All endpoints point to ingest.example")),
                                CheckStatus::warning(QStringLiteral("Mistral Vibe: configured, but the backend has "
                                                                    "never received telemetry."))}));
    ASSERT_TRUE(waitUntil([&] { return !view.isRunning(); }));
    QCoreApplication::processEvents();
    page->window()->setColor(tarnwick::Palette::page.resolve(dark)); // the settings window's own background
    const QImage picture = qml.render(page, QSize(640, 760));
    ASSERT_FALSE(picture.isNull());
    const QString folder = QStringLiteral(TARNWICK_BINARY_DIR "/test-artifacts");
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(picture.save(folder + (dark ? QStringLiteral("/diagnostics-page-dark.png")
                                            : QStringLiteral("/diagnostics-page-light.png"))));
    EXPECT_GT(distinctColours(picture, 128), 32);
    EXPECT_EQ(part(page, "diagnosticsSummary")->property("text").toString(), QStringLiteral("3 checks need attention"));
    // Fix on the two fixable rows that need attention; the telemetry warning is not fixable.
    QList<QQuickItem *> shownFixes;
    // Every match is filtered by visibility, because a button may exist in a row that does not
    // offer it.
    for (QQuickItem *fix : partsNamed(page, QStringLiteral("diagnosticsFixButton"))) {
        if (fix->isVisible()) {
            shownFixes << fix;
        }
    }
    // The tests below index both entries, so a wrong count has to stop here.
    ASSERT_EQ(shownFixes.size(), 2);
    // Each row is read out: its check's name, its outcome in a word, its message.
    QQuickWindow *window = page->window();
    const QStringList outcomes{"Warning", "Passed", "Skipped", "Failed", "Passed", "Warning"};
    // The comparison is exact, so it also fails if another graphic, such as the headline's symbol,
    // is read out among the outcomes.
    EXPECT_EQ(showingNames(window, QAccessible::Graphic), outcomes);
    for (const DiagnosticCheck &check : view.checks()) {
        EXPECT_NE(showingNamed(window, check.title, QAccessible::StaticText), nullptr) << check.title.toStdString();
    }
    EXPECT_NE(showingNamed(window, view.detail(), QAccessible::StaticText), nullptr);
    EXPECT_TRUE(showingDisabled(window).isEmpty()) << showingDisabled(window).join(", ").toStdString();
    // The name includes the check's title; with the visible word alone, the two buttons would
    // sound the same in a screen reader.
    EXPECT_EQ(accessibleName(shownFixes[0]), QStringLiteral("Fix Shell Environment"));
    EXPECT_EQ(accessibleName(shownFixes[1]), QStringLiteral("Fix API Key Validation"));
    EXPECT_TRUE(part(page, "diagnosticsMaintenance")->isVisible());

    // Tab reaches the Fix button; Space runs it.
    shownFixes[0]->forceActiveFocus(Qt::TabFocusReason);
    ASSERT_TRUE(shownFixes[0]->hasActiveFocus());
    QTest::keyClick(page->window(), Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return !ops.fixes.isEmpty(); }));
    EXPECT_EQ(ops.fixes, QStringList{QStringLiteral("shell")});
    ops.answerFix(QStringLiteral("Failed to fix .zshrc: no"));
    ASSERT_TRUE(waitUntil([&] { return view.checks()[0].status.kind == Kind::failed; }));
    // Still the visit's own run: a fix that answers with a text starts no new one.
    EXPECT_EQ(ops.runs, 1);

    // The rescan button from the keyboard too.
    QQuickItem *rescan = part(part(page, "diagnosticsRescanButton"), "diagnosticsPillButtonPress");
    // The focus and the name belong to the press item inside the pill button, so that is the one
    // to look up.
    ASSERT_NE(rescan, nullptr);
    EXPECT_EQ(accessibleName(rescan), QStringLiteral("Rescan")) << "named by what it shows";
    rescan->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(page->window(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return view.isRescanning(); }));
    ops.answerRescan();
    ASSERT_TRUE(waitUntil([&] { return !view.isRescanning(); }));
}

// The headline's symbol changes while the page stays: each run's symbol is drawn with its mark, as the rows'.
TEST_P(DiagnosticsPageTest, TheHeadlineSymbolKeepsItsMarkFromRunToRun) {
    const bool dark = GetParam();
    AppearanceScope appearance(dark);
    Scripted ops;
    ops.arm();
    // The default clock and locale will do, since this test reads no time.
    DiagnosticsView view(DiagnosticCheck::initialList(), ops.operations());
    QmlTestEngine qml;
    auto *page = qobject_cast<QQuickItem *>(qml.create(QUrl(QStringLiteral("qrc:/Tarnwick/Agents/DiagnosticsPage.qml")),
                                                       {{QStringLiteral("view"), QVariant::fromValue(&view)}}));
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(waitUntil([&] { return ops.runs == 1; }));
    ops.answerRun(withStatuses({ok(), ok(), ok(), ok(), ok(), ok()}));
    ASSERT_TRUE(waitUntil([&] { return !view.isRunning(); }));
    QQuickItem *icon = part(page, "diagnosticsHeadlineIcon");
    ASSERT_NE(icon, nullptr);
    // A passed run must give the check mark's shape in the "good" colour of the current
    // appearance, with the mark visible inside.
    EXPECT_TRUE(drawsSymbolWithMark(qml.render(page, QSize(640, 700)), icon, tarnwick::Palette::good.resolve(dark)));

    view.startRun();
    EXPECT_FALSE(icon->isVisible()) << "no symbol while checking";
    // Draws a frame without the symbol, so the next picture has to bring it back on the same item,
    // now with another shape and colour.
    ASSERT_FALSE(qml.render(page, QSize(640, 700)).isNull());
    ops.answerRun(withStatuses({CheckStatus::warning(QStringLiteral("w")), ok(), ok(), ok(), ok(), ok()}));
    ASSERT_TRUE(waitUntil([&] { return !view.isRunning(); }));
    EXPECT_EQ(part(page, "diagnosticsSummary")->property("text").toString(), QStringLiteral("1 check needs attention"));
    EXPECT_TRUE(drawsSymbolWithMark(qml.render(page, QSize(640, 700)), icon, tarnwick::Palette::warn.resolve(dark)));

    // Goes back from the triangle to the first symbol, so the change is covered in both
    // directions.
    view.startRun();
    ASSERT_FALSE(qml.render(page, QSize(640, 700)).isNull());
    ops.answerRun(withStatuses({ok(), ok(), ok(), ok(), ok(), ok()}));
    ASSERT_TRUE(waitUntil([&] { return !view.isRunning(); }));
    EXPECT_TRUE(drawsSymbolWithMark(qml.render(page, QSize(640, 700)), icon, tarnwick::Palette::good.resolve(dark)));
}

TEST_P(DiagnosticsPageTest, WithoutAReimportThereIsNoMaintenanceSection) {
    AppearanceScope appearance(GetParam());
    Scripted ops;
    ops.arm();
    // With no rescan operation the section exists on the page but stays hidden.
    DiagnosticsView view(DiagnosticCheck::initialList(), ops.operations(false));
    QmlTestEngine qml;
    auto *page = qobject_cast<QQuickItem *>(qml.create(QUrl(QStringLiteral("qrc:/Tarnwick/Agents/DiagnosticsPage.qml")),
                                                       {{QStringLiteral("view"), QVariant::fromValue(&view)}}));
    ASSERT_NE(page, nullptr);
    ASSERT_FALSE(qml.render(page, QSize(640, 700)).isNull());
    EXPECT_FALSE(part(page, "diagnosticsMaintenance")->isVisible());
    ASSERT_TRUE(waitUntil([&] { return ops.runs == 1; }));
    // An empty answer ends the run without counting as a completed one, so the headline returns to
    // its first text.
    ops.answerRun({});
    ASSERT_TRUE(waitUntil([&] { return !view.isRunning(); }));
    EXPECT_EQ(part(page, "diagnosticsSummary")->property("text").toString(), QStringLiteral("Not checked yet"));

    // Every visit runs the checks again.
    page->setVisible(false); // the first visit ends; the engine keeps it until the test is over
    // A second page on the same view stands for the next visit. Its creation must begin run number
    // two even though the view has been used before.
    auto *again =
        qobject_cast<QQuickItem *>(qml.create(QUrl(QStringLiteral("qrc:/Tarnwick/Agents/DiagnosticsPage.qml")),
                                              {{QStringLiteral("view"), QVariant::fromValue(&view)}}));
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(waitUntil([&] { return ops.runs == 2; }));
    ops.answerRun(withStatuses({ok(), ok(), ok(), ok(), ok(), ok()}));
    ASSERT_TRUE(waitUntil([&] { return !view.isRunning(); }));
    EXPECT_EQ(part(again, "diagnosticsSummary")->property("text").toString(), QStringLiteral("All 6 checks passed"));
}

// Runs each page test with false and with true; appearanceName turns the value into the readable
// end of the test's name.
INSTANTIATE_TEST_SUITE_P(Appearances, DiagnosticsPageTest, ::testing::Bool(), appearanceName);
