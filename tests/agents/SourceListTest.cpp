// The app's own list of connected sources, ~/.tarnwick/config.json, through ConfigService.
#include "AgentsTestSupport.h"

#include "platform/AtomicFile.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <chrono>
#include <unistd.h>

using namespace std::chrono_literals;
using tarnwick::ConfigService;
using tarnwick::platform::AtomicFile;
using tarnwick::test::AgentsTest;
using tarnwick::test::entriesOf;
using tarnwick::test::json;
using tarnwick::test::modeOf;
using tarnwick::test::parsedFile;
using tarnwick::test::serviceKey;
using tarnwick::test::stampOf;

namespace {

// Each test plants a list file under the fixture's home folder, or starts without one, calls
// ConfigService, and then checks what the service returns and what is left on disk. saveSource and
// removeSource rewrite the file, while configuredSourceKey and configFileKey read it back, so the
// file is the state these calls share. Expected "configuredAt" values and damaged-copy names come
// from the fixture's clock, which reads 2025-03-04T09:15:30Z until a test advances it. Content is
// mostly compared as parsed JSON, so key order and spacing matter in just one test. File modes,
// folder entries and file stamps show side effects that the content alone would hide.
const QString configFile = QStringLiteral(".tarnwick/config.json");

// Adds nothing to the shared fixture except a suite name. GoogleTest builds a new fixture object
// for each test, so a clock advanced in one test does not shift the stamps expected in another.
class SourceList : public AgentsTest {};

TEST_F(SourceList, FirstSaveMakesAnOwnerOnlyFolderAndFileHoldingOnlyThatSource) {
    const ConfigService config = service();
    // With no file on disk both lookups give nullopt, and removing a source is a quiet no-op.
    // Neither may create the folder as a side effect, which is why its absence is checked before
    // the first save.
    EXPECT_EQ(config.configuredSourceKey(ConfigService::mistralVibeType), std::nullopt);
    EXPECT_EQ(config.configFileKey(), std::nullopt);
    config.removeSource(ConfigService::claudeCodeType);
    EXPECT_FALSE(home.exists(QStringLiteral(".tarnwick")));

    config.saveSource(ConfigService::mistralVibeType, serviceKey());

    EXPECT_EQ(modeOf(home.file(QStringLiteral(".tarnwick"))), 0700u);
    EXPECT_EQ(modeOf(home.file(configFile)), 0600u);
    EXPECT_EQ(parsedFile(home, configFile),
              json::parse(R"({"sources": {"mistral-vibe": {"apiKey": ")" + serviceKey().toStdString() +
                          R"(", "configuredAt": "2025-03-04T09:15:30Z"}}})"));
    EXPECT_EQ(config.configuredSourceKey(ConfigService::mistralVibeType), serviceKey());
    // The listing must hold the list alone, so a temporary or lock file left in the folder by the
    // save would fail here.
    EXPECT_EQ(entriesOf(home.file(QStringLiteral(".tarnwick"))), QStringList{QStringLiteral("config.json")});
}

TEST_F(SourceList, WritesPrettyPrintedWithSortedKeys) {
    const ConfigService config = service();
    config.saveSource(ConfigService::mistralVibeType, QStringLiteral("tw_vibe"));
    // Moves the clock from 09:15:30 to 09:16:31, so the expected text also shows that later saves
    // leave the stamp of the first source as it was.
    clock.advance(61s);
    config.saveSource(ConfigService::codexType, QStringLiteral("tw_codex"));
    config.saveSource(ConfigService::claudeCodeType, QStringLiteral("tw_claude/https://x"));

    // Pins the exact bytes: two-space indent, unescaped slashes, a final newline and keys in
    // sorted order. The saves ran mistral-vibe, codex, claude-code, so an order taken from
    // insertion would fail.
    EXPECT_EQ(home.read(configFile), QByteArray("{\n"
                                                "  \"sources\": {\n"
                                                "    \"claude-code\": {\n"
                                                "      \"apiKey\": \"tw_claude/https://x\",\n"
                                                "      \"configuredAt\": \"2025-03-04T09:16:31Z\"\n"
                                                "    },\n"
                                                "    \"codex\": {\n"
                                                "      \"apiKey\": \"tw_codex\",\n"
                                                "      \"configuredAt\": \"2025-03-04T09:16:31Z\"\n"
                                                "    },\n"
                                                "    \"mistral-vibe\": {\n"
                                                "      \"apiKey\": \"tw_vibe\",\n"
                                                "      \"configuredAt\": \"2025-03-04T09:15:30Z\"\n"
                                                "    }\n"
                                                "  }\n"
                                                "}\n"));
}

