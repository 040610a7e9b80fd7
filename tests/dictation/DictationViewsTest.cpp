// The listening panel and the dictation settings rows: their rules as tables, the shortcut recorder, the
// rows' view model over a controller of fakes, and both views loaded offscreen in light and dark (a picture
// of each under test-artifacts).
#include "../ui/kit/LanternTestSupport.h"

#include "ControllerFakes.h"

#include "dictation/DictationHUD.h"
#include "dictation/DictationLanguage.h"
#include "dictation/DictationSettingsModel.h"
#include "dictation/DictationSettingsSection.h"
#include "dictation/DictationWiring.h"
#include "dictation/ShortcutRecorder.h"
#include "platform/Clock.h"
#include "settings/SettingsRouter.h"
#include "settings/SettingsView.h"
#include "ui/kit/Appearance.h"
#include "ui/kit/Palette.h"

#include "AccessibleTree.h"
#include "LogMark.h"
#include "ScopedEnvironment.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QtQml/QQmlExtensionPlugin>

// Exercises dictation from pure rules up to loaded views. The static functions of the panel and
// the recorder's event steps run from tables without any controller. The fixtures then drive a
// real DictationController through the fakes of a ControllerRig: a test fires the key's or
// engine's callbacks, and reads the result back from the panel, the settings model, the
// preferences or the log. The view tests load the QML from its qrc addresses, which needs the
// static plugins imported here to be linked in. Where a rig starts its controller, the preferences
// and fake answers that matter at the start are set first.
Q_IMPORT_QML_PLUGIN(Tarnwick_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_DictationPlugin)

using tarnwick::DebugLog;
using tarnwick::DictationAvailability;
using tarnwick::DictationController;
using tarnwick::DictationHUD;
using tarnwick::DictationLanguage;
using tarnwick::DictationModelState;
using tarnwick::DictationPermissions;
using tarnwick::DictationSettingsModel;
using tarnwick::DictationShortcut;
using tarnwick::ModifierKey;
using tarnwick::ShortcutRecorder;
using tarnwick::test::ControllerRig;
using State = tarnwick::DictationController::State;
using namespace tarnwick::test;

namespace {

// Written as an escape so that the expected text does not depend on the source encoding. It stands
// both for the caption of a transcription without text and for the mark in front of a shortened
// tail.
const QString ellipsis = QStringLiteral("\u2026");

// Returns void because ASSERT_TRUE needs that. A failed assertion leaves only this helper, so the
// calling test goes on with its remaining checks and is still marked as failed.
void saveArtifact(const QImage &picture, const QString &name) {
    const QString folder = QStringLiteral(TARNWICK_BINARY_DIR "/test-artifacts");
    // mkpath also succeeds when the folder is already there, so the light and dark runs can both
    // call it.
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(picture.save(folder + QLatin1Char('/') + name, "PNG"));
}

} // namespace

// ---- The panel's rules ------------------------------------------------------------------------------------------

TEST(DictationPanelRules, CaptionAndPlaceholder) {
    struct Case {
        State state;
        QString partial;
        bool streaming;
        QString caption;
        bool placeholder;
        bool meter;
    };
    const Case cases[] = {
        {State::idle(), "", false, "Listening", true, false},
        {State::listening(), "", false, "Listening", true, true},
        {State::listening(), "hello there", false, "hello there", false, true},
        {State::listening(), "hello there", true, "Listening", true, true},
        {State::transcribing(), "", false, ellipsis, true, true},
        {State::transcribing(), "almost", false, "almost", false, true},
        {State::transcribing(), "almost", true, ellipsis, true, true},
        {State::notice("Didn't catch that."), "", false, "Didn't catch that.", false, false},
    };
    for (const Case &item : cases) {
        EXPECT_EQ(DictationHUD::caption(item.state, item.partial, item.streaming), item.caption);
        EXPECT_EQ(DictationHUD::isPlaceholder(item.state, item.partial, item.streaming), item.placeholder)
            << item.caption.toStdString();
        EXPECT_EQ(DictationHUD::showsMeter(item.state), item.meter) << item.caption.toStdString();
    }
}

// The limit counts characters kept, and the ellipsis comes on top of it. When the kept part has a
// space in its first third, the broken word before it is dropped as well.
TEST(DictationPanelRules, TheTailStartsAtAWordWhenOneBeginsEarly) {
    const QString eighty(80, QLatin1Char('x'));
    // A text of exactly 80 characters is within the limit. This guards the boundary against an
    // off-by-one that would add an ellipsis with nothing cut.
    EXPECT_EQ(DictationHUD::tail(eighty, 80), eighty) << "exactly the limit: whole, no ellipsis";
    // 81 characters whose last 80 have their first space after 10 characters.
    const QString spaced = QStringLiteral("y") + QString(10, QLatin1Char('a')) + QLatin1Char(' ') + QString(69, 'b');
    ASSERT_EQ(spaced.size(), 81);
    // The last 80 characters are ten a's, a space and 69 b's. The space is at index 10, below 26,
    // so the cut moves to just after it and only the b's remain.
    EXPECT_EQ(DictationHUD::tail(spaced, 80), ellipsis + QString(69, 'b'));
    // The first space too late (at 26, not below 80 / 3).
    const QString late = QStringLiteral("y") + QString(26, QLatin1Char('a')) + QLatin1Char(' ') + QString(53, 'b');
    // Here the last 80 characters have their space at index 26, and 80 / 3 is 26 in whole numbers.
    // 26 is not below 26, so all 80 characters stay, broken word included.
    EXPECT_EQ(DictationHUD::tail(late, 80), ellipsis + late.right(80));
    // A limit of zero means no shortening. It does not give an empty text or a lone ellipsis.
    EXPECT_EQ(DictationHUD::tail(QStringLiteral("abc"), 0), "abc");
    // Characters are what the user sees: an emoji with its modifier counts once.
    const QString emoji = QString(80, QLatin1Char('x')) + QStringLiteral("👍🏽");
    // The text is 81 characters as seen, though the emoji takes four UTF-16 units. Keeping 80
    // leaves 79 x's and the whole emoji; counting units would drop more x's, and could cut an
    // emoji in two elsewhere.
    EXPECT_EQ(DictationHUD::tail(emoji, 80), ellipsis + QString(79, QLatin1Char('x')) + QStringLiteral("👍🏽"));
}

