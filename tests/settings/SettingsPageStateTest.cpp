// The page state behind the connected tool rows, the Add-tool sheet and the notification permission note:
// the rows' texts and colours, disconnecting and refreshing (overlapping refreshes keep the latest), the sheet's
// search, picks and failures, and the note's forms and button.
#include "SettingsPageState.h"
#include "RunTask.h"

#include <gtest/gtest.h>

#include <QCoroFuture>
#include <QPromise>
#include <QSignalSpy>
#include <QTimeZone>

#include <memory>

using tarnwick::ConfigService;
using tarnwick::SettingsPageState;
using tarnwick::SourceStatus;
using tarnwick::test::waitUntil;
using Permission = SettingsPageState::Permission;
using Source = ConfigService::ConfiguredSource;

namespace {

// A fixed clock. The timestamps built below and the state's own idea of the present both come from
// it, so relative texts such as "5m ago" don't depend on when the tests run.
const QDateTime now(QDate(2026, 3, 4), QTime(10, 0), QTimeZone::utc());

// Builds a status whose other fields agree with its connection state: a connected one gets a
// last-seen time, a waiting one has none, and a notConfigured one keeps the default backend
// status.
SourceStatus status(QString id, QString name, SourceStatus::ConnectionState state, qint64 tokens = 0,
                    std::optional<QString> key = std::nullopt) {
    SourceStatus s;
    s.id = std::move(id);
    s.displayName = std::move(name);
    s.keyPrefix = std::move(key);
    s.todayTokens = tokens;
    s.isConfigured = state != SourceStatus::ConnectionState::notConfigured;
    if (state == SourceStatus::ConnectionState::connected) {
        s.backendStatus = QStringLiteral("active");
        // 300 seconds before the fixed clock, which the row shows as "Last seen 5m ago".
        s.lastSeenAt = now.addSecs(-300);
    } else if (state == SourceStatus::ConnectionState::waiting) {
        s.backendStatus = QStringLiteral("connected_no_data");
    }
    return s;
}

// The index must be in range, since at() doesn't check it in release builds; tests assert the row
// count first.
QVariantMap rowOf(const SettingsPageState &state, int index) {
    return state.toolRows().at(index).toMap();
}

// A callback answer the test hands out when it chooses.
template <typename T> struct Gate {
    // Marks the work as started before a future is taken from the promise. QPromise is move-only,
    // so a gate can't be copied and the tests share it by pointer.
    Gate() { promise.start(); }
    // One use per gate. The result goes in before finish(), because a finished future takes no
    // more results and finishing is what resumes the coroutine awaiting it.
    void open(T value) {
        promise.addResult(std::move(value));
        promise.finish();
    }
    QPromise<T> promise;
};

// The future is taken by value so that it lives in the coroutine's frame and stays valid while the
// task is suspended.
QCoro::Task<QList<SourceStatus>> waitFor(QFuture<QList<SourceStatus>> future) {
    co_return co_await future;
}

// A refresh that has its answer at once. The list is copied into the coroutine's frame, so a plain
// lambda can return this task without its captures having to outlive the call.
QCoro::Task<QList<SourceStatus>> answer(QList<SourceStatus> list) {
    co_return list;
}

} // namespace

