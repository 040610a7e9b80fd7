/*
 * Checks how TelemetryOverrides finds settings that would spoil the app's telemetry, and which
 * endpoint and key it reads back from the agents' own files. The fixture tests work in a temporary
 * home: they write settings there, put a shell script in the place of systemctl, and compare the
 * exact sentences or values that come back. A variable is judged against the environment the
 * subject was built with. Files are looked at when a method is called, so a test may build its
 * subject first and change the files afterwards. The two tests without the fixture cover the
 * static parsers.
 */
#include "agents/TelemetryOverrides.h"

#include "agents/CodexTelemetryConfig.h"
#include "service/ServiceConfig.h"

#include "RunTask.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>

#include <nlohmann/json.hpp>

#include <string>
#include <sys/stat.h>
#include <vector>

using tarnwick::CodexTelemetryConfig;
using tarnwick::EndpointAndKey;
using tarnwick::ServiceConfig;
using tarnwick::TelemetryOverrides;
using tarnwick::test::runTask;
using tarnwick::test::TempHome;
using namespace std::chrono_literals;

namespace {

// Used both for the app's environment and for the settings the tests write, so that an equal value
// really is equal. The .test domain is reserved, so it names no real host.
const QString endpoint = QStringLiteral("https://ingest.example.test");

// The variables the app writes into Claude Code's settings.
TelemetryOverrides::Environment appEnvironment() {
    // OTEL_TRACES_EXPORTER and OTEL_EXPORTER_OTLP_HEADERS are left out on purpose of these five:
    // the tests below judge them without an app value to compare with.
    return {{"CLAUDE_CODE_ENABLE_TELEMETRY", "1"},
            {"OTEL_METRICS_EXPORTER", "otlp"},
            {"OTEL_LOGS_EXPORTER", "otlp"},
            {"OTEL_EXPORTER_OTLP_PROTOCOL", "http/json"},
            {"OTEL_EXPORTER_OTLP_ENDPOINT", endpoint}};
}

// Builds the key on the service's own prefix, because the readers accept a key by that prefix. A
// literal prefix here would go stale if the constant changed.
QString serviceKey(const char *rest) {
    return ServiceConfig::apiKeyPrefix() + QLatin1String(rest);
}

// googletest builds a new fixture object for each test, so each one starts with its own home and
// no settings files.
class TelemetryOverridesTest : public ::testing::Test {
protected:
    // A stand-in for systemctl that answers `--user show-environment` with `output` and `status`, and
    // fails any other call.
    QString fakeSystemctl(const QByteArray &output, int status = 0, const QByteArray &extra = {}) {
        // The output goes through a file and cat, not into the script text, so its quotes,
        // backslashes and $'...' forms reach the parser unchanged by the shell.
        const QString data = home.write(QStringLiteral("fake/session.env"), output);
        // The output is printed even when status is not 0, so a test can tell that the exit status
        // alone makes it void. The extra lines run after the argument check and before the output,
        // and must end with a newline of their own.
        const QByteArray script =
            "#!/bin/sh\n"
            "[ \"$#\" = 2 ] && [ \"$1\" = --user ] && [ \"$2\" = show-environment ] || exit 64\n" +
            extra + "cat '" + data.toUtf8() + "'\nexit " + QByteArray::number(status) + "\n";
        // Each call writes the same two paths, so a later fake replaces an earlier one, also for
        // subjects that were already built with it.
        return home.write(QStringLiteral("fake/systemctl"), script, 0755);
    }

    // Both paths lie in the temporary home, so a managed settings file or a session of the real
    // machine cannot change a result. The session time-out keeps its default.
    TelemetryOverrides::Options options(QString systemctl) {
        TelemetryOverrides::Options result;
        result.managedSettingsPath = home.file(QStringLiteral("etc/claude-code/managed-settings.json"));
        result.systemctlProgram = std::move(systemctl);
        return result;
    }

    // Overrides with no session environment at all (systemctl missing).
    std::unique_ptr<TelemetryOverrides> overrides(std::optional<QString> systemctl = std::nullopt) {
        return std::make_unique<TelemetryOverrides>(
            home.path(), appEnvironment(),
            options(systemctl.value_or(home.file(QStringLiteral("fake/no-such-systemctl")))));
    }

    // Runs the asynchronous check to its end, so that tests can compare plain lists.
    QStringList claudeOverrides(TelemetryOverrides &subject) { return runTask(subject.claudeOverrides()); }

