/*
 * Turns the step's state and the dictation controller into the row and picker maps the screen
 * binds to; either may be missing, and the getters then fall back to empty or default values.
 * Rows, items and indexes are computed at each read, while the microphones, the languages and the
 * chosen language are kept here. Since bindings read again only on a signal, a change to kept data
 * must be followed by changed(), or by languagesChanged() for the language picker.
 */
#include "DictationScreenModel.h"

#include <QGuiApplication>
#include <QLocale>

namespace tarnwick {

QVariantMap DictationScreenModel::texts() {
    return {{QStringLiteral("microphoneLabel"), QStringLiteral("Microphone")},
            {QStringLiteral("languageLabel"), QStringLiteral("Language")}};
}

namespace {

QVariantMap row(const QString &key, const QString &title, const QString &detail, const QString &dot,
                const QString &trailing) {
    return {{QStringLiteral("key"), key},
            {QStringLiteral("title"), title},
            {QStringLiteral("detail"), detail},
            {QStringLiteral("dot"), dot},
            {QStringLiteral("trailing"), trailing}};
}

// An empty value stands for the system's own choice in both pickers.
QVariantMap item(const QString &value, const QString &text) {
    return {{QStringLiteral("value"), value}, {QStringLiteral("text"), text}, {QStringLiteral("divider"), false}};
}

// Takes up an index like any other item, which is why the index getters count from 2 for real
// entries.
QVariantMap divider() {
    return {
        {QStringLiteral("value"), QString()}, {QStringLiteral("text"), QString()}, {QStringLiteral("divider"), true}};
}

// The current locale's name for a locale identifier (BCP 47 or underscore form).
QString localeName(QString identifier) {
    // The parameter is a copy, so replacing in place leaves the caller's text alone: "en-GB" is
    // looked up as "en_GB".
    return DictationLanguage::displayName(identifier.replace(QLatin1Char('-'), QLatin1Char('_')), QLocale());
}

} // namespace

DictationScreenModel::DictationScreenModel(QObject *parent)
    : GuideScreenModel(parent) {
    // Without an application object there is no state change to listen to; the model still works,
    // but permissions are then read only by appeared().
    if (qGuiApp == nullptr) {
        return;
    }
    // Permissions can change while the user is in another program, so they are read again on
    // return. With this model as context, the connection ends when the model is destroyed.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive && controller_) {
            controller_->refreshPermissions();
        }
    });
}

QString DictationScreenModel::detail() const {
    return QStringLiteral("Hold a key, talk, and the words are typed where your cursor is. Speech is turned into text "
                          "on this computer.");
}

void DictationScreenModel::setControllerObject(QObject *controller) {
    setController(qobject_cast<GuideDictation *>(controller));
}

// Setting the same controller again does nothing, so the chosen language is not reloaded and no
// signal goes out.
void DictationScreenModel::setController(GuideDictation *controller) {
    if (controller_ == controller) {
        return;
    }
    // Must come before the new connection is stored, or the former controller would go on
    // triggering changed() here.
    disconnect(controllerConnection_);
    controller_ = controller;
    if (controller != nullptr) {
        controllerConnection_ = connect(controller, &GuideDictation::changed, this, &GuideScreenModel::changed);
        // The stored language is copied once, at this point; afterwards only chooseLanguage()
        // updates the copy. No stored language becomes the empty text, which selects the system
        // entry.
        selectedLanguage_ = controller->storedLanguage().value_or(QString());
    }
    // Both signals are needed, because the language properties do not listen to changed().
    emit changed();
    emit languagesChanged();
}

// Drops the kept microphones; appeared() fills the list again. Until then a stored microphone id
// has no matching item and microphoneIndex() gives -1.
void DictationScreenModel::guideSet() {
    microphones_.clear();
}

// An availability that is not known yet counts as not available, so the switch stays disabled
// during the check.
bool DictationScreenModel::available() const {
    return controller_ && controller_->availability() == DictationAvailability::available;
}

bool DictationScreenModel::dictationOn() const {
    return state() != nullptr && state()->on();
}

bool DictationScreenModel::walking() const {
    return dictationOn() && available();
}

