#include "dictation/KeyEventTypist.h"

#include "dictation/DictationKeyTable.h"
#include "dictation/DictationShortcut.h"
#include "platform/X11Keyboard.h"
#include "platform/XkbKeymap.h"

#include <QCoroTimer>

namespace tarnwick {

namespace {

constexpr quint32 backSpaceKeysym = 0xff08;
constexpr quint32 controlLeftKeysym = 0xffe3;
constexpr quint32 vKeysym = 0x0076;
constexpr quint16 vKeyCode = 9;
constexpr quint32 unicodeKeysymBase = 0x1000000;

// Gives lent key codes back however the step ends.
class Lent {
public:
    Lent(platform::X11Keyboard *keyboard, QList<quint32> keycodes)
        : keyboard_(keyboard)
        , keycodes_(std::move(keycodes)) {}
    ~Lent() {
        if (keyboard_) {
            keyboard_->restoreBinding(keycodes_);
        }
    }
    Lent(const Lent &) = delete;
    Lent &operator=(const Lent &) = delete;

private:
    QPointer<platform::X11Keyboard> keyboard_;
    QList<quint32> keycodes_;
};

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
        if (!keyboard_->postKey(*neutral, true) || !keyboard_->postKey(*neutral, false)) {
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
    : keyboard_(keyboard) {}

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
    if (!keyboard_ || !keyboard_->isConnected()) {
        co_return false;
    }
    QList<quint32> keysyms;
    for (const char32_t codePoint : text.toStdU32String()) {
        keysyms.append(unicodeKeysymBase + static_cast<quint32>(codePoint));
    }
    // A piece has more characters than there are spare key codes only on odd keymaps: it then goes in
    // as many bindings as it needs, each resolved before its first event.
    // The run's last spare key code is the neutral one (X11Keyboard::neutralKeycode()): kept out of the bindings
    // when there are others, so a neutral press still on its way is never read as a character.
    const int spareCount = keyboard_->spareKeycodeCount();
    const int spare = spareCount > 1 ? spareCount - 1 : spareCount;
    if (spare <= 0) {
        co_return false;
    }
    for (qsizetype start = 0; start < keysyms.size();) {
        QList<quint32> batch;
        qsizetype end = start;
        for (; end < keysyms.size(); ++end) {
            if (!batch.contains(keysyms[end]) && batch.size() >= spare) {
                break;
            }
            if (!batch.contains(keysyms[end])) {
                batch.append(keysyms[end]);
            }
        }
        const QList<quint32> wanted = keysyms.mid(start, end - start);
        // Lifted before the binding, so the neutral key is not one of the lent ones.
        if (!liftHeldModifiers()) {
            co_return false;
        }
        const std::optional<QList<quint32>> keycodes = keyboard_->bindKeysyms(wanted);
        if (!keycodes) {
            co_return false;
        }
        {
            const Lent lent(keyboard_, *keycodes);
            for (const quint32 keycode : *keycodes) {
                keyboard_->postKey(keycode, true);
                keyboard_->postKey(keycode, false);
            }
            if (!keyboard_->sync()) {
                co_return false;
            }
            co_await QCoro::sleepFor(settleTime);
            if (!keyboard_) {
                co_return false;
            }
        }
        start = end;
    }
    co_return true;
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
    for (int index = 0; index < count; ++index) {
        keyboard_->postKey(*backSpace, true);
        keyboard_->postKey(*backSpace, false);
    }
    co_return keyboard_->sync();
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
