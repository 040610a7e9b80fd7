// The push-to-talk key, typing and the paste keystroke against an X server of the test's own. A
// second client plays the user (keys through XTest), the other applications (their key grabs, a
// password prompt's keyboard grab) and the front window that records what its keys type.
#include "dictation/DictationHotkey.h"
#include "dictation/HoldDetector.h"
#include "dictation/KeyEventTypist.h"
#include "dictation/TextStreamer.h"
#include "platform/IdleTime.h"
#include "platform/X11Keyboard.h"
#include "platform/XkbKeymap.h"
#include "service/DebugLog.h"
#include "service/DebugLogFile.h"
#include "usage/ActivityMonitor.h"

#include "RunTask.h"
#include "X11TestServer.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

#include <QCoroTask>

#include <unistd.h>

using tarnwick::DebugLog;
using tarnwick::DebugLogFile;
using tarnwick::DictationHotkey;
using tarnwick::DictationShortcut;
using tarnwick::KeyEventTypist;
using tarnwick::ModifierKey;
using tarnwick::Pasteboard;
using tarnwick::PasteOutcome;
using tarnwick::TextStreamer;
using tarnwick::platform::X11Keyboard;
using tarnwick::test::runTask;
using tarnwick::test::waitUntil;
using tarnwick::test::X11TestClient;
using tarnwick::test::Xvfb;
using namespace std::chrono_literals;

namespace {

// X key codes, which name a physical key and not the letter it gives. They follow the evdev
// numbering, the kernel's code plus eight: Escape is 1 there and 9 here, Space is 57 and 65. A
// server with another numbering would get other keys pressed.
constexpr uint8_t keyEscape = 9;
constexpr uint8_t keyA = 38;
constexpr uint8_t keyControlLeft = 37;
constexpr uint8_t keyShiftLeft = 50;
constexpr uint8_t keyAltLeft = 64;
constexpr uint8_t keySpace = 65;
constexpr uint8_t keyControlRight = 105;

// The combination counts its keys in another scheme than the X key codes above: 49 here is the key
// that is logged as Space and grabbed as key code 65, and option is what X calls Mod1, logged as
// Alt.
const DictationShortcut controlAltSpace = DictationShortcut::combo(
    49, DictationShortcut::Modifiers{DictationShortcut::Modifiers::control | DictationShortcut::Modifiers::option});

// Longer than a hold must last to commit: the key's own clock measures it, so waiting longer only
// makes the hold longer. That clock is the monotonic one, read as each key event comes in (steady_clock here), and
// nothing can drive it: the hold is over once it has moved on past the minimum, which is what this waits for.
void holdPastTheMinimum() {
    const auto from = std::chrono::steady_clock::now();
    // The 50 ms on top keep the hold clear of the limit itself, since the key stamps its press and
    // release at slightly other moments than this function reads the clock.
    const auto longer =
        std::chrono::duration<double>(tarnwick::HoldDetector::minimumHold) + std::chrono::milliseconds(50);
    // A failed ASSERT leaves only this helper, not the test that called it, so the test goes on
    // and its later expectations may fail as well.
    ASSERT_TRUE(waitUntil([&] { return std::chrono::steady_clock::now() - from > longer; }, std::chrono::seconds(10)));
}

// The order of the members matters: the client and the keyboard are two separate connections built
// from the server's display name, so the server must be constructed before them and, as members
// are destroyed in reverse, goes away after them.
class X11Fixture : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test runs against a server
    // or a connection that did not come up.
    void SetUp() override {
        ASSERT_FALSE(server.display().isEmpty()) << "Xvfb did not start";
        ASSERT_TRUE(client.isOk());
        ASSERT_TRUE(keyboard.isConnected());
    }

    // Messages come oldest first, so the tests read the newest one with constLast().
    QStringList lines() const {
        QStringList result;
        for (const DebugLog::Entry &entry : log.entries()) {
            result.append(entry.message);
        }
        return result;
    }

    Xvfb server;
    X11TestClient client{server.display()};
    X11Keyboard keyboard{server.display()};
    // Built with a null log file; the tests read what was logged back through entries().
    DebugLog log{std::unique_ptr<DebugLogFile>()};
};

class HotkeyFixture : public X11Fixture {
protected:
    void SetUp() override {
        // An ASSERT that fails in the base returns to this function and not past it. Setting the
        // callbacks is harmless then, and GoogleTest still skips the test body.
        X11Fixture::SetUp();
        key.onBegin = [this] { ++begins; };
        key.onCommit = [this] { ++commits; };
        key.onDiscard = [this] { ++discards; };
    }

    // The null argument is the activity monitor, which these tests do without; the test about
    // waking up builds a key of its own with one. As a member of the derived class this key is
    // destroyed before the keyboard and the log it points to.
    DictationHotkey key{&keyboard, nullptr, &log};
    int begins = 0;
    int commits = 0;
    int discards = 0;
};

} // namespace