bool DictationScreenModel::switchEnabled() const {
    return available();
}

bool DictationScreenModel::showsDemo() const {
    return available() && !dictationOn();
}

QString DictationScreenModel::shortcutTitle() const {
    return controller_ ? controller_->shortcutTitle() : QString();
}

// The list grows in stages: nothing without a controller, one row when there is a reason against
// dictation, the switch row alone while it is off or still being checked, and five rows once it is
// on and available.
QVariantList DictationScreenModel::rows() const {
    QVariantList list;
    if (!controller_) {
        return list;
    }
    if (const std::optional<QString> reason = controller_->availabilityText()) {
        list.append(row(QStringLiteral("unavailable"), QStringLiteral("Not available on this computer"), *reason, {},
                        QStringLiteral("none")));
        return list;
    }
    const QString switchTitle = QStringLiteral("Dictate into any app");
    QString switchDetail;
    // No result yet, as opposed to a negative one, which has already returned above with its
    // reason.
    if (!controller_->availability()) {
        switchDetail = QStringLiteral("Checking this computer…");
    } else if (dictationOn()) {
        switchDetail = QStringLiteral("Needs the two permissions below.");
    } else {
        switchDetail = QStringLiteral("Off until you switch it on, here or in Settings.");
    }
    list.append(row(QStringLiteral("switch"), switchTitle, switchDetail, {}, QStringLiteral("switch")));
    // Dictation may be switched on while availability is still unknown, so both are tested before
    // the detail rows are added.
    if (!dictationOn() || !available()) {
        return list;
    }
    list.append(row(QStringLiteral("shortcut"), QStringLiteral("Shortcut"),
                    QStringLiteral("Hold it, speak, release. Change it in Settings."), {}, QStringLiteral("chip")));
    // Only the allowed case gets the picker as its trailing control; the others show a colored dot
    // and no control.
    switch (controller_->microphone()) {
    case GuideDictation::Permission::allowed:
        list.append(row(QStringLiteral("microphone"), QStringLiteral("Microphone"), QStringLiteral("Allowed."),
                        QStringLiteral("good"), QStringLiteral("microphone")));
        break;
    case GuideDictation::Permission::denied:
        list.append(row(QStringLiteral("microphone"), QStringLiteral("Microphone"),
                        QStringLiteral("Off for Tarnwick, so it can't hear you."), QStringLiteral("danger"),
                        QStringLiteral("none")));
        break;
    case GuideDictation::Permission::notAsked:
        list.append(row(QStringLiteral("microphone"), QStringLiteral("Microphone"),
                        QStringLiteral("Not asked yet. Turning dictation on asks."), QStringLiteral("warn"),
                        QStringLiteral("none")));
        break;
    }
    list.append(row(QStringLiteral("language"), QStringLiteral("Language"),
                    QStringLiteral("The one language dictation listens for."), {}, QStringLiteral("language")));
    const bool trusted = controller_->accessibility();
    list.append(row(QStringLiteral("accessibility"), QStringLiteral("Accessibility"),
                    trusted ? QStringLiteral("Allowed.")
                            : QStringLiteral("Lets Tarnwick hear the key in other apps and paste."),
                    trusted ? QStringLiteral("good") : QStringLiteral("warn"), QStringLiteral("none")));
    return list;
}

QVariantList DictationScreenModel::demoSteps() {
    return {QVariantMap{{QStringLiteral("number"), 1},
                        {QStringLiteral("title"), QStringLiteral("Hold")},
                        {QStringLiteral("detail"), QString()}},
            QVariantMap{{QStringLiteral("number"), 2},
                        {QStringLiteral("title"), QStringLiteral("Talk")},
                        {QStringLiteral("detail"), QStringLiteral("As you'd say it to someone.")}},
            QVariantMap{{QStringLiteral("number"), 3},
                        {QStringLiteral("title"), QStringLiteral("Let go")},
                        {QStringLiteral("detail"), QStringLiteral("The words are typed where your cursor is.")}}};
}

QString DictationScreenModel::demoAccessibleName() const {
    return QStringLiteral("How it works: hold ") + shortcutTitle() +
           QStringLiteral(", talk, let go, and the words are typed where your cursor is.");
}