TEST_F(SourceList, SavingAgainReplacesThatSourceWithANewStamp) {
    const ConfigService config = service();
    config.saveSource(ConfigService::codexType, QStringLiteral("tw_first"));
    clock.advance(3600s + 750ms); // whole seconds only
    config.saveSource(ConfigService::codexType, QStringLiteral("tw_second"));
    const json list = parsedFile(home, configFile);
    EXPECT_EQ(list["sources"].size(), 1u);
    EXPECT_EQ(list["sources"]["codex"]["apiKey"], "tw_second");
    // 09:15:30 plus 3600.75 seconds is 10:15:30.75, and the fraction is dropped from the stamp.
    EXPECT_EQ(list["sources"]["codex"]["configuredAt"], "2025-03-04T10:15:30Z");
}

TEST_F(SourceList, AnExistingFolderIsNarrowedToTheOwnerAndAWideFileReplacedAtOwnerOnly) {
    home.write(configFile, R"({"sources": {"codex": {"apiKey": "tw_old", "configuredAt": "x"}}})", 0644);
    // An explicit chmod is not subject to the umask, so the folder really starts at 0755. If this
    // step failed, the 0700 check below could pass without the save having narrowed anything.
    ASSERT_EQ(::chmod(QFile::encodeName(home.file(QStringLiteral(".tarnwick"))).constData(), 0755), 0);

    service().saveSource(ConfigService::claudeCodeType, serviceKey());

    EXPECT_EQ(modeOf(home.file(QStringLiteral(".tarnwick"))), 0700u);
    EXPECT_EQ(modeOf(home.file(configFile)), 0600u);
    const json list = parsedFile(home, configFile);
    // The entry of another source is carried over untouched, even though its "configuredAt" is not
    // a real time.
    EXPECT_EQ(list["sources"]["codex"], json::parse(R"({"apiKey": "tw_old", "configuredAt": "x"})"));
    EXPECT_EQ(list["sources"]["claude-code"]["apiKey"], serviceKey().toStdString());
}

// In the older layout a single "apiKey" and "configuredAt" pair sits at the top level and stands
// for Claude Code. configFileKey accepts that pair, while configuredSourceKey looks only under
// "sources". Saving any source moves the pair to "claude-code" with its original stamp and drops
// it from the top level, so configFileKey gives the same key before and after.
TEST_F(SourceList, OlderLayoutIsReadAndMovedUnderSourcesOnTheNextSave) {
    home.write(configFile, R"({"apiKey": ")" + serviceKey().toUtf8() + R"(", "configuredAt": "2024-01-02T03:04:05Z"})");
    const ConfigService config = service();
    EXPECT_EQ(config.configFileKey(), serviceKey());
    EXPECT_EQ(config.configuredSourceKey(ConfigService::claudeCodeType), std::nullopt);

    config.saveSource(ConfigService::codexType, QStringLiteral("tw_codex"));

    EXPECT_EQ(parsedFile(home, configFile), json::parse(R"({"sources": {
        "claude-code": {"apiKey": ")" + serviceKey().toStdString() +
                                                        R"(", "configuredAt": "2024-01-02T03:04:05Z"},
        "codex": {"apiKey": "tw_codex", "configuredAt": "2025-03-04T09:15:30Z"}}})"));
    EXPECT_EQ(config.configFileKey(), serviceKey());
}

// The moved entry gets an empty string, not the time of the save, because the moment the old key
// was configured is unknown.
TEST_F(SourceList, OlderLayoutWithoutAStampGetsAnEmptyOne) {
    home.write(configFile, R"({"apiKey": "tw_old"})");
    service().saveSource(ConfigService::mistralVibeType, QStringLiteral("tw_vibe"));
    EXPECT_EQ(parsedFile(home, configFile)["sources"]["claude-code"],
              json::parse(R"({"apiKey": "tw_old", "configuredAt": ""})"));
}