TEST_F(HotkeyFixture, AHeldModifierBeginsCommitsAndEscapeDiscards) {
    key.start();
    // A second start must change nothing: the comparison with the whole list fails if it logs
    // another line.
    key.start();
    EXPECT_EQ(lines(), QStringList{QStringLiteral("Dictation key: listening for Right Control")});

    client.press(keyControlRight);
    ASSERT_TRUE(waitUntil([&] { return begins == 1; }));
    // The release check runs for as long as a hold does: it is on once the hold has begun and off
    // again after the commit.
    EXPECT_TRUE(key.isReleaseCheckRunning());
    holdPastTheMinimum();
    client.release(keyControlRight);
    ASSERT_TRUE(waitUntil([&] { return commits == 1; }));
    EXPECT_FALSE(key.isReleaseCheckRunning());

    client.press(keyControlRight);
    ASSERT_TRUE(waitUntil([&] { return begins == 2; }));
    // Escape ends the hold while Right Control is still down, so the discard is awaited before any
    // key is let go.
    client.press(keyEscape);
    ASSERT_TRUE(waitUntil([&] { return discards == 1; }));
    client.release(keyEscape);
    client.release(keyControlRight);
    client.press(keyControlRight); // the release after Escape gave nothing: this press begins afresh
    ASSERT_TRUE(waitUntil([&] { return begins == 3; }));
    holdPastTheMinimum();
    client.press(keyA); // a letter after the first 0.3 s does not interrupt
    client.release(keyA);
    client.click(1);
    client.release(keyControlRight);
    ASSERT_TRUE(waitUntil([&] { return commits == 2; }));
    // Still the one discard from Escape: neither the letter nor the mouse click in the last hold
    // added another.
    EXPECT_EQ(discards, 1);
}

TEST_F(HotkeyFixture, APressWhileAnotherModifierIsHeldIsIgnoredUntilReleased) {
    key.start();
    // In each round the other modifier goes down first and comes up last, so Right Control is at
    // no time down alone, and none of the three rounds may begin a hold.
    for (const uint8_t other : {keyShiftLeft, keyAltLeft, keyControlLeft}) {
        client.press(other);
        client.press(keyControlRight);
        client.release(keyControlRight);
        client.release(other);
    }
    client.press(keyControlRight);
    ASSERT_TRUE(waitUntil([&] { return begins == 1; })) << "the first press alone is a hold";
    EXPECT_EQ(discards, 0);
    key.stop();
    // Checked without a wait, because stop() calls onDiscard before it returns. The second stop()
    // finds no hold and adds nothing.
    EXPECT_EQ(discards, 1) << "stopping during a hold discards it once";
    key.stop();
    EXPECT_EQ(discards, 1);
    EXPECT_EQ(lines().constLast(), "Dictation key: stopped");
}

TEST_F(HotkeyFixture, ACombinationIsGrabbedAndHeldThroughOtherKeys) {
    key.start();
    // The key is already running, so the new shortcut has to be grabbed at once, in place of the
    // modifier it listened for until now.
    key.setShortcut(controlAltSpace);
    EXPECT_TRUE(key.hasHotKey());
    EXPECT_EQ(lines().constLast(), "Dictation key: shortcut is now Ctrl+Alt+Space");
    // X lets one client at a time grab a given key with given modifiers. That the second client is
    // refused proves that the grab exists on the server and not just in the key's own state.
    EXPECT_FALSE(client.grabKey(keySpace, X11Keyboard::controlMask | X11Keyboard::mod1Mask)) << "ours now";

    // The modifiers go down before Space because the grab is matched against the modifiers held at
    // the moment its key goes down.
    client.press(keyControlLeft);
    client.press(keyAltLeft);
    client.press(keySpace);
    ASSERT_TRUE(waitUntil([&] { return begins == 1; }));
    client.press(keyA);
    client.release(keyA);
    holdPastTheMinimum();
    client.release(keySpace);
    ASSERT_TRUE(waitUntil([&] { return commits == 1; }));

    // Ctrl and Alt have stayed down since the first hold, so Space alone completes the combination
    // again.
    client.press(keySpace);
    ASSERT_TRUE(waitUntil([&] { return begins == 2; }));
    client.press(keyEscape);
    ASSERT_TRUE(waitUntil([&] { return discards == 1; }));
    client.release(keyEscape);
    client.release(keySpace);
    client.press(keySpace);
    ASSERT_TRUE(waitUntil([&] { return begins == 3; }));
    // This hold is let go without waiting for the minimum, so how long it lasted depends on the
    // machine and it may end as a commit or a discard. The sum covers both: one commit, one
    // discard and this one make 3.
    client.release(keySpace);
    client.release(keyAltLeft);
    client.release(keyControlLeft);
    ASSERT_TRUE(waitUntil([&] { return commits + discards == 3; }));
    EXPECT_EQ(commits + discards, 3);
}

