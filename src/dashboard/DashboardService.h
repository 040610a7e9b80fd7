#pragma once

#include "dashboard/DashboardModels.h"
#include "dashboard/DashboardToday.h"
#include "saver/SevenDayBurn.h"
#include "service/KeychainService.h"
#include "service/SignedInClient.h"

#include <QByteArray>
#include <QCoroTask>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <string>

class QNetworkAccessManager;

namespace tarnwick {

class AuthService;
class DebugLog;

namespace platform {
class Clock;
}

// The signed-in user's boards from the service, loaded on demand: today's and the week's ranks, today's race on
// lines shipped and the personal bests (together: the boards), the races of other metrics, the popover's board
// near the user per metric and the kudos reactions per board. The status-bar controller asks for a board load each
// time the popover opens; the dashboard, the leaderboard and the popover's board row read what it publishes.
//
// Every request carries the stored id token as a bearer token, the app's "User-Agent" and a 60 s transfer
// time-out; the GETs carry no content type, PUT and DELETE send JSON. A 401 or 403 from a board part leads to one
// session refresh and one retry of the whole load; the other operations never refresh the session themselves.
// No operation reports an error to its caller: failures end in the published state and a "Dashboard: " line in the
// debug log.
//
// Main thread only. The service owns its replies in flight: destroying it aborts them, and the operations waiting on
// them end without touching it.
class DashboardService : public QObject {
    Q_OBJECT

public:
    // Board loads without force run at most this often, counted from the start of the last one.
    static constexpr std::chrono::seconds minimumRefreshInterval{180};
    static constexpr std::chrono::milliseconds requestTimeout{std::chrono::seconds(60)};

    // The load of one race board.
    class RaceLoad {
    public:
        enum class Kind { ready, loading, failed };

        RaceLoad() = default;
        static RaceLoad ready(DashboardRace race) { return RaceLoad(Kind::ready, std::move(race)); }
        static RaceLoad loading() { return RaceLoad(Kind::loading, {}); }
        static RaceLoad failed() { return RaceLoad(Kind::failed, {}); }

        Kind kind() const { return kind_; }
        // The race of a `ready` load; none otherwise.
        const DashboardRace *race() const { return kind_ == Kind::ready ? &race_ : nullptr; }

        bool operator==(const RaceLoad &) const = default;

    private:
        RaceLoad(Kind kind, DashboardRace race)
            : kind_(kind)
            , race_(std::move(race)) {}

        Kind kind_ = Kind::loading;
        DashboardRace race_; // empty unless ready
    };

    // The failure of a request that got an answer: `http` with its status, or `unauthorized` (401 or 403).
    using Failure = SignedInClient::Failure;

    // `auth` refreshes the session after an unauthorized answer and must outlive the service; `session` sends every
    // request (sharedNetworkAccessManager() when null); the base URL is the service API's, without a trailing slash.
    DashboardService(KeychainService keychain, AuthService &auth, QNetworkAccessManager *session = nullptr,
                     QString baseURL = {}, platform::Clock *clock = nullptr, QObject *parent = nullptr);
    ~DashboardService() override;

    // Where the log lines go: DebugLog::shared() unless set. The log must outlive the service's operations.
    void setDebugLog(DebugLog &log);

    // Copies of the polling service's values, written by the application delegate; held for the dashboard only.
    const std::optional<DashboardToday> &today() const { return today_; }
    void setToday(std::optional<DashboardToday> today);
    const std::optional<SevenDayBurn> &burn() const { return burn_; }
    void setBurn(std::optional<SevenDayBurn> burn);
    bool awaitingFirstPoll() const { return awaitingFirstPoll_; }
    void setAwaitingFirstPoll(bool awaiting);

    const DashboardState &state() const { return state_; }
    const QString &raceMetric() const { return raceMetric_; }
    const QMap<QString, RaceLoad> &otherRaces() const { return otherRaces_; }
    const QMap<QString, RaceLoad> &nearYou() const { return nearYou_; }
    const QMap<QString, BoardReactions> &boardReactions() const { return boardReactions_; }
    // Whether a board load (with its session refresh and race reload) is running.
    bool fetching() const { return fetching_; }

