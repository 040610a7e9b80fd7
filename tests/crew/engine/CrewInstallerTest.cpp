/*
 * Checks how a crew role becomes an agent file and how that file is managed afterwards. The text
 * from agentText is compared with golden files, read back through TeamScanner and searched for its
 * guard hook. The file tests run in temporary homes: install writes the definition, a baseline
 * copy and the guard's two programs, acceptEdit copies the definition to the baseline, and restore
 * copies it back. Refusals arrive as a Failure with a kind and trouble with files as a FileError,
 * and the tests check that what was on disk is still there afterwards.
 */
#include "crew/engine/CrewInstaller.h"

#include "FifoWatchdog.h"
#include "TempHome.h"
#include "crew/team/TeamScanner.h"
#include "platform/SystemLog.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

using tarnwick::CrewInstaller;
using tarnwick::CrewRole;
using tarnwick::TeamScanner;
using tarnwick::test::FifoWatchdog;
using tarnwick::test::TempHome;
using Kind = CrewInstaller::Failure::Kind;

namespace {

// The helper program from the build folder, which the installer copies next to the guard script.
// The macro is set by the build.
const QString jsonField = QStringLiteral(TARNWICK_BINARY_DIR "/src/tarnwick-json-field");
const QString goldenFolder = QStringLiteral(TARNWICK_SOURCE_DIR "/tests/crew/engine/golden/");

// A valid role in which only the tools vary. The quotes in the title and the blank line in the
// instructions make the golden files cover quoting and multi-line text.
CrewRole sampleRole(QStringList tools) {
    CrewRole role;
    role.id = QStringLiteral("test-reviewer");
    role.name = QStringLiteral("Wren");
    role.face = QStringLiteral("wren");
    role.title = QStringLiteral("Test \"reviewer\"");
    role.does = QStringLiteral("Reads the tests.");
    role.tools = std::move(tools);
    role.instructions = QStringLiteral("You read tests.\n\nSay what is missing.");
    return role;
}

// Gives empty bytes when the file can't be opened, the same as for an empty file.
QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The mask drops the file type and keeps the permission bits, with setuid, setgid and sticky among
// them. A failed stat gives -1, which equals no mode.
int modeOf(const QString &path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// Turns a thrown Failure into its kind, so a refusal can be checked in one line. A call that
// returns normally gives no value, which fails a comparison with a kind.
template <typename Call> std::optional<Kind> failureOf(Call call) {
    try {
        call();
    } catch (const CrewInstaller::Failure &failure) {
        return failure.kind();
    }
    return std::nullopt;
}

// Keeps the log in memory, in the order written. The base class's line puts the "Tarnwick crew: "
// name in front of the message; the level is dropped.
class RecordingLog : public tarnwick::platform::SystemLog {
public:
    RecordingLog()
        : SystemLog(QStringLiteral("Tarnwick crew")) {}
    void write(Level, const QString &message) override { lines << line(message); }
    QStringList lines;
};

} // namespace

TEST(CrewInstallerText, MatchesTheGoldenFiles) {
    CrewRole community = sampleRole({QStringLiteral("Read"), QStringLiteral("Bash")});
    // Only a role with this part gets the tarnwick-community line in its front matter.
    community.community = CrewRole::Community{QStringLiteral("tidy-tests"), 7};
    struct Case {
        const char *golden;
        CrewRole role;
        QString home;
        CrewInstaller::Model model;
    };
    // Holds a single quote, double quotes and a backslash, the characters that need care in the
    // shell's quoting or in the front matter's.
    const QString oddHome = QStringLiteral("/home/o'hara \"q\" back\\slash");
    const std::vector<Case> cases = {
        {"bash-role.md", sampleRole({QStringLiteral("Read"), QStringLiteral("Grep"), QStringLiteral("Bash")}),
         QStringLiteral("/home/wren"), CrewInstaller::Model::sonnet},
        {"no-bash-role.md", sampleRole({QStringLiteral("Read"), QStringLiteral("Grep")}), QStringLiteral("/home/wren"),
         CrewInstaller::Model::opus},
        {"web-role.md", sampleRole({QStringLiteral("Read"), QStringLiteral("WebSearch")}), QStringLiteral("/home/wren"),
         CrewInstaller::Model::inherit},
        {"community-role.md", community, QStringLiteral("/home/wren"), CrewInstaller::Model::sonnet},
        {"odd-home.md", sampleRole({QStringLiteral("Bash")}), oddHome, CrewInstaller::Model::sonnet},
    };
    for (const Case &item : cases) {
        // These homes need not exist: the test only asks for the text and installs nothing.
        const CrewInstaller installer(item.home, item.home + QStringLiteral("/.local/share/Tarnwick/Crew"), jsonField);
        const QString text = installer.agentText(item.role, item.model);
        const QString golden = goldenFolder + QString::fromUtf8(item.golden);
        // With this variable set, a run rewrites the golden files first and then compares the text
        // with itself. Look over the changed files before keeping them.
        if (qEnvironmentVariableIsSet("TARNWICK_UPDATE_GOLDEN")) {
            // Local to this block, so the file is closed and its bytes are written out before
            // readFile opens it below.
            QFile file(golden);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(text.toUtf8());
        }
        EXPECT_EQ(text.toUtf8(), readFile(golden)) << item.golden;
        EXPECT_TRUE(CrewInstaller::hasGuard(text, item.role.id)) << item.golden;
        // Reads the text back the way the team list does, so a value must survive quoting: the
        // title must return with its plain double quotes.
        const QMap<QString, QString> front = TeamScanner::frontMatter(text);
        EXPECT_EQ(front.value(QStringLiteral("name")), item.role.id) << item.golden;
        EXPECT_EQ(front.value(QStringLiteral("tarnwick-name")), item.role.name) << item.golden;
        EXPECT_EQ(front.value(QStringLiteral("tarnwick-title")), item.role.title) << item.golden;
        EXPECT_EQ(front.value(QStringLiteral("description")), item.role.description()) << item.golden;
        EXPECT_TRUE(front.contains(QStringLiteral("tarnwick-crew"))) << item.golden;
        EXPECT_EQ(front.contains(QStringLiteral("tarnwick-community")), item.role.community.has_value());
        // Only a role with a shell is told about its ledger, so this line must come and go with
        // hasShell.
        EXPECT_EQ(text.contains(QStringLiteral("Your ledger is ")), item.role.hasShell()) << item.golden;
    }
    const CrewInstaller odd(oddHome, oddHome + QStringLiteral("/Crew"), jsonField);
    // The path is quoted twice. For the shell it stands in single quotes, where o'hara becomes
    // o'\''hara. For the front matter's double quotes, backslashes are then doubled and double
    // quotes escaped, which gives o'\\''hara and back\\slash. The C++ literal escapes that once
    // more.
    EXPECT_TRUE(odd.agentText(sampleRole({}), CrewInstaller::Model::opus)
                    .contains(QStringLiteral("command: \"'/home/o'\\\\''hara \\\"q\\\" back\\\\slash/Crew/guard.sh' "
                                             "test-reviewer\"")));
}

TEST(CrewInstallerGuard, FindsTheHook) {
    const QString id = QStringLiteral("test-reviewer");
    const CrewInstaller installer(QStringLiteral("/home/wren"), QStringLiteral("/s"), jsonField);
    const QString text = installer.agentText(sampleRole({QStringLiteral("Bash")}), CrewInstaller::Model::sonnet);
    // The double quotes belong to the searched text, so a case can drop them or swap them for
    // single ones.
    const QString matcher = QStringLiteral("\"Write|Edit|MultiEdit|NotebookEdit|Bash\"");
    // Works on a copy, because QString::replace changes the string it is called on, and replaces
    // every match. If the generated wording changes and a pattern no longer matches, the text
    // comes back unchanged, so keep the patterns in step with agentText.
    const auto replaced = [&](const QString &from, const QString &to) { return QString(text).replace(from, to); };
    struct Case {
        const char *label;
        QString text;
        bool guarded;
    };
    // Most cases change one thing in the generated text. The hook counts only when the front
    // matter is closed, hooks: starts in the first column with PreToolUse inside its block, the
    // matcher names the full set of tools, and the command runs guard.sh with this id. The
    // matcher's quoting, indented comments, line ends and a leading byte order mark make no
    // difference.
    const std::vector<Case> cases = {
        {"as written", text, true},
        {"bare matcher", replaced(matcher, QStringLiteral("Write|Edit|MultiEdit|NotebookEdit|Bash")), true},
        {"single quotes", replaced(matcher, QStringLiteral("'Write|Edit|MultiEdit|NotebookEdit|Bash'")), true},
        {"comment", replaced(QStringLiteral("  PreToolUse:\n"), QStringLiteral("  PreToolUse:\n    # note\n  # x\n")),
         true},
        {"fewer tools", replaced(matcher, QStringLiteral("\"Write|Edit|Bash\"")), false},
        {"other id", replaced(QStringLiteral("guard.sh' test-reviewer\""), QStringLiteral("guard.sh' other\"")), false},
        {"no guard.sh", replaced(QStringLiteral("guard.sh"), QStringLiteral("true.sh")), false},
        {"hooks indented", replaced(QStringLiteral("\nhooks:"), QStringLiteral("\n hooks:")), false},
        {"hooks below", replaced(QStringLiteral("hooks:\n  PreToolUse:"), QStringLiteral("other:\n  PreToolUse:")),
         false},
        {"pre tool use moved out",
         replaced(QStringLiteral("  PreToolUse:"), QStringLiteral("  PostToolUse:")) + QStringLiteral("PreToolUse:\n"),
         false},
        {"no closing line", replaced(QStringLiteral("\n---\n"), QStringLiteral("\n")), false},
        // A comment in the first column ends the hooks block.
        {"comment in first column", replaced(QStringLiteral("  PreToolUse:\n"), QStringLiteral("# x\n  PreToolUse:\n")),
         false},
        {"no front matter", QStringLiteral("name: x\n"), false},
        // Saved by an editor with other line ends: the lines the member reader sees.
        {"crlf", replaced(QStringLiteral("\n"), QStringLiteral("\r\n")), true},
        {"cr", replaced(QStringLiteral("\n"), QStringLiteral("\r")), true},
        {"crlf without the hook",
         replaced(QStringLiteral("\n"), QStringLiteral("\r\n"))
             .replace(QStringLiteral("guard.sh"), QStringLiteral("x.sh")),
         false},
        // A byte order mark before the front matter, which the agent's reader skips, from a reader that kept it.
        {"byte order mark", QChar(0xFEFF) + text, true},
        {"byte order mark and crlf", QChar(0xFEFF) + replaced(QStringLiteral("\n"), QStringLiteral("\r\n")), true},
        {"byte order mark without the hook",
         QChar(0xFEFF) + replaced(QStringLiteral("guard.sh"), QStringLiteral("x.sh")), false},
    };
    for (const Case &item : cases) {
        EXPECT_EQ(CrewInstaller::hasGuard(item.text, id), item.guarded) << item.label;
    }
}

// One definition goes through its whole life here. The steps share the same files, so each depends
// on the state the one before left.
TEST(CrewInstallerFiles, InstallsAcceptsRestoresAndRemoves) {
    const TempHome home;
    const QString support = home.file(QStringLiteral("support"));
    const CrewInstaller installer(home.path(), support, jsonField);
    const CrewRole role = sampleRole({QStringLiteral("Bash")});
    const QString file = installer.install(role, CrewInstaller::Model::sonnet);
    EXPECT_EQ(file, home.file(QStringLiteral(".claude/agents/test-reviewer.md")));
    // Right after an install the definition and its baseline hold the same bytes; later edits are
    // measured against that copy.
    EXPECT_EQ(readFile(file), readFile(installer.baselineFile(role.id)));
    EXPECT_EQ(readFile(installer.guardScriptPath()), CrewInstaller::guardScript().toUtf8());
    // Both programs must be executable, since the hook runs the script by its path.
    EXPECT_EQ(modeOf(installer.guardScriptPath()), 0755);
    EXPECT_EQ(modeOf(installer.jsonFieldPath()), 0755);
    EXPECT_EQ(readFile(installer.jsonFieldPath()), readFile(jsonField));
    // The support folder is open to its owner only, although the programs inside it are 0755.
    EXPECT_EQ(modeOf(support), 0700);

    // An outside edit, accepted, then undone.
    home.write(QStringLiteral(".claude/agents/test-reviewer.md"), readFile(file) + "edited\n");
    installer.acceptEdit(role.id);
    EXPECT_EQ(readFile(installer.baselineFile(role.id)), readFile(file));
    // Taken before the next edit, so the restore is checked against the accepted text and not
    // against the one first installed.
    const QByteArray accepted = readFile(file);
    home.write(QStringLiteral(".claude/agents/test-reviewer.md"), accepted + "again\n");
    installer.restore(role.id);
    EXPECT_EQ(readFile(file), accepted);

    // A second install rewrites the definition and the baseline.
    installer.install(role, CrewInstaller::Model::opus);
    // The first install used sonnet, so finding opus shows that the existing definition was
    // replaced. A file the crew wrote doesn't block a second install.
    EXPECT_TRUE(readFile(file).contains("model: opus"));
    EXPECT_EQ(readFile(file), readFile(installer.baselineFile(role.id)));

    // Restore without a baseline fails and leaves the definition alone.
    QFile::remove(installer.baselineFile(role.id));
    // This still equals the removed baseline, so the check after the throw shows that a failed
    // restore neither empties nor deletes the definition.
    const QByteArray before = readFile(file);
    EXPECT_THROW(installer.restore(role.id), CrewInstaller::FileError);
    EXPECT_EQ(readFile(file), before);

    // Remove without a baseline succeeds; the notebook stays.
    home.write(QStringLiteral(".claude/agent-memory/test-reviewer/ledger.md"), "- [open] a | b | c | d\n");
    // The baseline was deleted above and hasn't been made again, so this remove has only the
    // definition to work with.
    installer.remove(role.id);
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(home.exists(QStringLiteral(".claude/agent-memory/test-reviewer/ledger.md")));
    // A definition that is gone counts as not ours, so a second remove is refused and doesn't
    // quietly succeed.
    EXPECT_EQ(failureOf([&] { installer.remove(role.id); }), Kind::notOurs);
    EXPECT_EQ(failureOf([&] { installer.acceptEdit(role.id); }), Kind::notOurs);
    EXPECT_EQ(failureOf([&] { installer.restore(role.id); }), Kind::notOurs);
}

TEST(CrewInstallerFiles, LeavesForeignFilesAlone) {
    // A file is the crew's only if it is valid UTF-8 and has the tarnwick-crew line inside its
    // front matter. The second case has the line but also bytes that aren't UTF-8; the third has
    // it only after the closing line.
    const struct {
        const char *label;
        QByteArray bytes;
    } foreign[] = {
        {"own agent", "---\nname: test-reviewer\n---\nMine.\n"},
        {"not utf-8", "---\nname: test-reviewer\ntarnwick-crew: 1\n\xff\xfe---\n"},
        {"marker in body", "---\nname: test-reviewer\n---\ntarnwick-crew: 1\n"},
    };
    for (const auto &item : foreign) {
        // A new home for each case, so the check for a support folder can't see one left by
        // another case.
        const TempHome home;
        const CrewInstaller installer(home.path(), home.file(QStringLiteral("support")), jsonField);
        const QString file = home.write(QStringLiteral(".claude/agents/test-reviewer.md"), item.bytes);
        // The same file gives two answers: an install finds the name taken, while the calls that
        // work on an existing member say it isn't ours.
        EXPECT_EQ(failureOf([&] { installer.install(sampleRole({}), CrewInstaller::Model::sonnet); }), Kind::nameTaken)
            << item.label;
        EXPECT_EQ(failureOf([&] { installer.acceptEdit(QStringLiteral("test-reviewer")); }), Kind::notOurs);
        EXPECT_EQ(failureOf([&] { installer.restore(QStringLiteral("test-reviewer")); }), Kind::notOurs);
        EXPECT_EQ(failureOf([&] { installer.remove(QStringLiteral("test-reviewer")); }), Kind::notOurs);
        EXPECT_EQ(readFile(file), item.bytes) << item.label;
        // The owner of the file must be checked before anything is written; otherwise a refused
        // install would leave a support folder behind.
        EXPECT_FALSE(home.exists(QStringLiteral("support"))) << item.label;
    }
    EXPECT_EQ(CrewInstaller::Failure(Kind::nameTaken, QStringLiteral("x")).text(),
              QStringLiteral("You already have an agent called x that Tarnwick didn't write, so it was left alone. "
                             "Rename yours or pick another name."));
    EXPECT_EQ(CrewInstaller::Failure(Kind::notOurs, QStringLiteral("x")).text(),
              QStringLiteral("Tarnwick didn't write x, so it won't remove it."));
}

TEST(CrewInstallerFiles, NeverOpensAFifoNamedLikeAMember) {
    const TempHome home;
    const CrewInstaller installer(home.path(), home.file(QStringLiteral("support")), jsonField);
    const QString id = QStringLiteral("test-reviewer");
    // mkfifo makes no parent folders, so the agents folder has to be there first.
    home.mkdir(QStringLiteral(".claude/agents"));
    const QString fifo = installer.agentFile(id);
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Starts once the FIFO exists and before the first call that could open it. A plain read of a
    // FIFO would wait for a writer and hang the test.
    FifoWatchdog watchdog({fifo});
    // Hire: something that is not the crew's file holds the name.
    EXPECT_EQ(failureOf([&] { installer.install(sampleRole({}), CrewInstaller::Model::sonnet); }), Kind::nameTaken);
    // The answer must come from the file's type, since reading it for the marker would mean
    // opening it.
    EXPECT_FALSE(CrewInstaller::isCrewFile(fifo));
    EXPECT_EQ(failureOf([&] { installer.acceptEdit(id); }), Kind::notOurs);
    EXPECT_EQ(failureOf([&] { installer.restore(id); }), Kind::notOurs);
    EXPECT_EQ(failureOf([&] { installer.remove(id); }), Kind::notOurs);
    EXPECT_TRUE(watchdog.finish()) << "a read opened the FIFO";
    struct stat info {};
    // lstat looks at the name itself without opening it, so this shows the FIFO is still there and
    // wasn't replaced by a regular file.
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_FALSE(home.exists(QStringLiteral("support")));

    // A FIFO in the baseline's place: the restore says what it found, and the definition stays.
    const TempHome other;
    const CrewInstaller crew(other.path(), other.file(QStringLiteral("support")), jsonField);
    const QString file = crew.install(sampleRole({}), CrewInstaller::Model::sonnet);
    const QByteArray written = readFile(file);
    // Frees the name first, because mkfifo fails when something already exists there.
    ASSERT_TRUE(QFile::remove(crew.baselineFile(id)));
    ASSERT_EQ(::mkfifo(QFile::encodeName(crew.baselineFile(id)).constData(), 0600), 0);
    // The edit makes the definition differ from what was installed, so a restore that touched it
    // would show in the last check.
    other.write(QStringLiteral(".claude/agents/test-reviewer.md"), written + "edited\n");
    FifoWatchdog baselineWatchdog({crew.baselineFile(id)});
    try {
        // The definition is the crew's own here, so the check for ownership passes and the refusal
        // comes from the baseline, as a FileError.
        crew.restore(id);
        ADD_FAILURE() << "restored from a FIFO";
    } catch (const CrewInstaller::FileError &error) {
        EXPECT_EQ(error.kind(), CrewInstaller::FileError::Kind::notAFile);
        EXPECT_EQ(error.text(),
                  crew.baselineFile(id) + QStringLiteral(" is not a regular file, so it was left alone."));
    }
    EXPECT_TRUE(baselineWatchdog.finish()) << "the restore opened the FIFO";
    EXPECT_EQ(readFile(file), written + "edited\n");
}

TEST(CrewInstallerFiles, RefusesRolesAnAgentFileCannotTake) {
    const TempHome home;
    const CrewInstaller installer(home.path(), home.file(QStringLiteral("support")), jsonField);
    // Applies one change to a role that is otherwise valid, so a refusal can only come from that
    // change.
    const auto with = [](auto change) {
        CrewRole role = sampleRole({QStringLiteral("Bash")});
        change(role);
        return role;
    };
    // The front matter is made of lines, so a value with a line break could add keys of its own:
    // the face here would bring in a hooks line. U+2028 separates lines too and is refused like a
    // newline. The id also becomes a file name and an argument of the guard command, so spaces,
    // quotes and upper-case letters are out.
    const std::vector<std::pair<const char *, CrewRole>> cases = {
        {"empty id", with([](CrewRole &r) { r.id.clear(); })},
        {"id with space", with([](CrewRole &r) { r.id = QStringLiteral("a b"); })},
        {"id with quote", with([](CrewRole &r) { r.id = QStringLiteral("a\"; id; \""); })},
        {"upper-case id", with([](CrewRole &r) { r.id = QStringLiteral("Wren"); })},
        {"face", with([](CrewRole &r) { r.face = QStringLiteral("wren\nhooks: x"); })},
        {"community id", with([](CrewRole &r) {
             r.community = CrewRole::Community{QStringLiteral("a b"), 1};
         })},
        {"name", with([](CrewRole &r) { r.name = QStringLiteral("Wren\ntarnwick-crew: 2"); })},
        {"title", with([](CrewRole &r) { r.title = QStringLiteral("a\u2028b"); })},
        {"tools", with([](CrewRole &r) { r.tools = {QStringLiteral("Read\nhooks:")}; })},
    };
    for (const auto &[label, role] : cases) {
        try {
            installer.install(role, CrewInstaller::Model::sonnet);
            // Reached only if install accepted the role. ADD_FAILURE notes that and lets the loop
            // go on to the other cases.
            ADD_FAILURE() << label;
        } catch (const CrewInstaller::Failure &failure) {
            EXPECT_EQ(failure.kind(), Kind::invalidRole) << label;
            // The message names the role by its id, even when the bad value was the face, the
            // title or a tool.
            EXPECT_EQ(failure.text(),
                      QStringLiteral("Tarnwick can't install ") + role.id +
                          QStringLiteral(": its name or id holds characters an agent file can't take."));
        }
        // The role is checked before the first write, so neither the support folder nor the agents
        // folder may exist after a refusal.
        EXPECT_FALSE(home.exists(QStringLiteral("support"))) << label;
        EXPECT_FALSE(home.exists(QStringLiteral(".claude"))) << label;
    }
}

TEST(CrewInstallerFiles, UpdatesTheGuard) {
    const TempHome home;
    const CrewInstaller installer(home.path(), home.file(QStringLiteral("support")), jsonField);
    RecordingLog log;
    // With nothing installed there is no guard to update, and the call must not create the support
    // folder.
    installer.updateGuard(log);
    EXPECT_FALSE(home.exists(QStringLiteral("support")));

    installer.install(sampleRole({}), CrewInstaller::Model::sonnet);
    // Both programs get outdated contents and mode 0700, so the update has to put back the bytes
    // and, for the script, the 0755 mode.
    home.write(QStringLiteral("support/guard.sh"), "#!/bin/sh\nexit 0\n", 0700);
    home.write(QStringLiteral("support/tarnwick-json-field"), "old", 0700);
    installer.updateGuard(log);
    EXPECT_EQ(readFile(installer.guardScriptPath()), CrewInstaller::guardScript().toUtf8());
    EXPECT_EQ(modeOf(installer.guardScriptPath()), 0755);
    EXPECT_EQ(readFile(installer.jsonFieldPath()), readFile(jsonField));
    // An update that works logs nothing; the list stays empty until the failure below.
    EXPECT_TRUE(log.lines.isEmpty());

    // A folder where the reader should be: the write fails, is logged, and nothing is thrown.
    QFile::remove(installer.jsonFieldPath());
    // Makes a folder at the reader's own path with another one inside it, so the path no longer
    // names a regular file.
    QDir().mkpath(installer.jsonFieldPath() + QStringLiteral("/x"));
    home.write(QStringLiteral("support/guard.sh"), "#!/bin/sh\n", 0755);
    installer.updateGuard(log);
    // The script is outdated again at this point, so its new contents show that trouble with the
    // reader doesn't keep the script from being updated.
    EXPECT_EQ(readFile(installer.guardScriptPath()), CrewInstaller::guardScript().toUtf8());
    ASSERT_EQ(log.lines.size(), 1);
    // The line holds the log's name, what was attempted, and the error's own text with the path in
    // it.
    EXPECT_EQ(log.lines.first(), QStringLiteral("Tarnwick crew: could not update the guard script: ") +
                                     installer.jsonFieldPath() +
                                     QStringLiteral(" is not a regular file, so it was left alone."));
}

TEST(CrewInstallerModel, NamesAndOrder) {
    // The order is part of the check: QList compares element by element, so moving a model in
    // allModels fails here.
    EXPECT_EQ(CrewInstaller::allModels(),
              (QList<CrewInstaller::Model>{CrewInstaller::Model::opus, CrewInstaller::Model::sonnet,
                                           CrewInstaller::Model::inherit}));
    // modelNamed must undo modelName for each model in the list, so a new model needs its name in
    // both.
    for (const CrewInstaller::Model model : CrewInstaller::allModels()) {
        EXPECT_EQ(CrewInstaller::modelNamed(CrewInstaller::modelName(model)), model);
    }
    // An unknown name gives no value and doesn't fall back to one of the models.
    EXPECT_EQ(CrewInstaller::modelNamed(QStringLiteral("haiku")), std::nullopt);
}
