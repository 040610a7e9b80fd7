#pragma once

#include "usage/ClaudeScannerCache.h"
#include "usage/JsonWriter.h"

#include <string>
#include <string_view>

namespace tarnwick {

// The JSON form of the Claude Code scanner's cache and of its records (member names as keys, absent members
// left out), written straight into text and read straight from it: a cache of many large logs is tens of
// megabytes, and a tree in between would cost several times that in memory and time.
//
// Reading is strict: a required member missing, null or of the wrong type, an optional member of the wrong type
// (null counts as absent), or text that is not JSON throws DecodingError naming the key path. Unknown keys are
// ignored. Integers are whole numbers within the signed 64-bit range (3 and 3.0 alike).
class ClaudeCacheJson {
public:
    ClaudeCacheJson() = delete;

    static void write(JsonWriter &writer, const ModelTokenRecord &record);
    static void write(JsonWriter &writer, const ToolCallRecord &record);
    static void write(JsonWriter &writer, const ClaudeFileState &state);
    static std::string encode(const ClaudeScannerCache &cache);

    static ModelTokenRecord decodeModelTokenRecord(std::string_view json);
    static ToolCallRecord decodeToolCallRecord(std::string_view json);
    static ClaudeFileState decodeFileState(std::string_view json);
    static ClaudeScannerCache decodeCache(std::string_view json);
};

} // namespace tarnwick
