#include "crew/views/CrewDigestModel.h"

#include "crew/team/TeamMonitor.h"
#include "crew/views/CrewReviewTexts.h"
#include "crew/views/InlineMarkdown.h"
#include "platform/Clock.h"
#include "platform/Workspace.h"
#include "quota/FindClaudeCLI.h"
#include "service/FireAndForget.h"

#include <QLocale>
#include <QTimer>
#include <QVariantMap>

namespace tarnwick {

namespace {

QCoro::Task<void> askForDigest(QPointer<TeamMonitor> monitor) {
    QCoro::Task<std::optional<QString>> finding = findClaudeCLI();
    const std::optional<QString> path = co_await std::move(finding);
    if (!monitor) {
        co_return;
    }
    QCoro::Task<void> writing = monitor->prepareDigest(path);
    co_await std::move(writing);
}

QCoro::Task<void> sendDecision(QPointer<TeamMonitor> monitor, int id, bool done) {
    if (!monitor) {
        co_return;
    }
    QCoro::Task<void> saving = monitor->setDecision(id, done);
    co_await std::move(saving);
}

} // namespace

CrewDigestModel::CrewDigestModel(TeamMonitor &monitor, const platform::Clock &clock,
                                 const platform::Workspace &workspace, Close close, QObject *parent)
    : QObject(parent)
    , monitor_(&monitor)
    , clock_(clock)
    , workspace_(workspace)
    , close_(std::move(close))
    , localeName_(QLocale().name()) {
    for (auto signal : {&TeamMonitor::digestChanged, &TeamMonitor::preparingDigestChanged,
                        &TeamMonitor::digestProblemChanged, &TeamMonitor::snapshotChanged}) {
        connect(&monitor, signal, this, &CrewDigestModel::changed);
    }
}

QString CrewDigestModel::subtitle() const {
    if (!monitor_) {
        return {};
    }
    const QStringList covered = monitor_->digest()
                                    ? monitor_->digest()->covered(CrewReviewTexts::crewNames(monitor_->snapshot()))
                                    : QStringList();
    return CrewReviewTexts::digestSubtitle(monitor_->digest(), covered, clock_.now(), zone_, localeName_);
}

QString CrewDigestModel::staleNote() const {
    if (!monitor_ || monitor_->isPreparingDigest()) {
        return {};
    }
    return CrewReviewTexts::staleNote(monitor_->digest(), CrewReviewTexts::crewNames(monitor_->snapshot()),
                                      clock_.now(), localeName_);
}

QString CrewDigestModel::mainArea() const {
    if (hasDigest()) {
        return QStringLiteral("digest");
    }
    return monitor_ && monitor_->isPreparingDigest() ? QStringLiteral("loader") : QStringLiteral("empty");
}

bool CrewDigestModel::hasDigest() const {
    return monitor_ && monitor_->digest().has_value();
}

QString CrewDigestModel::bodyText() const {
    return hasDigest() ? monitor_->digest()->textWithoutDecisions() : QString();
}

QString CrewDigestModel::decisionsHeading() const {
    return hasDigest() ? CrewReviewTexts::decisionsHeading(monitor_->digest()->openDecisions().size()) : QString();
}

int CrewDigestModel::decisionCount() const {
    return hasDigest() ? static_cast<int>(monitor_->digest()->decisions().size()) : 0;
}

QVariantList CrewDigestModel::decisionRows() const {
    QVariantList rows;
    if (!hasDigest()) {
        return rows;
    }
    for (const CrewDigest::Decision &decision : monitor_->digest()->decisions()) {
        QString text = InlineMarkdown::styledText(decision.text);
        QString name = decision.text;
        if (decision.member) {
            text = QStringLiteral("<span style=\"font-weight:600\">") + decision.member->toHtmlEscaped() +
                   QStringLiteral(": </span>") + text;
            name = *decision.member + QStringLiteral(": ") + decision.text;
        }
        if (decision.done) {
            text = QStringLiteral("<s>") + text + QStringLiteral("</s>");
        }
        QVariantMap row;
        row.insert(QStringLiteral("id"), decision.id);
        row.insert(QStringLiteral("done"), decision.done);
        row.insert(QStringLiteral("text"), text);
        row.insert(QStringLiteral("accessibleName"), name);
        row.insert(QStringLiteral("accessibleValue"),
                   decision.done ? QStringLiteral("Decided") : QStringLiteral("Waiting"));
        row.insert(QStringLiteral("accessibleHint"),
                   decision.done ? QStringLiteral("Marks it as waiting again") : QStringLiteral("Marks it as decided"));
        rows.append(row);
    }
    return rows;
}

QString CrewDigestModel::problem() const {
    return monitor_ ? monitor_->digestProblem().value_or(QString()) : QString();
}

bool CrewDigestModel::showsAsk() const {
    return monitor_ && monitor_->keeper().has_value();
}

QString CrewDigestModel::askTitle() const {
    return monitor_ ? CrewReviewTexts::askTitle(hasDigest(), monitor_->isPreparingDigest()) : QString();
}

bool CrewDigestModel::askEnabled() const {
    return showsAsk() && !monitor_->isPreparingDigest();
}

void CrewDigestModel::ask() {
    if (!askEnabled()) {
        return;
    }
    fireAndForget(askForDigest(monitor_));
}

void CrewDigestModel::toggle(int index) {
    if (!hasDigest()) {
        return;
    }
    const QList<CrewDigest::Decision> decisions = monitor_->digest()->decisions();
    if (index < 0 || index >= decisions.size()) {
        return;
    }
    // The wanted value is the one shown at the tap. The save starts on the next turn of the loop, as a tap's
    // task does: the monitor publishes the ticked digest as soon as it has written it, and a second tap before
    // then still asks for the same value instead of undoing the first.
    const int id = decisions.at(index).id;
    const bool wanted = !decisions.at(index).done;
    QTimer::singleShot(0, monitor_.data(),
                       [monitor = monitor_, id, wanted] { fireAndForget(sendDecision(monitor, id, wanted)); });
}

void CrewDigestModel::openFile() {
    if (!hasDigest()) {
        return;
    }
    fireAndForget(openWithDefaultApplication(&workspace_, monitor_->digest()->url));
}

void CrewDigestModel::done() {
    if (close_) {
        close_();
    }
}

QCoro::Task<void> CrewDigestModel::openWithDefaultApplication(const platform::Workspace *workspace, QString path) {
    const QString markdown = QStringLiteral("text/markdown");
    std::optional<platform::Workspace::Application> application = co_await workspace->defaultApplication(markdown);
    if (!application) {
        const QString plain = QStringLiteral("text/plain");
        application = co_await workspace->defaultApplication(plain);
    }
    if (application) {
        // A failed open is left alone: the page has nothing better to offer.
        workspace->openWith(*application, path);
    }
}

} // namespace tarnwick

#include "moc_CrewDigestModel.cpp"
