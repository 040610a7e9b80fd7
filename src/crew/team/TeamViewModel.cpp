/*
 * Feeds the Team page from the team monitor, the calendar and the community library. Their change
 * signals lead to rebuild, which matches rows to members by name, refills the rows and emits
 * changed, upon which the view reads the getters again. Requests from the rows go the other way:
 * to the monitor, to the calendar, or through send to the callback in perform_. One expanded id
 * serves the member rows and the digest card together. Monitor, calendar and library may each be
 * null, and the coroutines guard themselves against objects that go while they wait.
 */
#include "crew/team/TeamViewModel.h"

#include "agents/ClaudeCodePresence.h"
#include "community/CommunityCatalog.h"
#include "community/CommunitySubmissions.h"
#include "crew/engine/CrewCalendarMonitor.h"
#include "crew/engine/CrewHandoff.h"
#include "crew/engine/CrewRole.h"
#include "crew/team/TeamMonitor.h"
#include "crew/team/TeamPage.h"
#include "crew/views/CrewPlace.h"
#include "platform/Paths.h"
#include "platform/Preferences.h"
#include "service/FireAndForget.h"

#include <QDateTime>
#include <QVariantMap>

namespace tarnwick {

namespace {

// dismissBandNudge stores true under this key; a missing value counts as not dismissed.
const QString nudgeKey = QStringLiteral("claudeCodeBandNudgeDismissed");

QString bodyName(TeamPage::Body body) {
    switch (body) {
    case TeamPage::Body::loading:
        return QStringLiteral("loading");
    case TeamPage::Body::empty:
        return QStringLiteral("empty");
    case TeamPage::Body::crew:
        return QStringLiteral("crew");
    }
    // A value outside the enumeration is shown as loading.
    return QStringLiteral("loading");
}

// A ruling from a row; the row shows its own outcome, so the problem text is not used here.
QCoro::Task<void> ruleFinding(QPointer<TeamMonitor> monitor, QString line, CrewFinding::Status status,
                              QString member) {
    // The texts come by value, so the coroutine's frame owns them while it waits. A monitor that
    // is already gone makes the ruling do nothing.
    if (!monitor) {
        co_return;
    }
    const std::optional<QString> noReason;
    const std::optional<QString> problem = co_await monitor->rule(line, status, noReason, member);
    Q_UNUSED(problem);
}

} // namespace

TeamViewModel::TeamViewModel(TeamMonitor *monitor, CrewCalendarMonitor *calendar, platform::Preferences &preferences,
                             Band band, QObject *parent)
    : QObject(parent), monitor_(monitor), calendar_(calendar), preferences_(preferences), band_(std::move(band)),
      findCLI_([] { return ClaudeCodePresence::findCommand(); }),
      placesFile_(platform::Paths::applicationSupport() + QStringLiteral("/Crew/project-places.json")) {
    // Seconds since the epoch, with the milliseconds as the fraction: 1500 ms is 1.5.
    now_ = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000;
    const auto redraw = [this] { rebuild(); };
    if (monitor_) {
        // Progress is among these signals, so each step of a scan runs a full rebuild, whose
        // changed signal makes the view read loadingFraction again.
        for (auto signal : {&TeamMonitor::snapshotChanged, &TeamMonitor::refreshingChanged,
                            &TeamMonitor::progressChanged, &TeamMonitor::reportChanged, &TeamMonitor::workingChanged,
                            &TeamMonitor::digestChanged, &TeamMonitor::preparingDigestChanged,
                            &TeamMonitor::digestProblemChanged}) {
            connect(monitor_, signal, this, redraw);
        }
    }
    if (calendar_) {
        connect(calendar_, &CrewCalendarMonitor::fileChanged, this, redraw);
        connect(calendar_, &CrewCalendarMonitor::directChanged, this, redraw);
        connect(calendar_, &CrewCalendarMonitor::problemChanged, this, redraw);
    }
    // A snapshot may exist before this object does, and no signal would announce it, so the rows
    // are built once here.
    rebuild();
}

TeamViewModel::~TeamViewModel() = default;

void TeamViewModel::setLibrary(CommunityCatalog *library, CommunitySubmissions *submissions) {
    library_ = library;
    submissions_ = submissions;
    const auto redraw = [this] { rebuild(); };
    if (library_) {
        connect(library_, &CommunityCatalog::heldChanged, this, redraw);
        connect(library_, &CommunityCatalog::servedStaleChanged, this, redraw);
    }
    if (submissions_) {
        connect(submissions_, &CommunitySubmissions::submissionsChanged, this, redraw);
        connect(submissions_, &CommunitySubmissions::linksChanged, this, redraw);
    }
    // Gives the rows their community standing at once instead of at the library's next signal.
    rebuild();
}

void TeamViewModel::appeared() {
    // Repeated at each appearance, so a command installed or removed in the meantime is noticed.
    fireAndForget(checkClaudeCode());
    if (library_ || submissions_) {
        fireAndForget(runLibraryRefresh());
    }
}

QCoro::Task<void> TeamViewModel::runLibraryRefresh() {
    using namespace std::chrono_literals;
    // Both pointers are copied into the frame before the first wait. After that no member of the
    // page is touched, so the page may go while the refresh runs.
    const QPointer<CommunityCatalog> library = library_;
    const QPointer<CommunitySubmissions> submissions = submissions_;
    const std::chrono::seconds libraryInterval = 3600s;
    const std::chrono::seconds submissionsInterval = 600s;
    if (library) {
        co_await library->refresh(libraryInterval);
    }
    // Tested only now, after the wait above, during which the submissions may have gone.
    if (submissions) {
        co_await submissions->refresh(submissionsInterval);
    }
}

void TeamViewModel::setWeekTokens(std::optional<qint64> tokens) {
    // The rows do not depend on this count, so changed is enough and no rebuild is needed.
    if (weekTokens_ != tokens) {
        weekTokens_ = tokens;
        emit changed();
    }
}

void TeamViewModel::setNow(double now) {
    // Each new time costs a full rebuild, so an equal one ends here.
    if (now_ == now) {
        return;
    }
    now_ = now;
    // Comes before nowChanged, so the rows already carry the new time when listeners hear of it.
    rebuild();
    emit nowChanged();
}

QDateTime TeamViewModel::nowTime() const {
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(now_ * 1000));
}

