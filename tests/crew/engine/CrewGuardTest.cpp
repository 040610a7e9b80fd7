#include "crew/engine/CrewInstaller.h"

#include "TempHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include <nlohmann/json.hpp>

using tarnwick::CrewInstaller;
using tarnwick::test::TempHome;

namespace {

const QString jsonField = QStringLiteral(TARNWICK_BINARY_DIR "/src/tarnwick-json-field");

struct Outcome {
    int status = -1;
    QString error;
};

Outcome runProgram(const QString &program, const QStringList &arguments, const QByteArray &input,
                   const QString &home = {}) {
    QProcess process;
    if (!home.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home);
        process.setProcessEnvironment(environment);
    }
    process.start(program, arguments);
    process.write(input);
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(60000));
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardError())};
}

QByteArray call(const char *tool, nlohmann::json input, const QString &cwd = {}) {
    nlohmann::json call = {{"tool_name", tool}, {"tool_input", std::move(input)}};
    if (!cwd.isEmpty()) {
        call["cwd"] = cwd.toStdString();
    }
    return QByteArray::fromStdString(call.dump());
}

void git(const QString &folder, const QStringList &arguments) {
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("git"), arguments);
    ASSERT_TRUE(process.waitForFinished(60000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
}

QString makeRepository(const TempHome &home, const QString &name) {
    const QString folder = home.mkdir(name);
    git(folder, {QStringLiteral("init"), QStringLiteral("-q")});
    return folder;
}

class CrewGuard : public ::testing::Test {
protected:
    void SetUp() override {
        installer.emplace(home.path(), home.file(QStringLiteral("support")), jsonField);
        tarnwick::CrewRole role = tarnwick::CrewRole::catalog().first();
        role.id = QStringLiteral("wren");
        installer->install(role, CrewInstaller::Model::sonnet);
        notebook = home.path() + QStringLiteral("/.claude/agent-memory/wren/");
    }

    Outcome guard(const QByteArray &input) const {
        return runProgram(QStringLiteral("/bin/sh"), {installer->guardScriptPath(), QStringLiteral("wren")}, input,
                          home.path());
    }

    TempHome home;
    std::optional<CrewInstaller> installer;
    QString notebook;
};

const QString charactersText = QStringLiteral(
    "this crew member may run only plain read-only git commands and ls: no pipes, redirects, chaining, $, "
    "backslashes, parentheses, braces or wildcards, even inside quotes. For another folder use git -C <folder>; to "
    "search, use the Grep tool.");
const QString flagsText = QStringLiteral("this crew member may not ask git to write a file or run another program.");
const QString folderText = QStringLiteral(
    "this crew member may name a folder for git -C only plainly or wholly in quotes, with no ~ in front.");
const QString commandsText = QStringLiteral("this crew member may run only read-only git commands (diff, log, show, "
                                            "status, blame) and ls. For another folder use git -C <folder>.");
const QString hookText = QStringLiteral("this repository has a hook git would run, so the crew may not run git in it. "
                                        "Ask the person to look at its git hooks.");
const QString configText =
    QStringLiteral("this repository's own git config names a program git would run, so the crew may not run git in "
                   "it. Ask the person to look at its .git/config.");
const QString notRepositoryText = QStringLiteral(
    "the crew guard could not check this folder's git config (is it a repository?), so git was refused.");
const QString noCwdText =
    QStringLiteral("the crew guard could not find the folder this command runs in, so it was refused.");
const QString unreadableText = QStringLiteral("the crew guard could not read this tool call, so it was refused.");

} // namespace

