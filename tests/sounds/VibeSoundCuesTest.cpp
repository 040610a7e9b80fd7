// The app's block in Mistral Vibe's hooks.toml, and applying the cues to all three agents.
#include "EditClock.h"
#include "ScopedLocale.h"
#include "SoundsTestSupport.h"
#include "TempHome.h"

#include "RunTask.h"

#include "agents/AgentFiles.h"
#include "platform/Preferences.h"
#include "service/DebugLog.h"
#include "service/DebugLogFile.h"
#include "sounds/CodexSoundCueInstaller.h"
#include "sounds/CueHookFile.h"
#include "sounds/VibeSoundCueInstaller.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <toml++/toml.h>

#include <functional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <tuple>

using namespace tarnwick;
using Failure = VibeSoundCueInstaller::Failure;
using tarnwick::test::SoundPlaces;
using tarnwick::test::TempHome;

namespace {

// Runs the Vibe installer on a hooks.toml in a temporary home and compares the file with the exact
// text expected. The base fixture supplies a fake player, sound files and ready-made settings;
// expected blocks come from the installer's own block(), whose text one test pins down literally.
// Later tests let another program save the file between the read and the write, and a derived
// fixture applies the cues to Claude, Codex and Vibe together through applyAll. Where nothing
// should be written, the tests compare bytes, look for a backup, or compare modification times in
// nanoseconds.
qint64 modificationTime(const QString &path) {
    struct stat status {};
    ::stat(QFile::encodeName(path).constData(), &status);
    return qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
}

// The block's first line without its line feed, so expected texts have to add one.
const QString start =
    QStringLiteral("# >>> tarnwick-sound-cue (managed by Tarnwick; edits inside this block are replaced)");

// Each test gets its own home and sound folders, so files left by one test can't reach another.
class VibeSoundCuesTest : public ::testing::Test {
protected:
    TempHome home;
    SoundPlaces places;

    void SetUp() override {
        // Without a player the installers refuse to set up sounds, so one has to be there before
        // the first apply.
        places.fakePlayer();
        for (const char *name : {"start.wav", "perm.wav", "wait.wav", "fin.wav", "plan.wav"}) {
            places.write(QStringLiteral("Sounds/") + name, "x");
        }
    }

    // Takes the sound folders and the player from places but the home from TempHome, so the
    // agents' files land where home.read() looks.
    SoundCueInstaller sounds() const { return SoundCueInstaller(home.path(), places.locations()); }
    VibeSoundCueInstaller vibe() const { return VibeSoundCueInstaller(home.path(), sounds()); }