    TempHome home;
};

// One variable with its value, and whether that pair counts as an override.
struct OverrideCase {
    const char *key;
    std::optional<QString> value;
    bool answer;
};

// Three rules show in the rows. A variable that switches telemetry off counts by being there, even
// as "0" or "". One the app writes counts only when its value differs, and a slash added to the
// endpoint is already a difference. Other OTEL_ names count, except the traces exporter set to
// otlp. Names are case-sensitive, and unrelated ones are ignored.
TEST_F(TelemetryOverridesTest, JudgesEachVariable) {
    const auto subject = overrides();
    for (const OverrideCase &c : std::vector<OverrideCase>{
             {"DISABLE_TELEMETRY", "0", true},
             {"CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC", "", true},
             {"OTEL_TRACES_EXPORTER", "otlp", false},
             {"OTEL_METRICS_EXPORTER", "otlp", false},
             {"OTEL_METRICS_EXPORTER", "none", true},
             {"OTEL_EXPORTER_OTLP_ENDPOINT", endpoint, false},
             {"OTEL_EXPORTER_OTLP_ENDPOINT", endpoint + "/", true},
             {"OTEL_EXPORTER_OTLP_HEADERS", "x-api-key=" + serviceKey("abc"), true},
             {"OTEL_SERVICE_NAME", "mine", true},
             {"CLAUDE_CODE_ENABLE_TELEMETRY", "1", false},
             {"CLAUDE_CODE_ENABLE_TELEMETRY", "0", true},
             {"ANTHROPIC_MODEL", "opus", false},
             {"otel_metrics_exporter", "none", false},
         }) {
        // The environment holds just the variable under test, so no other entry can sway the
        // answer.
        TelemetryOverrides::Environment env;
        if (c.value) {
            env.emplace(QString::fromUtf8(c.key), *c.value);
        }
        EXPECT_EQ(subject->isTelemetryOverride(QString::fromUtf8(c.key), env), c.answer) << c.key;
    }
}

// The protocol equals the app's value and the traces exporter is the harmless otlp, so only
// DISABLE_TELEMETRY may appear in the sentence.
TEST_F(TelemetryOverridesTest, LocalSettingsNameOnlyTheVariablesThatSpoilTelemetry) {
    home.write(QStringLiteral(".claude/settings.local.json"),
               R"({"env": {"OTEL_EXPORTER_OTLP_PROTOCOL": "http/json", "DISABLE_TELEMETRY": "1",
                           "OTEL_TRACES_EXPORTER": "otlp"}, "permissions": {"allow": []}})");
    const auto subject = overrides();
    EXPECT_EQ(claudeOverrides(*subject), QStringList{"~/.claude/settings.local.json overrides DISABLE_TELEMETRY"});
}

// The file lists the names in another order than the sentence. The endpoint is missing from the
// sentence because it equals the app's, and CLAUDE_CODE_ENABLE_TELEMETRY because its 0 is a
// number: only texts are taken as values, though the text "0" would count.
TEST_F(TelemetryOverridesTest, SeveralOffendingNamesComeSortedAndJoined) {
    home.write(QStringLiteral(".claude/settings.local.json"),
               QStringLiteral(R"({"env": {"OTEL_METRICS_EXPORTER": "none", "OTEL_EXPORTER_OTLP_ENDPOINT": "%1",
                                          "DISABLE_TELEMETRY": "1", "CLAUDE_CODE_ENABLE_TELEMETRY": 0}})")
                   .arg(endpoint)
                   .toUtf8());
    const auto subject = overrides();
    EXPECT_EQ(claudeOverrides(*subject),
              QStringList{"~/.claude/settings.local.json overrides DISABLE_TELEMETRY, OTEL_METRICS_EXPORTER"});
}

// Covers broken JSON, a root that is an array, an env that is an array, a value that is a number,
// no env at all and an empty file. Several of them mention DISABLE_TELEMETRY, so a reader that is
// too lenient would report it.
TEST_F(TelemetryOverridesTest, LocalSettingsThatCannotBeUsedAddNothing) {
    const auto subject = overrides();
    for (const char *contents :
         {"{not json", "[{\"env\": {\"DISABLE_TELEMETRY\": \"1\"}}]", "{\"env\": [\"DISABLE_TELEMETRY\"]}",
          "{\"env\": {\"DISABLE_TELEMETRY\": 1}}", "{\"permissions\": {}}", ""}) {
        home.write(QStringLiteral(".claude/settings.local.json"), contents);
        EXPECT_TRUE(claudeOverrides(*subject).isEmpty()) << contents;
    }
}