// The system's microphone name is asked for at each read and put in brackets when known. The
// access callback may be unset, so it is tested before the call.
QVariantList DictationScreenModel::microphoneItems() const {
    const std::optional<QString> systemName = state() != nullptr && state()->access().systemMicrophoneName
                                                  ? state()->access().systemMicrophoneName()
                                                  : std::nullopt;
    QVariantList list{item(QString(), systemName ? QStringLiteral("System default (") + *systemName + QLatin1Char(')')
                                                 : QStringLiteral("System default")),
                      divider()};
    for (const DictationGuideState::Microphone &microphone : microphones_) {
        list.append(item(microphone.uid, microphone.name));
    }
    return list;
}

// Must match the layout of microphoneItems(): index 0 is the system default and 1 the divider, so
// the second microphone, at i = 1, gives 3.
int DictationScreenModel::microphoneIndex() const {
    const QString uid = state() != nullptr ? state()->microphoneUID() : QString();
    if (uid.isEmpty()) {
        return 0;
    }
    for (size_t i = 0; i < microphones_.size(); ++i) {
        if (microphones_[i].uid == uid) {
            return static_cast<int>(i) + 2;
        }
    }
    // The stored microphone is not in the kept list, so no item is selected, although the stored
    // id stays as it is.
    return -1;
}

QVariantList DictationScreenModel::languageItems() const {
    const QLocale current;
    QVariantList list{item(QString(), DictationLanguage::systemChoiceName(current)), divider()};
    bool listed = false;
    for (const DictationLanguage::Option &option : languages_) {
        list.append(item(option.identifier, option.name));
        listed = listed || option.identifier == selectedLanguage_;
    }
    // A stored language the list does not offer still shows as the choice.
    if (!selectedLanguage_.isEmpty() && !listed) {
        // Before loadLanguages() has run the list is empty, so a stored language appears here as
        // item 2, right after the divider.
        list.append(item(selectedLanguage_, localeName(selectedLanguage_)));
    }
    return list;
}

// Searches the built items rather than languages_, so a stored language appended at the end is
// found too: with three offered languages it sits at index 5.
int DictationScreenModel::languageIndex() const {
    if (selectedLanguage_.isEmpty()) {
        return 0;
    }
    const QVariantList items = languageItems();
    // Starts after the system entry and the divider, whose values are both empty.
    for (int i = 2; i < items.size(); ++i) {
        if (items[i].toMap().value(QStringLiteral("value")).toString() == selectedLanguage_) {
            return i;
        }
    }
    return -1;
}

void DictationScreenModel::appeared() {
    if (controller_) {
        controller_->refreshPermissions();
    }
    // Without the callback the earlier list stays. The signal below goes out either way, once the
    // new list is in place.
    if (state() != nullptr && state()->access().microphones) {
        microphones_ = state()->access().microphones();
    }
    emit changed();
}

void DictationScreenModel::loadLanguages() {
    // An empty list counts as not loaded, so if the controller had none to offer, the next call
    // asks again.
    if (!languages_.isEmpty() || !controller_) {
        return;
    }
    languages_ = controller_->supportedLanguages();
    emit languagesChanged();
}

void DictationScreenModel::setDictationOn(bool on) {
    if (state() != nullptr) {
        state()->setOn(on);
    }
}

void DictationScreenModel::chooseMicrophone(const QString &uid) {
    if (state() != nullptr) {
        state()->setMicrophoneUID(uid);
    }
}

// The copy is updated even without a controller, so the picker follows the choice, but nothing is
// then stored. Empty text is passed on as no value, which clears the stored language instead of
// saving an empty one.
void DictationScreenModel::chooseLanguage(const QString &identifier) {
    selectedLanguage_ = identifier;
    if (controller_) {
        controller_->setLanguage(identifier.isEmpty() ? std::nullopt : std::optional<QString>(identifier));
    }
    // Comes last because languageIndex() and languageItems() read the new choice back when the
    // signal arrives.
    emit languagesChanged();
}

} // namespace tarnwick

#include "moc_DictationScreenModel.cpp"
