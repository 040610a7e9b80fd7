/*
 * Loads the leaderboard data over a signed-in client and publishes it through setters that store a
 * value and then emit its signal. A board load reads the stored tokens, sends four requests side
 * by side, merges their outcomes and then reloads the chosen race if it is not the one that came
 * with the boards. Races, near-you boards and reactions have their own operations, which share the
 * token store and the client. Every operation is a coroutine on one thread, so flags and times are
 * set before a wait to hold off repeat calls, and gone() is checked after a wait before members
 * are touched again.
 */
#include "dashboard/DashboardService.h"

#include "dashboard/DashboardDecode.h"
#include "platform/Clock.h"
#include "service/AuthError.h"
#include "service/AuthService.h"
#include "service/DebugLog.h"
#include "service/ErrorText.h"
#include "service/NetworkError.h"
#include "service/SessionFetch.h"
#include "service/WireJson.h"

#include <QNetworkReply>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <utility>

namespace tarnwick {

namespace {

using Account = KeychainService::Account;

// The metric whose race arrives as part of the boards. The races of other metrics are kept in
// otherRaces_ and requested one at a time by fetchRace().
const QString linesNet = QStringLiteral("lines_net");

// An exception_ptr can only be examined by throwing it again, hence the try. The pointer must not
// be null, so callers test for an error first.
bool isUnauthorized(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const DashboardService::Failure &failure) {
        return failure.kind() == DashboardService::Failure::Kind::unauthorized;
    } catch (...) {
        return false;
    }
}

// A reply aborted before its answer: the request was cancelled.
bool isCancellation(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const NetworkError &networkError) {
        return networkError.code() == QNetworkReply::OperationCanceledError;
    } catch (...) {
        return false;
    }
}

// Whether a failed session refresh or retried load means the sign-in is no longer good: the token endpoint
// refused the grant (a 4xx), or the service still refuses the new id token. No answer, a time-out or a server
// failure says nothing about the sign-in.
bool isRefusal(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const AuthError &authError) {
        // A status of 400 counts as a refusal; 500 does not, and neither does 0, which describe()
        // treats as no status.
        return authError.status() >= 400 && authError.status() <= 499;
    } catch (const DashboardService::Failure &failure) {
        return failure.kind() == DashboardService::Failure::Kind::unauthorized;
    } catch (...) {
        return false;
    }
}

// The path as the part lines name it: without its query.
QString pathWithoutQuery(const QString &path) {
    // Without a question mark indexOf() gives -1, and left() with a negative length returns the
    // whole string. "/v1/leaderboard/global?period=7d" becomes "/v1/leaderboard/global".
    return path.left(path.indexOf(QLatin1Char('?')));
}

QString metricQuery(const QString &metric) {
    // Percent-encoding leaves only ASCII, so reading it as Latin-1 loses nothing. "lines_net"
    // passes through unchanged, while a character such as "&" is escaped and cannot start another
    // query parameter.
    return QString::fromLatin1(QUrl::toPercentEncoding(metric));
}

QString dailyPath(const QString &metric) {
    return QStringLiteral("/v1/leaderboard/daily?metric=") + metricQuery(metric);
}

} // namespace

// One board part's outcome: its model, or the failure it met. A part never throws.
template <typename T> struct DashboardService::Part {
    std::optional<T> value;
    std::exception_ptr error;
    QString path; // as the log names it: without its query
};

// A clock passed in is kept by reference, so it must outlive the service.
DashboardService::DashboardService(KeychainService keychain, AuthService &auth, QNetworkAccessManager *session,
                                   QString baseURL, platform::Clock *clock, QObject *parent)
    : QObject(parent)
    , keychain_(std::move(keychain))
    , auth_(&auth)
    , clock_(clock != nullptr ? *clock : platform::Clock::system())
    , client_(session, std::move(baseURL), requestTimeout) {}