// Opening a FIFO for reading normally waits until somebody opens it for writing. Nobody does here,
// so a plain open would hang the test.
TEST_F(TelemetryOverridesTest, FifosWhereTheAgentsFilesShouldBeAreReadAsNothingWithoutBlocking) {
    home.mkdir(QStringLiteral(".claude"));
    home.mkdir(QStringLiteral(".codex"));
    for (const char *relative : {".claude/settings.local.json", ".claude/settings.json", ".codex/config.toml"}) {
        // A failure must end the test: with no FIFO there, the missing file would give the same
        // empty answers and prove nothing.
        ASSERT_EQ(::mkfifo(QFile::encodeName(home.file(QString::fromUtf8(relative))).constData(), 0600), 0);
    }
    const auto subject = overrides();
    EXPECT_TRUE(claudeOverrides(*subject).isEmpty());
    EXPECT_EQ(subject->claudeEndpointAndKey(), EndpointAndKey{});
    EXPECT_EQ(subject->codexEndpointAndKey(), EndpointAndKey{});
}

// Presence alone is reported: the file is an empty object that sets nothing. The same subject is
// asked before and after, so the file has to be looked for on each call.
TEST_F(TelemetryOverridesTest, AManagedSettingsFileIsNamedWhenItExists) {
    const auto subject = overrides();
    EXPECT_TRUE(claudeOverrides(*subject).isEmpty());
    home.write(QStringLiteral("etc/claude-code/managed-settings.json"), "{}");
    EXPECT_EQ(claudeOverrides(*subject), QStringList{"managed-settings.json present (can override telemetry)"});
}

// The fixture replaces this path with its own, so the default is compared here as text, without
// touching the system's file.
TEST_F(TelemetryOverridesTest, TheDefaultManagedSettingsPathIsTheSystemOne) {
    EXPECT_EQ(TelemetryOverrides::defaultManagedSettingsPath(),
              QStringLiteral("/etc/claude-code/managed-settings.json"));
    EXPECT_EQ(TelemetryOverrides::Options{}.managedSettingsPath, TelemetryOverrides::defaultManagedSettingsPath());
}

// The sources come in a fixed order: local settings, managed settings, session. The session's
// names also have an order of their own, which is neither that of the output nor the alphabet:
// OTEL_METRICS_EXPORTER stands before OTEL_EXPORTER_OTLP_ENDPOINT. The blank
// CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC is not named, because a blank session value counts as
// absent, while an empty text given to isTelemetryOverride does count.
TEST_F(TelemetryOverridesTest, SessionVariablesThatDifferFromTheAppsAreNamedInOrder) {
    const QString systemctl = fakeSystemctl("HOME=/home/someone\n"
                                            "OTEL_EXPORTER_OTLP_ENDPOINT=https://elsewhere.example.test\n"
                                            "CLAUDE_CODE_ENABLE_TELEMETRY=1\n"
                                            "OTEL_LOGS_EXPORTER=otlp\n"
                                            "OTEL_METRICS_EXPORTER=none\n"
                                            "DISABLE_TELEMETRY=1\n"
                                            "OTEL_TRACES_EXPORTER=otlp\n"
                                            "CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC=\n");
    home.write(QStringLiteral(".claude/settings.local.json"), R"({"env": {"DISABLE_TELEMETRY": "1"}})");
    home.write(QStringLiteral("etc/claude-code/managed-settings.json"), "{}");
    const auto subject = overrides(systemctl);
    EXPECT_EQ(claudeOverrides(*subject), (QStringList{"~/.claude/settings.local.json overrides DISABLE_TELEMETRY",
                                                      "managed-settings.json present (can override telemetry)",
                                                      "systemctl --user env DISABLE_TELEMETRY=1",
                                                      "systemctl --user env OTEL_METRICS_EXPORTER=none",
                                                      "systemctl --user env "
                                                      "OTEL_EXPORTER_OTLP_ENDPOINT=https://elsewhere.example.test"}));
}

TEST_F(TelemetryOverridesTest, TelemetrySwitchedOffInTheSessionIsNamed) {
    const auto on = overrides(fakeSystemctl("CLAUDE_CODE_ENABLE_TELEMETRY=1\n"));
    EXPECT_TRUE(claudeOverrides(*on).isEmpty());
    // This replaces the script that the first subject runs too, so that one had to be asked before
    // this line.
    const auto off = overrides(fakeSystemctl("CLAUDE_CODE_ENABLE_TELEMETRY=0\n"));
    EXPECT_EQ(claudeOverrides(*off), QStringList{"systemctl --user env CLAUDE_CODE_ENABLE_TELEMETRY=0"});
}