// When a file has both forms, the "sources" entry wins. Removal takes out only that entry, so the
// top-level key shows through again: configFileKey goes from "tw_sources" to "tw_toplevel". The
// next save drops the top-level pair without moving it, because a "sources" object already exists,
// and configFileKey then gives nullopt.
TEST_F(SourceList, RemovingClaudeCodeWithSourcesLeavesTheTopLevelPair) {
    home.write(configFile, R"({"apiKey": "tw_toplevel", "configuredAt": "then",
        "sources": {"claude-code": {"apiKey": "tw_sources", "configuredAt": "now"},
                    "codex": {"apiKey": "tw_codex", "configuredAt": "now"}}})");
    const ConfigService config = service();
    EXPECT_EQ(config.configFileKey(), QStringLiteral("tw_sources"));

    config.removeSource(ConfigService::claudeCodeType);

    EXPECT_EQ(parsedFile(home, configFile), json::parse(R"({"apiKey": "tw_toplevel", "configuredAt": "then",
        "sources": {"codex": {"apiKey": "tw_codex", "configuredAt": "now"}}})"));
    EXPECT_EQ(config.configFileKey(), QStringLiteral("tw_toplevel"));

    config.saveSource(ConfigService::mistralVibeType, QStringLiteral("tw_vibe"));
    EXPECT_FALSE(parsedFile(home, configFile).contains("apiKey"));
    EXPECT_EQ(config.configFileKey(), std::nullopt);
}

// Removing the last source still leaves a well-formed list in the newer layout, not a deleted file
// or a bare object.
TEST_F(SourceList, RemovingTheLastSourceKeepsAnEmptySourcesObject) {
    const ConfigService config = service();
    config.saveSource(ConfigService::codexType, QStringLiteral("tw_codex"));
    config.removeSource(ConfigService::codexType);
    EXPECT_EQ(parsedFile(home, configFile), json::parse(R"({"sources": {}})"));
    EXPECT_EQ(config.configuredSourceKey(ConfigService::codexType), std::nullopt);
}

TEST_F(SourceList, RemovingInTheOlderLayout) {
    // Claude Code: the top-level pair goes, other members stay.
    home.write(configFile, R"({"apiKey": "tw_old", "configuredAt": "then", "other": [1, 2]})");
    service().removeSource(ConfigService::claudeCodeType);
    EXPECT_EQ(parsedFile(home, configFile), json::parse(R"({"other": [1, 2]})"));

    // Any other type: nothing to remove, nothing written.
    home.write(configFile, R"({"apiKey": "tw_old", "configuredAt": "then"})");
    // Content alone could not tell an untouched file from one rewritten with the same data, so the
    // stamps are compared instead.
    const auto before = stampOf(home.file(configFile));
    service().removeSource(ConfigService::codexType);
    EXPECT_EQ(stampOf(home.file(configFile)), before);
}

// Removal rewrites the file too, and the keys that remain need the same 0600 mode as after a save.
// The surviving entry has no "configuredAt", and none is added.
TEST_F(SourceList, RemovalNeverLeavesTheListWiderThanTheOwner) {
    home.write(configFile, R"({"sources": {"codex": {"apiKey": "tw_a"}, "mistral-vibe": {"apiKey": "tw_b"}}})", 0644);
    service().removeSource(ConfigService::codexType);
    EXPECT_EQ(modeOf(home.file(configFile)), 0600u);
    EXPECT_EQ(parsedFile(home, configFile), json::parse(R"({"sources": {"mistral-vibe": {"apiKey": "tw_b"}}})"));
}

// Contents that cannot serve as the list: saving moves them aside intact, removing leaves them alone.
class UnusableSourceList : public AgentsTest, public ::testing::WithParamInterface<const char *> {};

