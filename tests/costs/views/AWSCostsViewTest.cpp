// The Infra page's summary: the spend bar's lengths, the trend pill's texts and colours, the figures, title,
// pace line and note of the page over a real cost monitor (its snapshot from the cache file, its fetches from a
// fake), and the page loaded offscreen in light and dark.
#include "../../ui/kit/LanternTestSupport.h"

#include "AWSCostsStage.h"

#include "costs/aws/AlertNotifying.h"
#include "costs/aws/CostDates.h"
#include "costs/aws/CostMonitor.h"
#include "costs/views/AWSCostsViewModel.h"
#include "costs/views/CostSpendBar.h"
#include "costs/views/CostTrendPill.h"
#include "platform/Clock.h"
#include "platform/Preferences.h"
#include "ui/kit/Palette.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QCoroTimer>
#include <QDir>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTimeZone>
#include <QTimer>

#include <cmath>

using namespace tarnwick;
using namespace tarnwick::test;

namespace {

// The monitor's clock: March 11th, ten days of the month over, so forecasts are 3.1 × the spend.
const QDateTime march = costsMarch;
// The rules below take their locale as an argument, so a fixed one keeps month names and thousands
// separators the same on each machine. It copies an inline constant defined earlier in this
// translation unit, which is therefore initialised first.
const QLocale english = costsEnglish;

TEST(CostSpendBarLayout, PartsAndTickOnAStrip) {
    const struct {
        const char *name;
        SpendTrend trend;
        double spent;
        double forecast;
        std::optional<double> tick;
    } cases[] = {
        {"nothing: the track only", {0, 0, std::nullopt}, 0, 0, std::nullopt},
        {"only this month: both fills full, no tick", {5, 0, std::nullopt}, 300, 300, std::nullopt},
        {"a little against a big last month: a dot, no tick", {1, 1000, std::nullopt}, 8, 8, std::nullopt},
        {"forecast above last month", {50, 100, 150}, 100, 300, 199},
        {"a credit draws no spent part", {-5, 10, std::nullopt}, 0, 0, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A strip of 300 px divides evenly by the trends in the table, which keeps the expected
        // widths whole. The 8 is the bar's height and also the shortest fill a positive spend
        // gets.
        const CostSpendBar::Layout layout = CostSpendBar::layout(c.trend, 300, 8);
        EXPECT_DOUBLE_EQ(layout.spentWidth, c.spent);
        EXPECT_DOUBLE_EQ(layout.forecastWidth, c.forecast);
        // Comparing the optionals checks presence and place in one go: a row with no tick fails if
        // the layout returns any offset, even 0.
        EXPECT_EQ(layout.tickOffset, c.tick);
    }
}

// The change is a fraction, so 0.15 reads 15% and 12 (1200%) is cut to "999%+". The sign picks the
// arrow, while the colours ask for the rising flag first: with it set the accent is used even for
// -0.4. Without it a fall is good and a rise stays neutral. Rounding decides the small cases:
// 0.003 gives 0% and "No change", 0.0051 gives 1% and "Up 1%".
TEST(CostTrendPillRules, ArrowTextColoursAndWords) {
    const struct {
        double change;
        bool rising;
        const char *text;
        const char *textColor;
        const char *fillColor;
        const char *words;
    } cases[] = {
        {0.003, false, "\u2192 0%", "secondaryText", "surface", "No change"},
        {-0.003, false, "\u2192 0%", "secondaryText", "surface", "No change"},
        {-0.4, false, "\u2193 40%", "good", "goodTint", "Down 40%"},
        {0.15, false, "\u2191 15%", "secondaryText", "surface", "Up 15%"},
        {0.15, true, "\u2191 15%", "accentText", "accentTint", "Up 15%"},
        {-0.4, true, "\u2193 40%", "accentText", "accentTint", "Down 40%"},
        {12, true, "\u2191 999%+", "accentText", "accentTint", "Up 999%+"},
        // Past the flat band but rounding to 0%: the arrow moves, the words stay.
        {0.004, false, "\u2192 0%", "secondaryText", "surface", "No change"},
        {0.0051, false, "\u2191 1%", "secondaryText", "surface", "Up 1%"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.change);
        const CostTrendPill pill{c.change, c.rising, QStringLiteral(" vs Feb")};
        // The expected text holds an arrow, which takes several bytes in UTF-8 and would break
        // under fromLatin1; the colour names and words beside it are plain ASCII.
        EXPECT_EQ(pill.text(), QString::fromUtf8(c.text) + QStringLiteral(" vs Feb"));
        EXPECT_EQ(pill.textColor(), QString::fromLatin1(c.textColor));
        EXPECT_EQ(pill.fillColor(), QString::fromLatin1(c.fillColor));
        EXPECT_EQ(pill.changeWords(), QString::fromLatin1(c.words));
        // The accessible name is built from the words and not from the drawn text, so that a
        // screen reader says "Down 40% vs Feb" and doesn't have to read out an arrow.
        EXPECT_EQ(pill.accessibleName(), QString::fromLatin1(c.words) + QStringLiteral(" vs Feb"));
    }
}

using Model = AWSCostsViewModel;

// A count appears from two accounts up; none and one both read "AWS". A month that can't be
// parsed, here "0000-00", falls back to "This month" in place of a name.
TEST(AWSCostsRules, TitleLabelAndMonth) {
    EXPECT_EQ(Model::titleLabel(0), QStringLiteral("AWS"));
    EXPECT_EQ(Model::titleLabel(1), QStringLiteral("AWS"));
    EXPECT_EQ(Model::titleLabel(2), QStringLiteral("2 accounts"));
    EXPECT_EQ(Model::header(3, QStringLiteral("2026-03"), english), QStringLiteral("3 accounts · March"));
    EXPECT_EQ(Model::header(1, QStringLiteral("0000-00"), english), QStringLiteral("AWS · This month"));
}

// The forecast spreads the spend of the whole days gone by over the month: on March 11th that is
// 100 / 10 × 31 = 310, and the ten hours of the 11th don't count. A missing last month becomes 0,
// whereas a missing total leaves the forecast empty.
TEST(AWSCostsRules, FiguresFollowTheMonitorsClock) {
    const Model::Figures figures = Model::figures(100, std::nullopt, march);
    EXPECT_EQ(figures.total, 100);
    EXPECT_EQ(figures.lastMonth, 0);
    ASSERT_TRUE(figures.forecast.has_value());
    EXPECT_DOUBLE_EQ(*figures.forecast, 310);
    // March 3rd at 23:00 has two whole days behind it, too few for a forecast even though both
    // amounts are known.
    const QDateTime third = QDateTime(QDate(2026, 3, 3), QTime(23, 0), QTimeZone::utc());
    EXPECT_FALSE(Model::figures(100, 50, third).forecast.has_value()) << "too early in the month";
    EXPECT_FALSE(Model::figures(std::nullopt, 50, march).forecast.has_value());
}

// The skeleton needs both no total and no error, and then either a fetch under way or no snapshot
// at all. That is why the third row, an idle monitor whose snapshot yields no total, isn't
// loading, while the second, the same with a fetch running, is.
TEST(AWSCostsRules, LoadingFirstOnlyBeforeAnyFigures) {
    const struct {
        bool hasTotal, hasError, refreshing, hasSnapshot, loading;
    } cases[] = {
        {false, false, false, false, true}, {false, false, true, true, true}, {false, false, false, true, false},
        {false, true, true, false, false},  {true, false, true, true, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Model::isLoadingFirst(c.hasTotal, c.hasError, c.refreshing, c.hasSnapshot), c.loading);
    }
}

// The pill compares the forecast, not the spend so far, with last month; the figures are given as
// total, last month, forecast. A last month of 0 gives no pill because there would be nothing to
// divide by.
TEST(AWSCostsRules, PillNeedsAForecastAndALastMonth) {
    const QString month = QStringLiteral("2026-03");
    EXPECT_FALSE(Model::pill({100, 0, 310}, month, english)) << "last month 0";
    EXPECT_FALSE(Model::pill({100, 200, std::nullopt}, month, english)) << "no forecast";
    EXPECT_FALSE(Model::pill({std::nullopt, 200, 310}, month, english)) << "no total";

    // 300 / 250 - 1 = 0.2, exactly the limit. Rising starts above 1.2 times last month, so this
    // one is still calm and the 300.01 further down is not.
    const std::optional<CostTrendPill> exact = Model::pill({100, 250, 300}, month, english);
    ASSERT_TRUE(exact);
    EXPECT_FALSE(exact->rising) << "exactly 1.2 × last month";
    // 0.2 has no exact binary form and the result depends on how the division is done, hence a
    // tolerance in place of equality.
    EXPECT_NEAR(exact->change, 0.2, 1e-12);
    EXPECT_EQ(exact->suffix, QStringLiteral(" vs Feb"));
    EXPECT_TRUE(Model::pill({100, 250, 300.01}, month, english)->rising) << "a cent more";
    // Without a month part there is no earlier month to name, so the suffix turns to general
    // words.
    EXPECT_EQ(Model::pill({100, 250, 300}, QStringLiteral("2026"), english)->suffix, QStringLiteral(" vs last month"));
    // January has to wrap round to December and not end up at month 0.
    EXPECT_EQ(Model::pill({100, 250, 300}, QStringLiteral("2026-01"), english)->suffix, QStringLiteral(" vs Dec"));
}

// The three parts are the forecast, last month's name and last month's amount. Name and amount
// come and go together, and the forecast is independent of them, so each half can stand alone.
// Without a total there is no line at all, even with a last month of 250.
TEST(AWSCostsRules, PaceLineParts) {
    const QString month = QStringLiteral("2026-03");
    // Left empty on purpose: with no currency given the amounts are still written in dollars.
    const std::optional<QString> usd;
    EXPECT_FALSE(Model::paceLine({std::nullopt, 250, std::nullopt}, usd, month, english));
    EXPECT_EQ(Model::paceLine({100, 250, 310}, usd, month, english),
              (Model::PaceLine{QStringLiteral("$310.00"), QStringLiteral("February"), QStringLiteral("$250.00")}));
    EXPECT_EQ(Model::paceLine({100, 0, 310}, usd, month, english),
              (Model::PaceLine{QStringLiteral("$310.00"), std::nullopt, std::nullopt}))
        << "no last-month text without last month";
    EXPECT_EQ(Model::paceLine({100, 250, std::nullopt}, usd, month, english),
              (Model::PaceLine{std::nullopt, QStringLiteral("February"), QStringLiteral("$250.00")}))
        << "no forecast: last month kept";
    // An unreadable month gives "Last month" with a capital, as it stands where a month's name
    // would.
    EXPECT_EQ(Model::paceLine({100, 250, std::nullopt}, usd, QStringLiteral("x"), english)->lastMonthName,
              QStringLiteral("Last month"));
    // An unknown total is an en dash, so it can't be mistaken for a spend of $0.00.
    EXPECT_EQ(Model::totalText({std::nullopt, 0, std::nullopt}, usd), QStringLiteral("\u2013"));
    EXPECT_EQ(Model::totalText({1234.5, 0, std::nullopt}, usd), QStringLiteral("$1,234.50"));
}

// A note comes in as a loose map and counts only with a text and one of three known actions. An
// unknown action ("launch"), an empty variant and a map without text all give no note, so the page
// never draws a button that has nothing to send.
TEST(AWSCostsRules, NoteFromThePopover) {
    using Action = Model::Note::Action;
    const auto note = [](const char *action) {
        return QVariant(QVariantMap{{"text", "Sign in to the dev profile"}, {"action", action}});
    };
    EXPECT_EQ(Model::noteFrom(note("signIn")), (Model::Note{"Sign in to the dev profile", Action::signIn}));
    EXPECT_EQ(Model::noteFrom(note("waiting"))->action, Action::waiting);
    EXPECT_EQ(Model::noteFrom(note("openSettings"))->action, Action::openSettings);
    EXPECT_FALSE(Model::noteFrom(note("launch")));
    EXPECT_FALSE(Model::noteFrom(QVariant()));
    EXPECT_FALSE(Model::noteFrom(QVariant(QVariantMap{{"action", "signIn"}}))) << "no text";
    // Each action has a title for the button and a separate kind for the host. "waiting" is the
    // odd one: the button offers to cancel, so its kind is the cancelling one.
    const struct {
        Action action;
        const char *title;
        const char *kind;
    } buttons[] = {{Action::openSettings, "Open Settings", "awsSettings"},
                   {Action::signIn, "Sign in", "awsSignIn"},
                   {Action::waiting, "Cancel", "awsCancelSignIn"}};
    for (const auto &b : buttons) {
        EXPECT_EQ(Model::noteButtonTitle(b.action), QString::fromLatin1(b.title));
        EXPECT_EQ(Model::noteActionKind(b.action), QString::fromLatin1(b.kind));
    }
    EXPECT_FALSE(Model::showsNote(true, true)) << "an error hides the banner";
    EXPECT_TRUE(Model::showsNote(false, true));
    EXPECT_FALSE(Model::showsNote(false, false));
}

// The amounts add up to 170 this month and 300 last month, from which the page tests derive their
// figures. The third account is in neither last month nor the names, so sums and rows must cope
// with gaps. The default month is the stage clock's; any other makes the snapshot an outdated one.
CostSnapshot threeAccounts(const QString &month = QStringLiteral("2026-03")) {
    CostSnapshot snapshot;
    snapshot.fetchedAt = march;
    snapshot.currency = QStringLiteral("USD");
    snapshot.month = month;
    snapshot.thisMonth = {{"111111111111", 100}, {"222222222222", 50}, {"333333333333", 20}};
    snapshot.lastMonth = {{"111111111111", 200}, {"222222222222", 100}};
    snapshot.accountNames = QMap<QString, QString>{{"111111111111", "Production"}, {"222222222222", "Staging"}};
    return snapshot;
}

using AWSCostsPage = AWSCostsStage;

// From the 170 spent, 170 × 3.1 gives the forecast of 527, and 527 / 300 - 1 = 0.757 gives the
// pill's 76%. That is past the limit of 1.2 × 300 = 360, so the pill is rising.
TEST_F(AWSCostsPage, ACurrentSnapshotShowsItsFigures) {
    make(threeAccounts());
    EXPECT_EQ(model.headerText(), QStringLiteral("3 accounts · March"));
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_FALSE(model.isLoadingFirst());
    EXPECT_FALSE(model.showsRefreshing());
    EXPECT_EQ(model.totalText(), QStringLiteral("$170.00"));
    ASSERT_TRUE(model.showsPill());
    EXPECT_TRUE(model.pillRising()) << "527 against 300";
    EXPECT_EQ(model.pillSuffix(), QStringLiteral(" vs Feb"));
    EXPECT_TRUE(model.showsFigures());
    EXPECT_EQ(model.forecastText(), QStringLiteral("$527.00"));
    // The label ends in a space because the amount is drawn straight after it.
    EXPECT_EQ(model.lastMonthLabel(), QStringLiteral("February "));
    EXPECT_EQ(model.lastMonthText(), QStringLiteral("$300.00"));
    EXPECT_EQ(model.trend().value("thisMonth").toDouble(), 170);
    EXPECT_TRUE(model.trend().value("hasForecast").toBool());
    EXPECT_EQ(model.summaryAccessibleName(),
              QStringLiteral("3 accounts · March, $170.00, Up 76% vs Feb, On pace for $527.00, February $300.00"));
}

// Accounts are counted over the spend of both months, not over the names: the snapshot still names
// two accounts when the first header reads "AWS". Adding 5 for another account last month makes it
// two, though that account has spent nothing this month.
TEST_F(AWSCostsPage, OneAccountReadsAWSAndTwoReadTheirCount) {
    CostSnapshot one = threeAccounts();
    one.thisMonth = {{"111111111111", 10}};
    one.lastMonth = {};
    make(one);
    EXPECT_EQ(model.headerText(), QStringLiteral("AWS · March"));
    EXPECT_FALSE(model.showsPill()) << "last month 0";
    EXPECT_FALSE(model.showsLastMonth());
    EXPECT_TRUE(model.showsFigures()) << "the bar is still drawn";
    one.lastMonth = {{"222222222222", 5}};
    // A second make() takes the old monitor off the model, rewrites the cache file and attaches a
    // new monitor, so the changed snapshot arrives the same way the first one did.
    make(one);
    EXPECT_EQ(model.headerText(), QStringLiteral("2 accounts · March"));
}

// The month shown is the clock's, and February's amounts aren't passed off as March's. The
// snapshot still counts as present, which is why an idle page shows a dash and needs a running
// fetch to show the skeleton.
TEST_F(AWSCostsPage, ASnapshotOfAnEarlierMonthCountsAsNoFigures) {
    make(threeAccounts(QStringLiteral("2026-02")));
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.headerText(), QStringLiteral("AWS · March"));
    EXPECT_EQ(model.totalText(), QStringLiteral("\u2013"));
    EXPECT_FALSE(model.isLoadingFirst()) << "a dash, not the skeleton";
    EXPECT_FALSE(model.showsFigures());
    // The fetch stays at its gate for the rest of the test; the stage's destructor opens the gate
    // and waits for the monitor to finish.
    startHeldFetch();
    EXPECT_TRUE(model.isLoadingFirst()) << "refreshing: the skeleton";
    EXPECT_FALSE(model.showsRefreshing());
}

TEST_F(AWSCostsPage, ARefreshAddsTheDotsOnlyOverFigures) {
    make(std::nullopt);
    EXPECT_TRUE(model.isLoadingFirst()) << "nothing read yet";
    startHeldFetch();
    EXPECT_TRUE(model.isLoadingFirst());
    EXPECT_FALSE(model.showsRefreshing());
    // The reading has to be in the script before the event loop runs again: the fetch looks for it
    // after its gate, and without one it would throw the script's error.
    script->reading = threeAccounts();
    release();
    // release() merely restarts the gate's timer with 0 ms. The fetch goes on once this wait spins
    // the event loop.
    ASSERT_TRUE(waitUntil([this] { return !monitor->isRefreshing(); }));
    EXPECT_FALSE(model.isLoadingFirst());
    EXPECT_EQ(model.totalText(), QStringLiteral("$170.00"));

    // The same monitor now has figures, so the second fetch shows the dots where the first showed
    // the skeleton. The two are never shown together.
    startHeldFetch();
    EXPECT_TRUE(model.showsRefreshing());
    EXPECT_FALSE(model.isLoadingFirst());
    EXPECT_EQ(model.totalText(), QStringLiteral("$170.00")) << "the figures stay";
    EXPECT_TRUE(model.summaryAccessibleName().startsWith(QStringLiteral("3 accounts · March, Refreshing, $170.00")));
}

TEST_F(AWSCostsPage, TheNoteBannerSendsItsActionAndGivesWayToAnError) {
    make(threeAccounts());
    QSignalSpy performed(&model, &AWSCostsViewModel::perform);
    model.activateNote();
    EXPECT_EQ(performed.count(), 0) << "no note, no banner";

    const struct {
        const char *action;
        const char *title;
        const char *kind;
        bool waiting;
    } cases[] = {{"openSettings", "Open Settings", "awsSettings", false},
                 {"signIn", "Sign in", "awsSignIn", false},
                 {"waiting", "Cancel", "awsCancelSignIn", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.action);
        model.setNote(QVariantMap{{"text", "AWS needs you"}, {"action", c.action}});
        EXPECT_TRUE(model.showsNote());
        EXPECT_EQ(model.noteText(), QStringLiteral("AWS needs you"));
        EXPECT_EQ(model.noteButtonTitle(), QString::fromLatin1(c.title));
        EXPECT_EQ(model.noteWaiting(), c.waiting);
        // The spy gathers signals over all cases, so it is emptied before each press for the count
        // and the first entry to belong to this case.
        performed.clear();
        model.activateNote();
        ASSERT_EQ(performed.count(), 1);
        EXPECT_EQ(performed[0][0].toString(), QString::fromLatin1(c.kind));
    }

    // The note of the last case is still set here, so the banner disappears because of the error
    // alone. The monitor keeps its earlier snapshot through a failed fetch.
    fail();
    EXPECT_TRUE(model.hasError());
    EXPECT_FALSE(model.showsNote()) << "the error box takes the note's place";
    EXPECT_EQ(model.totalText(), QStringLiteral("$170.00")) << "the figures stay with an error";
    performed.clear();
    // Pressing a note that is hidden behind the error box must not reach the host either.
    model.activateNote();
    EXPECT_EQ(performed.count(), 0);
}

// With neither total nor snapshot the page would be loading, but the error ends that: a skeleton
// would promise figures that aren't on their way.
TEST_F(AWSCostsPage, AnErrorBeforeAnyFiguresShowsTheDashNotTheSkeleton) {
    make(std::nullopt);
    fail();
    EXPECT_FALSE(model.isLoadingFirst());
    EXPECT_EQ(model.totalText(), QStringLiteral("\u2013"));
}

// The parameter is true for dark. WithParamInterface is mixed in, and not TestWithParam, because
// the stage already derives from Test and a second Test base would be ambiguous.
class AWSCostsPageAppearance : public AWSCostsPage, public ::testing::WithParamInterface<bool> {};

TEST_P(AWSCostsPageAppearance, ThePageLoadsAndDraws) {
    const bool dark = GetParam();
    // Set before the engine is created so the page is built in the right appearance, and undone
    // after it, as locals are destroyed in reverse order.
    AppearanceScope appearance(dark);
    make(threeAccounts());
    QmlTestEngine qml;
    // The page gets the stage's monitor and builds a model of its own, so the stage's `model`
    // isn't the one drawn here. The monitor belongs to the fixture and outlives the engine, which
    // is a local.
    QObject *root =
        qml.create(QUrl(QStringLiteral("qrc:/Tarnwick/Costs/AWSCostsView.qml")),
                   {{"monitor", QVariant::fromValue<QObject *>(monitor.get())},
                    {"now", march},
                    {"note", QVariantMap{{"text", "Sign in again for the <b>dev</b> profile"}, {"action", "waiting"}}},
                    {"width", 344}});
    ASSERT_NE(root, nullptr);
    auto *item = qobject_cast<QQuickItem *>(root);
    const QImage picture = qml.render(item, QSize(344, 260));
    // A page that failed to draw would be one flat colour, so a handful of different ones shows
    // that its parts were painted. The saved pictures are for looking at; nothing is compared with
    // them.
    EXPECT_GT(distinctColours(picture), 4);
    const QString folder = QStringLiteral(TARNWICK_BINARY_DIR "/test-artifacts");
    QDir().mkpath(folder);
    picture.save(folder + (dark ? QStringLiteral("/infra-page-dark.png") : QStringLiteral("/infra-page-light.png")));

    EXPECT_TRUE(part(root, "awsNoteBanner")->isVisible());
    EXPECT_TRUE(part(root, "awsNoteDots")->isVisible());
    QObject *noteText = part<QObject>(root, "awsNoteText");
    // The note's text contains a <b> tag. As plain text it is shown letter for letter and can't be
    // taken for markup.
    EXPECT_EQ(noteText->property("textFormat").toInt(), 0 /* Text.PlainText */);
    EXPECT_EQ(part<QObject>(root, "awsNoteButtonTitle")->property("text").toString(), QStringLiteral("Cancel"));
    EXPECT_FALSE(part(root, "awsRefreshingDots")->isVisible());
    EXPECT_FALSE(part(root, "awsTotalSkeleton")->isVisible());

    QQuickItem *pill = part(root, "awsTrendPill");
    ASSERT_TRUE(pill->isVisible());
    // 76% over last month is rising, so the pill takes the accent colours, resolved for the same
    // appearance the page was built in.
    EXPECT_EQ(pill->property("color").value<QColor>(), Palette::accentTint.resolve(dark));
    EXPECT_EQ(part<QObject>(root, "costTrendPillText")->property("color").value<QColor>(),
              Palette::accentText.resolve(dark));
    EXPECT_EQ(part<QObject>(root, "costTrendPillText")->property("text").toString(),
              QStringLiteral("\u2191 76% vs Feb"));

    QQuickItem *card = part(root, "awsSummaryCard");
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(card);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->text(QAccessible::Name),
              QStringLiteral("3 accounts · March, $170.00, Up 76% vs Feb, On pace for $527.00, February $300.00"));

