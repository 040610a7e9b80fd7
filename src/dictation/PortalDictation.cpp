/*
 * Runs push-to-talk dictation through the desktop's portals: a global shortcut supplies the press
 * and the release, and keysym events sent over a remote-desktop session do the typing.
 * PortalDictation::adapt puts these into the controller's parts, with one PortalHold shared by the
 * key and the typist. The shortcut's signals set that hold and feed the hold detector, whose
 * actions run the begin, commit and discard callbacks. The typist waits for the hold to end before
 * it posts keys. Portal objects are held in QPointers and tested again after a wait, since they
 * may be destroyed while a coroutine is suspended.
 */
#include "dictation/PortalDictation.h"

#include "dictation/DictationHotkey.h"
#include "dictation/DictationKeyTable.h"
#include "platform/PortalGlobalShortcuts.h"
#include "platform/PortalRemoteDesktop.h"
#include "platform/XkbKeymap.h"
#include "service/DebugLog.h"
#include "service/FireAndForget.h"

#include <QCoroDBusPendingCall>
#include <QCoroSignal>

namespace tarnwick {

namespace {

constexpr quint32 backSpaceKeysym = 0xff08;

// The trigger for a modifier held alone. The empty result for fn travels through preferredTrigger
// to setShortcut, which refuses the shortcut.
QString modifierKeysymName(ModifierKey key) {
    switch (key.value()) {
    case ModifierKey::rightOption:
        return QStringLiteral("Alt_R");
    case ModifierKey::leftOption:
        return QStringLiteral("Alt_L");
    case ModifierKey::rightCommand:
        return QStringLiteral("Super_R");
    case ModifierKey::leftCommand:
        return QStringLiteral("Super_L");
    case ModifierKey::rightControl:
        return QStringLiteral("Control_R");
    case ModifierKey::leftControl:
        return QStringLiteral("Control_L");
    case ModifierKey::rightShift:
        return QStringLiteral("Shift_R");
    case ModifierKey::leftShift:
        return QStringLiteral("Shift_L");
    case ModifierKey::fn:
        break; // never reaches the desktop
    }
    return {};
}

// Built on the first call and kept for the life of the process. A null result is kept too and not
// tried again, so a caller that reads the layout must test it first, as preferredTrigger does.
const platform::XkbKeymap *usLayout() {
    static const std::unique_ptr<platform::XkbKeymap> layout = platform::XkbKeymap::fromNames(QStringLiteral("us"));
    return layout.get();
}

// The checks of typing in a Wayland session: which window has the focus is the compositor's secret, and no password
// prompt can be told from a field, so neither ever stops the typing.
TextStreamer::Checks waylandChecks() {
    // Filled by position: front application, keys allowed, password prompt. The constant 0 looks
    // like one application that stays in front; an empty optional would mean that none is.
    return TextStreamer::Checks{
        [] { return std::optional<qint64>(0); },
        [] { return true; },
        [] { return false; },
    };
}

// The arguments are taken by value because the coroutine goes on after bind() has returned. The
// QPointer becomes null if the portal object dies during the wait; `log` is a plain pointer and
// has to outlive it.
QCoro::Task<void> bindShortcut(QPointer<platform::PortalGlobalShortcuts> shortcuts, QString title, QString trigger,
                               DebugLog *log) {
    if (!shortcuts) {
        co_return;
    }
    const std::optional<QString> bound =
        co_await shortcuts->bind(PortalDictationKey::shortcutId, QStringLiteral("Hold to dictate"), trigger);
    DebugLog &out = log != nullptr ? *log : DebugLog::shared();
    // There are three answers: none is a failed bind, an empty string is a bind without a trigger
    // to show, and other text is the trigger the desktop reports, which may differ from the one
    // suggested.
    if (!bound) {
        out.log(QStringLiteral("Dictation key: the desktop didn't bind ") + title);
        if (shortcuts) {
            shortcuts->close(); // the next start asks again
        }
    } else if (bound->isEmpty()) {
        out.log(QStringLiteral("Dictation key: the desktop bound ") + title);
    } else {
        out.log(QStringLiteral("Dictation key: the desktop bound ") + title + QStringLiteral(" as ") + *bound);
    }
}

} // namespace

void PortalHold::setHeld(bool held) {
    // A repeated state is dropped, so released() comes once for each hold, on the change from held
    // to not held. The state is stored before the signal goes out, so a slot that asks isHeld()
    // already gets false.
    if (held_ == held) {
        return;
    }
    held_ = held;
    if (!held_) {
        emit released();
    }
}

PortalDictationKey::PortalDictationKey(platform::PortalGlobalShortcuts &shortcuts, PortalHold &hold,
                                       std::function<double()> seconds, DebugLog *log)
    : shortcuts_(&shortcuts)
    , hold_(hold)
    , seconds_(std::move(seconds))
    , log_(log) {
    // The context object of both connections is the portal object, not this key, so Qt would keep
    // them after the key is gone, with a dangling `this` in the lambdas. They are collected here
    // for the destructor to cut.
    connections_ << QObject::connect(&shortcuts, &platform::PortalGlobalShortcuts::activated, &shortcuts,
                                     [this](const QString &id) {
                                         if (id == shortcutId) {
                                             handle(HoldDetector::Event::down);
                                         }
                                     });
    connections_ << QObject::connect(&shortcuts, &platform::PortalGlobalShortcuts::deactivated, &shortcuts,
                                     [this](const QString &id) {
                                         if (id == shortcutId) {
                                             handle(HoldDetector::Event::up);
                                         }
                                     });
}

// The connections are cut before the session is closed, so that no signal sent during close() can
// reach handle() on a key being destroyed.
PortalDictationKey::~PortalDictationKey() {
    for (const QMetaObject::Connection &connection : std::as_const(connections_)) {
        QObject::disconnect(connection);
    }
    if (shortcuts_) {
        shortcuts_->close();
    }
}

void PortalDictationKey::log(const QString &line) {
    (log_ != nullptr ? *log_ : DebugLog::shared()).log(line);
}

// All three must be callable, since handle() and cancelHold() call them without a test and an
// empty std::function throws. Until this is called they do nothing.
void PortalDictationKey::setCallbacks(std::function<void()> onBegin, std::function<void()> onCommit,
                                      std::function<void()> onDiscard) {
    onBegin_ = std::move(onBegin);
    onCommit_ = std::move(onCommit);
    onDiscard_ = std::move(onDiscard);
}

void PortalDictationKey::start() {
    if (running_) {
        return;
    }
    running_ = true;
    // The binding made before stays: a desktop may ask its user about every new one.
    if (!shortcuts_ || !shortcuts_->isOpen() || bound_ != shortcut_) {
        // Also reached on the first start, when bound_ is still empty and so differs from any
        // shortcut. After stop() and start() with the same shortcut and an open session, this is
        // skipped.
        bind();
    }
    log(QStringLiteral("Dictation key: listening for ") + title(shortcut_));
}

void PortalDictationKey::stop() {
    if (!running_) {
        return;
    }
    // Cleared before the hold is cancelled, so a discard callback that calls stop() again returns
    // at once, and portal signals are ignored from here on.
    running_ = false;
    cancelHold();
    log(QStringLiteral("Dictation key: stopped"));
}

// Both refusals come before any change, so after a throw the old shortcut, its binding and a hold
// under way are as they were. An accepted change while running discards the hold, because its
// release belongs to the session that bind() closes.
void PortalDictationKey::setShortcut(const DictationShortcut &shortcut) {
    if (shortcut == shortcut_) {
        return;
    }
    if (const std::optional<QString> problem = DictationShortcut::problem(shortcut)) {
        throw DictationHotkey::ShortcutError(*problem);
    }
    if (preferredTrigger(shortcut).isEmpty()) {
        throw DictationHotkey::ShortcutError(QStringLiteral("That shortcut can't be used."));
    }
    shortcut_ = shortcut;
    if (running_) {
        cancelHold();
        bind();
    } else if (shortcuts_ && shortcuts_->isOpen()) {
        shortcuts_->close(); // bound anew at the next start
    }
    log(QStringLiteral("Dictation key: shortcut is now ") + title(shortcut_));
}

QString PortalDictationKey::title(const DictationShortcut &shortcut) const {
    return DictationShortcut::title(shortcut, usLayout());
}

void PortalDictationKey::bind() {
    if (shortcuts_ && shortcuts_->isOpen()) {
        shortcuts_->close(); // a session's shortcuts stay as first bound
    }
    // Records what was asked for, not what the desktop granted. When the bind fails, bindShortcut
    // closes the session, so start() binds again on its isOpen() test although bound_ matches.
    bound_ = shortcut_;
    fireAndForget(bindShortcut(shortcuts_, title(shortcut_), preferredTrigger(shortcut_), log_), log_);
}

void PortalDictationKey::handle(HoldDetector::Event event) {
    if (!running_) {
        return;
    }
    // The hold is updated before the detector's action runs. On a release, text typed from
    // onCommit_ therefore finds the shortcut already let go and doesn't wait for a signal that has
    // passed.
    hold_.setHeld(event == HoldDetector::Event::down);
    const std::optional<HoldDetector::Action> action = detector_.handle(event, false, seconds_());
    if (!action) {
        return;
    }
    switch (*action) {
    case HoldDetector::Action::begin:
        onBegin_();
        break;
    case HoldDetector::Action::commit:
        onCommit_();
        break;
    case HoldDetector::Action::discard:
        onDiscard_();
        break;
    }
}

// Ends a hold without committing it. Whether one was under way is read before the reset, so
// onDiscard_ runs only for a recording that had begun.
void PortalDictationKey::cancelHold() {
    const bool holding = detector_.isHolding();
    detector_.reset();
    hold_.setHeld(false);
    if (holding) {
        onDiscard_();
    }
}

QString PortalDictationKey::preferredTrigger(const DictationShortcut &shortcut) {
    if (shortcut.kind() == DictationShortcut::Kind::modifier) {
        return modifierKeysymName(shortcut.key());
    }
    // Two lookups lead to the name: the table turns the shortcut's key code into an X keycode, and
    // the US layout turns that into a keysym. A miss at either step, or a keysym without a name,
    // gives an empty trigger.
    const std::optional<quint32> keycode = DictationKeyTable::xKeycode(shortcut.keyCode());
    const platform::XkbKeymap *layout = usLayout();
    if (!keycode || layout == nullptr) {
        return {};
    }
    const std::optional<quint32> keysym = layout->keysym(*keycode);
    const QString name = keysym ? platform::XkbKeymap::keysymName(*keysym) : QString();
    if (name.isEmpty()) {
        return {};
    }
    // The prefixes have a fixed order, whatever order the keys were pressed in: Shift and Control
    // with k build "CTRL+", then "CTRL+SHIFT+", then "CTRL+SHIFT+k".
    const DictationShortcut::Modifiers modifiers = shortcut.modifiers();
    QString trigger;
    if (modifiers.contains(DictationShortcut::Modifiers::control)) {
        trigger += QStringLiteral("CTRL+");
    }
    if (modifiers.contains(DictationShortcut::Modifiers::option)) {
        trigger += QStringLiteral("ALT+");
    }
    if (modifiers.contains(DictationShortcut::Modifiers::shift)) {
        trigger += QStringLiteral("SHIFT+");
    }
    if (modifiers.contains(DictationShortcut::Modifiers::command)) {
        trigger += QStringLiteral("LOGO+");
    }
    return trigger + name;
}

PortalTypist::PortalTypist(platform::PortalRemoteDesktop &desktop, PortalHold &hold)
    : desktop_(&desktop)
    , hold_(&hold) {}

std::optional<QList<quint32>> PortalTypist::keysyms(const QString &text) {
    QList<quint32> keysyms;
    // toUcs4 joins surrogate pairs, so U+1F600, two UTF-16 units in the QString, is looked up once
    // and yields one keysym.
    for (const char32_t codePoint : text.toUcs4()) {
        const std::optional<quint32> keysym = platform::PortalRemoteDesktop::keysymFor(codePoint);
        if (!keysym) {
            return std::nullopt;
        }
        keysyms << *keysym;
    }
    return keysyms;
}

// An untypable text is turned down before post(), so it neither waits for the shortcut nor starts
// a session.
QCoro::Task<bool> PortalTypist::type(QString text) {
    const std::optional<QList<quint32>> found = keysyms(text);
    if (!found) {
        co_return false;
    }
    co_return co_await post(*found);
}

// A negative count becomes 0, and the empty list makes post() succeed at once. A count of 3 gives
// three BackSpace keysyms, sent as six events.
QCoro::Task<bool> PortalTypist::deleteCharacters(int count) {
    co_return co_await post(QList<quint32>(std::max(0, count), backSpaceKeysym));
}

QCoro::Task<bool> PortalTypist::post(QList<quint32> keysyms) {
    // The members are copied into the coroutine's own frame, so nothing after a co_await reads
    // `this`, and the typist may be gone by then.
    QPointer<platform::PortalRemoteDesktop> desktop = desktop_;
    QPointer<PortalHold> hold = hold_;
    if (keysyms.isEmpty()) {
        co_return true;
    }
    // A release the desktop never sent must not hold the words back for good: no recording is longer than this.
    if (hold && hold->isHeld()) {
        // Resumes on released() or when the time is up; the result is not looked at, and typing
        // goes on in both cases.
        co_await qCoro(hold.data(), &PortalHold::released, DictationController::longestRecording);
    }
    if (!desktop) {
        co_return false;
    }
    // The portal object is tested once more after the wait, since it can disappear while the
    // desktop is asking the user.
    const bool started = co_await desktop->start();
    if (!started || !desktop) {
        co_return false;
    }
    // Each key is let go before the next goes down: "ab" becomes a down, a up, b down, b up, so
    // two keysyms reserve four places.
    QList<std::pair<quint32, bool>> events;
    events.reserve(keysyms.size() * 2);
    for (const quint32 keysym : std::as_const(keysyms)) {
        events.append({keysym, true});
        events.append({keysym, false});
    }
    const bool sent = co_await desktop->notifyKeysyms(std::move(events));
    co_return sent;
}

// The three portal pointers are dereferenced here and must not be null. Streamer and paste share
// one typist, so both type through the same session and respect the same hold.
void PortalDictation::adapt(DictationController::Parts &parts, const Portals &portals, DebugLog *log) {
    auto typist = std::make_shared<PortalTypist>(*portals.typing, *portals.hold);
    parts.key = std::make_unique<PortalDictationKey>(*portals.shortcuts, *portals.hold, parts.timing.seconds, log);
    parts.streamer = std::make_unique<TypingStreamer>(typist, waylandChecks(), log);
    QPointer<platform::PortalRemoteDesktop> desktop(portals.typing);
    const QDBusConnection bus = portals.bus;
    // Taken before the next assignment replaces it; the new function calls it once both portals
    // have been found.
    auto speech = parts.system.availability;
    parts.system.availability = [bus, speech] { return availability(bus, speech); };
    // Approved once the typing session runs; asking starts it, and the desktop shows its own prompt.
    parts.system.accessibility = [desktop] { return desktop && desktop->isStarted(); };
    parts.system.promptAccessibility = [desktop, log] {
        if (desktop) {
            // The lambda captures nothing and gets the pointer as a parameter, because parameters
            // are copied into the coroutine's frame, while captures would die with the temporary
            // lambda at the end of this statement.
            fireAndForget(
                [](QPointer<platform::PortalRemoteDesktop> asked) -> QCoro::Task<void> {
                    if (asked) {
                        co_await asked->start();
                    }
                }(desktop),
                log);
        }
    };
    auto copy = parts.system.copy;
    parts.system.paste = [desktop, typist, copy, log](QString text) {
        return typeWhole(std::move(text), desktop, typist, copy, log);
    };
    parts.system.secureInput = [] { return false; };
}

QCoro::Task<DictationAvailability>
PortalDictation::availability(QDBusConnection bus, std::function<QCoro::Task<DictationAvailability>()> speech) {
    const bool shortcuts = co_await platform::PortalGlobalShortcuts::offered(bus);
    if (!shortcuts) {
        co_return DictationAvailability::noShortcutPortal;
    }
    // Only whether a version is offered matters here, not which one.
    const std::optional<uint> typing = co_await platform::PortalRemoteDesktop::offeredVersion(bus);
    if (!typing) {
        co_return DictationAvailability::noTypingPortal;
    }
    const DictationAvailability answer = co_await speech();
    co_return answer;
}

QCoro::Task<PasteOutcome> PortalDictation::typeWhole(QString text, QPointer<platform::PortalRemoteDesktop> desktop,
                                                     std::shared_ptr<PortalTypist> typist,
                                                     std::function<void(QString)> copy, DebugLog *log) {
    // The text is copied rather than moved into the typist, because the fallback below still needs
    // it for the clipboard.
    const bool typed = co_await typist->type(text);
    if (typed) {
        co_return PasteOutcome::pasted();
    }
    // A portal object that is gone counts as declined. Otherwise a failure without a refusal, such
    // as a character that has no keysym, is reported as postFailed.
    const bool declined = !desktop || desktop->wasDeclined();
    (log != nullptr ? *log : DebugLog::shared())
        .log(declined ? QStringLiteral("Dictation paste: the desktop didn't allow typing, left text on the clipboard")
                      : QStringLiteral("Dictation paste: couldn't type the text, left text on the clipboard"));
    copy(text);
    co_return PasteOutcome::copied(declined ? PasteOutcome::CopiedReason::noAccessibility
                                            : PasteOutcome::CopiedReason::postFailed);
}

} // namespace tarnwick

#include "moc_PortalDictation.cpp"
