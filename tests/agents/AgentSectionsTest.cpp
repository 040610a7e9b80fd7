// The band section and the plug-ins section of the Tools page: their view models over fake command lines,
// and each section's QML hosted alone offscreen.
#include "FakeCommandLine.h"
#include "QmlTestEngine.h"
#include "RunTask.h"
#include "ScopedEnvironment.h"
#include "TempHome.h"

#include "ClaudeCodeBandSection.h"
#include "SettingsStyle.h"
#include "ToolPluginsSection.h"
#include "service/FireAndForget.h"

#include <QCoroSignal>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <gtest/gtest.h>

#include <memory>

// Statically linked QML modules have to be referenced from the program, or the linker may drop
// their plug-ins and the sections' imports won't resolve. The macros must stay at global scope,
// since inside a namespace they would declare other symbols.
Q_IMPORT_QML_PLUGIN(Tarnwick_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_SoundsPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_DiskPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_AwakePlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_CrewPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_SetupPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_AgentsPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_Agents_SectionsPlugin)

using namespace tarnwick;
using namespace tarnwick::test;
using namespace std::chrono_literals;

namespace {

// A claude command line in memory: answers by subcommand, records every call, and holds a call while the
// gate is shut.
class Gate : public QObject {
    Q_OBJECT
public:
    // Read once, when a call arrives. Setting it back to false by hand lets later calls through
    // but doesn't wake those already waiting; only open() does that. The stale-read test below
    // depends on this difference.
    bool shut = false;
    // The flag is cleared before the signal goes out, so a call made by a coroutine that the
    // signal resumes isn't held again.
    void open() {
        shut = false;
        emit opened();
    }
signals:
    void opened();
};

struct FakeClaude {
    // Keyed by subcommand, such as "list" or "install", with "marketplace-" in front for the
    // nested ones. A subcommand without an entry succeeds with empty output, so a test sets only
    // the replies it cares about.
    std::map<QString, ClaudeCodeMod::Output> replies;
    QList<QStringList> calls;
    Gate gate;
    ClaudeCodeMod::Output reply(const QStringList &arguments) const {
        // The first argument is the word "plugin", so the second one picks the reply: {"plugin",
        // "uninstall", …} gives "uninstall", and {"plugin", "marketplace", "add"} gives
        // "marketplace-add". value() returns an empty string for a missing argument, so short
        // calls do no harm.
        const QString key =
            arguments.value(1) == "marketplace" ? "marketplace-" + arguments.value(2) : arguments.value(1);
        const auto found = replies.find(key);
        return found != replies.end() ? found->second : ClaudeCodeMod::Output{0, "", ""};
    }
};

// The shared pointer is taken by value so that the coroutine's frame keeps the fake alive while it
// waits. The call is recorded before the wait, which lets a test see a call that is still held.
QCoro::Task<ClaudeCodeMod::Output> fakeRun(std::shared_ptr<FakeClaude> fake, QStringList arguments) {
    fake->calls << arguments;
    if (fake->gate.shut) {
        // Gives up after 30 seconds and goes on to the reply, so a gate that is never opened slows
        // a test down but doesn't hang it.
        co_await qCoro(&fake->gate, &Gate::opened, 30s);
    }
    // The reply is looked up after the wait, so a reply changed while the call is held is the one
    // that counts.
    co_return fake->reply(arguments);
}

QCoro::Task<ClaudeCodeMod> makeMod(std::shared_ptr<FakeClaude> fake, std::optional<QString> bundled,
                                   QString installed) {
    // A plain lambda that hands its arguments to a free coroutine. Were the lambda a coroutine
    // itself, its captures would live in the lambda object and could be gone by the time it
    // resumed.
    ClaudeCodeMod::Runner runner = [fake](QStringList arguments) { return fakeRun(fake, std::move(arguments)); };
    co_return ClaudeCodeMod(bundled, installed, {}, runner);
}

// The items named `name` under `root`, by the visual tree (a Repeater's items are not its QObject children).
QList<QQuickItem *> partsNamed(QQuickItem *root, const QString &name) {
    QList<QQuickItem *> found;
    for (QQuickItem *child : root->childItems()) {
        // Depth first, a parent before what lies under it, and the root itself isn't tested.
        // Hidden items are included, so callers that mean what the user sees must also check
        // isVisible().
        if (child->objectName() == name) {
            found << child;
        }
        found << partsNamed(child, name);
    }
    return found;
}

// The members are pasted straight after the id, so they must be empty or begin with a comma:
// R"(,"version":"1.2")" gives [{"id":"tarnwick@tarnwick","version":"1.2"}].
QByteArray listing(const QByteArray &members) {
    return "[{\"id\":\"tarnwick@tarnwick\"" + members + "}]";
}

// Tab from the window's current focus; the item that takes it, and whether it shows the kit's ring.
QQuickItem *tabToNext(QQuickWindow *window) {
    // The key goes to the window and not to an item, so the focus chain of the QML decides who is
    // next. The result is null when nothing has the focus, which callers check first.
    QTest::keyClick(window, Qt::Key_Tab);
    return window->activeFocusItem();
}

bool showsRing(QQuickItem *item) {
    // Having a ring isn't enough, as it may be there but hidden. isVisible() also takes the item's
    // ancestors into account.
    const QList<QQuickItem *> rings = partsNamed(item, "lanternFocusRing");
    return std::any_of(rings.begin(), rings.end(), [](QQuickItem *ring) { return ring->isVisible(); });
}

// Whether `item` lies inside an item named `name`.
bool inside(QQuickItem *item, const QString &name) {
    // Starts at the item itself, so an item with that name counts as inside. A null item gives
    // false.
    for (QQuickItem *at = item; at != nullptr; at = at->parentItem()) {
        if (at->objectName() == name) {
            return true;
        }
    }
    return false;
}

class BandSection : public ::testing::Test {
protected:
    BandSection() {
        home.write("bundle/.claude-plugin/plugin.json", R"({"version":"1.0"})");
        // The factory reads `bundled` each time it runs, not once here. A test can therefore
        // change it between two loads, as the state table does.
        section.setModFactory([this] { return makeMod(fake, bundled, home.file("installed")); });
        section.setClipboard([this](const QString &text) { clipboard << text; });
    }
    void list(const QByteArray &reply) { fake->replies["list"] = {0, QString::fromUtf8(reply), ""}; }
    QStringList titles() const {
        QStringList result;
        for (const auto &row : section.rowList()) {
            result << row.title;
        }
        return result;
    }