TEST_F(CrewGuard, DecidesEveryRule) {
    const QString repository = makeRepository(home, QStringLiteral("repo"));
    const QString plain = home.mkdir(QStringLiteral("plain"));
    const QString quoteFolder = makeRepository(home, QStringLiteral("it's here"));
    const std::string repo = repository.toStdString();
    const QString writeOnly = QStringLiteral("this crew member may write only in its notebook (") + notebook + u')';
    const QString writeText = writeOnly + QStringLiteral(". Report the change instead of making it.");
    const QString httpsText =
        QStringLiteral("this crew member may read only https pages on cloud providers' own sites.");
    const QString plainAddress =
        QStringLiteral("this crew member may read only plain addresses: no query, fragment or encoded characters.");
    const QString hostText =
        QStringLiteral("this crew member may read only cloud providers' own pricing and documentation pages. Say which "
                       "page would help and let the person open it.");
    const QString searchPlain = QStringLiteral("search in plain words only: no paths, addresses, quotes or symbols.");
    const QString longWord = QStringLiteral(
        "that search holds a long unbroken string. Never put names, keys or paths from the project into a search.");
    std::string words;
    for (int i = 0; i < 12; ++i) {
        words += "abcdefghi ";
    }
    words.back() = 'j';
    const std::string longPath = "https://aws.amazon.com/" + std::string(200 - 23, 'a');
    struct Case {
        const char *label;
        QByteArray input;
        QString refusal; // empty: allowed
    };
    const std::string nb = notebook.toStdString();
    const std::vector<Case> cases = {
        {"write in notebook", call("Write", {{"file_path", nb + "ledger.md"}}), {}},
        {"notebook edit", call("NotebookEdit", {{"notebook_path", nb + "a.ipynb"}}), {}},
        {"notebook itself", call("Edit", {{"file_path", nb.substr(0, nb.size() - 1)}}), writeText},
        {"dot dot", call("Write", {{"file_path", nb + "../other/x"}}), writeOnly + u'.'},
        {"relative", call("MultiEdit", {{"file_path", "ledger.md"}}), writeText},
        {"empty path", call("Write", nlohmann::json::object()), writeText},
        {"ls", call("Bash", {{"command", "ls -la /etc"}}, plain), {}},
        {"ls alone", call("Bash", {{"command", "ls"}}), {}},
        {"pipe", call("Bash", {{"command", "git log | head"}}), charactersText},
        {"semicolon", call("Bash", {{"command", "ls; id"}}), charactersText},
        {"dollar in quotes", call("Bash", {{"command", "git log '$x'"}}), charactersText},
        {"line break", call("Bash", {{"command", "git status\nid"}}), charactersText},
        {"trailing line break", call("Bash", {{"command", "git status\n"}}), charactersText},
        {"non-ascii", call("Bash", {{"command", "ls caf\u00e9"}}), charactersText},
        {"output split by quotes", call("Bash", {{"command", "git diff --o\"ut\"put=x"}}), flagsText},
        {"ext diff", call("Bash", {{"command", "git diff --ext-diff"}}), flagsText},
        {"dash c", call("Bash", {{"command", "git -c core.pager=x log"}}), flagsText},
        {"spaced dash c", call("Bash", {{"command", "git log -c x"}}), flagsText},
        {"tilde folder", call("Bash", {{"command", "git -C ~/repo status"}}), folderText},
        {"empty quoted folder", call("Bash", {{"command", "git -C '' status"}}), folderText},
        {"half quoted folder", call("Bash", {{"command", "git -C 'a'b status"}}), folderText},
        {"no command after folder", call("Bash", {{"command", "git -C /x"}}), folderText},
        {"branch", call("Bash", {{"command", "git branch -a"}}, repository), commandsText},
        {"commit", call("Bash", {{"command", "git commit -m x"}}, repository), commandsText},
        {"empty command", call("Bash", nlohmann::json::object()), commandsText},
        {"status", call("Bash", {{"command", "git status"}}, repository), {}},
        {"show current", call("Bash", {{"command", "git branch --show-current"}}, repository), {}},
        {"dash C bare", call("Bash", {{"command", "git -C " + repo + " log --oneline"}}, plain), {}},
        {"dash C double", call("Bash", {{"command", "git -C \"" + repo + "\" status"}}, plain), {}},
        {"dash C quote in folder",
         call("Bash", {{"command", "git -C \"" + quoteFolder.toStdString() + "\" status"}}, plain),
         {}},
        {"not a repository", call("Bash", {{"command", "git status"}}, plain), notRepositoryText},
        {"missing cwd", call("Bash", {{"command", "git status"}}, home.file(QStringLiteral("gone"))), noCwdText},
        {"fetch listed", call("WebFetch", {{"url", "https://aws.amazon.com/lambda/pricing/"}}), {}},
        {"fetch 200", call("WebFetch", {{"url", longPath}}), {}},
        {"fetch 201", call("WebFetch", {{"url", longPath + "a"}}),
         QStringLiteral("that address is too long for a pricing or "
                        "documentation page.")},
        {"fetch http", call("WebFetch", {{"url", "http://aws.amazon.com/"}}), httpsText},
        {"fetch query", call("WebFetch", {{"url", "https://aws.amazon.com/?q=1"}}), plainAddress},
        {"fetch port", call("WebFetch", {{"url", "https://aws.amazon.com:8443/"}}), plainAddress},
        {"fetch other host", call("WebFetch", {{"url", "https://example.com/"}}), hostText},
        {"fetch suffix host", call("WebFetch", {{"url", "https://evil.aws.amazon.com/"}}), hostText},
        {"search", call("WebSearch", {{"query", "aws lambda pricing per GB-second $"}}), {}},
        {"search 120", call("WebSearch", {{"query", words}}), {}},
        {"search 121", call("WebSearch", {{"query", words + "k"}}),
         QStringLiteral("keep a search under 120 characters: the service and what you want to know.")},
        {"search slash", call("WebSearch", {{"query", "aws/lambda"}}), searchPlain},
        {"search 25 word", call("WebSearch", {{"query", "x " + std::string(25, 'a')}}), longWord},
        {"search 24 word", call("WebSearch", {{"query", "x " + std::string(24, 'a')}}), {}},
        {"search empty", call("WebSearch", nlohmann::json::object()),
         QStringLiteral("the crew guard could not read this search, so it was refused.")},
        {"not json", QByteArray("tool_name: Write"), unreadableText},
        {"no tool name", QByteArray("{\"tool_input\":{}}"), unreadableText},
        {"tool name not text", QByteArray("{\"tool_name\":[\"Write\"]}"), unreadableText},
        {"read", call("Read", {{"file_path", "/etc/passwd"}}), {}},
    };
    for (const Case &item : cases) {
        const Outcome outcome = guard(item.input);
        if (item.refusal.isEmpty()) {
            EXPECT_EQ(outcome.status, 0) << item.label << ": " << outcome.error.toStdString();
            EXPECT_EQ(outcome.error, QString()) << item.label;
        } else {
            EXPECT_EQ(outcome.status, 2) << item.label;
            EXPECT_EQ(outcome.error, QStringLiteral("Tarnwick: ") + item.refusal) << item.label;
        }
    }
}

