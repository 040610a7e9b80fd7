// The Codex hook scripts, their entries in ~/.codex/hooks.json, and what the scripts do under /bin/sh.
#include "BindMount.h"
#include "EditClock.h"
#include "NumberTexts.h"
#include "ScopedLocale.h"
#include "SoundsTestSupport.h"
#include "TempHome.h"

#include "agents/AgentFiles.h"
#include "platform/Paths.h"
#include "sounds/CodexSoundCueInstaller.h"
#include "sounds/CueHookFile.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace tarnwick;
using nlohmann::json;
using Script = CodexSoundCueInstaller::Script;
using tarnwick::test::BindMount;
using tarnwick::test::SoundPlaces;
using tarnwick::test::TempHome;

namespace {

qint64 modificationTime(const QString &path) {
    struct stat status {};
    ::stat(QFile::encodeName(path).constData(), &status);
    return qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
}

const QString header = QStringLiteral(
    "#!/bin/sh\n# Written by Tarnwick for its Codex sound cues; replaced whenever the Sounds tab changes.\n");

const std::map<SoundCue, QString> fakeCommands{{SoundCue::sessionStart, "S"},
                                               {SoundCue::needsPermission, "P"},
                                               {SoundCue::waiting, "W"},
                                               {SoundCue::finished, "F"},
                                               {SoundCue::planApproved, "A"}};

const QString waitingBlock = QStringLiteral(R"x(s="$(date +%s).$$"
printf '%s\n' "$s" 2>/dev/null > Q/waiting.stamp || exit 0
( sleep 60
  [ "$(cat Q/waiting.stamp 2>/dev/null)" = "$s" ] || exit 0
  W
) </dev/null >/dev/null 2>&1 &)x");

const QString planBlock = QStringLiteral(
    R"x(if printf '%s' "$input" | grep -Eq '"prompt" *: *"(Implement the plan\.|Read the approved plan at .* and implement it\.)"'; then
A
fi)x");

class CodexSoundCuesTest : public ::testing::Test {
protected:
    TempHome home;
    SoundPlaces places;

    void SetUp() override {
        places.fakePlayer();
        for (const char *name : {"start.wav", "perm.wav", "wait.wav", "fin.wav", "plan.wav"}) {
            places.write(QStringLiteral("Sounds/") + name, "x");
        }
    }

    CodexSoundCueInstaller codex(int delay = 60, QString folder = {}) const {
        return CodexSoundCueInstaller(home.path(), SoundCueInstaller(home.path(), places.locations()), delay,
                                      std::move(folder));
    }
    QString q() const { return "'" + platform::Paths::applicationSupport() + "/CodexCues'"; }

    static SoundCueSettings settings(std::initializer_list<SoundCue> on) {
        SoundCueSettings s = SoundCueSettings::defaults();
        s.enabled = true;
        s.tools = {SoundTool::codex};
        const std::map<SoundCue, QString> files{{SoundCue::sessionStart, "start.wav"},
                                                {SoundCue::needsPermission, "perm.wav"},
                                                {SoundCue::waiting, "wait.wav"},
                                                {SoundCue::finished, "fin.wav"},
                                                {SoundCue::planApproved, "plan.wav"}};
        for (SoundCue cue : allSoundCues) {
            s.cues[cue] = {std::find(on.begin(), on.end(), cue) != on.end(), SoundChoice::custom(files.at(cue)), false,
                           1.0};
        }
        return s;
    }
    static SoundCueSettings allOn() {
        return settings({SoundCue::sessionStart, SoundCue::needsPermission, SoundCue::waiting, SoundCue::finished,
                         SoundCue::planApproved});
    }

    json hooksFile() const { return *AgentFiles::parseJson(home.read(".codex/hooks.json")); }
};

} // namespace

