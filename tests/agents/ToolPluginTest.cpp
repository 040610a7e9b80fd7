// This app's plug-in inside Paseo and Orca, against fake host apps: desktop entries whose Exec program sits
// beside a fake command line that records each call.
#include "AgentsTestSupport.h"
#include "FakeCommandLine.h"
#include "ScopedEnvironment.h"

#include "agents/ToolPlugin.h"
#include "platform/FolderSwap.h"
#include "platform/TreeRemoval.h"
#include "platform/ProcessRunner.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <gtest/gtest.h>

using tarnwick::ToolPlugin;
using tarnwick::platform::FolderSwap;
using tarnwick::test::FakeCommandLine;
using tarnwick::test::runTask;
using tarnwick::test::ScopedEnvironment;
using tarnwick::test::TempHome;
using Tool = ToolPlugin::Tool;
using Status = ToolPlugin::Status;
using Failure = ToolPlugin::Failure;

namespace {

// Every file of a folder with its bytes, for "left exactly as it was".
QMap<QString, QByteArray> snapshot(const QString &folder) {
    // The keys are relative to the folder, so a staged copy and the payload it came from give
    // equal maps. A missing folder gives an empty map, and folders without files leave no trace,
    // so some tests also check that the folder exists.
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        files.insert(QDir(folder).relativeFilePath(path), file.readAll());
    }
    return files;
}

// One fake host app: its desktop entry (in the XDG_DATA_DIRS folder) names a link to its program, and its
// command line is resources/bin/<tool> beside the real program.
struct FakeHost {
    // The home must outlive nothing but this call's writes, yet the paths it gives stay in use:
    // the command line is placed first, then the program two levels above it, then the link and
    // the entry that names the link.
    FakeHost(const TempHome &home, Tool tool)
        : cli(home.file("hosts/" + ToolPlugin::rawValue(tool) + "-real/resources/bin/" + ToolPlugin::rawValue(tool)),
              home.file("hosts/" + ToolPlugin::rawValue(tool) + "-records")) {
        const QString raw = ToolPlugin::rawValue(tool);
        const QString program = home.write("hosts/" + raw + "-real/" + raw + "-app", "#!/bin/sh\n", 0755);
        home.mkdir("hosts/" + raw);
        // The Exec line names this link, and no command line lies beside it. The tool is found
        // only if the link is followed to the program in the "-real" folder.
        QFile::link(program, home.file("hosts/" + raw + "/App"));
        // The Exec line has quotes and a %U field that must be taken off. The second group has an
        // Exec of its own, which must not be taken for the application's.
        home.write("system-data/applications/" + ToolPlugin::bundleIdentifier(tool) + ".desktop",
                   ("[Desktop Entry]\nType=Application\nName=" + ToolPlugin::displayName(tool) + "\nExec=\"" +
                    home.file("hosts/" + raw + "/App") + "\" %U\n[Desktop Action new]\nExec=/bin/false\n")
                       .toUtf8());
    }
    // Answers by subcommand, such as "ls" or "install", and keeps the arguments and the
    // environment it was called with.
    FakeCommandLine cli;
};

class ToolPluginTest : public ::testing::Test {
protected:
    // Both hosts start out running and listing none of our plug-ins, so a test sets only the
    // replies that matter to it.
    ToolPluginTest()
        : dataDirs("XDG_DATA_DIRS", home.file("system-data").toUtf8())
        , paseo(home, Tool::paseo)
        , orca(home, Tool::orca) {
        home.write("app/Plugins/Paseo/manifest.json", R"({"id":"tarnwick"})");
        home.write("app/Plugins/Paseo/main.js", "paseo");
        home.write("app/Plugins/Orca/manifest.json", R"({"pluginKey":"local.tarnwick"})");
        paseo.cli.reply("ls", "[]");
        orca.cli.reply("list", R"({"result":{"plugins":[]}})");
    }

