/*
 * Turns one pass's token and line events into a single OTLP JSON body. makeCodexOTLPPayload splits
 * each list by session, sends the token groups through makeCodexTokenResource, and builds the line
 * metric itself. Both routes use the same point helper and the same resource attributes, so a
 * session with both kinds of event gets two entries with matching service and session id. Nothing
 * is kept between calls, and the groups hold pointers into the caller's vectors.
 */
#include "usage/CodexMetrics.h"

#include "usage/OtlpMetricsBody.h"

#include <map>

namespace tarnwick {

namespace {

using Json = nlohmann::json;

Json point(const char *type, const std::string &model, const std::string &timestamp, std::int64_t value) {
    return makeOTLPIntDataPoint(Json::array({makeOTLPAttribute("type", type), makeOTLPAttribute("model", model)}),
                                otlpTimeUnixNano(timestamp), value);
}

// Groups by session id, keeping the order of the events within each group; groups in the order their
// session first appears.
template <typename Event>
std::vector<std::pair<std::string, std::vector<const Event *>>> bySession(const std::vector<Event> &events,
                                                                          bool (*keep)(const Event &)) {
    // The map finds a session's place and the vector keeps first-seen order, which the map alone
    // would lose by sorting ids. Events of sessions b, a, b give the groups b (first and third
    // event) and a (second). The pointers hold only while `events` lives and is not resized.
    std::vector<std::pair<std::string, std::vector<const Event *>>> groups;
    std::map<std::string, std::size_t> placeOf;
    for (const Event &event : events) {
        if (!keep(event))
            continue;
        // groups.size() is the index the new group is about to get; for a known id the value is
        // ignored and the stored index stays.
        const auto [place, isNew] = placeOf.try_emplace(event.sessionId, groups.size());
        if (isNew)
            groups.emplace_back(event.sessionId, std::vector<const Event *>{});
        groups[place->second].second.push_back(&event);
    }
    return groups;
}

template <typename Event> std::optional<std::string> firstOriginator(const std::vector<const Event *> &events) {
    for (const Event *event : events) {
        if (event->originator)
            return event->originator;
    }
    return std::nullopt;
}

} // namespace

Json CodexMetrics::makeCodexResourceAttributes(const std::string &sessionID,
                                               const std::optional<std::string> &originator) {
    Json attributes =
        Json::array({makeOTLPAttribute("service.name", "codex"), makeOTLPAttribute("session.id", sessionID)});
    if (originator)
        attributes.push_back(makeOTLPAttribute("originator", *originator));
    return attributes;
}

Json CodexMetrics::makeCodexTokenDataPoints(const TokenEvent &event) {
    Json points = Json::array();
    // Input includes the cached part, so reporting both unchanged would count cached tokens twice:
    // input 1000 with 800 cached gives "input" 200 and "cacheRead" 800.
    const std::int64_t uncached = event.delta.input - event.delta.cached;
    if (uncached > 0)
        points.push_back(point("input", event.model, event.timestamp, uncached));
    if (event.delta.cached > 0)
        points.push_back(point("cacheRead", event.model, event.timestamp, event.delta.cached));
    if (event.delta.output > 0)
        points.push_back(point("output", event.model, event.timestamp, event.delta.output));
    return points;
}

Json CodexMetrics::makeCodexTokenResource(const std::string &sessionID, const std::vector<TokenEvent> &events) {
    Json points = Json::array();
    std::optional<std::string> originator;
    for (const TokenEvent &event : events) {
        // The first event that names an originator decides it for the whole entry; later ones are
        // ignored.
        if (!originator)
            originator = event.originator;
        for (Json &dataPoint : makeCodexTokenDataPoints(event))
            points.push_back(std::move(dataPoint));
    }
    Json metric = makeOTLPSumMetric("codex.token.usage", OtlpTemporality::Cumulative, std::move(points));
    return makeOTLPResourceMetrics(makeCodexResourceAttributes(sessionID, originator),
                                   Json::array({std::move(metric)}));
}

Json CodexMetrics::makeCodexOTLPPayload(const std::vector<TokenEvent> &tokenEvents,
                                        const std::vector<LineEvent> &lineEvents) {
    Json resources = Json::array();

    // Events without any change are dropped before grouping, so a session that has only such
    // events gets no token entry.
    const auto tokenGroups = bySession<TokenEvent>(tokenEvents, [](const TokenEvent &event) {
        return event.delta.input != 0 || event.delta.cached != 0 || event.delta.output != 0;
    });
    for (const auto &[sessionID, events] : tokenGroups) {
        // The groups hold pointers while makeCodexTokenResource takes a vector of values, hence
        // the copy.
        std::vector<TokenEvent> group;
        group.reserve(events.size());
        for (const TokenEvent *event : events)
            group.push_back(*event);
        resources.push_back(makeCodexTokenResource(sessionID, group));
    }

    // No line event is filtered here, so even one with zero counts can supply the originator.
    // Sessions left without points are skipped below.
    const auto lineGroups = bySession<LineEvent>(lineEvents, [](const LineEvent &) { return true; });
    for (const auto &[sessionID, events] : lineGroups) {
        Json points = Json::array();
        for (const LineEvent *event : events) {
            if (event->added > 0)
                points.push_back(point("added", event->model, event->timestamp, event->added));
            if (event->removed > 0)
                points.push_back(point("removed", event->model, event->timestamp, event->removed));
        }
        if (points.empty())
            continue;
        Json metric = makeOTLPSumMetric("codex.lines_of_code.count", OtlpTemporality::Delta, std::move(points));
        resources.push_back(makeOTLPResourceMetrics(makeCodexResourceAttributes(sessionID, firstOriginator(events)),
                                                    Json::array({std::move(metric)})));
    }
    return makeOTLPBody(std::move(resources));
}

} // namespace tarnwick
