// The sign-in alerts' stage rules, texts and ledger form, without a notification server.
#include "quota/ClaudeSignInNotifier.h"

#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include <optional>
#include <ostream>

using tarnwick::ClaudeSignInNotifier;
using tarnwick::ClaudeSignInState;
using Stage = ClaudeSignInNotifier::Stage;
using Ledger = ClaudeSignInNotifier::Ledger;
using Calendar = ClaudeSignInNotifier::Calendar;

namespace tarnwick {
// Lets GoogleTest print a stage by name in a failure. It must be in namespace tarnwick, where the
// lookup by argument type finds it; in the unnamed namespace below it would not be seen.
void PrintTo(ClaudeSignInNotifier::Stage stage, std::ostream *out) {
    *out << ClaudeSignInNotifier::stageName(stage).toStdString();
}
} // namespace tarnwick

namespace {

// Keeps the tests' instants free of the machine's own time zone.
QDateTime utc(int year, int month, int day, int hour, int minute = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::UTC);
}

// Auckland is 13 hours ahead of UTC in January: its calendar days differ from UTC's for half the day.
Calendar auckland() {
    return Calendar{QTimeZone("Pacific/Auckland"), QLocale(QLocale::English, QLocale::UnitedKingdom)};
}

// Leaves the episode at its default: decideStage does not check that the ledger belongs to the
// state. That match is made earlier, when the ledger is loaded.
Ledger ledgerOf(std::set<Stage> sent, std::optional<QDateTime> endedNoticeAt = std::nullopt) {
    Ledger ledger;
    ledger.sent = std::move(sent);
    ledger.endedNoticeAt = std::move(endedNoticeAt);
    return ledger;
}

// Without zone data QTimeZone is invalid, and the calendar tests would fail in ways that hide the
// cause.
TEST(ClaudeSignInAlerts, TheTestZoneIsKnown) {
    ASSERT_TRUE(auckland().timeZone.isValid()) << "tzdata is needed for the calendar tests";
}

TEST(ClaudeSignInAlerts, HoursText) {
    // The rows sit on both sides of each rounding step. Minutes round to the nearest, half
    // upwards, and never below 1: 89 s is 1 minute, 90 s is 2. From 44.5 minutes, which would
    // round to 45, the text changes to hours: 89 minutes (1.48) is 1 hour, 90 minutes is 2. There
    // is no unit above hours, so 26 hours stay 26 hours.
    const std::pair<double, const char *> cases[] = {
        {-30, "1 minute"},        {0, "1 minute"},         {20, "1 minute"},
        {60, "1 minute"},         {89, "1 minute"},        {90, "2 minutes"},
        {30 * 60, "30 minutes"},  {44 * 60, "44 minutes"}, {44 * 60 + 29, "44 minutes"},
        {44 * 60 + 30, "1 hour"}, {50 * 60, "1 hour"},     {89 * 60, "1 hour"},
        {90 * 60, "2 hours"},     {100 * 60, "2 hours"},   {120 * 60, "2 hours"},
        {149 * 60, "2 hours"},    {150 * 60, "3 hours"},   {26 * 3600, "26 hours"},
    };
    for (const auto &[seconds, text] : cases) {
        EXPECT_EQ(ClaudeSignInNotifier::hoursText(seconds), QString::fromUtf8(text)) << seconds;
    }
}

// "Today" or "tomorrow" comes from comparing local dates, not from the hours left: both dated
// cases have 20 hours to go.
TEST(ClaudeSignInAlerts, TheDayBeforeAlertNamesTheLocalTimeAndDay) {
    const Calendar calendar = auckland();
    // 13:00 on 10 January in Auckland; the login ends at 09:00 the next local morning.
    const QDateTime now = utc(2024, 1, 10, 0);
    const ClaudeSignInNotifier::Content tomorrow =
        ClaudeSignInNotifier::content(Stage::dayBefore, now.addSecs(20 * 3600), now, calendar);
    EXPECT_EQ(tomorrow.title, QStringLiteral("Claude Code sign-in ends tomorrow"));
    EXPECT_EQ(tomorrow.body,
              QStringLiteral("Your usage limits in Tarnwick will pause at 09:00 unless you sign in again."));

    // 01:00 on 11 January in Auckland (still the 10th in UTC); the end at 21:00 local is the same day.
    const QDateTime lateNow = utc(2024, 1, 10, 12);
    // 12:00 UTC plus 20 hours is 08:00 UTC on the 11th, a new date in UTC but the same one in
    // Auckland. Comparing UTC dates would wrongly say "tomorrow".
    const ClaudeSignInNotifier::Content today =
        ClaudeSignInNotifier::content(Stage::dayBefore, lateNow.addSecs(20 * 3600), lateNow, calendar);
    EXPECT_EQ(today.title, QStringLiteral("Claude Code sign-in ends today"));
    EXPECT_EQ(today.body,
              QStringLiteral("Your usage limits in Tarnwick will pause at 21:00 unless you sign in again."));

    // Without an end date the title falls back to "tomorrow" and the body leaves out the time.
    const ClaudeSignInNotifier::Content undated =
        ClaudeSignInNotifier::content(Stage::dayBefore, std::nullopt, now, calendar);
    EXPECT_EQ(undated.title, QStringLiteral("Claude Code sign-in ends tomorrow"));
    EXPECT_EQ(undated.body, QStringLiteral("Your usage limits in Tarnwick will pause unless you sign in again."));
}

