// The guide's page kit and the screen of every step, each hosted alone over a guide with a fake environment,
// offscreen: what each screen shows in the states the guide can be in, what its controls change, and a picture
// of every screen in light and in dark (test-artifacts/setup-<screen>-light.png and -dark.png).
#include "../ui/kit/LanternTestSupport.h"
#include "../ui/kit/TileRowKeys.h"
#include "AccessibleTree.h"
#include "FakeGuideEnvironment.h"
#include "StrayPixels.h"
#include "TempHome.h"

#include "awake/AwakeGuideState.h"
#include "costs/views/AWSExampleModel.h"
#include "dictation/GuideDictation.h"
#include "platform/Preferences.h"
#include "quota/AlertsGuideState.h"
#include "saver-app/ScreensaverGuideState.h"
#include "saver-app/ScreensaverStyleImage.h"
#include "settings/NotificationSettingsOpener.h"
#include "setup/AlertsScreenModel.h"
#include "setup/ClaudeCodeScreenModel.h"
#include "setup/SetupGuide.h"
#include "sounds/SoundCueSettings.h"
#include "sounds/SoundPack.h"
#include "ui/kit/Palette.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJSValue>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>
#include <QtQml/QQmlExtensionPlugin>

#include <memory>

Q_IMPORT_QML_PLUGIN(Tarnwick_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_SoundsPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_DiskPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_AwakePlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_CrewPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_SetupPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_CostsPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_SaverAppPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_DictationPlugin)

using namespace tarnwick;
using namespace tarnwick::test;
using tarnwick::platform::Preferences;

namespace {

using Step = SetupGuide::Step;
using Tool = SetupGuide::Tool;
using Outcome = SetupGuide::Outcome;
using BandState = ClaudeCodeGuideState::Band;
using Permission = PaceNotifier::Permission;

// A dictation controller as the screen sees it, with every reading set by the test.
class FakeDictation : public GuideDictation {
public:
    // No value means that the answer isn't known yet, which the screen shows as "Checking this
    // computer…" with a disabled switch. That differs from an answer of "unsupported", which takes
    // the switch away and shows the reason.
    std::optional<DictationAvailability> availabilityValue;
    Permission microphoneValue = Permission::allowed;
    bool accessibilityValue = true;
    // The text shown word for word when dictation isn't possible. It is set and cleared together
    // with availabilityValue, because the fake doesn't derive the one from the other.
    std::optional<QString> reason;
    // No value stands for the system's language. An identifier is handed back as it is, even when
    // `languages` doesn't list it.
    std::optional<QString> stored;
    QList<DictationLanguage::Option> languages;
    // A log of the calls that tests count, written by refreshPermissions, setLanguage and
    // supportedLanguages. The plain readers leave no trace, so reading the state any number of
    // times doesn't disturb a count.
    QStringList calls;
    // What the system answers when the permissions are read again.
    Permission systemMicrophone = Permission::allowed;
    // refreshPermissions copies this over accessibilityValue. A test that wants the permission to
    // stay ungranted has to set both to false: the screen refreshes when it is shown, and with
    // this one left true the reading would turn to granted there.
    bool systemAccessibility = true;

    std::optional<DictationAvailability> availability() const override { return availabilityValue; }
    Permission microphone() const override { return microphoneValue; }
    bool accessibility() const override { return accessibilityValue; }
    QString shortcutTitle() const override { return QStringLiteral("Right Alt"); }
    std::optional<QString> availabilityText() const override { return reason; }
    // Takes the "system" answers over into the readings the screen sees, then signals. A test can
    // thus change what the system would say first and see that the screen picks it up only once it
    // asks again.
    void refreshPermissions() override {
        calls << QStringLiteral("refreshPermissions");
        microphoneValue = systemMicrophone;
        accessibilityValue = systemAccessibility;
        emit changed();
    }
    std::optional<QString> storedLanguage() const override { return stored; }
    // The argument is written to the log before it is moved into `stored`. The other way round,
    // the log would read an object already moved from. No changed() is emitted here, so a picker
    // that follows the choice does so by itself.
    void setLanguage(std::optional<QString> identifier) override {
        calls << QStringLiteral("setLanguage ") + identifier.value_or(QStringLiteral("(system)"));
        stored = std::move(identifier);
    }
    // Not const, because being asked is logged: the count shows whether the screen reads the list
    // once or again and again.
    QList<DictationLanguage::Option> supportedLanguages() override {
        calls << QStringLiteral("supportedLanguages");
        return languages;
    }
};

// True when the item and all its ancestors are visible. Opacity plays no part, so a preview dimmed
// to 0.45 still counts as shown. A null item skips the loop and gives false, which means that a
// mistyped object name can satisfy an EXPECT_FALSE(shown(...)) if the lookup returns null.
bool shown(QQuickItem *item) {
    for (QQuickItem *i = item; i != nullptr; i = i->parentItem()) {
        if (!i->isVisible()) {
            return false;
        }
    }
    return item != nullptr;
}

// Walks the item tree depth first, a parent before its children. An invisible item ends the walk
// for its whole subtree, so the hidden delegates of a row are never counted.
void collectNamed(QQuickItem *item, const QString &name, QList<QQuickItem *> &found) {
    if (!item->isVisible()) {
        return;
    }
    // A match doesn't stop the descent: an item of the same name nested inside a found one is
    // added too, after it.
    if (item->objectName() == name) {
        found.append(item);
    }
    for (QQuickItem *child : item->childItems()) {
        collectNamed(child, name, found);
    }
}

// The visible items of that name below `root`, in the order they are drawn.
QList<QQuickItem *> named(QQuickItem *root, const char *name) {
    // A null root gives an empty list. A test then fails on its size check instead of crashing,
    // provided that the check stands before the first index into the list.
    QList<QQuickItem *> found;
    if (root != nullptr) {
        collectNamed(root, QString::fromLatin1(name), found);
    }
    return found;
}

// Reads one property from each item, in the list's order, so that a test can compare a whole
// column at once. An item without that property adds an empty string rather than being left out,
// which keeps the positions aligned with the items.
QStringList texts(const QList<QQuickItem *> &items, const char *property = "text") {
    QStringList list;
    for (QQuickItem *item : items) {
        list << item->property(property).toString();
    }
    return list;
}

// A null object or an absent property gives an invalid QColor, which equals no palette colour, so
// such a comparison fails instead of crashing. The colour is the item's own: the opacity of the
// item or of its parents isn't mixed in.
QColor colourOf(QObject *object, const char *property = "color") {
    return object == nullptr ? QColor() : object->property(property).value<QColor>();
}

// Gives the control the keyboard focus and presses the key on it.
void press(QQuickItem *control, Qt::Key key = Qt::Key_Space) {
    // ASSERT returns from this helper alone. The calling test records the failure and goes on, so
    // a test that uses the control afterwards needs a check of its own.
    ASSERT_NE(control, nullptr);
    EXPECT_TRUE(control->activeFocusOnTab()) << "reachable by Tab";
    // forceActiveFocus gives focus to a control that Tab would pass by as well, so reachability is
    // checked separately, before the focus is forced.
    control->forceActiveFocus();
    // The key is sent to the window and reaches the control through the focus, the way a real key
    // does. A control that passes the key on lets it travel further up, as the tools test relies
    // on for Return.
    QTest::keyClick(control->window(), key);
}

// Members are built from top to bottom and destroyed in reverse, and the order matters. `home`
// comes before `defaults`, whose path lies inside it, and `qml` comes last, so that the engine
// goes first, while the guide and the dictation readings that its screens refer to still exist.
class SetupScreens : public ::testing::Test {
protected:
    TempHome home;
    Preferences defaults{home.file(QStringLiteral(".config/Tarnwick/preferences.json"))};
    FakeGuideEnvironment fake;
    std::unique_ptr<SetupGuide> guide;
    FakeDictation dictation;
    QmlTestEngine qml;
    bool dark = false;

    SetupScreens() {
        // The fake holds a pointer to the fixture's preferences and the path of the temporary
        // home. Both are set before open() can call make(), so guides in these tests work on the
        // test's own folder.
        fake.defaults = &defaults;
        fake.home = home.path();
    }

    // A guide opened at tools, standing on `at`.
    SetupGuide &open(Step at = Step::tools) {
        // The dictation step over the test's readings, which outlive every guide.
        guide = std::make_unique<SetupGuide>(
            fake.make(std::shared_ptr<GuideDictation>(&dictation, [](GuideDictation *) {})), Step::tools);
        // Steps forward without calling start(), so no tool detection has run when open() returns;
        // a test that needs it runs start() itself. The second condition ends the loop when the
        // guide never stands on `at`: the guide then rests on done instead of being advanced for
        // ever.
        while (guide->step() != at && guide->step() != Step::done) {
            guide->advance();
        }
        // The assignment above has destroyed any earlier guide. Pages, states and references taken
        // from that one must be fetched again after a second open().
        return *guide;
    }

    // The state the guide hands the step whose screen is that QML type; none for a screen without one.
    QVariant stepStateOf(const char *type) const {
        // Finds the step by the file name of its screen: "AwakeScreen" matches the definition
        // whose screen URL ends in AwakeScreen.qml. The result is an invalid QVariant when there
        // is no guide, when no definition matches, or when the matching one has no stepState.
        if (guide) {
            for (const SetupGuide::StepDefinition &definition : guide->definitions()) {
                if (definition.screen.fileName() == QString::fromLatin1(type) + QStringLiteral(".qml")) {
                    return definition.screenProperties.value(QStringLiteral("stepState"));
                }
            }
        }
        return {};
    }

