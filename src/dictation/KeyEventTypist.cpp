#include "dictation/KeyEventTypist.h"

#include "dictation/DictationKeyTable.h"
#include "dictation/DictationShortcut.h"
#include "platform/X11Keyboard.h"
#include "platform/XkbKeymap.h"

#include <QCoroTimer>

#include <algorithm>

namespace tarnwick {

namespace {

constexpr quint32 backSpaceKeysym = 0xff08;
constexpr quint32 controlLeftKeysym = 0xffe3;
constexpr quint32 vKeysym = 0x0076;
constexpr quint16 vKeyCode = 9;
constexpr quint32 unicodeKeysymBase = 0x1000000;

constexpr quint32 shiftLeftKeysym = 0xffe1;
constexpr quint16 shiftKeyCode = 56;

using Events = QList<std::pair<quint32, bool>>;

void appendTap(Events &events, quint32 keycode) {
    events.append({keycode, true});
    events.append({keycode, false});
}

bool uses(const Events &events, quint32 keycode) {
    return std::any_of(events.cbegin(), events.cend(), [keycode](const auto &event) { return event.first == keycode; });
}

} // namespace

bool KeyEventTypist::liftHeldModifiers() {
    const std::optional<QSet<quint32>> down = keyboard_->queryKeymap();
    if (!down) {
        return true; // the server did not say: type anyway
    }
    const QList<quint32> held = heldModifierKeycodes(*down);
    if (held.isEmpty()) {
        return true;
    }
    // A release right after the press would be a tap (Alt: the menu bar; Super: the overview). A key that types
    // nothing comes first, so to every toolkit the hold is a chord that ended, and nothing is read into it.
    if (const std::optional<quint32> neutral = keyboard_->neutralKeycode()) {
        Events tap;
        appendTap(tap, *neutral);
        if (!keyboard_->postKeys(tap)) {
            return false;
        }
    }
    for (const quint32 keycode : held) {
        if (!keyboard_->liftKey(keycode)) {
            return false;
        }
    }
    return true;
}

QList<quint32> KeyEventTypist::heldModifierKeycodes(const QSet<quint32> &keysDown) {
    QList<quint32> held;
    for (const ModifierKey key : ModifierKey::allCases()) {
        const std::optional<quint32> keycode = DictationKeyTable::xKeycode(key.keyCode());
        if (keycode && keysDown.contains(*keycode) && !held.contains(*keycode)) {
            held.append(*keycode);
        }
    }
    return held;
}

KeyEventTypist::KeyEventTypist(platform::X11Keyboard *keyboard)
    : KeyEventTypist(keyboard, Timing{}) {}

KeyEventTypist::KeyEventTypist(platform::X11Keyboard *keyboard, Timing timing)
    : keyboard_(keyboard)
    , timing_(std::move(timing)) {
    if (!timing_.now) {
        timing_.now = [] { return platform::X11Keyboard::monotonicSeconds(); };
    }
    if (!timing_.sleep) {
        timing_.sleep = [](std::chrono::milliseconds duration) { return QCoro::sleepFor(duration); };
    }
    giveBackTimer_.setSingleShot(true);
    giveBackTimer_.setInterval(timing_.quietSpell);
    giveBackTimer_.callOnTimeout([this] { giveBackQuietKeys(); });
}

KeyEventTypist::~KeyEventTypist() {
    giveBack(false);
}

double KeyEventTypist::now() const {
    return timing_.now();
}

QHash<quint32, quint32> KeyEventTypist::lentKeycodes() const {
    QHash<quint32, quint32> result;
    for (auto it = lent_.cbegin(); it != lent_.cend(); ++it) {
        result.insert(it.value().keycode, it.key());
    }
    return result;
}

void KeyEventTypist::giveBackQuietKeys() {
    giveBack(true);
}

void KeyEventTypist::giveBack(bool onlyQuiet) {
    giveBackTimer_.stop();
    const double quiet = std::chrono::duration<double>(timing_.quietSpell).count();
    const double at = now();
    QList<quint32> keycodes;
    for (auto it = lent_.begin(); it != lent_.end();) {
        if (!onlyQuiet || at - it.value().lastUsed >= quiet) {
            keycodes.append(it.value().keycode);
            it = lent_.erase(it);
        } else {
            ++it;
        }
    }
    if (keyboard_ && !keycodes.isEmpty()) {
        keyboard_->restoreBinding(keycodes);
    }
    if (!lent_.isEmpty()) {
        // Again once the newest use left is quiet too (a timer may fire a little early).
        double newest = 0;
        for (const Lent &entry : std::as_const(lent_)) {
            newest = std::max(newest, entry.lastUsed);
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::duration<double>(quiet - (at - newest)));
        giveBackTimer_.start(std::max(left, std::chrono::milliseconds(1)));
    }
}

bool KeyEventTypist::post(Events &pending) {
    if (pending.isEmpty()) {
        return true;
    }
    const bool posted = keyboard_->postKeys(pending) && keyboard_->sync();
    const double at = now();
    for (Lent &entry : lent_) {
        if (uses(pending, entry.keycode)) {
            entry.lastUsed = at;
        }
    }
    pending.clear();
    if (!lent_.isEmpty()) {
        giveBackTimer_.start(timing_.quietSpell); // the quiet spell counts from the last event
    }
    return posted;
}

QCoro::Task<std::optional<quint32>> KeyEventTypist::lend(quint32 keysym, Events &pending) {
    if (const auto found = lent_.constFind(keysym); found != lent_.constEnd()) {
        const quint32 keycode = found.value().keycode;
        if (keyboard_->isBound(keycode, keysym)) {
            co_return keycode;
        }
        lent_.remove(keysym); // a layout loaded meanwhile replaced it
        keyboard_->restoreBinding({keycode});
    }
    for (;;) {
        if (const std::optional<QList<quint32>> keycodes = keyboard_->bindKeysyms({keysym})) {
            lent_.insert(keysym, Lent{keycodes->constFirst(), now()});
            co_return keycodes->constFirst();
        }
        if (lent_.isEmpty()) {
            co_return std::nullopt; // no spare key code at all
        }
        // Every spare key code is lent: the one quiet longest is bound anew once no receiver can still be reading
        // an event of its old binding. One that the events gathered for this step use is not a choice; when they
        // use every one, they go first, so their own use counts.
        auto oldest = lent_.end();
        for (auto it = lent_.begin(); it != lent_.end(); ++it) {
            if (!uses(pending, it.value().keycode) &&
                (oldest == lent_.end() || it.value().lastUsed < oldest.value().lastUsed)) {
                oldest = it;
            }
        }
        if (oldest == lent_.end()) {
            if (!post(pending)) {
                co_return std::nullopt;
            }
            continue;
        }
        const quint32 keycode = oldest.value().keycode;
        const double quiet = now() - oldest.value().lastUsed;
        const auto wait = timing_.quietSpell -
                          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::duration<double>(quiet));
        lent_.erase(oldest);
        if (wait > std::chrono::milliseconds::zero()) {
            co_await timing_.sleep(wait);
            if (!keyboard_) {
                co_return std::nullopt;
            }
        }
        keyboard_->restoreBinding({keycode});
        if (!liftHeldModifiers()) { // the user may have pressed them again meanwhile
            co_return std::nullopt;
        }
    }
}

