#include "platform/Workspace.h"

#include "DBusHarness.h"
#include "RunTask.h"
#include "ScopedEnvironment.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QFile>

#include <optional>

using tarnwick::platform::Workspace;
using tarnwick::test::DBusMock;
using tarnwick::test::runTask;
using tarnwick::test::ScopedEnvironment;
using tarnwick::test::TempHome;
using tarnwick::test::waitUntil;
using namespace std::chrono_literals;

using Policy = Workspace::OpenPolicy;
using Reveal = Workspace::RevealResult;

namespace {

const QString fileManagerName = QStringLiteral("org.freedesktop.FileManager1");
const QString fileManagerPath = QStringLiteral("/org/freedesktop/FileManager1");

// An opener that writes down what it was given: its argument count, then one argument a line.
class RecordingOpener {
public:
    explicit RecordingOpener(const TempHome &home)
        : home_(home) {
        script_ = home.write(QStringLiteral("bin/opener"),
                             "#!/bin/sh\n"
                             "out=\"$(dirname \"$0\")/opened\"\n"
                             "{ printf '%s\\n' \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } "
                             "> \"$out.part\" && mv \"$out.part\" \"$out\"\n",
                             0755);
        if (qEnvironmentVariableIsSet("TARNWICK_URL_OPENER")) {
            saved_ = qgetenv("TARNWICK_URL_OPENER");
        }
        qputenv("TARNWICK_URL_OPENER", QFile::encodeName(script_));
    }
    ~RecordingOpener() {
        if (saved_) {
            qputenv("TARNWICK_URL_OPENER", *saved_);
        } else {
            qunsetenv("TARNWICK_URL_OPENER");
        }
    }
    RecordingOpener(const RecordingOpener &) = delete;
    RecordingOpener &operator=(const RecordingOpener &) = delete;

    QString script() const { return script_; }
    bool ran() const { return home_.exists(QStringLiteral("bin/opened")); }
    // Whether the opener runs within `limit`. It runs detached: nothing it does can be put in order with anything
    // here, so no event can show that it had its chance, and this stays a bounded wait. What it guards is decided
    // before the answer the test checks first (Workspace starts the opener, if at all, before it answers); the wait
    // only adds a run started by something else meanwhile.
    [[nodiscard]] bool runsWithin(std::chrono::milliseconds limit) const {
        return waitUntil([this] { return ran(); }, limit);
    }
    // The arguments of the run, waiting for it to finish.
    QStringList arguments() const {
        if (!waitUntil([this] { return ran(); }, 10s)) {
            return {QStringLiteral("<the opener did not run>")};
        }
        QStringList lines = QString::fromUtf8(home_.read(QStringLiteral("bin/opened"))).split(QLatin1Char('\n'));
        lines.removeLast(); // after the last line end
        const int count = lines.takeFirst().toInt();
        return count == lines.size() ? lines : QStringList{QStringLiteral("<argument count does not match>")};
    }

private:
    const TempHome &home_;
    QString script_;
    std::optional<QByteArray> saved_;
};

struct PolicyCase {
    const char *url;
    Policy policy;
    bool allowed;
};

void PrintTo(const PolicyCase &c, std::ostream *out) {
    *out << '"' << c.url << "\" " << (c.policy == Policy::OutsideData ? "outside data" : "trusted");
}

class WorkspacePolicy : public ::testing::TestWithParam<PolicyCase> {};

} // namespace

