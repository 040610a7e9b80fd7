// XScreenSaver's settings file: our entry in its programs list, the chosen saver and start delay it gives, and
// the installer's edits, previews and picker under XScreenSaver (with fake xscreensaver programs).
#include "saver-app/ScreensaverEnvironment.h"
#include "saver-app/ScreensaverInstaller.h"
#include "saver-app/ScreensaverSystemState.h"
#include "saver-app/XScreenSaverConfig.h"

#include "platform/AtomicFile.h"
#include "service/DebugLog.h"

#include "FifoWatchdog.h"
#include "RunTask.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <system_error>

#include <future>
#include <memory>
#include <optional>
#include <vector>

#include <sys/stat.h>

using namespace tarnwick;
using tarnwick::test::TempHome;
using Choice = tarnwick::ScreensaverSystemState::Choice;
using namespace std::chrono_literals;

namespace {

// As XScreenSaver's settings program writes it (abridged), with one entry over two lines and one turned off.
const QByteArray settingsFile = "# XScreenSaver Preferences File\n"
                                "# Written by xscreensaver-settings 6.06 for pat on Sun Dec 27 09:00:00 2026.\n"
                                "# https://www.jwz.org/xscreensaver/\n"
                                "\n"
                                "timeout:\t0:10:00\n"
                                "cycle:\t\t0:10:00\n"
                                "lock:\t\tFalse\n"
                                "mode:\t\tone\n"
                                "selected:\t1\n"
                                "textMode:\tdate\n"
                                "\n"
                                "programs:\t\t\t\t\t\t\t\t      \\\n"
                                "\t\t\t\tmaze -root\t\t\t\t    \\n\\\n"
                                "  GL: \t\t\t\tsuperquadrics -root\t\t\t    \\n\\\n"
                                "-\t\t\t\tattraction -root\t\t\t    \\n\\\n"
                                "\t\t     \"Qix (solid)\"  qix -root -solid -segments 100\t\t    \\n\\\n"
                                "\t   \"Qix (transparent)\"  qix -root -count 4 -solid\t\t      \\\n"
                                "\t\t\t\t-transparent\t\t\t\t    \\n\\\n"
                                "  GL: \t\t\t\t/usr/libexec/xscreensaver/xanalogtv -root\t\t\t\t    \\n\n"
                                "\n"
                                "\n"
                                "pointerHysteresis:\t10\n"
                                "authWarningSlack:\t20\n";

// The path has a space in it, so a command that runs the saver must be quoted. It is also what the
// parser is given to tell our entries from others: a command inside this folder is ours.
const QString folder = QStringLiteral("/home/pat/.local/share/Tarnwick/Screen Savers/Tarnwick.saver");
const QString program = folder + QStringLiteral("/tarnwick-saver");

// Replaces the whole line of a setting, so "selected:\t1" with the value 6 becomes "selected:\t6".
// The search starts with the newline before the key, which keeps it from matching inside another
// line but also means a key on the very first line is not found. A missing key leaves the bytes as
// they were.
QByteArray withSetting(QByteArray bytes, const QByteArray &key, const QByteArray &value) {
    const qsizetype at = bytes.indexOf("\n" + key + ":");
    if (at < 0) {
        return bytes;
    }
    const qsizetype end = bytes.indexOf('\n', at + 1);
    return bytes.replace(at + 1, end - at - 1, key + ":\t" + value);
}

// Takes the line out together with its own newline, so no blank line is left: with newlines at 10
// and 20, the ten bytes from 11 to 20 go. As above, a missing key changes nothing.
QByteArray withoutSetting(QByteArray bytes, const QByteArray &key) {
    const qsizetype at = bytes.indexOf("\n" + key + ":");
    if (at < 0) {
        return bytes;
    }
    const qsizetype end = bytes.indexOf('\n', at + 1);
    return bytes.remove(at + 1, end - at);
}

int countOf(const QByteArray &bytes, const QByteArray &part) {
    return int(bytes.count(part));
}

} // namespace

TEST(XScreenSaverConfig, ReadsTheProgramsListAsXScreenSaverCountsIt) {
    const XScreenSaverConfig config(settingsFile, folder);
    ASSERT_TRUE(config.hasProgramsList());
    const std::vector<XScreenSaverConfig::Program> &programs = config.programs();
    // Six entries from seven lines: the transparent Qix goes on over a second line and still
    // counts once.
    ASSERT_EQ(programs.size(), 6U);
    QStringList names;
    for (const XScreenSaverConfig::Program &entry : programs) {
        names.append(XScreenSaverConfig::displayName(entry));
        // The name was just appended, so its position is the size less one. Indexes start at 0 and
        // run on without gaps through the entry that is turned off, which is what lets "selected:"
        // be used as an index.
        EXPECT_EQ(entry.index, int(names.size() - 1));
        EXPECT_FALSE(entry.ours);
    }
    // A quoted name is shown as it stands. Without one the program's file name serves, without its
    // folder or arguments, and the "GL:" mark is not part of it.
    EXPECT_EQ(names,
              (QStringList{"maze", "superquadrics", "attraction", "Qix (solid)", "Qix (transparent)", "xanalogtv"}));
    // The leading "-" turns an entry off but does not take it out of the count.
    EXPECT_FALSE(programs[2].enabled);
    // The continuation mark and the tabs around it shrink to one space, so the command reads as if
    // it stood on one line.
    EXPECT_EQ(programs[4].command, QStringLiteral("qix -root -count 4 -solid -transparent"));
    // Both line numbers are inclusive: an entry on one line gives 0, this one over two lines gives
    // 1.
    EXPECT_EQ(programs[4].lastLine - programs[4].firstLine, 1);
    EXPECT_EQ(config.ourIndex(), std::nullopt);
    EXPECT_EQ(config.value(QStringLiteral("timeout")), QStringLiteral("0:10:00"));
    // A key the file lacks is nullopt, not an empty string, so callers can tell it from one that
    // is set to nothing.
    EXPECT_EQ(config.value(QStringLiteral("imageDirectory")), std::nullopt);
}

