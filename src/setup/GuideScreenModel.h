#pragma once

#include "GuideKit.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace tarnwick {

class SetupGuide;

// What every guide screen's view model shares: the guide it shows (any change the guide publishes is the
// model's `changed`), and the page's fixed title, detail and prop. The screens read their rules and texts from
// their model and write the guide's choices through it.
class GuideScreenModel : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QObject *guide READ guideObject WRITE setGuideObject NOTIFY changed)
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
};

} // namespace tarnwick
