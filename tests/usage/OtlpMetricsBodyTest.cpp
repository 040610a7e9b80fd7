/*
 * Checks how usage metrics become an OTLP JSON request body, from time conversion through
 * attributes and data points to the complete document. A parameterized test feeds timestamps to
 * the converter and compares decimal nanosecond strings. The remaining tests build values from the
 * inside out: attributes go into points, points into sum metrics, metrics into resource entries,
 * and those into the body. The tests share no state.
 */
#include "usage/OtlpMetricsBody.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

using namespace tarnwick;
using Json = nlohmann::json;

namespace {

struct TimeCase {
    const char *input;
    const char *expected;
};

class OtlpTimeTest : public ::testing::TestWithParam<TimeCase> {};

TEST_P(OtlpTimeTest, ConvertsToDecimalNanoseconds) {
    // The input is streamed into the failure message because gtest would otherwise print the
    // parameter struct as raw bytes.
    EXPECT_EQ(otlpTimeUnixNano(GetParam().input), GetParam().expected) << GetParam().input;
}

// The offset is subtracted to reach UTC: 04:04:05+01:00 and 00:34:05-02:30 both become 03:04:05Z,
// hence the same count. A result of "0" is ambiguous, since the epoch itself and every rejected
// input give it. Signed 64-bit nanoseconds reach from about 1677 to 2262, which puts 1600 and 2300
// out of range.
INSTANTIATE_TEST_SUITE_P(
    Cases, OtlpTimeTest,
    ::testing::Values(TimeCase{"2025-01-02T03:04:05Z", "1735787045000000000"},
                      TimeCase{"2025-01-02T04:04:05+01:00", "1735787045000000000"},
                      TimeCase{"2025-01-02T00:34:05-02:30", "1735787045000000000"},
                      // Double rounding of the product: neighbouring values are 256 ns apart at this instant.
                      TimeCase{"2025-01-02T03:04:05.678Z", "1735787045677999872"},
                      TimeCase{"2025-01-02T04:04:05.678+01:00", "1735787045677999872"},
                      TimeCase{"1970-01-01T00:00:00Z", "0"}, TimeCase{"1970-01-01T00:00:01Z", "1000000000"},
                      TimeCase{"1969-12-31T23:59:59Z", "-1000000000"},
                      TimeCase{"2024-02-29T12:00:00Z", "1709208000000000000"},
                      // Unreadable or out-of-form times.
                      TimeCase{"", "0"}, TimeCase{"garbage", "0"}, TimeCase{"2025-01-02 03:04:05Z", "0"},
                      TimeCase{"2025-01-02T03:04:05", "0"}, TimeCase{"2025-01-02", "0"},
                      TimeCase{"02/01/2025 03:04:05", "0"}, TimeCase{"2025-01-02T03:04:05.Z", "0"},
                      TimeCase{"2025-01-02T03:04:05+0100", "0"}, TimeCase{"2025-13-02T03:04:05Z", "0"},
                      TimeCase{"2025-02-29T03:04:05Z", "0"}, TimeCase{"2025-01-02T24:04:05Z", "0"},
                      TimeCase{"2025-01-02T03:04:05Zjunk", "0"},
                      // Outside the signed 64-bit nanosecond range.
                      TimeCase{"1600-01-01T00:00:00Z", "0"}, TimeCase{"2300-01-01T00:00:00Z", "0"}));

TEST(OtlpMetricsBodyTest, EmptyBodyIsAnEmptyList) {
    EXPECT_EQ(makeOTLPBody(Json::array()).dump(), R"({"resourceMetrics":[]})");
    // A default-constructed Json is null, yet the body must still hold an empty list rather than
    // null.
    EXPECT_EQ(makeOTLPBody(Json()).dump(), R"({"resourceMetrics":[]})");
}

TEST(OtlpMetricsBodyTest, AttributeRecordHasStringValue) {
    EXPECT_EQ(makeOTLPAttribute("service.name", "codex"),
              Json::parse(R"({"key":"service.name","value":{"stringValue":"codex"}})"));
}

TEST(OtlpMetricsBodyTest, IntegersAreDecimalStrings) {
    const Json point =
        makeOTLPIntDataPoint(Json::array({makeOTLPAttribute("type", "input")}), "1735787045000000000", 3);
    // Objects compare by content, so the key order in this literal does not matter.
    EXPECT_EQ(point, Json::parse(R"({"attributes":[{"key":"type","value":{"stringValue":"input"}}],)"
                                 R"("timeUnixNano":"1735787045000000000","asInt":"3"})"));
    // JSON readers that hold numbers as doubles lose integer precision above 2^53; a string keeps
    // every digit.
    EXPECT_TRUE(point.at("asInt").is_string());
    EXPECT_EQ(makeOTLPIntDataPoint(Json::array(), "0", 1200).at("asInt"), "1200");
    EXPECT_EQ(makeOTLPIntDataPoint(Json::array(), "0", -5).at("asInt"), "-5");
}

TEST(OtlpMetricsBodyTest, DoublesAreNumbers) {
    const Json point = makeOTLPDoubleDataPoint(Json::array(), "7", 0.25);
    // With the two keys read below, a size of three leaves room for one more, so an asInt beside
    // the attributes would fail here.
    EXPECT_EQ(point.size(), 3u);
    EXPECT_TRUE(point.at("asDouble").is_number_float());
    // 0.25 is exact in binary, so no rounding can enter the comparison.
    EXPECT_DOUBLE_EQ(point.at("asDouble").get<double>(), 0.25);
    EXPECT_EQ(point.at("timeUnixNano"), "7");
}

TEST(OtlpMetricsBodyTest, WholeDocumentHasExactlyTheListedKeys) {
    const Json points = Json::array({makeOTLPIntDataPoint(Json::array(), "1", 10)});
    const Json metrics = Json::array({makeOTLPSumMetric("a.delta", OtlpTemporality::Delta, points),
                                      makeOTLPSumMetric("a.total", OtlpTemporality::Cumulative, points)});
    const Json resources = Json::array({makeOTLPAttribute("service.name", "x")});
    // The second resource has neither attributes nor metrics, and must still appear with its empty
    // lists and its scope.
    const Json body = makeOTLPBody(Json::array(
        {makeOTLPResourceMetrics(resources, metrics), makeOTLPResourceMetrics(Json::array(), Json::array())}));
    const std::string expected =
        R"({"resourceMetrics":[{"resource":{"attributes":[{"key":"service.name","value":{"stringValue":"x"}}]},)"
        R"("scopeMetrics":[{"metrics":[)"
        R"({"name":"a.delta","sum":{"aggregationTemporality":1,"dataPoints":[{"asInt":"10","attributes":[],)"
        R"("timeUnixNano":"1"}],"isMonotonic":true}},)"
        R"({"name":"a.total","sum":{"aggregationTemporality":2,"dataPoints":[{"asInt":"10","attributes":[],)"
        R"("timeUnixNano":"1"}],"isMonotonic":true}}],)"
        R"("scope":{"name":"tarnwick.mac"}}]},)"
        R"({"resource":{"attributes":[]},"scopeMetrics":[{"metrics":[],"scope":{"name":"tarnwick.mac"}}]}]})";
    // Both sides are parsed, so this checks keys and values but not their order in the text.
    EXPECT_EQ(Json::parse(body.dump()), Json::parse(expected));
    // Compact: no whitespace between tokens.
    EXPECT_EQ(body.dump().find_first_of(" \n\t"), std::string::npos);
    for (const Json &entry : body.at("resourceMetrics")) {
        // This must stop the test on a mismatch, because indexing a const array out of range is
        // undefined behaviour.
        ASSERT_EQ(entry.at("scopeMetrics").size(), 1u);
        EXPECT_EQ(entry.at("scopeMetrics")[0].at("scope"), Json::parse(R"({"name":"tarnwick.mac"})"));
    }
}

} // namespace
