// The Awake pages' rules without drawing: the sessions' order, chips, captions and links, the agents' menus, the
// timer's texts and intents, the apps' rows and switches, and the lid page's two questions.
#include "AwakePagesSupport.h"
#include "RunTask.h"

#include "awake/AwakeAgentsPageModel.h"
#include "awake/AwakeAppsPageBinding.h"
#include "awake/AwakeAppsPageModel.h"
#include "awake/AwakeLidPageModel.h"
#include "awake/AwakeMenuModel.h"
#include "awake/AwakeSessionsPageModel.h"
#include "awake/AwakeText.h"
#include "awake/AwakeTimerPageModel.h"
#include "disk/DiskStyle.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace tarnwick;
using namespace tarnwick::test;
using State = AwakeSession::State;
using Tool = AwakeSession::Tool;

namespace {

// Flattens the sessions to their ids in list order, so one comparison checks both which sessions
// are present and how they are ordered.
QStringList ids(const QList<AwakeSession> &sessions) {
    QStringList list;
    for (const AwakeSession &s : sessions)
        list << s.id;
    return list;
}

// Reads one key from each row map as text. Booleans arrive as "false" or "true" and numbers as
// decimals, which is why the expectations below are strings. A missing key yields an empty string
// instead of an error, so the result has one entry per row either way.
QStringList column(const QVariantList &rows, const char *key) {
    QStringList list;
    for (const QVariant &row : rows)
        list << row.toMap().value(QString::fromLatin1(key)).toString();
    return list;
}

// A fixed clock that the ages and remaining times below are counted from, so no result depends on
// when the tests run. For example, an end at 14:10 is 68 minutes after this 13:02.
const QDateTime now = utc("2025-06-01T13:02:00.000Z");

} // namespace

// The input interleaves the states on purpose: the two working sessions sit at positions 1 and 3,
// and must come out first with /w1 still ahead of /w2. That second part needs a stable sort.
TEST(AwakeSessionsPage, ListsWorkingFirstAndKeepsTheModelsOrderWithinAState) {
    const QList<AwakeSession> model = {
        session("/f", State::finished, now.addSecs(-10)),
        session("/w1", State::working, now.addSecs(-20)),
        session("/e", State::ended, now.addSecs(-30)),
        session("/w2", State::working, now.addSecs(-40), std::nullopt, true),
        session("/q", State::waiting, now.addSecs(-50)),
    };
    // /w2 carries the skip mark yet keeps its place among the working sessions; then come waiting,
    // finished and ended.
    EXPECT_EQ(ids(AwakeSessionsPageModel::sorted(model)), QStringList({"/w1", "/w2", "/q", "/f", "/e"}))
        << "skipping plays no part in the order";
    // Taking the first four drops /q, the one waiting session. The remaining groups must close up
    // without it.
    EXPECT_EQ(ids(AwakeSessionsPageModel::sorted(model.mid(0, 4))), QStringList({"/w1", "/w2", "/f", "/e"}));

    // The same order is checked through the page object, which reads the sessions from its model
    // instead of taking them as an argument.
    RecordingModel awake;
    awake.model.setSessions(model);
    awake.model.setNow(now);
    AwakeSessionsPageModel page;
    page.setModelObject(&awake.model);
    EXPECT_EQ(column(page.sessionRows(), "id"), QStringList({"/w1", "/w2", "/q", "/f", "/e"}));
    // Sorting must work on a copy, since the model's own order is what breaks ties within a state.
    EXPECT_EQ(ids(awake.model.sessions()), QStringList({"/f", "/w1", "/e", "/w2", "/q"})) << "the model is unchanged";
}