TEST(XScreenSaverConfig, AddsOneEntryAtTheEndAndTakesItAwayByteForByte) {
    const XScreenSaverConfig config(settingsFile, folder);
    const std::optional<QByteArray> added = config.withEntry(program);
    ASSERT_TRUE(added);
    const XScreenSaverConfig after(*added, folder);
    ASSERT_EQ(after.programs().size(), 7U);
    // Index 6 is the seventh place, right after the six that were there. Adding it anywhere
    // earlier would shift the entries behind it and make "selected:" point at a different saver.
    EXPECT_EQ(after.ourIndex(), 6) << "no other entry moves, so \"selected:\" keeps its saver";
    EXPECT_EQ(after.programs()[6].name, QStringLiteral("Tarnwick"));
    // Single quotes keep the path in one piece in spite of the space in the folder's name.
    EXPECT_EQ(after.programs()[6].command, "'" + program + "' -root");
    EXPECT_EQ(XScreenSaverConfig::displayName(after.programs()[5]), QStringLiteral("xanalogtv"));

    // Every line but the list's former last one (which goes on to ours) is as it was.
    const QList<QByteArray> before = settingsFile.split('\n');
    QList<QByteArray> now = added->split('\n');
    // Our line stands directly after the former last one. Nothing before it has moved, so that
    // line's index in the old file also holds in the new one, and with ours removed the two files
    // can be compared line by line.
    now.removeAt(before.indexOf("  GL: \t\t\t\t/usr/libexec/xscreensaver/xanalogtv -root\t\t\t\t    \\n") + 1);
    ASSERT_EQ(now.size(), before.size());
    int changed = 0;
    for (qsizetype i = 0; i < before.size(); ++i) {
        if (now[i] != before[i]) {
            ++changed;
            // The former last line ended in the separator alone. It needs a continuation mark
            // behind it, or the list would end there and our line would fall outside it.
            EXPECT_EQ(now[i], before[i] + "\\");
        }
    }
    EXPECT_EQ(changed, 1);

    // Again: still one.
    const std::optional<QByteArray> twice = after.withEntry(program);
    ASSERT_TRUE(twice);
    // Adding to a file that already has the entry gives the same bytes, so a repeated install does
    // not alter the user's file.
    EXPECT_EQ(*twice, *added);
    EXPECT_EQ(countOf(*twice, "\"Tarnwick\""), 1);

    // Taking the entry out must also take back the continuation mark that was added to the line
    // before it, or the list would run on into the blank line below.
    EXPECT_EQ(after.withoutEntry(), settingsFile);
    EXPECT_EQ(config.withoutEntry(), settingsFile) << "nothing of ours: nothing changes";
}

TEST(XScreenSaverConfig, AListEndingTheFileOnAContinuationMarkKeepsItsLastEntry) {
    // The list's last line goes on to nothing: ours takes that continuation, and the entry before keeps its text.
    const QByteArray dangling = "mode:\t\tone\nprograms:\t\\\n\t\tmaze -root \\n\t\txmatrix -root  \\";
    const std::optional<QByteArray> added = XScreenSaverConfig(dangling, folder).withEntry(program);
    ASSERT_TRUE(added);
    const XScreenSaverConfig after(*added, folder);
    ASSERT_EQ(after.programs().size(), 3U);
    // In these literals "\\n" is a backslash and the letter n, the list's separator, while "\\\n"
    // is a continuation mark and a real line end. Here both entries share one line, and the second
    // has no separator of its own.
    EXPECT_EQ(after.programs()[1].command, QStringLiteral("xmatrix -root"));
    EXPECT_EQ(after.ourIndex(), 2);
    // A separator put straight after the dangling backslash would make a pair, which reads as one
    // escaped backslash and would run the two entries together.
    EXPECT_EQ(countOf(*added, "\\\\"), 0) << added->toStdString();
    // This input does not come back byte for byte: the lone backslash at the end has become a
    // proper separator, which closes the last entry.
    EXPECT_EQ(after.withoutEntry(), "mode:\t\tone\nprograms:\t\\\n\t\tmaze -root \\n\t\txmatrix -root  \\n");

    // Two backslashes at the end are an escaped one: that line ends the list, and ours still joins it.
    for (const QByteArray &escaped : {QByteArray("programs:\tmaze -root \\\\"), QByteArray("programs:\\\\\n")}) {
        // The first input has no line end at all, the second has one. Both end their list in an
        // even number of backslashes, so neither may be taken for one that goes on.
        const std::optional<QByteArray> joined = XScreenSaverConfig(escaped, folder).withEntry(program);
        ASSERT_TRUE(joined);
        EXPECT_TRUE(XScreenSaverConfig(*joined, folder).ourIndex()) << joined->toStdString();
        // The count must grow by exactly one. If ours had run into the entry before it, the count
        // would stay the same even though our path was in the file.
        EXPECT_EQ(XScreenSaverConfig(escaped, folder).programs().size() + 1,
                  XScreenSaverConfig(*joined, folder).programs().size())
            << joined->toStdString();
    }
}