// The operations waiting on replies resume while the replies are aborted here, and stop without touching anything.
DashboardService::~DashboardService() {
    // Closed in the destructor's body, while the other members still exist, because the resumed
    // operations run inside this call.
    client_.close();
}

void DashboardService::setDebugLog(DebugLog &log) {
    log_ = &log;
}

DebugLog &DashboardService::log() const {
    // The log is held by a QPointer, so lines go to the shared log again if the one that was set
    // is destroyed.
    return log_ ? *log_ : DebugLog::shared();
}

bool DashboardService::gone(const QPointer<DashboardService> &self) {
    // A QPointer turns null only in the QObject destructor, which runs after this class's own. The
    // client is passed as well so that an operation resumed during the destructor can be told to
    // stop.
    return SignedInClient::gone(self, &DashboardService::client_);
}

std::chrono::nanoseconds DashboardService::now() const {
    // Both lastFetch_ and the near-you read times come from here, so ages are differences on a
    // single clock.
    return clock_.bootTime();
}

QString DashboardService::describe(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const Failure &failure) {
        return failure.userText();
    } catch (const AuthError &authError) {
        const QString text = QString::fromUtf8(authError.what());
        // A status of 400 adds " (HTTP 400)" to the text; a status of 0 adds nothing.
        return authError.status() != 0
                   ? text + QStringLiteral(" (HTTP ") + QString::number(authError.status()) + QLatin1Char(')')
                   : text;
    } catch (...) {
        return errorText(std::current_exception());
    }
}

// Emits on each call, even when the new value equals the old one; the setters below do the same.
void DashboardService::setToday(std::optional<DashboardToday> today) {
    today_ = std::move(today);
    emit todayChanged();
}

void DashboardService::setBurn(std::optional<SevenDayBurn> burn) {
    burn_ = std::move(burn);
    emit burnChanged();
}

void DashboardService::setAwaitingFirstPoll(bool awaiting) {
    awaitingFirstPoll_ = awaiting;
    emit awaitingFirstPollChanged();
}

void DashboardService::setState(DashboardState state) {
    state_ = std::move(state);
    emit stateChanged();
}

void DashboardService::setOtherRace(const QString &metric, std::optional<RaceLoad> load) {
    if (load) {
        otherRaces_.insert(metric, *load);
    } else {
        otherRaces_.remove(metric);
    }
    emit otherRacesChanged();
}

void DashboardService::setNearYou(const QString &metric, RaceLoad load) {
    nearYou_.insert(metric, std::move(load));
    emit nearYouChanged();
}

void DashboardService::setReactions(const QString &metric, BoardReactions reactions) {
    boardReactions_.insert(metric, std::move(reactions));
    emit boardReactionsChanged();
}