    // Looks the host up again on each call, so a test can change desktop entries in between.
    // Without a payload it is given a folder that does not exist, which leaves bundled() empty
    // while the host is still found.
    ToolPlugin plugin(Tool tool, bool withPayload = true) const {
        std::optional<ToolPlugin> found = ToolPlugin::find(tool, withPayload ? home.file("app") : home.file("none"));
        EXPECT_TRUE(found.has_value());
        return *found;
    }
    QString staged(Tool tool) const { return ToolPlugin::stagingFolder(tool); }
    // Another plug-in comes first, so the right entry has to be picked by its id. One row of the
    // status test cuts off the opening bracket, so that must stay the first character.
    QByteArray paseoListing(const QString &path) const {
        return "[{\"id\":\"other\",\"path\":\"/x\"},{\"id\":\"tarnwick\",\"path\":\"" + path.toUtf8() + "\"}]";
    }
    // Orca gives the folder as source.reference, and names the plug-in by pluginKey where Paseo
    // uses id.
    QByteArray orcaListing(const QString &path) const {
        return R"({"result":{"plugins":[{"pluginKey":"local.tarnwick","source":{"reference":")" + path.toUtf8() +
               "\"}}]}}";
    }

    // Must stay the first member: members are built in the order they are declared, and the others
    // take their paths from this one.
    TempHome home;
    // Points the search for desktop entries at the folder where the fake hosts put theirs.
    ScopedEnvironment dataDirs;
    FakeHost paseo;
    FakeHost orca;
};

TEST_F(ToolPluginTest, FindsTheHostThroughItsDesktopEntry) {
    const ToolPlugin found = plugin(Tool::paseo);
    EXPECT_EQ(found.command(), home.file("hosts/paseo-real/resources/bin/paseo"));
    EXPECT_EQ(found.bundled(), home.file("app/Plugins/Paseo"));
    EXPECT_EQ(found.staged(), home.file(".local/share/Tarnwick/Plugins/Paseo"));
    // The payload is optional for finding a host; it only decides whether there is something to
    // install.
    EXPECT_EQ(plugin(Tool::orca, false).bundled(), std::nullopt);

    // XDG_DATA_HOME comes first.
    home.mkdir("own/resources/bin");
    home.write("own/resources/bin/orca", "#!/bin/sh\n", 0755);
    home.write("own/orca-app", "", 0755);
    // This Exec has neither quotes nor a field code, which must work as well. The entry of the
    // fixture is still in the system folder, so the answer shows which of the two wins.
    home.write(".local/share/applications/com.stablyai.orca.desktop",
               ("[Desktop Entry]\nExec=" + home.file("own/orca-app") + "\n").toUtf8());
    EXPECT_EQ(ToolPlugin::find(Tool::orca)->command(), home.file("own/resources/bin/orca"));

    // A tool that is not executable, or no entry, gives nothing.
    ::chmod(QFile::encodeName(home.file("own/resources/bin/orca")).constData(), 0644);
    // The intact entry in the system folder is not used as a fallback: the first entry found
    // decides, even when it leads nowhere.
    EXPECT_FALSE(ToolPlugin::find(Tool::orca).has_value());
    // An entry whose program is gone.
    // The entry is "<bundle id>.desktop", whatever the id ends with.
    home.write(".local/share/applications/sh.paseo.desktop.desktop", "[Desktop Entry]\nExec=/nonexistent/paseo %U\n");
    EXPECT_FALSE(ToolPlugin::find(Tool::paseo).has_value());
    QFile::remove(home.file(".local/share/applications/sh.paseo.desktop.desktop"));
    // Asserted, because a wrong name here would leave the fixture's entry in place and the checks
    // below would be about something else.
    ASSERT_TRUE(QFile::remove(home.file("system-data/applications/sh.paseo.desktop.desktop")));
    EXPECT_EQ(ToolPlugin::desktopEntry(Tool::paseo), "");
    EXPECT_FALSE(ToolPlugin::find(Tool::paseo).has_value());
}

