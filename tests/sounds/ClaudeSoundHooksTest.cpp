// The app's entries in Claude Code's settings.json, the user's own sound hooks and the "On this computer" list.
#include "SoundsTestSupport.h"
#include "TempHome.h"

#include "agents/AgentFiles.h"
#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "service/DebugLog.h"
#include "service/DebugLogFile.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace tarnwick;
using nlohmann::json;
using tarnwick::test::SoundPlaces;
using tarnwick::test::TempHome;

namespace {

// The settings file's waits stood for, not slept: a fixture written a moment ago counts as settled once the edit
// has "waited" a second.
ClaudeSettingsFile::Patience standInPatience() {
    return ClaudeSettingsFile::Patience{50, std::chrono::milliseconds(50), [](std::chrono::milliseconds) {}};
}

// Compared as a whole string in the last test, so any change to the installer's wording of this
// message has to be made here too.
const QString changedText =
    QStringLiteral("Claude Code kept saving its settings file (~/.claude/settings.json), so Tarnwick could not change "
                   "it yet. It will go through once Claude Code pauses: try again then.");

// What tells whether a file was written: its bytes, its inode and its modification time.
struct Written {
    QByteArray bytes;
    // A file replaced by renaming a new one over it gets another inode, so a rewrite with
    // identical bytes still shows up.
    ino_t inode = 0;
    qint64 modified = 0;
    bool operator==(const Written &) const = default;
};

// A path that stat cannot reach gives a default Written, so two looks at a missing file compare
// equal. A file that exists but cannot be opened keeps its inode and time and has empty bytes. The
// test for files that cannot be written relies on this never opening a FIFO, and calls it only
// while a regular file is in place.
Written writtenState(const QString &path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) {
        return {};
    }
    QFile file(path);
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    // The seconds are widened to qint64 before the multiplication, so the sum is in whole
    // nanoseconds: 2 s and 5 ns give 2000000005. Two writes within the same second can therefore
    // still be told apart.
    return {bytes, status.st_ino, qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec};
}

// The status starts zeroed and the result of stat is not looked at, so a missing file gives 0.
// Callers use this once the file is known to exist.
qint64 modificationTime(const QString &path) {
    struct stat status {};
    ::stat(QFile::encodeName(path).constData(), &status);
    return qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
}

// The mask keeps the permission, setuid, setgid and sticky bits and drops the file type: a regular
// file's 0100600 becomes 0600. As the status starts zeroed, a missing path gives 0.
int permissions(const QString &path) {
    struct stat status {};
    ::stat(QFile::encodeName(path).constData(), &status);
    return int(status.st_mode & 07777);
}

// GoogleTest builds a new fixture object for every test, so each starts with its own home and
// sound folders. Installers made here hold a pointer to the fixture's log and must not outlive it.
class ClaudeSoundHooksTest : public ::testing::Test {
protected:
    TempHome home;
    SoundPlaces places;
    // Built on a null DebugLogFile, so the log has no file behind it.
    DebugLog log{std::unique_ptr<DebugLogFile>()};

    // Gives the installer what it needs to succeed: a player to find (bin/pw-play, which one test
    // deletes again) and a default sound for every cue. The bytes are only "RIFF" and the cue's
    // raw value, as nothing here plays them.
    void SetUp() override {
        places.fakePlayer();
        for (SoundCue cue : allSoundCues) {
            places.write("resources/" + defaultSoundID(cue) + ".wav", "RIFF" + rawValue(cue).toUtf8());
        }
    }

    // Every call makes a new installer, so anything that carries over from one call to the next
    // lives on disk or in process-wide state, not in the object. The method is const so that
    // commandFor and appEntry can use it; the cast is well defined because the log member itself
    // is not const.
    SoundCueInstaller installer() const {
        SoundCueInstaller::Dependencies dependencies;
        dependencies.log = const_cast<DebugLog *>(&log);
        dependencies.claudePatience = standInPatience();
        return SoundCueInstaller(home.path(), places.locations(), dependencies);
    }

    SoundCueInstaller writer() const { return installer(); }

