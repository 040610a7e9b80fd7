#include "service/ErrorText.h"

#include "service/APIError.h"
#include "service/AuthError.h"
#include "service/DecodingError.h"
#include "service/KeychainError.h"
#include "service/NetworkError.h"

namespace tarnwick {

QString errorText(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const APIError &apiError) {
        return apiError.userText();
    } catch (const NetworkError &networkError) {
        return networkError.userText();
    } catch (const DecodingError &decodingError) {
        return decodingError.userText();
    } catch (const KeychainError &keychainError) {
        // The keyring layer's own reason says what the status cannot (no Secret Service, locked, refused).
        const QString what = QString::fromUtf8(keychainError.what());
        return keychainError.detail().isEmpty() ? what : what + QStringLiteral(": ") + keychainError.detail();
    } catch (const std::exception &other) {
        return QString::fromUtf8(other.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

bool isSignInCancelled(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const AuthError &authError) {
        return authError.kind() == AuthError::Kind::cancelled;
    } catch (...) {
        return false;
    }
}

QString signInFailureText(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const AuthError &authError) {
        switch (authError.kind()) {
        case AuthError::Kind::cancelled:
            return QStringLiteral("The sign-in was cancelled.");
        case AuthError::Kind::codeParsingFailed:
            return QStringLiteral("The sign-in answer could not be read.");
        case AuthError::Kind::tokenExchangeFailed:
            return QStringLiteral("The sign-in could not be completed.");
        case AuthError::Kind::tokenRefreshFailed:
            return QStringLiteral("The sign-in could not be renewed.");
        }
        return QStringLiteral("The sign-in failed.");
    } catch (const KeychainError &keychainError) {
        switch (keychainError.kind()) {
        case KeychainError::Kind::saveFailed:
            return QStringLiteral("The keyring did not store the sign-in.");
        case KeychainError::Kind::readFailed:
            return QStringLiteral("The keyring could not be read.");
        case KeychainError::Kind::deleteFailed:
            return QStringLiteral("The keyring did not remove an item.");
        }
        return QStringLiteral("The keyring could not be used.");
    } catch (...) {
        return errorText(std::current_exception());
    }
}

} // namespace tarnwick
