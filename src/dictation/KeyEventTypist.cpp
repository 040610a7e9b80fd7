#include "dictation/KeyEventTypist.h"

#include "dictation/DictationKeyTable.h"
#include "dictation/DictationShortcut.h"
#include "platform/X11Keyboard.h"
#include "platform/XkbKeymap.h"

#include <QCoroTimer>
#include <QScopeGuard>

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

} // namespace

// The keys of one step, with the groups they are read in and the lent keysyms they use.
struct KeyEventTypist::Step {
    Events events;
    QList<std::pair<qsizetype, quint32>> locks; // before the event at that index, lock that group
    QSet<quint32> lentKeysyms;
    std::optional<qint64> owner; // the active window's owner when the step began
};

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
    giveBackTimer_.stop();
    if (!keyboard_ || lent_.isEmpty()) {
        return;
    }
    // A receiver may still be reading the last keys typed with them: the keyboard gives them back once the quiet
    // spell has passed since their last use, as during a dictation.
    const double quiet = std::chrono::duration<double>(timing_.quietSpell).count();
    const double at = now();
    QList<quint32> keycodes;
    double newest = 0;
    for (const Lent &entry : std::as_const(lent_)) {
        if (!keycodes.contains(entry.keycode)) {
            keycodes.append(entry.keycode);
        }
        newest = std::max(newest, entry.lastUsed);
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::duration<double>(quiet - (at - newest)));
    if (left <= std::chrono::milliseconds::zero()) {
        keyboard_->restoreBinding(keycodes);
    } else {
        keyboard_->restoreBindingLater(keycodes, left);
    }
}

double KeyEventTypist::now() const {
    return timing_.now();
}

QHash<quint32, quint32> KeyEventTypist::lentKeycodes() const {
    QHash<quint32, quint32> result;
    for (auto it = lent_.cbegin(); it != lent_.cend(); ++it) {
        if (!it.value().shift || !result.contains(it.value().keycode)) {
            result.insert(it.value().keycode, it.key());
        }
    }
    return result;
}

void KeyEventTypist::giveBackQuietKeys() {
    giveBack(true);
}

double KeyEventTypist::lastUseOf(quint32 keycode) const {
    double newest = 0;
    for (const Lent &entry : lent_) {
        if (entry.keycode == keycode) {
            newest = std::max(newest, entry.lastUsed);
        }
    }
    return newest;
}

