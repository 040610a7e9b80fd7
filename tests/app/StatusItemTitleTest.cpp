// The menu-bar title and the popover's reset line: every piece of the title and when it appears, the
// percentage the gauge and title share, and the countdown and date forms of the reset line.
#include "app/StatusItemTitle.h"
#include "app/StatusItemImage.h"
#include "app/StatusItemState.h"
#include "costs/CostsTrayPiece.h"
#include "crew/team/CrewTrayPiece.h"

#include "ScopedEnvironment.h"
#include "ui/kit/PopoverFormat.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTime>

#include <cmath>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using tarnwick::AnthropicQuotaState;
using tarnwick::ClientPolicyLevel;
using tarnwick::CostsTrayPiece;
using tarnwick::CrewTrayPiece;
using tarnwick::SourceStatus;
using tarnwick::StatusItemImage;
using tarnwick::StatusItemState;
using tarnwick::StatusItemTitle;
using Piece = StatusItemTitle::Piece;

// The middle dot (UTF-8 bytes C2 B7) with a space on each side. Expected strings are built from
// this constant and not from StatusItemTitle::separator(), so a changed separator makes the table
// fail; FixedTexts compares the two directly.
const QString dot = QString::fromUtf8(" \xC2\xB7 ");

// The id matters as much as the percentage: the vendor's five-hour figure takes the place of the
// source called "claude-code" and leaves other ids alone.
SourceStatus source(const QString &id, double percent) {
    SourceStatus status;
    status.id = id;
    status.percentUsed = percent;
    status.isConfigured = true;
    return status;
}

// What the title is made from: the app's own state and what the costs' and the crew's rows make their pieces
// from, added in the rows' order (the costs' row before the crew's).
struct TitleInputs : StatusItemState, CostsTrayPiece::Inputs, CrewTrayPiece::Inputs {
    // The copy keeps just the StatusItemState part of the inputs, and each call starts from a
    // fresh copy, so calling it twice on the same inputs does not pile up pieces. Changes to the
    // inputs must be made before the call, since the pieces are worked out here.
    StatusItemState state() const {
        StatusItemState state = *this;
        // A row that has nothing to show returns no value, and then the title gets neither text
        // nor a separator for it.
        if (const std::optional<tarnwick::StatusItemPiece> piece = CostsTrayPiece::of(*this)) {
            state.addPiece(*piece);
        }
        if (const std::optional<tarnwick::StatusItemPiece> piece = CrewTrayPiece::of(*this)) {
            state.addPiece(*piece);
        }
        return state;
    }
};

StatusItemTitle titleOf(const TitleInputs &inputs) {
    return StatusItemTitle::fromState(inputs.state());
}

// Online, 1,235,000 tokens today, the service's estimate.
TitleInputs baseState() {
    TitleInputs state;
    // This count is written as "1.235M", which the expected titles below repeat. Changing it means
    // changing nearly the whole table.
    state.quotaState.usedTokens = 1'235'000;
    state.quotaState.isOffline = false;
    state.quotaState.isRealQuota = false;
    return state;
}

// The default source is one whose five-hour figure counts. A case that needs a figure to be
// ignored passes another source, and nullopt stands for a reading that came without a five-hour
// figure.
AnthropicQuotaState vendorReading(std::optional<double> fiveHour,
                                  AnthropicQuotaState::Source from = AnthropicQuotaState::Source::oauthAPI) {
    AnthropicQuotaState claude;
    claude.source = from;
    claude.fiveHourPct = fiveHour;
    return claude;
}

// A row holds just its difference from baseState(), so what is not mentioned in a case is online,
// estimated, without sources and without counts.
struct TitleCase {
    // This also becomes the last part of the test's name, so it must be unique in the table and
    // made of letters, digits and underscores, as GoogleTest demands.
    std::string name;
    std::function<void(TitleInputs &)> change;
    QString expected; // text(), the symbols as characters
};

// GoogleTest prints a parameter through this operator when a case fails. Without it the struct
// would be dumped as raw bytes, because a std::function has no readable form.
std::ostream &operator<<(std::ostream &out, const TitleCase &c) {
    return out << c.name;
}

class StatusTitle : public testing::TestWithParam<TitleCase> {};

TEST_P(StatusTitle, ReadsAsExpected) {
    // Money is written in the user's own locale (see OtherCurrenciesReadAsInTheUsersLocale); the table's forms are
    // the C locale's, whatever locale the run has.
    const tarnwick::test::ScopedEnvironment money("LC_ALL", QByteArray("C.UTF-8"));
    TitleInputs state = baseState();
    // The change runs on the inputs and titleOf() comes after it, because the costs' and crew's
    // pieces are computed from the changed fields.
    GetParam().change(state);
    EXPECT_EQ(titleOf(state).text(), GetParam().expected);
}

