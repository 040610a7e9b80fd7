#pragma once

#include "GuideScreenModel.h"

#include "costs/aws/AWSGuideState.h"

#include <QStringList>

namespace tarnwick {

// The AWS costs screen's notes: two bullets and the line that says what happens next (or that a login is
// already connected), over the step's AWSGuideState.
class AWSScreenModel : public tarnwick::GuideScreenModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList bullets READ bullets CONSTANT)
    Q_PROPERTY(QString connectionLine READ connectionLine NOTIFY changed)
    // A palette role.
    Q_PROPERTY(QString connectionColour READ connectionColour NOTIFY changed)

public:
    using GuideScreenModel::GuideScreenModel;

    QString title() const override { return QStringLiteral("AWS costs"); }
    QString detail() const override;
    PembleProp prop() const override;
    bool walking() const override { return false; }

    static QStringList bullets();
    QString connectionLine() const;
    QString connectionColour() const;

private:
    AWSGuideState *state() const { return qobject_cast<AWSGuideState *>(stepState()); }
};

} // namespace tarnwick