    // Gives every cue a file but switches on only those in `on`. Vibe is the one chosen tool;
    // tests for more agents replace `tools` afterwards.
    static SoundCueSettings settings(std::initializer_list<SoundCue> on) {
        SoundCueSettings s = SoundCueSettings::defaults();
        s.enabled = true;
        s.tools = {SoundTool::vibe};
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
    static SoundCueSettings usual() {
        return settings({SoundCue::needsPermission, SoundCue::waiting, SoundCue::finished});
    }
    // Dereferences the result unchecked, so the settings need at least one switched-on cue that
    // has a table. With planApproved alone block() returns nothing and this must not be called.
    QString blockFor(const SoundCueSettings &s) const {
        return *VibeSoundCueInstaller::block(sounds().commands(s.cues, s.quietTimes, false, s.volume));
    }
    QString file() const { return QString::fromUtf8(home.read(".vibe/hooks.toml")); }
    QString path() const { return home.file(".vibe/hooks.toml"); }

    // Passes only when apply throws this Failure type with the given kind. Returning normally is
    // reported as a failure of the test.
    void expectFailure(Failure::Kind kind, const SoundCueSettings &s) {
        try {
            vibe().apply(s);
            ADD_FAILURE() << "no failure";
        } catch (const Failure &failure) {
            EXPECT_EQ(failure.kind(), kind);
        }
    }
};

} // namespace

TEST_F(VibeSoundCuesTest, theBlockIsExact) {
    const std::map<SoundCue, QString> commands{
        {SoundCue::sessionStart, "S"}, {SoundCue::needsPermission, "P \"$1\""}, {SoundCue::planApproved, "A"}};
    // Three commands give two tables, since planApproved has none. The command P "$1" comes out
    // with its quotes escaped, as a TOML basic string needs.
    EXPECT_EQ(*VibeSoundCueInstaller::block(commands), start + R"(
[[hooks]]
name = "tarnwick-session-start"
type = "session_start"
match = "startup"
command = "S"
timeout = 10.0

[[hooks]]
name = "tarnwick-needs-permission"
type = "notification"
match = "approval_requested"
command = "P \"$1\""
timeout = 10.0
# <<< tarnwick-sound-cue
)");
    // No table to write means no block at all, not a start and end line with nothing between them.
    EXPECT_EQ(VibeSoundCueInstaller::block({{SoundCue::planApproved, "A"}}), std::nullopt);
    EXPECT_EQ(VibeSoundCueInstaller::block({}), std::nullopt);

    const std::vector<std::pair<QString, QString>> strings{
        {"plain", R"("plain")"},
        {"a\"b\\c", R"("a\"b\\c")"},
        {QString("\b\t\n\f\r"), R"("\b\t\n\f\r")"},
        {QString(QChar(1)) + QChar(0x1F) + QChar(0x7F), R"("\u0001\u001F\u007F")"},
        {QString::fromUtf8("caf\u00e9 \U0001F514"), QString::fromUtf8("\"caf\u00e9 \U0001F514\"")},
    };
    for (const auto &[text, quoted] : strings) {
        EXPECT_EQ(VibeSoundCueInstaller::tomlString(text), quoted);
    }
}

TEST_F(VibeSoundCuesTest, createsTheFileAndEveryCommandReadsBack) {
    SoundCueSettings s = usual();
    s.quietTimes = {QuietTime{QUuid(), 1320, 480}};
    vibe().apply(s);
    EXPECT_EQ(file(), blockFor(s));
    // There was no earlier file, so there is nothing to back up.
    EXPECT_FALSE(home.exists(".vibe/hooks.toml.tarnwick-backup"));
    // The shell command quotes its variable, and those quotes must arrive escaped inside the TOML
    // string.
    EXPECT_TRUE(file().contains(R"(\"$t\")"));
    struct stat status {};
    ::stat(QFile::encodeName(path()).constData(), &status);
    // The mask drops the file type bits and leaves the permissions: the new file is for its owner
    // alone, and so is the new folder checked next.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    ::stat(QFile::encodeName(home.file(".vibe")).constData(), &status);
    EXPECT_EQ(status.st_mode & 0777, 0700u);

    // Reads the file with a TOML parser, so the escaping is checked by undoing it and not just by
    // comparing it with the installer's own text.
    const toml::table table = toml::parse(file().toStdString());
    const toml::array *hooks = table["hooks"].as_array();
    ASSERT_NE(hooks, nullptr);
    ASSERT_EQ(hooks->size(), 3u);
    const auto commands = sounds().commands(s.cues, s.quietTimes, false, s.volume);
    // The order in which the tables are expected in the file; the index pairs each table with its
    // cue.
    const SoundCue order[] = {SoundCue::needsPermission, SoundCue::waiting, SoundCue::finished};
    for (std::size_t i = 0; i < 3; ++i) {
        const toml::table &hook = *hooks->get(i)->as_table();
        // A missing command reads as an empty string and so fails the comparison instead of
        // throwing.
        EXPECT_EQ(QString::fromStdString(hook["command"].value_or(std::string())), commands.at(order[i]));
        EXPECT_EQ(hook["timeout"].value_or(0.0), 10.0);
    }
    EXPECT_EQ((*hooks)[0].as_table()->at("match").value_or(std::string()), "approval_requested");
}

TEST_F(VibeSoundCuesTest, theUsersTextStaysAsItWas) {
    home.write(".vibe/hooks.toml", "# mine\nx = 1");
    vibe().apply(usual());
    // The user's text has no final line feed, so two are added: one ends "x = 1", the other makes
    // the empty line before the block.
    EXPECT_EQ(file(), "# mine\nx = 1\n\n" + blockFor(usual()));
    EXPECT_EQ(home.read(".vibe/hooks.toml.tarnwick-backup"), "# mine\nx = 1");

    // Again: nothing changes, nothing is written.
    const qint64 time = modificationTime(path());
    vibe().apply(usual());
    // Comparing the text wouldn't show a rewrite with the same bytes; the modification time does.
    EXPECT_EQ(modificationTime(path()), time);

    // Other sounds: the block is replaced whole.
    vibe().apply(settings({SoundCue::sessionStart}));
    EXPECT_EQ(file(), "# mine\nx = 1\n\n" + blockFor(settings({SoundCue::sessionStart})));

    // Off: the block and the empty line before it go; the text now ends with a line feed.
    SoundCueSettings off = usual();
    // Sounds stay enabled here. Leaving Vibe out of the chosen tools must take the block out just
    // as switching sounds off does.
    off.tools = {SoundTool::claude};
    vibe().apply(off);
    EXPECT_EQ(file(), "# mine\nx = 1\n");

    // A text ending in a line feed gets one more, for one empty line before the block.
    vibe().apply(usual());
    EXPECT_EQ(file(), "# mine\nx = 1\n\n" + blockFor(usual()));

    // Plan approved alone has no table: the block goes.
    vibe().apply(settings({SoundCue::planApproved}));
    EXPECT_EQ(file(), "# mine\nx = 1\n");
}

// Each row a hooks.toml of the user's with numbers in it: every byte of it stays when the block goes in and when
// it comes out again, under the C locale and under one with a decimal comma.
struct VibeNumberCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char *name;
    const char *file;
};