TEST_P(WorkspacePolicy, AllowsOnlyTheSchemesOfThePolicy) {
    const PolicyCase &c = GetParam();
    const QUrl url(QString::fromUtf8(c.url));
    const QString reason = Workspace::refusal(url, c.policy);
    EXPECT_EQ(reason.isEmpty(), c.allowed) << reason.toStdString();
    EXPECT_EQ(Workspace::isAllowed(url, c.policy), c.allowed);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WorkspacePolicy,
    ::testing::Values(
        // outside data: https, nothing else, not even the app's own scheme
        PolicyCase{"https://example.com/path?q=1#top", Policy::OutsideData, true},
        PolicyCase{"HTTPS://EXAMPLE.COM/", Policy::OutsideData, true},
        PolicyCase{"https://tarnwick.app/download/Tarnwick.deb", Policy::OutsideData, true},
        PolicyCase{"tarnwick://auth/callback?code=abc", Policy::OutsideData, false},
        PolicyCase{"TarnWick://open", Policy::OutsideData, false},
        PolicyCase{"tarnwick:open", Policy::OutsideData, false},
        PolicyCase{"http://example.com/", Policy::OutsideData, false},
        PolicyCase{"http://127.0.0.1:3000/", Policy::OutsideData, false},
        PolicyCase{"javascript:alert(1)", Policy::OutsideData, false},
        PolicyCase{"JavaScript:alert(1)", Policy::OutsideData, false},
        PolicyCase{"file:///etc/passwd", Policy::OutsideData, false},
        PolicyCase{"data:text/html,<script>alert(1)</script>", Policy::OutsideData, false},
        PolicyCase{"mailto:someone@example.com", Policy::OutsideData, false},
        PolicyCase{"ftp://example.com/file", Policy::OutsideData, false},
        PolicyCase{"trash:///", Policy::OutsideData, false},
        PolicyCase{"smb://server/share", Policy::OutsideData, false},
        PolicyCase{"//example.com/no-scheme", Policy::OutsideData, false},
        PolicyCase{"example.com", Policy::OutsideData, false}, PolicyCase{"https://", Policy::OutsideData, false},
        PolicyCase{"https:no-host", Policy::OutsideData, false},
        PolicyCase{"https://exa mple.com/", Policy::OutsideData, false}, PolicyCase{"", Policy::OutsideData, false},
        // trusted: also plain http to this machine, file and mailto
        PolicyCase{"https://example.com/", Policy::Trusted, true}, PolicyCase{"tarnwick://x", Policy::Trusted, true},
        PolicyCase{"TarnWick://auth/callback?code=abc", Policy::Trusted, true},
        PolicyCase{"http://127.0.0.1:8080/dev", Policy::Trusted, true},
        PolicyCase{"http://localhost:3000/", Policy::Trusted, true},
        PolicyCase{"http://LOCALHOST/", Policy::Trusted, true}, PolicyCase{"http://[::1]:3000/", Policy::Trusted, true},
        PolicyCase{"http://example.com/", Policy::Trusted, false},
        PolicyCase{"http://127.0.0.1.example.com/", Policy::Trusted, false},
        PolicyCase{"file:///home/user/folder", Policy::Trusted, true},
        PolicyCase{"file://otherhost/share", Policy::Trusted, false},
        PolicyCase{"mailto:someone@example.com", Policy::Trusted, true},
        // the Trash itself, and nothing in or beside it
        PolicyCase{"trash:///", Policy::Trusted, true}, PolicyCase{"trash:///secret.txt", Policy::Trusted, false},
        PolicyCase{"trash://host/", Policy::Trusted, false},
        PolicyCase{"javascript:alert(1)", Policy::Trusted, false},
        PolicyCase{"data:text/plain,hi", Policy::Trusted, false}, PolicyCase{"", Policy::Trusted, false}));

TEST(Workspace, RefusalReasonsNeverRepeatTheAddress) {
    for (const char *url :
         {"http://secret-host.example/?token=s3cr3t", "javascript:s3cr3t()", "file:///s3cr3t/path", "https:s3cr3t"}) {
        const QString reason = Workspace::refusal(QUrl(QString::fromUtf8(url)), Policy::OutsideData);
        EXPECT_FALSE(reason.isEmpty()) << url;
        EXPECT_FALSE(reason.contains("s3cr3t")) << reason.toStdString();
        EXPECT_FALSE(reason.contains("secret-host")) << reason.toStdString();
    }
}

TEST(Workspace, TheOpenerIsXdgOpenUnlessTheEnvironmentNamesAnother) {
    const std::optional<QByteArray> saved =
        qEnvironmentVariableIsSet("TARNWICK_URL_OPENER") ? std::optional(qgetenv("TARNWICK_URL_OPENER")) : std::nullopt;
    qunsetenv("TARNWICK_URL_OPENER");
    EXPECT_EQ(Workspace::opener(), "xdg-open");
    qputenv("TARNWICK_URL_OPENER", "/opt/test-browser");
    EXPECT_EQ(Workspace::opener(), "/opt/test-browser");
    if (saved) {
        qputenv("TARNWICK_URL_OPENER", *saved);
    } else {
        qunsetenv("TARNWICK_URL_OPENER");
    }
}

TEST(Workspace, OpeningRunsTheOpenerWithTheUrlAsItsOnlyArgument) {
    TempHome home;
    RecordingOpener opener(home);
    const Workspace workspace;
    const QString marker = home.file("shell-ran");
    // Characters a shell would act on must reach the opener as part of one argument, untouched.
    const QUrl url(QStringLiteral("https://example.com/a b/'quoted';$(touch %1)?x=1&y=2#frag").arg(marker));
    ASSERT_TRUE(url.isValid());

    const Workspace::OpenResult result = workspace.open(url, Policy::OutsideData);
    ASSERT_TRUE(result) << result.reason.toStdString();
    EXPECT_TRUE(result.reason.isEmpty());
    EXPECT_EQ(opener.arguments(), QStringList{url.toString(QUrl::FullyEncoded)});
    EXPECT_FALSE(QFile::exists(marker)) << "no shell saw the address";
}