TEST_F(HotkeyFixture, TypingDuringACombinationsHoldReachesTheFrontWindow) {
    key.start();
    key.setShortcut(controlAltSpace);
    client.showWindow();
    KeyEventTypist typist(&keyboard);
    TextStreamer streamer(typist, KeyEventTypist::checks(&keyboard), &log);
    client.press(keyControlLeft);
    client.press(keyAltLeft);
    client.press(keySpace);
    ASSERT_TRUE(waitUntil([&] { return begins == 1; }));
    client.release(keyAltLeft); // the user lets go of the modifiers first
    client.release(keyControlLeft);
    streamer.begin();
    // An empty result means that the streamer was not stopped: neither the grab on the held
    // combination nor the Space that is still down counts as secure input or as a moved focus.
    EXPECT_EQ(runTask(streamer.finish(QStringLiteral("spoken"))), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return client.typed() == QStringLiteral("spoken"); })) << client.typed().toStdString();
    holdPastTheMinimum();
    // Ctrl and Alt are long up by now, so it is the release of Space that ends the hold, and it
    // commits.
    client.release(keySpace);
    ASSERT_TRUE(waitUntil([&] { return commits == 1; }));
    EXPECT_EQ(discards, 0);
}

TEST_F(HotkeyFixture, TypingWhileTheShortcutsModifiersAreStillHeldArrivesUnmodified) {
    // Shift takes the place of Alt here, so a modifier that leaks through would show in the text
    // as capitals as well as in the recorded control keys.
    const DictationShortcut controlShiftSpace = DictationShortcut::combo(
        49, DictationShortcut::Modifiers{DictationShortcut::Modifiers::control | DictationShortcut::Modifiers::shift});
    key.start();
    key.setShortcut(controlShiftSpace);
    client.showWindow();
    KeyEventTypist typist(&keyboard);
    TextStreamer streamer(typist, KeyEventTypist::checks(&keyboard), &log);
    client.press(keyControlLeft);
    client.press(keyShiftLeft);
    client.press(keySpace);
    ASSERT_TRUE(waitUntil([&] { return begins == 1; }));
    // The user keeps holding Ctrl and Shift: the words and the correction's BackSpace still arrive plain.
    streamer.begin();
    streamer.update(QStringLiteral("spoken"));
    // Going from "spoken" to "spoke" takes one BackSpace, which would reach the window as
    // Ctrl+Shift+BackSpace if the modifiers were still in force.
    EXPECT_EQ(runTask(streamer.finish(QStringLiteral("spoke"))), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return client.typed() == QStringLiteral("spoke"); })) << client.typed().toStdString();
    EXPECT_TRUE(client.controlKeys().isEmpty()) << client.controlKeys().join(' ').toStdString();
    // The server now sees both modifiers as up although the client that plays the user has not
    // released them: the typist sent releases for them before it typed.
    EXPECT_EQ(KeyEventTypist::heldModifierKeycodes(*keyboard.queryKeymap()), QList<quint32>{})
        << "lifted once, never pressed again";
    // The keyboard remembers which keys it lifted. Without that, a modifier the user still holds
    // would look the same as one that was let go.
    EXPECT_EQ(keyboard.liftedKeys(), (QSet<quint32>{keyControlLeft, keyShiftLeft}));
    EXPECT_EQ(discards, 0) << "our own releases end no hold";
    // The check is called directly, at the moment when the server's key state alone would suggest
    // that the combination was released.
    key.checkRelease();
    EXPECT_EQ(commits + discards, 0) << "a lifted key the user holds is no missed release";
    holdPastTheMinimum();
    client.release(keySpace);
    client.release(keyShiftLeft);
    client.release(keyControlLeft);
    ASSERT_TRUE(waitUntil([&] { return commits == 1; }));
    EXPECT_EQ(discards, 0);
}

TEST_F(HotkeyFixture, ACombinationAnotherClientGrabbedFirstIsRefused) {
    // The second client takes the combination first, so the key's own grab must fail with
    // BadAccess.
    ASSERT_TRUE(client.grabKey(keySpace, X11Keyboard::controlMask | X11Keyboard::mod1Mask));
    // The first round runs with the key stopped, the second with it started. Both must be refused,
    // so a stopped key has to try the grab too and not just store the shortcut.
    for (const bool running : {false, true}) {
        if (running) {
            key.start();
        }
        try {
            key.setShortcut(controlAltSpace);
            ADD_FAILURE() << "accepted";
        } catch (const DictationHotkey::ShortcutError &error) {
            EXPECT_EQ(error.userText(), "Another app already uses that shortcut.");
        }
        EXPECT_EQ(key.shortcut(), DictationShortcut::defaultShortcut()) << "the old shortcut stays";
        EXPECT_EQ(lines().constLast(), "Dictation key: couldn't register Ctrl+Alt+Space (BadAccess)");
    }
    // The second round left the key running with its old shortcut, Right Control, and the failed
    // change must not have stopped it from listening.
    client.press(keyControlRight);
    ASSERT_TRUE(waitUntil([&] { return begins == 1; })) << "and still works";
}

