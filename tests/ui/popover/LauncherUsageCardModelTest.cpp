// The usage card's rules: the quota columns (rounding, hot, tooltips, spoken labels), the pace rows, the
// extra-usage block, the chart's bars, hover and summary, and which parts show for which inputs.
#include "ui/kit/PopoverFormat.h"
#include "ui/popover/LauncherChartBars.h"
#include "ui/popover/LauncherUsageCardModel.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTimeZone>

#include <cmath>
#include <limits>

using tarnwick::AnthropicQuotaState;
using tarnwick::LauncherChartBars;
using tarnwick::LauncherUsageCardModel;
using tarnwick::SessionPace;
using tarnwick::SevenDayBurn;

namespace {

// A Wednesday, fixed in UTC. Resets are set relative to it, and the default last day of burnOf()
// is the same date.
const QDateTime now(QDate(2025, 3, 5), QTime(15, 0), Qt::UTC);

// A percentage left out stays nullopt, which the model takes as an absent window and not as 0 %.
AnthropicQuotaState quotaOf(std::optional<double> session, std::optional<double> week = std::nullopt) {
    AnthropicQuotaState quota;
    quota.source = AnthropicQuotaState::Source::oauthAPI;
    quota.fiveHourPct = session;
    quota.sevenDayPct = week;
    return quota;
}

// A reset phrase like the status bar's, counting its calls.
struct Phrases {
    int calls = 0;
    // In lower case and without a full stop; the model turns it into the sentence "Resets in 3h
    // 12m."
    std::optional<QString> phrase = QStringLiteral("resets in 3h 12m");
    // The returned function captures `this`, so the Phrases object has to outlive its use. It
    // reads `phrase` when called, so a test can change the phrase between two calls of setInputs.
    LauncherUsageCardModel::ResetText function() {
        return [this](const std::optional<QDateTime> &, const QDateTime &) {
            ++calls;
            return phrase;
        };
    }
};

// A burn of the given bars on consecutive days ending `lastDay`, each day's cost 1.5 × its index.
SevenDayBurn burnOf(const std::vector<qint64> &bars, QDate lastDay = QDate(2025, 3, 5)) {
    SevenDayBurn burn;
    burn.bars = bars;
    for (std::size_t i = 0; i < bars.size(); ++i) {
        // The sizes are cast to a signed type first, since an unsigned subtraction would wrap
        // round for the earlier days. With two bars ending 5 March, index 0 gives 0 - 2 + 1 = -1,
        // the 4th, and index 1 gives 0, the 5th.
        const QDate date = lastDay.addDays(static_cast<qint64>(i) - static_cast<qint64>(bars.size()) + 1);
        const double cost = 1.5 * static_cast<double>(i);
        burn.days.push_back(SevenDayBurn::Day{date.toString(QStringLiteral("yyyy-MM-dd")), bars[i], cost});
        burn.totalTokens += bars[i];
        burn.costUsd += cost;
    }
    return burn;
}

std::vector<double> heightsOf(const LauncherUsageCardModel &model) {
    std::vector<double> heights;
    for (const LauncherChartBars::Bar &bar : model.bars()->bars()) {
        heights.push_back(bar.height);
    }
    return heights;
}

// Gives -1 when no bar is highlighted. A second highlighted bar fails the test at once, as the
// chart may mark one bar at a time.
int highlightedIndex(const LauncherUsageCardModel &model) {
    int found = -1;
    const auto &bars = model.bars()->bars();
    for (std::size_t i = 0; i < bars.size(); ++i) {
        if (bars[i].highlighted) {
            EXPECT_EQ(found, -1) << "two bars highlighted";
            found = static_cast<int>(i);
        }
    }
    return found;
}

TEST(LauncherUsageCardModel, ShownPercentageRoundsHalvesAwayFromZeroAndHotIsUnrounded) {
    // The text is rounded but the warning colour looks at the raw value, with 80 itself included:
    // 79.6 reads "80%" and is not hot, while 80.0 reads the same and is. Halves go away from zero
    // on both sides, 2.5 to 3 and -2.5 to -3, and -0.4 must come out as "0%" without a minus sign.
    const struct {
        double percent;
        const char *text;
        bool hot;
    } cases[] = {
        {79.6, "80%", false}, {80.0, "80%", true},  {79.4999, "79%", false}, {42.5, "43%", false},
        {42.4, "42%", false}, {2.5, "3%", false},   {0.0, "0%", false},      {-0.4, "0%", false},
        {-2.5, "-3%", false}, {100.0, "100%", true}, {100.5, "101%", true},  {250.0, "250%", true},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.percent);
        LauncherUsageCardModel model;
        // An empty reset function will do here, because the quota has no reset date to phrase.
        model.setInputs(quotaOf(test.percent), std::nullopt, now, {});
        ASSERT_EQ(model.columns().size(), 1u);
        const LauncherUsageCardModel::Column &column = model.columns()[0];
        EXPECT_EQ(column.percentText, QString::fromLatin1(test.text));
        EXPECT_EQ(column.hot, test.hot);
        // The fraction is neither rounded nor clamped: 250 % gives 2.5 and -2.5 % gives -0.025, so
        // whoever draws it has to allow for values outside 0 to 1.
        EXPECT_DOUBLE_EQ(column.fraction, test.percent / 100.0);
        EXPECT_EQ(column.title, QStringLiteral("Session"));
    }
}