void TeamViewModel::setNowTime(const QDateTime &now) {
    // An invalid time leaves the previous one in place.
    if (now.isValid()) {
        setNow(static_cast<double>(now.toMSecsSinceEpoch()) / 1000);
    }
}

void TeamViewModel::send(const QString &kind, const QVariant &payload) const {
    // Requests are dropped while no callback is set.
    if (perform_) {
        perform_(kind, payload);
    }
}

void TeamViewModel::openCrewPage(const CrewPage &page) const {
    send(QStringLiteral("open"), QVariant::fromValue(CrewPlace::of(page)));
}

QString TeamViewModel::body() const {
    // A missing monitor counts as a missing snapshot.
    return bodyName(TeamPage::body(monitor_ ? monitor_->snapshot() : std::nullopt));
}

double TeamViewModel::loadingFraction() const {
    return monitor_ ? monitor_->progress().value_or(0) : 0;
}

bool TeamViewModel::isRefreshing() const { return monitor_ && monitor_->isRefreshing(); }
QString TeamViewModel::title() const { return TeamPage::title(); }
QString TeamViewModel::refreshingName() const { return TeamPage::refreshingName(); }
QString TeamViewModel::addTitle() const { return TeamPage::addTitle(); }

QString TeamViewModel::summary() const {
    // Stays empty until the first snapshot is there.
    if (!monitor_ || !monitor_->snapshot()) {
        return {};
    }
    return TeamPage::summary(*monitor_->snapshot(), monitor_->report(), monitor_->digest(), weekTokens_);
}

QVariantList TeamViewModel::rows() const {
    QVariantList list;
    for (TeamMemberRowModel *row : rows_) {
        list.append(QVariant::fromValue(row));
    }
    return list;
}

