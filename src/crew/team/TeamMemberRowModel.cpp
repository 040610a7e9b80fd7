#include "crew/team/TeamMemberRowModel.h"

#include "crew/team/TeamDateTexts.h"
#include "crew/team/TeamTexts.h"

#include <QDir>
#include <QFileInfo>
#include <QVariantMap>

namespace tarnwick {

namespace {

using Kind = CrewAttention::Kind;

constexpr double day = 86400;

QVariantMap entry(const QString &title, const QString &action) {
    return {{QStringLiteral("title"), title}, {QStringLiteral("action"), action}};
}

struct AttentionPill {
    QString text;
    TeamPill::Tone tone;
};

std::optional<AttentionPill> attentionPill(const std::optional<CrewAttention> &attention) {
    if (!attention) {
        return std::nullopt;
    }
    switch (attention->kind) {
    case Kind::guardMissing:
        return AttentionPill{QStringLiteral("Guard gone"), TeamPill::Tone::critical};
    case Kind::charterEdited:
        return AttentionPill{QStringLiteral("Profile edited"), TeamPill::Tone::brand};
    case Kind::notebookFull:
        return AttentionPill{QStringLiteral("Memory full"), TeamPill::Tone::warning};
    case Kind::findings:
    case Kind::decisions:
        break;
    }
    return std::nullopt;
}

} // namespace

TeamMemberRowModel::TeamMemberRowModel(platform::Clock &clock, QObject *parent)
    : QObject(parent)
    , clock_(clock) {}

void TeamMemberRowModel::setInputs(Inputs inputs) {
    inputs_ = std::move(inputs);
    // A synchronous test while the row is drawn: the file is small and local.
    ledgerExists_ = QFileInfo(ledgerFile()).isFile();
    if (jobBox_) {
        jobBox_->setInputs(boxInputs());
    }
    emit changed();
}

void TeamMemberRowModel::setLocate(Locate locate) {
    locate_ = std::move(locate);
    emit changed();
}

void TeamMemberRowModel::setExpanded(bool expanded) {
    if (expanded == expanded_) {
        return;
    }
    expanded_ = expanded;
    if (expanded_) {
        makeJobBox();
    } else if (jobBox_) {
        jobBox_->deleteLater();
        jobBox_ = nullptr;
        emit jobBoxChanged();
    }
    // A box that goes (its field with it, without a focus change) or comes new takes no typing along: the
    // row's keys are its own again.
    if (typing_) {
        typing_ = false;
        emit stateChanged();
    }
    emit changed();
}

CrewAssignBoxModel::Inputs TeamMemberRowModel::boxInputs() const {
    CrewAssignBoxModel::Inputs box;
    box.name = displayName();
    box.agent = inputs_.member.name;
    box.folders = inputs_.desk.folders;
    box.crewFolders = inputs_.desk.crewFolders;
    box.calendar = inputs_.calendar;
    box.canStartNow = inputs_.canStartNow;
    return box;
}

void TeamMemberRowModel::makeJobBox() {
    if (jobBox_) {
        jobBox_->deleteLater();
    }
    jobBox_ = new CrewAssignBoxModel(boxInputs(), clock_, this);
    jobBox_->setAsked(composeAsked_);
    connect(jobBox_, &CrewAssignBoxModel::askedChanged, this, [this] {
        if (jobBox_) {
            setComposeAsked(jobBox_->asked());
        }
    });
    connect(jobBox_, &CrewAssignBoxModel::typingChanged, this, [this] {
        if (jobBox_ && jobBox_->typing() != typing_) {
            typing_ = jobBox_->typing();
            emit stateChanged();
        }
    });
    connect(jobBox_, &CrewAssignBoxModel::give, this, &TeamMemberRowModel::give);
    connect(jobBox_, &CrewAssignBoxModel::startNow, this, &TeamMemberRowModel::startNow);
    connect(jobBox_, &CrewAssignBoxModel::more, this, &TeamMemberRowModel::giveMore);
    emit jobBoxChanged();
}

void TeamMemberRowModel::setComposeAsked(bool asked) {
    if (asked == composeAsked_) {
        return;
    }
    composeAsked_ = asked;
    if (jobBox_) {
        jobBox_->setAsked(asked);
    }
    emit stateChanged();
}

QString TeamMemberRowModel::displayName() const {
    return inputs_.member.displayName();
}

QString TeamMemberRowModel::face() const {
    const auto &persona = inputs_.member.persona;
    return persona && persona->face ? *persona->face : QString();
}

QString TeamMemberRowModel::title() const {
    const auto &persona = inputs_.member.persona;
    return persona && persona->title ? *persona->title : QStringLiteral("Profile");
}

QString TeamMemberRowModel::titleHelp() const {
    return displayName() + QStringLiteral("’s profile");
}

bool TeamMemberRowModel::showsActivityDot() const {
    if (inputs_.isWorking || inputs_.desk.running) {
        return true;
    }
    const auto &lastRun = inputs_.member.usage.lastRun;
    if (!lastRun || !lastRun->isValid()) {
        return false;
    }
    const double last = static_cast<double>(lastRun->toMSecsSinceEpoch()) / 1000.0;
    return inputs_.now < last + day;
}

bool TeamMemberRowModel::showsUnseenDot() const {
    if (!inputs_.note || !inputs_.note->hasUnseenChanges) {
        return false;
    }
    return !inputs_.attention || inputs_.attention->kind == Kind::findings ||
           inputs_.attention->kind == Kind::decisions;
}

std::optional<TeamLibraryStanding> TeamMemberRowModel::library() const {
    if (!inputs_.standing) {
        return std::nullopt;
    }
    return TeamLibraryStanding::of(*inputs_.standing, displayName());
}

bool TeamMemberRowModel::attentionTakesPill() const {
    return attentionPill(inputs_.attention).has_value();
}

QString TeamMemberRowModel::pillText() const {
    if (const auto pill = attentionPill(inputs_.attention)) {
        return pill->text;
    }
    if (const auto shown = library(); shown && shown->pill) {
        return shown->pill->text;
    }
    return QString();
}

int TeamMemberRowModel::pillTone() const {
    if (const auto pill = attentionPill(inputs_.attention)) {
        return static_cast<int>(pill->tone);
    }
    if (const auto shown = library(); shown && shown->pill) {
        return static_cast<int>(shown->pill->tone);
    }
    return static_cast<int>(TeamPill::Tone::brand);
}

QString TeamMemberRowModel::pillHelp() const {
    return attentionTakesPill() ? inputs_.attention->title() : QString();
}

QString TeamMemberRowModel::statusKind() const {
    if (!waiting().isEmpty() || inputs_.isWorking || inputs_.desk.running) {
        return QStringLiteral("pill");
    }
    if (attentionTakesPill() || !inputs_.desk.next()) {
        return QStringLiteral("none");
    }
    return QStringLiteral("text");
}

QString TeamMemberRowModel::statusText() const {
    const qsizetype count = waiting().size();
    if (count > 0) {
        return QStringLiteral("%1 to review").arg(count);
    }
    if (inputs_.isWorking || inputs_.desk.running) {
        return QStringLiteral("On it");
    }
    if (attentionTakesPill()) {
        return QString();
    }
    if (const auto next = inputs_.desk.next()) {
        return QStringLiteral("Next ") + nextRunWhen(*next, inputs_.now, inputs_.calendar);
    }
    return QString();
}

int TeamMemberRowModel::statusTone() const {
    return static_cast<int>(waiting().isEmpty() ? TeamPill::Tone::success : TeamPill::Tone::brand);
}

QString TeamMemberRowModel::statusHelp() const {
    const qsizetype count = waiting().size();
    if (count == 1) {
        return QStringLiteral("1 task waiting for you");
    }
    return count > 1 ? QStringLiteral("%1 tasks waiting for you").arg(count) : QString();
}

QString TeamMemberRowModel::accessibilitySummary() const {
    QStringList parts{displayName()};
    const auto &persona = inputs_.member.persona;
    if (persona && persona->title) {
        parts.append(*persona->title);
    }
    const qsizetype count = waiting().size();
    if (count > 0) {
        parts.append(QStringLiteral("%1 to review").arg(count));
    } else if (inputs_.isWorking || inputs_.desk.running) {
        parts.append(QStringLiteral("on it"));
    } else if (const auto next = inputs_.desk.next()) {
        parts.append(QStringLiteral("Next ") + nextRunWhen(*next, inputs_.now, inputs_.calendar));
    } else {
        parts.append(QStringLiteral("free"));
    }
    if (const QString pill = pillText(); !pill.isEmpty()) {
        parts.append(pill);
    }
    return parts.join(QStringLiteral(", "));
}

QString TeamMemberRowModel::toggleActionName() const {
    return expanded_ ? QStringLiteral("Hide details") : QStringLiteral("Show details");
}

QString TeamMemberRowModel::giveHelp() const {
    return QStringLiteral("Give ") + displayName() + QStringLiteral(" a job");
}

QString TeamMemberRowModel::ledgerFile() const {
    const QString charter = inputs_.member.charterURL;
    if (charter.isEmpty() || inputs_.member.name.isEmpty()) {
        return QString();
    }
    const QString claude = QDir::cleanPath(QFileInfo(charter).absolutePath() + QStringLiteral("/.."));
    return claude + QStringLiteral("/agent-memory/") + inputs_.member.name + QStringLiteral("/ledger.md");
}

qint64 TeamMemberRowModel::keptCount() const {
    if (!inputs_.note) {
        return 0;
    }
    return inputs_.note->rulingCounts().first;
}

bool TeamMemberRowModel::hasMore() const {
    const auto shown = library();
    return inputs_.desk.last.has_value() || ledgerExists_ || (inputs_.note && inputs_.note->hasHistory) ||
           inputs_.canRemove || (shown && shown->makesMore);
}

QVariantList TeamMemberRowModel::moreItems() const {
    QVariantList items;
    if (const auto &last = inputs_.desk.last) {
        items.append(entry(last->failed ? QStringLiteral("Why the last run failed") : QStringLiteral("Last report"),
                           QStringLiteral("last")));
    }
    if (ledgerExists_) {
        const qint64 kept = keptCount();
        items.append(entry(kept < 1 ? QStringLiteral("All tasks") : QStringLiteral("All tasks (%1 to fix)").arg(kept),
                           QStringLiteral("ledger")));
    }
    if (const auto shown = library(); shown && !shown->menuTitle.isEmpty()) {
        items.append(entry(shown->menuTitle, QStringLiteral("share")));
    }
    const bool history = inputs_.note && inputs_.note->hasHistory;
    if (history || inputs_.canRemove) {
        items.append(entry(QString(), QString()));
    }
    if (history) {
        items.append(entry(QStringLiteral("See what changed"), QStringLiteral("changes")));
    }
    if (inputs_.canRemove) {
        items.append(entry(QStringLiteral("Let ") + displayName() + QStringLiteral(" go…"), QStringLiteral("letGo")));
    }
    return items;
}

QStringList TeamMemberRowModel::detailSections() const {
    QStringList sections;
    if (inputs_.attention && inputs_.attention->kind != Kind::findings) {
        sections.append(QStringLiteral("attention"));
    }
    if (!waiting().isEmpty()) {
        sections.append(QStringLiteral("finding"));
    }
    if (inputs_.canGive) {
        sections.append(QStringLiteral("jobBox"));
    }
    if (!inputs_.desk.plate.empty()) {
        sections.append(QStringLiteral("planned"));
    }
    if (const auto shown = library(); shown && shown->details != TeamLibraryStanding::Details::none) {
        sections.append(QStringLiteral("library"));
    }
    if (confirmingRemoval_ && inputs_.canRemove) {
        sections.append(QStringLiteral("letGo"));
    }
    return sections;
}

QString TeamMemberRowModel::attentionMessage() const {
    return inputs_.attention ? inputs_.attention->message() : QString();
}

QString TeamMemberRowModel::attentionLinkTitle() const {
    if (!inputs_.attention) {
        return QString();
    }
    if (inputs_.attention->kind == Kind::notebookFull) {
        return inputs_.member.notebook ? QStringLiteral("Open the memory") : QString();
    }
    return QStringLiteral("See what changed");
}

QString TeamMemberRowModel::attentionTint() const {
    if (!inputs_.attention) {
        return QStringLiteral("accentText");
    }
    switch (inputs_.attention->kind) {
    case Kind::guardMissing:
        return QStringLiteral("danger");
    case Kind::notebookFull:
        return QStringLiteral("warn");
    default:
        return QStringLiteral("accentText");
    }
}

QString TeamMemberRowModel::attentionFill() const {
    if (!inputs_.attention) {
        return QStringLiteral("accentTint");
    }
    switch (inputs_.attention->kind) {
    case Kind::guardMissing:
        return QStringLiteral("dangerTint");
    case Kind::notebookFull:
        return QStringLiteral("warnTint");
    default:
        return QStringLiteral("accentTint");
    }
}

QList<CrewFinding> TeamMemberRowModel::waiting() const {
    QList<CrewFinding> list;
    if (!inputs_.note) {
        return list;
    }
    for (const CrewFinding &finding : inputs_.note->tasks()) {
        if (!ruled_.contains(finding.line())) {
            list.append(finding);
        }
    }
    return list;
}

qint64 TeamMemberRowModel::done() const {
    if (!inputs_.note) {
        return 0;
    }
    // A ruling made here is counted once: before the note refreshes through `ruled`, after it through the
    // ledger, whose line stays among the scheduled ones.
    QSet<QString> lines;
    for (const CrewFinding &finding : inputs_.note->findings) {
        if (finding.status != CrewFinding::Status::open && inputs_.note->scheduled.contains(finding.line())) {
            lines.insert(finding.line());
        }
    }
    for (const QString &line : ruled_) {
        if (inputs_.note->scheduled.contains(line)) {
            lines.insert(line);
        }
    }
    return lines.size();
}

std::optional<CrewFinding> TeamMemberRowModel::currentFinding() const {
    return TeamRowControls::currentFinding(waiting(), skipped_);
}

QString TeamMemberRowModel::findingLine() const {
    const auto current = currentFinding();
    return current ? current->line() : QString();
}

QString TeamMemberRowModel::findingHeader() const {
    const auto current = currentFinding();
    if (!current) {
        return QString();
    }
    return foundText(current->date, inputs_.now, inputs_.calendar) + QStringLiteral(" · ") + current->project;
}

QString TeamMemberRowModel::findingCount() const {
    if (!currentFinding()) {
        return QString();
    }
    return TeamRowControls::position(done(), waiting().size());
}

double TeamMemberRowModel::findingFraction() const {
    return TeamRowControls::fraction(done(), waiting().size());
}

QString TeamMemberRowModel::findingSummary() const {
    const auto current = currentFinding();
    return current ? current->summary : QString();
}

QString TeamMemberRowModel::findingPlace() const {
    const auto current = currentFinding();
    return current ? current->place : QString();
}

std::optional<QUrl> TeamMemberRowModel::findingLocation() const {
    const auto current = currentFinding();
    if (!current || !locate_) {
        return std::nullopt;
    }
    return locate_(*current);
}

QString TeamMemberRowModel::findingLocationHelp() const {
    const auto location = findingLocation();
    return location ? QStringLiteral("Open ") + location->fileName() : QString();
}

QString TeamMemberRowModel::keepHelp() const {
    return TeamRowControls::keepHelp(displayName());
}

QString TeamMemberRowModel::dismissHelp() const {
    return TeamRowControls::dismissHelp(displayName());
}

QString TeamMemberRowModel::plannedTask() const {
    return inputs_.desk.plate.empty() ? QString() : shortLine(inputs_.desk.plate.front().job.task, 44);
}

QString TeamMemberRowModel::plannedRest() const {
    const auto &plate = inputs_.desk.plate;
    if (plate.empty()) {
        return QString();
    }
    QString rest = QStringLiteral(", ") + dayAndTime(plate.front().next, inputs_.now, inputs_.calendar);
    if (plate.size() > 1) {
        rest += QStringLiteral(", and %1 more").arg(static_cast<qint64>(plate.size()) - 1);
    }
    return rest;
}

QVariantList TeamMemberRowModel::plannedWords() const {
    if (inputs_.desk.plate.empty()) {
        return {};
    }
    return flowWords({{plannedPrefix(), false}, {plannedTask(), true}, {plannedRest(), false}});
}

QVariantList TeamMemberRowModel::flowWords(const std::vector<std::pair<QString, bool>> &runs) {
    QVariantList words;
    QVariantList word;
    QString piece;
    bool pieceInk = false;
    const auto endPiece = [&] {
        if (!piece.isEmpty()) {
            word.append(QVariantMap{{QStringLiteral("text"), piece}, {QStringLiteral("ink"), pieceInk}});
            piece.clear();
        }
    };
    const auto endWord = [&] {
        endPiece();
        if (!word.isEmpty()) {
            words.append(QVariant(word));
            word.clear();
        }
    };
    for (const auto &[text, ink] : runs) {
        endPiece();
        pieceInk = ink;
        for (const QChar c : text) {
            if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n')) {
                endWord();
                pieceInk = ink;
            } else {
                piece.append(c);
            }
        }
    }
    endWord();
    return words;
}

