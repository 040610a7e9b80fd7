#include "CrewViewModel.h"
#include "CrewCalendarPageModel.h"
#include "CrewFileViewModel.h"

#include "community/CommunityCatalog.h"
#include "community/CommunitySubmissions.h"
#include "community/CommunitySubmitModel.h"
#include "community/CommunityUpdateModel.h"
#include "crew/engine/CrewCalendarMonitor.h"
#include "crew/engine/CrewInstaller.h"
#include "crew/hiring/HireView.h"
#include "crew/team/TeamMonitor.h"
#include "crew/views/CrewChangesModel.h"
#include "crew/views/CrewDigestModel.h"
#include "crew/views/CrewPlace.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/Workspace.h"
#include "quota/FindClaudeCLI.h"
#include "service/FireAndForget.h"
#include "ui/shell/ShellRegistry.h"

#include <QTimeZone>

namespace tarnwick {

namespace {

QString attentionName(CrewAttention::Kind kind) {
    switch (kind) {
    case CrewAttention::Kind::guardMissing:
        return QStringLiteral("guardMissing");
    case CrewAttention::Kind::charterEdited:
        return QStringLiteral("charterEdited");
    case CrewAttention::Kind::findings:
        return QStringLiteral("findings");
    case CrewAttention::Kind::decisions:
        return QStringLiteral("decisions");
    case CrewAttention::Kind::notebookFull:
        return QStringLiteral("notebookFull");
    }
    return {};
}

const std::optional<TeamSnapshot> &noSnapshot() {
    static const std::optional<TeamSnapshot> none;
    return none;
}

const CrewReport &noReport() {
    static const CrewReport none;
    return none;
}

const CrewCalendarFile &noFile() {
    static const CrewCalendarFile none;
    return none;
}

const Calendar &currentCalendar() {
    static const Calendar calendar = Calendar::current();
    return calendar;
}

bool sameChanges(const std::optional<CrewSection::Changes> &one, const std::optional<CrewSection::Changes> &other) {
    if (!one || !other) {
        return one.has_value() == other.has_value();
    }
    return one->name == other->name && one->face == other->face && one->changes == other->changes &&
           one->attention == other->attention;
}

} // namespace

CrewViewModel::CrewViewModel(QObject *parent)
    : QObject(parent) {}

CrewViewModel::~CrewViewModel() {
    delete pageModel_.data();
}

QObject *CrewViewModel::team() const {
    return team_.data();
}

TeamMonitor *CrewViewModel::teamMonitor() const {
    return team_.data();
}

CrewCalendarMonitor *CrewViewModel::calendarMonitor() const {
    return calendar_.data();
}

QObject *CrewViewModel::calendar() const {
    return calendar_.data();
}

void CrewViewModel::setTeam(QObject *team) {
    auto *monitor = qobject_cast<TeamMonitor *>(team);
    if (monitor == team_) {
        return;
    }
    team_ = monitor;
    servicesPublished();
    emit servicesChanged();
}

void CrewViewModel::setCalendar(QObject *calendar) {
    auto *monitor = qobject_cast<CrewCalendarMonitor *>(calendar);
    if (monitor == calendar_) {
        return;
    }
    calendar_ = monitor;
    servicesPublished();
    emit servicesChanged();
}

void CrewViewModel::servicesPublished() {
    for (const auto &connection : std::as_const(connections_)) {
        disconnect(connection);
    }
    connections_.clear();
    // A member's page made before the section had its monitor follows the monitor from now on.
    if (auto *file = qobject_cast<CrewFileViewModel *>(pageModel_.data())) {
        file->setTeam(team_.data());
    }
    const auto republish = [this] {
        rebuildPageView(false);
        emit changed();
    };
    if (team_) {
        for (auto signal : {&TeamMonitor::snapshotChanged, &TeamMonitor::reportChanged, &TeamMonitor::digestChanged,
                            &TeamMonitor::preparingDigestChanged, &TeamMonitor::digestProblemChanged}) {
            connections_ << connect(team_.data(), signal, this, republish);
        }
    }
    if (calendar_) {
        connections_ << connect(calendar_.data(), &CrewCalendarMonitor::fileChanged, this, republish);
        connections_ << connect(calendar_.data(), &CrewCalendarMonitor::directChanged, this, republish);
    }
    republish();
}

void CrewViewModel::setShell(QObject *shell) {
    if (shell == shell_) {
        return;
    }
    disconnect(shellConnection_);
    shell_ = shell;
    if (shell != nullptr && shell->metaObject()->indexOfSignal("placeChanged()") >= 0) {
        shellConnection_ = connect(shell, SIGNAL(placeChanged()), this, SLOT(shellMoved()));
    }
    emit servicesChanged();
    shellMoved();
}

void CrewViewModel::shellMoved() {
    if (shell_ == nullptr) {
        return;
    }
    const QVariant place = shell_->property("place");
    if (place.canConvert<ShellPlace>()) {
        setPlace(place.value<ShellPlace>());
    }
}

void CrewViewModel::setPlace(const ShellPlace &place) {
    setPage(CrewPlace::page(place).value_or(CrewPage::overview()), false);
}

void CrewViewModel::setPage(const CrewPage &page, bool ownMove) {
    if (page == page_) {
        return;
    }
    page_ = page;
    // The calendar takes its start when it is made; the hand-over is then spent.
    shownStart_ = CrewSection::calendarStart(page_, opening_);
    emit pageChanged();
    if (ownMove) {
        emit go(CrewPlace::of(page_));
        if (shell_ != nullptr) {
            QMetaObject::invokeMethod(shell_.data(), "go", Q_ARG(QVariant, QVariant::fromValue(CrewPlace::of(page_))));
        }
    }
    rebuildPageView(true);
    emit changed();
    if (shown_) {
        appeared();
    }
}

void CrewViewModel::shown() {
    if (!shown_) {
        shown_ = true;
        appeared();
    }
}

QString CrewViewModel::pageKind() const {
    return CrewPage::caseName(page_.kind());
}

QString CrewViewModel::pageAgent() const {
    if (const auto *member = std::get_if<QString>(&page_.payload())) {
        return *member;
    }
    if (const auto *file = std::get_if<CrewPage::File>(&page_.payload())) {
        return file->member;
    }
    if (const auto *report = std::get_if<CrewPage::Report>(&page_.payload())) {
        return report->member;
    }
    return {};
}

const platform::Clock &CrewViewModel::pageClock() const {
    return clock != nullptr ? *clock : platform::Clock::system();
}

const platform::Workspace &CrewViewModel::digestWorkspace() {
    if (!digestWorkspace_) {
        digestWorkspace_ = workspace ? workspace : std::make_shared<platform::Workspace>();
    }
    return *digestWorkspace_;
}

QString CrewViewModel::homeFolder() const {
    return home.isEmpty() ? platform::Paths::home() : home;
}

void CrewViewModel::appeared() {
    const bool listed = CrewSection::member(team_ ? team_->snapshot() : noSnapshot(), pageAgent()).has_value();
    if (page_.kind() == CrewPage::Case::calendar) {
        // The hand-over is for this visit only: a later visit opens on the week with nothing picked.
        opening_.reset();
    }
    if (team_ && CrewSection::refreshesOnAppearance(page_, listed)) {
        ++appearanceRefreshes_;
        fireAndForget(team_->refresh(60));
    }
}

void CrewViewModel::rebuildPageView(bool pageMoved) {
    const auto &snapshot = team_ ? team_->snapshot() : noSnapshot();
    const QString agent = pageAgent();
    QUrl url;
    const bool isSubmit = page_.kind() == CrewPage::Case::submit;
    const bool isUpdate = page_.kind() == CrewPage::Case::update;
    const auto member = CrewSection::member(snapshot, agent);
    const bool isHire = page_.kind() == CrewPage::Case::hire && team_;
    const bool isFile = page_.kind() == CrewPage::Case::file;
    const auto start = calendarStart();
    const bool isCalendar = start && calendar_;
    const bool isDigest = page_.kind() == CrewPage::Case::digest && team_;
    auto edits = changes();
    const bool wanted = isSubmit || (isUpdate && member) || isHire || isFile || isCalendar || isDigest || edits;
    // The community pages start afresh for each agent name; the update page's loader becomes the update view
    // once the scan lists the member. The outside edits page is fixed for its life: it is made again when what
    // it shows changes.
    const bool remake = pageMoved || (wanted && !pageModel_) || (!wanted && pageModel_) ||
                        (edits && !sameChanges(edits, shownChanges_));
    if (!remake) {
        return;
    }
    shownChanges_ = edits;
    if (pageModel_) {
        pageModel_->deleteLater();
        pageModel_.clear();
    }
    const QPointer<CrewViewModel> self(this);
    if (isCalendar) {
        CrewCalendarPageModel::Inputs inputs;
        inputs.monitor = calendar_;
        inputs.team = team_;
        inputs.mode =
            start->opening.editor ? CrewCalendarView::Mode::editorFor(std::nullopt) : CrewCalendarView::Mode::week();
        if (start->opening.pick) {
            inputs.pick = CrewCalendarView::Pick{start->opening.pick->job, start->opening.pick->due};
        }
        if (start->member) {
            inputs.suggestion = CrewCalendarView::Suggestion{*start->member, start->task.value_or(QString())};
        }
        inputs.close = [self] {
            if (self) {
                self->goToOverview();
            }
        };
        inputs.home = home;
        pageModel_ = new CrewCalendarPageModel(std::move(inputs), this);
        url = ShellRegistry::pageUrl(QStringLiteral("CrewSection"), QStringLiteral("CrewCalendarPage"));
    } else if (isFile) {
        const auto *page = std::get_if<CrewPage::File>(&page_.payload());
        CrewFileViewModel::Hooks hooks;
        hooks.open = [self](CrewFileKind kind) {
            if (self) {
                self->setPage(CrewPage::file(self->pageAgent(), kind));
            }
        };
        hooks.close = [self] {
            if (self) {
                self->goToOverview();
            }
        };
        if (calendar_) {
            hooks.recheck = [self](const QString &folder) {
                if (self) {
                    self->recheck(folder);
                }
            };
        }
        pageModel_ =
            new CrewFileViewModel(team_.data(), agent, *file(), page ? page->kind : CrewFileKind::ledger,
                                  std::move(hooks), CrewInstaller(homeFolder()).supportDirectory(), workspace, this);
        url = ShellRegistry::pageUrl(QStringLiteral("CrewSection"), QStringLiteral("CrewFileView"));
    } else if (isSubmit) {
        auto *model = new CommunitySubmitModel(agent, submitCharter(), CommunitySubmissions::shared(),
                                               &CommunityCatalog::shared(), this);
        model->onClose = [self] {
            if (self) {
                self->goToOverview();
            }
        };
        pageModel_ = model;
        url = ShellRegistry::pageUrl(QStringLiteral("Community"), QStringLiteral("CommunitySubmitView"));
    } else if (isUpdate && member) {
        auto *model = new CommunityUpdateModel(*member, CrewInstaller(homeFolder()), &CommunityCatalog::shared(), this);
        model->onChange = [self] {
            if (self) {
                self->refreshAfterChange();
            }
        };
        model->onClose = [self] {
            if (self) {
                self->goToOverview();
            }
        };
        pageModel_ = model;
        url = ShellRegistry::pageUrl(QStringLiteral("Community"), QStringLiteral("CommunityUpdateView"));
    } else if (isHire) {
        pageModel_ = HireView::forCrewSection(
                         *team_, homeFolder(),
                         [self] {
                             if (self) {
                                 self->goToOverview();
                             }
                         },
                         this)
                         .release();
        url = ShellRegistry::pageUrl(QStringLiteral("Hiring"), QStringLiteral("HirePage"));
    } else if (isDigest) {
        auto *model = new CrewDigestModel(
            *team_, pageClock(), digestWorkspace(),
            [self] {
                if (self) {
                    self->goToOverview();
                }
            },
            this);
        if (calendar_) {
            model->setZone(QTimeZone(calendar_->calendar().zone().toUtf8()));
        }
        pageModel_ = model;
        url = ShellRegistry::pageUrl(QStringLiteral("Crew"), QStringLiteral("CrewDigestView"));
    } else if (edits) {
        CrewChangesModel::Actions actions;
        actions.keep = [self] {
            if (self) {
                self->keep();
            }
        };
        actions.restore = [self] {
            if (self) {
                self->restore();
            }
        };
        actions.done = [self] {
            if (self) {
                self->done();
            }
        };
        const QTimeZone zone =
            calendar_ ? QTimeZone(calendar_->calendar().zone().toUtf8()) : QTimeZone::systemTimeZone();
        pageModel_ = new CrewChangesModel(edits->name, edits->face, std::move(edits->changes), edits->attention,
                                          std::move(actions), pageClock().now(), zone, this);
        url = ShellRegistry::pageUrl(QStringLiteral("Crew"), QStringLiteral("CrewChangesView"));
    }
    pageUrl_ = url;
    emit pageViewChanged();
}

QUrl CrewViewModel::pageUrl() const {
    return pageUrl_;
}

bool CrewViewModel::waitsForCrew() const {
    return page_.kind() == CrewPage::Case::update && !pageModel_;
}

// ---- Page inputs ----------------------------------------------------------------------------------------------

std::optional<CrewSection::CalendarStart> CrewViewModel::calendarStart() const {
    switch (page_.kind()) {
    case CrewPage::Case::calendar:
    case CrewPage::Case::assign:
    case CrewPage::Case::run:
        return shownStart_;
    default:
        return std::nullopt;
    }
}

std::optional<CrewSection::Report> CrewViewModel::report() const {
    const auto *page = std::get_if<CrewPage::Report>(&page_.payload());
    if (page == nullptr) {
        return std::nullopt;
    }
    static const std::vector<CrewDirectRun> none;
    const Calendar &calendar = calendar_ ? calendar_->calendar() : currentCalendar();
    const double now = calendar_ ? calendar_->now() : static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    if (!calendar_) {
        return CrewSection::report(page->member, page->id, team_ ? team_->snapshot() : noSnapshot(), none,
                                   CrewCalendarStore(CrewCalendarStore::defaultDirectory()), now, calendar);
    }
    return CrewSection::report(page->member, page->id, team_ ? team_->snapshot() : noSnapshot(), calendar_->direct(),
                               calendar_->store(), now, calendar);
}

std::optional<CrewSection::Changes> CrewViewModel::changes() const {
    if (page_.kind() != CrewPage::Case::changes) {
        return std::nullopt;
    }
    static const std::optional<CrewKeeper> noKeeper;
    return CrewSection::changes(pageAgent(), team_ ? team_->report() : noReport(), team_ ? team_->keeper() : noKeeper);
}

std::optional<CrewSection::File> CrewViewModel::file() const {
    if (page_.kind() != CrewPage::Case::file) {
        return std::nullopt;
    }
    return CrewSection::file(pageAgent(), team_ ? team_->snapshot() : noSnapshot(),
                             calendar_ ? calendar_->file() : noFile());
}

QString CrewViewModel::submitCharter() const {
    if (page_.kind() != CrewPage::Case::submit) {
        return {};
    }
    return CrewSection::submitCharter(pageAgent(), team_ ? team_->snapshot() : noSnapshot(), homeFolder());
}

QVariantMap CrewViewModel::pageInputs() const {
    QVariantMap inputs;
    if (const auto start = calendarStart()) {
        inputs.insert(QStringLiteral("mode"),
                      start->opening.editor ? QStringLiteral("editor") : QStringLiteral("week"));
        if (start->opening.pick) {
            inputs.insert(QStringLiteral("pickJob"), CrewRun::uuidText(start->opening.pick->job));
            inputs.insert(QStringLiteral("pickDue"), start->opening.pick->due);
        }
        if (start->member) {
            inputs.insert(QStringLiteral("member"), *start->member);
        }
        if (start->task) {
            inputs.insert(QStringLiteral("task"), *start->task);
        }
    } else if (const auto shown = report()) {
        inputs.insert(QStringLiteral("id"), shown->id);
        inputs.insert(QStringLiteral("title"), shown->title);
        inputs.insert(QStringLiteral("subtitle"), shown->subtitle);
        inputs.insert(QStringLiteral("text"), shown->text);
    } else if (const auto edits = changes()) {
        inputs.insert(QStringLiteral("name"), edits->name);
        inputs.insert(QStringLiteral("face"), edits->face.value_or(QString()));
        inputs.insert(QStringLiteral("changeCount"), edits->changes.size());
        inputs.insert(QStringLiteral("attention"), edits->attention ? attentionName(*edits->attention) : QString());
    } else if (const auto files = file()) {
        inputs.insert(QStringLiteral("name"), files->name);
        inputs.insert(QStringLiteral("face"), files->face.value_or(QString()));
        inputs.insert(QStringLiteral("folders"), files->folders);
        inputs.insert(QStringLiteral("hasMember"), files->member.has_value());
        if (const auto *page = std::get_if<CrewPage::File>(&page_.payload())) {
            inputs.insert(QStringLiteral("kind"), crewFileKindName(page->kind));
        }
    }
    return inputs;
}

// ---- Overview -------------------------------------------------------------------------------------------------

bool CrewViewModel::loading() const {
    return !team_ || !team_->snapshot();
}

bool CrewViewModel::noCrew() const {
    return loading() || team_->snapshot()->members.isEmpty();
}

std::vector<CrewCalendar::Entry> CrewViewModel::todayEntries() const {
    if (!calendar_) {
        return {};
    }
    return CrewSection::todayEntries(calendar_->file(), calendar_->now(), calendar_->calendar());
}

CrewSection::Lines CrewViewModel::status() const {
    const auto &snapshot = team_ ? team_->snapshot() : noSnapshot();
    if (!calendar_) {
        return CrewSection::crewStatus({}, snapshot, noFile(), 0, currentCalendar());
    }
    return CrewSection::crewStatus(todayEntries(), snapshot, calendar_->file(), calendar_->now(),
                                   calendar_->calendar());
}

QVariantList CrewViewModel::portraits() const {
    QVariantList list;
    if (loading()) {
        return list;
    }
    for (const auto &portrait : CrewSection::archFaces(todayEntries(), team_->snapshot())) {
        list << QVariantMap{{QStringLiteral("name"), portrait.name},
                            {QStringLiteral("face"), portrait.face.value_or(QString())},
                            {QStringLiteral("height"), portrait.height},
                            {QStringLiteral("initial"), CrewSection::archInitial(portrait.name)}};
    }
    return list;
}

std::vector<CrewSection::Button> CrewViewModel::buttons() const {
    return CrewSection::sceneActions(loading(), noCrew(), team_ && team_->keeper().has_value(),
                                     team_ && team_->isPreparingDigest());
}

QVariantList CrewViewModel::actions() const {
    QVariantList list;
    for (const auto &button : buttons()) {
        list << QVariantMap{{QStringLiteral("title"), button.title},
                            {QStringLiteral("primary"), button.primary},
                            {QStringLiteral("busy"), button.busy}};
    }
    return list;
}

QString CrewViewModel::digestProblem() const {
    return team_ ? team_->digestProblem().value_or(QString()) : QString();
}

std::vector<CrewCalendar::Entry> CrewViewModel::plan() const {
    return CrewSection::planEntries(todayEntries());
}

QString CrewViewModel::planKind() const {
    if (loading()) {
        return QStringLiteral("loading");
    }
    return plan().empty() ? QStringLiteral("empty") : QStringLiteral("cards");
}

QVariantList CrewViewModel::planCards() const {
    QVariantList list;
    if (!loading() && calendar_) {
        const auto entries = plan();
        for (const auto &entry : entries) {
            const auto card = CrewSection::planCard(entry, entries, team_->snapshot()->members, calendar_->calendar());
            list << QVariantMap{
                {QStringLiteral("filler"), false},         {QStringLiteral("title"), card.title},
                {QStringLiteral("caption"), card.caption}, {QStringLiteral("word"), card.word},
                {QStringLiteral("good"), card.good},       {QStringLiteral("quiet"), card.quiet},
                {QStringLiteral("name"), card.name},       {QStringLiteral("face"), card.face.value_or(QString())}};
        }
    }
    // The fillers keep a card a third of the row.
    while (list.size() < 3) {
        list << QVariantMap{{QStringLiteral("filler"), true}};
    }
    return list;
}

QVariantMap CrewViewModel::emptyCard() const {
    if (loading()) {
        return {};
    }
    const auto card = calendar_
                          ? CrewSection::emptyPlanCard(noCrew(), team_->snapshot(), calendar_->file(), calendar_->now(),
                                                       calendar_->calendar())
                          : CrewSection::emptyPlanCard(noCrew(), team_->snapshot(), noFile(), 0, currentCalendar());
    return {{QStringLiteral("title"), card.title},
            {QStringLiteral("caption"), card.caption},
            {QStringLiteral("tag"), card.tag},
            {QStringLiteral("newcomer"), card.newcomer},
            {QStringLiteral("name"), CrewSection::newcomerName()},
            {QStringLiteral("face"), CrewSection::newcomerFace()}};
}

// ---- Actions --------------------------------------------------------------------------------------------------

void CrewViewModel::goToOverview() {
    setPage(CrewPage::overview());
}

void CrewViewModel::wholeWeek() {
    setPage(CrewPage::calendar());
}

void CrewViewModel::hire() {
    setPage(CrewPage::hire());
}

void CrewViewModel::act(int index) {
    const auto list = buttons();
    if (index < 0 || index >= static_cast<int>(list.size()) || list[static_cast<size_t>(index)].busy) {
        return;
    }
    switch (list[static_cast<size_t>(index)].action) {
    case CrewSection::Button::Action::hire:
        hire();
        break;
    case CrewSection::Button::Action::newJob:
        openNewJob();
        break;
    case CrewSection::Button::Action::digest:
        askForDigest();
        break;
    }
}

void CrewViewModel::openNewJob() {
    opening_ = CrewSection::Opening{true, std::nullopt};
    setPage(CrewPage::calendar());
}

void CrewViewModel::openRun(int index) {
    if (loading() || !calendar_) {
        return;
    }
    const auto entries = plan();
    if (index < 0 || index >= static_cast<int>(entries.size())) {
        return;
    }
    const auto &entry = entries[static_cast<size_t>(index)];
    opening_ = CrewSection::Opening{false, CrewSection::Pick{entry.job.id, entry.due}};
    setPage(CrewPage::calendar());
}

void CrewViewModel::openEmptyCard() {
    if (loading()) {
        return;
    }
    if (noCrew()) {
        hire();
    } else {
        openNewJob();
    }
}

void CrewViewModel::askForDigest() {
    fireAndForget(digest());
}

QCoro::Task<void> CrewViewModel::digest() {
    // The task outlives the page: everything after a suspension checks that the section and the team remain.
    const QPointer<CrewViewModel> self(this);
    const QPointer<TeamMonitor> team = team_;
    if (!team) {
        co_return;
    }
    CLIFinder finder = findCLI ? findCLI : CLIFinder(&findClaudeCLI);
    QCoro::Task<std::optional<QString>> lookup = finder();
    const std::optional<QString> path = co_await std::move(lookup);
    if (!team) {
        co_return;
    }
    QCoro::Task<void> writing = team->prepareDigest(path);
    co_await std::move(writing);
    if (!self || !team) {
        co_return;
    }
    if (!team->digestProblem() && self->page_ == CrewPage::overview()) {
        self->setPage(CrewPage::digest());
    }
}

QCoro::Task<void> CrewViewModel::charterTask(int which, QString agent) {
    const QPointer<TeamMonitor> team = team_;
    if (!team) {
        co_return;
    }
    if (which == 0) {
        QCoro::Task<void> accepting = team->acceptCharter(agent);
        co_await std::move(accepting);
    } else if (which == 1) {
        QCoro::Task<void> restoring = team->restoreCharter(agent);
        co_await std::move(restoring);
    }
    if (!team) {
        co_return;
    }
    if (team->keeper() && CrewSection::isPlainAgentName(agent)) {
        team->keeper()->markSeen(agent);
    }
    QCoro::Task<void> refreshing = team->refresh();
    co_await std::move(refreshing);
}

void CrewViewModel::keep() {
    if (page_.kind() != CrewPage::Case::changes) {
        return;
    }
    fireAndForget(charterTask(0, pageAgent()));
    goToOverview();
}

void CrewViewModel::restore() {
    if (page_.kind() != CrewPage::Case::changes) {
        return;
    }
    fireAndForget(charterTask(1, pageAgent()));
    goToOverview();
}

void CrewViewModel::done() {
    if (page_.kind() != CrewPage::Case::changes) {
        return;
    }
    fireAndForget(charterTask(2, pageAgent()));
    goToOverview();
}

void CrewViewModel::openFile(const QString &kind) {
    if (page_.kind() != CrewPage::Case::file) {
        return;
    }
    for (const CrewFileKind each : {CrewFileKind::ledger, CrewFileKind::charter, CrewFileKind::notebook}) {
        if (crewFileKindName(each) == kind) {
            setPage(CrewPage::file(pageAgent(), each));
            return;
        }
    }
}

void CrewViewModel::recheck(const QString &folder) {
    if (page_.kind() != CrewPage::Case::file || !calendar_) {
        return;
    }
    calendar_->startNow(pageAgent(), CrewSection::recheckTask(folder), folder);
}

void CrewViewModel::refreshAfterChange() {
    if (team_) {
        fireAndForget(team_->refresh(0));
    }
}

} // namespace tarnwick

#include "moc_CrewViewModel.cpp"