TEST(LauncherUsageCardModel, SpokenLabelJoinsPercentResetSentenceAndWarning) {
    Phrases phrases;
    LauncherUsageCardModel model;
    AnthropicQuotaState quota = quotaOf(42.5);
    // Four hours gone at 42.5 %: no cap before the reset in an hour.
    quota.fiveHourResetsAt = now.addSecs(3600);
    model.setInputs(quota, std::nullopt, now, phrases.function());
    ASSERT_EQ(model.columns().size(), 1u);
    EXPECT_EQ(model.columns()[0].accessibleLabel, QStringLiteral("Session 43 percent used. Resets in 3h 12m."));
    EXPECT_EQ(model.columns()[0].tooltip, QStringLiteral("Resets in 3h 12m."));
    // One call serves both the label and the tooltip.
    EXPECT_EQ(phrases.calls, 1);

    // No reset phrase, or an empty one: no sentence.
    for (const std::optional<QString> &phrase : {std::optional<QString>(), std::optional<QString>(QString())}) {
        phrases.phrase = phrase;
        model.setInputs(quota, std::nullopt, now, phrases.function());
        // Compared exactly, so a separating space left behind by the missing sentence would fail.
        EXPECT_EQ(model.columns()[0].accessibleLabel, QStringLiteral("Session 43 percent used."));
        EXPECT_EQ(model.columns()[0].tooltip, QString());
    }

    // Without a reset date the phrase is not asked for.
    phrases.calls = 0;
    phrases.phrase = QStringLiteral("resets soon");
    model.setInputs(quotaOf(42.5), std::nullopt, now, phrases.function());
    // Counted from zero again after the calls above, so this shows that the function was left
    // alone and not just that its answer was dropped.
    EXPECT_EQ(phrases.calls, 0);
    EXPECT_FALSE(model.columns()[0].resetSentence.has_value());
}

// The card is read out as one button: "Usage." and then what it shows, skipping absent parts; the week as a
// whole even while the pointer is over one day.
TEST(LauncherUsageCardModel, TheCardsNameSumsUpWhatItShows) {
    Phrases phrases;
    phrases.phrase = std::nullopt;
    AnthropicQuotaState withExtra = quotaOf(42.5, 90);
    withExtra.extraUsageEnabled = true;
    withExtra.usedCredits = 12.5;
    withExtra.monthlyLimit = 50;
    // The expected burn follows from burnOf(): 1000 + 2000 tokens make "3K", and the costs 0 and
    // 1.5 make "$1.50". No quota here has a reset date, so neither reset sentences nor pace
    // warnings enter the name.
    const struct {
        const char *name;
        std::optional<AnthropicQuotaState> quota;
        std::optional<SevenDayBurn> burn;
        const char *expected;
    } cases[] = {
        {"nothing", std::nullopt, std::nullopt, "Usage."},
        {"burn only", std::nullopt, burnOf({1000, 2000}), "Usage. Last 7 days: $1.50, 3K tokens."},
        {"quota only", quotaOf(42.5), std::nullopt, "Usage. Session 43 percent used."},
        {"all", withExtra, burnOf({1000, 2000}),
         "Usage. Last 7 days: $1.50, 3K tokens. Session 43 percent used. Week 90 percent used. "
         "Extra usage $12.50 / $50.00."},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        LauncherUsageCardModel model;
        model.setInputs(test.quota, test.burn, now, phrases.function());
        EXPECT_EQ(model.accessibleName(), QString::fromUtf8(test.expected));
        // Puts the pointer on the first day where there is a chart; without bars the call changes
        // nothing.
        model.hoverAt(0, 100);
        EXPECT_EQ(model.accessibleName(), QString::fromUtf8(test.expected));
    }
}

