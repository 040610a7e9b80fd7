/*
 * Checks the wording shown for a failed sign-in and the flag that sets a cancelled one apart. Each
 * table row holds a stored exception with the text and flag expected for it, and one parameterised
 * test hands that exception to signInFailureText and isSignInCancelled. The rows mix sign-in,
 * keyring and service errors with a plain standard exception, so another kind of failure is
 * covered by adding a row.
 */
#include "service/APIError.h"
#include "service/AuthError.h"
#include "service/ErrorText.h"
#include "service/KeychainError.h"

#include <gtest/gtest.h>

#include <exception>
#include <stdexcept>

namespace tarnwick {
namespace {

struct FailureText {
    const char *name;
    // A pointer to the stored exception lets unrelated error types share one table while each
    // keeps its dynamic type for the functions under test.
    std::exception_ptr error;
    QString text;
    bool cancelled;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FailureText; a failing row is then printed by its name.
void PrintTo(const FailureText &row, std::ostream *out) {
    *out << row.name;
}

class SignInFailureTextTest : public ::testing::TestWithParam<FailureText> {};

TEST_P(SignInFailureTextTest, WordsEachFailureAndTellsACancellingApart) {
    const FailureText &row = GetParam();
    EXPECT_EQ(signInFailureText(row.error), row.text);
    EXPECT_EQ(isSignInCancelled(row.error), row.cancelled);
}

using Status = platform::Keychain::Status;

// The fixed sentences leave out the HTTP and keyring statuses the errors carry. The service row
// takes its expected text from APIError::userText(), so it proves the text is passed through, not
// how it is worded.
INSTANTIATE_TEST_SUITE_P(
    Errors, SignInFailureTextTest,
    ::testing::Values(
        FailureText{"cancelled", std::make_exception_ptr(AuthError(AuthError::Kind::cancelled)),
                    QStringLiteral("The sign-in was cancelled."), true},
        FailureText{"unreadableCallback", std::make_exception_ptr(AuthError(AuthError::Kind::codeParsingFailed)),
                    QStringLiteral("The sign-in answer could not be read."), false},
        FailureText{"exchangeRefused", std::make_exception_ptr(AuthError(AuthError::Kind::tokenExchangeFailed, 400)),
                    QStringLiteral("The sign-in could not be completed."), false},
        FailureText{"refreshRefused", std::make_exception_ptr(AuthError(AuthError::Kind::tokenRefreshFailed, 500)),
                    QStringLiteral("The sign-in could not be renewed."), false},
        FailureText{"keyringSave",
                    std::make_exception_ptr(KeychainError(KeychainError::Kind::saveFailed, Status::Unavailable, {})),
                    QStringLiteral("The keyring did not store the sign-in."), false},
        FailureText{"keyringRead",
                    std::make_exception_ptr(KeychainError(KeychainError::Kind::readFailed, Status::Unavailable, {})),
                    QStringLiteral("The keyring could not be read."), false},
        FailureText{"keyringDelete",
                    std::make_exception_ptr(KeychainError(KeychainError::Kind::deleteFailed, Status::Invalid, {})),
                    QStringLiteral("The keyring did not remove an item."), false},
        FailureText{"serviceRefusal", std::make_exception_ptr(APIError::httpError(500, QStringLiteral("/v1/api-keys"))),
                    APIError::httpError(500, QStringLiteral("/v1/api-keys")).userText(), false},
        FailureText{"anyOther", std::make_exception_ptr(std::runtime_error("the sign-in service is gone")),
                    QStringLiteral("the sign-in service is gone"), false}));

} // namespace
} // namespace tarnwick