TEST(XScreenSaverConfig, TheLastEntryGetsItsSeparatorAlsoBeforeBlankLinesOfTheList) {
    // The list goes on over a blank line after an entry without its "\n": ours must not run into that entry.
    const QByteArray blankEnd = "programs:\t\\\n\t\tmaze -root \\n\\\n\t\txmatrix -root\t\\\n\n\nmode:\tone\n";
    const std::optional<QByteArray> added = XScreenSaverConfig(blankEnd, folder).withEntry(program);
    ASSERT_TRUE(added);
    const XScreenSaverConfig after(*added, folder);
    // Two would mean that our text had become more arguments of the xmatrix command.
    ASSERT_EQ(after.programs().size(), 3U) << added->toStdString();
    EXPECT_EQ(after.programs()[1].command, QStringLiteral("xmatrix -root"));
    EXPECT_EQ(after.ourIndex(), 2);
    // The setting after the list must stay a setting: a continuation mark left too far down would
    // pull this line into the list.
    EXPECT_EQ(after.value(QStringLiteral("mode")), QStringLiteral("one"));
    EXPECT_EQ(XScreenSaverConfig(after.withoutEntry(), folder).programs().size(), 2U);
}

TEST(XScreenSaverConfig, AnEarlierEntryIsReplacedInPlaceAndCopiesGoButOthersNamedSoStay) {
    QByteArray bytes = settingsFile;
    // This one runs a different program than the one installed now, but from inside our folder.
    // That is enough to make it ours, so an entry from another layout is found again.
    const QByteArray older = "\t\t      \"Tarnwick\"  '" + folder.toUtf8() + "/bin/old-saver' -root\t    \\n\\\n";
    const QByteArray stranger = "\t\t      \"Tarnwick\"  /usr/bin/something-else -root\t    \\n\\\n";
    const qsizetype list = bytes.indexOf("\t\t\t\tmaze");
    // Our older entry takes index 0, the stranger 1 and the copy of ours 2. The six others follow,
    // which makes nine.
    bytes.insert(list, older + stranger + older);
    const XScreenSaverConfig config(bytes, folder);
    ASSERT_EQ(config.programs().size(), 9U);
    // With more than one of ours, the first one counts.
    EXPECT_EQ(config.ourIndex(), 0);

    const std::optional<QByteArray> replaced = config.withEntry(program);
    ASSERT_TRUE(replaced);
    const XScreenSaverConfig after(*replaced, folder);
    // Nine less the second copy: the first of ours is rewritten where it stood, so the stranger
    // keeps index 1.
    ASSERT_EQ(after.programs().size(), 8U);
    EXPECT_EQ(after.ourIndex(), 0);
    EXPECT_EQ(after.programs()[0].command, "'" + program + "' -root");
    EXPECT_EQ(after.programs()[1].command, QStringLiteral("/usr/bin/something-else -root"));
    EXPECT_FALSE(after.programs()[1].ours) << "named so, but it does not run our saver";

    const QByteArray removed = after.withoutEntry();
    // Both of ours are gone, and the entry that only shares the name is still at the place it was
    // put. The expected bytes are built on a copy because the sample is shared by the tests.
    EXPECT_EQ(removed, QByteArray(settingsFile).insert(list, stranger));
}

TEST(XScreenSaverConfig, AFileWithoutAListGetsOneAndAPathItCannotHoldIsRefused) {
    const QByteArray bare = "timeout:\t0:05:00\nmode:\t\tone\n";
    const std::optional<QByteArray> added = XScreenSaverConfig(bare, folder).withEntry(program);
    ASSERT_TRUE(added);
    // The list is added behind what was there, without touching the bytes before it.
    EXPECT_TRUE(added->startsWith(bare));
    const XScreenSaverConfig after(*added, folder);
    ASSERT_EQ(after.programs().size(), 1U);
    EXPECT_EQ(after.ourIndex(), 0);
    // The list's heading stays behind with nothing in it and without a continuation mark, so the
    // list ends on that line.
    EXPECT_EQ(after.withoutEntry(), bare + "programs:\t\t\t\t\t\t\t\t      \n");

    // The path is written between single quotes, on one line, in a file where a backslash has a
    // meaning of its own. A quote, a backslash or a line end would break the entry, so no bytes
    // come back and there is nothing to write.
    for (const QString &odd : {QStringLiteral("/home/o'neil/x"), QStringLiteral("/a\\b"), QStringLiteral("/a\nb")}) {
        EXPECT_EQ(XScreenSaverConfig(bare, folder).withEntry(odd), std::nullopt) << odd.toStdString();
    }
}

TEST(XScreenSaverConfig, DurationsInXScreenSaversForms) {
    // Three parts are hours, minutes and seconds: 1:30:00 is 3600 + 1800 = 5400. Two are minutes
    // and seconds: 2:30 is 120 + 30 = 150. A bare number is minutes, so 10 gives 600. One bad
    // part, such as the -1, refuses the whole text instead of counting as 0.
    const struct {
        const char *text;
        std::optional<qint64> seconds;
    } cases[] = {{"0:10:00", 600},
                 {"1:30:00", 5400},
                 {"0:00:00", 0},
                 {"2:30", 150},
                 {"10", 600},
                 {"", std::nullopt},
                 {"soon", std::nullopt},
                 {"0:-1:00", std::nullopt},
                 {"1:2:3:4", std::nullopt}};
    for (const auto &entry : cases) {
        EXPECT_EQ(XScreenSaverConfig::parseDuration(QString::fromLatin1(entry.text)), entry.seconds) << entry.text;
    }
}

