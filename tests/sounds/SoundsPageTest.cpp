// The Sounds page hosted offscreen on its model, in light and dark and with sounds off and on: the order of
// its sections, the dimmed parts, the switches, pager, moments, menu, quiet times and the own-hooks review,
// driven by clicks and keys; its pictures are kept under the build tree (test-artifacts/sounds-page-*.png).
#include "../ui/kit/LanternTestSupport.h"
#include "../ui/kit/TileRowKeys.h"
#include "AccessibleTree.h"
#include "SoundsTestSupport.h"

#include "SoundsPane.h"
#include "platform/Preferences.h"
#include "ui/kit/LanternFocus.h"
#include "ui/kit/Palette.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <memory>

// The page is loaded from the resources of a static module, so the QML plugins it builds on are
// named here to be linked in.
Q_IMPORT_QML_PLUGIN(Tarnwick_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_SoundsPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_SettingsPlugin)

using tarnwick::SoundChoice;
using tarnwick::SoundCue;
using tarnwick::SoundCueInstaller;
using tarnwick::SoundCueSettings;
using tarnwick::SoundPack;
using tarnwick::SoundsPane;
using tarnwick::SoundTool;
using tarnwick::platform::Preferences;
using namespace tarnwick::test;

namespace {

const QUrl pageUrl(QStringLiteral("qrc:/Tarnwick/Sounds/SoundsPage.qml"));

QPoint centreOf(QQuickItem *item) {
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// Walks the visual tree depth first, each parent before its children, so the result follows the
// order of childItems. Tests that pick by index, such as the fourth moment row, rely on that.
// Hidden items are included, the root itself is not.
QList<QQuickItem *> partsNamed(QQuickItem *root, const QString &name) {
    QList<QQuickItem *> found;
    for (QQuickItem *child : root->childItems()) {
        if (child->objectName() == name) {
            found.append(child);
        }
        found.append(partsNamed(child, name));
    }
    return found;
}

// An item under a hidden parent also counts as not visible. This matters for the tools card, which
// the page holds twice: counting through here leaves out the switches of the card that is not
// shown.
QList<QQuickItem *> shownNamed(QQuickItem *root, const QString &name) {
    QList<QQuickItem *> shown;
    for (QQuickItem *item : partsNamed(root, name)) {
        if (item->isVisible()) {
            shown.append(item);
        }
    }
    return shown;
}

// The top edge in scene coordinates, so that items under different parents can be compared for
// their order down the page.
double sceneY(QQuickItem *item) {
    return item->mapToScene(QPointF(0, 0)).y();
}

// A page on a temporary home and a fake player, its model in front of it.
struct Host {
    // The order of the members matters, as they are destroyed from last to first: the engine with
    // the page goes before the pane the page is bound to, the pane before the preferences it was
    // given, and the temporary folders go last.
    SoundPlaces places;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<SoundsPane> pane;
    // The pane gets a function that reads this flag when it asks, so a test can set it after
    // constructing the host and before loading the page.
    bool codexFound = false;
    // Counts previews of both kinds, of a moment's entry and of a single choice. The functions
    // that count stand in for playing, so nothing is heard.
    int previews = 0;
    QmlTestEngine qml;
    // Null until load() has succeeded; named() and click() depend on it, so tests check the result
    // of load() first.
    QQuickItem *root = nullptr;

    // The settings are saved before the pane is made, because the pane receives just the
    // preferences and takes its settings from there.
    explicit Host(const SoundCueSettings &settings = SoundCueSettings::defaults()) {
        places.fakePlayer();
        QDir().mkpath(places.path("home"));
        preferences = std::make_unique<Preferences>(places.path("preferences.json"));
        settings.save(*preferences);
        SoundsPane::Dependencies dependencies;
        dependencies.locations = places.locations();
        // These functions hold the address of this host, so it has to stay where it was
        // constructed for as long as the pane lives.
        dependencies.codexInstalled = [this]() -> QCoro::Task<bool> { co_return codexFound; };
        dependencies.vibeDetected = []() -> QCoro::Task<bool> { co_return false; };
        dependencies.play = [this](const SoundCueInstaller &, const SoundCueSettings::Entry &, double) { ++previews; };
        dependencies.playChoice = [this](const SoundCueInstaller &, const SoundChoice &, double) { ++previews; };
        pane = std::make_unique<SoundsPane>(*preferences, places.path("home"), std::move(dependencies));
    }
    // The writers run on a worker: none is left writing into the folders as they go.
    ~Host() {
        // A destructor's body runs before the members are destroyed, so the pane and its folders
        // are still whole during the wait. A writer that does not finish is reported as a failure
        // of the test.
        EXPECT_TRUE(waitUntil([&] { return !pane->applying(); }));
    }
    Host(const Host &) = delete;
    Host &operator=(const Host &) = delete;

    // Returns null when the page cannot be created or its root is not an item, after reporting it.
    // Clicks are aimed at scene points, so a control has to lie inside this size to be reached;
    // the default height leaves room for the long page.
    QQuickItem *load(QSize size = QSize(680, 1700)) {
        root = qobject_cast<QQuickItem *>(qml.create(pageUrl, {{"pane", QVariant::fromValue(pane.get())}}));
        EXPECT_NE(root, nullptr);
        if (root != nullptr) {
            root->setSize(size);
            EXPECT_FALSE(qml.render(root, size).isNull());
        }
        return root;
    }
    QQuickItem *named(const char *name) const { return part(root, name); }
    void click(QQuickItem *item) {
        ASSERT_NE(item, nullptr);
        // Events run before the click so that pending layout is done when the centre is worked
        // out, and after it so that the effects can be checked at once. The assertion above leaves
        // this method only: the calling test goes on.
        QCoreApplication::processEvents();
        QTest::mouseClick(root->window(), Qt::LeftButton, {}, centreOf(item));
        QCoreApplication::processEvents();
    }
};

// Just the main switch differs from the defaults, so differences between the two states of the
// page come from it alone.
SoundCueSettings soundsOn() {
    SoundCueSettings settings = SoundCueSettings::defaults();
    settings.enabled = true;
    return settings;
}

// The first value of the pair is the dark appearance, the second whether sounds are on.
class SoundsPageLook : public ::testing::TestWithParam<std::tuple<bool, bool>> {};

// Gives names such as "DarkOn". GoogleTest wants them unique within the suite and without spaces.
std::string lookName(const ::testing::TestParamInfo<std::tuple<bool, bool>> &param) {
    return std::string(std::get<0>(param.param) ? "Dark" : "Light") + (std::get<1>(param.param) ? "On" : "Off");
}

} // namespace

TEST_P(SoundsPageLook, LoadsWithItsSectionsInOrderAndDraws) {
    const auto [dark, on] = GetParam();
    AppearanceScope appearance(dark);
    Host host(on ? soundsOn() : SoundCueSettings::defaults());
    QQuickItem *root = host.load();
    ASSERT_NE(root, nullptr);

    // The page holds the tools card in two places and shows one of them: above the moments while
    // sounds are off, so that switching them on comes first, and below them once they are on.
    QQuickItem *first = host.named("soundsToolsFirst");
    QQuickItem *last = host.named("soundsToolsLast");
    QQuickItem *moments = host.named("soundsMoments");
    QQuickItem *quiet = host.named("soundsQuietTimes");
    ASSERT_TRUE(first && last && moments && quiet);
    EXPECT_EQ(first->isVisible(), !on);
    EXPECT_EQ(last->isVisible(), on);
    QQuickItem *tools = on ? last : first;
    EXPECT_EQ(sceneY(tools) < sceneY(moments), !on);
    EXPECT_DOUBLE_EQ(moments->opacity(), on ? 1 : 0.55);
    EXPECT_DOUBLE_EQ(quiet->opacity(), on ? 1 : 0.55);
    EXPECT_EQ(moments->isEnabled(), on);
    EXPECT_EQ(quiet->isEnabled(), on);
    // Searched from the card that is shown, since a search from the root could find the volume of
    // the hidden one.
    QQuickItem *volume = part(tools, "soundsVolume");
    ASSERT_NE(volume, nullptr);
    EXPECT_DOUBLE_EQ(volume->opacity(), on ? 1 : 0.5);
    EXPECT_EQ(volume->isEnabled(), on);
    EXPECT_TRUE(
        part(tools, "soundsToolsIntro")->property("text").toString().startsWith(on ? "Tarnwick" : "Sounds are off."));
    const QList<QQuickItem *> switches = shownNamed(tools, "soundToolSwitch");
    // Codex is reported as not found and is not among the chosen tools, so Claude Code is the only
    // switch.
    ASSERT_EQ(switches.size(), 1);
    EXPECT_EQ(accessibleName(switches[0]), QStringLiteral("Play sounds in Claude Code"));
    // The rows are there with sounds off as well: the section is dimmed and disabled, not removed.
    EXPECT_EQ(shownNamed(root, "soundMomentRow").size(), 5);
    EXPECT_EQ(shownNamed(root, "soundPackTile").size() > 0, true);
    EXPECT_TRUE(host.named("soundsQuietNone")->isVisible());
    EXPECT_EQ(host.named("soundsFoot")->property("text").toString(), host.pane->footText());
    QQuickItem *hero = host.named("soundsHero");
    EXPECT_DOUBLE_EQ(hero->opacity(), 1);
    // With the default settings the hero shows the first pack of the catalogue, its name set as a
    // sentence with a full stop.
    EXPECT_EQ(part(hero, "lanternSceneTop")->property("text").toString(), SoundPack::all()[0].name + ".");
    EXPECT_TRUE(host.named("soundsHeroArt")->isVisible());

    root->window()->setColor(tarnwick::Palette::surface.resolve(dark)); // the settings view's own background
    const QImage shot = host.qml.render(root, QSize(680, 1700));
    ASSERT_FALSE(shot.isNull());
    // A page that failed to draw would be blank or nearly so; asking for more than 16 colours
    // catches that without tying the test to exact pixels.
    EXPECT_GT(distinctColours(shot), 16);
    const QString folder = QStringLiteral(TARNWICK_BINARY_DIR "/test-artifacts");
    ASSERT_TRUE(QDir().mkpath(folder));
    // Appearance and state are both part of the name, as in "sounds-page-dark-on.png", so the four
    // runs do not overwrite each other's pictures.
    EXPECT_TRUE(shot.save(folder + "/sounds-page-" + (dark ? "dark" : "light") + (on ? "-on" : "-off") + ".png"));
}

// Combine pairs each appearance with each state, two times two, so the test runs four times.
INSTANTIATE_TEST_SUITE_P(Looks, SoundsPageLook, ::testing::Combine(::testing::Bool(), ::testing::Bool()), lookName);

TEST(SoundsPage, SwitchesMoveTheToolsCardAndShowTheirNotes) {
    Host host;
    host.codexFound = true;
    ASSERT_NE(host.load(), nullptr);
    // Whether Codex is installed is answered by a coroutine, so its switch may join the list after
    // the page has loaded.
    ASSERT_TRUE(waitUntil([&] { return shownNamed(host.root, "soundToolSwitch").size() == 2; }));
    QQuickItem *codex = shownNamed(host.root, "soundToolSwitch")[1];
    EXPECT_EQ(accessibleName(codex), QStringLiteral("Play sounds in Codex"));
    host.click(codex);
    EXPECT_EQ(host.pane->applyCount(), 1);
    // While sounds are off no tool counts as on, so switching on Codex starts from an empty set
    // and leaves Claude Code out, although it is the tool that is on in the default settings.
    EXPECT_EQ(host.pane->settings().tools, std::set<SoundTool>{SoundTool::codex});
    QQuickItem *last = host.named("soundsToolsLast");
    // The card that was clicked is now hidden and its twin is shown, so the checks below look
    // inside the new card and no longer use the old switch.
    ASSERT_TRUE(waitUntil([&] { return last->isVisible(); }));
    EXPECT_FALSE(host.named("soundsToolsFirst")->isVisible());
    EXPECT_GT(sceneY(last), sceneY(host.named("soundsMoments")));
    QStringList notes;
    for (QQuickItem *note : shownNamed(last, "soundsToolNote")) {
        notes.append(note->property("text").toString());
    }
    EXPECT_EQ(notes, QStringList({"Codex asks you to trust new hooks once. Choose Trust all next time you start it."}));

    // Space on the focused switch turns it off again, and with it the sounds.
    QQuickItem *again = shownNamed(last, "soundToolSwitch")[1];
    // The key goes to the focused item of the window, so the switch of the card now shown takes
    // the focus first. Codex was the only tool, so with it off none is left and the whole feature
    // goes off.
    again->forceActiveFocus();
    QTest::keyClick(host.root->window(), Qt::Key_Space);
    QCoreApplication::processEvents();
    EXPECT_FALSE(host.pane->enabled());
    EXPECT_EQ(host.pane->applyCount(), 2);
}

TEST(SoundsPage, TheVolumeAppliesOnceWhenTheSliderIsLetGo) {
    Host host(soundsOn());
    ASSERT_NE(host.load(), nullptr);
    QQuickItem *slider = host.named("soundsVolumeSlider");
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(accessibleName(slider), QStringLiteral("Volume"));
    QCoreApplication::processEvents();
    QQuickWindow *window = host.root->window();
    // The drag starts a fifth of the way along the slider and moves right in four steps of 15, to
    // 60 pixels from the start. The release happens at that same point, so it adds no movement of
    // its own.
    const QPoint start = slider->mapToScene(QPointF(slider->width() * 0.2, slider->height() / 2)).toPoint();
    QTest::mousePress(window, Qt::LeftButton, {}, start);
    for (int step = 1; step <= 4; ++step) {
        QTest::mouseMove(window, start + QPoint(step * 15, 0));
    }
    // Applying rewrites files, so it must wait for the release and not run for each step of the
    // drag.
    EXPECT_EQ(host.pane->applyCount(), 0) << "nothing applies while dragging";
    QTest::mouseRelease(window, Qt::LeftButton, {}, start + QPoint(60, 0));
    QCoreApplication::processEvents();
    EXPECT_EQ(host.pane->applyCount(), 1);
    EXPECT_NE(host.pane->settings().volume, 0.6);
    // Loading the preferences afresh shows that the new volume was stored, not just held by the
    // pane.
    EXPECT_DOUBLE_EQ(SoundCueSettings::load(*host.preferences).volume, host.pane->settings().volume);

    // A key moves it one step and applies when let go.
    const double before = host.pane->settings().volume;
    slider->forceActiveFocus();
    // keyClick is a press and a release, so this one call both moves the slider and lets it go,
    // which brings the count to two.
    QTest::keyClick(window, Qt::Key_Left);
    QCoreApplication::processEvents();
    EXPECT_LT(host.pane->settings().volume, before);
    EXPECT_EQ(host.pane->applyCount(), 2);
}

TEST(SoundsPage, PagerTilesAndHero) {
    Host host;
    ASSERT_NE(host.load(), nullptr);
    QQuickItem *earlier = host.named("soundsEarlierPacks");
    QQuickItem *more = host.named("soundsMorePacks");
    ASSERT_TRUE(earlier && more);
    EXPECT_EQ(accessibleName(earlier), QStringLiteral("Earlier packs"));
    EXPECT_EQ(accessibleName(more), QStringLiteral("More packs"));
    // A fresh page stands at the first packs, so there is nothing earlier to go to; the arrow
    // stays in place, dimmed and disabled.
    EXPECT_FALSE(earlier->isEnabled());
    EXPECT_DOUBLE_EQ(earlier->opacity(), 0.35);
    host.click(more);
    // Each press moves the strip by three packs, from 0 to 3 to 6. With eight packs that is the
    // end, so the arrow forward turns itself off there, and one press back returns to 3.
    EXPECT_EQ(host.pane->leadingIndex(), 3);
    host.click(more);
    EXPECT_EQ(host.pane->leadingIndex(), 6);
    EXPECT_FALSE(more->isEnabled());
    host.click(earlier);
    EXPECT_EQ(host.pane->leadingIndex(), 3);

    // The hero: the pack in use shows its sample button and chip.
    QQuickItem *use = host.named("soundsHeroUse");
    QQuickItem *chip = host.named("soundsHeroInUse");
    ASSERT_TRUE(use && chip);
    EXPECT_FALSE(use->isVisible());
    EXPECT_TRUE(chip->isVisible());
    EXPECT_EQ(chip->property("title").toString(), QStringLiteral("Chosen"));
    // QString::number prints six significant digits, so a tiny rounding difference in the width
    // does not fail the comparison.
    const QString art = QString::number(host.named("soundsHeroArt")->width());
    EXPECT_EQ(art, QStringLiteral("258"));

    // Browsing only changes which pack the hero shows. The pack in use stays as it was, so the
    // button to use the new one appears and nothing is applied.
    host.pane->browse(SoundPack::all()[4].id);
    QCoreApplication::processEvents();
    EXPECT_TRUE(use->isVisible());
    EXPECT_EQ(accessibleName(use), "Use the " + SoundPack::all()[4].name + " pack");
    EXPECT_EQ(host.pane->applyCount(), 0);
}

TEST(SoundsPage, MomentsMenuAndOffRows) {
    SoundCueSettings settings = soundsOn();
    // Both changes are made before the host exists, because its constructor is what stores the
    // settings.
    settings.cues[SoundCue::finished].level = 0.6;
    settings.cues[SoundCue::planApproved].on = false;
    Host host(settings);
    ASSERT_NE(host.load(), nullptr);
    const QList<QQuickItem *> rows = shownNamed(host.root, "soundMomentRow");
    // The rows follow the order of the cues, which the indices below depend on: finished is the
    // fourth and planApproved the fifth.
    ASSERT_EQ(rows.size(), 5);
    QQuickItem *finished = rows[3];
    QQuickItem *menuButton = part(finished, "soundMomentMenuButton");
    EXPECT_TRUE(accessibleName(menuButton).startsWith("Sound for Finished: "));
    EXPECT_EQ(accessibleName(part(finished, "soundMomentSwitch")), QStringLiteral("Finished"));

    // An off row: dimmed, its menu disabled, its play button still previews.
    QQuickItem *plan = rows[4];
    EXPECT_FALSE(part(plan, "soundMomentMenuButton")->isEnabled());
    EXPECT_DOUBLE_EQ(part(plan, "soundMomentTitleBlock")->opacity(), 0.5);
    // A preview must not touch the settings, so the count of previews rises while nothing is
    // applied.
    host.click(part(plan, "soundMomentPlay"));
    EXPECT_EQ(host.previews, 1);
    EXPECT_EQ(host.pane->applyCount(), 0);

    // The menu opens with its sections and checks; choosing 25% applies it.
    host.click(menuButton);
    QObject *menu = host.root->property("soundMenu").value<QObject *>();
    ASSERT_NE(menu, nullptr);
    // The popup reports itself opened only when it has finished opening, so the test waits before
    // it reads or steers it.
    ASSERT_TRUE(waitUntil([&] { return menu->property("opened").toBool(); }));
    const QVariantList entries = menu->property("entries").toList();
    ASSERT_GT(entries.size(), 10);
    EXPECT_EQ(entries[0].toMap()["text"], "Level");
    // The first entry is the heading of the levels, so 50% is found at index 3. The stored level
    // is 0.6, which is not 50% exactly, yet this is the entry that carries the check.
    EXPECT_EQ(entries[3].toMap()["text"], "50%");
    EXPECT_EQ(entries[3].toMap()["checked"], true);
    QStringList headers;
    for (const QVariant &entry : entries) {
        if (entry.toMap()["header"].toBool()) {
            headers.append(entry.toMap()["text"].toString());
        }
    }
    EXPECT_TRUE(headers.contains("System"));
    EXPECT_EQ(headers.last(), "Your sounds");
    EXPECT_EQ(entries.last().toMap()["text"], "Choose a file…");
    // A screen reader names the menu as its button: by the moment it sets.
    EXPECT_EQ(menu->property("name").toString(), QStringLiteral("Sound for Finished"));
    EXPECT_TRUE(accessibleName(menuButton).startsWith(menu->property("name").toString() + QStringLiteral(": ")));
    QQuickItem *quarter = nullptr;
    // A popup's items belong to the window's overlay and not to the page, so the search starts
    // from the window's content item.
    for (QQuickItem *item : partsNamed(host.root->window()->contentItem(), "soundsMenuItem")) {
        if (item->property("text").toString() == QStringLiteral("25%")) {
            quarter = item;
        }
    }
    ASSERT_NE(quarter, nullptr);
    EXPECT_EQ(accessibleName(quarter), QStringLiteral("25%"));
    // Chosen with the keys, as from the keyboard: the menu places its items only once the window is polished,
    // and a click aimed before then can land where nothing is yet.
    const auto onQuarter = [&] { return quarter->property("highlighted").toBool(); };
    // Down is pressed until 25% is highlighted, so the test does not depend on where the highlight
    // starts. The number of entries bounds the loop, so a highlight that never arrives ends in the
    // assertion below and not in an endless loop.
    for (qsizetype step = 0; step < entries.size() && !onQuarter(); ++step) {
        QTest::keyClick(host.root->window(), Qt::Key_Down);
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(onQuarter());
    QTest::keyClick(host.root->window(), Qt::Key_Space);
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(host.pane->settings().entry(SoundCue::finished).level, 0.25);
    // One choice makes one apply; the earlier preview and the opening of the menu added none.
    EXPECT_EQ(host.pane->applyCount(), 1);
    // The menu has to be gone before the next click, which is aimed at a row behind it.
    ASSERT_TRUE(waitUntil([&] { return !menu->property("visible").toBool(); }));
    // The dialog is never opened here, as its properties alone tell which files it offers.
    QObject *dialog = host.root->property("fileDialog").value<QObject *>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->property("nameFilters").toStringList().value(0).contains("*.wav"));

    // The rows are kept through changes: the switch applies; the dialog's title names the moment.
    EXPECT_EQ(shownNamed(host.root, "soundMomentRow"), rows);
    host.click(part(rows[0], "soundMomentSwitch"));
    EXPECT_TRUE(host.pane->settings().entry(SoundCue::sessionStart).on);
    EXPECT_EQ(host.pane->filePanelTitle("finished"), QStringLiteral("Pick a short sound for “Claude finished”"));
}

TEST(SoundsPage, QuietTimesAndTheOwnHooksReview) {
    Host host(soundsOn());
    // Builds the hooks part of a Claude settings file: under the event's name a list of entries,
    // each with a list of handlers. The one command here plays a file of the user's, so it counts
    // as a hook of their own and not as one of Tarnwick's.
    nlohmann::json handler = nlohmann::json::object();
    handler["type"] = "command";
    handler["command"] = "paplay /x/own.oga";
    nlohmann::json entry = nlohmann::json::object();
    entry["hooks"] = nlohmann::json::array({handler});
    nlohmann::json hooks = nlohmann::json::object();
    hooks[SoundCueInstaller::claudeEvent(SoundCue::finished).toStdString()] = nlohmann::json::array({entry});
    // Written before the page loads, so that the hook is there to be found when the page first
    // reads the folder.
    host.places.write("home/.claude/settings.json", QByteArray::fromStdString(nlohmann::json{{"hooks", hooks}}.dump()));
    ASSERT_NE(host.load(), nullptr);

    QQuickItem *add = host.named("soundsAddQuietTime");
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(accessibleName(part(add, "pillButtonPress")), QStringLiteral("Add a quiet time"));
    host.click(part(add, "pillButtonPress"));
    // The row comes from a change of the pane's list, so it is waited for and not expected at
    // once.
    ASSERT_TRUE(waitUntil([&] { return shownNamed(host.root, "soundsQuietTimeRow").size() == 1; }));
    EXPECT_FALSE(host.named("soundsQuietNone")->isVisible());
    QQuickItem *row = shownNamed(host.root, "soundsQuietTimeRow")[0];
    EXPECT_TRUE(part(row, "soundsQuietNextDay")->isVisible());
    QQuickItem *hour = part(part(row, "soundsQuietUntil"), "soundTimePickerHour");
    EXPECT_EQ(accessibleName(hour), QStringLiteral("Quiet until, hour"));
    // The hour picker takes the arrow keys only with the focus; the change shows up in the pane's
    // settings directly, without a separate confirmation.
    hour->forceActiveFocus();
    QTest::keyClick(host.root->window(), Qt::Key_Down);
    QCoreApplication::processEvents();
    EXPECT_EQ(host.pane->settings().quietTimes[0].end, 420);
    // The row is looked up again because the key has just changed the list, and the test should
    // not depend on the earlier item having survived that.
    host.click(part(shownNamed(host.root, "soundsQuietTimeRow")[0], "soundsRemoveQuietTime"));
    EXPECT_TRUE(host.pane->settings().quietTimes.empty());

    // The banner counts the one own moment; "Turn these off in Tarnwick" turns it off and closes the review.
    QQuickItem *banner = host.named("soundsOwnHooksBanner");
    ASSERT_TRUE(banner->isVisible());
    // The file has a hook for the finished event alone, hence the count of 1.
    EXPECT_TRUE(part(banner, "soundsOwnHooksText")->property("text").toString().contains(" at 1 of these moments"));
    host.click(host.named("soundsOwnHooksReview"));
    EXPECT_TRUE(host.pane->reviewingOwnSounds());
    QObject *review = host.root->property("reviewPopup").value<QObject *>();
    ASSERT_TRUE(waitUntil([&] { return review->property("opened").toBool(); }));
    // Called on the pane and not clicked: the popup has to follow the pane's state, closing by
    // itself when the review ends there.
    host.pane->turnOffOwnMoments();
    ASSERT_TRUE(waitUntil([&] { return !review->property("visible").toBool(); }));
    EXPECT_FALSE(banner->isVisible());
    // It is Tarnwick's own sound for the moment that goes off, so the user's hook is left as the
    // only one to play and the banner has nothing more to report.
    EXPECT_FALSE(host.pane->settings().entry(SoundCue::finished).on);
}

// Qt 6.4 passes on no disabled state: while sounds are off, the controls that do nothing then (the volume, the
// moments' menus, a pack arrow at its end) leave the tree rather than be offered as working; sounds on, they are
// back. The pack tiles are choices that carry which pack shows.
TEST(SoundsPage, WhatDoesNothingIsNotOfferedAndThePacksAreChoices) {
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on ? "sounds on" : "sounds off");
        Host host(on ? soundsOn() : SoundCueSettings::defaults());
        ASSERT_NE(host.load(), nullptr);
        QQuickWindow *window = host.root->window();
        QQuickItem *slider = host.named("soundsVolumeSlider");
        ASSERT_NE(slider, nullptr);
        EXPECT_EQ(slider->isEnabled(), on);
        EXPECT_EQ(inAccessibleTree(slider), on);
        // A row can be off on its own while sounds are on, and its menu is then disabled too. The
        // check therefore compares with the menu's own state and not with the main switch.
        for (QQuickItem *menu : shownNamed(host.root, "soundMomentMenuButton")) {
            EXPECT_EQ(inAccessibleTree(menu), menu->isEnabled());
            if (!on) {
                EXPECT_FALSE(menu->isEnabled());
            }
        }
        EXPECT_FALSE(inAccessibleTree(host.named("soundsEarlierPacks"))) << "at the first packs";
        EXPECT_TRUE(inAccessibleTree(host.named("soundsMorePacks")));
        // A sweep over the whole window for disabled items that are still offered; their names are
        // put into the message when there are some.
        EXPECT_TRUE(showingDisabled(window).isEmpty()) << showingDisabled(window).join(", ").toStdString();