TEST(ClaudeSignInAlerts, TheTimeFollowsTheLocale) {
    Calendar calendar = auckland();
    // Only the locale changes, so the instant is the same 09:00 in Auckland.
    calendar.locale = QLocale(QLocale::English, QLocale::UnitedStates);
    const QDateTime now = utc(2024, 1, 10, 0);
    const QString body = ClaudeSignInNotifier::content(Stage::dayBefore, now.addSecs(20 * 3600), now, calendar).body;
    // Checks the digits and the AM separately, because the space character between them can differ
    // with the locale data.
    EXPECT_TRUE(body.contains(QStringLiteral("at 9:00")) && body.contains(QStringLiteral("AM"))) << body.toStdString();
}

TEST(ClaudeSignInAlerts, TheOtherStagesTexts) {
    const Calendar calendar = auckland();
    const QDateTime now = utc(2024, 1, 10, 0);
    const QString signInAgain = QStringLiteral("Sign in again to keep your usage limits in Tarnwick.");
    EXPECT_EQ(ClaudeSignInNotifier::content(Stage::twoHours, now.addSecs(100 * 60), now, calendar),
              (ClaudeSignInNotifier::Content{QStringLiteral("Claude Code sign-in ends in 2 hours"), signInAgain}));
    // The title states the time really left, not the name of the stage: 50 minutes is 0.83 hours
    // and gives 1 hour.
    EXPECT_EQ(ClaudeSignInNotifier::content(Stage::twoHours, now.addSecs(50 * 60), now, calendar).title,
              QStringLiteral("Claude Code sign-in ends in 1 hour"));
    EXPECT_EQ(ClaudeSignInNotifier::content(Stage::twoHours, now.addSecs(30 * 60), now, calendar).title,
              QStringLiteral("Claude Code sign-in ends in 30 minutes"));
    EXPECT_EQ(ClaudeSignInNotifier::content(Stage::twoHours, now.addSecs(20), now, calendar).title,
              QStringLiteral("Claude Code sign-in ends in 1 minute"));
    // With no end date the title uses the stage's own two hours.
    EXPECT_EQ(ClaudeSignInNotifier::content(Stage::twoHours, std::nullopt, now, calendar).title,
              QStringLiteral("Claude Code sign-in ends in 2 hours"));
    EXPECT_EQ(ClaudeSignInNotifier::content(Stage::ended, now, now, calendar),
              (ClaudeSignInNotifier::Content{QStringLiteral("Claude Code signed out"), signInAgain}));
    EXPECT_EQ(ClaudeSignInNotifier::content(Stage::nextMorning, now, now, calendar),
              (ClaudeSignInNotifier::Content{QStringLiteral("Claude Code is still signed out"),
                                             QStringLiteral("Your usage limits are paused until you sign in again.")}));
}

// One row of the decision table: the four inputs that vary and the stage they must give. The
// calendar is the same for all rows.
struct StageCase {
    const char *name;
    ClaudeSignInState state;
    // Written as {} where nothing has been sent yet.
    Ledger ledger;
    QDateTime now;
    // Matters only for the next-morning stage; the rows with false show that the others are posted
    // while the user is away.
    bool present;
    // Empty when no alert is due.
    std::optional<Stage> expected;
};

// Prints the row's name in a failure instead of the raw bytes of the struct.
void PrintTo(const StageCase &c, std::ostream *out) {
    *out << c.name;
}

class StageDecision : public ::testing::TestWithParam<StageCase> {};

// The decision is a plain function of its arguments: no clock is read, and nothing is posted or
// stored, so each row stands alone.
TEST_P(StageDecision, FollowsTheLedgerAndTheClock) {
    const StageCase &c = GetParam();
    EXPECT_EQ(ClaudeSignInNotifier::decideStage(c.state, c.ledger, c.now, c.present, auckland()), c.expected);
}

