// The shared reading rules: error paths and texts.
#include "RecordExpectations.h"

#include "service/WireJson.h"

#include <gtest/gtest.h>

using namespace tarnwick;
using namespace tarnwick::test;
using Kind = DecodingError::Kind;

namespace {

TEST(DecodingError, BuildsTheKeyPathFromTheInsideOut) {
    const DecodingError leaf(Kind::missingKey, "cacheRead");
    EXPECT_EQ(leaf.insideKey("tokens").insideKey("realtime").path(), "realtime.tokens.cacheRead");
    EXPECT_EQ(leaf.insideIndex(2).insideKey("seven_day").path(), "seven_day[2].cacheRead");
    EXPECT_EQ(DecodingError(Kind::wrongType, {}).insideIndex(0).insideKey("list").path(), "list[0]");
    EXPECT_EQ(DecodingError(Kind::wrongType, {}).insideIndex(3).path(), "[3]");
    EXPECT_EQ(leaf.insideIndex(1).insideIndex(4).path(), "[4][1].cacheRead");
    EXPECT_EQ(leaf.insideKey("x").kind(), Kind::missingKey);
}

TEST(DecodingError, TellsTheFaultAndWhereItIs) {
    const std::vector<std::pair<DecodingError, QString>> cases = {
        {DecodingError(Kind::missingKey, "quota.burn_rate"), "Missing key at quota.burn_rate"},
        {DecodingError(Kind::nullValue, "unread"), "Null where a value is required at unread"},
        {DecodingError(Kind::wrongType, "unread", "an integer"), "Wrong type at unread: expected an integer"},
        {DecodingError(Kind::wrongType, "", "an object"), "Wrong type at the top level: expected an object"},
        {DecodingError(Kind::numberOutOfRange, "total"), "Number out of range at total"},
        {DecodingError(Kind::invalidJson, "", "unexpected end"), "The reply is not valid JSON: unexpected end"},
        {DecodingError(Kind::tooLarge, "", "more than 16 bytes"), "The reply is too large: more than 16 bytes"},
        {DecodingError(Kind::notANumber, "today.your_rank"), "Not a number at today.your_rank"},
    };
    for (const auto &[error, text] : cases) {
        EXPECT_EQ(error.userText(), text);
        EXPECT_EQ(QString::fromUtf8(error.what()), text);
    }
    EXPECT_EQ(DecodingError(Kind::wrongType, "a", "a text").insideKey("b").userText(),
              "Wrong type at b.a: expected a text");
}

TEST(WireJson, AnythingButOneWellFormedValueFailsAtItsByteWithoutQuotingTheInput) {
    struct Case {
        QByteArray bytes;
        int byte; // where the fault is reported
    };
    using namespace Qt::Literals::StringLiterals;
    const std::vector<Case> cases = {
        // A NUL byte is no end of the input: the whole reply must be the one value.
        {"{\"unread\":1}\0garbage"_ba, 13},
        {"{}\0"_ba, 3},
        {"\0{}"_ba, 1},
        {"{\"id_token\":\"secret\0token\"}"_ba, 20},
        // The parser's own message would quote what it last read: here, the tokens.
        {R"({"id_token":"eyJsecret-token-cut-off)"_ba, 37},
        {R"({"id_token":eyJsecret-token-bare})"_ba, 13},
        {R"({"refresh_token":"rt-secret-value"} {"more":1})"_ba, 37},
        {"{\"id_token\":\"\xff rt-secret\"}"_ba, 14},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes.toStdString());
        try {
            wire::parse(c.bytes);
            ADD_FAILURE() << "parsed";
        } catch (const DecodingError &error) {
            EXPECT_EQ(error.kind(), Kind::invalidJson);
            EXPECT_EQ(error.path(), QString());
            EXPECT_EQ(error.detail(), QStringLiteral("parse error at byte %1").arg(c.byte));
            for (const char *secret : {"secret", "token-", "eyJ", "rt-"}) {
                EXPECT_FALSE(error.userText().contains(QLatin1String(secret))) << error.userText().toStdString();
                EXPECT_EQ(std::string(error.what()).find(secret), std::string::npos) << error.what();
            }
        }
    }
    // A number no double holds is well-formed but no value: a decoding error like the others, not the parser's
    // own exception (which would quote it).
    EXPECT_TRUE(failsWith([] { wire::parse(R"({"unread": 1e400})"); }, {Kind::numberOutOfRange, ""}));
    EXPECT_TRUE(failsWith([] { wire::parse("[-1e999]"); }, {Kind::numberOutOfRange, ""}));