// A bar's height is 3 + 13 * level * weight, with a weight for each bar. With reduced motion the
// height stays at 8 and the level shows as opacity instead.
TEST(DictationPanelRules, MeterBars) {
    struct Case {
        double level;
        bool live;
        bool reduce;
        int bar;
        DictationHUD::Bar expected;
    };
    // Bar 2 has weight 1, so level 1 gives 3 + 13 = 16. Bar 0 at level 0.5 with weight 0.5 gives
    // 6.25. Levels are clamped to 0 to 1: 2.0 on bar 1 counts as 1 and gives 13.4, and -1 gives
    // the minimum of 3. Reduced motion at 0.5 gives an opacity of 0.675. A meter that is not live
    // ignores the level and stays at 0.45.
    const Case cases[] = {
        {1.0, true, false, 2, {16, 1}},
        {0.5, true, false, 0, {3 + 13 * 0.5 * 0.5, 1}},
        {2.0, true, false, 1, {3 + 13 * 0.8, 1}},
        {-1, true, false, 4, {3, 1}},
        {0.5, true, true, 3, {8, 0.35 + 0.65 * 0.5}},
        {0.9, false, false, 2, {3, 0.45}},
        {0.9, false, true, 2, {8, 0.45}},
    };
    for (const Case &item : cases) {
        const DictationHUD::Bar bar = DictationHUD::bar(item.bar, item.level, item.live, item.reduce);
        // The level and both flags are printed on failure, because the compared numbers alone
        // don't tell which row of the table failed.
        EXPECT_DOUBLE_EQ(bar.height, item.expected.height) << item.level << item.live << item.reduce;
        EXPECT_DOUBLE_EQ(bar.opacity, item.expected.opacity) << item.level << item.live << item.reduce;
    }
}

// Each area pairs a screen's full geometry with its available part. The pointer is looked up among
// the screens, and the panel is then placed within the available part of the one found.
TEST(DictationPanelRules, PlacedOnTheScreenUnderThePointer) {
    const DictationHUD::ScreenArea left{QRect(0, 0, 1920, 1080), QRect(0, 32, 1920, 1048)};
    const DictationHUD::ScreenArea right{QRect(1920, 0, 1280, 1024), QRect(1920, 0, 1280, 980)};
    // The panel counts as 460 by 76, hence the half width of 230. The second screen gives x = 1920
    // + 640 - 230 = 2330 and y = 980 - 30 - 76 = 874.
    EXPECT_EQ(DictationHUD::position(QPoint(2000, 500), {left, right}, left), QPoint(1920 + 640 - 230, 980 - 30 - 76))
        << "the second screen, centred, 30 above its available bottom";
    // The available area starts at 32, so its lower edge is 32 + 1048 = 1080 and y is 974. The
    // edge is top plus height; QRect::bottom() would be one less.
    EXPECT_EQ(DictationHUD::position(QPoint(10, 10), {left, right}, left), QPoint(960 - 230, 32 + 1048 - 30 - 76));
    // The primary screen passed here is the right one, unlike in the calls above, so the result
    // shows that the fallback uses that argument and not the first screen of the list.
    EXPECT_EQ(DictationHUD::position(QPoint(-500, -500), {left, right}, right), QPoint(1920 + 640 - 230, 874))
        << "under no screen: the primary one";
    EXPECT_EQ(DictationHUD::position(QPoint(0, 0), {}, std::nullopt), std::nullopt) << "no screen: left where it is";
}

// ---- The panel over a controller --------------------------------------------------------------------------------

namespace {

// Starts a controller with dictation switched on and leaves it idle. A test creates its own
// DictationHUD after that, so the panel is destroyed before the rig whose controller it points to.
class Panel : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before start(), so that the controller comes up with dictation already on.
        rig.preferences.setValue(DictationController::enabledKey, true);
        rig.controller->start();
    }
    ControllerRig rig;
};

} // namespace