TEST(Workspace, ARefusedUrlNeverReachesTheOpener) {
    TempHome home;
    RecordingOpener opener(home);
    const Workspace workspace;
    const Workspace::OpenResult result =
        workspace.open(QUrl(QStringLiteral("http://example.com/")), Policy::OutsideData);
    EXPECT_FALSE(result);
    EXPECT_FALSE(result.opened);
    EXPECT_FALSE(result.reason.isEmpty());

    const Workspace::OpenResult ownScheme =
        workspace.open(QUrl(QStringLiteral("tarnwick://auth/callback?code=abc")), Policy::OutsideData);
    EXPECT_FALSE(ownScheme);
    EXPECT_EQ(ownScheme.reason, "the scheme \"tarnwick\" is not allowed for outside data");

    ASSERT_TRUE(workspace.open(QUrl(QStringLiteral("https://example.com/after")), Policy::OutsideData));
    EXPECT_EQ(opener.arguments(), QStringList{"https://example.com/after"}) << "only the allowed address was opened";
}

TEST(Workspace, AnOpenerThatCannotStartIsAFailureWithAReason) {
    TempHome home;
    RecordingOpener opener(home);
    qputenv("TARNWICK_URL_OPENER", QFile::encodeName(home.file("no-such-opener")));
    const Workspace::OpenResult result =
        Workspace().open(QUrl(QStringLiteral("https://example.com/")), Policy::OutsideData);
    EXPECT_FALSE(result);
    EXPECT_EQ(result.reason, "could not start the URL opener");
}

TEST(Workspace, RevealOpensTheFolderWhenNoFileManagerIsOnTheBus) {
    TempHome home;
    RecordingOpener opener(home);
    const QString file = home.write("docs/digest notes.md", "# digest");
    const Workspace workspace;
    EXPECT_EQ(runTask(workspace.reveal(file)), Reveal::FolderOpened);
    EXPECT_EQ(opener.arguments(), QStringList{QUrl::fromLocalFile(home.file("docs")).toString(QUrl::FullyEncoded)});
}

TEST(Workspace, RevealAsksTheFileManagerToShowTheFile) {
    TempHome home;
    RecordingOpener opener(home);
    DBusMock fileManager(DBusMock::Object{fileManagerName, fileManagerPath, fileManagerName});
    fileManager.callMock(fileManagerPath, QStringLiteral("AddMethod"),
                         {fileManagerName, QStringLiteral("ShowItems"), QStringLiteral("ass"), QString(), QString()});
    const QString file = home.write("docs/digest notes.md", "# digest");

    EXPECT_EQ(runTask(Workspace().reveal(file)), Reveal::ShownByFileManager);
    const QVariantList calls = fileManager.methodCalls(fileManagerPath);
    ASSERT_EQ(calls.size(), 1);
    const QVariantList call = calls.first().toList();
    EXPECT_EQ(call.value(1).toString(), "ShowItems");
    const QVariantList arguments = call.value(2).toList();
    ASSERT_EQ(arguments.size(), 2);
    EXPECT_EQ(arguments.value(0).toStringList(), QStringList{QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded)});
    EXPECT_EQ(arguments.value(1).toString(), QString());
    EXPECT_FALSE(opener.runsWithin(200ms)) << "no folder is opened as well";
}

TEST(Workspace, RevealAllHandsEveryPathToTheFileManagerInOneCall) {
    TempHome home;
    RecordingOpener opener(home);
    DBusMock fileManager(DBusMock::Object{fileManagerName, fileManagerPath, fileManagerName});
    fileManager.callMock(fileManagerPath, QStringLiteral("AddMethod"),
                         {fileManagerName, QStringLiteral("ShowItems"), QStringLiteral("ass"), QString(), QString()});
    const QString a = home.write("Code/app/a.txt", "a");
    const QString b = home.write("Code/site/b.txt", "b");

    EXPECT_EQ(runTask(Workspace().revealAll({a, QStringLiteral("relative"), b, home.file("gone")})),
              Reveal::ShownByFileManager);
    const QVariantList calls = fileManager.methodCalls(fileManagerPath);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls.first().toList().value(2).toList().value(0).toStringList(),
              (QStringList{QUrl::fromLocalFile(a).toString(QUrl::FullyEncoded),
                           QUrl::fromLocalFile(b).toString(QUrl::FullyEncoded)}));
    EXPECT_EQ(runTask(Workspace().revealAll({})), Reveal::Failed);
}