// The three symbols are taken from the code under test, so the table checks where a symbol stands
// and what surrounds it, not which character is used.
const QString bell = StatusItemTitle::bellSymbol();
const QString bubble = StatusItemTitle::messagesSymbol();
const QString crew = CrewTrayPiece::dotSymbol();

INSTANTIATE_TEST_SUITE_P(
    Pieces, StatusTitle,
    testing::Values(
        TitleCase{"NoSourceGivesTheTokensAlone", [](TitleInputs &) {}, QStringLiteral(" 1.235M")},
        TitleCase{"HighestOfTwoSources",
                  [](TitleInputs &s) {
                      // The gauge takes the maximum, not a sum or an average: of 35 and 62 it
                      // shows 62. The tilde is there because baseState() sets isRealQuota to
                      // false.
                      s.sourceStatuses = {source("codex", 35), source("claude-code", 62)};
                  },
                  " ~62%" + dot + "1.235M"},
        TitleCase{"HighestWhicheverComesFirst",
                  [](TitleInputs &s) {
                      // The same two sources in the other order. Together with the case above this
                      // fails for code that simply takes the first or the last source.
                      s.sourceStatuses = {source("claude-code", 62), source("codex", 35)};
                  },
                  " ~62%" + dot + "1.235M"},
        TitleCase{"RealQuotaHasNoTilde",
                  [](TitleInputs &s) {
                      s.sourceStatuses = {source("codex", 62)};
                      // A real quota is exact, so the same 62 loses the tilde that marks an
                      // estimate.
                      s.quotaState.isRealQuota = true;
                  },
                  " 62%" + dot + "1.235M"},
        TitleCase{"OfflineAfterTheTokens",
                  [](TitleInputs &s) {
                      s.sourceStatuses = {source("codex", 62)};
                      // The offline mark hangs on the token count with " / " instead of the dot,
                      // so it stays with the tokens when other pieces follow.
                      s.quotaState.isOffline = true;
                  },
                  " ~62%" + dot + "1.235M / offline"},
        TitleCase{"OfflineWithoutSource", [](TitleInputs &s) { s.quotaState.isOffline = true; },
                  QStringLiteral(" 1.235M / offline")},
        TitleCase{"InitialState", [](TitleInputs &s) { s.quotaState = tarnwick::QuotaState::initial(); },
                  QStringLiteral(" 0 / offline")},
        TitleCase{"VendorFiveHourReplacesClaudeCode",
                  [](TitleInputs &s) {
                      s.sourceStatuses = {source("claude-code", 20), source("codex", 35)};
                      // The vendor's 90 takes the place of the service's 20 for claude-code before
                      // the maximum is taken, so the gauge compares 90 with 35 and shows 90.
                      s.quotaState.anthropicState = vendorReading(90);
                      s.quotaState.isRealQuota = true;
                  },
                  " 90%" + dot + "1.235M"},
        TitleCase{"VendorFiveHourBelowAnotherSource",
                  [](TitleInputs &s) {
                      s.sourceStatuses = {source("claude-code", 70), source("codex", 35)};
                      // Replacement works downwards too. The service's 70 gives way to the
                      // vendor's 10, and the maximum of 10 and 35 is 35. Code that took the larger
                      // of the two claude-code figures would show 70 here.
                      s.quotaState.anthropicState = vendorReading(10);
                  },
                  " ~35%" + dot + "1.235M"},
        TitleCase{"VendorWithoutFiveHourKeepsTheService",
                  [](TitleInputs &s) {
                      s.sourceStatuses = {source("claude-code", 20)};
                      // A vendor reading without a five-hour figure replaces nothing, so the
                      // service's 20 stands and is not treated as zero or as missing.
                      s.quotaState.anthropicState = vendorReading(std::nullopt);
                  },
                  " ~20%" + dot + "1.235M"},
        TitleCase{"StaleClaudeFiguresDoNotCount",
                  [](TitleInputs &s) {
                      s.sourceStatuses = {source("claude-code", 20)};
                      // The figure is present but its source does not qualify, so 90 is passed
                      // over and the service's 20 is shown.
                      s.quotaState.anthropicState = vendorReading(90, AnthropicQuotaState::Source::tandrelP90);
                  },
                  " ~20%" + dot + "1.235M"},
        TitleCase{"FiveHourOnlyForClaudeCode",
                  [](TitleInputs &s) {
                      // With no claude-code entry there is nothing for the five-hour figure to
                      // replace. It does not add a source of its own, so codex decides with 20.
                      s.sourceStatuses = {source("codex", 20)};
                      s.quotaState.anthropicState = vendorReading(90);
                  },
                  " ~20%" + dot + "1.235M"},
        TitleCase{"HalfRoundsUp", [](TitleInputs &s) { s.sourceStatuses = {source("codex", 79.5)}; },
                  " ~80%" + dot + "1.235M"},
        TitleCase{"HalfRoundsAwayFromZeroNotToEven", [](TitleInputs &s) { s.sourceStatuses = {source("codex", 2.5)}; },
                  " ~3%" + dot + "1.235M"},
        TitleCase{"BelowHalfRoundsDown", [](TitleInputs &s) { s.sourceStatuses = {source("codex", 0.4)}; },
                  " ~0%" + dot + "1.235M"},
        TitleCase{"AboveAHundred", [](TitleInputs &s) { s.sourceStatuses = {source("codex", 150)}; },
                  " ~150%" + dot + "1.235M"},
        TitleCase{"CostBelowAHundredHasCents",
                  [](TitleInputs &s) {
                      // The cost piece needs the preference, the AWS connection and the monitor,
                      // and a month total besides. The hidden cases further down leave out one of
                      // the four at a time.
                      s.costInMenuBar = s.awsConnected = s.hasCostMonitor = true;
                      s.thisMonthTotal = 99.99;
                      s.currency = QStringLiteral("USD");
                  },
                  " 1.235M" + dot + "$99.99"},
        TitleCase{"CostFromAHundredHasNone",
                  [](TitleInputs &s) {
                      s.costInMenuBar = s.awsConnected = s.hasCostMonitor = true;
                      // From 100 upwards the cents go and the amount is rounded, not cut: 1234.6
                      // becomes 1,235.
                      s.thisMonthTotal = 1234.6;
                      s.currency = QStringLiteral("USD");
                  },
                  " 1.235M" + dot + "$1,235"},
        TitleCase{"CostWithoutSnapshotCurrencyIsDollars",
                  [](TitleInputs &s) {
                      s.costInMenuBar = s.awsConnected = s.hasCostMonitor = true;
                      // Exactly 100 already belongs to the form without cents. The currency is
                      // left unset here, which reads as dollars.
                      s.thisMonthTotal = 100;
                  },
                  " 1.235M" + dot + "$100"},
        TitleCase{"CostInTheSnapshotCurrency",
                  [](TitleInputs &s) {
                      s.costInMenuBar = s.awsConnected = s.hasCostMonitor = true;
                      // Below 100 there are two decimals even when the last one is zero, so 12.3
                      // reads 12.30 after the euro sign (UTF-8 bytes E2 82 AC).
                      s.thisMonthTotal = 12.3;
                      s.currency = QStringLiteral("EUR");
                  },
                  " 1.235M" + dot + QString::fromUtf8("\xE2\x82\xAC") + "12.30"},
        TitleCase{"CostHiddenByThePreference",
                  [](TitleInputs &s) {
                      s.awsConnected = s.hasCostMonitor = true;
                      s.thisMonthTotal = 12.3;
                  },
                  QStringLiteral(" 1.235M")},
        TitleCase{"CostHiddenWithoutAws",
                  [](TitleInputs &s) {
                      s.costInMenuBar = s.hasCostMonitor = true;
                      s.thisMonthTotal = 12.3;
                  },
                  QStringLiteral(" 1.235M")},
        TitleCase{"CostHiddenWithoutMonitor",
                  [](TitleInputs &s) {
                      s.costInMenuBar = s.awsConnected = true;
                      s.thisMonthTotal = 12.3;
                  },
                  QStringLiteral(" 1.235M")},
        TitleCase{"CostHiddenWithoutTotal",
                  [](TitleInputs &s) { s.costInMenuBar = s.awsConnected = s.hasCostMonitor = true; },
                  QStringLiteral(" 1.235M")},
        TitleCase{"NotificationCount", [](TitleInputs &s) { s.unreadNotificationCount = 99; },
                  " 1.235M" + dot + bell + "99"},
        TitleCase{"NotificationCountCapped", [](TitleInputs &s) { s.unreadNotificationCount = 150; },
                  " 1.235M" + dot + bell + "99+"},
        TitleCase{"MessageCount", [](TitleInputs &s) { s.messagesUnread = 100; }, " 1.235M" + dot + bubble + "99+"},
        TitleCase{"CrewDotForUnsetPreference", [](TitleInputs &s) { s.unnoticedMembers = {"ada"}; }, " 1.235M " + crew},
        TitleCase{"CrewDotHiddenByExplicitFalse",
                  [](TitleInputs &s) {
                      s.unnoticedMembers = {"ada"};
                      // The preference is a QVariant, which can be unset or hold a value of
                      // another type. A boolean false is what hides the dot.
                      s.crewInMenuBar = false;
                  },
                  QStringLiteral(" 1.235M")},
        TitleCase{"CrewDotKeptByTrue",
                  [](TitleInputs &s) {
                      s.unnoticedMembers = {"ada"};
                      s.crewInMenuBar = true;
                  },
                  " 1.235M " + crew},
        TitleCase{"CrewDotKeptByTheTextFalse",
                  [](TitleInputs &s) {
                      s.unnoticedMembers = {"ada"};
                      // A text that says "false" is not a boolean false, so the dot stays. A plain
                      // QVariant::toBool() would turn this text into false and hide it.
                      s.crewInMenuBar = QStringLiteral("false");
                  },
                  " 1.235M " + crew},
        TitleCase{"CrewDotKeptByANumberZero",
                  [](TitleInputs &s) {
                      s.unnoticedMembers = {"ada"};
                      // The same rule for a number: zero converts to false but is not a boolean,
                      // so the dot stays.
                      s.crewInMenuBar = qint64(0);
                  },
                  " 1.235M " + crew},
        TitleCase{"CrewDotHiddenWithTheTeamTabOff",
                  [](TitleInputs &s) {
                      s.unnoticedMembers = {"ada"};
                      // The preference is unset here, which on its own would allow the dot.
                      // Switching the team tab off is enough to remove it.
                      s.teamTabEnabled = false;
                  },
                  QStringLiteral(" 1.235M")},
        TitleCase{"NoCrewDotWithoutAttention", [](TitleInputs &s) { s.crewInMenuBar = true; },
                  QStringLiteral(" 1.235M")},
        TitleCase{"EveryPieceInOrder",
                  [](TitleInputs &s) {
                      // All pieces at once fix the full order: percentage, tokens, offline mark,
                      // cost, notifications, messages, crew. The crew dot follows after a plain
                      // space, where the other counts are parted by the middle dot.
                      s.sourceStatuses = {source("codex", 62)};
                      s.quotaState.isOffline = true;
                      s.costInMenuBar = s.awsConnected = s.hasCostMonitor = true;
                      s.thisMonthTotal = 7;
                      s.unreadNotificationCount = 3;
                      s.messagesUnread = 2;
                      s.unnoticedMembers = {"ada", "bo"};
                  },
                  " ~62%" + dot + "1.235M / offline" + dot + "$7.00" + dot + bell + "3" + dot + bubble + "2 " + crew},
        TitleCase{"BlockedIsEmpty",
                  [](TitleInputs &s) {
                      // Blocking wins over the data. A source and unread notifications are
                      // present, yet even the token count and its leading space are gone.
                      s.policyLevel = ClientPolicyLevel::block;
                      s.sourceStatuses = {source("codex", 62)};
                      s.unreadNotificationCount = 3;
                  },
                  QString()},
        TitleCase{"SoftPolicyIsNormal",
                  [](TitleInputs &s) {
                      s.policyLevel = ClientPolicyLevel::soft;
                      s.sourceStatuses = {source("codex", 62)};
                  },
                  " ~62%" + dot + "1.235M"}),
    [](const testing::TestParamInfo<TitleCase> &param) { return param.param.name; });