TEST(ScreensaverSystemState, TheChoiceFromXScreenSaversMode) {
    // Seven entries, ours at index 6. The cases below change only the mode and the selection.
    const QByteArray ours = *XScreenSaverConfig(settingsFile, folder).withEntry(program);
    // The selection counts from 0, so 3 is "Qix (solid)". A number past the end, such as 40, still
    // means some other saver, but one without a name. It only matters in mode "one": in the other
    // modes tried here ours is not the choice even when selected. Without a mode nothing can be
    // said, which is unknown and not other.
    const struct {
        QByteArray bytes;
        Choice choice;
    } cases[] = {
        {withSetting(ours, "selected", "6"), Choice::tarnwick()},
        {withSetting(ours, "selected", "3"), Choice::other(QStringLiteral("Qix (solid)"))},
        {withSetting(ours, "selected", "0"), Choice::other(QStringLiteral("maze"))},
        {withSetting(ours, "selected", "5"), Choice::other(QStringLiteral("xanalogtv"))},
        {withSetting(ours, "selected", "40"), Choice::other()},
        {withSetting(withSetting(ours, "selected", "6"), "mode", "random"), Choice::other()},
        {withSetting(withSetting(ours, "selected", "6"), "mode", "blank"), Choice::other()},
        {withSetting(withSetting(ours, "selected", "6"), "mode", "off"), Choice::other()},
        {withoutSetting(ours, "mode"), Choice::unknown()},
    };
    for (const auto &entry : cases) {
        const ScreensaverSystemState state = ScreensaverSystemState::fromXScreenSaver(entry.bytes, folder);
        EXPECT_EQ(state.choice, entry.choice) << entry.bytes.toStdString();
        // The delay comes from the timeout of 0:10:00 whatever the choice is, also when the choice
        // is unknown.
        EXPECT_EQ(state.idleSeconds, 600);
    }
}

TEST(ScreensaverSystemState, TheSummaryOfEachTimeout) {
    // Minutes are rounded to the nearest, halves up: 0:02:30 is 150 seconds, or 2.5 minutes, and
    // reads as 3. Hours are used only when they come out even, so 1:30:00 stays at 90 minutes.
    // Zero means never, while no timeout at all gives the vague sentence.
    const struct {
        std::optional<QByteArray> timeout;
        const char *summary;
    } cases[] = {
        {"0:00:01", "Starts after 1 second idle"},           {"0:00:30", "Starts after 30 seconds idle"},
        {"0:01:00", "Starts after 1 minute idle"},           {"0:02:30", "Starts after 3 minutes idle"},
        {"0:05:00", "Starts after 5 minutes idle"},          {"1:00:00", "Starts after 1 hour idle"},
        {"1:30:00", "Starts after 90 minutes idle"},         {"0:00:00", "Never starts on its own"},
        {std::nullopt, "Starts when your computer is idle"},
    };
    for (const auto &entry : cases) {
        const QByteArray bytes = entry.timeout ? withSetting(settingsFile, "timeout", *entry.timeout)
                                               : withoutSetting(settingsFile, "timeout");
        EXPECT_EQ(ScreensaverSystemState::fromXScreenSaver(bytes, folder).summary(), QString::fromLatin1(entry.summary))
            << entry.summary;
    }
    // The limits of the rounding: 59 is still seconds, 89 rounds down to 1 minute and 90 up to 2.
    // A missing, a negative and a zero delay all give no text, so the summary has to tell zero
    // from the other two by itself.
    const struct {
        std::optional<qint64> seconds;
        std::optional<QString> text;
    } texts[] = {{std::nullopt, std::nullopt},
                 {-5, std::nullopt},
                 {0, std::nullopt},
                 {1, "1 second"},
                 {59, "59 seconds"},
                 {60, "1 minute"},
                 {89, "1 minute"},
                 {90, "2 minutes"},
                 {3600, "1 hour"},
                 {5400, "90 minutes"},
                 {7200, "2 hours"}};
    for (const auto &entry : texts) {
        EXPECT_EQ(ScreensaverSystemState::idleText(entry.seconds), entry.text) << entry.seconds.value_or(-99);
    }
    // A negative delay is treated like a missing one, not like zero, which would read as never
    // starting.
    EXPECT_EQ((ScreensaverSystemState{Choice::unknown(), -5}).summary(),
              QStringLiteral("Starts when your computer is idle"));
}

TEST(ScreensaverSystemState, WithoutXScreenSaverTheAppHostsWhileInstalled) {
    // The sources below hold references to these two, so changing them later changes what the next
    // call sees without setting the sources again.
    bool installed = true;
    std::optional<qint64> delay = 300;
    ScreensaverSystemState::Sources sources;
    sources.xscreensaverFile = [] { return std::nullopt; };
    sources.installed = [&] { return installed; };
    sources.desktopIdleDelay = [&] { return delay; };
    // With no settings file to go by, being installed is enough to be the chosen saver, and the
    // delay is the desktop's.
    EXPECT_EQ(ScreensaverSystemState::current(sources), (ScreensaverSystemState{Choice::tarnwick(), 300}));
    installed = false;
    delay.reset();
    // Not installed gives unknown and not other, since nothing here tells which saver runs
    // instead.
    EXPECT_EQ(ScreensaverSystemState::current(sources), (ScreensaverSystemState{Choice::unknown(), std::nullopt}));

    // Once there is a settings file it decides alone. The other two sources still say not
    // installed and no delay, so the name and the 600 seconds can only come from the file, where
    // "selected:" is 1, the second entry.
    sources.xscreensaverFile = [] { return std::optional(settingsFile); };
    sources.saverFolder = [] { return folder; };
    EXPECT_EQ(ScreensaverSystemState::current(sources),
              (ScreensaverSystemState{Choice::other(QStringLiteral("superquadrics")), 600}));
}

