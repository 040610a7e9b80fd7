#pragma once

#include "dictation/DictationController.h"
#include "dictation/DictationLanguage.h"
#include "dictation/DictationMicrophones.h"
#include "dictation/ShortcutRecorder.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QEvent;
class QKeyEvent;

namespace tarnwick {

// The view model of the settings page's dictation rows: the main switch with its caption, and while dictation
// is on and can run, the shortcut (with its recorder), typing while speaking, the microphone, Accessibility and
// the language. It changes dictation only through the controller's settings operations. While a shortcut is
// being recorded it reads the settings window's own key events (X key codes through the key table, modifier
// presses and releases as flag changes) and swallows them. Main thread only.
class DictationSettingsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *controller READ controllerObject WRITE setControllerObject NOTIFY controllerChanged)
    // The settings window's General tab is the one shown.
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
    // The window whose key events a recording reads.
    Q_PROPERTY(QWindow *window READ window WRITE setWindow NOTIFY windowChanged)

    Q_PROPERTY(QString mainCaption READ mainCaption NOTIFY changed)
    Q_PROPERTY(bool switchOn READ switchOn NOTIFY changed)
    Q_PROPERTY(bool switchEnabled READ switchEnabled NOTIFY changed)
    Q_PROPERTY(bool showsDetails READ showsDetails NOTIFY changed)
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY changed)
    Q_PROPERTY(QString shortcutCaption READ shortcutCaption NOTIFY changed)
    Q_PROPERTY(bool hasShortcutProblem READ hasShortcutProblem NOTIFY changed)
    // What the chosen key also does in other apps (Alt, AltGr or Super held alone), else empty.
    Q_PROPERTY(QString shortcutNote READ shortcutNote NOTIFY changed)
    Q_PROPERTY(bool showsReset READ showsReset NOTIFY changed)
    Q_PROPERTY(QString changeTitle READ changeTitle NOTIFY changed)
    Q_PROPERTY(bool typesWhileSpeaking READ typesWhileSpeaking NOTIFY changed)
    // Palette names of the status dots: "good", "danger", "warn".
    Q_PROPERTY(QString microphoneDot READ microphoneDot NOTIFY changed)
    Q_PROPERTY(QString microphoneCaption READ microphoneCaption NOTIFY changed)
    Q_PROPERTY(bool showsMicrophonePicker READ showsMicrophonePicker NOTIFY changed)
    Q_PROPERTY(bool showsAllow READ showsAllow NOTIFY changed)
    Q_PROPERTY(QString accessibilityDot READ accessibilityDot NOTIFY changed)
    Q_PROPERTY(QString accessibilityCaption READ accessibilityCaption NOTIFY changed)
    Q_PROPERTY(QString languageDot READ languageDot NOTIFY changed)
    Q_PROPERTY(QString languageCaption READ languageCaption NOTIFY changed)
    // The pickers' entries: maps of "name" and "tag", and "divider" true for the rule after the first.
    Q_PROPERTY(QVariantList microphoneEntries READ microphoneEntries NOTIFY entriesChanged)
    Q_PROPERTY(int microphoneIndex READ microphoneIndex NOTIFY entriesChanged)
    Q_PROPERTY(QVariantList languageEntries READ languageEntries NOTIFY entriesChanged)
    Q_PROPERTY(int languageIndex READ languageIndex NOTIFY entriesChanged)
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)

public:
    static inline const QString recordingPrompt = QStringLiteral("Press a key or a combination. Esc to cancel.");

    explicit DictationSettingsModel(QObject *parent = nullptr);
    ~DictationSettingsModel() override;

    QObject *controllerObject() const { return controller_; }
    void setControllerObject(QObject *controller);
    DictationController *controller() const { return controller_; }
    bool shown() const { return shown_; }
    void setShown(bool shown);
    QWindow *window() const { return window_; }
    void setWindow(QWindow *window);

    QString mainCaption() const;
    bool switchOn() const;
    bool switchEnabled() const;
    bool showsDetails() const;
    bool isRecording() const { return isRecording_; }
    QString shortcutCaption() const;
    bool hasShortcutProblem() const { return shortcutProblem_.has_value(); }
    QString shortcutNote() const;
    const std::optional<QString> &shortcutProblem() const { return shortcutProblem_; }
    bool showsReset() const;
    QString changeTitle() const;
    bool typesWhileSpeaking() const;
    QString microphoneDot() const;
    QString microphoneCaption() const;
    bool showsMicrophonePicker() const;
    bool showsAllow() const;
    QString accessibilityDot() const;
    QString accessibilityCaption() const;
    QString languageDot() const;
    QString languageCaption() const;
    QVariantList microphoneEntries() const;
    int microphoneIndex() const;
    QVariantList languageEntries() const;
    int languageIndex() const;
    const QString &selectedMicrophone() const { return selectedMicrophone_; }
    const QString &selectedLanguage() const { return selectedLanguage_; }
    static QVariantMap texts();

    // The model text of the language row ("Downloading 13%", "Ready" ...).
    static QString modelText(const DictationModelState &state);

    Q_INVOKABLE void appeared();
    Q_INVOKABLE void disappeared();
    Q_INVOKABLE void setOn(bool on);
    Q_INVOKABLE void setTypesWhileSpeaking(bool on);
    Q_INVOKABLE void toggleRecording();
    Q_INVOKABLE void reset();
    Q_INVOKABLE void requestMicrophone();
    Q_INVOKABLE void chooseMicrophone(int index);
    Q_INVOKABLE void chooseLanguage(int index);
    void reloadMicrophones();
    void startRecording();
    void stopRecording();
    // One key event of the window while recording; true when it was swallowed.
    bool handleKey(const QKeyEvent &event);

signals:
    void controllerChanged();
    void shownChanged();
    void windowChanged();
    void changed();
    void entriesChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applicationStateChanged();
    void controllerIsOnChanged();

    QPointer<DictationController> controller_;
    QList<QMetaObject::Connection> controllerConnections_;
    bool shown_ = false;
    QPointer<QWindow> window_;
    QList<DictationMicrophones::Microphone> microphones_;
    QString selectedMicrophone_;
    QList<DictationLanguage::Option> languages_;
    QString selectedLanguage_;
    bool isRecording_ = false;
    ShortcutRecorder recorder_;
    bool monitoring_ = false;
    std::optional<QString> shortcutProblem_;
    bool watchingDevices_ = false;
};

} // namespace tarnwick
