#pragma once

#include "costs/aws/CostError.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace tarnwick {

// The outside AWS pages the cost feature links to. They open only through Workspace::open.
namespace AWSLinks {
const QUrl &billingConsole();
const QUrl &costExplorer();
const QUrl &billingAccessHelp();
const QUrl &cliInstallGuide();
} // namespace AWSLinks

// The card shown when AWS spend cannot be: what is wrong, why, and what to do next.
class CostErrorCopy {
public:
    struct Target {
        enum class Kind {
            url,          // open `url` in the browser
            openSettings, // open the AWS page of the settings
        };
        Kind kind = Kind::openSettings;
        QUrl url;

        static Target page(QUrl address) { return {Kind::url, std::move(address)}; }
        static Target settings() { return {Kind::openSettings, {}}; }
        bool operator==(const Target &other) const = default;
    };
    struct Action {
        QString title;
        Target target;
        bool operator==(const Action &other) const = default;
    };
    struct Info {
        QString title;
        QString detail;
        std::optional<Action> action;
        std::optional<QString> command; // a shell command to copy into a terminal
        bool operator==(const Info &other) const = default;
    };

    static Info info(const CostError &error);

    // "aws sso login", with " --profile " and the profile as a shell word when there is a profile.
    static QString signInCommand(const std::optional<QString> &profile);
    // `word` bare when it is only ASCII letters, digits and "-._@+"; else in single quotes, each single quote
    // inside written as '\''.
    static QString shellWord(const QString &word);
};

} // namespace tarnwick
