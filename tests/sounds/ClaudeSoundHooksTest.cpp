// The app's entries in Claude Code's settings.json, the user's own sound hooks and the "On this Mac" list.
#include "SoundsTestSupport.h"
#include "TempHome.h"

#include "agents/AgentFiles.h"
#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "service/DebugLog.h"
#include "service/DebugLogFile.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace tarnwick;
using nlohmann::json;
using tarnwick::test::SoundPlaces;
using tarnwick::test::TempHome;

namespace {

qint64 modificationTime(const QString &path) {
    struct stat status {};
    ::stat(QFile::encodeName(path).constData(), &status);
    return qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
}

int permissions(const QString &path) {
    struct stat status {};
    ::stat(QFile::encodeName(path).constData(), &status);
    return int(status.st_mode & 07777);
}

class ClaudeSoundHooksTest : public ::testing::Test {
protected:
    TempHome home;
    SoundPlaces places;
    DebugLog log{std::unique_ptr<DebugLogFile>()};

    void SetUp() override {
        places.fakePlayer();
        for (SoundCue cue : allSoundCues) {
            places.write("resources/" + defaultSoundID(cue) + ".wav", "RIFF" + rawValue(cue).toUtf8());
        }
    }

    SoundCueInstaller installer() const {
        SoundCueInstaller::Dependencies dependencies;
        dependencies.log = const_cast<DebugLog *>(&log);
        dependencies.claudePatience = ClaudeSettingsFile::Patience{0, std::chrono::milliseconds(0), {}};
        return SoundCueInstaller(home.path(), places.locations(), dependencies);
    }

    // Sounds on for Claude Code, every cue on with its one default sound.
    static SoundCueSettings allOn() {
        SoundCueSettings settings = SoundCueSettings::defaults();
        settings.enabled = true;
        for (auto &[cue, entry] : settings.cues) {
            entry.on = true;
            entry.random = false;
        }
        return settings;
    }

    QString settingsPath() const { return home.file(".claude/settings.json"); }
    json settingsFile() const { return *AgentFiles::parseJson(home.read(".claude/settings.json")); }
    QString commandFor(SoundCue cue, double volume = 0.6) const {
        return installer().command({places.path("Sounds/" + defaultSoundID(cue) + ".wav")}, {}, true, volume);
    }
    json appEntry(SoundCue cue) const {
        json entry{{"hooks", json::array({json{{"type", "command"}, {"command", commandFor(cue).toStdString()}}})}};
        if (const auto matcher = SoundCueInstaller::claudeMatcher(cue)) {
            entry["matcher"] = matcher->toStdString();
        }
        return entry;
    }
};

const QByteArray userSettings = R"({
  "env": {"OTEL_METRICS_EXPORTER": "otlp"},
  "model": "opus",
  "big": 123456789012345678901234567890,
  "hooks": {
    "Notification": [{"matcher": "", "hooks": [{"type": "command", "command": "notify-send hi"}]}],
    "PreToolUse": [{"matcher": "Bash", "hooks": [{"type": "command", "command": "echo pre"}]}]
  }
})";

} // namespace

TEST_F(ClaudeSoundHooksTest, writesTheCuesAtTheirEventsAndMatchers) {
    installer().installClaude(allOn());
    EXPECT_EQ(permissions(home.file(".claude")), 0700);
    EXPECT_EQ(permissions(settingsPath()), 0600);
    EXPECT_FALSE(home.exists(".claude/settings.json.tarnwick-backup")) << "there was no file to copy";
    const json expected{
        {"hooks",
         {{"SessionStart", json::array({appEntry(SoundCue::sessionStart)})},
          {"Notification", json::array({appEntry(SoundCue::needsPermission), appEntry(SoundCue::waiting)})},
          {"Stop", json::array({appEntry(SoundCue::finished)})},
          {"PostToolUse", json::array({appEntry(SoundCue::planApproved)})}}}};
    EXPECT_EQ(settingsFile(), expected);
    EXPECT_FALSE(settingsFile()["hooks"]["Stop"][0].contains("matcher"));
    EXPECT_EQ(settingsFile()["hooks"]["Notification"][0]["matcher"], "permission_prompt");
    EXPECT_EQ(settingsFile()["hooks"]["Notification"][1]["matcher"], "idle_prompt");

    // The same settings again: the file is not written.
    const QByteArray before = home.read(".claude/settings.json");
    const qint64 time = modificationTime(settingsPath());
    installer().installClaude(allOn());
    EXPECT_EQ(home.read(".claude/settings.json"), before);
    EXPECT_EQ(modificationTime(settingsPath()), time);
}

