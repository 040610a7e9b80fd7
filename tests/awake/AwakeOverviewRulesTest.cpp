// The overview's, limits page's and log page's rules without drawing: the scene, actions, headline and chips for
// every hold, the cards' texts, the countdown, the page switch, the limits' menus and the log's days and titles.
#include "AwakePagesSupport.h"

#include "awake/AwakeCountdownModel.h"
#include "awake/AwakeLimitsPageModel.h"
#include "awake/AwakeLogPageModel.h"
#include "awake/AwakeMenuModel.h"
#include "awake/AwakePlace.h"
#include "awake/AwakeView.h"
#include "awake/AwakeViewModel.h"
#include "disk/DiskStyle.h"
#include "platform/Clock.h"
#include "ui/shell/ShellPlace.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QSignalSpy>

#include <functional>
#include <utility>
#include <vector>

using namespace tarnwick;
using namespace tarnwick::test;
using State = AwakeSession::State;
using Page = AwakeView::Page;

namespace {

// The fixed present for the overview tests. The expected texts are worked out from 13:02 UTC, so
// moving it means redoing them.
const QDateTime now = utc("2025-06-01T13:02:00.000Z");

// The id is built from the name, so apps with different names get different ids.
AwakeOther other(const char *name) {
    return {QStringLiteral("id-") + QLatin1String(name), QLatin1String(name), QStringLiteral("Playing"), now};
}

QList<AwakeOther> othersNamed(std::initializer_list<const char *> names) {
    QList<AwakeOther> list;
    for (const char *name : names)
        list.append(other(name));
    return list;
}

QStringList titles(const QList<AwakeView::Button> &buttons) {
    QStringList list;
    for (const AwakeView::Button &b : buttons)
        list << b.title;
    return list;
}

// Used for failure messages, where the texts are easier to read than whole chips.
QStringList chipTexts(const QList<AwakeChip> &chips) {
    QStringList list;
    for (const AwakeChip &c : chips)
        list << c.text;
    return list;
}

} // namespace

// ---- Overview: scene, art, buttons and headline for every hold ------------------------------------------------

