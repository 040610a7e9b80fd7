// The records of keys, instances and devices: the instance status, the key list, key creation and the
// two request bodies the app encodes.
#include "RecordExpectations.h"

#include "service/APNsDeviceRequest.h"
#include "service/CreateAPIKeyRequest.h"
#include "service/CreateAPIKeyResponse.h"
#include "service/Instance.h"
#include "service/InstanceStatusResponse.h"

#include <gtest/gtest.h>

using namespace tarnwick;
using namespace tarnwick::test;
using Kind = DecodingError::Kind;

namespace {

// A complete, valid body. The edit cases each start from this text and change one or two members,
// so a case fails or passes because of its own edit alone. Keep every member in it, or a removed()
// edit would have nothing to remove.
const std::string instanceStatusJson = R"({
  "instance_id": "inst_01",
  "last_seen_at": "2024-05-01T09:30:00.125Z",
  "today": {"metric_count": 17, "total_tokens": 52000},
  "status": "active",
  "has_otel_data": true
})";

InstanceStatusResponse decodeInstanceStatus(const QByteArray &body) {
    return InstanceStatusResponse::decode(body);
}

TEST(InstanceStatusResponse, DecodesEveryMember) {
    const auto status = InstanceStatusResponse::decode(QByteArray::fromStdString(instanceStatusJson));
    EXPECT_EQ(status,
              (InstanceStatusResponse{"inst_01", QString("2024-05-01T09:30:00.125Z"), {17, 52000}, "active", true}));
}

TEST(InstanceStatusResponse, FollowsTheDecodingRulesOfEachMember) {
    // A case is a name, a list of edits and the expected result: either a check of the decoded
    // record or a Failure. Edits address members with slashes (/today/total_tokens), while
    // failures name them with dots (today.total_tokens).
    const std::vector<EditCase<InstanceStatusResponse>> cases = {
        {"only the required members",
         {removed("/last_seen_at"), set("/has_otel_data", "null")},
         [](const InstanceStatusResponse &s) {
             // Two ways of being absent are covered at once: last_seen_at is missing from the body
             // and has_otel_data is null. Both leave the optional member without a value.
             EXPECT_FALSE(s.lastSeenAt.has_value());
             EXPECT_FALSE(s.hasOtelData.has_value());
         }},
        {"any status text passes through",
         {set("/status", R"("paused by admin")")},
         [](const InstanceStatusResponse &s) { EXPECT_EQ(s.status, "paused by admin"); }},
        {"a last-seen time is not checked here",
         {set("/last_seen_at", R"("yesterday")")},
         [](const InstanceStatusResponse &s) { EXPECT_EQ(s.lastSeenAt, QString("yesterday")); }},
        {"no instance_id", {removed("/instance_id")}, Failure{Kind::missingKey, "instance_id"}},
        {"a number for instance_id", {set("/instance_id", "7")}, Failure{Kind::wrongType, "instance_id"}},
        {"no today", {removed("/today")}, Failure{Kind::missingKey, "today"}},
        {"no total_tokens", {removed("/today/total_tokens")}, Failure{Kind::missingKey, "today.total_tokens"}},
        {"a text metric count",
         {set("/today/metric_count", R"("17")")},
         Failure{Kind::wrongType, "today.metric_count"}},
        {"no status", {removed("/status")}, Failure{Kind::missingKey, "status"}},
        {"a number for has_otel_data", {set("/has_otel_data", "1")}, Failure{Kind::wrongType, "has_otel_data"}},
        {"a number for last_seen_at", {set("/last_seen_at", "1714555800")}, Failure{Kind::wrongType, "last_seen_at"}},
    };
    // Nothing is converted between JSON types: the text "17" is no metric count and the number 1
    // is no boolean, so both cases end in wrongType at the path of the member.
    runEditCases(instanceStatusJson, cases, decodeInstanceStatus);
}

TEST(Instance, DecodesTheKeyList) {
    // The three elements go from full to sparse. The first also carries a member named unknown,
    // which must be ignored, and the third has a null key_prefix, which must read the same as a
    // missing one.
    const auto instances = Instance::decodeList(R"([
      {"id": "k1", "key_prefix": "tw_live_ab", "label": "Laptop", "created_at": "2024-01-01T00:00:00Z",
       "revoked_at": "2024-02-01T00:00:00Z", "last_seen_at": "2024-01-31T12:00:00Z", "source_type": "claude-code",
       "orphaned": false, "unknown": 1},
      {"id": "k2"},
      {"id": "k3", "key_prefix": null, "orphaned": true}
    ])");
    // ASSERT rather than EXPECT, because the lines below index the list and would read past its
    // end if an element were lost.
    ASSERT_EQ(instances.size(), 3u);
    EXPECT_EQ(instances[0], (Instance{"k1", QString("tw_live_ab"), QString("Laptop"), QString("2024-01-01T00:00:00Z"),
                                      QString("2024-02-01T00:00:00Z"), QString("2024-01-31T12:00:00Z"),
                                      QString("claude-code"), false}));
    EXPECT_EQ(instances[1], (Instance{"k2", {}, {}, {}, {}, {}, {}, {}}))
        << "an element with only an id has every other member absent";
    EXPECT_EQ(instances[2], (Instance{"k3", {}, {}, {}, {}, {}, {}, true}));
    EXPECT_TRUE(Instance::decodeList("[]").empty());
}