// Follows one dictation from key down to the end of its notice, and checks that a single window
// and its caption item serve all the stages.
TEST_F(Panel, ShowsWhileDictationWorksAndHidesAfter) {
    DictationHUD hud(rig.controller.get());
    EXPECT_EQ(hud.panel(), nullptr) << "idle at creation: no panel";
    EXPECT_FALSE(hud.wantsVisible());

    // The gate holds back the engine's finish until settle() is called. Without it the
    // transcribing stage could be over before the caption is read.
    rig.engine->finishGate = tarnwick::DictationSettled();
    rig.key->onBegin();
    rig.engine->onLevel(0.5F);
    // An assertion rather than an expectation, because the lines below go through this pointer.
    ASSERT_NE(hud.panel(), nullptr);
    EXPECT_TRUE(hud.wantsVisible());
    // These flags keep the panel from taking the focus or the clicks of the app that the user is
    // dictating into.
    EXPECT_TRUE(hud.panel()->flags().testFlag(Qt::ToolTip));
    EXPECT_TRUE(hud.panel()->flags().testFlag(Qt::WindowTransparentForInput));
    EXPECT_TRUE(hud.panel()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    QQuickItem *root = hud.panel()->rootObject();
    ASSERT_NE(root, nullptr);
    auto *caption = part(root, "dictationPanelCaption");
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->property("text").toString(), "Listening");
    EXPECT_EQ(caption->property("color").value<QColor>(), tarnwick::Palette::secondaryText.resolve(true));
    EXPECT_TRUE(part(root, "dictationLevelMeter")->isVisible());

    // Remembered so that the next stage can be shown to reuse this window, and so that the last
    // check can watch it fade out.
    QQuickView *panel = hud.panel();
    rig.key->onCommit();
    EXPECT_EQ(hud.panel(), panel) << "kept";
    EXPECT_EQ(caption->property("text").toString(), ellipsis);
    // No text was recognised, so settling the finish leads to the notice and not to an insertion.
    rig.engine->finishGate->settle();
    EXPECT_EQ(caption->property("text").toString(), "Didn't catch that.");
    EXPECT_EQ(caption->property("color").value<QColor>(), tarnwick::Palette::ink.resolve(true));
    EXPECT_FALSE(part(root, "dictationLevelMeter")->isVisible());
    // The rig's time is moved by hand, so the notice runs out at once. The fade that follows needs
    // the event loop, which is why the last check waits for it.
    rig.time.elapse(ControllerRig::noticeDuration);
    EXPECT_FALSE(hud.wantsVisible());
    EXPECT_TRUE(waitUntil([&] { return !panel->isVisible(); })) << "ordered out once faded";
}

// ---- The shortcut recorder --------------------------------------------------------------------------------------

TEST(ShortcutRecorderSteps, RecordsALoneModifierOrACombination) {
    using R = ShortcutRecorder;
    using M = DictationShortcut::Modifiers;
    // Wraps the key in R::Event so that it can stand in the same list as modifier events. The code
    // is the one a shortcut stores: 40 is K and 96 is F5, as the recording test further down shows
    // through real key events.
    const auto keyDown = [](quint16 code, quint8 modifiers) { return R::Event(R::KeyDown{code, M{modifiers}}); };
    struct Case {
        QList<R::Event> events;
        std::optional<R::Outcome> last;
    };
    // A lone modifier counts on its release, and only if nothing else was pressed meanwhile, so
    // the chord of two modifiers gives nothing. Shift alone is not enough for K, while 96 needs no
    // modifier at all. 53 cancels even with Command held, and 61 is refused even with Control.
    const Case cases[] = {
        {{R::ModifierDown{ModifierKey::rightOption}, R::ModifierUp{ModifierKey::rightOption}},
         R::Outcome::done(DictationShortcut::modifier(ModifierKey::rightOption))},
        {{R::ModifierDown{ModifierKey::rightOption}, R::ModifierDown{ModifierKey::leftCommand},
          R::ModifierUp{ModifierKey::leftCommand}, R::ModifierUp{ModifierKey::rightOption}},
         std::nullopt},
        {{keyDown(40, 0)}, R::Outcome::rejected("Add a modifier such as Ctrl or Alt.")},
        {{keyDown(40, M::shift)}, R::Outcome::rejected("Add Ctrl, Alt or Super as well as Shift.")},
        {{keyDown(40, M::control | M::shift)},
         R::Outcome::done(DictationShortcut::combo(40, M{M::control | M::shift}))},
        {{keyDown(96, 0)}, R::Outcome::done(DictationShortcut::combo(96, M{}))},
        {{keyDown(53, M::command)}, R::Outcome::cancel()},
        {{keyDown(61, M::control)}, R::Outcome::rejected("Press a key or a combination.")},
        {{R::ModifierDown{ModifierKey::leftShift}, keyDown(40, M::shift), R::ModifierUp{ModifierKey::leftShift}},
         std::nullopt},
    };
    for (const Case &item : cases) {
        // A new recorder for each case, since it remembers which modifiers are down and whether
        // something else was pressed with them.
        R recorder;
        std::optional<R::Outcome> last;
        for (const R::Event &event : item.events) {
            // Only the answer to the final event is kept. In the last case K with Shift is refused
            // first, but the release of Shift then answers nothing, and that is what the row
            // expects.
            last = recorder.handle(event);
        }
        EXPECT_EQ(last, item.last) << item.events.size();
    }
}

// ---- The rows' view model -----------------------------------------------------------------------------------------

