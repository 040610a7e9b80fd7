/*
 * Checks that the scanner cache survives being written and read back as compact JSON, and how its
 * two readers treat bad input. decode throws DecodingError, while load turns the same failure into
 * an empty cache. The tests start from one valid folder state and damage a single key at a time,
 * so that key must be the cause of the result.
 */
#include "usage/VibeScannerCache.h"

#include "service/DecodingError.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using nlohmann::json;
using tarnwick::DecodingError;
using tarnwick::VibeFolderState;
using tarnwick::VibeScannerCache;

namespace {

json stateJson() {
    return {{"metaMtimeMs", 1735787045123}, {"messagesParsedBytes", 345}, {"lastPromptTokens", 1000},
            {"lastCompletionTokens", 200},  {"lastCost", 0.05},           {"sessionId", "s-1"},
            {"model", "devstral"},          {"emittedSession", true}};
}

QByteArray cacheBytes(const json &state) {
    // The one folder entry makes a successful read differ from VibeScannerCache{}, so equality
    // with that value shows that the whole cache was dropped.
    return QByteArray::fromStdString(json{{"lastScanUnixMs", 7}, {"folders", {{"/h/s1", state}}}}.dump());
}

} // namespace

TEST(VibeScannerCacheTest, RoundTripsAndUsesTheMemberNames) {
    VibeScannerCache cache;
    cache.lastScanUnixMs = 1735787045999;
    cache.folders[QStringLiteral("/home/a/.vibe/logs/session/s1")] =
        VibeFolderState{5, 6, 7, 8, 0.5, std::string("s1"), std::string("m"), true};
    cache.folders[QStringLiteral("/home/a/.vibe/logs/session/s2")] = VibeFolderState{};

    const QByteArray bytes = cache.encode();
    // None of the paths and texts above contains a space or a line feed, so either one could only
    // come from formatting.
    EXPECT_FALSE(bytes.contains('\n'));
    EXPECT_FALSE(bytes.contains(' '));
    EXPECT_EQ(VibeScannerCache::decode(bytes), cache);

    // Parsing the bytes separately pins the key names. The round trip alone would still pass if
    // encode and decode both changed a name in the same way.
    const json decoded = json::parse(bytes.toStdString());
    EXPECT_EQ(decoded.at("folders").at("/home/a/.vibe/logs/session/s1"), (json{{"metaMtimeMs", 5},
                                                                               {"messagesParsedBytes", 6},
                                                                               {"lastPromptTokens", 7},
                                                                               {"lastCompletionTokens", 8},
                                                                               {"lastCost", 0.5},
                                                                               {"sessionId", "s1"},
                                                                               {"model", "m"},
                                                                               {"emittedSession", true}}));
    // The zero state leaves both texts out.
    EXPECT_FALSE(decoded.at("folders").at("/home/a/.vibe/logs/session/s2").contains("sessionId"));
    EXPECT_FALSE(decoded.at("folders").at("/home/a/.vibe/logs/session/s2").contains("model"));
}

TEST(VibeScannerCacheTest, EveryKeyButTheTextsIsRequired) {
    for (const char *key : {"metaMtimeMs", "messagesParsedBytes", "lastPromptTokens", "lastCompletionTokens",
                            "lastCost", "emittedSession"}) {
        json state = stateJson();
        state.erase(key);
        // The same bytes go through both readers. One incomplete folder costs load the whole
        // cache, including the valid lastScanUnixMs of 7.
        EXPECT_THROW(VibeScannerCache::decode(cacheBytes(state)), DecodingError) << key;
        EXPECT_EQ(VibeScannerCache::load(cacheBytes(state)), VibeScannerCache{}) << key;
    }
    for (const char *key : {"sessionId", "model"}) {
        json state = stateJson();
        state.erase(key);
        // Added to the same state to show that a key the cache does not know is no error.
        state["unknownKey"] = 1;
        const VibeScannerCache cache = VibeScannerCache::decode(cacheBytes(state));
        EXPECT_EQ(cache.lastScanUnixMs, 7);
        // The folder itself must be kept, not skipped, when its session id or model is missing.
        ASSERT_EQ(cache.folders.count(QStringLiteral("/h/s1")), 1u) << key;
    }
}

TEST(VibeScannerCacheTest, WrongTypesAndDamagedFilesLoadAsTheEmptyCache) {
    // Values that look convertible are refused: "1000" is not read as a number, nor 1 as true.
    json textForNumber = stateJson();
    textForNumber["lastPromptTokens"] = "1000";
    json numberForFlag = stateJson();
    numberForFlag["emittedSession"] = 1;
    json numberForText = stateJson();
    numberForText["model"] = 3;
    for (const json &state : {textForNumber, numberForFlag, numberForText}) {
        EXPECT_EQ(VibeScannerCache::load(cacheBytes(state)), VibeScannerCache{}) << state.dump();
    }
    // These cover no text, cut-off JSON, a top level that is no object, each of the two top-level
    // keys missing, and folders given as an array.
    for (const char *text :
         {"", "{", "[]", R"({"folders":{}})", R"({"lastScanUnixMs":1})", R"({"lastScanUnixMs":1,"folders":[]})"}) {
        EXPECT_EQ(VibeScannerCache::load(QByteArray(text)), VibeScannerCache{}) << text;
    }
    // Having no bytes at all, as opposed to empty bytes, also gives the empty cache.
    EXPECT_EQ(VibeScannerCache::load(std::nullopt), VibeScannerCache{});
}
