// The band: this app's Claude Code plug-in, its copy and Claude Code's command line, against a fake claude.
#include "AgentsTestSupport.h"
#include "FakeCommandLine.h"

#include "agents/ClaudeCodeMod.h"
#include "platform/FolderSwap.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;
using tarnwick::ClaudeCodeMod;
using tarnwick::platform::FolderSwap;
using tarnwick::test::FakeCommandLine;
using tarnwick::test::runTask;
using tarnwick::test::TempHome;
using State = ClaudeCodeMod::State;
using Failure = ClaudeCodeMod::Failure;

namespace {

const QString entryId = QStringLiteral("tarnwick@tarnwick");

QStringList listArgs() {
    return {"plugin", "list", "--json"};
}
QStringList installArgs() {
    return {"plugin", "install", entryId, "--scope", "user", "--yes", "--json"};
}
QStringList enableArgs() {
    return {"plugin", "enable", entryId, "--json"};
}
QStringList updateArgs() {
    return {"plugin", "update", entryId, "--scope", "user", "--yes", "--json"};
}
QStringList uninstallArgs() {
    return {"plugin", "uninstall", entryId, "--json"};
}
QStringList marketplaceRemoveArgs() {
    return {"plugin", "marketplace", "remove", "tarnwick", "--json"};
}

QByteArray listed(const QByteArray &members) {
    return "[{\"id\":\"other@else\"},{\"id\":\"tarnwick@tarnwick\"" + members + "}]";
}

class ClaudeCodeModTest : public ::testing::Test {
protected:
    ClaudeCodeModTest()
        : claude(home.file(".local/bin/claude"), home.file("fake-claude"))
        , bundled(home.file("app/ClaudeCode/tarnwick"))
        , installed(home.file(".local/share/Tarnwick/ClaudeCode/tarnwick")) {
        home.write("app/ClaudeCode/tarnwick/.claude-plugin/plugin.json", R"({"name":"tarnwick","version":"1.4.0"})");
        home.write("app/ClaudeCode/tarnwick/band.js", "band");
        home.write("app/ClaudeCode/tarnwick/tests/band.test.js", "test");
        home.write("app/ClaudeCode/tarnwick/tsconfig.json", "{}");
        QFile::link("band.js", bundled + "/link.js");
        home.write("app/crew-ada.jpg", "ada");
        home.write("app/crew-bo.jpg", "bo");
        claude.reply("list", "[]");
    }

    ClaudeCodeMod mod(bool withRunner = true, bool withBundle = true, QStringList portraits = {}) const {
        if (portraits.isEmpty()) {
            portraits = {home.file("app/crew-ada.jpg"), home.file("app/crew-bo.jpg")};
        }
        std::optional<ClaudeCodeMod::Runner> runner;
        if (withRunner) {
            runner = ClaudeCodeMod::runnerFor(claude.path());
        }
        return ClaudeCodeMod(withBundle ? std::optional<QString>(bundled) : std::nullopt, installed, portraits, runner);
    }

    void writeInstalledCopy(const QByteArray &version = "1.0.0") const {
        home.write(".local/share/Tarnwick/ClaudeCode/tarnwick/.claude-plugin/plugin.json",
                   "{\"version\":\"" + version + "\"}");
        home.write(".local/share/Tarnwick/ClaudeCode/tarnwick/old.js", "old");
    }

    QStringList leftovers() const {
        return QDir(QFileInfo(installed).absolutePath()).entryList({".tarnwick-*"}, QDir::AllEntries | QDir::Hidden);
    }