namespace {

// Scan codes as the key events carry them. They are not the codes stored in a shortcut: the K key
// is 45 here and is recorded as 40, and F5 is 71 here and is recorded as 96.
constexpr quint32 xRightAlt = 108;
constexpr quint32 xRightCtrl = 105;
constexpr quint32 xLeftSuper = 133;
constexpr quint32 xLeftShift = 50;
constexpr quint32 xLeftCtrl = 37;
constexpr quint32 xK = 45;
constexpr quint32 xF5 = 71;
constexpr quint32 xEscape = 9;

// The Qt key is unknown on purpose, so that the model can recognise the key by its native scan
// code alone.
QKeyEvent keyEvent(QEvent::Type type, quint32 scanCode, Qt::KeyboardModifiers modifiers = {}, bool repeat = false) {
    return QKeyEvent(type, Qt::Key_unknown, modifiers, scanCode, 0, 0, QString(), repeat);
}

// A settings model that is shown over a running controller with dictation on, which is the
// starting point for recording and for the pickers.
class Rows : public ::testing::Test {
protected:
    void SetUp() override {
        rig.preferences.setValue(DictationController::enabledKey, true);
        rig.controller->start();
        model.setControllerObject(rig.controller.get());
        model.setShown(true);
        model.appeared();
        // Starting the controller may already have called the key. Clearing the list lets a test
        // compare it with exactly the calls it causes itself.
        rig.key->calls.clear();
    }

    // Returns whether the model took the key; false means that it passes on. The modifiers are
    // those held before this event: a modifier's own press comes without its flag and its release
    // still has it.
    bool press(quint32 code, Qt::KeyboardModifiers modifiers = {}, bool repeat = false) {
        return model.handleKey(keyEvent(QEvent::KeyPress, code, modifiers, repeat));
    }
    bool release(quint32 code, Qt::KeyboardModifiers modifiers = {}) {
        return model.handleKey(keyEvent(QEvent::KeyRelease, code, modifiers));
    }

    ControllerRig rig;
    // Declared after the rig, so it is destroyed first and its controller outlives it.
    DictationSettingsModel model;
};

} // namespace

// The switch shows whether dictation can work and not just the stored choice: with the preference
// on but no shortcut portal it is off and disabled, and the caption gives the reason.
TEST(RowsLayout, FollowTheAvailabilityAndTheSwitch) {
    struct Case {
        bool on;
        // Empty stands for a controller that was not started, so its availability is not known
        // yet. The switch then stays off and disabled although the preference is on.
        std::optional<DictationAvailability> availability;
        bool switchOn;
        bool enabled;
        bool details;
        QString captionStart;
    };
    const Case cases[] = {
        {false, DictationAvailability::available, false, true, false, "Hold Right Control, speak, release."},
        {true, DictationAvailability::available, true, true, true, "Hold Right Control, speak, release."},
        {true, DictationAvailability::unsupportedMac, false, false, false,
         "Hold a shortcut, speak, and the text lands where your cursor is. It needs an X11 or Wayland session"},
        {true, DictationAvailability::noShortcutPortal, false, false, false,
         "Hold a shortcut, speak, and the text lands where your cursor is. This Wayland desktop can't watch a "
         "shortcut in other apps (GNOME 43 can't)"},
        {true, std::nullopt, false, false, false, "Hold "},
    };
    for (const Case &item : cases) {
        ControllerRig rig([&](tarnwick::platform::Preferences &preferences) {
            preferences.setValue(DictationController::enabledKey, item.on);
        });
        if (item.availability) {
            rig.system.available = *item.availability;
            rig.controller->start();
        }
        DictationSettingsModel model;
        model.setControllerObject(rig.controller.get());
        EXPECT_EQ(model.switchOn(), item.switchOn);
        EXPECT_EQ(model.switchEnabled(), item.enabled);
        EXPECT_EQ(model.showsDetails(), item.details);
        // Only the start is compared, because the rest of the caption is beside the point in this
        // table. The full sentence is checked once after the loop.
        EXPECT_TRUE(model.mainCaption().startsWith(item.captionStart)) << model.mainCaption().toStdString();
    }
    ControllerRig rig;
    rig.controller->start();
    DictationSettingsModel model;
    model.setControllerObject(rig.controller.get());
    EXPECT_EQ(model.mainCaption(), "Hold Right Control, speak, release. The text is typed where your cursor is. "
                                   "Speech is transcribed on this computer.");
}