// GoogleTest finds this by argument lookup and prints the short name in its messages instead of
// the struct's raw bytes.
void PrintTo(const VibeNumberCase &c, std::ostream *out) {
    *out << c.name;
}

// Spellings that reading and writing the values anew would lose: 1.50 could come back as 1.5,
// 1_000 as 1000, 0x1F as 31 and +5 as 5. They survive only if the user's text is carried over as
// text.
const VibeNumberCase vibeNumberCases[] = {
    {"floats", "tenth = 0.1\nlong = 123456789.123456789\ntrailing = 1.50\nexponent = 6.02E+23\nzero = -0.0\n"},
    {"integers", "grouped = 1_000\nhex = 0x1F\noctal = 0o0755\nbinary = 0b0101\nsigned = +5\nzero = -0\n"},
    {"specialFloats", "up = +inf\ndown = -inf\nnothing = -nan\nsmall = 5e-324\n"},
    {"inArraysAndInlineTables", "list = [1_000, 0.10, +5]\ntable = {a = 1e3, b = [0x1f]}\n"},
    {"inTheUsersOwnHook", "[[hooks]]\nname = \"mine\"\ntype = \"notification\"\nmatch = \"turn_completed\"\n"
                          "command = \"say done\"\ntimeout = 2.50\nretries = 0x3\n"},
    {"crlfLines", "tenth = 0.1\r\ngrouped = 1_000\r\n"},
};

// Uses WithParamInterface because the fixture already derives from ::testing::Test; TestWithParam
// would bring in that base a second time.
class VibeNumbersTest : public VibeSoundCuesTest,
                        public ::testing::WithParamInterface<std::tuple<const char *, VibeNumberCase>> {};

TEST_P(VibeNumbersTest, keepTheirBytesWhenTheBlockGoesInAndOut) {
    // Set before either apply, so both putting the block in and taking it out run under the
    // locale.
    const test::ScopedLocale locale(std::get<0>(GetParam()));
    const QByteArray original = std::get<1>(GetParam()).file;
    home.write(".vibe/hooks.toml", original);
    home.age(".vibe/hooks.toml"); // a file saved long ago: no save of another program under way

    vibe().apply(usual());
    // Follows the case's own line breaks. For crlfLines it is CR LF, and each line feed of the
    // expected block is replaced by it. As every case ends with a line break, one more makes the
    // empty line.
    const QString ending = VibeSoundCueInstaller::lineEnding(QString::fromUtf8(original));
    EXPECT_EQ(file(),
              QString::fromUtf8(original) + ending + QString(blockFor(usual())).replace(QStringLiteral("\n"), ending));

    SoundCueSettings off = usual();
    off.enabled = false;
    vibe().apply(off);
    // Exact equality is possible because each case ends with a line break. A text without one
    // would come back with one added.
    EXPECT_EQ(home.read(".vibe/hooks.toml"), original);
}

INSTANTIATE_TEST_SUITE_P(Numbers, VibeNumbersTest,
                         ::testing::Combine(::testing::ValuesIn(test::ScopedLocale::numberLocales),
                                            ::testing::ValuesIn(vibeNumberCases)),
                         [](const auto &param) {
                             // The test names have to be unique. Anything but the C locale gets
                             // the German_ prefix, so a second locale of that kind in the list
                             // would produce duplicates, such as German_floats twice.
                             return std::string(std::get<0>(param.param)) == "C"
                                        ? std::string("C_") + std::get<1>(param.param).name
                                        : std::string("German_") + std::get<1>(param.param).name;
                         });

TEST_F(VibeSoundCuesTest, aFileTheAppMadeGoesWithTheBlock) {
    vibe().apply(usual());
    SoundCueSettings off = usual();
    off.enabled = false;
    vibe().apply(off);
    EXPECT_FALSE(home.exists(".vibe/hooks.toml"));
    // Applied again with the file already gone: removal has to cope with a missing file and must
    // not create one.
    vibe().apply(off);
    EXPECT_FALSE(home.exists(".vibe/hooks.toml")) << "nothing to take out, nothing made";

    // A mention of tarnwick- in a comment: nothing to take out, nothing written.
    home.write(".vibe/hooks.toml", "# tarnwick-sound-cue is Tarnwick's\n");
    const qint64 time = modificationTime(path());
    vibe().apply(off);
    EXPECT_EQ(modificationTime(path()), time);
    EXPECT_FALSE(home.exists(".vibe/hooks.toml.tarnwick-backup"));
}

