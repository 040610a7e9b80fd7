/*
 * Turns the shared dashboard service's state and races into plain values that QML can bind to. The
 * getters keep no copy of that data: each call reads the service again and leaves the choices to
 * LeaderboardView and DashboardDecode. setService() ties the service's signals to changed(), which
 * makes the bindings read again. Actions that load data start a task on the service and return at
 * once, so their results reach the page through those same signals. With no service set, the
 * getters fall back to loading, quiet or empty values and the load actions do nothing.
 */
#include "dashboard/LeaderboardPageModel.h"

#include "dashboard/DashboardDecode.h"
#include "dashboard/DashboardPlace.h"
#include "dashboard/DashboardService.h"
#include "dashboard/DashboardWeb.h"
#include "dashboard/LeaderboardView.h"
#include "platform/Workspace.h"
#include "service/FireAndForget.h"
#include "ui/shell/ShellPlace.h"

namespace tarnwick {

namespace {

// state() returns a reference, so its fallback has to be an object that outlives the call.
const DashboardState loadingState = DashboardState::loading();

// No text becomes an empty QVariant rather than an empty string, so QML can tell it from a text
// that is blank.
QVariant optionalText(const std::optional<QString> &text) {
    return text ? QVariant(*text) : QVariant();
}

QVariantList optionList(const std::vector<LeaderboardView::Option> &options) {
    QVariantList out;
    for (const LeaderboardView::Option &option : options) {
        out << QVariantMap{{QStringLiteral("value"), option.value}, {QStringLiteral("label"), option.label}};
    }
    return out;
}

} // namespace

LeaderboardPageModel::LeaderboardPageModel(QObject *parent)
    : QObject(parent) {}

// Defined here because destroying the unique_ptr needs the complete Workspace type, which the
// header only declares.
LeaderboardPageModel::~LeaderboardPageModel() = default;

QObject *LeaderboardPageModel::service() const {
    return service_.data();
}

void LeaderboardPageModel::setService(QObject *service) {
    // The cast gives null for null and for an object of another type, so either one clears the
    // service.
    DashboardService *dashboard = qobject_cast<DashboardService *>(service);
    if (dashboard == service_) {
        return;
    }
    if (service_) {
        // Drops every connection from the old service to this model. Otherwise it would go on
        // emitting changed() here, and setting it again later would connect it twice.
        disconnect(service_, nullptr, this, nullptr);
    }
    service_ = dashboard;
    if (dashboard != nullptr) {
        for (auto signal : {&DashboardService::stateChanged, &DashboardService::raceMetricChanged,
                            &DashboardService::otherRacesChanged}) {
            connect(dashboard, signal, this, &LeaderboardPageModel::changed);
        }
        // Qt clears QPointers before it emits destroyed, so getters that run on this signal
        // already find no service and give their fallback values.
        connect(dashboard, &QObject::destroyed, this, &LeaderboardPageModel::changed);
    }
    // Two signals are needed because the service property notifies through serviceChanged and the
    // values read from it through changed. Both come after service_ is set, so handlers see the
    // new one.
    emit serviceChanged();
    emit changed();
}

void LeaderboardPageModel::setWorkspace(platform::Workspace *workspace) {
    // The pointer is borrowed, not owned: the workspace must outlive its use here or be replaced
    // first. Null sends workspace() back to the model's own instance.
    workspace_ = workspace;
}

platform::Workspace &LeaderboardPageModel::workspace() {
    if (workspace_ != nullptr) {
        return *workspace_;
    }
    // Made on first need and then kept until the model goes, so later calls share one instance.
    if (!ownWorkspace_) {
        ownWorkspace_ = std::make_unique<platform::Workspace>();
    }
    return *ownWorkspace_;
}

QString LeaderboardPageModel::period() const {
    return LeaderboardView::periodValue(week_ ? LeaderboardView::Period::week : LeaderboardView::Period::today);
}

void LeaderboardPageModel::setPeriod(const QString &period) {
    const std::optional<LeaderboardView::Period> chosen = LeaderboardView::periodFrom(period);
    // An unknown word such as "month" leaves the period alone, and choosing the current period
    // again emits nothing, which spares the bindings a needless pass.
    if (!chosen || (*chosen == LeaderboardView::Period::week) == week_) {
        return;
    }
    week_ = *chosen == LeaderboardView::Period::week;
    emit changed();
}

// The reference points into the service or at the static fallback. Use it within the call and
// don't store it, since the service can be replaced or destroyed.
const DashboardState &LeaderboardPageModel::state() const {
    return service_ ? service_->state() : loadingState;
}

LeaderboardView::Period LeaderboardPageModel::periodCase() const {
    return week_ ? LeaderboardView::Period::week : LeaderboardView::Period::today;
}

QString LeaderboardPageModel::sceneTop() const {
    return DashboardDecode::boardsSummary(state()).headline;
}

QString LeaderboardPageModel::sceneAccent() const {
    return DashboardDecode::boardsSummary(state()).detail;
}

QVariant LeaderboardPageModel::podiumRank() const {
    const std::optional<qint64> rank = LeaderboardView::podiumRank(state());
    // An empty optional has to become an empty QVariant here, as a number such as 0 would read as
    // a place.
    return rank ? QVariant(*rank) : QVariant();
}

QString LeaderboardPageModel::boardsState() const {
    switch (state().kind()) {
    case DashboardState::Kind::ready:
        return QStringLiteral("ready");
    case DashboardState::Kind::signedOut:
        return QStringLiteral("signedOut");
    case DashboardState::Kind::unavailable:
        return QStringLiteral("unavailable");
    // Loading leaves the switch and is named after it, so the function has a return on every path.
    case DashboardState::Kind::loading:
        break;
    }
    return QStringLiteral("loading");
}

QString LeaderboardPageModel::raceMetric() const {
    // Before a service is set this names the first of metricOptions(), so the race switch and the
    // loader label still have a metric to show.
    return service_ ? service_->raceMetric() : QStringLiteral("lines_net");
}

QString LeaderboardPageModel::raceContent() const {
    // Having no service counts the same as a service that holds no load for the metric: both pass
    // nullopt, which comes out as "boardsQuiet".
    switch (LeaderboardView::raceContent(service_ ? service_->race(raceMetric()) : std::nullopt)) {
    case LeaderboardView::RaceContent::loading:
        return QStringLiteral("loading");
    case LeaderboardView::RaceContent::failed:
        return QStringLiteral("failed");
    case LeaderboardView::RaceContent::empty:
        return QStringLiteral("empty");
    case LeaderboardView::RaceContent::rows:
        return QStringLiteral("rows");
    case LeaderboardView::RaceContent::boardsQuiet:
        break;
    }
    return QStringLiteral("boardsQuiet");
}

QString LeaderboardPageModel::raceLoaderLabel() const {
    return LeaderboardView::raceLoaderLabel(raceMetric());
}

QVariantList LeaderboardPageModel::raceRows() const {
    QVariantList out;
    const std::optional<DashboardService::RaceLoad> load = service_ ? service_->race(raceMetric()) : std::nullopt;
    // A load without a race gives an empty list; raceContent() is what tells the page why there
    // are no rows.
    if (!load || load->race() == nullptr) {
        return out;
    }
    const std::vector<DashboardRace::Row> &rows = load->race()->rows;
    // Both lists run parallel to rows and are matched by index.
    const std::vector<double> fractions = DashboardDecode::fractions(rows);
    const std::vector<bool> gaps = LeaderboardView::gapsAbove(rows);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // A row past the end of fractions gets 0. gaps needs no such check, as gapsAbove() adds
        // exactly one entry per row. The cast hands QVariant a plain bool, whatever type the
        // vector<bool> element has.
        out << QVariantMap{
            {QStringLiteral("rank"), rows[i].rank},
            {QStringLiteral("name"), rows[i].name},
            {QStringLiteral("value"), rows[i].value},
            {QStringLiteral("isYou"), rows[i].isYou},
            {QStringLiteral("fraction"), i < fractions.size() ? fractions[i] : 0.0},
            {QStringLiteral("gapAbove"), static_cast<bool>(gaps[i])},
        };
    }
    return out;
}