TEST(StatusTitlePieces, SymbolsArePiecesOfTheirOwn) {
    TitleInputs state = baseState();
    state.sourceStatuses = {source("codex", 62)};
    state.unreadNotificationCount = 3;
    state.messagesUnread = 150;
    // Three items but two members, so the crew symbol's words say 2.
    state.unnoticedMembers = {"ada", "ada", "bo"};
    const StatusItemTitle title = titleOf(state);
    // Neighbouring text is joined into one piece, and a new piece begins just where a symbol
    // interrupts it. The separator before the bell therefore belongs to the first text, and the
    // one after "3" to the text between the two symbols. Splitting the text differently would give
    // the same text() but fail here.
    const std::vector<Piece> expected{
        {Piece::Kind::text, " ~62%" + dot + "1.235M" + dot, {}},
        {Piece::Kind::symbol, QString(), {bell, QStringLiteral("Notifications ")}},
        {Piece::Kind::text, "3" + dot, {}},
        {Piece::Kind::symbol, QString(), {bubble, QStringLiteral("Unread messages ")}},
        {Piece::Kind::text, QStringLiteral("99+ "), {}},
        {Piece::Kind::symbol, QString(),
         {crew, QStringLiteral("2 crew members need your attention"), CrewTrayPiece::dot(2).mark}},
    };
    EXPECT_EQ(title.pieces(), expected);
    // The plain text leaves the symbols out but keeps the spacing around them, hence the trailing
    // space where the crew dot would stand.
    EXPECT_EQ(title.plainText(), " ~62%" + dot + "1.235M" + dot + "3" + dot + "99+ ");
    // Two distinct members, whatever the number of items.
    EXPECT_EQ(title.accessibleText(), " ~62%" + dot + "1.235M" + dot + "Notifications 3" + dot +
                                          "Unread messages 99+ 2 crew members need your attention");
    EXPECT_FALSE(title.isEmpty());
}