TEST_F(HotkeyFixture, ChangingTheShortcutWhileStoppedOnlyTestsIt) {
    key.setShortcut(controlAltSpace);
    EXPECT_EQ(key.shortcut(), controlAltSpace);
    EXPECT_FALSE(key.hasHotKey());
    // The key and the second client use separate connections, and X keeps no order between two of
    // them. The sync makes the server handle the release of the trial grab before the other client
    // tries for the same keys.
    keyboard.sync();
    EXPECT_TRUE(client.grabKey(keySpace, X11Keyboard::controlMask | X11Keyboard::mod1Mask)) << "nothing stays grabbed";

    const qsizetype before = log.entries().size();
    key.setShortcut(controlAltSpace);
    EXPECT_EQ(log.entries().size(), before) << "the same shortcut changes nothing and logs nothing";

    try {
        key.setShortcut(DictationShortcut::modifier(ModifierKey::fn));
        ADD_FAILURE() << "Fn accepted";
    } catch (const DictationHotkey::ShortcutError &error) {
        // Another text than for a grab that was refused: this shortcut is turned down for what it
        // is, not because another client holds it.
        EXPECT_EQ(error.userText(), "That shortcut can't be used.") << "Fn never reaches X11";
    }
    EXPECT_EQ(key.shortcut(), controlAltSpace);
}

TEST_F(HotkeyFixture, TheAppsOwnKeysNeverReachTheKey) {
    key.start();
    // The app posting the shortcut's own key is not the user holding it.
    ASSERT_TRUE(keyboard.postKey(keyControlRight, true));
    ASSERT_TRUE(keyboard.postKey(keyControlRight, false));
    // Makes sure the server has handled the posted press and release before the second client
    // presses the same key over its own connection.
    keyboard.sync();
    client.press(keyControlRight);
    ASSERT_TRUE(waitUntil([&] { return begins == 1; }));
    // Had the posted press counted as the user's, there would be two begins by now.
    EXPECT_EQ(begins, 1);

    // Typing and pasting during the hold interrupt nothing.
    KeyEventTypist typist(&keyboard);
    EXPECT_TRUE(runTask(typist.type(QStringLiteral("typed"))));
    EXPECT_TRUE(runTask(typist.deleteCharacters(2)));
    // The paste keystroke holds a Control key of its own for a moment, which must not pass for the
    // user's key or for a modifier that breaks the hold.
    EXPECT_TRUE(runTask(typist.postPasteKeystroke()));
    holdPastTheMinimum();
    client.release(keyControlRight);
    ASSERT_TRUE(waitUntil([&] { return commits == 1; }));
    EXPECT_EQ(discards, 0);
}

TEST_F(HotkeyFixture, AMissedReleaseIsCaughtByTheCheck) {
    key.start();
    client.press(keyControlRight);
    ASSERT_TRUE(waitUntil([&] { return begins == 1; }));
    // Turns the running check off, so that the hold can end only through the direct call below and
    // not through a check that happens to come first.
    key.cancelReleaseCheck();
    EXPECT_FALSE(key.isReleaseCheckRunning()) << "the hold goes on without the check";
    // The release is lost: the key stops hearing raw events before it comes.
    QObject::disconnect(&keyboard, &X11Keyboard::rawKey, &key, nullptr);
    client.release(keyControlRight);
    // The key heard nothing of the release, so it has to find out from the keyboard's state that
    // Right Control is up.
    key.checkRelease();
    // The hold was not kept past the minimum on purpose, so it may end as a commit or a discard;
    // what counts is that it ends once.
    EXPECT_EQ(commits + discards, 1);
    EXPECT_TRUE(lines().contains(QStringLiteral("Dictation key: release was missed, treating it as released")));
}

