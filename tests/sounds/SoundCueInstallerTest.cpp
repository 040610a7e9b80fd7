// The sounds folder, the listings, importing, and the text of the play command.
#include "SoundsTestSupport.h"

#include "platform/AtomicFile.h"
#include "platform/Paths.h"

#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sys/stat.h>
#include <utime.h>

using namespace tarnwick;
using tarnwick::test::SoundPlaces;

namespace {

// Ends the commands compared below. The leading space matters after `fi`: `fi#` would be one word
// to the shell, while ` #` starts a comment.
const QString marker = QStringLiteral(" # tarnwick-sound-cue");

// Gives nanoseconds, so that a rewrite within the same second still shows as a change.
qint64 modificationTime(const QString &path) {
    struct stat status {};
    ::stat(QFile::encodeName(path).constData(), &status);
    return qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
}

// Sets the access and modification times to 1000000 seconds after the epoch, in January 1970. A
// later rewrite then gets a clearly different time, however soon it follows, so an equal time
// proves that the file was left alone.
void makeOld(const QString &path) {
    struct utimbuf times {
        1000000, 1000000
    };
    ::utime(QFile::encodeName(path).constData(), &times);
}

// Keeps the order but drops the kind of each choice, so a comparison of these lists checks names
// and order alone.
QStringList values(const std::vector<SoundChoice> &choices) {
    QStringList list;
    for (const SoundChoice &choice : choices) {
        list.append(choice.value);
    }
    return list;
}

} // namespace

TEST(SoundCueInstallerPlaces, defaultsFollowTheAppsFolders) {
    const SoundCueInstaller installer(QStringLiteral("/home/someone"));
    EXPECT_EQ(installer.soundsDirectory(), platform::Paths::applicationSupport() + "/Sounds");
    EXPECT_EQ(installer.systemSoundsDirectory(), "/usr/share/sounds/freedesktop/stereo");
    EXPECT_EQ(installer.resourceDirectory(), platform::Paths::appDataFolder() + "/sounds");
    // A second argument replaces the default sounds folder as given, with no "/Sounds" added.
    EXPECT_EQ(SoundCueInstaller(QStringLiteral("/h"), QStringLiteral("/elsewhere")).soundsDirectory(), "/elsewhere");
}

TEST(SoundCueInstallerPlayer, takesTheFirstPlayerByPreference) {
    SoundPlaces places;
    EXPECT_EQ(places.installer().player(), std::nullopt);
    places.write("bin/play", "#!/bin/sh\n", 0755);
    // pw-play is the preferred player, but without the executable bit it must be passed over, so
    // play is taken although it ranks last.
    places.write("bin/pw-play", "not executable", 0644);
    ASSERT_TRUE(places.installer().player());
    EXPECT_EQ(places.installer().player()->kind, SoundCueInstaller::Player::Kind::play);
    places.write("bin/paplay", "#!/bin/sh\n", 0755);
    EXPECT_EQ(places.installer().player()->kind, SoundCueInstaller::Player::Kind::paplay);
    // The same path, now executable: pw-play wins over paplay and play, which are both still
    // there.
    places.write("bin/pw-play", "#!/bin/sh\n", 0755);
    EXPECT_EQ(*places.installer().player(),
              (SoundCueInstaller::Player{SoundCueInstaller::Player::Kind::pwPlay, places.path("bin/pw-play")}));
}