TEST(Workspace, RevealFallsBackWhenTheFileManagerFailsOrDoesNotAnswer) {
    struct Case {
        const char *name;
        QString code;
        std::chrono::milliseconds timeout;
    };
    const Case cases[] = {
        {"fails", QStringLiteral("raise dbus.exceptions.DBusException('no', name='org.freedesktop.DBus.Error.Failed')"),
         5s},
        {"hangs", QStringLiteral("import time; time.sleep(3)"), 300ms},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        RecordingOpener opener(home);
        DBusMock fileManager(DBusMock::Object{fileManagerName, fileManagerPath, fileManagerName});
        fileManager.callMock(fileManagerPath, QStringLiteral("AddMethod"),
                             {fileManagerName, QStringLiteral("ShowItems"), QStringLiteral("ass"), QString(), c.code});
        const QString file = home.write("a/file.txt", "x");
        EXPECT_EQ(runTask(Workspace().reveal(file, c.timeout)), Reveal::FolderOpened);
        EXPECT_EQ(opener.arguments(), QStringList{QUrl::fromLocalFile(home.file("a")).toString(QUrl::FullyEncoded)});
    }
}

TEST(Workspace, RevealRefusesPathsThatAreNotThere) {
    TempHome home;
    RecordingOpener opener(home);
    const Workspace workspace;
    for (const QString &path : {QString(), QStringLiteral("relative/file.txt"), home.file("missing.txt")}) {
        EXPECT_EQ(runTask(workspace.reveal(path)), Reveal::Failed) << path.toStdString();
    }
    EXPECT_FALSE(opener.runsWithin(200ms));
}

namespace {

// A fake xdg-mime first on PATH: "query default <type>" answers `reply` for `type`, nothing for any other.
class FakeXdgMime {
public:
    FakeXdgMime(const TempHome &home, const QByteArray &type, const QByteArray &reply)
        : path_(qgetenv("PATH")) {
        home.write(QStringLiteral("mimebin/xdg-mime"),
                   "#!/bin/sh\n"
                   "[ \"$1 $2\" = 'query default' ] || exit 2\n"
                   "[ \"$3\" = '" +
                       type + "' ] && printf '%s\\n' '" + reply +
                       "'\n"
                       "exit 0\n",
                   0755);
        qputenv("PATH", QFile::encodeName(home.file(QStringLiteral("mimebin"))) + ':' + path_);
    }
    ~FakeXdgMime() { qputenv("PATH", path_); }
    FakeXdgMime(const FakeXdgMime &) = delete;
    FakeXdgMime &operator=(const FakeXdgMime &) = delete;

private:
    QByteArray path_;
};

// A desktop with only the applications this test writes: mimeapps.list and entries in the temporary home.
class TestDesktop {
public:
    explicit TestDesktop(const TempHome &home)
        : home_(home)
        , dataDirs_("XDG_DATA_DIRS", QFile::encodeName(home.mkdir(QStringLiteral("system-data"))))
        , configDirs_("XDG_CONFIG_DIRS", QFile::encodeName(home.mkdir(QStringLiteral("system-config"))))
        , desktop_("XDG_CURRENT_DESKTOP", std::nullopt)
        , session_("DESKTOP_SESSION", std::nullopt) {}

    // An editor whose Exec runs a script that records its arguments (count, then one a line).
    QString editor(const QByteArray &execCodes) const {
        const QString script =
            home_.write(QStringLiteral("bin/editor"),
                        "#!/bin/sh\n"
                        "out=\"$(dirname \"$0\")/edited\"\n"
                        "{ printf '%s\\n' \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } "
                        "> \"$out.part\" && mv \"$out.part\" \"$out\"\n",
                        0755);
        home_.write(QStringLiteral(".local/share/applications/test-editor.desktop"),
                    "[Desktop Entry]\nType=Application\nName=Quill\nExec=" + QFile::encodeName(script) + " " +
                        execCodes + "\n");
        return script;
    }
    void makeDefault(const QByteArray &type) const {
        home_.write(QStringLiteral(".config/mimeapps.list"),
                    "[Default Applications]\n" + type + "=test-editor.desktop\n");
    }
    QStringList edited() const {
        if (!waitUntil([this] { return home_.exists(QStringLiteral("bin/edited")); }, 10s)) {
            return {QStringLiteral("<the editor did not run>")};
        }
        QStringList lines = QString::fromUtf8(home_.read(QStringLiteral("bin/edited"))).split(QLatin1Char('\n'));
        lines.removeLast();
        const int count = lines.takeFirst().toInt();
        return count == lines.size() ? lines : QStringList{QStringLiteral("<argument count does not match>")};
    }

private:
    const TempHome &home_;
    ScopedEnvironment dataDirs_;
    ScopedEnvironment configDirs_;
    ScopedEnvironment desktop_;
    ScopedEnvironment session_;
};

} // namespace

