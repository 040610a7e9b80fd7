#pragma once

#include "GuideScreenModel.h"

#include <QVariantList>

namespace tarnwick {

// The tools screen: the progress line while detection runs, then one row per coding tool with its presence
// and, for a tool found or connected, the switch that tracks it.
//
// Rows are maps of {tool (raw value), name, initials, status, present, opacity, switchLabel, tracked}.
class ToolsScreenModel : public tarnwick::GuideScreenModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool detecting READ detecting NOTIFY changed)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(QString lookingText READ lookingText CONSTANT)
    Q_PROPERTY(QString note READ note CONSTANT)

public:
    using GuideScreenModel::GuideScreenModel;

    QString title() const override { return QStringLiteral("Your tools"); }
    QString detail() const override;
    PembleProp prop() const override;
    // While at least one tool is tracked.
    bool walking() const override;

    // Detection has not finished: the guide has no tools yet.
    bool detecting() const;
    QVariantList rows() const;
    static QString lookingText() { return QStringLiteral("Looking for coding tools on this computer…"); }
    static QString note();

    // A tool's switch (by raw value) was flipped.
    Q_INVOKABLE void setTracked(const QString &tool, bool on);
};

} // namespace tarnwick
