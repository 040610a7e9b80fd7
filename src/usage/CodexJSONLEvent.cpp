/*
 * Parses one line of a Codex log into at most one typed event, and counts the lines that patches
 * and file changes add and remove. parseCodexLine reads the JSON and picks a path by the line's
 * "type"; event messages and response items go on to their own parsers, which look at the
 * payload's type in turn. The small lookup helpers answer nullptr for a missing or mistyped
 * member, so unusable lines end as an empty result instead of an exception. Nothing is kept
 * between calls: relating events to one another is left to whoever applies them.
 */
#include "usage/CodexJSONLEvent.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace tarnwick {

namespace {

using Json = nlohmann::json;

// A member that is an object/string, or nullptr.
const Json *member(const Json &object, const char *key) {
    // The pointer returned points into the parsed document and is valid only as long as that
    // document lives and stays unchanged.
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

const std::string *stringMember(const Json &object, const char *key) {
    const Json *value = member(object, key);
    return value && value->is_string() ? value->get_ptr<const std::string *>() : nullptr;
}

const Json *objectMember(const Json &object, const char *key) {
    const Json *value = member(object, key);
    return value && value->is_object() ? value : nullptr;
}

std::optional<std::string> optionalString(const Json &object, const char *key) {
    const std::string *value = stringMember(object, key);
    // Copies the string, so the result may outlive the parsed line.
    return value ? std::optional<std::string>(*value) : std::nullopt;
}

// A doubles's value clamped into the 64-bit range, the fraction cut off.
std::int64_t clampedInteger(double value) {
    // NaN fails both range comparisons below and would reach the cast, whose result is then
    // undefined.
    if (std::isnan(value))
        return 0;
    // This constant rounds to 2^63 as a double, one more than the largest 64-bit integer, so the
    // comparison must include equality.
    if (value >= 9223372036854775807.0)
        return std::numeric_limits<std::int64_t>::max();
    if (value <= -9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

std::int64_t integerOf(const Json &value) {
    // `value` must be a number. The unsigned case is tested first because the library also reports
    // unsigned values as integers, and a plain conversion of one above the signed maximum would
    // not keep its value.
    if (value.is_number_unsigned()) {
        const auto unsignedValue = value.get<std::uint64_t>();
        return unsignedValue > std::uint64_t(std::numeric_limits<std::int64_t>::max())
                   ? std::numeric_limits<std::int64_t>::max()
                   : static_cast<std::int64_t>(unsignedValue);
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    return clampedInteger(value.get<double>());
}

// A token count: a JSON number with a whole value, else 0.
std::int64_t wholeCount(const Json &object, const char *key) {
    const Json *value = member(object, key);
    if (!value || !value->is_number())
        return 0;
    // 12.0 counts as 12, while 12.5 counts as 0. Infinity needs its own test because it equals its
    // own truncation.
    if (value->is_number_float()) {
        const double number = value->get<double>();
        if (!std::isfinite(number) || std::trunc(number) != number)
            return 0;
    }
    return integerOf(*value);
}

std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    // A sum overflows only when both operands have the same sign, so the sign of `b` alone tells
    // which limit was crossed.
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return sum;
}

// Lines of a file's content: 0 for the empty text, else the pieces between line feeds, a final line feed
// closing the last line rather than opening a new one.
std::int64_t lineCount(std::string_view text) {
    // Also protects back() below, which must not be called on an empty text.
    if (text.empty())
        return 0;
    // "a\nb" has two pieces and counts 2; "a\nb\n" has three, the last one empty, and also counts
    // 2. A lone line feed counts 1.
    std::int64_t pieces = 1;
    for (const char c : text)
        pieces += c == '\n' ? 1 : 0;
    return text.back() == '\n' ? pieces - 1 : pieces;
}

std::optional<CodexJSONLEvent> parseEventMessage(const Json &line) {
    const std::string *timestamp = stringMember(line, "timestamp");
    const Json *payload = objectMember(line, "payload");
    // Every event made here carries the line's timestamp, so a line without one yields nothing,
    // whatever its payload holds.
    if (!timestamp || !payload)
        return std::nullopt;
    const std::string *type = stringMember(*payload, "type");
    if (!type)
        return std::nullopt;
    if (*type == "item_completed")
        return countFileChangeLines(*payload, *timestamp);
    if (*type != "token_count")
        return std::nullopt;

    // One line can carry both: the totals of a turn and the rate limits as they stood after it.
    const Json *rateLimits = objectMember(*payload, "rate_limits");
    // Stays empty when the member is missing or holds no complete window; that does not stop the
    // totals from being reported.
    std::optional<CodexRateLimits> limits = rateLimits ? parseCodexRateLimits(*rateLimits) : std::nullopt;
    if (const Json *info = objectMember(*payload, "info")) {
        if (const Json *usage = objectMember(*info, "total_token_usage")) {
            const auto totalsOf = [](const Json &figures) {
                return TokenTotals{wholeCount(figures, "input_tokens"), wholeCount(figures, "cached_input_tokens"),
                                   wholeCount(figures, "output_tokens")};
            };
            // Stays empty when the line has no figures for the last call, which is different from
            // a last call of zero tokens.
            std::optional<TokenTotals> last;
            if (const Json *lastUsage = objectMember(*info, "last_token_usage"))
                last = totalsOf(*lastUsage);
            return CodexJSONLEvent{CodexJSONLEvent::TokenCount{*timestamp, totalsOf(*usage), last, std::move(limits)}};
        }
    }
    // Reached when the line has no total usage; the limits then go out as an event of their own,
    // or the line yields nothing.
    if (!limits)
        return std::nullopt;
    return CodexJSONLEvent{CodexJSONLEvent::RateLimits{*timestamp, std::move(*limits)}};
}

std::optional<CodexJSONLEvent> parseResponseItem(const Json &line) {
    const std::string *timestamp = stringMember(line, "timestamp");
    const Json *payload = objectMember(line, "payload");
    if (!timestamp || !payload)
        return std::nullopt;
    const std::string *type = stringMember(*payload, "type");
    const std::string *name = stringMember(*payload, "name");
    const std::string *status = stringMember(*payload, "status");
    const std::string *input = stringMember(*payload, "input");
    // Only a completed "apply_patch" call counts, so one that is logged with another status, or
    // with none, adds no lines.
    if (!type || *type != "custom_tool_call" || !name || *name != "apply_patch" || !status || *status != "completed" ||
        !input)
        return std::nullopt;
    const auto [added, removed] = countPatchLines(*input);
    // A patch without added or removed lines, for example one holding only headers and context,
    // makes no event.
    if (added <= 0 && removed <= 0)
        return std::nullopt;
    return CodexJSONLEvent{CodexJSONLEvent::PatchApplied{*timestamp, added, removed}};
}

} // namespace

std::optional<CodexJSONLEvent> parseCodexLine(std::string_view text) {
    // The last argument turns exceptions off: broken JSON, such as a half-written line, comes back
    // as a discarded value and is dropped by the next test.
    const Json line = Json::parse(text.begin(), text.end(), nullptr, false);
    if (line.is_discarded() || !line.is_object())
        return std::nullopt;
    const std::string *type = stringMember(line, "type");
    if (!type)
        return std::nullopt;
    if (*type == "session_meta") {
        const Json *payload = objectMember(line, "payload");
        const std::string *id = payload ? stringMember(*payload, "id") : nullptr;
        // The id is the one member a session line cannot do without; the others may be absent.
        if (!id)
            return std::nullopt;
        CodexJSONLEvent::SessionMeta meta{*id, optionalString(*payload, "history_mode"),
                                          optionalString(*payload, "originator"), std::nullopt, std::nullopt};
        // Assigns and tests in one step, so the fork time is looked up only for a session that
        // names a parent.
        if ((meta.forkedFromId = optionalString(*payload, "forked_from_id"))) {
            meta.forkedAt = optionalString(line, "timestamp");
            // The line's own timestamp is preferred and the payload's is the fallback. If both are
            // missing, forkedAt stays empty and no later line can be told as the parent's by its
            // time.
            if (!meta.forkedAt)
                meta.forkedAt = optionalString(*payload, "timestamp");
        }
        return CodexJSONLEvent{std::move(meta)};
    }
    if (*type == "turn_context") {
        const Json *payload = objectMember(line, "payload");
        const std::string *model = payload ? stringMember(*payload, "model") : nullptr;
        if (!model)
            return std::nullopt;
        return CodexJSONLEvent{CodexJSONLEvent::TurnContext{*model}};
    }
    if (*type == "token_usage_record") {
        const Json *payload = objectMember(line, "payload");
        const std::string *thread = payload ? stringMember(*payload, "thread_id") : nullptr;
        // A record that names no thread is dropped, since the thread is what ties the totals after
        // it to a session; the response id may be absent.
        if (!thread)
            return std::nullopt;
        return CodexJSONLEvent{CodexJSONLEvent::UsageRecord{*thread, optionalString(*payload, "response_id")}};
    }
    if (*type == "event_msg")
        return parseEventMessage(line);
    if (*type == "response_item")
        return parseResponseItem(line);
    // Other line types are passed over without an error.
    return std::nullopt;
}

std::pair<std::int64_t, std::int64_t> countPatchLines(std::string_view patch) {
    // Split at every line feed byte; a carriage return stays part of its line (it never starts one).
    std::int64_t added = 0;
    // For example, the lines "--- a/x", "+++ b/x", "-old", "+new" and "+more" give two added and
    // one removed.
    std::int64_t removed = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = patch.find('\n', start);
        // After a final line feed, `start` equals the length of the text; the piece is then empty,
        // matches no prefix and ends the loop.
        const std::string_view piece = patch.substr(start, end == std::string_view::npos ? patch.npos : end - start);
        // Must come before the single-character tests, which would otherwise count each file
        // header as an added or removed line.
        if (piece.starts_with("+++") || piece.starts_with("---")) {
            // a file header
        } else if (piece.starts_with('+')) {
            ++added;
        } else if (piece.starts_with('-')) {
            ++removed;
        }
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return {added, removed};
}

std::optional<CodexJSONLEvent> countFileChangeLines(const nlohmann::json &payload, const std::string &timestamp) {
    const Json *item = objectMember(payload, "item");
    if (!item)
        return std::nullopt;
    const std::string *type = stringMember(*item, "type");
    const std::string *status = stringMember(*item, "status");
    const Json *changes = objectMember(*item, "changes");
    // An item that is not a completed file change makes no event, in the same way as an unfinished
    // patch call.
    if (!type || *type != "FileChange" || !status || *status != "completed" || !changes)
        return std::nullopt;

    std::int64_t added = 0;
    std::int64_t removed = 0;
    // `changes` is an object, so the loop visits its member values and the keys are not looked at.
    // One item can hold several changes, and their counts are summed.
    for (const Json &change : *changes) {
        const std::string *kind = stringMember(change, "type");
        // An entry without a type is skipped, and the others still count.
        if (!kind)
            continue;
        const std::string *content = stringMember(change, "content");
        // Missing content is taken as empty text and counts 0 lines.
        const std::string_view contentText = content ? std::string_view(*content) : std::string_view();
        if (*kind == "add") {
            added = saturatingAdd(added, lineCount(contentText));
        } else if (*kind == "delete") {
            // Deleting a file removes all of its lines, so content of "a\nb\n" counts 2 removed.
            removed = saturatingAdd(removed, lineCount(contentText));
        } else if (*kind == "update") {
            const std::string *diff = stringMember(change, "unified_diff");
            // Only an update is counted from its diff, with the same rules as a patch; a missing
            // diff gives 0 and 0.
            const auto [plus, minus] = countPatchLines(diff ? std::string_view(*diff) : std::string_view());
            added = saturatingAdd(added, plus);
            removed = saturatingAdd(removed, minus);
        }
    }
    // Empty additions and deletions, or only unknown kinds, leave both sums at 0 and make no
    // event.
    if (added <= 0 && removed <= 0)
        return std::nullopt;
    return CodexJSONLEvent{CodexJSONLEvent::FileChangeApplied{timestamp, added, removed}};
}

std::optional<CodexRateWindow> parseCodexRateWindow(std::string_view name, const nlohmann::json &rateLimits) {
    // A string_view need not end in a null character, so a temporary string supplies the C string;
    // it lives until the lookup has returned.
    const Json *window = objectMember(rateLimits, std::string(name).c_str());
    if (!window)
        return std::nullopt;
    const Json *used = member(*window, "used_percent");
    const Json *minutes = member(*window, "window_minutes");
    const Json *resets = member(*window, "resets_at");
    // A window is taken whole or not at all: one missing or non-numeric figure drops it, while
    // zero is accepted.
    if (!used || !used->is_number() || !minutes || !minutes->is_number() || !resets || !resets->is_number())
        return std::nullopt;
    // The percentage keeps its fraction, but minutes and reset time are cut to whole numbers, so
    // 300.7 minutes become 300.
    return CodexRateWindow{used->get<double>(), integerOf(*minutes), integerOf(*resets)};
}

std::optional<CodexRateLimits> parseCodexRateLimits(const nlohmann::json &rateLimits) {
    CodexRateLimits limits{parseCodexRateWindow("primary", rateLimits), parseCodexRateWindow("secondary", rateLimits),
                           optionalString(rateLimits, "plan_type")};
    // One window is enough, but a plan type alone is not.
    if (!limits.primary && !limits.secondary)
        return std::nullopt;
    return limits;
}

} // namespace tarnwick
