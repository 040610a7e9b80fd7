/*
 * Writes a VibeFolderState as a JSON object and reads it back. The two functions mirror each other
 * key by key, so a field added to one has to be added to the other or it is lost between scans.
 */
#include "usage/VibeFolderState.h"

#include "service/WireJson.h"

#include <nlohmann/json.hpp>

namespace tarnwick {

namespace {

std::string utf8Text(const nlohmann::json &value) {
    return wire::text(value).toStdString();
}

} // namespace

void to_json(nlohmann::json &json, const VibeFolderState &state) {
    json = nlohmann::json::object();
    json["metaMtimeMs"] = state.metaMtimeMs;
    json["messagesParsedBytes"] = state.messagesParsedBytes;
    json["lastPromptTokens"] = state.lastPromptTokens;
    json["lastCompletionTokens"] = state.lastCompletionTokens;
    json["lastCost"] = state.lastCost;
    // An empty optional writes no key at all, rather than null; reading the object back leaves it
    // empty again.
    if (state.sessionId) {
        json["sessionId"] = *state.sessionId;
    }
    if (state.model) {
        json["model"] = *state.model;
    }
    json["emittedSession"] = state.emittedSession;
}

void from_json(const nlohmann::json &json, VibeFolderState &state) {
    wire::expectObject(json);
    // Fields are assigned one by one, so a throw part-way leaves the earlier ones overwritten. A
    // new required key would reject entries written without it.
    state.metaMtimeMs = wire::required(json, "metaMtimeMs", wire::integer);
    state.messagesParsedBytes = wire::required(json, "messagesParsedBytes", wire::integer);
    state.lastPromptTokens = wire::required(json, "lastPromptTokens", wire::integer);
    state.lastCompletionTokens = wire::required(json, "lastCompletionTokens", wire::integer);
    state.lastCost = wire::required(json, "lastCost", wire::number);
    state.sessionId = wire::optional(json, "sessionId", utf8Text);
    state.model = wire::optional(json, "model", utf8Text);
    state.emittedSession = wire::required(json, "emittedSession", wire::boolean);
}

} // namespace tarnwick