TEST_F(HotkeyFixture, WakingUpRearmsTheKeyAndDiscardsAHold) {
    tarnwick::platform::IdleTime idle;
    tarnwick::ActivityMonitor activity(tarnwick::ActivityMonitor::defaultIdleThreshold, idle);
    // A key of its own, since the fixture's has no activity monitor. The fixture's key is not
    // started here, so the log and the counts come from this one.
    DictationHotkey woken(&keyboard, &activity, &log);
    int wokenBegins = 0;
    int wokenDiscards = 0;
    woken.onBegin = [&] { ++wokenBegins; };
    woken.onDiscard = [&] { ++wokenDiscards; };
    woken.start();
    client.press(keyControlRight);
    ASSERT_TRUE(waitUntil([&] { return wokenBegins == 1; }));
    // True announces the sleep and false the waking up. The two together may give one discard,
    // which the last expectation of the test checks.
    activity.prepareForSleep(true);
    activity.prepareForSleep(false);
    ASSERT_TRUE(waitUntil([&] { return wokenDiscards == 1; }));
    EXPECT_EQ(lines().constLast(), "Dictation key: re-armed after wake");
    // This release belongs to the hold that was discarded on waking up. The press after it must
    // begin a new hold.
    client.release(keyControlRight);
    client.press(keyControlRight);
    ASSERT_TRUE(waitUntil([&] { return wokenBegins == 2; })) << "still listening";
    EXPECT_EQ(wokenDiscards, 1) << "going to sleep changes nothing";
}

// Typing and pasting

namespace {

constexpr uint8_t keyCapsLock = 66;

// Only the tests move the clock in seconds, either directly or through the typist's wait, so half
// a minute passes at once and a clock still at 0 proves that nothing waited.
class TypingFixture : public X11Fixture {
protected:
    // The quiet spell passes on a clock of the test's own, and only once the window has read every key sent to it
    // (when it reads at all): a key code is never bound anew before the window read what it gave.
    void passQuietSpell() {
        // Comes before the keys are given back because a window looks a key code up in the mapping
        // of the moment it reads the event. Once the code is unbound, a late reader would get
        // nothing for it.
        client.sync();
        // As long as the typist's quiet time of 30 s, so a key used just before this call is due
        // as well.
        seconds += 30;
        typist.giveBackQuietKeys();
    }

    // Five characters more than both levels of every spare key code hold, none of them on the layout.
    QString moreThanTheSpareKeysHold() const {
        QString text;
        // With 10 spare key codes, for example, this gives 2 * 10 + 5 = 25 characters: 20 fill
        // both levels of every code and the last 5 need a code bound anew.
        for (int index = 0; index < 2 * keyboard.spareKeycodeCount() + 5; ++index) {
            text += QChar(0x4e00 + index);
        }
        return text;
    }

    // Declared before the typist, whose clock and wait both use it.
    double seconds = 0;
    KeyEventTypist typist{&keyboard,
                          KeyEventTypist::Timing{30s, [this] { return seconds; },
                                                 [this](std::chrono::milliseconds wait) -> QCoro::Task<void> {
                                                     // Lets the window read what was sent before the
                                                     // clock moves on, then returns without real waiting:
                                                     // a wait of 500 ms just adds 0.5 to seconds.
                                                     client.sync();
                                                     seconds += double(wait.count()) / 1000;
                                                     co_return;
                                                 }}};
    TextStreamer streamer{typist, KeyEventTypist::checks(&keyboard), &log};
};

} // namespace

TEST_F(TypingFixture, TypesTheExactTextIntoTheFrontWindowAndGivesTheKeysBack) {
    // Taken before anything is typed, to compare with at the end: any key code left bound would
    // show as a difference.
    const std::vector<xcb_keysym_t> mapping = client.keyboardMapping();
    client.showWindow();
    streamer.begin();
    streamer.update(QStringLiteral("hello wurld"));
    ASSERT_TRUE(waitUntil([&] { return client.typed() == QStringLiteral("hello wurld"); }))
        << client.typed().toStdString();
    // The two drafts share "hello w", so the wrong letters in the window have to be deleted before
    // the right ones go in; typed() takes the BackSpaces into account.
    streamer.update(QStringLiteral("hello world"));
    // Shares no beginning with the draft, so all of that must go. The text mixes characters of one
    // and two UTF-16 units, a combining accent and an emoji with a skin tone, which is why the
    // expected count comes from characterCount() and not from size().
    const QString text = QStringLiteral(
        "Grüße, café — ελληνικά, 日本語, עברית 👍🏽 e\u0301 and 𝄞 with a text that "
        "runs on.");
    EXPECT_EQ(runTask(streamer.finish(text), 30s), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return client.typed() == text; })) << client.typed().toStdString();
    EXPECT_EQ(lines().constLast(),
              QStringLiteral("Dictation typing: typed %1 characters").arg(TextStreamer::characterCount(text)));
    // Lent keys stay bound until they have been quiet, so the mapping can match the first one only
    // after this.
    passQuietSpell();
    EXPECT_EQ(client.keyboardMapping(), mapping) << "every lent key code was given back";
    EXPECT_TRUE(typist.lentKeycodes().isEmpty());

    // This undo comes after a finished dictation and must leave its text alone: the window is
    // expected to hold the whole of it at the end of the test.
    runTask(streamer.undo());
    streamer.begin();
    streamer.update(QStringLiteral("0123456789"));
    ASSERT_TRUE(waitUntil([&] { return client.typed().endsWith(QStringLiteral("0123456789")); }));
    // Here the dictation is still open, so the undo takes back the ten digits and nothing before
    // them.
    runTask(streamer.undo());
    ASSERT_TRUE(waitUntil([&] { return client.typed() == text; })) << client.typed().toStdString();
    EXPECT_EQ(lines().constLast(), "Dictation typing: undid 10 characters");
}