const QDateTime t0 = utc(2024, 1, 10, 0);
// The ended alert went out at 23:00 on 10 January, Auckland time.
const QDateTime endedNotice = utc(2024, 1, 10, 10);
// What the ledger holds once the ended alert is out, with the skipped stages marked too. Only
// nextMorning is still open.
const std::set<Stage> upToEnded{Stage::dayBefore, Stage::twoHours, Stage::ended};

// Most rows come in pairs around a limit: 7201 s and 7200 s left, 06:59 and 07:00 local, present
// and away. While the login is ending, a later stage in the ledger also covers the earlier ones.
// The ended alert is looked up by itself, so a ledger with only nextMorning still lets it out.
// With ended sent but no time stored there is no day to count from, and the follow-up stays
// silent.
INSTANTIATE_TEST_SUITE_P(
    ClaudeSignInAlerts, StageDecision,
    ::testing::Values(
        StageCase{"ok", ClaudeSignInState::ok(t0.addDays(3)), {}, t0, true, std::nullopt},
        StageCase{"ok without an end", ClaudeSignInState::ok(std::nullopt), {}, t0, true, std::nullopt},
        StageCase{"unknown", ClaudeSignInState::unknown(), {}, t0, true, std::nullopt},
        StageCase{
            "twenty hours left", ClaudeSignInState::endingSoon(t0.addSecs(20 * 3600)), {}, t0, false, Stage::dayBefore},
        StageCase{"twenty hours left, day-before sent", ClaudeSignInState::endingSoon(t0.addSecs(20 * 3600)),
                  ledgerOf({Stage::dayBefore}), t0, true, std::nullopt},
        StageCase{"just over two hours left", ClaudeSignInState::endingSoon(t0.addSecs(7201)),
                  ledgerOf({Stage::dayBefore}), t0, true, std::nullopt},
        StageCase{"exactly two hours left", ClaudeSignInState::endingSoon(t0.addSecs(7200)),
                  ledgerOf({Stage::dayBefore}), t0, true, Stage::twoHours},
        StageCase{"ninety minutes left, nothing sent",
                  ClaudeSignInState::endingSoon(t0.addSecs(5400)),
                  {},
                  t0,
                  false,
                  Stage::twoHours},
        StageCase{"two-hours sent", ClaudeSignInState::endingSoon(t0.addSecs(5400)),
                  ledgerOf({Stage::dayBefore, Stage::twoHours}), t0, true, std::nullopt},
        StageCase{"a later stage covers the earlier", ClaudeSignInState::endingSoon(t0.addSecs(20 * 3600)),
                  ledgerOf({Stage::ended}), t0, true, std::nullopt},
        StageCase{"ended, nothing sent, away", ClaudeSignInState::ended(t0), {}, t0, false, Stage::ended},
        StageCase{"ended, next morning already sent but not ended", ClaudeSignInState::ended(t0),
                  ledgerOf({Stage::nextMorning}), t0, false, Stage::ended},
        StageCase{"ended sent, same day", ClaudeSignInState::ended(t0), ledgerOf(upToEnded, endedNotice),
                  endedNotice.addSecs(1800), true, std::nullopt},
        StageCase{"next local day at 06:59", ClaudeSignInState::ended(t0), ledgerOf(upToEnded, endedNotice),
                  utc(2024, 1, 10, 17, 59), true, std::nullopt},
        StageCase{"next local day at 07:00", ClaudeSignInState::ended(t0), ledgerOf(upToEnded, endedNotice),
                  utc(2024, 1, 10, 18, 0), true, Stage::nextMorning},
        StageCase{"next local day at 07:00, away", ClaudeSignInState::ended(t0), ledgerOf(upToEnded, endedNotice),
                  utc(2024, 1, 10, 18, 0), false, std::nullopt},
        StageCase{"days later in the afternoon", ClaudeSignInState::ended(t0), ledgerOf(upToEnded, endedNotice),
                  utc(2024, 1, 13, 3, 0), true, Stage::nextMorning},
        StageCase{"next morning already sent", ClaudeSignInState::ended(t0),
                  ledgerOf({Stage::dayBefore, Stage::twoHours, Stage::ended, Stage::nextMorning}, endedNotice),
                  utc(2024, 1, 11, 0, 0), true, std::nullopt},
        StageCase{"ended sent without its time", ClaudeSignInState::ended(t0), ledgerOf(upToEnded),
                  utc(2024, 1, 12, 0, 0), true, std::nullopt},
        StageCase{"ended without a date", ClaudeSignInState::ended(std::nullopt), {}, t0, false, Stage::ended}));