    // Must come before `bundled`, whose initializer asks it for a path; members are initialized in
    // the order they are declared.
    TempHome home;
    std::shared_ptr<FakeClaude> fake = std::make_shared<FakeClaude>();
    std::optional<QString> bundled = home.file("bundle");
    ClaudeCodeBandSection section;
    QStringList clipboard;
};

TEST_F(BandSection, RowsFollowTheStateTable) {
    using Row = ClaudeCodeBandSection::Row;
    // Before the first load there is already one row with a spinner, so the section is never blank
    // while the answer is awaited.
    ASSERT_EQ(section.rowList().size(), 1u);
    EXPECT_EQ(section.rowList()[0].title, "Asking Claude Code…");
    EXPECT_EQ(section.rowList()[0].control, "spinner");
    EXPECT_EQ(section.rowList()[0].mark, SettingsStyle::Neutral);

    struct Case {
        const char *name;
        QByteArray list;
        bool carried;
        bool preview;
        std::vector<Row> rows;
    };
    // Fills in the two fields the table doesn't vary: the control is enabled, and the last text is
    // derived from the mark. A finished row reads "Done: Band added" there, while a row with
    // another mark repeats its title.
    const auto row = [](int mark, int number, QString title, QString detail, QString control, QString controlTitle,
                        bool dimmed = false) {
        Row r{mark,   number,  title,
              detail, control, controlTitle,
              true,   dimmed,  mark == SettingsStyle::Done ? "Done: " + title : title};
        return r;
    };
    const Row added =
        row(SettingsStyle::Done, 0, "Band added", "Version 1.2. Updates with the app.", "remove", "Remove");
    // One case for each state the section can show while the command line exists. The preview
    // belongs only to the state in which the band could be added but isn't. A missing version
    // shortens the detail to "Updates with the app."
    const Case cases[] = {
        {"not bundled",
         "[]",
         false,
         false,
         {row(SettingsStyle::Neutral, 0, "Not in this build", "This build of Tarnwick doesn't include the band.", "",
              "")}},
        {"not installed",
         "[]",
         true,
         true,
         {row(SettingsStyle::Todo, 1, "Not added",
              "A band above Claude Code's prompt: your project, a live trace, your crew at work.", "add",
              "Add to Claude Code"),
          row(SettingsStyle::Todo, 2, "On in Claude Code", "New sessions show it; open ones after /reload-plugins.", "",
              "", true)}},
        {"installed",
         listing(R"(,"version":"1.2")"),
         true,
         false,
         {added, row(SettingsStyle::Done, 0, "On in Claude Code",
                     "New sessions show it. One that's already open shows it after /reload-plugins.", "copy",
                     "Copy command")}},
        {"installed without a version",
         listing(""),
         true,
         false,
         {row(SettingsStyle::Done, 0, "Band added", "Updates with the app.", "remove", "Remove"),
          row(SettingsStyle::Done, 0, "On in Claude Code",
              "New sessions show it. One that's already open shows it after /reload-plugins.", "copy",
              "Copy command")}},
        {"switched off",
         listing(R"(,"version":"1.2","enabled":false)"),
         true,
         false,
         {added, row(SettingsStyle::Warning, 0, "Switched off in Claude Code",
                     "It was turned off from Claude Code's /plugin menu. Tarnwick leaves that choice alone unless you "
                     "turn it back on here.",
                     "turnOn", "Turn back on")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // One section goes through all the cases, so each load has to replace the rows and the
        // preview flag left by the case before it.
        bundled = c.carried ? std::optional<QString>(home.file("bundle")) : std::nullopt;
        list(c.list);
        runTask(section.load());
        EXPECT_EQ(section.showPreview(), c.preview);
        EXPECT_EQ(section.rowList(), c.rows);
    }

    // No tool at all.
    section.setModFactory([this]() -> QCoro::Task<ClaudeCodeMod> {
        // The path is passed as a parameter because a coroutine copies its parameters into its
        // frame. This inner lambda is a temporary, and anything it captured would be gone once the
        // call returned.
        return [](QString installed) -> QCoro::Task<ClaudeCodeMod> {
            co_return ClaudeCodeMod(std::nullopt, installed, {}, std::nullopt);
        }(home.file("installed"));
    });
    runTask(section.load());
    EXPECT_EQ(titles(), QStringList{"The claude command isn't on this computer"});
    EXPECT_EQ(section.rowList()[0].detail, "The band lives inside Claude Code. Install it, and it can be added here.");
}

TEST_F(BandSection, OneOperationAtATimeWithBusyTitlesFromTheSharedFlag) {
    list(listing(R"(,"enabled":false)"));
    runTask(section.load());
    // Shut before the operation starts, so the busy state holds still while it is examined. The
    // calls are cleared so that the listing made by load() isn't counted.
    fake->gate.shut = true;
    fake->calls.clear();
    section.removeBand(); // a removal of a switched-off band: the turn-on pill reads busy too
    ASSERT_TRUE(section.busy());
    EXPECT_EQ(section.rowList()[1].controlTitle, "Turning on…");
    EXPECT_FALSE(section.rowList()[1].controlEnabled);
    EXPECT_FALSE(section.rowList()[0].controlEnabled);
    // Both are dropped and not queued: the section is busy, and the call count of one below
    // confirms it. Without this, two commands could change the same plug-in at once.
    section.turnBackOn();
    section.removeBand();
    ASSERT_TRUE(waitUntil([&] { return !fake->calls.isEmpty(); }));
    EXPECT_EQ(fake->calls.size(), 1);
    fake->gate.open();
    ASSERT_TRUE(waitUntil([&] { return !section.busy(); }));
    // Only the first call is compared, because finishing the operation may add further ones to the
    // list.
    EXPECT_EQ(fake->calls.first(), (QStringList{"plugin", "uninstall", "tarnwick@tarnwick", "--json"}));

    list("[]");
    runTask(section.load());
    fake->gate.shut = true;
    section.add();
    EXPECT_EQ(section.rowList()[0].controlTitle, "Adding…");
    fake->gate.open();
    ASSERT_TRUE(waitUntil([&] { return !section.busy(); }));
}

TEST_F(BandSection, AFailureStaysThroughReloadsUntilTheNextOperation) {
    list("[]");
    runTask(section.load());
    // The command fails with exit code 1 and its reason in JSON on standard output. The section
    // shows just the message, after "Claude Code said:".
    fake->replies["install"] = {1, "{\"error\":\"no disk\"}", ""};
    section.add();
    ASSERT_TRUE(waitUntil([&] { return !section.busy(); }));
    EXPECT_EQ(section.errorText(), "Claude Code said: no disk");
    // The new listing changes the rows while the error text stays. Otherwise a reload soon after a
    // failed operation would wipe the message before anyone had read it.
    list(listing(""));
    runTask(section.load());
    EXPECT_EQ(section.errorText(), "Claude Code said: no disk");
    EXPECT_EQ(titles(), (QStringList{"Band added", "On in Claude Code"}));

    // Activation asks again.
    list(listing(R"(,"enabled":false)"));
    section.appeared();
    // Emitted by hand, since the application's state doesn't change by itself in the test. No load
    // is awaited here, so the new listing has to reach the rows through the section's own
    // handling.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    ASSERT_TRUE(waitUntil([&] { return titles().value(1) == "Switched off in Claude Code"; }));

    fake->gate.shut = true;
    section.turnBackOn();
    // The gate is still shut, so the old error goes when the next operation starts and not when it
    // succeeds.
    EXPECT_FALSE(section.hasError());
    fake->gate.open();
    ASSERT_TRUE(waitUntil([&] { return !section.busy(); }));
}

TEST_F(BandSection, CopyCommandPutsTheReloadCommandOnTheClipboardForTwoSeconds) {
    list(listing(""));
    runTask(section.load());
    section.copyReloadCommand();
    EXPECT_EQ(clipboard, QStringList{"/reload-plugins"});
    EXPECT_TRUE(section.copied());
    EXPECT_EQ(section.rowList()[1].controlTitle, "Copied");
    QTimer &timer = section.copiedTimer();
    EXPECT_TRUE(timer.isActive());
    EXPECT_EQ(timer.interval(), 2000);
    // Starting a running QTimer stops it and starts it anew, so an unchanged id is the sign that
    // the second copy left the first two seconds running.
    const int running = timer.timerId();
    section.copyReloadCommand(); // does not lengthen the time
    EXPECT_EQ(timer.timerId(), running);
    // Brings the timeout forward to the next pass of the event loop, so the test checks what
    // happens at the end without waiting two seconds.
    timer.start(0);
    ASSERT_TRUE(waitUntil([&] { return !section.copied(); }));
    EXPECT_EQ(section.rowList()[1].controlTitle, "Copy command");
}

TEST_F(BandSection, HostedAloneTheRowsAreNamedAndTheControlsWork) {
    list(listing(R"(,"version":"2.0")"));
    QmlTestEngine qml;
    QObject *view = qml.create(QUrl("qrc:/Tarnwick/Agents/Sections/ClaudeCodeBandSection.qml"),
                               {{"model", QVariant::fromValue(&section)}});
    ASSERT_NE(view, nullptr);
    qml.render(view, QSize(480, 300));
    // No load is called here: the hosted view has to start it. The second render afterwards gives
    // the scene a chance to build the items for the rows that arrived in between.
    ASSERT_TRUE(waitUntil([&] { return section.state().has_value(); }));
    qml.render(view, QSize(480, 300));
    auto *root = qobject_cast<QQuickItem *>(view);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(partsNamed(root, "claudeCodeBandRow").size(), 2);
    const QList<QQuickItem *> removes = partsNamed(root, "claudeCodeBandRemove");
    ASSERT_EQ(removes.size(), 2); // one per row, shown where the row has it
    // The first in tree order, which belongs to the "Band added" row. The second row has its own
    // copy of the button but offers "Copy command" instead.
    QQuickItem *remove = removes[0];
    EXPECT_TRUE(remove->isVisible());
    EXPECT_EQ(remove->property("accessibleName").toString(), "Remove the band from Claude Code");
}

TEST_F(BandSection, HostedAloneTabReachesEachControlAndSpaceOrReturnWorksIt) {
    list(listing(R"(,"version":"2.0")"));
    QmlTestEngine qml;
    QObject *view = qml.create(QUrl("qrc:/Tarnwick/Agents/Sections/ClaudeCodeBandSection.qml"),
                               {{"model", QVariant::fromValue(&section)}});
    ASSERT_NE(view, nullptr);
    qml.render(view, QSize(480, 300));
    ASSERT_TRUE(waitUntil([&] { return section.state().has_value(); }));
    qml.render(view, QSize(480, 300));
    QQuickWindow *window = qobject_cast<QQuickItem *>(view)->window();
    // Tab moves the focus only in an active window, so the test asks for activation and waits for
    // it before any key is sent.
    window->requestActivate();
    ASSERT_TRUE(waitUntil([&] { return window->isActive(); }, 5s));

    // "Remove" first, then "Copy command"; each shows the ring while it has the focus.
    QQuickItem *remove = tabToNext(window);
    ASSERT_NE(remove, nullptr);
    EXPECT_TRUE(inside(remove, "claudeCodeBandRemove"));
    EXPECT_TRUE(showsRing(remove));
    QQuickItem *copy = tabToNext(window);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(inside(copy, "claudeCodeBandPill"));
    EXPECT_TRUE(showsRing(copy));
    QTest::keyClick(window, Qt::Key_Space);
    EXPECT_EQ(clipboard, QStringList{"/reload-plugins"});
    // The pill reads "Copied" now and keeps the focus.
    EXPECT_TRUE(inside(window->activeFocusItem(), "claudeCodeBandPill"));

    QTest::keyClick(window, Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_TRUE(inside(window->activeFocusItem(), "claudeCodeBandRemove"));
    QTest::keyClick(window, Qt::Key_Return);
    // Looks for the call anywhere in the list, since the listing made when the view loaded was
    // recorded before it.
    ASSERT_TRUE(waitUntil([&] {
        return std::any_of(fake->calls.begin(), fake->calls.end(),
                           [](const QStringList &call) { return call.value(1) == "uninstall"; });
    }));
}

// ---- Plug-ins in other agent apps --------------------------------------------------------------------------

using Tool = ToolPlugin::Tool;
using Status = ToolPlugin::Status;

struct FakeHosts {
    // Per tool: whether the app is here, its payload, the listing's status and the calls.
    std::map<Tool, bool> present{{Tool::paseo, true}, {Tool::orca, true}};
    std::map<Tool, bool> payload{{Tool::paseo, true}, {Tool::orca, true}};
    // An empty reply means that the host didn't answer, which the section shows as not running. A
    // tool without an entry counts as closed too, so the fixture fills in both.
    std::map<Tool, std::optional<ToolPlugin::Output>> listReply;
    // Here an empty reply means something else than in listReply: the install succeeds with "{}".
    // Only tests about approval or refusal need to set it.
    std::map<Tool, std::optional<ToolPlugin::Output>> installReply;
    QList<QStringList> calls;
    Gate gate;
    QString home;
};

QCoro::Task<std::optional<ToolPlugin::Output>> fakeHostRun(std::shared_ptr<FakeHosts> hosts, Tool tool,
                                                           QStringList arguments) {
    // The tool's name is put in front so that both hosts can share one list, as in {"paseo",
    // "plugin", "install", …}. It is added to the record only; the verb is still the second of the
    // original arguments.
    hosts->calls << (QStringList{ToolPlugin::rawValue(tool)} + arguments);
    if (hosts->gate.shut) {
        co_await qCoro(&hosts->gate, &Gate::opened, 30s);
    }
    const QString verb = arguments.value(1);
    if (verb == "ls" || verb == "list") {
        // A copy: GCC 12 moves from the lvalue of a co_return.
        const std::optional<ToolPlugin::Output> reply = hosts->listReply[tool];
        co_return reply;
    }
    if (verb == "install") {
        co_return hosts->installReply[tool].value_or(ToolPlugin::Output{0, "{}", ""});
    }
    co_return ToolPlugin::Output{0, "{}", ""};
}

// The path decides whose plug-in it is: the staging folder makes it this app's, and any other
// folder makes it one installed from elsewhere.
ToolPlugin::Output paseoListing(const QString &path) {
    return {0, "[{\"id\":\"tarnwick\",\"path\":\"" + path + "\"}]", ""};
}

class PluginsSection : public ::testing::Test {
protected:
    PluginsSection() {
        home.write("app/Plugins/Paseo/a.js", "a");
        home.write("app/Plugins/Orca/a.js", "a");
        // Both replies say that nothing is installed, each in its host's own form: Paseo prints a
        // bare array, while Orca wraps the list in result.plugins.
        hosts->listReply[Tool::paseo] = ToolPlugin::Output{0, "[]", ""};
        hosts->listReply[Tool::orca] = ToolPlugin::Output{0, R"({"result":{"plugins":[]}})", ""};
        section.setFinder([this](Tool tool) { return plugin(tool); });
        section.setOpener([this](Tool tool) { opened << tool; });
    }
    // Run through the finder whenever the section looks for a tool, so changes to `present` and
    // `payload` take effect at the next reload or action. No value means that the app isn't on
    // this computer.
    std::optional<ToolPlugin> plugin(Tool tool) const {
        if (!hosts->present[tool]) {
            return std::nullopt;
        }
        // The runner holds the shared fake and not the fixture, so it stays usable for as long as
        // a plug-in object does.
        auto shared = hosts;
        ToolPlugin::Runner runner = [shared, tool](QString, QStringList arguments) {
            return fakeHostRun(shared, tool, std::move(arguments));
        };
        std::optional<QString> payload;
        if (hosts->payload[tool]) {
            // The folder is named after the display name, "Paseo" or "Orca", which has to match
            // the two folders the constructor writes.
            payload = home.file("app/Plugins/" + ToolPlugin::displayName(tool));
        }
        return ToolPlugin(tool, "/fake/" + ToolPlugin::rawValue(tool), payload, ToolPlugin::stagingFolder(tool),
                          runner);
    }
    std::vector<ToolPluginsSection::Row> rows() const { return section.rowList(); }

    TempHome home;
    std::shared_ptr<FakeHosts> hosts = std::make_shared<FakeHosts>();
    ToolPluginsSection section;
    QList<Tool> opened;
};

TEST_F(PluginsSection, RowsLinesMarksAndControlsPerStatus) {
    struct Case {
        Tool tool;
        Status status;
        int mark;
        QString line;
        QStringList controls;
    };
    const Case cases[] = {
        {Tool::paseo,
         Status::installed(true),
         SettingsStyle::Done,
         "Installed. It shows what this app counts, with no login of its own.",
         {"remove"}},
        {Tool::orca,
         Status::installed(false),
         SettingsStyle::Warning,
         "Installed. This Tarnwick carries a newer version of it.",
         {"update", "remove"}},
        {Tool::paseo,
         Status::of(Status::Kind::notInstalled),
         SettingsStyle::Neutral,
         "Your 5-hour window in the sidebar, with today, pace and the week one click in.",
         {"install"}},
        {Tool::orca,
         Status::of(Status::Kind::notInstalled),
         SettingsStyle::Neutral,
         "Your 5-hour window in the status bar, with today, pace and the week in a side panel.",
         {"install"}},
        {Tool::orca,
         Status::of(Status::Kind::installedElsewhere),
         SettingsStyle::Warning,
         "Orca has a Tarnwick plugin from another folder. Installing replaces it with this app's.",
         {"install"}},
        {Tool::paseo,
         Status::of(Status::Kind::notRunning),
         SettingsStyle::Neutral,
         "Paseo is closed. Open it to install Tarnwick's plugin or to check on it.",
         {"open"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        // These three functions depend on nothing but the tool and the status, so the whole table
        // is checked without a host or a reload. The tool matters for the wording: the two
        // not-installed lines differ.
        EXPECT_EQ(ToolPluginsSection::markOf(c.status), c.mark);
        EXPECT_EQ(ToolPluginsSection::statusText(c.tool, c.status), c.line);
        EXPECT_EQ(ToolPluginsSection::rowActions(c.tool, c.status), c.controls);
    }

    // Preset rows: shown as they are, never read; actions still run.
    ToolPluginsSection preset(
        {{{Tool::orca, Status::installed(false)}, {Tool::paseo, Status::of(Status::Kind::notRunning)}}},
        QString("kept"));
    // The finder is set so that a reload which did read would leave calls behind. The empty list
    // after it proves that preset rows are left alone.
    preset.setFinder([this](Tool tool) { return plugin(tool); });
    runTask(preset.reload());
    EXPECT_TRUE(hosts->calls.isEmpty());
    const QVariantList shown = preset.rows();
    ASSERT_EQ(shown.size(), 2);
    // The rule separates a row from the one above it, so the first row has none.
    EXPECT_FALSE(shown[0].toMap()["ruleAbove"].toBool());
    EXPECT_TRUE(shown[1].toMap()["ruleAbove"].toBool());
    const QVariantList controls = shown[0].toMap()["controls"].toList();
    EXPECT_EQ(controls[0].toMap()["accessibleName"], "Update the Tarnwick plugin in Orca");
    EXPECT_EQ(controls[1].toMap()["accessibleName"], "Remove the Tarnwick plugin from Orca");
    EXPECT_EQ(shown[1].toMap()["controls"].toList()[0].toMap()["title"], "Open Paseo");
    EXPECT_EQ(preset.errorText(), "kept");
}

TEST_F(PluginsSection, WhichHostsGetARow) {
    hosts->present[Tool::paseo] = false;
    hosts->present[Tool::orca] = false;
    runTask(section.reload());
    EXPECT_FALSE(section.hasRows());

    hosts->present[Tool::orca] = true;
    runTask(section.reload());
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0].tool, Tool::orca);

    hosts->present[Tool::paseo] = true;
    hosts->listReply[Tool::paseo] = std::nullopt; // closed
    runTask(section.reload());
    ASSERT_EQ(rows().size(), 2u);
    EXPECT_EQ(rows()[0], (ToolPluginsSection::Row{Tool::paseo, Status::of(Status::Kind::notRunning)}));

    // Without a payload: no row while not installed or closed; a row while ours or another's is there.
    hosts->payload[Tool::paseo] = false;
    // Paseo is still closed and there is now nothing to install, so its row goes and only Orca's
    // is left.
    runTask(section.reload());
    EXPECT_EQ(rows().size(), 1u);
    hosts->listReply[Tool::paseo] = paseoListing("/elsewhere");
    runTask(section.reload());
    EXPECT_EQ(rows()[0], (ToolPluginsSection::Row{Tool::paseo, Status::of(Status::Kind::installedElsewhere)}));
    hosts->listReply[Tool::paseo] = paseoListing(ToolPlugin::stagingFolder(Tool::paseo));
    runTask(section.reload());
    // With no payload to compare against, the installed plug-in counts as up to date. In the
    // stale-read test, where a payload is present, the same listing is expected as
    // installed(false).
    EXPECT_EQ(rows()[0], (ToolPluginsSection::Row{Tool::paseo, Status::installed(true)}));
}

TEST_F(PluginsSection, InstallAsksFirstAndCancelInstallsNothing) {
    runTask(section.reload());
    // Orca asks its host before the question: the row reads busy meanwhile, every control is off, and
    // another action is dropped.
    hosts->gate.shut = true;
    section.act("orca", "install");
    ASSERT_EQ(section.busy(), Tool::orca);
    const QVariantList shown = section.rows();
    // Index 1 is Orca, as Paseo's row comes first. Only the row being worked on changes its title,
    // but the controls of both are switched off.
    EXPECT_EQ(shown[1].toMap()["controls"].toList()[0].toMap()["title"], "Installing…");
    EXPECT_FALSE(shown[0].toMap()["controls"].toList()[0].toMap()["enabled"].toBool());
    section.act("paseo", "install");
    ASSERT_TRUE(waitUntil([&] { return !hosts->calls.isEmpty(); }));
    hosts->gate.open();
    ASSERT_TRUE(waitUntil([&] { return !section.busy(); }));
    EXPECT_FALSE(section.questionPending()); // Orca installed without asking

    section.act("paseo", "install");
    // The section isn't busy while it waits for an answer: the question is its own state, and work
    // resumes only with answerInstall().
    ASSERT_TRUE(waitUntil([&] { return section.questionPending() && !section.busy(); }));
    EXPECT_EQ(section.questionTitle(), "Install the Tarnwick plugin in Paseo?");
    EXPECT_TRUE(section.questionText().startsWith("Paseo runs this plugin's code"));

    // Cleared so that the check after the cancel shows that it sent nothing at all, neither an
    // install nor a new listing.
    hosts->calls.clear();
    section.answerCancel();
    EXPECT_FALSE(section.questionPending());
    EXPECT_FALSE(section.hasError());
    EXPECT_TRUE(hosts->calls.isEmpty());

    section.act("paseo", "install");
    ASSERT_TRUE(waitUntil([&] { return section.questionPending(); }));
    // Set before the answer, because the section reads the listing again after installing. The row
    // turns to installed only through that reading.
    hosts->listReply[Tool::paseo] = paseoListing(ToolPlugin::stagingFolder(Tool::paseo));
    section.answerInstall();
    ASSERT_TRUE(waitUntil([&] { return !section.busy() && rows()[0].status == Status::installed(true); }))
        << section.errorText().toStdString();
    EXPECT_TRUE(hosts->calls.contains(
        QStringList{"paseo", "plugin", "install", ToolPlugin::stagingFolder(Tool::paseo), "--json"}));
}

TEST_F(PluginsSection, OrcaApprovalGoesBackWithTheInstallAndFailuresStayUntilTheNextAction) {
    runTask(section.reload());
    // This failure isn't shown as an error. The approval_required code turns it into a question,
    // and the fingerprint has to be kept until the user answers.
    hosts->installReply[Tool::orca] = ToolPlugin::Output{
        1, R"({"error":{"code":"approval_required","message":"m","data":{"approvalFingerprint":"fp-9"}}})", ""};
    section.act("orca", "install");
    ASSERT_TRUE(waitUntil([&] { return section.questionPending(); }));
    EXPECT_EQ(section.questionText(),
              "Orca says: Runs its own code on this computer. It asks Orca for no other access.");
    // The exit code is 0, yet the error object makes it a failure. Only the first line of the
    // message is shown, so "Denied\nby policy" becomes "Denied".
    hosts->installReply[Tool::orca] =
        ToolPlugin::Output{0, R"({"error":{"code":"x","message":"Denied\nby policy"}})", ""};
    section.answerInstall();
    ASSERT_TRUE(waitUntil([&] { return section.hasError() && !section.busy(); }));
    EXPECT_EQ(section.errorText(), "Denied");
    // The approval is tied to what the user was shown: the second install must carry --approve and
    // end with the very fingerprint from the first reply.
    EXPECT_TRUE(std::any_of(hosts->calls.begin(), hosts->calls.end(), [](const QStringList &call) {
        return call.contains("--approve") && call.last() == "fp-9";
    }));
    runTask(section.reload());
    EXPECT_EQ(section.errorText(), "Denied");

    // Orca installing without a question: no alert.
    hosts->installReply[Tool::orca] = ToolPlugin::Output{0, "{}", ""};
    section.act("orca", "install");
    EXPECT_FALSE(section.hasError());
    ASSERT_TRUE(waitUntil([&] { return !section.busy(); }));
    EXPECT_FALSE(section.questionPending());

    // A host that went away: its not-running text.
    hosts->present[Tool::paseo] = false;
    section.act("paseo", "remove");
    ASSERT_TRUE(waitUntil([&] { return !section.busy(); }));
    EXPECT_EQ(section.errorText(), "Paseo is not running. Open it and try again.");

    // "Open": through the opener, no busy, no read.
    hosts->calls.clear();
    section.act("orca", "open");
    EXPECT_EQ(opened, QList<Tool>{Tool::orca});
    EXPECT_TRUE(hosts->calls.isEmpty());
}

TEST_F(PluginsSection, AReadStartedBeforeTheLastAppliedOneIsDropped) {
    runTask(section.reload());
    hosts->gate.shut = true;
    auto stale = std::make_shared<bool>(false);
    // The section and the flag are passed as parameters, so they live in the coroutine's frame
    // after this temporary lambda is gone. The coroutine runs up to the shut gate before the next
    // statement is reached.
    fireAndForget([](ToolPluginsSection *s, std::shared_ptr<bool> done) -> QCoro::Task<void> {
        co_await s->reload();
        *done = true;
    }(&section, stale));
    // The first read waits at the gate; an action's read started later lands first.
    hosts->gate.shut = false;
    // From here the two reads differ: this one finds the plug-in installed, while the held one
    // will get the empty list set below. If the late result were applied, the row would fall back
    // to not installed.
    hosts->listReply[Tool::paseo] = paseoListing(ToolPlugin::stagingFolder(Tool::paseo));
    runTask(section.reload());
    EXPECT_EQ(rows()[0].status, Status::installed(false));
    hosts->listReply[Tool::paseo] = ToolPlugin::Output{0, "[]", ""};
    hosts->gate.open();
    // Waits until the old read has really finished. Checking the row earlier would pass even if
    // the stale result were about to replace it.
    ASSERT_TRUE(waitUntil([&] { return *stale; }));
    EXPECT_EQ(rows()[0].status, Status::installed(false));
}

TEST_F(PluginsSection, HostedAloneItShowsNothingWithoutRowsAndNamesItsControls) {
    hosts->present[Tool::paseo] = false;
    ToolPluginsSection empty(std::vector<ToolPluginsSection::Row>{}, std::nullopt);
    QmlTestEngine qml;
    QObject *view = qml.create(QUrl("qrc:/Tarnwick/Agents/Sections/ToolPluginsSection.qml"),
                               {{"model", QVariant::fromValue(&section)}});
    ASSERT_NE(view, nullptr);
    qml.render(view, QSize(480, 300));
    ASSERT_TRUE(waitUntil([&] { return section.hasRows(); }));
    qml.render(view, QSize(480, 300));
    EXPECT_TRUE(view->property("visible").toBool());
    // What the Tools page's slot reads, since the section's `visible` falls while the slot is hidden.
    EXPECT_TRUE(view->property("hasContent").toBool());
    const QList<QQuickItem *> pills = partsNamed(qobject_cast<QQuickItem *>(view), "toolPluginPill");
    bool named = false;
    for (QQuickItem *pill : pills) {
        // A pill may exist for a control the row doesn't show, so a matching name counts only on a
        // visible one.
        named =
            named || (pill->isVisible() && pill->property("accessibleName") == "Install the Tarnwick plugin in Orca");
    }
    EXPECT_TRUE(named) << pills.size() << " "
                       << (pills.isEmpty() ? std::string()
                                           : pills[0]->property("accessibleName").toString().toStdString())
                       << pills.value(0)->isVisible();

    QObject *nothing = qml.create(QUrl("qrc:/Tarnwick/Agents/Sections/ToolPluginsSection.qml"),
                                  {{"model", QVariant::fromValue(&empty)}});
    ASSERT_NE(nothing, nullptr);
    EXPECT_FALSE(nothing->property("visible").toBool());
    const QVariant nothingShown = nothing->property("hasContent");
    // A property that doesn't exist reads as an invalid value, which also converts to false.
    // Without isValid() the check would pass even if hasContent were removed from the QML.
    EXPECT_TRUE(nothingShown.isValid() && !nothingShown.toBool());
}

TEST_F(PluginsSection, HostedAloneTabReachesTheRowsControlAndSpaceWorksIt) {
    // Leaves Orca as the only row, so the first Tab has just one place to go. Its install also
    // calls the host at once, where Paseo would first put up a question.
    hosts->present[Tool::paseo] = false;
    QmlTestEngine qml;
    QObject *view = qml.create(QUrl("qrc:/Tarnwick/Agents/Sections/ToolPluginsSection.qml"),
                               {{"model", QVariant::fromValue(&section)}});
    ASSERT_NE(view, nullptr);
    qml.render(view, QSize(480, 300));
    // Waiting for the rows alone wouldn't be enough, since the controls are switched off while the
    // section is busy.
    ASSERT_TRUE(waitUntil([&] { return section.hasRows() && !section.busy(); }));
    qml.render(view, QSize(480, 300));
    QQuickWindow *window = qobject_cast<QQuickItem *>(view)->window();
    window->requestActivate();
    ASSERT_TRUE(waitUntil([&] { return window->isActive(); }, 5s));

    QQuickItem *install = tabToNext(window);
    ASSERT_NE(install, nullptr);
    EXPECT_TRUE(inside(install, "toolPluginPill"));
    EXPECT_TRUE(showsRing(install));
    // The listing calls go, so the first entry afterwards is the one caused by the Space key.
    hosts->calls.clear();
    QTest::keyClick(window, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return !hosts->calls.isEmpty(); }));
    EXPECT_EQ(hosts->calls.first().mid(0, 3), (QStringList{"orca", "plugin", "install"}));
}

} // namespace

#include "AgentSectionsTest.moc"