// The table crosses the four states with both values of the skip mark. The mark overrides the chip
// and the opacity in every state, but a link appears just for working and waiting sessions, where
// there is still something to wait for.
TEST(AwakeSessionsPage, ChipOpacityAndLinkFollowTheStateAndTheSkipMark) {
    struct Case {
        const char *name;
        State state;
        bool ignored;
        AwakeSessionsPageModel::Chip chip;
        double opacity;
        const char *link; // empty: no link
        const char *help;
    };
    // Skipped rows share one chip whatever their state, and dim to 0.6 like the finished and ended
    // ones. Full opacity is left to unskipped working and waiting sessions.
    const Case cases[] = {
        {"working",
         State::working,
         false,
         {"Working", DiskStyle::Busy, false},
         1.0,
         "Don\u2019t wait",
         "Let the computer sleep without waiting for this session"},
        {"waiting",
         State::waiting,
         false,
         {"Waiting on you", DiskStyle::Warn, false},
         1.0,
         "Don\u2019t wait",
         "Let the computer sleep without waiting for this session"},
        {"finished", State::finished, false, {"Finished", DiskStyle::Good, true}, 0.6, "", ""},
        {"ended", State::ended, false, {"Closed", DiskStyle::Plain, false}, 0.6, "", ""},
        {"skipped working",
         State::working,
         true,
         {"Not waited for", DiskStyle::Plain, false},
         0.6,
         "Wait",
         "Keep the computer awake for this session again"},
        {"skipped waiting",
         State::waiting,
         true,
         {"Not waited for", DiskStyle::Plain, false},
         0.6,
         "Wait",
         "Keep the computer awake for this session again"},
        {"skipped finished", State::finished, true, {"Not waited for", DiskStyle::Plain, false}, 0.6, "", ""},
        {"skipped ended", State::ended, true, {"Not waited for", DiskStyle::Plain, false}, 0.6, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const AwakeSession s = session("/s", c.state, now, std::nullopt, c.ignored);
        EXPECT_EQ(AwakeSessionsPageModel::chip(s), c.chip);
        EXPECT_DOUBLE_EQ(AwakeSessionsPageModel::rowOpacity(s), c.opacity);
        // The expected presence of a link is derived from the table's text, so a row with an empty
        // link asserts that there is none. Its title and help are then not compared.
        const bool link = QByteArray(c.link).size() > 0;
        EXPECT_EQ(AwakeSessionsPageModel::hasLink(s), link);
        if (link) {
            EXPECT_EQ(AwakeSessionsPageModel::linkTitle(s), QString::fromUtf8(c.link));
            EXPECT_EQ(AwakeSessionsPageModel::linkHelp(s), QString::fromUtf8(c.help));
        }
    }
}

// The caption picks between two times. A working session with a token counts from the token, so 12
// s ago wins over a start 600 s ago. Otherwise it counts from the start of the state: the finished
// case reads 45 s although its token is 5 s old.
TEST(AwakeSessionsPage, CaptionEndsWithTheLastTokenOnlyWhileWorking) {
    struct Case {
        const char *name;
        AwakeSession session;
        const char *caption;
    };
    // The ages also cover the units: 45 seconds stays in seconds, 180 seconds becomes 3 min and
    // 3600 seconds becomes 1 h.
    const Case cases[] = {
        {"working with a token", session("/a", State::working, now.addSecs(-600), now.addSecs(-12)),
         "Claude Code · Running a command · last token 12 s ago"},
        {"working without a token", session("/b", State::working, now.addSecs(-180)),
         "Claude Code · Running a command · 3 min ago"},
        {"finished with a token", session("/c", State::finished, now.addSecs(-45), now.addSecs(-5)),
         "Claude Code · Running a command · 45 s ago"},
        {"waiting with a token", session("/d", State::waiting, now.addSecs(-7), now.addSecs(-2)),
         "Claude Code · Running a command · 7 s ago"},
        {"codex", session("/e", State::ended, now.addSecs(-3600), std::nullopt, false, Tool::codex),
         "Codex · Running a command · 1 h ago"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AwakeSessionsPageModel::caption(c.session, now), QString::fromUtf8(c.caption)) << c.name;
}

// Clock times follow the calendar's zone. Berlin is two hours ahead of UTC in June, so 07:05 reads
// 09:05, and 23:59 passes midnight to read 01:59 with no mention of the date.
TEST(AwakeSessionsPage, OthersReadTheirReasonAndClockTimeAndStayApartByPosition) {
    RecordingModel awake;
    awake.model.setNow(now);
    // Both entries share an id and a name, so neither can serve as the row's key.
    awake.model.setOthers({
        {QStringLiteral("org.example.player"), QStringLiteral("Player"), QStringLiteral("Playing a video"),
         utc("2025-06-01T07:05:00.000Z")},
        {QStringLiteral("org.example.player"), QStringLiteral("Player"), QStringLiteral("Playing sound"),
         utc("2025-06-01T23:59:00.000Z")},
    });
    AwakeSessionsPageModel page;
    page.setModelObject(&awake.model);
    page.setCalendar(calendarIn("Europe/Berlin"));
    EXPECT_EQ(column(page.otherRows(), "line"),
              QStringList({"Playing a video · since 09:05", "Playing sound · since 01:59"}));
    EXPECT_EQ(column(page.otherRows(), "chipText"), QStringList({"Not Tarnwick", "Not Tarnwick"}));
    const QStringList keys = column(page.otherRows(), "key");
    // Equal keys would let a view that identifies rows by key confuse the two entries.
    EXPECT_NE(keys[0], keys[1]) << "two processes of one program";
    EXPECT_FALSE(page.empty());
    EXPECT_DOUBLE_EQ(page.othersTitleSpace(), 0) << "no sessions card above";
    // The page has to follow its model after being attached: adding one session changes the
    // spacing from 0 to 12 with no further call on the page.
    awake.model.setSessions({session("/w", State::working, now)});
    EXPECT_DOUBLE_EQ(page.othersTitleSpace(), 12);
    // Both lists are cleared before the check, because the page counted as not empty above with
    // others alone.
    awake.model.setSessions({});
    awake.model.setOthers({});
    EXPECT_TRUE(page.empty());
}

// The second argument is the mark as the row shows it, and the intent carries its opposite: shown
// false sends skip true. No sessions are set here, so the page must build the intent from its
// arguments without looking the id up.
TEST(AwakeSessionsPage, TheLinkSendsTheNegationOfTheShownMark) {
    RecordingModel awake;
    AwakeSessionsPageModel page;
    page.setModelObject(&awake.model);
    page.toggleSkip(QStringLiteral("/a"), false);
    page.toggleSkip(QStringLiteral("/b"), true);
    EXPECT_EQ(awake.intents, QList<AwakeIntent>({AwakeIntent::skip(QStringLiteral("/a"), true),
                                                 AwakeIntent::skip(QStringLiteral("/b"), false)}));
}

TEST(AwakeAgentsPage, MenusNameTheirChoicesAndWriteTheSettings) {
    EXPECT_EQ(AwakeAgentsPageModel::quietChoices(), QList<std::int64_t>({2, 5, 10, 15, 30, 60}));
    QStringList quiet;
    for (const std::int64_t m : AwakeAgentsPageModel::quietChoices())
        quiet << AwakeAgentsPageModel::quietName(m);
    EXPECT_EQ(quiet, QStringList({"2 minutes", "5 minutes", "10 minutes", "15 minutes", "30 minutes", "60 minutes"}));
    QStringList waiting;
    for (const auto &w : AwakeAgentsPageModel::waitingChoices())
        waiting << AwakeAgentsPageModel::waitingName(w);
    EXPECT_EQ(waiting, QStringList({"Sleep now", "Stay awake 10 minutes", "Stay awake 30 minutes", "Stay awake 1 hour",
                                    "Stay awake"}));
    // Names are worked out from the minutes, not looked up among the choices: 120 and 45 are not
    // on the menu. Whole hours read as hours, with the singular for 60, and 45 stays in minutes.
    EXPECT_EQ(AwakeAgentsPageModel::waitingName(AwakeSettings::Waiting::hold(120)), "Stay awake 2 hours");
    EXPECT_EQ(AwakeAgentsPageModel::waitingName(AwakeSettings::Waiting::hold(45)), "Stay awake 45 minutes");

    // The second argument turns off the detection of waiting, which is what hides the waiting part
    // of the page below.
    AwakeModel model(false, false);
    AwakeSettings settings = model.settings();
    settings.quietMinutes = 45;
    model.setSettings(settings);
    AwakeAgentsPageModel page;
    page.setModelObject(&model);
    EXPECT_FALSE(page.showsWaiting());
    // A stored value outside the choices must survive being displayed. The menu reports no
    // selection and an empty name instead of snapping to a neighbour such as 30 or 60.
    EXPECT_EQ(page.quietMenu()->selectedIndex(), -1) << "45 is none of the choices";
    EXPECT_EQ(page.quietMenu()->selectedName(), "");
    EXPECT_EQ(page.waitingMenu()->selectedName(), "Stay awake 30 minutes") << "the default";
    // The spy starts after the 45 was stored, so its count covers the menu's own write and nothing
    // earlier.
    QSignalSpy changes(&model, &AwakeModel::settingsChanged);
    // Indexes start at zero, so 3 picks the fourth entry of 2, 5, 10, 15.
    page.quietMenu()->choose(3);
    EXPECT_EQ(model.settings().quietMinutes, 15);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(page.quietMinutes(), 15);
    // The waiting menu still writes to the settings while showsWaiting is false; index 3 is "Stay
    // awake 1 hour", stored as 60 minutes.
    page.waitingMenu()->choose(3);
    EXPECT_EQ(model.settings().waiting, AwakeSettings::Waiting::hold(60));

    // This second model still has its default settings. Reading "10 minutes" shows that nothing of
    // the 15 chosen on the first model stays behind in the menu.
    AwakeModel detecting(true, true);
    page.setModelObject(&detecting);
    EXPECT_TRUE(page.showsWaiting());
    EXPECT_EQ(page.quietMenu()->selectedName(), "10 minutes") << "the menus follow the new model";
}

TEST(AwakeAgentsPage, ToolRowsAndTheDimmedCard) {
    // The field is a dotted path, since the two switches sit inside the tools part of the
    // settings.
    EXPECT_EQ(column(AwakeAgentsPageModel::toolRows(), "field"), QStringList({"tools.claude", "tools.codex"}));
    EXPECT_EQ(column(AwakeAgentsPageModel::toolRows(), "title"), QStringList({"Claude Code", "Codex"}));
    EXPECT_EQ(column(AwakeAgentsPageModel::toolRows(), "label"), QStringList({"Watch Claude Code", "Watch Codex"}));
    // A divider belongs above a row, so the first row has none.
    EXPECT_EQ(column(AwakeAgentsPageModel::toolRows(), "divider"), QStringList({"false", "true"}));
    AwakeModel model;
    AwakeAgentsPageModel page;
    page.setModelObject(&model);
    EXPECT_DOUBLE_EQ(page.agentsOpacity(), 1.0);
    // Settings are changed by copying, editing and setting them back whole; the page must notice
    // the new value by itself.
    AwakeSettings off = model.settings();
    off.agents = false;
    model.setSettings(off);
    EXPECT_DOUBLE_EQ(page.agentsOpacity(), 0.5);
}

// Only a timer hold fills the status part; the other holds leave the label and figure empty and
// change the section title. A timer without an end still shows, but has nothing to extend.
TEST(AwakeTimerPage, ShowsTheRunningTimerAndCountsFromTheModelsNow) {
    const auto zone = calendarIn("UTC");
    struct Case {
        const char *name;
        AwakeHold hold;
        const char *label;
        QString figure;
        bool add;
        const char *title;
    };
    // An end at 12:00 lies 62 minutes before the clock, yet the figure reads 1 min: the remaining
    // time has a floor and does not turn to zero or negative.
    const Case cases[] = {
        {"no end", AwakeHold::timer(std::nullopt), "Awake", QStringLiteral("Until you say"), false, "Change to"},
        {"an end at 14:10", AwakeHold::timer(utc("2025-06-01T14:10:00.000Z")), "Awake until 14:10",
         AwakeText::duration(68 * 60), true, "Change to"},
        {"an end already past", AwakeHold::timer(utc("2025-06-01T12:00:00.000Z")), "Awake until 12:00",
         QStringLiteral("1 min"), true, "Change to"},
        {"agents", AwakeHold::agents(), "", QString(), false, "Keep awake for"},
        {"apps", AwakeHold::apps({QStringLiteral("Codex")}), "", QString(), false, "Keep awake for"},
        {"quiet", AwakeHold::quiet(now, now.addSecs(600)), "", QString(), false, "Keep awake for"},
        {"none", AwakeHold::none(), "", QString(), false, "Keep awake for"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RecordingModel awake;
        awake.model.setNow(now);
        awake.model.setHold(c.hold);
        AwakeTimerPageModel page;
        page.setCalendar(zone);
        page.setModelObject(&awake.model);
        // An empty label in the table stands for a hold that is not a timer, so it doubles as the
        // expected visibility.
        EXPECT_EQ(page.showsTimer(), QByteArray(c.label).size() > 0);
        EXPECT_EQ(page.statusLabel(), QString::fromLatin1(c.label));
        EXPECT_EQ(page.figure(), c.figure);
        EXPECT_EQ(page.hasEnd(), c.add);
        EXPECT_EQ(page.sectionTitle(), QString::fromLatin1(c.title));
        EXPECT_EQ(page.tiles().size(), 6) << "the tiles always show";
    }
    // The 14:10 case takes its expected figure from the same function the page may use. Spelling
    // the text out here keeps an error in that function from passing unnoticed.
    EXPECT_EQ(AwakeText::duration(68 * 60), "1 h 8 min");
}

TEST(AwakeTimerPage, ButtonsAndTilesSendTheirIntents) {
    RecordingModel awake;
    // A quarter to midnight makes every timed tile cross into the next day: 30 minutes gives 00:15
    // and 480 minutes gives 07:45.
    awake.model.setNow(utc("2025-06-01T23:45:00.000Z"));
    awake.model.setHold(AwakeHold::timer(utc("2025-06-02T14:10:00.000Z")));
    AwakeTimerPageModel page;
    page.setCalendar(calendarIn("UTC"));
    page.setModelObject(&awake.model);
    EXPECT_EQ(column(page.tiles(), "title"),
              QStringList({"30 minutes", "1 hour", "2 hours", "4 hours", "8 hours", "Until I say"}));
    EXPECT_EQ(column(page.tiles(), "subtitle"),
              QStringList({"Until 00:15", "Until 00:45", "Until 01:45", "Until 03:45", "Until 07:45", "No end"}));
    // The engine merely records, so the hold stays at 14:10 and both presses ask for 14:40. The
    // page adds to the hold it shows and keeps no running total of its own.
    page.addThirtyMinutes();
    page.addThirtyMinutes();
    // The loop goes one past the six tiles. Index 6, like -1 after it, must send nothing, so nine
    // intents remain: two additions, six tiles and one stop.
    for (int i = 0; i < 7; ++i)
        page.choose(i);
    page.choose(-1);
    page.stop();
    // Tiles count from the model's clock, not from the running timer's end: the first asks for
    // 00:15, not 14:40.
    const QDateTime at = awake.model.now();
    EXPECT_EQ(awake.intents,
              QList<AwakeIntent>({
                  AwakeIntent::keepAwake(utc("2025-06-02T14:40:00.000Z")),
                  AwakeIntent::keepAwake(utc("2025-06-02T14:40:00.000Z")), // the end shown has not moved yet
                  AwakeIntent::keepAwake(at.addSecs(30 * 60)),
                  AwakeIntent::keepAwake(at.addSecs(60 * 60)),
                  AwakeIntent::keepAwake(at.addSecs(120 * 60)),
                  AwakeIntent::keepAwake(at.addSecs(240 * 60)),
                  AwakeIntent::keepAwake(at.addSecs(480 * 60)),
                  AwakeIntent::keepAwake(std::nullopt),
                  AwakeIntent::letSleep(),
              }));

    // Without an end there is no time to add thirty minutes to, so no intent may go out, not even
    // one counted from now.
    awake.intents.clear();
    awake.model.setHold(AwakeHold::timer(std::nullopt));
    page.addThirtyMinutes();
    EXPECT_TRUE(awake.intents.isEmpty()) << "nothing to add to";
}

TEST(AwakeAppsPage, RowsSwitchesAndChips) {
    AwakeModel model;
    AwakeAppsPageModel page;
    page.setModelObject(&model);
    // An empty app list must give an empty page, not rows made up from the known apps.
    EXPECT_TRUE(page.rows().isEmpty()) << "settings never loaded: no rows";

    AwakeSettings settings = model.settings();
    settings.apps = QList<AwakeSettings::App>(AwakeSettings::App::known().begin(), AwakeSettings::App::known().end());
    // Both apps run but just the second is switched on. That separates the chip's text, which
    // follows running, from its tone, which also needs the switch.
    settings.apps[0].running = true;
    settings.apps[1].running = true;
    settings.apps[1].on = true;
    model.setSettings(settings);
    // The agent programs this system can show running; no desktop app.
    EXPECT_EQ(column(page.rows(), "name"), QStringList({"Claude Code", "Codex"}));
    EXPECT_EQ(column(page.rows(), "symbol"), QStringList({"terminal", "terminal"}));
    EXPECT_EQ(column(page.rows(), "divider"), QStringList({"false", "true"}));
    EXPECT_EQ(column(page.rows(), "chipText"), QStringList({"Open", "Open"}));
    EXPECT_EQ(column(page.rows(), "chipTone"),
              QStringList({QString::number(DiskStyle::Plain), QString::number(DiskStyle::Busy)}));
    EXPECT_EQ(column(page.rows(), "label"),
              QStringList({"Stay awake while Claude Code is open", "Stay awake while Codex is open"}));
    // An app outside the command-line ones gets the window symbol, where the two rows above have
    // the terminal one.
    EXPECT_EQ(AwakeAppsPageModel::symbol({QStringLiteral("app.other"), QStringLiteral("Other"), false, false}),
              QStringLiteral("macwindow"));

    // The binding joins one switch to one app, found by its id, and reads and writes through the
    // model's settings.
    AwakeAppsPageBinding binding;
    binding.setModelObject(&model);
    binding.setAppID(QStringLiteral("cli.claude"));
    EXPECT_EQ(binding.value(), QVariant(false));
    QSignalSpy changes(&model, &AwakeModel::settingsChanged);
    binding.setValue(true);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_TRUE(model.settings().apps[0].on);
    // The page was not told of the write; it sees the new tone through the model the binding wrote
    // to.
    EXPECT_EQ(page.rows()[0].toMap().value("chipTone").toInt(), DiskStyle::Busy) << "open and on: busy at once";
    // Three writes that must not publish: the value already stored, a string where a Boolean is
    // needed, and, after the id changes, a value for an app that is not in the list. The count
    // therefore stays at 1.
    binding.setValue(true);
    binding.setValue(QStringLiteral("false"));
    binding.setAppID(QStringLiteral("app.unknown"));
    EXPECT_FALSE(binding.value().isValid());
    binding.setValue(false);
    EXPECT_EQ(changes.count(), 1) << "no change, no Boolean, no such app";
}

// A question carries its texts together with the action to run on confirmation. Building one
// leaves the settings alone; running it publishes two separate changes in a fixed order.
TEST(AwakeLidPage, QuestionsCarryTheirFieldsAndRecordTwoChanges) {
    AwakeModel model;
    const DiskQuestion allow = AwakeLidPageModel::allowQuestion(&model);
    EXPECT_EQ(allow.symbol, "laptopcomputer");
    EXPECT_EQ(allow.title, "Allow the helper?");
    EXPECT_EQ(allow.message,
              "Your desktop's settings open at its startup applications. Switch Tarnwick on, then come back.");
    EXPECT_EQ(allow.confirm, "Open Settings");
    const DiskQuestion remove = AwakeLidPageModel::removeQuestion(&model);
    EXPECT_EQ(remove.symbol, "laptopcomputer");
    EXPECT_EQ(remove.title, "Remove the helper?");
    EXPECT_EQ(remove.message,
              "Your computer will sleep when the lid closes, as before. The rules still work with the lid open.");
    EXPECT_EQ(remove.confirm, "Remove");
    EXPECT_NE(AwakeLidPageModel::allowQuestion(&model).id, allow.id) << "a fresh id each time";

    // Each signal stores the helper and the lid setting as they are at that moment. Comparing just
    // the final settings would miss a wrong order or two changes merged into one.
    QList<std::pair<AwakeSettings::Helper, bool>> published;
    QObject::connect(&model, &AwakeModel::settingsChanged, &model, [&] {
        published.append({model.settings().helper, model.settings().lidClosed});
    });
    // The checks that follow rely on the action having finished when runTask returns.
    runTask((*allow.run)());
    using Helper = AwakeSettings::Helper;
    EXPECT_EQ(published, (QList<std::pair<Helper, bool>>{{Helper::allowed, false}, {Helper::allowed, true}}))
        << "the helper first, then the lid setting";

    // Both options are set to false first, so that a removal which reset them to true would show.
    AwakeSettings settings = model.settings();
    settings.lidOnPowerOnly = false;
    settings.lidSound = false;
    model.setSettings(settings);
    // Setting the options published a change too; clearing drops it so that the list holds the
    // removal's own two.
    published.clear();
    runTask((*remove.run)());
    // The helper goes first here as well, so for one signal the lid setting is still true while
    // the helper is already notSetUp.
    EXPECT_EQ(published, (QList<std::pair<Helper, bool>>{{Helper::notSetUp, true}, {Helper::notSetUp, false}}));
    EXPECT_FALSE(model.settings().lidOnPowerOnly) << "removing keeps the other two";
    EXPECT_FALSE(model.settings().lidSound);
}

// The page hands its questions to a callback and does nothing more until one is run. The form
// depends on the helper being allowed, and the notice needs both that form and a lid held
// elsewhere.
TEST(AwakeLidPage, AskingChangesNothingAndTheFormFollowsTheHelper) {
    AwakeModel model;
    AwakeLidPageModel page;
    page.setModelObject(&model);
    QList<DiskQuestion> asked;
    // Collecting the questions without running them plays the part of a user who cancels.
    page.setAsk([&](const DiskQuestion &question) { asked.append(question); });
    QSignalSpy changes(&model, &AwakeModel::settingsChanged);
    EXPECT_FALSE(page.settingsForm());
    // Set before the helper is allowed, so that the notice can be seen to appear later from the
    // helper's change alone.
    model.setLidHeldElsewhere(true);
    EXPECT_FALSE(page.showsNotice()) << "the notice belongs to the settings form";
    page.setUp();
    page.remove();
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[0].title, "Allow the helper?");
    EXPECT_EQ(asked[1].title, "Remove the helper?");
    EXPECT_EQ(changes.count(), 0) << "cancelling runs nothing";
    EXPECT_EQ(model.settings(), AwakeSettings());

    // Running the stored question now stands for confirming it; the form and the pending notice
    // must both follow.
    runTask((*asked[0].run)());
    EXPECT_TRUE(page.settingsForm());
    EXPECT_TRUE(page.showsNotice());
    AwakeSettings lidOff = model.settings();
    // Turning off the lid setting must not bring back the setup page, because the form is tied to
    // the helper and not to lidClosed.
    lidOff.lidClosed = false;
    model.setSettings(lidOff);
    EXPECT_TRUE(page.settingsForm()) << "the helper is still allowed";
    model.setLidHeldElsewhere(false);
    EXPECT_FALSE(page.showsNotice());

    EXPECT_EQ(column(AwakeLidPageModel::helperRows(), "title"),
              QStringList({"One switch, nothing else", "Sleep comes back by itself", "Listens to Tarnwick only"}));
    // The fields are the settings' own member names, in the order the switches are listed.
    EXPECT_EQ(column(AwakeLidPageModel::switchRows(), "field"),
              QStringList({"lidClosed", "lidOnPowerOnly", "lidSound"}));
    EXPECT_EQ(column(AwakeLidPageModel::switchRows(), "label"),
              QStringList({"Stay awake with the lid closed", "Only on power", "Play a sound when the lid closes"}));
}

// A question can still be open when its model is destroyed, so its action must notice that the
// model is gone and not use a dangling pointer.
TEST(AwakeLidPage, AQuestionOutlivingItsModelDoesNothing) {
    auto model = std::make_unique<AwakeModel>();
    const DiskQuestion allow = AwakeLidPageModel::allowQuestion(model.get());
    model.reset();
    // There is no model left to inspect, so the test passes by getting through this call without a
    // crash.
    runTask((*allow.run)());
    SUCCEED();
}