TEST(LauncherUsageCardModel, PaceRowsSessionFirstWithTheirTexts) {
    Phrases phrases;
    // The time gone is the window's length less the time to its reset. Session: 120 minutes for 60
    // % is 2 minutes per percent, so the other 40 % take 80, and 180 - 80 = 100 remain. Week:
    // 5,760 minutes for 70 % is about 82.29 per percent, so 30 % take 2,468.57, rounded to 2,469;
    // of the 4,320 minutes to the reset 1,851 remain.
    AnthropicQuotaState quota = quotaOf(60, 70);
    // Session: 2 of 5 hours gone at 60 % reaches 100 % in 80 minutes, 100 minutes before the reset.
    quota.fiveHourResetsAt = now.addSecs(3 * 3600);
    // Week: 4 of 7 days gone at 70 % reaches 100 % in 2,469 minutes, 1,851 before the reset.
    quota.sevenDayResetsAt = now.addSecs(3 * 86400);
    LauncherUsageCardModel model;
    model.setInputs(quota, std::nullopt, now, phrases.function());

    ASSERT_EQ(model.paceRows().size(), 2u);
    const LauncherUsageCardModel::PaceRow &session = model.paceRows()[0];
    EXPECT_EQ(session.limit, SessionPace::Limit::session);
    EXPECT_EQ(session.title, QStringLiteral("Session cap in 1h 20m"));
    EXPECT_EQ(session.resetPhrase, QStringLiteral("1h 40m before reset"));
    // The arguments are the minutes to the cap, the minutes from the cap to the reset, and whether
    // the week is meant.
    EXPECT_EQ(session.text, tarnwick::paceWarningText(80, 100, false));
    const LauncherUsageCardModel::PaceRow &week = model.paceRows()[1];
    EXPECT_EQ(week.limit, SessionPace::Limit::week);
    EXPECT_EQ(week.title, QStringLiteral("Week cap in ") + tarnwick::formatMinutes(2469));
    EXPECT_EQ(week.resetPhrase, tarnwick::formatMinutes(1851) + QStringLiteral(" before reset"));
    EXPECT_EQ(week.text, tarnwick::paceWarningText(2469, 1851, true));

    // The column carries the warning in its tooltip (warning first) and its spoken label (warning last).
    ASSERT_EQ(model.columns().size(), 2u);
    EXPECT_EQ(model.columns()[0].tooltip, session.text + QStringLiteral(" Resets in 3h 12m."));
    EXPECT_EQ(model.columns()[0].accessibleLabel,
              QStringLiteral("Session 60 percent used. Resets in 3h 12m. ") + session.text);

    // The same rows as seen through the property: a list of maps, with the limit as a word instead
    // of an enum value.
    const QVariantList published = model.property("paceWarnings").toList();
    ASSERT_EQ(published.size(), 2);
    EXPECT_EQ(published[0].toMap().value(QStringLiteral("limit")).toString(), QStringLiteral("session"));
    EXPECT_EQ(published[1].toMap().value(QStringLiteral("title")).toString(), week.title);
}