// A reply that is not JSON, or a failed Paseo command, means the host is not running. Valid JSON
// that does not list us properly means not installed. If we are listed, the path decides between
// our copy and one from elsewhere, and only for our copy is it judged whether it is current.
TEST_F(ToolPluginTest, StatusJudgesTheListing) {
    struct Case {
        const char *name;
        Tool tool;
        QByteArray reply;
        int exitStatus;
        Status expected;
    };
    const QString paseoStaged = staged(Tool::paseo);
    const QString orcaStaged = staged(Tool::orca);
    // Paths are compared as text, so a slash at the end already means elsewhere, and of two
    // entries with our id the first one counts. In the "non-object" row the list is 3, the other
    // plug-in and then our own staged copy: the one bad element makes the whole list unusable, so
    // the answer is not installed. The "stale" rows are stale because nothing has been staged yet.
    const Case cases[] = {
        {"paseo empty", Tool::paseo, "[]", 0, Status::of(Status::Kind::notInstalled)},
        {"paseo object", Tool::paseo, "{}", 0, Status::of(Status::Kind::notInstalled)},
        {"paseo not JSON", Tool::paseo, "Paseo is starting", 0, Status::of(Status::Kind::notRunning)},
        {"paseo failed", Tool::paseo, "[]", 1, Status::of(Status::Kind::notRunning)},
        {"paseo non-object", Tool::paseo, "[3," + paseoListing(paseoStaged).mid(1), 0,
         Status::of(Status::Kind::notInstalled)},
        {"paseo elsewhere", Tool::paseo, paseoListing("/other/Paseo"), 0, Status::of(Status::Kind::installedElsewhere)},
        {"paseo trailing slash", Tool::paseo, paseoListing(paseoStaged + "/"), 0,
         Status::of(Status::Kind::installedElsewhere)},
        {"paseo first match counts", Tool::paseo,
         "[{\"id\":\"tarnwick\",\"path\":\"/a\"},{\"id\":\"tarnwick\",\"path\":\"" + paseoStaged.toUtf8() + "\"}]", 0,
         Status::of(Status::Kind::installedElsewhere)},
        {"paseo ours, stale", Tool::paseo, paseoListing(paseoStaged), 0, Status::installed(false)},
        {"orca no source", Tool::orca, R"({"result":{"plugins":[{"pluginKey":"local.tarnwick"}]}})", 0,
         Status::of(Status::Kind::notInstalled)},
        {"orca reference not a string", Tool::orca,
         R"({"result":{"plugins":[{"pluginKey":"local.tarnwick","source":{"reference":3}}]}})", 0,
         Status::of(Status::Kind::notInstalled)},
        {"orca error instead of result", Tool::orca, R"({"error":{"code":"x","message":"y","data":{}}})", 0,
         Status::of(Status::Kind::notInstalled)},
        {"orca ours, stale", Tool::orca, orcaListing(orcaStaged), 0, Status::installed(false)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        (c.tool == Tool::paseo ? paseo : orca).cli.reply(c.tool == Tool::paseo ? "ls" : "list", c.reply, c.exitStatus);
        EXPECT_EQ(runTask(plugin(c.tool).status()), c.expected);
    }
    // The listing must be asked for as JSON, since the text meant for people could not be judged.
    EXPECT_EQ(paseo.cli.calls().first(), (QStringList{"plugin", "ls", "--json"}));
    EXPECT_EQ(orca.cli.calls().first(), (QStringList{"plugin", "list", "--json"}));

    // A copy equal to the payload is current; without a payload the listed staging folder counts as current.
    runTask(plugin(Tool::paseo).stage());
    paseo.cli.reply("ls", paseoListing(paseoStaged));
    EXPECT_EQ(runTask(plugin(Tool::paseo).status()), Status::installed(true));
    // The copy now differs from the payload by one file's contents, which is enough to make it
    // stale. The last check leaves the copy as it is and takes the payload away, so there is
    // nothing to compare with.
    home.write(".local/share/Tarnwick/Plugins/Paseo/main.js", "changed");
    EXPECT_EQ(runTask(plugin(Tool::paseo).status()), Status::installed(false));
    EXPECT_EQ(runTask(plugin(Tool::paseo, false).status()), Status::installed(true));
}

TEST_F(ToolPluginTest, HostCommandsGetExactlyPathAndHome) {
    // Planted in the test's own environment, so it would show up below if the command inherited
    // that environment.
    qputenv("TARNWICK_TEST_SECRET", "leak");
    runTask(plugin(Tool::paseo).status());
    QStringList names;
    for (const QString &line : paseo.cli.environment()) {
        // Keeps the part before the first equals sign, which is the name.
        names << line.section('=', 0, 0);
    }
    names.removeAll("PWD"); // the shell sets it itself
    names.removeAll("SHLVL");
    names.removeAll("_");
    names.removeAll("TARNWICK_RUN"); // the mark every run of the app carries
    // The order of an environment is not fixed, so the names are sorted before they are compared.
    names.sort();
    EXPECT_EQ(names, (QStringList{"HOME", "PATH"}));
    // The path is a fixed list of system folders, not the one the test itself runs with.
    EXPECT_TRUE(paseo.cli.environment().contains("PATH=/usr/bin:/bin:/usr/sbin:/sbin"));
    EXPECT_TRUE(paseo.cli.environment().contains("HOME=" + home.path()));
    // The process environment outlives the fixture, so the variable has to be taken out for later
    // tests.
    qunsetenv("TARNWICK_TEST_SECRET");
}

// For Paseo the consent is only a text: no command is run and no file is touched until install.
// Cancelling therefore has nothing to undo, and the copy approved earlier stays in use while the
// user decides.
TEST_F(ToolPluginTest, PaseoConsentStagesNothingAndInstallStagesAfterApproval) {
    home.write(".local/share/Tarnwick/Plugins/Paseo/main.js", "the copy the user approved before");
    const auto before = snapshot(staged(Tool::paseo));
    const std::optional<ToolPlugin::Consent> consent = runTask(plugin(Tool::paseo).consent());
    ASSERT_TRUE(consent.has_value());
    EXPECT_EQ(consent->fingerprint, std::nullopt);
    EXPECT_TRUE(consent->text.startsWith("Paseo runs this plugin's code"));
    EXPECT_EQ(snapshot(staged(Tool::paseo)), before);
    EXPECT_TRUE(paseo.cli.calls().isEmpty());
    runTask(plugin(Tool::paseo).cancel(*consent));
    EXPECT_EQ(snapshot(staged(Tool::paseo)), before);

    // Listed from another folder, so install has to remove that plug-in before it installs ours.
    // With no calls made before this point, the list below is everything install ran.
    paseo.cli.reply("ls", paseoListing("/elsewhere"));
    runTask(plugin(Tool::paseo).install(*consent));
    const QList<QStringList> expected = {{"plugin", "ls", "--json"},
                                         {"plugin", "remove", "tarnwick", "--json"},
                                         {"plugin", "install", staged(Tool::paseo), "--json"}};
    EXPECT_EQ(paseo.cli.calls(), expected);
    // The old copy also had a main.js, so equal maps mean that its contents were replaced.
    EXPECT_EQ(snapshot(staged(Tool::paseo)), snapshot(home.file("app/Plugins/Paseo")));

    // Without a payload there is nothing to install, and this comes out when consent is asked for,
    // before the user has agreed to anything.
    EXPECT_THROW(runTask(plugin(Tool::paseo, false).consent()), Failure);
}

TEST_F(ToolPluginTest, AFailedPaseoInstallPutsThePreviousStagedFolderBack) {
    home.write(".local/share/Tarnwick/Plugins/Paseo/main.js", "the copy the user approved before");
    // A file the payload does not have. It must come back after a failure and be gone after a
    // success, which tells a replaced folder from a merged one.
    home.write(".local/share/Tarnwick/Plugins/Paseo/old/file", "old");
    const auto before = snapshot(staged(Tool::paseo));
    // The parent folder is listed as well, because a previous copy set aside next to the staged
    // one would not show in a snapshot of the staged folder.
    const QString plugins = QFileInfo(staged(Tool::paseo)).absolutePath();
    const std::optional<ToolPlugin::Consent> consent = runTask(plugin(Tool::paseo).consent());
    ASSERT_TRUE(consent.has_value());

    // Refused by Paseo, then Paseo gone: each time the folder Paseo loads holds what it held.
    paseo.cli.reply("install", R"({"error":{"message":"Request failed: no room\nretry later"}})", 1);
    EXPECT_THROW(runTask(plugin(Tool::paseo).install(*consent)), Failure);
    EXPECT_EQ(snapshot(staged(Tool::paseo)), before);
    EXPECT_EQ(QDir(plugins).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"Paseo"});

    // Without an earlier copy a failed install leaves no staged folder at all.
    tarnwick::platform::TreeRemoval::remove(staged(Tool::paseo));
    // The refusal set above still holds for this call.
    EXPECT_THROW(runTask(plugin(Tool::paseo).install(*consent)), Failure);
    EXPECT_FALSE(QFileInfo::exists(staged(Tool::paseo)));
    EXPECT_TRUE(QDir(plugins).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());

    // A successful one leaves this build's payload and nothing aside.
    paseo.cli.reply("install", "{}", 0);
    // The same consent serves all three installs, as Paseo's has no fingerprint that could be used
    // up.
    runTask(plugin(Tool::paseo).install(*consent));
    EXPECT_EQ(snapshot(staged(Tool::paseo)), snapshot(home.file("app/Plugins/Paseo")));
    EXPECT_EQ(QDir(plugins).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"Paseo"});
}