// The values cover truncated JSON, text after a complete object, valid JSON that is not an object,
// a comment, and bytes that are not UTF-8. For each, reads give nullopt instead of throwing.
TEST_P(UnusableSourceList, SaveMovesItAsideAndRemoveLeavesItAlone) {
    const QByteArray damaged(GetParam());
    home.write(configFile, damaged, 0644); // as an editor or an older writer may leave it
    const ConfigService config = service();
    EXPECT_EQ(config.configuredSourceKey(ConfigService::codexType), std::nullopt);
    EXPECT_EQ(config.configFileKey(), std::nullopt);

    // Removal has nothing it can take out of an unreadable list, and rewriting it would destroy
    // content that may still be recovered by hand.
    const auto before = stampOf(home.file(configFile));
    config.removeSource(ConfigService::claudeCodeType);
    config.removeSource(ConfigService::codexType);
    EXPECT_EQ(stampOf(home.file(configFile)), before);

    config.saveSource(ConfigService::codexType, QStringLiteral("tw_codex"));

    // The suffix is the clock's time in compact form, so 09:15:30Z on 2025-03-04 becomes
    // 20250304T091530Z.
    const QString aside = QStringLiteral(".tarnwick/config.json.damaged-20250304T091530Z");
    EXPECT_EQ(home.read(aside), damaged);
    EXPECT_EQ(modeOf(home.file(aside)), 0600u); // it can hold keys
    EXPECT_EQ(modeOf(home.file(configFile)), 0600u);
    EXPECT_EQ(parsedFile(home, configFile),
              json::parse(R"({"sources": {"codex": {"apiKey": "tw_codex", "configuredAt": "2025-03-04T09:15:30Z"}}})"));
    EXPECT_EQ(entriesOf(home.file(QStringLiteral(".tarnwick"))),
              (QStringList{QStringLiteral("config.json"), QStringLiteral("config.json.damaged-20250304T091530Z")}));
    // Asserted, not merely expected, because first() needs a non-empty list. A count of one also
    // means that the reads and removals above logged nothing.
    ASSERT_EQ(logMessages().size(), 1);
    EXPECT_TRUE(logMessages().first().contains(QStringLiteral("config.json.damaged-20250304T091530Z")));
}

INSTANTIATE_TEST_SUITE_P(Contents, UnusableSourceList,
                         ::testing::Values(R"({"sources": {"claude-code": {"apiKey": "tw_lost")",
                                           R"({"sources": {}} trailing)", R"([{"apiKey": "tw_x"}])",
                                           R"("tw_just_a_string")", "// comment\n{}", "\xff\xfe{}"));

// The clock stands still, so all three copies would get the same name. The first takes it plain
// and later ones add -2 and -3, which keeps every damaged version.
TEST_F(SourceList, DamagedCopiesNeverReplaceEachOther) {
    const ConfigService config = service();
    for (const char *damaged : {"{one", "{two", "{three"}) {
        home.write(configFile, damaged);
        config.saveSource(ConfigService::codexType, QStringLiteral("tw_codex"));
    }
    EXPECT_EQ(home.read(QStringLiteral(".tarnwick/config.json.damaged-20250304T091530Z")), QByteArray("{one"));
    EXPECT_EQ(home.read(QStringLiteral(".tarnwick/config.json.damaged-20250304T091530Z-2")), QByteArray("{two"));
    EXPECT_EQ(home.read(QStringLiteral(".tarnwick/config.json.damaged-20250304T091530Z-3")), QByteArray("{three"));
}

// Whitespace holds nothing to preserve, so unlike other unparsable content it is simply
// overwritten.
TEST_F(SourceList, ABlankFileIsReplacedWithoutACopy) {
    home.write(configFile, " \n\t\r\n");
    service().saveSource(ConfigService::codexType, QStringLiteral("tw_codex"));
    EXPECT_EQ(entriesOf(home.file(QStringLiteral(".tarnwick"))), QStringList{QStringLiteral("config.json")});
    EXPECT_EQ(parsedFile(home, configFile)["sources"]["codex"]["apiKey"], "tw_codex");
}

// A parser that recurses once per bracket could run out of stack at 100000 levels and end the
// process. Such input must be treated like any other unusable content and moved aside byte for
// byte.
TEST_F(SourceList, DeeplyNestedJsonIsRefusedNotFollowed) {
    const QByteArray deep = QByteArray(100000, '[') + QByteArray(100000, ']');
    home.write(configFile, deep);
    const ConfigService config = service();
    EXPECT_EQ(config.configFileKey(), std::nullopt);
    config.saveSource(ConfigService::codexType, QStringLiteral("tw_codex"));
    EXPECT_EQ(home.read(QStringLiteral(".tarnwick/config.json.damaged-20250304T091530Z")), deep);
}

