/*
 * Fetches the daily leaderboard over HTTP and turns its JSON reply into the board the saver draws.
 * refresh() checks the time gap, reads the stored tokens and hands fetch() as a callable to
 * fetchWithSessionRefresh(), whose result says how the attempt ended; just one of its endings
 * carries a board. fetch() makes the request and decode() shapes the reply, using the record types
 * below. The object may be destroyed while a coroutine is suspended, so gone() has to be asked
 * after a wait before members are used.
 */
#include "saver-app/ScreensaverLeaderboard.h"

#include "platform/Clock.h"
#include "service/AuthError.h"
#include "service/AuthService.h"
#include "service/DebugLog.h"
#include "service/ErrorText.h"
#include "service/SessionFetch.h"
#include "service/WireJson.h"

#include <utility>
#include <vector>

namespace tarnwick {

namespace {

using Account = KeychainService::Account;
using Board = ScreensaverSnapshot::Leaderboard;

constexpr std::size_t topRows = 7;

const QString fetchFailedLine = QStringLiteral("Screensaver leaderboard fetch failed: ");
const QString refreshFailedLine = QStringLiteral("Screensaver leaderboard: session refresh failed: ");

// An exception_ptr can only be inspected by rethrowing it, so it must not be null. Other failures,
// such as a network error, give false and so do not count as a refused token.
bool isUnauthorized(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const ScreensaverLeaderboard::LeaderboardError &failure) {
        return failure.kind() == ScreensaverLeaderboard::LeaderboardError::Kind::unauthorized;
    } catch (...) {
        return false;
    }
}

struct DailyEntry {
    qint64 rank = 0;
    QString name;
    double value = 0;
    bool isYou = false;
};

void from_json(const wire::Json &json, DailyEntry &entry) {
    wire::expectObject(json);
    entry.rank = wire::required(json, "rank", wire::integer);
    entry.name = wire::required(json, "name", wire::text);
    entry.value = wire::required(json, "value", wire::number);
    entry.isYou = wire::required(json, "is_you", wire::boolean);
}

struct DailyToday {
    std::optional<qint64> yourRank;
    qint64 totalUsers = 0;
    std::vector<DailyEntry> entries;
};

void from_json(const wire::Json &json, DailyToday &today) {
    wire::expectObject(json);
    today.yourRank = wire::optional(json, "your_rank", wire::integer);
    today.totalUsers = wire::required(json, "total_users", wire::integer);
    today.entries = wire::required(json, "entries", wire::listOf<DailyEntry>);
}

struct DailyResponse {
    DailyToday today;
};

void from_json(const wire::Json &json, DailyResponse &response) {
    wire::expectObject(json);
    response.today = wire::required(json, "today", wire::record<DailyToday>);
}

} // namespace

ScreensaverLeaderboard::ScreensaverLeaderboard(KeychainService keychain, AuthService &auth,
                                               QNetworkAccessManager *session, QString baseURL, platform::Clock *clock,
                                               QObject *parent)
    : QObject(parent)
    , keychain_(std::move(keychain))
    , auth_(&auth)
    , clock_(clock != nullptr ? *clock : platform::Clock::system())
    , client_(session, std::move(baseURL), requestTimeout) {}

// A refresh waiting on a reply resumes while the reply is aborted here, and stops at once.
ScreensaverLeaderboard::~ScreensaverLeaderboard() {
    // This runs in the destructor's body, while the members still exist for the coroutines it
    // resumes. A QPointer is cleared only later, in QObject's destructor, so gone() looks at
    // client_ too.
    client_.close();
}

void ScreensaverLeaderboard::setDebugLog(DebugLog &log) {
    log_ = &log;
}

DebugLog &ScreensaverLeaderboard::log() const {
    // log_ is a QPointer: if the log that was set has been destroyed, lines go to the shared one.
    return log_ ? *log_ : DebugLog::shared();
}

bool ScreensaverLeaderboard::gone(const QPointer<ScreensaverLeaderboard> &self) {
    return SignedInClient::gone(self, &ScreensaverLeaderboard::client_);
}

