// The boards' lenient reply decoding; the board texts are in DashboardTexts.cpp.
#include "dashboard/DashboardDecode.h"

#include "platform/CNumberLocale.h"
#include "service/DecodingError.h"
#include "service/WireJson.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace tarnwick::DashboardDecode {

namespace {

using Json = nlohmann::json;

// The upper limit at which both wholeNumber() and plusOne() stop.
constexpr qint64 maxWhole = std::numeric_limits<qint64>::max();

// These are the characters strtod would skip by itself; looseNumber() uses the test to refuse text
// that starts with one.
bool isLeadingSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The member `key` as an object, a list, a text or a Boolean: absent when missing or null, and a DecodingError
// naming the key when it is of another type.
const Json *member(const Json &object, const char *key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        return nullptr;
    }
    // Points into the caller's document, so that Json must stay alive while the member is in use.
    return &*found;
}

const Json *objectMember(const Json &object, const char *key) {
    const Json *found = member(object, key);
    if (found != nullptr && !found->is_object()) {
        throw DecodingError(DecodingError::Kind::wrongType, QString::fromUtf8(key), QStringLiteral("an object"));
    }
    return found;
}

const Json *listMember(const Json &object, const char *key) {
    const Json *found = member(object, key);
    if (found != nullptr && !found->is_array()) {
        throw DecodingError(DecodingError::Kind::wrongType, QString::fromUtf8(key), QStringLiteral("a list"));
    }
    return found;
}

std::optional<QString> textMember(const Json &object, const char *key) {
    return wire::optional(object, key, wire::text);
}

std::optional<bool> flagMember(const Json &object, const char *key) {
    return wire::optional(object, key, wire::boolean);
}

// Accepts a number or a text that is wholly a number, such as "12.5", by handing looseNumber() to
// the optional reader.
std::optional<double> looseMember(const Json &object, const char *key) {
    return wire::optional(object, key, looseNumber);
}

// A place, total, your-rank or streak: made whole, and absent when it is not finite (no place can be read from it).
std::optional<qint64> wholeMember(const std::optional<double> &value) {
    // Tested before rounding, since wholeNumber() would turn NaN into 0 and infinity into a limit,
    // and either would pass for a real place. Such values can arrive as text like "nan" or "inf".
    if (!value || !std::isfinite(*value)) {
        return std::nullopt;
    }
    return wholeNumber(*value);
}

// Runs `read` on the element at `index`, a fault named by its place in the list.
template <typename Read> auto element(const Json &list, std::size_t index, Read read) {
    try {
        return read(list[index]);
    } catch (const DecodingError &error) {
        // Each level adds its own step while the error travels outwards: a bad rank in the third
        // daily entry passes index 2, then "entries", then "today".
        throw error.insideIndex(index);
    }
}

// Runs `read` inside the member `key`, a fault named by the key.
template <typename Read> auto inside(const char *key, Read read) {
    try {
        // Works for readers that return nothing, as in race(), as well as for those that return a
        // value, as in personal().
        return read();
    } catch (const DecodingError &error) {
        throw error.insideKey(QString::fromUtf8(key));
    }
}

// Returned by value; callers keep it in a local for as long as they use pointers to its members.
Json topObject(const QByteArray &body) {
    Json json = wire::parse(body);
    wire::expectObject(json);
    return json;
}

// No field is required here, so an incomplete metric doesn't fail the whole reply; ranks() decides
// later which ones to leave out.
RanksMetric ranksMetric(const Json &json) {
    wire::expectObject(json);
    return RanksMetric{textMember(json, "metric"), looseMember(json, "value"), looseMember(json, "rank"),
                       looseMember(json, "total_users"), looseMember(json, "percentile")};
}

// A race entry as it was sent, before race() fills in defaults or drops it for want of a rank.
struct DailyEntry {
    std::optional<double> rank;
    std::optional<QString> name;
    std::optional<double> value;
    std::optional<bool> isYou;
    std::optional<QString> userId;
};

DailyEntry dailyEntry(const Json &json) {
    wire::expectObject(json);
    return DailyEntry{looseMember(json, "rank"), textMember(json, "name"), looseMember(json, "value"),
                      flagMember(json, "is_you"), textMember(json, "user_id")};
}

qint64 plusOne(qint64 value) {
    // Stays at the limit, because adding 1 there would overflow, which is undefined for signed
    // numbers.
    return value < maxWhole ? value + 1 : value;
}

} // namespace

// Rounds and saturates: 13.5 gives 14, -2.5 gives -3, 1e30 gives the largest qint64 and NaN gives
// 0. The limits must be tested before the cast, which is undefined for a double out of range.
qint64 wholeNumber(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    const double rounded = std::round(value); // half away from zero
    // 2^63 is the first double past the range; -2^63 itself is in it.
    if (rounded >= 9223372036854775808.0) {
        return maxWhole;
    }
    if (rounded <= -9223372036854775808.0) {
        return std::numeric_limits<qint64>::min();
    }
    return qint64(rounded);
}

