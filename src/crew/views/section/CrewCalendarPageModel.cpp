#include "CrewCalendarPageModel.h"

#include "crew/engine/CrewRun.h"
#include "crew/team/TeamMonitor.h"
#include "crew/team/TeamTexts.h"
#include "platform/FolderChooser.h"
#include "platform/Paths.h"
#include "service/FireAndForget.h"

#include <QFileInfo>

namespace tarnwick {

namespace {

using Kind = CrewCalendar::Status::Kind;

const CrewCalendarFile &noFile() {
    static const CrewCalendarFile none;
    return none;
}

const Calendar &fallbackCalendar() {
    static const Calendar calendar = Calendar::current();
    return calendar;
}

QString chipKind(const CrewCalendar::Status &status) {
    switch (status.kind) {
    case Kind::done:
        return QStringLiteral("done");
    case Kind::failed:
        return QStringLiteral("failed");
    case Kind::due:
        return QStringLiteral("due");
    case Kind::running:
        return QStringLiteral("running");
    case Kind::missed:
        return QStringLiteral("missed");
    case Kind::upcoming:
        break;
    }
    return {};
}

QString faceText(const std::optional<QString> &face) {
    return face.value_or(QString());
}

} // namespace

CrewCalendarPageModel::CrewCalendarPageModel(Inputs inputs, QObject *parent)
    : QObject(parent)
    , inputs_(std::move(inputs)) {
    const CrewCalendarView::Start start =
        CrewCalendarView::start(file(), snapshot(), now(), calendar(), inputs_.mode, inputs_.pick, inputs_.suggestion);
    mode_ = start.mode;
    shown_ = start.shown;
    pick_ = start.pick;
    draft_ = start.draft;
    baseline_ = start.baseline;
    monthShown_ = draft_.day;
    if (inputs_.monitor) {
        for (const auto signal : {&CrewCalendarMonitor::fileChanged, &CrewCalendarMonitor::directChanged,
                                  &CrewCalendarMonitor::problemChanged}) {
            connections_ << connect(inputs_.monitor.data(), signal, this, &CrewCalendarPageModel::refresh);
        }
    }
    if (inputs_.team) {
        connections_ << connect(inputs_.team.data(), &TeamMonitor::snapshotChanged, this,
                                &CrewCalendarPageModel::refresh);
    }
}

CrewCalendarPageModel::~CrewCalendarPageModel() {
    for (const auto &connection : connections_) {
        disconnect(connection);
    }
}

// ---- Services ----------------------------------------------------------------------------------------------

std::optional<TeamSnapshot> CrewCalendarPageModel::snapshot() const {
    return inputs_.team ? inputs_.team->snapshot() : std::nullopt;
}

QList<TeamMember> CrewCalendarPageModel::members() const {
    const auto shot = snapshot();
    return shot ? shot->members : QList<TeamMember>{};
}

const Calendar &CrewCalendarPageModel::calendar() const {
    return inputs_.monitor ? inputs_.monitor->calendar() : fallbackCalendar();
}

double CrewCalendarPageModel::now() const {
    return inputs_.monitor ? inputs_.monitor->now() : 0;
}

const CrewCalendarFile &CrewCalendarPageModel::file() const {
    return inputs_.monitor ? inputs_.monitor->file() : noFile();
}

CrewCalendarMonitor::Display CrewCalendarPageModel::display(const QString &agent) const {
    return CrewCalendarMonitor::display(agent, members());
}

void CrewCalendarPageModel::refresh() {
    emit changed();
}

// ---- The week ----------------------------------------------------------------------------------------------

std::vector<CrewCalendar::Day> CrewCalendarPageModel::weekDays() const {
    return CrewCalendar::days(file(), shown_, now(), calendar());
}

std::optional<CrewCalendar::Entry> CrewCalendarPageModel::pickedEntry() const {
    return CrewCalendarView::pickedEntry(pick_, weekDays(), file(), calendar());
}

QString CrewCalendarPageModel::weekRange() const {
    return CrewCalendarView::weekRange(weekDays(), calendar());
}

QVariantList CrewCalendarPageModel::days() const {
    QVariantList list;
    const double at = now();
    for (const CrewCalendar::Day &day : weekDays()) {
        const bool isToday = calendar().isSameDay(day.date, at);
        QVariantList entries;
        for (const CrewCalendar::Entry &entry : day.entries) {
            const auto shownAs = display(entry.job.agent);
            entries << QVariantMap{
                {QStringLiteral("id"), entry.id()},
                {QStringLiteral("name"), shownAs.name},
                {QStringLiteral("face"), faceText(shownAs.face)},
                {QStringLiteral("time"), CrewCalendar::dateText(entry.due, QStringLiteral("HH:mm"), calendar())},
                {QStringLiteral("task"), CrewCalendarView::joinedLines(entry.job.task)},
                {QStringLiteral("chip"), CrewCalendarView::chipText(entry.status).value_or(QString())},
                {QStringLiteral("chipKind"), chipKind(entry.status)},
                {QStringLiteral("missed"), entry.status.kind == Kind::missed},
                {QStringLiteral("selected"), pick_ && CrewRun::key(pick_->job, pick_->due) == entry.id()},
                {QStringLiteral("label"), CrewCalendarView::entryLabel(entry, shownAs.name, calendar())},
            };
        }
        list << QVariantMap{
            {QStringLiteral("weekday"), CrewCalendar::dateText(day.date, QStringLiteral("EEE"), calendar())},
            {QStringLiteral("number"), CrewCalendar::dateText(day.date, QStringLiteral("d"), calendar())},
            {QStringLiteral("label"), CrewCalendarView::dayLabel(day.date, isToday, calendar())},
            {QStringLiteral("isToday"), isToday},
            {QStringLiteral("entries"), entries},
        };
    }
    return list;
}

bool CrewCalendarPageModel::canAddJob() const {
    return !members().isEmpty();
}

QVariantMap CrewCalendarPageModel::pickCard() const {
    const auto entry = pickedEntry();
    if (!entry) {
        return {};
    }
    const auto shownAs = display(entry->job.agent);
    const CrewCalendarView::PickState state = CrewCalendarView::pickState(*entry, now(), calendar());
    std::optional<QString> reportText;
    if (state.hasReport && inputs_.monitor) {
        reportText = inputs_.monitor->report(entry->job, entry->due);
    }
    return {
        {QStringLiteral("name"), shownAs.name},
        {QStringLiteral("face"), faceText(shownAs.face)},
        {QStringLiteral("title"), shownAs.name + QStringLiteral(": ") + CrewCalendarView::joinedLines(entry->job.task)},
        {QStringLiteral("schedule"), CrewCalendarView::scheduleLine(entry->job, calendar())},
        {QStringLiteral("task"), entry->job.task},
        {QStringLiteral("summary"), inputs_.monitor ? inputs_.monitor->weekSummary(entry->job) : QString()},
        {QStringLiteral("failure"), entry->status.kind == Kind::failed ? entry->status.message : QString()},
        {QStringLiteral("runTitle"), state.running ? QStringLiteral("Running…") : QStringLiteral("Run now")},
        {QStringLiteral("runnable"), state.runnable},
        {QStringLiteral("hasReport"), reportText.has_value()},
        {QStringLiteral("pauseTitle"), entry->job.paused ? QStringLiteral("Resume") : QStringLiteral("Pause")},
    };
}

QString CrewCalendarPageModel::pickEmptyText() const {
    return CrewCalendarView::pickEmptyText(!file().jobs.empty());
}

QString CrewCalendarPageModel::weekNote() const {
    return CrewCalendarView::weekNote(inputs_.monitor ? inputs_.monitor->problem() : std::nullopt);
}

QString CrewCalendarPageModel::problem() const {
    return inputs_.monitor ? inputs_.monitor->problem().value_or(QString()) : QString();
}

void CrewCalendarPageModel::moveWeek(int days) {
    if (const auto moved = calendar().addingDays(shown_, days)) {
        shown_ = *moved;
        refresh();
    }
}

void CrewCalendarPageModel::showThisWeek() {
    shown_ = now();
    refresh();
}

void CrewCalendarPageModel::newJob() {
    if (!mode_.editor) {
        openEditor(std::nullopt);
    }
}

void CrewCalendarPageModel::openEditor(const std::optional<CrewJob> &job) {
    const auto list = members();
    const std::optional<QString> agent = list.isEmpty() ? std::nullopt : std::optional(list.first().name);
    draft_ = CrewCalendarView::Draft::make(job, agent, now(), calendar());
    if (job) {
        baseline_ = draft_;
    } else {
        baseline_.reset();
    }
    monthShown_ = draft_.day;
    mode_ = CrewCalendarView::Mode::editorFor(job);
    emit taskChanged();
    refresh();
}

void CrewCalendarPageModel::pickEntry(int day, int entry) {
    const auto week = weekDays();
    if (day < 0 || day >= static_cast<int>(week.size())) {
        return;
    }
    const auto &entries = week.at(day).entries;
    if (entry < 0 || entry >= static_cast<int>(entries.size())) {
        return;
    }
    pick_ = CrewCalendarView::Pick{entries.at(entry).job.id, entries.at(entry).due};
    refresh();
}

void CrewCalendarPageModel::runNow() {
    const auto entry = pickedEntry();
    if (!entry || !inputs_.monitor || !CrewCalendarView::pickState(*entry, now(), calendar()).runnable) {
        return;
    }
    // The chip and the button follow the monitor's published runs; the page does not wait.
    fireAndForget(inputs_.monitor->run(entry->job, entry->due));
}

void CrewCalendarPageModel::showReport() {
    const auto entry = pickedEntry();
    if (!entry || !inputs_.monitor) {
        return;
    }
    const auto text = inputs_.monitor->report(entry->job, entry->due);
    if (!text) {
        return;
    }
    report_ = CrewCalendarView::report(*entry, display(entry->job.agent).name, *text, calendar());
    refresh();
}

void CrewCalendarPageModel::editJob() {
    const auto entry = pickedEntry();
    if (!entry || mode_.editor) {
        return;
    }
    std::optional<CrewJob> job = entry->job;
    for (const CrewJob &each : file().jobs) {
        if (each.id == entry->job.id) {
            job = each;
            break;
        }
    }
    openEditor(job);
}

void CrewCalendarPageModel::togglePause() {
    const auto entry = pickedEntry();
    if (entry && inputs_.monitor) {
        inputs_.monitor->setPaused(!entry->job.paused, entry->job);
        refresh();
    }
}

void CrewCalendarPageModel::done() {
    if (!mode_.editor && inputs_.close) {
        inputs_.close();
    }
}

// ---- The editor --------------------------------------------------------------------------------------------

CrewJob CrewCalendarPageModel::draftJob() const {
    return CrewCalendarView::draftJob(draft_, mode_.editor ? mode_.editing : std::nullopt, baseline_, now(),
                                      calendar());
}

QVariantList CrewCalendarPageModel::chips() const {
    QStringList agents;
    for (const TeamMember &member : members()) {
        agents << member.name;
    }
    if (mode_.editor && mode_.editing && !agents.contains(mode_.editing->agent)) {
        agents << mode_.editing->agent;
    }
    QVariantList list;
    for (const QString &agent : agents) {
        const auto shownAs = display(agent);
        list << QVariantMap{{QStringLiteral("agent"), agent},
                            {QStringLiteral("name"), shownAs.name},
                            {QStringLiteral("face"), faceText(shownAs.face)},
                            {QStringLiteral("selected"), draft_.agent == agent}};
    }
    return list;
}

QVariantMap CrewCalendarPageModel::agentDetail() const {
    if (!draft_.agent) {
        return {};
    }
    const auto detail = CrewCalendarMonitor::detail(*draft_.agent, members());
    return {{QStringLiteral("title"), detail.title.value_or(QString())},
            {QStringLiteral("description"),
             detail.description.value_or(QStringLiteral("No description in this charter."))}};
}

void CrewCalendarPageModel::setTask(const QString &task) {
    if (task == draft_.task) {
        return;
    }
    draft_.task = task;
    emit taskChanged();
    refresh();
}

QString CrewCalendarPageModel::taskPrompt() const {
    if (!draft_.agent) {
        return QStringLiteral("What should they do?");
    }
    const QString name = display(*draft_.agent).name;
    const auto suggested = CrewCalendarMonitor::detail(*draft_.agent, members()).task;
    return QStringLiteral("What should ") + name + QStringLiteral(" do?") +
           (suggested ? QStringLiteral(" For example: ") + *suggested : QString());
}

QVariantList CrewCalendarPageModel::folders() const {
    QVariantList list;
    for (const QString &folder : draft_.folders) {
        list << QVariantMap{
            {QStringLiteral("path"), folder},
            {QStringLiteral("shown"),
             inputs_.home.isEmpty() ? abbreviatingHome(folder) : abbreviatingHome(folder, inputs_.home)},
            {QStringLiteral("removeLabel"), QStringLiteral("Remove ") + QFileInfo(folder).fileName()},
        };
    }
    return list;
}

QVariantMap CrewCalendarPageModel::addRow() const {
    const qsizetype count = draft_.folders.size();
    return {{QStringLiteral("text"), count == 0   ? QStringLiteral("No folder yet")
                                     : count == 1 ? QStringLiteral("Add another, to do the same job there too")
                                                  : QStringLiteral("Add another")},
            {QStringLiteral("action"), count == 0 ? QStringLiteral("Choose…") : QStringLiteral("Add…")},
            {QStringLiteral("label"),
             count == 0 ? QStringLiteral("Choose a folder") : QStringLiteral("Add another folder")}};
}

bool CrewCalendarPageModel::choosingFolders() const {
    return chooser_ && chooser_->isOpen();
}

void CrewCalendarPageModel::chooseAgent(const QString &agent) {
    draft_.agent = agent;
    refresh();
}

void CrewCalendarPageModel::pickFolders() {
    if (!mode_.editor) {
        return;
    }
    if (!chooser_) {
        chooser_ = std::make_unique<platform::FolderChooser>();
        connect(chooser_.get(), &platform::FolderChooser::chosen, this, &CrewCalendarPageModel::foldersChosen);
    }
    // A second request while the chooser is open is ignored by the chooser itself.
    if (chooser_->choose({CrewCalendarView::chooserTitle(), QStringLiteral("Choose"), true,
                          CrewCalendarView::chooserFolder(draft_, inputs_.home.isEmpty() ? platform::Paths::home()
                                                                                         : inputs_.home)})) {
        refresh();
    }
}

void CrewCalendarPageModel::foldersChosen(const QStringList &folders) {
    addFolders(folders);
    emit foldersSettled();
}

void CrewCalendarPageModel::addFolders(const QStringList &folders) {
    CrewCalendarView::addFolders(draft_, folders);
    refresh();
}

void CrewCalendarPageModel::removeFolder(const QString &folder) {
    CrewCalendarView::removeFolder(draft_, folder);
    refresh();
}

void CrewCalendarPageModel::setRepeats(int repeats) {
    if (repeats < 0 || repeats > static_cast<int>(CrewJob::Repeats::monthly)) {
        return;
    }
    draft_.repeats = static_cast<CrewJob::Repeats>(repeats);
    refresh();
}

void CrewCalendarPageModel::setWeekday(int weekday) {
    if (weekday >= 1 && weekday <= 7) {
        draft_.weekday = weekday;
        refresh();
    }
}

void CrewCalendarPageModel::setDayOfMonth(int day) {
    draft_.dayOfMonth = std::clamp(day, 1, 31);
    refresh();
}

int CrewCalendarPageModel::hour() const {
    return calendar().hour(draft_.time).value_or(0);
}

int CrewCalendarPageModel::minute() const {
    return calendar().minute(draft_.time).value_or(0);
}

void CrewCalendarPageModel::setTime(int hour, int minute) {
    draft_.setTime(std::clamp(hour, 0, 23), std::clamp(minute, 0, 59), calendar());
    refresh();
}

QString CrewCalendarPageModel::dayText() const {
    return CrewCalendar::dateText(draft_.day, QStringLiteral("EEE d MMM yyyy"), calendar());
}

QVariantMap CrewCalendarPageModel::month() const {
    const Calendar &cal = calendar();
    const auto shownFields = cal.fields(monthShown_);
    const auto todayFields = cal.fields(now());
    const auto dayFields = cal.fields(draft_.day);
    if (!shownFields || !todayFields) {
        return {};
    }
    const auto first = cal.date(shownFields->year, shownFields->month, 1);
    if (!first) {
        return {};
    }
    QVariantList cells;
    // Monday-first rows: blanks before the first of the month.
    const int blanks = CrewCalendarView::draftWeekday(cal.weekday(*first).value_or(2)) - 1;
    for (int n = 0; n < blanks; ++n) {
        cells << QVariantMap{{QStringLiteral("number"), 0},
                             {QStringLiteral("enabled"), false},
                             {QStringLiteral("selected"), false},
                             {QStringLiteral("label"), QString()}};
    }
    const int length = shownFields->monthLength;
    const double today = cal.startOfDay(now()).value_or(now());
    for (int day = 1; day <= length; ++day) {
        const double date = cal.date(shownFields->year, shownFields->month, day).value_or(*first);
        const bool selected = dayFields && dayFields->year == shownFields->year &&
                              dayFields->month == shownFields->month && dayFields->day == day;
        cells << QVariantMap{
            {QStringLiteral("number"), day},
            {QStringLiteral("enabled"), date >= today},
            {QStringLiteral("selected"), selected},
            {QStringLiteral("label"), CrewCalendar::dateText(date, QStringLiteral("EEEE d MMMM"), cal)}};
    }
    const bool thisMonth = shownFields->year == todayFields->year && shownFields->month == todayFields->month;
    return {{QStringLiteral("title"), CrewCalendar::dateText(*first, QStringLiteral("MMMM yyyy"), cal)},
            {QStringLiteral("canGoBack"), !thisMonth},
            {QStringLiteral("weekdays"),
             QStringList{QStringLiteral("Mon"), QStringLiteral("Tue"), QStringLiteral("Wed"), QStringLiteral("Thu"),
                         QStringLiteral("Fri"), QStringLiteral("Sat"), QStringLiteral("Sun")}},
            {QStringLiteral("cells"), cells}};
}

void CrewCalendarPageModel::moveMonth(int months) {
    const Calendar &cal = calendar();
    const auto fields = cal.fields(monthShown_);
    const auto todayFields = cal.fields(now());
    if (!fields || !todayFields) {
        return;
    }
    int index = fields->year * 12 + (fields->month - 1) + months;
    // The picker offers no day before today: no month before this one.
    index = std::max(index, todayFields->year * 12 + (todayFields->month - 1));
    if (const auto moved = cal.date(index / 12, index % 12 + 1, 1)) {
        monthShown_ = *moved;
        refresh();
    }
}

void CrewCalendarPageModel::chooseDay(int day) {
    const Calendar &cal = calendar();
    const auto fields = cal.fields(monthShown_);
    if (!fields || day < 1 || day > fields->monthLength) {
        return;
    }
    const auto date = cal.date(fields->year, fields->month, day);
    const double today = cal.startOfDay(now()).value_or(now());
    if (!date || *date < today) {
        return;
    }
    draft_.day = cal.startOfDay(*date).value_or(*date);
    refresh();
}

void CrewCalendarPageModel::setAsksFirst(bool asksFirst) {
    draft_.asksFirst = asksFirst;
    refresh();
}

QString CrewCalendarPageModel::runModeNote() const {
    return draft_.asksFirst
               ? QStringLiteral("You get a notification with a Run button. Nothing starts until you click.")
               : QStringLiteral("Starts at the set time, as long as your computer is awake and Tarnwick is running. "
                                "You get a notification when it is done.");
}

QVariantMap CrewCalendarPageModel::summary() const {
    QVariantMap card;
    card.insert(QStringLiteral("hasMember"), draft_.agent.has_value());
    if (draft_.agent) {
        const auto shownAs = display(*draft_.agent);
        card.insert(QStringLiteral("name"), shownAs.name);
        card.insert(QStringLiteral("face"), faceText(shownAs.face));
        card.insert(QStringLiteral("title"),
                    CrewCalendarMonitor::detail(*draft_.agent, members()).title.value_or(QString()));
    }
    QStringList next;
    for (const double date : CrewCalendarView::nextThree(draftJob(), now(), calendar())) {
        next << CrewCalendarView::whenText(date, now(), calendar());
    }
    card.insert(QStringLiteral("next"), next);
    return card;
}

QString CrewCalendarPageModel::sentenceMarkup(const QString &quiet) const {
    const auto run = [&quiet](const CrewCalendarView::Words &words) {
        const QString text = words.text.toHtmlEscaped();
        return words.placeholder ? QStringLiteral("<font color=\"%1\">%2</font>").arg(quiet.toHtmlEscaped(), text)
                                 : text;
    };
    // The schedule and the joining words are the page's own texts (dates and digits); only the runs are outside.
    return CrewCalendarView::sentence(
        draftJob(), draft_.asksFirst, run(CrewCalendarView::who(draft_.agent, snapshot())),
        run(CrewCalendarView::what(draft_.task)), run(CrewCalendarView::where(draft_.folders)), calendar());
}

void CrewCalendarPageModel::setQuietColour(const QString &colour) {
    if (colour != quietColour_) {
        quietColour_ = colour;
        refresh();
    }
}

QString CrewCalendarPageModel::sentence() const {
    return CrewCalendarView::sentence(
        draftJob(), draft_.asksFirst, CrewCalendarView::who(draft_.agent, snapshot()).text,
        CrewCalendarView::what(draft_.task).text, CrewCalendarView::where(draft_.folders).text, calendar());
}

void CrewCalendarPageModel::save() {
    if (!mode_.editor || !canSave() || !inputs_.monitor) {
        return;
    }
    const CrewJob job = draftJob();
    inputs_.monitor->saveJob(job);
    const CrewCalendarView::Saved saved = CrewCalendarView::afterSave(job, inputs_.monitor->problem(), draft_, shown_,
                                                                      pick_, baseline_, now(), calendar());
    mode_ = saved.mode;
    shown_ = saved.shown;
    pick_ = saved.pick;
    baseline_ = saved.baseline;
    refresh();
}

void CrewCalendarPageModel::cancelEditing() {
    mode_ = CrewCalendarView::Mode::week();
    refresh();
}

// ---- Overlays ----------------------------------------------------------------------------------------------

QVariant CrewCalendarPageModel::reportValue() const {
    if (!report_) {
        return {};
    }
    return QVariantMap{{QStringLiteral("id"), report_->id},
                       {QStringLiteral("title"), report_->title},
                       {QStringLiteral("subtitle"), report_->subtitle},
                       {QStringLiteral("text"), report_->text}};
}

void CrewCalendarPageModel::setReportValue(const QVariant &report) {
    // The sheet only ever closes itself; a report comes from "See report".
    if (report.isNull() || !report.isValid()) {
        if (report_) {
            report_.reset();
            refresh();
        }
    }
}

QString CrewCalendarPageModel::deleteMessage() const {
    return CrewCalendarView::deleteMessage(draft_.agent, snapshot());
}

bool CrewCalendarPageModel::overlayOpen() const {
    return report_.has_value() || confirmingDelete_ || choosingFolders();
}

void CrewCalendarPageModel::askToDelete() {
    if (editingJob()) {
        confirmingDelete_ = true;
        refresh();
    }
}

void CrewCalendarPageModel::confirmDelete() {
    confirmingDelete_ = false;
    if (editingJob() && inputs_.monitor) {
        const CrewJob job = *mode_.editing;
        inputs_.monitor->deleteJob(job);
        pick_.reset();
        mode_ = CrewCalendarView::Mode::week();
    }
    refresh();
}

void CrewCalendarPageModel::cancelDelete() {
    confirmingDelete_ = false;
    refresh();
}

} // namespace tarnwick

#include "moc_CrewCalendarPageModel.cpp"