TEST_F(VibeSoundCuesTest, refusesWhatItCannotTellApart) {
    const QByteArray block = blockFor(usual()).toUtf8();
    // In order: two blocks, a start without an end, an end before its start, an app-like hook name
    // in single quotes, the same name indented and without spaces around the equals sign before a
    // sound block, and bytes that aren't UTF-8. The two name rows show that the check can't rest
    // on one way of writing the line.
    const std::vector<std::pair<QByteArray, Failure::Kind>> broken{
        {block + block, Failure::Kind::brokenBlock},
        {start.toUtf8() + "\nx = 1\n", Failure::Kind::brokenBlock},
        {"# <<< tarnwick-sound-cue\n" + start.toUtf8() + "\n", Failure::Kind::brokenBlock},
        {"[[hooks]]\nname = 'tarnwick-mine'\n", Failure::Kind::nameOutsideBlock},
        {"[[hooks]]\n  name=\"tarnwick-x\"\n" + block, Failure::Kind::nameOutsideBlock},
        {"x = \"\xff\xfe\"\n", Failure::Kind::unreadableHooks},
    };
    SoundCueSettings off = usual();
    off.enabled = false;
    for (const auto &[bytes, kind] : broken) {
        home.write(".vibe/hooks.toml", bytes);
        expectFailure(kind, usual());
        // Taking the block out is refused for the same reason as putting it in. Both can use one
        // written file, because a refusal leaves it unchanged.
        expectFailure(kind, off);
        EXPECT_EQ(home.read(".vibe/hooks.toml"), bytes);
        EXPECT_FALSE(home.exists(".vibe/hooks.toml.tarnwick-backup"));
    }
    EXPECT_EQ(Failure(Failure::Kind::unreadableHooks).userText(),
              "Tarnwick couldn't read ~/.vibe/hooks.toml as text, so it left the file alone.");
    EXPECT_EQ(Failure(Failure::Kind::brokenBlock).userText(),
              QString::fromUtf8("The Tarnwick section in ~/.vibe/hooks.toml has lost a start or end line, or appears "
                                "twice, so Tarnwick left the file alone. Delete the lines from \u201c# >>> "
                                "tarnwick-sound-cue\u201d to \u201c# <<< tarnwick-sound-cue\u201d and try again."));
    EXPECT_EQ(Failure(Failure::Kind::nameOutsideBlock).userText(),
              QString::fromUtf8("~/.vibe/hooks.toml has a hook named \u201ctarnwick-\u2026\u201d outside Tarnwick's "
                                "section, so Tarnwick left the file alone. Rename or remove it and try again."));
}

TEST_F(VibeSoundCuesTest, aFileWithCarriageReturnsKeepsThemOnEveryLineWritten) {
    // Expects text with bare line feeds. Text that already had CR LF would end up with two
    // carriage returns before each line feed.
    const auto crlf = [](QString text) { return text.replace("\n", "\r\n"); };
    // Starts with a block for another cue, so the installer has to recognise its own block with CR
    // LF line ends and replace it, not add a second.
    home.write(".vibe/hooks.toml", crlf("# mine\nx = 1\n\n" + blockFor(settings({SoundCue::finished}))).toUtf8());
    vibe().apply(usual());
    EXPECT_EQ(file(), crlf("# mine\nx = 1\n\n" + blockFor(usual())));
    // With every CR LF pair taken out, a line feed that is left must have been written without its
    // carriage return.
    EXPECT_FALSE(QString(file()).replace("\r\n", "").contains('\n')) << "a line written with a bare line feed";
    SoundCueSettings off = usual();
    off.enabled = false;
    vibe().apply(off);
    EXPECT_EQ(file(), "# mine\r\nx = 1\r\n");

    // Without a final line break the empty line before the block is made of two CRLFs.
    home.write(".vibe/hooks.toml", "# mine\r\nx = 1");
    vibe().apply(usual());
    EXPECT_EQ(file(), crlf("# mine\nx = 1\n\n" + blockFor(usual())));
}

// ---- Another program saving the file meanwhile -----------------------------------------------------------------