    QQuickItem *button = part(root, "awsNoteButton");
    QAccessibleInterface *buttonFace = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(buttonFace, nullptr);
    EXPECT_EQ(buttonFace->text(QAccessible::Name), QStringLiteral("Cancel"));

    // The note's button hands its action to the host.
    QSignalSpy performed(root->property("model").value<AWSCostsViewModel *>(), &AWSCostsViewModel::perform);
    // Called by name since the method belongs to the QML item. Everything runs on one thread, so
    // the signal has been sent when the call returns and no wait is needed.
    QMetaObject::invokeMethod(button, "activate");
    ASSERT_EQ(performed.count(), 1);
    EXPECT_EQ(performed[0][0].toString(), QStringLiteral("awsCancelSignIn"));
}

// The numbers repeat the "forecast above last month" row of the layout rules, so this checks that
// the QML item hands its properties to them unchanged. The item is 14 high for a bar of 8, because
// the tick is taller than the bar.
TEST_P(AWSCostsPageAppearance, SpendBarParts) {
    AppearanceScope appearance(GetParam());
    QmlTestEngine qml;
    QObject *bar = qml.create(
        QUrl(QStringLiteral("qrc:/Tarnwick/Costs/CostSpendBar.qml")),
        {{"trend", QVariantMap{{"thisMonth", 50}, {"lastMonth", 100}, {"hasForecast", true}, {"forecast", 150}}},
         {"barHeight", 8},
         {"width", 300}});
    ASSERT_NE(bar, nullptr);
    qml.render(bar, QSize(300, 14));
    EXPECT_DOUBLE_EQ(qobject_cast<QQuickItem *>(bar)->height(), 14);
    EXPECT_DOUBLE_EQ(part(bar, "costSpendSpent")->width(), 100);
    EXPECT_DOUBLE_EQ(part(bar, "costSpendForecast")->width(), 300);
    EXPECT_DOUBLE_EQ(part(bar, "costSpendTick")->x(), 199);
    EXPECT_DOUBLE_EQ(part(bar, "costSpendTick")->height(), 14);
    EXPECT_EQ(part(bar, "costSpendTrack")->property("color").value<QColor>(), Palette::track.resolve(GetParam()));
}

// A fall of 40% that isn't rising is the one case with the good colours, which the page test, with
// its rising pill, doesn't reach.
TEST_P(AWSCostsPageAppearance, TrendPillColours) {
    const bool dark = GetParam();
    AppearanceScope appearance(dark);
    QmlTestEngine qml;
    QObject *pill = qml.create(QUrl(QStringLiteral("qrc:/Tarnwick/Costs/CostTrendPill.qml")),
                               {{"change", -0.4}, {"rising", false}, {"suffix", " vs Feb"}});
    ASSERT_NE(pill, nullptr);
    qml.render(pill, QSize(120, 22));
    EXPECT_EQ(pill->property("color").value<QColor>(), Palette::goodTint.resolve(dark));
    EXPECT_EQ(part<QObject>(pill, "costTrendPillText")->property("color").value<QColor>(), Palette::good.resolve(dark));
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(pill);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("Down 40% vs Feb"));
}

// Bool() runs each of the tests above twice, once in light and once in dark, with appearanceName
// giving the suffix of each test's name.
INSTANTIATE_TEST_SUITE_P(Appearances, AWSCostsPageAppearance, ::testing::Bool(), appearanceName);

} // namespace