        int checked = 0;
        for (QQuickItem *tile : shownNamed(host.root, "soundPackTilePress")) {
            QAccessibleInterface *face = QAccessible::queryAccessibleInterface(tile);
            EXPECT_EQ(face->role(), QAccessible::RadioButton);
            // The checked states are added up so that none and more than one both fail: radio
            // buttons stand for a single choice.
            checked += face->state().checked ? 1 : 0;
        }
        EXPECT_EQ(checked, 1) << "the pack that shows";
    }
}

// A pack arrow that turns itself off at the strip's end, pressed from the keyboard, hands the focus to the other
// arrow, never to nothing, and the strip stays at the end it was taken to.
TEST(SoundsPage, APackArrowThatTurnsOffHandsTheFocusToItsNeighbour) {
    // Motion is left on deliberately: the strip then scrolls for a while after a press, and the
    // focus has to hold during that movement too.
    const ReduceMotionScope moving(false);
    Host host;
    ASSERT_NE(host.load(), nullptr);
    QQuickWindow *window = host.root->window();
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    const tarnwick::LanternFocus focus;
    // The order matters. A fresh page stands at the first packs, where the earlier arrow is
    // already off, so that arrow is tested second, from the far end that the first round has
    // reached.
    for (const char *arrow : {"soundsMorePacks", "soundsEarlierPacks"}) {
        SCOPED_TRACE(arrow);
        QQuickItem *press = host.named(arrow);
        ASSERT_NE(press, nullptr);
        // Two presses take the strip from 0 to 6, its end. The bound of four stops the loop should
        // the arrow never turn off, and the assertion after it then reports that.
        for (int step = 0; step < 4 && press->isEnabled(); ++step) {
            press->forceActiveFocus(Qt::TabFocusReason);
            QTest::keyClick(window, Qt::Key_Space);
            QCoreApplication::processEvents();
        }
        ASSERT_FALSE(press->isEnabled()) << "at the strip's end";
        EXPECT_TRUE(waitUntil([&] { return !focus.isDropped(window); }))
            << "the focus is on "
            << (window->activeFocusItem() ? window->activeFocusItem()->objectName().toStdString()
                                          : std::string("nothing"));
        // The other arrow, which has just come on: the strip stays where the user took it.
        QQuickItem *other =
            host.named(QByteArray(arrow) == "soundsMorePacks" ? "soundsEarlierPacks" : "soundsMorePacks");
        EXPECT_EQ(window->activeFocusItem(), other);
        QObject *scroll = part<QObject>(host.named("soundsPackStrip"), "soundsPackScroll");
        ASSERT_NE(scroll, nullptr);
        // Checked again after the scrolling has ended, because its end could still move the focus.
        ASSERT_TRUE(waitUntil([&] { return !scroll->property("running").toBool(); }));
        EXPECT_EQ(window->activeFocusItem(), other);
    }
}