    // The screen of that QML type over the guide, on the setup window's colour, drawn once, with its step's state
    // as the guide hands it.
    QQuickItem *load(const char *type, QSize size = QSize(720, 640), const QByteArray &extra = {}) {
        // An invalid state leaves the "stepState: s" assignment out of the text below. QML refuses
        // to create a component that assigns a property it doesn't have, so a screen without a
        // step state could not be loaded otherwise.
        const QVariant state = stepStateOf(type);
        // The screen is written as QML text with g, d and s passed as properties of the backdrop.
        // With a valid state and extra "controller: d", the middle line reads "DictationScreen {
        // id: page; anchors.fill: parent; guide: g; stepState: s; controller: d }". Text in
        // `extra` is pasted in as it stands, so a string value must bring its own quotes.
        auto *backdrop = qobject_cast<QQuickItem *>(qml.createFromText(
            QByteArray("import Tarnwick.Kit as Kit\nimport Tarnwick.Setup\nimport Tarnwick.Awake\nimport "
                       "Tarnwick.Costs\nimport Tarnwick.SaverApp\nimport Tarnwick.Dictation\nimport QtQuick\n"
                       "Rectangle {\n    property QtObject g\n    property QtObject d\n    property QtObject s\n"
                       "    property alias page: page\n    color: Kit.Palette.surface\n    ") +
                type + " { id: page; anchors.fill: parent; guide: g; " + (state.isValid() ? "stepState: s; " : "") +
                extra + " }\n}\n",
            {{QStringLiteral("g"), QVariant::fromValue<QObject *>(guide.get())},
             {QStringLiteral("d"), QVariant::fromValue<QObject *>(&dictation)},
             {QStringLiteral("s"), state}}));
        // Null goes back to the caller, whose ASSERT_NE on the page ends the test there, before
        // any part of the page is looked up.
        if (backdrop == nullptr) {
            return nullptr;
        }
        // Drawing before returning gives the page its size and its window. Positions, line counts
        // and key presses in the tests depend on both.
        EXPECT_FALSE(qml.render(backdrop, size).isNull());
        return backdrop->property("page").value<QQuickItem *>();
    }

    // Shows a window first, so that the app has become active before a screen that listens for it appears.
    void activate() {
        auto *item = qobject_cast<QQuickItem *>(qml.createFromText("import QtQuick\nItem {}\n"));
        ASSERT_NE(item, nullptr);
        ASSERT_FALSE(qml.render(item, QSize(10, 10)).isNull());
        // Activation arrives from the window system some time after the window is shown. If it
        // came after the screen had appeared, the screen would take it for a return to the app and
        // read the permissions once more, and the tests that expect exactly one reading would fail
        // now and then.
        EXPECT_TRUE(waitUntil([] { return qGuiApp->applicationState() == Qt::ApplicationActive; }));
        item->setVisible(false);
    }

    // Draws the page's parent, the coloured backdrop, and not the page alone. The size is applied
    // again as well, so a page loaded at a size other than 720 by 640 must be redrawn with its
    // own.
    void redraw(QQuickItem *page, QSize size = QSize(720, 640)) {
        EXPECT_FALSE(qml.render(page->parentItem(), size).isNull());
    }

    // Gives null when the page has no model or when the model is of another type, since
    // qobject_cast checks the class at run time.
    template <typename T> T *modelOf(QQuickItem *page) {
        return qobject_cast<T *>(page->property("model").value<QObject *>());
    }
};

} // namespace

// ---- Page kit --------------------------------------------------------------------------------------------------