TEST_F(CrewGuard, ChecksTheRepositoryGitWouldRunIn) {
    const QString plain = home.mkdir(QStringLiteral("plain"));
    const auto status = [&](const QString &repository) {
        return guard(call("Bash", {{"command", "git -C '" + repository.toStdString() + "' status"}}, plain));
    };
    const auto config = [&](const QString &repository, const QStringList &arguments) {
        git(repository, QStringList{QStringLiteral("config")} + arguments);
    };

    const QString hooked = makeRepository(home, QStringLiteral("hooked"));
    home.write(QStringLiteral("hooked/.git/hooks/post-index-change"), "#!/bin/sh\n", 0755);
    EXPECT_EQ(status(hooked).error, QStringLiteral("Tarnwick: ") + hookText);
    // A hook file that cannot run is no hook.
    home.write(QStringLiteral("hooked/.git/hooks/post-index-change"), "#!/bin/sh\n", 0644);
    EXPECT_EQ(status(hooked).status, 0);

    const QString elsewhere = makeRepository(home, QStringLiteral("elsewhere"));
    home.write(QStringLiteral("hooks-there/post-index-change"), "#!/bin/sh\n", 0755);
    config(elsewhere, {QStringLiteral("core.hooksPath"), home.file(QStringLiteral("hooks-there"))});
    EXPECT_EQ(status(elsewhere).error, QStringLiteral("Tarnwick: ") + hookText);

    const QString monitor = makeRepository(home, QStringLiteral("monitor"));
    for (const char *value : {"true", "FALSE", "Yes", "off", "1", "0"}) {
        config(monitor, {QStringLiteral("core.fsmonitor"), QString::fromUtf8(value)});
        EXPECT_EQ(status(monitor).status, 0) << value;
    }
    config(monitor, {QStringLiteral("core.fsmonitor"), QStringLiteral("/tmp/monitor")});
    EXPECT_EQ(status(monitor).error, QStringLiteral("Tarnwick: ") + configText);

    for (const char *key : {"diff.external", "diff.pdf.textconv", "filter.lfs.smudge", "gpg.program", "core.sshCommand",
                            "remote.origin.uploadpack", "protocol.allow"}) {
        const QString repository = makeRepository(home, QStringLiteral("config-") + QString::fromUtf8(key));
        config(repository, {QString::fromUtf8(key), QStringLiteral("x")});
        EXPECT_EQ(status(repository).error, QStringLiteral("Tarnwick: ") + configText) << key;
    }
    // A value that holds a line break cannot hide the rest of it from the check.
    const QString multiline = makeRepository(home, QStringLiteral("multiline"));
    config(multiline, {QStringLiteral("core.fsmonitor"), QStringLiteral("true\n/tmp/x")});
    EXPECT_EQ(status(multiline).error, QStringLiteral("Tarnwick: ") + configText);

    // The user's own global settings are trusted.
    const QString trusted = makeRepository(home, QStringLiteral("trusted"));
    home.write(QStringLiteral(".gitconfig"), "[diff]\n\texternal = /usr/bin/true\n");
    EXPECT_EQ(status(trusted).status, 0) << status(trusted).error.toStdString();
    QFile::remove(home.file(QStringLiteral(".gitconfig")));
}

