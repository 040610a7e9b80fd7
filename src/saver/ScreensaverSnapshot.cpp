/*
 * Turns a snapshot into JSON and back, and finds the file's path. On writing, encoded() throws
 * EncodingError for a number or date it cannot write. Reading is all or nothing: the helpers throw
 * Rejected at the first fault and decode() turns that into no snapshot. Keys are written with
 * underscores, but Fields renames them on reading, so the readers ask for "percentUsed" where the
 * writer says "percent_used"; a new field needs both spellings. Fields points into the parsed
 * document, which has to stay alive while it is read.
 */
#include "saver/ScreensaverSnapshot.h"

#include "saver/InternetDateTime.h"

#include <QDir>
#include <QTimeZone>
#include <QtGlobal>

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <type_traits>

#include <pwd.h>
#include <unistd.h>

namespace tarnwick {

namespace {

using Json = nlohmann::json;

// ---- Writing ----

double finite(double value, const char *key) {
    // nlohmann writes NaN and infinity as null, which decode() would refuse in a required field,
    // so the fault is raised here instead.
    if (!std::isfinite(value)) {
        throw ScreensaverSnapshot::EncodingError(std::string(key) + " is not a finite number");
    }
    return value;
}

std::string text(const QString &value) {
    return value.toStdString();
}

// RFC 3339 in UTC, whole seconds, "Z": "2024-05-01T09:30:00Z".
std::string date(const QDateTime &value, const char *key) {
    if (!value.isValid()) {
        throw ScreensaverSnapshot::EncodingError(std::string(key) + " is not a valid date");
    }
    const QDateTime utc = value.toUTC();
    const QDate day = utc.date();
    // Checked after the change to UTC, which can cross a year: 23:30 on 31 December 9999 at UTC-1
    // falls in the year 10000.
    if (day.year() < 0 || day.year() > 9999) {
        throw ScreensaverSnapshot::EncodingError(std::string(key) + " is outside the years RFC 3339 can write");
    }
    const QTime time = utc.time();
    // Milliseconds are cut, not rounded: 09:30:00.900 is written as 09:30:00Z, so a round trip can
    // lose just under a second.
    return QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02dZ", day.year(), day.month(), day.day(), time.hour(),
                             time.minute(), time.second())
        .toStdString();
}

Json encode(const ScreensaverSnapshot::Leaderboard &board) {
    // Starts as an array because a default Json is null: an empty board would otherwise write
    // null, which reading rejects.
    Json entries = Json::array();
    for (const auto &entry : board.entries) {
        entries.push_back(Json{{"rank", entry.rank},
                               {"name", text(entry.name)},
                               {"value", finite(entry.value, "value")},
                               {"is_you", entry.isYou}});
    }
    Json object{{"metric", text(board.metric)},
                {"fetched_at", date(board.fetchedAt, "fetched_at")},
                {"total_users", board.totalUsers},
                {"entries", std::move(entries)}};
    // Absent values leave their key out; on reading, a missing key and a null one mean the same.
    if (board.yourRank) {
        object["your_rank"] = *board.yourRank;
    }
    if (board.yourValue) {
        object["your_value"] = finite(*board.yourValue, "your_value");
    }
    return object;
}

// ---- Reading ----

// Any fault of the file; caught once at the top and folded into "no snapshot".
struct Rejected {};

// A key's field-name form: the words between underscores joined, the first lower case, each later one with a
// capital first letter and the rest lower case. Leading and trailing underscores stay; a key without an
// underscore between words ("percentUsed", "_x_") is taken as it is.
std::string fieldName(const std::string &key) {
    // "percent_used" becomes "percentUsed", "is_YOU" becomes "isYou" and "_a_b_" becomes "_aB_". A
    // key of underscores alone, or an empty one, comes back unchanged.
    const std::size_t first = key.find_first_not_of('_');
    if (first == std::string::npos) {
        return key;
    }
    const std::size_t last = key.find_last_not_of('_');
    const std::string inner = key.substr(first, last - first + 1);
    if (inner.find('_') == std::string::npos) {
        return key;
    }
    // ASCII only and free of the locale; the bytes of other UTF-8 characters pass through
    // unchanged.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
    std::string joined;
    bool firstWord = true;
    std::size_t start = 0;
    while (start <= inner.size()) {
        std::size_t end = inner.find('_', start);
        if (end == std::string::npos) {
            end = inner.size();
        }
        // Two underscores in a row leave an empty word, which is skipped: "a__b" gives "aB".
        if (end > start) {
            for (std::size_t i = start; i < end; ++i) {
                joined += (i == start && !firstWord) ? upper(inner[i]) : lower(inner[i]);
            }
            firstWord = false;
        }
        start = end + 1;
    }
    return key.substr(0, first) + joined + key.substr(last + 1);
}

// One JSON object with its keys in field-name form.
class Fields {
public:
    explicit Fields(const Json &value) {
        if (!value.is_object()) {
            throw Rejected{};
        }
        for (const auto &[key, member] : value.items()) {
            // Two keys can fold into one name, and the one visited later wins. nlohmann visits
            // them in sorted order, where "percentUsed" comes before "percent_used" ('U' sorts
            // before '_'), so the underscored key is kept.
            members_[fieldName(key)] = &member;
        }
    }