TEST_F(SetupScreens, PageKitPropsMotionDetailRowsAndGlyphs) {
    // Three figures that differ in their prop (none, an outline glyph, a symbol), one page with an
    // overlong detail, and two rows that each lack one half of what a dot needs. The aliases on
    // the root make each of them reachable by name, since ids aren't visible from C++.
    auto *root = qobject_cast<QQuickItem *>(qml.createFromText(R"(
import Tarnwick.Setup
import QtQuick
Item {
    property alias none: none
    property alias glyph: glyph
    property alias symbol: symbol
    property alias page: page
    property alias bare: bare
    property alias undotted: undotted
    Column {
        PembleOnHisLine { id: none; prop: ({ kind: "none" }); scaleFactor: 0.72 }
        PembleOnHisLine { id: glyph; prop: ({ kind: "glyph", shape: { outline: "M4 4h16v16H4Z" } }); scaleFactor: 0.72 }
        PembleOnHisLine { id: symbol; walking: true; prop: ({ kind: "symbol", symbol: "mic", path: "M4 4h16" }); scaleFactor: 0.72 }
        GuidePage {
            id: page
            width: 420
            title: "A title"
            detail: "A detail long enough to need more than two lines at this width, and then some more words so that it runs on and on past the second line where it is cut."
        }
        GuideRow { id: bare; width: 400; title: "No detail"; dot: "good" }
        GuideRow { id: undotted; width: 400; title: "Detail"; detail: "No dot" }
    }
}
)"));
    ASSERT_NE(root, nullptr);
    ASSERT_FALSE(qml.render(root, QSize(500, 700)).isNull());
    auto *none = root->property("none").value<QQuickItem *>();
    auto *glyph = root->property("glyph").value<QQuickItem *>();
    // No badge and no trailing inset for none; the sprite and the line stay.
    EXPECT_FALSE(part(none, "pembleOnHisLineBadge")->isVisible());
    EXPECT_TRUE(part(none, "pembleOnHisLineSprite")->isVisible());
    // At scale 0.72 the line is 84 × 0.72 + 20 = 80.48 wide. Without a prop the whole item is
    // exactly that wide; with one it is 14 wider, 94.48.
    EXPECT_DOUBLE_EQ(part(none, "pembleOnHisLineLine")->width(), 84 * 0.72 + 20);
    EXPECT_DOUBLE_EQ(none->implicitWidth(), 84 * 0.72 + 20);
    EXPECT_DOUBLE_EQ(glyph->implicitWidth(), 84 * 0.72 + 20 + 14);
    EXPECT_DOUBLE_EQ(part(none, "pembleOnHisLineSprite")->width(), 54);
    // Compared within a tolerance, because 51.12 has no exact binary form.
    EXPECT_NEAR(part(none, "pembleOnHisLineSprite")->height(), 51.12, 1e-9);
    // An outline-only glyph draws the outline alone, in its 28-point circle.
    QQuickItem *badge = part(glyph, "pembleOnHisLineBadge");
    EXPECT_TRUE(badge->isVisible());
    EXPECT_DOUBLE_EQ(badge->width(), 28);
    EXPECT_EQ(colourOf(badge), Palette::accentTint.resolve(false));
    // Counts the shapes that are visible, not the children: the shape given has an outline and
    // nothing else, and children for other layers may exist as long as they are hidden.
    int drawn = 0;
    for (QQuickItem *shape : part(glyph, "pembleOnHisLineGlyph")->childItems()) {
        drawn += shape->isVisible() ? 1 : 0;
    }
    EXPECT_EQ(drawn, 1);
    EXPECT_FALSE(part(glyph, "pembleOnHisLineSymbol")->isVisible());
    EXPECT_TRUE(part(root->property("symbol").value<QQuickItem *>(), "pembleOnHisLineSymbol")->isVisible());
    // Reduced motion: walking still shows the standing frame.
    {
        // The setting lasts as long as the scope object, so the braces keep the two cases apart.
        // The figure used here is the one with walking set to true: reduced motion alone can be
        // what holds it still, and the second block shows the same sprite moving once the setting
        // is off.
        ReduceMotionScope still(true);
        auto *sprite = part(root->property("symbol").value<QQuickItem *>(), "pembleOnHisLineSprite");
        EXPECT_FALSE(sprite->property("animating").toBool());
        EXPECT_EQ(sprite->property("frame").toString(), sprite->property("idleFrame").toString());
    }
    {
        ReduceMotionScope moving(false);
        auto *sprite = part(root->property("symbol").value<QQuickItem *>(), "pembleOnHisLineSprite");
        EXPECT_TRUE(sprite->property("animating").toBool());
    }
    // The detail is cut at the end of its second line.
    QQuickItem *detail = part(root->property("page").value<QQuickItem *>(), "guidePageDetail");
    EXPECT_EQ(detail->property("lineCount").toInt(), 2);
    // Two lines alone would also be true of a text that just fits. Together with `truncated` the
    // check shows that there was more text and that it was cut.
    EXPECT_TRUE(detail->property("truncated").toBool());
    EXPECT_EQ(accessibleName(part(root->property("page").value<QQuickItem *>(), "guidePageTitle")),
              QStringLiteral("A title"));
    // No dot without a detail, even with a colour; no dot without a colour.
    EXPECT_FALSE(shown(part(root->property("bare").value<QQuickItem *>(), "guideRowDot")));
    EXPECT_FALSE(shown(part(root->property("undotted").value<QQuickItem *>(), "guideRowDot")));
    EXPECT_TRUE(shown(part(root->property("undotted").value<QQuickItem *>(), "guideRowDetail")));
    // The texts of a row are announced as one element, the title and the detail joined by a comma,
    // so a screen reader doesn't have to visit them separately.
    EXPECT_EQ(accessibleName(part(root->property("undotted").value<QQuickItem *>(), "guideRowTexts")),
              QStringLiteral("Detail, No dot"));
}

// ---- Tools -----------------------------------------------------------------------------------------------------

TEST_F(SetupScreens, ToolsWhileDetectingThenRowsSwitchesAndMascot) {
    // The first flag is "found", the second "connected". Claude Code {true, false} reads "Found on
    // this computer", Codex {false, true} reads "Connected" although it wasn't found, and Mistral
    // Vibe, which has no entry, reads "Not found on this computer".
    fake.detected = {{Tool::claudeCode, {true, false}}, {Tool::codex, {false, true}}};
    open();
    QQuickItem *page = load("ToolsScreen");
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(shown(part(page, "toolsScreenLooking")));
    EXPECT_EQ(part(page, "toolsScreenLookingText")->property("text").toString(),
              QStringLiteral("Looking for coding tools on this computer…"));
    EXPECT_FALSE(shown(part(page, "toolsScreenCard")));
    EXPECT_FALSE(shown(part(page, "toolsScreenNote")));
    EXPECT_TRUE(named(page, "toolsScreenSwitch").isEmpty());
    EXPECT_FALSE(page->property("walking").toBool());

    // Detection runs here and not in open(), which is what lets the checks above see the page
    // while it is still looking. runTask drives the coroutine to its end before the page is drawn
    // again.
    runTask(guide->start());
    redraw(page);
    EXPECT_FALSE(shown(part(page, "toolsScreenLooking")));
    EXPECT_EQ(texts(named(page, "toolsScreenName")),
              (QStringList{QStringLiteral("Claude Code"), QStringLiteral("Codex"), QStringLiteral("Mistral Vibe")}));
    EXPECT_EQ(texts(named(page, "toolsScreenStatus")),
              (QStringList{QStringLiteral("Found on this computer"), QStringLiteral("Connected"),
                           QStringLiteral("Not found on this computer")}));
    EXPECT_EQ(texts(named(page, "toolsScreenInitials")),
              (QStringList{QStringLiteral("CC"), QStringLiteral("CO"), QStringLiteral("MV")}));
    const QList<QQuickItem *> rows = named(page, "toolsScreenRow");
    ASSERT_EQ(rows.size(), 3);
    EXPECT_DOUBLE_EQ(rows[0]->opacity(), 1.0);
    EXPECT_DOUBLE_EQ(rows[1]->opacity(), 1.0);
    EXPECT_DOUBLE_EQ(rows[2]->opacity(), 0.55);
    EXPECT_EQ(named(rows[2], "toolsScreenSwitch").size(), 0) << "a tool neither found nor connected has no switch";
    const QList<QQuickItem *> switches = named(page, "toolsScreenSwitch");
    // The row without a switch makes this list shorter than the list of rows. Index 0 is Claude
    // Code and 1 is Codex only because the absent tool comes last.
    ASSERT_EQ(switches.size(), 2);
    EXPECT_EQ(accessibleName(switches[0]), QStringLiteral("Track Claude Code"));
    EXPECT_EQ(accessibleName(switches[1]), QStringLiteral("Track Codex"));
    EXPECT_EQ(part(page, "toolsScreenNote")->property("text").toString(),
              QStringLiteral("Switching a tool off takes the key out of its settings. Add tools later in Settings, "
                             "Tools."));

    // Both present tools start tracked: the mascot walks until both are off, and again once one is on.
    EXPECT_TRUE(page->property("walking").toBool());
    // Claude Code goes off while Codex stays on, so one tracked tool is enough to keep the mascot
    // walking.
    press(switches[0]);
    EXPECT_TRUE(page->property("walking").toBool());
    // Return is the guide's, to go on with the switches as they stand (the window's own test): the switch leaves it.
    for (const Qt::Key passed : {Qt::Key_Return, Qt::Key_Enter}) {
        press(switches[1], passed);
        EXPECT_EQ(guide->tracked(), std::set<Tool>{Tool::codex});
        EXPECT_TRUE(switches[1]->property("checked").toBool());
    }
    press(switches[1]);
    EXPECT_TRUE(guide->tracked().empty());
    EXPECT_FALSE(page->property("walking").toBool());
    // The switch pointers were fetched before the first press and are used through the rest of the
    // test. They stay valid because a toggle updates the row in place; rebuilding the rows would
    // drop the focus as well.
    EXPECT_TRUE(switches[1]->hasActiveFocus()) << "the row keeps its switch and the focus";
    press(switches[1]);
    EXPECT_EQ(guide->tracked(), std::set<Tool>{Tool::codex});
    EXPECT_TRUE(page->property("walking").toBool());
    // Switching only records the choice in tracked(). Connecting is left to primary(), which is
    // run further down.
    EXPECT_EQ(fake.count(QStringLiteral("connectTool codex")), 0) << "switches connect nothing";

    // A failed connection shows its problem under the card.
    press(switches[0]);
    // Claude Code was switched off above and is on again by now, so that primary() has it to
    // connect and meets this failure. The failure is entered per tool and doesn't concern Codex.
    fake.connectFailures[Tool::claudeCode] = QStringLiteral("settings.json isn't valid JSON");
    runTask(guide->primary());
    redraw(page);
    EXPECT_TRUE(shown(part(page, "toolsScreenProblem")));
    EXPECT_TRUE(
        part(page, "toolsScreenProblem")->property("text").toString().contains(QStringLiteral("settings.json")));
    EXPECT_EQ(colourOf(part(page, "toolsScreenProblem")), Palette::danger.resolve(false));
}

// ---- Claude Code -----------------------------------------------------------------------------------------------

TEST_F(SetupScreens, ClaudeCodeStatesTable) {
    // One line for each state of the band. A null rowTitle or note means that the element must be
    // hidden, and an empty dot that the row has none. The opacity is compared even where the
    // preview is hidden, so "not bundled" still gives 1.0.
    const struct {
        const char *name;
        BandState state;
        bool preview;
        double opacity;
        const char *rowTitle;
        const char *rowDetail;
        const char *dot; // a palette role or ""
        const char *note;
        bool walks;
    } cases[] = {
        {"not installed",
         {BandState::Kind::notInstalled, std::nullopt},
         true,
         1.0,
         nullptr,
         nullptr,
         "",
         "Adds a plugin to Claude Code from Tarnwick's folder. New sessions show it; a session that's already open "
         "shows it after /reload-plugins.",
         true},
        {"installed",
         {BandState::Kind::installed, QStringLiteral("1.2")},
         true,
         1.0,
         "Already added",
         "Manage it in Settings, Tools.",
         "good",
         nullptr,
         false},
        {"switched off",
         {BandState::Kind::switchedOff, std::nullopt},
         true,
         1.0,
         "Switched off in Claude Code",
         "It was turned off from Claude Code's /plugin menu. Turn back on, or leave it off.",
         "warn",
         nullptr,
         false},
        {"claude missing",
         {BandState::Kind::claudeMissing, std::nullopt},
         true,
         0.45,
         "The claude command isn't on this computer",
         "The band is added with the claude command, so there's nothing to add yet.",
         "",
         "Once the claude command is installed, Tarnwick offers the band in Settings, Tools.",
         false},
        {"not bundled",
         {BandState::Kind::notBundled, std::nullopt},
         false,
         1.0,
         "Not in this build",
         "This build of Tarnwick doesn't include the band, so there's nothing to add.",
         "",
         nullptr,
         false},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        open(Step::claudeCode);
        // The state is set before the screen is loaded, so the screen finds an answer waiting. The
        // call log is cleared after that, which leaves in it only what the screen itself asks for.
        guide->stateOf<ClaudeCodeGuideState>(Step::claudeCode)->setBand(test.state);
        fake.calls.clear();
        QQuickItem *page = load("ClaudeCodeScreen");
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(fake.count(QStringLiteral("claudeCodeMod")), 0) << "a known state is not asked again";
        QQuickItem *preview = part(page, "claudeCodeScreenPreview");
        EXPECT_EQ(shown(preview), test.preview);
        // The item is looked up once and measured whether it shows or not: part() finds hidden
        // items too, unlike named().
        EXPECT_DOUBLE_EQ(preview->opacity(), test.opacity);
        if (test.preview) {
            EXPECT_EQ(part(preview, "claudeCodeBandPreviewRepo")->property("text").toString(),
                      QStringLiteral("my-app"));
            EXPECT_EQ(part(preview, "claudeCodeBandPreviewStatus")->property("text").toString(),
                      QStringLiteral("reading auth.ts"));
        }
        QQuickItem *row = part(page, "claudeCodeScreenRow");
        EXPECT_EQ(shown(row), test.rowTitle != nullptr);
        if (test.rowTitle != nullptr) {
            EXPECT_EQ(part(row, "guideRowTitle")->property("text").toString(), QString::fromUtf8(test.rowTitle));
            EXPECT_EQ(part(row, "guideRowDetail")->property("text").toString(), QString::fromUtf8(test.rowDetail));
            // Looks at the first character, because the table holds C strings: comparing test.dot
            // with "" would compare addresses. The same reason is behind the QByteArray in the
            // colour choice below.
            const bool dotted = *test.dot != '\0';
            EXPECT_EQ(shown(part(row, "guideRowDot")), dotted);
            if (dotted) {
                // Any role other than "good" is taken as the warning colour. A case with a third
                // colour needs a branch of its own here.
                const QColor expected =
                    QByteArray(test.dot) == "good" ? Palette::good.resolve(false) : Palette::warn.resolve(false);
                EXPECT_EQ(colourOf(part(row, "guideRowDot")), expected);
            }
            EXPECT_TRUE(named(row, "guideSwitch").isEmpty()) << "nothing trailing";
        }
        QQuickItem *note = part(page, "claudeCodeScreenNote");
        EXPECT_EQ(shown(note), test.note != nullptr);
        if (test.note != nullptr) {
            EXPECT_EQ(note->property("text").toString(), QString::fromUtf8(test.note));
            EXPECT_EQ(colourOf(note), Palette::tertiaryText.resolve(false));
        }
        EXPECT_EQ(page->property("walking").toBool(), test.walks);
        EXPECT_FALSE(shown(part(page, "claudeCodeScreenProblem")));
    }
}

TEST_F(SetupScreens, ClaudeCodeAsksOncePerAppearanceAndShowsTheProblem) {
    // Before any answer: the mock-up and the plug-in note, the mascot following the step action.
    open(Step::tools);
    {
        // The model is tried without a page: no appearance has happened, so nothing has asked for
        // the band's state, and the defaults before any answer can be seen. The mascot stands
        // because the guide is still on the tools step.
        ClaudeCodeScreenModel model;
        model.setGuide(guide.get());
        EXPECT_TRUE(model.showsPreview());
        EXPECT_FALSE(model.showsRow());
        EXPECT_FALSE(model.note().isEmpty());
        EXPECT_FALSE(model.walking());
    }
    fake.calls.clear();
    // The guide still stands on tools, so the one question counted below comes from the screen
    // appearing and not from the guide reaching the step. The answer is already there when load()
    // returns.
    QQuickItem *page = load("ClaudeCodeScreen");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(fake.count(QStringLiteral("claudeCodeMod")), 1);
    ASSERT_TRUE(guide->stateOf<ClaudeCodeGuideState>(Step::claudeCode)->band().has_value());
    EXPECT_EQ(guide->stateOf<ClaudeCodeGuideState>(Step::claudeCode)->band()->kind, BandState::Kind::notInstalled);
    QQuickItem *again = load("ClaudeCodeScreen");
    ASSERT_NE(again, nullptr);
    // The second page is a new one over the same guide. The answer is kept in the guide's step
    // state, so it outlives the page that asked for it.
    EXPECT_EQ(fake.count(QStringLiteral("claudeCodeMod")), 1) << "known now: not asked again";

    // A failed add: the red-tinted box with the fixed title over the problem's own text.
    guide->advance(); // onto claudeCode
    // The failure text carries markup on purpose. It comes from another program, so it has to be
    // shown as it was written.
    fake.addFailure = QStringLiteral("Claude Code said: <b>no</b>");
    runTask(guide->primary());
    redraw(again);
    QQuickItem *problem = part(again, "claudeCodeScreenProblem");
    ASSERT_TRUE(shown(problem));
    EXPECT_EQ(part(problem, "claudeCodeProblemTitle")->property("text").toString(),
              QStringLiteral("Claude Code didn't take the band"));
    EXPECT_TRUE(
        part(problem, "claudeCodeProblemText")->property("text").toString().contains(QStringLiteral("<b>no</b>")));
    // The text property returns its source in either format, so the check on "<b>no</b>" above
    // would pass for formatted text too. The format is what decides whether the tags are seen as
    // characters or turn into bold type.
    EXPECT_EQ(part(problem, "claudeCodeProblemText")->property("textFormat").toInt(), int(Qt::PlainText));
    EXPECT_EQ(colourOf(problem), Palette::dangerTint.resolve(false));
    EXPECT_TRUE(accessibleName(problem).startsWith(QStringLiteral("Claude Code didn't take the band")));
}

TEST_F(SetupScreens, BandPreviewStandsAlone) {
    // The preview gets a repo and a status of its own here, unlike on the Claude Code screen,
    // where "my-app" and "reading auth.ts" are shown. That proves that both texts are taken from
    // its properties.
    auto *root = qobject_cast<QQuickItem *>(qml.createFromText(R"(
import Tarnwick.Setup
import QtQuick
Item {
    property alias preview: preview
    ClaudeCodeBandPreview { id: preview; width: 560; repo: "web-shop"; status: "editing cart.ts" }
}
)"));
    ASSERT_NE(root, nullptr);
    ASSERT_FALSE(qml.render(root, QSize(600, 120)).isNull());
    auto *preview = root->property("preview").value<QQuickItem *>();
    EXPECT_DOUBLE_EQ(part(preview, "claudeCodeBandPreviewBand")->height(), 44);
    // A fixed colour and not a palette role: the band imitates a terminal, so it is compared with
    // a literal value.
    EXPECT_EQ(colourOf(part(preview, "claudeCodeBandPreviewBand")), QColor(0x1B, 0x19, 0x16));
    EXPECT_EQ(part(preview, "claudeCodeBandPreviewRepo")->property("text").toString(), QStringLiteral("web-shop"));
    // The accessible name is a fixed sentence. It speaks of the repo and of reading a file in
    // general, and neither "web-shop" nor "editing cart.ts" enters it.
    EXPECT_EQ(accessibleName(preview),
              QStringLiteral("A preview of the band: Tarnwick, the repo, Wren reading a file, and a working dot."));
    EXPECT_EQ(part(preview, "claudeCodeBandPreviewCaption")->property("text").toString(),
              QStringLiteral("How it looks above the prompt in the terminal."));
    EXPECT_TRUE(shown(part(preview, "crewFaceInitial"))) << "no portrait here: Wren's initial";
}

// ---- Sounds ----------------------------------------------------------------------------------------------------

TEST_F(SetupScreens, SoundsTilesNotesPlayAndNoSounds) {
    open(Step::sounds);
    QQuickItem *page = load("SoundsScreen");
    ASSERT_NE(page, nullptr);
    const QList<QQuickItem *> covers = named(page, "soundPackCover");
    // Asserted, because the checks below index up to covers[7]. With the no-sounds tile there are
    // nine tiles in all.
    ASSERT_EQ(covers.size(), 8);
    QStringList names;
    for (const SoundPack &pack : SoundPack::all()) {
        names << pack.name;
    }
    EXPECT_EQ(texts(named(page, "soundPackCoverName")), names) << "catalogue order";
    ASSERT_EQ(named(page, "noSoundsTile").size(), 1);
    QQuickItem *none = named(page, "noSoundsTile").first();
    EXPECT_LT(none->x(), covers.first()->x()) << "the no-sounds tile comes first";
    // Two rows: six tiles, then three.
    EXPECT_DOUBLE_EQ(covers[4]->y(), none->y());
    // Nine tiles break after the sixth: the no-sounds tile with covers 0 to 4 in the first row,
    // covers 5 to 7 in the second. The y values may be compared directly because the tiles share a
    // parent.
    EXPECT_GT(covers[5]->y(), covers[4]->y());
    EXPECT_DOUBLE_EQ(covers[7]->y(), covers[5]->y());

    // Sounds are off at first: the first pack is the choice and the note names it.
    const SoundPack &first = SoundPack::all().front();
    // The choice in the guide is separate from whether sounds are on now: a fresh guide proposes
    // the first pack, and an empty packID is a choice in itself, that of no sounds.
    EXPECT_EQ(soundsOf(*guide).packID(), first.id);
    EXPECT_TRUE(covers[0]->property("selected").toBool());
    EXPECT_TRUE(page->property("walking").toBool());
    QQuickItem *note = part(page, "soundsScreenNote");
    EXPECT_EQ(accessibleName(note), first.name + QStringLiteral(". ") + first.detail);

    // A pack's play button plays its finished sound and keeps the choice.
    const SoundPack &other = SoundPack::all()[3];
    // Calls the function that the cover holds for its play button, without a click. This keeps
    // playing apart from choosing: a click that landed on the cover itself would change the choice
    // and blur what is tested.
    covers[3]->property("play").value<QJSValue>().call();
    ASSERT_EQ(fake.previews.size(), 1U);
    // The expected sound is worked out on a copy of the stored settings with the pack applied.
    // Nothing is written back, so the copy shows what the pack would sound like, at the volume the
    // user has now.
    SoundCueSettings applied = SoundCueSettings::load(defaults);
    applied.apply(other);
    EXPECT_EQ(fake.previews.back().first, applied.entry(SoundCue::finished));
    // The loudness is a product: the overall volume times the level of this cue. Either factor
    // alone would not match once the other differs from 1.
    EXPECT_DOUBLE_EQ(fake.previews.back().second, applied.volume * applied.entry(SoundCue::finished).level);
    EXPECT_EQ(soundsOf(*guide).packID(), first.id);

    // The no-sounds tile: chosen from the keyboard, nothing plays.
    press(part(none, "noSoundsTilePress"));
    EXPECT_FALSE(soundsOf(*guide).packID().has_value());
    // Still the one preview from the play button above: choosing silence must not play anything.
    EXPECT_EQ(fake.previews.size(), 1U);
    EXPECT_TRUE(none->property("selected").toBool());
    EXPECT_FALSE(covers[0]->property("selected").toBool());
    EXPECT_FALSE(page->property("walking").toBool());
    EXPECT_EQ(accessibleName(note), QStringLiteral("No sounds. Turn them on any time in Settings, Sounds."));
    EXPECT_EQ(accessibleName(part(none, "noSoundsTilePress")), QStringLiteral("No sounds"));

    // The user's own picks.
    soundsOf(*guide).previewSound(SoundsGuideState::customPackID);
    // The user's own picks are a third kind of choice, neither a pack nor silence, so no tile at
    // all may appear selected. Choosing them here goes through the guide's state, since no tile
    // offers them.
    EXPECT_EQ(accessibleName(note), QStringLiteral("Your own picks stay as they are, unless you choose a pack."));
    EXPECT_FALSE(none->property("selected").toBool());
    for (QQuickItem *cover : covers) {
        EXPECT_FALSE(cover->property("selected").toBool());
    }
}

// ---- Dictation -------------------------------------------------------------------------------------------------

TEST_F(SetupScreens, DictationUnavailableCheckingOffAndOn) {
    open(Step::dictation);
    // Not possible here: the one row with the controller's reason.
    dictation.availabilityValue = DictationAvailability::unsupportedMac;
    dictation.reason =
        QStringLiteral("Hold a shortcut, speak, and the text lands where your cursor is. It needs a display.");
    // The controller is passed in as an extra property, so the page reads the test's fake. The
    // readings are set before this line because the page looks at them as it is created.
    QQuickItem *page = load("DictationScreen", QSize(720, 640), "controller: d");
    ASSERT_NE(page, nullptr);
    QList<QQuickItem *> rows = named(page, "dictationScreenRow");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(part(rows[0], "guideRowTitle")->property("text").toString(),
              QStringLiteral("Not available on this computer"));
    EXPECT_EQ(part(rows[0], "guideRowDetail")->property("text").toString(), *dictation.reason);
    EXPECT_TRUE(named(page, "dictationScreenSwitch").isEmpty());
    EXPECT_FALSE(shown(part(page, "dictationScreenDemo")));

    // Not known yet: checking, the switch disabled.
    dictation.reason.reset();
    // Both are cleared: the availability, so that the answer is open again, and the reason, which
    // belonged to the earlier answer.
    dictation.availabilityValue.reset();
    // The fake's fields are plain members, so changing them tells nobody. The page reads them
    // again when this signal arrives, and without it the redraw would show the old rows.
    emit dictation.changed();
    redraw(page);
    // Fetched again after the state has changed, because the page may have replaced its rows and
    // the earlier pointers may point to items that are gone.
    rows = named(page, "dictationScreenRow");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(part(rows[0], "guideRowDetail")->property("text").toString(), QStringLiteral("Checking this computer…"));
    ASSERT_EQ(named(page, "dictationScreenSwitch").size(), 1);
    EXPECT_FALSE(named(page, "dictationScreenSwitch").first()->isEnabled());
    EXPECT_FALSE(shown(part(page, "dictationScreenDemo")));
    EXPECT_FALSE(page->property("walking").toBool());

    // Available and off: the switch row alone, then the strip.
    dictation.availabilityValue = DictationAvailability::available;
    emit dictation.changed();
    redraw(page);
    rows = named(page, "dictationScreenRow");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(part(rows[0], "guideRowDetail")->property("text").toString(),
              QStringLiteral("Off until you switch it on, here or in Settings."));
    QQuickItem *demo = part(page, "dictationScreenDemo");
    EXPECT_TRUE(shown(demo));
    EXPECT_EQ(accessibleName(demo), QStringLiteral("How it works: hold Right Alt, talk, let go, and the words are "
                                                   "typed where your cursor is."));

    // Switched on: four more rows with their details and dots, the strip gone.
    QQuickItem *toggle = named(page, "dictationScreenSwitch").first();
    EXPECT_TRUE(toggle->isEnabled());
    press(toggle);
    EXPECT_TRUE(dictationOf(*guide).on());
    redraw(page);
    rows = named(page, "dictationScreenRow");
    QStringList titles, details;
    // Titles and details are gathered from however many rows there are and compared as whole
    // lists. A missing or extra row then shows up by its text in the failure, before the count is
    // asserted for the indexing below.
    for (QQuickItem *row : rows) {
        titles << part(row, "guideRowTitle")->property("text").toString();
        details << part(row, "guideRowDetail")->property("text").toString();
    }
    EXPECT_EQ(titles,
              (QStringList{QStringLiteral("Dictate into any app"), QStringLiteral("Shortcut"),
                           QStringLiteral("Microphone"), QStringLiteral("Language"), QStringLiteral("Accessibility")}));
    EXPECT_EQ(
        details,
        (QStringList{QStringLiteral("Needs the two permissions below."),
                     QStringLiteral("Hold it, speak, release. Change it in Settings."), QStringLiteral("Allowed."),
                     QStringLiteral("The one language dictation listens for."), QStringLiteral("Allowed.")}));
    ASSERT_EQ(rows.size(), 5);
    EXPECT_FALSE(shown(part(rows[1], "guideRowDot")));
    // Dots belong to the two permission rows, Microphone at index 2 and Accessibility at index 4.
    // The shortcut and the language have nothing to be granted, so their rows show none.
    EXPECT_EQ(colourOf(part(rows[2], "guideRowDot")), Palette::good.resolve(false));
    EXPECT_FALSE(shown(part(rows[3], "guideRowDot")));
    EXPECT_EQ(colourOf(part(rows[4], "guideRowDot")), Palette::good.resolve(false));
    EXPECT_EQ(part(page, "chipText")->property("text").toString(), QStringLiteral("Right Alt"));
    EXPECT_FALSE(shown(demo));
    EXPECT_TRUE(page->property("walking").toBool());
}

TEST_F(SetupScreens, DictationPickersAndPermissionsOnActivation) {
    // No microphone has been chosen, which is the case that the picker must show as "System
    // default" rather than as an empty field.
    fake.selectedMicrophone.reset();
    open(Step::dictation);
    // Switched on before the page is loaded, because the microphone and language pickers sit in
    // rows that exist only while dictation is on.
    dictationOf(*guide).setOn(true);
    dictation.availabilityValue = DictationAvailability::available;
    dictation.stored = QStringLiteral("fr-CA");
    dictation.languages = {{QStringLiteral("en-US"), QStringLiteral("English (United States)")},
                           {QStringLiteral("de-DE"), QStringLiteral("German (Germany)")}};
    // Both the reading and the system's answer are set to refused. The page refreshes on appearing
    // and would overwrite the first with the second.
    dictation.accessibilityValue = false;
    dictation.systemAccessibility = false;
    activate();
    QQuickItem *page = load("DictationScreen", QSize(720, 640), "controller: d");
    ASSERT_NE(page, nullptr);
    // An exact count, which is why activate() ran before load(): an activation that arrived late
    // would add a second reading.
    EXPECT_EQ(dictation.calls.count(QStringLiteral("refreshPermissions")), 1) << "read when shown";
    EXPECT_EQ(fake.count(QStringLiteral("microphones")), 1);

    ASSERT_EQ(named(page, "dictationScreenMicrophone").size(), 1);
    QQuickItem *microphone = named(page, "dictationScreenMicrophone").first();
    EXPECT_EQ(accessibleName(microphone), QStringLiteral("Microphone, System default")) << "the label and the value";
    EXPECT_EQ(microphone->property("selectedText").toString(), QStringLiteral("System default"));

    // A stored language the list lacks is still the one shown; the list is read once.
    ASSERT_EQ(named(page, "dictationScreenLanguage").size(), 1);
    QQuickItem *language = named(page, "dictationScreenLanguage").first();
    EXPECT_EQ(dictation.calls.count(QStringLiteral("supportedLanguages")), 1);
    const QVariantList items = language->property("items").toList();
    // Five entries: the system item, a divider, English, German, and the stored fr-CA added at the
    // end because the list of supported languages doesn't have it.
    ASSERT_EQ(items.size(), 5);
    EXPECT_TRUE(items[0].toMap().value(QStringLiteral("text")).toString().startsWith(QStringLiteral("System (")));
    EXPECT_TRUE(items[1].toMap().value(QStringLiteral("divider")).toBool());
    EXPECT_EQ(items[4].toMap().value(QStringLiteral("value")).toString(), QStringLiteral("fr-CA"));
    // The divider counts as an entry, so the last of the five is index 4. Code that maps an index
    // back to a language has to allow for that.
    EXPECT_EQ(language->property("selectedIndex").toInt(), 4);
    EXPECT_FALSE(language->property("selectedText").toString().isEmpty());
    // Choosing the system item stores none at once.
    language->property("chosen").value<QJSValue>().call({QString()});
    // The picker hands over an empty string for the system item, and the controller must receive
    // no value at all. The log shows "(system)" for that; an empty identifier would be logged as
    // nothing after the space.
    EXPECT_TRUE(dictation.calls.contains(QStringLiteral("setLanguage (system)")));
    EXPECT_EQ(language->property("selectedIndex").toInt(), 0);

    // Accessibility not granted: the warning dot and its text, and no pill on Linux.
    QList<QQuickItem *> rows = named(page, "dictationScreenRow");
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(part(rows[4], "guideRowDetail")->property("text").toString(),
              QStringLiteral("Lets Tarnwick hear the key in other apps and paste."));
    EXPECT_EQ(colourOf(part(rows[4], "guideRowDot")), Palette::warn.resolve(false));
    EXPECT_TRUE(named(rows[4], "settingsPill").isEmpty());

    // Back in the app: the permissions are read again, the microphones are not.
    dictation.systemAccessibility = true;
    // Emitting the application's own signal stands in for leaving the app and coming back, so the
    // test needs no second window to take the focus. The system's answer was changed first, so
    // that the reading caused by the return finds something new.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(dictation.calls.count(QStringLiteral("refreshPermissions")), 2);
    // The permissions may have been changed in another app, so they are read on return. The
    // microphones keep the count of one from when the page was shown.
    EXPECT_EQ(fake.count(QStringLiteral("microphones")), 1);
    redraw(page);
    rows = named(page, "dictationScreenRow");
    EXPECT_EQ(part(rows[4], "guideRowDetail")->property("text").toString(), QStringLiteral("Allowed."));
}

TEST_F(SetupScreens, DictationSystemMicrophoneName) {
    fake.systemMicrophoneName = QStringLiteral("Built-in Audio");
    // One real device next to the system default, and it is the chosen one, so the label of the
    // system item and the text of the selected item can be told apart.
    fake.microphones = {{QStringLiteral("usb-1"), QStringLiteral("Desk mic")}};
    open(Step::dictation);
    dictationOf(*guide).setOn(true);
    dictationOf(*guide).setMicrophoneUID(QStringLiteral("usb-1"));
    dictation.availabilityValue = DictationAvailability::available;
    QQuickItem *page = load("DictationScreen", QSize(720, 640), "controller: d");
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(named(page, "dictationScreenMicrophone").size(), 1);
    QQuickItem *microphone = named(page, "dictationScreenMicrophone").first();
    const QVariantList items = microphone->property("items").toList();
    ASSERT_EQ(items.size(), 3);
    // The system item names the device behind it in brackets when the name is known. In the test
    // above, where no such name was set, it reads just "System default".
    EXPECT_EQ(items[0].toMap().value(QStringLiteral("text")).toString(),
              QStringLiteral("System default (Built-in Audio)"));
    EXPECT_EQ(microphone->property("selectedText").toString(), QStringLiteral("Desk mic"));
    microphone->property("chosen").value<QJSValue>().call({QString()});
    // For the microphone, the system default is stored as an empty string. The language differs:
    // there the same choice is stored as no value.
    EXPECT_EQ(dictationOf(*guide).microphoneUID(), QString());
}

// ---- Awake -----------------------------------------------------------------------------------------------------

TEST_F(SetupScreens, AwakeQuietTimeDoneSectionAndNotes) {
    open(Step::awake);
    QQuickItem *page = load("AwakeScreen");
    ASSERT_NE(page, nullptr);
    QQuickItem *minutes = part(page, "awakeScreenMinutes");
    QStringList shownMinutes;
    // The picker's items are maps, and the visible wording is under "text". The whole list is
    // compared below, so the choices and their order are both pinned.
    for (const QVariant &item : minutes->property("items").toList()) {
        shownMinutes << item.toMap().value(QStringLiteral("text")).toString();
    }
    EXPECT_EQ(shownMinutes,
              (QStringList{QStringLiteral("2 minutes"), QStringLiteral("5 minutes"), QStringLiteral("10 minutes"),
                           QStringLiteral("15 minutes"), QStringLiteral("30 minutes"), QStringLiteral("60 minutes")}));
    EXPECT_EQ(accessibleName(minutes), QStringLiteral("Quiet time before sleep, 10 minutes"))
        << "the label and the value";
    EXPECT_EQ(minutes->property("selectedText").toString(), QStringLiteral("10 minutes"));
    EXPECT_TRUE(minutes->isEnabled());
    EXPECT_DOUBLE_EQ(part(page, "awakeScreenDone")->opacity(), 1.0);
    EXPECT_TRUE(page->property("walking").toBool());

    // The picker opens from the keyboard and shows the kit's focus ring.
    press(minutes);
    auto *menu = minutes->property("popup").value<QObject *>();
    ASSERT_NE(menu, nullptr);
    // The menu reports `opened` only once it has finished opening, so the state is awaited rather
    // than read right after the key press.
    EXPECT_TRUE(waitUntil([&] { return menu->property("opened").toBool(); }));
    EXPECT_EQ(menu->property("name").toString(), minutes->property("label").toString()) << "named as its button";
    EXPECT_TRUE(part(minutes, "lanternFocusRing") != nullptr);
    // It opens on the checked choice, and Down goes on from there.
    EXPECT_EQ(menu->property("currentIndex").toInt(), 2);
    QTest::keyClick(minutes->window(), Qt::Key_Down);
    EXPECT_EQ(menu->property("currentIndex").toInt(), 3);
    QMetaObject::invokeMethod(menu, "close");
    // Waits until the menu is gone. While it is on screen it holds the keyboard, and the key press
    // on the switch further down might not reach the switch.
    EXPECT_TRUE(waitUntil([&] { return !menu->property("visible").toBool(); }));

    // Choosing 30 redraws the picture at once.
    minutes->property("chosen").value<QJSValue>().call({30});
    EXPECT_EQ(guide->stateOf<AwakeGuideState>(Step::awake)->quietMinutes(), 30);
    // Read without a redraw in between: the picture's property follows the state directly, and no
    // new page or frame is needed for it.
    EXPECT_EQ(part(page, "awakeScreenPicture")->property("quietMinutes").toInt(), 30);

    // One switch governs all that follows: the state goes off, the menu is disabled and leaves the
    // accessible tree, the section below fades to half, and the mascot stops.
    press(part(page, "awakeScreenSwitch"));
    EXPECT_FALSE(guide->stateOf<AwakeGuideState>(Step::awake)->on());
    EXPECT_FALSE(minutes->isEnabled());
    EXPECT_FALSE(inAccessibleTree(minutes)) << "a disabled menu is not offered as working";
    EXPECT_DOUBLE_EQ(part(page, "awakeScreenDone")->opacity(), 0.5);
    EXPECT_FALSE(page->property("walking").toBool());

    QQuickItem *note = part(page, "awakeScreenNote");
    EXPECT_EQ(note->property("text").toString(),
              QStringLiteral("Works with the lid open. A closed laptop still sleeps."));
    EXPECT_EQ(colourOf(note), Palette::tertiaryText.resolve(false));

    // One name stands alone, two are joined with "and", and from three on the first is named and
    // the rest are counted: three apps give "Caffeine and 2 others".
    const struct {
        QStringList apps;
        const char *note;
    } cases[] = {
        {{QStringLiteral("Caffeine")},
         "Caffeine is running too. Both can stay: your computer sleeps only once both let it."},
        {{QStringLiteral("Caffeine"), QStringLiteral("Amphetamine")},
         "Caffeine and Amphetamine are running too. Both can stay: your computer sleeps only once both let it."},
        {{QStringLiteral("Caffeine"), QStringLiteral("Amphetamine"), QStringLiteral("Insomnia")},
         "Caffeine and 2 others are running too. Both can stay: your computer sleeps only once both let it."},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.note);
        // Set before open(), so the guide made on the next line starts with these apps. The page
        // has to be loaded anew too, since the earlier one belongs to a guide that no longer
        // exists.
        fake.otherAwakeApps = test.apps;
        open(Step::awake);
        QQuickItem *other = load("AwakeScreen");
        ASSERT_NE(other, nullptr);
        EXPECT_EQ(part(other, "awakeScreenNote")->property("text").toString(), QString::fromUtf8(test.note));
        EXPECT_EQ(colourOf(part(other, "awakeScreenNote")), Palette::warn.resolve(false));
    }
}

// ---- Alerts ----------------------------------------------------------------------------------------------------

TEST_F(SetupScreens, AlertsPermissionTableExampleAndActivation) {
    open(Step::sounds); // not yet on alerts: nothing has been read
    activate();
    QQuickItem *page = load("AlertsScreen");
    ASSERT_NE(page, nullptr);
    // The row is fetched once and read through the whole table. The loop changes the guide's state
    // and compares at once, so the texts and colours have to follow their bindings without a
    // redraw.
    QQuickItem *row = part(page, "alertsScreenPermission");
    EXPECT_EQ(part(row, "guideRowDetail")->property("text").toString(), QStringLiteral("Checking…"));
    EXPECT_EQ(colourOf(part(row, "guideRowDot")), Palette::warn.resolve(false));
    EXPECT_FALSE(shown(part(page, "alertsScreenSettingsPill")));

    // The switch matters to the wording in one case: "Continuing asks once." is promised while
    // alerts are on and left out when they are off. The pill appears for a refused permission
    // alone, the one state that the user has to undo in the desktop's settings.
    const struct {
        Permission permission;
        bool alertsOn;
        const char *detail;
        QColor dot;
        bool pill;
    } cases[] = {
        {Permission::allowed, true, "Allowed.", Palette::good.resolve(false), false},
        {Permission::denied, true, "Off for Tarnwick, so alerts can't appear.", Palette::danger.resolve(false), true},
        {Permission::notAsked, true, "Not asked yet. Continuing asks once.", Palette::warn.resolve(false), false},
        {Permission::notAsked, false, "Not asked yet.", Palette::warn.resolve(false), false},
        {Permission::unavailable, true, "Not available: no notification server is running.",
         Palette::warn.resolve(false), false},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.detail);
        guide->stateOf<AlertsGuideState>(Step::alerts)->setPermission(test.permission);
        guide->stateOf<AlertsGuideState>(Step::alerts)->setOn(test.alertsOn);
        EXPECT_EQ(part(row, "guideRowDetail")->property("text").toString(), QString::fromUtf8(test.detail));
        EXPECT_EQ(colourOf(part(row, "guideRowDot")), test.dot);
        EXPECT_EQ(shown(part(page, "alertsScreenSettingsPill")), test.pill);
        EXPECT_DOUBLE_EQ(part(page, "alertsScreenExample")->opacity(), test.alertsOn ? 1.0 : 0.5);
        // The mascot and the example follow the switch and not the permission. With alerts on but
        // refused, the example is at full strength and the mascot still walks.
        EXPECT_EQ(page->property("walking").toBool(), test.alertsOn);
    }

    // The pill opens the desktop's notification settings through the opener.
    guide->stateOf<AlertsGuideState>(Step::alerts)->setPermission(Permission::denied);
    QStringList started;
    NotificationSettingsOpener opener(
        [](QString name) -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("/usr/bin/") + name; },
        [&started](const platform::DetachedProcess::Command &command) {
            started << command.program;
            return true;
        });
    modelOf<AlertsScreenModel>(page)->setOpener(&opener);
    QQuickItem *pill = part(page, "alertsScreenSettingsPill");
    EXPECT_EQ(pill->property("title").toString(), QStringLiteral("Open Settings"));
    EXPECT_EQ(accessibleName(part(pill, "pillButtonPress")), QStringLiteral("Open notification settings"));
    // Created before the press, because a spy counts only signals emitted after it exists, and the
    // opener could finish while the key press is still being handled.
    QSignalSpy finished(&opener, &NotificationSettingsOpener::openFinished);
    press(part(pill, "pillButtonPress"));
    EXPECT_TRUE(waitUntil([&] { return finished.count() == 1; }));
    EXPECT_EQ(started.size(), 1);

    // Back in the app: the permission is read again.
    fake.permissions = {Permission::allowed};
    // Cleared so that the count below covers the return to the app alone, without the questions
    // asked earlier in the test.
    fake.calls.clear();
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(
        waitUntil([&] { return guide->stateOf<AlertsGuideState>(Step::alerts)->permission() == Permission::allowed; }));
    // Leaving and coming back make two state changes but must cause a single question: the step to
    // inactive asks nothing.
    EXPECT_EQ(fake.count(QStringLiteral("notificationPermission")), 1);
    EXPECT_EQ(part(row, "guideRowDetail")->property("text").toString(), QStringLiteral("Allowed."));
    EXPECT_FALSE(shown(part(page, "alertsScreenSettingsPill")));
}

