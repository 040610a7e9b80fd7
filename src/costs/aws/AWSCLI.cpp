#include "costs/aws/AWSCLI.h"

#include "platform/Paths.h"
#include "platform/ToolFinder.h"

#include <QProcessEnvironment>

#include <pwd.h>
#include <unistd.h>

#include <chrono>

namespace tarnwick {

namespace {

// The account's shell from the password database, when it is an executable file.
std::optional<QString> accountShell() {
    if (const passwd *entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_shell != nullptr) {
        const QString shell = QString::fromLocal8Bit(entry->pw_shell);
        if (platform::ToolFinder::isExecutableFile(shell)) {
            return shell;
        }
    }
    return std::nullopt;
}

} // namespace

std::map<QString, QString> awsCLIEnvironment(std::map<QString, QString> environment) {
    for (const char *name :
         {"AWS_ACCESS_KEY_ID", "AWS_SECRET_ACCESS_KEY", "AWS_SESSION_TOKEN", "AWS_PROFILE", "AWS_DEFAULT_PROFILE"}) {
        environment.erase(QString::fromLatin1(name));
    }
    environment[QStringLiteral("AWS_PAGER")] = QString();
    environment[QStringLiteral("AWS_CLI_AUTO_PROMPT")] = QStringLiteral("off");
    environment[QStringLiteral("AWS_EC2_METADATA_DISABLED")] = QStringLiteral("true");
    return environment;
}

std::map<QString, QString> processEnvironment() {
    std::map<QString, QString> environment;
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    for (const QString &name : system.keys()) {
        environment[name] = system.value(name);
    }
    return environment;
}

QStringList awsCLIFolders() {
    return {QStringLiteral("/opt/homebrew/bin"), QStringLiteral("/usr/local/bin"), QStringLiteral("/usr/bin"),
            platform::Paths::inHome(QStringLiteral(".local/bin"))};
}

QCoro::Task<std::optional<QString>> locateAWSCLI(std::optional<QString> shell, QStringList folders) {
    platform::ToolSearch search(QStringLiteral("aws"));
    search.folders = std::move(folders);
    search.useLoginShell = true;
    if (shell && shell->startsWith(QLatin1Char('/')) && platform::ToolFinder::isExecutableFile(*shell)) {
        search.shell = *shell;
    } else {
        search.shell = accountShell().value_or(QStringLiteral("/bin/sh"));
    }
    search.shellTimeout = std::chrono::seconds(5);
    // A pip or pyenv `aws` behind a shim may be only on the PATH the app started with.
    search.usePath = true;
    platform::ToolFinder finder;
    co_return co_await finder.find(std::move(search));
}

} // namespace tarnwick
