// The telemetry entries in Claude Code's ~/.claude/settings.json, and the careful routine that edits that file.
#include "AgentsTestSupport.h"
#include "RunTask.h"

#include "agents/ClaudeSettingsFile.h"
#include "platform/AtomicFile.h"
#include "service/ServiceConfig.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QHash>
#include <QMetaObject>
#include <QProcess>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <unordered_set>

using tarnwick::ClaudeSettingsFile;
using tarnwick::ConfigService;
using tarnwick::ServiceConfig;
using tarnwick::platform::AtomicFile;
using tarnwick::test::AgentsTest;
using tarnwick::test::entriesOf;
using tarnwick::test::json;
using tarnwick::test::modeOf;
using tarnwick::test::parsedFile;
using tarnwick::test::stampOf;

namespace {

using ConfigError = ConfigService::ConfigError;

// Both paths are relative to the test's home folder, and home.file() turns them into full paths.
// The backup sits in the same folder as the settings, so a listing of .claude shows the backup and
// any leftover temporary file at once.
const QString settingsFile = QStringLiteral(".claude/settings.json");
const QString backupFile = QStringLiteral(".claude/settings.json.tarnwick-backup");
// Spelled out in full rather than taken from the code under test, so a change to the wording the
// user sees has to be made here too. This one goes with Kind::claudeSettingsChanged, the next with
// Kind::unreadableClaudeSettings.
const QString changedText =
    QStringLiteral("Claude Code kept saving its settings file (~/.claude/settings.json), so Tarnwick could not change "
                   "it yet. It will go through once Claude Code pauses: try again then.");
const QString unreadableText =
    QStringLiteral("Your Claude Code settings file (~/.claude/settings.json) isn't valid JSON, so Tarnwick left it "
                   "alone rather than risk your other settings. Fix the file, then try again.");

// The names alone, for the removal test, which gives them values the app would never write. The
// list must hold the same six names as telemetryEnv() below.
const char *const appNames[] = {"CLAUDE_CODE_ENABLE_TELEMETRY", "OTEL_METRICS_EXPORTER",
                                "OTEL_LOGS_EXPORTER",           "OTEL_EXPORTER_OTLP_PROTOCOL",
                                "OTEL_EXPORTER_OTLP_ENDPOINT",  "OTEL_EXPORTER_OTLP_HEADERS"};

// The env object a write should leave when the user had no entries of their own. Just the headers
// entry depends on the key: "tw_a" gives "x-api-key=tw_a". The endpoint is asked of ServiceConfig
// on each call, so the expectation follows TARNWICK_INGEST_URL when that is set.
json telemetryEnv(const std::string &key) {
    return json{{"CLAUDE_CODE_ENABLE_TELEMETRY", "1"},
                {"OTEL_METRICS_EXPORTER", "otlp"},
                {"OTEL_LOGS_EXPORTER", "otlp"},
                {"OTEL_EXPORTER_OTLP_PROTOCOL", "http/json"},
                {"OTEL_EXPORTER_OTLP_ENDPOINT", ServiceConfig::ingestBaseURL().toStdString()},
                {"OTEL_EXPORTER_OTLP_HEADERS", "x-api-key=" + key}};
}

// Members of every JSON kind, nested, with text that a careless writer would escape or mangle.
const QByteArray richSettings = R"json({
    "zeta": [1, -2, 3.5, 1e-7, 12345678901234, true, false, null, "ü", {"deep": [[[]]]}],
    "hooks": {"Stop": [{"matcher": "", "hooks": [{"type": "command", "command": "/usr/bin/printf '\\a' https://x/y"}]}]},
    "permissions": {"allow": ["Bash(git diff:*)", "WebFetch(domain:https://example.com/a/b)"], "deny": []},
    "model": "opus",
    "emptyObject": {},
    "quote\"key": "tab\there \u0001 \"quoted\" back\\slash",
    "unicode": "日本語 — emoji 🎉",
    "env": {"MY_VAR": "keep", "NUMBER_VAR": 42, "NESTED": {"a": 1}, "CLAUDE_CODE_ENABLE_TELEMETRY": "0"},
    "alpha": 0
})json";

// Works on its own copy, so the caller's object keeps its env. Comparing two results shows that
// everything outside env is equal without spelling out the members.
json withoutEnv(json settings) {
    settings.erase("env");
    return settings;
}

// The fixtures for files that are rewritten, emptied, read-only or special derive from this one
// and so share its helpers. Tests either go through service(), which adds the telemetry rules, or
// drive ClaudeSettingsFile directly to step in between its read and its write.
class ClaudeTelemetry : public AgentsTest {
protected:
    json settings() const { return parsedFile(home, settingsFile); }
    // The routine itself, pausing as the service does in these tests: not at all, counting.
    ClaudeSettingsFile editor() {
        // The pause hook replaces real waiting, so tests that exhaust the patience still finish at
        // once, and the number of waits can be asserted. The lambda holds this, so the returned
        // object must not outlive the fixture.
        ClaudeSettingsFile::Patience patience;
        patience.pause = [this](std::chrono::milliseconds) { ++pauses; };
        return ClaudeSettingsFile(home.path(), log, std::move(patience));
    }
    // Every call that reads settings.json before anything else: each must fail alike on a file it cannot read.
    static std::vector<std::function<void()>> everySettingsRead(const ConfigService &config) {
        // The lambdas keep a reference to config, not a copy. Callers therefore hold the service
        // in a named local for as long as they use the list; passing a temporary would leave the
        // references dangling once the list was built.
        return {
            [&config] { (void)config.readClaudeSettings(); },
            [&config] { config.writeClaudeCodeTelemetry(QStringLiteral("tw_k")); },
            [&config] { config.removeClaudeCodeTelemetry(); },
        };
    }
};

// ---- Writing the telemetry ------------------------------------------------------------------------------

TEST_F(ClaudeTelemetry, WithoutAFolderTheWriteMakesOneHoldingOnlyTheSixEntries) {
    service().writeClaudeCodeTelemetry(QStringLiteral("tw_key123"));

    // The file holds the key, so a folder and a file the app creates itself are open to their
    // owner alone.
    EXPECT_EQ(modeOf(home.file(QStringLiteral(".claude"))), 0700u);
    EXPECT_EQ(modeOf(home.file(settingsFile)), 0600u);
    EXPECT_EQ(settings(), json({{"env", telemetryEnv("tw_key123")}}));
    // There was no earlier version, so there is nothing to back up. The listing below also shows
    // that no temporary file stays behind.
    EXPECT_FALSE(home.exists(backupFile));
    EXPECT_EQ(entriesOf(home.file(QStringLiteral(".claude"))), QStringList{QStringLiteral("settings.json")});
    EXPECT_EQ(service().claudeSettingsKey(), QStringLiteral("tw_key123"));
}

TEST_F(ClaudeTelemetry, AnExistingFolderKeepsItsPermissions) {
    home.mkdir(QStringLiteral(".claude"));
    // An explicit chmod gives exactly 0755 whatever the umask is. The write must not tighten this
    // to the 0700 it uses for a folder of its own making.
    ASSERT_EQ(::chmod(QFile::encodeName(home.file(QStringLiteral(".claude"))).constData(), 0755), 0);
    service().writeClaudeCodeTelemetry(QStringLiteral("tw_a"));
    EXPECT_EQ(modeOf(home.file(QStringLiteral(".claude"))), 0755u);
}

TEST_F(ClaudeTelemetry, EveryOtherMemberAndEntryComesBackWithTheSameValue) {
    home.write(settingsFile, richSettings, 0644);
    const json original = json::parse(richSettings.constBegin(), richSettings.constEnd());

    service().writeClaudeCodeTelemetry(QStringLiteral("tw_key"));

    const json written = settings();
    EXPECT_EQ(withoutEnv(written), withoutEnv(original));
    // The user's env had CLAUDE_CODE_ENABLE_TELEMETRY set to "0". It is one of the six, so the
    // write turns it into "1", while the other three entries are merged in beside the app's.
    json expectedEnv = telemetryEnv("tw_key");
    expectedEnv["MY_VAR"] = "keep";
    expectedEnv["NUMBER_VAR"] = 42;
    expectedEnv["NESTED"] = {{"a", 1}};
    EXPECT_EQ(written["env"], expectedEnv);
    EXPECT_EQ(modeOf(home.file(settingsFile)), 0600u) << "the key is readable by its owner alone";

    // The user's own choice of bits for a file without the key stays.
    ::chmod(QFile::encodeName(home.file(settingsFile)).constData(), 0640);
    service().removeClaudeCodeTelemetry();
    EXPECT_EQ(withoutEnv(settings()), withoutEnv(original));
    // Removal takes the app's names out and does not bring back what they replaced: the user's
    // earlier "0" for CLAUDE_CODE_ENABLE_TELEMETRY is gone, not restored.
    EXPECT_EQ(settings()["env"], json::parse(R"({"MY_VAR": "keep", "NUMBER_VAR": 42, "NESTED": {"a": 1}})"));
    // Writing the key tightened 0644 to 0600 above. Removing it takes the key out of the file, so
    // the 0640 chosen in between is kept as it is.
    EXPECT_EQ(modeOf(home.file(settingsFile)), 0640u);
}

