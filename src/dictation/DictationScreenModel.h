#pragma once

#include "GuideScreenModel.h"

#include "dictation/DictationGuideState.h"
#include "dictation/GuideDictation.h"

#include <QPointer>
#include <QVariantList>

#include <vector>

namespace tarnwick {

// The dictation screen over the step's DictationGuideState and the dictation controller: the "not available" row alone
// with the controller's reason, or the switch row and, once switched on, the shortcut, microphone, language and
// Accessibility rows; below the card, while dictation is available and off, the three-step strip.
//
// Rows are maps of {key, title, detail, dot (a palette role, empty for none), trailing ("switch", "chip",
// "microphone", "language" or "none")}. Picker items are maps of {value, text, divider}.
//
// appeared() reads the permissions and the microphones; each time the app becomes active the permissions are
// read again. The language list is loaded once per model (loadLanguages()).
class DictationScreenModel : public tarnwick::GuideScreenModel {
    Q_OBJECT
    QML_ELEMENT
    // The screen's fixed texts.
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)
    Q_PROPERTY(QObject *controller READ controllerObject WRITE setControllerObject NOTIFY changed)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(bool switchEnabled READ switchEnabled NOTIFY changed)
    Q_PROPERTY(bool dictationOn READ dictationOn NOTIFY changed)
    Q_PROPERTY(bool showsDemo READ showsDemo NOTIFY changed)
    Q_PROPERTY(QString shortcutTitle READ shortcutTitle NOTIFY changed)
    // {number, title, detail}: the first step's detail is the shortcut chip.
    Q_PROPERTY(QVariantList demoSteps READ demoSteps CONSTANT)
    Q_PROPERTY(QString demoAccessibleName READ demoAccessibleName NOTIFY changed)
    Q_PROPERTY(QVariantList microphoneItems READ microphoneItems NOTIFY changed)
    Q_PROPERTY(int microphoneIndex READ microphoneIndex NOTIFY changed)
    // Apart from `changed`: the list is read while the rows are being built.
    Q_PROPERTY(QVariantList languageItems READ languageItems NOTIFY languagesChanged)
    Q_PROPERTY(int languageIndex READ languageIndex NOTIFY languagesChanged)
    Q_PROPERTY(QString selectedLanguage READ selectedLanguage NOTIFY languagesChanged)

public:
    static QVariantMap texts();
    explicit DictationScreenModel(QObject *parent = nullptr);

    QString title() const override { return QStringLiteral("Dictation"); }
    QString detail() const override;
    PembleProp prop() const override { return PembleProp::symbolNamed(QStringLiteral("mic")); }
    // While switched on and available.
    bool walking() const override;

    QObject *controllerObject() const { return controller_; }
    void setControllerObject(QObject *controller);
    GuideDictation *controller() const { return controller_; }
    void setController(GuideDictation *controller);

    QVariantList rows() const;
    bool switchEnabled() const;
    bool dictationOn() const;
    bool showsDemo() const;
    QString shortcutTitle() const;
    static QVariantList demoSteps();
    QString demoAccessibleName() const;
    QVariantList microphoneItems() const;
    int microphoneIndex() const;
    QVariantList languageItems() const;
    int languageIndex() const;
    const QString &selectedLanguage() const { return selectedLanguage_; }

    // The screen appeared: the permissions and the microphone list are read.
    Q_INVOKABLE void appeared();
    // The language picker showed: the languages are read unless they were already.
    Q_INVOKABLE void loadLanguages();
    Q_INVOKABLE void setDictationOn(bool on);
    Q_INVOKABLE void chooseMicrophone(const QString &uid);
    // Stores the language at once (empty text: the system language).
    Q_INVOKABLE void chooseLanguage(const QString &identifier);

signals:
    void languagesChanged();

protected:
    void guideSet() override;

private:
    bool available() const;
    DictationGuideState *state() const { return qobject_cast<DictationGuideState *>(stepState()); }

    QPointer<GuideDictation> controller_;
    QMetaObject::Connection controllerConnection_;
    std::vector<DictationGuideState::Microphone> microphones_;
    QList<DictationLanguage::Option> languages_;
    QString selectedLanguage_;
};

} // namespace tarnwick