TEST_F(TypingFixture, StopsWhenTheFocusMovesOrAPromptHoldsTheKeyboard) {
    client.showWindow();
    streamer.begin();
    ASSERT_TRUE(client.grabKeyboard());
    EXPECT_TRUE(KeyEventTypist::checks(&keyboard).secureInput());
    // The result pairs the text that was typed before the stop, here none, with the reason for it.
    EXPECT_EQ(runTask(streamer.finish(QStringLiteral("secret"))),
              (TextStreamer::Stopped{QString(), TextStreamer::StopReason::secureInput}));
    client.ungrabKeyboard();
    EXPECT_FALSE(KeyEventTypist::checks(&keyboard).secureInput());

    streamer.begin();
    // The second window comes up after begin(), so the streamer started with the first one in
    // front and has to notice the change before it types.
    client.showWindow(4242);
    EXPECT_EQ(runTask(streamer.finish(QStringLiteral("elsewhere"))),
              (TextStreamer::Stopped{QString(), TextStreamer::StopReason::focusMoved}));
    EXPECT_TRUE(client.typed().isEmpty());
}

TEST_F(TypingFixture, APasteArrivesAsControlV) {
    client.showWindow();
    Pasteboard pasteboard(QGuiApplication::clipboard());
    auto keys = std::make_shared<KeyEventTypist>(&keyboard);
    const PasteOutcome outcome = runTask(
        TextStreamer::paste(QStringLiteral("pasted"), &pasteboard, KeyEventTypist::pasteSystem(&keyboard, keys), &log));
    // The window records keys and asks for no text, and this process's clipboard is not the server's: sent.
    EXPECT_EQ(outcome, PasteOutcome::sent());
    ASSERT_TRUE(waitUntil([&] { return !client.controlKeys().isEmpty(); }));
    EXPECT_EQ(client.controlKeys(), QStringList{QStringLiteral("Ctrl+v")});
    // The set holds the key codes that are down on the server. An empty one means that the paste
    // let go of both Control and V.
    EXPECT_EQ(keyboard.queryKeymap(), QSet<quint32>{}) << "nothing left held";
}

TEST_F(TypingFixture, TheLayoutsOwnCharactersGoInThroughTheirOwnKeysWithoutAnyRemap) {
    const std::vector<xcb_keysym_t> mapping = client.keyboardMapping();
    client.showWindow();
    QString expected;
    // With Caps Lock on, a small letter needs Shift and a capital does not, so the same words take
    // the opposite Shift in the second round: "D" goes in without it, "o" with it.
    for (const bool capsLock : {false, true}) {
        SCOPED_TRACE(capsLock ? "Caps Lock on" : "Caps Lock off");
        if (capsLock) {
            client.press(keyCapsLock);
            client.release(keyCapsLock);
        }
        // The window reads nothing while the words go out, as a busy one: what it reads later is still right.
        client.setReading(false);
        const QString words = QStringLiteral("Don't stop Me now ");
        EXPECT_TRUE(runTask(typist.type(words)));
        // The window keeps what the first round typed, so the expected text grows to two copies of
        // the words.
        expected += words;
        EXPECT_EQ(client.keyboardMapping(), mapping) << "no key was bound";
        EXPECT_TRUE(typist.lentKeycodes().isEmpty());
        client.setReading(true);
        ASSERT_TRUE(waitUntil([&] { return client.typed() == expected; })) << client.typed().toStdString();
    }
    // Pressing Caps Lock once more turns the lock off again, and the key is up before the set of
    // held keys is read.
    client.press(keyCapsLock);
    client.release(keyCapsLock);
    EXPECT_EQ(keyboard.queryKeymap(), QSet<quint32>{}) << "no Shift left held";
}