// Two full edits, a write and a removal, must not wear numbers down. Parsing into a double would
// round "big", turn 1e-400 into zero and cut the long fractions, so the check below looks for the
// original digits in the file's bytes. The "fake" string resembles an internal placeholder for
// such a number and must come through as ordinary text.
TEST_F(ClaudeTelemetry, NumbersComeBackAsTheyWereEvenBeyondWhatADoubleHolds) {
    home.write(settingsFile,
               R"({"n": {"big": 123456789012345678901234567890, "precise": 0.1000000000000000055511151231257827,
        "tiny": 1e-400, "huge_exponent": 1e0000001, "plain": 1.5, "exp": 2.5E+10, "min": -9223372036854775808,
        "max": 18446744073709551615, "list": [3.14159265358979323846264338327950288, 7, -0.5]},
        "fake": "\u0000tarnwick-number-0\u00001"})");

    service().writeClaudeCodeTelemetry(QStringLiteral("tw_k"));
    service().removeClaudeCodeTelemetry();

    const QByteArray bytes = home.read(settingsFile);
    // Several of these end in a comma or a line feed, so a number that merely starts with the
    // right digits does not pass. The list element is matched with its six spaces of indent, two
    // for each of the three levels it sits in.
    for (const char *kept :
         {"\"big\": 123456789012345678901234567890,", "\"precise\": 0.1000000000000000055511151231257827,",
          "\"tiny\": 1e-400", "\"huge_exponent\": 1e0000001,", "\"plain\": 1.5", "\"min\": -9223372036854775808,",
          "\"max\": 18446744073709551615,", "      3.14159265358979323846264338327950288,\n",
          "\"fake\": \"\\u0000tarnwick-number-0\\u00001\""}) {
        EXPECT_TRUE(bytes.contains(kept)) << kept << " in\n" << bytes.constData();
    }
    // Numbers a double holds exactly come back as the same value, in the writer's own form.
    const json written = settings();
    EXPECT_EQ(written["n"]["exp"], 2.5e10);
    EXPECT_EQ(written["n"]["list"][2], -0.5);
    // The text holds real zero bytes, so the length is given: 1 + 17 + 1 + 1 = 20. The literal is
    // split before "1" because "\01" would be read as a single octal escape.
    EXPECT_EQ(written["fake"], std::string("\0tarnwick-number-0\0"
                                           "1",
                                           20));
}

TEST_F(ClaudeTelemetry, DeepButReasonableNestingIsKept) {
    // 500 nested arrays are accepted here, while the tooDeep case further down has 600 and is
    // refused. The depth limit must stay between the two.
    const QByteArray nested = QByteArray(500, '[') + QByteArray(500, ']');
    home.write(settingsFile, "{\"hooks\": " + nested + "}");
    service().writeClaudeCodeTelemetry(QStringLiteral("tw_k"));
    EXPECT_EQ(settings()["hooks"], json::parse(nested.constBegin(), nested.constEnd()));
}

TEST_F(ClaudeTelemetry, TheFileIsPrettyPrintedWithSortedKeysAndSlashesAsTheyAre) {
    home.write(settingsFile, R"({"model": "opus", "env": {"Z": "https://a/b"}, "apiKeyHelper": "/bin/x"})");
    service().writeClaudeCodeTelemetry(QStringLiteral("tw_k"));
    const QByteArray bytes = home.read(settingsFile);
    EXPECT_FALSE(bytes.contains("\\/")) << bytes.constData();
    EXPECT_TRUE(bytes.contains("\"OTEL_EXPORTER_OTLP_ENDPOINT\": \"https://")) << bytes.constData();
    // The whole text is compared, so the two-space indent, the key order and the ending are all
    // fixed. Keys sort by byte value, which puts the user's "Z" after the OTEL_ names. The source
    // had no final line feed and gets none, whereas a file the app creates from nothing ends with
    // one.
    EXPECT_EQ(bytes, "{\n"
                     "  \"apiKeyHelper\": \"/bin/x\",\n"
                     "  \"env\": {\n"
                     "    \"CLAUDE_CODE_ENABLE_TELEMETRY\": \"1\",\n"
                     "    \"OTEL_EXPORTER_OTLP_ENDPOINT\": \"" +
                         ServiceConfig::ingestBaseURL().toUtf8() +
                         "\",\n"
                         "    \"OTEL_EXPORTER_OTLP_HEADERS\": \"x-api-key=tw_k\",\n"
                         "    \"OTEL_EXPORTER_OTLP_PROTOCOL\": \"http/json\",\n"
                         "    \"OTEL_LOGS_EXPORTER\": \"otlp\",\n"
                         "    \"OTEL_METRICS_EXPORTER\": \"otlp\",\n"
                         "    \"Z\": \"https://a/b\"\n"
                         "  },\n"
                         "  \"model\": \"opus\"\n"
                         "}")
        << "a file the user ended without a line feed stays so";
}

// OTEL_METRIC_EXPORT_INTERVAL looks like one of the app's names but is not among the six, so it
// stays, and stays a number. Names are matched whole, not by their OTEL_ prefix.
TEST_F(ClaudeTelemetry, TheUsersValuesForTheAppsEntriesAreOverwritten) {
    home.write(settingsFile, R"({"env": {"CLAUDE_CODE_ENABLE_TELEMETRY": "0", "OTEL_EXPORTER_OTLP_ENDPOINT":
        "http://localhost:4318", "OTEL_EXPORTER_OTLP_HEADERS": "x-api-key=tw_old", "OTEL_METRIC_EXPORT_INTERVAL": 1000}})");
    service().writeClaudeCodeTelemetry(QStringLiteral("tw_new"));
    json expected = telemetryEnv("tw_new");
    expected["OTEL_METRIC_EXPORT_INTERVAL"] = 1000;
    EXPECT_EQ(settings()["env"], expected);
}

// The app's entries need an object to live in, so an env that is an array is dropped whole rather
// than merged. The members beside env are unaffected.
TEST_F(ClaudeTelemetry, AnEnvOfAnotherKindIsReplaced) {
    home.write(settingsFile, R"({"env": ["not", "an", "object"], "model": "x"})");
    service().writeClaudeCodeTelemetry(QStringLiteral("tw_k"));
    EXPECT_EQ(settings(), json({{"env", telemetryEnv("tw_k")}, {"model", "x"}}));
}

TEST_F(ClaudeTelemetry, TheKeyIsWrittenUnchanged) {
    const QString key = QStringLiteral("sk-\"odd\"/key ü");
    service().writeClaudeCodeTelemetry(key);
    // The quotes, the slash and the non-ASCII letter have to survive JSON escaping on the way out
    // and parsing on the way back. The writer neither trims nor rejects the key.
    EXPECT_EQ(settings()["env"]["OTEL_EXPORTER_OTLP_HEADERS"], "x-api-key=" + key.toStdString());
    EXPECT_EQ(service().claudeSettingsKey(), std::nullopt); // the readers test the prefix, the writer does not
}

// ---- The backup --------------------------------------------------------------------------------------

TEST_F(ClaudeTelemetry, TheFirstWriteTakesAByteCopyThatIsNeverReplaced) {
    // The uneven spacing is deliberate: a backup made by parsing and printing again would hold the
    // same values but different bytes, and would fail the comparison below.
    const QByteArray original = "{\n    \"model\":   \"opus\" ,\"env\":{}\n}";
    home.write(settingsFile, original, 0640);

    service().writeClaudeCodeTelemetry(QStringLiteral("tw_1"));
    EXPECT_EQ(home.read(backupFile), original);
    // The backup copies the original's 0640, not the 0600 that the settings file gets when the key
    // is written into it.
    EXPECT_EQ(modeOf(home.file(backupFile)), 0640u);

    // New content of the user's arrives after the backup was taken. None of the three edits that
    // follow may refresh the copy, which stays at the version from before the app's first write.
    home.write(settingsFile, R"({"model": "sonnet"})");
    service().writeClaudeCodeTelemetry(QStringLiteral("tw_2"));
    service().removeClaudeCodeTelemetry();
    service().writeClaudeSettings(json::object());
    EXPECT_EQ(home.read(backupFile), original);
    EXPECT_EQ(entriesOf(home.file(QStringLiteral(".claude"))),
              (QStringList{QStringLiteral("settings.json"), QStringLiteral("settings.json.tarnwick-backup")}));
}

TEST_F(ClaudeTelemetry, AnExistingBackupIsLeftExactlyAsItWas) {
    home.write(backupFile, "an older backup", 0600);
    home.write(settingsFile, R"({"model": "opus"})");
    const auto before = stampOf(home.file(backupFile));
    // Each round writes the entries and takes them out again, so the file is really replaced six
    // times. Comparing stamps instead of bytes also catches a backup rewritten with identical
    // content.
    for (int round = 0; round < 3; ++round) {
        service().writeClaudeCodeTelemetry(QStringLiteral("tw_k"));
        service().removeClaudeCodeTelemetry();
    }
    EXPECT_EQ(stampOf(home.file(backupFile)), before);
}

// White space alone counts as no settings: reading gives nullopt and removal has nothing to do. It
// is still bytes of the user's, so a write that replaces it copies it first. A file of zero length
// is treated differently, as AnEmptyFileNeverBecomesTheBackup shows.
TEST_F(ClaudeTelemetry, ABlankFileReadsAsNoneButIsStillBackedUp) {
    const QByteArray blank = " \r\n\t\n";
    home.write(settingsFile, blank);
    EXPECT_EQ(service().readClaudeSettings(), std::nullopt);
    service().removeClaudeCodeTelemetry();
    EXPECT_EQ(home.read(settingsFile), blank);
    EXPECT_FALSE(home.exists(backupFile));

    service().writeClaudeCodeTelemetry(QStringLiteral("tw_k"));
    EXPECT_EQ(home.read(backupFile), blank);
    EXPECT_EQ(settings(), json({{"env", telemetryEnv("tw_k")}}));
}