// One long session on a single model. Each step starts from the shortcut and the recording state
// that the step before it left behind, so the order matters.
TEST_F(Rows, RecordingAShortcut) {
    EXPECT_FALSE(model.showsReset()) << "the default shortcut";
    EXPECT_FALSE(press(xK)) << "not recording: keys pass";
    model.toggleRecording();
    EXPECT_TRUE(model.isRecording());
    EXPECT_EQ(model.changeTitle(), "Cancel");
    EXPECT_EQ(model.shortcutCaption(), DictationSettingsModel::recordingPrompt);
    // The global key has to be off while recording, or pressing the current shortcut would start a
    // dictation instead of being recorded.
    EXPECT_EQ(rig.key->calls, QStringList{"stop"}) << "the key is suspended";

    // Right Alt, then Left Super, released: nothing, still recording.
    EXPECT_TRUE(press(xRightAlt));
    EXPECT_TRUE(press(xLeftSuper, Qt::AltModifier));
    EXPECT_TRUE(release(xLeftSuper, Qt::AltModifier | Qt::MetaModifier));
    EXPECT_TRUE(release(xRightAlt, Qt::AltModifier));
    EXPECT_TRUE(model.isRecording());
    // K alone, then Shift+K: refused, with the reason in place of the prompt.
    EXPECT_TRUE(press(xK));
    EXPECT_EQ(model.shortcutCaption(), "Add a modifier such as Ctrl or Alt.");
    EXPECT_TRUE(model.hasShortcutProblem());
    EXPECT_FALSE(release(xK)) << "an ordinary key's release passes";
    EXPECT_TRUE(press(xLeftShift));
    EXPECT_TRUE(press(xK, Qt::ShiftModifier));
    EXPECT_EQ(model.shortcutCaption(), "Add Ctrl, Alt or Super as well as Shift.");
    // A held key sends repeats. They are taken so that they don't reach the window, but they
    // aren't judged again.
    EXPECT_TRUE(press(xK, Qt::ShiftModifier, true)) << "a repeat is swallowed";
    EXPECT_EQ(model.shortcutCaption(), "Add Ctrl, Alt or Super as well as Shift.");
    EXPECT_TRUE(release(xLeftShift, Qt::ShiftModifier));
    // Ctrl+Shift+K is taken.
    EXPECT_TRUE(press(xLeftCtrl));
    EXPECT_TRUE(press(xLeftShift, Qt::ControlModifier));
    // Control and Shift are both held, so K is now accepted. The press itself ends the recording
    // and no release is needed.
    EXPECT_TRUE(press(xK, Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_FALSE(model.isRecording());
    EXPECT_FALSE(model.hasShortcutProblem());
    EXPECT_EQ(rig.controller->shortcut(),
              DictationShortcut::combo(40, DictationShortcut::Modifiers{DictationShortcut::Modifiers::control |
                                                                        DictationShortcut::Modifiers::shift}));
    EXPECT_EQ(rig.key->calls.constLast(), "start") << "resumed: dictation is on and available";
    EXPECT_TRUE(model.showsReset());

    // F5 alone, then Right Alt, Left Super and Left Shift alone: each takes, and the note tells what the key does
    // elsewhere; then Right Ctrl alone, the default, which needs none.
    EXPECT_EQ(model.shortcutNote(), "");
    model.toggleRecording();
    EXPECT_TRUE(press(xF5));
    EXPECT_EQ(rig.controller->shortcut(), DictationShortcut::combo(96, {}));
    EXPECT_EQ(model.shortcutNote(), "");
    // Each row presses and releases one modifier by itself. Right Control has to stay last,
    // because the checks after the loop expect the default shortcut to be back.
    const struct {
        quint32 key;
        Qt::KeyboardModifiers held;
        ModifierKey shortcut;
        QString note;
    } lone[] = {
        {xRightAlt, Qt::AltModifier, ModifierKey::rightOption,
         "Alt alone opens the menu bar in many apps, and AltGr types characters such as @ and €."},
        {xLeftSuper, Qt::MetaModifier, ModifierKey::leftCommand, "Super alone opens the overview on GNOME and KDE."},
        {xLeftShift, Qt::ShiftModifier, ModifierKey::leftShift,
         "Shift is held for capitals, so a long hold before one starts dictation."},
        {xRightCtrl, Qt::ControlModifier, ModifierKey::rightControl, ""},
    };
    for (const auto &entry : lone) {
        model.toggleRecording();
        // From the second round on, the shortcut in use has a note of its own, so this shows that
        // recording hides it.
        EXPECT_EQ(model.shortcutNote(), "") << "no note while recording";
        EXPECT_TRUE(press(entry.key));
        EXPECT_TRUE(release(entry.key, entry.held));
        EXPECT_EQ(rig.controller->shortcut(), DictationShortcut::modifier(entry.shortcut));
        EXPECT_EQ(model.shortcutNote(), entry.note);
    }
    EXPECT_EQ(rig.controller->shortcut(), DictationShortcut::defaultShortcut());
    EXPECT_EQ(model.shortcutCaption(), DictationShortcut::title(DictationShortcut::defaultShortcut(), nullptr));

    // Esc ends without a change; so does recording the shortcut in use.
    model.toggleRecording();
    EXPECT_TRUE(press(xEscape));
    EXPECT_FALSE(model.isRecording());
    // Right Control is already the shortcut at this point. Recording it again has to end normally,
    // without a problem in the caption.
    model.toggleRecording();
    EXPECT_TRUE(press(xRightCtrl));
    EXPECT_TRUE(release(xRightCtrl, Qt::ControlModifier));
    EXPECT_FALSE(model.isRecording());
    EXPECT_FALSE(model.hasShortcutProblem());
    EXPECT_EQ(rig.controller->shortcut(), DictationShortcut::defaultShortcut());
}

// Hiding the rows, switching dictation off, leaving the page and pressing Cancel each have to lift
// the suspension of the key. If one of them didn't, the shortcut would stay dead after the rows
// are gone.
TEST_F(Rows, ARecordingEndsWhenTheRowsGoOutOfSight) {
    const std::function<void()> ends[] = {
        [this] { model.setShown(false); },
        [this] { rig.controller->setOn(false); },
        [this] { model.disappeared(); },
        [this] { model.toggleRecording(); },
    };
    for (const auto &end : ends) {
        // The first way out leaves the rows hidden and the second leaves dictation off. Both are
        // put back here so that each round starts from the same state.
        model.setShown(true);
        if (!rig.controller->isOn()) {
            rig.controller->setOn(true);
        }
        model.toggleRecording();
        ASSERT_TRUE(model.isRecording());
        end();
        EXPECT_FALSE(model.isRecording());
        EXPECT_FALSE(rig.controller->isKeySuspended());
    }
}

// Ctrl+K passes the recorder's own rules, so the refusal comes from the key when the shortcut is
// tried. The old shortcut stays in place and the key's message takes the place of the prompt.
TEST_F(Rows, ARefusedShortcutKeepsRecordingWithTheKeysAnswer) {
    const DictationShortcut taken =
        DictationShortcut::combo(40, DictationShortcut::Modifiers{DictationShortcut::Modifiers::control});
    rig.key->refused = {{taken, QStringLiteral("Another app already uses that shortcut.")}};
    model.toggleRecording();
    EXPECT_TRUE(press(xLeftCtrl));
    EXPECT_TRUE(press(xK, Qt::ControlModifier));
    EXPECT_TRUE(model.isRecording());
    EXPECT_EQ(model.shortcutCaption(), "Another app already uses that shortcut.");
    EXPECT_EQ(rig.controller->shortcut(), DictationShortcut::defaultShortcut());
}

// The first entry of each picker is the system default. A stored choice that is no longer offered
// is added at the end, so the picker still shows what is selected.
TEST_F(Rows, PickersOfferTheSystemDefaultAndKeepWhatIsGone) {
    QVariantList entries = model.microphoneEntries();
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].toMap()["name"], "System default (Built-in)");
    EXPECT_EQ(entries[1].toMap()["name"], "USB Microphone");
    EXPECT_EQ(model.microphoneIndex(), 0);

    // The log is shared by the whole process, so the entries are counted from this mark on.
    const QUuid before = newestLogEntry();
    model.chooseMicrophone(1);
    EXPECT_EQ(rig.preferences.stringValue(DictationController::microphoneKey), "usb-1");
    EXPECT_EQ(DebugLog::shared().entries().constLast().message, "Dictation: microphone set to a chosen device")
        << "the identifier is never logged";
    rig.system.microphones = {{"hw-2", "Built-in"}};
    rig.system.defaultMicrophone.reset();
    // Checked first because calling an empty callback would throw.
    ASSERT_TRUE(rig.system.microphonesChanged);
    rig.system.microphonesChanged(); // an input went away
    entries = model.microphoneEntries();
    ASSERT_EQ(entries.size(), 3);
    // With no default microphone known, the name loses the part in brackets.
    EXPECT_EQ(entries[0].toMap()["name"], "System default");
    // The stored identifier usb-1 matches no present device, so an entry with that tag is added
    // after the system default and the built-in one. The preference itself is left alone.
    EXPECT_EQ(entries[2].toMap()["name"], "Not connected");
    EXPECT_EQ(entries[2].toMap()["tag"], "usb-1");
    EXPECT_EQ(model.microphoneIndex(), 2) << "still selected";
    model.chooseMicrophone(0);
    // The system default is stored as the absence of the key and not as a value of its own.
    EXPECT_FALSE(rig.preferences.contains(DictationController::microphoneKey));
    EXPECT_EQ(DebugLog::shared().entries().constLast().message, "Dictation: microphone set to the system default");
    EXPECT_EQ(entriesAfter(before).size(), 2) << "one line for each choice";

    entries = model.languageEntries();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].toMap()["name"].toString(), DictationLanguage::systemChoiceName(QLocale()));
    EXPECT_EQ(entries[1].toMap()["tag"], "en-US");
    {
        // Under LANG=C the system choice still names a language.
        const QLocale saved;
        QLocale::setDefault(QLocale::c());
        EXPECT_EQ(model.languageEntries()[0].toMap()["name"].toString(), "System (English)");
        QLocale::setDefault(saved);
    }
    model.chooseLanguage(1);
    EXPECT_EQ(rig.preferences.stringValue(DictationController::languageKey), "en-US");
    // Written straight to the preferences, since no picker entry offers de-DE. A new model then
    // reads it as it would after a restart.
    rig.preferences.setValue(DictationController::languageKey, QStringLiteral("de-DE"));
    DictationSettingsModel fresh;
    fresh.setControllerObject(rig.controller.get());
    fresh.appeared();
    entries = fresh.languageEntries();
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[2].toMap()["tag"], "de-DE") << "a language no longer offered stays selected";
    EXPECT_EQ(fresh.languageIndex(), 2);
}

