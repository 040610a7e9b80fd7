#pragma once

#include "platform/Keychain.h"

#include <QString>

#include <exception>
#include <string>

namespace tarnwick {

// What went wrong with a credential in the keyring. It has no text for people: callers that report it
// word the message themselves. `status` tells why: `Unavailable` when no Secret Service answered, the
// keyring is locked or it refused; `Invalid` when the request never reached it. `detail` is the keyring
// layer's own reason, for the debug log; it never holds a stored value.
class KeychainError : public std::exception {
public:
    enum class Kind {
        saveFailed,   // KeychainService::save
        readFailed,   // KeychainService::read
        deleteFailed, // KeychainService::remove, KeychainService::deleteAll
    };

    KeychainError(Kind kind, platform::Keychain::Status status, QString detail);

    Kind kind() const { return kind_; }
    platform::Keychain::Status status() const { return status_; }
    QString detail() const { return detail_; }
    const char *what() const noexcept override { return what_.c_str(); }

    bool operator==(const KeychainError &other) const { return kind_ == other.kind_ && status_ == other.status_; }

private:
    Kind kind_;
    platform::Keychain::Status status_;
    QString detail_;
    std::string what_;
};

} // namespace tarnwick