TEST(ScreensaverSystemState, ClassifiesFileNames) {
    // Only the exact spelling is ours, upper case included. For the rest the part after the last
    // dot is dropped, so "a.b.c" gives "a.b", and ".saver" leaves no name at all.
    const struct {
        const char *name;
        Choice choice;
    } cases[] = {{"Tarnwick.saver", Choice::tarnwick()},
                 {"tarnwick.saver", Choice::other(QStringLiteral("tarnwick"))},
                 {"Aerial.saver", Choice::other(QStringLiteral("Aerial"))},
                 {"maze", Choice::other(QStringLiteral("maze"))},
                 {"a.b.c", Choice::other(QStringLiteral("a.b"))},
                 {".saver", Choice::other()}};
    for (const auto &entry : cases) {
        EXPECT_EQ(ScreensaverSystemState::classify(QString::fromLatin1(entry.name)), entry.choice) << entry.name;
    }
}

namespace {

// The installer under XScreenSaver, with a settings file in the test's home and fake xscreensaver programs.
class XScreenSaverInstallerTest : public ::testing::Test {
protected:
    void SetUp() override {
        home.write(QStringLiteral("app/Tarnwick.saver/build-info.json"), "{\"build\": \"5\", \"version\": \"1.0\"}");
        home.write(QStringLiteral("app/Tarnwick.saver/tarnwick-saver"), "#!/bin/sh\nsleep 60\n", 0755);
        ScreensaverInstaller::setBundledSaverPath(home.file(QStringLiteral("app/Tarnwick.saver")));
        fakeSystem.xscreensaverInUse = [] { return true; };
        // The vector is read at each call, so a test can let the settings program start or end
        // after set-up by changing it.
        fakeSystem.settingsProcesses = [this] { return settingsRunning; };
        fakeSystem.processRuns = [this](qint64 pid) {
            return std::find(settingsRunning.begin(), settingsRunning.end(), pid) != settingsRunning.end();
        };
        // Only noted down: the pid goes on counting as running until a test takes it out of the
        // list. This lets a test hold the time between asking a program to end and its being gone.
        fakeSystem.terminate = [this](qint64 pid) { terminated.push_back(pid); };
        // The arguments are written to a second file that is then renamed. A test waits for the
        // final name to appear, and with a plain write it could find the file while it was still
        // empty.
        fakeSystem.commandProgram =
            home.write(QStringLiteral("bin/xscreensaver-command"),
                       "#!/bin/sh\necho \"$@\" > '" + home.file("command-args").toUtf8() + ".tmp' && mv '" +
                           home.file("command-args").toUtf8() + ".tmp' '" + home.file("command-args").toUtf8() + "'\n",
                       0755);
        // Leaves a mark in the home, by which a test can see that the picker was really started.
        fakeSystem.settingsProgram =
            home.write(QStringLiteral("bin/xscreensaver-settings"),
                       "#!/bin/sh\ntouch '" + home.file("settings-opened").toUtf8() + "'\n", 0755);
        fakeSystem.pickerLookInterval = 1ms;
        ScreensaverInstaller::setSystem(fakeSystem);
    }
    // The installer's state is static and outlives the test, while the fakes hold a pointer to
    // this fixture. They must be taken out before it is destroyed.
    void TearDown() override {
        ScreensaverInstaller::setBundledSaverPath({});
        ScreensaverInstaller::setSystem({});
        DebugLog::shared().flush();
    }
    QString settingsPath() const { return XScreenSaverConfig::path(); }
    // The installer's edit of XScreenSaver's settings runs on a worker: these go on once it has ended.
    static void install(bool quitSettings) {
        // The qualified name is needed: the bare one would call this helper again without end.
        ScreensaverInstaller::install(quitSettings);
        EXPECT_TRUE(test::waitUntil([] { return !ScreensaverInstaller::isEditingSettings(); }));
    }
    static void uninstall() {
        ScreensaverInstaller::uninstall();
        EXPECT_TRUE(test::waitUntil([] { return !ScreensaverInstaller::isEditingSettings(); }));
    }
    // Parsed anew from the file on each call, so a test sees what is on disk now and not an
    // earlier state.
    XScreenSaverConfig settings() const { return {home.read(".xscreensaver"), ScreensaverInstaller::installedPath()}; }

    // The shared log is made before the test's home, so that its file stays outside the folder the test removes.
    DebugLog &log = DebugLog::shared();
    TempHome home;
    std::vector<qint64> settingsRunning;
    // Pids the installer asked to end, in the order it asked.
    std::vector<qint64> terminated;
    // The fake session the installer is given at set-up.
    ScreensaverInstaller::System fakeSystem;
};

} // namespace