    TempHome home;
    FakeCommandLine claude;
    QString bundled;
    QString installed;
};

TEST_F(ClaudeCodeModTest, StateReadsTheListReply) {
    struct Case {
        const char *name;
        QByteArray reply;
        bool withBundle;
        State expected;
    };
    const Case cases[] = {
        {"empty list, band carried", "[]", true, State::of(State::Kind::notInstalled)},
        {"empty list, no band", "[]", false, State::of(State::Kind::notBundled)},
        {"folderVersion wins", listed(R"(,"folderVersion":"1.2.0","version":"1.1.0")"), true,
         State::installed("1.2.0")},
        {"version alone", listed(R"(,"version":"1.1.0")"), true, State::installed("1.1.0")},
        {"switched off", listed(R"(,"version":"1.1.0","enabled":false)"), true, State::switchedOff("1.1.0")},
        {"enabled as a string", listed(R"(,"enabled":"false")"), true, State::installed(std::nullopt)},
        {"no versions", listed(""), true, State::installed(std::nullopt)},
        {"a non-object element", R"([{"id":"tarnwick@tarnwick"}, 3])", true, State::of(State::Kind::notInstalled)},
        {"not JSON", "claude: unknown command", true, State::of(State::Kind::notInstalled)},
        {"an object", R"({"id":"tarnwick@tarnwick"})", false, State::of(State::Kind::notBundled)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        claude.reply("list", c.reply, 3); // the status is not looked at
        EXPECT_EQ(runTask(mod(true, c.withBundle).state()), c.expected);
    }
    EXPECT_EQ(claude.calls().size(), qsizetype(std::size(cases)));
    EXPECT_EQ(claude.calls().first(), listArgs());
}

TEST_F(ClaudeCodeModTest, WithoutTheToolNothingRuns) {
    writeInstalledCopy();
    EXPECT_EQ(runTask(mod(false).state()), State::of(State::Kind::claudeMissing));
    EXPECT_FALSE(runTask(mod(false).update()));
    try {
        runTask(mod(false).add());
        ADD_FAILURE() << "add() went through";
    } catch (const Failure &failure) {
        EXPECT_EQ(failure, Failure(Failure::Kind::claudeMissing));
    }
    EXPECT_THROW(runTask(mod(false).switchOn()), Failure);
    runTask(mod(false).remove());
    EXPECT_FALSE(FolderSwap::exists(installed));
    EXPECT_TRUE(claude.calls().isEmpty());
}

TEST_F(ClaudeCodeModTest, AddWritesTheCopyRegistersInstallsAndUpdates) {
    claude.reply("list", listed(R"(,"version":"1.3.0")"));
    runTask(mod().add());
    const QList<QStringList> expected = {
        {"plugin", "marketplace", "add", installed, "--json"}, installArgs(), listArgs(), listArgs(), updateArgs()};
    EXPECT_EQ(claude.calls(), expected);

    EXPECT_TRUE(QFileInfo(installed + "/band.js").isFile());
    EXPECT_EQ(QFileInfo(installed + "/link.js").symLinkTarget(), installed + "/band.js");
    EXPECT_FALSE(FolderSwap::exists(installed + "/tests"));
    EXPECT_FALSE(FolderSwap::exists(installed + "/tsconfig.json"));
    EXPECT_EQ(QDir(installed + "/portraits").entryList(QDir::Files), (QStringList{"crew-ada.jpg", "crew-bo.jpg"}));
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(ClaudeCodeModTest, AlreadyCountsOnlyWhenClaudeCodeThenListsTheBand) {
    // "Already" in either stream, any case, lets a failed run go on.
    claude.reply("marketplace-add", "", 1, "Marketplace ALREADY added");
    claude.reply("install", "{\"error\":\"Plugin is Already installed\"}", 1);
    claude.reply("list", listed(R"(,"version":"1.4.0")"));
    runTask(mod().add());
    EXPECT_EQ(claude.calls().size(), 4); // marketplace add, install, list, list of update (same version)

    // An "already" that left nothing listed is no success: the install run's words are the failure.
    claude.forgetCalls();
    claude.reply("list", "[]");
    claude.reply("install", "{\"error\":\"already running an install, try later\"}", 1);
    try {
        runTask(mod().add());
        ADD_FAILURE() << "add() went through with nothing listed";
    } catch (const Failure &failure) {
        EXPECT_EQ(failure, Failure(Failure::Kind::claudeSaid, "already running an install, try later"));
    }

    // Without "already" a failed install ends the add; the copy and the marketplace stay.
    claude.forgetCalls();
    claude.reply("install", "", 1, "  boom\t\nmore\n");
    try {
        runTask(mod().add());
        ADD_FAILURE();
    } catch (const Failure &failure) {
        EXPECT_EQ(failure.userText(), "Claude Code said: boom");
    }
    EXPECT_EQ(claude.calls().size(), 2);
    EXPECT_TRUE(FolderSwap::exists(installed + "/band.js"));
}

TEST_F(ClaudeCodeModTest, AddSwitchesOnABandListedOffBeforeUpdating) {
    claude.reply("list", listed(R"(,"version":"1.0","enabled":false)"));
    runTask(mod().add());
    const QList<QStringList> calls = claude.calls();
    ASSERT_EQ(calls.size(), 6);
    EXPECT_EQ(calls[3], enableArgs());
    EXPECT_EQ(calls[5], updateArgs());
}

TEST_F(ClaudeCodeModTest, AddWithoutABandFailsAfterFindingTheTool) {
    try {
        runTask(mod(true, false).add());
        ADD_FAILURE();
    } catch (const Failure &failure) {
        EXPECT_EQ(failure.userText(), "This build of Tarnwick doesn't include the Claude Code band.");
    }
    EXPECT_TRUE(claude.calls().isEmpty());
}

TEST_F(ClaudeCodeModTest, UpdateComparesTheListedVersionWithTheCopy) {
    struct Case {
        const char *name;
        QByteArray entry;
        QByteArray copy;
        bool runs;
    };
    const Case cases[] = {
        {"1.9 against 1.10", R"(,"version":"1.9")", "1.10", true},
        {"1.2 against 1.2.0", R"(,"version":"1.2")", "1.2.0", false},
        {"no listed version", R"(,"folderVersion":"9.9")", "1.0", true},
        {"folderVersion is not looked at", R"(,"folderVersion":"0.1","version":"2.0")", "1.0", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        claude.forgetCalls();
        writeInstalledCopy(c.copy);
        claude.reply("list", listed(c.entry));
        EXPECT_EQ(runTask(mod().update()), c.runs);
        EXPECT_EQ(claude.calls().size(), c.runs ? 2 : 1);
    }
    claude.reply("update", "{\"message\":\"no network\"}\n", 0);
    claude.reply("list", listed(R"(,"version":"1.0")"));
    writeInstalledCopy("1.1");
    EXPECT_TRUE(runTask(mod().update()));
    claude.reply("update", "{\"message\":\"already up to date\"}\n", 1);
    EXPECT_THROW(runTask(mod().update()), Failure); // no "already" rule here

    QFile::remove(installed + "/.claude-plugin/plugin.json");
    claude.forgetCalls();
    EXPECT_FALSE(runTask(mod().update()));
    EXPECT_TRUE(claude.calls().isEmpty());
}

TEST_F(ClaudeCodeModTest, RemoveCountsAsRemovedOnlyWhenAWorkingListNoLongerNamesTheBand) {
    struct Case {
        const char *name;
        int uninstallStatus;
        QByteArray list;
        int listStatus;
        bool removed;
    };
    const Case cases[] = {
        {"uninstall worked", 0, listed(""), 0, true},
        {"failed, list no longer names it", 1, "[]", 0, true},
        {"failed, listed switched off", 1, listed(R"(,"enabled":false)"), 0, false},
        {"failed, listed on", 1, listed(""), 0, false},
        {"failed, list failed", 1, "[]", 1, false},
        {"failed, list not an array", 1, "{}", 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        claude.forgetCalls();
        writeInstalledCopy();
        claude.reply("uninstall", "{\"error\":\"could not uninstall\"}\n", c.uninstallStatus);
        claude.reply("marketplace-remove", "", 1, "no such marketplace");
        claude.reply("list", c.list, c.listStatus);
        if (c.removed) {
            runTask(mod().remove());
        } else {
            try {
                runTask(mod().remove());
                ADD_FAILURE() << "counted as removed";
            } catch (const Failure &failure) {
                EXPECT_EQ(failure, Failure(Failure::Kind::claudeSaid, "could not uninstall"));
            }
        }
        EXPECT_EQ(FolderSwap::exists(installed), !c.removed);
        const QList<QStringList> calls = claude.calls();
        ASSERT_GE(calls.size(), 2);
        EXPECT_EQ(calls[0], uninstallArgs());
        EXPECT_EQ(calls[1], marketplaceRemoveArgs());
        EXPECT_EQ(calls.size(), c.uninstallStatus == 0 ? 2 : 3);
    }
}

TEST_F(ClaudeCodeModTest, RefreshRenewsOnlyAnOlderExistingCopy) {
    EXPECT_FALSE(mod(false).refreshInstalledCopy());
    EXPECT_FALSE(FolderSwap::exists(installed));

    writeInstalledCopy("1.4.0");
    EXPECT_FALSE(mod(false).refreshInstalledCopy());
    EXPECT_TRUE(FolderSwap::exists(installed + "/old.js"));

    writeInstalledCopy("1.3.9");
    EXPECT_TRUE(mod(false).refreshInstalledCopy());
    EXPECT_FALSE(FolderSwap::exists(installed + "/old.js"));
    EXPECT_EQ(ClaudeCodeMod::version(installed), "1.4.0");

    QFile::remove(installed + "/.claude-plugin/plugin.json");
    EXPECT_TRUE(mod(false).refreshInstalledCopy());
    EXPECT_FALSE(mod(false, false).refreshInstalledCopy());
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(ClaudeCodeModTest, InstallFilesMakesAnEmptyPortraitsFolderAndKeepsTheOldCopyOnFailure) {
    ClaudeCodeMod(bundled, installed, {}, std::nullopt).installFiles();
    EXPECT_TRUE(QFileInfo(installed + "/portraits").isDir());
    EXPECT_TRUE(QDir(installed + "/portraits").isEmpty());

    writeInstalledCopy();
    // A portrait that is a folder cannot be copied as a file.
    home.mkdir("app/crew-folder.jpg");
    const auto before = tarnwick::test::stampOf(installed + "/old.js");
    EXPECT_THROW(mod(false, true, {home.file("app/crew-ada.jpg"), home.file("app/crew-folder.jpg")}).installFiles(),
                 FolderSwap::Error);
    EXPECT_EQ(tarnwick::test::stampOf(installed + "/old.js"), before);
    EXPECT_TRUE(leftovers().isEmpty());
    EXPECT_THROW(mod(false, false).installFiles(), Failure);
}

TEST(ClaudeCodeModCheck, TurnsAFailedRunIntoText) {
    struct Case {
        const char *name;
        ClaudeCodeMod::Output output;
        QString expected;
    };
    const QString long300 = QString(300, QLatin1Char('x'));
    const Case cases[] = {
        {"last line with a text",
         {1, "{\"error\":\"first\"}\n{\"message\":\"second\"}\n{\"other\":1}\nplain\n", "err"},
         "second"},
        {"an empty error hides the message",
         {1, "{\"message\":\"first\"}\n{\"error\":\"\",\"message\":\"x\"}\n", ""},
         "first"},
        {"cut to 240", {1, "{\"error\":\"" + long300 + "\"}", ""}, QString(240, QLatin1Char('x'))},
        {"graphemes, not code units",
         {1, QString("{\"error\":\"") + QString(250, QChar(0x00e9)).normalized(QString::NormalizationForm_D) + "\"}",
          ""},
         QString(240, QChar(0x00e9)).normalized(QString::NormalizationForm_D)},
        {"nothing at all", {1, "", ""}, "it stopped with code 1."},
        {"plain text: stderr first", {2, "progress\n", "\n \t warning: no \t\nsecond\n"}, "warning: no"},
        {"plain stdout when stderr is empty", {2, "\nsome text\n", ""}, "some text"},
        {"blank lines only", {7, " \t\n", ""}, "it stopped with code 7."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ClaudeCodeMod::check(c.output), c.expected);
    }
}

TEST(ClaudeCodeModVersions, IsOlderComparesNumberByNumber) {
    struct Case {
        std::optional<QString> version;
        QString than;
        bool older;
    };
    const Case cases[] = {
        {std::nullopt, "1.0", true}, {"1.2", "1.2.0", false}, {"1.2.0", "1.2", false},
        {"1.9", "1.10", true},       {"1.10", "1.9", false},  {"1..2", "1.3", true},
        {"1.2-beta", "1.1", true},   {"1.+3", "1.2", false},  {"1.-1", "1.0", true},
        {"1. 2", "1.1", true},       {"2", "10", true},       {"99999999999999999999", "1", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.version.value_or("none") + " < " + c.than).toStdString());
        EXPECT_EQ(ClaudeCodeMod::isOlder(c.version, c.than), c.older);
    }
}

TEST_F(ClaudeCodeModTest, ARunLeadsPathWithTheInstallFoldersAndReadsNothingFromStdin) {
    qputenv("PATH", "/usr/bin:/bin");
    claude.script("list", "read line && echo got-input >&2\n");
    const ClaudeCodeMod::Output output = runTask(ClaudeCodeMod::run(claude.path(), listArgs(), 30s));
    EXPECT_EQ(output.status, 0);
    EXPECT_EQ(output.stdoutText, "[]");
    EXPECT_EQ(output.stderrText, "");
    EXPECT_TRUE(claude.environment().contains("PATH=" + home.path() +
                                              "/.local/bin:/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin"));

    const ClaudeCodeMod::Output blocking = ClaudeCodeMod::runBlocking(claude.path(), listArgs(), 30s);
    EXPECT_EQ(blocking, output);
}

TEST_F(ClaudeCodeModTest, AToolThatCannotStartGivesMinusOneAndItsReason) {
    const ClaudeCodeMod mod(bundled, installed, {}, ClaudeCodeMod::runnerFor(home.file("missing/claude")));
    const ClaudeCodeMod::Output output = runTask(ClaudeCodeMod::run(home.file("missing/claude"), listArgs(), 30s));
    EXPECT_EQ(output.status, -1);
    EXPECT_FALSE(output.stderrText.isEmpty());
    EXPECT_EQ(runTask(mod.state()), State::of(State::Kind::notInstalled));
    try {
        runTask(mod.add());
        ADD_FAILURE();
    } catch (const Failure &failure) {
        EXPECT_EQ(failure.said(), output.stderrText.split('\n').first().trimmed());
    }
}

TEST_F(ClaudeCodeModTest, AToolIgnoringSigtermWithAGrandchildHoldingStdoutIsStopped) {
    claude.script("list", "trap '' TERM\nsleep 600 &\nwhile :; do sleep 1; done\n");
    const ClaudeCodeMod::Output output = runTask(ClaudeCodeMod::run(claude.path(), listArgs(), 200ms), 60s);
    EXPECT_NE(output.status, 0);
    EXPECT_EQ(output.stdoutText, "");
}

} // namespace