    // The same bytes without what follows the value are one value.
    EXPECT_EQ(wire::parse("{\"unread\":1}"), nlohmann::json::parse(R"({"unread":1})"));
    EXPECT_EQ(wire::parse(" {\"a\":\"x\\u0000y\"}\n"), nlohmann::json::parse(R"({"a":"x\u0000y"})"))
        << "an escaped NUL inside a string is text";
}

TEST(WireJson, ValueReadersTakeOnlyTheirOwnJsonTypes) {
    struct Case {
        const char *json;
        std::optional<qint64> integer;
        std::optional<double> number;
        std::optional<QString> text;
        std::optional<bool> boolean;
    };
    const std::vector<Case> cases = {
        {"0", 0, 0.0, {}, {}},
        {"-12", -12, -12.0, {}, {}},
        {"7.0", 7, 7.0, {}, {}},
        {"-0.0", 0, -0.0, {}, {}},
        {"2.5", {}, 2.5, {}, {}},
        {"1e2", 100, 100.0, {}, {}},
        {"\"5\"", {}, {}, QString("5"), {}},
        {"\"\"", {}, {}, QString(""), {}},
        {"\"caf\\u00e9 \\ud83d\\udd11\"", {}, {}, QString("café 🔑"), {}},
        {"true", {}, {}, {}, true},
        {"false", {}, {}, {}, false},
        {"[]", {}, {}, {}, {}},
        {"{}", {}, {}, {}, {}},
    };
    const auto attempt = [](auto read, const nlohmann::json &value) -> std::optional<decltype(read(value))> {
        try {
            return read(value);
        } catch (const DecodingError &error) {
            EXPECT_NE(error.kind(), Kind::invalidJson);
            return std::nullopt;
        }
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        const auto value = nlohmann::json::parse(c.json);
        EXPECT_EQ(attempt(wire::integer, value), c.integer);
        EXPECT_EQ(attempt(wire::number, value), c.number);
        EXPECT_EQ(attempt(wire::text, value), c.text);
        EXPECT_EQ(attempt(wire::boolean, value), c.boolean);
    }
}

TEST(WireJson, MissingNullAndMalformedMembersPerReadingMode) {
    const auto object = nlohmann::json::parse(R"({"n": 1, "z": null, "s": "x"})");
    EXPECT_EQ(wire::required(object, "n", wire::integer), 1);
    EXPECT_TRUE(failsWith([&] { wire::required(object, "m", wire::integer); }, {Kind::missingKey, "m"}));
    EXPECT_TRUE(failsWith([&] { wire::required(object, "z", wire::integer); }, {Kind::nullValue, "z"}));
    EXPECT_TRUE(failsWith([&] { wire::required(object, "s", wire::integer); }, {Kind::wrongType, "s"}));

    EXPECT_EQ(wire::optional(object, "n", wire::integer), 1);
    EXPECT_FALSE(wire::optional(object, "m", wire::integer).has_value());
    EXPECT_FALSE(wire::optional(object, "z", wire::integer).has_value());
    EXPECT_TRUE(failsWith([&] { wire::optional(object, "s", wire::integer); }, {Kind::wrongType, "s"}));

    EXPECT_EQ(wire::lenient(object, "n", wire::integer), 1);
    EXPECT_FALSE(wire::lenient(object, "m", wire::integer).has_value());
    EXPECT_FALSE(wire::lenient(object, "z", wire::integer).has_value());
    EXPECT_FALSE(wire::lenient(object, "s", wire::integer).has_value());
}

} // namespace