TEST_F(VibeSoundCuesTest, aSaveWhileEditingIsKeptAndOneMoreLeavesTheFileAlone) {
    const SoundCueSettings s = usual();
    // Worked out once and handed to each plan, so a second look differs only in the file's
    // version.
    const auto commands = sounds().commands(s.cues, s.quietTimes, false, s.volume);
    // Every save here is dated on the edit's clock, as though made that moment.
    test::EditClock clock;
    // Takes its timing from the same clock that dates the saves, so the test decides how recent a
    // save looks to the edit.
    const CueHookFile hookFile(path(), home.path(), clock.timing());
    const auto saveNow = [&](const QByteArray &bytes) { clock.stamp(home.write(".vibe/hooks.toml", bytes)); };
    int plans = 0;
    // `save` runs, as an editor's save, between the writer's read and its replace of each version.
    const auto editSaving = [&](const std::function<void(int plan)> &save) {
        // Set back for each edit. The count then tells how many versions were read and planned
        // before the edit ended.
        plans = 0;
        return hookFile.edit([&](const CueHookFile::Version &version, bool again) {
            save(++plans);
            return vibe().plannedHooks(version, true, commands, again);
        });
    };

    // Once: the edit is made again on the saved version, and both are in the file.
    saveNow("# mine\n");
    // The first plan is made from "# mine", but the file already holds "saved = 1" by then, so
    // that plan is dropped. The second plan meets no new save and is written.
    EXPECT_EQ(editSaving([&](int plan) {
                  if (plan == 1) {
                      saveNow("# mine\nsaved = 1\n");
                  }
              }),
              CueHookFile::Ending::written);
    EXPECT_EQ(plans, 2);
    EXPECT_EQ(file(), "# mine\nsaved = 1\n\n" + blockFor(s));
    EXPECT_EQ(home.read(".vibe/hooks.toml.tarnwick-backup"), "# mine\nsaved = 1\n") << "the version the write replaced";

    // At every look: the second change is never written over.
    saveNow("# mine\n");
    // Plan 1 saves "saved = 1" and plan 2 saves "saved = 2". After the second change the edit
    // gives up, so the file ends with the editor's last text and no block.
    EXPECT_EQ(editSaving([&](int plan) { saveNow("# mine\nsaved = " + QByteArray::number(plan) + "\n"); }),
              CueHookFile::Ending::changed);
    EXPECT_EQ(plans, 2);
    EXPECT_EQ(home.read(".vibe/hooks.toml"), "# mine\nsaved = 2\n");

    // Emptied after it was read with content: an editor writing it in place, whose bytes are still to come.
    saveNow("# mine\n");
    EXPECT_EQ(editSaving([&](int) { saveNow(""); }), CueHookFile::Ending::changed);
    // An emptied file ends the edit after one plan. Planning again would treat the empty text as
    // the user's whole file and write a block into it.
    EXPECT_EQ(plans, 1);
    EXPECT_EQ(home.read(".vibe/hooks.toml"), "");

    // Half-written when it is read again: it is another program's save under way, not the user's mistake.
    saveNow("# mine\n");
    try {
        // "saved = " has no value and isn't valid TOML. On a first look such a text is refused as
        // invalidToml; here it turns up on the second look, and the failure has to be
        // hooksChanged.
        editSaving([&](int) { saveNow("# mine\nsaved = "); });
        ADD_FAILURE() << "written over a half-saved file";
    } catch (const Failure &failure) {
        EXPECT_EQ(failure.kind(), Failure::Kind::hooksChanged);
    }
    EXPECT_EQ(home.read(".vibe/hooks.toml"), "# mine\nsaved = ");

    // The removal of the app's own file looks again too: what the editor added stays.
    QFile::remove(path());
    // The file and the backup go first, so that the next apply creates the file itself and it
    // holds nothing but the block.
    QFile::remove(home.file(".vibe/hooks.toml.tarnwick-backup"));
    vibe().apply(s);
    plans = 0;
    // Plans a removal: false in place of true, and no commands. From the first version nothing
    // would be left and the file would go. The hook appended meanwhile forces a second plan, which
    // has text to keep.
    EXPECT_EQ(hookFile.edit([&](const CueHookFile::Version &version, bool again) {
        if (++plans == 1) {
            saveNow(home.read(".vibe/hooks.toml") + "\n[[hooks]]\nname = \"mine\"\n");
        }
        return vibe().plannedHooks(version, false, {}, again);
    }),
              CueHookFile::Ending::written);
    // The leading line feed belongs to what the editor appended after the block, so it stays.
    EXPECT_EQ(file(), "\n[[hooks]]\nname = \"mine\"\n");

    EXPECT_EQ(Failure(Failure::Kind::hooksChanged).userText(),
              "Mistral Vibe kept saving its hooks file (~/.vibe/hooks.toml), so Tarnwick could not change it yet. It "
              "will go through once Mistral Vibe pauses: try again then.");
}

