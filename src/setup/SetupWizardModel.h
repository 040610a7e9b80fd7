#pragma once

#include "service/Instance.h"
#include "setup/SetupWizard.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace tarnwick {

class SetupGuide;

// What the setup window draws, over its wizard and the wizard's guide: the header (the claw and wordmark once
// the guide has taken over, the step dots and "N of M" while the wizard shows a step count), which phase screen
// or guide screen the content shows with that screen's texts, and the footer's "Back", secondary and primary
// buttons with their titles, enabling and actions (on a guide step, as the step's definition words them). Every
// change of the wizard or the guide is one `changed`.
// Main thread only.
class SetupWizardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The setup window makes its model")
    Q_PROPERTY(QObject *guide READ guideObject CONSTANT)
    // "guide" while the guide's step is past the sign-in, else the wizard's phase: "welcome", "signingIn",
    // "pickInstance", "complete", "error".
    Q_PROPERTY(QString phase READ phase NOTIFY changed)
    Q_PROPERTY(bool showsMark READ showsMark NOTIFY changed)
    Q_PROPERTY(bool showsStepCount READ showsStepCount NOTIFY changed)
    Q_PROPERTY(int position READ position NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(QString countText READ countText NOTIFY changed)
    Q_PROPERTY(QString headerName READ headerName NOTIFY changed)
    // Rows of {id, name, sourceType, tag, good, chosen}.
    Q_PROPERTY(QVariantList instances READ instances NOTIFY changed)
    Q_PROPERTY(QString completeEmail READ completeEmail NOTIFY changed)
    Q_PROPERTY(QString planLine READ planLine NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
    Q_PROPERTY(bool backShown READ backShown NOTIFY changed)
    Q_PROPERTY(QString primaryTitle READ primaryTitle NOTIFY changed)
    Q_PROPERTY(bool primaryEnabled READ primaryEnabled NOTIFY changed)
    Q_PROPERTY(bool hasSecondary READ hasSecondary NOTIFY changed)
    Q_PROPERTY(QString secondaryTitle READ secondaryTitle NOTIFY changed)
    Q_PROPERTY(bool secondaryEnabled READ secondaryEnabled NOTIFY changed)
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)

public:
    using Action = SetupWizard::Action;
    struct Actions {
        Action primary;
        std::optional<Action> secondary;
    };

    // `wizard` must outlive the model.
    explicit SetupWizardModel(SetupWizard &wizard, QObject *parent = nullptr);
    ~SetupWizardModel() override;

    // "Sign up": opens the web app's sign-up page in the browser. Empty: does nothing.
    std::function<void()> onSignUp = {};

    SetupWizard &wizard() const { return wizard_; }
    QObject *guideObject() const;

    QString phase() const;
    bool showsMark() const;
    bool showsStepCount() const;
    int position() const;
    int count() const;
    QString countText() const;
    QString headerName() const;
    QVariantList instances() const;
    QString completeEmail() const;
    QString planLine() const;
    QString errorMessage() const;

    // The footer's two actions for the current state.
    Actions primaryAction() const;
    bool backShown() const;
    QString primaryTitle() const { return primaryAction().primary.title; }
    bool primaryEnabled() const { return primaryAction().primary.enabled; }
    bool hasSecondary() const { return primaryAction().secondary.has_value(); }
    QString secondaryTitle() const;
    bool secondaryEnabled() const;

    // The pick list's name of an instance: its label, else its key prefix, else the first 8 characters of its id.
    static QString instanceName(const Instance &instance);
    // "orphaned" wins over "revoked"; else "active".
    static QString instanceTag(const Instance &instance);
    // The plan's display name and " plan".
    static QString planLine(const QString &planTier);
    static QVariantMap texts();

    Q_INVOKABLE void runPrimary();
    Q_INVOKABLE void runSecondary();
    Q_INVOKABLE void back();
    Q_INVOKABLE void choose(const QString &instanceID);
    Q_INVOKABLE void logIn();
    Q_INVOKABLE void signUp();

signals:
    void changed();

private:
    Actions wizardActions() const;
    Actions guideActions() const;

    SetupWizard &wizard_;
};

} // namespace tarnwick