// ---- Screensaver -----------------------------------------------------------------------------------------------

TEST_F(SetupScreens, ScreensaverImageNameFindsTheStylePicture) {
    // The folder lies inside the temporary home, so the lookup depends on the files made here and
    // not on pictures installed on the computer.
    const QString folder = home.path() + QStringLiteral("/share");
    ASSERT_TRUE(QDir().mkpath(folder));
    QImage picture(32, 18, QImage::Format_ARGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(folder + QStringLiteral("/style-den.png")));
    // A folder where a picture is expected is no picture.
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/style-dashboard.png")));
    EXPECT_EQ(ScreensaverStyleImage::imageName(ScreensaverStyle::den, folder),
              folder + QStringLiteral("/style-den.png"));
    // The matrix picture was never written, and the dashboard one is a folder that merely has the
    // right name. Both must give no value, so a check that the path exists would not be enough.
    EXPECT_FALSE(ScreensaverStyleImage::imageName(ScreensaverStyle::matrix, folder).has_value());
    EXPECT_FALSE(ScreensaverStyleImage::imageName(ScreensaverStyle::dashboard, folder).has_value());

    open(Step::screensaver);
    QQuickItem *page =
        load("ScreensaverScreen", QSize(720, 640), QByteArray("imageFolder: \"") + folder.toUtf8() + "\"");
    ASSERT_NE(page, nullptr);
    const QList<QQuickItem *> thumbnails = named(page, "screensaverScreenThumbnailFill");
    ASSERT_EQ(thumbnails.size(), 4);
    // The coloured fill is there for all four designs and the picture lies on top where one was
    // found. Tile 0 is the matrix design, without a picture here, and tile 1 is the den, the one
    // that has a file.
    EXPECT_FALSE(shown(part(thumbnails[0], "screensaverScreenThumbnail"))) << "none: the page-coloured rectangle";
    EXPECT_EQ(colourOf(thumbnails[0]), Palette::page.resolve(false));
    EXPECT_TRUE(shown(part(thumbnails[1], "screensaverScreenThumbnail")));
}

