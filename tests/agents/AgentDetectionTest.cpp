// Which agents are installed, where their keys are recorded, and the two lists the user interface shows.
#include "AgentsTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>

#include <chrono>

using namespace std::chrono_literals;
using tarnwick::ConfigService;
using tarnwick::test::AgentsTest;
using tarnwick::test::FakeCommands;
using tarnwick::test::json;
using tarnwick::test::runTask;
using tarnwick::test::serviceKey;
using tarnwick::test::TempHome;

namespace {

using Source = ConfigService::ConfiguredSource;

// Paths relative to the temporary home each test gets. ConfigNames below checks the same three
// locations in absolute form, so a location changed in the service has to change here too.
const QString settingsFile = QStringLiteral(".claude/settings.json");
const QString codexFile = QStringLiteral(".codex/config.toml");
const QString configFile = QStringLiteral(".tarnwick/config.json");

// The header goes through the JSON library, so quotes or backslashes in it are escaped before the
// closing braces are added. For the header x-api-key=tw_claude the result is {"env":
// {"OTEL_EXPORTER_OTLP_HEADERS": "x-api-key=tw_claude"}}.
QByteArray settingsWithHeader(const QString &header) {
    return QByteArray(R"({"env": {"OTEL_EXPORTER_OTLP_HEADERS": )") + json(header.toStdString()).dump().c_str() + "}}";
}

// The key is pasted between TOML quotes without escaping, so it must hold no quote or backslash.
// The model and endpoint lines are neighbours the reader has to pass over on its way to the
// headers table.
QByteArray codexWithKey(const QString &key) {
    return "model = \"o4\"\n\n[otel.exporter.otlp-http]\nendpoint = \"https://x/v1/logs\"\n\n"
           "[otel.exporter.otlp-http.headers]\n\"x-api-key\" = \"" +
           key.toUtf8() + "\"\n";
}

class AgentDetection : public AgentsTest {};

// ---- Keys in Claude Code's settings ---------------------------------------------------------------------

struct SettingsCase {
    // Ends up in the test's name through the generator at the end of the table, so it must be
    // unique and is best kept to ASCII letters and digits.
    const char *name;
    // A null array means that no file is written, while "" writes an empty one. Both cases are in
    // the table and must stay distinct, so test this with isNull() and not isEmpty().
    QByteArray settings;
    std::optional<QString> key;
};

class ClaudeSettingsKey : public AgentsTest, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(ClaudeSettingsKey, ReadsTheTextAfterTheHeaderName) {
    if (!GetParam().settings.isNull()) {
        home.write(settingsFile, GetParam().settings);
    }
    EXPECT_EQ(service().claudeSettingsKey(), GetParam().key);
}

// Shared by the Claude and Codex tables. The "prefixed" rows expect it back unchanged, so it has
// to begin with the prefix the service accepts; a key such as sk-other is turned away.
const QString key = serviceKey();

// The header must start with exactly "x-api-key=": a leading space, capitals or another header
// name yield no key. What follows is taken whole and not split at commas, so "x-api-key=<key>,a=b"
// gives "<key>,a=b". A value of the wrong JSON type at any level, or a broken document, gives no
// key instead of an error.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClaudeSettingsKey,
    ::testing::Values(
        SettingsCase{"prefixed", settingsWithHeader(QStringLiteral("x-api-key=") + key), key},
        SettingsCase{"exactTail", settingsWithHeader(QStringLiteral("x-api-key=") + key + QStringLiteral(",a=b")),
                     key + QStringLiteral(",a=b")},
        SettingsCase{"unprefixed", settingsWithHeader(QStringLiteral("x-api-key=sk-other")), std::nullopt},
        SettingsCase{"otherHeader", settingsWithHeader(QStringLiteral("authorization=") + key), std::nullopt},
        SettingsCase{"spaced", settingsWithHeader(QStringLiteral(" x-api-key=") + key), std::nullopt},
        SettingsCase{"upperCase", settingsWithHeader(QStringLiteral("X-API-KEY=") + key), std::nullopt},
        SettingsCase{"notText", R"({"env": {"OTEL_EXPORTER_OTLP_HEADERS": ["x-api-key=tw_a"]}})", std::nullopt},
        SettingsCase{"envNotObject", R"({"env": "OTEL_EXPORTER_OTLP_HEADERS=x-api-key=tw_a"})", std::nullopt},
        SettingsCase{"noEnv", R"({"hooks": {}})", std::nullopt},
        SettingsCase{"topLevelArray", R"([{"env": {"OTEL_EXPORTER_OTLP_HEADERS": "x-api-key=tw_a"}}])", std::nullopt},
        SettingsCase{"broken", R"({"env": {"OTEL_EXPORTER_OTLP_HEADERS": "x-api-key=tw_a")", std::nullopt},
        SettingsCase{"empty", "", std::nullopt}, SettingsCase{"missing", QByteArray(), std::nullopt}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

// Something exists at the path but can't be read as a file. The result must be the same as for a
// missing file.
TEST_F(AgentDetection, ASettingsFolderWhereTheFileShouldBeHasNoKey) {
    home.mkdir(settingsFile);
    EXPECT_EQ(service().claudeSettingsKey(), std::nullopt);
}

// ---- Keys in Codex's configuration ---------------------------------------------------------------------

struct CodexCase {
    const char *name;
    QByteArray toml;
    std::optional<QString> key;
};

class CodexConfigKey : public AgentsTest, public ::testing::WithParamInterface<CodexCase> {};

TEST_P(CodexConfigKey, FollowsTheOtelExporterHeaders) {
    if (!GetParam().toml.isNull()) {
        home.write(codexFile, GetParam().toml);
    }
    EXPECT_EQ(service().codexConfigKey(), GetParam().key);
}

// Section headers and inline tables describe the same nested path, so both spellings must give the
// key. One bad spot spoils the whole document: in "notUtf8" the invalid bytes sit in a comment
// above an otherwise good configuration, and in "syntaxError" a missing bracket is enough.
INSTANTIATE_TEST_SUITE_P(
    Cases, CodexConfigKey,
    ::testing::Values(
        CodexCase{"prefixed", codexWithKey(key), key},
        CodexCase{"inlineTables",
                  "[otel]\nexporter = { otlp-http = { headers = { \"x-api-key\" = \"" + key.toUtf8() + "\" } } }\n",
                  key},
        CodexCase{"unprefixed", codexWithKey(QStringLiteral("sk-other")), std::nullopt},
        CodexCase{"notAString", "[otel.exporter.otlp-http.headers]\n\"x-api-key\" = 42\n", std::nullopt},
        CodexCase{"noHeaders", "[otel.exporter.otlp-http]\nendpoint = \"https://x\"\n", std::nullopt},
        CodexCase{"otelNotATable", "otel = \"tw_abc\"\n", std::nullopt},
        CodexCase{"syntaxError", "[otel.exporter.otlp-http.headers\n\"x-api-key\" = \"tw_abc\"\n", std::nullopt},
        CodexCase{"notUtf8", "# \xff\xfe\n" + codexWithKey(key), std::nullopt},
        CodexCase{"missing", QByteArray(), std::nullopt}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

// ---- Flattening an environment object -------------------------------------------------------------------

TEST(FlatEnvironment, KeepsOnlyTextValues) {
    // Of the nine members only A, G and ü hold text. Numbers, booleans, null, objects and arrays
    // are dropped and not turned into strings, so B doesn't become "2".
    const json env = json::parse(R"({"A": "1", "B": 2, "C": true, "D": null, "E": {"x": "y"}, "F": ["z"],
                                     "G": "", "H": 1.5, "ü": "ö"})");
    // The QString() for G stands for the empty text in the JSON: Qt's comparison makes no
    // difference between a null and an empty string. The member must be kept, since empty is still
    // text.
    const std::map<QString, QString> expected = {
        {QStringLiteral("A"), QStringLiteral("1")},
        {QStringLiteral("G"), QString()},
        {QStringLiteral("ü"), QStringLiteral("ö")},
    };
    EXPECT_EQ(ConfigService::flatEnvironment(env), expected);
    // An input that isn't an object gives an empty map. The second value is a JSON string that
    // contains A=1; it isn't parsed as an assignment.
    EXPECT_TRUE(ConfigService::flatEnvironment(json::array({"A"})).empty());
    EXPECT_TRUE(ConfigService::flatEnvironment(json("A=1")).empty());
}

// ---- Installed tests ----------------------------------------------------------------------------------

TEST_F(AgentDetection, AnyItemAtTheAgentsFolderCountsWithoutLookingForTheCommand) {
    FakeCommands commands;
    // A plain file where a folder is usual still counts, because only the presence of an item at
    // that path matters. The empty list of lookups at the end shows that the command search is a
    // fallback which isn't run when the path answers.
    home.write(QStringLiteral(".claude"), "a plain file");
    home.mkdir(QStringLiteral(".codex"));
    const ConfigService config = service(commands);
    EXPECT_TRUE(runTask(config.isClaudeCodeInstalled()));
    EXPECT_TRUE(runTask(config.isCodexInstalled()));
    EXPECT_TRUE(commands.asked().isEmpty());
}

TEST_F(AgentDetection, ADanglingLinkAtTheFolderCounts) {
    // The link's target doesn't exist, so an existence check that follows links would report
    // nothing here. The service has to look at the link itself.
    ASSERT_EQ(::symlink("nowhere", QFile::encodeName(home.file(QStringLiteral(".codex"))).constData()), 0);
    EXPECT_TRUE(runTask(service().isCodexInstalled()));
}

TEST_F(AgentDetection, WithoutTheFolderTheCommandDecides) {
    FakeCommands commands({QStringLiteral("claude")});
    const ConfigService config = service(commands);
    EXPECT_TRUE(runTask(config.isClaudeCodeInstalled()));
    EXPECT_FALSE(runTask(config.isCodexInstalled()));
    // Compared before the generic check below, which makes one more lookup. One entry per agent,
    // in the order of the two calls, shows that each missing folder led to a single search.
    EXPECT_EQ(commands.asked(), (QStringList{QStringLiteral("claude"), QStringLiteral("codex")}));
    EXPECT_TRUE(runTask(config.isInstalled(QStringLiteral(".nothing"), QStringLiteral("claude"))));
}

TEST_F(AgentDetection, NeitherFolderNorCommandLeavesCodexOutOfBothLists) {
    FakeCommands commands;
    const ConfigService config = service(commands);
    EXPECT_FALSE(runTask(config.isCodexInstalled()));
    EXPECT_TRUE(config.configuredSources().isEmpty());
    EXPECT_TRUE(runTask(config.unconfiguredSources()).isEmpty());
}

TEST_F(AgentDetection, VibeCountsByItsFilesNotByItsBareFolder) {
    FakeCommands commands;
    const ConfigService config = service(commands);
    home.mkdir(QStringLiteral(".vibe"));
    // Unlike the other two agents, an empty .vibe folder proves nothing, so the search goes on to
    // the command, which isn't there either.
    EXPECT_FALSE(runTask(config.isVibeInstalled()));
    EXPECT_EQ(commands.asked(), QStringList{QStringLiteral("vibe")});

    for (const char *relative : {".vibe/config.toml", ".vibe/logs/session", ".vibe/sessions"}) {
        // Each path gets a home of its own; in a shared one the item written for the first path
        // would make the later ones pass. The sessions path is written as a plain file, so its
        // kind doesn't matter either.
        TempHome other;
        ConfigService::Dependencies dependencies;
        dependencies.log = &log;
        FakeCommands none;
        dependencies.commandLookup = none.lookup();
        other.write(QString::fromLatin1(relative), "");
        EXPECT_TRUE(runTask(ConfigService(other.path(), dependencies).isVibeInstalled())) << relative;
        EXPECT_TRUE(none.asked().isEmpty()) << relative;
    }
}

TEST_F(AgentDetection, VibeCountsByItsSessionFolderThenByItsCommand) {
    FakeCommands commands;
    ConfigService::Dependencies dependencies;
    dependencies.log = &log;
    dependencies.commandLookup = commands.lookup();
    QStringList asked;
    dependencies.vibeSessionsDirectory = [&asked](QString homeDirectory) {
        // Records the argument so the test can show that the function is handed the home directory
        // and that its answer, not a fixed path, is where the sessions are looked for.
        asked.append(homeDirectory);
        return homeDirectory + QStringLiteral("/elsewhere/vibe-sessions");
    };
    const ConfigService config(home.path(), dependencies);
    EXPECT_FALSE(runTask(config.isVibeInstalled()));
    EXPECT_EQ(asked, QStringList{home.path()});

    home.mkdir(QStringLiteral("elsewhere/vibe-sessions"));
    EXPECT_TRUE(runTask(config.isVibeInstalled()));
    // Still one entry, made by the first check. Once the session folder exists, the second check
    // is settled without asking for the command.
    EXPECT_EQ(commands.asked(), QStringList{QStringLiteral("vibe")});

    FakeCommands vibe({QStringLiteral("vibe")});
    EXPECT_TRUE(runTask(service(vibe).isVibeInstalled()));
}

// The app's own search, without a fake: a tool on PATH is found, a missing one is not.
TEST_F(AgentDetection, TheDefaultSearchFindsACommandOnThePath) {
    const QString bin = home.mkdir(QStringLiteral("bin"));
    home.write(QStringLiteral("bin/codex"), "#!/bin/sh\nexit 0\n", 0755);
    const QByteArray oldPath = qgetenv("PATH");
    const QByteArray oldShell = qgetenv("SHELL");
    qputenv("PATH", QFile::encodeName(bin) + ":/usr/bin:/bin");
    qputenv("SHELL", "/bin/false"); // a login shell that finds nothing
    // Leaving commandLookup unset is the point of this test: it selects the service's own search,
    // which the fakes replace elsewhere.
    ConfigService::Dependencies dependencies;
    dependencies.log = &log;
    const ConfigService config(home.path(), dependencies);
    const bool codex = runTask(config.isCodexInstalled(), 30s);
    const bool missing =
        runTask(config.isInstalled(QStringLiteral(".none"), QStringLiteral("tarnwick-absent-tool")), 30s);
    // The environment belongs to the whole process, so it is put back before the results are
    // judged. That is why they are kept in two variables first.
    qputenv("PATH", oldPath);
    qputenv("SHELL", oldShell);
    EXPECT_TRUE(codex);
    EXPECT_FALSE(missing);
}

// ---- The two lists ------------------------------------------------------------------------------------

TEST_F(AgentDetection, ConnectedSourcesComeFromTheAgentsFilesInAFixedOrder) {
    // The app's own file names all three agents, but only Mistral Vibe's key is taken from it.
    // Claude Code and Codex count as connected by the keys in their own files, so tw_listed_only
    // must never turn up in the list.
    home.write(configFile, R"({"sources": {
        "mistral-vibe": {"apiKey": "tw_vibe"},
        "codex": {"apiKey": "tw_listed_only"},
        "claude-code": {"apiKey": "tw_listed_only"}}})");
    FakeCommands commands;
    const ConfigService config = service(commands);
    EXPECT_EQ(config.configuredSources(), QList<Source>({{QStringLiteral("mistral-vibe"),
                                                          QStringLiteral("Mistral Vibe"), QStringLiteral("tw_vibe")}}));

    // Codex is written before Claude Code, and the JSON above lists Vibe first. The expected list
    // still starts with Claude Code, so its order comes from neither.
    home.write(codexFile, codexWithKey(QStringLiteral("tw_codex")));
    home.write(settingsFile, settingsWithHeader(QStringLiteral("x-api-key=tw_claude")));
    EXPECT_EQ(
        config.configuredSources(),
        QList<Source>({{QStringLiteral("claude-code"), QStringLiteral("Claude Code"), QStringLiteral("tw_claude")},
                       {QStringLiteral("codex"), QStringLiteral("Codex"), QStringLiteral("tw_codex")},
                       {QStringLiteral("mistral-vibe"), QStringLiteral("Mistral Vibe"), QStringLiteral("tw_vibe")}}));
    // Connected agents are never offered again, and not even looked for.
    home.mkdir(QStringLiteral(".vibe/sessions"));
    EXPECT_TRUE(runTask(config.unconfiguredSources()).isEmpty());
    EXPECT_TRUE(commands.asked().isEmpty());
}

TEST_F(AgentDetection, InstalledButUnconnectedAgentsAreOfferedInAFixedOrder) {
    FakeCommands commands({QStringLiteral("vibe"), QStringLiteral("codex")});
    home.mkdir(QStringLiteral(".claude"));
    const ConfigService config = service(commands);
    EXPECT_EQ(runTask(config.unconfiguredSources()),
              QList<Source>({{QStringLiteral("claude-code"), QStringLiteral("Claude Code"), QString()},
                             {QStringLiteral("codex"), QStringLiteral("Codex"), QString()},
                             {QStringLiteral("mistral-vibe"), QStringLiteral("Mistral Vibe"), QString()}}));
    // Claude Code is missing from the lookups because its folder has already settled the matter.
    // The other two have no folder and are found by their commands, in list order rather than in
    // the order given to the fake.
    EXPECT_EQ(commands.asked(), (QStringList{QStringLiteral("codex"), QStringLiteral("vibe")}));
}

TEST_F(AgentDetection, AVibeKeyWithoutThePrefixLeavesVibeUnconnected) {
    home.write(configFile, R"({"sources": {"mistral-vibe": {"apiKey": "not-a-service-key"}}})");
    home.write(QStringLiteral(".vibe/config.toml"), "");
    const ConfigService config = service();
    EXPECT_TRUE(config.configuredSources().isEmpty());
    EXPECT_EQ(runTask(config.unconfiguredSources()),
              QList<Source>({{QStringLiteral("mistral-vibe"), QStringLiteral("Mistral Vibe"), QString()}}));
    // The plain lookup returns the stored text as it is. The prefix is judged only when the lists
    // are built, so a key can be readable here and its agent still be offered for connecting.
    EXPECT_EQ(config.configuredSourceKey(ConfigService::mistralVibeType), QStringLiteral("not-a-service-key"));
}

TEST_F(AgentDetection, AnUnprefixedClaudeKeyCountsAsUnconnected) {
    // This one file does two jobs: it creates the .claude folder, which makes Claude Code
    // installed, and it holds a key that doesn't count, which leaves it unconnected.
    home.write(settingsFile, settingsWithHeader(QStringLiteral("x-api-key=sk-foreign")));
    const ConfigService config = service();
    EXPECT_TRUE(config.configuredSources().isEmpty());
    EXPECT_EQ(runTask(config.unconfiguredSources()),
              QList<Source>({{QStringLiteral("claude-code"), QStringLiteral("Claude Code"), QString()}}));
}

TEST_F(AgentDetection, AListOutlivesTheServiceThatStartedIt) {
    FakeCommands commands({QStringLiteral("codex")});
    // QCoro tasks start at once, and the service is destroyed when this lambda returns, while the
    // task may still be suspended. The coroutine must therefore keep its own copies of whatever it
    // needs after a suspension and not reach through the service.
    QCoro::Task<QList<Source>> pending = [&] {
        const ConfigService config = service(commands);
        return config.unconfiguredSources();
    }();
    EXPECT_EQ(runTask(std::move(pending)),
              QList<Source>({{QStringLiteral("codex"), QStringLiteral("Codex"), QString()}}));
}

TEST(ConfigServiceNames, DisplayNamesAndPaths) {
    EXPECT_EQ(ConfigService::displayName(ConfigService::claudeCodeType), QStringLiteral("Claude Code"));
    EXPECT_EQ(ConfigService::displayName(ConfigService::codexType), QStringLiteral("Codex"));
    EXPECT_EQ(ConfigService::displayName(ConfigService::mistralVibeType), QStringLiteral("Mistral Vibe"));
    // The trailing slash is dropped on the way in, so the paths below are joined without a double
    // slash.
    const ConfigService config(QStringLiteral("/home/someone/"));
    EXPECT_EQ(config.homeDirectory(), QStringLiteral("/home/someone"));
    EXPECT_EQ(config.sourceListPath(), QStringLiteral("/home/someone/.tarnwick/config.json"));
    EXPECT_EQ(config.claudeSettingsPath(), QStringLiteral("/home/someone/.claude/settings.json"));
    EXPECT_EQ(config.codexConfigPath(), QStringLiteral("/home/someone/.codex/config.toml"));
}

} // namespace