TEST_F(CodexSoundCuesTest, scriptTextsAreExact) {
    const auto bodies = codex().scriptBodies(fakeCommands);
    const QString r = "rm -f " + q() + "/waiting.stamp";
    ASSERT_EQ(bodies.size(), 4u);
    EXPECT_EQ(bodies.at(Script::sessionStart), header + r + "\nS\n");
    EXPECT_EQ(bodies.at(Script::permissionRequest), header + "P\n");
    EXPECT_EQ(bodies.at(Script::stop), header + "F\n" + QString(waitingBlock).replace("Q", q()) + "\n");
    EXPECT_EQ(bodies.at(Script::userPromptSubmit), header + "input=$(cat)\n" + r + "\n" + planBlock + "\n");
    EXPECT_EQ(planBlock.count('\\'), 2) << "exactly two backslashes in the pattern";

    // Only waiting: the resets and the waiting block, no permission script.
    const auto waiting = codex().scriptBodies({{SoundCue::waiting, "W"}});
    ASSERT_EQ(waiting.size(), 3u);
    EXPECT_EQ(waiting.at(Script::sessionStart), header + r + "\n");
    EXPECT_EQ(waiting.at(Script::stop), header + QString(waitingBlock).replace("Q", q()) + "\n");
    EXPECT_EQ(waiting.at(Script::userPromptSubmit), header + r + "\n");

    // Only plan approved: no reset line.
    const auto plan = codex().scriptBodies({{SoundCue::planApproved, "A"}});
    ASSERT_EQ(plan.size(), 1u);
    EXPECT_EQ(plan.at(Script::userPromptSubmit), header + "input=$(cat)\n" + planBlock + "\n");

    EXPECT_TRUE(codex().scriptBodies({}).empty());

    // The delay and a folder whose path holds an apostrophe.
    const auto other = codex(5, "/tmp/Bob's cues").scriptBodies({{SoundCue::waiting, "W"}});
    EXPECT_TRUE(other.at(Script::stop).contains("\n( sleep 5\n"));
    EXPECT_TRUE(other.at(Script::sessionStart).contains(R"(rm -f '/tmp/Bob'\''s cues'/waiting.stamp)"));
}