    // Loads the boards: not while a load runs; without force, not within minimumRefreshInterval of the last start.
    // Without stored tokens (or when the keyring cannot be read) the state becomes signedOut and nothing is sent.
    QCoro::Task<void> refresh(bool force);
    // What to show for a metric's race: none while no boards are loaded; for "lines_net" the boards' race (failed
    // when the boards have none); for another metric its entry of otherRaces(), loading when there is none.
    std::optional<RaceLoad> race(const QString &metric) const;
    // Makes `metric` the chosen race and loads its race when the boards are loaded and it is neither loaded nor
    // being loaded ("lines_net" comes with the boards).
    QCoro::Task<void> selectRace(QString metric);
    // Loads the board near the user on `metric` for the popover, unless it was asked for less than `maxAge` ago.
    QCoro::Task<void> loadNearYou(QString metric, std::chrono::milliseconds maxAge);
    // Loads the kudos reactions on the metric's board.
    QCoro::Task<void> loadReactions(QString metric);
    // Sets (or, with no emoji, takes away) the user's kudos on the row of `userId` at once, then on the service;
    // puts the reactions back when the service refuses.
    QCoro::Task<void> react(std::optional<QString> emoji, QString userId, QString metric);

signals:
    void todayChanged();
    void burnChanged();
    void awaitingFirstPollChanged();
    void stateChanged();
    void raceMetricChanged();
    void otherRacesChanged();
    void nearYouChanged();
    void boardReactionsChanged();

private:
    template <typename T> struct Part;
    QCoro::Task<DashboardBoards> fetchBoards(QString idToken);
    QCoro::Task<void> apply(DashboardBoards boards);
    QCoro::Task<void> fetchRace(QString metric);
    QCoro::Task<Part<std::vector<DashboardRank>>> fetchTodayRanks(QString idToken);
    QCoro::Task<Part<std::vector<DashboardRank>>> fetchWeekRanks(QString idToken);
    QCoro::Task<Part<DashboardRace>> fetchLinesRace(QString idToken);
    QCoro::Task<Part<DashboardPersonal>> fetchPersonal(QString idToken);
    template <typename T, typename Decode> QCoro::Task<Part<T>> fetchPart(QString path, QString idToken, Decode decode);
    QCoro::Task<QByteArray> get(QString path, QString idToken);
    QCoro::Task<void> send(QByteArray method, QString path, QMap<QString, QString> body, QString idToken);

    // Whether an operation resuming after a wait must stop: the service is gone or going.
    static bool gone(const QPointer<DashboardService> &self);
    DebugLog &log() const;
    std::chrono::nanoseconds now() const;
    void setState(DashboardState state);
    void setOtherRace(const QString &metric, std::optional<RaceLoad> load);
    void setNearYou(const QString &metric, RaceLoad load);
    void setReactions(const QString &metric, BoardReactions reactions);
    static QString describe(const std::exception_ptr &error);

    KeychainService keychain_;
    QPointer<AuthService> auth_;
    platform::Clock &clock_;
    QPointer<DebugLog> log_;

    std::optional<DashboardToday> today_;
    std::optional<SevenDayBurn> burn_;
    bool awaitingFirstPoll_ = false;
    DashboardState state_ = DashboardState::loading();
    QString raceMetric_ = QStringLiteral("lines_net");
    QMap<QString, RaceLoad> otherRaces_;
    QMap<QString, RaceLoad> nearYou_;
    QMap<QString, BoardReactions> boardReactions_;

    QMap<QString, std::chrono::nanoseconds> nearYouRead_; // on the clock's boot time
    std::optional<std::chrono::nanoseconds> lastFetch_;   // on the clock's boot time
    bool fetching_ = false;
    QSet<QString> racesInFlight_;
    SignedInClient client_;
};

} // namespace tarnwick
