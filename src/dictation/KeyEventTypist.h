#pragma once

#include "dictation/TextStreamer.h"

#include <QPointer>
#include <QSet>
#include <QStringList>

namespace tarnwick {

namespace platform {
class X11Keyboard;
class XkbKeymap;
} // namespace platform

// Posts typed text and deletions through XTest. A piece binds its characters' keysyms (0x1000000 plus
// the code point) to spare key codes in one mapping change, sends a press and a release per
// character, and gives the key codes back once the receiver has had time to read them; deletion is
// BackSpace. Every key code of a step is found before its first event, and the lent key codes are given
// back on every path.
//
// The user may still hold the shortcut's modifiers while the words are typed, and the receiver would read every
// key with them (Shift upper-cases, Ctrl makes commands, Alt picks menu mnemonics). Before a step posts its keys,
// the modifiers the server has down are lifted: a neutral key (one without a keysym) is pressed and released
// while they are held, then each is released, once. Toolkits read Alt or Super pressed and released with nothing
// between as a tap (the menu bar, the overview); with the neutral key between, the release ends a chord that
// did nothing. They are never pressed again: each press and release between pieces would be such a tap, and the
// server keeps them up until the user lets go, which then reaches no window (X11Keyboard::liftKey). Main thread
// only.
class KeyEventTypist : public TextStreamTypist {
public:
    // At most this many UTF-16 units per piece.
    static constexpr int pieceLimit = 20;
    // How long a receiver has to read a piece's keys before the key codes lent to them are given back.
    static constexpr std::chrono::milliseconds settleTime{20};

    explicit KeyEventTypist(platform::X11Keyboard *keyboard);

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

private:
    // Lifts every modifier key the server has down, after a neutral key; false when an event could not be posted.
    bool liftHeldModifiers();

    QPointer<platform::X11Keyboard> keyboard_;
};

} // namespace tarnwick