// One load runs at a time, and fetching_ stays set until the boards are applied and the chosen
// race has been reloaded. Each way out after the flag is set must clear it, except when the
// service is gone, or no later load could start.
QCoro::Task<void> DashboardService::refresh(bool force) {
    if (fetching_) {
        co_return;
    }
    // With the last start 179 s ago an unforced call returns; at 180 s it loads. Before the first
    // load lastFetch_ is empty and nothing is held back.
    if (!force && lastFetch_ && now() - *lastFetch_ < minimumRefreshInterval) {
        co_return;
    }
    const QPointer<DashboardService> self(this);
    // Set before the first wait, so a second call meanwhile returns at once.
    fetching_ = true;
    const std::optional<SessionTokens> tokens = co_await readSessionTokens(keychain_);
    if (gone(self)) {
        co_return;
    }
    if (!tokens) {
        fetching_ = false;
        setState(DashboardState::signedOut());
        co_return;
    }
    // Set only once tokens were found, so a signed-out attempt does not delay the first load after
    // signing in. It is set before the requests, so a load that fails counts towards the interval
    // too.
    lastFetch_ = now();

    // Step 8 of a failed load: boards shown stay, otherwise the boards are out of reach.
    const auto keepOrUnavailable = [this] {
        if (state_.boards() == nullptr) {
            setState(DashboardState::unavailable());
        }
    };

    // Named, not temporaries: GCC 12 destroys a closure passed as a temporary to a coroutine twice.
    const auto fetch = [this](QString idToken) { return fetchBoards(std::move(idToken)); };
    // Captures the weak pointer rather than this, so it can still be called after the service has
    // been destroyed.
    const auto stopped = [self] { return gone(self); };
    auto result =
        co_await fetchWithSessionRefresh<DashboardBoards>(*tokens, keychain_, auth_, fetch, isUnauthorized, stopped);
    using End = decltype(result)::End;
    if (result.end == End::gone) {
        co_return;
    }
    if (result.end == End::done) {
        // fetching_ is still true during this wait. If the race reload inside apply() is refused
        // as unauthorized, fetchRace() sees the flag and marks the race failed instead of starting
        // another load from within this one.
        co_await apply(std::move(*result.value));
        if (!gone(self)) {
            fetching_ = false;
        }
        co_return;
    }
    // A failed load says nothing final about the sign-in, so the state never becomes signedOut
    // here. Only the other branch, where the session refresh went wrong, checks for a refusal.
    if (result.end == End::failed) {
        log().log(QStringLiteral("Dashboard: boards could not be read: ") + describe(result.failure));
        keepOrUnavailable();
    } else {
        log().log(QStringLiteral("Dashboard: session refresh failed: ") + describe(result.failure));
        if (isRefusal(result.failure)) {
            setState(DashboardState::signedOut());
        } else {
            keepOrUnavailable();
        }
    }
    fetching_ = false;
}

// Turns four independent outcomes into one result. A single unauthorized part fails the whole
// load, so that the caller can refresh the session; otherwise the load succeeds as long as at
// least one part did.
QCoro::Task<DashboardBoards> DashboardService::fetchBoards(QString idToken) {
    const QPointer<DashboardService> self(this);
    // Started together, awaited in order.
    auto todayTask = fetchTodayRanks(idToken);
    auto raceTask = fetchLinesRace(idToken);
    auto weekTask = fetchWeekRanks(idToken);
    auto personalTask = fetchPersonal(idToken);
    Part<std::vector<DashboardRank>> today = co_await std::move(todayTask);
    Part<DashboardRace> race = co_await std::move(raceTask);
    Part<std::vector<DashboardRank>> week = co_await std::move(weekTask);
    Part<DashboardPersonal> personal = co_await std::move(personalTask);
    // Only the log needs the service. The code after this block works on local values, so it may
    // run even when the service is gone.
    if (!gone(self)) {
        // Logged here, in the boards' order, not as the replies happen to arrive.
        const std::pair<const QString &, const std::exception_ptr &> parts[] = {{today.path, today.error},
                                                                                {race.path, race.error},
                                                                                {week.path, week.error},
                                                                                {personal.path, personal.error}};
        for (const auto &[path, error] : parts) {
            if (error) {
                log().log(QStringLiteral("Dashboard: ") + path + QStringLiteral(" failed: ") + describe(error));
            }
        }
    }
    // Checked before the partial result is built. If today's ranks arrived but the personal part
    // got a 401, the load still throws, and the retry reads all four again.
    for (const std::exception_ptr &error : {today.error, race.error, week.error, personal.error}) {
        if (error && isUnauthorized(error)) {
            throw Failure::unauthorized();
        }
    }
    // With no part left to show, the first part's error stands for the whole load.
    if (today.error && race.error && week.error && personal.error) {
        std::rethrow_exception(today.error);
    }
    // A failed rank list becomes an empty one, while a failed race or personal part stays without
    // a value. race() later reports such a missing race as failed.
    co_return DashboardBoards{today.value.value_or(std::vector<DashboardRank>{}), race.value,
                              week.value.value_or(std::vector<DashboardRank>{}), personal.value};
}