TEST(SoundCueInstallerFiles, builtInCopiesAreMadeOnceAndRenewedWhenTheyDiffer) {
    SoundPlaces places;
    // The shipped file is the source and the one in Sounds is a copy of it, made by resolveFile
    // when it is asked for. A hand edit of the copy therefore lasts only until the next resolve.
    places.write("resources/pemble-done-1.wav", "RIFF-done-WAVE");
    const SoundCueInstaller installer = places.installer();

    const auto path = installer.resolveFile(SoundChoice::pemble("pemble-done-1"));
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, places.path("Sounds/pemble-done-1.wav"));
    EXPECT_EQ(places.read("Sounds/pemble-done-1.wav"), "RIFF-done-WAVE");

    // Unchanged: left alone.
    makeOld(*path);
    const qint64 before = modificationTime(*path);
    // The answer must be the same path whether or not a copy was made, so callers need not care
    // which happened.
    EXPECT_EQ(installer.resolveFile(SoundChoice::pemble("pemble-done-1")), path);
    EXPECT_EQ(modificationTime(*path), before);

    // Edited or damaged: copied again.
    places.write("Sounds/pemble-done-1.wav", "broken");
    EXPECT_EQ(installer.resolveFile(SoundChoice::pemble("pemble-done-1")), path);
    EXPECT_EQ(places.read("Sounds/pemble-done-1.wav"), "RIFF-done-WAVE");

    // No shipped file: no sound, and no copy.
    EXPECT_EQ(installer.resolveFile(SoundChoice::pemble("pemble-go")), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(places.path("Sounds/pemble-go.wav")));
}

TEST(SoundCueInstallerFiles, aSoundsFolderThatCannotBeMadeIsThrown) {
    SoundPlaces places;
    places.write("resources/pemble-go.wav", "RIFF");
    // A plain file at this path keeps the folder from being made. Both calls below have a readable
    // source, so the error comes from the destination. It is thrown, because std::nullopt already
    // means that a choice has no sound.
    places.write("Sounds", "a file where the folder should be");
    EXPECT_THROW(places.installer().resolveFile(SoundChoice::pemble("pemble-go")), platform::AtomicFile::Error);
    EXPECT_THROW(places.installer().importCustom(places.path("resources/pemble-go.wav")), platform::AtomicFile::Error);
    // A folder where the copy should be.
    SoundPlaces other;
    other.write("resources/pemble-go.wav", "RIFF");
    // Here the sounds folder is fine, but a directory holds the copy's own name, and a file cannot
    // replace it.
    QDir().mkpath(other.path("Sounds/pemble-go.wav"));
    EXPECT_THROW(other.installer().resolveFile(SoundChoice::pemble("pemble-go")), platform::AtomicFile::Error);
}

TEST(SoundCueInstallerFiles, customAndSystemChoicesResolveToExistingFilesOnly) {
    SoundPlaces places;
    places.write("Sounds/mine.wav", "x");
    places.write("system/bell.oga", "x");
    places.write("outside.wav", "x");
    const SoundCueInstaller installer = places.installer();
    EXPECT_EQ(installer.resolveFile(SoundChoice::custom("mine.wav")), places.path("Sounds/mine.wav"));
    EXPECT_EQ(installer.resolveFile(SoundChoice::custom("gone.wav")), std::nullopt);
    // A system choice carries the name without its extension; resolving it adds ".oga".
    EXPECT_EQ(installer.resolveFile(SoundChoice::system("bell")), places.path("system/bell.oga"));
    EXPECT_EQ(installer.resolveFile(SoundChoice::system("gone")), std::nullopt);
    // A custom name is a file of the sounds folder, never a way out of it.
    for (const char *name : {"../outside.wav", "sub/mine.wav", ".", "..", ""}) {
        EXPECT_EQ(installer.resolveFile(SoundChoice::custom(name)), std::nullopt) << name;
    }
}

