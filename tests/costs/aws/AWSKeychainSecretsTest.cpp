// The pasted AWS keys against a real gnome-keyring on the test's private session bus.
#include "DBusHarness.h"
#include "RunTask.h"
#include "TempHome.h"

#include "costs/aws/AWSKeychainSecrets.h"

#include <gtest/gtest.h>

using namespace tarnwick;
using namespace tarnwick::test;
using Status = platform::Keychain::Status;

namespace {

class AWSKeychainSecretsTest : public ::testing::Test {
protected:
    TempHome home;
    SessionKeyring keyring;
    AWSKeychainSecrets secrets;
};

} // namespace

TEST(AWSKeychainSecretsAccounts, TheTwoAccountsUnderTheAppsService) {
    EXPECT_EQ(AWSKeychainSecrets().service(), QStringLiteral("com.tarnwick.mac"));
    EXPECT_EQ(AWSSecretStoring::accessKeyIdAccount, QStringLiteral("aws-access-key-id"));
    EXPECT_EQ(AWSSecretStoring::secretAccessKeyAccount, QStringLiteral("aws-secret-access-key"));
}

TEST_F(AWSKeychainSecretsTest, SavingReplacesAndValuesKeepTheirSpaces) {
    EXPECT_EQ(runTask(secrets.read("aws-access-key-id")), std::nullopt);
    runTask(secrets.save("AKIAFIRST", "aws-access-key-id"));
    runTask(secrets.save("  AKIASECOND", "aws-access-key-id"));
    EXPECT_EQ(runTask(secrets.read("aws-access-key-id")), QStringLiteral("  AKIASECOND"));
    runTask(secrets.save(" secret with spaces ", "aws-secret-access-key"));
    EXPECT_EQ(runTask(secrets.loadAccessKeys()),
              std::make_pair(QStringLiteral("  AKIASECOND"), QStringLiteral(" secret with spaces ")));
}

TEST_F(AWSKeychainSecretsTest, DeletingIsDoneAlsoForAMissingItem) {
    EXPECT_NO_THROW(runTask(secrets.remove("aws-secret-access-key")));
    runTask(secrets.save("AKIA", "aws-access-key-id"));
    runTask(secrets.remove("aws-access-key-id"));
    EXPECT_EQ(runTask(secrets.read("aws-access-key-id")), std::nullopt);
}

TEST_F(AWSKeychainSecretsTest, AKeyIdWithoutASecretIsNoPair) {
    runTask(secrets.save("AKIA", "aws-access-key-id"));
    EXPECT_EQ(runTask(secrets.loadAccessKeys()), std::nullopt);
    runTask(secrets.save("", "aws-secret-access-key"));
    EXPECT_EQ(runTask(secrets.loadAccessKeys()), std::nullopt);
    runTask(secrets.save("S", "aws-secret-access-key"));
    runTask(secrets.save("", "aws-access-key-id"));
    EXPECT_EQ(runTask(secrets.loadAccessKeys()), std::nullopt);
}

TEST(AWSKeychainSecretsWithoutKeyring, ReadsGiveNothingAndWritesThrowWithTheStatus) {
    TempHome home;
    AWSKeychainSecrets secrets;
    EXPECT_EQ(runTask(secrets.read("aws-access-key-id")), std::nullopt);
    EXPECT_EQ(runTask(secrets.loadAccessKeys()), std::nullopt);
    try {
        runTask(secrets.save("AKIA", "aws-access-key-id"));
        ADD_FAILURE() << "saved without a keyring";
    } catch (const AWSKeychainError &error) {
        EXPECT_EQ(error, AWSKeychainError::saveFailed(Status::Unavailable));
    }
    try {
        runTask(secrets.remove("aws-access-key-id"));
        ADD_FAILURE() << "deleted without a keyring";
    } catch (const AWSKeychainError &error) {
        EXPECT_EQ(error, AWSKeychainError::deleteFailed(Status::Unavailable));
    }
}
