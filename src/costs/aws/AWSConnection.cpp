#include "costs/aws/AWSConnection.h"

#include "service/WireJson.h"

#include <nlohmann/json.hpp>

#include <ostream>

namespace tarnwick {

AWSConnection AWSConnection::profile(QString name) {
    AWSConnection connection;
    connection.kind_ = Kind::profile;
    connection.name_ = std::move(name);
    return connection;
}

void to_json(nlohmann::json &json, const AWSConnection &connection) {
    switch (connection.kind()) {
    case AWSConnection::Kind::profile:
        json = nlohmann::json{{"profile", {{"name", connection.name().toStdString()}}}};
        return;
    case AWSConnection::Kind::accessKeys:
        json = nlohmann::json{{"accessKeys", nlohmann::json::object()}};
        return;
    }
}

void from_json(const nlohmann::json &json, AWSConnection &connection) {
    wire::expectObject(json);
    const bool hasProfile = json.contains("profile");
    const bool hasAccessKeys = json.contains("accessKeys");
    if (hasProfile == hasAccessKeys) {
        throw DecodingError(DecodingError::Kind::wrongType, {},
                            QStringLiteral("Invalid number of keys found, expected one."));
    }
    if (hasProfile) {
        connection = AWSConnection::profile(wire::required(json, "profile", [](const wire::Json &value) {
            wire::expectObject(value);
            return wire::required(value, "name", wire::text);
        }));
        return;
    }
    wire::required(json, "accessKeys", [](const wire::Json &value) {
        wire::expectObject(value);
        return true;
    });
    connection = AWSConnection::accessKeys();
}

size_t qHash(const AWSConnection &connection, size_t seed) noexcept {
    return qHashMulti(seed, int(connection.kind()), connection.name());
}

void PrintTo(const AWSConnection &connection, std::ostream *out) {
    if (connection.kind() == AWSConnection::Kind::profile) {
        *out << "profile(" << connection.name().toStdString() << ")";
    } else {
        *out << "accessKeys";
    }
}

} // namespace tarnwick