TEST(StatusTitlePieces, BlockedTitleHasNoPieces) {
    TitleInputs state = baseState();
    state.policyLevel = ClientPolicyLevel::block;
    EXPECT_TRUE(titleOf(state).isEmpty());
}

TEST(StatusTitlePieces, TheTooltipIsSetInTheNormalStateAndLeftAloneWhileBlocked) {
    TitleInputs state = baseState();
    state.sourceStatuses = {source("codex", 62)};
    // A soft policy is treated like no policy for the tooltip, just as it is for the title.
    for (const ClientPolicyLevel level : {ClientPolicyLevel::ok, ClientPolicyLevel::soft}) {
        state.policyLevel = level;
        EXPECT_EQ(StatusItemTitle::tooltipFor(state), StatusItemTitle::tooltip());
    }
    state.policyLevel = ClientPolicyLevel::block;
    // No value is different from an empty tooltip: it tells the caller to leave the present one in
    // place.
    EXPECT_EQ(StatusItemTitle::tooltipFor(state), std::nullopt);
}

// A feature's piece stands by its order among the app's counts; pieces of one order keep the order their rows
// added them in, ahead of the app's own count of that order.
TEST(StatusTitlePieces, FeaturePiecesStandInTheirOrder) {
    using tarnwick::StatusItemPiece;
    using tarnwick::StatusItemSymbol;
    using Joint = StatusItemPiece::Joint;
    const auto piece = [](int order, Joint joint, std::optional<StatusItemSymbol> symbol, const char *text) {
        return StatusItemPiece{.order = order, .joint = joint, .symbol = std::move(symbol), .text = text};
    };
    // The inputs have neither a cost nor a crew member, so this state starts without feature
    // pieces and holds just those added below.
    StatusItemState state = baseState().state();
    state.unreadNotificationCount = 3;
    state.messagesUnread = 2;
    // The pieces are added out of order on purpose: "b", "a", "c", then the star. Sorting by order
    // puts the star (5) before the bell and "a" (25) between the bell and the messages. "b" and
    // "c" share the messages' order, keep their turn, and stand ahead of the bubble. An unstable
    // sort could swap them.
    state.addPiece(piece(StatusItemTitle::messagesOrder, Joint::separator, std::nullopt, "b"));
    state.addPiece(piece(25, Joint::space, std::nullopt, "a"));
    state.addPiece(piece(StatusItemTitle::messagesOrder, Joint::separator, std::nullopt, "c"));
    // A symbol carries a character and its words. text() shows "*1", while accessibleText() says
    // "Star 1", so the space between word and count has to be part of the words.
    state.addPiece(piece(5, Joint::separator, StatusItemSymbol{QStringLiteral("*"), QStringLiteral("Star ")}, "1"));
    const StatusItemTitle title = StatusItemTitle::fromState(state);
    EXPECT_EQ(title.text(), " 1.235M" + dot + "*1" + dot + bell + "3 a" + dot + "b" + dot + "c" + dot + bubble + "2");
    EXPECT_EQ(title.accessibleText(), " 1.235M" + dot + "Star 1" + dot + "Notifications 3 a" + dot + "b" + dot + "c" +
                                          dot + "Unread messages 2");
    // A piece of a symbol alone.
    StatusItemState lone = baseState().state();
    // With an empty text the symbol still gets its joint, here one space. The words have no
    // trailing space this time, because no count follows them.
    lone.addPiece(piece(1, Joint::space, StatusItemSymbol{QStringLiteral("*"), QStringLiteral("Star")}, ""));
    EXPECT_EQ(StatusItemTitle::fromState(lone).text(), QStringLiteral(" 1.235M *"));
    EXPECT_EQ(StatusItemTitle::fromState(lone).accessibleText(), QStringLiteral(" 1.235M Star"));
}