TEST_F(TypingFixture, ACharacterTheLayoutLacksKeepsItsLentKeyUntilAQuietSpell) {
    const std::vector<xcb_keysym_t> mapping = client.keyboardMapping();
    client.showWindow();
    // A stopped window: it reads every event only after the whole dictation went out.
    client.setReading(false);
    EXPECT_TRUE(runTask(typist.type(QStringLiteral("café "))));
    // Three of the four letters and the space have keys on the layout, so just é needs a lent one.
    const QHash<quint32, quint32> first = typist.lentKeycodes();
    ASSERT_EQ(first.size(), 1) << "only the character the layout lacks";
    const quint32 eAcute = first.constBegin().key();
    // X writes a Unicode character as a keysym by adding 0x1000000 to its code point: é is U+00E9,
    // hence 0x10000e9.
    EXPECT_EQ(first.value(eAcute), 0x10000e9U);
    EXPECT_FALSE(client.repeats(static_cast<uint8_t>(eAcute))) << "a lent key never repeats";
    EXPECT_TRUE(runTask(typist.type(QStringLiteral("naïve crème café"))));
    const QHash<quint32, quint32> second = typist.lentKeycodes();
    // The second text adds ï and è, and é uses the key it already has: 1 + 2 = 3.
    EXPECT_EQ(second.size(), 3);
    EXPECT_EQ(second.value(eAcute), 0x10000e9U) << "kept for the whole dictation";
    EXPECT_EQ(keyboard.neutralKeycode().has_value(), true);
    EXPECT_FALSE(second.contains(*keyboard.neutralKeycode())) << "the neutral key is never lent";
    client.setReading(true);
    ASSERT_TRUE(waitUntil([&] { return client.typed() == QStringLiteral("café naïve crème café"); }))
        << client.typed().toStdString();
    // The clock stands one second short of the 30 s since the last key was typed, so giving back
    // must still be refused.
    seconds += 29;
    typist.giveBackQuietKeys();
    EXPECT_EQ(typist.lentKeycodes().size(), 3) << "not before the quiet spell";
    passQuietSpell();
    EXPECT_TRUE(typist.lentKeycodes().isEmpty()) << "given back after the quiet spell";
    EXPECT_EQ(client.keyboardMapping(), mapping);
    EXPECT_TRUE(client.repeats(static_cast<uint8_t>(eAcute))) << "and repeating again";
}

TEST_F(TypingFixture, WhenTheSpareKeysRunOutTheQuietestIsBoundAnew) {
    const std::vector<xcb_keysym_t> mapping = client.keyboardMapping();
    client.showWindow();
    const int spare = keyboard.spareKeycodeCount();
    ASSERT_GT(spare, 0);
    // Each spare key code holds two keysyms (the second with Shift) before any is bound anew.
    const QString text = moreThanTheSpareKeysHold();
    streamer.begin();
    // More characters than the spare codes can hold at once, so the typist has to wait for codes
    // to fall quiet and bind them anew, and still lose or swap nothing.
    EXPECT_EQ(runTask(streamer.finish(text), 60s), std::nullopt) << lines().join('\n').toStdString();
    ASSERT_TRUE(waitUntil([&] { return client.typed() == text; })) << client.typed().toStdString();
    EXPECT_LE(typist.lentKeycodes().size(), spare);
    EXPECT_LE(typist.lentKeysymCount(), 2 * spare);
    // Nothing but the typist's wait has moved the clock up to here, so any value above 0 shows
    // that it did wait before it bound a code anew.
    EXPECT_GT(seconds, 0) << "key codes were bound anew, each once it was quiet";
    passQuietSpell();
    EXPECT_EQ(client.keyboardMapping(), mapping);
}

TEST_F(TypingFixture, AKeyCodeThatMustBeBoundAnewWaitsAndThenTypesNothingWhenTheFocusMoved) {
    client.showWindow();
    ASSERT_GT(keyboard.spareKeycodeCount(), 0);
    // Enough characters no group has that a key code must be bound anew in the middle of a piece.
    const QString text = moreThanTheSpareKeysHold();
    // The user goes to another window while the typist waits for a key code to be quiet.
    int waits = 0;
    // A typist of its own, because its wait also moves the focus. The lambda counts its calls and
    // is the one place where the second window appears, so the change falls between two keys of
    // the same text.
    KeyEventTypist moving{&keyboard, KeyEventTypist::Timing{30s, [this] { return seconds; },
                                                            [&](std::chrono::milliseconds wait) -> QCoro::Task<void> {
                                                                ++waits;
                                                                // The first window reads its keys before the second
                                                                // takes the focus, so what was typed up to the wait
                                                                // is complete.
                                                                client.sync();
                                                                seconds += double(wait.count()) / 1000;
                                                                client.showWindow(4242);
                                                                co_return;
                                                            }}};
    TextStreamer moved{moving, KeyEventTypist::checks(&keyboard), &log};
    moved.begin();
    const std::optional<TextStreamer::Stopped> stopped = runTask(moved.finish(text), 60s);
    ASSERT_TRUE(stopped.has_value());
    EXPECT_EQ(stopped->second, TextStreamer::StopReason::focusMoved);
    // One wait and no more: the focus is looked at again after it, and the typist gives up there
    // instead of waiting for the next key code.
    EXPECT_EQ(waits, 1);
    EXPECT_LT(stopped->first.size(), text.size());
    client.sync();
    // What the streamer reports as typed must be exactly what arrived, since a caller can rely on
    // it to know which part of the text is missing.
    EXPECT_EQ(client.typed(), stopped->first) << "nothing after the wait reached either window";
}