double looseNumber(const Json &value) {
    if (value.is_number()) {
        return value.get<double>();
    }
    if (value.is_string()) {
        const std::string &text = value.get_ref<const std::string &>();
        if (!text.empty() && !isLeadingSpace(text.front())) {
            char *end = nullptr;
            // strtod sets errno on a range error but never clears it, so an earlier ERANGE would
            // otherwise be taken for this one.
            errno = 0;
            // The explicit locale keeps the process's own locale from changing how the decimal
            // separator is read.
            const double number = strtod_l(text.c_str(), &end, platform::CNumberLocale::handle());
            // ERANGE can also mean a value too close to zero, which is accepted. "1e400" is
            // refused, while "inf" passes because it raises no range error.
            const bool overflows = errno == ERANGE && std::isinf(number);
            // A NUL inside the text stops the reading early, so it fails the whole-text test too.
            if (end == text.c_str() + text.size() && !overflows) {
                return number;
            }
        }
    }
    throw DecodingError(DecodingError::Kind::notANumber, {});
}

RanksResponse RanksResponse::decode(const QByteArray &body) {
    const Json json = topObject(body);
    RanksResponse response;
    // An absent or null list leaves metrics unset; ranks() gives an empty result for that just as
    // for an empty list.
    if (const Json *metrics = listMember(json, "metrics")) {
        response.metrics = inside("metrics", [&] {
            std::vector<RanksMetric> list;
            for (std::size_t index = 0; index < metrics->size(); ++index) {
                list.push_back(element(*metrics, index, ranksMetric));
            }
            return list;
        });
    }
    return response;
}

// Divides by percentScale to bring percentiles to 0...1: 97 at scale 100 and 0.97 at scale 1 both
// give 0.97. A metric without a name or a finite rank is skipped, and other absent figures count
// as 0.
std::vector<DashboardRank> ranks(const std::optional<std::vector<RanksMetric>> &metrics, double percentScale) {
    std::vector<DashboardRank> result;
    if (!metrics) {
        return result;
    }
    for (const RanksMetric &metric : *metrics) {
        const std::optional<qint64> rank = wholeMember(metric.rank);
        if (!metric.metric || !rank) {
            continue;
        }
        double percentile = metric.percentile ? *metric.percentile / percentScale : 0.0;
        // Written as a negation because every comparison with NaN is false, so a plain "below 0"
        // would let it through.
        if (!(percentile >= 0)) { // below 0, or NaN
            percentile = 0;
        } else if (percentile > 1) {
            percentile = 1;
        }
        result.push_back(DashboardRank{*metric.metric, metric.value.value_or(0), *rank,
                                       wholeMember(metric.totalUsers).value_or(0), percentile});
    }
    return result;
}

std::vector<DashboardRank> todayRanks(const QByteArray &body) {
    // Today's percentiles are divided by 100, and the metrics keep the reply's order.
    return ranks(RanksResponse::decode(body).metrics, 100);
}

std::vector<DashboardRank> weekRanks(const QByteArray &body) {
    std::vector<DashboardRank> result = ranks(RanksResponse::decode(body).metrics, 1);
    // A stable sort leaves metrics that sortsBefore ranks equal in the reply's order.
    std::stable_sort(result.begin(), result.end(), sortsBefore);
    return result;
}

DashboardRace race(const QByteArray &body) {
    const Json json = topObject(body);
    DashboardRace race;
    const Json *today = objectMember(json, "today");
    if (today == nullptr) {
        return race;
    }
    std::optional<double> yourRank;
    inside("today", [&] {
        yourRank = looseMember(*today, "your_rank");
        const Json *entries = listMember(*today, "entries");
        if (entries == nullptr) {
            // Leaves only this lambda: a rank already read from "your_rank" still counts on a
            // board without entries.
            return;
        }
        inside("entries", [&] {
            for (std::size_t index = 0; index < entries->size(); ++index) {
                const DailyEntry entry = element(*entries, index, dailyEntry);
                const std::optional<qint64> rank = wholeMember(entry.rank);
                if (!rank) {
                    continue;
                }
                race.rows.push_back(DashboardRace::Row{*rank, entry.name.value_or(QStringLiteral("Someone")),
                                                       entry.value.value_or(0), entry.isYou.value_or(false),
                                                       entry.userId.value_or(QString())});
            }
        });
    });
    race.yourRank = wholeMember(yourRank);
    // The reply's own rank wins; otherwise the first row marked as the user's supplies it. After
    // this, an unset yourRank means that no row is marked.
    if (!race.yourRank) {
        const auto you = std::find_if(race.rows.begin(), race.rows.end(), [](const auto &row) { return row.isYou; });
        if (you != race.rows.end()) {
            race.yourRank = you->rank;
        }
    }
    return race;
}