// The features' tooltip lines stand under the explanation, one a line, in the rows' order; while blocked the
// tooltip is left as it was.
TEST(StatusTitlePieces, TheFeaturesLinesFollowTheExplanation) {
    StatusItemState state = baseState().state();
    state.addToolTipLine(QStringLiteral("Counted 3"));
    state.addToolTipLine(QStringLiteral("Second line"));
    // The newline goes before each added line, so there is none after the last, and with no lines
    // the tooltip is the bare explanation.
    EXPECT_EQ(StatusItemTitle::tooltipFor(state), StatusItemTitle::tooltip() + "\nCounted 3\nSecond line");
    state.policyLevel = ClientPolicyLevel::block;
    EXPECT_EQ(StatusItemTitle::tooltipFor(state), std::nullopt);
}

// A title with symbols says them in words (the tray's tooltip reads it so), the crew badge's text among them.
TEST(StatusTitlePieces, TheTitleInWordsSaysItsSymbols) {
    TitleInputs state = baseState();
    state.sourceStatuses = {source("codex", 62)};
    // Without symbols there is nothing to put into words, so both forms must be identical, leading
    // space included.
    EXPECT_EQ(titleOf(state).accessibleText(), titleOf(state).text());
    state.unnoticedMembers = {"ada"};
    // The title begins with a space, which has to be trimmed before its start can be compared.
    const QString oneMember = titleOf(state).accessibleText().trimmed();
    EXPECT_TRUE(oneMember.startsWith("~62%")) << oneMember.toStdString();
    // One member has a sentence of its own in the singular; from two on the number is written out,
    // as checked below.
    EXPECT_TRUE(oneMember.endsWith("A crew member needs your attention")) << oneMember.toStdString();
    state.unnoticedMembers = {"ada", "bo"};
    state.unreadNotificationCount = 3;
    const QString both = titleOf(state).accessibleText().trimmed();
    EXPECT_TRUE(both.contains("Notifications 3")) << both.toStdString();
    EXPECT_TRUE(both.endsWith("2 crew members need your attention")) << both.toStdString();
}

