/*
 * Writes a submission as a JSON object with its texts in UTF-8, and encodes that object to bytes.
 */
#include "community/AgentSubmissionBody.h"

#include "service/WireJson.h"

namespace tarnwick {

void to_json(nlohmann::json &json, const AgentSubmissionBody &body) {
    // Replaces whatever the caller's value held, so no old keys remain.
    json = nlohmann::json::object();
    json["name"] = body.name.toStdString();
    json["job"] = body.job.toStdString();
    json["instructions"] = body.instructions.toStdString();
    nlohmann::json tools = nlohmann::json::array();
    for (const QString &tool : body.tools) {
        tools.push_back(tool.toStdString());
    }
    json["tools"] = std::move(tools);
    // Both arms are spelled as json because the conditional needs one common type.
    json["credit"] = body.credit ? nlohmann::json(body.credit->toStdString()) : nlohmann::json(nullptr);
    json["licence"] = body.licence.toStdString();
    if (body.replaces) {
        json["replaces"] = body.replaces->toStdString();
    }
}

QByteArray AgentSubmissionBody::encoded() const {
    nlohmann::json json;
    to_json(json, *this);
    return wire::encode(json);
}

} // namespace tarnwick