// Orca has no question to ask beforehand, so consent makes a first install without approval and
// reads Orca's refusal. The payload must be staged for that, which means the new copy is already
// in place while the user decides. Cancel, or an install that fails, has to bring the previous one
// back.
TEST_F(ToolPluginTest, OrcaCancelPutsThePreviousStagedFolderBack) {
    home.write(".local/share/Tarnwick/Plugins/Orca/manifest.json", "previous");
    home.write(".local/share/Tarnwick/Plugins/Orca/old/file", "old");
    const auto before = snapshot(staged(Tool::orca));
    orca.cli.reply(
        "install",
        R"({"error":{"code":"approval_required","message":"needs approval","data":{"approvalFingerprint":"fp-1"}}})",
        1);
    // Declared outside the try block because the consent is needed after it. The catch makes the
    // test end with the text of the error.
    std::optional<ToolPlugin::Consent> consent;
    try {
        consent = runTask(plugin(Tool::orca).consent());
    } catch (const std::exception &error) {
        FAIL() << error.what();
    }
    ASSERT_TRUE(consent.has_value());
    EXPECT_EQ(consent->fingerprint, "fp-1");
    // The reply names no grants, so the text falls back to a general sentence about running code;
    // Orca's own message "needs approval" is not shown.
    EXPECT_EQ(consent->text, "Orca says: Runs its own code on this computer. It asks Orca for no other access.");
    // The trial run carries no --approve, so it is Orca that stops it.
    EXPECT_EQ(orca.cli.calls().last(), (QStringList{"plugin", "install", staged(Tool::orca), "--json"}));
    EXPECT_EQ(snapshot(staged(Tool::orca)), snapshot(home.file("app/Plugins/Orca")));

    runTask(plugin(Tool::orca).cancel(*consent));
    EXPECT_EQ(snapshot(staged(Tool::orca)), before);
    // The copy set aside during the consent must be moved back, not copied, or a second folder
    // would be left here.
    EXPECT_EQ(QDir(QFileInfo(staged(Tool::orca)).absolutePath())
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"Orca"});

    // A failed install puts it back too (the third call of "install" is the approved one).
    orca.cli.reply("install", R"({"error":{"code":"plugin_system_disabled","message":"off","data":{}}})", 0, {}, 3);
    // Calls of "install" are counted over the whole test: the first consent was call 1, this one
    // is call 2, and the approved install is call 3, which gets the reply set above.
    const std::optional<ToolPlugin::Consent> again = runTask(plugin(Tool::orca).consent());
    try {
        runTask(plugin(Tool::orca).install(*again));
        ADD_FAILURE();
    } catch (const Failure &failure) {
        // The code picks a text of our own, so Orca's message "off" does not reach the user. The
        // fake exits with 0 here: the refusal is read from the JSON.
        EXPECT_EQ(failure.userText(),
                  "Plugins are turned off in Orca. Turn them on in Orca's Settings, under Plugins, and try again.");
    }
    EXPECT_EQ(snapshot(staged(Tool::orca)), before);
    // The approved run repeats the same command and adds the fingerprint Orca gave with its
    // refusal, which ties the approval to what the user was shown.
    EXPECT_EQ(orca.cli.calls().last(),
              (QStringList{"plugin", "install", staged(Tool::orca), "--json", "--approve", "fp-1"}));

    // A successful one keeps the new copy and drops the old.
    orca.cli.reply("install", "{}", 3, {}, 5); // the exit status is not looked at
    // This is call 4, which must still meet the general reply asking for approval. Call 5 is the
    // approved install, and its "{}" counts as success in spite of exit status 3.
    const std::optional<ToolPlugin::Consent> third = runTask(plugin(Tool::orca).consent());
    runTask(plugin(Tool::orca).install(*third));
    EXPECT_EQ(snapshot(staged(Tool::orca)), snapshot(home.file("app/Plugins/Orca")));
    EXPECT_EQ(QDir(QFileInfo(staged(Tool::orca)).absolutePath())
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"Orca"});
}