QString LeaderboardPageModel::standing() const {
    const std::optional<DashboardService::RaceLoad> load = service_ ? service_->race(raceMetric()) : std::nullopt;
    if (!load || load->race() == nullptr) {
        return {};
    }
    // A board that is ready but has no rows is passed on too, and DashboardDecode::standing
    // decides its line.
    return DashboardDecode::standing(load->race()->rows, raceMetric());
}

QVariant LeaderboardPageModel::raceSummary() const {
    // raceSummary gives a text only when there are rows; tileSummary then puts in "loading" if the
    // boards themselves are loading. A race still loading while the boards are ready therefore has
    // no summary.
    return optionalText(LeaderboardView::tileSummary(
        LeaderboardView::raceSummary(service_ ? service_->race(raceMetric()) : std::nullopt, raceMetric()), state()));
}

QString LeaderboardPageModel::ranksContent() const {
    switch (LeaderboardView::ranksContent(state(), periodCase())) {
    case LeaderboardView::RanksContent::quiet:
        return QStringLiteral("quiet");
    case LeaderboardView::RanksContent::rows:
        return QStringLiteral("rows");
    case LeaderboardView::RanksContent::boardsQuiet:
        break;
    }
    return QStringLiteral("boardsQuiet");
}

QString LeaderboardPageModel::ranksQuiet() const {
    return LeaderboardView::ranksQuietText(periodCase());
}