TEST(LauncherUsageCardModel, WhichPartsShowForWhichInputs) {
    // A chart needs tokens, not just bars: burnOf({0, 0}) has two bars and a cost of $1.50 and
    // still shows none. A percentage that is not a number counts as absent, so it neither adds a
    // column nor hides the valid week beside it.
    const struct {
        const char *name;
        std::optional<AnthropicQuotaState> quota;
        std::optional<SevenDayBurn> burn;
        bool chart;
        bool quotaSection;
        std::vector<QString> columns;
    } cases[] = {
        {"nothing", std::nullopt, std::nullopt, false, false, {}},
        {"only the week", quotaOf(std::nullopt, 30), std::nullopt, false, true, {QStringLiteral("Week")}},
        {"both windows", quotaOf(10, 30), std::nullopt, false, true, {QStringLiteral("Session"), QStringLiteral("Week")}},
        {"no percentage", quotaOf(std::nullopt, std::nullopt), std::nullopt, false, false, {}},
        {"not a number", quotaOf(std::numeric_limits<double>::quiet_NaN(), 5), std::nullopt, false, true,
         {QStringLiteral("Week")}},
        {"burn with tokens", std::nullopt, burnOf({1, 2}), true, false, {}},
        {"burn without tokens", std::nullopt, burnOf({0, 0}), false, false, {}},
        {"empty burn", std::nullopt, SevenDayBurn{}, false, false, {}},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        LauncherUsageCardModel model;
        QSignalSpy changed(&model, &LauncherUsageCardModel::changed);
        model.setInputs(test.quota, test.burn, now, {});
        // One signal for each call of setInputs, even where the new inputs show nothing.
        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ(model.showsChart(), test.chart);
        EXPECT_EQ(model.showsQuota(), test.quotaSection);
        std::vector<QString> titles;
        for (const auto &column : model.columns()) {
            titles.push_back(column.title);
        }
        EXPECT_EQ(titles, test.columns);
        // A burn that is not charted leaves the bar model empty, although the burn itself may have
        // bars.
        EXPECT_EQ(model.bars()->count(), test.chart ? static_cast<int>(test.burn->bars.size()) : 0);
    }
}

TEST(LauncherUsageCardModel, OnlyTheWeekGivesAtMostTheWeekWarning) {
    AnthropicQuotaState quota = quotaOf(std::nullopt, 70);
    quota.sevenDayResetsAt = now.addSecs(3 * 86400);
    // A session reset date without a session percentage: there is no pace to work out, so it must
    // not produce a row.
    quota.fiveHourResetsAt = now.addSecs(3 * 3600);
    LauncherUsageCardModel model;
    model.setInputs(quota, std::nullopt, now, {});
    ASSERT_EQ(model.paceRows().size(), 1u);
    EXPECT_EQ(model.paceRows()[0].limit, SessionPace::Limit::week);
}

TEST(LauncherUsageCardModel, ExtraUsageBlock) {
    // The fraction is clamped to 0 to 1 while the text keeps the true amounts: 60 of 50 fills the
    // bar and -5 of 50 leaves it empty. Danger begins at 0.8 inclusive, so 40 of 50 has it. A
    // limit of zero or less hides the block, which also keeps it from being a divisor.
    const struct {
        const char *name;
        bool enabled;
        std::optional<double> used;
        std::optional<double> limit;
        bool shown;
        const char *text;
        double fraction;
        bool danger;
    } cases[] = {
        {"a quarter", true, 12.5, 50, true, "$12.50 / $50.00", 0.25, false},
        {"ninety percent", true, 45, 50, true, "$45.00 / $50.00", 0.9, true},
        {"exactly eighty", true, 40, 50, true, "$40.00 / $50.00", 0.8, true},
        {"over the limit", true, 60, 50, true, "$60.00 / $50.00", 1.0, true},
        {"negative spend", true, -5, 50, true, "$-5.00 / $50.00", 0.0, false},
        {"grouped amounts", true, 1234.5, 2000, true, "$1,234.50 / $2,000.00", 0.61725, false},
        {"limit zero", true, 10, 0, false, "", 0, false},
        {"negative limit", true, 10, -1, false, "", 0, false},
        {"switched off", false, 45, 50, false, "", 0, false},
        {"no spend", true, std::nullopt, 50, false, "", 0, false},
        {"no limit", true, 45, std::nullopt, false, "", 0, false},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        AnthropicQuotaState quota = quotaOf(20);
        quota.extraUsageEnabled = test.enabled;
        quota.usedCredits = test.used;
        quota.monthlyLimit = test.limit;
        LauncherUsageCardModel model;
        model.setInputs(quota, std::nullopt, now, {});
        EXPECT_EQ(model.showsExtraUsage(), test.shown);
        EXPECT_EQ(model.extraUsageText(), QString::fromLatin1(test.text));
        // Compared with a tolerance, since quotients such as 1234.5 / 2000 = 0.61725 need not be
        // exact in binary.
        EXPECT_NEAR(model.extraUsageFraction(), test.fraction, 1e-9);
        EXPECT_EQ(model.extraUsageDanger(), test.danger);
        EXPECT_EQ(model.extraUsageAccessibleLabel(),
                  test.shown ? QStringLiteral("Extra usage ") + QString::fromLatin1(test.text) : QString());
    }
}