TEST_F(SetupScreens, ScreensaverStatesTilesAndProblem) {
    // Not in this build: dimmed, inert, no install note.
    fake.screensaverAvailable = false;
    open(Step::screensaver);
    QQuickItem *page = load("ScreensaverScreen");
    ASSERT_NE(page, nullptr);
    QList<QQuickItem *> tiles = named(page, "screensaverScreenTile");
    ASSERT_EQ(tiles.size(), 4);
    EXPECT_DOUBLE_EQ(part(page, "screensaverScreenTiles")->opacity(), 0.45);
    EXPECT_FALSE(part(page, "screensaverScreenTiles")->isEnabled());
    // The point (60, 30) is inside the tile and is turned into window coordinates first, because
    // the click is given to the window. The tiles' container is disabled, so the click must leave
    // the style at matrix.
    QTest::mouseClick(page->window(), Qt::LeftButton, {}, tiles[2]->mapToScene(QPointF(60, 30)).toPoint());
    EXPECT_EQ(guide->stateOf<ScreensaverGuideState>(Step::screensaver)->style(), ScreensaverStyle::matrix);
    QQuickItem *row = part(page, "screensaverScreenRow");
    EXPECT_EQ(part(row, "guideRowTitle")->property("text").toString(), QStringLiteral("Not in this build"));
    EXPECT_EQ(part(row, "guideRowDetail")->property("text").toString(),
              QStringLiteral("The screensaver isn't included in this build, so there's nothing to install."));
    EXPECT_FALSE(shown(part(page, "screensaverScreenInstallNote")));
    EXPECT_FALSE(page->property("walking").toBool());

    // Available, not installed: the install note; exactly one ringed, selected tile.
    fake.screensaverAvailable = true;
    // This replaces the guide, so the page, the tiles and later the row are all fetched again; the
    // ones above belong to the earlier page.
    open(Step::screensaver);
    page = load("ScreensaverScreen");
    ASSERT_NE(page, nullptr);
    tiles = named(page, "screensaverScreenTile");
    ASSERT_EQ(tiles.size(), 4);
    EXPECT_DOUBLE_EQ(part(page, "screensaverScreenTiles")->opacity(), 1.0);
    EXPECT_TRUE(page->property("walking").toBool());
    // Returns the indexes of the tiles with a visible ring, and checks on the way that the ring
    // and the accessible "selected" state agree on every tile. An unselected tile still has its
    // ring item with a transparent border, which is why the alpha is read and not the visibility.
    auto ringed = [&] {
        QList<int> found;
        for (int i = 0; i < tiles.size(); ++i) {
            const bool ring =
                colourOf(part<QObject>(tiles[i], "screensaverScreenRing")->property("border").value<QObject *>())
                    .alpha() > 0;
            QAccessibleInterface *face = QAccessible::queryAccessibleInterface(tiles[i]);
            EXPECT_EQ(ring, face != nullptr && face->state().selected) << i;
            if (ring) {
                found << i;
            }
        }
        return found;
    };
    EXPECT_EQ(ringed(), QList<int>{0});
    EXPECT_EQ(accessibleName(tiles[1]),
              QStringLiteral("Pemble's den. Pemble hauls a shell for every response; the pile grows when you outpace "
                             "him."));
    press(tiles[3]);
    EXPECT_EQ(guide->stateOf<ScreensaverGuideState>(Step::screensaver)->style(), ScreensaverStyle::leaderboard);
    EXPECT_EQ(ringed(), QList<int>{3});
    // `row` is assigned again within the call, because until now it pointed into the page loaded
    // for the unavailable case.
    EXPECT_EQ(part(row = part(page, "screensaverScreenRow"), "guideRowTitle")->property("text").toString(),
              QStringLiteral("Leaderboard"));
    EXPECT_EQ(part(row, "guideRowDetail")->property("text").toString(),
              QStringLiteral("Where you rank today on lines shipped."));
    // Picking a design changes the guide's state and nothing else. The style is not written to the
    // screensaver's settings by the press.
    EXPECT_EQ(fake.count(QStringLiteral("setScreensaverStyle leaderboard")), 0) << "nothing stored from the screen";
    QQuickItem *install = part(page, "screensaverScreenInstallNote");
    EXPECT_TRUE(shown(install));
    EXPECT_TRUE(install->property("text").toString().startsWith(QStringLiteral("Installing copies it")));

    // A failed install shows its problem.
    fake.installFailure = QStringLiteral("No room left");
    // The install fails, so the guide stays on this step. That is why the problem can be seen on
    // the same page, and why a second primary() further down tries again.
    runTask(guide->primary());
    redraw(page);
    EXPECT_TRUE(shown(part(page, "screensaverScreenProblem")));
    EXPECT_EQ(part(page, "screensaverScreenProblem")->property("text").toString(),
              QStringLiteral("Couldn't install it: No room left"));

    // Installed.
    fake.installFailure.reset();
    runTask(guide->primary());
    // The successful install has moved the guide on to the next step. Going back brings it to the
    // screensaver step, where the note now has its installed wording.
    guide->back();
    redraw(page);
    EXPECT_EQ(part(page, "screensaverScreenInstallNote")->property("text").toString(),
              QStringLiteral("Installed. Continuing switches it to this design."));
}