TEST(StatusTitlePieces, CrewCountsDistinctMembers) {
    TitleInputs state = baseState();
    // Five items name three members: "ada" and "bo" come twice, "cy" once. The repeats are not
    // adjacent, so dropping neighbouring duplicates would not be enough.
    state.unnoticedMembers = {"ada", "bo", "ada", "cy", "bo"};
    EXPECT_EQ(CrewTrayPiece::attentionCount(state), 3);
    state.crewInMenuBar = false;
    // The count itself honours the preference, so a caller need not check separately whether the
    // dot may be shown.
    EXPECT_EQ(CrewTrayPiece::attentionCount(state), 0);
    // An unset preference means yes. Of the four values tried here the boolean false alone says
    // no, and the text "no" is not interpreted.
    EXPECT_TRUE(CrewTrayPiece::dotAllowed(QVariant()));
    EXPECT_TRUE(CrewTrayPiece::dotAllowed(QVariant(true)));
    EXPECT_FALSE(CrewTrayPiece::dotAllowed(QVariant(false)));
    EXPECT_TRUE(CrewTrayPiece::dotAllowed(QVariant(QStringLiteral("no"))));
}

TEST(StatusTitlePieces, PercentageIsNoneOnlyWithoutSources) {
    TitleInputs state = baseState();
    // No value and zero mean different things: without sources the title has no percentage,
    // whereas a source at 0 shows one.
    EXPECT_EQ(state.percentage(), std::nullopt);
    state.sourceStatuses = {source("codex", 0)};
    EXPECT_EQ(state.percentage(), 0.0);
    // A figure that is not a number never decides the maximum, and a known source still shows a gauge.
    state.sourceStatuses = {source("codex", std::nan("")), source("mistral-vibe", 12)};
    EXPECT_EQ(state.percentage(), 12.0);
    state.sourceStatuses = {source("mistral-vibe", 12), source("codex", std::nan(""))};
    EXPECT_EQ(state.percentage(), 12.0);
    // With NaN alone the result is 0 and not "none", since the source exists.
    state.sourceStatuses = {source("codex", std::nan(""))};
    EXPECT_EQ(state.percentage(), 0.0);
}