TEST(LauncherUsageCardModel, BarHeightsFollowThePeakWithAStubForEmptyDays) {
    // The peak day is 52 high and the others are in proportion, with a floor of 3. For a peak of
    // 40, 5 tokens give 5 / 40 × 52 = 6.5. For a peak of 1000, 1 token would give 0.052 and is
    // raised to 3.
    const struct {
        std::vector<qint64> bars;
        std::vector<double> heights;
    } cases[] = {
        {{0, 0, 5, 10, 0, 20, 40}, {3, 3, 6.5, 13, 3, 26, 52}},
        {{0, 1, 1}, {3, 52, 52}},
        {{1000, 2000}, {26, 52}},
        {{1, 1000}, {3, 52}}, // a sliver under the stub stays the stub
    };
    for (const auto &test : cases) {
        LauncherUsageCardModel model;
        model.setInputs(std::nullopt, burnOf(test.bars), now, {});
        EXPECT_EQ(heightsOf(model), test.heights);
        EXPECT_EQ(highlightedIndex(model), static_cast<int>(test.bars.size()) - 1) << "the last day by default";
        for (std::size_t i = 0; i < test.bars.size(); ++i) {
            const QModelIndex index = model.bars()->index(static_cast<int>(i));
            // Empty means no tokens, not a low bar: in {1, 1000} the first bar is as low as an
            // empty day's and yet is not empty.
            EXPECT_EQ(index.data(LauncherChartBars::EmptyRole).toBool(), test.bars[i] == 0);
        }
    }
    // The peak is at least 1, so heights can be divided by it even when there are no bars or all
    // of them are zero.
    EXPECT_EQ(LauncherUsageCardModel::peakOf({}), 1);
    EXPECT_EQ(LauncherUsageCardModel::peakOf({0, 0}), 1);
    EXPECT_EQ(LauncherUsageCardModel::peakOf({3, 9, 2}), 9);
}

TEST(LauncherUsageCardModel, HoverPicksTheSlotUnderThePointer) {
    // The pointer is clamped to the outer bars: -40 picks the first and 500 the last. The first
    // slot ends between 30.5 and 30.6, a little beyond the 210 / 7 = 30 that plain division would
    // give. No bars, a position that is not a number, or a negative or infinite width give no
    // index at all.
    const struct {
        double x;
        double width;
        int count;
        std::optional<int> index;
    } cases[] = {
        {70, 210, 7, 2},   {0, 210, 7, 0},   {30.5, 210, 7, 0}, {30.6, 210, 7, 1},
        {213, 210, 7, 6},  {500, 210, 7, 6}, {-10, 210, 7, 0},  {-40, 210, 7, 0},
        {5, 210, 1, 0},    {5, 210, 0, {}},  {std::nan(""), 210, 7, {}},
        {5, -4, 7, {}},    {5, std::numeric_limits<double>::infinity(), 7, {}},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(testing::Message() << test.x << " on " << test.width << " with " << test.count);
        EXPECT_EQ(LauncherUsageCardModel::hoverIndex(test.x, test.width, test.count), test.index);
    }
}