// The model's state and the language share one caption, joined by a middle dot when a language is
// known. The dot's colour name goes with the state: warn while waiting, danger for a failure, good
// when ready.
TEST_F(Rows, StatusLines) {
    struct Case {
        DictationModelState state;
        std::optional<QString> language;
        QString caption;
        QString dot;
    };
    // 0.125 is 12.5 percent and is shown rounded, as 13%. A failure shows its own message as the
    // caption.
    const Case cases[] = {
        {DictationModelState::downloading(0.125), "English", "English \u00b7 Downloading 13%", "warn"},
        {DictationModelState::downloading(0.125), std::nullopt, "Downloading 13%", "warn"},
        {DictationModelState::failed("No model"), std::nullopt, "No model", "danger"},
        {DictationModelState{}, std::nullopt, "Checking\u2026", "warn"},
        {DictationModelState{DictationModelState::Kind::notInstalled, 0, {}}, std::nullopt,
         "Speech model not downloaded yet", "warn"},
        {DictationModelState{DictationModelState::Kind::ready, 0, {}}, "English", "English \u00b7 Ready", "good"},
    };
    for (const Case &item : cases) {
        // Set before the state is reported, so that the language is in place when the report
        // reaches the model.
        rig.engine->language = item.language;
        rig.engine->onModelState(item.state);
        EXPECT_EQ(model.languageCaption(), item.caption);
        EXPECT_EQ(model.languageDot(), item.dot);
    }
    EXPECT_EQ(model.microphoneCaption(), "Allowed.");
    EXPECT_TRUE(model.showsMicrophonePicker());
    rig.system.microphone = DictationPermissions::State::notAsked;
    // The permission was changed behind the model's back, and appeared() makes it read the answers
    // again, as when the page is opened.
    model.appeared();
    EXPECT_EQ(model.microphoneCaption(), "Not asked yet.");
    EXPECT_TRUE(model.showsAllow());
    // The fake system grants the request at once, so the caption can be read without waiting.
    model.requestMicrophone();
    EXPECT_EQ(model.microphoneCaption(), "Allowed.");
    rig.system.accessibility = false;
    model.appeared();
    EXPECT_EQ(model.accessibilityCaption(), "Needed to hear the key in other apps and to paste.");
    EXPECT_EQ(model.accessibilityDot(), "warn");
}