    // A member that must be there and not null.
    const Json &required(const char *name) const {
        const Json *found = optional(name);
        if (found == nullptr) {
            throw Rejected{};
        }
        return *found;
    }
    // None when missing or null.
    const Json *optional(const char *name) const {
        const auto found = members_.find(name);
        return found == members_.end() || found->second->is_null() ? nullptr : found->second;
    }

private:
    // Borrowed pointers into the Json given to the constructor, valid only while it lives and is
    // not changed.
    std::map<std::string, const Json *> members_;
};

qint64 integer(const Json &value) {
    // nlohmann parses a number without a minus sign as unsigned, so both kinds are handled.
    // 9223372036854775807 is the largest accepted; one more is rejected, and so is 5.0, which is a
    // floating-point number.
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        return value.get<qint64>();
    }
    if (value.is_number_unsigned() && value.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<qint64>::max())) {
        return qint64(value.get<std::uint64_t>());
    }
    throw Rejected{};
}

double number(const Json &value) {
    // Takes whole numbers too, so a percentage written as 41 reads as 41.0.
    if (!value.is_number()) {
        throw Rejected{};
    }
    return value.get<double>();
}

bool boolean(const Json &value) {
    if (!value.is_boolean()) {
        throw Rejected{};
    }
    return value.get<bool>();
}

QString string(const Json &value) {
    if (!value.is_string()) {
        throw Rejected{};
    }
    return QString::fromStdString(value.get_ref<const std::string &>());
}

// An internet date-time with a zone, with or without a fraction.
QDateTime instant(const Json &value) {
    const auto parsed = InternetDateTime::parse(string(value), InternetDateTime::Fraction::optional);
    if (!parsed) {
        throw Rejected{};
    }
    return *parsed;
}

template <typename Read> auto listOf(const Json &value, Read read) {
    if (!value.is_array()) {
        throw Rejected{};
    }
    std::vector<std::invoke_result_t<Read, const Fields &>> elements;
    elements.reserve(value.size());
    for (const Json &element : value) {
        // The temporary Fields lives until `read` returns, and `read` hands back a value of its
        // own. One bad element throws and so rejects the whole file, not just that entry.
        elements.push_back(read(Fields(element)));
    }
    return elements;
}

ScreensaverSnapshot::Day day(const Fields &fields) {
    return {string(fields.required("date")), integer(fields.required("tokens"))};
}

ScreensaverSnapshot::Source source(const Fields &fields) {
    return {string(fields.required("name")), integer(fields.required("tokens"))};
}

ScreensaverSnapshot::Leaderboard::Entry entry(const Fields &fields) {
    return {integer(fields.required("rank")), string(fields.required("name")), number(fields.required("value")),
            boolean(fields.required("isYou"))};
}

ScreensaverSnapshot::Leaderboard board(const Fields &fields) {
    ScreensaverSnapshot::Leaderboard result;
    result.metric = string(fields.required("metric"));
    result.fetchedAt = instant(fields.required("fetchedAt"));
    // Optional means that it may be missing, not malformed: a rank given as the string "3" still
    // rejects the file.
    if (const Json *rank = fields.optional("yourRank")) {
        result.yourRank = integer(*rank);
    }
    if (const Json *value = fields.optional("yourValue")) {
        result.yourValue = number(*value);
    }
    result.totalUsers = integer(fields.required("totalUsers"));
    result.entries = listOf(fields.required("entries"), entry);
    return result;
}

// The password database's home of the real user, else the process's own home folder.
QString passwordDatabaseHome() {
    // getpwuid() returns storage that a later call may overwrite, so the path is copied at once.
    // HOME is not consulted unless the entry is missing or names no folder.
    if (const passwd *entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr && *entry->pw_dir) {
        return QString::fromLocal8Bit(entry->pw_dir);
    }
    return QDir::homePath();
}

} // namespace