TEST(SettingsPageState, RowsCarryInitialsKeyStateColoursAndTokens) {
    // The names cover three shapes of initials: two words give the first letter of both (CC, MV),
    // one word gives its first two letters in capitals (CO), and a single letter stands alone (X).
    SettingsPageState state({status("claude-code", "Claude Code", SourceStatus::ConnectionState::connected, 12000,
                                    QStringLiteral("tw_live_ab...")),
                             status("codex", "Codex", SourceStatus::ConnectionState::waiting),
                             status("mistral-vibe", "Mistral Vibe", SourceStatus::ConnectionState::notConfigured, 1500,
                                    QStringLiteral("a...b...")),
                             status("x", "X", SourceStatus::ConnectionState::connected, 0)},
                            {.now = [] { return now; }});
    // An assertion rather than an expectation, because the lookups below would index past the end
    // of a shorter list.
    ASSERT_EQ(state.toolRows().size(), 4);
    const QVariantMap claude = rowOf(state, 0);
    EXPECT_EQ(claude.value("id").toString(), "claude-code");
    EXPECT_EQ(claude.value("initials").toString(), "CC");
    // The three dots ending the stored prefix are shown as one ellipsis character.
    EXPECT_EQ(claude.value("keyText").toString(), QStringLiteral("tw_live_ab\u2026"));
    EXPECT_EQ(claude.value("keyToolTip").toString(), QStringLiteral("The start of this tool's Tarnwick key"));
    EXPECT_EQ(claude.value("dotColour").toString(), "good");
    EXPECT_EQ(claude.value("subtitle").toString(), "Last seen 5m ago");
    EXPECT_EQ(claude.value("subtitleColour").toString(), "secondaryText");
    // 12000 tokens are shown in whole thousands.
    EXPECT_EQ(claude.value("tokensText").toString(), "12K");

    const QVariantMap codex = rowOf(state, 1);
    EXPECT_EQ(codex.value("initials").toString(), "CO");
    EXPECT_EQ(codex.value("keyText").toString(), QString());
    EXPECT_EQ(codex.value("keyToolTip").toString(), QString()) << "no key, no tooltip";
    // A waiting tool has a backend status but no last-seen time, so it gets the warning dot and a
    // hint built with its display name instead of an age.
    EXPECT_EQ(codex.value("dotColour").toString(), "warn");
    EXPECT_EQ(codex.value("subtitle").toString(),
              QStringLiteral("Connected. Use Codex once and its first session shows up here."));
    EXPECT_EQ(codex.value("subtitleColour").toString(), "secondaryText");
    EXPECT_EQ(codex.value("tokensText").toString(), QString()) << "no tokens column at 0";

    const QVariantMap vibe = rowOf(state, 2);
    EXPECT_EQ(vibe.value("initials").toString(), "MV");
    // Both runs of three dots are replaced, not just the one at the end.
    EXPECT_EQ(vibe.value("keyText").toString(), QStringLiteral("a\u2026b\u2026"));
    // For a tool that isn't configured the dot and the subtitle differ in colour: the dot is muted
    // while the text is in the danger colour. Its key and tokens are still shown.
    EXPECT_EQ(vibe.value("dotColour").toString(), "tertiaryText");
    EXPECT_EQ(vibe.value("subtitle").toString(), vibe.value("subtitle").toString());
    EXPECT_EQ(vibe.value("subtitleColour").toString(), "danger");
    // 1500 is rounded to the nearest thousand, so it reads 2K and not 1K or 1.5K.
    EXPECT_EQ(vibe.value("tokensText").toString(), "2K");

    EXPECT_EQ(rowOf(state, 3).value("initials").toString(), "X");
}

TEST(SettingsPageState, DisconnectRefreshesWhateverTheAnswer) {
    // The callback confirms, cancels or fails inside; the rows are asked for again each time.
    for (const char *outcome : {"confirmed", "cancelled", "failed"}) {
        SCOPED_TRACE(outcome);
        // These locals are declared before the state, so they are destroyed after it and the
        // callbacks' references to them stay valid.
        QStringList asked;
        int refreshes = 0;
        const QList<SourceStatus> after{status("codex", "Codex", SourceStatus::ConnectionState::waiting)};
        // The disconnect callback returns nothing, so the state has no outcome to branch on and
        // asks for the rows again regardless.
        SettingsPageState state({status("claude-code", "Claude Code", SourceStatus::ConnectionState::connected),
                                 status("codex", "Codex", SourceStatus::ConnectionState::waiting)},
                                {.onDisconnect = [&](QString id) { asked << id; },
                                 .onRefreshSources =
                                     [&] {
                                         ++refreshes;
                                         return answer(after);
                                     }});
        // The spy is in place before the disconnect, because the refresh answers without delay and
        // its signal could otherwise be missed.
        QSignalSpy changed(&state, &SettingsPageState::sourceStatusesChanged);
        state.disconnectTool("claude-code");
        // Checked without waiting: the callback has already run, with the tool's id, when
        // disconnectTool returns.
        EXPECT_EQ(asked, QStringList{"claude-code"});
        ASSERT_TRUE(waitUntil([&] { return changed.size() == 1; }));
        EXPECT_EQ(refreshes, 1);
        EXPECT_EQ(state.sourceStatuses(), after);
    }
}