// ---- The views, offscreen ---------------------------------------------------------------------------------------

class DictationViews : public ::testing::TestWithParam<bool> {};

// Runs once in light and once in dark. It starts with F5 as the shortcut, a short caption without
// a note that is easy to tell from the recording prompt.
TEST_P(DictationViews, RowsLoadWithEveryControlNamed) {
    const bool dark = GetParam();
    AppearanceScope appearance(dark);
    ControllerRig rig([](tarnwick::platform::Preferences &preferences) {
        preferences.setValue(DictationController::enabledKey, true);
    });
    rig.controller->start();
    rig.controller->setShortcut(DictationShortcut::combo(96, {}));
    QmlTestEngine qml;
    auto *rows = qobject_cast<QQuickItem *>(
        qml.create(QUrl(QStringLiteral("qrc:/Tarnwick/Dictation/DictationSettingsRows.qml")),
                   {{QStringLiteral("controller"), QVariant::fromValue<QObject *>(rig.controller.get())}}));
    ASSERT_NE(rows, nullptr);
    // The first render puts the rows into a window, which the next line needs for its colour, and
    // gives them the width of 620. The second one can then use the height they ask for.
    ASSERT_FALSE(qml.render(rows, QSize(620, 400)).isNull());
    rows->window()->setColor(tarnwick::Palette::surface.resolve(dark));
    const QImage picture = qml.render(rows, QSize(620, static_cast<int>(rows->implicitHeight())));
    ASSERT_FALSE(picture.isNull());
    EXPECT_GT(rows->implicitHeight(), 300);
    saveArtifact(picture,
                 dark ? QStringLiteral("dictation-rows-dark.png") : QStringLiteral("dictation-rows-light.png"));
    // A picture of few colours would mean that the rows came out blank or nearly so, even though
    // the load succeeded.
    EXPECT_GT(distinctColours(picture), 8);

    EXPECT_EQ(accessibleName(part(rows, "dictationSwitch")), "Dictate into any app");
    EXPECT_EQ(accessibleName(part(rows, "dictationStreamingSwitch")), "Type as you speak");
    EXPECT_EQ(accessibleName(part(rows, "dictationShortcutReset")), "Reset");
    // A picker says its label and the value it shows.
    QQuickItem *microphone = part(rows, "dictationMicrophonePicker");
    QQuickItem *language = part(rows, "dictationLanguagePicker");
    EXPECT_EQ(accessibleName(microphone), "Microphone, " + microphone->property("displayText").toString());
    EXPECT_EQ(accessibleName(language), "Language, " + language->property("displayText").toString());
    EXPECT_FALSE(language->property("displayText").toString().isEmpty());
    EXPECT_TRUE(part(rows, "dictationLanguageRow")->isVisible());
    EXPECT_EQ(part(rows, "dictationShortcutCaption")->property("text").toString(), "F5");

    // Change starts recording from the keyboard; the window's keys then go to the recorder.
    QQuickItem *change = part(part(rows, "dictationShortcutChange"), "pillButtonPress");
    ASSERT_NE(change, nullptr);
    // Space goes to the item that has the focus, so the inner press area must have it before the
    // key is sent to the window.
    change->forceActiveFocus();
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QCoreApplication::sendEvent(rows->window(), &space);
    QKeyEvent spaceUp(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QCoreApplication::sendEvent(rows->window(), &spaceUp);
    EXPECT_EQ(part(rows, "dictationShortcutCaption")->property("text").toString(),
              DictationSettingsModel::recordingPrompt);
    // Unlike the Space events, this one carries a scan code, because the recorder recognises Esc
    // by that and not by the Qt key.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, xEscape, 0, 0);
    QCoreApplication::sendEvent(rows->window(), &escape);
    EXPECT_EQ(part(rows, "dictationShortcutCaption")->property("text").toString(), "F5");
    EXPECT_FALSE(part(rows, "dictationShortcutNote")->isVisible()) << "F5 needs no note";
    // Set on the controller and not through the rows, so it also shows that the rows follow a
    // change made elsewhere. The left Alt has no AltGr sentence in its note.
    rig.controller->setShortcut(DictationShortcut::modifier(ModifierKey::leftOption));
    EXPECT_TRUE(part(rows, "dictationShortcutNote")->isVisible());
    EXPECT_EQ(part(rows, "dictationShortcutNote")->property("text").toString(),
              "Alt alone opens the menu bar in many apps.");

    rig.controller->setOn(false);
    EXPECT_FALSE(part(rows, "dictationLanguageRow")->isVisible()) << "off: the main row only";
}

// Runs under both appearances, yet expects the dark ink each time. The two saved pictures are
// there to compare by eye.
TEST_P(DictationViews, PanelLoadsDarkWhateverTheAppearance) {
    const bool dark = GetParam();
    AppearanceScope appearance(dark);
    ControllerRig rig;
    rig.preferences.setValue(DictationController::enabledKey, true);
    rig.controller->start();
    QmlTestEngine qml;
    // Uses the test's QML engine, which is declared before the panel and so outlives it.
    DictationHUD hud(rig.controller.get(), &qml.engine());
    // Keeps the engine's start pending, so the panel stays up while the level and the partial text
    // are delivered and the picture is taken.
    rig.engine->startGate = tarnwick::DictationSettled();
    rig.key->onBegin();
    rig.engine->onLevel(0.7F);
    rig.engine->onPartial(QStringLiteral("Words as they come, plain <b>text</b>"));
    ASSERT_NE(hud.panel(), nullptr);
    auto *caption = part(hud.panel()->rootObject(), "dictationPanelCaption");
    ASSERT_NE(caption, nullptr);
    // Dictated words may look like markup. As plain text the tags appear as typed instead of being
    // rendered.
    EXPECT_EQ(caption->property("textFormat").toInt(), Qt::PlainText);
    EXPECT_EQ(caption->property("color").value<QColor>(), tarnwick::Palette::ink.resolve(true));
    // Grabbing earlier could catch a window that isn't on screen yet or is still half transparent.
    ASSERT_TRUE(waitUntil([&] { return hud.panel()->isExposed() && hud.panelOpacity() == 1; })) << "faded in";
    const QImage picture = hud.panel()->grabWindow();
    ASSERT_FALSE(picture.isNull());
    saveArtifact(picture,
                 dark ? QStringLiteral("dictation-panel-dark.png") : QStringLiteral("dictation-panel-light.png"));
    EXPECT_GT(distinctColours(picture), 4);
    // Lets the pending start complete before the panel, the engine and the rig are destroyed.
    rig.engine->startGate->settle();
}

// The name generator makes failures read as Light or Dark instead of by index.
INSTANTIATE_TEST_SUITE_P(Appearances, DictationViews, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &param) { return param.param ? "Dark" : "Light"; });