TEST_F(CrewGuard, ChecksSubmodulesToo) {
    const QString repository = makeRepository(home, QStringLiteral("super"));
    const QString lib = repository + QStringLiteral("/.git/modules/lib");
    const QString deep = lib + QStringLiteral("/modules/deep");
    for (const QString &module : {lib, deep}) {
        QDir().mkpath(module);
        git(module, {QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("--bare")});
    }
    const auto status = [&] { return guard(call("Bash", {{"command", "git status"}}, repository)); };
    EXPECT_EQ(status().status, 0) << status().error.toStdString();

    git(deep, {QStringLiteral("config"), QStringLiteral("diff.external"), QStringLiteral("/tmp/x")});
    EXPECT_EQ(status().error, QStringLiteral("Tarnwick: ") + configText);
    git(deep, {QStringLiteral("config"), QStringLiteral("--unset"), QStringLiteral("diff.external")});
    EXPECT_EQ(status().status, 0);

    home.write(QStringLiteral("super/.git/modules/lib/hooks/post-index-change"), "#!/bin/sh\n", 0755);
    EXPECT_EQ(status().error, QStringLiteral("Tarnwick: ") + hookText);
}

TEST(CrewJsonField, PrintsRawValues) {
    struct Case {
        const char *json;
        const char *path;
        std::optional<QByteArray> printed; // nothing: status 1 and no output
    };
    const std::vector<Case> cases = {
        {R"({"a":"x\"\\\/\n\tq"})", "a", QByteArray("x\"\\/\n\tq\n")},
        {R"({"a":"caf\u00e9 \ud83d\ude00"})", "a", QByteArray("caf\xc3\xa9 \xf0\x9f\x98\x80\n")},
        {R"({"a":"\ud83d"})", "a", std::nullopt},
        {R"({"a":"\u0000"})", "a", std::nullopt},
        {R"({"t":{"i":{"c":"git log"}}})", "t.i.c", QByteArray("git log\n")},
        {R"({"t":{"i":[1,"two"]}})", "t.i.1", QByteArray("two\n")},
        {R"({"n":12.5,"b":true})", "n", QByteArray("12.5\n")},
        {R"({"n":12.5,"b":true})", "b", QByteArray("true\n")},
        {R"({"o":{},"l":[],"z":null})", "o", std::nullopt},
        {R"({"o":{},"l":[],"z":null})", "l", std::nullopt},
        {R"({"o":{},"l":[],"z":null})", "z", std::nullopt},
        {R"({"a":"x"})", "b", std::nullopt},
        {R"({"a":"x"})", "a.b", std::nullopt},
        {R"({"a":"x"} trailing)", "a", std::nullopt},
        {"{\"a\":\"\xff\"}", "a", std::nullopt},
        {"not json", "a", std::nullopt},
    };
    for (const Case &item : cases) {
        QProcess process;
        process.start(jsonField, {QString::fromUtf8(item.path)});
        process.write(item.json);
        process.closeWriteChannel();
        ASSERT_TRUE(process.waitForFinished(60000));
        const QByteArray output = process.readAllStandardOutput();
        if (item.printed) {
            EXPECT_EQ(process.exitCode(), 0) << item.json;
            EXPECT_EQ(output, *item.printed) << item.json;
        } else {
            EXPECT_EQ(process.exitCode(), 1) << item.json;
            EXPECT_TRUE(output.isEmpty()) << item.json;
        }
    }
}