TEST(WorkspaceDefaultApplication, AsksNothingForWhatIsNotAType) {
    TempHome home;
    const Workspace workspace;
    for (const char *type : {"--help", "text/markdown;x", "text", "/plain", "text/plain\n--x"}) {
        const FakeXdgMime mime(home, type, "org.example.Notes.desktop");
        EXPECT_EQ(runTask(workspace.defaultApplication(QString::fromLatin1(type))), std::nullopt) << type;
    }
}

TEST(Workspace, ExecLinesGiveTheFileAsOneArgument) {
    struct Case {
        const char *exec;
        QStringList arguments;
    };
    const QString file = QStringLiteral("/home/u/a b;$(x).c");
    const Case cases[] = {
        {"gedit %U", {"gedit", file}},
        {"kate -b %f --icon %i %c %k", {"kate", "-b", file, "--icon"}},
        {"\"/opt/my editor/bin\" --name=\"a \\\"q\\\"\" %F %u", {"/opt/my editor/bin", "--name=a \"q\"", file}},
        {"vim", {"vim", file}},
        {"edit 100%% --file=%f", {"edit", "100%", "--file=" + file}},
        {"\"unclosed %f", {}},
        {"%f", {}},
        {"", {}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Workspace::execArguments(QString::fromUtf8(c.exec), file), c.arguments) << c.exec;
    }
}

TEST(Workspace, ThePlainTextDefaultGetsTheFileAsOneArgument) {
    TempHome home;
    TestDesktop desktop(home);
    RecordingOpener opener(home);
    desktop.editor("--new-window %U");
    desktop.makeDefault("text/plain");
    const Workspace workspace;
    const std::optional<Workspace::Application> application = runTask(workspace.defaultApplication("text/plain"));
    ASSERT_TRUE(application);
    EXPECT_EQ(application->name, QStringLiteral("Quill"));
    EXPECT_EQ(application->id, QStringLiteral("test-editor.desktop"));

    // A launcher is handed over as text to edit, never run.
    const QString file = home.write("notes/run me.desktop", "[Desktop Entry]\nType=Application\nExec=touch pwned\n");
    EXPECT_EQ(runTask(workspace.openSourceFile(file), 30s), Workspace::SourceResult::Opened);
    EXPECT_EQ(desktop.edited(), (QStringList{QStringLiteral("--new-window"), file}));
    EXPECT_FALSE(opener.runsWithin(200ms));
}

TEST(Workspace, WithoutAnEditorTheFileIsRevealed) {
    TempHome home;
    TestDesktop desktop(home);
    RecordingOpener opener(home);
    DBusMock fileManager(DBusMock::Object{fileManagerName, fileManagerPath, fileManagerName});
    fileManager.callMock(fileManagerPath, QStringLiteral("AddMethod"),
                         {fileManagerName, QStringLiteral("ShowItems"), QStringLiteral("ass"), QString(), QString()});
    const QString file = home.write("src/main.c", "int main;\n");
    const Workspace workspace;
    EXPECT_FALSE(runTask(workspace.defaultApplication("text/plain")));
    EXPECT_EQ(runTask(workspace.openSourceFile(file), 30s), Workspace::SourceResult::Revealed);
    EXPECT_EQ(fileManager.methodCalls(fileManagerPath).size(), 1);
}

TEST(Workspace, HiddenOrBrokenEntriesNameNoApplication) {
    TempHome home;
    TestDesktop desktop(home);
    for (const QByteArray &entry : {QByteArray("[Desktop Entry]\nType=Application\nName=X\nExec=x %f\nHidden=true\n"),
                                    QByteArray("[Desktop Entry]\nType=Link\nName=X\nExec=x %f\n"),
                                    QByteArray("[Desktop Entry]\nType=Application\nName=X\n"),
                                    QByteArray("[Other]\nType=Application\nName=X\nExec=x\n")}) {
        home.write(QStringLiteral(".local/share/applications/x.desktop"), entry);
        EXPECT_FALSE(Workspace::applicationEntry(QStringLiteral("x.desktop"))) << entry.toStdString();
    }
    for (const QString &id : {QStringLiteral("../x.desktop"), QStringLiteral("x"), QString()}) {
        EXPECT_FALSE(Workspace::applicationEntry(id)) << id.toStdString();
    }
}