// ---- Files that are not a settings object ------------------------------------------------------------

struct UnreadableCase {
    // Becomes the last part of the test's name, so it must be unique within the list and hold
    // letters, digits or underscores alone, as GoogleTest requires.
    const char *name;
    // A QByteArray rather than a C string, because one case carries a zero byte in the middle.
    QByteArray bytes;
};

class UnreadableSettings : public AgentsTest, public ::testing::WithParamInterface<UnreadableCase> {};

TEST_P(UnreadableSettings, AreLeftAloneWithTheMessage) {
    home.write(settingsFile, GetParam().bytes, 0644);
    const auto before = stampOf(home.file(settingsFile));
    const ConfigService config = service();

    // ADD_FAILURE records the failure without throwing, so the catch below does not swallow it. An
    // exception of another type is not caught here and fails the test as well.
    const auto expectRefused = [&](const std::function<void()> &operation) {
        try {
            operation();
            ADD_FAILURE() << "expected the settings to be refused";
        } catch (const ConfigError &error) {
            EXPECT_EQ(error.kind(), ConfigError::Kind::unreadableClaudeSettings);
            EXPECT_EQ(error.userText(), unreadableText);
            EXPECT_EQ(QString::fromUtf8(error.what()), unreadableText);
        }
    };
    expectRefused([&] { (void)config.readClaudeSettings(); });
    expectRefused([&] { config.writeClaudeCodeTelemetry(QStringLiteral("tw_k")); });
    expectRefused([&] { config.removeClaudeCodeTelemetry(); });

    // Refusing must come before any change: same file, no backup and no temporary file beside it.
    EXPECT_EQ(stampOf(home.file(settingsFile)), before);
    EXPECT_EQ(entriesOf(home.file(QStringLiteral(".claude"))), QStringList{QStringLiteral("settings.json")});
    // Looking up the key is gentler than the three calls above: on settings that cannot be parsed
    // it answers nullopt instead of throwing.
    EXPECT_EQ(config.claudeSettingsKey(), std::nullopt);
}

