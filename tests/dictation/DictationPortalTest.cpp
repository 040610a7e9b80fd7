// Dictation's key and typing in a Wayland session, against Debian's real xdg-desktop-portal frontend with a stand-in
// desktop backend behind it (PortalStandIn): the shortcut bound with the user's trigger, the desktop's signals as the
// hold, every character typed as its keysym through one approved session, and dictation off, with the reason, where
// the desktop's portal lacks either half.
#include "dictation/DictationShortcut.h"
#include "dictation/PortalDictation.h"
#include "platform/PortalGlobalShortcuts.h"
#include "platform/PortalRemoteDesktop.h"

#include "PortalStandIn.h"
#include "RunTask.h"
#include "SpeechFakes.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include <xkbcommon/xkbcommon.h>

using namespace tarnwick;
using namespace tarnwick::test;
using namespace std::chrono_literals;

namespace {

// What the keysyms pressed type, as xkbcommon reads them (BackSpace takes the last character back).
QString typedText(const QList<std::pair<quint32, bool>> &keysyms) {
    // Whole code points are gathered rather than UTF-16 units, so one BackSpace takes back one
    // character even where UTF-16 would need a surrogate pair for it.
    QList<char32_t> text;
    for (const auto &[keysym, pressed] : keysyms) {
        // The release carries the same keysym as its press. Counting both would double the text:
        // "hi" comes as four events and must give two characters.
        if (!pressed) {
            continue;
        }
        if (keysym == XKB_KEY_BackSpace) {
            // removeLast needs a list with something in it, so a BackSpace before any text is
            // dropped.
            if (!text.isEmpty()) {
                text.removeLast();
            }
            continue;
        }
        text.append(xkb_keysym_to_utf32(keysym));
    }
    return QString::fromUcs4(text.constData(), text.size());
}

// The loop runs on past a match, so the latest request of that method wins. With no match the
// object is empty, and looking up a key in it gives an undefined value that reads as "", 0 or an
// empty array, so a caller's comparison fails without a crash.
QJsonObject lastRequest(PortalStandIn &portal, const QString &method) {
    QJsonObject found;
    for (const QJsonValue &request : portal.requests()) {
        if (request.toObject().value(QStringLiteral("method")).toString() == method) {
            found = request.toObject();
        }
    }
    return found;
}

// Flags joined with | arrive as an int, and the cast brings them down to the eight bits that
// Modifiers is built from.
DictationShortcut::Modifiers modifiers(int members) {
    return DictationShortcut::Modifiers{quint8(members)};
}

// Stands in for the speech check and finishes without waiting, so the availability that comes out
// depends on the portal alone.
QCoro::Task<DictationAvailability> speechAvailable() {
    co_return DictationAvailability::available;
}

// The key over the portal's shortcuts, noting its callbacks; the hold's clock is `now`.
struct KeyRig {
    // The clock and the callbacks capture this, so a rig has to stay where it was built: a copy's
    // key would go on reading and writing the first rig's members.
    explicit KeyRig(const QDBusConnection &bus)
        : shortcuts(bus)
        , key(shortcuts, hold, [this] { return now; }) {
        key.setCallbacks([this] { events << "begin"; }, [this] { events << "commit"; },
                         [this] { events << "discard"; });
    }

    platform::PortalGlobalShortcuts shortcuts;
    PortalHold hold;
    // In seconds, and moved by hand. Only differences count, so the starting value is arbitrary.
    double now = 100;
    QStringList events;
    // Declared last because members are built in this order and destroyed in reverse: the key is
    // handed the shortcuts and the hold, and its callbacks write to events, so all of them must
    // outlive it.
    PortalDictationKey key;
};

// The portal stays null until a test calls startPortal, which therefore comes first, with the
// options that test needs. As a fixture member it outlives the test body's locals, so the objects
// using its bus go before it.
struct PortalFixture : ::testing::Test {
    std::unique_ptr<PortalStandIn> portal;

    void startPortal() { startPortal(PortalStandIn::Options{}); }
    void startPortal(PortalStandIn::Options options) {
        portal = std::make_unique<PortalStandIn>(options);
        ASSERT_TRUE(portal->isReady()) << portal->logs().toStdString();
    }
};

} // namespace