TEST_F(XScreenSaverInstallerTest, InstallAddsOneEntryKeepsTheBackupAndUninstallTakesItOut) {
    home.write(QStringLiteral(".xscreensaver"), settingsFile, 0640);
    // Makes sure the path lies in the test's home before anything is written there.
    ASSERT_EQ(XScreenSaverConfig::path(), home.file(".xscreensaver"));

    install(false);
    EXPECT_EQ(home.read(".xscreensaver.tarnwick-backup"), settingsFile);
    EXPECT_EQ(settings().ourIndex(), 6);
    EXPECT_TRUE(settings().programs()[6].command.contains(ScreensaverInstaller::installedProgram()));
    // Qt reports the owner's rights a second time as those of the current user, so 0640 shows up
    // as two read and write pairs plus the group's read.
    EXPECT_EQ(QFileInfo(settingsPath()).permissions(),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup)
        << "the user's file keeps its mode";

    // The user's own change in between, then a second install: still one entry, the backup the first original.
    const QByteArray changed = withSetting(home.read(".xscreensaver"), "timeout", "0:20:00");
    home.write(QStringLiteral(".xscreensaver"), changed, 0640);
    install(true);
    // The entry is already there and right, so the second install must leave every byte alone, the
    // changed timeout included.
    EXPECT_EQ(home.read(".xscreensaver"), changed);
    EXPECT_EQ(countOf(home.read(".xscreensaver"), "\"Tarnwick\""), 1);
    // A backup made again here would hold our own entry and so no longer be the file from before
    // the first install.
    EXPECT_EQ(home.read(".xscreensaver.tarnwick-backup"), settingsFile);

    uninstall();
    // The entry is taken out of the file as it is now. Putting the backup back would lose the
    // timeout set in between.
    EXPECT_EQ(home.read(".xscreensaver"), withSetting(settingsFile, "timeout", "0:20:00"));
    EXPECT_EQ(home.read(".xscreensaver.tarnwick-backup"), settingsFile);
}

TEST_F(XScreenSaverInstallerTest, WithoutASettingsFileTheDaemonsListIsStarted) {
    install(false);
    EXPECT_EQ(settings().ourIndex(), 0);
    EXPECT_FALSE(home.exists(".xscreensaver.tarnwick-backup")) << "nothing of the user's to keep";
    uninstall();
    EXPECT_EQ(settings().programs().size(), 0U);
}

TEST_F(XScreenSaverInstallerTest, ASettingsFileThatCannotBeReadIsLeftAloneAndSaysSo) {
    // Far larger than any settings file (so not read), and a FIFO (never waited on): neither is written from an
    // empty base in place of what could not be read.
    struct Case {
        const char *name;
        bool fifo;
        QString reason;
    };
    // The text for the large file is taken from the system's own message for the error, so the
    // test does not depend on its wording.
    const Case cases[] = {
        {"far too large", false, QString::fromStdString(std::generic_category().message(EFBIG))},
        {"a FIFO", true, QStringLiteral("not a regular file")},
    };
    QByteArray large = settingsFile;
    // Each pass adds a comment line of 1003 bytes until the file is past 1 MiB. It starts with
    // valid settings, so its size is the one thing wrong with it.
    while (large.size() <= 1024 * 1024) {
        large += "! " + QByteArray(1000, 'x') + "\n";
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case's file has to go first, as a FIFO cannot be made where something
        // already exists.
        QFile::remove(settingsPath());
        if (c.fifo) {
            ASSERT_EQ(::mkfifo(QFile::encodeName(settingsPath()).constData(), 0600), 0);
        } else {
            home.write(QStringLiteral(".xscreensaver"), large, 0640);
        }
        // Set up before the install, so that it covers the whole edit. Its verdict is asked for
        // once the edit has ended.
        tarnwick::test::FifoWatchdog watchdog({settingsPath()});
        install(false);
        EXPECT_TRUE(watchdog.finish()) << "the FIFO was opened as a file";
        if (c.fifo) {
            const QFileInfo info(settingsPath());
            // Looked at without opening it: reading a FIFO that nobody writes to would hang the
            // test.
            EXPECT_TRUE(info.exists() && !info.isFile()) << "the FIFO is still there";
        } else {
            EXPECT_EQ(home.read(".xscreensaver"), large);
        }
        EXPECT_FALSE(home.exists(".xscreensaver.tarnwick-backup"));
        ASSERT_FALSE(DebugLog::shared().entries().isEmpty());
        EXPECT_EQ(DebugLog::shared().entries().last().message,
                  QStringLiteral("Screensaver: could not read XScreenSaver's settings at %1 (%2), so they were left "
                                 "alone")
                      .arg(settingsPath(), c.reason));
    }
}

TEST_F(XScreenSaverInstallerTest, PreviewSelectsOurEntryByItsNumber) {
    home.write(QStringLiteral(".xscreensaver"), settingsFile);
    install(false);
    ScreensaverInstaller::preview();
    // The command runs as a process of its own, so its mark can appear some time after the call
    // returns.
    ASSERT_TRUE(test::waitUntil([&] { return home.exists("command-args"); }));
    EXPECT_EQ(home.read("command-args"), "-select 7\n") << "the command counts from 1; ours is the seventh";
}

TEST_F(XScreenSaverInstallerTest, TheUsersInstallEndsTheSettingsProgramAndKeepsItsPid) {
    home.write(QStringLiteral(".xscreensaver"), settingsFile);
    settingsRunning = {4242};
    install(false);
    EXPECT_TRUE(terminated.empty()) << "the launch update leaves an open settings program alone";
    install(true);
    EXPECT_EQ(terminated, std::vector<qint64>{4242});
    // The pid is kept after the install, because opening the picker has to wait for that process.
    EXPECT_EQ(ScreensaverInstaller::quitSettingsPids(), std::vector<qint64>{4242});
}

