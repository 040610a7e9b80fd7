#include "crew/views/CrewChangesModel.h"

#include "crew/engine/LineDiff.h"
#include "crew/views/CrewReviewTexts.h"

#include <QVariantMap>

namespace tarnwick {

CrewChangesModel::CrewChangesModel(QString name, std::optional<QString> face, QList<CrewKeeper::Change> changes,
                                   std::optional<CrewAttention::Kind> attention, Actions actions, const QDateTime &now,
                                   const QTimeZone &zone, QObject *parent)
    : QObject(parent)
    , name_(std::move(name))
    , face_(std::move(face))
    , changes_(std::move(changes))
    , attention_(attention)
    , actions_(std::move(actions)) {
    subtitle_ = CrewReviewTexts::changesSubtitle(changes_, now, zone);
    if (auto warning = CrewReviewTexts::changesWarning(attention_, name_)) {
        warning_ = Warning{warning->text, warning->danger};
    }
    for (const CrewKeeper::Change &change : changes_) {
        const auto [added, removed] = LineDiff::counts(change.lines);
        auto *rows = new CommunityDiffRows(this); // owned by the page's model, never by QML
        rows->setLines(LineDiff::folded(change.lines, 2));
        QVariantMap section;
        section.insert(QStringLiteral("kind"), change.kind == CrewHistory::Kind::charter ? QStringLiteral("charter")
                                                                                         : QStringLiteral("notebook"));
        section.insert(QStringLiteral("title"), CrewReviewTexts::changeTitle(change.kind));
        section.insert(QStringLiteral("addedText"),
                       added > 0 ? QStringLiteral("+") + QString::number(added) : QString());
        section.insert(QStringLiteral("removedText"),
                       removed > 0 ? QStringLiteral("\u2212") + QString::number(removed) : QString());
        section.insert(QStringLiteral("label"), CrewReviewTexts::changeLabel(change.kind, added, removed));
        section.insert(QStringLiteral("rows"), QVariant::fromValue(static_cast<QObject *>(rows)));
        sections_.append(section);
    }
}

CrewChangesModel::~CrewChangesModel() = default;

bool CrewChangesModel::offersRestore() const {
    return CrewReviewTexts::offersRestore(attention_);
}

QString CrewChangesModel::primaryTitle() const {
    return CrewReviewTexts::primaryKeeps(attention_) ? QStringLiteral("Keep the edit") : QStringLiteral("Done");
}

void CrewChangesModel::primary() {
    const Action &action = CrewReviewTexts::primaryKeeps(attention_) ? actions_.keep : actions_.done;
    if (action) {
        action();
    }
}

void CrewChangesModel::restore() {
    if (offersRestore() && actions_.restore) {
        actions_.restore();
    }
}

} // namespace tarnwick

#include "moc_CrewChangesModel.cpp"
