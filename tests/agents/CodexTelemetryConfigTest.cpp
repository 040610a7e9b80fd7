/*
 * Exercises writing the app's [otel] table into .codex/config.toml under a temporary home folder
 * and taking it out again, with the user's other values intact. The file-based tests put a
 * starting file in place, call a freshly built CodexTelemetryConfig, then compare bytes, parsed
 * values, permission bits and the calls its two callbacks received. A second group feeds render,
 * readsBackAs and renderKey directly, without files, since the write depends on text that reads
 * back to the same values. Parameterised suites run a write followed by a removal over awkward
 * strings, numbers and keys. The last test goes through ConfigService instead of the fixture's
 * recording callbacks.
 */
#include "agents/CodexTelemetryConfig.h"
#include "agents/ConfigService.h"

#include "platform/AtomicFile.h"
#include "service/ServiceConfig.h"

#include "ScopedLocale.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <functional>
#include <limits>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <tuple>
#include <utility>
#include <vector>

using tarnwick::CodexTelemetryConfig;
using tarnwick::ServiceConfig;
using tarnwick::platform::AtomicFile;
using tarnwick::test::TempHome;

namespace {

// Has no trailing slash, so the endpoint expected from it is the base followed by "/v1/logs".
const QUrl ingest(QStringLiteral("https://ingest.example.test"));

// Takes the prefix from ServiceConfig, so these tests hold whatever that prefix is. The argument
// is read as Latin-1, so keep it to plain ASCII.
QString serviceKey(const char *rest) {
    return ServiceConfig::apiKeyPrefix() + QLatin1String(rest);
}

// Keeps the permission, setuid, setgid and sticky bits and drops the file type: a regular file's
// 0100600 becomes 0600. stat follows links, so for a link this is the target's mode. When stat
// fails the test is marked failed and 0 comes back from the zeroed struct.
mode_t modeOf(const QString &path) {
    struct stat info = {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode & 07777;
}

// What the two callbacks were given, in call order. An empty vector means that callback did not
// run, which is how the tests show that a refused write or removal left the source list alone.
struct SourceCalls {
    std::vector<std::pair<QString, QString>> saved;
    std::vector<QString> removed;
};

// GoogleTest builds a new fixture for each test, so every test starts with its own home and empty
// call records.
class CodexTelemetryConfigTest : public ::testing::Test {
protected:
    // Returns a new object at each call, so a write and the removal after it share nothing but the
    // files on disk. The callbacks capture this fixture, so the object must not outlive the test.
    CodexTelemetryConfig config(QUrl base = ingest) {
        return CodexTelemetryConfig(
            home.path(), std::move(base),
            [this](const QString &type, const QString &key) { calls.saved.emplace_back(type, key); },
            [this](const QString &type) { calls.removed.push_back(type); });
    }

    // The view points into bytes, which has to stay alive until the parse is done. Text that is
    // not TOML makes toml::parse throw, and callers that expect trouble wrap this in
    // ASSERT_NO_THROW.
    toml::table parsed(const QString &relative = QStringLiteral(".codex/config.toml")) {
        const QByteArray bytes = home.read(relative);
        return toml::parse(std::string_view(bytes.constData(), size_t(bytes.size())));
    }

    TempHome home;
    SourceCalls calls;
};

// The table the app owns, as toml++'s formatter writes it with the app's flags: the three plain keys under
// [otel], then the exporter's sections with dotted headers, indented by four spaces a level.
QByteArray expectedOtel(const QString &endpoint, const QString &key) {
    // Keys come out sorted, but sub-tables follow the plain values, so exporter stands after
    // trace_exporter although it sorts before log_user_prompt. The two-argument arg() fills both
    // places in one pass, so a percent sign in the endpoint is not taken for a place marker.
    return QStringLiteral("[otel]\n"
                          "environment = 'production'\n"
                          "log_user_prompt = false\n"
                          "trace_exporter = 'none'\n"
                          "\n"
                          "    [otel.exporter.otlp-http]\n"
                          "    endpoint = '%1'\n"
                          "    protocol = 'json'\n"
                          "\n"
                          "        [otel.exporter.otlp-http.headers]\n"
                          "        x-api-key = '%2'\n")
        .arg(endpoint, key)
        .toUtf8();
}

TEST(CodexTelemetryOptions, AreTheSevenFlagsAndNothingElse) {
    // Pins the whole value, so a flag added or dropped anywhere fails here. The layout of users'
    // files depends on this number; the checks below name the flags whose presence or absence
    // matters most.
    EXPECT_EQ(static_cast<uint64_t>(CodexTelemetryConfig::tomlOptions), 0x7ECu);
    // Compares with the flag itself and not with zero, so a flag made of several bits counts as
    // set only when each of its bits is.
    const auto has = [](toml::format_flags flag) { return (CodexTelemetryConfig::tomlOptions & flag) == flag; };
    EXPECT_TRUE(has(toml::format_flags::indent_sub_tables));
    EXPECT_TRUE(has(toml::format_flags::indent_array_elements));
    // Each of these would change what the user's values look like or how they read back. With
    // quoted dates, for instance, a date in the file would come back as a string.
    for (const auto flag : {toml::format_flags::quote_dates_and_times, toml::format_flags::quote_infinities_and_nans,
                            toml::format_flags::allow_real_tabs_in_strings, toml::format_flags::relaxed_float_precision,
                            toml::format_flags::terse_key_value_pairs}) {
        EXPECT_FALSE(has(flag)) << static_cast<uint64_t>(flag);
    }
}

TEST_F(CodexTelemetryConfigTest, WithoutACodexFolderCreatesItAndAFileHoldingOnlyTheTable) {
    const QString key = serviceKey("abcdefghijklmnopqrstu");
    config().writeCodexTelemetry(key);

    // The folder is made for its owner alone, as the file in it will hold a key.
    EXPECT_EQ(modeOf(home.file(QStringLiteral(".codex"))), 0700u);
    EXPECT_EQ(home.read(QStringLiteral(".codex/config.toml")),
              expectedOtel(QStringLiteral("https://ingest.example.test/v1/logs"), key));
    EXPECT_EQ(modeOf(home.file(QStringLiteral(".codex/config.toml"))), 0600u);
    // With no earlier file there is nothing of the user's to preserve, so no backup appears.
    EXPECT_FALSE(home.exists(QStringLiteral(".codex/config.toml.tarnwick-backup")));
    ASSERT_EQ(calls.saved.size(), 1u);
    // The source list gets the very key that went into the header, under the type name "codex".
    EXPECT_EQ(calls.saved[0], std::make_pair(QStringLiteral("codex"), key));
    EXPECT_TRUE(calls.removed.empty());
}

// The mode 0755 differs from the 0700 given to a folder the write creates itself, so a write that
// tightened an existing folder would show here. It is set with chmod after the folder is made,
// which keeps the umask out of it.
TEST_F(CodexTelemetryConfigTest, AnExistingCodexFolderKeepsItsPermissions) {
    home.mkdir(QStringLiteral(".codex"));
    ::chmod(QFile::encodeName(home.file(QStringLiteral(".codex"))).constData(), 0755);
    config().writeCodexTelemetry(serviceKey("k"));
    EXPECT_EQ(modeOf(home.file(QStringLiteral(".codex"))), 0755u);
}

TEST_F(CodexTelemetryConfigTest, TheEndpointIsTheIngestBaseWithTheSignalPath) {
    for (const auto &[base, endpoint] : std::vector<std::pair<QString, QString>>{
             {"https://ingest.example.test", "https://ingest.example.test/v1/logs"},
             {"http://127.0.0.1:4318/", "http://127.0.0.1:4318/v1/logs"}}) {
        const toml::table exporter = config(QUrl(base)).exporterTable(QStringLiteral("logs"), QStringLiteral("K"));
        EXPECT_EQ(exporter.size(), 1u);
        // get_as gives null both for a missing member and for one of another type, so the
        // assertion has to come before the pointer is used.
        const toml::table *http = exporter.get_as<toml::table>("otlp-http");
        ASSERT_NE(http, nullptr);
        EXPECT_EQ(http->size(), 3u);
        EXPECT_EQ(http->at_path("endpoint").value_or(std::string()), endpoint.toStdString());
        EXPECT_EQ(http->at_path("protocol").value_or(std::string()), "json");
        const toml::table *headers = http->get_as<toml::table>("headers");
        ASSERT_NE(headers, nullptr);
        EXPECT_EQ(headers->size(), 1u);
        EXPECT_EQ(headers->at_path("x-api-key").value_or(std::string()), "K");
        // An inline table would be written as { ... } on one line. Both tables must be ordinary
        // ones to get the section headers that expectedOtel spells out.
        EXPECT_FALSE(http->is_inline());
        EXPECT_FALSE(headers->is_inline());
    }
}

TEST_F(CodexTelemetryConfigTest, KeepsEveryOtherValueReplacesTheUsersOtelTableAndBacksUpTheOriginalOnce) {
    // The user's [otel] section differs from the app's in three ways: another environment, another
    // exporter and a key the app does not know. That tells a replaced table from a merged one.
    const QByteArray original = "# my Codex setup\n"
                                "model = \"o3\"   # the best one\n"
                                "approval_policy = \"on-request\"\n"
                                "notify = [\"say\", \"done\"]\n"
                                "\n"
                                "[otel]\n"
                                "environment = \"staging\"\n"
                                "my_own_key = 42\n"
                                "exporter = \"none\"\n"
                                "\n"
                                "[profiles.fast]\n"
                                "model = \"o4-mini\"\n"
                                "\n"
                                "[mcp_servers.docs]\n"
                                "command = \"npx\"\n"
                                "args = [\"-y\", \"docs-server\"]\n"
                                "env = { TOKEN = \"abc\" }\n";
    home.write(QStringLiteral(".codex/config.toml"), original, 0644);
    const QString key = serviceKey("firstkey1234567890");
    config().writeCodexTelemetry(key);

    const toml::table document = parsed();
    EXPECT_EQ(document.at_path("model").value_or(std::string()), "o3");
    EXPECT_EQ(document.at_path("approval_policy").value_or(std::string()), "on-request");
    EXPECT_EQ(document.at_path("notify[1]").value_or(std::string()), "done");
    EXPECT_EQ(document.at_path("profiles.fast.model").value_or(std::string()), "o4-mini");
    EXPECT_EQ(document.at_path("mcp_servers.docs.args[1]").value_or(std::string()), "docs-server");
    EXPECT_EQ(document.at_path("mcp_servers.docs.env.TOKEN").value_or(std::string()), "abc");

    const toml::table *otel = document.get_as<toml::table>("otel");
    ASSERT_NE(otel, nullptr);
    // The four are environment, log_user_prompt, trace_exporter and exporter. A merge would leave
    // my_own_key as a fifth.
    EXPECT_EQ(otel->size(), 4u);
    EXPECT_EQ(otel->at_path("environment").value_or(std::string()), "production");
    // The type is checked first, and the fallback below is true, so a missing or non-boolean value
    // cannot pass for false.
    ASSERT_TRUE(otel->at_path("log_user_prompt").is_boolean());
    EXPECT_FALSE(otel->at_path("log_user_prompt").value_or(true));
    EXPECT_EQ(otel->at_path("trace_exporter").value_or(std::string()), "none");
    EXPECT_EQ(otel->at_path("exporter.otlp-http.headers.x-api-key").value_or(std::string()), key.toStdString());
    EXPECT_FALSE(otel->contains("my_own_key"));

    const QByteArray written = home.read(QStringLiteral(".codex/config.toml"));
    EXPECT_FALSE(written.contains("# my Codex setup")); // the formatter does not keep comments
    // Parsing hides the layout, so the indentation of four spaces is checked in the raw bytes.
    EXPECT_TRUE(written.contains("\n    [otel.exporter.otlp-http]\n"));
    EXPECT_TRUE(written.endsWith('\n'));
    // The file started as 0644, so this shows that the write tightens the mode of an existing file
    // and does not carry the old one over.
    EXPECT_EQ(modeOf(home.file(QStringLiteral(".codex/config.toml"))), 0600u)
        << "the key is readable by its owner alone";

    // The one-time copy holds the user's own file, comments and all, and a later write leaves it be.
    EXPECT_EQ(home.read(QStringLiteral(".codex/config.toml.tarnwick-backup")), original);
    const QString second = serviceKey("secondkey123456789");
    // By now config.toml holds the app's table and has lost its comments. A backup taken again at
    // this point would overwrite the only copy of what the user wrote.
    config().writeCodexTelemetry(second);
    EXPECT_EQ(home.read(QStringLiteral(".codex/config.toml.tarnwick-backup")), original);
    EXPECT_EQ(parsed().at_path("otel.exporter.otlp-http.headers.x-api-key").value_or(std::string()),
              second.toStdString());
    ASSERT_EQ(calls.saved.size(), 2u);
    EXPECT_EQ(calls.saved[1], std::make_pair(QStringLiteral("codex"), second));
}

TEST_F(CodexTelemetryConfigTest, RendersTheUsersValuesWithTheAppsFlags) {
    // Each line has a form the formatter could alter: an escaped letter, three integer bases, a
    // multi-line string, a backslash path, a tab and a date.
    home.write(QStringLiteral(".codex/config.toml"), "name = \"caf\\u00e9\"\n"
                                                     "mask = 0o755\n"
                                                     "flags = 0xFF\n"
                                                     "bits = 0b101\n"
                                                     "banner = \"\"\"\nline one\nline two\"\"\"\n"
                                                     "path = 'C:\\tools'\n"
                                                     "tab = \"a\\tb\"\n"
                                                     "when = 2024-05-01T10:00:00Z\n");
    config().writeCodexTelemetry(serviceKey("k"));
    const QByteArray written = home.read(QStringLiteral(".codex/config.toml"));
    const QByteArray expected = "banner = '''line one\n"
                                "line two'''\n"
                                "bits = 0b101\n"
                                "flags = 0xFF\n"
                                "mask = 0o755\n"
                                "name = 'caf\xc3\xa9'\n"
                                "path = 'C:\\tools'\n"
                                "tab = \"a\\tb\"\n"
                                "when = 2024-05-01T10:00:00Z\n"
                                "\n" +
                                expectedOtel(QStringLiteral("https://ingest.example.test/v1/logs"), serviceKey("k"));
    EXPECT_EQ(written, expected) << written.toStdString();
}

// One string value to carry through a write and a removal. The name becomes part of the test's
// name, so it may hold only letters, digits and underscores.
struct StringCase {
    const char *name;
    const char *file;     // the user's config.toml, as TOML
    std::string expected; // the value of v
};

// GoogleTest finds this by argument type and uses it to describe the parameter. Without it, a
// failure would show the struct's raw bytes.
void PrintTo(const StringCase &c, std::ostream *out) {
    *out << c.name;
}

// Adds WithParamInterface to the existing fixture. TestWithParam would bring in a second
// ::testing::Test base.
class CodexStringsTest : public CodexTelemetryConfigTest, public ::testing::WithParamInterface<StringCase> {};

// Strings the formatter would write as a literal multi-line string holding its own delimiter, or as a
// multi-line string whose first line break is dropped on reading: every write and removal still gives a
// file that parses, with the user's exact value.
TEST_P(CodexStringsTest, ComeBackWithTheirValueAfterAWriteAndARemoval) {
    // The removal further down works on the text this write produced, so a value has to survive
    // being rendered and read twice in a row.
    home.write(QStringLiteral(".codex/config.toml"), GetParam().file);
    config().writeCodexTelemetry(serviceKey("k"));
    const QByteArray written = home.read(QStringLiteral(".codex/config.toml"));
    toml::table document;
    ASSERT_NO_THROW(document = parsed()) << written.toStdString();
    // The fallback text makes a lost value look different from one that came back empty or
    // altered.
    EXPECT_EQ(document.at_path("t.v").value_or(std::string("(missing)")), GetParam().expected) << written.toStdString();
    EXPECT_TRUE(document.contains("otel"));

    config().removeCodexTelemetry();
    ASSERT_NO_THROW(document = parsed()) << home.read(QStringLiteral(".codex/config.toml")).toStdString();
    EXPECT_EQ(document.at_path("t.v").value_or(std::string("(missing)")), GetParam().expected);
    EXPECT_FALSE(document.contains("otel"));
}

// Written between ''' marks, "a'''b\nc" would end after the a and leave stray text behind. For
// "\nfirst\nsecond" the danger is silent: the file would still parse, but as "first\nsecond",
// because the break after the opening marks is dropped. The last case places such a string among
// ordinary ones, whose values are written too.
INSTANTIATE_TEST_SUITE_P(
    Cases, CodexStringsTest,
    ::testing::Values(StringCase{"DelimiterThenLineBreak", "[t]\nv = \"a'''b\\nc\"\n", "a'''b\nc"},
                      StringCase{"LineBreakThenDelimiter", "[t]\nv = \"x\\n'''\"\n", "x\n'''"},
                      StringCase{"LeadingLineBreak", "[t]\nv = \"\\nfirst\\nsecond\"\n", "\nfirst\nsecond"},
                      StringCase{"BesideOtherStrings", "a = \"plain\"\nb = \"two\\nlines\"\n[t]\nv = \"'''\\n\"\n",
                                 "'''\n"}),
    [](const ::testing::TestParamInfo<StringCase> &param) { return std::string(param.param.name); });

TEST(CodexRendering, OnlyTextThatReadsBackWithTheSameValuesPasses) {
    toml::table document;
    document.insert_or_assign("v", "a'''b\nc");
    // NaN is not equal to itself, so a plain comparison would reject even a perfect rendering.
    // readsBackAs has to count NaN as matching NaN, or the positive check below could not pass.
    document.insert_or_assign("n", std::numeric_limits<double>::quiet_NaN());
    const QByteArray rendered = CodexTelemetryConfig::render(document);
    EXPECT_FALSE(rendered.contains("v = '''")) << rendered.toStdString(); // no literal string holds its delimiter
    EXPECT_TRUE(CodexTelemetryConfig::readsBackAs(rendered, document)) << rendered.toStdString();
    EXPECT_FALSE(CodexTelemetryConfig::readsBackAs("n = nan\nv = '''a'''b\nc'''\n", document));       // does not parse
    EXPECT_FALSE(CodexTelemetryConfig::readsBackAs("n = nan\nv = 'a'\n", document));                  // another value
    EXPECT_FALSE(CodexTelemetryConfig::readsBackAs("n = nan\n", document));                           // a value lost
    EXPECT_FALSE(CodexTelemetryConfig::readsBackAs("n = nan\nv = \"a'''b\\nc\"\nw = 1\n", document)); // one more
    // NaN matching NaN must not stretch to NaN matching a number: v is right here and n = 1.0
    // alone makes the text fail.
    EXPECT_FALSE(CodexTelemetryConfig::readsBackAs("n = 1.0\nv = \"a'''b\\nc\"\n", document));
}

// Numbers the app changed or set are written in the formatter's text; only one read from the text and still
// holding the value read there keeps its own.
TEST(CodexRendering, NumbersTheAppChangedOrSetAreWrittenInTheFormattersText) {
    // Each line meets a different fate below: a is changed in place, b is replaced, c gains an
    // element, and d is left alone and copied into e.
    const QByteArray original = "a = 0.1\nb = 1_000\nc = [ 1_000 ]\nd = +5\n";
    toml::table document = toml::parse(std::string_view(original.constData(), size_t(original.size())));
    *document["a"].as_floating_point() = 0.5;
    // The number equals the one read from 1_000, yet it comes out as 1000: the text belongs to the
    // value that was read, and this is a new one put in its place.
    document.insert_or_assign("b", 1000);
    // One array can mix both kinds: its first element keeps 1_000 while the added one is written
    // plainly as 2000.
    document["c"].as_array()->push_back(2000);
    const toml::value<std::int64_t> copy = *document["d"].as_integer(); // a copy knows nothing of the text
    document.insert_or_assign("e", copy);

    // d prints as +5 and its copy e as 5, though both hold the same number.
    EXPECT_EQ(CodexTelemetryConfig::render(document, original),
              "a = 0.5\nb = 1000\nc = [ 1_000, 2000 ]\nd = +5\ne = 5\n");
    // Without the original text there is nothing to borrow from, so c and d fall back to 1000 and
    // 5 as well.
    EXPECT_EQ(CodexTelemetryConfig::render(document), "a = 0.5\nb = 1000\nc = [ 1000, 2000 ]\nd = 5\ne = 5\n");
    // A text whose numbers read as other values where the document's were read lends them none of its texts.
    EXPECT_EQ(CodexTelemetryConfig::render(document, "a = 0.25\nb = 1_0_0_1\nc = [ 0x3E9 ]\nd = 0x6\n"),
              "a = 0.5\nb = 1000\nc = [ 1000, 2000 ]\nd = 5\ne = 5\n");
}

// The columns toml++ reports count characters, not bytes, and leave out a byte-order mark; lines may end in CRLF.
TEST(CodexRendering, NumbersKeepTheirTextAfterAByteOrderMarkWideCharactersAndCrlf) {
    const QByteArray original = "\xEF\xBB\xBFn = 1_000\r\n\"\xC3\xA9\xE2\x82\xAC\" = [ '\xF0\x9F\x94\x94', 0.1 ]\r\n"
                                "[t]\r\n\tm\t=\t+5 # mine\r\n";
    const toml::table document = toml::parse(std::string_view(original.constData(), size_t(original.size())));
    // Only the numbers keep their spelling. The byte-order mark, the CRLF endings, the tabs and
    // the comment are gone from the output.
    EXPECT_EQ(CodexTelemetryConfig::render(document, original),
              "n = 1_000\n\"\xC3\xA9\xE2\x82\xAC\" = [ '\xF0\x9F\x94\x94', 0.1 ]\n\n[t]\nm = +5\n");
}

// Each row a config.toml of the user's in the writer's layout: the number keeps its bytes when the app adds its
// table and when it takes it out again, under the C locale and under one with a decimal comma.
struct TomlNumberCase {
    const char *name;
    const char *file;
};

void PrintTo(const TomlNumberCase &c, std::ostream *out) {
    *out << c.name;
}

// Rows must already have the writer's spacing, with spaces inside brackets and a blank line
// between sections, since the test compares the text byte for byte. Several rows would lose
// something if rebuilt from the value: -0 reads as the integer 0, and 1.50 and 1.5 are the same
// double.
const TomlNumberCase tomlNumberCases[] = {
    {"tenth", "n = 0.1\n"},
    {"moreDigitsThanADouble", "n = 123456789.123456789\n"},
    {"seventeenDigits", "n = 0.30000000000000004\n"},
    {"trailingZero", "n = 1.50\n"},
    {"underscores", "n = 1_000\n"},
    {"floatWithUnderscores", "n = 3.141_592\n"},
    {"hexadecimal", "n = 0x1F\n"},
    {"lowerCaseHexadecimal", "n = 0xdead_beef\n"},
    {"octalWithLeadingZeros", "n = 0o0755\n"},
    {"binary", "n = 0b0101\n"},
    {"exponent", "n = 1e3\n"},
    {"capitalExponentWithSign", "n = 6.02E+23\n"},
    {"smallestDouble", "n = 5e-324\n"},
    {"plusSign", "n = +5\n"},
    {"plusSignOnAFloat", "n = +1.5\n"},
    {"negativeZero", "n = -0.0\n"},
    {"integerNegativeZero", "n = -0\n"},
    {"plusInfinity", "n = +inf\n"},
    {"minusInfinity", "n = -inf\n"},
    {"negativeNan", "n = -nan\n"},
    {"largestInteger", "n = 9_223_372_036_854_775_807\n"},
    {"inAnArray", "n = [ 0.1, 1_000, +5, -0.0 ]\n"},
    {"inArraysOfArrays", "n = [ [ 1_0, 2e0 ], [] ]\n"},
    {"inAnInlineTable", "n = { a = 0.1, b = 1e3 }\n"},
    {"afterWideCharacters", "\"\xC3\xA9\xE2\x82\xAC\" = [ '\xF0\x9F\x94\x94', 0.1 ]\n"},
    {"inASubTable", "[t]\nm = 1_000\nn = 0.1\n"},
    {"inAnArrayOfTables", "[[s]]\nn = 0x1F\n\n[[s]]\nn = 1e3\n"},
};

// The tuple holds the locale name first and the file row second, in the order Combine is given
// them.
class CodexNumbersTest : public CodexTelemetryConfigTest,
                         public ::testing::WithParamInterface<std::tuple<const char *, TomlNumberCase>> {};

TEST_P(CodexNumbersTest, KeepTheirBytesWhenTheTableIsWrittenAndRemoved) {
    // Kept in a named variable so that it lasts to the end of the test. A nameless temporary would
    // be destroyed before the write began. Reading and writing numbers must not follow the locale,
    // or 0.1 could turn into 0,1.
    const tarnwick::test::ScopedLocale locale(std::get<0>(GetParam()));
    const QByteArray original = std::get<1>(GetParam()).file;
    home.write(QStringLiteral(".codex/config.toml"), original);
    home.age(QStringLiteral(".codex/config.toml")); // a file saved long ago: no save of another program under way

    config().writeCodexTelemetry(serviceKey("k"));
    const QByteArray written = home.read(QStringLiteral(".codex/config.toml"));
    // The original is looked for anywhere in the file, not at its start: [otel] sorts after n but
    // before [[s]] and [t], so in some rows it is written first.
    EXPECT_TRUE(written.contains(original)) << written.toStdString();
    EXPECT_TRUE(written.contains("[otel]\n")) << written.toStdString();

    config().removeCodexTelemetry();
    // Exact equality also shows that no blank line or empty [otel] header stays behind after the
    // removal.
    EXPECT_EQ(home.read(QStringLiteral(".codex/config.toml")), original);
}

// Runs every number row under each locale, so a new row is picked up without further wiring.
INSTANTIATE_TEST_SUITE_P(Numbers, CodexNumbersTest,
                         ::testing::Combine(::testing::ValuesIn(tarnwick::test::ScopedLocale::numberLocales),
                                            ::testing::ValuesIn(tomlNumberCases)),
                         [](const auto &param) {
                             // The name is turned into a std::string so that the characters are
                             // compared and not the pointers. Every locale other than C is
                             // labelled German; a second such locale would yield duplicate test
                             // names, which GoogleTest refuses.
                             return std::string(std::get<0>(param.param)) == "C"
                                        ? std::string("C_") + std::get<1>(param.param).name
                                        : std::string("German_") + std::get<1>(param.param).name;
                         });

// A key and the exact TOML text expected for it.
struct KeyCase {
    const char *name;
    // A std::string and not a C string, because one of the keys contains a NUL byte, where a C
    // string would stop.
    std::string key;
    std::string rendered;
};

void PrintTo(const KeyCase &c, std::ostream *out) {
    *out << c.name;
}

class CodexKeyRenderingTest : public ::testing::TestWithParam<KeyCase> {};

// Each key as TOML, and as the value of a one-member document that parses back to the same key.
TEST_P(CodexKeyRenderingTest, IsBareOnlyWhenItMayBeAndReadsBackAsItself) {
    // For the key a'b the text built below has the lines "a'b" = 1, then i = { "a'b" = 3 }, then
    // the header [t."a'b"] and under it "a'b" = 2, which covers each place a key can stand.
    const std::string rendered = CodexTelemetryConfig::renderKey(GetParam().key);
    EXPECT_EQ(rendered, GetParam().rendered);
    // As a key of its own, in a header and in an inline table.
    const std::string text =
        rendered + " = 1\n" + "i = { " + rendered + " = 3 }\n" + "[t." + rendered + "]\n" + rendered + " = 2\n";
    toml::table parsed;
    ASSERT_NO_THROW(parsed = toml::parse(text)) << text;
    // The three members are the key itself, i and t, so a parameter must not use i or t as its
    // key.
    EXPECT_EQ(parsed.size(), 3u) << text;
    // Looks the key up whole. If a.b were written bare, it would read as a table a holding b: the
    // count of members would still be three, but this lookup would find nothing.
    EXPECT_EQ(parsed[GetParam().key].value_or(0), 1) << text;
    EXPECT_EQ(parsed["i"][GetParam().key].value_or(0), 3) << text;
    // The same key appears twice here, once as the last part of the header and once as the member
    // inside that table.
    EXPECT_EQ(parsed["t"][GetParam().key][GetParam().key].value_or(0), 2) << text;
}

// Bare keys may hold ASCII letters, digits, hyphens and underscores; anything else, the empty key
// included, needs quotes. Within quotes, control characters are escaped, among them U+0085, U+2028
// and U+2029, while other non-ASCII text stays as it is. The keys holding a NUL or control bytes
// are built with an explicit length of 3, because a NUL would otherwise cut the string short.
INSTANTIATE_TEST_SUITE_P(
    Keys, CodexKeyRenderingTest,
    ::testing::Values(KeyCase{"Bare", "model_2-x", "model_2-x"}, KeyCase{"Digits", "1234", "1234"},
                      KeyCase{"Empty", "", "\"\""}, KeyCase{"Tab", "a\tb", "\"a\\tb\""},
                      KeyCase{"Apostrophe", "a'b", "\"a'b\""}, KeyCase{"Quote", "a\"b", "\"a\\\"b\""},
                      KeyCase{"Backslash", "a\\b", "\"a\\\\b\""}, KeyCase{"LineFeed", "a\nb", "\"a\\nb\""},
                      KeyCase{"LineBreakAndSpace", "a b\r\nc", "\"a b\\r\\nc\""},
                      KeyCase{"OtherEscapes", "\b\f", "\"\\b\\f\""},
                      KeyCase{"Controls", std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001F\\u007F\""},
                      KeyCase{"Nul", std::string("a\0b", 3), "\"a\\u0000b\""}, KeyCase{"Dot", "a.b", "\"a.b\""},
                      KeyCase{"Space", "a b", "\"a b\""}, KeyCase{"Syntax", "=#[]{},", "\"=#[]{},\""},
                      KeyCase{"Unicode", "caf\xc3\xa9 \xe6\x97\xa5", "\"caf\xc3\xa9 \xe6\x97\xa5\""},
                      KeyCase{"UnicodeControls", "\xc2\x85\xe2\x80\xa8\xe2\x80\xa9", "\"\\u0085\\u2028\\u2029\""},
                      KeyCase{"Emoji", "\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""}),
    [](const ::testing::TestParamInfo<KeyCase> &param) { return std::string(param.param.name); });

// A whole file whose keys need care, where StringCase varies a value.
struct KeyFileCase {
    const char *name;
    const char *file; // the user's config.toml
};

void PrintTo(const KeyFileCase &c, std::ostream *out) {
    *out << c.name;
}

class CodexKeysTest : public CodexTelemetryConfigTest, public ::testing::WithParamInterface<KeyFileCase> {};

// Keys the formatter would write bare or in a literal string that does not read back: the telemetry is
// written all the same, every other value comes back as the user had it, and so it does after a removal.
TEST_P(CodexKeysTest, KeepTheirValuesAfterAWriteAndARemoval) {
    const QByteArray original = GetParam().file;
    // The expected document comes from parsing the user's text with toml++ directly, so it does
    // not depend on the reading code under test.
    toml::table others = toml::parse(std::string_view(original.constData(), size_t(original.size())));
    others.erase("otel"); // the one member the app owns
    home.write(QStringLiteral(".codex/config.toml"), original);

    ASSERT_NO_THROW(config().writeCodexTelemetry(serviceKey("k")));
    const QByteArray written = home.read(QStringLiteral(".codex/config.toml"));
    toml::table document;
    ASSERT_NO_THROW(document = parsed()) << written.toStdString();
    EXPECT_EQ(document.at_path("otel.exporter.otlp-http.headers.x-api-key").value_or(std::string()),
              serviceKey("k").toStdString());
    // Takes out the app's table so that the comparison covers just the user's members, nested
    // tables included.
    document.erase("otel");
    EXPECT_TRUE(document == others) << written.toStdString();

    ASSERT_NO_THROW(config().removeCodexTelemetry());
    const QByteArray removed = home.read(QStringLiteral(".codex/config.toml"));
    ASSERT_NO_THROW(document = parsed()) << removed.toStdString();
    // No erase is needed this time: an [otel] left by the removal would make the documents differ.
    EXPECT_TRUE(document == others) << removed.toStdString();
}

// The cases put difficult keys at the top level, in headers, in dotted keys, in inline tables and
// in arrays of tables, since each is written in a different way. In the last one the key inside
// [otel] is expected to go along with the replaced table, and only the mcp_servers entry is
// compared.
INSTANTIATE_TEST_SUITE_P(
    Cases, CodexKeysTest,
    ::testing::Values(
        KeyFileCase{"ApostropheAtTheTop", "\"a'b\" = 1\n"}, KeyFileCase{"TabInAHeader", "[t.\"a\\tb\"]\nv = 1\n"},
        KeyFileCase{"QuoteAndBackslash", "'a\"b' = 1\n'c\\d' = 2\n[\"e\\\"f\".'g\\h']\nv = 3\n"},
        KeyFileCase{"LineBreaks", "\"a\\nb\" = 1\n\"c d\\ne\" = 2\n[\"f\\r\\ng\"]\n\"h\\ni\" = 3\n"},
        KeyFileCase{"Controls", "\"a\\u0001b\\u007F\" = 1\n\"\\b\\f\" = 2\n\"\\u0085\\u2028\" = 3\n"},
        KeyFileCase{"Unicode", "\"caf\xc3\xa9\" = 1\n\"l'\xc3\xa9t\xc3\xa9\" = 2\n[\"\xe6\x97\xa5\\t\"]\nv = 3\n"},
        KeyFileCase{"EmptyKeys", "\"\" = 1\n[t.\"\"]\n\"\" = 2\n"},
        KeyFileCase{"DotsInsideQuotedKeys", "\"a.b\" = 1\n[t.\"c.d\"]\n\"e.f\" = 2\n[t.'c.d'.\"g'h\"]\nv = 3\n"},
        KeyFileCase{"DottedKeys", "a.\"b'c\".d = 1\nx.\"y\\tz\" = 2\n[t]\nu.\"v'w\" = 3\n"},
        KeyFileCase{"InlineTables", "x = { \"a'b\" = 1, \"c\\td\" = { \"\" = 2, \"e.f\" = 3 } }\n"
                                    "y = [ { \"g'h\" = 4 }, { \"\\n\" = 5 } ]\n"},
        KeyFileCase{"ArraysOfTables", "[[\"a'b\"]]\n\"c\\nd\" = 1\n[\"a'b\".\"e\\tf\"]\nv = 2\n[[\"a'b\"]]\n"
                                      "\"g'h\" = 3\n"},
        KeyFileCase{"WithinTheOtelTable", "[otel]\n\"a'b\" = 1\n[mcp_servers.\"my'server\"]\ncommand = 'x'\n"}),
    [](const ::testing::TestParamInfo<KeyFileCase> &param) { return std::string(param.param.name); });

// Documents whose keys need no quotes come out exactly as toml++'s own formatter writes them: the layout of
// files written before stays as it was.
TEST(CodexRendering, PlainKeysAreLaidOutAsTheFormatterLaysThemOut) {
    // Covers an empty document, nested and header-only tables, arrays too long for one line,
    // inline tables, arrays of tables, and special floats and dates. No key here needs quotes, as
    // those are where render and the formatter may part ways.
    const char *documents[] = {
        "",
        "a = 1\n",
        "model = 'o3'\nnotify = ['say', 'done']\n[profiles.fast]\nmodel = 'o4-mini'\n[profiles.slow.deep]\nx = 1\n",
        "long = ['aaaaaaaaaaaaaaaaaaaa', 'bbbbbbbbbbbbbbbbbbbb', 'cccccccccccccccccccc', 'dddddddddddddddddddd', "
        "'eeeeeeeeeeeeeeeeeeee', 'ffffffffffffffffffff']\n"
        "nested = [[1, 2], [3, [4, 5]], []]\n[t.u.v]\nlong = [1111111111, 2222222222, 3333333333, 4444444444, "
        "5555555555, 6666666666, 7777777777, 8888888888, 9999999999, 1010101010, 1212121212]\n",
        "env = { TOKEN = 'abc', inner = { deep = [1, { x = 2 }] }, empty = {} }\nlist = [{ a = 1 }, { b = 2 }]\n",
        "[[servers]]\nname = 'a'\n[servers.env]\nK = 'v'\n[[servers]]\nname = 'b'\n[[servers.tools]]\nid = 1\n"
        "[empty]\n[only.tables.here]\nx = 1.5\ny = -0.001\nz = inf\nw = nan\nd = 2024-05-01\nt = 10:00:00\n",
        "mask = 0o755\nflags = 0xFF\nbits = 0b101\nbanner = \"\"\"\nline one\nline two\"\"\"\nneg = -42\n",
    };
    for (const char *text : documents) {
        const toml::table document = toml::parse(text);
        std::ostringstream expected;
        // The expected text comes from the linked toml++ itself, so this compares with its actual
        // layout and not with a copy kept by hand.
        expected << toml::toml_formatter(document, CodexTelemetryConfig::tomlOptions);
        std::string formatter = expected.str();
        // The formatter does not end its text with a line break and render does, so one is added
        // here. An empty document is the exception and stays at zero bytes.
        if (!formatter.empty()) {
            formatter += '\n';
        }
        EXPECT_EQ(CodexTelemetryConfig::render(document).toStdString(), formatter) << text;
    }
}

TEST_F(CodexTelemetryConfigTest, AFifoWhereTheConfigShouldBeIsAReadErrorWithoutBlocking) {
    home.mkdir(QStringLiteral(".codex"));
    // Opening a FIFO for reading normally waits until someone opens the other end. No one does
    // here, so code that opened the path in the ordinary way would hang instead of failing.
    ASSERT_EQ(::mkfifo(QFile::encodeName(home.file(QStringLiteral(".codex/config.toml"))).constData(), 0600), 0);
    try {
        config().writeCodexTelemetry(serviceKey("k"));
        FAIL() << "wrote through a FIFO";
    } catch (const CodexTelemetryConfig::Error &error) {
        // A FIFO has its own kind of error, while a folder at the same path is reported as
        // Kind::read.
        EXPECT_EQ(error.kind(), CodexTelemetryConfig::Error::Kind::notAFile);
        EXPECT_EQ(error.userText(), home.file(QStringLiteral(".codex/config.toml")) +
                                        QStringLiteral(" is not a regular file, so it was left alone."));
    }
    // The write reports the problem to its caller, but the question and the removal stay quiet:
    // one answers false, the other returns without touching the source list.
    EXPECT_FALSE(config().codexTracesNeedTurningOff());
    EXPECT_NO_THROW(config().removeCodexTelemetry());
    EXPECT_TRUE(calls.saved.empty());
    EXPECT_TRUE(calls.removed.empty());
}

TEST_F(CodexTelemetryConfigTest, AReadOnlyOrBusyConfigurationIsLeftAloneAndSaidSo) {
    // The check is on the mode bits, so it refuses the file for root too.
    const QString path = home.write(QStringLiteral(".codex/config.toml"), "model = \"o3\"\n", 0444);
    // Makes the file look long settled, so that the refusal comes from its mode and not from a
    // save that seems to be under way.
    home.age(QStringLiteral(".codex/config.toml"));
    try {
        config().writeCodexTelemetry(serviceKey("k"));
        FAIL() << "wrote a read-only file";
    } catch (const AtomicFile::Error &error) {
        EXPECT_EQ(error.kind(), AtomicFile::Error::Kind::readOnly);
        EXPECT_EQ(QString::fromUtf8(error.what()), path + QStringLiteral(" is read-only, so it was left alone."));
    }
    EXPECT_EQ(home.read(QStringLiteral(".codex/config.toml")), "model = \"o3\"\n");
    // No backup exists, so the refusal comes before the one-time copy is made.
    EXPECT_FALSE(home.exists(QStringLiteral(".codex/config.toml.tarnwick-backup")));

    // Builds the error by hand to check its wording, since provoking it would need another program
    // saving the file at the right moment.
    EXPECT_EQ(
        CodexTelemetryConfig::Error(CodexTelemetryConfig::Error::Kind::changed, path, QString()).userText(),
        QStringLiteral("Codex kept saving its configuration (%1), so Tarnwick could not change it yet. It will go "
                       "through once Codex pauses: try again then.")
            .arg(path));
}

TEST_F(CodexTelemetryConfigTest, ASyntaxErrorIsReportedWithLineAndColumnAndNothingIsWritten) {
    const QByteArray broken = "model = \"o3\"\n[otel]\nenvironment = = \"x\"\n";
    home.write(QStringLiteral(".codex/config.toml"), broken, 0644);
    try {
        config().writeCodexTelemetry(serviceKey("k"));
        FAIL() << "a file that does not parse was written";
    } catch (const CodexTelemetryConfig::Error &error) {
        EXPECT_EQ(error.kind(), CodexTelemetryConfig::Error::Kind::parse);
        // Lines and columns count from 1. On the third line "environment" fills columns 1 to 11
        // and the first equals sign is at 13, so the parser stops at the second one, at 15.
        EXPECT_EQ(error.line(), 3);
        EXPECT_EQ(error.column(), 15);
        EXPECT_FALSE(error.reason().isEmpty());
        EXPECT_TRUE(error.userText().contains(QStringLiteral("line 3, column 15"))) << error.what();
        EXPECT_TRUE(error.userText().contains(error.reason()));
    }
    // The bytes and the 0644 mode are both unchanged, so the failure comes before anything is
    // written or the permissions are tightened.
    EXPECT_EQ(home.read(QStringLiteral(".codex/config.toml")), broken);
    EXPECT_EQ(modeOf(home.file(QStringLiteral(".codex/config.toml"))), 0644u);
    EXPECT_FALSE(home.exists(QStringLiteral(".codex/config.toml.tarnwick-backup")));
    EXPECT_TRUE(calls.saved.empty());

    // A file that cannot be parsed does not tell whether it holds an [otel] table. The question
    // answers false, and the removal keeps the file and the source entry as they are.
    EXPECT_FALSE(config().codexTracesNeedTurningOff());
    EXPECT_NO_THROW(config().removeCodexTelemetry());
    EXPECT_EQ(home.read(QStringLiteral(".codex/config.toml")), broken);
    EXPECT_TRUE(calls.removed.empty());
}

TEST_F(CodexTelemetryConfigTest, AFileThatIsNotUtf8TextIsLeftAlone) {
    // The bytes FF and FE do not occur in valid UTF-8. The file is refused with Kind::notText, not
    // as a syntax error at some line.
    const QByteArray bytes = "model = \"\xff\xfe\"\n";
    home.write(QStringLiteral(".codex/config.toml"), bytes);
    try {
        config().writeCodexTelemetry(serviceKey("k"));
        FAIL() << "written";
    } catch (const CodexTelemetryConfig::Error &error) {
        EXPECT_EQ(error.kind(), CodexTelemetryConfig::Error::Kind::notText);
    }
    EXPECT_EQ(home.read(QStringLiteral(".codex/config.toml")), bytes);
    EXPECT_TRUE(calls.saved.empty());
}

TEST_F(CodexTelemetryConfigTest, AConfigPathThatIsAFolderIsAReadError) {
    // Creates a folder with the name of the config file, so the path exists but its content cannot
    // be read.
    home.mkdir(QStringLiteral(".codex/config.toml"));
    try {
        config().writeCodexTelemetry(serviceKey("k"));
        FAIL() << "written";
    } catch (const CodexTelemetryConfig::Error &error) {
        EXPECT_EQ(error.kind(), CodexTelemetryConfig::Error::Kind::read);
    }
    EXPECT_TRUE(calls.saved.empty());
    EXPECT_FALSE(config().codexTracesNeedTurningOff());
    EXPECT_NO_THROW(config().removeCodexTelemetry());
    EXPECT_TRUE(calls.removed.empty());
}

TEST_F(CodexTelemetryConfigTest, ACodexFolderThatCannotBeMadeIsAFolderError) {
    // A regular file occupies the name of the folder, so the folder can neither be created nor be
    // used.
    home.write(QStringLiteral(".codex"), "not a folder");
    try {
        config().writeCodexTelemetry(serviceKey("k"));
        FAIL() << "written";
    } catch (const CodexTelemetryConfig::Error &error) {
        EXPECT_EQ(error.kind(), CodexTelemetryConfig::Error::Kind::folder);
        // The error names the folder and not config.toml, as the folder is what the user has to
        // fix.
        EXPECT_EQ(error.path(), home.file(QStringLiteral(".codex")));
    }
    EXPECT_EQ(home.read(QStringLiteral(".codex")), "not a folder");
    EXPECT_TRUE(calls.saved.empty());
}

// A starting state for the home folder and the refusal it should lead to.
struct WritableCase {
    const char *name;
    // A function and not ready-made content, because the temporary home exists only once the test
    // runs, and some cases need a FIFO, a link or a folder.
    std::function<void(TempHome &)> setUp;
    std::optional<CodexTelemetryConfig::Error::Kind> refusal; // none: the write can happen
};

void PrintTo(const WritableCase &c, std::ostream *out) {
    *out << c.name;
}

class CodexWritableTest : public CodexTelemetryConfigTest, public ::testing::WithParamInterface<WritableCase> {};

// Asked before a key is created for the write: the same answer the write would give, and nothing made or
// changed either way (no ~/.codex folder appears, the file keeps its bytes and time).
TEST_P(CodexWritableTest, AnswersAsTheWriteWouldWithoutChangingAnything) {
    GetParam().setUp(home);
    const QString folder = home.file(QStringLiteral(".codex"));
    const QString path = home.file(QStringLiteral(".codex/config.toml"));
    const bool folderBefore = QFileInfo::exists(folder);
    struct stat before = {};
    // lstat looks at the link itself, so a dangling link counts as present. With stat it would
    // look like no file at all.
    const bool fileBefore = ::lstat(QFile::encodeName(path).constData(), &before) == 0;
    // Reads only when the path is a regular file, since reading the FIFO case could block.
    const QByteArray bytesBefore = QFileInfo(path).isFile() ? home.read(QStringLiteral(".codex/config.toml")) : "";

    // Stays empty when nothing is thrown, which is what a case without a refusal expects. One
    // comparison then covers both outcomes.
    std::optional<CodexTelemetryConfig::Error::Kind> checked;
    try {
        config().checkCodexTelemetryCanBeWritten();
    } catch (const CodexTelemetryConfig::Error &error) {
        checked = error.kind();
        EXPECT_FALSE(error.userText().isEmpty());
    }
    EXPECT_EQ(checked, GetParam().refusal);

    EXPECT_EQ(QFileInfo::exists(folder), folderBefore);
    struct stat after = {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &after) == 0, fileBefore);
    // The first condition guards the second: before is filled only when lstat succeeded. Folders,
    // links and the FIFO have no bytes to compare.
    if (fileBefore && S_ISREG(before.st_mode)) {
        EXPECT_EQ(home.read(QStringLiteral(".codex/config.toml")), bytesBefore);
        EXPECT_EQ(before.st_mtim.tv_sec, after.st_mtim.tv_sec);
        // The nanoseconds count too, because a rewrite within the same second would leave tv_sec
        // unchanged.
        EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
    }
    EXPECT_FALSE(home.exists(QStringLiteral(".codex/config.toml.tarnwick-backup")));
    EXPECT_TRUE(calls.saved.empty());

    // The real write has to come last. It may create the folder, the file and the backup, which
    // would spoil the comparisons above.
    std::optional<CodexTelemetryConfig::Error::Kind> written;
    try {
        config().writeCodexTelemetry(serviceKey("k"));
    } catch (const CodexTelemetryConfig::Error &error) {
        written = error.kind();
    }
    EXPECT_EQ(written, GetParam().refusal) << "the check and the write agree";
}

using Kind = CodexTelemetryConfig::Error::Kind;

// A missing file and a link to a missing file are told apart: the first can be written, the second
// is refused with Kind::read. The quoted-key case expects no refusal, as such a key can be written
// back.
INSTANTIATE_TEST_SUITE_P(
    Cases, CodexWritableTest,
    ::testing::Values(
        WritableCase{"NoCodexFolder", [](TempHome &) {}, std::nullopt},
        WritableCase{"NoFile", [](TempHome &home) { home.mkdir(QStringLiteral(".codex")); }, std::nullopt},
        WritableCase{"AValidFile",
                     [](TempHome &home) { home.write(QStringLiteral(".codex/config.toml"), "model = 'o3'\n"); },
                     std::nullopt},
        WritableCase{"AKeyThatNeedsQuotes",
                     [](TempHome &home) { home.write(QStringLiteral(".codex/config.toml"), "\"a'b\" = 1\n"); },
                     std::nullopt},
        WritableCase{"NotTOML",
                     [](TempHome &home) { home.write(QStringLiteral(".codex/config.toml"), "model = = 'o3'\n"); },
                     Kind::parse},
        WritableCase{"NotUtf8",
                     [](TempHome &home) { home.write(QStringLiteral(".codex/config.toml"), "model = \"\xff\"\n"); },
                     Kind::notText},
        WritableCase{"AFolderInItsPlace", [](TempHome &home) { home.mkdir(QStringLiteral(".codex/config.toml")); },
                     Kind::read},
        WritableCase{"AFifoInItsPlace",
                     [](TempHome &home) {
                         home.mkdir(QStringLiteral(".codex"));
                         ::mkfifo(QFile::encodeName(home.file(QStringLiteral(".codex/config.toml"))).constData(), 0600);
                     },
                     Kind::notAFile},
        WritableCase{"ADanglingLink",
                     [](TempHome &home) {
                         home.mkdir(QStringLiteral(".codex"));
                         // gone.toml is never created, so the link exists while its target does
                         // not.
                         QFile::link(home.file(QStringLiteral("gone.toml")),
                                     home.file(QStringLiteral(".codex/config.toml")));
                     },
                     Kind::read},
        WritableCase{"AFileInTheFoldersPlace",
                     [](TempHome &home) { home.write(QStringLiteral(".codex"), "not a folder"); }, Kind::folder}),
    [](const ::testing::TestParamInfo<WritableCase> &param) { return std::string(param.param.name); });

TEST_F(CodexTelemetryConfigTest, ALinkedConfigStaysALinkAndItsTargetIsWritten) {
    home.write(QStringLiteral("dotfiles/codex.toml"), "model = \"o3\"\n");
    home.mkdir(QStringLiteral(".codex"));
    ASSERT_TRUE(
        QFile::link(home.file(QStringLiteral("dotfiles/codex.toml")), home.file(QStringLiteral(".codex/config.toml"))));
    config().writeCodexTelemetry(serviceKey("k"));
    // Replacing the file by a rename onto the link's own path would turn the link into a regular
    // file and cut the user's dotfiles off. The write has to act on the target.
    EXPECT_TRUE(QFileInfo(home.file(QStringLiteral(".codex/config.toml"))).isSymLink());
    EXPECT_EQ(parsed(QStringLiteral("dotfiles/codex.toml")).at_path("model").value_or(std::string()), "o3");
    EXPECT_TRUE(parsed(QStringLiteral("dotfiles/codex.toml")).contains("otel"));
    // The backup lies beside the link in .codex, not next to the target, so the user's dotfiles
    // folder gains no extra file.
    EXPECT_EQ(home.read(QStringLiteral(".codex/config.toml.tarnwick-backup")), "model = \"o3\"\n");
}

TEST_F(CodexTelemetryConfigTest, ASourceListFailureReachesTheCallerAfterTheFileIsWritten) {
    // Built directly, because the fixture's config() always passes callbacks that record and
    // succeed.
    CodexTelemetryConfig failing(
        home.path(), ingest, [](const QString &, const QString &) { throw std::runtime_error("source list broke"); },
        [](const QString &) {});
    // The callback's own exception type comes through, not one wrapped in
    // CodexTelemetryConfig::Error.
    EXPECT_THROW(failing.writeCodexTelemetry(serviceKey("k")), std::runtime_error);
    // The file is written before the source is recorded, so a failure in the second step leaves
    // the table in place without an entry in the source list. Calling the write again covers both
    // steps.
    EXPECT_TRUE(parsed().contains("otel"));
}

// Contents for the config file and the answer they should give.
struct TracesCase {
    const char *name;
    // Empty means no file is created, which is a different case from an empty file.
    std::optional<QByteArray> file;
    bool answer;
};

class CodexTracesTest : public CodexTelemetryConfigTest, public ::testing::WithParamInterface<TracesCase> {};

TEST_P(CodexTracesTest, AnswersWhetherTracesStillNeedTurningOff) {
    if (GetParam().file) {
        home.write(QStringLiteral(".codex/config.toml"), *GetParam().file);
    }
    const QByteArray before = home.read(QStringLiteral(".codex/config.toml"));
    EXPECT_EQ(config().codexTracesNeedTurningOff(), GetParam().answer);
    // Asking must not modify the file, whatever the answer is.
    EXPECT_EQ(home.read(QStringLiteral(".codex/config.toml")), before);
}

// The answer is true only when otel is a table and its trace_exporter is anything but the string
// 'none'. A missing entry, the number 0 and a sub-table therefore all give true, while a file that
// does not parse, has no otel or has otel = 'on' gives false.
INSTANTIATE_TEST_SUITE_P(
    Cases, CodexTracesTest,
    ::testing::Values(TracesCase{"NoFile", std::nullopt, false},
                      TracesCase{"NoOtel", QByteArray("model = 'o3'\n"), false},
                      TracesCase{"OtelNotATable", QByteArray("otel = 'on'\n"), false},
                      TracesCase{"Broken", QByteArray("[otel\n"), false},
                      TracesCase{"None", QByteArray("[otel]\ntrace_exporter = 'none'\n"), false},
                      TracesCase{"Exporting", QByteArray("[otel]\ntrace_exporter = 'otlp-http'\n"), true},
                      TracesCase{"Missing", QByteArray("[otel]\nenvironment = 'dev'\n"), true},
                      TracesCase{"NotAString", QByteArray("[otel]\ntrace_exporter = 0\n"), true},
                      TracesCase{"Table", QByteArray("[otel.trace_exporter.otlp-http]\nendpoint = 'x'\n"), true}),
    [](const ::testing::TestParamInfo<TracesCase> &param) { return std::string(param.param.name); });

TEST_F(CodexTelemetryConfigTest, RewritingWithTheSameKeyTurnsTracesOffAndKeepsTheKey) {
    const QString key = serviceKey("keepthiskey1234567");
    home.write(QStringLiteral(".codex/config.toml"),
               QStringLiteral("[otel]\ntrace_exporter = \"otlp-http\"\n[otel.exporter.otlp-http.headers]\n"
                              "x-api-key = \"%1\"\n")
                   .arg(key)
                   .toUtf8());
    // Makes sure that the starting file really asks for traces to be turned off, or the check
    // after the write would prove nothing.
    ASSERT_TRUE(config().codexTracesNeedTurningOff());
    config().writeCodexTelemetry(key);
    EXPECT_FALSE(config().codexTracesNeedTurningOff());
    EXPECT_EQ(parsed().at_path("otel.exporter.otlp-http.headers.x-api-key").value_or(std::string()), key.toStdString());
}

TEST_F(CodexTelemetryConfigTest, RemovalTakesOutTheTableKeepsTheRestAndTheModeAndDropsTheSource) {
    home.write(QStringLiteral(".codex/config.toml"), "model = \"o3\"\n[profiles.fast]\nmodel = \"o4-mini\"\n", 0640);
    // The write sets the mode to 0600. The chmod after it puts 0640 back, so the check below shows
    // that a removal keeps the mode it finds and does not apply the write's own.
    config().writeCodexTelemetry(serviceKey("k"));
    ::chmod(QFile::encodeName(home.file(QStringLiteral(".codex/config.toml"))).constData(), 0640);

    config().removeCodexTelemetry();
    // The strings now have single quotes and a blank line precedes the section: a removal that
    // finds the table renders the whole document anew and does not cut text out of the file.
    EXPECT_EQ(home.read(QStringLiteral(".codex/config.toml")), "model = 'o3'\n\n[profiles.fast]\nmodel = 'o4-mini'\n");
    EXPECT_EQ(modeOf(home.file(QStringLiteral(".codex/config.toml"))), 0640u);
    EXPECT_EQ(calls.removed, std::vector<QString>{QStringLiteral("codex")});
    // The backup from the first write is still there with the user's own quoting, and the removal
    // neither restores nor deletes it.
    EXPECT_EQ(home.read(QStringLiteral(".codex/config.toml.tarnwick-backup")),
              "model = \"o3\"\n[profiles.fast]\nmodel = \"o4-mini\"\n");
}

// The app created this file itself, yet the removal does not delete it. The document is empty
// without the table, and an empty document renders as zero bytes.
TEST_F(CodexTelemetryConfigTest, RemovalOfAFileHoldingOnlyTheTableLeavesAnEmptyFile) {
    config().writeCodexTelemetry(serviceKey("k"));
    config().removeCodexTelemetry();
    EXPECT_TRUE(home.exists(QStringLiteral(".codex/config.toml")));
    EXPECT_EQ(home.read(QStringLiteral(".codex/config.toml")), QByteArray());
}

TEST_F(CodexTelemetryConfigTest, RemovalWithoutAnOtelTableDoesNotRewriteTheFileButDropsTheSource) {
    const QByteArray original = "# keep this comment\nmodel = \"o3\"\n";
    const QString path = home.write(QStringLiteral(".codex/config.toml"), original, 0644);
    struct stat before = {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);

    config().removeCodexTelemetry();

    struct stat after = {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &after), 0);
    EXPECT_EQ(home.read(QStringLiteral(".codex/config.toml")), original);
    // A file replaced by a rename would have another inode, and one rewritten in place would have
    // a newer time. Together these checks rule out both, even for a write of identical bytes,
    // which would pass the comparison of contents.
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(before.st_mtim.tv_sec, after.st_mtim.tv_sec);
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
    EXPECT_FALSE(home.exists(QStringLiteral(".codex/config.toml.tarnwick-backup")));
    // The source is dropped although the file held no table, so an entry left over after the user
    // deleted [otel] by hand is cleared too.
    EXPECT_EQ(calls.removed, std::vector<QString>{QStringLiteral("codex")});
}

// A missing file differs from a file without the table: here the source list is not told of a
// removal, and the .codex folder is not created as a side effect.
TEST_F(CodexTelemetryConfigTest, RemovalWithoutAFileDoesNothing) {
    EXPECT_NO_THROW(config().removeCodexTelemetry());
    EXPECT_FALSE(home.exists(QStringLiteral(".codex")));
    EXPECT_TRUE(calls.removed.empty());
}

TEST_F(CodexTelemetryConfigTest, ReadDocumentTellsAMissingFileFromAnEmptyOne) {
    // No value stands for no file, while an empty file gives an empty table. Callers can tell the
    // two apart without an exception.
    EXPECT_FALSE(CodexTelemetryConfig::readDocument(home.file(QStringLiteral(".codex/config.toml"))).has_value());
    home.write(QStringLiteral(".codex/config.toml"), "");
    const auto document = CodexTelemetryConfig::readDocument(home.file(QStringLiteral(".codex/config.toml")));
    // Has to stop the test on failure, because the lines below dereference the optional.
    ASSERT_TRUE(document.has_value());
    EXPECT_TRUE(document->empty());
    EXPECT_EQ(CodexTelemetryConfig::render(*document), QByteArray());
}

} // namespace

// Uses the service's own wiring in place of recording callbacks, so it shows that the write and
// the removal really reach the stored source.
TEST(ConfigServiceCodex, WritingThroughTheServiceRecordsTheSourceAndRemovalDropsIt) {
    TempHome home;
    const tarnwick::ConfigService service(home.path());
    service.writeCodexTelemetry(serviceKey("codexkey0123456789"));
    // The key is looked up in two ways after one write, as the configured source and as the Codex
    // config key, and the two must agree.
    EXPECT_EQ(service.configuredSourceKey(tarnwick::ConfigService::codexType), serviceKey("codexkey0123456789"));
    EXPECT_EQ(service.codexConfigKey(), serviceKey("codexkey0123456789"));

    service.removeCodexTelemetry();
    // Both lookups give an empty optional after the removal, not an empty string.
    EXPECT_FALSE(service.configuredSourceKey(tarnwick::ConfigService::codexType).has_value());
    EXPECT_FALSE(service.codexConfigKey().has_value());
}