TEST_F(ToolPluginTest, OrcaConsentTexts) {
    // A row with a failure text expects an exception with that text, and its text member is not
    // looked at.
    struct Case {
        const char *name;
        QByteArray reply;
        std::optional<QString> text; // none: the consent is empty
        QString failure;
    };
    // An empty consent means that Orca installed the plug-in without asking. The sentence about no
    // other access is added only when the list of capabilities is empty. Asking for approval
    // without a fingerprint is a failure, as nothing could be approved with it; the first line of
    // the message is shown, so "Approve\nit" becomes "Approve". A reply that is not JSON reads
    // like runtime_unavailable.
    const Case cases[] = {
        {"installed without asking", "{}", std::nullopt, {}},
        {"with capabilities",
         R"({"error":{"code":"approval_required","data":{"approvalFingerprint":"f","grants":{"executionDescription":"Runs a panel.","capabilities":["x"]}}}})",
         "Orca says: Runs a panel.",
         {}},
        {"empty capabilities",
         R"({"error":{"code":"approval_required","data":{"approvalFingerprint":"f","grants":{"executionDescription":"Runs a panel.","capabilities":[]}}}})",
         "Orca says: Runs a panel. It asks Orca for no other access.",
         {}},
        {"no fingerprint",
         R"({"error":{"code":"approval_required","message":"Approve\nit","data":{}}})",
         {},
         "Approve"},
        {"no fingerprint, no message",
         R"({"error":{"code":"approval_required","data":{}}})",
         {},
         "Orca could not install the plugin."},
        {"runtime unavailable",
         R"({"error":{"code":"runtime_unavailable","data":{}}})",
         {},
         "Orca is not running. Open it and try again."},
        {"not JSON", "starting", {}, "Orca is not running. Open it and try again."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        orca.cli.reply("install", c.reply);
        if (!c.failure.isEmpty()) {
            try {
                runTask(plugin(Tool::orca).consent());
                ADD_FAILURE();
            } catch (const Failure &failure) {
                EXPECT_EQ(failure.userText(), c.failure);
            }
            continue;
        }
        const std::optional<ToolPlugin::Consent> consent = runTask(plugin(Tool::orca).consent());
        EXPECT_EQ(consent.has_value(), c.text.has_value());
        // The check above does not stop the test, so both are tested again before they are read.
        if (consent && c.text) {
            EXPECT_EQ(consent->text, *c.text);
        }
    }
    orca.cli.forgetCalls();
    // A consent without a fingerprint gives Orca nothing to approve, so install returns without
    // running a command.
    runTask(plugin(Tool::orca).install(ToolPlugin::Consent("text", std::nullopt)));
    EXPECT_TRUE(orca.cli.calls().isEmpty());
}

TEST_F(ToolPluginTest, PaseoFailureTexts) {
    struct Case {
        const char *name;
        ToolPlugin::Output output;
        QString expected;
    };
    // Each stream is read as JSON from its first brace on. Progress text before it does no harm,
    // but in "{step} {..." the first brace opens something that is not JSON and the stream is
    // lost. The standard output is tried before the standard error, userMessage before message.
    // "Request failed: " is cut off and only the first line kept, which leaves "no socket".
    const Case cases[] = {
        {"request failed prefix",
         {1, "progress...\n{\"error\":{\"message\":\"Request failed: no socket\\nsecond line\"}}", ""},
         "no socket"},
        {"userMessage wins", {1, R"({"error":{"userMessage":"user","message":"dev"}})", ""}, "user"},
        {"stderr when stdout has none", {1, "plain", R"({"error":{"message":"from stderr"}})"}, "from stderr"},
        {"a brace in progress text spoils the stream",
         {1, "{step} {\"error\":{\"message\":\"x\"}}", ""},
         "Paseo could not do that and did not say why."},
        {"nothing", {1, "", ""}, "Paseo could not do that and did not say why."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ToolPlugin::failureText(c.output), c.expected);
    }
    // Empty lines at the start are skipped, and the Unicode line separator and a carriage return
    // end a line just as a newline does.
    EXPECT_EQ(ToolPlugin::firstLine(QString("\n") + QChar(0x2028) + "a\rb"), "a");
    // A text of nothing but line breaks has no line to give and comes back unchanged.
    EXPECT_EQ(ToolPlugin::firstLine("\n\n"), "\n\n");
}

TEST_F(ToolPluginTest, RemoveAndUpdate) {
    // Paseo's removal: refused with its words, else the staging folder goes (even when it is gone already).
    paseo.cli.reply("remove", R"({"error":{"message":"busy"}})", 1);
    try {
        runTask(plugin(Tool::paseo).remove());
        ADD_FAILURE();
    } catch (const Failure &failure) {
        // The host's own words must reach the user, not a general text.
        EXPECT_EQ(failure, Failure::refused("busy"));
    }
    paseo.cli.reply("remove", "");
    // Puts a copy in place, so that the removal below has something to delete.
    runTask(plugin(Tool::paseo).stage());
    runTask(plugin(Tool::paseo).remove());
    EXPECT_FALSE(FolderSwap::exists(staged(Tool::paseo)));
    // The folder is already gone, and that must not be an error.
    runTask(plugin(Tool::paseo).remove());
    EXPECT_EQ(orca.cli.calls().size(), 0);
    // As with Orca's install, the exit status 1 is not taken as a failure; the reply holds no
    // error.
    orca.cli.reply("uninstall", "{}", 1);
    runTask(plugin(Tool::orca).remove());
    EXPECT_EQ(orca.cli.calls().last(), (QStringList{"plugin", "uninstall", "local.tarnwick", "--json"}));

    // update(): nothing unless Paseo lists our copy and it is stale; Orca never.
    paseo.cli.forgetCalls();
    runTask(plugin(Tool::paseo).update());
    // The listing is still the empty one from the fixture, so update asks once and stops there.
    EXPECT_EQ(paseo.cli.calls().size(), 1);
    // An old copy that Paseo lists as ours is the one case where update acts: it stages the
    // payload again and then has Paseo reload it.
    home.write(".local/share/Tarnwick/Plugins/Paseo/main.js", "old build");
    paseo.cli.reply("ls", paseoListing(staged(Tool::paseo)));
    runTask(plugin(Tool::paseo).update());
    EXPECT_EQ(paseo.cli.calls().last(), (QStringList{"plugin", "reload", "tarnwick"}));
    EXPECT_EQ(snapshot(staged(Tool::paseo)), snapshot(home.file("app/Plugins/Paseo")));
    orca.cli.forgetCalls();
    runTask(plugin(Tool::orca).update());
    EXPECT_TRUE(orca.cli.calls().isEmpty());
}

TEST_F(ToolPluginTest, AHostCommandPastItsTimeLimitCountsAsNotRunning) {
    // The runner's own time-out is 60 s; the same run with a short one shows what the plug-in makes of it.
    for (const char *key : {"ls", "remove"}) {
        // The hardest case for a time-out: the shell ignores a polite end signal and loops for
        // good, and its child in the background inherits the output, so waiting for that to close
        // would take ten minutes.
        paseo.cli.script(key, "trap '' TERM\nsleep 600 &\nwhile :; do sleep 1; done\n");
    }
    const ToolPlugin found = plugin(Tool::paseo);
    // The parameters are taken by value because this is a coroutine: its body goes on after the
    // caller's call has returned, when references to temporaries would dangle.
    auto shortRunner = [](QString executable, QStringList arguments) -> QCoro::Task<std::optional<ToolPlugin::Output>> {
        tarnwick::platform::ProcessRequest request;
        request.program = executable;
        request.arguments = arguments;
        request.timeout = std::chrono::milliseconds(200);
        tarnwick::platform::ProcessRunner runner;
        const tarnwick::platform::ProcessResult result = co_await runner.run(request);
        // No output at all stands for a run that did not end by itself. An Output with an exit
        // code would be judged as the host's answer.
        if (result.timedOut || result.signal != 0 || result.failedToStart) {
            co_return std::nullopt;
        }
        co_return ToolPlugin::Output{result.exitCode, QString::fromUtf8(result.stdoutData), {}};
    };
    // Takes the paths from the plug-in that was found and changes only the runner, so the command
    // is the same fake.
    const ToolPlugin timed(Tool::paseo, found.command(), found.bundled(), found.staged(), shortRunner);
    // The same missing output becomes a status here but an exception in remove, which must not
    // pass for a removal that worked.
    EXPECT_EQ(runTask(timed.status(), std::chrono::seconds(60)), Status::of(Status::Kind::notRunning));
    EXPECT_THROW(runTask(timed.remove(), std::chrono::seconds(60)), Failure);
}

} // namespace