QByteArray ScreensaverSnapshot::encoded() const {
    Json sevenDayJson = Json::array();
    for (const Day &bar : sevenDay) {
        sevenDayJson.push_back(Json{{"date", text(bar.date)}, {"tokens", bar.tokens}});
    }
    Json object{{"version", version},
                {"updated_at", date(updatedAt, "updated_at")},
                {"tokens", tokens},
                {"percent_used", finite(percentUsed, "percent_used")},
                {"is_real_quota", isRealQuota},
                {"plan", text(plan)},
                {"is_offline", isOffline},
                {"tokens_per_minute", finite(tokensPerMinute, "tokens_per_minute")},
                {"seven_day", std::move(sevenDayJson)}};
    if (resetsAt) {
        object["resets_at"] = date(*resetsAt, "resets_at");
    }
    if (style) {
        object["style"] = text(style->rawValue());
    }
    // A present but empty list is written as [] and reads back as present, distinct from no list
    // at all.
    if (sources) {
        Json list = Json::array();
        for (const Source &each : *sources) {
            list.push_back(Json{{"name", text(each.name)}, {"tokens", each.tokens}});
        }
        object["sources"] = std::move(list);
    }
    if (leaderboard) {
        object["leaderboard"] = encode(*leaderboard);
    }
    // nlohmann's object keeps its keys sorted; QString's UTF-8 is always valid, so the strict handler never throws.
    return QByteArray::fromStdString(object.dump(2, ' ', false, Json::error_handler_t::strict));
}

std::optional<ScreensaverSnapshot> ScreensaverSnapshot::decode(const QByteArray &bytes) {
    // With exceptions off, malformed text yields a discarded value instead of a throw.
    const Json root = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (root.is_discarded()) {
        return std::nullopt;
    }
    try {
        // Inside the try because a root that is valid JSON but not an object, such as [], throws
        // here.
        const Fields fields(root);
        ScreensaverSnapshot snapshot;
        snapshot.version = integer(fields.required("version"));
        snapshot.updatedAt = instant(fields.required("updatedAt"));
        snapshot.tokens = integer(fields.required("tokens"));
        snapshot.percentUsed = number(fields.required("percentUsed"));
        snapshot.isRealQuota = boolean(fields.required("isRealQuota"));
        snapshot.plan = string(fields.required("plan"));
        snapshot.isOffline = boolean(fields.required("isOffline"));
        snapshot.tokensPerMinute = number(fields.required("tokensPerMinute"));
        if (const Json *resets = fields.optional("resetsAt")) {
            snapshot.resetsAt = instant(*resets);
        }
        snapshot.sevenDay = listOf(fields.required("sevenDay"), day);
        if (const Json *style = fields.optional("style")) {
            snapshot.style = ScreensaverStyle::fromRawValue(string(*style));
            // An unknown style rejects the whole snapshot, whereas a missing one stays unset and
            // the stage picks the standard design.
            if (!snapshot.style) {
                throw Rejected{};
            }
        }
        if (const Json *list = fields.optional("sources")) {
            snapshot.sources = listOf(*list, source);
        }
        if (const Json *boardJson = fields.optional("leaderboard")) {
            snapshot.leaderboard = board(Fields(*boardJson));
        }
        // A file of another version gives the same empty result whether it fails here or earlier,
        // on a field it lacks.
        if (snapshot.version != currentVersion) {
            return std::nullopt;
        }
        return snapshot;
    } catch (const Rejected &) {
        return std::nullopt;
    }
}

QString ScreensaverSnapshot::realHome() {
    // An empty TARNWICK_HOME counts as unset, here and in filePath().
    if (!qEnvironmentVariableIsEmpty("TARNWICK_HOME")) {
        return QDir::cleanPath(qEnvironmentVariable("TARNWICK_HOME"));
    }
    return QDir::cleanPath(passwordDatabaseHome());
}

QString ScreensaverSnapshot::filePath(const QString &home) {
    // With /home/u and no XDG_DATA_HOME the result is
    // /home/u/.local/share/Tarnwick/screensaver.json. An XDG_DATA_HOME of /data gives
    // /data/Tarnwick/screensaver.json, and `home` no longer matters; a relative one is ignored.
    QString dataHome = QDir::cleanPath(home + QStringLiteral("/.local/share"));
    // The session's XDG_DATA_HOME counts, as for the app's own folders, only when it is absolute and the home
    // is not overridden.
    if (qEnvironmentVariableIsEmpty("TARNWICK_HOME")) {
        const QString value = qEnvironmentVariable("XDG_DATA_HOME");
        if (!value.isEmpty() && QDir::isAbsolutePath(value)) {
            dataHome = QDir::cleanPath(value);
        }
    }
    return dataHome + QStringLiteral("/Tarnwick/screensaver.json");
}

} // namespace tarnwick