TeamMemberRowModel *TeamViewModel::rowAt(int index) const {
    // An index outside the list, negative ones included, gives null.
    return index >= 0 && index < rowCount() ? rows_[static_cast<std::size_t>(index)] : nullptr;
}

// The handlers capture `name` by value and act for that member as long as the row lives. This is
// why rebuild may reuse a row only for a member of the same name. The row is a child of this
// object.
TeamMemberRowModel *TeamViewModel::makeRow(const QString &name) {
    auto *row = new TeamMemberRowModel(platform::Clock::system(), this);
    row->setLocate([this](const CrewFinding &finding) { return locate(finding); });
    // The row only asks for the change; the expanded id is kept here, so that opening one row
    // closes another.
    connect(row, &TeamMemberRowModel::toggleRequested, this, [this, name] {
        setExpanded(TeamPage::toggled(expanded_, name));
    });
    connect(row, &TeamMemberRowModel::open, this, [this](const QUrl &url) { send(QStringLiteral("openURL"), url); });
    connect(row, &TeamMemberRowModel::read, this,
            [this, name](CrewFileKind kind) { openCrewPage(CrewPage::file(name, kind)); });
    connect(row, &TeamMemberRowModel::openSource, this,
            [this](const QUrl &file) { send(QStringLiteral("openSource"), file); });
    connect(row, &TeamMemberRowModel::seeChanges, this, [this, name] { send(QStringLiteral("crewChanges"), name); });
    connect(row, &TeamMemberRowModel::rule, this, [this, name](const QString &line, CrewFinding::Status status) {
        if (monitor_) {
            // The ruling may outlive the popover: nothing of the page is touched once it is under way.
            fireAndForget(ruleFinding(monitor_, line, status, name));
        }
    });
    connect(row, &TeamMemberRowModel::give, this, [this](const CrewJob &job) {
        // Without a calendar, giving a job and starting one do nothing; rebuild also tells the row
        // that neither is possible.
        if (calendar_) {
            calendar_->saveJob(job);
        }
    });
    connect(row, &TeamMemberRowModel::startNow, this, [this, name](const QString &task, const QString &folder) {
        if (calendar_) {
            calendar_->startNow(name, task, folder);
        }
    });
    connect(row, &TeamMemberRowModel::giveMore, this,
            [this, name](const QString &task) { openCrewPage(CrewPage::assign(name, task)); });
    connect(row, &TeamMemberRowModel::openLast, this, [this, name](const CrewDesk::Last &last) {
        // The last work is either a calendar run, found by its job and due time (seconds, turned
        // into milliseconds here), or a report found by its id. std::get would throw for a third
        // kind, so a new one needs a branch of its own.
        if (const auto *run = std::get_if<CrewDesk::Last::CalendarRun>(&last.source)) {
            openCrewPage(CrewPage::run(run->job, QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(run->due * 1000))));
        } else {
            openCrewPage(CrewPage::report(name, std::get<QUuid>(last.source)));
        }
    });
    connect(row, &TeamMemberRowModel::remove, this, [this, name] { send(QStringLiteral("removeCrew"), name); });
    connect(row, &TeamMemberRowModel::share, this, [this, name] { openCrewPage(CrewPage::submit(name)); });
    connect(row, &TeamMemberRowModel::seeUpdate, this, [this, name] { openCrewPage(CrewPage::update(name)); });
    return row;
}