TEST(SoundCueInstallerFiles, listsCustomSystemAndAudioFiles) {
    SoundPlaces places;
    // The names differ in what should drop them from the custom list: a leading dot, or one of the
    // prefixes of built-in sounds (pemble-, mission-, desk-). "b.wav" and "B.wav" check that case
    // counts.
    for (const char *name :
         {"b.wav", "B.wav", "a.mp3", ".hidden.wav", "pemble-extra.wav", "mission-x.wav", "desk-y.wav", "notes.txt"}) {
        places.write(QStringLiteral("Sounds/") + name, "x");
    }
    for (const char *name : {"bell.oga", "complete.oga", "readme.txt", "x.ogg"}) {
        places.write(QStringLiteral("system/") + name, "x");
    }
    const SoundCueInstaller installer = places.installer();
    // Upper case sorts before lower case here, which puts "B.wav" ahead of "a.mp3". This list does
    // not filter by extension, so "notes.txt" stays in.
    EXPECT_EQ(values(installer.customSounds()), QStringList({"B.wav", "a.mp3", "b.wav", "notes.txt"}));
    // Only the .oga files count, listed without their extension; "x.ogg" is left out because
    // resolving "x" would look for "x.oga".
    EXPECT_EQ(installer.systemSoundNames(), QStringList({"bell", "complete"}));

    // audioFiles goes by extension alone, so it keeps the hidden and prefixed files and drops
    // "notes.txt". It returns full paths, and both sides are sorted so that the test does not
    // depend on folder order.
    QStringList audio = SoundCueInstaller::audioFiles(places.path("Sounds"));
    audio.sort();
    QStringList expected;
    for (const char *name :
         {".hidden.wav", "B.wav", "a.mp3", "b.wav", "desk-y.wav", "mission-x.wav", "pemble-extra.wav"}) {
        expected.append(places.path(QStringLiteral("Sounds/") + name));
    }
    expected.sort();
    EXPECT_EQ(audio, expected);
    // A missing folder gives an empty list, not an error.
    EXPECT_TRUE(SoundCueInstaller::audioFiles(places.path("missing")).isEmpty());
    for (const char *name :
         {"a.WAV", "a.aiff", "a.aif", "a.aifc", "a.mp3", "a.m4a", "a.caf", "a.aac", "a.oga", "a.ogg", "a.flac"}) {
        EXPECT_TRUE(SoundCueInstaller::isAudioFileName(name)) << name;
    }
    // An audio name needs a stem, a dot and a known last extension: "wav" has no dot, ".wav" has
    // no stem, and "a.wav.bak" ends in something else.
    for (const char *name : {"a.txt", "wav", "a.wav.bak", ".wav"}) {
        EXPECT_FALSE(SoundCueInstaller::isAudioFileName(name)) << name;
    }

    SoundPlaces empty;
    EXPECT_TRUE(empty.installer().customSounds().empty());
}

TEST(SoundCueInstallerFiles, importsUnderFreeNames) {
    SoundPlaces places;
    // The three sources would all be called Chime.mp3 once the extension is in lower case, but
    // their contents differ.
    const QString chime = places.write("picked/Chime.MP3", "one");
    const QString other = places.write("elsewhere/Chime.mp3", "two");
    const QString third = places.write("third/Chime.mp3", "three");
    const SoundCueInstaller installer = places.installer();

    // The import lowers the extension, so "Chime.MP3" is stored as "Chime.mp3", while the stem
    // keeps its case.
    EXPECT_EQ(installer.importCustom(chime), SoundChoice::custom("Chime.mp3"));
    EXPECT_EQ(places.read("Sounds/Chime.mp3"), "one");
    // The plain name is taken by other content, so numbering starts at -2 and moves on to -3 for
    // the next file.
    EXPECT_EQ(installer.importCustom(other), SoundChoice::custom("Chime-2.mp3"));
    EXPECT_EQ(installer.importCustom(third), SoundChoice::custom("Chime-3.mp3"));
    EXPECT_EQ(places.read("Sounds/Chime-3.mp3"), "three");

    // The same file again copies nothing and gives the name it already has.
    makeOld(places.path("Sounds/Chime-2.mp3"));
    const qint64 before = modificationTime(places.path("Sounds/Chime-2.mp3"));
    // "Chime.mp3" holds "one" and this source holds "two", so the import has to look past the
    // first taken name to find its match in "Chime-2.mp3".
    EXPECT_EQ(installer.importCustom(other), SoundChoice::custom("Chime-2.mp3"));
    EXPECT_EQ(modificationTime(places.path("Sounds/Chime-2.mp3")), before);
    EXPECT_EQ(QDir(places.path("Sounds")).entryList(QDir::Files).size(), 3);

    // A source that cannot be read is an error for the caller to show, not an empty result.
    EXPECT_THROW(installer.importCustom(places.path("picked/missing.wav")), platform::AtomicFile::Error);
}

