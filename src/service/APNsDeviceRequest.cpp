/*
 * Encodes the device record as JSON; encode() reaches to_json through nlohmann's converting
 * constructor.
 */
#include "service/APNsDeviceRequest.h"

#include "service/WireJson.h"

namespace tarnwick {

void to_json(nlohmann::json &json, const APNsDeviceRequest &request) {
    // Replaces whatever the target held, so no earlier keys survive.
    json = nlohmann::json::object();
    json["token"] = request.token.toStdString();
    json["environment"] = request.environment.toStdString();
    json["time_zone"] = request.timeZone.toStdString();
    json["town_alerts"] = request.townAlerts;
}

QByteArray APNsDeviceRequest::encode() const {
    return wire::encode(nlohmann::json(*this));
}

} // namespace tarnwick