template <typename T, typename Decode>
QCoro::Task<DashboardService::Part<T>> DashboardService::fetchPart(QString path, QString idToken, Decode decode) {
    Part<T> part;
    part.path = pathWithoutQuery(path);
    try {
        const QByteArray body = co_await get(path, idToken);
        // Decoding sits inside the try, so an exception from an answer that cannot be decoded
        // becomes the part's error, just like a failed request. That is what keeps one bad part
        // from ending the others.
        part.value = decode(body);
    } catch (...) {
        part.error = std::current_exception();
    }
    co_return part;
}

QCoro::Task<DashboardService::Part<std::vector<DashboardRank>>> DashboardService::fetchTodayRanks(QString idToken) {
    return fetchPart<std::vector<DashboardRank>>(QStringLiteral("/v1/leaderboard/global/today-ranks"),
                                                 std::move(idToken), DashboardDecode::todayRanks);
}

QCoro::Task<DashboardService::Part<std::vector<DashboardRank>>> DashboardService::fetchWeekRanks(QString idToken) {
    return fetchPart<std::vector<DashboardRank>>(QStringLiteral("/v1/leaderboard/global?period=7d"), std::move(idToken),
                                                 DashboardDecode::weekRanks);
}

QCoro::Task<DashboardService::Part<DashboardRace>> DashboardService::fetchLinesRace(QString idToken) {
    return fetchPart<DashboardRace>(dailyPath(linesNet), std::move(idToken), DashboardDecode::topRace);
}

QCoro::Task<DashboardService::Part<DashboardPersonal>> DashboardService::fetchPersonal(QString idToken) {
    return fetchPart<DashboardPersonal>(QStringLiteral("/v1/leaderboard/personal"), std::move(idToken),
                                        DashboardDecode::personal);
}

// The boards are published first, because race() returns nothing until the state holds boards.
// Emptying otherRaces_ makes the other metrics read as loading and be requested anew when chosen,
// so no race from before this load remains.
QCoro::Task<void> DashboardService::apply(DashboardBoards boards) {
    setState(DashboardState::ready(std::move(boards)));
    otherRaces_.clear();
    emit otherRacesChanged();
    // The "lines_net" race has just come with the boards; another chosen metric needs its own
    // request.
    if (raceMetric_ != linesNet) {
        co_await fetchRace(raceMetric_);
    }
}

std::optional<DashboardService::RaceLoad> DashboardService::race(const QString &metric) const {
    const DashboardBoards *boards = state_.boards();
    if (boards == nullptr) {
        return std::nullopt;
    }
    if (metric == linesNet) {
        return boards->race ? RaceLoad::ready(*boards->race) : RaceLoad::failed();
    }
    // A metric without an entry reads as loading, which covers the time between apply() emptying
    // the map and the new answer.
    return otherRaces_.value(metric, RaceLoad::loading());
}

QCoro::Task<void> DashboardService::selectRace(QString metric) {
    // The choice is recorded even when nothing is requested below. Chosen before the boards are
    // there, the metric is loaded by apply() once they arrive.
    raceMetric_ = metric;
    emit raceMetricChanged();
    if (metric == linesNet || state_.boards() == nullptr || racesInFlight_.contains(metric)) {
        co_return;
    }
    const auto entry = otherRaces_.constFind(metric);
    // Only a ready entry ends the call, so choosing a metric again after its race failed sends a
    // new request.
    if (entry != otherRaces_.cend() && entry->kind() == RaceLoad::Kind::ready) {
        co_return;
    }
    co_await fetchRace(metric);
}

