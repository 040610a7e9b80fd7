/*
 * Converts a log's running state, its per-model sums and its tool calls to and from nlohmann JSON
 * trees, and also supplies the grapheme-aware text cut and the hash of a tool call. The
 * conversions lie in the records' own namespace, where the library finds them by argument type, so
 * writing a state reaches the record writers through plain assignment and push_back. Reading goes
 * through the wire helpers and reports a mismatch as DecodingError, to which the nested readers
 * add the key or index on the way out. Keys are spelled out separately in each writer and reader,
 * so a changed key must change in both.
 */
#include "usage/ClaudeFileState.h"

#include "service/WireJson.h"

#include <QString>
#include <QTextBoundaryFinder>

#include <nlohmann/json.hpp>

namespace tarnwick {

namespace {

using Json = nlohmann::json;

// Tests the type first so that a mismatch surfaces as DecodingError rather than as the JSON
// library's own exception. The path is left empty because only the caller knows which key or index
// it was reading.
std::string utf8Text(const Json &value) {
    if (!value.is_string())
        throw DecodingError(DecodingError::Kind::wrongType, {}, QStringLiteral("a text"));
    return value.get<std::string>();
}

// An absent value adds no key at all, not a null. Absent and zero therefore stay distinct: a
// ModelTokenRecord without cacheCreation1hTokens has five keys, one holding 0 there has six.
template <typename T> void putOptional(Json &json, const char *key, const std::optional<T> &value) {
    if (value)
        json[key] = *value;
}

} // namespace

// Cuts at grapheme boundaries, so an accent or a joined emoji is never split from its base. With
// count 2, "née" (4 bytes, 3 UTF-16 units) meets boundaries 1 and 2 and gives "né", 3 bytes. A
// count of 0 gives an empty text.
std::string ClaudeFileState::firstCharacters(std::string_view text, std::size_t count) {
    if (text.size() <= count)
        return std::string(text); // every character takes at least one byte
    // The boundary finder works on UTF-16, so its positions index `whole` and must not be used as
    // byte offsets into `text`.
    const QString whole = QString::fromUtf8(text.data(), qsizetype(text.size()));
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, whole);
    qsizetype end = 0;
    for (std::size_t characters = 0; characters < count; ++characters) {
        const qsizetype next = boundaries.toNextBoundary();
        // The text ran out before `count` clusters: "éé" is 4 bytes, so with count 3 it passes the
        // size test above, then the third step finds no boundary. The original bytes are returned
        // without a round trip through UTF-16.
        if (next < 0)
            return std::string(text);
        end = next;
    }
    return whole.left(end).toStdString();
}

void to_json(Json &json, const ModelTokenRecord &record) {
    // Discards whatever the target held, so no stale key survives and the keyed writes below meet
    // an object.
    json = Json::object();
    json["inputTokens"] = record.inputTokens;
    json["outputTokens"] = record.outputTokens;
    json["cacheReadTokens"] = record.cacheReadTokens;
    json["cacheCreationTokens"] = record.cacheCreationTokens;
    putOptional(json, "cacheCreation1hTokens", record.cacheCreation1hTokens);
    json["messageCount"] = record.messageCount;
}

void from_json(const Json &json, ModelTokenRecord &record) {
    wire::expectObject(json);
    record.inputTokens = wire::required(json, "inputTokens", wire::integer);
    record.outputTokens = wire::required(json, "outputTokens", wire::integer);
    record.cacheReadTokens = wire::required(json, "cacheReadTokens", wire::integer);
    record.cacheCreationTokens = wire::required(json, "cacheCreationTokens", wire::integer);
    record.cacheCreation1hTokens = wire::optional(json, "cacheCreation1hTokens", wire::integer);
    record.messageCount = wire::required(json, "messageCount", wire::integer);
}

void to_json(Json &json, const ToolCallRecord &record) {
    json = Json::object();
    json["toolName"] = record.toolName;
    json["isError"] = record.isError;
    putOptional(json, "filePath", record.filePath);
    putOptional(json, "timestamp", record.timestamp);
}

void from_json(const Json &json, ToolCallRecord &record) {
    wire::expectObject(json);
    record.toolName = wire::required(json, "toolName", utf8Text);
    record.isError = wire::required(json, "isError", wire::boolean);
    record.filePath = wire::optional(json, "filePath", utf8Text);
    record.timestamp = wire::optional(json, "timestamp", utf8Text);
}

void to_json(Json &json, const ClaudeFileState &state) {
    json = Json::object();
    json["mtimeUnixMs"] = state.mtimeUnixMs;
    json["size"] = state.size;
    json["parsedBytes"] = state.parsedBytes;
    putOptional(json, "sessionId", state.sessionId);
    putOptional(json, "startedAt", state.startedAt);
    json["inputTokens"] = state.inputTokens;
    json["outputTokens"] = state.outputTokens;
    json["cacheReadTokens"] = state.cacheReadTokens;
    json["cacheCreationTokens"] = state.cacheCreationTokens;
    putOptional(json, "cacheCreation1hTokens", state.cacheCreation1hTokens);
    putOptional(json, "firstPrompt", state.firstPrompt);
    json["lastUploadedTokens"] = state.lastUploadedTokens;
    putOptional(json, "sessionTitle", state.sessionTitle);
    putOptional(json, "gitBranch", state.gitBranch);
    putOptional(json, "primaryModel", state.primaryModel);
    json["toolCallCount"] = state.toolCallCount;
    json["toolErrorCount"] = state.toolErrorCount;
    json["filesModifiedCount"] = state.filesModifiedCount;
    json["planModeTurns"] = state.planModeTurns;
    json["executionTurns"] = state.executionTurns;
    // Started as an array, since a default Json is null: a state without tool calls must write [],
    // because the reader requires this member. The same holds for the two containers below.
    Json toolCalls = Json::array();
    for (const ToolCallRecord &record : state.toolCalls)
        toolCalls.push_back(record);
    json["toolCalls"] = std::move(toolCalls);
    Json modelUsage = Json::object();
    for (const auto &[model, record] : state.modelUsage)
        modelUsage[model] = record;
    json["modelUsage"] = std::move(modelUsage);
    Json filesModified = Json::array();
    // The set iterates in order, so equal states write their paths in the same sequence.
    for (const std::string &path : state.filesModified)
        filesModified.push_back(path);
    json["filesModified"] = std::move(filesModified);
    putOptional(json, "countsEveryLine", state.countsEveryLine);
    putOptional(json, "entrypoint", state.entrypoint);
}