// The strip of packs is one Tab stop, on the pack that shows; the arrow keys walk it, with sounds off and on.
TEST(SoundsPage, TheStripOfPacksIsOneTabStopWithTheArrowsInside) {
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on ? "sounds on" : "sounds off");
        Host host(on ? soundsOn() : SoundCueSettings::defaults());
        ASSERT_NE(host.load(), nullptr);
        host.root->window()->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(host.root->window()));
        // The first tile is enough: it names the group it belongs to, and the helpers then work on
        // the whole group.
        QQuickItem *tile = host.named("soundPackTile");
        ASSERT_NE(tile, nullptr);
        QQuickItem *strip = tile->property("group").value<QQuickItem *>();
        ASSERT_NE(strip, nullptr);
        // All the packs are members of the group, including those scrolled out of view, so the
        // arrow keys can reach each of them. The cast avoids comparing a signed with an unsigned
        // number.
        EXPECT_EQ(static_cast<std::size_t>(tilesOfGroup(strip).size()), SoundPack::all().size());
        EXPECT_TRUE(isOneTabStop(strip));
    }
}

TEST(SoundsPage, TabReachesEveryControl) {
    SoundCueSettings settings = soundsOn();
    // Without a quiet time there would be no time pickers and no remove button to reach.
    settings.quietTimes.push_back(tarnwick::QuietTime::make());
    Host host(settings);
    ASSERT_NE(host.load(), nullptr);
    QSet<QString> reached;
    QQuickItem *item = host.root;
    // The focus chain is a ring and does not end by itself, so the number of steps bounds the
    // walk. Names met again on a further round change nothing in the set.
    for (int step = 0; step < 200; ++step) {
        item = item->nextItemInFocusChain(true);
        if (item == nullptr) {
            break;
        }
        reached.insert(item->objectName());
    }
    // Names are shared by items of the same kind, so each check asks that at least one of them is
    // reached, for instance one play button among the moments.
    for (const char *name :
         {"soundsHeroSample", "soundsMorePacks", "soundPackTilePress", "soundToolSwitch", "soundsVolumeSlider",
          "soundMomentMenuButton", "soundMomentPlay", "soundMomentSwitch", "pillButtonPress", "soundTimePickerHour",
          "soundTimePickerMinute", "soundsRemoveQuietTime"}) {
        EXPECT_TRUE(reached.contains(QString::fromLatin1(name))) << name;
    }
}