TEST(PortalTrigger, IsTheShortcutInTheShortcutsSpecificationsForm) {
    // A modifier alone becomes a key name that keeps its side, such as Alt_L. In a combination the
    // modifiers lose their side and come first, option as ALT and command as LOGO, then the key:
    // code 40 gives k and code 96 gives F5.
    const struct {
        DictationShortcut shortcut;
        QString trigger;
    } cases[] = {
        {DictationShortcut::defaultShortcut(), "Control_R"},
        {DictationShortcut::modifier(ModifierKey::leftOption), "Alt_L"},
        {DictationShortcut::modifier(ModifierKey::rightCommand), "Super_R"},
        {DictationShortcut::modifier(ModifierKey::leftShift), "Shift_L"},
        {DictationShortcut::modifier(ModifierKey::fn), ""}, // never reaches the desktop
        {DictationShortcut::combo(
             40, modifiers(DictationShortcut::Modifiers::control | DictationShortcut::Modifiers::option)),
         "CTRL+ALT+k"},
        {DictationShortcut::combo(
             96, modifiers(DictationShortcut::Modifiers::shift | DictationShortcut::Modifiers::command)),
         "SHIFT+LOGO+F5"},
    };
    for (const auto &item : cases) {
        EXPECT_EQ(PortalDictationKey::preferredTrigger(item.shortcut), item.trigger) << item.trigger.toStdString();
    }
}

TEST_F(PortalFixture, TheKeyBindsTheShortcutAndTakesTheDesktopsSignalsAsTheHold) {
    startPortal();
    KeyRig rig(portal->bus());
    // These names refer to the rig's own members, matched by position. Reordering or adding a
    // member in KeyRig means changing this line and its twin in the next test.
    auto &[shortcuts, hold, now, events, key] = rig;
    key.start();
    ASSERT_TRUE(spinUntil([&] { return portal->methods().contains("GlobalShortcuts.BindShortcuts"); }))
        << portal->logs().toStdString();
    // A shortcut is sent as a pair: element 0 is the id that press and release use below, element
    // 1 the map of its properties.
    const QJsonArray bound = lastRequest(*portal, "GlobalShortcuts.BindShortcuts").value("shortcuts").toArray();
    ASSERT_EQ(bound.size(), 1);
    EXPECT_EQ(bound.at(0).toArray().at(0).toString(), "dictation");
    const QJsonObject properties = bound.at(0).toArray().at(1).toObject();
    EXPECT_EQ(properties.value("preferred_trigger").toString(), "Control_R");
    EXPECT_EQ(properties.value("description").toString(), "Hold to dictate");

    // A hold of half a second, then a tap too short to be one.
    ASSERT_TRUE(spinUntil([&] { return shortcuts.isOpen(); }));
    ASSERT_TRUE(portal->press("dictation"));
    ASSERT_TRUE(spinUntil([&] { return events.size() == 1; }));
    EXPECT_TRUE(hold.isHeld());
    // The clock moves only once "begin" has been seen, so that the press is timed before the step.
    // The first hold runs from 100 to 100.5 and commits, the second from 100.5 to 100.6 and is
    // discarded.
    now += 0.5;
    ASSERT_TRUE(portal->release("dictation"));
    ASSERT_TRUE(spinUntil([&] { return events.size() == 2; }));
    EXPECT_FALSE(hold.isHeld());
    ASSERT_TRUE(portal->press("dictation"));
    ASSERT_TRUE(spinUntil([&] { return events.size() == 3; }));
    now += 0.1;
    ASSERT_TRUE(portal->release("dictation"));
    ASSERT_TRUE(spinUntil([&] { return events.size() == 4; }));
    EXPECT_EQ(events, QStringList({"begin", "commit", "begin", "discard"}));

    // A new shortcut goes to a session of its own, and the old one is closed.
    const int sessionsBefore = portal->methods().count("GlobalShortcuts.CreateSession");
    key.setShortcut(DictationShortcut::combo(
        40, modifiers(DictationShortcut::Modifiers::control | DictationShortcut::Modifiers::option)));
    // The log covers the whole test, so two bindings are the one from start and the one for the
    // new shortcut.
    ASSERT_TRUE(spinUntil([&] {
        return portal->methods().count("GlobalShortcuts.CreateSession") == sessionsBefore + 1 &&
               portal->methods().count("GlobalShortcuts.BindShortcuts") == 2;
    }));
    EXPECT_TRUE(portal->methods().contains("Session.Close")) << "the first session was closed";
    const QJsonArray rebound = lastRequest(*portal, "GlobalShortcuts.BindShortcuts").value("shortcuts").toArray();
    EXPECT_EQ(rebound.at(0).toArray().at(1).toObject().value("preferred_trigger").toString(), "CTRL+ALT+k");
    ASSERT_TRUE(spinUntil([&] { return shortcuts.isOpen(); }));
    ASSERT_TRUE(portal->press("dictation"));
    ASSERT_TRUE(spinUntil([&] { return events.size() == 5; }));
    EXPECT_EQ(events.constLast(), "begin");

    // Stopping during a hold discards it; the binding stays for the next start, which asks the desktop nothing.
    const QStringList asked = portal->methods();
    // No event loop turn separates this call from the checks after it: the discard has to be
    // reported before stop returns.
    key.stop();
    EXPECT_EQ(events.constLast(), "discard");
    EXPECT_FALSE(hold.isHeld());
    key.start();
    ASSERT_TRUE(portal->release("dictation"));
    ASSERT_TRUE(portal->press("dictation"));
    ASSERT_TRUE(spinUntil([&] { return events.size() == 7; }));
    EXPECT_EQ(events.constLast(), "begin");
    EXPECT_EQ(portal->methods(), asked) << "no new session, no new binding";
}