TEST_F(ClaudeSoundHooksTest, theUsersEntriesAndMembersStayAsTheyWere) {
    home.write(".claude/settings.json", userSettings);
    const json original = *AgentFiles::parseJson(userSettings, AgentFiles::Numbers::keepText);

    installer().installClaude(allOn());
    const json written = *AgentFiles::parseJson(home.read(".claude/settings.json"), AgentFiles::Numbers::keepText);
    EXPECT_EQ(written["env"], original["env"]);
    EXPECT_EQ(written["model"], "opus");
    EXPECT_TRUE(home.read(".claude/settings.json").contains("123456789012345678901234567890"));
    EXPECT_EQ(written["hooks"]["PreToolUse"], original["hooks"]["PreToolUse"]);
    ASSERT_EQ(written["hooks"]["Notification"].size(), 3u);
    EXPECT_EQ(written["hooks"]["Notification"][0], original["hooks"]["Notification"][0]) << "the user's come first";
    EXPECT_EQ(written["hooks"]["Notification"][1]["matcher"], "permission_prompt");
    EXPECT_EQ(written["hooks"]["Notification"][2]["matcher"], "idle_prompt");
    EXPECT_EQ(home.read(".claude/settings.json.tarnwick-backup"), userSettings);

    // Cues off: the user's entries and members are all that is left, with the same values in the same order.
    SoundCueSettings off = allOn();
    off.enabled = false;
    installer().installClaude(off);
    EXPECT_EQ(*AgentFiles::parseJson(home.read(".claude/settings.json"), AgentFiles::Numbers::keepText), original);
    EXPECT_EQ(home.read(".claude/settings.json.tarnwick-backup"), userSettings) << "the backup survives every write";

    // Claude Code not chosen counts as off too; nothing changes, so nothing is written.
    const qint64 time = modificationTime(settingsPath());
    SoundCueSettings codexOnly = allOn();
    codexOnly.tools = {SoundTool::codex};
    installer().installClaude(codexOnly);
    EXPECT_EQ(modificationTime(settingsPath()), time);
}

TEST_F(ClaudeSoundHooksTest, removingTheAppsHandlersKeepsEveryOtherValue) {
    const json mine{{"type", "command"}, {"command", "say done"}};
    const json app{{"type", "command"}, {"command", "pw-play x # tarnwick-sound-cue"}};
    const json hooks{
        {"Stop",
         json::array({json{{"hooks", json::array({mine, app})}, {"extra", 1}}, json{{"hooks", json::array({app})}}})},
        {"SessionStart", json::array({json{{"matcher", "startup"}, {"hooks", json::array({app})}}})},
        {"Odd", "not entries"},
        {"Mixed", json::array({json{{"hooks", json::array({app})}}, 3})},
        {"NoHooks", json::array({json{{"matcher", "x"}}, json{{"hooks", "text"}}})},
        {"Empty", json::array()},
    };
    const json expected{
        {"Stop", json::array({json{{"hooks", json::array({mine})}, {"extra", 1}}})},
        {"Odd", "not entries"},
        {"Mixed", json::array({json{{"hooks", json::array({app})}}, 3})},
        {"NoHooks", json::array({json{{"matcher", "x"}}, json{{"hooks", "text"}}})},
    };
    EXPECT_EQ(SoundCueInstaller::removingMarkedEntries(hooks), expected);
}

