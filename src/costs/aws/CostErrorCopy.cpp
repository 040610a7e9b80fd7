#include "costs/aws/CostErrorCopy.h"

#include <algorithm>

namespace tarnwick {

namespace AWSLinks {

const QUrl &billingConsole() {
    static const QUrl url(QStringLiteral("https://console.aws.amazon.com/billing/home"));
    return url;
}

const QUrl &costExplorer() {
    static const QUrl url(QStringLiteral("https://console.aws.amazon.com/cost-management/home#/cost-explorer"));
    return url;
}

const QUrl &billingAccessHelp() {
    static const QUrl url(QStringLiteral("https://docs.aws.amazon.com/awsaccountbilling/latest/aboutv2/"
                                         "control-access-billing.html#ControllingAccessWebsite-Activate"));
    return url;
}

const QUrl &cliInstallGuide() {
    static const QUrl url(
        QStringLiteral("https://docs.aws.amazon.com/cli/latest/userguide/getting-started-install.html"));
    return url;
}

} // namespace AWSLinks

QString CostErrorCopy::shellWord(const QString &word) {
    static const QString marks = QStringLiteral("-._@+");
    const bool bare = std::all_of(word.cbegin(), word.cend(), [](QChar character) {
        const char16_t unit = character.unicode();
        return (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') || (unit >= u'0' && unit <= u'9') ||
               marks.contains(character);
    });
    if (bare) {
        return word;
    }
    QString quoted = word;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString CostErrorCopy::signInCommand(const std::optional<QString> &profile) {
    const QString command = QStringLiteral("aws sso login");
    if (!profile || profile->isEmpty()) {
        return command;
    }
    return command + QStringLiteral(" --profile ") + shellWord(*profile);
}

CostErrorCopy::Info CostErrorCopy::info(const CostError &error) {
    switch (error.kind()) {
    case CostError::Kind::needsSignIn: {
        const QString command = signInCommand(error.profile());
        return {QStringLiteral("Your AWS sign-in has expired"),
                QStringLiteral("Run ") + command +
                    QStringLiteral(" in a terminal and the costs come back on their own. Tarnwick opens the browser "
                                   "to sign you in only when you click Sign in."),
                std::nullopt, command};
    }
    case CostError::Kind::other:
        return {QStringLiteral("Couldn't load costs"), error.text(), std::nullopt, std::nullopt};
    case CostError::Kind::notConnected:
        return {QStringLiteral("Connect AWS to see costs"),
                QStringLiteral("Add an AWS profile or access key in Settings and your monthly spend will show here."),
                Action{QStringLiteral("Open Settings"), Target::settings()}, std::nullopt};
    case CostError::Kind::cliMissing:
        return {QStringLiteral("This profile needs the AWS CLI"),
                QStringLiteral("Your AWS profile signs in through the aws command, which isn't installed on this "
                               "computer. Install it, or use an access key in Settings instead."),
                Action{QStringLiteral("How to install it"), Target::page(AWSLinks::cliInstallGuide())}, std::nullopt};
    case CostError::Kind::notEnabled:
        return {QStringLiteral("Turn on AWS Cost Explorer"),
                QStringLiteral("AWS needs Cost Explorer switched on once, in your main account. Open it and the "
                               "first numbers arrive within 24 hours."),
                Action{QStringLiteral("Open Cost Explorer"), Target::page(AWSLinks::costExplorer())}, std::nullopt};
    case CostError::Kind::accessDenied:
        return {QStringLiteral("AWS won't share billing data yet"),
                QStringLiteral("Your AWS user isn't allowed to read costs. Signed in as the account owner, turn on "
                               "\"IAM user and role access to Billing information\" in Account settings."),
                Action{QStringLiteral("How to turn it on"), Target::page(AWSLinks::billingAccessHelp())}, std::nullopt};
    case CostError::Kind::credentialsInvalid:
        return {QStringLiteral("AWS didn't accept these keys"),
                QStringLiteral("The access key may have been deleted or mistyped. Check it in Settings."),
                Action{QStringLiteral("Open Settings"), Target::settings()}, std::nullopt};
    case CostError::Kind::network:
        return {QStringLiteral("Couldn't reach AWS"),
                QStringLiteral("Check your internet connection. Costs will update next time you open this."),
                std::nullopt, std::nullopt};
    }
    return {};
}

} // namespace tarnwick
