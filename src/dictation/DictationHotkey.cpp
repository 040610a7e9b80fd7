#include "dictation/DictationHotkey.h"

#include "dictation/DictationKeyTable.h"
#include "platform/X11Keyboard.h"
#include "platform/XkbKeymap.h"
#include "service/DebugLog.h"
#include "usage/ActivityMonitor.h"

namespace tarnwick {

namespace {

constexpr quint16 escapeKeyCode = 53;
constexpr quint16 capsLockKeyCode = 57;
// Meta_L, Meta_R, Alt_L, Alt_R, Super_L, Super_R, Hyper_L and Hyper_R follow one another.
constexpr quint32 metaLeftKeysym = 0xffe7;
constexpr quint32 hyperRightKeysym = 0xffee;

const QString takenText = QStringLiteral("Another app already uses that shortcut.");
const QString unusableText = QStringLiteral("That shortcut can't be used.");

// Keys whose changes are "flags changed" events: the eight modifier keys and Caps Lock.
bool isModifierPosition(quint16 keyCode) {
    return keyCode == capsLockKeyCode || ModifierKey::fromKeyCode(keyCode).has_value();
}

} // namespace

DictationHotkey::ShortcutError::ShortcutError(QString text)
    : std::runtime_error(text.toStdString())
    , text_(std::move(text)) {}

DictationHotkey::DictationHotkey(platform::X11Keyboard *keyboard, ActivityMonitor *activity, DebugLog *log,
                                 QObject *parent)
    : QObject(parent)
    , keyboard_(keyboard)
    , activity_(activity)
    , log_(log) {
    releaseTimer_.setInterval(releaseCheckIntervalMs);
    connect(&releaseTimer_, &QTimer::timeout, this, &DictationHotkey::checkRelease);
}

DictationHotkey::~DictationHotkey() {
    removeMonitors();
    QObject::disconnect(hotKeyHandler_);
    QObject::disconnect(wakeObserver_);
    unregister();
}

DebugLog &DictationHotkey::log() const {
    return log_ != nullptr ? *log_ : DebugLog::shared();
}

QString DictationHotkey::title(const DictationShortcut &shortcut) const {
    return DictationShortcut::title(shortcut, keyboard_ != nullptr ? keyboard_->keymap() : nullptr);
}

void DictationHotkey::start() {
    if (isRunning_) {
        return;
    }
    isRunning_ = true;
    installMonitors();
    installHandler();
    if (!hotKey_) {
        try {
            hotKey_ = registerShortcut(shortcut_);
        } catch (const ShortcutError &error) {
            log().log(QStringLiteral("Dictation key: couldn't register ") + title(shortcut_) + QStringLiteral(" (") +
                      error.userText() + QStringLiteral(")"));
        }
    }
    if (activity_ != nullptr) {
        wakeObserver_ = connect(activity_, &ActivityMonitor::isSleepingChanged, this, [this](bool sleeping) {
            if (!sleeping) {
                rearmAfterWake();
            }
        });
    }
    log().log(QStringLiteral("Dictation key: listening for ") + title(shortcut_));
}

void DictationHotkey::stop() {
    if (!isRunning_) {
        return;
    }
    isRunning_ = false;
    removeMonitors();
    unregister();
    QObject::disconnect(hotKeyHandler_);
    hotKeyHandler_ = {};
    QObject::disconnect(wakeObserver_);
    wakeObserver_ = {};
    cancelHold();
    log().log(QStringLiteral("Dictation key: stopped"));
}

void DictationHotkey::setShortcut(const DictationShortcut &shortcut) {
    if (shortcut == shortcut_) {
        return;
    }
    // Desktop bindings are key grabs too, so a clash with one shows as a taken grab when registering.
    if (isRunning_) {
        cancelHold();
        unregister();
        const DictationShortcut old = shortcut_;
        shortcut_ = shortcut;
        try {
            hotKey_ = registerShortcut(shortcut);
        } catch (const ShortcutError &) {
            shortcut_ = old;
            if (!hotKey_) {
                try {
                    hotKey_ = registerShortcut(old);
                } catch (const ShortcutError &) {
                    // the old one could not come back either; the start line told of it before
                }
            }
            throw;
        }
    } else {
        if (const std::optional<HotKey> tested = registerShortcut(shortcut)) {
            if (keyboard_ != nullptr) {
                keyboard_->ungrabKey(tested->keycode, tested->mask);
            }
        }
        shortcut_ = shortcut;
    }
    log().log(QStringLiteral("Dictation key: shortcut is now ") + title(shortcut));
}

std::optional<DictationHotkey::HotKey> DictationHotkey::registerShortcut(const DictationShortcut &shortcut) {
    if (shortcut.kind() == DictationShortcut::Kind::modifier) {
        if (shortcut.key() == ModifierKey::fn) {
            // Fn is handled inside the keyboard and never reaches X11.
            log().log(QStringLiteral("Dictation key: couldn't register ") + title(shortcut) +
                      QStringLiteral(" (no key event)"));
            throw ShortcutError(unusableText);
        }
        return std::nullopt;
    }
    const std::optional<quint32> keycode = DictationKeyTable::xKeycode(shortcut.keyCode());
    const quint16 mask = shortcut.modifiers().x11Mask();
    if (!keycode || keyboard_ == nullptr || !keyboard_->isConnected()) {
        log().log(QStringLiteral("Dictation key: couldn't register ") + title(shortcut) +
                  (keycode ? QStringLiteral(" (no X11 display)") : QStringLiteral(" (no key position)")));
        throw ShortcutError(unusableText);
    }
    const platform::X11Keyboard::GrabResult result = keyboard_->grabKey(*keycode, mask);
    if (result == platform::X11Keyboard::GrabResult::grabbed) {
        return HotKey{*keycode, mask};
    }
    const bool taken = result == platform::X11Keyboard::GrabResult::taken;
    log().log(QStringLiteral("Dictation key: couldn't register ") + title(shortcut) +
              (taken ? QStringLiteral(" (BadAccess)") : QStringLiteral(" (grab refused)")));
    throw ShortcutError(taken ? takenText : unusableText);
}

void DictationHotkey::unregister() {
    if (hotKey_ && keyboard_ != nullptr) {
        keyboard_->ungrabKey(hotKey_->keycode, hotKey_->mask);
    }
    hotKey_.reset();
}

void DictationHotkey::installHandler() {
    if (hotKeyHandler_ || keyboard_ == nullptr) {
        return;
    }
    hotKeyHandler_ =
        connect(keyboard_.data(), &platform::X11Keyboard::grabbedKey, this, &DictationHotkey::handleHotKey);
}

void DictationHotkey::installMonitors() {
    if (keyboard_ == nullptr) {
        return;
    }
    monitors_.append(connect(keyboard_.data(), &platform::X11Keyboard::rawKey, this, &DictationHotkey::handleRawKey));
    monitors_.append(connect(keyboard_.data(), &platform::X11Keyboard::rawButton, this,
                             [this](quint32 button, double time, bool posted) {
                                 if (!posted) {
                                     handleRawButton(button, time);
                                 }
                             }));
}

void DictationHotkey::removeMonitors() {
    for (const QMetaObject::Connection &monitor : std::as_const(monitors_)) {
        QObject::disconnect(monitor);
    }
    monitors_.clear();
}

void DictationHotkey::handleHotKey(quint32 keycode, quint16 modifiers, bool pressed, double time) {
    if (!isRunning_ || shortcut_.kind() != DictationShortcut::Kind::combo || !hotKey_ || keycode != hotKey_->keycode) {
        return;
    }
    if (pressed && modifiers != hotKey_->mask) {
        return;
    }
    perform(detector_.handle(pressed ? HoldDetector::Event::down : HoldDetector::Event::up, false, time));
}

void DictationHotkey::handleRawButton(quint32 button, double time) {
    if (button != 1 && button != 3) {
        return;
    }
    if (!detector_.isHolding() || shortcut_.kind() != DictationShortcut::Kind::modifier) {
        return;
    }
    perform(detector_.handle(HoldDetector::Event::click, false, time));
}

void DictationHotkey::handleRawKey(quint32 keycode, bool pressed, double time, bool posted) {
    const std::optional<quint16> keyCode = DictationKeyTable::keyCode(keycode);
    const bool flagsChanged = keyCode && isModifierPosition(*keyCode);
    if (!flagsChanged && !pressed) {
        return; // key releases other than modifiers' are not watched
    }
    if (!flagsChanged && !detector_.isHolding()) {
        return;
    }
    if (posted) {
        return; // our own typing and paste keys
    }
    if (shortcut_.kind() == DictationShortcut::Kind::combo) {
        if (pressed && keyCode == escapeKeyCode && detector_.isHolding()) {
            detector_.ignoreUntilRelease();
            releaseTimer_.stop();
            onDiscard();
        }
        return;
    }
    const ModifierKey key = shortcut_.key();
    if (!flagsChanged) {
        perform(detector_.handle(keyCode == escapeKeyCode ? HoldDetector::Event::escape : HoldDetector::Event::otherKey,
                                 false, time));
        return;
    }
    if (*keyCode != key.keyCode()) {
        perform(detector_.handle(HoldDetector::Event::otherModifier, false, time));
        return;
    }
    if (!keyboard_) {
        return;
    }
    const quint64 flags = DictationKeyTable::modifierFlags(keyboard_->keysDown());
    if (key.isHeld(flags)) {
        const bool others = (flags & (key.chordFlags() | key.otherSideBit())) != 0;
        perform(detector_.handle(HoldDetector::Event::down, others, time));
    } else {
        perform(detector_.handle(HoldDetector::Event::up, false, time));
    }
}

void DictationHotkey::perform(std::optional<HoldDetector::Action> action) {
    if (!action) {
        return;
    }
    switch (*action) {
    case HoldDetector::Action::begin:
        startReleaseTimer();
        coverTap();
        onBegin();
        return;
    case HoldDetector::Action::commit:
        releaseTimer_.stop();
        onCommit();
        return;
    case HoldDetector::Action::discard:
        releaseTimer_.stop();
        onDiscard();
        return;
    }
}

bool DictationHotkey::tapIsACommand(ModifierKey key, const platform::XkbKeymap *layout) {
    const std::optional<quint32> keycode = DictationKeyTable::xKeycode(key.keyCode());
    if (layout != nullptr && keycode) {
        const std::optional<quint32> keysym = layout->keysym(*keycode);
        return keysym && *keysym >= metaLeftKeysym && *keysym <= hyperRightKeysym;
    }
    switch (key.value()) {
    case ModifierKey::leftOption:
    case ModifierKey::rightOption:
    case ModifierKey::leftCommand:
    case ModifierKey::rightCommand:
        return true;
    default:
        return false;
    }
}

void DictationHotkey::coverTap() {
    // Qt, GTK and the desktops read Alt or Super pressed and released with no key between as a command of its own:
    // Alt focuses the menu bar, Super opens the overview. The user's release of the held key would be such a tap,
    // and the paste or the typed words would follow it into the menu bar. One press and release of a key that
    // types nothing, now while the key is held, makes the hold a chord to all of them; a toolkit takes the neutral
    // key with the modifier held for no shortcut, as no shortcut has a key without a keysym.
    // Only there: a key posted while the user's own keyboard holds a modifier switches the core keyboard between
    // devices, and Qt may then read its keyboard state afresh without the modifiers the user holds (Shift+h giving
    // "h", AltGr+q "q"). A lone Shift, Ctrl or AltGr is no command to take that risk for.
    if (shortcut_.kind() != DictationShortcut::Kind::modifier || keyboard_ == nullptr ||
        !tapIsACommand(shortcut_.key(), keyboard_->keymap())) {
        return;
    }
    if (const std::optional<quint32> neutral = keyboard_->neutralKeycode()) {
        keyboard_->postKeys({{*neutral, true}, {*neutral, false}});
        keyboard_->sync();
    }
}

void DictationHotkey::startReleaseTimer() {
    releaseTimer_.start();
}

void DictationHotkey::cancelReleaseCheck() {
    releaseTimer_.stop();
}

void DictationHotkey::checkRelease() {
    if (!detector_.isHolding()) {
        releaseTimer_.stop();
        return;
    }
    if (keyboard_ == nullptr) {
        return;
    }
    std::optional<QSet<quint32>> down = keyboard_->queryKeymap();
    if (!down) {
        return; // the server did not answer; look again next time
    }
    // A key the typing lifted is up for the server while the user still holds it; its release comes in the raw
    // events.
    down->unite(keyboard_->liftedKeys());
    bool stillDown = false;
    if (shortcut_.kind() == DictationShortcut::Kind::combo) {
        const std::optional<quint32> keycode = DictationKeyTable::xKeycode(shortcut_.keyCode());
        stillDown = keycode && down->contains(*keycode);
    } else {
        stillDown = shortcut_.key().isHeld(DictationKeyTable::modifierFlags(*down));
    }
    if (stillDown) {
        return;
    }
    log().log(QStringLiteral("Dictation key: release was missed, treating it as released"));
    perform(detector_.handle(HoldDetector::Event::up, false, platform::X11Keyboard::monotonicSeconds()));
}

void DictationHotkey::cancelHold() {
    const bool wasHolding = detector_.isHolding();
    detector_.reset();
    releaseTimer_.stop();
    if (wasHolding) {
        onDiscard();
    }
}

void DictationHotkey::rearmAfterWake() {
    if (!isRunning_) {
        return;
    }
    removeMonitors();
    installMonitors();
    cancelHold();
    log().log(QStringLiteral("Dictation key: re-armed after wake"));
}

} // namespace tarnwick

#include "moc_DictationHotkey.cpp"