TEST(SoundCueInstallerFiles, findsTheFilesOfAUsersHookCommand) {
    SoundPlaces places;
    const QString home = places.path("home");
    // "ding-3.txt" and "Ding-4.wav" are decoys: the first has no audio extension and the second
    // differs in case, so neither may turn up among the ding files.
    for (const char *name : {"ding-0.wav", "ding-1.wav", "ding-2.wav", "dong.wav", "ding-3.txt", "Ding-4.wav"}) {
        places.write(QStringLiteral("home/Sounds/") + name, "x");
    }
    places.write("home/Sounds/My Song.mp3", "x");
    const auto file = [&](const char *name) { return home + "/Sounds/" + name; };
    // `$((RANDOM % 3))` in a name is treated as a pattern, which gives ding-0 to ding-2. `~` and
    // `$HOME` become the home folder, even inside quotes, while other variables give nothing. The
    // player must be a whole word: "display" and "mplay" end in "play" but do not count. A
    // relative path is dropped, since the folder a hook runs in is not known.
    const std::vector<std::pair<QString, QStringList>> cases{
        {"pw-play --volume 0.4 ~/Sounds/ding-$((RANDOM % 3)).wav",
         {file("ding-0.wav"), file("ding-1.wav"), file("ding-2.wav")}},
        {"afplay -v 0.4 ~/Sounds/ding-$((RANDOM % 3)).wav &",
         {file("ding-0.wav"), file("ding-1.wav"), file("ding-2.wav")}},
        {"afplay ~/Sounds/ding-?.w*", {file("ding-0.wav"), file("ding-1.wav"), file("ding-2.wav")}},
        {"/usr/bin/paplay --volume=30000 \"$HOME/Sounds/dong.wav\"; play -q -v 0.5 '~/Sounds/ding-1.wav'",
         {file("dong.wav"), file("ding-1.wav")}},
        {"(pw-play ~/Sounds/dong.wav &)", {file("dong.wav")}},
        {"afplay ~/Sounds/ding-?.wav", {}}, // only "*" makes a pattern
        {"cd /tmp && paplay " + file("dong.wav") + "|| true", {file("dong.wav")}},
        {"pw-play $SOUND", {}},
        {"pw-play \"$HOME/$NAME.wav\"", {}},
        {"pw-play --volume", {}},
        {"echo done", {}},
        {"display ~/Sounds/dong.wav", {}},
        {"mplay ~/Sounds/dong.wav", {}},
        {"pw-play ~/Sounds/ding-3.txt", {}},
        {"pw-play ~/Sounds/missing.wav", {}},
        {"pw-play Sounds/dong.wav", {}},
    };
    for (const auto &[command, expected] : cases) {
        QStringList found = SoundCueInstaller::parseCommandFiles(command, home);
        QStringList sorted = expected;
        // Files found through a pattern come in folder order, so they are compared sorted.
        // Otherwise the order of the command must hold, such as dong.wav before ding-1.wav in the
        // case with two players.
        if (command.contains("*") || command.contains("$((") || command.contains("?")) {
            found.sort();
            sorted.sort();
        }
        EXPECT_EQ(found, sorted) << command.toStdString();
    }
}