// Checks the whole path from the controller to the page: the section carries the address of the
// rows and the General page loads them from it.
TEST(DictationOnTheGeneralPage, TheSectionShowsTheRowsOfTheController) {
    ControllerRig rig([](tarnwick::platform::Preferences &preferences) {
        preferences.setValue(DictationController::enabledKey, true);
    });
    rig.controller->start();
    tarnwick::SettingsRouter router;
    tarnwick::SettingsView view(&router, {}, rig.preferences, {}, {});
    EXPECT_TRUE(view.generalSections().empty());
    view.addGeneralSection(tarnwick::dictationSettingsSection(*rig.controller));
    ASSERT_EQ(view.generalSections().size(), 1U);
    EXPECT_EQ(view.generalSections().front().rows,
              QUrl(QStringLiteral("qrc:/Tarnwick/Dictation/DictationSettingsRows.qml")));
    QmlTestEngine qml;
    auto *page = qobject_cast<QQuickItem *>(qml.create(QUrl(QStringLiteral("qrc:/Tarnwick/Settings/GeneralPage.qml")),
                                                       {{QStringLiteral("view"), QVariant::fromValue(&view)}}));
    ASSERT_NE(page, nullptr);
    ASSERT_FALSE(qml.render(page, QSize(640, 900)).isNull());
    QQuickItem *rows = part(page, "dictationSettingsRows");
    ASSERT_NE(rows, nullptr);
    // The rows learn from the page whether they are in sight, and recording depends on that.
    EXPECT_TRUE(rows->property("shown").toBool()) << "the General tab is the router's first";
    EXPECT_TRUE(part(rows, "dictationLanguageRow")->isVisible());
    // A height above 300 means that the detail rows are laid out too, not only the main switch.
    EXPECT_GT(rows->height(), 300);
}

// The application's dictation: without an X display the controller is there but dictation is not available,
// and the panel follows the desktop's reduced motion from the start.
TEST(DictationWiring, MakesTheControllerAndThePanelWithoutADisplay) {
    TempHome home;
    // Removes DISPLAY only for this scope, so later tests find it as it was.
    const ScopedEnvironment display("DISPLAY", std::nullopt);
    // Kept in the temporary home so that the user's own preferences are not touched. It is
    // declared before the wiring and so outlives it.
    tarnwick::platform::Preferences preferences(home.file(QStringLiteral("preferences.json")));
    tarnwick::DictationWiring wiring(preferences, nullptr, tarnwick::platform::Clock::system(), nullptr);
    ASSERT_NE(wiring.controller(), nullptr);
    ASSERT_NE(wiring.hud(), nullptr);
    EXPECT_EQ(wiring.hud()->reduceMotion(), tarnwick::Appearance::shared().reduceMotion());
    EXPECT_EQ(wiring.hud()->panel(), nullptr); // made on its first showing
}