// ---- What switching on made goes with switching off ----------------------------------------------------------

TEST_F(VibeSoundCuesTest, switchingOnThenOffLeavesNothingItMade) {
    SoundCueSettings off = usual();
    off.enabled = false;

    // Made with the file, rewritten with other sounds (the app's own version is never backed up), then taken
    // away with it: Mistral Vibe's folder is not left behind to count as an installed Mistral Vibe.
    vibe().apply(usual());
    // This second write replaces an existing file, yet no backup may appear, because that file
    // held only the app's own text.
    vibe().apply(settings({SoundCue::sessionStart}));
    EXPECT_FALSE(home.exists(".vibe/hooks.toml.tarnwick-backup"));
    vibe().apply(off);
    EXPECT_FALSE(home.exists(".vibe"));

    // Plan approved alone writes no block, and makes no folder either.
    vibe().apply(settings({SoundCue::planApproved}));
    EXPECT_FALSE(home.exists(".vibe"));

    // A folder that was there stays, empty as it was.
    home.mkdir(".vibe");
    vibe().apply(usual());
    vibe().apply(off);
    EXPECT_FALSE(home.exists(".vibe/hooks.toml"));
    EXPECT_TRUE(QFileInfo(home.file(".vibe")).isDir());
    // Clears the folder away so that the next apply has to make it again; the last case is about a
    // folder the app made.
    QDir(home.file(".vibe")).removeRecursively();

    // One the app made that holds something else by then stays, with what is in it.
    vibe().apply(usual());
    home.write(".vibe/config.toml", "x = 1\n");
    vibe().apply(off);
    EXPECT_FALSE(home.exists(".vibe/hooks.toml"));
    EXPECT_EQ(home.read(".vibe/config.toml"), "x = 1\n");
}

TEST_F(VibeSoundCuesTest, detectsMistralVibeByItsFolder) {
    home.mkdir(".vibe");
    // The folder alone is enough: it is empty, with no hooks or config file in it.
    EXPECT_TRUE(test::runTask(VibeSoundCueInstaller::isDetected(home.path())));
}

// ---- All three agents ----------------------------------------------------------------------------------------

namespace {

// Adds a preferences store to the Vibe fixture, since applyAll saves the settings as well as
// writing the agents' files.
class ApplyAllTest : public VibeSoundCuesTest {
protected:
    // Has to come before `preferences`, whose initialiser uses this folder's path, and it outlives
    // it on destruction too.
    QTemporaryDir preferencesFolder;
    platform::Preferences preferences{preferencesFolder.path() + "/preferences.json"};

    // The result has one entry for each tool that failed, with the text for the user. An empty map
    // means every tool went through.
    std::map<SoundTool, QString> applyAll(const SoundCueSettings &s) { return sounds().applyAll(s, preferences); }
    static SoundCueSettings everywhere() {
        SoundCueSettings s = usual();
        s.tools = {SoundTool::claude, SoundTool::codex, SoundTool::vibe};
        return s;
    }
    bool claudeHasAppEntries() const { return home.read(".claude/settings.json").contains("tarnwick-sound-cue"); }
    bool codexHasAppEntries() const { return home.read(".codex/hooks.json").contains("tarnwick-sound-cue"); }
    bool vibeHasBlock() const { return home.read(".vibe/hooks.toml").contains("tarnwick-sound-cue"); }
};

} // namespace

TEST_F(ApplyAllTest, installsAllThreeAndSoundsOffCleansAllThree) {
    // Each agent's file starts with content of the user's, so the clean-up below can show that it
    // comes back.
    home.write(".claude/settings.json", R"({"model": "opus"})");
    home.write(".codex/hooks.json", R"({"hooks": {}})");
    home.write(".vibe/hooks.toml", "# mine\n");
    EXPECT_TRUE(applyAll(everywhere()).empty());
    EXPECT_TRUE(claudeHasAppEntries());
    EXPECT_TRUE(codexHasAppEntries());
    EXPECT_TRUE(vibeHasBlock());
    EXPECT_EQ(SoundCueSettings::load(preferences), everywhere());

    SoundCueSettings off = everywhere();
    off.enabled = false;
    EXPECT_TRUE(applyAll(off).empty());
    // Written anew, and, as the user had it, without a final line feed.
    EXPECT_EQ(home.read(".claude/settings.json"),
              AgentFiles::serialiseJson(nlohmann::json{{"model", "opus"}}).chopped(1));
    // Compared as parsed JSON, so a change of layout would pass here; the other two files are
    // compared byte by byte.
    EXPECT_EQ(*AgentFiles::parseJson(home.read(".codex/hooks.json")), nlohmann::json::parse(R"({"hooks": {}})"));
    EXPECT_EQ(home.read(".vibe/hooks.toml"), "# mine\n");
    EXPECT_FALSE(SoundCueSettings::load(preferences).enabled);
}

