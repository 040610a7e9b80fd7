/*
 * Gives each sign-in failure a fixed name as a string literal, so the returned pointer stays valid
 * after the error is gone.
 */
#include "service/AuthError.h"

namespace tarnwick {

const char *AuthError::what() const noexcept {
    switch (kind_) {
    case Kind::codeParsingFailed:
        return "AuthError.codeParsingFailed";
    case Kind::tokenExchangeFailed:
        return "AuthError.tokenExchangeFailed";
    case Kind::tokenRefreshFailed:
        return "AuthError.tokenRefreshFailed";
    case Kind::cancelled:
        return "AuthError.cancelled";
    }
    // Reached only when kind_ holds no listed enumerator.
    return "AuthError";
}

} // namespace tarnwick