// Takes over the rows whose members are still there, makes the missing ones and drops the rest.
// Every row gets complete new inputs, so a source that has changed in any way needs no handling of
// its own.
void TeamViewModel::rebuild() {
    const QList<TeamMember> members =
        monitor_ && monitor_->snapshot() ? monitor_->snapshot()->members : QList<TeamMember>();
    // Rows are kept by member name, so a row's own state (what was ruled or skipped there) outlives a redraw.
    QStringList before;
    // The names are read first, because the loop below sets the slots of reused rows to null.
    for (TeamMemberRowModel *row : rows_) {
        before.append(row->inputs().member.name);
    }
    QStringList after;
    std::vector<TeamMemberRowModel *> kept;
    for (const TeamMember &member : members) {
        after.append(member.name);
        TeamMemberRowModel *row = nullptr;
        for (auto it = rows_.begin(); it != rows_.end(); ++it) {
            // Slots already taken are null, so a second member of the same name would get a row of
            // its own.
            if (*it && (*it)->inputs().member.name == member.name) {
                row = *it;
                *it = nullptr;
                break;
            }
        }
        if (!row) {
            row = makeRow(member.name);
        }
        // Started empty for each member, so a note or finding that has left the report also leaves
        // the row.
        TeamMemberRowModel::Inputs inputs;
        inputs.member = member;
        // monitor_ needs no test in this loop: without it the member list is empty.
        const CrewReport &report = monitor_->report();
        if (const auto note = report.notes.constFind(member.name); note != report.notes.cend()) {
            inputs.note = *note;
        }
        inputs.attention = TeamPage::firstAttention(report, member.name);
        inputs.isWorking = monitor_->working().contains(member.name);
        if (calendar_) {
            inputs.desk = CrewDesk::make(member.name, calendar_->file(), calendar_->direct(), now_, calendar_->calendar());
            inputs.calendar = calendar_->calendar();
        }
        inputs.now = now_;
        inputs.canGive = calendar_ != nullptr;
        inputs.canStartNow = calendar_ != nullptr;
        // Only members with a persona can be removed from the page.
        inputs.canRemove = member.persona.has_value();
        if (library_ || submissions_) {
            // A stale or missing catalogue is passed on as null, so the standing is worked out
            // without it.
            const CommunityCatalogFile *held =
                library_ && !library_->isStale() && library_->held() ? &*library_->held() : nullptr;
            const std::optional<AgentSubmission> submission =
                submissions_ ? submissions_->submission(member.name) : std::nullopt;
            inputs.standing = CommunityStanding::of(member, held, submission ? &*submission : nullptr);
        }
        row->setInputs(std::move(inputs));
        // Set for reused and new rows alike, so a row made for the expanded name starts open.
        row->setExpanded(expanded_ == member.name);
        kept.push_back(row);
    }
    for (TeamMemberRowModel *gone : rows_) {
        // What is still in a slot belongs to a member who is no longer in the snapshot.
        if (gone) {
            // Deletion waits for the event loop, so a row whose own signal is still being handled
            // stays valid until then.
            gone->deleteLater();
        }
    }
    // Replaced before the signals go out, so that a listener calling rows() gets the new list.
    rows_ = std::move(kept);
    // The order counts too: going from A, B to B, A emits rowsChanged although both rows are
    // reused. New inputs alone emit only changed.
    if (before != after) {
        emit rowsChanged();
    }
    emit changed();
}

void TeamViewModel::setExpanded(std::optional<QString> id) {
    if (expanded_ == id) {
        return;
    }
    expanded_ = std::move(id);
    // Every row is told, so the one that was open closes in the same step. With no id set, no row
    // matches.
    for (TeamMemberRowModel *row : rows_) {
        row->setExpanded(expanded_ == row->inputs().member.name);
    }
    emit changed();
}

// The page starts with everything closed each time the popover opens.
void TeamViewModel::popoverOpened() { setExpanded(std::nullopt); }
// The digest has an id of its own in the same slot as the member names, so opening it closes an
// open row and the other way round.
void TeamViewModel::toggleDigest() { setExpanded(TeamPage::toggled(expanded_, TeamPage::chiefOfStaffID())); }

bool TeamViewModel::digestExpanded() const { return expanded_ == TeamPage::chiefOfStaffID(); }

QString TeamViewModel::digestPill() const {
    // Without a monitor the digest counts as absent, as in the other digest getters.
    return DigestCard::pillText(TeamPage::decisions(monitor_ ? monitor_->digest() : std::nullopt));
}

QString TeamViewModel::digestPillHelp() const {
    return DigestCard::pillHelp(TeamPage::decisions(monitor_ ? monitor_->digest() : std::nullopt));
}

