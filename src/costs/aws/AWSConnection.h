#pragma once

#include <QHashFunctions>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <functional>
#include <iosfwd>

namespace tarnwick {

// One AWS login the user connected: a named profile of the AWS configuration files (its name as the files
// spell it, compared exactly), or the one pair of access keys the user pasted, kept in the keyring. All
// access-key logins are equal. Logins key the credential cache and the cost service's per-login state.
class AWSConnection {
public:
    enum class Kind {
        profile,
        accessKeys,
    };

    // The access-key login.
    AWSConnection() = default;
    static AWSConnection profile(QString name);
    static AWSConnection accessKeys() { return {}; }

    Kind kind() const { return kind_; }
    // The profile's name; empty for the access-key login.
    const QString &name() const { return name_; }

    bool operator==(const AWSConnection &other) const { return kind_ == other.kind_ && name_ == other.name_; }

private:
    Kind kind_ = Kind::accessKeys;
    QString name_;
};

// The JSON form of one login: {"profile":{"name":"dev"}} or {"accessKeys":{}}. Reading ignores members it
// does not know at both levels; an object with neither key or both fails with DecodingError (wrongType at
// that object) whose detail is "Invalid number of keys found, expected one.", as does a "profile" or
// "accessKeys" value that is not an object, or a "name" that is missing or not a text.
void to_json(nlohmann::json &json, const AWSConnection &connection);
void from_json(const nlohmann::json &json, AWSConnection &connection);

size_t qHash(const AWSConnection &connection, size_t seed = 0) noexcept;
void PrintTo(const AWSConnection &connection, std::ostream *out);

} // namespace tarnwick

template <> struct std::hash<tarnwick::AWSConnection> {
    std::size_t operator()(const tarnwick::AWSConnection &connection) const noexcept {
        return tarnwick::qHash(connection);
    }
};
