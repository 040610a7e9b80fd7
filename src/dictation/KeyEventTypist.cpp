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

std::optional<QList<quint32>> KeyEventTypist::releaseHeldModifiers() {
    const std::optional<QSet<quint32>> down = keyboard_->queryKeymap();
    if (!down) {
        return QList<quint32>{}; // the server did not say: type anyway
    }
    const QList<quint32> held = heldModifierKeycodes(*down);
    for (const quint32 keycode : held) {
        if (!keyboard_->postKey(keycode, false)) {
            return std::nullopt;
        }
    }
    return held;
}

void KeyEventTypist::pressAgain(const QList<quint32> &keycodes) {
    for (const quint32 keycode : keycodes) {
        keyboard_->postKey(keycode, true);
    }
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
    const int spare = keyboard_->spareKeycodeCount();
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
        const std::optional<QList<quint32>> keycodes = keyboard_->bindKeysyms(wanted);
        if (!keycodes) {
            co_return false;
        }
        {
            const Lent lent(keyboard_, *keycodes);
            const std::optional<QList<quint32>> released = releaseHeldModifiers();
            if (!released) {
                co_return false;
            }
            for (const quint32 keycode : *keycodes) {
                keyboard_->postKey(keycode, true);
                keyboard_->postKey(keycode, false);
            }
            pressAgain(*released);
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
    const std::optional<QList<quint32>> released = releaseHeldModifiers();
    if (!released) {
        co_return false;
    }
    for (int index = 0; index < count; ++index) {
        keyboard_->postKey(*backSpace, true);
        keyboard_->postKey(*backSpace, false);
    }
    pressAgain(*released);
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