QString TeamMemberRowModel::libraryDetails() const {
    const auto shown = library();
    if (!shown) {
        return QStringLiteral("none");
    }
    switch (shown->details) {
    case TeamLibraryStanding::Details::line:
        return QStringLiteral("line");
    case TeamLibraryStanding::Details::box:
        return QStringLiteral("box");
    case TeamLibraryStanding::Details::none:
        break;
    }
    return QStringLiteral("none");
}

QString TeamMemberRowModel::libraryMessage() const {
    const auto shown = library();
    return shown ? shown->message : QString();
}

QString TeamMemberRowModel::libraryLineColor() const {
    const auto shown = library();
    return shown && !shown->lineColor.isEmpty() ? shown->lineColor : QStringLiteral("secondaryText");
}

QString TeamMemberRowModel::libraryLinkTitle() const {
    const auto shown = library();
    return shown ? shown->linkTitle : QString();
}

QVariantMap TeamMemberRowModel::controlTexts() const {
    return {
        {QStringLiteral("keepTitle"), TeamRowControls::keepTitle()},
        {QStringLiteral("keepKey"), TeamRowControls::keepKey()},
        {QStringLiteral("dismissTitle"), TeamRowControls::dismissTitle()},
        {QStringLiteral("dismissKey"), TeamRowControls::dismissKey()},
        {QStringLiteral("skipTitle"), TeamRowControls::skipTitle()},
        {QStringLiteral("skipKey"), TeamRowControls::skipKey()},
        {QStringLiteral("keepMember"), TeamRowControls::keepMemberTitle()},
        {QStringLiteral("letGo"), TeamRowControls::letGoTitle()},
        {QStringLiteral("openGlyph"), TeamRowControls::openGlyph()},
    };
}