QString ScreensaverLeaderboard::describe(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const LeaderboardError &failure) {
        return QString::fromUtf8(failure.what());
    } catch (...) {
        return errorText(std::current_exception());
    }
}

QCoro::Task<std::optional<ScreensaverSnapshot::Leaderboard>> ScreensaverLeaderboard::refresh(bool force) {
    // With a last attempt at 1000 s, a call at 1239 s returns none and one at 1240 s goes ahead.
    // Failed attempts count too, but a call that finds no tokens leaves lastFetch_ alone, so the
    // next one is not held back.
    if (!force && lastFetch_ && clock_.bootTime() - *lastFetch_ < minimumInterval) {
        co_return std::nullopt;
    }
    const QPointer<ScreensaverLeaderboard> self(this);
    const std::optional<SessionTokens> tokens = co_await readSessionTokens(keychain_);
    if (gone(self) || !tokens) {
        co_return std::nullopt;
    }
    // Set before the request, so an unforced call meanwhile returns at once.
    lastFetch_ = clock_.bootTime();

    // Named, not temporaries: GCC 12 destroys a closure passed as a temporary to a coroutine twice.
    const auto fetchBoard = [this](QString idToken) { return fetch(std::move(idToken)); };
    // Captures the QPointer rather than this, so it can still be asked once the fetcher is
    // destroyed.
    const auto stopped = [self] { return gone(self); };
    auto result =
        co_await fetchWithSessionRefresh<Board>(*tokens, keychain_, auth_, fetchBoard, isUnauthorized, stopped);
    using End = decltype(result)::End;
    switch (result.end) {
    case End::done:
        co_return std::move(result.value);
    case End::failed:
        log().log(fetchFailedLine + describe(result.failure));
        break;
    case End::refreshFailed:
        log().log(refreshFailedLine + describe(result.failure));
        break;
    // Nothing is logged here, since log() would read a member of an object that may no longer
    // exist.
    case End::gone:
        break;
    }
    co_return std::nullopt;
}

QCoro::Task<ScreensaverSnapshot::Leaderboard> ScreensaverLeaderboard::fetch(QString token) {
    const QPointer<ScreensaverLeaderboard> self(this);
    // Nothing of the fetcher is touched after this wait but the clock, which outlives it.
    const QByteArray body = co_await client_.get(QStringLiteral("/v1/leaderboard/daily?metric=lines_net"), token);
    if (gone(self)) {
        // Status 0 is neither 401 nor 403, so this ending is not taken for a refused token.
        throw LeaderboardError::http(0);
    }
    co_return decode(body, clock_.now());
}

ScreensaverSnapshot::Leaderboard ScreensaverLeaderboard::decode(const QByteArray &bytes, const QDateTime &now) {
    const DailyToday today = wire::decodeReply<DailyResponse>(bytes).today;
    Board board;
    board.metric = QStringLiteral("lines shipped");
    board.fetchedAt = now;
    board.yourRank = today.yourRank;
    board.totalUsers = today.totalUsers;
    bool youShown = false;
    // Rows are cut by position and keep the reply's order; they are not sorted by rank.
    for (std::size_t index = 0; index < today.entries.size() && index < topRows; ++index) {
        const DailyEntry &entry = today.entries[index];
        board.entries.push_back({entry.rank, entry.name, entry.value, entry.isYou});
        youShown = youShown || entry.isYou;
    }
    // Searches the whole list, past the cut as well. With ten entries and the user's at index 8,
    // the loop above copies indexes 0 to 6, and this one sets yourValue and appends the user's row
    // as the eighth. At index 2 the row is already there, so only yourValue is set. Without an own
    // entry, yourValue keeps its default.
    for (std::size_t index = 0; index < today.entries.size(); ++index) {
        const DailyEntry &entry = today.entries[index];
        if (!entry.isYou) {
            continue;
        }
        board.yourValue = entry.value;
        if (!youShown) {
            board.entries.push_back({entry.rank, entry.name, entry.value, true});
        }
        break;
    }
    return board;
}

} // namespace tarnwick

#include "moc_ScreensaverLeaderboard.cpp"