QCoro::Task<void> DashboardService::fetchRace(QString metric) {
    const QPointer<DashboardService> self(this);
    // Marked before the first wait, so choosing the metric again meanwhile starts no second request.
    const bool wasInFlight = racesInFlight_.contains(metric);
    racesInFlight_.insert(metric);
    const auto done = [this, &metric, wasInFlight] {
        if (!wasInFlight) {
            racesInFlight_.remove(metric);
        }
    };
    const std::optional<SessionTokens> tokens = co_await readSessionTokens(keychain_);
    if (gone(self)) {
        co_return;
    }
    if (!tokens) {
        done();
        co_return;
    }
    setOtherRace(metric, RaceLoad::loading());
    std::optional<DashboardRace> loaded;
    std::exception_ptr failure;
    try {
        loaded = DashboardDecode::topRace(co_await get(dailyPath(metric), tokens->idToken));
    } catch (...) {
        failure = std::current_exception();
    }
    if (gone(self)) {
        co_return;
    }
    if (loaded) {
        setOtherRace(metric, RaceLoad::ready(std::move(*loaded)));
    } else if (isUnauthorized(failure) && !fetching_) {
        // The entry stays loading: a successful load empties the races and reloads the chosen one.
        co_await refresh(true);
        if (gone(self)) {
            co_return;
        }
    } else {
        log().log(QStringLiteral("Dashboard: race on ") + metric + QStringLiteral(" could not be read: ") +
                  describe(failure));
        setOtherRace(metric, RaceLoad::failed());
    }
    done();
}

// Keeps one read time per metric and returns when that is younger than maxAge. Asked 20 s after
// the last read with a maxAge of 60 s, it sends nothing. The outcome decides whether the time
// stays, is put back or is removed, and so how soon the next call may ask.
QCoro::Task<void> DashboardService::loadNearYou(QString metric, std::chrono::milliseconds maxAge) {
    const auto read = nearYouRead_.constFind(metric);
    if (read != nearYouRead_.cend() && now() - *read < maxAge) {
        co_return;
    }
    const QPointer<DashboardService> self(this);
    // The read time is the guard: set before the first wait, put back when nothing was asked for.
    const std::optional<std::chrono::nanoseconds> previous =
        read != nearYouRead_.cend() ? std::optional(*read) : std::nullopt;
    nearYouRead_.insert(metric, now());
    const std::optional<SessionTokens> tokens = co_await readSessionTokens(keychain_);
    if (gone(self)) {
        co_return;
    }
    if (!tokens) {
        if (previous) {
            nearYouRead_.insert(metric, *previous);
        } else {
            nearYouRead_.remove(metric);
        }
        co_return;
    }
    // The loading state is shown only for a metric with no entry yet; a board already on show
    // stays visible while it is read again.
    if (!nearYou_.contains(metric)) {
        setNearYou(metric, RaceLoad::loading());
    }
    std::optional<DashboardRace> loaded;
    std::exception_ptr failure;
    try {
        // Same path as the race boards, but a different decoder takes the board near the user from
        // the answer.
        loaded = DashboardDecode::nearYouRace(co_await get(dailyPath(metric), tokens->idToken));
    } catch (...) {
        failure = std::current_exception();
    }
    if (gone(self)) {
        co_return;
    }
    if (loaded) {
        setNearYou(metric, RaceLoad::ready(std::move(*loaded)));
        co_return;
    }
    if (isCancellation(failure)) {
        // A cancelled request brought no answer, so the time is dropped and the next call may ask
        // at once. The published entry is left as it was.
        nearYouRead_.remove(metric);
        co_return;
    }
    if (isUnauthorized(failure) && !fetching_) {
        // Dropped so that a call after the session refresh is not held back by this attempt. This
        // call does not ask again itself; refresh() loads the boards, not the near-you board.
        nearYouRead_.remove(metric);
        co_await refresh(true);
        co_return;
    }
    log().log(QStringLiteral("Dashboard: board near you on ") + metric + QStringLiteral(" could not be read: ") +
              describe(failure));
    // Other failures keep the read time, so a failing board is asked for again only after maxAge.
    // A board that was ready stays; only one without a race to show turns to failed.
    if (nearYou_.value(metric).kind() != RaceLoad::Kind::ready) {
        setNearYou(metric, RaceLoad::failed());
    }
}