TEST_F(TelemetryOverridesTest, ASessionEnvironmentThatCannotBeHadCountsAsEmpty) {
    // Missing program, failing program, a program that never answers in time.
    const auto missing = overrides();
    EXPECT_TRUE(claudeOverrides(*missing).isEmpty());
    EXPECT_FALSE(runTask(missing->launchdValue(QStringLiteral("DISABLE_TELEMETRY"))).has_value());

    // The script prints a variable that would count and then exits with 1, so the empty list shows
    // that the output of a failed run is dropped.
    const auto failing = overrides(fakeSystemctl("DISABLE_TELEMETRY=1\n", 1));
    EXPECT_TRUE(claudeOverrides(*failing).isEmpty());

    // The sleep comes before the output, so nothing has been printed when the 300 ms are over.
    TelemetryOverrides::Options slow = options(fakeSystemctl("DISABLE_TELEMETRY=1\n", 0, "sleep 30\n"));
    slow.sessionTimeout = 300ms;
    // Built directly, because overrides() has no way to pass a time-out.
    TelemetryOverrides hanging(home.path(), appEnvironment(), slow);
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(runTask(hanging.claudeOverrides()).isEmpty());
    // Wide enough for a slow machine, yet far below the script's 30 seconds, so passing means the
    // wait was cut short.
    EXPECT_LT(timer.elapsed(), 8000);
}

// A value of spaces only and a name that is not in the output both give no value.
TEST_F(TelemetryOverridesTest, SessionValuesAreTrimmedAndBlankOnesAreAbsent) {
    const auto subject = overrides(fakeSystemctl("OTEL_LOGS_EXPORTER=  none \n"
                                                 "DISABLE_TELEMETRY=   \n"
                                                 "OTEL_METRICS_EXPORTER=$'\\tnone\\n'\n"));
    EXPECT_EQ(runTask(subject->launchdValue(QStringLiteral("OTEL_LOGS_EXPORTER"))), QStringLiteral("none"));
    EXPECT_FALSE(runTask(subject->launchdValue(QStringLiteral("DISABLE_TELEMETRY"))).has_value());
    EXPECT_FALSE(runTask(subject->launchdValue(QStringLiteral("OTEL_EXPORTER_OTLP_ENDPOINT"))).has_value());
    // The quoted form has to be decoded before it is trimmed: only then are \t and \n real white
    // space, which leaves "none".
    EXPECT_EQ(runTask(subject->launchdValue(QStringLiteral("OTEL_METRICS_EXPORTER"))), QStringLiteral("none"));
}

TEST(SessionEnvironment, ParsesPlainAndQuotedValues) {
    const TelemetryOverrides::Environment env =
        TelemetryOverrides::parseSessionEnvironment("PATH=/usr/bin:/bin\n"
                                                    "EMPTY=\n"
                                                    "WITH_EQUALS=a=b=c\n"
                                                    "QUOTED=$'two\\nlines and a \\'quote\\' \\\\ \\x41\\101 \\u00e9'\n"
                                                    "not a variable\n"
                                                    "=nameless\n"
                                                    "BROKEN=\xff\n");
    EXPECT_EQ(env, (TelemetryOverrides::Environment{
                       {"PATH", "/usr/bin:/bin"},
                       {"EMPTY", ""},
                       {"WITH_EQUALS", "a=b=c"},
                       {"QUOTED", QString::fromUtf8("two\nlines and a 'quote' \\ AA \xc3\xa9")}}));
}

// Other types are dropped and not turned into text, so "B": 2 does not become "2". A root that is
// not an object gives an empty map.
TEST(FlatEnvironment, KeepsOnlyTexts) {
    const nlohmann::json object =
        nlohmann::json::parse(R"({"A": "1", "B": 2, "C": true, "D": null, "E": {}, "F": []})");
    EXPECT_EQ(TelemetryOverrides::flatEnvironment(object), (TelemetryOverrides::Environment{{"A", "1"}}));
    EXPECT_TRUE(TelemetryOverrides::flatEnvironment(nlohmann::json::array({"A"})).empty());
}

// No settings means that the file does not exist, which is a different case from an empty or
// broken one.
struct ClaudeCase {
    const char *name;
    std::optional<QByteArray> settings;
    EndpointAndKey expected;
};

