/*
 * Checks the JSON body built from a list of deltas: one resource for each delta with something in
 * it, holding a sum metric for each kind of value that is not zero. The helpers build the expected
 * JSON by hand, nested from attribute to point, metric and resource. Comparing whole trees this
 * way also catches keys that are missing or too many.
 */
#include "usage/VibeMetricsBody.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using nlohmann::json;
using tarnwick::makeVibeOTLPPayload;
using tarnwick::makeVibeSumMetric;
using tarnwick::VibeMetricDelta;

namespace {

// Nanoseconds since the Unix epoch, so the 1735787045 seconds are followed by nine zeros. It is
// text because the body carries timeUnixNano as a string.
const std::string second = "1735787045000000000"; // 2025-01-02T03:04:05Z

json attribute(const std::string &key, const std::string &value) {
    return {{"key", key}, {"value", {{"stringValue", value}}}};
}

json point(const std::string &type, const json &value) {
    // The model is fixed to the one delta() uses. JSON arrays compare in order, so type before
    // model is part of what is checked.
    json p = {{"attributes", json::array({attribute("type", type), attribute("model", "devstral")})},
              {"timeUnixNano", second}};
    // The JSON type of the value picks the key: the string "1000" goes under asInt, the number
    // 0.05 under asDouble.
    if (value.is_string()) {
        p["asInt"] = value;
    } else {
        p["asDouble"] = value;
    }
    return p;
}

json metric(const std::string &name, const json &points) {
    // In OTLP an aggregationTemporality of 1 means delta: each point holds the change since the
    // last report, not a running total.
    return {{"name", name}, {"sum", {{"aggregationTemporality", 1}, {"isMonotonic", true}, {"dataPoints", points}}}};
}

json resource(const std::string &sessionId, const json &metrics) {
    // The session id sits on the resource and not on the points, so deltas of different sessions
    // cannot share a resource.
    return {{"resource",
             {{"attributes",
               json::array({attribute("service.name", "mistral-vibe"), attribute("session.id", sessionId)})}}},
            {"scopeMetrics", json::array({{{"scope", {{"name", "tarnwick.mac"}}}, {"metrics", metrics}}})}};
}

VibeMetricDelta delta(std::int64_t input, std::int64_t output, double cost, std::int64_t added, std::int64_t removed,
                      bool isNew, const std::string &sessionId = "s-1") {
    // The timestamp must stay the same instant as `second`, and the model the same as in point(),
    // or the tree comparisons fail.
    return VibeMetricDelta{sessionId, "devstral", "2025-01-02T03:04:05Z", input, output, cost, added, removed, isNew};
}

} // namespace

TEST(VibeMetricsBodyTest, NoDeltasGiveAnEmptyBody) {
    // The key stays, with an empty array, when there is nothing to send.
    EXPECT_EQ(makeVibeOTLPPayload({}).dump(), R"({"resourceMetrics":[]})");
}

TEST(VibeMetricsBodyTest, AFullDeltaHoldsEveryMetricInOrder) {
    // The last argument, true, is what gives the session.count metric its single point of "1".
    const json body = makeVibeOTLPPayload({delta(1000, 200, 0.05, 2, 1, true)});
    const json expected = {
        {"resourceMetrics",
         json::array({resource(
             "s-1",
             json::array({
                 metric("mistral_vibe.token.usage", json::array({point("input", "1000"), point("output", "200")})),
                 metric("mistral_vibe.cost.usage", json::array({point("usd", 0.05)})),
                 metric("mistral_vibe.lines_of_code.count", json::array({point("added", "2"), point("removed", "1")})),
                 metric("mistral_vibe.session.count", json::array({point("count", "1")})),
             }))})},
    };
    // nlohmann's default objects keep their keys sorted, so the key order written above does not
    // matter. The order of metrics and points does, because those are arrays.
    EXPECT_EQ(body, expected);
    // Integers travel as decimal strings, the cost as a number.
    const std::string text = body.dump();
    EXPECT_NE(text.find(R"("asInt":"1000")"), std::string::npos);
    EXPECT_NE(text.find(R"("asDouble":0.05)"), std::string::npos);
}

TEST(VibeMetricsBodyTest, ZeroValuesAreLeftOut) {
    struct Case {
        VibeMetricDelta delta;
        json metrics;
    };
    // Zeros vanish at both levels: in the third case the token metric keeps only its output point
    // of 9 and the line metric only its removed point of 4, while cost and session count are
    // missing altogether.
    const Case cases[] = {
        {delta(0, 0, 0, 0, 0, true),
         json::array({metric("mistral_vibe.session.count", json::array({point("count", "1")}))})},
        {delta(7, 0, 0, 0, 0, false),
         json::array({metric("mistral_vibe.token.usage", json::array({point("input", "7")}))})},
        {delta(0, 9, 0, 0, 4, false),
         json::array({metric("mistral_vibe.token.usage", json::array({point("output", "9")})),
                      metric("mistral_vibe.lines_of_code.count", json::array({point("removed", "4")}))})},
        {delta(0, 0, 1.5, 0, 0, false),
         json::array({metric("mistral_vibe.cost.usage", json::array({point("usd", 1.5)}))})},
    };
    for (const Case &c : cases) {
        const json body = makeVibeOTLPPayload({c.delta});
        // Stops here on a wrong count, so that the next line does not index into an empty array.
        ASSERT_EQ(body.at("resourceMetrics").size(), 1u) << body.dump();
        EXPECT_EQ(body.at("resourceMetrics")[0], resource("s-1", c.metrics));
    }
}

TEST(VibeMetricsBodyTest, DeltasStayApartAndEmptyOnesAddNothing) {
    // The middle delta is all zeros and no new session, so three deltas give two resources and "b"
    // does not appear.
    const json body = makeVibeOTLPPayload(
        {delta(1, 0, 0, 0, 0, false, "a"), delta(0, 0, 0, 0, 0, false, "b"), delta(2, 0, 0, 0, 0, false, "a")});
    const json &resources = body.at("resourceMetrics");
    ASSERT_EQ(resources.size(), 2u);
    EXPECT_EQ(resources[0],
              resource("a", json::array({metric("mistral_vibe.token.usage", json::array({point("input", "1")}))})));
    // Both remaining deltas belong to session "a" and still are not merged: 1 and 2 stay separate
    // points instead of becoming 3.
    EXPECT_EQ(resources[1],
              resource("a", json::array({metric("mistral_vibe.token.usage", json::array({point("input", "2")}))})));
}

TEST(VibeMetricsBodyTest, AnUnreadableTimestampGivesTimeZero) {
    VibeMetricDelta d = delta(5, 0, 0, 0, 0, false);
    d.timestamp = "yesterday";
    // The delta is kept despite its bad timestamp: its 5 input tokens still give a point, and only
    // the time falls back to "0".
    const json body = makeVibeOTLPPayload({d});
    EXPECT_EQ(body.at("resourceMetrics")[0].at("scopeMetrics")[0].at("metrics")[0].at("sum").at("dataPoints")[0].at(
                  "timeUnixNano"),
              "0");
}

TEST(VibeMetricsBodyTest, SumMetricsAreDeltaAndMonotonic) {
    // Name and points pass through as given, and an empty list of points is accepted.
    EXPECT_EQ(makeVibeSumMetric("m", json::array()), metric("m", json::array()));
}