TEST(Instance, OneBadElementFailsTheWholeList) {
    // The path starts with the zero-based position of the element, so a missing id in the second
    // one is reported as [1].id. A null id is nullValue because id is required, whereas a null
    // where a whole element belongs is wrongType at the element itself.
    const std::vector<std::pair<QByteArray, Failure>> cases = {
        {R"([{"id": "k1"}, {"label": "no id"}])", {Kind::missingKey, "[1].id"}},
        {R"([{"id": null}])", {Kind::nullValue, "[0].id"}},
        {R"([{"id": 12}])", {Kind::wrongType, "[0].id"}},
        {R"([{"id": "k1", "orphaned": "yes"}])", {Kind::wrongType, "[0].orphaned"}},
        {R"([{"id": "k1", "label": 3}])", {Kind::wrongType, "[0].label"}},
        {R"([{"id": "k1"}, null])", {Kind::wrongType, "[1]"}},
        {R"({"id": "k1"})", {Kind::wrongType, ""}},
    };
    for (const auto &[body, failure] : cases) {
        SCOPED_TRACE(body.toStdString());
        // The decoded list is dropped on purpose: a good first element must not rescue the call,
        // so only the failure and its path matter.
        EXPECT_TRUE(failsWith([&] { Instance::decodeList(body); }, failure));
    }
}

TEST(CreateAPIKeyResponse, DecodesTheNewKey) {
    const auto created = CreateAPIKeyResponse::decode(
        R"({"id": "k9", "key_prefix": "tw_live_9f", "label": "Desk", "created_at": "2024-05-01T10:00:00Z",
            "key": "tw_live_9f0123456789abcdef"})");
    EXPECT_EQ(created, (CreateAPIKeyResponse{"k9", "tw_live_9f", QString("Desk"), "2024-05-01T10:00:00Z",
                                             "tw_live_9f0123456789abcdef"}));

    // The base has no label, so the first case needs no edits and the label cases add the member
    // instead of replacing it. That first case also shows that created_at is taken as plain text,
    // since "t" is not a time.
    const std::string base = R"({"id": "k9", "key_prefix": "p", "created_at": "t", "key": "secret"})";
    const std::vector<EditCase<CreateAPIKeyResponse>> cases = {
        {"no label", {}, [](const CreateAPIKeyResponse &r) { EXPECT_FALSE(r.label.has_value()); }},
        {"null label", {set("/label", "null")}, [](const CreateAPIKeyResponse &r) { EXPECT_FALSE(r.label); }},
        {"no key", {removed("/key")}, Failure{Kind::missingKey, "key"}},
        {"no key_prefix", {removed("/key_prefix")}, Failure{Kind::missingKey, "key_prefix"}},
        {"no created_at", {removed("/created_at")}, Failure{Kind::missingKey, "created_at"}},
        {"null id", {set("/id", "null")}, Failure{Kind::nullValue, "id"}},
        {"a number label", {set("/label", "5")}, Failure{Kind::wrongType, "label"}},
    };
    runEditCases(base, cases, [](const QByteArray &body) { return CreateAPIKeyResponse::decode(body); });
}

// Parsing first makes the comparisons independent of key order and spacing. Output that is not
// valid JSON makes parse throw, which fails the test.
nlohmann::json encoded(const QByteArray &bytes) {
    return nlohmann::json::parse(bytes.toStdString());
}

TEST(CreateAPIKeyRequest, WritesTheSourceTypeOnlyWhenThereIsOne) {
    const CreateAPIKeyRequest withoutSource{"My laptop", std::nullopt};
    // Compared as raw bytes, unlike the other requests here, because the spacing and the absence
    // of a second key are what is being tested.
    EXPECT_EQ(withoutSource.encode(), R"({"label":"My laptop"})") << "compact, and no null source_type";

    const CreateAPIKeyRequest withSource{"Codex on desk", QString("codex")};
    EXPECT_EQ(encoded(withSource.encode()),
              nlohmann::json::parse(R"({"label": "Codex on desk", "source_type": "codex"})"));

    // The label mixes non-ASCII letters with a quote, a backslash and a line break, which JSON
    // must escape. It is compared after parsing, so the encoder is free to choose how it writes
    // the letters.
    const CreateAPIKeyRequest odd{"Ünïcødé \"quoted\" \\ line\nbreak", QString("")};
    const auto odds = encoded(odd.encode());
    EXPECT_EQ(QString::fromStdString(odds["label"].get<std::string>()), odd.label) << "texts survive the trip";
    EXPECT_EQ(odds["source_type"], "") << "an empty source type is still a present one";
}

TEST(APNsDeviceRequest, AlwaysWritesAllFourKeys) {
    // Both values are run because false is the one an encoder could drop as a default; the key has
    // to be there either way.
    for (const bool townAlerts : {true, false}) {
        SCOPED_TRACE(townAlerts);
        const APNsDeviceRequest request{"a1b2c3", "development", "Europe/Berlin", townAlerts};
        const auto object = encoded(request.encode());
        // Comparing whole objects also rejects a fifth key, which checking the members one by one
        // would miss.
        EXPECT_EQ(object, (nlohmann::json{{"token", "a1b2c3"},
                                          {"environment", "development"},
                                          {"time_zone", "Europe/Berlin"},
                                          {"town_alerts", townAlerts}}));
        EXPECT_TRUE(object["town_alerts"].is_boolean());
    }
    const auto empty = encoded(APNsDeviceRequest{}.encode());
    EXPECT_EQ(empty.size(), 4u) << "empty texts are written too";
    // A line break inside a text would be written escaped, so a raw one could only come from
    // indented output.
    EXPECT_FALSE(APNsDeviceRequest{}.encode().contains('\n')) << "compact";
}

} // namespace