// Under the software renderer (the app's choice wherever OpenGL is a software rasteriser), the design thumbnails
// draw only inside their own frames: over a few frames, everything outside them is the page's own picture, as it
// is drawn with the thumbnails hidden, and each thumbnail draws its design.
TEST_F(SetupScreens, TheDesignThumbnailsDrawOnlyInsideTheirFramesUnderTheSoftwareRenderer) {
    // Qt Quick settles on its renderer when the first window is made, so the variable must already
    // be set when the test program starts. Under another renderer the comparison would pass or
    // fail without saying anything about this one.
    ASSERT_EQ(qgetenv("QT_QUICK_BACKEND"), QByteArray("software"));
    // The page's own figure walks unless motion is reduced: still, its pixels stay as they were.
    const ReduceMotionScope still(true);
    // A picture of each design, in a folder of the test's own: a gradient, so that it draws many colours.
    const QString folder = home.path() + QStringLiteral("/share");
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const ScreensaverStyle style : ScreensaverStyle::allCases()) {
        QImage picture(160, 90, QImage::Format_ARGB32);
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                // Red rises with x, green with y and blue falls with x: (0, 0) gives 0, 0, 255 and
                // (159, 89) gives 159, 178, 96. At 160 by 90 all the values stay within 0 to 255,
                // so none wraps round.
                picture.setPixel(x, y, qRgb(x, y * 2, 255 - x));
            }
        }
        ASSERT_TRUE(picture.save(folder + QStringLiteral("/style-") + style.rawValue() + QStringLiteral(".png")));
    }
    fake.screensaverAvailable = true;
    open(Step::screensaver);
    QQuickItem *page =
        load("ScreensaverScreen", QSize(720, 640), QByteArray("imageFolder: \"") + folder.toUtf8() + "\"");
    ASSERT_NE(page, nullptr);
    QQuickWindow *window = page->window();
    const QList<QQuickItem *> frames = named(page, "screensaverScreenThumbnailFill");
    ASSERT_EQ(frames.size(), 4);
    QList<QQuickItem *> thumbnails;
    QList<QRectF> inside;
    for (QQuickItem *frame : frames) {
        thumbnails << part(frame, "screensaverScreenThumbnail");
        ASSERT_NE(thumbnails.last(), nullptr);
        ASSERT_TRUE(shown(thumbnails.last())) << "every design has its picture";
        // The frames are stored in scene coordinates, because the grabbed pictures show the window
        // and not the page or a tile.
        inside << frame->mapRectToScene(QRectF(0, 0, frame->width(), frame->height()));
    }
    for (QQuickItem *thumbnail : thumbnails) {
        thumbnail->setVisible(false);
    }
    // The reference picture: the same window with the same layout, only without the thumbnails.
    // The visibility is restored right after it, before any frame is compared.
    const QImage own = window->grabWindow();
    for (QQuickItem *thumbnail : thumbnails) {
        thumbnail->setVisible(true);
    }
    const qreal scale = window->devicePixelRatio();
    for (int frame = 0; frame < 5; ++frame) {
        SCOPED_TRACE(frame);
        // Lets pending work run before the grab, so that the frames after the first can show what
        // an update left behind, which a single grab would miss.
        QCoreApplication::processEvents();
        const QImage next = window->grabWindow();
        const StrayPixels strays = strayPixels(own, next, inside, scale);
        EXPECT_EQ(strays.count, 0) << strays.describe();
        for (const QRectF &rect : inside) {
            // Grabs are in device pixels and the frames in logical ones, hence the scale.
            // toAlignedRect rounds outwards: at a scale of 1.5, a frame from 10 to 31 covers 15 to
            // 46.5 and becomes 15 to 47.
            const QRect pixels = QRectF(rect.topLeft() * scale, rect.size() * scale).toAlignedRect();
            // The other half of the proof: thumbnails that drew nothing at all would leave no
            // stray pixels either.
            EXPECT_GT(distinctColours(next.copy(pixels)), 8) << "the thumbnail at " << rect.x() << " draws its design";
        }
    }
}