TEST(StatusTitlePieces, FixedTexts) {
    EXPECT_EQ(StatusItemTitle::separator(), QString::fromUtf8(" \xC2\xB7 "));
    EXPECT_EQ(StatusItemTitle::tooltip(),
              QStringLiteral("Today's token usage: input + output. Cached input is excluded, so this reads lower "
                             "than the in-session \"used\" figure Codex and Claude Code show in their status "
                             "lines."));
    EXPECT_EQ(StatusItemTitle::countText(1), QStringLiteral("1"));
    EXPECT_EQ(StatusItemTitle::countText(99), QStringLiteral("99"));
    // The cap starts at 100: 99 is still written in full.
    EXPECT_EQ(StatusItemTitle::countText(100), QStringLiteral("99+"));
    // Rounding -0.4 gives negative zero in floating point, which must not be printed as "-0".
    EXPECT_EQ(StatusItemTitle::roundedPercent(-0.4), QStringLiteral("0"));
    // Large values are neither capped nor written with an exponent or group separators.
    EXPECT_EQ(StatusItemTitle::roundedPercent(1e6), QStringLiteral("1000000"));
}

TEST(StatusTitlePieces, MoneyEdgeCases) {
    EXPECT_EQ(CostsTrayPiece::moneyText(99.99, QStringLiteral("USD")), QStringLiteral("$99.99"));
    EXPECT_EQ(CostsTrayPiece::moneyText(100, QStringLiteral("USD")), QStringLiteral("$100"));
    // An absent currency is read as dollars, and zero is an amount like any other below 100, with
    // cents.
    EXPECT_EQ(CostsTrayPiece::moneyText(0, std::nullopt), QStringLiteral("$0.00"));
    // Halves go to the even neighbour, as a currency formatter does by default.
    EXPECT_EQ(CostsTrayPiece::moneyText(100.5, QStringLiteral("USD")), QStringLiteral("$100"));
    EXPECT_EQ(CostsTrayPiece::moneyText(101.5, QStringLiteral("USD")), QStringLiteral("$102"));
    // The minus sign stands before the currency symbol, and a negative amount has cents.
    EXPECT_EQ(CostsTrayPiece::moneyText(-3.1, QStringLiteral("USD")), QStringLiteral("-$3.10"));
    // The code is accepted in lower case and still finds its symbol.
    EXPECT_EQ(CostsTrayPiece::moneyText(12.3, QStringLiteral("usd")), QStringLiteral("$12.30"));
    // A code that is not three letters is not handed on: the amount alone.
    EXPECT_EQ(CostsTrayPiece::moneyText(12.3, QStringLiteral("US$<b>")), QStringLiteral("12.30"));
    EXPECT_EQ(CostsTrayPiece::moneyText(12.3, QString()), QStringLiteral("12.30"));
    EXPECT_EQ(CostsTrayPiece::moneyText(1234.4, QStringLiteral("USD")), QStringLiteral("$1,234"));
}

TEST(StatusTitlePieces, OtherCurrenciesReadAsInTheUsersLocale) {
    const tarnwick::test::ScopedEnvironment locale("LC_ALL", QByteArray("de_DE.UTF-8"));
    const QString euros = CostsTrayPiece::moneyText(1234.5, QStringLiteral("EUR"));
    EXPECT_EQ(euros, tarnwick::formatMoney(1234.5, QStringLiteral("EUR"), 0));
    // The German locale groups thousands with a point. The check stops before the last digit,
    // since 1234.5 without decimals is a tie; the comparison above ties that digit to
    // formatMoney().
    EXPECT_TRUE(euros.startsWith(QStringLiteral("1.23"))) << euros.toStdString();
    EXPECT_TRUE(euros.contains(QStringLiteral("€"))) << euros.toStdString();
    // Dollars keep the "$" in front and the decimal point even under the German locale, unlike the
    // euros above.
    EXPECT_EQ(CostsTrayPiece::moneyText(42.5, QStringLiteral("USD")), QStringLiteral("$42.50"));
}

// ---- the reset line -----------------------------------------------------------------------------------------

struct ResetCase {
    std::string name;
    // Milliseconds, not seconds, so that the cases can also cover a fraction of a second. Negative
    // values lie in the past.
    qint64 milliseconds; // from now to the reset
    QString expected;
};

std::ostream &operator<<(std::ostream &out, const ResetCase &c) {
    return out << c.name;
}

class ResetLine : public testing::TestWithParam<ResetCase> {};