    // Sounds on for Claude Code, every cue on with its one default sound.
    static SoundCueSettings allOn() {
        // Whatever is not set below keeps its default, the volume included. The expected commands
        // are built with 0.6, so the default volume has to stay 0.6 for the comparisons to hold.
        SoundCueSettings settings = SoundCueSettings::defaults();
        settings.enabled = true;
        for (auto &[cue, entry] : settings.cues) {
            entry.on = true;
            entry.random = false;
        }
        return settings;
    }

    QString settingsPath() const { return home.file(".claude/settings.json"); }
    // The parse result is dereferenced unchecked, so call this only where the file is known to
    // hold valid JSON.
    json settingsFile() const { return *AgentFiles::parseJson(home.read(".claude/settings.json")); }
    // The expected command comes from the installer itself, so tests that use it check where a
    // command is placed, not how it is spelled. The path lies under Sounds, not under resources
    // where SetUp puts the originals.
    QString commandFor(SoundCue cue, double volume = 0.6) const {
        return installer().command({places.path("Sounds/" + defaultSoundID(cue) + ".wav")}, {}, true, volume);
    }
    // The matcher key is left out altogether when the cue has none, as for the finished cue. An
    // empty string in its place would be a different JSON value and fail the whole-object
    // comparisons.
    json appEntry(SoundCue cue) const {
        json entry{{"hooks", json::array({json{{"type", "command"}, {"command", commandFor(cue).toStdString()}}})}};
        if (const auto matcher = SoundCueInstaller::claudeMatcher(cue)) {
            entry["matcher"] = matcher->toStdString();
        }
        return entry;
    }
};

// Each member covers one way of losing user data: Notification is an event the app adds to,
// PreToolUse one it does not touch, and the 30-digit number is too large for a 64-bit integer, so
// reading it as a number would lose digits.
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

// Starts from a home without a .claude folder, so the modes checked are those the app gives to
// what it creates: the folder and the file are open to the owner alone.
TEST_F(ClaudeSoundHooksTest, writesTheCuesAtTheirEventsAndMatchers) {
    installer().installClaude(allOn());
    EXPECT_EQ(permissions(home.file(".claude")), 0700);
    EXPECT_EQ(permissions(settingsPath()), 0600);
    EXPECT_FALSE(home.exists(".claude/settings.json.tarnwick-backup")) << "there was no file to copy";
    // Five cues fall on four events, because needsPermission and waiting share Notification and
    // differ only in their matcher. The json::array calls are needed: nlohmann turns a braced list
    // of pairs that start with a string into an object. Arrays compare in order, so the two
    // Notification entries must come in this order.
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
    // The bytes alone would also match after a needless rewrite with the same content; the time
    // shows that none took place.
    const qint64 time = modificationTime(settingsPath());
    installer().installClaude(allOn());
    EXPECT_EQ(home.read(".claude/settings.json"), before);
    EXPECT_EQ(modificationTime(settingsPath()), time);
}

TEST_F(ClaudeSoundHooksTest, theUsersEntriesAndMembersStayAsTheyWere) {
    home.write(".claude/settings.json", userSettings);
    // Both sides are parsed with keepText, so the long number is compared by its digits. As a
    // double, two numbers that differ in their last digits could compare equal.
    const json original = *AgentFiles::parseJson(userSettings, AgentFiles::Numbers::keepText);

    installer().installClaude(allOn());
    const json written = *AgentFiles::parseJson(home.read(".claude/settings.json"), AgentFiles::Numbers::keepText);
    EXPECT_EQ(written["env"], original["env"]);
    EXPECT_EQ(written["model"], "opus");
    // Looks at the raw bytes, so this check does not depend on how the parser treats large
    // numbers.
    EXPECT_TRUE(home.read(".claude/settings.json").contains("123456789012345678901234567890"));
    EXPECT_EQ(written["hooks"]["PreToolUse"], original["hooks"]["PreToolUse"]);
    // Stops the test on a wrong size, since reading past the end of a const JSON array below would
    // be undefined.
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
    // The sounds are still enabled here and only the list of tools leaves Claude Code out. The
    // step before already took the app's entries away, so there is nothing left to remove.
    SoundCueSettings codexOnly = allOn();
    codexOnly.tools = {SoundTool::codex};
    installer().installClaude(codexOnly);
    EXPECT_EQ(modificationTime(settingsPath()), time);
}

