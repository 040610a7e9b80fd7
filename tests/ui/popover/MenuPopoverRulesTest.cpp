// The popover's rules as plain functions: the connection note, the header's tag and age line, the pages and
// their tabs, the refresh action and the page content, the footer's rows, the invites and the screen-saver
// invite.
#include "settings/SettingsPlace.h"
#include "saver-app/ScreensaverInviteModel.h"
#include "ui/popover/MenuPopoverModel.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace tarnwick;
using Model = MenuPopoverModel;
using Kind = StatusBarController::PopoverAction::Kind;
using Action = StatusBarController::PopoverAction;
using SignIn = ClaudeSignInState;

namespace {

// One fixed UTC moment stands in for the present wherever a rule compares times, so edges such as
// 3,599 against 3,600 seconds come out the same on each run. The rules take the time as an
// argument, and reading the real clock in a case would make those edges drift.
const QDateTime kNow = QDateTime(QDate(2025, 3, 14), QTime(12, 0), Qt::UTC);

// The default plan makes this state count as connected. Passing an empty QString gives the
// opposite: online, but with no plan, so a case needs a source or a vendor reading before anything
// counts as known.
QuotaState online(QString planTier = QStringLiteral("max5")) {
    QuotaState quota;
    quota.isOffline = false;
    quota.planTier = std::move(planTier);
    quota.lastUpdated = kNow;
    return quota;
}

// Built on online(), so the plan max5 and the reading's time stay set while offline. A case that
// expects OFFLINE or no age line therefore shows that the offline rule wins over data that is
// still present.
QuotaState offline(QString reason) {
    QuotaState quota = online();
    quota.isOffline = true;
    quota.offlineReason = std::move(reason);
    return quota;
}

// An empty optional means the vendor gave no figure, which the rules treat differently from 0: a
// reading of 0 and 0 is kept, one with neither figure is dropped.
AnthropicQuotaState vendor(AnthropicQuotaState::Source source, std::optional<double> fiveHour,
                           std::optional<double> sevenDay) {
    AnthropicQuotaState state;
    state.source = source;
    state.fiveHourPct = fiveHour;
    state.sevenDayPct = sevenDay;
    return state;
}

// Both arguments are taken by value and the changed copy is returned, so a shared constant such as
// kVendorReading can be passed to many cases without one altering another.
QuotaState withVendor(QuotaState quota, AnthropicQuotaState state) {
    quota.anthropicState = std::move(state);
    return quota;
}

// A reading that passes Model::claudeQuota: it has the oauthAPI source and at least one figure.
// Cases that need a reading to fail that rule build their own with vendor().
const AnthropicQuotaState kVendorReading = vendor(AnthropicQuotaState::Source::oauthAPI, 40, 12);

// One row of the connection note table. The name becomes part of the test's name, so GoogleTest
// needs it to be unique and made of letters, digits or underscores. An empty note means that the
// rule must choose nothing.
struct NoteCase {
    std::string name;
    Model::NoteInputs inputs;
    std::optional<Model::ConnectionNote> note;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// NoteCase. Without it a failure would print the parameter as raw bytes instead of the case's
// name.
void PrintTo(const NoteCase &value, std::ostream *out) {
    *out << value.name;
}

// Three bools stand side by side, so their order matters and the compiler cannot catch a swap:
// inputs(emptyOnline, false, false, true) means no sources, not awaiting the first poll, browser
// sign-in under way. The values fill NoteInputs by position, so its field order must match too.
Model::NoteInputs inputs(QuotaState quota, bool hasSources = false, bool awaiting = false, bool signingIn = false,
                         SignIn signIn = SignIn::unknown(), QDateTime now = kNow) {
    return Model::NoteInputs{std::move(quota), hasSources, awaiting, signingIn, std::move(signIn), std::move(now)};
}

// The text is decoded as UTF-8 because one expected note ends in an ellipsis character, which
// Latin-1 decoding would garble. The action to perform is given even when there is no button
// title, since the test compares it in that case as well.
Model::ConnectionNote note(const char *text, std::optional<QString> action, Action perform, bool critical) {
    return Model::ConnectionNote{QString::fromUtf8(text), std::move(action), std::move(perform), critical};
}

// The expected actions are compared with == against what the rule returns. The dereference relies
// on Action::plain having a value for Kind::refresh.
const Action kRefresh = *Action::plain(Kind::refresh);
const Action kSignIn = Action::feature(QStringLiteral("claudeSignIn"));
const Action kSetUp = Action::open(tarnwick::SettingsPlace::of(tarnwick::SettingsTab::tools));

// The rows fix the order of the rules: an offline reason comes first, then nothing connected, then
// waiting for the browser, then the state of the sign-in. Rows with "Beats" in their name set up
// two rules at once, so reordering the checks in the model breaks them.
std::vector<NoteCase> noteCases() {
    // With no plan, no source and no first poll awaited, this counts as nothing connected.
    // Awaiting the first poll holds back the set-up note but not the sign-in notes.
    QuotaState emptyOnline = online(QString());
    QuotaState emptyOffline = emptyOnline;
    // The flag is set without a reason, so the offline rule does not apply and the set-up note is
    // expected, just as it is online.
    emptyOffline.isOffline = true;
    // Time left is rounded down but never below one minute: 30 s and even -300 s read "1 min",
    // 3,599 s reads "59 min", and 9,000 s (2.5 hours) reads "2 h". "Limits paused." is added after
    // a sign-out unless a reading that claudeQuota would keep is present, so an estimate of 40 and
    // 12 from tandrelP90 still reads as paused.
    return {
        {"OfflineWithAReason", inputs(offline(QStringLiteral("The service cannot be reached."))),
         note("The service cannot be reached.", QStringLiteral("Try again"), kRefresh, true)},
        {"OfflineBeatsABrowserSignIn",
         inputs(offline(QStringLiteral("No network")), true, true, true, SignIn::ended(std::nullopt)),
         note("No network", QStringLiteral("Try again"), kRefresh, true)},
        {"OfflineWithoutAReasonFallsThroughToSetUp", inputs(emptyOffline),
         note("Connect Claude Code or Codex to see your usage here.", QStringLiteral("Set up"), kSetUp, false)},
        {"NothingConnected", inputs(emptyOnline),
         note("Connect Claude Code or Codex to see your usage here.", QStringLiteral("Set up"), kSetUp, false)},
        {"NothingConnectedBeatsASignIn", inputs(emptyOnline, false, false, true),
         note("Connect Claude Code or Codex to see your usage here.", QStringLiteral("Set up"), kSetUp, false)},
        {"ASourceCountsAsConnected", inputs(emptyOnline, true), std::nullopt},
        {"AwaitingFirstPollWithNothingElseKnown", inputs(emptyOnline, false, true), std::nullopt},
        {"AwaitingFirstPollWithSignInOk", inputs(emptyOnline, false, true, false, SignIn::ok(kNow.addDays(30))),
         std::nullopt},
        {"AwaitingFirstPollLetsTheSignInRulesApply",
         inputs(emptyOnline, false, true, false, SignIn::ended(std::nullopt)),
         note("Claude Code signed out. Limits paused.", QStringLiteral("Sign in"), kSignIn, true)},
        {"WaitingForTheBrowserHasNoButton", inputs(online(), false, false, true, SignIn::ended(std::nullopt)),
         note("Waiting for browser\u2026", std::nullopt, kSignIn, false)},
        {"EndingSoonThirtySecondsAhead", inputs(online(), false, false, false, SignIn::endingSoon(kNow.addSecs(30))),
         note("Claude Code sign-in ends in 1 min.", QStringLiteral("Sign in"), kSignIn, false)},
        {"EndingSoonAlreadyPast", inputs(online(), false, false, false, SignIn::endingSoon(kNow.addSecs(-300))),
         note("Claude Code sign-in ends in 1 min.", QStringLiteral("Sign in"), kSignIn, false)},
        {"EndingSoonJustUnderAnHour",
         inputs(online(), false, false, false, SignIn::endingSoon(kNow.addSecs(59 * 60 + 59))),
         note("Claude Code sign-in ends in 59 min.", QStringLiteral("Sign in"), kSignIn, false)},
        {"EndingSoonHoursRoundDown", inputs(online(), false, false, false, SignIn::endingSoon(kNow.addSecs(150 * 60))),
         note("Claude Code sign-in ends in 2 h.", QStringLiteral("Sign in"), kSignIn, false)},
        {"SignedOutWithoutVendorQuota", inputs(online(), false, false, false, SignIn::ended(kNow)),
         note("Claude Code signed out. Limits paused.", QStringLiteral("Sign in"), kSignIn, true)},
        {"SignedOutWhileTheVendorStillReads",
         inputs(withVendor(online(), kVendorReading), false, false, false, SignIn::ended(kNow)),
         note("Claude Code signed out.", QStringLiteral("Sign in"), kSignIn, true)},
        {"SignedOutWithAStaleEstimateCountsAsNoQuota",
         inputs(withVendor(online(), vendor(AnthropicQuotaState::Source::tandrelP90, 40, 12)), false, false, false,
                SignIn::ended(std::nullopt)),
         note("Claude Code signed out. Limits paused.", QStringLiteral("Sign in"), kSignIn, true)},
        {"SignedOutWithAVendorReadingWithoutFigures",
         inputs(withVendor(online(), vendor(AnthropicQuotaState::Source::oauthAPI, std::nullopt, std::nullopt)), false,
                false, false, SignIn::ended(std::nullopt)),
         note("Claude Code signed out. Limits paused.", QStringLiteral("Sign in"), kSignIn, true)},
        {"SignedInHasNoNote", inputs(online(), true, false, false, SignIn::ok(std::nullopt)), std::nullopt},
        {"UnknownSignInHasNoNote", inputs(online(), true), std::nullopt},
    };
}

class ConnectionNoteRule : public ::testing::TestWithParam<NoteCase> {};

} // namespace

TEST_P(ConnectionNoteRule, ChoosesTheFirstRuleThatHolds) {
    const NoteCase &c = GetParam();
    const std::optional<Model::ConnectionNote> chosen = Model::connectionNote(c.inputs);
    // This has to be an ASSERT. It ends the test when just one side has a note, so the block below
    // can dereference c.note knowing that it holds a value.
    ASSERT_EQ(chosen.has_value(), c.note.has_value());
    if (chosen) {
        EXPECT_EQ(chosen->text, c.note->text);
        EXPECT_EQ(chosen->action, c.note->action);
        EXPECT_EQ(chosen->perform, c.note->perform);
        EXPECT_EQ(chosen->critical, c.note->critical);
    }
}

std::string noteCaseName(const ::testing::TestParamInfo<NoteCase> &param) {
    return param.param.name;
}

// The generator runs noteCases() when GoogleTest registers the tests, and noteCaseName turns each
// row into its own named test, so a single row can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Rules, ConnectionNoteRule, ::testing::ValuesIn(noteCases()), noteCaseName);

TEST(MenuPopoverRules, ClaudeQuotaIsOnlyAVendorReadingWithAFigure) {
    struct Case {
        std::optional<AnthropicQuotaState> state;
        bool kept;
    };
    using Source = AnthropicQuotaState::Source;
    // Two conditions are checked separately: the source must be oauthAPI, and at least one of the
    // two figures must be present. The rows with other sources carry valid figures, so the source
    // alone is what rejects them.
    const Case cases[] = {
        {std::nullopt, false},
        {vendor(Source::oauthAPI, 10, std::nullopt), true},
        {vendor(Source::oauthAPI, std::nullopt, 10), true},
        {vendor(Source::oauthAPI, 0, 0), true},
        {vendor(Source::oauthAPI, std::nullopt, std::nullopt), false},
        {vendor(Source::tandrelP90, 10, 10), false},
        {vendor(Source::webCookies, 10, 10), false},
        {vendor(Source::none, 10, 10), false},
    };
    for (const Case &c : cases) {
        // A fresh state for each row keeps one row's reading from leaking into the next.
        QuotaState quota = online();
        quota.anthropicState = c.state;
        const std::optional<AnthropicQuotaState> kept = Model::claudeQuota(quota);
        EXPECT_EQ(kept.has_value(), c.kept);
        if (kept) {
            // The reading must come back equal to the one put in, not trimmed to the figures that
            // made it count.
            EXPECT_EQ(*kept, *c.state);
        }
    }
}

TEST(MenuPopoverRules, BurnCountsOnlyWithTokens) {
    // A default burn has no tokens, so it must be treated like a missing one even though the
    // optional passed in holds a value.
    SevenDayBurn none;
    SevenDayBurn some;
    // Bars and total are separate fields set by hand here, kept consistent as 0 + 5 = 5. The rule
    // under test looks for tokens.
    some.bars = {0, 5};
    some.totalTokens = 5;
    EXPECT_FALSE(Model::burn(std::nullopt));
    EXPECT_FALSE(Model::burn(none));
    ASSERT_TRUE(Model::burn(some));
    EXPECT_EQ(Model::burn(some)->totalTokens, 5);
}

TEST(MenuPopoverRules, OfflineNeedsAReasonAndUsageDataNeedsAPlanOrASource) {
    EXPECT_TRUE(Model::isOffline(offline(QStringLiteral("x"))));
    // The offline flag alone is not enough: without a reason there is nothing to show, and the
    // popover's rules carry on as if online.
    EXPECT_FALSE(Model::isOffline(offline(QString())));
    EXPECT_FALSE(Model::isOffline(online()));
    EXPECT_TRUE(Model::hasUsageData(online(), false));
    EXPECT_TRUE(Model::hasUsageData(online(QString()), true));
    EXPECT_FALSE(Model::hasUsageData(online(QString()), false));
}

TEST(MenuPopoverRules, HeaderTagNamesThePlanWithItsMultiplier) {
    struct Case {
        QuotaState quota;
        std::optional<QString> tag;
    };
    // Starts from a copy of kVendorReading, so the figures 40 and 12 stay in place and only the
    // plan fields vary between rows.
    auto credentials = [](std::optional<QString> type, std::optional<QString> tier) {
        AnthropicQuotaState state = kVendorReading;
        state.subscriptionType = std::move(type);
        state.rateLimitTier = std::move(tier);
        return state;
    };
    QuotaState offlineWithoutReason = online(QStringLiteral("pro"));
    offlineWithoutReason.isOffline = true;
    // OFFLINE replaces the tag although offline() keeps the plan max5. For the vendor row,
    // claude_max with default_claude_max_20x gives MAX 20× while the service's own tier is empty,
    // so the multiplier comes from the credentials there. Underscores turn into spaces, as in
    // team_premium.
    const Case cases[] = {
        {offline(QStringLiteral("down")), QStringLiteral("OFFLINE")},
        {offlineWithoutReason, QStringLiteral("PRO")},
        {online(QString()), std::nullopt},
        {online(QStringLiteral("max5")), QStringLiteral("MAX 5\u00D7")},
        {online(QStringLiteral("max20")), QStringLiteral("MAX 20\u00D7")},
        {online(QStringLiteral("team_premium")), QStringLiteral("TEAM PREMIUM")},
        {online(QStringLiteral("enterprise")), QStringLiteral("ENTERPRISE")},
        // Not a known tier: capitalised, and an X not after a digit, or before a letter, stays.
        {online(QStringLiteral("xplan")), QStringLiteral("XPLAN")},
        {online(QStringLiteral("max 5xl")), QStringLiteral("MAX 5XL")},
        {online(QStringLiteral("2x")), QStringLiteral("2\u00D7")},
        {withVendor(online(QString()),
                    credentials(QStringLiteral("claude_max"), QStringLiteral("default_claude_max_20x"))),
         QStringLiteral("MAX 20\u00D7")},
        {withVendor(online(QStringLiteral("pro")), credentials(QStringLiteral("claude_pro"), std::nullopt)),
         QStringLiteral("PRO")},
        // Without a plan code the vendor state names nothing and the service's tier counts.
        {withVendor(online(QStringLiteral("max20")), credentials(std::nullopt, QStringLiteral("x"))),
         QStringLiteral("MAX 20\u00D7")},
        {withVendor(online(QString()), credentials(std::nullopt, std::nullopt)), std::nullopt},
    };
    for (const Case &c : cases) {
        // The rows have no names, so the plan code is printed to tell which one failed.
        EXPECT_EQ(Model::headerTag(c.quota), c.tag) << c.quota.planTier.toStdString();
    }
}

TEST(MenuPopoverRules, LastReadTextCountsWholeSecondsOfTheReadingsAge) {
    struct Case {
        qint64 ageMilliseconds;
        std::optional<QString> text;
    };
    // Milliseconds are cut to whole seconds before the unit is chosen: 59,900 ms is 59 s, still
    // "Just now", and 3,599,999 ms is 3,599 s, still 59 minutes. Hours are the largest unit, so
    // 90,000,000 ms reads "25 h ago".
    const Case cases[] = {
        {0, QStringLiteral("Just now")},           {59'900, QStringLiteral("Just now")},
        {60'000, QStringLiteral("1 min ago")},     {119'999, QStringLiteral("1 min ago")},
        {240'000, QStringLiteral("4 min ago")},    {3'599'000, QStringLiteral("59 min ago")},
        {3'599'999, QStringLiteral("59 min ago")}, {3'600'000, QStringLiteral("1 h ago")},
        {90'000'000, QStringLiteral("25 h ago")},  {-120'000, QStringLiteral("Just now")},
    };
    for (const Case &c : cases) {
        QuotaState quota = online();
        // A negative age puts the reading two minutes after kNow, as a clock that was set back
        // could do. It must read "Just now" rather than a negative count.
        quota.lastUpdated = kNow.addMSecs(-c.ageMilliseconds);
        EXPECT_EQ(Model::lastReadText(quota, false, SignIn::unknown(), kNow), c.text) << c.ageMilliseconds;
    }
}

TEST(MenuPopoverRules, LastReadTextIsAbsentOfflineUnconnectedOrSignedOut) {
    EXPECT_FALSE(Model::lastReadText(offline(QStringLiteral("down")), true, SignIn::unknown(), kNow));
    EXPECT_FALSE(Model::lastReadText(online(QString()), false, SignIn::unknown(), kNow));
    // A finished sign-in hides the age even with a plan and a source present, whereas a sign-in
    // that is about to end, checked in the loop below, still shows it.
    EXPECT_FALSE(Model::lastReadText(online(), true, SignIn::ended(std::nullopt), kNow));
    EXPECT_TRUE(Model::lastReadText(online(QString()), true, SignIn::unknown(), kNow));
    QuotaState offlineWithoutReason = online();
    offlineWithoutReason.isOffline = true;
    EXPECT_EQ(Model::lastReadText(offlineWithoutReason, false, SignIn::unknown(), kNow), QStringLiteral("Just now"));
    for (const SignIn &state : {SignIn::ok(std::nullopt), SignIn::endingSoon(kNow.addSecs(60)), SignIn::unknown()}) {
        EXPECT_EQ(Model::lastReadText(online(), false, state, kNow), QStringLiteral("Just now"));
    }
}

namespace {

using Page = Model::Page;

// A feature's page as it registered it, offered or not, with or without a dot.
Page page(const char *key, const char *title, bool offered, const char *refresh, bool needsLook = false) {
    // The helper's last two parameters are swapped against the fields of Page, where needsLook
    // comes before the refresh name. That lets needsLook have a default here.
    return Page{QString::fromLatin1(key), QString::fromLatin1(title), offered, needsLook, QString::fromLatin1(refresh)};
}

// Model::pages puts this page first by itself, so it appears in the expected lists but never among
// the registered pages. Its refresh name is empty, which leads to the general "refresh" action.
const Page kCode = Page{QStringLiteral("claude"), QStringLiteral("Code"), true, false, {}};
const Page kAgents = page("team", "Agents", true, "refreshTeam");
const Page kInfra = page("aws", "Infra", true, "refreshCosts");
// Same keys as the offered pages, with just the offered flag changed, so a page missing from the
// result was dropped because of that flag.
const Page kAgentsOff = page("team", "Agents", false, "refreshTeam");
const Page kInfraOff = page("aws", "Infra", false, "refreshCosts");

// The input is the registered pages and the stored page key; the remaining fields are what the
// rules must derive from them. Note that the Code page has the key "claude" but the content name
// "code".
struct PageCase {
    std::string name;
    std::vector<Page> registered;
    QString page;
    std::vector<Page> pages;
    const char *refresh; // the name of the refresh action
    const char *content;
};

void PrintTo(const PageCase &value, std::ostream *out) {
    *out << value.name;
}

std::vector<PageCase> pageCases() {
    const QString claude = QStringLiteral("claude");
    const QString team = QStringLiteral("team");
    const QString aws = QStringLiteral("aws");
    // For AgentsAlone, Infra is registered but not offered, so the list is Code and Agents; the
    // stored "aws" matches neither, and the refresh action and content fall back to Code's. The
    // "extra" row separates the two results: its empty refresh name falls back to "refresh", while
    // its content stays "extra".
    return {
        {"NoFeaturePages", {}, claude, {kCode}, "refresh", "code"},
        {"NoFeaturePagesWithStoredTeam", {}, team, {kCode}, "refresh", "code"},
        {"CodeOnly", {kAgentsOff, kInfraOff}, claude, {kCode}, "refresh", "code"},
        {"CodeOnlyWithStoredTeam", {kAgentsOff, kInfraOff}, team, {kCode}, "refresh", "code"},
        {"CodeOnlyWithStoredAws", {kAgentsOff, kInfraOff}, aws, {kCode}, "refresh", "code"},
        {"EverythingOnCode", {kAgents, kInfra}, claude, {kCode, kAgents, kInfra}, "refresh", "code"},
        {"EverythingOnTeam", {kAgents, kInfra}, team, {kCode, kAgents, kInfra}, "refreshTeam", "team"},
        {"EverythingOnAws", {kAgents, kInfra}, aws, {kCode, kAgents, kInfra}, "refreshCosts", "aws"},
        {"InfraAlone", {kAgentsOff, kInfra}, aws, {kCode, kInfra}, "refreshCosts", "aws"},
        {"AgentsAlone", {kAgents, kInfraOff}, aws, {kCode, kAgents}, "refresh", "code"},
        {"UnknownStoredPage", {kAgents, kInfra}, QStringLiteral("dashboard"), {kCode, kAgents, kInfra}, "refresh",
         "code"},
        {"APageWithoutARefreshOfItsOwn", {page("extra", "Extra", true, "")}, QStringLiteral("extra"),
         {kCode, page("extra", "Extra", true, "")}, "refresh", "extra"},
    };
}

class PageRule : public ::testing::TestWithParam<PageCase> {};

} // namespace

TEST_P(PageRule, PagesRefreshAndContentFollowWhatIsOffered) {
    const PageCase &c = GetParam();
    const std::vector<Page> pages = Model::pages(c.registered);
    EXPECT_EQ(pages, c.pages);
    // The choice is made from the filtered list, not from c.registered, so a stored page that is
    // no longer offered cannot be shown.
    const std::optional<Page> shown = Model::shownPage(pages, c.page);
    EXPECT_EQ(Model::refreshAction(shown).name(), QString::fromLatin1(c.refresh));
    EXPECT_EQ(Model::pageContent(shown), QString::fromLatin1(c.content));
}

std::string pageCaseName(const ::testing::TestParamInfo<PageCase> &param) {
    return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(Rules, PageRule, ::testing::ValuesIn(pageCases()), pageCaseName);

TEST(MenuPopoverRules, TabsCarryTitlesShortcutsDotsAndLabels) {
    // These keys tell a page that exists but is not offered from a name that is no page. With
    // "team" known but absent from the list, no tab is selected; "dashboard" is not known, so Code
    // is selected instead.
    const QStringList known{QStringLiteral("team"), QStringLiteral("aws")};
    const Page agentsLook = page("team", "Agents", true, "refreshTeam", true);
    const Page infraLook = page("aws", "Infra", true, "refreshCosts", true);
    const std::vector<Page> all{kCode, agentsLook, infraLook};
    const std::vector<Model::Tab> onCode = Model::tabs(all, QStringLiteral("claude"), known);
    // The size is asserted before the tabs are indexed, since reading past the end of the vector
    // would be undefined.
    ASSERT_EQ(onCode.size(), 3u);
    const char *titles[] = {"Code", "Agents", "Infra"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(onCode[i].title, QString::fromLatin1(titles[i]));
        // The shortcut number follows the tab's position, not its key: Infra is Ctrl+3 here and
        // becomes Ctrl+2 when Agents is missing.
        EXPECT_EQ(onCode[i].help,
                  QString::fromLatin1(titles[i]) + QStringLiteral(" (Ctrl+") + QString::number(i + 1) + ")");
    }
    EXPECT_TRUE(onCode[0].selected);
    EXPECT_FALSE(onCode[0].dot) << "Code never has a dot";
    EXPECT_TRUE(onCode[1].dot);
    EXPECT_TRUE(onCode[2].dot);
    EXPECT_EQ(onCode[0].accessibleName, QStringLiteral("Code page"));
    EXPECT_EQ(onCode[1].accessibleName, QStringLiteral("Agents page, needs a look"));
    EXPECT_EQ(onCode[2].accessibleName, QStringLiteral("Infra page, needs a look"));

    // The selected tab never carries its dot; switching away shows it again.
    const std::vector<Model::Tab> onTeam = Model::tabs({kCode, agentsLook, kInfra}, QStringLiteral("team"), known);
    EXPECT_TRUE(onTeam[1].selected);
    EXPECT_FALSE(onTeam[1].dot);
    // The spoken label follows the visible dot, not the page's needsLook flag, which is still true
    // for this page.
    EXPECT_EQ(onTeam[1].accessibleName, QStringLiteral("Agents page"));
    EXPECT_FALSE(onTeam[2].dot);

    // A stored page that is not offered selects nothing; Infra after Code is Ctrl+2.
    const std::vector<Model::Tab> noTeam = Model::tabs({kCode, kInfra}, QStringLiteral("team"), known);
    ASSERT_EQ(noTeam.size(), 2u);
    EXPECT_FALSE(noTeam[0].selected);
    EXPECT_FALSE(noTeam[1].selected);
    EXPECT_EQ(noTeam[1].help, QStringLiteral("Infra (Ctrl+2)"));

    // A stored name that is no page reads as Code; a stored "aws" selects Infra.
    const std::vector<Model::Tab> unknown = Model::tabs({kCode, kAgents, kInfra}, QStringLiteral("dashboard"), known);
    EXPECT_TRUE(unknown[0].selected);
    EXPECT_FALSE(unknown[1].selected);
    EXPECT_FALSE(unknown[2].selected);
    const std::vector<Model::Tab> infra = Model::tabs({kCode, infraLook}, QStringLiteral("aws"), known);
    EXPECT_FALSE(infra[0].selected);
    EXPECT_TRUE(infra[1].selected);
    EXPECT_FALSE(infra[1].dot) << "the page being looked at never shows the dot";
    EXPECT_EQ(infra[1].accessibleName, QStringLiteral("Infra page"));
    for (const Model::Tab &tab : Model::tabs({kCode, kAgents, kInfra}, QStringLiteral("claude"), known)) {
        EXPECT_FALSE(tab.dot) << "no alerts, no dots";
    }
}

TEST(MenuPopoverRules, BannerAndMessagesRows) {
    using L = ClientPolicyLevel;
    const std::optional<QString> text = QStringLiteral("You have 1 new notification");
    struct Case {
        std::optional<QString> text;
        L level;
        bool unreadRows;
        bool shows;
    };
    // Without a text no row shows. With one, the soft level shows it in either case, while the ok
    // level needs unread rows as well.
    const Case cases[] = {
        {text, L::soft, false, true}, {text, L::soft, true, true},          {text, L::ok, true, true},
        {text, L::ok, false, false},  {std::nullopt, L::soft, true, false}, {std::nullopt, L::ok, true, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Model::showsBannerRow(c.text, c.level, c.unreadRows), c.shows);
    }
    EXPECT_EQ(Model::bannerActionTitle(L::soft), QStringLiteral("Update"));
    EXPECT_EQ(Model::bannerActionTitle(L::ok), QStringLiteral("View"));
    // The block level shares the ok level's title; of the three levels checked, just soft offers
    // an update.
    EXPECT_EQ(Model::bannerActionTitle(L::block), QStringLiteral("View"));
    EXPECT_TRUE(Model::showsMessagesRow(2, true));
    EXPECT_FALSE(Model::showsMessagesRow(2, false));
    EXPECT_FALSE(Model::showsMessagesRow(0, true));
    // A negative count is treated like zero, so the rule must test for more than zero rather than
    // for not zero.
    EXPECT_FALSE(Model::showsMessagesRow(-1, true));
}

TEST(MenuPopoverRules, InvitesAreKeptUntilStrictlyAfterTheirExpiry) {
    auto invite = [](const char *id, std::optional<QDateTime> expiry) {
        return TownInvite{QString::fromLatin1(id), QStringLiteral("inv-") + id, QStringLiteral("Ada"), QString(),
                          std::move(expiry)};
    };
    // The rows sit on both sides of the edge. An invite whose expiry equals kNow is already
    // dropped, one that expires a millisecond later is kept, and one without an expiry is kept
    // too.
    const std::vector<TownInvite> invites{
        invite("never", std::nullopt),     invite("past", kNow.addSecs(-1)),    invite("now", kNow),
        invite("later", kNow.addMSecs(1)), invite("tomorrow", kNow.addDays(1)),
    };
    const std::vector<TownInvite> kept = Model::keptInvites(invites, kNow);
    std::vector<QString> ids;
    for (const TownInvite &each : kept) {
        ids.push_back(each.id);
    }
    // Comparing whole lists also fixes the order: the invites that stay keep the order they came
    // in.
    EXPECT_EQ(ids,
              (std::vector<QString>{QStringLiteral("never"), QStringLiteral("later"), QStringLiteral("tomorrow")}));
}

TEST(MenuPopoverRules, ScreensaverInviteNeedsEveryCondition) {
    using Invite = ScreensaverInviteModel;
    // The one combination that shows the invite. The four checks after it each flip a single
    // argument, so a failure points to the condition that was ignored.
    EXPECT_TRUE(Invite::shows(false, false, false, true));
    EXPECT_FALSE(Invite::shows(true, false, false, true));
    EXPECT_FALSE(Invite::shows(false, true, false, true));
    EXPECT_FALSE(Invite::shows(false, false, true, true));
    EXPECT_FALSE(Invite::shows(false, false, false, false));
}
