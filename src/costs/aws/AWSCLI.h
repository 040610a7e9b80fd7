#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>

namespace tarnwick {

// The environment of every AWS CLI run, made from `environment` (the app's): the variables that would pick
// other credentials or another profile (AWS_ACCESS_KEY_ID, AWS_SECRET_ACCESS_KEY, AWS_SESSION_TOKEN,
// AWS_PROFILE, AWS_DEFAULT_PROFILE) removed, "AWS_PAGER" empty, "AWS_CLI_AUTO_PROMPT" "off" and
// "AWS_EC2_METADATA_DISABLED" "true"; everything else passes through.
std::map<QString, QString> awsCLIEnvironment(std::map<QString, QString> environment);
// The app's own process environment as a map.
std::map<QString, QString> processEnvironment();

// Where the AWS CLI is looked for first: /opt/homebrew/bin, /usr/local/bin, /usr/bin, then ~/.local/bin (where
// pip and the AWS installer put it for one user).
QStringList awsCLIFolders();

// The path of the `aws` executable: the first in `folders`, else what the user's login shell answers to
// "command -v aws" within 5 s (its last line, when that is an absolute path to an executable file). The shell
// is `shell` when it is an absolute path to an executable file, else the account's shell from the password
// database, else /bin/sh. Then the absolute folders of the app's own PATH, which a login shell may have set
// anew (Debian's /etc/profile does) without a version manager's shims. Nothing when none is found; never throws.
QCoro::Task<std::optional<QString>> locateAWSCLI(std::optional<QString> shell, QStringList folders = awsCLIFolders());

} // namespace tarnwick