TEST(SoundCueInstallerCommand, volumeTexts) {
    // The text has two decimals and stays between 0.05 and 1.00: 1.7 gives "1.00" and -1 gives
    // "0.05". Infinity ends at the top, and NaN, which compares false with everything, must still
    // give a number a player can read.
    const std::vector<std::pair<double, QString>> cases{{0.0, "0.05"},
                                                        {0.8, "0.80"},
                                                        {1.7, "1.00"},
                                                        {0.5 * 0.9, "0.45"},
                                                        {-1, "0.05"},
                                                        {0.05, "0.05"},
                                                        {std::numeric_limits<double>::quiet_NaN(), "0.05"},
                                                        {std::numeric_limits<double>::infinity(), "1.00"}};
    for (const auto &[volume, text] : cases) {
        EXPECT_EQ(SoundCueInstaller::volumeText(volume), text) << volume;
    }
    using Kind = SoundCueInstaller::Player::Kind;
    EXPECT_EQ(SoundCueInstaller::volumeArguments(Kind::pwPlay, "0.80"), QStringList({"--volume", "0.80"}));
    EXPECT_EQ(SoundCueInstaller::volumeArguments(Kind::play, "0.80"), QStringList({"-q", "-v", "0.80"}));
    // paplay takes a whole number with 65536 as full volume: 0.80 * 65536 = 52428.8, rounded to
    // 52429, and 0.05 * 65536 = 3276.8, rounded to 3277.
    EXPECT_EQ(SoundCueInstaller::volumeArguments(Kind::paplay, "0.80"), QStringList({"--volume=52429"}));
    EXPECT_EQ(SoundCueInstaller::volumeArguments(Kind::paplay, "1.00"), QStringList({"--volume=65536"}));
    EXPECT_EQ(SoundCueInstaller::volumeArguments(Kind::paplay, "0.05"), QStringList({"--volume=3277"}));
    // Nothing can be escaped inside single quotes, so the text closes them, adds an escaped
    // apostrophe and opens them again.
    EXPECT_EQ(SoundCueInstaller::shellQuoted("/S/Bob's.wav"), R"('/S/Bob'\''s.wav')");
}

TEST(SoundCueInstallerCommand, workedExamplesInEachPlayersForm) {
    // Each row holds a player, its arguments for volume 0.8, and those for 1.3, which is held at
    // 1.00.
    const std::vector<std::tuple<QString, QString, QString>> players{{"pw-play", "--volume 0.80", "--volume 1.00"},
                                                                     {"paplay", "--volume=52429", "--volume=65536"},
                                                                     {"play", "-q -v 0.80", "-q -v 1.00"}};
    for (const auto &[name, low, full] : players) {
        SoundPlaces places;
        places.fakePlayer(name);
        const SoundCueInstaller installer = places.installer();
        const QString p = "'" + places.path("bin/" + name) + "' ";

        // One file needs no random draw, so its path stands directly in the command, and the
        // closing `&` lets the hook return at once.
        EXPECT_EQ(installer.command({"/S/pemble-done-1.wav"}, {}, true, 0.8),
                  p + low + " '/S/pemble-done-1.wav' >/dev/null 2>&1 &" + marker);

        const QuietTime night{QUuid::createUuid(), 1320, 420};
        // The time is read once into t, so both comparisons see the same minute. `set --` then
        // loads the pool into $1 to $3, and the shift drops a random number of them: if od gives
        // 5, 5 % 3 = 2 paths go and "$1" is a-3.wav. The `exit 0` stands outside the `if`, so the
        // status is zero after a failed player too.
        EXPECT_EQ(
            installer.command({"/S/a-1.wav", "/S/a-2.wav", "/S/a-3.wav"}, {night}, false, 1.3),
            R"(t=$(date +%H%M); if ! { { [ "$t" -ge 2200 ] || [ "$t" -lt 0700 ]; }; }; then )"
            R"(set -- '/S/a-1.wav' '/S/a-2.wav' '/S/a-3.wav'; shift $(( $(od -An -N2 -tu2 /dev/urandom) % 3 )); )" +
                p + full + R"( "$1" >/dev/null 2>&1; fi; exit 0;)" + marker);
    }
}