TEST_F(ClaudeSoundHooksTest, writesNothingWhenThereIsNothingToStore) {
    SoundCueSettings off = allOn();
    off.enabled = false;
    installer().installClaude(off);
    EXPECT_FALSE(home.exists(".claude")) << "no folder that would make Claude Code look installed";

    // A blank file reads as empty: left alone while there is nothing to add, backed up before it is replaced.
    home.write(".claude/settings.json", " \n\t\r\n");
    installer().installClaude(off);
    EXPECT_EQ(home.read(".claude/settings.json"), " \n\t\r\n");
    installer().installClaude(allOn());
    EXPECT_EQ(home.read(".claude/settings.json.tarnwick-backup"), " \n\t\r\n");
    EXPECT_EQ(settingsFile()["hooks"].size(), 4u);
}

TEST_F(ClaudeSoundHooksTest, anUnreadableFileIsLeftAlone) {
    const std::vector<QByteArray> unreadable{"[1, 2]", R"({"hooks": []})", R"({"hooks": "x"})", "{not json"};
    for (const QByteArray &bytes : unreadable) {
        home.write(".claude/settings.json", bytes);
        try {
            installer().installClaude(allOn());
            ADD_FAILURE() << "installed over " << bytes.toStdString();
        } catch (const SoundCueInstaller::Failure &failure) {
            EXPECT_EQ(failure.kind(), SoundCueInstaller::Failure::Kind::unreadableSettings);
            EXPECT_EQ(failure.userText(), "Your Claude Code settings file isn't valid JSON, so Tarnwick left it alone. "
                                          "Fix ~/.claude/settings.json and try again.");
        }
        EXPECT_EQ(home.read(".claude/settings.json"), bytes);
        EXPECT_FALSE(home.exists(".claude/settings.json.tarnwick-backup"));
    }
}

TEST_F(ClaudeSoundHooksTest, anEventOfAnotherFormIsKeptAndItsCueSkipped) {
    home.write(".claude/settings.json", R"({"hooks": {"Stop": {"odd": true}, "Notification": [1]}})");
    try {
        installer().installClaude(allOn());
        ADD_FAILURE() << "no report";
    } catch (const SoundCueInstaller::Failure &failure) {
        EXPECT_EQ(failure.kind(), SoundCueInstaller::Failure::Kind::unknownHooksEntry);
        EXPECT_EQ(
            failure.userText(),
            QString::fromUtf8("Your Claude Code settings file has a \u201cNotification\u201d hooks entry Tarnwick "
                              "doesn't understand, so Tarnwick left it and skipped that sound."));
    }
    const json written = settingsFile();
    EXPECT_EQ(written["hooks"]["Stop"], json::parse(R"({"odd": true})"));
    EXPECT_EQ(written["hooks"]["Notification"], json::parse("[1]"));
    EXPECT_EQ(written["hooks"]["SessionStart"], json::array({appEntry(SoundCue::sessionStart)}));
    EXPECT_EQ(written["hooks"]["PostToolUse"], json::array({appEntry(SoundCue::planApproved)}));
}

TEST_F(ClaudeSoundHooksTest, noPlayerWritesNothing) {
    home.write(".claude/settings.json", userSettings);
    QFile::remove(places.path("bin/pw-play"));
    try {
        installer().installClaude(allOn());
        ADD_FAILURE() << "no report";
    } catch (const SoundCueInstaller::Failure &failure) {
        EXPECT_EQ(failure.kind(), SoundCueInstaller::Failure::Kind::noPlayer);
    }
    EXPECT_EQ(home.read(".claude/settings.json"), userSettings);
    EXPECT_FALSE(home.exists(".claude/settings.json.tarnwick-backup"));
}

