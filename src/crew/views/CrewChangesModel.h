#pragma once

#include "crew/engine/CrewKeeper.h"
#include "crew/engine/CrewReport.h"
#include "crew/views/CommunityDiffRows.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimeZone>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace tarnwick {

// The outside edits page of one crew member: what changed in the charter and the notebook since the owner
// last looked, and the buttons that keep the edit, put the old charter back or leave. Fixed for its life: the
// crew section makes a new one when what it shows changes. Main thread only.
class CrewChangesModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The crew section makes the outside edits page's model")
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString face READ face CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString subtitle READ subtitle CONSTANT)
    Q_PROPERTY(bool hasChanges READ hasChanges CONSTANT)
    Q_PROPERTY(bool hasWarning READ hasWarning CONSTANT)
    Q_PROPERTY(QString warningText READ warningText CONSTANT)
    Q_PROPERTY(bool warningDanger READ warningDanger CONSTANT)
    Q_PROPERTY(bool offersRestore READ offersRestore CONSTANT)
    Q_PROPERTY(QString primaryTitle READ primaryTitle CONSTANT)
    Q_PROPERTY(int sectionCount READ sectionCount CONSTANT)
    // Per change: kind ("charter", "notebook"), title, addedText ("+3" or empty), removedText ("−1" or empty),
    // label (the heading's accessible name) and rows (the folded lines, a CommunityDiffRows).
    Q_PROPERTY(QVariantList sections READ sections CONSTANT)

public:
    using Action = std::function<void()>;
    struct Actions {
        Action keep;
        Action restore;
        Action done;
    };

    // `now` and `zone` date the subtitle.
    CrewChangesModel(QString name, std::optional<QString> face, QList<CrewKeeper::Change> changes,
                     std::optional<CrewAttention::Kind> attention, Actions actions, const QDateTime &now,
                     const QTimeZone &zone, QObject *parent = nullptr);
    ~CrewChangesModel() override;

    QString name() const { return name_; }
    QString face() const { return face_.value_or(QString()); }
    QString title() const { return QStringLiteral("What changed for ") + name_; }
    QString subtitle() const { return subtitle_; }
    bool hasChanges() const { return !changes_.isEmpty(); }
    bool hasWarning() const { return warning_.has_value(); }
    QString warningText() const { return warning_ ? warning_->text : QString(); }
    bool warningDanger() const { return warning_ && warning_->danger; }
    bool offersRestore() const;
    QString primaryTitle() const;
    int sectionCount() const { return static_cast<int>(changes_.size()); }
    QVariantList sections() const { return sections_; }

    // "Keep the edit" after an outside charter edit, else "Done".
    Q_INVOKABLE void primary();
    // "Put the old charter back".
    Q_INVOKABLE void restore();

private:
    struct Warning {
        QString text;
        bool danger = false;
    };

    QString name_;
    std::optional<QString> face_;
    QList<CrewKeeper::Change> changes_;
    std::optional<CrewAttention::Kind> attention_;
    Actions actions_;
    QString subtitle_;
    std::optional<Warning> warning_;
    QVariantList sections_;
};

} // namespace tarnwick