TEST_F(ApplyAllTest, eachFailingToolGetsItsOwnTextAndTheOthersStillRun) {
    // An array is valid JSON but not the object the settings need, while "{oops" isn't JSON at
    // all. Each is refused with its own agent's text.
    home.write(".claude/settings.json", "[]");
    home.write(".codex/hooks.json", "{oops");
    const std::map<SoundTool, QString> failures = applyAll(everywhere());
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures.at(SoundTool::claude),
              SoundCueInstaller::Failure(SoundCueInstaller::Failure::Kind::unreadableSettings).userText());
    EXPECT_EQ(failures.at(SoundTool::codex),
              CodexSoundCueInstaller::Failure(CodexSoundCueInstaller::Failure::Kind::unreadableHooks).userText());
    // A failure in the other two tools doesn't stop Vibe from getting its block.
    EXPECT_TRUE(vibeHasBlock());
    EXPECT_EQ(SoundCueSettings::load(preferences), everywhere()) << "saved before any writer ran";

    // No player: every chosen tool says so, and nothing is written.
    QFile::remove(places.path("bin/pw-play"));
    // Made readable again, so that the text for Claude below is about the missing player and not
    // about the file.
    home.write(".claude/settings.json", "{}");
    const std::map<SoundTool, QString> silent = applyAll(everywhere());
    ASSERT_EQ(silent.size(), 3u);
    for (const auto &[tool, text] : silent) {
        EXPECT_EQ(text, "Tarnwick couldn't find a sound player (pw-play, paplay or play), so it set up no sounds.");
    }
    EXPECT_EQ(home.read(".claude/settings.json"), "{}");
}

TEST_F(ApplyAllTest, onlyCodexChosenTakesTheOthersOut) {
    // Installs everywhere first, so there is something to take out of Claude and Vibe.
    EXPECT_TRUE(applyAll(everywhere()).empty());
    SoundCueSettings codexOnly = everywhere();
    codexOnly.tools = {SoundTool::codex};
    EXPECT_TRUE(applyAll(codexOnly).empty());
    EXPECT_FALSE(claudeHasAppEntries());
    EXPECT_TRUE(codexHasAppEntries());
    EXPECT_FALSE(home.exists(".vibe/hooks.toml")) << "the app made it, so it went with the block";
}

// ---- The file as TOML ------------------------------------------------------------------------------------------

namespace {

struct TomlFixture {
    const char *name;
    QByteArray bytes;
    std::optional<Failure::Kind> refused; // nothing: the block goes in, and out again
};

// The user's "mine" hook as the file holds it, or nothing.
std::optional<std::string> ownHookCommand(const QByteArray &bytes) {
    // The length is passed along, so the bytes needn't end at a null. Invalid TOML makes parse
    // throw by default, so this is for files that are known to parse.
    const toml::table document = toml::parse(std::string_view(bytes.constData(), size_t(bytes.size())));
    if (const toml::array *hooks = document.get_as<toml::array>("hooks")) {
        for (const toml::node &hook : *hooks) {
            if (hook.as_table() != nullptr && (*hook.as_table())["name"].value_or(std::string()) == "mine") {
                // A "mine" hook without a command gives an empty string, which stays distinct from
                // no such hook at all.
                return (*hook.as_table())["command"].value_or(std::string());
            }
        }
    }
    return std::nullopt;
}

} // namespace

