/*
 * Builds the request's JSON object in to_json(), which encode() reaches through the nlohmann::json
 * conversion before wire::encode() makes the bytes.
 */
#include "service/CreateAPIKeyRequest.h"

#include "service/WireJson.h"

namespace tarnwick {

void to_json(nlohmann::json &json, const CreateAPIKeyRequest &request) {
    json = nlohmann::json::object();
    json["label"] = request.label.toStdString();
    if (request.sourceType)
        json["source_type"] = request.sourceType->toStdString();
}

QByteArray CreateAPIKeyRequest::encode() const {
    return wire::encode(nlohmann::json(*this));
}

} // namespace tarnwick
