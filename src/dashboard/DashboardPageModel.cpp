/*
 * Turns what the service holds into strings, numbers, lists and maps for a page to show.
 * setService() ties the service's change signals to update(), which rebuilds the two scene texts
 * kept here and emits changed(). The tile getters keep nothing: they ask the service on each call
 * and pass its state and today's numbers through DashboardView or DashboardDecode. Without a
 * service, the page reads as loading, with no numbers for today. appeared() and checkAgain() start
 * a refresh and return nothing.
 */
#include "dashboard/DashboardPageModel.h"

#include "dashboard/DashboardDecode.h"
#include "dashboard/DashboardPlace.h"
#include "dashboard/DashboardService.h"
#include "dashboard/DashboardView.h"
#include "dashboard/DashboardWeb.h"
#include "platform/Workspace.h"
#include "service/FireAndForget.h"
#include "ui/shell/ShellPlace.h"

#include <QVariantMap>

namespace tarnwick {

namespace {

// Stand in for the service's state and numbers while there is no service. As named objects they
// outlive the calls they are passed to, and update() can bind references to them.
const DashboardState loadingState = DashboardState::loading();
const std::optional<DashboardToday> noToday;

} // namespace

DashboardPageModel::DashboardPageModel(QObject *parent)
    : QObject(parent) {
    // Fills the scene texts for the loading state, so that they are set before any service is.
    // Nothing can be connected to changed() yet.
    update();
}

DashboardPageModel::~DashboardPageModel() = default;

QObject *DashboardPageModel::service() const {
    return service_.data();
}

void DashboardPageModel::setService(QObject *service) {
    // An object of another type casts to null and so counts as no service: it clears the one in
    // use. Setting null when there is none already returns below without a signal.
    DashboardService *dashboard = qobject_cast<DashboardService *>(service);
    if (dashboard == service_) {
        return;
    }
    if (service_) {
        // Cuts every connection from the old service to this page; otherwise its later changes
        // would still run update() here.
        disconnect(service_, nullptr, this, nullptr);
    }
    service_ = dashboard;
    if (dashboard != nullptr) {
        // The braced list compiles only while the four signals share one member pointer type, so a
        // signal with other parameters needs a connect() of its own.
        for (auto signal : {&DashboardService::todayChanged, &DashboardService::burnChanged,
                            &DashboardService::awaitingFirstPollChanged, &DashboardService::stateChanged}) {
            connect(dashboard, signal, this, &DashboardPageModel::update);
        }
        // A service going away leaves the page as it would be without one.
        connect(dashboard, &QObject::destroyed, this, &DashboardPageModel::update);
    }
    // Runs after service_ is replaced, so the scene texts already come from the new service when
    // serviceChanged() goes out.
    update();
    emit serviceChanged();
}

void DashboardPageModel::setWorkspace(platform::Workspace *workspace) {
    // Null goes back to the page's own workspace.
    workspace_ = workspace;
}

platform::Workspace &DashboardPageModel::workspace() {
    if (workspace_ != nullptr) {
        return *workspace_;
    }
    // Made at the first need and then kept, so later calls return the same object. A workspace
    // that was set takes precedence even when this one exists.
    if (!ownWorkspace_) {
        ownWorkspace_ = std::make_unique<platform::Workspace>();
    }
    return *ownWorkspace_;
}

void DashboardPageModel::update() {
    const DashboardState &state = service_ ? service_->state() : loadingState;
    const std::optional<DashboardToday> &today = service_ ? service_->today() : noToday;
    const DashboardPersonal *personal = DashboardView::personal(state);
    // The personal numbers are copied into an optional here; without them the summary gets none,
    // which differs from a record of zeros.
    const DashboardDecode::Summary summary = DashboardDecode::todaySummary(
        today, personal != nullptr ? std::optional<DashboardPersonal>(*personal) : std::nullopt, state);
    sceneTop_ = summary.headline;
    sceneAccent_ = summary.detail;
    // Emitted on every run, even when both texts come out unchanged, because the getters that read
    // the service directly may have new results all the same.
    emit changed();
}

QVariantList DashboardPageModel::burnDays() const {
    QVariantList days;
    // No service and no burn both give an empty list.
    if (service_ && service_->burn()) {
        for (const SevenDayBurn::Day &day : service_->burn()->days) {
            days.append(QVariantMap{{QStringLiteral("date"), day.date}, {QStringLiteral("tokens"), day.tokens}});
        }
    }
    return days;
}

qint64 DashboardPageModel::burnTotal() const {
    // The service's own total is passed on; it is not added up from the days in burnDays().
    return service_ && service_->burn() ? service_->burn()->totalTokens : 0;
}

QString DashboardPageModel::boardsState() const {
    // No service reads as "loading", not as "unavailable". The switch has no default, so compilers
    // can warn when a new kind lacks a case; the return after it covers a value outside the
    // enumeration.
    switch (service_ ? service_->state().kind() : DashboardState::Kind::loading) {
    case DashboardState::Kind::ready:
        return QStringLiteral("ready");
    case DashboardState::Kind::loading:
        return QStringLiteral("loading");
    case DashboardState::Kind::signedOut:
        return QStringLiteral("signedOut");
    case DashboardState::Kind::unavailable:
        return QStringLiteral("unavailable");
    }
    return QStringLiteral("loading");
}

// ---- Today's numbers

QString DashboardPageModel::todayTitle() {
    // The tile is built without numbers just to take its title, so this title cannot follow the
    // service's data.
    return DashboardView::todayTile(std::nullopt, false).title;
}

QString DashboardPageModel::todayName() const {
    return DashboardView::todayTile(service_ ? service_->today() : noToday, service_ && service_->awaitingFirstPoll())
        .spokenName();
}

namespace {

QVariant orNull(const std::optional<QString> &text) {
    // An absent text becomes a null value, which QML sees as null. A default QVariant would arrive
    // there as undefined, and an empty string would look like a text that is present.
    return text ? QVariant(*text) : QVariant::fromValue(nullptr);
}

} // namespace

QVariant DashboardPageModel::todaySummary() const {
    return orNull(
        DashboardView::todayTile(service_ ? service_->today() : noToday, service_ && service_->awaitingFirstPoll())
            .summary);
}

QVariant DashboardPageModel::streakSpoken() const {
    return orNull(DashboardView::streakTile(service_ ? service_->state() : loadingState).summary);
}

QVariant DashboardPageModel::bestSpoken() const {
    return orNull(
        DashboardView::bestTile(service_ ? service_->state() : loadingState, service_ ? service_->today() : noToday)
            .summary);
}

QString DashboardPageModel::todayContent() const {
    // The quiet case leaves the switch for the shared return, so an unexpected value reads as
    // "quiet" too.
    switch (DashboardView::todayContent(service_ ? service_->today() : noToday,
                                        service_ && service_->awaitingFirstPoll())) {
    case DashboardView::TodayContent::figures:
        return QStringLiteral("figures");
    case DashboardView::TodayContent::waiting:
        return QStringLiteral("waiting");
    case DashboardView::TodayContent::quiet:
        break;
    }
    return QStringLiteral("quiet");
}

QVariantList DashboardPageModel::figures() const {
    QVariantList list;
    if (service_ && service_->today()) {
        for (const DashboardView::Figure &figure : DashboardView::figures(*service_->today())) {
            list.append(QVariantMap{{QStringLiteral("value"), figure.value}, {QStringLiteral("label"), figure.label}});
        }
    }
    return list;
}

QVariantList DashboardPageModel::waitingLabels() {
    return {QStringLiteral("tokens"), QStringLiteral("cost"), QStringLiteral("active"), QStringLiteral("PRs merged")};
}

qint64 DashboardPageModel::sessions() const {
    // 0 stands both for a day without sessions and for having no numbers at all; todayContent() is
    // the place to tell what to show.
    return service_ && service_->today() ? service_->today()->sessions : 0;
}

QString DashboardPageModel::sessionsWord() const {
    // The word is chosen from the same getter that supplies the number, so the two agree.
    return DashboardView::countWord(sessions(), QStringLiteral("session"), QStringLiteral("sessions"));
}

qint64 DashboardPageModel::commits() const {
    return service_ && service_->today() ? service_->today()->commits : 0;
}

QString DashboardPageModel::commitsWord() const {
    return DashboardView::countWord(commits(), QStringLiteral("commit"), QStringLiteral("commits"));
}

QString DashboardPageModel::costEfficiency() const {
    if (!service_ || !service_->today()) {
        return {};
    }
    // Empty both without today's numbers and when tokens or cost are not above 0, so a caller
    // needs only one check for nothing to show.
    return DashboardDecode::costEfficiency(*service_->today()).value_or(QString());
}

// ---- Streak

QString DashboardPageModel::streakTitle() {
    return DashboardView::streakTile(loadingState).title;
}

QString DashboardPageModel::streakNote() const {
    // Unlike the summaries that go through orNull(), a missing note becomes an empty string.
    return DashboardView::streakTile(service_ ? service_->state() : loadingState).note.value_or(QString());
}

QString DashboardPageModel::streakName() const {
    return DashboardView::streakTile(service_ ? service_->state() : loadingState).spokenName();
}

QString DashboardPageModel::streakContent() const {
    switch (DashboardView::streakContent(service_ ? service_->state() : loadingState)) {
    case DashboardView::StreakContent::streak:
        return QStringLiteral("streak");
    case DashboardView::StreakContent::quiet:
        return QStringLiteral("quiet");
    case DashboardView::StreakContent::boardsQuiet:
        break;
    }
    return QStringLiteral("boardsQuiet");
}

qint64 DashboardPageModel::currentStreak() const {
    const DashboardPersonal *personal = DashboardView::personal(service_ ? service_->state() : loadingState);
    // 0 when the state has no personal numbers, so streakSummary() then compares 0 with 0;
    // streakContent() tells which content applies.
    return personal != nullptr ? personal->currentStreak : 0;
}

qint64 DashboardPageModel::longestStreak() const {
    const DashboardPersonal *personal = DashboardView::personal(service_ ? service_->state() : loadingState);
    return personal != nullptr ? personal->longestStreak : 0;
}

QString DashboardPageModel::streakDayWord() const {
    return DashboardView::countWord(currentStreak(), QStringLiteral("day"), QStringLiteral("days"));
}

QString DashboardPageModel::streakSummary() const {
    return DashboardDecode::streakSummary(currentStreak(), longestStreak());
}

// ---- Against your best day

QString DashboardPageModel::bestTitle() {
    return DashboardView::bestTile(loadingState, std::nullopt).title;
}

QString DashboardPageModel::bestName() const {
    return DashboardView::bestTile(service_ ? service_->state() : loadingState, service_ ? service_->today() : noToday)
        .spokenName();
}

QString DashboardPageModel::bestContent() const {
    switch (DashboardView::bestContent(service_ ? service_->state() : loadingState,
                                       service_ ? service_->today() : noToday)) {
    case DashboardView::BestContent::rows:
        return QStringLiteral("rows");
    case DashboardView::BestContent::quiet:
        return QStringLiteral("quiet");
    case DashboardView::BestContent::boardsQuiet:
        break;
    }
    return QStringLiteral("boardsQuiet");
}

QVariantList DashboardPageModel::bestRows() const {
    QVariantList list;
    if (!service_) {
        return list;
    }
    for (const DashboardView::BestDayRow &row : DashboardView::bestRows(service_->state(), service_->today())) {
        // The map takes its values from the view made of the row, not from the row itself. Its
        // keys are looked up by name, so renaming one breaks its readers without a compile error.
        const DashboardView::BestRowView view = DashboardView::bestRowView(row);
        list.append(QVariantMap{{QStringLiteral("label"), view.label},
                                {QStringLiteral("today"), view.today},
                                {QStringLiteral("best"), view.best},
                                {QStringLiteral("share"), view.share},
                                {QStringLiteral("beaten"), view.beaten},
                                {QStringLiteral("metric"), view.metric}});
    }
    return list;
}

QVariant DashboardPageModel::leaderboardPlace() {
    return QVariant::fromValue(DashboardPlace::leaderboard());
}

QVariantMap DashboardPageModel::texts() {
    // The last two entries are web paths, not wording, and must stay as they are when texts are
    // reworded or translated.
    return {
        {QStringLiteral("openDashboard"), QStringLiteral("Open the web dashboard")},
        {QStringLiteral("leaderboard"), QStringLiteral("Leaderboard")},
        {QStringLiteral("section"), QStringLiteral("Today")},
        {QStringLiteral("checkAgain"), QStringLiteral("Check again")},
        {QStringLiteral("todayQuiet"), QStringLiteral("Your figures show after the next check-in with Tarnwick.")},
        {QStringLiteral("waiting"), QStringLiteral("Waiting for today\u2019s check-in")},
        {QStringLiteral("streakSignedOut"), QStringLiteral("Your streak is on the web.")},
        {QStringLiteral("streakUnread"), QStringLiteral("Your streak could not be read just now.")},
        {QStringLiteral("bestSignedOut"), QStringLiteral("Your best days are on the web.")},
        {QStringLiteral("bestNone"), QStringLiteral("Your best day shows here once you\u2019ve had one.")},
        {QStringLiteral("dashboardPath"), QStringLiteral("/dashboard")},
        {QStringLiteral("achievementsPath"), QStringLiteral("/achievements")},
    };
}

// ---- Actions

void DashboardPageModel::appeared() {
    if (service_) {
        // The same call as in checkAgain() but with false for its flag; without a service both do
        // nothing.
        fireAndForget(service_->refresh(false));
    }
}

void DashboardPageModel::checkAgain() {
    if (service_) {
        fireAndForget(service_->refresh(true));
    }
}

void DashboardPageModel::openWeb(const QString &path) {
    // The namespace is needed: a plain openWeb would find this member first, which takes one
    // argument, and the call would not compile.
    tarnwick::openWeb(workspace(), path);
}

} // namespace tarnwick

#include "moc_DashboardPageModel.cpp"