TEST(SoundsPage, BecomingCurrentAgainReadsTheSettings) {
    Host host;
    ASSERT_NE(host.load(), nullptr);
    // The settings are changed behind the pane's back while the page is not current, as another
    // part of the program might do. Turning current again is what makes the pane read them, and
    // the tools card moves accordingly.
    host.root->setProperty("current", false);
    soundsOn().save(*host.preferences);
    host.root->setProperty("current", true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(host.pane->enabled());
    EXPECT_TRUE(host.named("soundsToolsLast")->isVisible());
}

namespace {

// The screen reader's bridge on for the scope of a test, as when one runs: the items then set up their
// accessibility as they do for it.
struct ScreenReaderScope {
    // Has to be in place before the page is created, since items set up their accessibility on
    // creation.
    ScreenReaderScope() { QAccessible::setActive(true); }
    ~ScreenReaderScope() { QAccessible::setActive(false); }
    ScreenReaderScope(const ScreenReaderScope &) = delete;
    ScreenReaderScope &operator=(const ScreenReaderScope &) = delete;
};

// The shown switch of a tool's name ("Claude Code", "Codex"), or null.
QQuickItem *toolSwitchNamed(QQuickItem *root, const QString &tool) {
    // Compares the whole accessible name among the shown switches, so the hidden card's switch of
    // the same tool is not returned. Null is a proper answer: a test uses it to show that a tool
    // has left the list.
    for (QQuickItem *toolSwitch : shownNamed(root, "soundToolSwitch")) {
        if (accessibleName(toolSwitch) == QStringLiteral("Play sounds in ") + tool) {
            return toolSwitch;
        }
    }
    return nullptr;
}

enum class Press { space, returnKey, click };

// Runs what the last change queued (a Qt.callLater, a posted focus hand-over) and what that queued in turn.
void runQueued() {
    // One turn runs what is waiting, and the later ones run what that has queued in the meantime.
    // The fixed number keeps the function from running on when something queues itself again and
    // again.
    for (int turn = 0; turn < 3; ++turn) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

} // namespace

// A tool's switch is a check box to a screen reader, with its state; pressed by Space, Return or a click it keeps
// the focus (its ring shows), also when the press turns sounds on or off and the tools card moves.
TEST(SoundsPage, AToolSwitchSaysItsStateAndKeepsTheFocusThroughAPress) {
    const ScreenReaderScope reader;
    const struct {
        const char *name;
        bool soundsOn;
        const char *tool;
        Press press;
        bool codexFound = true;
        // Where the focus ends: the pressed tool's switch, unless the press took it off the list.
        const char *holder = nullptr;
    } cases[] = {
        {"Space turns sounds on", false, "Claude Code", Press::space},
        {"Return turns sounds off", true, "Claude Code", Press::returnKey},
        {"a click turns sounds on", false, "Claude Code", Press::click},
        {"Space adds a tool", true, "Codex", Press::space},
        {"a click turns the only tool off", true, "Claude Code", Press::click},
        {"a tool not found here leaves the list", true, "Codex", Press::space, false, "Claude Code"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SoundCueSettings settings = c.soundsOn ? soundsOn() : SoundCueSettings::defaults();
        // Codex is then chosen but not found. A chosen tool stays listed so that it can be
        // switched off, which is why two switches are expected in this case as well.
        if (!c.codexFound) {
            settings.tools.insert(SoundTool::codex);
        }
        Host host(settings);
        host.codexFound = c.codexFound;
        ASSERT_NE(host.load(), nullptr);
        QQuickWindow *window = host.root->window();
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        ASSERT_TRUE(waitUntil([&] { return shownNamed(host.root, "soundToolSwitch").size() == 2; }));
        QQuickItem *before = toolSwitchNamed(host.root, QString::fromLatin1(c.tool));
        ASSERT_NE(before, nullptr);
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(before);
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->role(), QAccessible::CheckBox);
        EXPECT_TRUE(face->state().checkable);
        // Kept as a plain value, because the state is read again after the press and the switch
        // may by then be hidden.
        const bool wasOn = face->state().checked;
        // With sounds off no switch is checked. With them on Claude Code is, while Codex is
        // checked only in the case that added it to the settings above.
        EXPECT_EQ(wasOn, c.soundsOn && (QByteArray(c.tool) == "Claude Code" || !c.codexFound));

        if (c.press == Press::click) {
            host.click(before);
        } else {
            // The Tab reason makes this the kind of focus that shows its ring, as if the user had
            // come by keyboard.
            before->forceActiveFocus(Qt::TabFocusReason);
            QTest::keyClick(window, c.press == Press::space ? Qt::Key_Space : Qt::Key_Return);
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(host.pane->applyCount(), 1);
        const QString holder = QString::fromLatin1(c.holder != nullptr ? c.holder : c.tool);
        // Looked up by name again, since a press that turns sounds on or off shows the other card
        // and with it another item for the same tool.
        QQuickItem *after = toolSwitchNamed(host.root, holder);
        ASSERT_NE(after, nullptr);
        EXPECT_EQ(window->activeFocusItem(), after)
            << "the focus is on "
            << (window->activeFocusItem() ? window->activeFocusItem()->objectName().toStdString()
                                          : std::string("nothing"));
        QQuickItem *ring = part(after, "lanternFocusRing");
        ASSERT_NE(ring, nullptr);
        EXPECT_TRUE(ring->isVisible());
        QAccessibleInterface *now = QAccessible::queryAccessibleInterface(after);
        ASSERT_NE(now, nullptr);
        if (c.holder == nullptr) {
            EXPECT_EQ(now->state().checked, !wasOn);
        } else {
            // Switched off and not installed, the tool has no reason to be listed, so its switch
            // is gone and the focus has passed to the remaining one.
            EXPECT_EQ(toolSwitchNamed(host.root, QString::fromLatin1(c.tool)), nullptr);
        }
        EXPECT_TRUE(now->state().focused);
        // Still there once whatever the change queued has run.
        runQueued();
        EXPECT_EQ(window->activeFocusItem(), toolSwitchNamed(host.root, holder));
    }
}

// The strip of packs keeps the page's margins at every width and shows whole tiles only, at rest and after the
// arrows moved it; no pack's name is cut.
TEST(SoundsPage, TheStripOfPacksKeepsThePageMarginsAndShowsWholeTiles) {
    // Without animation the tiles are in their final places right after a click, so their edges
    // can be measured at once.
    const ReduceMotionScope still(true);
    for (const int width : {560, 680, 760, 1000, 1400}) {
        SCOPED_TRACE(width);
        Host host;
        ASSERT_NE(host.load(QSize(width, 1700)), nullptr);
        QQuickItem *strip = host.named("soundsPackStrip");
        ASSERT_NE(strip, nullptr);
        const auto checkStrip = [&] {
            // The frame is taken in the page's coordinates, so margins added by parents in between
            // are counted.
            const QRectF frame = strip->mapRectToItem(host.root, QRectF(0, 0, strip->width(), strip->height()));
            EXPECT_GE(frame.left(), SoundsPane::pageMargin);
            EXPECT_LE(frame.right(), width - SoundsPane::pageMargin);
            EXPECT_GE(frame.width(), SoundsPane::tileWidth());
            int whole = 0;
            // Being visible does not take clipping into account, so tiles scrolled out of the
            // strip are in this list too and have to be told apart by their position.
            for (QQuickItem *tile : shownNamed(host.root, "soundPackTile")) {
                const QRectF box = tile->mapRectToItem(strip, QRectF(0, 0, tile->width(), tile->height()));
                // Half a pixel of tolerance absorbs fractional positions. In a strip 440 wide, a
                // tile from 300 to 440 is inside and one from 440 to 580 is outside, while one
                // from 350 to 490 is neither and fails.
                const bool outside = box.right() <= 0.5 || box.left() >= strip->width() - 0.5;
                const bool inside = box.left() >= -0.5 && box.right() <= strip->width() + 0.5;
                EXPECT_TRUE(outside || inside) << "a tile cut by the strip's edge at " << box.left();
                whole += inside ? 1 : 0;
                QQuickItem *name = part(tile, "soundPackTileName");
                ASSERT_NE(name, nullptr);
                EXPECT_FALSE(name->property("truncated").toBool()) << name->property("text").toString().toStdString();
            }
            // Without this, a strip with all its tiles scrolled out of view would pass the checks
            // above.
            EXPECT_GE(whole, 1);
        };
        checkStrip();
        // Stops early when the arrow turns off, which happens sooner the more tiles fit; if all
        // packs fit at once, only the check at rest applies.
        for (int step = 0; step < 3 && host.named("soundsMorePacks")->isEnabled(); ++step) {
            host.click(host.named("soundsMorePacks"));
            QCoreApplication::processEvents();
            checkStrip();
        }
    }
}