TEST_F(ClaudeSoundHooksTest, removingTheAppsHandlersKeepsEveryOtherValue) {
    const json mine{{"type", "command"}, {"command", "say done"}};
    // The text after the # marks a handler as the app's own. A shell takes it as a comment, so it
    // has no effect on what runs.
    const json app{{"type", "command"}, {"command", "pw-play x # tarnwick-sound-cue"}};
    // Removal works from the inside out. In Stop, the first entry loses only the marked handler
    // and keeps "extra", while the second is left without handlers and goes. SessionStart loses
    // its only entry, so the event goes too. Mixed holds a 3 among its entries, which makes the
    // whole event one the app does not understand, and even the marked handler in it stays.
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
        {"Empty", json::array()}, // the user's own, kept empty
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
    // With the sounds off, the file must keep even its odd whitespace: parsing it as empty is no
    // reason to write it out as {}.
    installer().installClaude(off);
    EXPECT_EQ(home.read(".claude/settings.json"), " \n\t\r\n");
    installer().installClaude(allOn());
    EXPECT_EQ(home.read(".claude/settings.json.tarnwick-backup"), " \n\t\r\n");
    // One key per event, not per cue: the two Notification cues share one.
    EXPECT_EQ(settingsFile()["hooks"].size(), 4u);
}