TEST_F(TypingFixture, LentKeysOutliveTheTypistUntilTheReceiverCouldHaveReadThem) {
    const std::vector<xcb_keysym_t> mapping = client.keyboardMapping();
    client.showWindow();
    client.setReading(false);
    {
        // The typist lives only in this block and is destroyed while the window has not read a
        // single key. The fake clock stands still, so the quiet time cannot have passed.
        KeyEventTypist leaving{&keyboard, KeyEventTypist::Timing{30s, [this] { return seconds; }, {}}};
        EXPECT_TRUE(runTask(leaving.type(QStringLiteral("café"))));
    }
    client.sync();
    // Giving the key back on destruction would make the window look up é in a mapping that no
    // longer has it, and the word would arrive as "caf".
    EXPECT_NE(client.keyboardMapping(), mapping) << "é is still bound for the window that has not read it";
    client.setReading(true);
    ASSERT_TRUE(waitUntil([&] { return client.typed() == QStringLiteral("café"); })) << client.typed().toStdString();
}

// Layouts whose group in use has no Latin letters: the letters go in through a group of the keymap that has them, or
// on lent keys when none has, and never through a wait.
struct LayoutCase {
    const char *layout;
    uint8_t group; // the group the user has switched to
};

class Layouts : public TypingFixture, public ::testing::WithParamInterface<LayoutCase> {};

// More distinct letters than the server has spare key codes, both cases.
const QString pangram = QStringLiteral("The quick brown fox jumps over the lazy dog Vexed Jim");

TEST_P(Layouts, LatinLettersGoInExactlyAndTheUsersGroupStays) {
    QProcess setter;
    // The display is named explicitly, so that the layout changes on the test's server and not on
    // the one the tests may have been started from.
    setter.start(QStringLiteral("setxkbmap"), {QStringLiteral("-display"), QString::fromLatin1(server.display()),
                                               QString::fromLatin1(GetParam().layout)});
    ASSERT_TRUE(setter.waitForFinished(20000) && setter.exitCode() == 0) << "setxkbmap";
    // Has to follow setxkbmap, because the group is chosen among those of the keymap just loaded.
    client.lockGroup(GetParam().group);
    // The keyboard hears of the new keymap and group through its own connection and therefore
    // later. Typing before it has would use strokes of the old layout.
    ASSERT_TRUE(waitUntil([&] {
        return keyboard.keymap() != nullptr && keyboard.keymap()->group() == GetParam().group &&
               !keyboard.keymap()->stroke(U'q');
    })) << "the group in use has no q";
    // Taken after the layout change, which alters the mapping itself. An earlier copy would differ
    // even with all lent keys given back.
    const std::vector<xcb_keysym_t> mapping = client.keyboardMapping();
    client.showWindow();
    // A window that reads late: every key must still be read as it was meant.
    client.setReading(false);
    streamer.begin();
    streamer.update(QStringLiteral("The quick"));
    EXPECT_EQ(runTask(streamer.finish(pangram), 60s), std::nullopt) << lines().join('\n').toStdString();
    client.setReading(true);
    ASSERT_TRUE(waitUntil([&] { return client.typed() == pangram; })) << client.typed().toStdString();
    // The clock moves only in the typist's wait or in passQuietSpell(), which has not run yet, so
    // 0 means that no wait took place.
    EXPECT_EQ(seconds, 0) << "no wait for a key code to be bound anew";
    EXPECT_EQ(client.lockedGroup(), GetParam().group) << "the user's group is theirs again";
    // With "us,ru" the letters come from the Latin group, so nothing needs lending. A keymap with
    // a single group has no such way out, and its mapping is compared only after the quiet spell.
    if (keyboard.keymap()->groupCount() > 1) {
        EXPECT_EQ(client.keyboardMapping(), mapping) << "a group has every letter: nothing lent";
    }
    passQuietSpell();
    EXPECT_EQ(client.keyboardMapping(), mapping);
}

// The group counts from 0: "us,ru" with 1 is a user who has switched to the Russian half, while
// the other two layouts have just their one group.
INSTANTIATE_TEST_SUITE_P(NonLatin, Layouts,
                         ::testing::Values(LayoutCase{"us,ru", 1}, LayoutCase{"ru", 0}, LayoutCase{"gr", 0}),
                         [](const ::testing::TestParamInfo<LayoutCase> &info) {
                             QString name = QString::fromLatin1(info.param.layout);
                             // GoogleTest allows no comma in a test name, so "us,ru" with group 1
                             // becomes "usruGroup2".
                             name.remove(QLatin1Char(','));
                             return name.toStdString() + "Group" + std::to_string(info.param.group + 1);
                         });