// The sound packs (with "No sounds") and the designs are each one Tab stop, on the chosen one; the arrow keys walk
// them and choose nothing.
TEST_F(SetupScreens, TheSoundsAndTheDesignsAreEachOneTabStopWithTheArrowsInside) {
    fake.screensaverAvailable = true;
    const struct {
        Step step;
        const char *screen;
        const char *row;
        // The sounds have one tile more than there are packs, for "No sounds": with 8 packs that
        // makes 9. Adding a pack to the catalogue raises the number by itself, while the number of
        // designs is written out below.
        int tiles;
    } cases[] = {
        {Step::sounds, "SoundsScreen", "soundsScreenGrid", 1 + static_cast<int>(SoundPack::all().size())},
        {Step::screensaver, "ScreensaverScreen", "screensaverScreenTiles", 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.screen);
        open(c.step);
        // Between the guide's footer buttons, as in its window; each case's screen is hidden once it is done.
        const QVariant state = stepStateOf(c.screen);
        // load() isn't used here because it puts the screen in the window by itself. Tab needs
        // something to come from and something to go to, so the screen stands between two buttons
        // in a column, with a height that leaves room for them.
        auto *host = qobject_cast<QQuickItem *>(qml.createFromText(
            QByteArray("import Tarnwick.Kit as Kit\nimport Tarnwick.Setup\nimport Tarnwick.SaverApp\nimport QtQuick\n"
                       "Column {\n    property QtObject g\n    property QtObject s\n    property alias page: page\n"
                       "    Kit.LanternButton { title: \"Back\" }\n    ") +
                c.screen + " { id: page; width: 720; height: 560; guide: g; " +
                (state.isValid() ? "stepState: s " : "") +
                "}\n"
                "    Kit.LanternButton { title: \"Continue\" }\n}\n",
            {{QStringLiteral("g"), QVariant::fromValue<QObject *>(guide.get())}, {QStringLiteral("s"), state}}));
        ASSERT_NE(host, nullptr);
        ASSERT_FALSE(qml.render(host, QSize(720, 640)).isNull());
        QQuickItem *page = host->property("page").value<QQuickItem *>();
        ASSERT_NE(page, nullptr);
        page->window()->requestActivate();
        // Keyboard focus takes effect in an active window, and activation is granted some time
        // after it is asked for, so the test waits for it before sending keys.
        ASSERT_TRUE(QTest::qWaitForWindowActive(page->window()));
        QQuickItem *row = part(page, c.row);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(tilesOfGroup(row).size(), c.tiles);
        // Both choices are noted before the keys are tried and compared afterwards, in both cases:
        // walking the tiles with the arrows must change neither the pack nor the design.
        const std::optional<QString> pack = soundsOf(*guide).packID();
        const ScreensaverGuideState *designs = guide->stateOf<ScreensaverGuideState>(Step::screensaver);
        ASSERT_NE(designs, nullptr);
        const ScreensaverStyle style = designs->style();
        EXPECT_TRUE(isOneTabStop(row));
        EXPECT_EQ(soundsOf(*guide).packID(), pack);
        EXPECT_EQ(designs->style(), style);
        host->setVisible(false);
    }
}

// ---- AWS and done ----------------------------------------------------------------------------------------------

TEST_F(SetupScreens, AWSNotesByConnection) {
    for (const bool connected : {false, true}) {
        SCOPED_TRACE(connected ? "connected" : "not connected");
        // Set before open(), so the new guide already knows the connection. The two lines about
        // cost and privacy are the same either way; the connection line alone changes its text and
        // its colour.
        fake.awsConnected = connected;
        open(Step::aws);
        QQuickItem *page = load("AWSScreen");
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(texts(named(page, "awsScreenBullet")),
                  (QStringList{QStringLiteral("AWS Cost Explorer bills $0.01 a refresh, about once a day."),
                               QStringLiteral("Keys and figures stay on this computer.")}));
        QQuickItem *line = part(page, "awsScreenConnection");
        EXPECT_EQ(line->property("text").toString(),
                  connected ? QStringLiteral("Already connected. Manage it in Settings, AWS.")
                            : QStringLiteral("Set up AWS opens Settings on the AWS tab when this guide ends."));
        EXPECT_EQ(colourOf(line),
                  connected ? Palette::secondaryText.resolve(false) : Palette::tertiaryText.resolve(false));
        EXPECT_FALSE(page->property("walking").toBool());
    }
}