QString TeamMemberRowModel::letGoText() const {
    return TeamRowControls::letGoQuestion(displayName());
}

void TeamMemberRowModel::toggle() {
    emit toggleRequested();
}

void TeamMemberRowModel::askCompose() {
    setComposeAsked(true);
    if (!expanded_) {
        emit toggleRequested();
    }
}

void TeamMemberRowModel::readCharter() {
    emit read(CrewFileKind::charter);
}

void TeamMemberRowModel::openAttentionLink() {
    if (!inputs_.attention) {
        return;
    }
    if (inputs_.attention->kind == Kind::notebookFull) {
        if (inputs_.member.notebook) {
            emit read(CrewFileKind::notebook);
        }
        return;
    }
    emit seeChanges();
}

void TeamMemberRowModel::openFindingSource() {
    if (const auto location = findingLocation()) {
        emit openSource(*location);
    }
}

void TeamMemberRowModel::ruleCurrent(bool kept) {
    const auto current = currentFinding();
    if (!current) {
        return;
    }
    const QString line = current->line();
    TeamRowControls::markRuled(line, ruled_, skipped_);
    emit changed();
    emit rule(line, kept ? CrewFinding::Status::kept : CrewFinding::Status::dismissed);
}

void TeamMemberRowModel::skipCurrent() {
    const auto current = currentFinding();
    if (!current || !TeamRowControls::canSkip(waiting().size())) {
        return;
    }
    TeamRowControls::moveToBack(current->line(), skipped_);
    emit changed();
}

void TeamMemberRowModel::openLibraryLink() {
    const auto shown = library();
    if (!shown) {
        return;
    }
    if (shown->linkAction == TeamLibraryStanding::Action::share) {
        emit share();
    } else if (shown->linkAction == TeamLibraryStanding::Action::seeUpdate) {
        emit seeUpdate();
    }
}

void TeamMemberRowModel::choose(const QString &action) {
    if (action == QLatin1String("last")) {
        if (const auto &last = inputs_.desk.last) {
            emit openLast(*last);
        }
    } else if (action == QLatin1String("ledger")) {
        emit read(CrewFileKind::ledger);
    } else if (action == QLatin1String("share")) {
        emit share();
    } else if (action == QLatin1String("changes")) {
        emit seeChanges();
    } else if (action == QLatin1String("letGo") && inputs_.canRemove) {
        confirmingRemoval_ = true;
        emit changed();
    }
}

void TeamMemberRowModel::keepMember() {
    if (confirmingRemoval_) {
        confirmingRemoval_ = false;
        emit changed();
    }
}

void TeamMemberRowModel::letGo() {
    if (inputs_.canRemove) {
        emit remove();
    }
}

} // namespace tarnwick

#include "moc_TeamMemberRowModel.cpp"
