// The sharing edit of a repository's .claude/settings.local.json and the .git/info/exclude line that keeps a
// new one out of git (links tarnwick_fuzz_core). The input is the settings file (none when its part is empty
// and the first byte is even) and the exclude file. Properties: a refused file is left byte for byte, and only
// a file that is not a JSON object is refused; otherwise every member but "worktree", and every member of
// "worktree" but "symlinkDirectories", keeps its value, the list is the user's with the shared folders added
// after it, once each; sharing again changes nothing; stopping takes exactly those folders out again. A new
// file is kept out of git: the exclude file gains one line at its end, as git itself then confirms, and
// nothing else of it changes; one git already ignores is not touched.
#include "FuzzSupport.h"
#include "SecondReader.h"

#include "agents/AgentFiles.h"
#include "agents/ClaudeSettingsFile.h"
#include "service/DebugLog.h"
#include "worktrees/WorktreeGit.h"
#include "worktrees/WorktreeSharing.h"

#include <QDir>
#include <QProcess>

#include <nlohmann/json.hpp>

using namespace tarnwick;
using nlohmann::json;

namespace {

const QString localSettings = QStringLiteral(".claude/settings.local.json");
// A newline inside a folder's name is part of it.
const QStringList folders{QStringLiteral("node_modules"), QStringLiteral("web/node_modules"),
                          QStringLiteral("odd\nname/.venv")};

std::optional<json> object(const QByteArray &bytes) {
    std::optional<json> value = AgentFiles::parseJson(bytes, AgentFiles::Numbers::keepText);
    const bool isObject = value && value->is_object();
    const std::optional<bool> secondReader = fuzz::isObjectToSimdjson(bytes);
    fuzz::check(!secondReader || *secondReader == isObject, "the editor and simdjson judge the file differently");
    if (!isObject) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::vector<std::string>> strings(const json &value) {
    if (!value.is_array()) {
        return std::nullopt;
    }
    std::vector<std::string> list;
    for (const json &item : value) {
        if (!item.is_string()) {
            return std::nullopt;
        }
        list.push_back(item.get<std::string>());
    }
    return list;
}

// The members the edits do not own: everything but worktree.symlinkDirectories ("worktree" of another kind is
// replaced by the app's object, and a list of another kind by the app's list).
json others(json root) {
    if (root.contains("worktree") && !root["worktree"].is_object()) {
        root.erase("worktree");
    } else if (root.contains("worktree")) {
        root["worktree"].erase("symlinkDirectories");
        if (root["worktree"].empty()) {
            root.erase("worktree");
        }
    }
    return root;
}

std::vector<std::string> listOf(const json &root) {
    if (!root.contains("worktree") || !root["worktree"].is_object() ||
        !root["worktree"].contains("symlinkDirectories")) {
        return {};
    }
    const std::optional<std::vector<std::string>> list = strings(root["worktree"]["symlinkDirectories"]);
    fuzz::check(list.has_value(), "the shared folders are not a list of strings");
    return *list;
}

const WorktreeGit &git() {
    static const WorktreeGit runner = [] {
        const std::optional<WorktreeGit> found = WorktreeGit::find();
        fuzz::check(found.has_value(), "git is not installed");
        return *found;
    }();
    return runner;
}

// Whether git ignores the settings file of `root`: 0 yes, 1 no, anything else when it cannot say.
int ignoreStatus(const QString &root) {
    const std::optional<WorktreeGit::Result> result =
        git().run({QStringLiteral("check-ignore"), QStringLiteral("-q"), localSettings}, root);
    return result ? result->status : -1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const fuzz::Split split = fuzz::splitInput(data, size);
    const QByteArray settings = split.rest.left(split.at);
    const QByteArray exclude = split.rest.mid(split.at);
    const bool present = !settings.isEmpty() || (size > 0 && data[0] % 2 == 1);

    static const QString root = [] {
        const QString folder = fuzz::freshFolder(QStringLiteral("repository"));
        QProcess init;
        init.start(git().binary(), {QStringLiteral("init"), QStringLiteral("-q"), folder});
        fuzz::check(init.waitForFinished(30000) && init.exitCode() == 0, "git init failed");
        return folder;
    }();
    static DebugLog log(fuzz::freshFolder(QStringLiteral("sharing-log")));
    ClaudeSettingsFile::forgetThisRun();
    QDir(root + QStringLiteral("/.claude")).removeRecursively();
    fuzz::check(QDir().mkpath(root + QStringLiteral("/.claude")), "the .claude folder could not be made");
    const QString path = root + QLatin1Char('/') + localSettings;
    const QString excludePath = root + QStringLiteral("/.git/info/exclude");
    if (present) {
        fuzz::writeFile(path, settings);
    }
    fuzz::writeFile(excludePath, exclude);
    const int ignoredBefore = present ? -1 : ignoreStatus(root);

    const std::optional<json> before = present ? object(settings) : json::object();
    const bool blank = present && AgentFiles::isBlank(settings);
    const std::optional<QString> problem = WorktreeSharing::share(folders, root, &git(), log);
    if (problem) {
        fuzz::check(!before && !blank, "a JSON object was refused");
        fuzz::check(fuzz::readFile(path) == settings, "a refused file was changed");
        fuzz::check(fuzz::readFile(excludePath) == exclude, "a refusal changed the exclude file");
        return 0;
    }
    fuzz::check(before.has_value() || blank, "a file that is not a JSON object was edited");
    const json start = before.value_or(json::object());
    const QByteArray written = fuzz::readFile(path);
    fuzz::checkReadersAgree(written, "another JSON reader reads the shared settings differently");
    const std::optional<json> after = object(written);
    fuzz::check(after.has_value(), "the shared settings are not a JSON object");
    fuzz::check(others(*after) == others(start), "sharing lost or changed a member it does not own");
    std::vector<std::string> expected =
        start.contains("worktree") && start["worktree"].is_object() && start["worktree"].contains("symlinkDirectories")
            ? strings(start["worktree"]["symlinkDirectories"]).value_or(std::vector<std::string>{})
            : std::vector<std::string>{};
    const std::vector<std::string> userList = expected;
    for (const QString &folder : folders) {
        if (std::find(expected.begin(), expected.end(), folder.toStdString()) == expected.end()) {
            expected.push_back(folder.toStdString());
        }
    }
    fuzz::check(listOf(*after) == expected, "the shared folders are not the user's with these added");

    if (!present) {
        const QByteArray excludeAfter = fuzz::readFile(excludePath);
        if (ignoredBefore == 0) {
            fuzz::check(excludeAfter == exclude, "the exclude file changed although git ignored the file");
        } else if (ignoredBefore == 1) {
            QByteArray wanted = exclude;
            if (!wanted.isEmpty() && !wanted.endsWith('\n')) {
                wanted += '\n';
            }
            wanted += localSettings.toUtf8() + '\n';
            fuzz::check(excludeAfter == wanted, "the exclude file did not gain exactly the one line");
            fuzz::check(ignoreStatus(root) == 0, "git does not ignore the new settings file");
        }
    } else {
        fuzz::check(fuzz::readFile(excludePath) == exclude, "the exclude file changed for a file that was there");
    }

    fuzz::check(!WorktreeSharing::share(folders, root, &git(), log).has_value(), "sharing again was refused");
    fuzz::check(fuzz::readFile(path) == written, "sharing again changed the file");

    fuzz::check(!WorktreeSharing::stopSharing(folders, root, log).has_value(), "stopping was refused");
    const std::optional<json> stopped = object(fuzz::readFile(path));
    fuzz::check(stopped.has_value(), "the settings are not a JSON object once sharing stopped");
    fuzz::check(others(*stopped) == others(start), "stopping lost or changed a member it does not own");
    std::vector<std::string> remaining;
    for (const std::string &item : userList) {
        if (!folders.contains(QString::fromStdString(item))) {
            remaining.push_back(item);
        }
    }
    fuzz::check(listOf(*stopped) == remaining, "stopping did not take out exactly the shared folders");
    return 0;
}