TEST_F(ClaudeSoundHooksTest, findsTheMomentsTheUsersOwnHooksAlreadySound) {
    const auto entry = [](std::optional<std::string> matcher, const std::string &command) {
        json e{{"hooks", json::array({json{{"type", "command"}, {"command", command}}})}};
        if (matcher) {
            e["matcher"] = *matcher;
        }
        return e;
    };
    using Cues = std::set<SoundCue>;
    const std::vector<std::pair<json, Cues>> cases{
        {json{{"Notification", json::array({entry("permission_prompt|idle_prompt", "say hello")})}},
         Cues{SoundCue::needsPermission, SoundCue::waiting}},
        {json{{"Notification", json::array({entry("permission_prompt | idle_prompt", "say hello")})}}, Cues{}},
        {json{{"Notification", json::array({entry(std::nullopt, "paplay /x.wav")})}},
         Cues{SoundCue::needsPermission, SoundCue::waiting}},
        {json{{"Notification", json::array({entry("idle_prompt", "/usr/bin/pw-play /x.wav")})}},
         Cues{SoundCue::waiting}},
        {json{{"Stop", json::array({entry("x", "afplay /x.wav")})}}, Cues{}},
        {json{{"Stop", json::array({entry("*", "play -q /x.wav")})}}, Cues{SoundCue::finished}},
        {json{{"Stop", json::array({entry("", "afplay /x.wav")})}}, Cues{SoundCue::finished}},
        {json{{"Stop", json::array({entry(std::nullopt, "afplay /x.wav # tarnwick-sound-cue")})}}, Cues{}},
        {json{{"Stop", json::array({entry(std::nullopt, "display /x.png")})}}, Cues{}},
        {json{{"Stop", json::array({entry(std::nullopt, "sayhello")})}}, Cues{}},
        {json{{"SessionStart", json::array({entry("startup", "pw-play /x.wav")})},
              {"PostToolUse", json::array({entry("Bash|ExitPlanMode", "pw-play /x.wav")})}},
         Cues{SoundCue::sessionStart, SoundCue::planApproved}},
        {json{{"Stop", "afplay /x.wav"}}, Cues{}},
    };
    for (const auto &[hooks, expected] : cases) {
        home.write(".claude/settings.json", QByteArray::fromStdString(json{{"hooks", hooks}}.dump()));
        EXPECT_EQ(installer().ownSoundCues(), expected) << hooks.dump();
    }
    home.write(".claude/settings.json", "not json");
    EXPECT_TRUE(installer().ownSoundCues().empty());
}

TEST_F(ClaudeSoundHooksTest, listsTheSoundsOnThisComputerOnce) {
    const QString folder = platform::Paths::dataHome() + "/sounds";
    home.write(".local/share/sounds/chime-10.wav", "x");
    home.write(".local/share/sounds/Chime-2.wav", "x");
    home.write(".local/share/sounds/notes.txt", "x");
    home.write("Music/alert.mp3", "x");
    ASSERT_EQ(folder, home.file(".local/share/sounds"));
    const json settings{
        {"hooks",
         {{"Stop",
           json::array(
               {json{{"hooks", json::array({json{{"command", "pw-play ~/.local/share/sounds/chime-10.wav"}},
                                            json{{"command", "pw-play ~/Music/alert.mp3 # tarnwick-sound-cue"}}})}}})},
          {"Notification",
           json::array(
               {json{{"matcher", "x"}, {"hooks", json::array({json{{"command", "paplay ~/Music/./alert.mp3"}}})}}})}}}};
    home.write(".claude/settings.json", QByteArray::fromStdString(settings.dump()));
    EXPECT_EQ(installer().macSounds(),
              QStringList({home.file("Music/alert.mp3"), folder + "/Chime-2.wav", folder + "/chime-10.wav"}));
    home.write(".claude/settings.json", "[]");
    EXPECT_EQ(installer().macSounds(), QStringList({folder + "/Chime-2.wav", folder + "/chime-10.wav"}));
}
