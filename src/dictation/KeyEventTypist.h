#pragma once

#include "dictation/TextStreamer.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>

namespace tarnwick {

namespace platform {
class X11Keyboard;
class XkbKeymap;
} // namespace platform

// Posts typed text and deletions through XTest. A character the layout types is posted as the user would type it:
// its own key, with Shift for the second level. One that the user's group lacks but another group of the keymap has
// (Latin letters on a Russian or Greek group beside a Latin one) is typed through that group: the step locks it, as
// the user's own layout switch does, and locks the user's group again after its last key; every client reads a key in
// the group the server had when it was posted, so a late reader still gets the right letters. A character that no
// group has gets a spare key code lent to its keysym (0x1000000 plus the code point), before the first event that
// needs it, and a second one on the same key code with Shift once every spare one holds a keysym; a lent key keeps
// its binding while the dictation goes on and is given back only after a long quiet spell, because a receiver
// translates its queued key events with the keyboard map of the moment it reads them, which on a loaded machine (or
// a stopped one) can be seconds after they were posted. When every level of every spare key code is lent, the key
// code used longest ago is bound anew once it has been quiet that long; after that wait the step types nothing if
// the focus moved or a prompt took the keyboard meanwhile. A step whose lent keys were bound anew underneath it (a
// layout loaded meanwhile) counts as not typed. Deletion is BackSpace. A step's events go out together, so no press
// waits for its release long enough to repeat.
//
// The user may still hold the shortcut's modifiers while the words are typed, and the receiver would read every
// key with them (Shift upper-cases, Ctrl makes commands, Alt picks menu mnemonics). Before a step posts its keys,
// the modifiers the server has down are lifted: a neutral key (one without a keysym) is pressed and released
// while they are held, then each is released, once. Toolkits read Alt or Super pressed and released with nothing
// between as a tap (the menu bar, the overview); with the neutral key between, the release ends a chord that
// did nothing. They are never pressed again, Shift aside (pressed around a second-level character, with that key
// between): each press and release between pieces would be such a tap, and the server keeps them up until the
// user lets go, which then reaches no window (X11Keyboard::liftKey). Main thread only.
class KeyEventTypist : public TextStreamTypist {
public:
    // At most this many UTF-16 units per piece.
    static constexpr int pieceLimit = 20;
    // How long the lent key codes stay bound after the last key typed: longer than any receiver takes to read what
    // was posted to it. When one must be bound anew, this long after its own last use.
    static constexpr std::chrono::milliseconds defaultQuietSpell{30000};

    // The clock the quiet spell is measured on, and the wait for a key code to be quiet long enough; the real ones
    // unless a test drives its own.
    struct Timing {
        std::chrono::milliseconds quietSpell = defaultQuietSpell;
        std::function<double()> now;                                       // seconds; CLOCK_MONOTONIC when empty
        std::function<QCoro::Task<void>(std::chrono::milliseconds)> sleep; // QCoro::sleepFor when empty
    };

    explicit KeyEventTypist(platform::X11Keyboard *keyboard);
    KeyEventTypist(platform::X11Keyboard *keyboard, Timing timing);
    ~KeyEventTypist() override;
    KeyEventTypist(const KeyEventTypist &) = delete;
    KeyEventTypist &operator=(const KeyEventTypist &) = delete;

    QCoro::Task<bool> type(QString text) override;
    QCoro::Task<bool> deleteCharacters(int count) override;
    // Ctrl+V: Control_L with the key whose level-1 keysym is "v" (else the V position), after lifting any
    // modifier still held; true when all four events were posted.
    QCoro::Task<bool> postPasteKeystroke();

    // The text in pieces of at most `limit` UTF-16 units, never splitting a character; a character
    // longer than the limit is a piece of its own. An empty text gives none.
    static QStringList chunks(const QString &text, int limit);
    // The key for V: the first key whose level-1 keysym is "v", else the V position's X key code.
    static quint32 pasteKeycode(const platform::XkbKeymap *layout);
    // The X key codes of the Shift, Ctrl, Alt and Super keys among `keysDown`.
    static QList<quint32> heldModifierKeycodes(const QSet<quint32> &keysDown);

    // The live checks and paste steps over `keyboard`: the active window's owner, XTest present (the
    // Accessibility question of other systems; there is no prompt), another client's keyboard grab,
    // the modifiers down (QueryKeymap), real sleeps and CLOCK_MONOTONIC.
    static TextStreamer::Checks checks(platform::X11Keyboard *keyboard);
    static TextStreamer::PasteSystem pasteSystem(platform::X11Keyboard *keyboard,
                                                 std::shared_ptr<KeyEventTypist> typist);

    // The key codes lent now, each with the keysym it gives without Shift.
    QHash<quint32, quint32> lentKeycodes() const;
    // How many keysyms are lent now, over both levels of the lent key codes.
    int lentKeysymCount() const { return static_cast<int>(lent_.size()); }
    // Gives back the lent key codes that have been quiet for the quiet spell; a timer calls it once the spell has
    // passed since the last key typed.
    void giveBackQuietKeys();

private:
    struct Lent {
        quint32 keycode;
        bool shift;      // on the key code's second level
        double lastUsed; // CLOCK_MONOTONIC seconds of the last event posted with it
    };
    struct Step;
    enum class LendOutcome { failed, stopped, postFirst };

    // Lifts every modifier key the server has down, after a neutral key; false when an event could not be posted.
    bool liftHeldModifiers();
    // The key code and level lent to `keysym`, lending one when it has none. Empty when none could be had
    // (`outcome` says why: the focus moved or a prompt took the keyboard while a key code waited to be bound anew, or
    // the step's own keys use every lent key code and must go first).
    QCoro::Task<std::optional<Lent>> lend(quint32 keysym, Step &step, LendOutcome &outcome);
    // The newest use of any keysym lent on `keycode`.
    double lastUseOf(quint32 keycode) const;
    bool post(Step &step);
    void giveBack(bool onlyQuiet);
    double now() const;

    QPointer<platform::X11Keyboard> keyboard_;
    Timing timing_;
    QHash<quint32, Lent> lent_;    // by keysym
    const Step *typing_ = nullptr; // the step being gathered: its lent keys are not given back under it
    QTimer giveBackTimer_;
};

} // namespace tarnwick
