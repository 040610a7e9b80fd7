#pragma once

#include "GuideKit.h"
#include "SetupGuide.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace tarnwick {

// What every guide screen's view model shares: the guide it shows (any change the guide publishes is the
// model's `changed`), the state object of the step it shows, if the step has one (its `changed()` is the model's
// too), and the page's fixed title, detail and prop. The screens read their rules and texts from their model and
// write the step's choices through it.
class GuideScreenModel : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QObject *guide READ guideObject WRITE setGuideObject NOTIFY changed)
    Q_PROPERTY(QObject *stepState READ stepState WRITE setStepState NOTIFY changed)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString detail READ detail CONSTANT)
    Q_PROPERTY(QVariantMap prop READ propMap CONSTANT)
    Q_PROPERTY(bool walking READ walking NOTIFY changed)
    Q_PROPERTY(QString problem READ problem NOTIFY changed)

public:
    explicit GuideScreenModel(QObject *parent = nullptr)
        : QObject(parent) {}

    QObject *guideObject() const;
    void setGuideObject(QObject *guide);
    SetupGuide *guide() const { return guide_; }
    void setGuide(SetupGuide *guide);
    QObject *stepState() const { return stepState_; }
    void setStepState(QObject *state);

    virtual QString title() const = 0;
    virtual QString detail() const = 0;
    virtual PembleProp prop() const = 0;
    QVariantMap propMap() const { return prop().toVariantMap(); }
    virtual bool walking() const = 0;
    // The guide's problem text, empty for none.
    QString problem() const;

signals:
    void changed();

protected:
    // A new guide was set (also none).
    virtual void guideSet() {}

private:
    QPointer<SetupGuide> guide_;
    QList<QMetaObject::Connection> connections_;
    QPointer<QObject> stepState_;
    QMetaObject::Connection stepStateConnection_;
};

} // namespace tarnwick