void KeyEventTypist::giveBack(bool onlyQuiet) {
    giveBackTimer_.stop();
    const double quiet = std::chrono::duration<double>(timing_.quietSpell).count();
    const double at = now();
    // A key code goes back once every keysym on it has been quiet.
    QList<quint32> keycodes;
    QSet<quint32> gathered; // the key codes of the step being gathered: its keys are yet to go out
    if (onlyQuiet && typing_ != nullptr) {
        for (const quint32 keysym : typing_->lentKeysyms) {
            gathered.insert(lent_.value(keysym).keycode);
        }
    }
    for (const Lent &entry : std::as_const(lent_)) {
        if (!keycodes.contains(entry.keycode) && !gathered.contains(entry.keycode) &&
            (!onlyQuiet || at - lastUseOf(entry.keycode) >= quiet)) {
            keycodes.append(entry.keycode);
        }
    }
    lent_.removeIf([&keycodes](const auto &entry) { return keycodes.contains(entry.value().keycode); });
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

namespace {

char32_t codePointOf(quint32 keysym) {
    return static_cast<char32_t>(keysym - unicodeKeysymBase);
}

// Two keysyms that may share a lent key code: not a letter and its own other case, which the server would make an
// alphabetic key whose levels Caps Lock swaps.
bool mayShare(quint32 first, quint32 second) {
    const char32_t a = codePointOf(first);
    const char32_t b = codePointOf(second);
    return a != b && QChar::toUpper(a) != b && QChar::toLower(a) != b && QChar::toUpper(b) != a &&
           QChar::toLower(b) != a;
}

} // namespace

bool KeyEventTypist::post(Step &step) {
    if (step.events.isEmpty() && step.locks.isEmpty()) {
        return true;
    }
    bool posted = true;
    qsizetype from = 0;
    for (const auto &[at, group] : std::as_const(step.locks)) {
        if (at > from) {
            posted = keyboard_->postKeys(step.events.mid(from, at - from)) && posted;
            from = at;
        }
        keyboard_->lockGroup(group); // goes out with the keys after it, in order
    }
    if (from < step.events.size()) {
        posted = keyboard_->postKeys(step.events.mid(from)) && posted;
    }
    posted = keyboard_->sync() && posted;
    const double at = now();
    for (const quint32 keysym : std::as_const(step.lentKeysyms)) {
        const auto found = lent_.find(keysym);
        if (found == lent_.end()) {
            continue;
        }
        found.value().lastUsed = at;
        // A layout loaded meanwhile may have bound the key code anew underneath the receiver: its keys then typed
        // something else, and the step does not count.
        const std::optional<std::pair<quint32, quint32>> bound = keyboard_->boundLevels(found.value().keycode);
        if (!bound || (found.value().shift ? bound->second : bound->first) != keysym) {
            posted = false;
        }
    }
    step.events.clear();
    step.locks.clear();
    step.lentKeysyms.clear();
    if (!lent_.isEmpty()) {
        giveBackTimer_.start(timing_.quietSpell); // the quiet spell counts from the last event
    }
    return posted;
}

QCoro::Task<std::optional<KeyEventTypist::Lent>> KeyEventTypist::lend(quint32 keysym, Step &step,
                                                                      LendOutcome &outcome) {
    outcome = LendOutcome::failed;
    if (const auto found = lent_.constFind(keysym); found != lent_.constEnd()) {
        const Lent entry = found.value();
        const std::optional<std::pair<quint32, quint32>> bound = keyboard_->boundLevels(entry.keycode);
        if (bound && (entry.shift ? bound->second : bound->first) == keysym) {
            co_return entry;
        }
        // A layout loaded meanwhile replaced it, and whatever else was lent on that key code.
        lent_.removeIf([keycode = entry.keycode](const auto &other) { return other.value().keycode == keycode; });
        keyboard_->restoreBinding({entry.keycode});
    }
    for (;;) {
        if (const std::optional<QList<quint32>> keycodes = keyboard_->bindKeysyms({keysym})) {
            const Lent entry{keycodes->constFirst(), false, now()};
            lent_.insert(keysym, entry);
            co_return entry;
        }
        if (lent_.isEmpty()) {
            co_return std::nullopt; // no spare key code at all
        }
        // Every spare key code holds a keysym: one that holds it alone takes this one on its Shift level. Its own
        // keysym stays where it is, so the keys already posted with it still give it.
        if (keyboard_->keymap() != nullptr && keyboard_->keymap()->keycodeForKeysym(shiftLeftKeysym)) {
            for (auto it = lent_.cbegin(); it != lent_.cend(); ++it) {
                const quint32 keycode = it.value().keycode;
                const bool alone = std::none_of(lent_.cbegin(), lent_.cend(), [&](const Lent &other) {
                    return other.keycode == keycode && other.shift;
                });
                if (alone && mayShare(it.key(), keysym) && keyboard_->bindLevels(keycode, it.key(), keysym)) {
                    const Lent entry{keycode, true, now()};
                    lent_.insert(keysym, entry);
                    co_return entry;
                }
            }
        }
        // Every level is lent: the key code quiet longest is bound anew once no receiver can still be reading an
        // event of its old binding. One that the events gathered for this step use is not a choice; when they use
        // every one, they go first, so their own use counts.
        std::optional<quint32> oldest;
        for (auto it = lent_.cbegin(); it != lent_.cend(); ++it) {
            const quint32 keycode = it.value().keycode;
            const bool used = std::any_of(step.lentKeysyms.cbegin(), step.lentKeysyms.cend(),
                                          [&](quint32 symbol) { return lent_.value(symbol).keycode == keycode; });
            if (!used && (!oldest || lastUseOf(keycode) < lastUseOf(*oldest))) {
                oldest = keycode;
            }
        }
        if (!oldest) {
            outcome = LendOutcome::postFirst;
            co_return std::nullopt;
        }
        const quint32 keycode = *oldest;
        const double quiet = now() - lastUseOf(keycode);
        const auto wait = timing_.quietSpell -
                          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::duration<double>(quiet));
        lent_.removeIf([keycode](const auto &entry) { return entry.value().keycode == keycode; });
        if (wait > std::chrono::milliseconds::zero()) {
            co_await timing_.sleep(wait);
            if (!keyboard_) {
                co_return std::nullopt;
            }
            // The user may have gone to another window, or a prompt may hold the keyboard, while this waited: the
            // rest of the step is not theirs.
            if (keyboard_->activeWindowOwner() != step.owner || keyboard_->keyboardGrabbedByOther()) {
                keyboard_->restoreBinding({keycode});
                outcome = LendOutcome::stopped;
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
    // The user's group, and the locked one that gives it: a step that types through another group locks that one,
    // then this one again.
    const quint32 groups = keyboard_->keymap()->groupCount();
    const std::optional<platform::X11Keyboard::GroupState> state = keyboard_->groupState();
    const quint32 userGroup = (state ? state->effective : keyboard_->keymap()->group()) % groups;
    const quint32 userLock = state ? state->locked % groups : userGroup;
    const auto lockFor = [&](quint32 group) { return (userLock + groups + group - userGroup) % groups; };
    quint32 current = userGroup;
    Step step;
    step.owner = keyboard_->activeWindowOwner();
    typing_ = &step;
    const auto done = qScopeGuard([this] { typing_ = nullptr; });
    for (const char32_t codePoint : text.toStdU32String()) {
        // Looked up afresh: a key lent meanwhile has the layout read again.
        const platform::XkbKeymap *layout = keyboard_->keymap();
        std::optional<platform::XkbKeymap::Stroke> stroke;
        quint32 group = current;
        if (layout != nullptr) {
            // The group the keys go in now first, then the user's, then the others in order: as few switches as
            // the text allows.
            QList<quint32> order{current, userGroup};
            for (quint32 other = 0; other < groups; ++other) {
                order.append(other);
            }
            for (const quint32 candidate : std::as_const(order)) {
                stroke = layout->stroke(codePoint, locked, candidate);
                if (stroke && (!stroke->shift || shift)) {
                    group = candidate;
                    break;
                }
                stroke.reset();
            }
        }
        if (stroke) {
            if (group != current) {
                step.locks.append({step.events.size(), lockFor(group)});
                current = group;
            }
            if (stroke->shift) {
                step.events.append({*shift, true});
            }
            appendTap(step.events, stroke->keycode);
            if (stroke->shift) {
                step.events.append({*shift, false});
            }
            continue;
        }
        const quint32 keysym = unicodeKeysymBase + static_cast<quint32>(codePoint);
        std::optional<Lent> lent;
        for (;;) {
            LendOutcome outcome = LendOutcome::failed;
            lent = co_await lend(keysym, step, outcome);
            if (!keyboard_) {
                co_return false;
            }
            if (lent || outcome != LendOutcome::postFirst) {
                break;
            }
            // The keys gathered use every lent key code: they go first, in the user's group again, so their own use
            // counts and no wait keeps another group locked.
            if (current != userGroup) {
                step.locks.append({step.events.size(), userLock});
                current = userGroup;
            }
            if (!post(step)) {
                co_return false;
            }
        }
        if (!lent || (lent->shift && !shift)) {
            // Nothing gathered goes out: what the streamer counts as typed is what was sent. The user's group is
            // theirs again.
            if (current != userGroup) {
                keyboard_->lockGroup(userLock);
                keyboard_->sync();
            }
            co_return false;
        }
        // A lent key has one group, which every group of the keymap reads.
        step.lentKeysyms.insert(keysym);
        if (lent->shift) {
            step.events.append({*shift, true});
        }
        appendTap(step.events, lent->keycode);
        if (lent->shift) {
            step.events.append({*shift, false});
        }
    }
    if (current != userGroup) {
        step.locks.append({step.events.size(), userLock});
    }
    co_return post(step);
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
