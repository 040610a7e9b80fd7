// Every failure of the cost feature as the one error the user sees, and that error's card.
#include "costs/aws/CostError.h"
#include "costs/aws/CostErrorCopy.h"
#include "service/NetworkError.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <vector>

using namespace tarnwick;

namespace {

const QString invalidNameText = QStringLiteral(
    "That profile name has characters Tarnwick won't pass to the AWS CLI. Pick another profile in Settings.");

} // namespace

TEST(CostErrorFromCode, MapsEveryCode) {
    const std::optional<QString> none;
    const std::optional<QString> profile = QStringLiteral("dev");
    struct Case {
        const char *code;
        std::optional<QString> message;
        CostError expected;
    };
    const std::vector<Case> cases = {
        {"AccessDeniedException", QString("User is not authorized"), CostError::accessDenied()},
        {"AccessDeniedException", QString("User not enabled for Cost Explorer access"), CostError::notEnabled()},
        {"AccessDeniedException", QString("NOT ENABLED FOR COST EXPLORER"), CostError::notEnabled()},
        {"AccessDenied", QString("Not Enabled For Cost Explorer yet"), CostError::notEnabled()},
        {"AccessDenied", none, CostError::accessDenied()},
        {"DataUnavailableException", QString("Data is not available"), CostError::notEnabled()},
        {"ExpiredToken", none, CostError::needsSignIn(profile)},
        {"ExpiredTokenException", QString("The security token included in the request is expired"),
         CostError::needsSignIn(profile)},
        {"UnauthorizedException", none, CostError::needsSignIn(profile)},
        {"InvalidGrantException", none, CostError::needsSignIn(profile)},
        {"UnrecognizedClientException", none, CostError::credentialsInvalid()},
        {"InvalidClientTokenId", QString("bad"), CostError::credentialsInvalid()},
        {"SignatureDoesNotMatch", none, CostError::credentialsInvalid()},
        {"ThrottlingException", QString("Rate exceeded"), CostError::other("Rate exceeded")},
        {"ThrottlingException", none, CostError::other("ThrottlingException")},
        {"accessdeniedexception", none, CostError::other("accessdeniedexception")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(CostError::fromCode(QString::fromLatin1(c.code), c.message, profile), c.expected);
    }
    EXPECT_EQ(CostError::fromCode("ExpiredToken", none, none), CostError::needsSignIn(none));
}

TEST(CostErrorFromClientError, MapsEveryKind) {
    const QString long201 = QString(201, QLatin1Char('x'));
    const QString whole200 = QString(200, QLatin1Char('y'));
    struct Case {
        const char *what;
        AWSClientError given;
        CostError expected;
    };
    const std::vector<Case> cases = {
        {"sign-in", AWSClientError::needsSignIn("team"), CostError::needsSignIn(QString("team"))},
        {"sign-in without a profile", AWSClientError::needsSignIn(""), CostError::needsSignIn(std::nullopt)},
        {"access denied", AWSClientError::accessDenied("nope"), CostError::accessDenied()},
        {"invalid name", AWSClientError::invalidProfileName("a;b"), CostError::other(invalidNameText)},
        {"cli message trimmed", AWSClientError::cliFailed("  failed\n\n"), CostError::other("failed")},
        {"cli message of 201", AWSClientError::cliFailed(long201), CostError::other(QString(200, 'x') + "…")},
        {"cli message of 200", AWSClientError::cliFailed("\n" + whole200 + "\n"), CostError::other(whole200)},
        {"cli message of blanks", AWSClientError::cliFailed(" \n\t "), CostError::other("")},
        {"service with message", AWSClientError::service("Throttling", " slow down \n"), CostError::other("slow down")},
        {"service without message", AWSClientError::service("Throttling", ""), CostError::other("Throttling")},
        {"service of blanks", AWSClientError::service("Throttling", "   "), CostError::other("")},
        {"service long", AWSClientError::service("Throttling", long201), CostError::other(QString(200, 'x') + "…")},
        {"expired token", AWSClientError::service("ExpiredToken", "expired"), CostError::needsSignIn(std::nullopt)},
        {"service not enabled", AWSClientError::service("AccessDeniedException", "Not enabled for Cost Explorer"),
         CostError::notEnabled()},
        {"not connected", AWSClientError::notConnected(), CostError::notConnected()},
        {"cli missing", AWSClientError::cliMissing(), CostError::cliMissing()},
        {"keys refused", AWSClientError::credentialsInvalid(), CostError::credentialsInvalid()},
        {"explorer off", AWSClientError::costExplorerNotEnabled(), CostError::notEnabled()},
        {"network", AWSClientError::network(), CostError::network()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CostError::from(c.given), c.expected);
        EXPECT_EQ(CostError::from(std::make_exception_ptr(c.given)), c.expected);
    }
}

TEST(CostErrorFromClientError, CutsAtUserPerceivedCharacters) {
    // "é" written as e and a combining accent: two UTF-16 units, one character.
    const QString accented = QStringLiteral("e\u0301");
    QString text;
    for (int index = 0; index < 150; ++index) {
        text += accented;
    }
    EXPECT_EQ(CostError::shortened(text), text) << "150 characters stay whole though they are 300 units";
    for (int index = 0; index < 51; ++index) {
        text += accented;
    }
    QString first200;
    for (int index = 0; index < 200; ++index) {
        first200 += accented;
    }
    EXPECT_EQ(CostError::shortened(text), first200 + "…");
}

TEST(CostErrorFromAnyError, KeepsCostErrorsAndNamesTheRest) {
    EXPECT_EQ(CostError::from(std::make_exception_ptr(CostError::notEnabled())), CostError::notEnabled());
    EXPECT_EQ(CostError::from(std::make_exception_ptr(
                  NetworkError(QNetworkReply::HostNotFoundError, QStringLiteral("Host not found")))),
              CostError::network());
    EXPECT_EQ(CostError::from(std::make_exception_ptr(std::runtime_error("disk on fire"))),
              CostError::other("disk on fire"));
    EXPECT_EQ(CostError::from(std::make_exception_ptr(42)).kind(), CostError::Kind::other);
}

TEST(CostErrorCopy, GivesEveryCardItsTexts) {
    using Target = CostErrorCopy::Target;
    using Action = CostErrorCopy::Action;
    using Info = CostErrorCopy::Info;
    const QString signInTail = QStringLiteral(
        " in a terminal and the costs come back on their own. Tarnwick opens the browser to sign you in only when "
        "you click Sign in.");
    struct Case {
        CostError error;
        Info expected;
    };
    const std::vector<Case> cases = {
        {CostError::needsSignIn(std::nullopt),
         {"Your AWS sign-in has expired", "Run aws sso login" + signInTail, std::nullopt, QString("aws sso login")}},
        {CostError::other("Rate exceeded"), {"Couldn't load costs", "Rate exceeded", std::nullopt, std::nullopt}},
        {CostError::other(""), {"Couldn't load costs", "", std::nullopt, std::nullopt}},
        {CostError::notConnected(),
         {"Connect AWS to see costs",
          "Add an AWS profile or access key in Settings and your monthly spend will show here.",
          Action{"Open Settings", Target::settings()}, std::nullopt}},
        {CostError::cliMissing(),
         {"This profile needs the AWS CLI",
          "Your AWS profile signs in through the aws command, which isn't installed on this computer. Install it, "
          "or use an access key in Settings instead.",
          Action{"How to install it", Target::page(AWSLinks::cliInstallGuide())}, std::nullopt}},
        {CostError::notEnabled(),
         {"Turn on AWS Cost Explorer",
          "AWS needs Cost Explorer switched on once, in your main account. Open it and the first numbers arrive "
          "within 24 hours.",
          Action{"Open Cost Explorer", Target::page(AWSLinks::costExplorer())}, std::nullopt}},
        {CostError::accessDenied(),
         {"AWS won't share billing data yet",
          "Your AWS user isn't allowed to read costs. Signed in as the account owner, turn on \"IAM user and role "
          "access to Billing information\" in Account settings.",
          Action{"How to turn it on", Target::page(AWSLinks::billingAccessHelp())}, std::nullopt}},
        {CostError::credentialsInvalid(),
         {"AWS didn't accept these keys", "The access key may have been deleted or mistyped. Check it in Settings.",
          Action{"Open Settings", Target::settings()}, std::nullopt}},
        {CostError::network(),
         {"Couldn't reach AWS", "Check your internet connection. Costs will update next time you open this.",
          std::nullopt, std::nullopt}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.error.debugText().toStdString());
        const Info info = CostErrorCopy::info(c.error);
        EXPECT_EQ(info, c.expected);
        EXPECT_EQ(info.command.has_value(), c.error.kind() == CostError::Kind::needsSignIn);
    }
}

TEST(CostErrorCopy, QuotesTheProfileOfTheSignInCommand) {
    const struct {
        std::optional<QString> profile;
        const char *command;
    } cases[] = {
        {std::nullopt, "aws sso login"},
        {QString(""), "aws sso login"},
        {QString("team-a.prod_2"), "aws sso login --profile team-a.prod_2"},
        {QString("me@corp+x"), "aws sso login --profile me@corp+x"},
        {QString("my profile"), "aws sso login --profile 'my profile'"},
        {QString("café"), "aws sso login --profile 'café'"},
        {QString("o'neil"), "aws sso login --profile 'o'\\''neil'"},
        {QString("$(id)"), "aws sso login --profile '$(id)'"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        const CostErrorCopy::Info info = CostErrorCopy::info(CostError::needsSignIn(c.profile));
        EXPECT_EQ(info.command, QString::fromUtf8(c.command));
        EXPECT_TRUE(info.detail.startsWith("Run " + QString::fromUtf8(c.command) + " in a terminal"));
    }
}

TEST(AWSLinks, PointAtTheAwsPagesOverHttps) {
    EXPECT_EQ(AWSLinks::billingConsole(), QUrl("https://console.aws.amazon.com/billing/home"));
    EXPECT_EQ(AWSLinks::costExplorer().path(), "/cost-management/home");
    EXPECT_EQ(AWSLinks::costExplorer().fragment(), "/cost-explorer");
    EXPECT_EQ(AWSLinks::billingAccessHelp().fragment(), "ControllingAccessWebsite-Activate");
    for (const QUrl &url : {AWSLinks::billingConsole(), AWSLinks::costExplorer(), AWSLinks::billingAccessHelp(),
                            AWSLinks::cliInstallGuide()}) {
        EXPECT_TRUE(url.isValid());
        EXPECT_EQ(url.scheme(), "https");
    }
}