TEST_F(CodexSoundCuesTest, hookCommandsNameTheScriptsThroughHome) {
    EXPECT_EQ(platform::Paths::applicationSupport(), home.file(".local/share/Tarnwick"));
    EXPECT_EQ(
        codex().hookCommand(Script::stop),
        R"(f="$HOME/.local/share/Tarnwick/CodexCues/stop.sh"; [ -r "$f" ] && /bin/sh "$f" >/dev/null 2>&1; exit 0 # tarnwick-sound-cue)");
    EXPECT_EQ(
        codex(60, home.file("a \"$x`\\/CodexCues")).hookCommand(Script::sessionStart),
        R"(f="$HOME/a \"\$x\`\\/CodexCues/session-start.sh"; [ -r "$f" ] && /bin/sh "$f" >/dev/null 2>&1; exit 0 # tarnwick-sound-cue)");
    EXPECT_EQ(
        codex(60, "/opt/Bob's/CodexCues").hookCommand(Script::userPromptSubmit),
        R"(f='/opt/Bob'\''s/CodexCues/user-prompt-submit.sh'; [ -r "$f" ] && /bin/sh "$f" >/dev/null 2>&1; exit 0 # tarnwick-sound-cue)");
}

TEST_F(CodexSoundCuesTest, installsTheFourEntriesAfterTheUsersAndWritesNothingTheSecondTime) {
    home.write(".codex/hooks.json",
               R"({"hooks": {"Stop": [{"hooks": [{"type": "command", "command": "echo mine"}]}]}, "other": 1})");
    codex().apply(allOn());
    const json file = hooksFile();
    EXPECT_EQ(file["other"], 1);
    ASSERT_EQ(file["hooks"]["Stop"].size(), 2u);
    EXPECT_EQ(file["hooks"]["Stop"][0]["hooks"][0]["command"], "echo mine");
    EXPECT_EQ(file["hooks"]["Stop"][1],
              (json{{"hooks", json::array({json{{"type", "command"},
                                                {"command", codex().hookCommand(Script::stop).toStdString()}}})}}));
    EXPECT_EQ(file["hooks"]["SessionStart"][0]["matcher"], "^startup$");
    EXPECT_FALSE(file["hooks"]["PermissionRequest"][0].contains("matcher"));
    EXPECT_EQ(file["hooks"]["UserPromptSubmit"].size(), 1u);
    EXPECT_TRUE(codex().hooksAreCurrent(file["hooks"]));
    EXPECT_EQ(home.read(".codex/hooks.json.tarnwick-backup").left(10), R"({"hooks": )");
    for (Script script : CodexSoundCueInstaller::allScripts) {
        EXPECT_TRUE(QFileInfo::exists(codex().scriptPath(script)));
    }
    struct stat status {};
    ::stat(QFile::encodeName(codex().cuesDirectory()).constData(), &status);
    EXPECT_EQ(status.st_mode & 0777, 0700u);

    std::map<QString, qint64> times;
    const QStringList files{home.file(".codex/hooks.json"), codex().scriptPath(Script::stop),
                            codex().scriptPath(Script::sessionStart)};
    for (const QString &path : files) {
        times[path] = modificationTime(path);
    }
    codex().apply(allOn());
    for (const QString &path : files) {
        EXPECT_EQ(modificationTime(path), times[path]) << path.toStdString();
    }

    // A change of sounds rewrites only the scripts.
    SoundCueSettings fewer = allOn();
    fewer.cues[SoundCue::needsPermission].on = false;
    codex().apply(fewer);
    EXPECT_FALSE(QFileInfo::exists(codex().scriptPath(Script::permissionRequest)));
    EXPECT_EQ(modificationTime(home.file(".codex/hooks.json")), times[home.file(".codex/hooks.json")]);

    // Off: the user's entry stays, the app's go, and so do the scripts.
    SoundCueSettings off = allOn();
    off.enabled = false;
    codex().apply(off);
    EXPECT_EQ(
        hooksFile(),
        json::parse(R"({"hooks": {"Stop": [{"hooks": [{"type": "command", "command": "echo mine"}]}]}, "other": 1})"));
    for (Script script : CodexSoundCueInstaller::allScripts) {
        EXPECT_FALSE(QFileInfo::exists(codex().scriptPath(script)));
    }
}

// Codex trusts a hook by its place in the event's list: rewriting the app's entry keeps it where it stood, also with
// an entry of the user's after it.
TEST_F(CodexSoundCuesTest, aRewrittenEntryKeepsItsPlaceSoItStaysTrusted) {
    codex().apply(allOn());
    json file = hooksFile();
    const json ours = file["hooks"]["Stop"][0];
    file["hooks"]["Stop"].push_back(
        json{{"hooks", json::array({json{{"type", "command"}, {"command", "echo mine"}}})}});
    home.write(".codex/hooks.json", QByteArray::fromStdString(file.dump(2)));

    // Another cues folder changes every command of the app's, so each entry is rewritten.
    const QString elsewhere = home.file(QStringLiteral("cues-elsewhere"));
    codex(60, elsewhere).apply(allOn());
    const json after = hooksFile();
    ASSERT_EQ(after["hooks"]["Stop"].size(), 2u);
    EXPECT_EQ(after["hooks"]["Stop"][0],
              (json{{"hooks",
                     json::array({json{{"type", "command"},
                                       {"command", codex(60, elsewhere).hookCommand(Script::stop).toStdString()}}})}}));
    EXPECT_NE(after["hooks"]["Stop"][0], ours) << "the entry was not rewritten: the test proves nothing";
    EXPECT_EQ(after["hooks"]["Stop"][1]["hooks"][0]["command"], "echo mine");
}

TEST_F(CodexSoundCuesTest, theCurrentTestLooksAtEveryMarkedHook) {
    const CodexSoundCueInstaller installer = codex();
    codex().mergeHooks(true);
    const json current = hooksFile()["hooks"];
    EXPECT_TRUE(installer.hooksAreCurrent(current));

    json fifth = current;
    fifth["Other"] =
        json::array({json{{"hooks", json::array({json{{"type", "command"}, {"command", "x # tarnwick-sound-cue"}}})}}});
    json edited = current;
    edited["SessionStart"][0]["matcher"] = "startup";
    json second = current;
    second["Stop"][0]["hooks"].push_back(json{{"type", "command"}, {"command", "echo more"}});
    json matched = current;
    matched["Stop"][0]["matcher"] = "x";
    json extraKeys = current;
    extraKeys["Stop"][0]["note"] = "kept";
    extraKeys["Stop"][0]["hooks"][0]["timeout"] = 5;
    for (const json &hooks : {fifth, edited, second, matched}) {
        EXPECT_FALSE(installer.hooksAreCurrent(hooks)) << hooks.dump();
    }
    EXPECT_TRUE(installer.hooksAreCurrent(extraKeys));

    // Not current: the app's hooks are stripped and the four written again.
    home.write(".codex/hooks.json", QByteArray::fromStdString(json{{"hooks", fifth}}.dump()));
    codex().mergeHooks(true);
    EXPECT_EQ(hooksFile()["hooks"], current);
}

TEST_F(CodexSoundCuesTest, removalDeletesOnlyWhatTheAppMade) {
    // The app made the file: it goes.
    codex().apply(allOn());
    SoundCueSettings off = allOn();
    off.enabled = false;
    codex().apply(off);
    EXPECT_FALSE(home.exists(".codex/hooks.json"));

    // It was there before (a backup exists): it stays, with empty hooks.
    home.write(".codex/hooks.json", " \n");
    codex().apply(allOn());
    EXPECT_EQ(home.read(".codex/hooks.json.tarnwick-backup"), " \n");
    codex().apply(off);
    EXPECT_EQ(hooksFile(), json::parse(R"({"hooks": {}})"));

    // Without the marker a file is never parsed nor touched, not even when it is no JSON.
    home.write(".codex/hooks.json", "not json");
    codex().apply(off);
    EXPECT_EQ(home.read(".codex/hooks.json"), "not json");
    QFile::remove(home.file(".codex/hooks.json"));
    codex().apply(off);
    EXPECT_FALSE(home.exists(".codex/hooks.json"));
}

// A "hooks" object of the user's stays when the cues go off again, empty as it was, beside other members too and
// also when the user put it there after the one-time backup was taken; one the app added goes with its entries.
TEST_F(CodexSoundCuesTest, onlyAHooksObjectTheAppAddedGoesWithItsEntries) {
    SoundCueSettings off = allOn();
    off.enabled = false;
    const struct {
        const char *name;
        QByteArray first;                // the user's file before the cues first go on
        std::optional<QByteArray> later; // what the user makes of it once they are off again, before on and off
        json after;                      // once they are off at last
    } cases[] = {
        {"the user's empty hooks beside another member", R"({"hooks": {}, "other": 1})", std::nullopt,
         json::parse(R"({"hooks": {}, "other": 1})")},
        {"an empty hooks the user added after the backup", R"({"other": 1})",
         QByteArray(R"({"hooks": {}, "other": 1})"), json::parse(R"({"hooks": {}, "other": 1})")},
        {"the hooks the app added", R"({"other": 1})", std::nullopt, json::parse(R"({"other": 1})")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempHome own;
        const CodexSoundCueInstaller writer(own.path(), SoundCueInstaller(own.path(), places.locations()), 60);
        const auto save = [&](const QByteArray &bytes) {
            own.write(".codex/hooks.json", bytes);
            own.age(".codex/hooks.json"); // saved a while ago, not a save under way
        };
        save(c.first);
        writer.apply(allOn());
        writer.apply(off);
        if (c.later) {
            save(*c.later);
            writer.apply(allOn());
            EXPECT_TRUE(writer.hooksAreCurrent((*AgentFiles::parseJson(own.read(".codex/hooks.json")))["hooks"]));
            writer.apply(off);
        }
        EXPECT_EQ(*AgentFiles::parseJson(own.read(".codex/hooks.json")), c.after);
        EXPECT_EQ(own.read(".codex/hooks.json.tarnwick-backup"), c.first) << "the user's first version";
    }
}

// On a read-only mount the edit fails at the backup it takes first: it is the hooks file that cannot be changed.
TEST_F(CodexSoundCuesTest, onAReadOnlyMountTheHooksFileIsNamedNotItsBackup) {
    const QString path = home.write(".codex/hooks.json", "{}\n");
    home.age(".codex/hooks.json");
    const BindMount mount(home.file(".codex"), home.file(".codex"), BindMount::Access::readOnly);
    if (!mount.mounted()) {
        GTEST_SKIP() << "no private mount namespace";
    }
    try {
        codex().apply(allOn());
        ADD_FAILURE() << "wrote on a read-only mount";
    } catch (const std::exception &error) {
        EXPECT_EQ(QString::fromUtf8(error.what()),
                  QStringLiteral("Could not change %1 because its file system is read-only.").arg(path));
    }
    EXPECT_EQ(home.read(".codex/hooks.json"), "{}\n");
    EXPECT_FALSE(home.exists(".codex/hooks.json.tarnwick-backup"));
}

TEST_F(CodexSoundCuesTest, installingOverAFileThatIsNoJsonReportsItAndWritesTheScripts) {
    // The last two: an event the app adds to holds the user's something else, which is not the app's to replace.
    for (const QByteArray &bytes : {QByteArray("not json"), QByteArray("[]"), QByteArray(R"({"hooks": [1]})"),
                                    QByteArray(R"({"hooks": {"Stop": "echo mine"}})"),
                                    QByteArray(R"({"hooks": {"SessionStart": [1, {"hooks": []}]}})")}) {
        home.write(".codex/hooks.json", bytes);
        try {
            codex().apply(allOn());
            ADD_FAILURE() << "installed over " << bytes.toStdString();
        } catch (const CodexSoundCueInstaller::Failure &failure) {
            EXPECT_EQ(failure.userText(), "Your Codex hooks file isn't valid JSON, so Tarnwick left it alone. Fix "
                                          "~/.codex/hooks.json and try again.");
        }
        EXPECT_EQ(home.read(".codex/hooks.json"), bytes);
        EXPECT_FALSE(home.exists(".codex/hooks.json.tarnwick-backup"));
        EXPECT_TRUE(QFileInfo::exists(codex().scriptPath(Script::stop)));
    }
}

// ---- Another program saving the file meanwhile -----------------------------------------------------------------

TEST_F(CodexSoundCuesTest, aSaveWhileEditingIsKeptAndOneMoreLeavesTheFileAlone) {
    // Every save here is dated on the edit's clock, as though made that moment.
    test::EditClock clock;
    const CueHookFile hookFile(home.file(".codex/hooks.json"), home.path(), clock.timing());
    const auto saveNow = [&](const QByteArray &bytes) { clock.stamp(home.write(".codex/hooks.json", bytes)); };
    int plans = 0;
    // `save` runs, as an editor's save, between the writer's read and its replace of each version.
    const auto editSaving = [&](bool install, const std::function<void(int plan)> &save) {
        plans = 0;
        return hookFile.edit([&](const CueHookFile::Version &version, bool again) {
            save(++plans);
            return codex().plannedHooks(version, install, again);
        });
    };
    const json mine = json::parse(R"({"hooks": {"Stop": [{"hooks": [{"type": "command", "command": "echo mine"}]}]}})");
    const auto write = [&](const json &value) { saveNow(QByteArray::fromStdString(value.dump())); };

    // Once: the edit is made again on the saved version, and both are in the file.
    saveNow("{}");
    EXPECT_EQ(editSaving(true,
                         [&](int plan) {
                             if (plan == 1) {
                                 write(mine);
                             }
                         }),
              CueHookFile::Ending::written);
    EXPECT_EQ(plans, 2);
    EXPECT_EQ(hooksFile()["hooks"]["Stop"][0], mine["hooks"]["Stop"][0]);
    EXPECT_TRUE(codex().hooksAreCurrent(hooksFile()["hooks"]));
    EXPECT_EQ(home.read(".codex/hooks.json.tarnwick-backup"), QByteArray::fromStdString(mine.dump()))
        << "a copy of the version the write replaced";

    // At every look: the second change is never written over.
    saveNow("{}");
    EXPECT_EQ(editSaving(true, [&](int plan) { write(json{{"n", plan}}); }), CueHookFile::Ending::changed);
    EXPECT_EQ(plans, 2);
    EXPECT_EQ(hooksFile(), json({{"n", 2}}));

    // Emptied after it was read with content: an editor writing it in place, whose bytes are still to come.
    write(mine);
    EXPECT_EQ(editSaving(true, [&](int) { saveNow(""); }), CueHookFile::Ending::changed);
    EXPECT_EQ(plans, 1);
    EXPECT_EQ(home.read(".codex/hooks.json"), "");

    // Half-written when it is read again: another program's save under way, not the user's mistake.
    write(mine);
    try {
        editSaving(true, [&](int) { saveNow(R"({"hooks": )"); });
        ADD_FAILURE() << "written over a half-saved file";
    } catch (const CodexSoundCueInstaller::Failure &failure) {
        EXPECT_EQ(failure.kind(), CodexSoundCueInstaller::Failure::Kind::hooksChanged);
    }
    EXPECT_EQ(home.read(".codex/hooks.json"), R"({"hooks": )");

    // The removal of the app's own file looks again too: the entry the editor added stays.
    QFile::remove(home.file(".codex/hooks.json"));
    QFile::remove(home.file(".codex/hooks.json.tarnwick-backup"));
    codex().mergeHooks(true);
    EXPECT_EQ(editSaving(false,
                         [&](int plan) {
                             if (plan == 1) {
                                 json withMine = hooksFile();
                                 withMine["hooks"]["Stop"].push_back(mine["hooks"]["Stop"][0]);
                                 write(withMine);
                             }
                         }),
              CueHookFile::Ending::written);
    EXPECT_EQ(hooksFile(), mine);

    EXPECT_EQ(CodexSoundCueInstaller::Failure(CodexSoundCueInstaller::Failure::Kind::hooksChanged).userText(),
              "Codex kept saving its hooks file (~/.codex/hooks.json), so Tarnwick could not change it yet. It will go "
              "through once Codex pauses: try again then.");
}

// ---- What switching on made goes with switching off ----------------------------------------------------------

TEST_F(CodexSoundCuesTest, switchingOnThenOffLeavesNothingItMade) {
    SoundCueSettings off = allOn();
    off.enabled = false;

    // Made with the file, rewritten for another cues folder (the app's own version is never backed up), then
    // taken away with it: Codex's folder is not left behind to count as an installed Codex.
    codex().apply(allOn());
    EXPECT_TRUE(QFileInfo(home.file(".codex")).isDir());
    const QString other = places.path("OtherCues");
    codex(60, other).apply(allOn());
    EXPECT_FALSE(home.exists(".codex/hooks.json.tarnwick-backup"));
    codex(60, other).apply(off);
    EXPECT_FALSE(home.exists(".codex"));
    codex().apply(off);
    EXPECT_FALSE(home.exists(".codex"));

    // A folder that was there stays, empty as it was.
    home.mkdir(".codex");
    codex().apply(allOn());
    codex().apply(off);
    EXPECT_FALSE(home.exists(".codex/hooks.json"));
    EXPECT_TRUE(QFileInfo(home.file(".codex")).isDir());
    QDir(home.file(".codex")).removeRecursively();

    // One the app made that holds something else by then stays, with what is in it.
    codex().apply(allOn());
    home.write(".codex/config.toml", "x = 1\n");
    codex().apply(off);
    EXPECT_FALSE(home.exists(".codex/hooks.json"));
    EXPECT_EQ(home.read(".codex/config.toml"), "x = 1\n");
}

// Numbers of the user's in hooks.json keep their text across the app's edits, under the C locale and under one that
// writes a decimal comma.
class CodexHooksNumbersTest : public CodexSoundCuesTest, public ::testing::WithParamInterface<const char *> {
protected:
    // The user's own hooks and numbers, in the writer's layout.
    static QByteArray usersFile(bool written) {
        return QByteArray::fromStdString("{\n"
                                         "  \"hooks\": {\n"
                                         "    \"Stop\": [\n"
                                         "      {\n"
                                         "        \"hooks\": [\n"
                                         "          {\n"
                                         "            \"command\": \"echo mine\",\n"
                                         "            \"timeout\": 1.5,\n"
                                         "            \"type\": \"command\"\n"
                                         "          }\n"
                                         "        ]\n"
                                         "      }\n"
                                         "    ]\n"
                                         "  },\n"
                                         "  \"numbers\": {\n" +
                                         test::numberMembers(written, 4) +
                                         "  }\n"
                                         "}\n");
    }
};

TEST_P(CodexHooksNumbersTest, keepTheirTextAcrossTheEdits) {
    const test::ScopedLocale locale(GetParam());
    home.write(".codex/hooks.json", usersFile(false));
    SoundCueSettings off = allOn();
    off.enabled = false;

    codex().apply(allOn());
    const QByteArray on = home.read(".codex/hooks.json");
    EXPECT_TRUE(on.contains(QByteArray::fromStdString(test::numberMembers(true, 4)))) << on.constData();
    EXPECT_TRUE(on.contains("\"timeout\": 1.5,")) << on.constData();
    EXPECT_FALSE(on.contains("\\u0000")) << on.constData();

    codex().apply(off);
    EXPECT_EQ(home.read(".codex/hooks.json"), usersFile(true));
    EXPECT_EQ(home.read(".codex/hooks.json.tarnwick-backup"), usersFile(false));
}

INSTANTIATE_TEST_SUITE_P(Locales, CodexHooksNumbersTest, ::testing::ValuesIn(test::ScopedLocale::numberLocales),
                         [](const ::testing::TestParamInfo<const char *> &locale) {
                             return std::string(locale.param) == "C" ? "C" : "German";
                         });

TEST_F(CodexSoundCuesTest, noPlayerWritesNoScript) {
    QFile::remove(places.path("bin/pw-play"));
    EXPECT_THROW(codex().apply(allOn()), SoundCueInstaller::Failure);
    EXPECT_FALSE(QFileInfo::exists(codex().scriptPath(Script::stop)));
    EXPECT_FALSE(home.exists(".codex/hooks.json"));
}

// ---- The scripts under /bin/sh ---------------------------------------------------------------------------------

namespace {

// The sessions of the hook runs: each run gets a session of its own, which everything it starts (the
// background subshell, the players, the fake sleep) stays in.
bool sessionHasLiveProcesses(pid_t session) {
    for (const QString &name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        name.toInt(&number);
        if (!number) {
            continue;
        }
        QFile stat(QStringLiteral("/proc/") + name + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        // state, ppid, pgrp, session
        if (fields.size() > 3 && fields[3].toLongLong() == session && fields[0] != "Z") {
            return true;
        }
    }
    return false;
}

} // namespace

class CodexScriptRunTest : public CodexSoundCuesTest {
protected:
    std::vector<pid_t> sessions;

    void SetUp() override {
        CodexSoundCuesTest::SetUp();
        // A sleep that lasts until the test lets it end, so "within the delay" needs no clock.
        places.write("fakebin/sleep",
                     "#!/bin/sh\nwhile [ ! -e '" + QFile::encodeName(places.path("go")) +
                         "' ]; do /bin/sleep 0.01; done\n",
                     0755);
        codex(1).apply(allOn());
    }

    void TearDown() override { finish(); }

    // Runs a script's hook as Codex does; returns once the hook has returned.
    void hook(Script script, const QByteArray &input = {}) {
        QProcess shell;
        QProcessEnvironment environment;
        environment.insert("PATH", places.path("fakebin") + ":/usr/bin:/bin");
        environment.insert("HOME", home.path());
        shell.setProcessEnvironment(environment);
        shell.setChildProcessModifier([] { ::setsid(); });
        shell.start("/bin/sh", {"-c", codex(1).hookCommand(script)});
        ASSERT_TRUE(shell.waitForStarted(-1));
        sessions.push_back(pid_t(shell.processId()));
        shell.write(input);
        shell.closeWriteChannel();
        ASSERT_TRUE(shell.waitForFinished(-1));
        EXPECT_EQ(shell.exitCode(), 0);
    }

    // Lets every waiting sleep end and waits until all that the hooks started is over.
    void finish() {
        places.write("go", "");
        for (pid_t session : sessions) {
            while (sessionHasLiveProcesses(session)) {
                QThread::msleep(10);
            }
        }
        sessions.clear();
    }

    QStringList played() const {
        QStringList names;
        for (const QString &line : QString::fromUtf8(places.read("player.log")).split('\n', Qt::SkipEmptyParts)) {
            names.append(QFileInfo(line.section(' ', 2)).fileName());
        }
        names.sort();
        return names;
    }
};

TEST_F(CodexScriptRunTest, stopPlaysFinishedThenWaitingAfterTheDelay) {
    hook(Script::stop);
    finish();
    EXPECT_EQ(played(), QStringList({"fin.wav", "wait.wav"}));
}

TEST_F(CodexScriptRunTest, aPromptWithinTheDelaySilencesTheWait) {
    hook(Script::stop);
    hook(Script::userPromptSubmit, R"({"prompt":"Thanks, now the tests."})");
    finish();
    EXPECT_EQ(played(), QStringList({"fin.wav"}));
}

TEST_F(CodexScriptRunTest, aNewSessionWithinTheDelaySilencesTheWait) {
    hook(Script::stop);
    hook(Script::sessionStart);
    finish();
    EXPECT_EQ(played(), QStringList({"fin.wav", "start.wav"}));
}

TEST_F(CodexScriptRunTest, aSecondStopSilencesTheFirstWait) {
    hook(Script::stop);
    hook(Script::stop);
    finish();
    EXPECT_EQ(played(), QStringList({"fin.wav", "fin.wav", "wait.wav"}));
}

TEST_F(CodexScriptRunTest, thePlanPromptsPlayPlanApproved) {
    const std::vector<std::pair<QByteArray, bool>> prompts{
        {R"({"prompt":"Implement the plan."})", true},
        {R"({"session_id":"1", "prompt" : "Read the approved plan at /tmp/plan.md and implement it."})", true},
        {R"({"prompt":"Implement the plan"})", false},
        {R"({"prompt":"Please Implement the plan."})", false},
        {R"({"prompt":"Implement the planets."})", false},
        {R"({"text":"Implement the plan."})", false},
    };
    for (const auto &[input, plays] : prompts) {
        QFile::remove(places.path("player.log"));
        hook(Script::userPromptSubmit, input);
        finish();
        QFile::remove(places.path("go"));
        EXPECT_EQ(played(), plays ? QStringList({"plan.wav"}) : QStringList()) << input.toStdString();
    }
}