// Has no age limit and no guard against a second call, so each call with stored tokens sends a
// request. A failure is only logged, and the reactions published earlier stay.
QCoro::Task<void> DashboardService::loadReactions(QString metric) {
    const QPointer<DashboardService> self(this);
    const std::optional<SessionTokens> tokens = co_await readSessionTokens(keychain_);
    if (gone(self) || !tokens) {
        co_return;
    }
    const QString path =
        QStringLiteral("/v1/social/kudos/leaderboard?scope=global&period=today&metric=") + metricQuery(metric);
    std::optional<BoardReactions> loaded;
    std::exception_ptr failure;
    try {
        loaded = DashboardDecode::reactions(co_await get(path, tokens->idToken));
    } catch (...) {
        failure = std::current_exception();
    }
    if (gone(self)) {
        co_return;
    }
    if (loaded) {
        setReactions(metric, std::move(*loaded));
    } else {
        log().log(QStringLiteral("Dashboard: reactions on ") + metric + QStringLiteral(" could not be read: ") +
                  describe(failure));
    }
}

QCoro::Task<void> DashboardService::react(std::optional<QString> emoji, QString userId, QString metric) {
    if (userId.isEmpty()) {
        co_return;
    }
    const QPointer<DashboardService> self(this);
    const std::optional<SessionTokens> tokens = co_await readSessionTokens(keychain_);
    if (gone(self) || !tokens) {
        co_return;
    }
    // A copy taken before the change, kept for the failure path. For a metric whose reactions were
    // never loaded it is an empty value.
    const BoardReactions before = boardReactions_.value(metric);
    setReactions(metric, before.toggling(emoji, userId));
    QMap<QString, QString> body{{QStringLiteral("to_user_id"), userId},
                                {QStringLiteral("scope"), QStringLiteral("global")},
                                {QStringLiteral("period"), QStringLiteral("today")},
                                {QStringLiteral("metric"), metric}};
    // With an emoji the request is a PUT with five fields; without one it is a DELETE with four,
    // and the "emoji" key is left out rather than sent empty.
    if (emoji) {
        body.insert(QStringLiteral("emoji"), *emoji);
    }
    std::exception_ptr failure;
    try {
        co_await send(emoji ? QByteArrayLiteral("PUT") : QByteArrayLiteral("DELETE"),
                      QStringLiteral("/v1/social/kudos/leaderboard"), body, tokens->idToken);
    } catch (...) {
        failure = std::current_exception();
    }
    if (gone(self) || !failure) {
        co_return;
    }
    log().log(QStringLiteral("Dashboard: reaction on ") + metric + QStringLiteral(" failed: ") + describe(failure));
    // Puts back the board's reactions as copied before the change. On success nothing is read
    // again, and the value set before the request stands.
    setReactions(metric, before);
}

QCoro::Task<QByteArray> DashboardService::get(QString path, QString idToken) {
    return client_.get(std::move(path), std::move(idToken));
}

QCoro::Task<void> DashboardService::send(QByteArray method, QString path, QMap<QString, QString> body,
                                         QString idToken) {
    nlohmann::json json = nlohmann::json::object();
    for (auto field = body.cbegin(); field != body.cend(); ++field) {
        // toStdString() gives UTF-8, the encoding the JSON library expects of its strings, so an
        // emoji is carried over intact.
        json[field.key().toStdString()] = field.value().toStdString();
    }
    // The answer's body is dropped. A failed request shows itself as an exception, which passes
    // through to react().
    co_await client_.request(std::move(method), std::move(path), wire::encode(json), std::move(idToken));
}

} // namespace tarnwick

#include "moc_DashboardService.cpp"