TEST_F(ClaudeSoundHooksTest, anUnreadableFileIsLeftAlone) {
    // The first three are valid JSON of the wrong shape, with a top level that is no object or
    // "hooks" that is no object; the last does not parse. All four end in the same failure and the
    // same text.
    const std::vector<QByteArray> unreadable{"[1, 2]", R"({"hooks": []})", R"({"hooks": "x"})", "{not json"};
    for (const QByteArray &bytes : unreadable) {
        home.write(".claude/settings.json", bytes);
        try {
            installer().installClaude(allOn());
            // Reached only if nothing was thrown. It does not end the test, so the remaining
            // inputs are still tried.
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
    // Stop is an object instead of an array, and Notification is an array whose element is no
    // object. Both are skipped, though the failure names only Notification.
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
    // The failure is thrown after the write, not instead of it: the cues at the two sound events
    // are in the file although installClaude threw.
    const json written = settingsFile();
    EXPECT_EQ(written["hooks"]["Stop"], json::parse(R"({"odd": true})"));
    EXPECT_EQ(written["hooks"]["Notification"], json::parse("[1]"));
    EXPECT_EQ(written["hooks"]["SessionStart"], json::array({appEntry(SoundCue::sessionStart)}));
    EXPECT_EQ(written["hooks"]["PostToolUse"], json::array({appEntry(SoundCue::planApproved)}));
}

TEST_F(ClaudeSoundHooksTest, noPlayerWritesNothing) {
    home.write(".claude/settings.json", userSettings);
    // Takes away the player that SetUp put in place. The failure has to come before the backup as
    // well as before the write, as the last two checks show.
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
    // No matcher leaves the key out, which is not the same JSON as an empty matcher. The cases
    // below show that both stand for every occasion.
    const auto entry = [](std::optional<std::string> matcher, const std::string &command) {
        json e{{"hooks", json::array({json{{"type", "command"}, {"command", command}}})}};
        if (matcher) {
            e["matcher"] = *matcher;
        }
        return e;
    };
    using Cues = std::set<SoundCue>;
    // A matcher is split at "|" and its parts must match exactly: "permission_prompt|idle_prompt"
    // gives two cues, the same with spaces around the bar gives none. A missing, empty or "*"
    // matcher covers all of the event, while "x" on Stop covers nothing. The command counts by its
    // program's name, so /usr/bin/pw-play is a player, but display and sayhello are not, although
    // they contain "play" and "say". A command with the app's marker is not the user's own.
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
    // Reading is more lenient than installing: a file that does not parse gives no cues here,
    // where installClaude throws.
    home.write(".claude/settings.json", "not json");
    EXPECT_TRUE(installer().ownSoundCues().empty());
}

TEST_F(ClaudeSoundHooksTest, listsTheSoundsOnThisComputerOnce) {
    const QString folder = platform::Paths::dataHome() + "/sounds";
    home.write(".local/share/sounds/chime-10.wav", "x");
    // Together with chime-10 this checks the order of the list. Comparing as plain text without
    // regard to case would put chime-10 first, since "1" sorts before "2".
    home.write(".local/share/sounds/Chime-2.wav", "x");
    home.write(".local/share/sounds/notes.txt", "x");
    home.write("Music/alert.mp3", "x");
    // Makes sure that the data folder lies in the temporary home. Otherwise the list would hold
    // whatever sounds the computer running the test has.
    ASSERT_EQ(folder, home.file(".local/share/sounds"));
    // chime-10.wav is both in the sounds folder and in a hook, yet must be listed once. The
    // Notification command spells its path with "~" and "/./", and the list must show it expanded
    // and cleaned as Music/alert.mp3. Its matcher "x" fits no cue, which does not keep the sound
    // off the list.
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
    // Valid JSON but not an object: the sounds named in hooks drop out, and those in the folder
    // are still listed.
    home.write(".claude/settings.json", "[]");
    EXPECT_EQ(installer().macSounds(), QStringList({folder + "/Chime-2.wav", folder + "/chime-10.wav"}));
}

// The user's empty containers and layout: a file with nothing of the app's to add or remove is never written.
TEST_F(ClaudeSoundHooksTest, aFileWithNothingOfTheAppsToChangeIsNeverWritten) {
    SoundCueSettings off = allOn();
    off.enabled = false;
    const struct {
        const char *name;
        QByteArray bytes;
        bool comesBackAfterOnAndOff; // the same object once the app's entries are gone again
    } cases[] = {
        {"an empty event", "{\n    \"hooks\": {\n        \"PreToolUse\": []\n    }\n}\n", true},
        // The user's own empty object stays, though the version the cues are switched off on held the app's entries.
        {"an empty hooks object", R"({"hooks": {}})", true},
        {"tabs and empty events beside a user's entry",
         "{\n\t\"model\": \"opus\",\n\t\"hooks\": {\"SubagentStop\": [], \"PreToolUse\": [{\"matcher\": \"Bash\", "
         "\"hooks\": []}]}\n}",
         true},
        // An event the app adds to, empty before: it goes with the app's entries (nothing tells it was there).
        {"an empty event the app uses", R"({"hooks": {"Stop": []}, "model": "opus"})", false},
    };
    // Each case has a home of its own, so neither a backup nor a settings file from one case can
    // affect the next. The sound folders are shared.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempHome own;
        SoundCueInstaller writer(own.path(), places.locations(),
                                 SoundCueInstaller::Dependencies{&log, standInPatience()});
        const QString path = own.write(".claude/settings.json", c.bytes, 0644);
        const Written before = writtenState(path);
        // Run twice, so that a first pass which leaves something behind for the second to act on
        // would show up too.
        writer.installClaude(off);
        writer.installClaude(off);
        EXPECT_EQ(writtenState(path), before) << "sounds off, nothing of the app's: not even re-indented";
        EXPECT_FALSE(own.exists(".claude/settings.json.tarnwick-backup"));

        writer.installClaude(allOn());
        // Taken after the app's entries went in, as the state that a second install with the same
        // settings must leave untouched, down to the inode.
        const Written on = writtenState(path);
        EXPECT_TRUE(on.bytes.contains(SoundCueInstaller::marker));
        writer.installClaude(allOn());
        EXPECT_EQ(writtenState(path), on) << "the app's entries as they should be: not written again";

        writer.installClaude(off);
        if (c.comesBackAfterOnAndOff) {
            // Compared as parsed values, because the layout may change once the app has really
            // written the file.
            EXPECT_EQ(*AgentFiles::parseJson(own.read(".claude/settings.json")), *AgentFiles::parseJson(c.bytes));
        }
        // The backup is compared byte for byte, layout included, after the cues went on and off
        // again.
        EXPECT_EQ(own.read(".claude/settings.json.tarnwick-backup"), c.bytes) << "the user's file, never the app's";
    }
}

// The user's own "hooks" object stays, empty, when it was put there after the one-time backup was taken; the one
// the app added goes with its entries.
TEST_F(ClaudeSoundHooksTest, onlyAHooksObjectTheAppAddedGoesWithItsEntries) {
    SoundCueSettings off = allOn();
    off.enabled = false;
    const struct {
        const char *name;
        // When set, the user's file differs from the backup, which has no "hooks". Going by the
        // backup alone, the app would take the user's empty object for its own and remove it.
        std::optional<QByteArray> later; // what the user makes of the file once the cues are off, before on and off
        json after;
    } cases[] = {
        {"an empty hooks the user added after the backup", QByteArray(R"({"hooks": {}, "model": "opus"})"),
         json::parse(R"({"hooks": {}, "model": "opus"})")},
        {"the hooks the app added", std::nullopt, json::parse(R"({"model": "opus"})")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempHome own;
        SoundCueInstaller writer(own.path(), places.locations(),
                                 SoundCueInstaller::Dependencies{&log, standInPatience()});
        own.write(".claude/settings.json", R"({"model": "opus"})");
        writer.installClaude(allOn());
        writer.installClaude(off);
        if (c.later) {
            own.write(".claude/settings.json", *c.later);
            writer.installClaude(allOn());
            EXPECT_TRUE(own.read(".claude/settings.json").contains(SoundCueInstaller::marker));
            // Clears what the process remembers about settings files, so the removal below has to
            // manage with what a new process would find.
            ClaudeSettingsFile::forgetThisRun(); // switched off in a later run
            writer.installClaude(off);
        }
        EXPECT_EQ(*AgentFiles::parseJson(own.read(".claude/settings.json")), c.after);
        EXPECT_EQ(own.read(".claude/settings.json.tarnwick-backup"), R"({"model": "opus"})");
    }
}

// Switching the cues on and then off takes away what switching them on made, whatever else is there.
TEST_F(ClaudeSoundHooksTest, onThenOffTakesAwayWhatOnMade) {
    SoundCueSettings off = allOn();
    off.enabled = false;
    // A volume of 0.3 in place of 0.6 changes the commands, so the second install really writes
    // the file again.
    SoundCueSettings quieter = allOn();
    quieter.volume = 0.3;
    const struct {
        const char *name;
        // Run before the first install. An empty function leaves the home bare, so that the app
        // has to make both the folder and the file.
        std::function<void(const TempHome &)> before;  // what the user had
        std::function<void(const TempHome &)> between; // what happens while the cues are on
        bool folderStays;
        std::optional<QByteArray> fileAfter; // nothing: no settings.json
    } cases[] = {
        {"nothing there", [](const TempHome &) {}, [](const TempHome &) {}, false, std::nullopt},
        {"the user's empty folder", [](const TempHome &folder) { folder.mkdir(".claude"); }, [](const TempHome &) {},
         true, std::nullopt},
        {"Claude Code writes beside it", [](const TempHome &) {},
         [](const TempHome &folder) { folder.write(".claude/projects/a.jsonl", "{}\n"); }, true, std::nullopt},
        {"the user's own file",
         [](const TempHome &folder) { folder.write(".claude/settings.json", R"({"model": "opus"})"); },
         [](const TempHome &) {}, true, QByteArray(R"({"model": "opus"})")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempHome own;
        SoundCueInstaller writer(own.path(), places.locations(),
                                 SoundCueInstaller::Dependencies{&log, standInPatience()});
        c.before(own);
        // Used only in the cases that end with a settings file, where the user had one from the
        // start.
        const QByteArray original = own.read(".claude/settings.json");
        writer.installClaude(allOn());
        writer.installClaude(quieter); // a second version of the app's own: never a backup
        c.between(own);
        ClaudeSettingsFile::forgetThisRun(); // switched off in a later run
        writer.installClaude(off);

        // Being empty does not decide whether the folder goes. In the first two cases only the
        // app's file was in it, but the folder goes in the first, where the app made it, and stays
        // in the second, where the user did. In the third the app made it, and it stays because
        // another file is in it by then.
        EXPECT_EQ(QFileInfo(own.file(".claude")).isDir(), c.folderStays);
        if (c.fileAfter) {
            EXPECT_EQ(*AgentFiles::parseJson(own.read(".claude/settings.json")), *AgentFiles::parseJson(*c.fileAfter));
            EXPECT_EQ(own.read(".claude/settings.json.tarnwick-backup"), original);
        } else {
            EXPECT_FALSE(own.exists(".claude/settings.json")) << "no {} left where there was no file";
            EXPECT_FALSE(own.exists(".claude/settings.json.tarnwick-backup")) << "the app's own version is no backup";
        }
    }
}

TEST_F(ClaudeSoundHooksTest, aFileTheAppMadeThatTheUserFilledStays) {
    // There is no settings file yet, so the app makes it and would remove it again if only its own
    // entries were in it.
    writer().installClaude(allOn());
    json theirs = settingsFile();
    theirs["model"] = "opus";
    home.write(".claude/settings.json", QByteArray::fromStdString(theirs.dump()));
    SoundCueSettings off = allOn();
    off.enabled = false;
    writer().installClaude(off);
    // The user's one member is enough to keep the file. The "hooks" object the app added goes, as
    // nothing else is left in it.
    EXPECT_EQ(settingsFile(), json({{"model", "opus"}}));
    EXPECT_EQ(permissions(home.file(".claude")), 0700);
}

// A read-only settings file, a FIFO in its place, a file another program is rewriting: each is left alone, and
// the Sounds page says why in plain words.
TEST_F(ClaudeSoundHooksTest, whatCannotBeWrittenIsLeftAloneAndSaidSo) {
    // Made read-only by its owner.
    const QString path = home.write(".claude/settings.json", userSettings, 0400);
    // The owner can still read a file of mode 0400, so its content can be compared. Renaming
    // another file over it would need write permission on the folder only, so the mode by itself
    // does not rule out a replacement.
    const Written before = writtenState(path);
    try {
        writer().installClaude(allOn());
        ADD_FAILURE() << "wrote a read-only file";
    } catch (const platform::AtomicFile::Error &error) {
        // The direct call lets the file layer's own error through, while installAll below turns it
        // into text for the page.
        EXPECT_EQ(error.kind(), platform::AtomicFile::Error::Kind::readOnly);
    }
    std::map<SoundTool, QString> failures = writer().installAll(allOn());
    // Checked first because operator[] on a std::map adds an empty text for a missing key.
    ASSERT_TRUE(failures.contains(SoundTool::claude));
    EXPECT_TRUE(failures[SoundTool::claude].contains("read-only")) << failures[SoundTool::claude].toStdString();
    EXPECT_EQ(writtenState(path), before);
    EXPECT_EQ(permissions(path), 0400);
    EXPECT_FALSE(home.exists(".claude/settings.json.tarnwick-backup"));

    // A FIFO: never opened for long, never replaced.
    ASSERT_TRUE(QFile::remove(path));
    // Opening a FIFO to read normally blocks until a writer appears. Nothing writes to this one,
    // so a plain open in the installer would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    failures = writer().installAll(allOn());
    ASSERT_TRUE(failures.contains(SoundTool::claude));
    EXPECT_TRUE(failures[SoundTool::claude].contains("not a regular file"))
        << failures[SoundTool::claude].toStdString();
    // The system's own wording for EINVAL must not reach the user.
    EXPECT_FALSE(failures[SoundTool::claude].contains("Invalid argument"));
    EXPECT_TRUE(writer().ownSoundCues().empty());
    struct stat status {};
    // lstat does not follow links, so this shows that the path itself is still the FIFO and not a
    // link to something else.
    ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));

    // Caught empty in the middle of another program's rewrite, after it was seen with content.
    ASSERT_TRUE(QFile::remove(path));
    home.write(".claude/settings.json", userSettings);
    (void)writer().ownSoundCues(); // the page reads the file as it comes on screen
    home.write(".claude/settings.json", "");
    failures = writer().installAll(allOn());
    EXPECT_EQ(failures[SoundTool::claude], changedText);
    EXPECT_EQ(home.read(".claude/settings.json"), QByteArray());
}