TEST_F(XScreenSaverInstallerTest, ThePickerOpensOnceTheEndedSettingsProgramIsGone) {
    home.write(QStringLiteral(".xscreensaver"), settingsFile);
    settingsRunning = {4242};
    install(true);
    int looks = 0;
    // A set of fakes of its own, so that the test can count how often the picker looks whether the
    // process still runs.
    ScreensaverInstaller::System system;
    system.xscreensaverInUse = [] { return true; };
    system.settingsProcesses = [this] { return settingsRunning; };
    system.terminate = [this](qint64 pid) { terminated.push_back(pid); };
    system.processRuns = [&](qint64 pid) {
        ++looks;
        return std::find(settingsRunning.begin(), settingsRunning.end(), pid) != settingsRunning.end();
    };
    system.settingsProgram = home.file("bin/xscreensaver-settings");
    system.pickerLookInterval = 1ms;
    // High enough that the wait does not run out of looks before the test lets the process go.
    system.pickerLooks = 1000000;
    ScreensaverInstaller::setSystem(system);
    install(true); // setSystem forgot the pid; the user's install keeps it again
    ScreensaverInstaller::openPicker();
    // The first look is made within the call itself. As the process still runs, the call returns
    // and leaves the rest to the timer.
    EXPECT_EQ(looks, 1) << "never blocking: the wait goes on on a timer";
    ASSERT_TRUE(test::waitUntil([&] { return looks >= 3; }));
    EXPECT_FALSE(home.exists("settings-opened")) << "not while the ended one still runs";
    // From here on the ended program counts as gone, and the next look may open the picker.
    settingsRunning.clear();
    ASSERT_TRUE(test::waitUntil([&] { return home.exists("settings-opened"); }));
    // Once the picker is open there is nothing left to wait for, so the pids are dropped.
    EXPECT_TRUE(ScreensaverInstaller::quitSettingsPids().empty());
}

TEST_F(XScreenSaverInstallerTest, TheSettingsEditRunsOnAWorkerWhileTheMainThreadTurns) {
    // The edit is held in its read of the file until a timer of the main thread lets it go: the install or removal
    // has returned by then, the hosts are told and the picker opens only once the edit is in.
    const QString noPicker = QStringLiteral("Screen saver picker: could not open it (");
    const auto pickerLogged = [&] {
        const QList<DebugLog::Entry> &entries = DebugLog::shared().entries();
        return !entries.isEmpty() && entries.last().message.startsWith(noPicker);
    };
    const struct {
        const char *name;
        bool install;
        bool entryAfter;
    } cases[] = {{"install", true, true}, {"uninstall", false, false}};
    // Written once, before the loop: the removal in the second pass works on the file the install
    // in the first one left.
    home.write(QStringLiteral(".xscreensaver"), settingsFile);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Shared, because the promise is used from the timer and the guard, and the future made
        // from it is waited on by the worker.
        auto release = std::make_shared<std::promise<void>>();
        std::shared_future<void> released = release->get_future().share();
        // If the timer never got to it, the worker would still be held in its read after this
        // pass. The guard lets it go in any case. Setting the value a second time throws, which is
        // the normal way out here.
        const auto unblockOnExit = qScopeGuard([release] {
            try {
                release->set_value();
            } catch (const std::future_error &) { // already released
            }
        });
        // Atomic because the worker writes them while the main thread reads. Shared so that they
        // last as long as the fake that holds them.
        auto reads = std::make_shared<std::atomic<int>>(0);
        auto onMainThread = std::make_shared<std::atomic<bool>>(false);
        QThread *const mainThread = QThread::currentThread();
        // A program that is not there makes the picker fail with a log line, which shows when it
        // was tried.
        fakeSystem.settingsProgram = home.file(QStringLiteral("bin/no-such-settings"));
        fakeSystem.settingsRead = [reads, onMainThread, released, mainThread] {
            // Only the first read is held. Later ones go straight through, so a second look at the
            // file cannot get stuck.
            if (reads->fetch_add(1) == 0) {
                if (QThread::currentThread() == mainThread) {
                    *onMainThread = true; // never block the thread that would let it go
                } else {
                    released.wait();
                }
            }
        };
        ScreensaverInstaller::setSystem(fakeSystem);
        settingsRunning = {4242};
        terminated.clear();
        // Gives the log a known last line. Otherwise the picker's line from the first pass would
        // still be last in the second one and be taken for a new one.
        DebugLog::shared().log(QStringLiteral("Test: the edit starts"));

        const QByteArray before = home.read(".xscreensaver");
        bool ticked = false;
        bool untouched = false;
        QTimer tick;
        // Fires on every turn of the event loop, so it also shows that the main thread is not
        // blocked.
        tick.setInterval(0);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            // Waits until the worker has reached its read, then acts once. Checking earlier would
            // prove nothing, as the edit might not have begun.
            if (ticked || reads->load() == 0) {
                return;
            }
            ticked = true;
            ScreensaverInstaller::openPicker(); // waits for the edit
            // While the edit is held, the file is unchanged, the edit counts as running, nobody
            // has been told to end and the picker has not been tried. This has to be noted before
            // the promise is set, since the worker may finish right after.
            untouched = home.read(".xscreensaver") == before && ScreensaverInstaller::isEditingSettings() &&
                        terminated.empty() && !pickerLogged();
            release->set_value();
        });
        tick.start();
        if (c.install) {
            ScreensaverInstaller::install(true);
        } else {
            ScreensaverInstaller::uninstall();
        }
        EXPECT_TRUE(test::waitUntil([] { return !ScreensaverInstaller::isEditingSettings(); }));
        tick.stop();
        EXPECT_FALSE(*onMainThread);
        EXPECT_TRUE(ticked);
        EXPECT_TRUE(untouched);
        EXPECT_EQ(settings().ourIndex().has_value(), c.entryAfter);
        EXPECT_EQ(terminated, std::vector<qint64>{4242}) << "the settings program is ended once the edit is in";
        // The picker also waits for the ended settings program. Only when the pid is gone can it
        // be tried and leave its log line.
        settingsRunning.clear();
        EXPECT_TRUE(test::waitUntil(pickerLogged)) << "the picker went on after the edit";
    }
}

