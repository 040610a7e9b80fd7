/*
 * Turns the events of one Codex log, taken one at a time in file order, into token and line
 * increases, and converts the state this needs to and from JSON. Session, context and usage-record
 * events only update the state. Totals and edits read it to measure and label what they append to
 * the caller's lists, so an increase or edit that comes before both session and model are known is
 * not appended. Totals also move the base for the next ones, which makes the result depend on the
 * order of calls. The JSON readers throw on a missing required member or one of the wrong kind,
 * while an empty optional is simply not written.
 */
#include "usage/CodexFileState.h"

#include <nlohmann/json.hpp>

#include <limits>
#include <stdexcept>

namespace tarnwick {

namespace {

using Json = nlohmann::json;

// A component of an increase: the rise from `stored` to `now`, 0 when it did not rise. Saturates rather
// than wrap when the difference leaves the 64-bit range.
std::int64_t rise(std::int64_t now, std::int64_t stored) {
    // For example, 1500 now against 1000 stored gives 500, and 300 now against 1000 stored gives
    // 0.
    std::int64_t difference = 0;
    // The subtraction can only overflow when the two values have opposite signs, so comparing them
    // still tells a huge rise from a huge fall.
    if (__builtin_sub_overflow(now, stored, &difference))
        return now > stored ? std::numeric_limits<std::int64_t>::max() : 0;
    return difference > 0 ? difference : 0;
}

const Json &required(const Json &json, const char *key) {
    // The reference returned below points into `json`, so it must not outlive it.
    if (!json.is_object())
        throw std::invalid_argument("not an object");
    const auto found = json.find(key);
    if (found == json.end())
        throw std::invalid_argument(std::string("missing ") + key);
    return *found;
}

std::int64_t requiredInteger(const Json &json, const char *key) {
    const Json &value = required(json, key);
    if (!value.is_number_integer())
        throw std::invalid_argument(std::string("not an integer: ") + key);
    // The library counts unsigned values as integers too, and converting one above INT64_MAX to a
    // signed type would turn it into a different number, so it is refused first.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(INT64_MAX))
        throw std::invalid_argument(std::string("out of range: ") + key);
    return value.get<std::int64_t>();
}

double requiredNumber(const Json &json, const char *key) {
    const Json &value = required(json, key);
    // Whole numbers pass as well as fractions: a percentage stored as 40 reads back as 40.0.
    if (!value.is_number())
        throw std::invalid_argument(std::string("not a number: ") + key);
    return value.get<double>();
}

// An optional member: absent when missing (a null, like any other wrong kind, fails).
template <typename T> void optionalMember(const Json &json, const char *key, std::optional<T> &out) {
    const auto found = json.find(key);
    if (found == json.end()) {
        // Clears whatever the target held, so reading into a state already in use leaves no old
        // value behind.
        out.reset();
        return;
    }
    // Only strings are checked here; the other types used go through their own from_json below,
    // which throws on a wrong kind.
    if constexpr (std::is_same_v<T, std::string>) {
        if (!found->is_string())
            throw std::invalid_argument(std::string("not a string: ") + key);
    }
    out = found->template get<T>();
}

template <typename T> void putOptional(Json &json, const char *key, const std::optional<T> &value) {
    // Leaving the key out, rather than writing null, is what lets optionalMember read the value
    // back as absent.
    if (value)
        json[key] = *value;
}

} // namespace

void CodexFileState::apply(const CodexJSONLEvent &event, std::vector<TokenEvent> &tokenEvents,
                           std::vector<LineEvent> &lineEvents) {
    const auto noteLimits = [this](const std::string &timestamp, const CodexRateLimits &limits) {
        // Timestamps are compared as text, which follows time only while they share one
        // fixed-width format. An older or equally timed reading does not replace the one held.
        if (!lastRateLimitsTimestamp || timestamp > *lastRateLimitsTimestamp) {
            lastRateLimits = limits;
            lastRateLimitsTimestamp = timestamp;
        }
    };
    // In a forked session's log, what happened before the fork is the parent's, counted in the parent's log.
    const auto parents = [this](const std::string &timestamp) { return forkedAt && timestamp < *forkedAt; };
    if (const auto *meta = std::get_if<CodexJSONLEvent::SessionMeta>(&event.value)) {
        // For a fork B of A, B's own meta line sets forkedFromId to A, and a later meta line with
        // id A stops here. Without this, sessionId would become A and later increases would be
        // booked to the parent.
        if (forkedFromId && meta->sessionId == *forkedFromId)
            return; // the parent's, copied into its fork's log: the log stays the fork's
        sessionId = meta->sessionId;
        historyMode = meta->historyMode;
        originator = meta->originator;
        // A later meta line without a parent leaves the known fork point in place, unlike the
        // three fields above, which are overwritten even with nothing.
        if (meta->forkedFromId) {
            forkedFromId = meta->forkedFromId;
            forkedAt = meta->forkedAt;
        }
    } else if (const auto *context = std::get_if<CodexJSONLEvent::TurnContext>(&event.value)) {
        lastModel = context->model;
    } else if (const auto *record = std::get_if<CodexJSONLEvent::UsageRecord>(&event.value)) {
        usageThread = record->threadId;
    } else if (const auto *count = std::get_if<CodexJSONLEvent::TokenCount>(&event.value)) {
        // A copy of the parent's call keeps the parent's thread, also when it carries the fork's time.
        const bool parentsThread = forkedFromId && usageThread && *usageThread == *forkedFromId;
        // A usage record speaks for the next totals only, so the thread is cleared once it has
        // been compared; otherwise one parent record would also swallow the fork's own later
        // totals.
        usageThread.reset();
        if (parents(count->timestamp) || parentsThread) {
            // The parent's totals become the base without an event. Rate limits carried on the
            // same line are passed over too.
            lastTotals = count->totals;
            return;
        }
        // Applies only when no copied totals have set a base. With first totals of 1000 input and
        // a last call of 200, the base becomes 800 and the increase below 200 instead of 1000.
        if (!lastTotals && forkedFromId && count->last) {
            // The fork's first totals include its parent's: what they held before this model call was the parent's.
            lastTotals = TokenTotals{rise(count->totals.input, count->last->input),
                                     rise(count->totals.cached, count->last->cached),
                                     rise(count->totals.output, count->last->output)};
        }
        // Without a base, the whole total counts as the increase.
        TokenTotals delta = count->totals;
        if (lastTotals) {
            delta = TokenTotals{rise(count->totals.input, lastTotals->input),
                                rise(count->totals.cached, lastTotals->cached),
                                rise(count->totals.output, lastTotals->output)};
        }
        // The base moves even when nothing is appended. If input falls from 1000 to 300, the
        // increase is 0 and 300 is the new base, so a following 450 counts 150.
        lastTotals = count->totals;
        const bool any = delta.input != 0 || delta.cached != 0 || delta.output != 0;
        if (any && lastModel && sessionId)
            tokenEvents.push_back(TokenEvent{count->timestamp, *lastModel, *sessionId, delta, originator});
        // Limits are noted whether or not the totals rose.
        if (count->rateLimits)
            noteLimits(count->timestamp, *count->rateLimits);
    } else if (const auto *limits = std::get_if<CodexJSONLEvent::RateLimits>(&event.value)) {
        noteLimits(limits->timestamp, limits->limits);
    } else if (const auto *patch = std::get_if<CodexJSONLEvent::PatchApplied>(&event.value)) {
        // An unset historyMode also differs from "paginated", so such sessions count their patches
        // here. This test and the one in the next branch exclude each other, which keeps an edit
        // logged in both forms from counting twice.
        if (historyMode != "paginated" && lastModel && sessionId && !parents(patch->timestamp))
            lineEvents.push_back(
                LineEvent{patch->timestamp, *lastModel, *sessionId, patch->added, patch->removed, originator});
    } else if (const auto *change = std::get_if<CodexJSONLEvent::FileChangeApplied>(&event.value)) {
        if (historyMode == "paginated" && lastModel && sessionId && !parents(change->timestamp))
            lineEvents.push_back(
                LineEvent{change->timestamp, *lastModel, *sessionId, change->added, change->removed, originator});
    }
}

void to_json(Json &json, const TokenTotals &totals) {
    json = Json{{"input", totals.input}, {"cached", totals.cached}, {"output", totals.output}};
}

void from_json(const Json &json, TokenTotals &totals) {
    // Members are assigned one by one, so a throw part way leaves the target partly filled.
    totals.input = requiredInteger(json, "input");
    totals.cached = requiredInteger(json, "cached");
    totals.output = requiredInteger(json, "output");
}

void to_json(Json &json, const CodexRateWindow &window) {
    json = Json{
        {"usedPercent", window.usedPercent}, {"windowMinutes", window.windowMinutes}, {"resetsAt", window.resetsAt}};
}

void from_json(const Json &json, CodexRateWindow &window) {
    window.usedPercent = requiredNumber(json, "usedPercent");
    window.windowMinutes = requiredInteger(json, "windowMinutes");
    window.resetsAt = requiredInteger(json, "resetsAt");
}

void to_json(Json &json, const CodexRateLimits &limits) {
    // Starts as an empty object because all three members may be absent; a null value would be
    // refused by the reader below.
    json = Json::object();
    putOptional(json, "primary", limits.primary);
    putOptional(json, "secondary", limits.secondary);
    putOptional(json, "planType", limits.planType);
}

void from_json(const Json &json, CodexRateLimits &limits) {
    // With only optional members to read, nothing else here would reject a value that is not an
    // object.
    if (!json.is_object())
        throw std::invalid_argument("rate limits: not an object");
    optionalMember(json, "primary", limits.primary);
    optionalMember(json, "secondary", limits.secondary);
    optionalMember(json, "planType", limits.planType);
}

void to_json(Json &json, const CodexFileState &state) {
    // These three are written unconditionally because the reader requires them; the rest appear
    // only when set.
    json = Json{{"mtimeUnixMs", state.mtimeUnixMs}, {"size", state.size}, {"parsedBytes", state.parsedBytes}};
    putOptional(json, "sessionId", state.sessionId);
    putOptional(json, "lastModel", state.lastModel);
    putOptional(json, "lastTotals", state.lastTotals);
    putOptional(json, "lastRateLimits", state.lastRateLimits);
    putOptional(json, "lastRateLimitsTimestamp", state.lastRateLimitsTimestamp);
    putOptional(json, "historyMode", state.historyMode);
    putOptional(json, "originator", state.originator);
    putOptional(json, "forkedFromId", state.forkedFromId);
    putOptional(json, "forkedAt", state.forkedAt);
}

void from_json(const Json &json, CodexFileState &state) {
    // The required members come first, and they also reject anything that is not an object before
    // the optional ones are looked up.
    state.mtimeUnixMs = requiredInteger(json, "mtimeUnixMs");
    state.size = requiredInteger(json, "size");
    state.parsedBytes = requiredInteger(json, "parsedBytes");
    optionalMember(json, "sessionId", state.sessionId);
    optionalMember(json, "lastModel", state.lastModel);
    optionalMember(json, "lastTotals", state.lastTotals);
    optionalMember(json, "lastRateLimits", state.lastRateLimits);
    optionalMember(json, "lastRateLimitsTimestamp", state.lastRateLimitsTimestamp);
    optionalMember(json, "historyMode", state.historyMode);
    optionalMember(json, "originator", state.originator);
    optionalMember(json, "forkedFromId", state.forkedFromId);
    optionalMember(json, "forkedAt", state.forkedAt);
}

} // namespace tarnwick