// Members are assigned one by one as they are read, so an exception leaves `state` partly
// overwritten; a caller that catches it must not go on using the state. Counters are taken as
// stored and not recomputed from the lists beside them.
void from_json(const Json &json, ClaudeFileState &state) {
    wire::expectObject(json);
    state.mtimeUnixMs = wire::required(json, "mtimeUnixMs", wire::integer);
    state.size = wire::required(json, "size", wire::integer);
    state.parsedBytes = wire::required(json, "parsedBytes", wire::integer);
    state.sessionId = wire::optional(json, "sessionId", utf8Text);
    state.startedAt = wire::optional(json, "startedAt", utf8Text);
    state.inputTokens = wire::required(json, "inputTokens", wire::integer);
    state.outputTokens = wire::required(json, "outputTokens", wire::integer);
    state.cacheReadTokens = wire::required(json, "cacheReadTokens", wire::integer);
    state.cacheCreationTokens = wire::required(json, "cacheCreationTokens", wire::integer);
    state.cacheCreation1hTokens = wire::optional(json, "cacheCreation1hTokens", wire::integer);
    state.firstPrompt = wire::optional(json, "firstPrompt", utf8Text);
    state.lastUploadedTokens = wire::required(json, "lastUploadedTokens", wire::integer);
    state.sessionTitle = wire::optional(json, "sessionTitle", utf8Text);
    state.gitBranch = wire::optional(json, "gitBranch", utf8Text);
    state.primaryModel = wire::optional(json, "primaryModel", utf8Text);
    state.toolCallCount = wire::required(json, "toolCallCount", wire::integer);
    state.toolErrorCount = wire::required(json, "toolErrorCount", wire::integer);
    state.filesModifiedCount = wire::required(json, "filesModifiedCount", wire::integer);
    state.planModeTurns = wire::required(json, "planModeTurns", wire::integer);
    state.executionTurns = wire::required(json, "executionTurns", wire::integer);
    state.toolCalls = wire::required(json, "toolCalls", wire::listOf<ToolCallRecord>);
    state.modelUsage = wire::required(json, "modelUsage", [](const Json &value) {
        wire::expectObject(value);
        std::map<std::string, ModelTokenRecord, std::less<>> models;
        for (const auto &[model, record] : value.items()) {
            try {
                models.emplace(model, wire::record<ModelTokenRecord>(record));
            } catch (const DecodingError &error) {
                // Adds the model name to the error's path, so that the message tells which model's
                // record was bad and not just that modelUsage was.
                throw error.insideKey(QString::fromStdString(model));
            }
        }
        return models;
    });
    state.filesModified = wire::required(json, "filesModified", [](const Json &value) {
        if (!value.is_array())
            throw DecodingError(DecodingError::Kind::wrongType, {}, QStringLiteral("a list"));
        std::set<std::string, std::less<>> paths;
        for (std::size_t index = 0; index < value.size(); ++index) {
            try {
                // A repeated path collapses in the set: ["/a", "/b", "/a"] gives two paths. The
                // order in the JSON does not matter.
                paths.insert(utf8Text(value[index]));
            } catch (const DecodingError &error) {
                throw error.insideIndex(index);
            }
        }
        return paths;
    });
    state.countsEveryLine = wire::optional(json, "countsEveryLine", wire::boolean);
    state.entrypoint = wire::optional(json, "entrypoint", utf8Text);
}

} // namespace tarnwick

// Must stay in step with ToolCallRecord's equality: whatever is mixed in here has to be part of
// that comparison, or equal records could hash differently and be missed in a hash container. The
// result is for use within one run, as std::hash promises no stable values between runs.
std::size_t std::hash<tarnwick::ToolCallRecord>::operator()(const tarnwick::ToolCallRecord &record) const noexcept {
    const std::hash<std::string> text;
    std::size_t seed = text(record.toolName);
    // Each step depends on the seed so far, so order counts: a text held as filePath and the same
    // text held as timestamp lead to different mixes. The arithmetic is unsigned and may wrap.
    const auto mix = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    mix(record.isError ? 1 : 0);
    // An absent path mixes in a fixed number instead of the hash of an empty text, because
    // equality tells absent from empty. The timestamp uses another number, so the two absences do
    // not contribute alike.
    mix(record.filePath ? text(*record.filePath) : 0x51ed270b);
    mix(record.timestamp ? text(*record.timestamp) : 0x2c1b3c6d);
    return seed;
}