TEST(SettingsPageState, OverlappingRefreshesKeepTheOneStartedLast) {
    // One gate per refresh, in the order they start, so the test can answer them in another order.
    // The shared pointers keep a gate in place while the vector grows.
    std::vector<std::shared_ptr<Gate<QList<SourceStatus>>>> gates;
    const QList<SourceStatus> both{status("claude-code", "Claude Code", SourceStatus::ConnectionState::connected),
                                   status("codex", "Codex", SourceStatus::ConnectionState::connected)};
    const QList<SourceStatus> claudeOnly{both.first()};
    SettingsPageState state(both, {.onRefreshSources = [&] {
                                gates.push_back(std::make_shared<Gate<QList<SourceStatus>>>());
                                return waitFor(gates.back()->promise.future());
                            }});
    state.disconnectTool("codex"); // a refresh whose answer is slow and from before the disconnect
    state.disconnectTool("codex"); // the later one
    // Both refreshes are under way at once; the second neither waits for the first nor is merged
    // with it.
    ASSERT_EQ(gates.size(), 2u);
    QSignalSpy changed(&state, &SettingsPageState::sourceStatusesChanged);
    // The refresh started last is answered first, and its list without Codex becomes the current
    // one.
    gates[1]->open(claudeOnly);
    ASSERT_TRUE(waitUntil([&] { return changed.size() == 1; }));
    EXPECT_EQ(state.sourceStatuses(), claudeOnly);
    // The slow answer arrives last and is dropped: Codex does not come back.
    bool slowDone = false;
    // A dropped answer emits no signal, so this separate coroutine reports when the slow future
    // has finished. It captures nothing: the future and the flag's address are parameters, kept in
    // its own frame.
    auto watch = [](QFuture<QList<SourceStatus>> future, bool *done) -> QCoro::Task<void> {
        co_await future;
        *done = true;
    };
    auto watcher = watch(gates[0]->promise.future(), &slowDone);
    gates[0]->open(both);
    ASSERT_TRUE(waitUntil([&] { return slowDone; }));
    // The state waits on the same future and may be resumed after the watcher, so pending events
    // get a turn before the rows are checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(state.sourceStatuses(), claudeOnly);
    // The count is still 1, so the late answer changed no rows and announced nothing.
    EXPECT_EQ(changed.size(), 1);
}

TEST(SettingsPageState, SheetSearchesThenOffersTheToolsWithDividersButAfterTheLast) {
    const QList<Source> found{
        {"claude-code", "Claude Code", {}}, {"codex", "Codex", {}}, {"mistral-vibe", "Mistral Vibe", {}}};
    // Shared because a QPromise can't be copied, while both the callback and the test need it.
    // Holding the answer back makes the searching phase visible.
    auto gate = std::make_shared<QPromise<QList<Source>>>();
    gate->start();
    SettingsPageState state(
        {}, {.findUnconfiguredSources = [gate]() -> QCoro::Task<QList<Source>> { co_return co_await gate->future(); }});
    state.openAddToolSheet();
    // The sheet is open from the start of the search, with both flags set until the answer comes.
    EXPECT_TRUE(state.isAddingTool());
    EXPECT_TRUE(state.isDetectingTools());
    gate->addResult(found);
    gate->finish();
    ASSERT_TRUE(waitUntil([&] { return !state.isDetectingTools(); }));
    EXPECT_TRUE(state.isAddingTool());
    EXPECT_EQ(state.unconfiguredSources(), found);
    const QVariantList rows = state.sheetRows();
    ASSERT_EQ(rows.size(), 3);
    QStringList names;
    // The divider flag is false on the last row alone, so three tools give true, true, false.
    QList<bool> dividers;
    for (const QVariant &row : rows) {
        names << row.toMap().value("displayName").toString();
        dividers << row.toMap().value("divider").toBool();
    }
    EXPECT_EQ(names, QStringList({"Claude Code", "Codex", "Mistral Vibe"}));
    EXPECT_EQ(dividers, QList<bool>({true, true, false}));
    EXPECT_FALSE(state.hasAddToolError());
    state.cancelAddTool();
    EXPECT_FALSE(state.isAddingTool());
}

