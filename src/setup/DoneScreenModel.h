#pragma once

#include "GuideScreenModel.h"

#include <QVariantList>

namespace tarnwick {

// The closing screen: one row per step the guide walked (sign-in and done left out) with how it ended, and the
// note about logging in.
//
// Rows are maps of {step (raw value), title, detail, mark ("on", "off" or "failed"; a skipped step or one with
// no outcome shows "off"'s ring), detailColour (a palette role), first}.
class DoneScreenModel : public tarnwick::GuideScreenModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(QString note READ note CONSTANT)

public:
    using GuideScreenModel::GuideScreenModel;

    QString title() const override { return QStringLiteral("All set"); }
    QString detail() const override;
    PembleProp prop() const override { return PembleProp::none(); }
    bool walking() const override { return true; }

    QVariantList rows() const;
    static QString note();
};

} // namespace tarnwick