QVariantList LeaderboardPageModel::ranks() const {
    QVariantList out;
    const std::vector<DashboardRank> list = LeaderboardView::rankList(state(), periodCase());
    // The same limit applies in LeaderboardView::ranksSummary, so the summary names the ranks
    // listed here. Change both together.
    for (std::size_t i = 0; i < list.size() && i < LeaderboardView::shownRanks; ++i) {
        out << QVariantMap{{QStringLiteral("metric"), list[i].metric},
                           {QStringLiteral("rank"), list[i].rank},
                           {QStringLiteral("percentile"), list[i].percentile},
                           {QStringLiteral("detail"), LeaderboardView::rankDetail(list[i], periodCase())}};
    }
    return out;
}

QVariant LeaderboardPageModel::ranksSummary() const {
    return optionalText(LeaderboardView::tileSummary(LeaderboardView::ranksSummary(state(), periodCase()), state()));
}

QVariantList LeaderboardPageModel::metricOptions() {
    return optionList(LeaderboardView::metricOptions());
}

QVariantList LeaderboardPageModel::periodOptions() {
    return optionList(LeaderboardView::periodOptions());
}

QVariant LeaderboardPageModel::dashboardPlace() {
    return QVariant::fromValue(DashboardPlace::dashboard());
}

QVariantMap LeaderboardPageModel::texts() {
    return {
        {QStringLiteral("openAll"), QStringLiteral("Open all boards")},
        {QStringLiteral("dashboard"), QStringLiteral("Dashboard")},
        {QStringLiteral("section"), QStringLiteral("Today")},
        {QStringLiteral("checkAgain"), QStringLiteral("Check again")},
        {QStringLiteral("raceTitle"), QStringLiteral("The race")},
        {QStringLiteral("ranksTitle"), QStringLiteral("Your ranks")},
        {QStringLiteral("raceSwitch"), QStringLiteral("Race board")},
        {QStringLiteral("ranksSwitch"), QStringLiteral("Ranks for")},
        {QStringLiteral("raceSignedOut"), QStringLiteral("See today\u2019s race on the web.")},
        {QStringLiteral("ranksSignedOut"), QStringLiteral("Your ranks are on the web.")},
        {QStringLiteral("raceFailed"), QStringLiteral("This board is out of reach just now. Open it on the web.")},
        {QStringLiteral("path"), QStringLiteral("/leaderboard")},
    };
}

void LeaderboardPageModel::appeared() {
    if (service_) {
        // The task is not awaited: the page learns of the result through the signals connected in
        // setService().
        fireAndForget(service_->refresh(false));
    }
}

void LeaderboardPageModel::checkAgain() {
    if (service_) {
        fireAndForget(service_->refresh(true));
    }
}

void LeaderboardPageModel::selectRace(const QString &metric) {
    if (service_) {
        // The choice is not stored here. raceMetric() keeps giving the service's metric, so the
        // switch moves only once the service reports its own change.
        fireAndForget(service_->selectRace(metric));
    }
}

void LeaderboardPageModel::openWeb(const QString &path) {
    // The qualifier is required: inside the class, plain openWeb finds this method and hides the
    // free function.
    tarnwick::openWeb(workspace(), path);
}

} // namespace tarnwick

#include "moc_LeaderboardPageModel.cpp"