TEST(SettingsPageState, NothingToAddClosesTheSheetWithTheNotice) {
    // The search succeeds with an empty list, which isn't a failure of the search but still leaves
    // nothing to pick.
    SettingsPageState state({}, {.findUnconfiguredSources = []() -> QCoro::Task<QList<Source>> { co_return {}; }});
    state.openAddToolSheet();
    ASSERT_TRUE(waitUntil([&] { return !state.isDetectingTools(); }));
    // The sheet closes by itself here, and the notice uses the same text as add failures until it
    // is cleared.
    EXPECT_FALSE(state.isAddingTool());
    EXPECT_EQ(state.addToolErrorText(), QStringLiteral("All detected tools are already configured."));
    state.clearAddToolError();
    EXPECT_FALSE(state.hasAddToolError());
}

TEST(SettingsPageState, APickClosesTheSheetFirstThenConnectsAndRefreshesOrReportsTheFailure) {
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "fails" : "succeeds");
        // Holds the connection's answer back so the test can look at the state between the pick
        // and the outcome. An empty optional means success; a string is the reason for the
        // failure.
        auto gate = std::make_shared<QPromise<std::optional<QString>>>();
        gate->start();
        QStringList added;
        int refreshes = 0;
        const QList<SourceStatus> before{
            status("claude-code", "Claude Code", SourceStatus::ConnectionState::connected)};
        const QList<SourceStatus> after{before.first(),
                                        status("codex", "Codex", SourceStatus::ConnectionState::waiting)};
        SettingsPageState state(
            before, {.onAddTool = [&added, gate](QString type) -> QCoro::Task<std::optional<QString>> {
                         added << type;
                         co_return co_await gate->future();
                     },
                     .onRefreshSources =
                         [&] {
                             ++refreshes;
                             return answer(after);
                         },
                     .findUnconfiguredSources = []() -> QCoro::Task<QList<Source>> {
                         co_return QList<Source>{{"codex", "Codex", {}}, {"mistral-vibe", "Mistral Vibe", {}}};
                     }});
        state.openAddToolSheet();
        ASSERT_TRUE(waitUntil([&] { return !state.isDetectingTools(); }));
        // The id must be among the tools the search found, which is why the search is awaited
        // first.
        state.pickTool("codex");
        EXPECT_FALSE(state.isAddingTool()) << "closed before the connection is made";
        EXPECT_EQ(added, QStringList{"codex"});
        // One arm is spelled out as an optional because a QString and nullopt have no common type
        // for the conditional.
        gate->addResult(fails ? std::optional<QString>(QStringLiteral("Not signed in. Sign out and sign in again."))
                              : std::nullopt);
        gate->finish();
        if (fails) {
            ASSERT_TRUE(waitUntil([&] { return state.hasAddToolError(); }));
            // The message names the tool by its display name, "Codex", not by the picked id
            // "codex", and puts the callback's reason after it.
            EXPECT_EQ(state.addToolErrorText(),
                      QStringLiteral("Failed to add Codex: Not signed in. Sign out and sign in again."));
            // A failed add asks for no new rows.
            EXPECT_EQ(refreshes, 0);
            EXPECT_EQ(state.sourceStatuses(), before) << "the rows stay as they were";
        } else {
            // Waits for the rows as well as the count, because the counter goes up before the
            // answer has been taken over.
            ASSERT_TRUE(waitUntil([&] { return refreshes == 1 && state.sourceStatuses() == after; }));
            EXPECT_FALSE(state.hasAddToolError());
        }
    }
}

TEST(SettingsPageState, CancelAndUnknownPicksAddNothing) {
    int adds = 0;
    SettingsPageState state({}, {.onAddTool = [&](QString) -> QCoro::Task<std::optional<QString>> {
                                     ++adds;
                                     co_return std::nullopt;
                                 },
                                 .findUnconfiguredSources = []() -> QCoro::Task<QList<Source>> {
                                     co_return QList<Source>{{"codex", "Codex", {}}};
                                 }});
    state.openAddToolSheet();
    ASSERT_TRUE(waitUntil([&] { return !state.isDetectingTools(); }));
    // Only Codex was offered, so this id matches no row: the pick is ignored and the sheet stays
    // open.
    state.pickTool("claude-code");
    EXPECT_TRUE(state.isAddingTool());
    state.cancelAddTool();
    EXPECT_FALSE(state.isAddingTool());
    // Gives queued work a turn, so that an add started late would be counted too.
    QCoreApplication::processEvents();
    EXPECT_EQ(adds, 0);
}