TEST_F(XScreenSaverInstallerTest, APickerThatCannotStartIsOneLogLine) {
    ScreensaverInstaller::System system;
    system.xscreensaverInUse = [] { return true; };
    system.settingsProcesses = [] { return std::vector<qint64>(); };
    system.settingsProgram = home.file("bin/no-such-settings");
    ScreensaverInstaller::setSystem(system);
    // The id of the last line so far, or a null id for an empty log.
    const QUuid before = DebugLog::shared().entries().isEmpty() ? QUuid() : DebugLog::shared().entries().last().id;
    ScreensaverInstaller::openPicker();
    const QList<DebugLog::Entry> &entries = DebugLog::shared().entries();
    ASSERT_FALSE(entries.isEmpty());
    // Exactly one line is new if it is the only one, or if the line before it is the one that was
    // last earlier.
    ASSERT_TRUE(entries.size() == 1 || entries[entries.size() - 2].id == before) << "one line";
    EXPECT_TRUE(entries.last().message.startsWith("Screen saver picker: could not open it ("))
        << entries.last().message.toStdString();
}

TEST_F(XScreenSaverInstallerTest, ASettingsFileRewrittenMeanwhileIsReadAgainAndKept) {
    home.write(QStringLiteral(".xscreensaver"), settingsFile);
    const QByteArray rewritten = withSetting(settingsFile, "timeout", "0:30:00");
    int reads = 0;
    ScreensaverInstaller::System system;
    system.xscreensaverInUse = [] { return true; };
    system.settingsProcesses = [] { return std::vector<qint64>(); };
    // XScreenSaver's settings program writes the whole file back while our first edit is under way.
    system.settingsRead = [&] {
        // The other program's write falls in the middle of our first read and edit, and only
        // there, so the second try finds the file at rest.
        if (++reads == 1) {
            home.write(QStringLiteral(".xscreensaver"), rewritten);
        }
    };
    ScreensaverInstaller::setSystem(system);
    install(false);
    // The first result is dropped because the file has changed since it was read. The second is
    // made from the new contents.
    EXPECT_EQ(reads, 2);
    const XScreenSaverConfig now = settings();
    EXPECT_EQ(now.value(QStringLiteral("timeout")), QStringLiteral("0:30:00")) << "its change is kept";
    EXPECT_EQ(now.ourIndex(), 6) << "and ours is in";

    // Changed on every look: given up, the file left as the other writer made it.
    const QByteArray withOurs = home.read(".xscreensaver");
    // Each look changes the file again, so no try can succeed. The text is always built from the
    // same base, which leaves one "# again" line and not a growing row of them.
    system.settingsRead = [&] {
        home.write(QStringLiteral(".xscreensaver"), withOurs + "# again " + QByteArray::number(++reads) + "\n");
    };
    ScreensaverInstaller::setSystem(system);
    uninstall();
    // The counter stood at 2 after the install, so the removal looked twice, as 3 and 4, and then
    // stopped. The last write seen is the other program's.
    EXPECT_TRUE(home.read(".xscreensaver").endsWith("# again 4\n"));
    EXPECT_EQ(settings().ourIndex(), 6) << "not taken out over a file it did not read";
}

TEST(ScreensaverEnvironment, TheSetupInstallOpensThePickerUnlessOursIsShownAndThePreviewRule) {
    DebugLog::shared(); // before the test's home: its file stays outside the folder the test removes
    TempHome home;
    home.write(QStringLiteral("app/Tarnwick.saver/build-info.json"), "{\"build\": \"5\"}");
    ScreensaverInstaller::setBundledSaverPath(home.file(QStringLiteral("app/Tarnwick.saver")));
    ScreensaverInstaller::System system;
    // Without XScreenSaver there is no settings file to edit, which leaves the picker and the
    // preview rule to be tested alone.
    system.xscreensaverInUse = [] { return false; };
    ScreensaverInstaller::setSystem(system);
    int pickers = 0;
    // Counts the requests for the picker in place of opening one.
    ScreensaverInstaller::setPickerHook([&] { ++pickers; });
    // The picker opens unless ours is known to be the choice, so an unknown choice opens it too.
    // The preview is refused only when another saver is known to be chosen, with or without a
    // name.
    const struct {
        Choice choice;
        int pickers;
        bool canPreview;
    } cases[] = {{Choice::tarnwick(), 0, true},
                 {Choice::unknown(), 1, true},
                 {Choice::other(QStringLiteral("maze")), 1, false},
                 {Choice::other(), 1, false}};
    for (const auto &entry : cases) {
        pickers = 0;
        ScreensaverEnvironment::installForSetup([&] { return ScreensaverSystemState{entry.choice, 60}; });
        EXPECT_TRUE(ScreensaverInstaller::isInstalled());
        EXPECT_EQ(pickers, entry.pickers) << entry.choice.name.value_or("-").toStdString();
        EXPECT_EQ(ScreensaverEnvironment::canPreview({entry.choice, 60}), entry.canPreview);
    }
    // The hook refers to a local counter and the installer's state is static, so it has to be
    // removed before the test returns. There is no fixture here to do it.
    ScreensaverInstaller::setPickerHook({});
    ScreensaverInstaller::setBundledSaverPath({});
    ScreensaverInstaller::setSystem({});
    DebugLog::shared().flush();
}