// Each case fails for its own reason. In zeroByteThenMore the length is explicit, 17 + 1 + 11 =
// 29; without it the array would end at the zero byte and hold a valid object. In invalidUtf8 the
// byte c3 announces a second byte that 28 cannot be. 1e400 overflows a double and is refused,
// although 1e-400 is kept as text in the number test above.
INSTANTIATE_TEST_SUITE_P(
    Contents, UnreadableSettings,
    ::testing::Values(UnreadableCase{"topLevelArray", R"([{"env": {}}])"},
                      UnreadableCase{"brokenJson", R"({"env": {"A": "1"},})"},
                      UnreadableCase{"truncated", R"({"hooks": {"Stop": [)"},
                      UnreadableCase{"topLevelString", R"("settings")"}, UnreadableCase{"topLevelNumber", "42"},
                      UnreadableCase{"topLevelNull", "null"},
                      UnreadableCase{"comments", "// mine\n{\"model\": \"opus\"}"},
                      UnreadableCase{"trailingContent", R"({"model": "opus"} {})"},
                      UnreadableCase{"zeroByteThenMore", QByteArray("{\"model\": \"opus\"}\0{\"env\": {}}", 29)},
                      UnreadableCase{"invalidUtf8", "{\"model\": \"\xc3\x28\"}"},
                      UnreadableCase{"numberBeyondAnyDouble", R"({"n": 1e400})"},
                      UnreadableCase{"tooDeep", "{\"a\": " + QByteArray(600, '[') + QByteArray(600, ']') + "}"}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

TEST_F(ClaudeTelemetry, AFileThatCannotBeReadIsReportedAndNothingIsWritten) {
    // A folder in the file's place makes the read itself fail. That must surface as a read error
    // with the path, not be taken for a missing file, which the write would answer by creating
    // one.
    home.mkdir(settingsFile);
    const ConfigService config = service();
    for (const auto &operation : everySettingsRead(config)) {
        try {
            operation();
            ADD_FAILURE() << "expected a read error";
        } catch (const AtomicFile::Error &error) {
            EXPECT_EQ(error.kind(), AtomicFile::Error::Kind::read);
            EXPECT_EQ(error.path(), home.file(settingsFile));
        }
    }
    EXPECT_TRUE(QFileInfo(home.file(settingsFile)).isDir());
    EXPECT_EQ(entriesOf(home.file(QStringLiteral(".claude"))), QStringList{QStringLiteral("settings.json")});
}

// The write needs the folder and cannot make it where a plain file stands. Removal needs no
// folder: with no settings file to be found below .claude, it has nothing to take out and ends
// quietly.
TEST_F(ClaudeTelemetry, AFileWhereTheFolderShouldBeIsAFolderError) {
    home.write(QStringLiteral(".claude"), "plain file");
    try {
        service().writeClaudeCodeTelemetry(QStringLiteral("tw_k"));
        FAIL() << "expected a folder error";
    } catch (const AtomicFile::Error &error) {
        EXPECT_EQ(error.kind(), AtomicFile::Error::Kind::folder);
    }
    EXPECT_EQ(home.read(QStringLiteral(".claude")), QByteArray("plain file"));
    EXPECT_NO_THROW(service().removeClaudeCodeTelemetry());
}

// ---- Trace entries -------------------------------------------------------------------------------------

struct TraceCase {
    const char *name;
    json env;
    // The whole env after the call. Cases where nothing should happen repeat the input here, so an
    // unwanted extra change shows as well.
    json expected;
};

// Needs no home folder: dropTraceKeys is static and edits the object it is given in place, without
// touching a file.
class DropTraceKeys : public ::testing::TestWithParam<TraceCase> {};

TEST_P(DropTraceKeys, RemovesOnlyAnOtlpExporterWithoutATracesEndpoint) {
    json env = GetParam().env;
    ConfigService::dropTraceKeys(env);
    EXPECT_EQ(env, GetParam().expected);
}

// The exporter goes on two conditions: its value is exactly the text "otlp", and no traces
// endpoint entry exists. Presence is what counts, so even a null endpoint keeps it. "OTLP" in
// capitals, an array holding "otlp" and an env that is not an object all pass through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, DropTraceKeys,
    ::testing::Values(
        TraceCase{"otlpAlone", {{"OTEL_TRACES_EXPORTER", "otlp"}, {"A", "1"}}, {{"A", "1"}}},
        TraceCase{"otlpWithEndpoint",
                  {{"OTEL_TRACES_EXPORTER", "otlp"}, {"OTEL_EXPORTER_OTLP_TRACES_ENDPOINT", "https://t"}},
                  {{"OTEL_TRACES_EXPORTER", "otlp"}, {"OTEL_EXPORTER_OTLP_TRACES_ENDPOINT", "https://t"}}},
        TraceCase{"otlpWithNullEndpoint",
                  {{"OTEL_TRACES_EXPORTER", "otlp"}, {"OTEL_EXPORTER_OTLP_TRACES_ENDPOINT", nullptr}},
                  {{"OTEL_TRACES_EXPORTER", "otlp"}, {"OTEL_EXPORTER_OTLP_TRACES_ENDPOINT", nullptr}}},
        TraceCase{"none", {{"OTEL_TRACES_EXPORTER", "none"}}, {{"OTEL_TRACES_EXPORTER", "none"}}},
        TraceCase{"upperCase", {{"OTEL_TRACES_EXPORTER", "OTLP"}}, {{"OTEL_TRACES_EXPORTER", "OTLP"}}},
        TraceCase{"notText",
                  {{"OTEL_TRACES_EXPORTER", json::array({"otlp"})}},
                  {{"OTEL_TRACES_EXPORTER", json::array({"otlp"})}}},
        TraceCase{"endpointAlone",
                  {{"OTEL_EXPORTER_OTLP_TRACES_ENDPOINT", "https://t"}},
                  {{"OTEL_EXPORTER_OTLP_TRACES_ENDPOINT", "https://t"}}},
        TraceCase{"notAnObject", json::array({"OTEL_TRACES_EXPORTER"}), json::array({"OTEL_TRACES_EXPORTER"})}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

TEST_F(ClaudeTelemetry, TheWriteAppliesTheTracesRule) {
    // An otlp traces exporter without an endpoint of its own would fall back to the general OTLP
    // endpoint, which the write is about to set to the app's. Writing the telemetry therefore
    // applies the rule as well.
    home.write(settingsFile, R"({"env": {"OTEL_TRACES_EXPORTER": "otlp"}})");
    service().writeClaudeCodeTelemetry(QStringLiteral("tw_k"));
    EXPECT_FALSE(settings()["env"].contains("OTEL_TRACES_EXPORTER"));

    home.write(settingsFile, R"({"env": {"OTEL_TRACES_EXPORTER": "otlp", "OTEL_EXPORTER_OTLP_TRACES_ENDPOINT": "x"}})");
    service().writeClaudeCodeTelemetry(QStringLiteral("tw_k"));
    EXPECT_EQ(settings()["env"]["OTEL_TRACES_EXPORTER"], "otlp");
    EXPECT_EQ(settings()["env"]["OTEL_EXPORTER_OTLP_TRACES_ENDPOINT"], "x");
    // The exporter has its own endpoint, so removal takes the app's six entries and leaves both
    // trace entries as the user had them.
    service().removeClaudeCodeTelemetry();
    EXPECT_EQ(settings()["env"], json::parse(R"({"OTEL_TRACES_EXPORTER": "otlp",
                                                 "OTEL_EXPORTER_OTLP_TRACES_ENDPOINT": "x"})"));

    home.write(settingsFile, R"({"env": {"OTEL_TRACES_EXPORTER": "none"}})");
    service().writeClaudeCodeTelemetry(QStringLiteral("tw_k"));
    EXPECT_EQ(settings()["env"]["OTEL_TRACES_EXPORTER"], "none");
}

TEST_F(ClaudeTelemetry, RemovalAppliesTheTracesRuleOnlyWhenItRemovesSomething) {
    // OTEL_LOGS_EXPORTER is one of the six, so this removal does change the file, and the orphaned
    // traces exporter goes along with it. The env itself stays, as an empty object.
    home.write(settingsFile, R"({"env": {"OTEL_TRACES_EXPORTER": "otlp", "OTEL_LOGS_EXPORTER": "otlp"}})");
    service().removeClaudeCodeTelemetry();
    EXPECT_EQ(settings()["env"], json::object());

    // The same traces exporter, but none of the six is present. The rule alone is no reason to
    // rewrite the file, so even its stamp must be unchanged.
    home.write(settingsFile, R"({"env": {"OTEL_TRACES_EXPORTER": "otlp", "MINE": "1"}})");
    const auto before = stampOf(home.file(settingsFile));
    service().removeClaudeCodeTelemetry();
    EXPECT_EQ(stampOf(home.file(settingsFile)), before);
}

// ---- Removal --------------------------------------------------------------------------------------------

TEST_F(ClaudeTelemetry, RemovalTakesAllSixWhateverTheirValues) {
    json env = {{"KEEP", "me"}};
    // Values the app would never write: removal goes by name and does not check whether the app
    // put the entry there.
    for (const char *name : appNames) {
        env[name] = "user value";
    }
    home.write(settingsFile, QByteArray::fromStdString(json({{"env", env}, {"model", "m"}}).dump()));
    service().removeClaudeCodeTelemetry();
    EXPECT_EQ(settings(), json::parse(R"({"env": {"KEEP": "me"}, "model": "m"})"));
}

TEST_F(ClaudeTelemetry, RemovalOfOnlyTheSixKeepsAnEmptyEnv) {
    service().writeClaudeCodeTelemetry(QStringLiteral("tw_k"));
    service().removeClaudeCodeTelemetry();
    // The env member stays behind empty, because the app does not record whether it was there
    // before.
    EXPECT_EQ(settings(), json::parse(R"({"env": {}})"));
    EXPECT_EQ(modeOf(home.file(settingsFile)), 0600u);
}

// Removal that finds nothing of the app's writes nothing: same bytes, inode, time and mode, and no backup.
class RemovalFindingNothing : public AgentsTest, public ::testing::WithParamInterface<const char *> {};

// The file is given 0644 and must keep it: tightening the mode would already be a write. The
// missing backup shows that removal decides there is nothing to do before it prepares an edit.
TEST_P(RemovalFindingNothing, WritesNothing) {
    home.write(settingsFile, GetParam(), 0644);
    const auto before = stampOf(home.file(settingsFile));
    service().removeClaudeCodeTelemetry();
    EXPECT_EQ(stampOf(home.file(settingsFile)), before);
    EXPECT_FALSE(home.exists(backupFile));
}

// The first case has a traces exporter the rule would drop, the third an env that is plain text,
// and the last a name in lower case, which does not match because names are compared exactly.
INSTANTIATE_TEST_SUITE_P(Contents, RemovalFindingNothing,
                         ::testing::Values(R"({"env": {"MINE": "1", "OTEL_TRACES_EXPORTER": "otlp"}})",
                                           R"({"model": "opus"})", R"({"env": "text"})", R"({"env": {}})",
                                           R"({"env": {"otel_logs_exporter": "otlp"}})"));

// Removal must not create the folder just to find that nothing is in it.
TEST_F(ClaudeTelemetry, RemovalWithoutAFileDoesNothing) {
    service().removeClaudeCodeTelemetry();
    EXPECT_FALSE(home.exists(QStringLiteral(".claude")));
}

// ---- Other writers of the same file -----------------------------------------------------------------

TEST_F(ClaudeTelemetry, HooksWrittenByAnotherWriterSurviveAndTheReverse) {
    const json hooks = json::parse(R"({"Stop": [{"hooks": [{"type": "command", "command": "pw-play /x.oga"}]}]})");
    ClaudeSettingsFile file = editor();
    // The callback receives the parsed settings, or nullopt when there is no file, changes them in
    // place and returns true to have them saved. There is no file yet, hence the empty object to
    // start from. The result of update() tells whether a write took place.
    ASSERT_TRUE(file.update([&](std::optional<json> &current) {
        current = current.value_or(json::object());
        (*current)["hooks"] = hooks;
        return true;
    }));
    service().writeClaudeCodeTelemetry(QStringLiteral("tw_k"));
    EXPECT_EQ(settings()["hooks"], hooks);

    // The same editor object is used again after the service has changed the file. It must read
    // afresh for this update; planning from what it saw before would drop the telemetry written in
    // between.
    ASSERT_TRUE(file.update([](std::optional<json> &current) {
        current->erase("hooks");
        return true;
    }));
    EXPECT_EQ(settings(), json({{"env", telemetryEnv("tw_k")}}));
    service().removeClaudeCodeTelemetry();
    EXPECT_EQ(settings(), json::parse(R"({"env": {}})"));
}

TEST_F(ClaudeTelemetry, AChangeMadeWhileEditingIsKept) {
    home.write(settingsFile, R"({"model": "opus"})");
    ClaudeSettingsFile file = editor();
    int calls = 0;
    // The callback may run more than once, so it must build its result from the argument it is
    // given and not from an earlier call. Here the first run plans from "opus", the file turns out
    // to have changed before the replacement, and the second run plans from "sonnet" with the
    // theme.
    const bool wrote = file.update([&](std::optional<json> &current) {
        if (++calls == 1) {
            // Claude Code saves its own change between our read and our write.
            home.write(settingsFile, R"({"model": "sonnet", "theme": "dark"})");
        }
        (*current)["hooks"] = {{"Stop", json::array()}};
        return true;
    });
    EXPECT_TRUE(wrote);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(settings(), json::parse(R"({"model": "sonnet", "theme": "dark", "hooks": {"Stop": []}})"));
    // The backup is a copy of the bytes the app planned from and replaced, never of a separate read (which could
    // catch the file half-written): here Claude Code's version, which the app's write replaced.
    EXPECT_EQ(home.read(backupFile), QByteArray(R"({"model": "sonnet", "theme": "dark"})"));
    // A successful second attempt leaves a single note in the log, since the caller gets no other
    // sign that the edit was repeated.
    ASSERT_EQ(logMessages().size(), 1);
    EXPECT_TRUE(logMessages().first().contains(QStringLiteral("changed while Tarnwick was editing it")));
}

// The other program saves during both attempts. The first run sees n = 0 and leaves n = 1 on disk;
// the second sees n = 1 and leaves n = 2. That second mismatch ends the edit with an error, so n =
// 2 stays without "edited".
TEST_F(ClaudeTelemetry, TheEditIsMadeAgainOnlyOnceAndASecondChangeIsLeftAlone) {
    home.write(settingsFile, R"({"n": 0})");
    ClaudeSettingsFile file = editor();
    int calls = 0;
    try {
        file.update([&](std::optional<json> &current) {
            ++calls;
            home.write(settingsFile, QByteArray::fromStdString(json({{"n", calls}}).dump()));
            (*current)["edited"] = true;
            return true;
        });
        FAIL() << "wrote over the other program's second change";
    } catch (const ConfigError &error) {
        EXPECT_EQ(error.kind(), ConfigError::Kind::claudeSettingsChanged);
    }
    EXPECT_EQ(calls, 2);
    // The other program's latest version stays, whole, and nothing is left beside it: no backup of a version the
    // app never replaced either.
    EXPECT_EQ(settings(), json::parse(R"({"n": 2})"));
    EXPECT_EQ(entriesOf(home.file(QStringLiteral(".claude"))), QStringList{QStringLiteral("settings.json")});
    ASSERT_FALSE(logMessages().isEmpty());
    EXPECT_TRUE(logMessages().last().contains(QStringLiteral("changed again")));
}

// The change made during the edit is itself invalid JSON. The second look cannot plan from it and
// must not fall back on the version read first, since writing that would wipe out the other
// program's work.
TEST_F(ClaudeTelemetry, AFileBrokenWhileEditingIsLeftAlone) {
    home.write(settingsFile, R"({"model": "opus"})");
    ClaudeSettingsFile file = editor();
    EXPECT_THROW(file.update([&](std::optional<json> &current) {
        home.write(settingsFile, R"({"model": )");
        (*current)["x"] = 1;
        return true;
    }),
                 ConfigError);
    EXPECT_EQ(home.read(settingsFile), QByteArray(R"({"model": )"));
}

TEST_F(ClaudeTelemetry, AFileThatAppearsWhileEditingIsMergedAndBackedUp) {
    ClaudeSettingsFile file = editor();
    int calls = 0;
    file.update([&](std::optional<json> &current) {
        if (++calls == 1) {
            // On the first run there is no file, so there is nothing to merge with. The file that
            // appears meanwhile has to be noticed before the write, or creating the settings would
            // overwrite it.
            EXPECT_FALSE(current.has_value());
            home.write(settingsFile, R"({"model": "new"})");
        }
        current = current.value_or(json::object());
        (*current)["env"] = json::object();
        return true;
    });
    EXPECT_EQ(settings(), json::parse(R"({"model": "new", "env": {}})"));
    EXPECT_EQ(home.read(backupFile), QByteArray(R"({"model": "new"})"));
}

// ---- Another program rewriting the file at the same moment --------------------------------------------

TEST_F(ClaudeTelemetry, AnEmptyFileNeverBecomesTheBackup) {
    home.write(settingsFile, "");
    // Sets the file's age back, which makes the emptiness old. An empty file that is fresh would
    // be taken for a save in progress and waited for, as the worker test at the end relies on.
    home.age(settingsFile);
    service().writeClaudeCodeTelemetry(QStringLiteral("tw_1"));
    // Empty for long, and never seen with content: what the file holds, not a rewrite caught half-way.
    EXPECT_EQ(pauses, 0);
    EXPECT_EQ(settings(), json({{"env", telemetryEnv("tw_1")}}));
    EXPECT_FALSE(home.exists(backupFile));

    // The app's own version is not the user's to go back to.
    service().writeClaudeCodeTelemetry(QStringLiteral("tw_2"));
    EXPECT_FALSE(home.exists(backupFile));

    // The first version of someone else's with content is the one kept.
    json theirs = settings();
    theirs["model"] = "opus";
    const QByteArray first = QByteArray::fromStdString(theirs.dump());
    home.write(settingsFile, first);
    // The content now carries a member the app did not write, so it counts as the user's version,
    // and the backup missing so far is taken from its exact bytes.
    service().writeClaudeCodeTelemetry(QStringLiteral("tw_3"));
    EXPECT_EQ(home.read(backupFile), first);
}

// A backup without content has nothing to restore, so it counts as absent and is replaced once,
// taking on the original's mode as well. After that the usual rule holds and the second write
// leaves it alone.
TEST_F(ClaudeTelemetry, AnEmptyBackupLeftEarlierMakesWayForTheFirstOriginalWithContent) {
    home.write(backupFile, "", 0600);
    home.write(settingsFile, R"({"model": "opus"})", 0640);
    service().writeClaudeCodeTelemetry(QStringLiteral("tw_1"));
    EXPECT_EQ(home.read(backupFile), QByteArray(R"({"model": "opus"})"));
    EXPECT_EQ(modeOf(home.file(backupFile)), 0640u);
    service().writeClaudeCodeTelemetry(QStringLiteral("tw_2"));
    EXPECT_EQ(home.read(backupFile), QByteArray(R"({"model": "opus"})"));
}

// The file is emptied (a writer truncated it to rewrite it in place) between the first read and the
// rename. The pause stands in for the time the writer takes: at each pause it writes a little more of
// `finished`, all of it at the pause `pausesBeforeFinishing`.
struct RewriteCase {
    const char *name;
    std::optional<QByteArray> finished; // nothing: the writer does not come back while the app looks
    // Must be at least 1 whenever finished is set, because the pause hook divides by it. The case
    // that never finishes has 0 here and never reaches the division.
    int pausesBeforeFinishing;
};

class RewrittenInPlace : public ClaudeTelemetry, public ::testing::WithParamInterface<RewriteCase> {};

// The first callback empties the file, so the check before the replacement finds it changed. From
// there update() has to wait for content, and either runs the callback again on the finished
// version or gives up without writing.
TEST_P(RewrittenInPlace, IsWaitedForAndNeverWrittenOverEmpty) {
    home.write(settingsFile, R"({"model": "opus", "permissions": {"allow": []}})");
    home.age(settingsFile);
    int pausesSeen = 0;
    ClaudeSettingsFile::Patience patience;
    patience.pause = [&](std::chrono::milliseconds) {
        ++pausesSeen;
        if (const std::optional<QByteArray> &finished = GetParam().finished) {
            // Multiplies before dividing, as whole-number division would otherwise give 0 until
            // the last step. For 64 bytes finished in 7 pauses, the first leaves 9 bytes, the
            // third 27 and the seventh all 64; std::min keeps later pauses at the full text.
            const qsizetype written = finished->size() * std::min(pausesSeen, GetParam().pausesBeforeFinishing) /
                                      GetParam().pausesBeforeFinishing;
            home.write(settingsFile, finished->left(written));
        }
    };
    ClaudeSettingsFile file(home.path(), log, patience);
    int calls = 0;
    const auto edit = [&](std::optional<json> &current) {
        // Truncates on the first run alone. Doing so again on the second run would count as a
        // second change and end the edit with an error.
        if (++calls == 1) {
            home.write(settingsFile, ""); // truncated, not yet written again
        }
        (*current)["env"] = {{"TARNWICK", "1"}};
        return true;
    };
    if (!GetParam().finished) {
        try {
            file.update(edit);
            FAIL() << "wrote over a file that stayed empty";
        } catch (const ConfigError &error) {
            EXPECT_EQ(error.kind(), ConfigError::Kind::claudeSettingsChanged);
            EXPECT_FALSE(error.userText().isEmpty());
        }
        EXPECT_EQ(home.read(settingsFile), QByteArray());
        // Emptied a moment ago, after it had content: waited for as long as patience lasts, never planned from.
        EXPECT_EQ(pausesSeen, ClaudeSettingsFile::Patience{}.rereads);
        EXPECT_EQ(calls, 1);
    } else {
        EXPECT_TRUE(file.update(edit));
        EXPECT_EQ(settings(), json::parse(R"({"model": "opus", "permissions": {"allow": []}, "theme": "dark",
                                              "env": {"TARNWICK": "1"}})"));
        // Waited for until the writer was done, and a moment more for its save to settle.
        EXPECT_GE(pausesSeen, GetParam().pausesBeforeFinishing);
        // One run on the version before the truncation, one on the finished text. The broken
        // pieces in between never reach the callback.
        EXPECT_EQ(calls, 2);
    }
    // No temporary file is left behind, and the backup is the version the write replaced, never the empty one; a
    // file never written gets none.
    if (!GetParam().finished) {
        EXPECT_EQ(entriesOf(home.file(QStringLiteral(".claude"))), QStringList{QStringLiteral("settings.json")});
        return;
    }
    EXPECT_EQ(entriesOf(home.file(QStringLiteral(".claude"))),
              (QStringList{QStringLiteral("settings.json"), QStringLiteral("settings.json.tarnwick-backup")}));
    EXPECT_EQ(home.read(backupFile), *GetParam().finished);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RewrittenInPlace,
    ::testing::Values(RewriteCase{"FinishedAtOnce",
                                  QByteArray(R"({"model": "opus", "permissions": {"allow": []}, "theme": "dark"})"), 1},
                      RewriteCase{"FinishedLater",
                                  QByteArray(R"({"model": "opus", "permissions": {"allow": []}, "theme": "dark"})"), 7},
                      RewriteCase{"NeverFinished", std::nullopt, 0}),
    [](const ::testing::TestParamInfo<RewriteCase> &param) { return std::string(param.param.name); });

TEST_F(ClaudeTelemetry, AFileCaughtHalfWrittenAtTheFirstReadIsWaitedFor) {
    home.write(settingsFile, R"({"model": "op)");
    // The writer is still at work: a little more of the file at each look, all of it at the third.
    const QByteArray whole = R"({"model": "opus"})";
    ClaudeSettingsFile::Patience patience;
    patience.pause = [&](std::chrono::milliseconds) {
        ++pauses;
        // The first read finds 13 characters, ending in "op. The pauses then leave 14, 15 and
        // finally all 17; since the text first parses at the third look, exactly three pauses are
        // expected.
        home.write(settingsFile, pauses == 3 ? whole : whole.left(13 + pauses));
    };
    ClaudeSettingsFile file(home.path(), log, patience);
    EXPECT_TRUE(file.update([](std::optional<json> &current) {
        (*current)["env"] = json::object();
        return true;
    }));
    EXPECT_EQ(pauses, 3);
    EXPECT_EQ(settings(), json::parse(R"({"model": "opus", "env": {}})"));
}

// A second program (a real one) rewrites settings.json all the time, in turn in place (truncate, then two
// writes) and through a temporary file and a rename, each time from what it read, as Claude Code does.
// Whatever the interleaving, the user's own members are never lost.
TEST_F(ClaudeTelemetry, TheUsersMembersSurviveAnotherProgramRewritingTheFile) {
    home.write(settingsFile, R"json({"model": "opus", "permissions": {"allow": ["Bash(ls)"]}, "round": 0})json");
    // The file's existence is the signal that ends the writer's loop. It lies outside .claude, so
    // it does not mix with the settings.
    const QString stop = home.file(QStringLiteral("stop-writer"));
    const QString script = home.write(QStringLiteral("writer.py"), R"py(
import json, os, sys
path, stop = sys.argv[1], sys.argv[2]
rounds = 0
print("ready", flush=True)
while not os.path.exists(stop):
    with open(path) as f:
        data = json.load(f)  # only whole versions are ever in place when this program reads
    if data.get("model") != "opus" or "permissions" not in data:
        sys.exit(3)
    rounds += 1
    data["round"] = rounds
    text = json.dumps(data, indent=2)
    if rounds % 2:
        with open(path, "w") as f:
            f.write(text[: len(text) // 2])
            f.flush()
            f.write(text[len(text) // 2 :])
    else:
        with open(path + ".writer", "w") as f:
            f.write(text)
        os.rename(path + ".writer", path)
)py");
    QProcess writer;
    writer.start(QStringLiteral("/usr/bin/python3"), {script, home.file(settingsFile), stop});
    ASSERT_TRUE(writer.waitForStarted(60000));
    // Waits for the "ready" line, not just for the process to start, so that the interpreter is up
    // before the edits begin.
    ASSERT_TRUE(writer.waitForReadyRead(60000));

    // A file saved all the time is never settled: each edit looks a few times and leaves it alone.
    ClaudeSettingsFile::Patience patience;
    // Equal limits take away the extra allowance for a file that keeps changing. With 20 rereads
    // of 1 ms the pauses of one wait add up to about 20 ms, which keeps 300 rounds short. The
    // pause hook is left alone here, so the waiting is real.
    patience.rereads = 20;
    patience.rereadsWhileSaved = 20;
    patience.interval = std::chrono::milliseconds(1);
    const ClaudeSettingsFile file(home.path(), log, patience);
    const auto readWhole = [&] {
        // The writer may be half-way through its own rewrite: read until a whole version is there.
        json value(json::value_t::discarded);
        // Parsing without exceptions gives a discarded value for a partial text, and the loop
        // reads again. The bound turns a file that never becomes whole into a failed assertion
        // instead of a hang.
        for (int attempt = 0; attempt < 1000000 && value.is_discarded(); ++attempt) {
            const QByteArray bytes = home.read(settingsFile);
            value = json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
        }
        return value;
    };
    // A round may end in a write or in a refusal. Both are accepted, because the promise tested
    // here concerns the user's members and not whether the edit gets through.
    for (int round = 1; round <= 300; ++round) {
        try {
            file.update([round](std::optional<json> &current) {
                (*current)["env"] = {{"TARNWICK_ROUND", std::to_string(round)}};
                return true;
            });
        } catch (const ConfigError &) {
            // Left alone because it stayed half-written: allowed, never a loss.
        }
        const json now = readWhole();
        ASSERT_EQ(now.value("model", ""), "opus") << "round " << round << ": " << now.dump();
        ASSERT_TRUE(now.contains("permissions")) << "round " << round << ": " << now.dump();
    }

    // The signal has to come before the wait, or the writer would go on until the timeout. Exit
    // code 0 then says that it found both members on every read it made.
    home.write(QStringLiteral("stop-writer"), "");
    ASSERT_TRUE(writer.waitForFinished(60000));
    EXPECT_EQ(writer.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().toStdString();

    // With the file quiet again the edit goes through (once the last save has stood for a moment), and
    // everything of the user's is still there.
    EXPECT_TRUE(ClaudeSettingsFile(home.path(), log).update([](std::optional<json> &current) {
        (*current)["env"] = {{"TARNWICK_ROUND", "last"}};
        return true;
    }));
    const json last = settings();
    EXPECT_EQ(last["model"], "opus");
    EXPECT_EQ(last["permissions"], json::parse(R"json({"allow": ["Bash(ls)"]})json"));
    EXPECT_EQ(last["env"], json::parse(R"({"TARNWICK_ROUND": "last"})"));
    EXPECT_TRUE(home.read(backupFile).contains("\"opus\""));
}

TEST_F(ClaudeTelemetry, ALinkedSettingsFileStaysALink) {
    home.write(QStringLiteral("dotfiles/claude.json"), R"({"model": "opus"})", 0644);
    home.mkdir(QStringLiteral(".claude"));
    // The link's target is relative and is resolved from .claude, so it leads to dotfiles beside
    // it. The edit must change that file; renaming a new file over the path would replace the link
    // and cut the user's dotfiles off.
    ASSERT_EQ(::symlink("../dotfiles/claude.json", QFile::encodeName(home.file(settingsFile)).constData()), 0);

    service().writeClaudeCodeTelemetry(QStringLiteral("tw_k"));

    EXPECT_TRUE(QFileInfo(home.file(settingsFile)).isSymLink());
    EXPECT_EQ(parsedFile(home, QStringLiteral("dotfiles/claude.json"))["model"], "opus");
    EXPECT_EQ(home.read(backupFile), QByteArray(R"({"model": "opus"})"));
    // The backup stands beside the link in .claude and is a regular file with the content itself,
    // so later edits of the target cannot alter it.
    EXPECT_FALSE(QFileInfo(home.file(backupFile)).isSymLink());
}

// An in-place writer (an editor, Claude Code itself) truncates the file and writes it back a moment later. An
// empty file that had content, seen so earlier in this run or at the app's last edit, is that writer at work:
// every edit leaves it alone with the changed text, and the user's members are all there once it is done.
struct EmptiedCase {
    const char *name;
    bool editedInAnEarlierRun; // else this run read the file with content
};

class EmptiedAfterContent : public ClaudeTelemetry, public ::testing::WithParamInterface<EmptiedCase> {};

TEST_P(EmptiedAfterContent, IsLeftAloneWithTheChangedText) {
    home.write(
        settingsFile,
        R"json({"model": "opus", "permissions": {"allow": ["Bash(ls)"]}, "hooks": {}, "env": {"MINE": "1"}})json");
    // The two ways of knowing that the file had content. The first makes a real edit and then
    // drops what this run remembers, so the knowledge must come from what that edit recorded. The
    // second merely reads the file and relies on memory.
    if (GetParam().editedInAnEarlierRun) {
        service().writeClaudeCodeTelemetry(QStringLiteral("tw_0"));
        ClaudeSettingsFile::forgetThisRun();
    } else {
        ASSERT_TRUE(service().readClaudeSettings().has_value());
    }
    const QByteArray whole = home.read(settingsFile);
    const QByteArray backup = home.read(backupFile);
    home.write(settingsFile, ""); // truncated; the writer comes back only after the app has looked
    // The steps above may have paused too. The count checked below must cover the three refused
    // edits alone.
    pauses = 0;

    const ConfigService config = service();
    for (const auto &operation : std::vector<std::function<void()>>{
             [&] { config.writeClaudeCodeTelemetry(QStringLiteral("tw_1")); },
             [&] { config.removeClaudeCodeTelemetry(); },
             [&] {
                 (void)editor().update([](std::optional<json> &current) {
                     // Replaces the settings outright without looking at the current value, so it
                     // would work on an absent file too. The refusal has to come from update()
                     // itself and not from a callback tripping over nullopt.
                     current = json{{"hooks", json::object()}};
                     return true;
                 });
             },
         }) {
        try {
            operation();
            ADD_FAILURE() << "edited a file caught empty in the middle of a rewrite";
        } catch (const ConfigError &error) {
            EXPECT_EQ(error.kind(), ConfigError::Kind::claudeSettingsChanged);
            EXPECT_EQ(error.userText(), changedText);
        }
        EXPECT_EQ(home.read(settingsFile), QByteArray());
    }
    // The service and editor() count into the same variable, which gives three edits with the
    // default rereads each. A refusal therefore does not shorten the wait of the next edit.
    EXPECT_EQ(pauses, 3 * ClaudeSettingsFile::Patience{}.rereads) << "waited for each time, as long as patience lasts";
    EXPECT_EQ(home.read(backupFile), backup) << "nothing written beside it either";

    // The writer finishes: everything of the user's is there, and the next edit keeps it.
    home.write(settingsFile, whole);
    // Having given up three times must not leave the app refusing the file: as soon as content is
    // back, an ordinary edit goes through.
    service().writeClaudeCodeTelemetry(QStringLiteral("tw_2"));
    const json now = settings();
    EXPECT_EQ(now["model"], "opus");
    EXPECT_EQ(now["permissions"], json::parse(R"json({"allow": ["Bash(ls)"]})json"));
    EXPECT_EQ(now["hooks"], json::object());
    EXPECT_EQ(now["env"]["MINE"], "1");
    EXPECT_EQ(now["env"]["OTEL_EXPORTER_OTLP_HEADERS"], "x-api-key=tw_2");
}

INSTANTIATE_TEST_SUITE_P(Cases, EmptiedAfterContent,
                         ::testing::Values(EmptiedCase{"ReadEarlierInThisRun", false},
                                           EmptiedCase{"RecordedAtTheLastEdit", true}),
                         [](const ::testing::TestParamInfo<EmptiedCase> &param) {
                             return std::string(param.param.name);
                         });

TEST_F(ClaudeTelemetry, AFileEmptiedWhileItIsWaitedForIsLeftAlone) {
    // The first read catches a rewrite half-way; while the app waits, the writer starts over from nothing.
    home.write(settingsFile, R"({"model": "op)");
    ClaudeSettingsFile::Patience patience;
    patience.pause = [&](std::chrono::milliseconds) {
        // Empties the file during the first pause and leaves it so. What was seen half-written
        // before counts as content, so the emptiness is a save under way and not a fresh start.
        if (++pauses == 1) {
            home.write(settingsFile, "");
        }
    };
    ClaudeSettingsFile file(home.path(), log, patience);
    int calls = 0;
    try {
        file.update([&](std::optional<json> &current) {
            ++calls;
            current = json{{"env", json::object()}};
            return true;
        });
        FAIL() << "edited from an empty file that had content a moment before";
    } catch (const ConfigError &error) {
        EXPECT_EQ(error.kind(), ConfigError::Kind::claudeSettingsChanged);
    }
    // The callback would have accepted any input, so a count of zero shows that the edit was
    // stopped before planning.
    EXPECT_EQ(calls, 0);
    EXPECT_GE(pauses, 2) << "waited while it changed, and once more";
    EXPECT_EQ(home.read(settingsFile), QByteArray());
    EXPECT_FALSE(home.exists(backupFile));
}

TEST_F(ClaudeTelemetry, ABrokenFileIsWaitedForOnlyWhileItKeepsChanging) {
    // Broken and staying so: looked at once more, then reported. Nothing holds the caller for long.
    home.write(settingsFile, R"({"model": )");
    EXPECT_THROW(service().writeClaudeCodeTelemetry(QStringLiteral("tw_k")), ConfigError);
    // One pause is enough to tell the cases apart: the bytes are the same at the second look, so
    // nobody is writing and the file is simply broken.
    EXPECT_EQ(pauses, 1);

    // Growing at every look: waited for up to the limit, then reported.
    pauses = 0;
    ClaudeSettingsFile::Patience patience;
    patience.pause = [&](std::chrono::milliseconds) {
        ++pauses;
        // Adds one more space at every look, so the bytes differ each time while the JSON never
        // becomes complete.
        home.write(settingsFile, QByteArray(R"({"model": )") + QByteArray(pauses, ' '));
    };
    ClaudeSettingsFile file(home.path(), log, patience);
    try {
        file.update([](std::optional<json> &current) {
            (*current)["env"] = json::object();
            return true;
        });
        FAIL() << "wrote over a broken file";
    } catch (const ConfigError &error) {
        // Still changing when patience ran out: being written, not broken.
        EXPECT_EQ(error.kind(), ConfigError::Kind::claudeSettingsChanged);
    }
    // Kept trying by itself past the patience while it kept changing, and for a bounded while.
    EXPECT_GT(pauses, ClaudeSettingsFile::Patience{}.rereads);
    EXPECT_LE(pauses, ClaudeSettingsFile::Patience{}.rereadsWhileSaved);
    EXPECT_TRUE(home.read(settingsFile).startsWith(R"({"model": )"));
}

TEST_F(ClaudeTelemetry, EntriesAlreadyInPlaceLeaveTheFileAsItIs) {
    const json theirs = {{"env", telemetryEnv("tw_k")}, {"hooks", {{"PreToolUse", json::array()}}}, {"model", "opus"}};
    // Indented by four spaces where the app would use two, so even a rewrite with equal values
    // would show. The mode stays 0644 as well: with the same key already in place there is no
    // write, and so no tightening.
    home.write(settingsFile, QByteArray::fromStdString(theirs.dump(4)), 0644); // the user's own layout
    const auto before = stampOf(home.file(settingsFile));
    service().writeClaudeCodeTelemetry(QStringLiteral("tw_k"));
    EXPECT_EQ(stampOf(home.file(settingsFile)), before);
    EXPECT_FALSE(home.exists(backupFile));

    // A different key is a real change, and now the file is written, with the user's hooks carried
    // over.
    service().writeClaudeCodeTelemetry(QStringLiteral("tw_other"));
    EXPECT_EQ(settings()["env"]["OTEL_EXPORTER_OTLP_HEADERS"], "x-api-key=tw_other");
    EXPECT_EQ(settings()["hooks"], json::parse(R"({"PreToolUse": []})"));
}

// A settings file its owner cannot write was made read-only on purpose: it is never replaced by a writable one.
struct ReadOnlyCase {
    const char *name;
    mode_t mode;
    // When set, the mode belongs to the link's target: the app has to judge the file it would
    // really change, not the link.
    bool throughLink;
};

class ReadOnlySettings : public ClaudeTelemetry, public ::testing::WithParamInterface<ReadOnlyCase> {};

TEST_P(ReadOnlySettings, AreLeftAloneAndReported) {
    const QByteArray theirs =
        QByteArray::fromStdString(json({{"model", "opus"}, {"env", telemetryEnv("tw_old")}}).dump());
    // The file whose mode and stamp matter. Through a link that is the one in dotfiles, while the
    // errors below still name the path under .claude, which is the one the user knows.
    const QString target =
        GetParam().throughLink ? home.file(QStringLiteral("dotfiles/claude.json")) : home.file(settingsFile);
    if (GetParam().throughLink) {
        home.write(QStringLiteral("dotfiles/claude.json"), theirs, int(GetParam().mode));
        home.mkdir(QStringLiteral(".claude"));
        ASSERT_EQ(::symlink("../dotfiles/claude.json", QFile::encodeName(home.file(settingsFile)).constData()), 0);
    } else {
        home.write(settingsFile, theirs, int(GetParam().mode));
    }
    // Makes sure that the bits really arrived before anything is concluded from them.
    ASSERT_EQ(modeOf(target), GetParam().mode);
    const auto before = stampOf(target);
    const ConfigService config = service();
    // All three would change the content: another key, the entries gone, or an empty object. That
    // matters because an edit without a change is not refused, as the end of this test shows.
    for (const auto &operation : std::vector<std::function<void()>>{
             [&] { config.writeClaudeCodeTelemetry(QStringLiteral("tw_new")); },
             [&] { config.removeClaudeCodeTelemetry(); },
             [&] { config.writeClaudeSettings(json::object()); },
         }) {
        try {
            operation();
            ADD_FAILURE() << "wrote a read-only settings file";
        } catch (const AtomicFile::Error &error) {
            EXPECT_EQ(error.kind(), AtomicFile::Error::Kind::readOnly);
            EXPECT_EQ(error.path(), home.file(settingsFile));
            EXPECT_TRUE(error.userText().contains(QStringLiteral("read-only"))) << error.userText().toStdString();
        }
    }
    EXPECT_EQ(stampOf(target), before);
    EXPECT_EQ(modeOf(target), GetParam().mode);
    EXPECT_FALSE(home.exists(backupFile));
    // Nothing to change, nothing to report.
    EXPECT_NO_THROW(config.writeClaudeCodeTelemetry(QStringLiteral("tw_old")));
    EXPECT_EQ(stampOf(target), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadOnlySettings,
                         ::testing::Values(ReadOnlyCase{"OwnerReadOnly", 0400, false},
                                           ReadOnlyCase{"ReadableByAll", 0444, false},
                                           ReadOnlyCase{"ThroughALink", 0400, true}),
                         [](const ::testing::TestParamInfo<ReadOnlyCase> &param) {
                             return std::string(param.param.name);
                         });

// A FIFO or a device in the settings file's place is named for what it is, and stays what it is.
struct NotAFileCase {
    const char *name;
    mode_t type; // S_IFIFO or S_IFCHR
    bool throughLink;
};

class NotARegularSettingsFile : public ClaudeTelemetry, public ::testing::WithParamInterface<NotAFileCase> {};

// An ordinary open of a FIFO for reading blocks until a writer appears, and none does here. The
// kind of the item must therefore be found out without waiting on it, or this test would hang
// instead of failing.
TEST_P(NotARegularSettingsFile, IsNamedSoAndLeftAlone) {
    home.mkdir(QStringLiteral(".claude"));
    const QString item = GetParam().throughLink ? home.file(QStringLiteral("special")) : home.file(settingsFile);
    const QByteArray itemName = QFile::encodeName(item);
    if (GetParam().type == S_IFIFO) {
        ASSERT_EQ(::mkfifo(itemName.constData(), 0600), 0);
    } else if (::mknod(itemName.constData(), S_IFCHR | 0600, makedev(1, 3)) != 0) {
        // Creating a device node usually needs privileges, so an ordinary account skips this case
        // and still runs the two with a FIFO.
        GTEST_SKIP() << "cannot make a device here: " << std::strerror(errno);
    }
    if (GetParam().throughLink) {
        ASSERT_EQ(::symlink(itemName.constData(), QFile::encodeName(home.file(settingsFile)).constData()), 0);
    }
    const ConfigService config = service();
    for (const auto &operation : everySettingsRead(config)) {
        try {
            operation();
            ADD_FAILURE() << "took a special file for settings";
        } catch (const AtomicFile::Error &error) {
            EXPECT_EQ(error.kind(), AtomicFile::Error::Kind::notAFile);
            EXPECT_EQ(error.path(), home.file(settingsFile));
            EXPECT_TRUE(error.userText().contains(QStringLiteral("not a regular file")))
                << error.userText().toStdString();
            // The system's bare error text would tell the user nothing, so the message must speak
            // of the kind of item instead.
            EXPECT_FALSE(error.userText().contains(QStringLiteral("Invalid argument")));
        }
    }
    struct stat info = {};
    // lstat looks at the item itself, which would show up if it had been swapped for a regular
    // file or a link. The listing after it covers leftovers beside the settings path.
    ASSERT_EQ(::lstat(itemName.constData(), &info), 0);
    EXPECT_EQ(info.st_mode & S_IFMT, GetParam().type);
    EXPECT_EQ(entriesOf(home.file(QStringLiteral(".claude"))), QStringList{QStringLiteral("settings.json")});
}

INSTANTIATE_TEST_SUITE_P(Kinds, NotARegularSettingsFile,
                         ::testing::Values(NotAFileCase{"Fifo", S_IFIFO, false}, NotAFileCase{"Device", S_IFCHR, false},
                                           NotAFileCase{"LinkToAFifo", S_IFIFO, true}),
                         [](const ::testing::TestParamInfo<NotAFileCase> &param) {
                             return std::string(param.param.name);
                         });

// ---- Reading and writing the whole object ------------------------------------------------------------

TEST_F(ClaudeTelemetry, ReadAndWriteTheWholeObject) {
    const ConfigService config = service();
    EXPECT_EQ(config.readClaudeSettings(), std::nullopt);
    config.writeClaudeSettings(json::parse(R"({"b": [1, {"c": null}], "a": "https://x"})"));
    EXPECT_EQ(config.readClaudeSettings(), json::parse(R"({"a": "https://x", "b": [1, {"c": null}]})"));
    // Keys come out sorted although "b" was given first, and a file created from nothing ends with
    // a line feed.
    EXPECT_EQ(home.read(settingsFile), QByteArray("{\n  \"a\": \"https://x\",\n  \"b\": [\n    1,\n    {\n"
                                                  "      \"c\": null\n    }\n  ]\n}\n"));
    EXPECT_EQ(modeOf(home.file(settingsFile)), 0600u);
}

// ---- The constants ------------------------------------------------------------------------------------

TEST(ClaudeTelemetryEnvironment, HoldsTheFiveEntries) {
    // Five and not six: the headers entry holds the user's key, so it cannot be part of a constant
    // map.
    const std::map<QString, QString> expected = {
        {QStringLiteral("CLAUDE_CODE_ENABLE_TELEMETRY"), QStringLiteral("1")},
        {QStringLiteral("OTEL_METRICS_EXPORTER"), QStringLiteral("otlp")},
        {QStringLiteral("OTEL_LOGS_EXPORTER"), QStringLiteral("otlp")},
        {QStringLiteral("OTEL_EXPORTER_OTLP_PROTOCOL"), QStringLiteral("http/json")},
        {QStringLiteral("OTEL_EXPORTER_OTLP_ENDPOINT"), ServiceConfig::ingestBaseURL()},
    };
    EXPECT_EQ(ConfigService::telemetryEnvironment(), expected);
    EXPECT_TRUE(ServiceConfig::ingestBaseURL().startsWith(QStringLiteral("https://")));
    EXPECT_FALSE(ServiceConfig::ingestBaseURL().endsWith(QLatin1Char('/')));
    // An OTLP exporter appends the path for each signal to this base by itself, so the base must
    // carry neither a path nor a closing slash.
    EXPECT_EQ(QUrl(ServiceConfig::ingestBaseURL()).path(), QString());
}

TEST(IngestEndpointURL, CanBePointedElsewhereWithoutATrailingSlash) {
    const QByteArray old = qgetenv("TARNWICK_INGEST_URL");
    // Asked separately because qgetenv gives an empty array both for an unset variable and for one
    // set to nothing, and the two have to be restored differently.
    const bool wasSet = qEnvironmentVariableIsSet("TARNWICK_INGEST_URL");
    // Two slashes at the end, so that stripping a single one would not pass.
    qputenv("TARNWICK_INGEST_URL", "http://127.0.0.1:8123//");
    EXPECT_EQ(ServiceConfig::ingestBaseURL(), QStringLiteral("http://127.0.0.1:8123"));
    // The variable belongs to the whole process. Left set, it would move the endpoint for the
    // tests that run after this one and break the https check above.
    if (wasSet) {
        qputenv("TARNWICK_INGEST_URL", old);
    } else {
        qunsetenv("TARNWICK_INGEST_URL");
    }
}

// Equal errors must hash alike in both worlds: QSet goes through qHash, std::unordered_set through
// std::hash. If either disagreed with the equality, its set could hold two entries.
TEST(ConfigErrorValue, IsComparableAndHashable) {
    const ConfigError a(ConfigError::Kind::unreadableClaudeSettings);
    const ConfigError b(ConfigError::Kind::unreadableClaudeSettings);
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    QSet<ConfigError> set{a, b};
    EXPECT_EQ(set.size(), 1);
    std::unordered_set<ConfigError> standard{a, b};
    EXPECT_EQ(standard.size(), 1u);
    EXPECT_EQ(a.userText(), unreadableText);
}

} // namespace

// ---- Off the main thread -----------------------------------------------------------------------------------

// An edit beside a file another program is saving waits for it; handed to a worker, that wait is the worker's:
// the main thread handles its events meanwhile, and the edit's outcome arrives once the file has settled.
TEST_F(ClaudeTelemetry, AnEditWaitingForABusyFileWaitsOnAWorkerWhileTheMainThreadTurns) {
    home.write(settingsFile, ""); // caught mid-save: an in-place writer has just emptied it
    std::mutex lock;
    std::condition_variable wake;
    bool released = false;
    // Written on whichever thread runs the pause and read on the main thread, hence atomic. The
    // plain bool waiting needs no such care, because the queued call below sets it on the main
    // thread, where it is also read.
    std::atomic<bool> pausedOnMainThread{false};
    std::atomic<int> pausesSeen{0};
    QObject receiver;
    bool waiting = false;
    ConfigService::Dependencies dependencies;
    dependencies.log = &log;
    dependencies.pause = [&](std::chrono::milliseconds) {
        // The main thread is the one that sets released later on. Waiting here would leave it
        // blocked for good, so the hook records the mistake and returns, and the test fails by its
        // assertion instead of hanging.
        if (QThread::currentThread() == receiver.thread()) {
            pausedOnMainThread = true; // would stall the main thread: told, never waited
            return;
        }
        ++pausesSeen;
        // A queued call runs in the event loop of the receiver's thread, so waiting can become
        // true only while the main thread is handling events.
        QMetaObject::invokeMethod(
            &receiver, [&waiting] { waiting = true; }, Qt::QueuedConnection);
        std::unique_lock<std::mutex> hold(lock);
        // The predicate covers a release that came before the wait as well as wake-ups without
        // cause. Once released is set, any further pauses pass straight through.
        wake.wait(hold, [&] { return released; });
    };
    const ConfigService config(home.path(), std::move(dependencies));
    auto edit = [](const ConfigService &worker) {
        worker.writeClaudeCodeTelemetry(QStringLiteral("tw_busy"));
        return QThread::currentThread();
    };
    QCoro::Task<QThread *> task = config.onWorker(std::move(edit));

    // The pause's note reached the main thread while the worker still waits in it.
    ASSERT_TRUE(tarnwick::test::waitUntil([&] { return waiting; }));
    int ticks = 0;
    // A timer of zero length fires as soon as the event loop turns. The worker is still held in
    // its pause at this point, so a tick proves that the main thread is free of it.
    QTimer::singleShot(0, &receiver, [&ticks] { ++ticks; });
    ASSERT_TRUE(tarnwick::test::waitUntil([&] { return ticks > 0; }));
    EXPECT_EQ(home.read(settingsFile), QByteArray()) << "nothing written while the file is busy";
    // The other program finishes its save; the edit goes on from the version it wrote.
    home.write(settingsFile, R"({"model": "opus"})");
    {
        // Changed under the lock, so the change cannot fall between the worker's test of released
        // and its going to sleep, which would lose the notification.
        const std::lock_guard<std::mutex> hold(lock);
        released = true;
    }
    wake.notify_all();

    QThread *const ranOn = tarnwick::test::runTask(std::move(task));
    // The edit returns the thread it ran on, which shows directly that the write itself, and not
    // just the waiting, took place away from the main thread.
    EXPECT_NE(ranOn, receiver.thread());
    EXPECT_FALSE(pausedOnMainThread);
    EXPECT_GE(pausesSeen, 1);
    EXPECT_EQ(settings(), json({{"model", "opus"}, {"env", telemetryEnv("tw_busy")}}));
}

// What an edit on a worker throws reaches the caller as itself; what it returns, as it is.
TEST_F(ClaudeTelemetry, AnEditOnAWorkerHandsBackItsErrorAndItsResult) {
    home.write(settingsFile, "{ not json");
    auto refused = [](const ConfigService &worker) { worker.writeClaudeCodeTelemetry(QStringLiteral("tw_1")); };
    try {
        // The exception is thrown on the worker and has to arrive here with its own type and kind;
        // a wrapped or generic one would miss the catch below and fail the test.
        tarnwick::test::runTask(service().onWorker(std::move(refused)));
        ADD_FAILURE() << "no error";
    } catch (const ConfigError &error) {
        EXPECT_EQ(error.kind(), ConfigError::Kind::unreadableClaudeSettings);
    }
    EXPECT_EQ(home.read(settingsFile), QByteArray("{ not json"));

    home.write(settingsFile, R"({"model": "opus"})");
    // Writes and reads back within one task, so the key returned is what the worker found in the
    // file after its own edit.
    auto written = [](const ConfigService &worker) {
        worker.writeClaudeCodeTelemetry(QStringLiteral("tw_2"));
        return worker.claudeSettingsKey();
    };
    EXPECT_EQ(tarnwick::test::runTask(service().onWorker(std::move(written))), QStringLiteral("tw_2"));
}