TEST(LauncherUsageCardModel, HoverWritesOnlyOnChangeAndMovesTheHighlightAndSummary) {
    LauncherUsageCardModel model;
    // The week runs from 3 to 9 March, so index 2 is Wednesday the 5th. The totals are 5 + 10 + 20
    // + 40 = 75 tokens and 1.5 × (0 + 1 + … + 6) = $31.50.
    model.setInputs(std::nullopt, burnOf({0, 0, 5, 10, 0, 20, 40}, QDate(2025, 3, 9)), now, {});
    EXPECT_EQ(model.chartTitle(), QStringLiteral("Last 7 days"));
    EXPECT_EQ(model.chartTokens(), QStringLiteral("75 tokens"));
    EXPECT_EQ(model.chartSpend(), QStringLiteral("$31.50"));

    // Both spies start after the inputs are set, so they count what hovering causes and nothing
    // else.
    QSignalSpy hovered(&model, &LauncherUsageCardModel::hoveredDayChanged);
    QSignalSpy rows(model.bars(), &QAbstractItemModel::dataChanged);
    model.hoverAt(70, 210);
    model.hoverAt(75, 210);
    EXPECT_EQ(hovered.count(), 1) << "moving within one bar changes nothing";
    // One change takes the highlight off bar 6, the default, and the other puts it on bar 2.
    EXPECT_EQ(rows.count(), 2) << "only the two bars whose highlight changed";
    EXPECT_EQ(model.hoveredDay(), 2);
    EXPECT_EQ(highlightedIndex(model), 2);
    EXPECT_EQ(model.chartTitle(), QStringLiteral("Wed 5 Mar"));
    EXPECT_EQ(model.chartSpend(), QStringLiteral("$3.00"));
    EXPECT_EQ(model.chartTokens(), QStringLiteral("5 tokens"));

    model.hoverAt(1000, 210);
    EXPECT_EQ(model.hoveredDay(), 6);
    model.hoverLeft();
    model.hoverLeft();
    // From none to 2, from 2 to 6, and from 6 to none; leaving a second time adds nothing.
    EXPECT_EQ(hovered.count(), 3);
    EXPECT_EQ(model.hoveredDay(), -1);
    // The same bar as just before, for another reason: with no day hovered the highlight returns
    // to the last bar, and the summary to the whole week.
    EXPECT_EQ(highlightedIndex(model), 6);
    EXPECT_EQ(model.chartTitle(), QStringLiteral("Last 7 days"));
}

TEST(LauncherUsageCardModel, TheLastDayReadsTodayOnlyWhenItIsTheLocalDay) {
    // The local day may differ from the UTC one: at nine hours ahead, 15:00 UTC is already
    // midnight on the 6th. Taking the date from the system's time zone lets the test pass wherever
    // it runs.
    const QDate localToday = now.toTimeZone(QTimeZone::systemTimeZone()).date();
    const struct {
        const char *name;
        QDate lastDay;
        QString title;
    } cases[] = {
        {"today", localToday, QStringLiteral("Today")},
        {"stale", localToday.addDays(-1), SevenDayBurn::Day{localToday.addDays(-1).toString(Qt::ISODate), 0, 0}.longLabel()},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        LauncherUsageCardModel model;
        model.setInputs(std::nullopt, burnOf({4, 5, 6}, test.lastDay), now, {});
        EXPECT_EQ(model.todayLabel(), test.title);
        EXPECT_EQ(highlightedIndex(model), 2);
        // Beyond the right edge, so the last bar is picked.
        model.hoverAt(200, 100);
        EXPECT_EQ(model.chartTitle(), test.title);
        model.hoverAt(0, 100);
        EXPECT_EQ(model.chartTitle(), burnOf({4, 5, 6}, test.lastDay).days[0].longLabel());
    }
}

