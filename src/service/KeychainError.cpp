#include "service/KeychainError.h"

namespace tarnwick {

namespace {

const char *kindName(KeychainError::Kind kind) {
    switch (kind) {
    case KeychainError::Kind::saveFailed:
        return "saveFailed";
    case KeychainError::Kind::readFailed:
        return "readFailed";
    case KeychainError::Kind::deleteFailed:
        return "deleteFailed";
    }
    return "?";
}

const char *statusName(platform::Keychain::Status status) {
    switch (status) {
    case platform::Keychain::Status::Ok:
        return "ok";
    case platform::Keychain::Status::NotFound:
        return "not found";
    case platform::Keychain::Status::Unavailable:
        return "unavailable";
    case platform::Keychain::Status::Invalid:
        return "invalid";
    }
    return "?";
}

} // namespace

KeychainError::KeychainError(Kind kind, platform::Keychain::Status status, QString detail)
    : kind_(kind)
    , status_(status)
    , detail_(std::move(detail))
    , what_(std::string("KeychainError.") + kindName(kind) + " (" + statusName(status) + ")") {}

} // namespace tarnwick