TEST(SoundCueInstallerCommand, quietTimesQuotingAndTails) {
    SoundPlaces places;
    places.fakePlayer();
    const SoundCueInstaller installer = places.installer();
    const QString p = "'" + places.path("bin/pw-play") + "' --volume 0.50 ";

    EXPECT_EQ(installer.command({"/S/Bob's.wav"}, {}, false, 0.5),
              p + R"('/S/Bob'\''s.wav' >/dev/null 2>&1; exit 0;)" + marker);
    const std::vector<QuietTime> two{{QUuid(), 1320, 480}, {QUuid(), 720, 780}};
    // The tests are joined by `||` inside one outer group, so the `!` negates them all together.
    // The background form ends in `& fi` with no semicolon, because `&` already ends the command
    // and `&;` is a syntax error.
    EXPECT_EQ(installer.command({"/S/x.wav"}, two, true, 0.5),
              R"(t=$(date +%H%M); if ! { { [ "$t" -ge 2200 ] || [ "$t" -lt 0800 ]; } || )"
              R"({ [ "$t" -ge 1200 ] && [ "$t" -lt 1300 ]; }; }; then )" +
                  p + R"('/S/x.wav' >/dev/null 2>&1 & fi)" + marker);

    SoundPlaces silent;
    try {
        (void)silent.installer().command({"/S/x.wav"}, {}, true, 0.5);
        // Reached only if no exception came; without it the test would pass when command() returns
        // normally.
        ADD_FAILURE() << "no player, yet a command";
    } catch (const SoundCueInstaller::Failure &failure) {
        EXPECT_EQ(failure.kind(), SoundCueInstaller::Failure::Kind::noPlayer);
        EXPECT_EQ(failure.userText(),
                  "Tarnwick couldn't find a sound player (pw-play, paplay or play), so it set up no sounds.");
    }
}

TEST(SoundCueInstallerCommand, commandsForTheCuesThatPlay) {
    SoundPlaces places;
    places.fakePlayer();
    // Only these four built-in files are shipped, so the random pools shrink to them: the hello
    // family to one file and the done family to two.
    places.write("resources/pemble-hello-1.wav", "RIFF1");
    places.write("resources/pemble-knock.wav", "RIFF2");
    places.write("resources/pemble-done-1.wav", "RIFF3");
    places.write("resources/pemble-done-2.wav", "RIFF4");
    places.write("Sounds/ding-1.wav", "x");
    const SoundCueInstaller installer = places.installer();
    const QString p = "'" + places.path("bin/pw-play") + "' --volume ";
    const QString s = places.path("Sounds") + "/";

    std::map<SoundCue, SoundCueSettings::Entry> cues;
    // Random, but only one of the family is shipped: the single-file form.
    cues[SoundCue::sessionStart] = {true, SoundChoice::pemble("pemble-hello-1"), true, 1.0};
    // Missing from the map: its default entry (on, pemble-knock, random, level 1).
    cues[SoundCue::waiting] = {true, SoundChoice::custom("gone.wav"), false, 1.0}; // soundless
    cues[SoundCue::finished] = {true, SoundChoice::pemble("pemble-done-2"), true, 0.5};
    cues[SoundCue::planApproved] = {false, SoundChoice::pemble("pemble-knock"), false, 1.0}; // off
    // The last argument is the overall volume, multiplied by the level of each cue: 1.0 * 0.9
    // gives 0.90, and 0.5 * 0.9 gives 0.45 for finished.
    const std::map<SoundCue, QString> commands = installer.commands(cues, {}, true, 0.9);

    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands.at(SoundCue::sessionStart), p + "0.90 '" + s + "pemble-hello-1.wav' >/dev/null 2>&1 &" + marker);
    EXPECT_EQ(commands.at(SoundCue::needsPermission),
              p + "0.90 '" + s + "pemble-knock.wav' >/dev/null 2>&1 &" + marker);
    // The cue names pemble-done-2, yet done-1 comes first: with random on, the pool is written in
    // family order, whichever member was chosen.
    EXPECT_EQ(commands.at(SoundCue::finished),
              "set -- '" + s + "pemble-done-1.wav' '" + s +
                  "pemble-done-2.wav'; shift $(( $(od -An -N2 -tu2 /dev/urandom) % 2 )); " + p +
                  R"(0.45 "$1" >/dev/null 2>&1 &)" + marker);
    EXPECT_FALSE(commands.count(SoundCue::waiting));
    EXPECT_FALSE(commands.count(SoundCue::planApproved));

    // No player: thrown as soon as a cue has a file to play; nothing to play needs no player.
    SoundPlaces silent;
    silent.write("resources/pemble-knock.wav", "RIFF");
    // An empty map does not mean silence. needsPermission falls back to its default entry, which
    // is on and uses the shipped pemble-knock, so a player is needed.
    EXPECT_THROW(silent.installer().commands({}, {}, true, 1.0), SoundCueInstaller::Failure);
    std::map<SoundCue, SoundCueSettings::Entry> allOff;
    for (SoundCue cue : allSoundCues) {
        // Each cue needs an explicit entry that is off, because one missing from the map would
        // count with its default.
        allOff[cue] = SoundCueSettings::defaultEntry(cue);
        allOff[cue].on = false;
    }
    EXPECT_TRUE(silent.installer().commands(allOff, {}, true, 1.0).empty());
}