TEST_F(PortalFixture, ASessionTheDesktopEndedIsOpenedAgainAtTheNextStart) {
    startPortal();
    KeyRig rig(portal->bus());
    auto &[shortcuts, hold, now, events, key] = rig;
    platform::PortalRemoteDesktop desktop(portal->bus());
    key.start();
    ASSERT_TRUE(spinUntil([&] { return shortcuts.isOpen(); }));
    ASSERT_TRUE(runTask(desktop.start(), 60s));

    // Ends the shortcut session and the typing session together, hence the wait for both objects
    // to notice.
    portal->endSessions();
    ASSERT_TRUE(spinUntil([&] { return !shortcuts.isOpen() && !desktop.isStarted(); }))
        << "both learn it from the desktop";
    // An open session would be reused here without a new binding. Since this one has ended, the
    // second start must bind again, which makes the count 2.
    key.stop();
    key.start();
    ASSERT_TRUE(spinUntil([&] { return portal->methods().count("GlobalShortcuts.BindShortcuts") == 2; }))
        << "bound anew";
    EXPECT_TRUE(shortcuts.isOpen());
    ASSERT_TRUE(portal->press("dictation"));
    // Nothing was held when the key stopped, so no "discard" was noted and the first event is this
    // press.
    ASSERT_TRUE(spinUntil([&] { return events.size() == 1; }));
    EXPECT_EQ(events.constFirst(), "begin");
}

TEST_F(PortalFixture, TypingSendsEveryCharacterAsItsKeysymThroughOneApprovedSession) {
    startPortal();
    platform::PortalRemoteDesktop desktop(portal->bus());
    PortalHold hold;
    PortalTypist typist(desktop, hold);
    // Mixes accented Latin, Greek, punctuation and a symbol with a final newline, so plain ASCII
    // handling would not pass.
    const QString words = QStringLiteral("Grüße, naïve café ☕ — Ωμέγα 12:30\n");
    EXPECT_TRUE(runTask(typist.type(words), 60s)) << portal->logs().toStdString();
    EXPECT_TRUE(runTask(typist.deleteCharacters(2), 60s));
    EXPECT_TRUE(runTask(typist.type(QStringLiteral("!")), 60s));
    // The two deletions take the newline and the 0, so the text ends in "12:3!".
    const QString expected = words.chopped(2) + u'!';
    ASSERT_TRUE(spinUntil([&] { return typedText(portal->keysyms()) == expected; }))
        << typedText(portal->keysyms()).toStdString();
    const QList<std::pair<quint32, bool>> keysyms = portal->keysyms();
    // Steps through the events in twos, (0, 1), (2, 3) and so on, each expected to be one key's
    // press and release.
    for (qsizetype i = 0; i + 1 < keysyms.size(); i += 2) {
        EXPECT_TRUE(keysyms[i].second && !keysyms[i + 1].second && keysyms[i].first == keysyms[i + 1].first)
            << "each key is pressed, then released, before the next";
    }
    // Three separate typing calls came before this, and all must have shared the one session.
    EXPECT_EQ(portal->methods().count("RemoteDesktop.Start"), 1) << "the user approved once";
    // The types option is a bit mask, so comparing with exactly 1 also rules out asking for a
    // pointer or touchscreen.
    EXPECT_EQ(lastRequest(*portal, "RemoteDesktop.SelectDevices").value("options").toObject().value("types").toInt(), 1)
        << "the keyboard alone";
    EXPECT_TRUE(desktop.isStarted());
    // One character without a keysym refuses the whole string, although a and b have theirs.
    EXPECT_FALSE(PortalTypist::keysyms(QStringLiteral("a\u0007b")).has_value()) << "a bell has no keysym";
}

TEST_F(PortalFixture, TypingWaitsUntilTheShortcutIsLetGo) {
    startPortal();
    platform::PortalRemoteDesktop desktop(portal->bus());
    PortalHold hold;
    PortalTypist typist(desktop, hold);
    hold.setHeld(true);
    // A QCoro task runs at once up to its first wait, so a task not ready here has really begun
    // and is held up. It is kept in a variable to be finished after the release.
    QCoro::Task<bool> typing = typist.type(QStringLiteral("hi"));
    EXPECT_FALSE(typing.isReady()) << "waiting for the release";
    // Not even the session is opened while the shortcut is down.
    EXPECT_FALSE(desktop.isStarted());
    hold.setHeld(false);
    EXPECT_TRUE(runTask(std::move(typing), 60s));
    ASSERT_TRUE(spinUntil([&] { return typedText(portal->keysyms()) == "hi"; }));
}