QStringList KeyEventTypist::chunks(const QString &text, int limit) {
    QStringList pieces;
    QString current;
    for (const QString &character : TextStreamer::characters(text)) {
        if (!current.isEmpty() && current.size() + character.size() > limit) {
            pieces.append(current);
            current.clear();
        }
        current += character;
    }
    if (!current.isEmpty()) {
        pieces.append(current);
    }
    return pieces;
}

QCoro::Task<bool> KeyEventTypist::type(QString text) {
    if (text.isEmpty()) {
        co_return true;
    }
    if (!keyboard_ || !keyboard_->isConnected() || keyboard_->keymap() == nullptr) {
        co_return false;
    }
    // Caps Lock turns the levels of letters round: the keys are chosen as the server will translate them.
    const quint16 locked = keyboard_->lockedModifiers().value_or(0);
    std::optional<quint32> shift = keyboard_->keymap()->keycodeForKeysym(shiftLeftKeysym);
    if (!shift) {
        shift = DictationKeyTable::xKeycode(shiftKeyCode);
    }
    // Lifted before any binding, so the neutral key is not one of the lent ones.
    if (!liftHeldModifiers()) {
        co_return false;
    }
    Events pending;
    for (const char32_t codePoint : text.toStdU32String()) {
        // Looked up afresh: a key lent meanwhile has the layout read again.
        const platform::XkbKeymap *layout = keyboard_->keymap();
        const std::optional<platform::XkbKeymap::Stroke> stroke =
            layout != nullptr ? layout->stroke(codePoint, locked) : std::nullopt;
        if (stroke && (!stroke->shift || shift)) {
            if (stroke->shift) {
                pending.append({*shift, true});
            }
            appendTap(pending, stroke->keycode);
            if (stroke->shift) {
                pending.append({*shift, false});
            }
            continue;
        }
        const std::optional<quint32> keycode =
            co_await lend(unicodeKeysymBase + static_cast<quint32>(codePoint), pending);
        if (!keyboard_) {
            co_return false;
        }
        if (!keycode) {
            co_return false; // nothing gathered goes out: what the streamer counts as typed is what was sent
        }
        appendTap(pending, *keycode);
    }
    co_return post(pending);
}