bool TeamViewModel::isPreparingDigest() const { return monitor_ && monitor_->isPreparingDigest(); }

QString TeamViewModel::digestAge() const {
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(now_ * 1000));
    return DigestCard::ageText(monitor_ ? monitor_->digest() : std::nullopt, now);
}

QString TeamViewModel::digestHint() const { return DigestCard::toggleHint(digestExpanded()); }

QString TeamViewModel::digestMessage() const {
    return DigestCard::message(TeamPage::decisions(monitor_ ? monitor_->digest() : std::nullopt), isPreparingDigest());
}

QStringList TeamViewModel::digestActions() const {
    return DigestCard::actions(monitor_ ? monitor_->digest() : std::nullopt, isPreparingDigest());
}

QString TeamViewModel::prepareTitle() const {
    return DigestCard::prepareTitle(monitor_ ? monitor_->digest() : std::nullopt);
}

QString TeamViewModel::ignoreHelp() const {
    return DigestCard::ignoreHelp(TeamPage::decisions(monitor_ ? monitor_->digest() : std::nullopt));
}

QString TeamViewModel::digestProblem() const {
    return monitor_ ? monitor_->digestProblem().value_or(QString()) : QString();
}

void TeamViewModel::ignoreDecisions() {
    // The ids are collected now, so a decision that arrives while the task runs is not ignored
    // along with them.
    fireAndForget(runIgnore(DigestCard::ignoredIDs(monitor_ ? monitor_->digest() : std::nullopt)));
}

QCoro::Task<void> TeamViewModel::runIgnore(QList<int> ids) {
    const QPointer<TeamMonitor> monitor = monitor_;
    for (const int id : ids) {
        // Tested in every round, since the monitor may go during any of the waits; the remaining
        // ids are then left as they are.
        if (!monitor) {
            co_return;
        }
        co_await monitor->setDecision(id, true);
    }
}

void TeamViewModel::prepareDigest() { fireAndForget(runPrepare()); }

QCoro::Task<void> TeamViewModel::runPrepare() {
    const QPointer<TeamViewModel> self = this;
    // Copied into the frame, so the function being run does not depend on the page staying alive.
    const FindCLI find = findCLI_;
    const std::optional<QString> path = co_await find();
    // After the wait this object may be gone, so its members are reached only through `self`.
    if (!self || !self->monitor_) {
        co_return;
    }
    TeamMonitor *monitor = self->monitor_;
    // A command that was not found is passed on as an empty path, for the monitor to deal with.
    // The page is not touched after this point and may go while the digest is prepared.
    co_await monitor->prepareDigest(path);
}

QVariantList TeamViewModel::comingUp() const {
    QVariantList list;
    if (!calendar_) {
        return list;
    }
    // The calendar's own clock is used here, not now_, and the same moment serves both the choice
    // of entries and the texts of the rows.
    const double now = calendar_->now();
    const auto entries =
        CrewCalendar::entries(calendar_->file(), now, calendar_->calendar(), ComingUpCard::limit);
    // Without a snapshot the entries are still listed, against an empty member list.
    const QList<TeamMember> members =
        monitor_ && monitor_->snapshot() ? monitor_->snapshot()->members : QList<TeamMember>();
    for (const ComingUpCard::Row &row : ComingUpCard::rows(entries, members, now, calendar_->calendar())) {
        list.append(QVariantMap{{QStringLiteral("name"), row.name},
                                {QStringLiteral("face"), row.face.value_or(QString())},
                                {QStringLiteral("task"), row.task},
                                {QStringLiteral("trailing"), row.trailing},
                                {QStringLiteral("time"), row.time},
                                {QStringLiteral("help"), row.help},
                                {QStringLiteral("accessibleName"), row.accessibleName}});
    }
    return list;
}

bool TeamViewModel::showsBandNudge() const {
    if (!monitor_ || !monitor_->snapshot()) {
        return false;
    }
    const bool dismissed = preferences_.boolValue(nudgeKey).value_or(false);
    return TeamPage::showsBandNudge(dismissed, *monitor_->snapshot(), band_.bundled, band_.installed);
}