TEST_F(SourceList, ALinkedListStaysALink) {
    home.write(QStringLiteral("dotfiles/tarnwick.json"), R"({"sources": {"codex": {"apiKey": "tw_a"}}})");
    home.mkdir(QStringLiteral(".tarnwick"));
    // The target is relative to the link's own folder, so from .tarnwick it leads to
    // dotfiles/tarnwick.json in the home folder.
    ASSERT_EQ(::symlink("../dotfiles/tarnwick.json", QFile::encodeName(home.file(configFile)).constData()), 0);

    service().saveSource(ConfigService::mistralVibeType, QStringLiteral("tw_vibe"));

    // Renaming a new file over the link's path would turn it into a regular file and leave the
    // target stale. The save must write through to the target, which also ends up at mode 0600.
    EXPECT_TRUE(QFileInfo(home.file(configFile)).isSymLink());
    const json list = parsedFile(home, QStringLiteral("dotfiles/tarnwick.json"));
    EXPECT_EQ(list["sources"]["codex"]["apiKey"], "tw_a");
    EXPECT_EQ(list["sources"]["mistral-vibe"]["apiKey"], "tw_vibe");
    EXPECT_EQ(modeOf(home.file(QStringLiteral("dotfiles/tarnwick.json"))), 0600u);
}

TEST_F(SourceList, FailuresToSaveAreThrownAndChangeNothing) {
    // A file where the folder should be.
    home.write(QStringLiteral(".tarnwick"), "not a folder");
    try {
        service().saveSource(ConfigService::codexType, QStringLiteral("tw_codex"));
        FAIL() << "expected a folder error";
    } catch (const AtomicFile::Error &error) {
        EXPECT_EQ(error.kind(), AtomicFile::Error::Kind::folder);
        EXPECT_EQ(error.path(), home.file(QStringLiteral(".tarnwick")));
    }
    EXPECT_EQ(home.read(QStringLiteral(".tarnwick")), QByteArray("not a folder"));

    // A folder where the file should be: neither moved nor replaced.
    ::unlink(QFile::encodeName(home.file(QStringLiteral(".tarnwick"))).constData());
    // The path now exists but is a directory. The damaged-file handling must not apply to it, so
    // the listing below expects no renamed copy and no leftovers.
    home.mkdir(configFile);
    EXPECT_THROW(service().saveSource(ConfigService::codexType, QStringLiteral("tw_codex")), AtomicFile::Error);
    EXPECT_TRUE(QFileInfo(home.file(configFile)).isDir());
    EXPECT_EQ(entriesOf(home.file(QStringLiteral(".tarnwick"))), QStringList{QStringLiteral("config.json")});
}

// configuredSourceKey returns whatever string is stored, and nullopt for a number or an unknown
// type. configFileKey is stricter: it passes over keys without the "tw_" prefix, both under
// "sources" and at the top level, so here it finds none.
TEST_F(SourceList, KeysAreReturnedAsStoredButCountForClaudeCodeOnlyWithThePrefix) {
    home.write(configFile, R"({"sources": {"claude-code": {"apiKey": "sk-not-ours"},
        "codex": {"apiKey": 42}, "mistral-vibe": {"apiKey": "plain"}}, "apiKey": "also-not-ours"})");
    const ConfigService config = service();
    EXPECT_EQ(config.configuredSourceKey(ConfigService::claudeCodeType), QStringLiteral("sk-not-ours"));
    EXPECT_EQ(config.configuredSourceKey(ConfigService::mistralVibeType), QStringLiteral("plain"));
    EXPECT_EQ(config.configuredSourceKey(ConfigService::codexType), std::nullopt);
    EXPECT_EQ(config.configuredSourceKey(QStringLiteral("unknown")), std::nullopt);
    EXPECT_EQ(config.configFileKey(), std::nullopt);

    // A prefixed top-level key still counts when the "sources" entry does not.
    home.write(configFile, R"({"sources": {"claude-code": {"apiKey": "sk-not-ours"}}, "apiKey": "tw_top"})");
    // The same service object sees the rewritten file, so the list is read again on each lookup
    // and not kept from the earlier calls.
    EXPECT_EQ(config.configFileKey(), QStringLiteral("tw_top"));
}

} // namespace
