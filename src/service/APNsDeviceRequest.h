#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json_fwd.hpp>

namespace tarnwick {

// The body of PUT and DELETE /v1/devices/apns. Every key is always written.
struct APNsDeviceRequest {
    QString token;           // "token": the push device token (a secret of the device; never logged)
    QString environment;     // "environment": the push environment the app is entitled to
    QString timeZone;        // "time_zone": identifier of the current time zone
    bool townAlerts = false; // "town_alerts"

    bool operator==(const APNsDeviceRequest &) const = default;

    // The compact JSON body. Cannot fail.
    QByteArray encode() const;
};

void to_json(nlohmann::json &json, const APNsDeviceRequest &request);

} // namespace tarnwick