TEST(LauncherUsageCardModel, ABarBeyondTheDaysHasTheShortLabelAndNoSummary) {
    SevenDayBurn burn = burnOf({4, 5});
    // A third bar with no entry in `days`. The total is raised with it, to 1,200,009, which still
    // reads "1.2M tokens".
    burn.bars.push_back(1'200'000);
    burn.totalTokens += 1'200'000;
    LauncherUsageCardModel model;
    model.setInputs(std::nullopt, burn, now, {});
    const auto &bars = model.bars()->bars();
    ASSERT_EQ(bars.size(), 3u);
    // Without a day there is neither a date nor a cost to name, so just the tokens remain.
    EXPECT_EQ(bars[2].accessibleLabel, QStringLiteral("1.2M tokens"));
    EXPECT_EQ(bars[1].accessibleLabel, QStringLiteral("Wed 5 Mar: $1.50, 5 tokens"));
    model.hoverAt(1000, 100);
    EXPECT_EQ(model.hoveredDay(), 2);
    EXPECT_EQ(highlightedIndex(model), 2) << "the bar is still highlighted";
    // Indexing `days` with 2 would run past its end, so the summary falls back to the week. The
    // title is what proves it: the bar's tokens and the week's total both read "1.2M tokens".
    EXPECT_EQ(model.chartTitle(), QStringLiteral("Last 7 days"));
    EXPECT_EQ(model.chartTokens(), QStringLiteral("1.2M tokens"));
}

TEST(LauncherUsageCardModel, ReservedTextsHoldEveryValueOnceSorted) {
    SevenDayBurn burn;
    // The last day and the week's total of 1,202,000 both read "1.2M tokens", and the first two
    // days are alike in tokens and cost, so each list has duplicates to drop.
    burn.bars = {1000, 1000, 1'200'000};
    burn.totalTokens = 1'202'000;
    burn.costUsd = 4.2;
    burn.days = {{QStringLiteral("2025-03-03"), 1000, 1.0}, {QStringLiteral("2025-03-04"), 1000, 1.0},
                 {QStringLiteral("2025-03-05"), 1'200'000, 2.2}};
    LauncherUsageCardModel model;
    model.setInputs(std::nullopt, burn, now, {});
    EXPECT_EQ(model.spendTexts(), (QStringList{QStringLiteral("$1.00"), QStringLiteral("$2.20"), QStringLiteral("$4.20")}));
    // Sorted as text and not by amount: "1.2M" stands before "1K" because the full stop sorts
    // before the letter.
    EXPECT_EQ(model.tokenTexts(), (QStringList{QStringLiteral("1.2M tokens"), QStringLiteral("1K tokens")}));
    EXPECT_EQ(model.bars()->bars()[0].accessibleLabel, QStringLiteral("Mon 3 Mar: $1.00, 1K tokens"));
}

TEST(LauncherUsageCardModel, HoverSurvivesNewFiguresButNotTheChartGoing) {
    LauncherUsageCardModel model;
    model.setInputs(std::nullopt, burnOf({1, 2, 3}), now, {});
    model.hoverAt(0, 100);
    // Attached after the first inputs, so it does not count the initial filling of the model.
    QSignalSpy reset(model.bars(), &QAbstractItemModel::modelReset);
    model.setInputs(std::nullopt, burnOf({3, 2, 1}), now.addSecs(30), {});
    EXPECT_EQ(model.hoveredDay(), 0);
    EXPECT_EQ(reset.count(), 0) << "as many bars: updated in place";
    QSignalSpy hovered(&model, &LauncherUsageCardModel::hoveredDayChanged);
    // With the chart gone the hovered index would point at a bar that no longer exists, so it is
    // dropped and the change is announced once.
    model.setInputs(std::nullopt, std::nullopt, now, {});
    EXPECT_EQ(model.hoveredDay(), -1);
    EXPECT_EQ(hovered.count(), 1);
    model.hoverAt(10, 100);
    EXPECT_EQ(model.hoveredDay(), -1) << "no bars, nothing changes";
}

TEST(LauncherUsageCardModel, HintAndTooltipTexts) {
    LauncherUsageCardModel model;
    // No inputs are set: these texts have to be there from the start.
    EXPECT_EQ(model.accessibleHint(true), QStringLiteral("Opens the Dashboard"));
    EXPECT_EQ(model.accessibleHint(false), QString());
    EXPECT_EQ(model.property("chartTooltip").toString(),
              QStringLiteral("Input and output tokens. Cached input is not counted."));
}

} // namespace