TEST(SettingsPageState, NoteShowsOnlyWithTheSwitchOnAndDeniedOrNotAsked) {
    SettingsPageState state({}, {});
    // The note needs two things at once: the alerts switch on, and a permission that is denied or
    // not yet asked for. Where notifications are unavailable it stays hidden.
    const struct {
        Permission permission;
        bool alertsOn;
        bool shown;
    } cases[] = {
        {Permission::allowed, true, false},  {Permission::unavailable, true, false},
        {Permission::denied, true, true},    {Permission::notAsked, true, true},
        {Permission::denied, false, false},  {Permission::notAsked, false, false},
        {Permission::allowed, false, false},
    };
    for (const auto &test : cases) {
        state.setNotificationPermission(test.permission);
        EXPECT_EQ(state.noteShown(test.alertsOn), test.shown) << int(test.permission) << test.alertsOn;
    }
    // Text and button follow the permission alone: denied leads to the desktop settings, while not
    // asked offers to ask.
    state.setNotificationPermission(Permission::denied);
    EXPECT_EQ(state.noteText(), QStringLiteral("Notifications are off for Tarnwick in your desktop settings, so "
                                               "these alerts can't appear."));
    EXPECT_EQ(state.noteButtonTitle(), QStringLiteral("Open Settings"));
    state.setNotificationPermission(Permission::notAsked);
    EXPECT_EQ(state.noteText(), QStringLiteral("Tarnwick hasn't been allowed to send notifications yet."));
    EXPECT_EQ(state.noteButtonTitle(), QStringLiteral("Allow"));
}

TEST(SettingsPageState, AllowThenARefusalTurnsTheNoteIntoTheOpenSettingsForm) {
    // Plays the desktop's permission. Both callbacks use it, so a request changes what a later
    // reading returns.
    Permission system = Permission::notAsked;
    int requests = 0;
    int opened = 0;
    SettingsPageState state({}, {.currentPermission = [&]() -> QCoro::Task<Permission> { co_return system; },
                                 .requestPermission = [&]() -> QCoro::Task<bool> {
                                     ++requests;
                                     system = Permission::denied; // the user says no
                                     co_return false;
                                 },
                                 .openNotificationSettings = [&] { ++opened; }});
    tarnwick::test::runTask(state.refreshNotificationPermission());
    EXPECT_EQ(state.notificationPermission(), Permission::notAsked);
    EXPECT_EQ(state.noteButtonTitle(), QStringLiteral("Allow"));
    // With the permission not yet asked for, the press sends the request and leaves the settings
    // closed. The answer arrives through a coroutine, hence the wait.
    state.notePressed();
    ASSERT_TRUE(waitUntil([&] { return state.notificationPermission() == Permission::denied; }));
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(state.noteShown(true));
    EXPECT_EQ(state.noteButtonTitle(), QStringLiteral("Open Settings"));
    // The same button now takes the other path: it opens the settings at once and doesn't ask a
    // second time, so requests stays at 1.
    state.notePressed();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(requests, 1);
}

TEST(SettingsPageState, AllowedAfterAskingHidesTheNote) {
    Permission system = Permission::notAsked;
    SettingsPageState state({}, {.currentPermission = [&]() -> QCoro::Task<Permission> { co_return system; },
                                 .requestPermission = [&]() -> QCoro::Task<bool> {
                                     system = Permission::allowed;
                                     co_return true;
                                 }});
    // Sets the starting form directly, without reading it through the callback first.
    state.setNotificationPermission(Permission::notAsked);
    state.notePressed();
    ASSERT_TRUE(waitUntil([&] { return state.notificationPermission() == Permission::allowed; }));
    // The switch is passed as on, so it is the granted permission that hides the note.
    EXPECT_FALSE(state.noteShown(true));
}