TEST_F(SetupScreens, AWSExampleIsAFixedInertPage) {
    // An exact comparison is possible because the same three amounts are added in the same order,
    // giving 269.45. The forecast is compared within a tolerance instead.
    EXPECT_EQ(AWSExampleModel::trend().thisMonth, 214.40 + 48.90 + 6.15);
    EXPECT_NEAR(*AWSExampleModel::trend().forecast, 485.00, 1e-9);
    AWSExampleModel example;
    example.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    // The locale and the moment are fixed, so the month names and the dollar format don't depend
    // on the computer or the day: 11 March gives "March" in the header and "Feb" in the
    // comparison.
    example.setNow(QDateTime(QDate(2026, 3, 11), QTime(10, 0), QTimeZone::utc()));
    EXPECT_EQ(example.headerText(), QStringLiteral("3 accounts · March"));
    EXPECT_EQ(example.totalText(), QStringLiteral("$269.45"));
    ASSERT_TRUE(example.showsPill());
    // 1.2 × 408.20 is 489.84. A forecast of 485.00 is above last month but below that limit, so
    // the pill must not be shown as rising.
    EXPECT_FALSE(example.pillRising()) << "485.00 is not above 1.2 × 408.20";
    EXPECT_EQ(example.pillSuffix(), QStringLiteral(" vs Feb"));
    QStringList titles;
    for (const QVariant &row : example.rows()) {
        titles << row.toMap().value("title").toString();
        EXPECT_FALSE(row.toMap().value("expanded").toBool());
    }
    EXPECT_EQ(titles, (QStringList{"Acme production", "Acme staging", "Sandbox"}));

    open(Step::aws);
    QQuickItem *page = load("AWSScreen", QSize(900, 640));
    ASSERT_NE(page, nullptr);
    QQuickItem *drawn = part(page, "awsExample");
    ASSERT_NE(drawn, nullptr);
    // The window is wider here than in the other tests, 900 instead of 720, and the example keeps
    // its width of 330 instead of growing with it.
    EXPECT_DOUBLE_EQ(drawn->width(), 330);
    EXPECT_EQ(named(page, "awsExampleRow").size(), 3);
    EXPECT_EQ(part(page, "awsExampleChip")->property("text").toString(), QStringLiteral("Example"));
    EXPECT_EQ(part(page, "awsExampleTotal")->property("text").toString(), QStringLiteral("$269.45"));
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(drawn);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->text(QAccessible::Name),
              QStringLiteral("Example of the AWS page, with made-up accounts and amounts"));
    // The picture is one element: none of the buttons drawn in it is offered to a screen reader.
    for (QAccessibleInterface *inside : accessibleTree(face)) {
        EXPECT_FALSE(isControlRole(inside->role()))
            << inside->role() << " " << inside->text(QAccessible::Name).toStdString();
    }
    EXPECT_TRUE(showingDisabled(page->window()).isEmpty()) << showingDisabled(page->window()).join(", ").toStdString();
    // Clicks change nothing: the rows stay closed.
    QQuickItem *summary = part(drawn, "accountRowSummary");
    ASSERT_NE(summary, nullptr);
    EXPECT_FALSE(summary->isEnabled());
    // The click goes to the window at the middle of the first row, so it meets whatever lies
    // there, just as a user's click would. Calling the row directly would bypass the disabled
    // state that is under test.
    QTest::mouseClick(page->window(), Qt::LeftButton, {},
                      summary->mapToScene(QPointF(summary->width() / 2, summary->height() / 2)).toPoint());
    // named() returns visible items only, so with the rows closed there is nothing to loop over,
    // and any details that had opened would fail here.
    for (QQuickItem *details : named(drawn, "accountRowDetails")) {
        EXPECT_FALSE(details->isVisible());
    }
}

TEST_F(SetupScreens, DoneRowsMarksAndCuts) {
    for (const bool awake : {false, true}) {
        SCOPED_TRACE(awake ? "with Awake" : "without Awake");
        fake.awakeAvailable = awake;
        open(Step::tools);
        // Two steps get an outcome, one good and one failed, and the rest are left alone. The page
        // is loaded while the guide stands on the third step: it reports what the guide has
        // recorded so far, and a step without an outcome reads "Not now".
        guide->complete(Outcome::on(QStringLiteral("Claude Code")));
        guide->complete(Outcome::failed(QStringLiteral("Band not added, and a detail long enough to be cut at the end "
                                                       "of its one line because it never wraps")));
        QQuickItem *page = load("DoneScreen");
        ASSERT_NE(page, nullptr);
        const QList<QQuickItem *> rows = named(page, "doneScreenRow");
        ASSERT_EQ(rows.size(), awake ? 8 : 7);
        QStringList titles = texts(named(page, "doneScreenTitle"));
        EXPECT_EQ(titles.contains(QStringLiteral("Stay awake")), awake);
        EXPECT_EQ(titles.first(), QStringLiteral("Tools"));
        EXPECT_EQ(titles.last(), QStringLiteral("AWS costs"));
        // One divider fewer than rows: 7 for the 8 rows with Awake, 6 for the 7 without. The
        // position check below makes sure that the one left out is the one above the first row.
        EXPECT_EQ(named(page, "doneScreenDivider").size(), rows.size() - 1) << "no divider above the first row";
        EXPECT_GT(named(page, "doneScreenDivider").first()->mapToScene({0, 0}).y(), rows[0]->mapToScene({0, 0}).y());

        EXPECT_TRUE(shown(part(rows[0], "doneScreenMarkOn")));
        EXPECT_EQ(colourOf(part(rows[0], "doneScreenDetail")), Palette::secondaryText.resolve(false));
        QQuickItem *failed = part(rows[1], "doneScreenDetail");
        EXPECT_TRUE(shown(part(rows[1], "doneScreenMarkFailed")));
        EXPECT_EQ(colourOf(failed), Palette::danger.resolve(false));
        EXPECT_EQ(failed->property("lineCount").toInt(), 1);
        // One line alone would also be true of a short text. `truncated` shows that the long
        // detail was cut instead of wrapping and making the row taller.
        EXPECT_TRUE(failed->property("truncated").toBool());
        QQuickItem *notNow = part(rows[2], "doneScreenDetail");
        EXPECT_TRUE(shown(part(rows[2], "doneScreenMarkRing")));
        EXPECT_EQ(notNow->property("text").toString(), QStringLiteral("Not now"));
        EXPECT_EQ(colourOf(notNow), Palette::tertiaryText.resolve(false));
        EXPECT_EQ(accessibleName(rows[2]), QStringLiteral("Sounds, Not now"));
        EXPECT_TRUE(page->property("walking").toBool());
        EXPECT_FALSE(part(page, "pembleOnHisLineBadge")->isVisible());
    }
}

// ---- Pictures --------------------------------------------------------------------------------------------------

class SetupScreenPictures : public SetupScreens, public ::testing::WithParamInterface<bool> {};

TEST_P(SetupScreenPictures, EveryScreenDrawsInBothAppearances) {
    const bool darkMode = GetParam();
    // Set before any page exists, so the pages are created in the appearance under test, and
    // undone when the scope ends, so the next test isn't affected.
    AppearanceScope appearance(darkMode);
    fake.detected = {{Tool::claudeCode, {true, true}}, {Tool::codex, {true, false}}};
    fake.otherAwakeApps = {QStringLiteral("Caffeine")};
    dictation.availabilityValue = DictationAvailability::available;
    // The dictation screen is the only one that needs an extra property, its controller. A new
    // screen added here gets its picture in both appearances without further code.
    const struct {
        const char *type;
        Step step;
        const char *name;
        QByteArray extra;
    } screens[] = {
        {"ToolsScreen", Step::tools, "tools", {}},
        {"ClaudeCodeScreen", Step::claudeCode, "claude-code", {}},
        {"SoundsScreen", Step::sounds, "sounds", {}},
        {"AwakeScreen", Step::awake, "awake", {}},
        {"DictationScreen", Step::dictation, "dictation", "controller: d"},
        {"AlertsScreen", Step::alerts, "alerts", {}},
        {"ScreensaverScreen", Step::screensaver, "screensaver", {}},
        {"AWSScreen", Step::aws, "aws", {}},
        {"DoneScreen", Step::done, "done", {}},
    };
    // The macro must be a string literal: it is joined with the rest of the path by the compiler.
    const QString folder = QStringLiteral(TARNWICK_BINARY_DIR "/test-artifacts");
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const auto &screen : screens) {
        SCOPED_TRACE(screen.name);
        open(Step::tools);
        // Detection has to finish first, or the tools screen would be pictured while it is still
        // looking. open() doesn't run it.
        runTask(guide->start());
        // Completes the steps on the way with an outcome, where open() just advances, so the last
        // screen has results to show. As in open(), reaching done ends the loop.
        while (guide->step() != screen.step && guide->step() != Step::done) {
            guide->complete(Outcome::on(QStringLiteral("On")));
        }
        QQuickItem *page = load(screen.type, QSize(720, 640), screen.extra);
        ASSERT_NE(page, nullptr);
        // load() has drawn the page but keeps no image, so it is drawn once more to get the
        // picture that is checked and saved.
        const QImage picture = qml.render(page->parentItem(), QSize(720, 640));
        ASSERT_FALSE(picture.isNull());
        // A blank page or one flat colour would have just a few colours, so the count tells a
        // drawn screen from an empty one without comparing it with a stored picture.
        EXPECT_GT(distinctColours(picture, 32), 16);
        EXPECT_TRUE(picture.save(
            folder + QStringLiteral("/setup-%1-%2.png")
                         .arg(QLatin1String(screen.name), darkMode ? QStringLiteral("dark") : QStringLiteral("light")),
            "PNG"));
    }
}

// Bool() runs the test with false and then with true, and the lambda turns the value into the last
// part of the test's name, so a failure reads ".../Light" or ".../Dark". Names made here must be
// unique and may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Appearances, SetupScreenPictures, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &param) { return param.param ? "Dark" : "Light"; });
