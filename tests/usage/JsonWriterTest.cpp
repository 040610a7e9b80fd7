#include "usage/JsonWriter.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <iterator>
#include <string>

using tarnwick::JsonWriter;

namespace {

TEST(JsonWriter, PlacesCommasAndColons) {
    std::string out;
    JsonWriter w(out);
    w.beginObject();
    w.key("a");
    w.value(std::int64_t(1));
    w.key("b");
    w.beginArray();
    w.value(true);
    w.value(false);
    w.beginObject();
    w.endObject();
    w.beginArray();
    w.endArray();
    w.value("x");
    w.null();
    w.endArray();
    w.key("c");
    w.beginObject();
    w.key("d");
    w.value(std::int64_t(INT64_MIN));
    w.endObject();
    w.endObject();
    EXPECT_EQ(out, R"({"a":1,"b":[true,false,{},[],"x",null],"c":{"d":-9223372036854775808}})");
    EXPECT_TRUE(w.valid());
}

// A plain key (a name of the format) is written as any key would be, in any place of an object.
TEST(JsonWriter, PlainKeysAreWrittenAsKeys) {
    std::string plain, escaped;
    JsonWriter p(plain), e(escaped);
    for (JsonWriter *w : {&p, &e}) {
        w->beginObject();
        w == &p ? p.plainKey("first_key") : e.key("first_key");
        w->beginObject();
        w == &p ? p.plainKey("inner") : e.key("inner");
        w->value(std::int64_t(2));
        w->endObject();
        w == &p ? p.plainKey("x") : e.key("x");
        w->value("y");
        w->endObject();
    }
    EXPECT_EQ(plain, R"({"first_key":{"inner":2},"x":"y"})");
    EXPECT_EQ(plain, escaped);
}

TEST(JsonWriter, EscapesWhatJsonTextsCannotHold) {
    std::string raw = "quote\" backslash\\ tab\t newline\n return\r bell\x07 nul";
    raw.push_back('\0');
    raw += " caf\xc3\xa9 \xf0\x9f\x98\x80 /";
    std::string out;
    JsonWriter w(out);
    w.value(raw);
    EXPECT_EQ(out, "\"quote\\\" backslash\\\\ tab\\t newline\\n return\\r bell\\u0007 nul\\u0000 caf\xc3\xa9 "
                   "\xf0\x9f\x98\x80 /\"");
    EXPECT_EQ(nlohmann::json::parse(out).get<std::string>(), raw);
    EXPECT_TRUE(w.valid());
}

// Texts of every length around the sixteen-byte steps of the escape, with what needs escaping and what is not
// ASCII at every place: the same text as the JSON library writes.
TEST(JsonWriter, EscapesAlikeAtEveryPlace) {
    const std::string pieces[] = {
        "a", "Z", "\"", "\\", "\n", "\x01", "\x1f", " ", "~", "\x7f", "\xc3\xa9", "\xe2\x86\x92", "\xf0\x9f\x98\x80"};
    std::uint64_t seed = 7;
    const auto next = [&] {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return seed >> 33;
    };
    for (int round = 0; round < 3000; ++round) {
        std::string raw;
        const std::size_t length = next() % 70;
        const bool plain = round % 3 == 0; // mostly plain letters, one piece somewhere
        const std::size_t special = next() % (length + 1);
        while (raw.size() < length) {
            if (plain && raw.size() != special)
                raw += char('a' + next() % 26);
            else
                raw += pieces[next() % std::size(pieces)];
        }
        std::string out;
        JsonWriter w(out);
        w.value(raw);
        ASSERT_EQ(out, nlohmann::json(raw).dump()) << round;
        ASSERT_TRUE(w.valid());
    }
}

TEST(JsonWriter, BadUtf8IsReplacedAndReported) {
    for (const std::string &bad : {std::string("a\xff"
                                               "b"),
                                   std::string("\xc3"), std::string("\xed\xa0\x80"), std::string("\xe0\x80\x80"),
                                   std::string("\xf4\x90\x80\x80"),
                                   // Past the first sixteen bytes, and behind a byte that is escaped.
                                   std::string(20, 'a') + "\xff" + std::string(20, 'b'),
                                   std::string("aaaa\"aaaaaaaaaaa\xc3") + std::string(30, 'c')}) {
        std::string out;
        JsonWriter w(out);
        w.value(bad);
        EXPECT_FALSE(w.valid());
        // Still a well-formed JSON text.
        const std::string decoded = nlohmann::json::parse(out).get<std::string>();
        EXPECT_NE(decoded.find("\xef\xbf\xbd"), std::string::npos) << out;
    }
}

} // namespace