TEST_P(ResetLine, Countdown) {
    // A fixed moment in UTC keeps the cases independent of the machine's clock and time zone.
    const QDateTime now(QDate(2025, 6, 3), QTime(12, 0), Qt::UTC);
    const std::optional<QString> text = StatusItemTitle::resetText(now.addMSecs(GetParam().milliseconds), now);
    // This must stop the test, because the next line reads the value.
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, GetParam().expected);
    // countdownText() takes whole seconds, so it is compared just where the division loses
    // nothing. The row of -5'000 is included and passes -5; the rows of 900, 119'999 and
    // 89'999'999 are left to resetText().
    if (GetParam().milliseconds % 1000 == 0) {
        EXPECT_EQ(StatusItemTitle::countdownText(GetParam().milliseconds / 1000), GetParam().expected);
    }
}

// Time is cut to whole seconds, then to whole minutes. 119'999 ms is 119 s, which reads 1m;
// 5'460'000 ms is 5,460 s, or one hour and 1,860 s, which reads 1h 31m. Nothing left means
// "resetting...", so 900 ms is already due while 1 s still reads 0m. The last row is 24h 59m 59s,
// one second short of the 25 hours at which the date takes over.
INSTANTIATE_TEST_SUITE_P(
    Forms, ResetLine,
    testing::Values(ResetCase{"InThePast", -5'000, QStringLiteral("resetting...")},
                    ResetCase{"Now", 0, QStringLiteral("resetting...")},
                    ResetCase{"UnderASecondIsDue", 900, QStringLiteral("resetting...")},
                    ResetCase{"OneSecond", 1'000, QStringLiteral("resets in 0m")},
                    ResetCase{"FiftyNineSeconds", 59'000, QStringLiteral("resets in 0m")},
                    ResetCase{"FractionDropped", 119'999, QStringLiteral("resets in 1m")},
                    ResetCase{"OneMinute", 60'000, QStringLiteral("resets in 1m")},
                    ResetCase{"JustUnderAnHour", 3'599'000, QStringLiteral("resets in 59m")},
                    ResetCase{"OneHour", 3'600'000, QStringLiteral("resets in 1h 0m")},
                    ResetCase{"HoursAndMinutes", 5'460'000, QStringLiteral("resets in 1h 31m")},
                    ResetCase{"LastCountdownSecond", 89'999'000, QStringLiteral("resets in 24h 59m")},
                    ResetCase{"LastCountdownFraction", 89'999'999, QStringLiteral("resets in 24h 59m")}),
    [](const testing::TestParamInfo<ResetCase> &param) { return param.param.name; });

class ResetDate : public testing::Test {
protected:
    // Day and month names come from the default locale, so it is fixed here; otherwise "Tue 3 Jun"
    // would depend on the machine.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom)); }
    // The default locale belongs to the whole process, so later tests would see the changed one if
    // it were not put back.
    void TearDown() override { QLocale::setDefault(saved_); }

private:
    // A default-constructed QLocale takes the default locale of that moment. The fixture is
    // constructed before SetUp() runs, so this holds the locale from before the change.
    QLocale saved_;
};

TEST_F(ResetDate, FromTwentyFiveHoursTheDateIsShown) {
    const QDateTime reset(QDate(2025, 6, 3), QTime(12, 0));
    // 90'000 s is exactly 25 hours and already shows the date; one second less is the last
    // countdown in the table above.
    EXPECT_EQ(StatusItemTitle::resetText(reset, reset.addSecs(-90'000)), QStringLiteral("resets Tue 3 Jun"));
    EXPECT_EQ(StatusItemTitle::resetText(reset, reset.addDays(-6)), QStringLiteral("resets Tue 3 Jun"));
    // At the same limit countdownText() gives no value, which is how it says that a countdown no
    // longer fits.
    EXPECT_EQ(StatusItemTitle::countdownText(90'000), std::nullopt);
}

TEST_F(ResetDate, TheDateIsTheLocalOne) {
    // A reset given in UTC is named by its local day.
    const QDateTime local(QDate(2025, 12, 24), QTime(12, 0));
    const QDateTime reset = local.toUTC();
    // Three days ahead is well past the 25 hours, so the date form is used.
    EXPECT_EQ(StatusItemTitle::resetText(reset, local.addDays(-3)), QStringLiteral("resets Wed 24 Dec"));
}

TEST(ResetLineNone, WithoutAResetDate) {
    const QDateTime now = QDateTime::currentDateTime();
    EXPECT_EQ(StatusItemTitle::resetText(std::nullopt, now), std::nullopt);
    // A default-constructed QDateTime is invalid and is treated like a missing one, instead of
    // being counted down to.
    EXPECT_EQ(StatusItemTitle::resetText(QDateTime(), now), std::nullopt);
}

} // namespace