// Keeps the first five rows and adds the user's own when it lies further down: with eight rows and
// the user in the seventh, six rows result. A user within the five isn't added twice, and yourRank
// is kept even when no row is marked.
DashboardRace topRace(const QByteArray &body) {
    const DashboardRace whole = race(body);
    DashboardRace cut{whole.yourRank, {}};
    const std::size_t kept = std::min<std::size_t>(whole.rows.size(), 5);
    cut.rows.assign(whole.rows.begin(), whole.rows.begin() + std::ptrdiff_t(kept));
    const auto isYou = [](const DashboardRace::Row &row) { return row.isYou; };
    const auto you = std::find_if(whole.rows.begin(), whole.rows.end(), isYou);
    if (you != whole.rows.end() && std::none_of(cut.rows.begin(), cut.rows.end(), isYou)) {
        cut.rows.push_back(*you);
    }
    return cut;
}

DashboardRace nearYouRace(const QByteArray &body) {
    DashboardRace board = race(body);
    // Without a rank race() found no marked row either, so the row added here can't be a second
    // one. It is placed one after the last row's rank, or first on an empty board.
    if (!board.yourRank) {
        const qint64 place = board.rows.empty() ? 1 : plusOne(board.rows.back().rank);
        board.rows.push_back(DashboardRace::Row{place, QStringLiteral("You"), 0, true, QString()});
        board.yourRank = place;
    }
    const std::ptrdiff_t count = std::ptrdiff_t(board.rows.size());
    // Looked up after the row may have been added, since push_back can invalidate iterators.
    const auto you = std::find_if(board.rows.begin(), board.rows.end(), [](const auto &row) { return row.isYou; });
    // Without a marked row, the first seven rows are shown.
    std::ptrdiff_t start = 0;
    std::ptrdiff_t end = std::min<std::ptrdiff_t>(7, count);
    if (you != board.rows.end()) {
        const std::ptrdiff_t index = you - board.rows.begin();
        // Takes up to seven rows with three before the user, shifted back at the end of the list.
        // Of 20 rows, index 10 gives rows 7 to 13; index 19 first gives 16 to 19, and the last
        // step widens that to 13 to 19.
        start = std::max<std::ptrdiff_t>(index - 3, 0);
        end = std::min<std::ptrdiff_t>(start + 7, count);
        start = std::max<std::ptrdiff_t>(end - 7, 0);
    }
    board.rows = std::vector<DashboardRace::Row>(board.rows.begin() + start, board.rows.begin() + end);
    return board;
}

DashboardPersonal personal(const QByteArray &body) {
    const Json json = topObject(body);
    DashboardPersonal result;
    // A missing "streak" leaves the result's initial values, while a missing count inside it
    // becomes 0.
    if (const Json *streak = objectMember(json, "streak")) {
        inside("streak", [&] {
            result.currentStreak = wholeMember(looseMember(*streak, "current")).value_or(0);
            result.longestStreak = wholeMember(looseMember(*streak, "longest")).value_or(0);
        });
    }
    if (const Json *bests = objectMember(json, "personal_bests")) {
        inside("personal_bests", [&] {
            // A missing best, or one without a value, is 0. Unlike the streaks, bests aren't made
            // whole, and a non-finite one isn't filtered out here. The nested calls name a fault
            // by the best's key and then by "personal_bests".
            const auto best = [&](const char *key) {
                const Json *found = objectMember(*bests, key);
                return found == nullptr ? 0.0 : inside(key, [&] { return looseMember(*found, "value").value_or(0); });
            };
            result.bestLines = best("lines");
            result.bestPRs = best("prs");
            result.bestCommits = best("commits");
            result.bestActiveSeconds = best("active_seconds");
        });
    }
    return result;
}

BoardReactions reactions(const QByteArray &body) {
    const Json json = topObject(body);
    BoardReactions result;
    if (const Json *counts = objectMember(json, "reactions")) {
        inside("reactions", [&] {
            for (auto row = counts->begin(); row != counts->end(); ++row) {
                const QString userId = QString::fromStdString(row.key());
                QMap<QString, qint64> emoji;
                inside(row.key().c_str(), [&] {
                    // Checked before the loop, because asking an iterator over a non-object for
                    // its key throws the JSON library's own error instead of a DecodingError.
                    wire::expectObject(row.value());
                    for (auto count = row->begin(); count != row->end(); ++count) {
                        // Counts go through wire::integer rather than the loose reader that ranks
                        // and streaks use.
                        emoji.insert(QString::fromStdString(count.key()),
                                     inside(count.key().c_str(), [&] { return wire::integer(count.value()); }));
                    }
                });
                result.counts.insert(userId, emoji);
            }
        });
    }
    // Read apart from the counts, with one text per key, so either member may be absent without
    // affecting the other.
    if (const Json *mine = objectMember(json, "my_reactions")) {
        inside("my_reactions", [&] {
            for (auto row = mine->begin(); row != mine->end(); ++row) {
                result.mine.insert(QString::fromStdString(row.key()),
                                   inside(row.key().c_str(), [&] { return wire::text(row.value()); }));
            }
        });
    }
    return result;
}

} // namespace tarnwick::DashboardDecode
