/*
 * Turns the dictation controller's state into captions, dot names and picker entries for the
 * settings rows, and hands the user's choices back to it. Most values are computed on read, so
 * controller signals are simply relayed as changed; the device list, language list and both
 * selections are cached here and announced by entriesChanged. A shortcut recording starts by
 * suspending the controller's key and filtering the window's events, handleKey feeds those events
 * to the recorder, and stopRecording undoes both. Hiding the tab, leaving the application,
 * switching dictation off, replacing the controller and destruction all end in stopRecording, so
 * the key is not left suspended.
 */
#include "dictation/DictationSettingsModel.h"

#include "dictation/DictationKeyTable.h"
#include "platform/Preferences.h"
#include "service/DebugLog.h"
#include "service/FireAndForget.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QWindow>

#include <cmath>

namespace tarnwick {

namespace {

// Both pickers share this shape. The tag is the value that gets stored, and an empty tag stands
// for the system's choice; the divider is set on that first entry only.
QVariantMap entry(const QString &name, const QString &tag, bool divider = false) {
    return {{QStringLiteral("name"), name}, {QStringLiteral("tag"), tag}, {QStringLiteral("divider"), divider}};
}

} // namespace

DictationSettingsModel::DictationSettingsModel(QObject *parent)
    : QObject(parent) {
    // Both directions matter: leaving the application ends a recording, and coming back reads the
    // permissions again.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &DictationSettingsModel::applicationStateChanged);
}

DictationSettingsModel::~DictationSettingsModel() {
    // Destruction in the middle of a recording would otherwise leave the controller's key
    // suspended.
    stopRecording();
}

void DictationSettingsModel::setControllerObject(QObject *controller) {
    // Null, or an object of another type, casts to null, which detaches the model from its
    // controller.
    auto *typed = qobject_cast<DictationController *>(controller);
    if (typed == controller_) {
        return;
    }
    // This has to run while controller_ still points at the old controller, because stopRecording
    // resumes the key on whatever controller_ holds. After the assignment below, the old one would
    // stay suspended.
    stopRecording();
    // The old controller may live on after being replaced; without this its signals would keep
    // triggering changed here.
    for (const QMetaObject::Connection &connection : std::as_const(controllerConnections_)) {
        disconnect(connection);
    }
    controllerConnections_.clear();
    controller_ = typed;
    if (typed != nullptr) {
        // The stored language is read only here; afterwards chooseLanguage keeps the cached value
        // current. No stored value gives an empty string, which is the tag of the picker's system
        // entry.
        selectedLanguage_ = typed->preferences().stringValue(DictationController::languageKey).value_or(QString());
        // These signals only require the rows to be read again, so they go straight to changed.
        // isOnChanged is connected separately because switching off must also end a recording.
        for (auto signal : {&DictationController::availabilityChanged, &DictationController::modelStateChanged,
                            &DictationController::languageNameChanged, &DictationController::microphoneChanged,
                            &DictationController::accessibilityChanged, &DictationController::shortcutChanged,
                            &DictationController::typesWhileSpeakingChanged}) {
            controllerConnections_.append(connect(typed, signal, this, &DictationSettingsModel::changed));
        }
        controllerConnections_.append(
            connect(typed, &DictationController::isOnChanged, this, &DictationSettingsModel::controllerIsOnChanged));
    }
    // All three are emitted for a null controller as well, since every row then falls back to its
    // value without one.
    emit controllerChanged();
    emit changed();
    emit entriesChanged();
}

void DictationSettingsModel::setShown(bool shown) {
    if (shown_ == shown) {
        return;
    }
    shown_ = shown;
    emit shownChanged();
    // A recording swallows the window's keys, so it must not outlive the tab that shows it. The
    // flag is already updated and announced when stopRecording emits changed.
    if (!shown) {
        stopRecording();
    }
}

void DictationSettingsModel::setWindow(QWindow *window) {
    if (window_ == window) {
        return;
    }
    // Remembered before the flag is cleared, so that an active filter moves from the old window to
    // the new one and the recording goes on there. window_ is a QPointer, so an old window that
    // was already destroyed reads as null and needs no removal.
    const bool wasMonitoring = monitoring_;
    if (monitoring_ && window_) {
        window_->removeEventFilter(this);
    }
    monitoring_ = false;
    window_ = window;
    if (wasMonitoring && window_) {
        window_->installEventFilter(this);
        monitoring_ = true;
    }
    emit windowChanged();
}

void DictationSettingsModel::controllerIsOnChanged() {
    // Switching off hides the detail rows, including the one that could cancel the recording, so
    // the recording ends with them.
    if (controller_ && !controller_->isOn()) {
        stopRecording();
    }
    emit changed();
}

void DictationSettingsModel::applicationStateChanged() {
    // Any state other than active ends the recording: key releases that go to another application
    // would not reach the recorder, and the controller's key has to work again there.
    if (QGuiApplication::applicationState() == Qt::ApplicationActive) {
        if (controller_) {
            // Both permissions can be changed outside the application, so the system's present
            // answers are copied into the controller on return.
            controller_->setMicrophone(controller_->system().microphone());
            controller_->setAccessibility(controller_->system().accessibility());
        }
    } else {
        stopRecording();
    }
}

// ---- What the rows show -------------------------------------------------------------------------------------

QString DictationSettingsModel::mainCaption() const {
    if (!controller_) {
        return {};
    }
    // A reason why dictation can't run replaces the usage hint; the hint is built only when there
    // is no such text.
    if (const std::optional<QString> text = DictationController::availabilityText(controller_->availability())) {
        return *text;
    }
    return QStringLiteral("Hold ") + controller_->shortcutTitle(controller_->shortcut()) +
           QStringLiteral(", speak, release.") +
           QStringLiteral(" The text is typed where your cursor is. Speech is transcribed on this computer.");
}

bool DictationSettingsModel::switchEnabled() const {
    return controller_ && controller_->availability() == DictationAvailability::available;
}

bool DictationSettingsModel::switchOn() const {
    // A controller that is on but not available shows as off. Its own setting is not touched, so
    // the switch shows on again once it becomes available.
    return switchEnabled() && controller_->isOn();
}

bool DictationSettingsModel::showsDetails() const {
    return switchOn();
}

QString DictationSettingsModel::shortcutCaption() const {
    // The order is the precedence: a problem hides the recording prompt, so a refused key explains
    // itself even while the recording continues. The current shortcut's title comes last.
    if (shortcutProblem_) {
        return *shortcutProblem_;
    }
    if (isRecording_) {
        return recordingPrompt;
    }
    return controller_ ? controller_->shortcutTitle(controller_->shortcut()) : QString();
}

QString DictationSettingsModel::shortcutNote() const {
    // The note describes the current shortcut, so it is left out while the caption shows a prompt
    // or a problem instead.
    if (!controller_ || isRecording_ || shortcutProblem_) {
        return {};
    }
    return DictationShortcut::note(controller_->shortcut()).value_or(QString());
}

bool DictationSettingsModel::showsReset() const {
    // Resetting is offered only when it would change something, and not while the row serves a
    // recording.
    return !isRecording_ && controller_ && !(controller_->shortcut() == DictationShortcut::defaultShortcut());
}

QString DictationSettingsModel::changeTitle() const {
    return isRecording_ ? QStringLiteral("Cancel") : QStringLiteral("Change");
}

bool DictationSettingsModel::typesWhileSpeaking() const {
    return controller_ && controller_->typesWhileSpeaking();
}

QString DictationSettingsModel::microphoneDot() const {
    // Without a controller this counts as notAsked. That case leaves the switch for the shared
    // return below, giving "warn".
    switch (controller_ ? controller_->microphone() : DictationPermissions::State::notAsked) {
    case DictationPermissions::State::allowed:
        return QStringLiteral("good");
    case DictationPermissions::State::denied:
        return QStringLiteral("danger");
    case DictationPermissions::State::notAsked:
        break;
    }
    return QStringLiteral("warn");
}

QString DictationSettingsModel::microphoneCaption() const {
    switch (controller_ ? controller_->microphone() : DictationPermissions::State::notAsked) {
    case DictationPermissions::State::allowed:
        return QStringLiteral("Allowed.");
    case DictationPermissions::State::denied:
        return QStringLiteral("Off for Tarnwick, so it can't hear you.");
    case DictationPermissions::State::notAsked:
        break;
    }
    return QStringLiteral("Not asked yet.");
}

bool DictationSettingsModel::showsMicrophonePicker() const {
    // The picker and the Allow button exclude each other: allowed shows the picker, notAsked shows
    // the button, and denied or no controller shows neither.
    return controller_ && controller_->microphone() == DictationPermissions::State::allowed;
}

bool DictationSettingsModel::showsAllow() const {
    return controller_ && controller_->microphone() == DictationPermissions::State::notAsked;
}

QString DictationSettingsModel::accessibilityDot() const {
    // Accessibility is a plain yes or no here, so a missing permission gives "warn"; there is no
    // "danger" as with a denied microphone.
    return controller_ && controller_->accessibility() ? QStringLiteral("good") : QStringLiteral("warn");
}

QString DictationSettingsModel::accessibilityCaption() const {
    return controller_ && controller_->accessibility()
               ? QStringLiteral("Allowed.")
               : QStringLiteral("Needed to hear the key in other apps and to paste.");
}

QString DictationSettingsModel::languageDot() const {
    // unknown, notInstalled and downloading all fall to the default and give "warn"; no controller
    // is treated as unknown.
    switch (controller_ ? controller_->modelState().kind : DictationModelState::Kind::unknown) {
    case DictationModelState::Kind::failed:
        return QStringLiteral("danger");
    case DictationModelState::Kind::ready:
        return QStringLiteral("good");
    default:
        return QStringLiteral("warn");
    }
}

QString DictationSettingsModel::modelText(const DictationModelState &state) {
    switch (state.kind) {
    case DictationModelState::Kind::downloading:
        // The fraction is rounded to a whole percent: 0.126 becomes 12.6 and then 13, giving
        // "Downloading 13%". arg replaces %1 only, and the last percent sign stays as text.
        return QStringLiteral("Downloading %1%").arg(std::lround(state.fraction * 100));
    case DictationModelState::Kind::failed:
        return state.text;
    case DictationModelState::Kind::unknown:
        return QStringLiteral("Checking\u2026");
    case DictationModelState::Kind::notInstalled:
        return QStringLiteral("Speech model not downloaded yet");
    case DictationModelState::Kind::ready:
        return QStringLiteral("Ready");
    }
    // Reached only by a value that is none of the kinds above.
    return {};
}

QString DictationSettingsModel::languageCaption() const {
    if (!controller_) {
        return {};
    }
    const QString text = modelText(controller_->modelState());
    // With a language name the two parts are joined by a middle dot, as in "English · Ready";
    // without one the model text stands alone.
    if (const std::optional<QString> &name = controller_->languageName()) {
        return *name + QStringLiteral(" \u00b7 ") + text;
    }
    return text;
}

QVariantList DictationSettingsModel::microphoneEntries() const {
    // defaultMicrophoneName is a callable that may be unset, so it is tested before the call. An
    // unset callable and an empty answer both lead to the plain "System default".
    const std::optional<QString> name = controller_ && controller_->system().defaultMicrophoneName
                                            ? controller_->system().defaultMicrophoneName()
                                            : std::nullopt;
    QVariantList entries{entry(name ? QStringLiteral("System default (") + *name + QStringLiteral(")")
                                    : QStringLiteral("System default"),
                               QString(), true)};
    bool found = false;
    for (const DictationMicrophones::Microphone &microphone : microphones_) {
        entries.append(entry(microphone.name, microphone.uid));
        found = found || microphone.uid == selectedMicrophone_;
    }
    // A chosen device that is not in the list gets an entry of its own, tagged with its uid. With
    // devices A and B present and C chosen, the entries are system, A, B, "Not connected", and the
    // index is 3; without the extra entry the picker would show the system default although C is
    // still stored.
    if (!selectedMicrophone_.isEmpty() && !found) {
        entries.append(entry(QStringLiteral("Not connected"), selectedMicrophone_));
    }
    return entries;
}

int DictationSettingsModel::microphoneIndex() const {
    const QVariantList entries = microphoneEntries();
    for (qsizetype index = 0; index < entries.size(); ++index) {
        // The match is by tag, not name, since names can repeat. An empty selection matches the
        // system entry at 0, and microphoneEntries adds an entry for a missing device, so the
        // selected tag is always found before the fallback.
        if (entries[index].toMap().value(QStringLiteral("tag")).toString() == selectedMicrophone_) {
            return static_cast<int>(index);
        }
    }
    return 0;
}

QVariantList DictationSettingsModel::languageEntries() const {
    const QLocale current;
    QVariantList entries{entry(DictationLanguage::systemChoiceName(current), QString(), true)};
    bool found = false;
    for (const DictationLanguage::Option &option : languages_) {
        entries.append(entry(option.name, option.identifier));
        found = found || option.identifier == selectedLanguage_;
    }
    // This covers a stored language the engine doesn't offer, and also the time before appeared
    // has filled languages_, so the picker can name the choice in both cases.
    if (!selectedLanguage_.isEmpty() && !found) {
        // replace works in place, so a copy is changed: "de-AT" is looked up as "de_AT" for its
        // display name, while the tag keeps "de-AT" and still equals the selection.
        QString underscored = selectedLanguage_;
        entries.append(
            entry(DictationLanguage::displayName(underscored.replace(QLatin1Char('-'), QLatin1Char('_')), current),
                  selectedLanguage_));
    }
    return entries;
}

int DictationSettingsModel::languageIndex() const {
    const QVariantList entries = languageEntries();
    for (qsizetype index = 0; index < entries.size(); ++index) {
        if (entries[index].toMap().value(QStringLiteral("tag")).toString() == selectedLanguage_) {
            return static_cast<int>(index);
        }
    }
    return 0;
}

QVariantMap DictationSettingsModel::texts() {
    // Exposed as a CONSTANT property without a notify signal, so these values must not vary while
    // the object lives.
    return {
        {QStringLiteral("mainTitle"), QStringLiteral("Dictate into any app")},
        {QStringLiteral("shortcutTitle"), QStringLiteral("Shortcut")},
        {QStringLiteral("reset"), QStringLiteral("Reset")},
        {QStringLiteral("streamingTitle"), QStringLiteral("Type as you speak")},
        {QStringLiteral("streamingNote"),
         QStringLiteral("Words appear while you hold the shortcut, and are corrected as the sentence settles. Off: "
                        "the text is pasted when you release.")},
        {QStringLiteral("microphoneTitle"), QStringLiteral("Microphone")},
        {QStringLiteral("allow"), QStringLiteral("Allow")},
        {QStringLiteral("accessibilityTitle"), QStringLiteral("Accessibility")},
        {QStringLiteral("languageTitle"), QStringLiteral("Language")},
    };
}

// ---- What the rows do ---------------------------------------------------------------------------------------

void DictationSettingsModel::appeared() {
    // Everything here needs the controller, so it must be set before the page reports that it
    // appeared; otherwise the lists stay empty until the next call.
    if (!controller_) {
        return;
    }
    controller_->setMicrophone(controller_->system().microphone());
    controller_->setAccessibility(controller_->system().accessibility());
    // The page can appear many times, but the watch is registered only once. watchMicrophones may
    // be unset; the list is then refreshed only by calls to reloadMicrophones.
    if (!watchingDevices_ && controller_->system().watchMicrophones) {
        watchingDevices_ = true;
        controller_->system().watchMicrophones(this, [this] { reloadMicrophones(); });
    }
    reloadMicrophones();
    // The languages are asked for once and kept; an empty answer is asked for again at the next
    // appearance. reloadMicrophones has already emitted entriesChanged before this list was
    // filled, so it is emitted again.
    if (languages_.isEmpty()) {
        languages_ = DictationLanguage::options(controller_->engine().supportedLocales());
        emit entriesChanged();
    }
}

void DictationSettingsModel::disappeared() {
    stopRecording();
}

void DictationSettingsModel::reloadMicrophones() {
    // Cleared first, so the list ends up empty when there is no controller or no way to list
    // devices. The stored choice is read again as well, which picks up a change made elsewhere in
    // the preferences.
    microphones_.clear();
    if (controller_) {
        if (controller_->system().microphones) {
            microphones_ = controller_->system().microphones();
        }
        selectedMicrophone_ =
            controller_->preferences().stringValue(DictationController::microphoneKey).value_or(QString());
    }
    emit entriesChanged();
}

void DictationSettingsModel::setOn(bool on) {
    if (controller_) {
        controller_->setOn(on);
    }
}

void DictationSettingsModel::setTypesWhileSpeaking(bool on) {
    if (controller_) {
        controller_->setTypesWhileSpeaking(on);
    }
}

void DictationSettingsModel::requestMicrophone() {
    if (controller_) {
        // The request is not awaited. The rows follow when the controller emits microphoneChanged,
        // which is relayed as changed.
        fireAndForget(controller_->requestMicrophone());
    }
}

void DictationSettingsModel::chooseMicrophone(int index) {
    // The index counts in the list the picker shows, system entry and any "Not connected" entry
    // included, so the same function rebuilds it here. A negative or too large index changes
    // nothing.
    const QVariantList entries = microphoneEntries();
    if (!controller_ || index < 0 || index >= entries.size()) {
        return;
    }
    selectedMicrophone_ = entries[index].toMap().value(QStringLiteral("tag")).toString();
    // The system default is stored as the absence of the key. reloadMicrophones turns a missing
    // value back into the empty tag, so the two must stay in step.
    if (selectedMicrophone_.isEmpty()) {
        controller_->preferences().remove(DictationController::microphoneKey);
    } else {
        controller_->preferences().setValue(DictationController::microphoneKey, selectedMicrophone_);
    }
    // The log records only whether a device was chosen, not its name or uid.
    DebugLog::shared().log(QStringLiteral("Dictation: microphone set to ") + (selectedMicrophone_.isEmpty()
                                                                                  ? QStringLiteral("the system default")
                                                                                  : QStringLiteral("a chosen device")));
    emit entriesChanged();
}

void DictationSettingsModel::chooseLanguage(int index) {
    const QVariantList entries = languageEntries();
    if (!controller_ || index < 0 || index >= entries.size()) {
        return;
    }
    selectedLanguage_ = entries[index].toMap().value(QStringLiteral("tag")).toString();
    // The empty system tag becomes nullopt. Unlike the microphone, the language is not written to
    // the preferences here but handed to the controller.
    controller_->setLanguage(selectedLanguage_.isEmpty() ? std::nullopt : std::optional<QString>(selectedLanguage_));
    emit entriesChanged();
}

void DictationSettingsModel::toggleRecording() {
    if (isRecording_) {
        stopRecording();
    } else {
        startRecording();
    }
}

void DictationSettingsModel::reset() {
    if (!controller_) {
        return;
    }
    // The controller may refuse the shortcut and answer with the reason. The reason is then shown,
    // and a recording in progress goes on.
    if (std::optional<QString> problem = controller_->setShortcut(DictationShortcut::defaultShortcut())) {
        shortcutProblem_ = problem;
        emit changed();
        return;
    }
    // stopRecording emits changed only if a recording was running, so it is emitted once more
    // below for the ordinary case.
    stopRecording();
    emit changed();
}

void DictationSettingsModel::startRecording() {
    if (isRecording_ || !controller_) {
        return;
    }
    // Suspended before any key is read, so that pressing the current shortcut during the recording
    // doesn't start dictation.
    controller_->suspendKey();
    // A fresh recorder forgets modifiers that an earlier, cancelled recording still counted as
    // held.
    recorder_ = ShortcutRecorder();
    shortcutProblem_.reset();
    isRecording_ = true;
    if (window_) {
        window_->installEventFilter(this);
        monitoring_ = true;
    }
    emit changed();
}

void DictationSettingsModel::stopRecording() {
    // Many paths call this whether or not a recording runs. The early return keeps resumeKey
    // paired with the suspendKey of startRecording.
    if (!isRecording_) {
        return;
    }
    if (monitoring_ && window_) {
        window_->removeEventFilter(this);
    }
    monitoring_ = false;
    isRecording_ = false;
    // Clearing the problem lets the caption go back to the current shortcut's title.
    shortcutProblem_.reset();
    if (controller_) {
        controller_->resumeKey();
    }
    emit changed();
}

bool DictationSettingsModel::eventFilter(QObject *watched, QEvent *event) {
    // Releases are needed as well as presses, because letting go of a modifier is a step for the
    // recorder. Other events, and all events outside a recording, take the normal path.
    if (isRecording_ && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        return handleKey(*static_cast<QKeyEvent *>(event));
    }
    return QObject::eventFilter(watched, event);
}

bool DictationSettingsModel::handleKey(const QKeyEvent &event) {
    if (!isRecording_) {
        return false;
    }
    const bool press = event.type() == QEvent::KeyPress;
    // The scan code names the key's position, not its character, so the recorded key does not
    // depend on the keyboard layout. The table gives the key code that DictationShortcut stores.
    const std::optional<quint16> keyCode = DictationKeyTable::keyCode(event.nativeScanCode());
    const std::optional<ModifierKey> modifier = keyCode ? ModifierKey::fromKeyCode(*keyCode) : std::nullopt;
    std::optional<ShortcutRecorder::Event> step;
    if (modifier) {
        // A held modifier repeats its press; passing that on would report the same key going down
        // again. The repeat is still swallowed.
        if (event.isAutoRepeat()) {
            return true;
        }
        step = press ? ShortcutRecorder::Event(ShortcutRecorder::ModifierDown{*modifier})
                     : ShortcutRecorder::Event(ShortcutRecorder::ModifierUp{*modifier});
    } else if (press) {
        if (event.isAutoRepeat()) {
            return true;
        }
        // A key without a table entry can't be stored. The recording stays open, so another key
        // can be pressed at once.
        if (!keyCode) {
            shortcutProblem_ = QStringLiteral("That shortcut can't be used.");
            emit changed();
            return true;
        }
        DictationShortcut::Modifiers modifiers;
        // Qt's flags are mapped to the shortcut's own bits, with Alt as option and Meta as
        // command. Space pressed while Ctrl and Shift are held becomes KeyDown{49, control |
        // shift}.
        const Qt::KeyboardModifiers held = event.modifiers();
        modifiers.rawValue =
            static_cast<quint8>((held.testFlag(Qt::ControlModifier) ? DictationShortcut::Modifiers::control : 0) |
                                (held.testFlag(Qt::AltModifier) ? DictationShortcut::Modifiers::option : 0) |
                                (held.testFlag(Qt::ShiftModifier) ? DictationShortcut::Modifiers::shift : 0) |
                                (held.testFlag(Qt::MetaModifier) ? DictationShortcut::Modifiers::command : 0));
        step = ShortcutRecorder::Event(ShortcutRecorder::KeyDown{*keyCode, modifiers});
    } else {
        return false; // a release of an ordinary key
    }
    const std::optional<ShortcutRecorder::Outcome> outcome = recorder_.handle(*step);
    // The recorder needs more events, for example after a modifier goes down, which may be a
    // shortcut by itself or the start of a combination.
    if (!outcome) {
        return true;
    }
    switch (outcome->kind) {
    case ShortcutRecorder::Outcome::Kind::done:
        // The shortcut is set before stopRecording resumes the key. If the controller refuses it,
        // its reason is shown and the recording continues.
        if (std::optional<QString> problem =
                controller_ ? controller_->setShortcut(*outcome->shortcut) : std::optional<QString>()) {
            shortcutProblem_ = problem;
            emit changed();
        } else {
            stopRecording();
        }
        break;
    case ShortcutRecorder::Outcome::Kind::rejected:
        // The recorder turned the key down itself, so the controller is not asked; its text is
        // shown and the recording goes on.
        shortcutProblem_ = outcome->text;
        emit changed();
        break;
    case ShortcutRecorder::Outcome::Kind::cancel:
        stopRecording();
        break;
    }
    return true;
}

} // namespace tarnwick

#include "moc_DictationSettingsModel.cpp"