TEST(AwakeOverview, SceneArtButtonsAndHeadlineForEveryHold) {
    const auto utcCalendar = calendarIn("UTC");
    struct Case {
        const char *name;
        AwakeHold hold;
        QList<AwakeOther> others;
        int working;
        AwakeView::SceneLine scene;
        const char *art;
        bool glow;
        QStringList buttons;
        AwakeHeadline headline;
    };
    // The buttons depend on the kind of hold: three when nothing holds, two in a quiet wait, one
    // for timers, apps and agents. Other apps keeping the computer up do not change them.
    const QStringList free{"Keep awake", "1 h", "For a set time"};
    const QStringList quietButtons{"Keep awake", "Let it sleep"};
    const QStringList letSleep{"Let it sleep"};
    // Began 120 s before 13:02, hence "Quiet since 13:00", and has 480 s left, hence "8 min".
    const AwakeHold quiet = AwakeHold::quiet(now.addSecs(-120), now.addSecs(480));
    // Began 900 s before 13:02, at 12:47, and ended 300 s ago. The time left is negative, yet the
    // text must still read "1 min", since minutes to go do not fall below one.
    const AwakeHold passed = AwakeHold::quiet(now.addSecs(-900), now.addSecs(-300));
    // The scene names a single other app but counts two as "2 other apps", while a quiet hold's
    // headline joins two names with "and". Other apps also change the wording from "Sleeps in" to
    // "Lets go in", because the computer stays up after the hold ends. With no hold they bring the
    // lighthouse, but without its glow.
    const QList<Case> cases = {
        {"none, alone",
         AwakeHold::none(),
         {},
         0,
         {"Free to sleep.", "Nothing holds it up."},
         "moon",
         false,
         free,
         {"Nothing is keeping it up", "Free to sleep", "", "Sleeps as usual"}},
        {"none, one other",
         AwakeHold::none(),
         othersNamed({"Firefox"}),
         0,
         {"Firefox", "keeps the light on."},
         "lighthouse",
         false,
         free,
         {"Kept awake by", "Firefox", "Tarnwick is not holding your computer awake.", "Not by Tarnwick"}},
        {"none, two others",
         AwakeHold::none(),
         othersNamed({"Firefox", "mpv"}),
         0,
         {"2 other apps", "keep the light on."},
         "lighthouse",
         false,
         free,
         {"Kept awake by", "2 other apps", "Tarnwick is not holding your computer awake.", "Not by Tarnwick"}},
        {"quiet, alone",
         quiet,
         {},
         0,
         {"All done.", "Sleeps in 8 min."},
         "lighthouse",
         true,
         quietButtons,
         {"All done. Sleeps in", "8 min", "Quiet since 13:00. New work starts the wait again.", "Quiet since 13:00"}},
        {"quiet, with others",
         quiet,
         othersNamed({"Firefox", "mpv"}),
         0,
         {"All done.", "Lets go in 8 min."},
         "lighthouse",
         true,
         quietButtons,
         {"All done. Tarnwick lets go in", "8 min", "Firefox and mpv keep it up after that.", "Quiet since 13:00"}},
        {"quiet, one other",
         quiet,
         othersNamed({"mpv"}),
         0,
         {"All done.", "Lets go in 8 min."},
         "lighthouse",
         true,
         quietButtons,
         {"All done. Tarnwick lets go in", "8 min", "mpv keeps it up after that.", "Quiet since 13:00"}},
        {"quiet, end passed",
         passed,
         {},
         0,
         {"All done.", "Sleeps in 1 min."},
         "lighthouse",
         true,
         quietButtons,
         {"All done. Sleeps in", "1 min", "Quiet since 12:47. New work starts the wait again.", "Quiet since 12:47"}},
        {"timer without end",
         AwakeHold::timer(std::nullopt),
         {},
         0,
         {"Staying awake", "until you say."},
         "lighthouse",
         true,
         letSleep,
         {"Staying awake", "Until you say", "Or until a limit steps in.", "Until you turn it off"}},
        {"timer with end",
         AwakeHold::timer(now.addSecs(5400)),
         {},
         0,
         {"Awake until 14:32,", "1 h 30 min to go."},
         "lighthouse",
         true,
         letSleep,
         {"Staying awake until 14:32", "1 h 30 min", "Whatever the agents do.", "Until 14:32"}},
        {"apps",
         AwakeHold::apps({"Zed", "Emacs"}),
         {},
         0,
         {"Awake while", "Zed is open."},
         "lighthouse",
         true,
         letSleep,
         {"Staying awake while it is open", "Zed", "Sleeps as usual once it is closed.", "Sleeps once it is closed"}},
        {"apps, empty list",
         AwakeHold::apps({}),
         {},
         0,
         {"Awake while", "an app is open."},
         "lighthouse",
         true,
         letSleep,
         {"Staying awake while it is open", "An app", "Sleeps as usual once it is closed.",
          "Sleeps once it is closed"}},
        {"agents, none counted",
         AwakeHold::agents(),
         {},
         0,
         {"Awake for 0 agents,", "until they finish."},
         "lighthouse",
         true,
         letSleep,
         {"Staying awake for", "0 agents", "Sleeps 10 minutes after the last one finishes.",
          "Sleeps 10 min after the last one"}},
        {"agents, one",
         AwakeHold::agents(),
         {},
         1,
         {"Awake for 1 agent,", "until they finish."},
         "lighthouse",
         true,
         letSleep,
         {"Staying awake for", "1 agent", "Sleeps 10 minutes after the last one finishes.",
          "Sleeps 10 min after the last one"}},
        {"agents, with others",
         AwakeHold::agents(),
         othersNamed({"mpv"}),
         2,
         {"Awake for 2 agents,", "until they finish."},
         "lighthouse",
         true,
         letSleep,
         {"Staying awake for", "2 agents",
          "Tarnwick lets go 10 minutes after the last one finishes. mpv keeps it up after that.",
          "Sleeps 10 min after the last one"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new model per row; the rows would otherwise inherit sessions and other apps from the
        // one before.
        AwakeModel model;
        model.setNow(now);
        model.setHold(c.hold);
        model.setOthers(c.others);
        QList<AwakeSession> sessions;
        // The temporary byte array lives until the end of the append statement, so its pointer is
        // valid just for the duration of the call.
        for (int i = 0; i < c.working; ++i)
            sessions.append(session(QByteArray("/w" + QByteArray::number(i)).constData(), State::working, now));
        // A skipped working session and a waiting one never count.
        sessions.append(session("/skipped", State::working, now, std::nullopt, true));
        // These two extra sessions are in every row, so "0 agents" is checked against a list that
        // is not empty.
        sessions.append(session("/waiting", State::waiting, now));
        model.setSessions(sessions);
        // The calendar goes in as a plain pointer and stays owned by this test; it supplies the
        // zone for clock times such as "14:32".
        EXPECT_EQ(AwakeView::reasonLine(model, utcCalendar.get()), c.scene);
        EXPECT_EQ(AwakeView::artKind(model), QLatin1String(c.art));
        EXPECT_EQ(AwakeView::artGlow(model), c.glow);
        EXPECT_EQ(titles(AwakeView::actions(model)), c.buttons);
        EXPECT_TRUE(AwakeView::actions(model).first().primary);
        // The size test comes first so that the second button is not read when there is just one.
        // The first button is the primary one and the second must not be.
        EXPECT_EQ(AwakeView::actions(model).size() > 1 && AwakeView::actions(model)[1].primary, false);
        const AwakeHeadline headline = AwakeView::headline(model, utcCalendar.get());
        // Compared field by field so that a failure shows which text is wrong.
        EXPECT_EQ(headline.label, c.headline.label);
        EXPECT_EQ(headline.big, c.headline.big);
        EXPECT_EQ(headline.line, c.headline.line);
        EXPECT_EQ(headline.shortText, c.headline.shortText);
        // The cast gives null for any other kind of hold, so the countdown belongs to the quiet
        // wait alone, while chips show for every kind except none.
        EXPECT_EQ(AwakeView::showsCountdown(model), c.hold.as<AwakeHold::Quiet>() != nullptr);
        EXPECT_EQ(AwakeView::showsChips(model), !c.hold.isNone());
    }
}

TEST(AwakeOverview, ClockTimesFollowTheCalendarsZone) {
    AwakeModel model;
    model.setNow(now);
    model.setHold(AwakeHold::timer(now.addSecs(5400)));
    // The timer ends at 14:32 UTC. In June Berlin is two hours ahead, giving 16:32, and New York
    // four hours behind, giving 10:32. The temporary calendar lives until the whole check is done,
    // so the pointer stays valid.
    EXPECT_EQ(AwakeView::reasonLine(model, calendarIn("Europe/Berlin").get()).top, "Awake until 16:32,");
    EXPECT_EQ(AwakeView::headline(model, calendarIn("America/New_York").get()).shortText, "Until 10:32");
}

// ---- Actions ---------------------------------------------------------------------------------------------------

TEST(AwakeOverview, ActionsSendTheirIntentsAndOneHourCountsFromTheClick) {
    // Intents are recorded and the hold stays as it was. If act(0) really started a timer, one
    // button would be left and act(1) would do nothing.
    RecordingModel awake;
    awake.model.setNow(now);
    // The clock runs 777 s ahead of the model's now, so the recorded end tells which of the two
    // was read: 777 + 3600 for the clock, a bare 3600 for the model.
    platform::ManualClock clock(now.addSecs(777));
    AwakeViewModel view;
    view.setModelObject(&awake.model);
    view.setClock(&clock);

    view.act(0); // Keep awake
    view.act(1); // 1 h, read at the click
    // Moves the clock but not the model; the second click must end 300 s later than the first.
    clock.advance(std::chrono::minutes(5));
    view.act(1);
    // An assertion that ends the test, because the lines below index into the list.
    ASSERT_EQ(awake.intents.size(), 3);
    EXPECT_EQ(awake.intents[0], AwakeIntent::keepAwake(std::nullopt));
    EXPECT_EQ(awake.intents[1], AwakeIntent::keepAwake(now.addSecs(777 + 3600)));
    EXPECT_EQ(awake.intents[2], AwakeIntent::keepAwake(now.addSecs(777 + 300 + 3600)));

    QSignalSpy moved(&view, &AwakeViewModel::pageChanged);
    view.act(2); // For a set time
    EXPECT_EQ(view.page(), Page::timer);
    EXPECT_EQ(moved.count(), 1);
    EXPECT_EQ(awake.intents.size(), 3) << "the timer page is a move, not an intent";
    view.act(3);
    view.act(-1);
    EXPECT_EQ(awake.intents.size(), 3) << "indexes out of range do nothing";

    // An index is looked up among the buttons of the present hold. Index 1 meant one hour before;
    // in a quiet wait it means "Let it sleep", and under an agents hold that button sits at index
    // 0.
    awake.model.setHold(AwakeHold::quiet(now, now.addSecs(600)));
    view.act(1);
    EXPECT_EQ(awake.intents.last(), AwakeIntent::letSleep());
    awake.model.setHold(AwakeHold::agents());
    view.act(0);
    EXPECT_EQ(awake.intents.last(), AwakeIntent::letSleep());
    // Three intents from the free state plus one for each of the two holds; the page move and the
    // bad indexes added none.
    EXPECT_EQ(awake.intents.size(), 5);
    for (const QVariant &action : view.actionList())
        EXPECT_FALSE(action.toMap().contains(QStringLiteral("busy"))) << "no button is ever busy";
}

// ---- Countdown -------------------------------------------------------------------------------------------------

TEST(AwakeCountdown, FractionIsClampedAndTheFillKeepsEightPoints) {
    const QDateTime since = now;
    struct Case {
        const char *name;
        QDateTime until;
        QDateTime at;
        double fraction;
        const char *value;
    };
    // The fraction is the time passed over the whole length, held between 0 and 1: 150 s of 600 s
    // gives 0.25, and 900 s of 600 s gives 1.5, cut to 1. A length of zero or less counts as one
    // second, which avoids dividing by zero: 500 ms then gives 0.5, and 5 s is cut to 1.
    const QList<Case> cases = {
        {"before since", since.addSecs(600), since.addSecs(-60), 0, "0 percent"},
        {"at since", since.addSecs(600), since, 0, "0 percent"},
        {"a quarter", since.addSecs(600), since.addSecs(150), 0.25, "25 percent"},
        {"a third rounds down", since.addSecs(600), since.addSecs(200), 1.0 / 3.0, "33 percent"},
        {"passed end", since.addSecs(600), since.addSecs(900), 1, "100 percent"},
        {"no length: a second", since, since.addMSecs(500), 0.5, "50 percent"},
        {"until before since", since.addSecs(-60), since.addSecs(5), 1, "100 percent"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(AwakeView::countdownFraction(since, c.until, c.at), c.fraction);
        // Percent is cut down to a whole number, so a third reads as 33.
        EXPECT_EQ(AwakeView::countdownValue(AwakeView::countdownFraction(since, c.until, c.at)), c.value);
        // The bar item gets the same three moments through its setters and has to agree with the
        // plain functions.
        AwakeCountdownModel bar;
        bar.setSince(since);
        bar.setUntil(c.until);
        bar.setNow(c.at);
        EXPECT_EQ(bar.accessibleValue(), c.value);
        // A quarter of 300 is 75. At fraction 0 the product is 0, and the fill stays at its
        // smallest width of 8 instead of vanishing.
        EXPECT_DOUBLE_EQ(bar.fill(300), std::max(300 * c.fraction, 8.0));
    }
    EXPECT_EQ(AwakeCountdownModel::accessibleName(), "Wait before sleep");
    EXPECT_DOUBLE_EQ(AwakeView::countdownFill(300, 0), 8);
    // 0.02 of 300 is 6, still under the smallest width, so 8 is used; at one half the product of
    // 150 stands.
    EXPECT_DOUBLE_EQ(AwakeView::countdownFill(300, 0.02), 8);
    EXPECT_DOUBLE_EQ(AwakeView::countdownFill(300, 0.5), 150);
}

// ---- Chips -----------------------------------------------------------------------------------------------------

TEST(AwakeOverview, ChipsFollowTheHoldTheBatteryTheWaitingRuleAndTheLid) {
    const AwakeChip lidPlain{"Sleeps if you close the lid", AwakeChip::Tone::plain, false};
    // The lid chip is present in every row and takes one of these two forms; the last field is the
    // tick, set just for the good one.
    const AwakeChip lidGood{"You can close the lid", AwakeChip::Tone::good, true};
    struct Case {
        const char *name;
        bool lidAvailable;
        AwakeHold hold;
        // Changes a default settings object in place, so a row names just what differs from the
        // defaults.
        std::function<void(AwakeSettings &)> settings;
        AwakePower power;
        int waiting;
        QList<AwakeChip> chips;
    };
    const auto keep = [](AwakeSettings &) {};
    // Both the setting and the helper are needed for the good lid chip. The power-only rule is
    // left at its default, which is on, as the battery row with this setup shows.
    const auto lidOn = [](AwakeSettings &s) {
        s.lidClosed = true;
        s.helper = AwakeSettings::Helper::allowed;
    };
    // Chips come in a fixed order: waiting sessions, battery, lid. The battery chip needs battery
    // power and a floor; with the floor at 20 it is plain at 31 and warns at 30. The waiting chip
    // needs an agents hold, at least one waiting session and the rule that holds for a limited
    // time, so a timer or the sleep and stay rules leave it out.
    const QList<Case> cases = {
        {"on power: the lid only", true, AwakeHold::timer(std::nullopt), keep, {true, 100, false}, 0, {lidPlain}},
        {"battery 31 %: plain",
         true,
         AwakeHold::timer(std::nullopt),
         keep,
         {false, 31, false},
         0,
         {{"Stops at 20%", AwakeChip::Tone::plain, false}, lidPlain}},
        {"battery 30 %: warn",
         true,
         AwakeHold::timer(std::nullopt),
         keep,
         {false, 30, false},
         0,
         {{"Stops at 20%", AwakeChip::Tone::warn, false}, lidPlain}},
        {"no floor",
         true,
         AwakeHold::timer(std::nullopt),
         [](AwakeSettings &s) { s.batteryFloor.reset(); },
         {false, 30, false},
         0,
         {lidPlain}},
        {"agents waiting with hold",
         true,
         AwakeHold::agents(),
         keep,
         {true, 100, false},
         2,
         {{"2 waiting on you: up to 30 min more", AwakeChip::Tone::warn, false}, lidPlain}},
        {"agents waiting, sleep",
         true,
         AwakeHold::agents(),
         [](AwakeSettings &s) { s.waiting = AwakeSettings::Waiting::sleep(); },
         {true, 100, false},
         2,
         {lidPlain}},
        {"agents waiting, stay",
         true,
         AwakeHold::agents(),
         [](AwakeSettings &s) { s.waiting = AwakeSettings::Waiting::stay(); },
         {true, 100, false},
         2,
         {lidPlain}},
        {"waiting but a timer", true, AwakeHold::timer(std::nullopt), keep, {true, 100, false}, 2, {lidPlain}},
        {"agents, nobody waiting", true, AwakeHold::agents(), keep, {true, 100, false}, 0, {lidPlain}},
        {"lid allowed", true, AwakeHold::timer(std::nullopt), lidOn, {true, 100, false}, 0, {lidGood}},
        {"lid allowed, battery, power only",
         true,
         AwakeHold::timer(std::nullopt),
         lidOn,
         {false, 90, false},
         0,
         {{"Stops at 20%", AwakeChip::Tone::plain, false}, lidPlain}},
        {"lid allowed but no helper here",
         false,
         AwakeHold::timer(std::nullopt),
         lidOn,
         {true, 100, false},
         0,
         {lidPlain}},
        {"all three",
         true,
         AwakeHold::agents(),
         [&](AwakeSettings &s) {
             // Starts from the allowed lid and then drops the power-only rule. Without that second
             // step, running on battery at 25 percent would turn the lid chip plain.
             lidOn(s);
             s.lidOnPowerOnly = false;
         },
         {false, 25, false},
         1,
         {{"1 waiting on you: up to 30 min more", AwakeChip::Tone::warn, false},
          {"Stops at 20%", AwakeChip::Tone::warn, false},
          lidGood}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Lid availability is given at construction; when false, the lid chip stays plain even
        // with the setting on and the helper allowed.
        AwakeModel model(c.lidAvailable);
        AwakeSettings settings;
        c.settings(settings);
        model.setSettings(settings);
        model.setPower(c.power);
        model.setHold(c.hold);
        QList<AwakeSession> sessions;
        for (int i = 0; i < c.waiting; ++i)
            sessions.append(session(QByteArray("/q" + QByteArray::number(i)).constData(), State::waiting, now));
        model.setSessions(sessions);
        // Compares whole chips, tone and tick included; the joined texts are there to make a
        // failure readable.
        EXPECT_EQ(AwakeView::lidLine(model), c.chips) << chipTexts(AwakeView::lidLine(model)).join(" | ").toStdString();
    }

    // Nothing holding: no chips at all on the overview.
    AwakeModel idle;
    // A battery of 5 is far below the floor, so a battery chip would be due if anything were
    // holding. The empty list therefore comes from the missing hold.
    idle.setPower({false, 5, false});
    AwakeViewModel view;
    view.setModelObject(&idle);
    EXPECT_FALSE(view.showsChips());
    EXPECT_TRUE(view.chips().isEmpty());
    idle.setHold(AwakeHold::timer(std::nullopt));
    // The same model now holds, and the view shows the battery and lid chips without being given
    // the model again.
    ASSERT_EQ(view.chips().size(), 2);
    // For QML the tone is turned into the style's own value, so the two enums have to stay
    // matched.
    EXPECT_EQ(view.chips()[0].toMap().value("tone").toInt(), int(DiskStyle::Warn));
    EXPECT_EQ(view.chips()[1].toMap().value("tone").toInt(), int(DiskStyle::Plain));
    EXPECT_FALSE(view.chips()[1].toMap().value("tick").toBool());
}

TEST(AwakeOverview, TheChipRowShowsTheLongestLeadingRunThatFits) {
    struct Case {
        const char *name;
        QList<double> widths;
        double available;
        int run;
    };
    // Neighbouring chips are 6 apart: 130 + 130 + 128 plus two gaps is exactly 400 and fits, while
    // 197 + 198 + 6 is 401 and loses the second. The room is also capped at 400: with 600
    // available, 160 + 150 + 140 plus gaps is 462, so two remain. The first chip stays even when
    // it is too wide by itself.
    const QList<Case> cases = {
        {"none", {}, 400, 0},
        {"the lid chip alone", {180}, 400, 1},
        {"all fit exactly", {130, 130, 128}, 400, 3},
        {"three too wide for 400: the last goes", {160, 150, 140}, 600, 2},
        {"narrower room", {160, 150, 140}, 300, 1},
        {"even the first is too wide", {500, 100}, 400, 1},
        {"spacing counts", {197, 197}, 400, 2},
        {"spacing counts, a point over", {197, 198}, 400, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AwakeView::chipRun(c.widths, c.available), c.run);
        // QML passes widths as a list of variants; this form has to give the same run as the typed
        // one.
        QVariantList widths;
        for (double w : c.widths)
            widths.append(w);
        EXPECT_EQ(AwakeViewModel::chipRun(widths, c.available), c.run);
    }
}

// ---- Cards -----------------------------------------------------------------------------------------------------

TEST(AwakeOverview, CardTextsAndTags) {
    struct Case {
        const char *name;
        std::function<void(AwakeSettings &)> change;
        const char *agents;
        const char *apps;
        const char *appsTag;
        const char *limits;
        const char *summary;
    };
    // Starts from the known apps and switches on the ones at the given positions, so a position
    // must lie inside that list.
    const auto appsOn = [](AwakeSettings &s, std::initializer_list<int> on) {
        s.apps = {AwakeSettings::App::known().begin(), AwakeSettings::App::known().end()};
        for (int i : on)
            s.apps[i].on = true;
    };
    // A null text means the row does not check that caption, which keeps each row to what its
    // change affects.
    const QList<Case> cases = {
        {"defaults", [&](AwakeSettings &s) { appsOn(s, {}); }, "Until 10 min after the last one finishes.",
         "Pick apps that should hold it, like Codex.", "Off", "Lets go below 20% battery or after 12 h.",
         "Below 20% \u00B7 after 12 h"},
        {"agents off, one app",
         [&](AwakeSettings &s) {
             // With agents off the caption drops the quiet minutes altogether and says what
             // happens instead.
             s.agents = false;
             appsOn(s, {1});
         },
         "Off. The computer sleeps as usual while they work.", nullptr, nullptr, nullptr, nullptr},
        {"quiet 15, only hours",
         [&](AwakeSettings &s) {
             s.quietMinutes = 15;
             // Without a floor the battery part goes from both texts. The short summary then
             // begins in lower case, "after 12 h", since the words are not changed to suit their
             // place.
             s.batteryFloor.reset();
         },
         "Until 15 min after the last one finishes.", nullptr, nullptr, "Lets go after 12 h.", "after 12 h"},
        {"only floor", [&](AwakeSettings &s) { s.longestHours.reset(); }, nullptr, nullptr, nullptr,
         "Lets go below 20% battery.", "Below 20%"},
        {"no limits",
         [&](AwakeSettings &s) {
             // Both limits have to be cleared for the "None" wording; with one left, the text
             // names that one.
             s.longestHours.reset();
             s.batteryFloor.reset();
         },
         nullptr, nullptr, nullptr, "Nothing stops it once it is holding.", "None"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AwakeModel model;
        AwakeSettings settings;
        c.change(settings);
        model.setSettings(settings);
        // The null check must come before the comparison, which would otherwise build a string
        // from a null pointer.
        if (c.agents != nullptr) {
            EXPECT_EQ(AwakeView::agentsCaption(model), c.agents);
        }
        if (c.apps != nullptr) {
            EXPECT_EQ(AwakeView::appsCaption(model), c.apps);
        }
        if (c.appsTag != nullptr) {
            EXPECT_EQ(AwakeView::appsTag(model), c.appsTag);
        }
        if (c.limits != nullptr) {
            EXPECT_EQ(AwakeView::limitsCaption(model), c.limits);
        }
        if (c.summary != nullptr) {
            EXPECT_EQ(AwakeView::limitsSummary(model), c.summary);
        }
    }

    // Tags as the cards draw them.
    AwakeModel model;
    // Shared by the rest of the test: later steps change it and hand it to the model again, so
    // their order matters.
    AwakeSettings settings;
    // Two of three apps are on, and Emacs between them is off, so the caption has to skip it and
    // keep the list order.
    settings.apps = {{"a", "Zed", true, false}, {"b", "Emacs", false, false}, {"c", "Helix", true, false}};
    model.setSettings(settings);
    EXPECT_EQ(AwakeView::appsCaption(model), "Zed and Helix hold it while open.");
    {
        // One app holds, several hold.
        AwakeModel captions;
        // A copy, so that switching apps here leaves the settings for the card checks below as
        // they were.
        AwakeSettings some = settings;
        const std::pair<std::vector<bool>, const char *> wordings[] = {
            {{false, false, true}, "Helix holds it while open."},
            {{true, true, true}, "Zed and 2 others hold it while open."},
        };
        for (const auto &[on, caption] : wordings) {
            // Each row has one flag per app. One app gives "holds", two are both named, and from
            // three the first is named and the rest are counted: "Zed and 2 others".
            for (size_t i = 0; i < on.size(); ++i)
                some.apps[i].on = on[i];
            captions.setSettings(some);
            EXPECT_EQ(AwakeView::appsCaption(captions), caption);
        }
    }
    AwakeViewModel view;
    view.setModelObject(&model);
    // Asks the view for its cards at each call, so a check made after setSettings sees the new
    // settings.
    auto card = [&](int i) { return view.cards().at(i).toMap(); };
    EXPECT_EQ(card(1).value("tag").toString(), "2 APPS");
    EXPECT_TRUE(card(1).value("tagGood").toBool());
    // With one app left the tag changes from a count to that app's name, in capitals; with none it
    // reads OFF and loses the good tone.
    settings.apps[2].on = false;
    model.setSettings(settings);
    EXPECT_EQ(card(1).value("tag").toString(), "ZED");
    EXPECT_TRUE(card(1).value("tagGood").toBool());
    settings.apps[0].on = false;
    model.setSettings(settings);
    EXPECT_EQ(card(1).value("tag").toString(), "OFF");
    EXPECT_FALSE(card(1).value("tagGood").toBool());
    EXPECT_EQ(card(2).value("tag").toString(), "ALWAYS ON");
    EXPECT_TRUE(card(2).value("tagGood").toBool());
    // Clearing both limits turns the tag from ALWAYS ON to NONE. Clearing just the floor would
    // leave the hours limit in force.
    settings.batteryFloor.reset();
    settings.longestHours.reset();
    model.setSettings(settings);
    EXPECT_EQ(card(2).value("tag").toString(), "NONE");
    EXPECT_FALSE(card(2).value("tagGood").toBool());

    QStringList pages, arts;
    QList<double> widths;
    for (const QVariant &c : view.cards()) {
        // The same names that open() takes, so a card's page can be handed to it directly.
        pages << c.toMap().value("page").toString();
        arts << c.toMap().value("art").toString();
        widths << c.toMap().value("artWidth").toDouble();
    }
    EXPECT_EQ(pages, QStringList({"agents", "apps", "limits"}));
    EXPECT_EQ(arts, QStringList({"lamp", "windows", "battery"}));
    EXPECT_EQ(widths, QList<double>({54, 54, 48.5}));
    // The agents card carries a switch while the limits card has none and is the quiet one.
    EXPECT_TRUE(card(0).value("switch").toBool());
    EXPECT_FALSE(card(2).value("switch").toBool());
    EXPECT_TRUE(card(2).value("quiet").toBool());
    EXPECT_FALSE(card(0).value("quiet").toBool());
}

// ---- The page switch -------------------------------------------------------------------------------------------

namespace {

// The shell's side of the page binding: its place, and go(place) that moves it.
class FakeShell : public QObject {
    Q_OBJECT
    Q_PROPERTY(tarnwick::ShellPlace place READ place NOTIFY placeChanged)

public:
    ShellPlace place() const { return place_; }
    // A value that is not a place is dropped without a signal or a count, so moves tells how many
    // requests were accepted.
    Q_INVOKABLE void go(const QVariant &place) {
        if (!place.canConvert<ShellPlace>())
            return;
        place_ = place.value<ShellPlace>();
        ++moves;
        // Emitted even when the new place equals the old one; the signal count in the page test
        // relies on this.
        emit placeChanged();
    }
    int moves = 0;

signals:
    // moc writes the body of this signal. As the class lives in a source file, the generated file
    // has to be included at the end, or linking fails.
    void placeChanged();

private:
    // The overview is where the shell stands before the first move, and it is also the first page
    // the test writes.
    ShellPlace place_ = AwakePlace::of(Page::overview);
};

} // namespace

TEST(AwakeViewSwitch, ThePageIsTheShellsAndTheLidPageNeedsTheHelper) {
    for (const bool lidAvailable : {true, false}) {
        SCOPED_TRACE(lidAvailable ? "with the helper" : "without the helper");
        AwakeModel model(lidAvailable);
        FakeShell shell;
        AwakeViewModel view;
        view.setModelObject(&model);
        // Attached before the spy is made, so any signal from attaching is not counted.
        view.setShell(&shell);
        QSignalSpy moved(&view, &AwakeViewModel::pageChanged);
        for (const Page page : AwakeView::allPages) {
            view.setPage(page);
            EXPECT_EQ(shell.place(), AwakePlace::of(page)) << "writing the binding moves the shell";
            EXPECT_EQ(view.page(), page);
            // Page and shown page can differ: without the helper the lid page is still the stored
            // one, but the overview is shown for it.
            const Page shown = page == Page::lid && !lidAvailable ? Page::overview : page;
            EXPECT_EQ(view.shownPage(), shown);
            EXPECT_EQ(view.shownPageName(), AwakeView::pageName(shown));
        }
        // Eight writes, eight signals, although the first write asked for the overview, where the
        // shell already stood.
        EXPECT_EQ(moved.count(), 8);
        // A move from elsewhere (the sidebar) is read back.
        shell.go(QVariant::fromValue(AwakePlace::of(Page::log)));
        EXPECT_EQ(view.pageName(), "log");
        view.open(QStringLiteral("sessions"));
        EXPECT_EQ(shell.place(), AwakePlace::of(Page::sessions));
        // Taken after the valid move, so an unknown name is shown to leave the shell alone and not
        // merely to end up at the same place.
        const int moves = shell.moves;
        view.open(QStringLiteral("nowhere"));
        EXPECT_EQ(shell.moves, moves);
    }
    EXPECT_EQ(AwakeView::shownPage(Page::lid, false), Page::overview);
    EXPECT_EQ(AwakeView::shownPage(Page::lid, true), Page::lid);
    // Names and pages have to map both ways, since open() and the cards pass pages by name.
    for (const Page page : AwakeView::allPages)
        EXPECT_EQ(AwakeView::pageNamed(AwakeView::pageName(page)), page);
    // Lookup is case-sensitive: "overview" is found and "Overview" is not.
    EXPECT_EQ(AwakeView::pageNamed(QStringLiteral("Overview")), std::nullopt);

    // Without a shell the view keeps its page itself.
    AwakeViewModel alone;
    alone.setPage(Page::limits);
    EXPECT_EQ(alone.page(), Page::limits);
    EXPECT_EQ(alone.shownPage(), Page::limits);
    // With no model there is nothing to report that the lid is available, so the view takes it as
    // unavailable and shows the overview.
    alone.setPage(Page::lid);
    EXPECT_EQ(alone.shownPage(), Page::overview) << "no model, no helper";
}

// ---- Limits ----------------------------------------------------------------------------------------------------

TEST(AwakeLimitsPage, MenusOfferTheirValuesInOrderAndNameAnyValue) {
    // An empty value stands for no limit. It comes first in the battery menu and last in the hours
    // menu, which matters below, where items are chosen by index.
    EXPECT_EQ(AwakeLimitsPageModel::batteryChoices(),
              (QList<std::optional<std::int64_t>>{std::nullopt, 10, 20, 30, 50}));
    EXPECT_EQ(AwakeLimitsPageModel::hoursChoices(), (QList<std::optional<std::int64_t>>{4, 8, 12, 24, std::nullopt}));
    EXPECT_EQ(AwakeLimitsPageModel::batteryName(std::nullopt), "Never");
    // 35 and, below, 36 are not on the menus; names are built from the number, so a stored value
    // of any size can be shown.
    EXPECT_EQ(AwakeLimitsPageModel::batteryName(35), "Below 35%");
    EXPECT_EQ(AwakeLimitsPageModel::hoursName(std::nullopt), "No limit");
    EXPECT_EQ(AwakeLimitsPageModel::hoursName(36), "36 hours");

    AwakeModel model;
    AwakeLimitsPageModel page;
    page.setModelObject(&model);
    EXPECT_EQ(page.batteryMenu()->names(), QStringList({"Never", "Below 10%", "Below 20%", "Below 30%", "Below 50%"}));
    EXPECT_EQ(page.hoursMenu()->names(), QStringList({"4 hours", "8 hours", "12 hours", "24 hours", "No limit"}));
    // The defaults are a floor of 20 and 12 hours, both on their menus, so an item is selected
    // from the start.
    EXPECT_EQ(page.batteryMenu()->selectedName(), "Below 20%");
    EXPECT_EQ(page.hoursMenu()->selectedName(), "12 hours");
    EXPECT_TRUE(model.settings().stopWhenHot);
    EXPECT_TRUE(model.settings().respectLowPower);

    // 50, then "Never", then 10: three published changes.
    QSignalSpy changes(&model, &AwakeModel::settingsChanged);
    QList<std::optional<std::int64_t>> seen;
    // Reads the settings inside the signal, which shows that the new floor is already stored when
    // listeners are told. The lambda has no context object, so the connection lasts as long as the
    // model.
    QObject::connect(&model, &AwakeModel::settingsChanged, [&] { seen.append(model.settings().batteryFloor); });
    page.batteryMenu()->choose(4);
    page.batteryMenu()->choose(0);
    EXPECT_EQ(page.batteryMenu()->selectedName(), "Never");
    // An unset floor leaves the key out of the JSON instead of writing null, so a reader has to
    // take a missing key as "Never".
    EXPECT_EQ(nlohmann::json(model.settings()).contains("batteryFloor"), false) << "Never stores no floor";
    page.batteryMenu()->choose(1);
    EXPECT_EQ(changes.count(), 3);
    // Compared before the hours menu is used: the connection is still live, and later choices add
    // more entries to this list.
    EXPECT_EQ(seen, (QList<std::optional<std::int64_t>>{50, std::nullopt, 10}));

    // The last item, which is the empty value here; in the battery menu index 4 was 50.
    page.hoursMenu()->choose(4);
    EXPECT_EQ(model.settings().longestHours, std::nullopt);
    EXPECT_FALSE(nlohmann::json(model.settings()).contains("longestHours")) << "No limit stores no hours";
    EXPECT_EQ(page.hoursMenu()->selectedName(), "No limit");
    page.hoursMenu()->choose(3);
    EXPECT_EQ(model.settings().longestHours, 24);

    // A stored value outside the menu is named by the rule and marks no item.
    AwakeSettings odd = model.settings();
    // Set through the model and not the menu, as a stored file could do. The name rule still
    // covers it, but the selected index is -1 because no item matches.
    odd.batteryFloor = 35;
    model.setSettings(odd);
    EXPECT_EQ(page.batteryMenu()->selectedIndex(), -1);

    const QVariantMap texts = AwakeLimitsPageModel::texts();
    EXPECT_EQ(texts.value("title").toString(), "Limits");
    EXPECT_EQ(texts.value("section").toString(), "Let it sleep when");
    EXPECT_EQ(texts.value("footnote").toString(), "When a limit lets the computer go, it is written in the log.");
}

// ---- Log -------------------------------------------------------------------------------------------------------

namespace {

// Each entry gets a fresh id, so two with the same date are still different entries.
AwakeLogEntry entry(const char *title, const char *date, AwakeLogEntry::Kind kind = AwakeLogEntry::Kind::stayed) {
    return {QUuid::createUuid(), utc(date), kind, QLatin1String(title),
            QStringLiteral("detail of ") + QLatin1String(title)};
}

QStringList entryTitles(const QList<AwakeLogEntry> &entries) {
    QStringList list;
    for (const AwakeLogEntry &e : entries)
        list << e.title;
    return list;
}

QStringList sectionTitles(const AwakeLogPageModel &page) {
    QStringList list;
    for (const QVariant &section : page.sections())
        list << section.toMap().value("title").toString();
    return list;
}

} // namespace

TEST(AwakeLogPage, GroupsByDayNewestFirstWithEqualDatesInLogOrder) {
    // Berlin is two hours ahead of UTC on these dates, so its days begin at 22:00Z and the
    // grouping differs from one by UTC dates.
    const auto calendar = calendarIn("Europe/Berlin");
    const QList<AwakeLogEntry> log = {
        entry("old", "2025-05-20T08:00:00.000Z"),      entry("late", "2025-05-31T21:59:59.000Z"), // 23:59:59 in Berlin
        entry("midnight", "2025-05-31T22:00:00.000Z"), // 00:00:00 of the next day
        entry("same A", "2025-06-01T09:00:00.000Z"),   entry("same B", "2025-06-01T09:00:00.000Z"),
        entry("morning", "2025-06-01T06:00:00.000Z"),  entry("older yesterday", "2025-05-31T05:00:00.000Z"),
    };
    const QList<AwakeLogPageModel::DayGroup> groups = AwakeLogPageModel::groups(log, *calendar);
    ASSERT_EQ(groups.size(), 3) << "days without entries give none";
    // The two entries at 09:00Z keep the order they have in the log, so the sort must not swap
    // equal dates. The one at 22:00Z on May 31 is the first moment of June 1 in Berlin and closes
    // the newest group.
    EXPECT_EQ(entryTitles(groups[0].entries), QStringList({"same A", "same B", "morning", "midnight"}));
    // One second before midnight belongs to the earlier day, and it leads that group although it
    // stands before "midnight" in the log.
    EXPECT_EQ(entryTitles(groups[1].entries), QStringList({"late", "older yesterday"}));
    EXPECT_EQ(entryTitles(groups[2].entries), QStringList({"old"}));
    // A group's day is the moment its local day starts: midnight on June 1 in Berlin is 22:00Z on
    // May 31.
    EXPECT_EQ(groups[0].day, utc("2025-05-31T22:00:00.000Z"));
    EXPECT_EQ(groups[1].day, utc("2025-05-30T22:00:00.000Z"));
}

TEST(AwakeLogPage, DayTitlesCountFromTheModelsNow) {
    // Weekday and month names come from the locale, so it is fixed here and not taken from the
    // machine.
    const icu::Locale us("en_US");
    struct Case {
        const char *name;
        const char *zone;
        const char *day;
        const char *now;
        const char *title;
    };
    // Days are counted by local midnights and not in blocks of 24 hours. In March the start of the
    // day is 23.5 hours before now, but a midnight lies between, so it is yesterday; the day
    // before is 47.5 hours back and gets its date. In October 25 hours and 5 minutes pass with one
    // midnight, which is still yesterday. A day after now gets its date, and no title shows a
    // year.
    const QList<Case> cases = {
        {"today", "UTC", "2025-06-01T00:00:00.000Z", "2025-06-01T23:59:00.000Z", "Today"},
        {"yesterday", "UTC", "2025-05-31T00:00:00.000Z", "2025-06-01T00:00:01.000Z", "Yesterday"},
        {"older", "UTC", "2025-05-19T00:00:00.000Z", "2025-06-01T12:00:00.000Z", "Monday, May 19"},
        {"later than now", "UTC", "2025-06-02T00:00:00.000Z", "2025-06-01T12:00:00.000Z", "Monday, June 2"},
        {"a year old, no year", "UTC", "2024-06-01T00:00:00.000Z", "2025-06-01T12:00:00.000Z", "Saturday, June 1"},
        {"December", "UTC", "2026-12-14T00:00:00.000Z", "2026-12-27T08:00:00.000Z", "Monday, December 14"},
        // 23-hour day: 2025-03-30 in Berlin starts 22:00Z on the 29th; now early on the 31st.
        {"yesterday after a 23-hour day", "Europe/Berlin", "2025-03-29T23:00:00.000Z", "2025-03-30T22:30:00.000Z",
         "Yesterday"},
        {"the day before that", "Europe/Berlin", "2025-03-28T23:00:00.000Z", "2025-03-30T22:30:00.000Z",
         "Saturday, March 29"},
        // 25-hour day: 2025-10-26 in Berlin; now just after midnight of the 27th (23:05Z on the 26th).
        {"yesterday after a 25-hour day", "Europe/Berlin", "2025-10-25T22:00:00.000Z", "2025-10-26T23:05:00.000Z",
         "Yesterday"},
        {"today on a 25-hour day", "Europe/Berlin", "2025-10-26T23:00:00.000Z", "2025-10-26T23:05:00.000Z", "Today"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AwakeLogPageModel::dayTitle(utc(c.day), utc(c.now), *calendarIn(c.zone), us), c.title);
    }
}

TEST(AwakeLogPage, SectionsFollowNowTheZoneAndTheLog) {
    AwakeModel model;
    AwakeLogPageModel page;
    page.setLocale(icu::Locale("en_US"));
    // A clone belongs to this test, so its zone can be changed later without touching the calendar
    // it came from. The page shares the same object and sees that change.
    auto calendar = std::shared_ptr<icu::Calendar>(calendarIn("UTC")->clone());
    page.setCalendar(calendar);
    page.setModelObject(&model);
    EXPECT_TRUE(page.empty());
    EXPECT_TRUE(page.sections().isEmpty());

    // Titles are counted from this value, so 22:30Z on the same date becomes "Today".
    model.setNow(utc("2025-06-01T23:59:00.000Z"));
    model.setLog({entry("limit", "2025-06-01T22:30:00.000Z", AwakeLogEntry::Kind::stopped)});
    EXPECT_FALSE(page.empty());
    ASSERT_EQ(page.sections().size(), 1);
    QVariantMap today = page.sections().first().toMap();
    EXPECT_EQ(today.value("title").toString(), "Today");
    // The first section has no space above it, while later ones have 10.
    EXPECT_EQ(today.value("topSpace").toInt(), 0);
    // A copy of the row as it is now; later changes to the log do not reach it.
    QVariantMap row = today.value("rows").toList().first().toMap();
    EXPECT_EQ(row.value("time").toString(), "22:30");
    EXPECT_EQ(row.value("title").toString(), "limit");
    EXPECT_EQ(row.value("detail").toString(), "detail of limit");
    EXPECT_TRUE(row.value("stopped").toBool());
    // A divider separates a row from the one above, so the first row of a section has none.
    EXPECT_FALSE(row.value("divider").toBool());

    QList<AwakeLogEntry> log = model.log();
    log.append(entry("slept", "2025-05-31T10:00:00.000Z", AwakeLogEntry::Kind::slept));
    log.append(entry("stayed", "2025-05-20T10:00:00.000Z"));
    // Added last but dated latest in its day, so it has to move to the top of "Today": the page
    // sorts by date and does not rely on log order.
    log.append(entry("later today", "2025-06-01T23:00:00.000Z"));
    model.setLog(log);
    EXPECT_EQ(sectionTitles(page), QStringList({"Today", "Yesterday", "Tuesday, May 20"}));
    QList<int> spaces;
    for (const QVariant &s : page.sections())
        spaces << s.toMap().value("topSpace").toInt();
    EXPECT_EQ(spaces, QList<int>({0, 10, 10}));
    const QVariantList rows = page.sections().first().toMap().value("rows").toList();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].toMap().value("title").toString(), "later today");
    EXPECT_FALSE(rows[0].toMap().value("divider").toBool());
    EXPECT_TRUE(rows[1].toMap().value("divider").toBool());
    // The slept entry is not marked; the mark is for entries of the stopped kind.
    EXPECT_FALSE(page.sections()[1].toMap().value("rows").toList().first().toMap().value("stopped").toBool());

    // The clock may pass midnight; the titles wait for the model's now.
    QSignalSpy redraws(&page, &AwakeLogPageModel::changed);
    model.setNow(utc("2025-06-02T00:00:30.000Z"));
    // One change of now gives one redraw, even though several titles change with it.
    EXPECT_EQ(redraws.count(), 1);
    // Now has moved 90 s, from 23:59:00 to 00:00:30. That crosses midnight, so June 1 becomes
    // yesterday and May 31, two days back, gets its date.
    EXPECT_EQ(sectionTitles(page), QStringList({"Yesterday", "Saturday, May 31", "Tuesday, May 20"}));

    // A new zone regroups at the next redraw: 22:30Z and 23:00Z on June 1 are already June 2 in Berlin, and
    // nothing is left on June 1.
    calendar->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8("Europe/Berlin")));
    // No setter was called and no signal sent after the zone changed, so sections() must ask the
    // calendar at each read. Keeping the groups from the last redraw would still give "Yesterday".
    EXPECT_EQ(sectionTitles(page), QStringList({"Today", "Saturday, May 31", "Tuesday, May 20"}));
    // 23:00Z is 01:00 in Berlin, so the row's clock time follows the new zone along with the
    // grouping.
    EXPECT_EQ(page.sections().first().toMap().value("rows").toList().first().toMap().value("time").toString(), "01:00");

    const QVariantMap texts = AwakeLogPageModel::texts();
    EXPECT_EQ(texts.value("title").toString(), "Log");
    EXPECT_EQ(texts.value("emptyTitle").toString(), "Nothing yet");
    EXPECT_EQ(texts.value("emptyArt").toString(), "logbook");
}

TEST(AwakeLogPage, TheUsersCalendarFollowsTheSystemsZone) {
    // Kept to be put back later, because the variable belongs to the whole process and other tests
    // run in it.
    const QByteArray saved = qgetenv("TZ");
    qputenv("TZ", "Asia/Tokyo");
    std::unique_ptr<icu::Calendar> tokyo = AwakeLogPageModel::userCalendar();
    qputenv("TZ", "America/New_York");
    // The second call must see the new value, so the zone has to be read at each call and not
    // remembered from the first.
    std::unique_ptr<icu::Calendar> newYork = AwakeLogPageModel::userCalendar();
    // A null array means the variable was not set, which differs from set but empty, so it is
    // removed again and not set to an empty text.
    if (saved.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", saved);
    // Comes after the variable is restored: a failed assertion leaves the test at once and would
    // otherwise leave the wrong zone behind.
    ASSERT_TRUE(tokyo && newYork);
    auto zone = [](const icu::Calendar &calendar) {
        icu::UnicodeString id;
        std::string text;
        // getID fills the string it is given and returns it, and toUTF8String appends to the text,
        // so both have to start empty at each call.
        calendar.getTimeZone().getID(id).toUTF8String(text);
        return text;
    };
    EXPECT_EQ(zone(*tokyo), "Asia/Tokyo");
    EXPECT_EQ(zone(*newYork), "America/New_York");
}

#include "AwakeOverviewRulesTest.moc"