void TeamViewModel::addClaudeCodeBand() {
    // The band is added through Claude Code's command: without it the offer stays closed, as the Tools page says.
    if (nudgeActionEnabled()) {
        send(QStringLiteral("addClaudeCodeBand"));
    }
}

QCoro::Task<void> TeamViewModel::checkClaudeCode() {
    const QPointer<TeamViewModel> self = this;
    // Numbers this check. If a second check starts while the first still waits, the counter reads
    // 2, and the first, holding 1, drops its outdated answer.
    const quint64 mine = ++claudeChecks_;
    const std::optional<QString> command = co_await ClaudeCodePresence::findCommand(findCLI_);
    if (!self || mine != self->claudeChecks_) {
        co_return;
    }
    const bool found = command.has_value();
    // Only a changed answer redraws the page, since this check runs each time it appears.
    if (self->claudeFound_ != found) {
        self->claudeFound_ = found;
        emit self->changed();
    }
}

void TeamViewModel::dismissBandNudge() {
    preferences_.setValue(nudgeKey, true);
    // Makes the view ask showsBandNudge again, which now finds the stored value.
    emit changed();
}

QVariantMap TeamViewModel::texts() const {
    // The view finds these fixed texts by their keys, so a key renamed here must be renamed there
    // as well.
    return {
        {QStringLiteral("digestName"), DigestCard::name()},
        {QStringLiteral("digestFace"), DigestCard::face()},
        {QStringLiteral("digestTitle"), DigestCard::title()},
        {QStringLiteral("digestRowName"), DigestCard::name() + QStringLiteral(", ") + DigestCard::title()},
        {QStringLiteral("digestPreparing"), DigestCard::preparingName()},
        {QStringLiteral("digestRead"), DigestCard::readTitle()},
        {QStringLiteral("digestReadHelp"), DigestCard::readHelp()},
        {QStringLiteral("digestIgnore"), DigestCard::ignoreTitle()},
        {QStringLiteral("digestReadDigest"), DigestCard::readDigestTitle()},
        {QStringLiteral("digestPrepareHelp"), DigestCard::prepareHelp()},
        {QStringLiteral("comingUpTitle"), ComingUpCard::title()},
        {QStringLiteral("comingUpLink"), ComingUpCard::link()},
        {QStringLiteral("comingUpDue"), ComingUpCard::dueText()},
        {QStringLiteral("comingUpRunning"), ComingUpCard::runningName()},
    };
}

QVariantList TeamViewModel::emptyFaces() const {
    QVariantList faces;
    const QList<CrewRole> &catalog = CrewRole::catalog();
    // Used below as the bound for indexing the catalogue, so it must not exceed the size given
    // here.
    const int count = TeamPage::emptyFaceCount(static_cast<int>(catalog.size()));
    for (int i = 0; i < count; ++i) {
        faces.append(QVariantMap{{QStringLiteral("face"), catalog[i].face}, {QStringLiteral("name"), catalog[i].name}});
    }
    return faces;
}

std::optional<QUrl> TeamViewModel::locate(const CrewFinding &finding) const {
    QStringList folders;
    if (calendar_) {
        // The folders of every job in the calendar's file are offered as places to look in;
        // without a calendar only the remembered project places are left.
        for (const CrewJob &job : calendar_->file().jobs) {
            folders += job.folders();
        }
    }
    QHash<QString, QString> places = CrewProjectPlaces{placesFile_}.all();
    const auto file = TeamPage::fileURL(finding, folders, places);
    if (!file) {
        return std::nullopt;
    }
    // fileURL hands back a plain path in spite of its name, so it is turned into a URL here.
    return QUrl::fromLocalFile(*file);
}

double TeamViewModel::listMaxHeight(double screenHeight) const {
    // A height of 0 or less counts as unknown and is passed on as no value.
    return TeamPage::listMaxHeight(screenHeight > 0 ? std::optional<double>(screenHeight) : std::nullopt);
}

} // namespace tarnwick

#include "moc_TeamViewModel.cpp"