// The first member of the result is true only when both an endpoint and a key were found; a half
// that was found is still reported. The key is known by its prefix and not by the header's name,
// so "authorization=" works like "x-api-key=", while "sk-nothing" gives no key.
TEST_F(TelemetryOverridesTest, ReadsClaudeCodesEndpointAndKey) {
    const QString key = serviceKey("0123456789abcdef");
    // The key is reported by its first ten characters and three dots, so the result does not carry
    // the whole secret.
    const QString shortKey = key.left(10) + QStringLiteral("...");
    const auto subject = overrides();
    // The text goes in without quotes, so the caller has to pass a complete JSON object.
    const auto settingsWith = [](const QString &env) { return QStringLiteral(R"({"env": %1})").arg(env).toUtf8(); };
    for (const ClaudeCase &c : std::vector<ClaudeCase>{
             {"no file", std::nullopt, {}},
             {"broken", QByteArray("{"), {}},
             {"an array", QByteArray("[]"), {}},
             {"no env", QByteArray(R"({"hooks": {}})"), {}},
             {"env not an object", QByteArray(R"({"env": "x"})"), {}},
             {"configured",
              settingsWith(QStringLiteral(R"({"OTEL_EXPORTER_OTLP_ENDPOINT": "%1",
                                              "OTEL_EXPORTER_OTLP_HEADERS": "x-api-key=%2"})")
                               .arg(endpoint, key)),
              {true, endpoint, shortKey}},
             {"a key without the prefix",
              settingsWith(QStringLiteral(R"({"OTEL_EXPORTER_OTLP_ENDPOINT": "%1",
                                              "OTEL_EXPORTER_OTLP_HEADERS": "x-api-key=sk-nothing"})")
                               .arg(endpoint)),
              {false, endpoint, std::nullopt}},
             {"only the key",
              settingsWith(QStringLiteral(R"({"OTEL_EXPORTER_OTLP_HEADERS": "x-api-key=%1"})").arg(key)),
              {false, std::nullopt, shortKey}},
             {"another header form",
              settingsWith(QStringLiteral(R"({"OTEL_EXPORTER_OTLP_HEADERS": "authorization=%1"})").arg(key)),
              {false, std::nullopt, shortKey}},
             {"an endpoint that is not text",
              settingsWith(QStringLiteral(R"({"OTEL_EXPORTER_OTLP_ENDPOINT": 4318})")),
              {false, std::nullopt, std::nullopt}},
         }) {
        // Removed before each row, so that a row without settings finds no file wherever it stands
        // in the table.
        QFile::remove(home.file(QStringLiteral(".claude/settings.json")));
        if (c.settings) {
            home.write(QStringLiteral(".claude/settings.json"), *c.settings);
        }
        EXPECT_EQ(subject->claudeEndpointAndKey(), c.expected) << c.name;
    }
}

TEST_F(TelemetryOverridesTest, ReadsCodexsEndpointAndKey) {
    const QString key = serviceKey("fedcba9876543210");
    const auto subject = overrides();
    EXPECT_EQ(subject->codexEndpointAndKey(), EndpointAndKey{});

    // The file comes from the class that writes it in the app, so this fails if writer and reader
    // stop agreeing on the format. The writer adds /v1/logs to the endpoint, and the reader
    // returns it with that path.
    CodexTelemetryConfig(home.path(), QUrl(endpoint), {}, {}).writeCodexTelemetry(key);
    EXPECT_EQ(subject->codexEndpointAndKey(),
              (EndpointAndKey{true, endpoint + QStringLiteral("/v1/logs"), key.left(10) + QStringLiteral("...")}));

    // Without a headers table there is no key, but the endpoint is still reported.
    home.write(QStringLiteral(".codex/config.toml"), "[otel.exporter.otlp-http]\nendpoint = 'https://x/v1/logs'\n");
    EXPECT_EQ(subject->codexEndpointAndKey(),
              (EndpointAndKey{false, QStringLiteral("https://x/v1/logs"), std::nullopt}));

    // Both halves are unusable: the key lacks the service's prefix and the endpoint is a number.
    // TOML allows the headers table to stand before its parent.
    home.write(QStringLiteral(".codex/config.toml"),
               "[otel.exporter.otlp-http.headers]\nx-api-key = 'sk-other'\n[otel.exporter.otlp-http]\nendpoint = 1\n");
    EXPECT_EQ(subject->codexEndpointAndKey(), EndpointAndKey{});

    // Here exporter is a text where the reader looks for a table, which has to give an empty
    // result and no exception.
    home.write(QStringLiteral(".codex/config.toml"), "[otel]\nexporter = 'otlp-http'\n");
    EXPECT_EQ(subject->codexEndpointAndKey(), EndpointAndKey{});

    // The table header is not closed, so the whole file is invalid TOML and counts as holding
    // nothing.
    home.write(QStringLiteral(".codex/config.toml"), "[otel.exporter.otlp-http\n");
    EXPECT_EQ(subject->codexEndpointAndKey(), EndpointAndKey{});
}

} // namespace
