#include "quota/FindClaudeCLI.h"

#include "platform/Paths.h"
#include "platform/ToolFinder.h"

namespace tarnwick {

namespace {

const QString claudeName = QStringLiteral("claude");

} // namespace

QStringList claudeCLICandidatePaths() {
    return {platform::Paths::inHome(QStringLiteral(".local/bin/claude")),
            QStringLiteral("/home/linuxbrew/.linuxbrew/bin/claude"), QStringLiteral("/usr/local/bin/claude"),
            platform::Paths::inHome(QStringLiteral(".claude/local/claude"))};
}

QString claudeCLISearchedPlaces() {
    QStringList folders;
    for (const QString &candidate : claudeCLICandidatePaths()) {
        folders.append(withHomeAbbreviated(candidate.section(QLatin1Char('/'), 0, -2)));
    }
    return folders.join(QStringLiteral(", ")) + QStringLiteral(", the login shell's PATH or the app's PATH");
}

QCoro::Task<std::optional<QString>> findClaudeCLI() {
    for (const QString &candidate : claudeCLICandidatePaths()) {
        if (platform::ToolFinder::isExecutableFile(candidate)) {
            co_return candidate;
        }
    }
    // The fixed places have been tried above; what is left is the login shell, then the app's PATH.
    platform::ToolSearch search(claudeName);
    search.folders = QStringList();
    platform::ToolFinder finder;
    co_return co_await finder.find(std::move(search));
}

QString withHomeAbbreviated(const QString &path) {
    const QString home = platform::Paths::home();
    // A home of "/" would turn every slash into "~".
    if (home.isEmpty() || home == QLatin1String("/")) {
        return path;
    }
    return QString(path).replace(home, QStringLiteral("~"));
}

} // namespace tarnwick