TEST_F(ApplyAllTest, aFileItCannotExtendSafelyIsLeftAloneAndTheSoundsPageSaysSo) {
    SoundCueSettings on = usual();
    SoundCueSettings off = on;
    off.enabled = false;
    const QByteArray block = blockFor(on).toUtf8();
    const QByteArray own = "[[hooks]]\nname = \"mine\"\ntype = \"notification\"\nmatch = \"turn_completed\"\n"
                           "command = \"echo done\"\n";
    // An inline list is closed and can't take [[hooks]] tables, and [hooks], hooks.enabled and
    // [hooks.mine] make hooks a table instead of a list. A key right after the block falls into
    // the block's last table, so moving the block would change its meaning. Under [other],
    // hooks.enabled is a different key and does no harm. The nan row matters because nan isn't
    // equal to itself, so comparing the values before and after with plain equality would see a
    // change.
    const std::vector<TomlFixture> fixtures{
        {"an inline list", "hooks = [ { name = \"mine\", command = \"echo done\" } ]\n", Failure::Kind::cannotExtend},
        {"a [hooks] table", "[hooks]\nenabled = true\n", Failure::Kind::cannotExtend},
        {"a dotted key", "hooks.enabled = true\n", Failure::Kind::cannotExtend},
        {"a table inside hooks", "[hooks.mine]\ncommand = \"echo done\"\n", Failure::Kind::cannotExtend},
        {"an empty inline list", "hooks = []\n", Failure::Kind::cannotExtend},
        {"a key after the block, read as the block's", "# mine\n\n" + block + "retries = 2\n",
         Failure::Kind::cannotExtend},
        {"a broken file", "[[hooks]]\nname = \"mine\n", Failure::Kind::invalidToml},
        {"a broken file holding the block", "x = \n\n" + block, Failure::Kind::invalidToml},
        {"a broken CRLF file", "x = 1\r\ny = \r\n", Failure::Kind::invalidToml},
        // Still working:
        {"the user's own [[hooks]] tables", own, std::nullopt},
        {"own tables after the block", "# mine\n\n" + block + "\n" + own, std::nullopt},
        {"other tables, dotted keys inside them, not a number",
         "title = \"x\"\n\n[other]\nhooks.enabled = true\nn = nan\n", std::nullopt},
        {"a CRLF file", QByteArray("# mine\n" + own).replace("\n", "\r\n"), std::nullopt},
        {"comments only", "# nothing yet\n", std::nullopt},
        {"an empty file", "", std::nullopt},
    };
    for (const TomlFixture &fixture : fixtures) {
        SCOPED_TRACE(fixture.name);
        // An earlier row may have left a backup, and the refused rows check that there is none.
        QFile::remove(home.file(".vibe/hooks.toml.tarnwick-backup"));
        home.write(".vibe/hooks.toml", fixture.bytes);
        home.age(".vibe/hooks.toml"); // the user's file as saved a while ago, not a save under way
        if (fixture.refused) {
            const std::map<SoundTool, QString> failures = applyAll(on);
            // A failed ASSERT leaves the whole test, so the rows after it don't run.
            ASSERT_EQ(failures.size(), 1u);
            EXPECT_EQ(failures.at(SoundTool::vibe), Failure(*fixture.refused).userText());
            // Only a file that mentions the app's name has anything to take out; for those rows,
            // switching off must fail with the same text.
            if (fixture.bytes.contains("tarnwick-")) {
                EXPECT_EQ(applyAll(off), failures);
            }
            EXPECT_EQ(home.read(".vibe/hooks.toml"), fixture.bytes);
            EXPECT_FALSE(home.exists(".vibe/hooks.toml.tarnwick-backup"));
            continue;
        }
        // The word may also stand in a comment, as in "# mine"; the parsed lookup then decides
        // whether there is such a hook.
        const std::optional<std::string> ownBefore =
            fixture.bytes.contains("mine") ? ownHookCommand(fixture.bytes) : std::nullopt;
        EXPECT_TRUE(applyAll(on).empty());
        const QByteArray written = home.read(".vibe/hooks.toml");
        EXPECT_TRUE(written.contains(start.toUtf8()));
        EXPECT_EQ(ownHookCommand(written), ownBefore) << "the user's own hook loads as before";
        // The three cues of usual() give three tables, and the user's own hook makes a fourth. A
        // block already in the fixture is replaced, so it adds none.
        EXPECT_EQ(
            toml::parse(std::string_view(written.constData(), size_t(written.size())))["hooks"].as_array()->size(),
            (ownBefore ? 4u : 3u));
        EXPECT_TRUE(applyAll(off).empty());
        // Compared with the fixture less its block and not with the fixture itself, because one
        // row starts with a block that switching off also takes out.
        EXPECT_EQ(home.read(".vibe/hooks.toml"),
                  VibeSoundCueInstaller::removingBlock(QString::fromUtf8(fixture.bytes)).toUtf8());
    }

    EXPECT_EQ(Failure(Failure::Kind::invalidToml).userText(),
              "Your Mistral Vibe hooks file isn't valid TOML, so Tarnwick left it alone. Fix ~/.vibe/hooks.toml and "
              "try again.");
    EXPECT_EQ(Failure(Failure::Kind::cannotExtend).userText(),
              "Tarnwick can't add its [[hooks]] tables to ~/.vibe/hooks.toml, or take them out, without changing how "
              "the rest of the file reads, so it left the file alone. Write your own hooks as [[hooks]] tables, "
              "outside Tarnwick's section, and try again.");
}