TEST(SoundCueInstallerPreview, runsThePlayerOnTheShippedFile) {
    SoundPlaces places;
    places.write("resources/pemble-go.wav", "RIFF");
    places.write("Sounds/mine.wav", "x");
    places.write("system/bell.oga", "x");
    const SoundCueInstaller silent = places.installer();
    // Unlike command(), which throws without a player, a preview just has no request to offer.
    EXPECT_EQ(silent.previewRequest(SoundChoice::pemble("pemble-go"), 1.0), std::nullopt) << "no player";

    places.fakePlayer("paplay");
    const SoundCueInstaller installer = places.installer();
    const auto request = installer.previewRequest(SoundChoice::pemble("pemble-go"), 0.8);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->program, places.path("bin/paplay"));
    // A preview plays the shipped file from the resources folder, so listening to a sound before
    // choosing it leaves no copy in Sounds.
    EXPECT_EQ(request->arguments, QStringList({"--volume=52429", places.path("resources/pemble-go.wav")}));
    EXPECT_FALSE(QFileInfo::exists(places.path("Sounds/pemble-go.wav"))) << "a preview copies nothing";
    EXPECT_EQ(installer.previewRequest(SoundChoice::custom("mine.wav"), 1)->arguments.last(),
              places.path("Sounds/mine.wav"));
    EXPECT_EQ(installer.previewRequest(SoundChoice::system("bell"), 1)->arguments.last(),
              places.path("system/bell.oga"));
    // The choice is valid, but its file is not in the resources, so there is nothing to run.
    EXPECT_EQ(installer.previewRequest(SoundChoice::pemble("pemble-knock"), 1), std::nullopt);
    EXPECT_EQ(installer.previewRequest(SoundChoice::custom("gone.wav"), 1), std::nullopt);
}

TEST(SoundCueInstallerPreview, previewsRunThePlayerAndMayOverlap) {
    SoundPlaces places;
    places.fakePlayer();
    places.write("resources/pemble-hello-1.wav", "RIFF");
    places.write("resources/pemble-hello-2.wav", "RIFF");
    const SoundCueInstaller installer = places.installer();
    SoundPreview preview;
    preview.playChoice(installer, SoundChoice::pemble("pemble-hello-1"), 0.5);
    // With random off the entry plays its own sound, and the volume is its level times the overall
    // one: 1.0 * 1.0.
    preview.play(installer, {true, SoundChoice::pemble("pemble-hello-2"), false, 1.0}, 1.0);
    preview.playChoice(installer, SoundChoice::pemble("pemble-knock"), 0.5); // nothing shipped: silent
    EXPECT_EQ(preview.activeCount(), 2);
    // qWaitFor handles events while it waits, which QProcess needs to report that a player has
    // ended; a plain sleep would leave the count unchanged.
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview.activeCount() == 0; }, 60000));
    QStringList lines = QString::fromUtf8(places.read("player.log")).split('\n', Qt::SkipEmptyParts);
    // The two players overlap and may write their lines in either order.
    lines.sort();
    EXPECT_EQ(lines, QStringList({"--volume 0.50 " + places.path("resources/pemble-hello-1.wav"),
                                  "--volume 1.00 " + places.path("resources/pemble-hello-2.wav")}));
}