TEST_F(PortalFixture, ADeclinedSessionTypesNothingAndLeavesTheWordsOnTheClipboard) {
    startPortal({.declineTyping = true});
    platform::PortalRemoteDesktop desktop(portal->bus());
    PortalHold hold;
    auto typist = std::make_shared<PortalTypist>(desktop, hold);
    QStringList copied;
    // The desktop is passed by pointer and the copying callback refers to a local. Both stay valid
    // because runTask returns only after the task is done or its time is up.
    const PasteOutcome outcome = runTask(
        PortalDictation::typeWhole(
            QStringLiteral("hello there"), &desktop, typist, [&](const QString &text) { copied << text; }, nullptr),
        60s);
    EXPECT_EQ(outcome, PasteOutcome::copied(PasteOutcome::CopiedReason::noAccessibility));
    // Comparing the whole list also shows that the text was copied exactly once.
    EXPECT_EQ(copied, QStringList{"hello there"});
    EXPECT_TRUE(desktop.wasDeclined());
    EXPECT_FALSE(desktop.isStarted());
    EXPECT_TRUE(portal->keysyms().isEmpty());
    EXPECT_TRUE(portal->methods().contains("Session.Close")) << "the refused session is not left open";
    EXPECT_EQ(logCount("Dictation paste: the desktop didn't allow typing, left text on the clipboard"), 1);
}

TEST_F(PortalFixture, ALaterPortalKeepsTheApprovalThroughItsRestoreToken) {
    startPortal({.frontendVersion2 = true});
    QString kept;
    // The first callback supplies the stored token and the second stores a new one. Both refer to
    // kept, which is declared earlier and so outlives the desktop object.
    platform::PortalRemoteDesktop desktop(portal->bus(),
                                          {[&] { return kept; }, [&](const QString &token) { kept = token; }});
    ASSERT_TRUE(runTask(desktop.start(), 60s)) << portal->logs().toStdString();
    QJsonObject options = lastRequest(*portal, "RemoteDesktop.SelectDevices").value("options").toObject();
    EXPECT_EQ(options.value("persist_mode").toInt(), 2) << "kept until the user revokes it";
    EXPECT_FALSE(options.contains("restore_token")) << "none kept yet";
    EXPECT_EQ(kept, "token-1");

    // The next run offers the kept token, and keeps the new one: a token restores once.
    desktop.close();
    // Only kept carries over from the closed session, which is how this second start plays the
    // part of a later run.
    ASSERT_TRUE(runTask(desktop.start(), 60s));
    options = lastRequest(*portal, "RemoteDesktop.SelectDevices").value("options").toObject();
    EXPECT_EQ(options.value("restore_token").toString(), "token-1");
    EXPECT_EQ(kept, "token-2");
    PortalHold hold;
    PortalTypist typist(desktop, hold);
    EXPECT_TRUE(runTask(typist.type(QStringLiteral("ok")), 60s));
    ASSERT_TRUE(spinUntil([&] { return typedText(portal->keysyms()) == "ok"; }));
}

TEST_F(PortalFixture, Debians116PortalIsAskedForNoPersistence) {
    startPortal();
    QStringList asked;
    // Both callbacks note that they were called, so an empty list at the end shows that neither
    // was.
    platform::PortalRemoteDesktop desktop(portal->bus(), {[&] {
                                                              asked << "stored";
                                                              return QString();
                                                          },
                                                          [&](const QString &) { asked << "keep"; }});
    ASSERT_TRUE(runTask(desktop.start(), 60s)) << portal->logs().toStdString();
    EXPECT_TRUE(asked.isEmpty()) << "version 1 keeps nothing: no token is offered or kept";
}

TEST(PortalAvailability, FollowsWhatTheDesktopsPortalOffers) {
    // With both halves missing, the shortcut's reason is the one reported, as the last row
    // expects.
    const struct {
        bool shortcuts;
        bool typing;
        DictationAvailability availability;
    } cases[] = {
        {true, true, DictationAvailability::available},
        {false, true, DictationAvailability::noShortcutPortal}, // GNOME 43
        {true, false, DictationAvailability::noTypingPortal},
        {false, false, DictationAvailability::noShortcutPortal},
    };
    for (const auto &item : cases) {
        PortalStandIn portal({.shortcuts = item.shortcuts, .typing = item.typing});
        ASSERT_TRUE(portal.isReady()) << portal.logs().toStdString();
        EXPECT_EQ(runTask(PortalDictation::availability(portal.bus(), speechAvailable), 60s), item.availability)
            << item.shortcuts << item.typing;
    }
}
