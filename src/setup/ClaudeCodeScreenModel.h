#pragma once

#include "GuideScreenModel.h"

#include "agents/ClaudeCodeGuideState.h"

namespace tarnwick {

// The Claude Code screen: the band mock-up, what the band's state means here, and the problem box, over the step's
// ClaudeCodeGuideState. Shown, it has the state read the band once while none is known (load()).
class ClaudeCodeScreenModel : public tarnwick::GuideScreenModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool showsPreview READ showsPreview NOTIFY changed)
    Q_PROPERTY(double previewOpacity READ previewOpacity NOTIFY changed)
    Q_PROPERTY(bool showsRow READ showsRow NOTIFY changed)
    Q_PROPERTY(QString rowTitle READ rowTitle NOTIFY changed)
    Q_PROPERTY(QString rowDetail READ rowDetail NOTIFY changed)
    // A palette role, empty for no dot.
    Q_PROPERTY(QString rowDot READ rowDot NOTIFY changed)
    // Empty for no note.
    Q_PROPERTY(QString note READ note NOTIFY changed)
    Q_PROPERTY(QString problemTitle READ problemTitle CONSTANT)
    Q_PROPERTY(QString previewRepo READ previewRepo CONSTANT)
    Q_PROPERTY(QString previewStatus READ previewStatus CONSTANT)

public:
    using GuideScreenModel::GuideScreenModel;

    QString title() const override { return QStringLiteral("Tarnwick in Claude Code"); }
    QString detail() const override;
    PembleProp prop() const override {
        return PembleProp::symbolNamed(QStringLiteral("rectangle.bottomhalf.inset.filled"));
    }
    // Always while the band is not installed; otherwise while a step action runs.
    bool walking() const override;

    bool showsPreview() const;
    double previewOpacity() const;
    bool showsRow() const;
    QString rowTitle() const;
    QString rowDetail() const;
    QString rowDot() const;
    QString note() const;
    static QString problemTitle() { return QStringLiteral("Claude Code didn't take the band"); }
    static QString previewRepo() { return QStringLiteral("my-app"); }
    static QString previewStatus() { return QStringLiteral("reading auth.ts"); }

    // The screen appeared: asks for the band's state unless one is known (or a question is out).
    Q_INVOKABLE void load();

private:
    ClaudeCodeGuideState *state() const { return qobject_cast<ClaudeCodeGuideState *>(stepState()); }
};

} // namespace tarnwick