QCoro::Task<bool> KeyEventTypist::deleteCharacters(int count) {
    if (count <= 0) {
        co_return true;
    }
    if (!keyboard_ || !keyboard_->isConnected() || keyboard_->keymap() == nullptr) {
        co_return false;
    }
    const std::optional<quint32> backSpace = keyboard_->keymap()->keycodeForKeysym(backSpaceKeysym);
    if (!backSpace) {
        co_return false;
    }
    if (!liftHeldModifiers()) {
        co_return false;
    }
    Events events;
    for (int index = 0; index < count; ++index) {
        appendTap(events, *backSpace);
    }
    co_return keyboard_->postKeys(events) && keyboard_->sync();
}

quint32 KeyEventTypist::pasteKeycode(const platform::XkbKeymap *layout) {
    if (layout != nullptr) {
        if (const std::optional<quint32> found = layout->keycodeForKeysym(vKeysym)) {
            return *found;
        }
    }
    return *DictationKeyTable::xKeycode(vKeyCode);
}

QCoro::Task<bool> KeyEventTypist::postPasteKeystroke() {
    if (!keyboard_ || !keyboard_->isConnected()) {
        co_return false;
    }
    const platform::XkbKeymap *layout = keyboard_->keymap();
    std::optional<quint32> control = layout != nullptr ? layout->keycodeForKeysym(controlLeftKeysym) : std::nullopt;
    if (!control) {
        control = DictationKeyTable::xKeycode(59);
    }
    const quint32 v = pasteKeycode(layout);
    // Modifiers still held after the wait would turn Ctrl+V into another command.
    if (!liftHeldModifiers()) {
        co_return false;
    }
    const std::pair<quint32, bool> events[] = {{*control, true}, {v, true}, {v, false}, {*control, false}};
    bool first = true;
    for (const auto &[keycode, press] : events) {
        if (!first) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(10));
            if (!keyboard_) {
                co_return false;
            }
        }
        first = false;
        if (!keyboard_->postKey(keycode, press)) {
            co_return false;
        }
    }
    co_return keyboard_->sync();
}

TextStreamer::Checks KeyEventTypist::checks(platform::X11Keyboard *keyboard) {
    QPointer<platform::X11Keyboard> board(keyboard);
    return TextStreamer::Checks{
        [board]() -> std::optional<qint64> { return board ? board->activeWindowOwner() : std::nullopt; },
        [board] { return board && board->isConnected(); },
        [board] { return board && board->keyboardGrabbedByOther(); },
    };
}

TextStreamer::PasteSystem KeyEventTypist::pasteSystem(platform::X11Keyboard *keyboard,
                                                      std::shared_ptr<KeyEventTypist> typist) {
    QPointer<platform::X11Keyboard> board(keyboard);
    return TextStreamer::PasteSystem{
        [board] { return board && board->isConnected(); },
        [board] { return board && board->keyboardGrabbedByOther(); },
        [board] {
            if (!board) {
                return false;
            }
            const std::optional<QSet<quint32>> down = board->queryKeymap();
            constexpr quint64 held = 0x20000 | 0x40000 | 0x80000 | 0x100000;
            return down && (DictationKeyTable::modifierFlags(*down) & held) != 0;
        },
        [typist]() { return typist->postPasteKeystroke(); },
        [](std::chrono::milliseconds duration) { return QCoro::sleepFor(duration); },
        [] { return platform::X11Keyboard::monotonicSeconds(); },
    };
}

} // namespace tarnwick