// These names are what the ledger stores, so renaming one makes ledgers already on disk
// undecodable.
TEST(ClaudeSignInAlerts, StageNames) {
    for (const Stage stage : {Stage::dayBefore, Stage::twoHours, Stage::ended, Stage::nextMorning}) {
        EXPECT_EQ(ClaudeSignInNotifier::stageFromName(ClaudeSignInNotifier::stageName(stage)), stage);
    }
    EXPECT_EQ(ClaudeSignInNotifier::stageName(Stage::dayBefore), QStringLiteral("dayBefore"));
    EXPECT_EQ(ClaudeSignInNotifier::stageName(Stage::nextMorning), QStringLiteral("nextMorning"));
    // The match is exact, including upper and lower case.
    EXPECT_FALSE(ClaudeSignInNotifier::stageFromName(QStringLiteral("DayBefore")));
    EXPECT_FALSE(ClaudeSignInNotifier::stageFromName(QString()));
    // The order of the enumerators carries meaning: it tells which stage covers which, and it
    // sorts the set that is written to the ledger.
    EXPECT_LT(Stage::dayBefore, Stage::twoHours);
    EXPECT_LT(Stage::twoHours, Stage::ended);
    EXPECT_LT(Stage::ended, Stage::nextMorning);
}

TEST(ClaudeSignInLedger, ItsStoredForm) {
    Ledger ledger;
    // The halves and quarters used here are exact in binary, so the text can be compared digit by
    // digit.
    ledger.episode = 1704931200.5;
    // Given out of order on purpose: the std::set sorts them, so the stored list always runs from
    // the earliest stage to the latest.
    ledger.sent = {Stage::ended, Stage::dayBefore, Stage::twoHours};
    // Counted from 2001: this is a quarter of a second past midnight UTC on 11 January 2024, or
    // 1704931200.25 counted from 1970.
    ledger.endedNoticeAt = tarnwick::platform::Clock::fromReferenceSeconds(726624000.25);
    const std::optional<QByteArray> bytes = ledger.encoded();
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, QByteArray(R"({"endedNoticeAt":726624000.25,"episode":1704931200.5,)"
                                 R"("sent":["dayBefore","twoHours","ended"]})"));
    EXPECT_EQ(Ledger::decoded(*bytes), ledger);

    Ledger fresh;
    fresh.episode = 0;
    // Episode 0 stands for a state without a date and must survive the round trip like any other.
    EXPECT_EQ(fresh.encoded(), QByteArray(R"({"episode":0.0,"sent":[]})")) << "no date, no key";
    EXPECT_EQ(Ledger::decoded(*fresh.encoded()), fresh);
}

TEST(ClaudeSignInLedger, BytesThatDoNotDecodeAreNoLedger) {
    // Each text breaks one rule: it must be a JSON object, episode a number, sent a list of known
    // stage names, and endedNoticeAt, if given, a number that fits a date; 1e300 is a valid number
    // but no possible date. One bad entry rejects the whole ledger, so "ended" next to "lastWeek"
    // is not kept by itself.
    const char *broken[] = {
        "",
        "not json",
        "[]",
        R"({"sent":[]})",
        R"({"episode":"1","sent":[]})",
        R"({"episode":1})",
        R"({"episode":1,"sent":"ended"})",
        R"({"episode":1,"sent":["ended","lastWeek"]})",
        R"({"episode":1,"sent":[3]})",
        R"({"episode":1,"sent":[],"endedNoticeAt":"yesterday"})",
        R"({"episode":1,"sent":[],"endedNoticeAt":1e300})",
        R"({"episode":null,"sent":[]})",
    };
    for (const char *text : broken) {
        EXPECT_FALSE(Ledger::decoded(QByteArray(text))) << text;
    }
}

TEST(ClaudeSignInLedger, LenientWhereTheFormAllows) {
    // A whole number serves as the episode, a repeated stage collapses in the set, a null time
    // counts as absent, and unknown keys are ignored.
    const std::optional<Ledger> ledger =
        Ledger::decoded(R"({"episode":12,"sent":["ended","ended"],"endedNoticeAt":null,"extra":{"x":1}})");
    ASSERT_TRUE(ledger);
    EXPECT_EQ(ledger->episode, 12);
    EXPECT_EQ(ledger->sent, (std::set<Stage>{Stage::ended}));
    EXPECT_FALSE(ledger->endedNoticeAt);
}

} // namespace
