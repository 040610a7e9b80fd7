// The Sounds page's model: its rules as tables (art width, pager, the strip's first place, snapped levels,
// short titles, menu items and checkmarks, families of files, own moments, switches) and its operations on
// a temporary home with a fake player: applying, the agents' files, custom sounds, quiet times, own hooks.
#include "SoundsTestSupport.h"

#include "../support/RunTask.h"

#include "SoundsPane.h"
#include "platform/Paths.h"
#include "platform/Preferences.h"
#include "ui/kit/GlyphCatalog.h"
#include "ui/kit/SVGPath.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <cmath>
#include <limits>
#include <memory>

using tarnwick::QuietTime;
using tarnwick::SoundChoice;
using tarnwick::SoundCue;
using tarnwick::SoundCueInstaller;
using tarnwick::SoundCueSettings;
using tarnwick::SoundPack;
using tarnwick::SoundsPane;
using tarnwick::SoundTool;
using tarnwick::platform::Preferences;
using namespace tarnwick::test;
using MenuItem = SoundsPane::MenuItem;

namespace {

// A page on a temporary home, with a fake player, every built-in sound shipped, and recorders behind the
// previews and the agents' lookups.
struct Page {
    // Declaration order matters here: members are destroyed in reverse, so the pane goes first,
    // then the preferences it was constructed with, and the folders both of them use go last.
    SoundPlaces places;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<SoundsPane> pane;
    // The fake lookups read these two flags when they run, not when the pane is built. A test may
    // flip one halfway through, but sees the effect only after another refresh() and a wait for
    // the answer.
    bool codexFound = false;
    bool vibeFound = false;
    // Each preview: the sound's value, whether random, and the volume.
    struct Played {
        // Only the choice's value is kept, not its kind, so a custom and a system sound of the
        // same name look alike in this record.
        QString sound;
        bool random = false;
        double volume = 0;
    };
    // Both kinds of preview append here in the order they were asked for, so back() is the latest
    // one and size() tells whether an operation played anything.
    std::vector<Played> played;

    // Only the folders, the sound files and the preferences are set up here. The pane waits for
    // make(), which lets a test store settings or plant files before the page first reads them.
    Page() {
        places.fakePlayer();
        QDir().mkpath(places.path("home"));
        for (const SoundPack::Group &group : SoundPack::catalog()) {
            for (const SoundPack::Sound &sound : group.sounds) {
                // Each file holds its own id after the RIFF tag, so no two built-in sounds have
                // equal bytes.
                places.write("resources/" + sound.id + ".wav", "RIFF" + sound.id.toUtf8());
            }
        }
        preferences = std::make_unique<Preferences>(places.path("preferences.json"));
    }
    // The writers run on a worker: none is left writing into the folders as they go.
    ~Page() { settle(); }
    // The fakes in make() capture this, so a Page has to stay at one address. Declaring the copies
    // deleted also rules out the implicit moves.
    Page(const Page &) = delete;
    Page &operator=(const Page &) = delete;

    // Waits until the page's applies have all ended.
    void settle() const {
        // A Page may be destroyed before make() was called, and then there is nothing to wait for.
        // A wait that runs out is recorded as a failure but doesn't end the test, so the
        // destructor can use this too.
        if (pane) {
            EXPECT_TRUE(waitUntil([&] { return !pane->applying(); }));
        }
    }

    // Builds the pane without loading anything for the test: call refresh() on the result before
    // looking at its state. The returned reference stays good until the Page goes or make() is
    // called again, which replaces the pane.
    SoundsPane &make() {
        SoundsPane::Dependencies dependencies;
        dependencies.locations = places.locations();
        // The answer comes as a coroutine, so callers can't count on it when refresh() returns;
        // tests wait on detected() instead.
        dependencies.codexInstalled = [this]() -> QCoro::Task<bool> { co_return codexFound; };
        dependencies.vibeDetected = [this]() -> QCoro::Task<bool> { co_return vibeFound; };
        dependencies.play = [this](const SoundCueInstaller &, const SoundCueSettings::Entry &entry, double volume) {
            played.push_back({entry.sound.value, entry.random, volume});
        };
        // A bare choice carries no random flag, so false is recorded for it. Only the entry
        // preview above can leave true in the list.
        dependencies.playChoice = [this](const SoundCueInstaller &, const SoundChoice &choice, double volume) {
            played.push_back({choice.value, false, volume});
        };
        pane = std::make_unique<SoundsPane>(*preferences, places.path("home"), std::move(dependencies));
        return *pane;
    }

    // Writes past the pane, straight to the preferences, as another part of the program would. An
    // existing pane goes on with its old copy until refresh(); stored() likewise reads what was
    // saved rather than what the pane holds.
    void store(const SoundCueSettings &settings) { settings.save(*preferences); }
    SoundCueSettings stored() const { return SoundCueSettings::load(*preferences); }
    QString claudeSettings() const { return QString::fromUtf8(places.read("home/.claude/settings.json")); }
    QString codexHooks() const { return QString::fromUtf8(places.read("home/.codex/hooks.json")); }
};

// Starts from the defaults and changes only the master switch and the tools, so the cues, the
// levels, the 0.6 volume and the quiet times remain the defaults that the tests' expected numbers
// rest on.
SoundCueSettings soundsOn(std::set<SoundTool> tools = {SoundTool::claude}) {
    SoundCueSettings settings = SoundCueSettings::defaults();
    settings.enabled = true;
    settings.tools = std::move(tools);
    return settings;
}

// The user's own Claude Code hook that plays a sound at `cue`.
void writeOwnHook(const Page &page, const std::vector<SoundCue> &cues) {
    // Builds the shape of Claude Code's settings: each event name maps to a list of entries, and
    // each entry has its own "hooks" list of handlers plus, for some cues, a matcher. The command
    // doesn't contain the installer's marker, which is what sets it apart from hooks the page
    // adds.
    nlohmann::json hooks = nlohmann::json::object();
    for (SoundCue cue : cues) {
        nlohmann::json handler = nlohmann::json::object();
        handler["type"] = "command";
        handler["command"] = "paplay /usr/share/sounds/own.oga";
        nlohmann::json entry = nlohmann::json::object();
        entry["hooks"] = nlohmann::json::array({handler});
        // The matcher key is written only for cues that have one; the others get an entry without
        // it rather than an empty one.
        if (const auto matcher = SoundCueInstaller::claudeMatcher(cue)) {
            entry["matcher"] = matcher->toStdString();
        }
        // Indexing a new event name gives a null value, which push_back turns into an array. Two
        // cues that share an event therefore end up as two entries in one list, and neither
        // replaces the other.
        hooks[SoundCueInstaller::claudeEvent(cue).toStdString()].push_back(entry);
    }
    // Replaces the whole file, so it has to run before the page writes its own hooks there, and
    // before the refresh() that is meant to find these.
    page.places.write("home/.claude/settings.json", QByteArray::fromStdString(nlohmann::json{{"hooks", hooks}}.dump()));
}

// Folding the check into the text lets one list comparison cover the wording, the order and the
// checkmarks together, for example "knock (random) ✓" followed by "knock-1".
QStringList texts(const std::vector<MenuItem> &items) {
    QStringList list;
    for (const MenuItem &item : items) {
        list.append(item.text + (item.checked ? QStringLiteral(" ✓") : QString()));
    }
    return list;
}

// The result points into the vector passed in, so keep that menu in a variable before reading
// through the pointer. Passing a temporary is fine only when the result is merely compared with
// null, which means that no section has the title.
const SoundsPane::MenuSection *section(const std::vector<SoundsPane::MenuSection> &menu, const QString &title) {
    for (const auto &s : menu) {
        if (s.title == title) {
            return &s;
        }
    }
    return nullptr;
}

// The first built-in id whose random pool holds two or more sounds, and that pool.
std::vector<SoundChoice> builtInFamily() {
    for (const SoundPack::Group &group : SoundPack::catalog()) {
        for (const SoundPack::Sound &sound : group.sounds) {
            const auto pool = SoundChoice::pemble(sound.id).randomPool({});
            if (pool.size() >= 2) {
                return pool;
            }
        }
    }
    // Callers assert a size of at least two before they index the family, so a catalogue without
    // one stops the test there instead of reading past the end.
    return {};
}

} // namespace

// ---- Rules ----------------------------------------------------------------------------------------------------

TEST(SoundsPaneRules, ArtWidthFollowsThePageWithinItsBounds) {
    // The table fits 38% of the page width, rounded and held between 246 and 300. A page of 680
    // gives 258.4, so 258; 789 gives 299.82, so 300; 600 would give 228 and is held at 246. 648
    // and 651 sit just above the lower bound.
    const struct {
        double page;
        double art;
    } cases[] = {{680, 258}, {648, 246}, {600, 246}, {0, 246}, {789, 300}, {900, 300}, {700, 266}, {651, 247}};
    for (const auto &c : cases) {
        EXPECT_DOUBLE_EQ(SoundsPane::artWidth(c.page), c.art) << c.page;
    }
}

// Whole tiles of 140 with 2 between them, between margins of 32: never past the margins, never part of a tile.
TEST(SoundsPaneRules, TheStripShowsWholeTilesBetweenThePageMargins) {
    // A strip of n tiles is 142n - 2 wide, and the page offers its width less 64. At 630 that
    // leaves 566, exactly four tiles; one less, 629, drops to three and 424. The number of packs
    // caps it: 1600 has room for more than eight but stays at 1134. One tile is the least, even
    // with no packs or a negative width.
    const struct {
        double page;
        int count;
        double strip;
    } cases[] = {
        {680, 8, 566}, {630, 8, 566}, {629, 8, 424}, {1000, 8, 850}, {1200, 8, 1134}, {1600, 8, 1134}, {1400, 3, 424},
        {200, 8, 140}, {0, 8, 140},   {-50, 8, 140}, {680, 0, 140},  {204, 8, 140},   {346, 8, 282},   {345, 8, 140},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.page);
        const double strip = SoundsPane::stripWidth(c.page, c.count);
        EXPECT_DOUBLE_EQ(strip, c.strip);
        // A whole number of tiles and gaps.
        const double tiles =
            (strip + SoundsPane::tileSpacing()) / (SoundsPane::tileWidth() + SoundsPane::tileSpacing());
        // Solves the width formula for the number of tiles: (566 + 2) / 142 is 4. A strip that cut
        // a tile would give a fraction here.
        EXPECT_DOUBLE_EQ(tiles, std::round(tiles));
        // The margin can be kept only where one tile fits. A page of 200 has 136 between its
        // margins, yet the strip still shows a whole tile of 140, so the check would not hold
        // there.
        if (c.page - 2 * SoundsPane::pageMargin >= SoundsPane::tileWidth()) {
            EXPECT_LE(SoundsPane::stripX() + strip, c.page - SoundsPane::pageMargin);
        }
    }
    // Neither value can be converted to an integer count of tiles, which is undefined behaviour in
    // C++. Both are expected to fall back to a single tile, even infinity, which might otherwise
    // be taken for room for all eight.
    EXPECT_DOUBLE_EQ(SoundsPane::stripWidth(std::numeric_limits<double>::infinity(), 8), 140);
    EXPECT_DOUBLE_EQ(SoundsPane::stripWidth(std::numeric_limits<double>::quiet_NaN(), 8), 140);
}

TEST(SoundsPaneRules, PagerStepsThreePacksAndStopsAtTheEnds) {
    const int count = static_cast<int>(SoundPack::all().size());
    // The numbers below are worked out for eight packs, so a change in the catalogue stops the
    // test here rather than failing row by row.
    ASSERT_EQ(count, 8);
    // Steps are three packs, held to 0 and 7: from 1 the earlier step gives 0, not -2, and from 6
    // the later one gives 7, not 9. No more is offered from 4 on, since 4 to 7 are the last four
    // packs. moreIndex still answers 7 there, so whether to step at all is for canShowMoreAt to
    // say.
    const struct {
        int index;
        bool earlier;
        bool more;
        int earlierTo;
        int moreTo;
    } cases[] = {
        {0, false, true, 0, 3}, {3, true, true, 0, 6},  {4, true, false, 1, 7},
        {6, true, false, 3, 7}, {7, true, false, 4, 7}, {1, true, true, 0, 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(c.index > 0, c.earlier);
        EXPECT_EQ(SoundsPane::canShowMoreAt(c.index, count), c.more);
        EXPECT_EQ(SoundsPane::earlierIndex(c.index), c.earlierTo);
        EXPECT_EQ(SoundsPane::moreIndex(c.index, count), c.moreTo);
    }
    // No pack and an unknown id both give the first place, so a user's own mix or an id the
    // catalogue doesn't have still opens the strip at its start.
    EXPECT_EQ(SoundsPane::pagerIndex(std::nullopt), 0);
    EXPECT_EQ(SoundsPane::pagerIndex(QStringLiteral("no such pack")), 0);
    EXPECT_EQ(SoundsPane::pagerIndex(SoundPack::all()[5].id), 5);
}

// The first three packs give no index at all rather than 0, which leaves the strip unmoved. From 3
// on the answer is one less than the pack's own index, so its left neighbour stays in view: pack 7
// opens the strip at 6.
TEST(SoundsPaneRules, TheStripOpensOneBeforeALaterPack) {
    const struct {
        int shown;
        std::optional<int> leading;
    } cases[] = {{0, std::nullopt}, {1, std::nullopt}, {2, std::nullopt}, {3, 2}, {4, 3}, {7, 6}};
    for (const auto &c : cases) {
        EXPECT_EQ(SoundsPane::openingLeadingIndex(c.shown), c.leading) << c.shown;
    }
}

// The steps are 25, 50, 75 and 100%. The ties 0.375, 0.625 and 0.875 are exact in binary, so they
// test the tie rule itself and not a rounding error. Since 0 is not a step, 0.1 goes up to 0.25,
// and 1.4 comes down to 1. The help text names the snapped level, and leaves the percentage out at
// full level.
TEST(SoundsPaneRules, LevelsSnapToTheNearestAndTiesKeepTheHigher) {
    const struct {
        double level;
        double snapped;
        const char *help;
    } cases[] = {
        {0.6, 0.5, "Sound and level (50%)"},    {1.0, 1.0, "Sound and level"},         {0.875, 1.0, "Sound and level"},
        {0.625, 0.75, "Sound and level (75%)"}, {0.1, 0.25, "Sound and level (25%)"},  {1.4, 1.0, "Sound and level"},
        {0.375, 0.5, "Sound and level (50%)"},  {0.74, 0.75, "Sound and level (75%)"},
    };
    for (const auto &c : cases) {
        EXPECT_DOUBLE_EQ(SoundsPane::snappedLevel(c.level), c.snapped) << c.level;
        EXPECT_EQ(SoundsPane::menuHelp(c.level), QString::fromUtf8(c.help)) << c.level;
    }
}

TEST(SoundsPaneRules, ShortTitlesDropTheNumberOfARandomFamilyAndThePembleName) {
    const std::vector<SoundChoice> family = builtInFamily();
    ASSERT_GE(family.size(), 2u);
    // The catalogue's first family is the mascot's: its titles start with "Pemble: ".
    const QString memberTitle = family[1].title();
    // The expected titles below are made by cutting this prefix off by length, so a family without
    // it has to stop the test before mid() removes the wrong letters.
    ASSERT_TRUE(memberTitle.startsWith("Pemble: ")) << memberTitle.toStdString();
    const QString bare = memberTitle.mid(QStringLiteral("Pemble: ").size());
    // variantStem gives nothing for a title without a variant number, and then the full title is
    // expected for both the random and the plain entry.
    const QString stem = SoundChoice::variantStem(bare).value_or(bare);
    const std::vector<SoundChoice> custom{SoundChoice::custom("knock-1.wav"), SoundChoice::custom("knock-2.wav")};
    // The number goes only when random really has something to choose from. knock-2 shortens to
    // "knock" because knock-1 is in the custom list too; solo-3 has no sibling there and keeps its
    // number though its random flag is set. The flag makes no difference to the system sound.
    const struct {
        SoundChoice sound;
        bool random;
        QString title;
    } cases[] = {
        {family[1], true, stem},
        {family[1], false, bare},
        {SoundChoice::custom("knock-2.wav"), true, "knock"},
        {SoundChoice::custom("knock-2.wav"), false, "knock-2"},
        {SoundChoice::custom("solo-3.wav"), true, "solo-3"},
        {SoundChoice::system("bell"), true, "bell"},
    };
    for (const auto &c : cases) {
        SoundCueSettings::Entry entry;
        entry.sound = c.sound;
        entry.random = c.random;
        const QString title = SoundsPane::shortTitle(entry, custom);
        EXPECT_EQ(title, c.title) << c.sound.value.toStdString();
        EXPECT_FALSE(title.startsWith("Pemble: "));
    }
    // Each cue's default must yield a title even with no custom sounds, since a row whose cue has
    // no stored entry shows exactly this.
    for (SoundCue cue : tarnwick::allSoundCues) {
        const QString title = SoundsPane::shortTitle(SoundCueSettings::defaultEntry(cue), {});
        EXPECT_FALSE(title.startsWith("Pemble: ")) << title.toStdString();
        EXPECT_FALSE(title.isEmpty());
    }
}

TEST(SoundsPaneRules, AFamilyGetsOneRandomItemBeforeItsFirstMemberAndTheChecksFollowTheEntry) {
    const std::vector<SoundChoice> custom{SoundChoice::custom("knock-1.wav"), SoundChoice::custom("knock-2.wav"),
                                          SoundChoice::custom("solo.wav")};
    const SoundChoice first = custom[0];
    const SoundChoice second = custom[1];
    // Only the sound and the random flag vary between the cases; the level and the switch keep the
    // entry's own defaults, and choiceItems is not expected to depend on them.
    const auto entry = [](SoundChoice sound, bool random) {
        SoundCueSettings::Entry e;
        e.sound = std::move(sound);
        e.random = random;
        return e;
    };
    // The random item comes only with the family's first member, so a menu built sound by sound
    // shows it once. While random is on, the check sits on that item and not on the stored member:
    // with knock-2 stored, "knock-2" stays unchecked. A sound alone in its family ignores the flag
    // and is checked as itself. The last case shows that kind counts as well as value.
    const struct {
        const char *name;
        SoundChoice candidate;
        SoundCueSettings::Entry entry;
        QStringList items;
    } cases[] = {
        {"first, random on the family", first, entry(second, true), {"knock (random) ✓", "knock-1"}},
        {"second, random on the family", second, entry(second, true), {"knock-2"}},
        {"first, plain first", first, entry(first, false), {"knock (random)", "knock-1 ✓"}},
        {"second, plain second", second, entry(second, false), {"knock-2 ✓"}},
        {"first, another sound", first, entry(custom[2], true), {"knock (random)", "knock-1"}},
        {"alone, random", custom[2], entry(custom[2], true), {"solo ✓"}},
        {"theme sound", SoundChoice::system("bell"), entry(SoundChoice::system("bell"), true), {"bell ✓"}},
        {"same value, other kind", SoundChoice::system("solo.wav"), entry(custom[2], false), {"solo.wav"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<MenuItem> items = SoundsPane::choiceItems(c.candidate, c.entry, custom);
        EXPECT_EQ(texts(items), c.items);
        // Even the random item carries the candidate as its choice, so picking it stores the
        // family's first member with the flag on. The flag has to agree with the text the user
        // sees.
        for (const MenuItem &item : items) {
            EXPECT_EQ(item.action, MenuItem::Action::select);
            EXPECT_EQ(item.choice, c.candidate);
            EXPECT_EQ(item.random, item.text.endsWith(" (random)"));
        }
    }
}

// A hyphen, an underscore and a space all separate the stem from its number, so "bell_1" and "bell
// 2" belong together. "7" and "8" are numbers without a stem and form no family, and solo-3 has a
// stem but no second member, so only two families come out.
TEST(SoundsPaneRules, FilesOnThisComputerFormFamiliesByStem) {
    const QStringList files{"/s/knock-1.aiff", "/s/knock-2.aiff", "/s/7.aiff",    "/s/8.aiff",
                            "/s/solo-3.wav",   "/s/bell_1.wav",   "/s/bell 2.wav"};
    const auto families = SoundsPane::macSoundFamilies(files);
    ASSERT_EQ(families.size(), 2u);
    EXPECT_EQ(families.at("knock"), QStringList({"/s/knock-1.aiff", "/s/knock-2.aiff"}));
    EXPECT_EQ(families.at("bell"), QStringList({"/s/bell_1.wav", "/s/bell 2.wav"}));

    // The random item carries the whole family's files, because a random choice is possible only
    // once all its members are imported. A plain item carries just its own file, and a later
    // member gets no random item.
    const struct {
        QString file;
        QStringList items;
        std::vector<QStringList> imports;
    } cases[] = {
        {"/s/knock-1.aiff",
         {"knock (random)", "knock-1"},
         {{"/s/knock-1.aiff", "/s/knock-2.aiff"}, {"/s/knock-1.aiff"}}},
        {"/s/knock-2.aiff", {"knock-2"}, {{"/s/knock-2.aiff"}}},
        {"/s/7.aiff", {"7"}, {{"/s/7.aiff"}}},
        {"/s/solo-3.wav", {"solo-3"}, {{"/s/solo-3.wav"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const std::vector<MenuItem> items = SoundsPane::macSoundItems(c.file, families);
        EXPECT_EQ(texts(items), c.items);
        // The counts must agree before the loop, which indexes both lists with the same i.
        ASSERT_EQ(items.size(), c.imports.size());
        for (size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i].action, MenuItem::Action::addFiles);
            EXPECT_EQ(items[i].files, c.imports[i]);
        }
    }
    // A file named like one of the user's sounds is not offered again.
    EXPECT_EQ(SoundsPane::offeredMacSounds({"/a/knock-1.wav", "/a/tick.aiff", "/b/Tick.wav"},
                                           {SoundChoice::custom("knock-1.wav")}),
              QStringList({"/a/tick.aiff", "/b/Tick.wav"}));
}

// The user has hooks at three moments, yet session start never shows in the results because it is
// off by default and so can't play twice. The other two drop out when sounds are off, or when only
// Codex plays, since these hooks are Claude Code's. The result is compared in order, permission
// before finished.
TEST(SoundsPaneRules, OwnMomentsAreThoseOnHereWhileClaudeCodePlays) {
    SoundCueSettings on = soundsOn();
    SoundCueSettings off = SoundCueSettings::defaults();
    SoundCueSettings withoutClaude = soundsOn({SoundTool::codex});
    SoundCueSettings finishedOff = soundsOn();
    finishedOff.cues[SoundCue::finished].on = false;
    const std::set<SoundCue> own{SoundCue::sessionStart, SoundCue::finished, SoundCue::needsPermission};
    const struct {
        const char *name;
        SoundCueSettings settings;
        std::vector<SoundCue> moments;
    } cases[] = {
        {"on", on, {SoundCue::needsPermission, SoundCue::finished}},
        {"sounds off", off, {}},
        {"without Claude Code", withoutClaude, {}},
        {"the moment off here", finishedOff, {SoundCue::needsPermission}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(SoundsPane::ownMoments(c.settings, own), c.moments) << c.name;
    }
}

TEST(SoundsPaneRules, SwitchesChooseTheToolsAndTheMasterSwitch) {
    using Tools = std::set<SoundTool>;
    // While the master switch is off, the stored tools are only remembered and a click doesn't
    // revive them: with Claude Code and Vibe remembered, clicking Claude Code leaves it alone in
    // the set. While it is on, a click adds or removes one tool, and removing the last also turns
    // the master switch off, so enabled with no tools never results.
    const struct {
        const char *name;
        bool enabled;
        Tools tools;
        SoundTool clicked;
        bool wasOn;
        bool enabledAfter;
        Tools toolsAfter;
    } cases[] = {
        {"Codex while off", false, {SoundTool::claude}, SoundTool::codex, false, true, {SoundTool::codex}},
        {"the only one on", true, {SoundTool::claude}, SoundTool::claude, true, false, {}},
        {"a second one", true, {SoundTool::claude}, SoundTool::vibe, false, true, {SoundTool::claude, SoundTool::vibe}},
        {"one of two off",
         true,
         {SoundTool::claude, SoundTool::codex},
         SoundTool::claude,
         true,
         true,
         {SoundTool::codex}},
        {"remembered tools dropped",
         false,
         {SoundTool::claude, SoundTool::vibe},
         SoundTool::claude,
         false,
         true,
         {SoundTool::claude}},
    };
    for (const auto &c : cases) {
        SoundCueSettings settings = SoundCueSettings::defaults();
        settings.enabled = c.enabled;
        settings.tools = c.tools;
        // Changes the settings in place. The last argument is the state the switch showed when
        // clicked, not the state wanted.
        SoundsPane::toggledTools(settings, c.clicked, c.wasOn);
        EXPECT_EQ(settings.enabled, c.enabledAfter) << c.name;
        EXPECT_EQ(settings.tools, c.toolsAfter) << c.name;
    }
    const SoundCueSettings off = SoundCueSettings::defaults();
    const auto listed = [](const SoundCueSettings &s, std::set<SoundTool> found) {
        return SoundsPane::listedTools(s, found);
    };
    // Claude Code is listed first even when nothing was found and sounds are off. Another tool
    // joins when it was found, or when sounds are on for it, as with Codex in the last check;
    // otherwise the user would have no switch to turn it off again.
    EXPECT_EQ(listed(off, {}), std::vector<SoundTool>{SoundTool::claude});
    EXPECT_EQ(listed(off, {SoundTool::vibe}), (std::vector<SoundTool>{SoundTool::claude, SoundTool::vibe}));
    EXPECT_EQ(listed(soundsOn({SoundTool::codex}), {}), (std::vector<SoundTool>{SoundTool::claude, SoundTool::codex}));
}

TEST(SoundsPaneRules, ClockAndTexts) {
    EXPECT_TRUE(SoundsPane::uses24HourClock(QLocale(QLocale::German, QLocale::Germany)));
    EXPECT_FALSE(SoundsPane::uses24HourClock(QLocale(QLocale::English, QLocale::UnitedStates)));
    // The file panel uses a name that makes sense outside the list: this cue's row is titled just
    // "Finished".
    EXPECT_EQ(SoundsPane::filePanelName(SoundCue::finished), QStringLiteral("Claude finished"));
    EXPECT_EQ(SoundsPane::filePanelName(SoundCue::sessionStart), QStringLiteral("Session starts"));
    EXPECT_EQ(SoundsPane::toolNote(SoundTool::claude), std::nullopt);
    EXPECT_TRUE(SoundsPane::audioNameFilters().front().contains("*.wav"));
    // The page's symbols are in the kit's table and draw.
    for (const char *name : {"speaker.fill", "speaker.wave.3.fill", "moon.fill", "minus.circle", "play.fill"}) {
        const QString path = tarnwick::GlyphCatalog::symbol(QString::fromLatin1(name));
        const tarnwick::SVGPath::Result parsed = tarnwick::SVGPath::parse(path);
        EXPECT_TRUE(parsed.complete && !parsed.segments.empty()) << name;
    }
}

// ---- The page's state and operations ---------------------------------------------------------------------------

TEST(SoundsPaneState, DefaultsShowSoundsOffWithOnlyClaudeCode) {
    Page page;
    SoundsPane &pane = page.make();
    pane.refresh();
    EXPECT_FALSE(pane.enabled());
    // This default is the base for the preview volumes expected in later tests, such as 0.6 times
    // a level of 0.25.
    EXPECT_DOUBLE_EQ(pane.volume(), 0.6);
    EXPECT_TRUE(pane.toolsIntro().startsWith("Sounds are off. "));
    const QVariantList tools = pane.toolRows();
    ASSERT_EQ(tools.size(), 1);
    const QVariantMap claude = tools[0].toMap();
    EXPECT_EQ(claude["name"], "Claude Code");
    EXPECT_EQ(claude["on"], false);
    EXPECT_EQ(claude["help"], "Play sounds in Claude Code");
    EXPECT_EQ(claude["accessibleName"], "Play sounds in Claude Code");
    EXPECT_EQ(pane.inUseTitle(), "Chosen");
    EXPECT_EQ(pane.footText(),
              "New sessions pick up changes; a session that's already open keeps the sounds it started with.");
    // Opening the page has to stay free of side effects: no apply is counted, and Claude Code's
    // settings file must not even be created for a user who never turned sounds on.
    EXPECT_EQ(pane.applyCount(), 0) << "showing the page changes nothing";
    EXPECT_FALSE(QFile::exists(page.places.path("home/.claude/settings.json")));
}

TEST(SoundsPaneState, TheAgentsFoundAnswerLaterAndListTheirSwitches) {
    Page page;
    page.codexFound = true;
    SoundsPane &pane = page.make();
    QSignalSpy changed(&pane, &SoundsPane::changed);
    pane.refresh();
    // The lookups are coroutines, so the list may still be without Codex right after refresh().
    // The assertion also guards the second row, which is read by index below.
    ASSERT_TRUE(waitUntil([&] { return pane.detected().contains(SoundTool::codex); }));
    EXPECT_FALSE(pane.detected().contains(SoundTool::vibe));
    const QVariantList tools = pane.toolRows();
    ASSERT_EQ(tools.size(), 2);
    EXPECT_EQ(tools[1].toMap()["name"], "Codex");
    EXPECT_EQ(tools[1].toMap()["note"], "") << "no note while off";

    // No longer found, but chosen: the switch stays.
    SoundCueSettings chosen = soundsOn({SoundTool::vibe});
    page.store(chosen);
    page.codexFound = false;
    pane.refresh();
    // Waits for the new answer to replace the old one. Reading the rows earlier could still show
    // Codex from the first lookup.
    ASSERT_TRUE(waitUntil([&] { return !pane.detected().contains(SoundTool::codex); }));
    QStringList names;
    for (const QVariant &row : pane.toolRows()) {
        names.append(row.toMap()["name"].toString());
    }
    EXPECT_EQ(names, QStringList({"Claude Code", "Mistral Vibe"}));
    EXPECT_TRUE(pane.toolRows()[1].toMap()["note"].toString().startsWith("Needs Vibe 3.1.1 or newer."));
}

TEST(SoundsPaneState, CodexWhileOffTurnsSoundsOnForCodexAloneAndTheLastSwitchTurnsThemOff) {
    Page page;
    page.codexFound = true;
    SoundsPane &pane = page.make();
    pane.refresh();
    ASSERT_TRUE(waitUntil([&] { return pane.detected().contains(SoundTool::codex); }));

    // The second argument is what the switch showed, so false means turn it on. The default
    // settings remember Claude Code, but they are off, so Codex ends up alone, and Claude Code's
    // file gets no marker until its own switch is clicked.
    pane.toggleTool("codex", false);
    page.settle();
    EXPECT_EQ(pane.applyCount(), 1);
    EXPECT_TRUE(pane.enabled());
    EXPECT_EQ(pane.settings().tools, std::set<SoundTool>{SoundTool::codex});
    EXPECT_EQ(page.stored(), pane.settings());
    EXPECT_TRUE(page.codexHooks().contains("tarnwick")) << page.codexHooks().toStdString();
    EXPECT_FALSE(page.claudeSettings().contains(SoundCueInstaller::marker));
    const QVariantMap codex = pane.toolRows()[1].toMap();
    EXPECT_EQ(codex["on"], true);
    EXPECT_EQ(codex["help"], "Stop playing sounds in Codex");
    EXPECT_EQ(codex["note"], "Codex asks you to trust new hooks once. Choose Trust all next time you start it.");
    EXPECT_TRUE(pane.toolsIntro().startsWith("Tarnwick adds small hooks"));
    EXPECT_EQ(pane.inUseTitle(), "In use");

    pane.toggleTool("claude", false);
    page.settle();
    EXPECT_EQ(pane.applyCount(), 2);
    EXPECT_TRUE(page.claudeSettings().contains(SoundCueInstaller::marker));

    // No wait between the two clicks: the second must build on the first one's result in memory.
    // Codex leaves {claude}, then Claude Code leaves an empty set, which turns the master switch
    // off.
    pane.toggleTool("codex", true);
    pane.toggleTool("claude", true);
    page.settle();
    EXPECT_EQ(pane.applyCount(), 4);
    EXPECT_FALSE(pane.enabled());
    EXPECT_FALSE(page.stored().enabled);
    // Turning sounds off must also take the installed hooks out again. Only the page's own marks
    // are looked for, so the files themselves may remain.
    EXPECT_FALSE(page.claudeSettings().contains(SoundCueInstaller::marker));
    EXPECT_FALSE(page.codexHooks().contains("tarnwick-sound-cue"));
}

TEST(SoundsPaneState, TheWritersRunOnAWorkerOneApplyAtATime) {
    Page page;
    page.store(soundsOn());
    SoundsPane &pane = page.make();
    pane.refresh();
    QSignalSpy applied(&pane, &SoundsPane::applied);

    // The switch returns at once: the choice is saved on the spot, the agents' files follow from the worker.
    pane.setOn(SoundCue::finished, false);
    // Checked without any wait after the switch: the preferences already hold the new choice while
    // the apply is still running and applied has not been sent.
    EXPECT_TRUE(pane.applying());
    EXPECT_FALSE(page.stored().entry(SoundCue::finished).on);
    EXPECT_EQ(applied.count(), 0);
    page.settle();
    EXPECT_EQ(applied.count(), 1);
    EXPECT_TRUE(page.claudeSettings().contains(SoundCueInstaller::marker));
    // The quotes are part of the search, so only the event name itself matches and not a longer
    // one that ends the same way, such as SubagentStop.
    EXPECT_FALSE(page.claudeSettings().contains("\"Stop\""));

    // Changes made while the writers run are applied after them, the newest last.
    pane.setOn(SoundCue::finished, true);
    pane.setOn(SoundCue::finished, false);
    pane.setOn(SoundCue::finished, true);
    // applyCount counts requests, one from before and three now, while the applied signal below
    // counts finished rounds, so the two differ whenever changes pile up behind a running writer.
    EXPECT_EQ(pane.applyCount(), 4);
    page.settle();
    EXPECT_EQ(applied.count(), 2) << "one more run for all three";
    EXPECT_TRUE(page.claudeSettings().contains("\"Stop\"")) << page.claudeSettings().toStdString();
    EXPECT_TRUE(pane.toolErrors().empty());
}

TEST(SoundsPaneState, ToolErrorsShowUnderTheirToolUntilAGoodApply) {
    Page page;
    page.store(soundsOn({SoundTool::claude}));
    // settings.json is a folder: Claude Code's writer fails.
    QDir().mkpath(page.places.path("home/.claude/settings.json"));
    SoundsPane &pane = page.make();
    pane.refresh();
    pane.setOn(SoundCue::sessionStart, true);
    page.settle();
    ASSERT_TRUE(pane.toolErrors().contains(SoundTool::claude));
    EXPECT_FALSE(pane.toolRows()[0].toMap()["error"].toString().isEmpty());

    // With the folder out of the way the writer can create its file, and the next apply clears the
    // error. Nothing clears it before that apply runs.
    QDir(page.places.path("home/.claude/settings.json")).removeRecursively();
    pane.setOn(SoundCue::sessionStart, false);
    page.settle();
    EXPECT_TRUE(pane.toolErrors().empty());
    EXPECT_EQ(pane.toolRows()[0].toMap()["error"], "");

    // An unlisted tool's error is kept but has no switch to show it under: Codex's hook file is a folder,
    // and Codex is neither found nor chosen.
    QDir().mkpath(page.places.path("home/.codex/hooks.json"));
    pane.setOn(SoundCue::sessionStart, true);
    page.settle();
    // Codex isn't chosen, yet its writer has run and failed, so an apply reaches the agents' files
    // beyond the chosen tools. The error must not turn up under Claude Code's switch instead.
    ASSERT_TRUE(pane.toolErrors().contains(SoundTool::codex));
    EXPECT_FALSE(pane.isListed(SoundTool::codex));
    ASSERT_EQ(pane.toolRows().size(), 1);
    EXPECT_EQ(pane.toolRows()[0].toMap()["error"], "");
}

TEST(SoundsPaneState, ThePagerAndTheStripsFirstPlace) {
    // Using the third pack, index 2, still opens at the start, while index 4 opens at 3 with its
    // left neighbour showing. leading() stays empty for the first three, and leadingIndex() turns
    // that into 0.
    const struct {
        int inUse;
        int leading;
    } cases[] = {{0, 0}, {1, 0}, {2, 0}, {4, 3}, {7, 6}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.inUse);
        Page page;
        SoundCueSettings settings = SoundCueSettings::defaults();
        settings.apply(SoundPack::all()[static_cast<size_t>(c.inUse)]);
        page.store(settings);
        SoundsPane &pane = page.make();
        pane.refresh();
        EXPECT_EQ(pane.leadingIndex(), c.leading);
        EXPECT_EQ(pane.leading().has_value(), c.inUse >= 3);
        EXPECT_EQ(pane.shownPack().id, SoundPack::all()[static_cast<size_t>(c.inUse)].id);
    }

    Page page;
    SoundsPane &pane = page.make();
    pane.refresh();
    // Records each place on the way to the end. From 0 the steps go to 3 and then 6, where the
    // packs left are already in view, so the loop stops without reaching 7. The way back is 6, 3,
    // 0.
    std::vector<int> places{pane.leadingIndex()};
    EXPECT_FALSE(pane.canShowEarlier());
    while (pane.canShowMore()) {
        pane.showMorePacks();
        places.push_back(pane.leadingIndex());
    }
    EXPECT_EQ(places, (std::vector<int>{0, 3, 6}));
    pane.showEarlierPacks();
    EXPECT_EQ(pane.leadingIndex(), 3);
    pane.showEarlierPacks();
    EXPECT_EQ(pane.leadingIndex(), 0);
    EXPECT_FALSE(pane.canShowEarlier());
    // Four is the first place from which nothing more is offered, as packs 4 to 7 are the last
    // four. Moving the strip saves nothing, hence no applies.
    pane.setLeadingIndex(4);
    EXPECT_FALSE(pane.canShowMore());
    EXPECT_EQ(pane.applyCount(), 0);
}

TEST(SoundsPaneState, TheHeroBrowsesUsesAndPlaysPacks) {
    Page page;
    SoundsPane &pane = page.make();
    pane.refresh();
    const SoundPack &first = SoundPack::all()[0];
    const SoundPack &third = SoundPack::all()[2];
    // Fresh defaults match the first pack, so it counts as in use before the user has chosen
    // anything.
    QVariantMap hero = pane.hero();
    EXPECT_EQ(hero["id"], first.id);
    EXPECT_EQ(hero["inUse"], true);
    EXPECT_EQ(hero["top"], first.name + ".");

    pane.browse(third.id);
    hero = pane.hero();
    EXPECT_EQ(hero["id"], third.id);
    EXPECT_EQ(hero["inUse"], false);
    EXPECT_EQ(hero["useTitle"], "Use " + third.name);
    EXPECT_EQ(hero["useAccessibleName"], "Use the " + third.name + " pack");
    EXPECT_EQ(hero["sampleAccessibleName"], "Play a sample of the " + third.name + " pack");
    EXPECT_EQ(pane.applyCount(), 0) << "a tile click changes no setting";
    EXPECT_EQ(page.stored(), SoundCueSettings::defaults());
    // Counts rather than looks for the tile, so that browsing must also have cleared the mark on
    // the tile shown before.
    int showing = 0;
    for (const QVariant &tile : pane.tiles()) {
        showing += tile.toMap()["showing"].toBool() ? 1 : 0;
    }
    EXPECT_EQ(showing, 1);

    pane.playSample(third.id);
    ASSERT_EQ(page.played.size(), 1u);
    EXPECT_DOUBLE_EQ(page.played[0].volume, 0.6);

    // Using a pack while sounds are off: saved, nothing installed, "Chosen".
    pane.usePack(third.id);
    page.settle();
    EXPECT_EQ(pane.applyCount(), 1);
    // Using a pack plays a sample as well, the second after the explicit one above.
    EXPECT_EQ(page.played.size(), 2u);
    ASSERT_TRUE(page.stored().packInUse().has_value());
    EXPECT_EQ(page.stored().packInUse()->id, third.id);
    EXPECT_FALSE(page.stored().enabled);
    EXPECT_FALSE(page.claudeSettings().contains(SoundCueInstaller::marker));
    EXPECT_EQ(pane.hero()["inUse"], true);
    EXPECT_EQ(pane.inUseTitle(), "Chosen");

    // The user's own mix matches no pack: no tile in use, the hero on the first pack.
    Page mixed;
    SoundCueSettings mix = SoundCueSettings::defaults();
    // One changed cue is enough for the mix to match no pack, though all the others still have the
    // first pack's sounds.
    mix.cues[SoundCue::finished].sound = SoundChoice::system("bell");
    mixed.store(mix);
    SoundsPane &mixedPane = mixed.make();
    mixedPane.refresh();
    for (const QVariant &tile : mixedPane.tiles()) {
        EXPECT_FALSE(tile.toMap()["inUse"].toBool());
    }
    EXPECT_EQ(mixedPane.hero()["id"], first.id);
    EXPECT_EQ(mixedPane.hero()["inUse"], false);
}

TEST(SoundsPaneState, TheVolumeAppliesOnceOnRelease) {
    Page page;
    page.store(soundsOn());
    SoundsPane &pane = page.make();
    pane.refresh();
    // Stands for dragging the slider: each value changes only the pane's own copy, so a drag
    // doesn't rewrite the agents' files at every step. commitVolume() then saves the last value,
    // 0.3.
    for (double v : {0.5, 0.4, 0.3}) {
        pane.setVolume(v);
    }
    EXPECT_EQ(pane.applyCount(), 0);
    EXPECT_DOUBLE_EQ(page.stored().volume, 0.6);
    pane.previewCue("finished");
    EXPECT_DOUBLE_EQ(page.played.back().volume, 0.3) << "previews follow the slider at once";
    pane.commitVolume();
    EXPECT_EQ(pane.applyCount(), 1);
    EXPECT_DOUBLE_EQ(page.stored().volume, 0.3);
}

TEST(SoundsPaneState, RefreshReadsSettingsChangedElsewhere) {
    Page page;
    // The pane is loaded before the store below, so it holds the old settings, with sounds off. If
    // refresh() kept them, the next save, here from adding a quiet time, would write them back
    // over the newer choice.
    SoundsPane &pane = page.make();
    pane.refresh();
    // The setup guide turns sounds on for Codex while the page stays alive.
    page.store(soundsOn({SoundTool::codex}));
    pane.refresh();
    EXPECT_TRUE(pane.enabled());
    pane.addQuietTime();
    EXPECT_EQ(page.stored().tools, std::set<SoundTool>{SoundTool::codex}) << "the guide's choice is kept";
    EXPECT_TRUE(page.stored().enabled);
}

TEST(SoundsPaneState, RowsShowLevelsTitlesAndDefaults) {
    Page page;
    SoundCueSettings settings = soundsOn();
    // Not one of the offered steps on purpose: the row's help and the menu's check both have to
    // show it as 50%.
    settings.cues[SoundCue::finished].level = 0.6;
    // Erased, not switched off: with no entry stored, a row must fall back to the cue's default,
    // which is off for session start and on for waiting.
    settings.cues.erase(SoundCue::sessionStart);
    settings.cues.erase(SoundCue::waiting);
    page.store(settings);
    SoundsPane &pane = page.make();
    pane.refresh();
    const QVariantMap finished = pane.momentRow(SoundCue::finished);
    EXPECT_EQ(finished["menuHelp"], "Sound and level (50%)");
    EXPECT_EQ(finished["title"], "Finished");
    EXPECT_EQ(finished["menuAccessibleName"], "Sound for Finished: " + finished["shortTitle"].toString());
    EXPECT_EQ(finished["playHelp"], "Play " + finished["shortTitle"].toString());
    const auto menu = pane.menu(SoundCue::finished);
    ASSERT_FALSE(menu.empty());
    EXPECT_EQ(menu[0].title, "Level");
    // The order counts as well as the check, because QML picks items by position: index 2 in this
    // section is 50%.
    EXPECT_EQ(texts(menu[0].items), QStringList({"100%", "75%", "50% ✓", "25%"}));
    EXPECT_EQ(pane.momentRow(SoundCue::needsPermission)["menuHelp"], "Sound and level");

    // Cues without entries show their defaults.
    EXPECT_EQ(pane.momentRow(SoundCue::sessionStart)["on"], false);
    EXPECT_EQ(pane.momentRow(SoundCue::waiting)["on"], true);
    EXPECT_EQ(pane.momentRow(SoundCue::waiting)["subtitle"], "After a minute idle");
    EXPECT_EQ(pane.momentRow(SoundCue::waiting)["shortTitle"],
              SoundsPane::shortTitle(SoundCueSettings::defaultEntry(SoundCue::waiting), {}));

    // The sections: Level, the catalogue's groups, System, Your sounds with "Choose a file…".
    QStringList titles;
    for (const auto &s : menu) {
        titles.append(s.title);
    }
    // The three besides the catalogue's groups are Level, System and Your sounds. A section for
    // files on this computer would make it four.
    EXPECT_EQ(titles.size(), static_cast<int>(SoundPack::catalog().size()) + 3);
    EXPECT_EQ(titles.mid(titles.size() - 2), QStringList({"System", "Your sounds"}));
    EXPECT_EQ(menu.back().items.back().text, "Choose a file…");
    EXPECT_EQ(menu.back().items.back().action, MenuItem::Action::chooseFile);
    EXPECT_EQ(section(menu, "On this computer"), nullptr) << "no section without such files";
}

TEST(SoundsPaneState, MenuChoicesSelectLevelAndRandom) {
    Page page;
    page.store(soundsOn());
    SoundsPane &pane = page.make();
    pane.refresh();
    const std::vector<SoundChoice> family = builtInFamily();
    ASSERT_GE(family.size(), 2u);

    // The family's random item.
    pane.select(SoundCue::finished, family[0], true);
    EXPECT_EQ(pane.applyCount(), 1);
    EXPECT_EQ(page.stored().entry(SoundCue::finished).sound, family[0]);
    EXPECT_TRUE(page.stored().entry(SoundCue::finished).random);
    ASSERT_EQ(page.played.size(), 1u);
    EXPECT_TRUE(page.played[0].random);
    // Looks through all the sound sections, so a check left on any plain sound would be counted
    // too. Level is skipped because it has a check of its own.
    int checked = 0;
    for (const auto &s : pane.menu(SoundCue::finished)) {
        if (s.title == "Level") {
            continue;
        }
        for (const MenuItem &item : s.items) {
            if (item.checked) {
                ++checked;
                EXPECT_TRUE(item.random) << item.text.toStdString();
            }
        }
    }
    EXPECT_EQ(checked, 1) << "only the random item carries the check";

    // A plain member turns random off.
    pane.select(SoundCue::finished, family[1], false);
    EXPECT_FALSE(page.stored().entry(SoundCue::finished).random);
    EXPECT_EQ(page.stored().entry(SoundCue::finished).sound, family[1]);

    // A level keeps the sound; the preview plays at the volume times the level.
    pane.setLevel(SoundCue::finished, 0.25);
    EXPECT_DOUBLE_EQ(page.stored().entry(SoundCue::finished).level, 0.25);
    EXPECT_EQ(page.stored().entry(SoundCue::finished).sound, family[1]);
    // Levels scale the page's volume instead of replacing it: 0.6 times 0.25 plays at 0.15.
    EXPECT_DOUBLE_EQ(page.played.back().volume, 0.6 * 0.25);

    // Through the flat menu QML uses: the "50%" item of the Level section.
    EXPECT_FALSE(pane.chooseMenuItem("finished", 0, 2));
    // Section 0 is Level and its item 2 is 50%. The call returned false because the choice was
    // carried out at once; true is kept for the item that needs the file dialog, which QML has to
    // open itself.
    EXPECT_DOUBLE_EQ(page.stored().entry(SoundCue::finished).level, 0.5);
    const auto menu = pane.menu(SoundCue::finished);
    EXPECT_TRUE(pane.chooseMenuItem("finished", static_cast<int>(menu.size()) - 1,
                                    static_cast<int>(menu.back().items.size()) - 1))
        << "Choose a file… asks for the dialog";
    EXPECT_EQ(pane.filePanelTitle("finished"), "Pick a short sound for “Claude finished”");

    // An off row still previews; its switch applies.
    pane.setCueOn("planApproved", false);
    // Taken after the switch, so the check counts only what previewCue adds, whatever was played
    // before.
    const size_t before = page.played.size();
    pane.previewCue("planApproved");
    EXPECT_EQ(page.played.size(), before + 1);
}

TEST(SoundsPaneState, FilesOnThisComputerImportAsCustomSounds) {
    // This folder comes from the program's data path and not from the page's own places, so the
    // test has to remove it itself at the end.
    const QString folder = tarnwick::platform::Paths::dataHome() + "/sounds";
    ASSERT_TRUE(QDir().mkpath(folder));
    // The QFile is closed and flushed as the lambda returns, so the bytes are on disk before the
    // page looks for them.
    const auto put = [&](const QString &name, const QByteArray &bytes) {
        QFile file(folder + "/" + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    put("knock-1.aiff", "one");
    put("knock-2.aiff", "two");
    put("7.aiff", "seven");
    Page page;
    page.store(soundsOn());
    // A custom sound named like a file there hides that file.
    page.places.write("Sounds/7.aiff", "seven");
    SoundsPane &pane = page.make();
    pane.refresh();
    const auto menu = pane.menu(SoundCue::finished);
    const auto *here = section(menu, "On this computer");
    // Both pointers lead into the local menu, which is a copy. They stay good after the import
    // changes the pane's own lists, so the file list can be handed straight to addCustomSound().
    ASSERT_NE(here, nullptr);
    EXPECT_EQ(texts(here->items), QStringList({"knock (random)", "knock-1", "knock-2"}));
    const auto *yours = section(menu, "Your sounds");
    ASSERT_NE(yours, nullptr);
    EXPECT_EQ(texts(yours->items), QStringList({"7", "Choose a file…"}));

    // The random item imports both, selects the first with random on and drops both from the list.
    pane.addCustomSound(here->items[0].files, SoundCue::finished);
    const SoundCueSettings::Entry entry = page.stored().entry(SoundCue::finished);
    EXPECT_EQ(entry.sound, SoundChoice::custom("knock-1.aiff"));
    EXPECT_TRUE(entry.random);
    EXPECT_TRUE(entry.on);
    // Once imported, both names exist among the user's sounds, and files with such names aren't
    // offered again. Together with the 7.aiff planted above that makes three custom sounds, though
    // only one preview is played.
    EXPECT_TRUE(pane.macSounds().isEmpty());
    EXPECT_EQ(section(pane.menu(SoundCue::finished), "On this computer"), nullptr);
    EXPECT_EQ(pane.customSounds().size(), 3u);
    EXPECT_EQ(page.places.read("Sounds/knock-2.aiff"), "two");
    EXPECT_EQ(pane.momentRow(SoundCue::finished)["shortTitle"], "knock");
    EXPECT_EQ(page.played.size(), 1u);
    // Files left here would show up in other tests' menus, such as the one that expects no section
    // for this computer.
    QDir(folder).removeRecursively();
}

TEST(SoundsPaneState, AFailedImportShowsItsReasonAndChangesNoCue) {
    Page page;
    page.store(soundsOn());
    SoundsPane &pane = page.make();
    pane.refresh();
    const SoundCueSettings before = page.stored();
    // The sounds folder is a file: nothing can be copied into it.
    page.places.write("Sounds", "not a folder");
    // The source itself is a good file, so the failure can come only from the destination.
    const QString source = page.places.write("ding.wav", "ding");
    pane.addCustomSound({source}, SoundCue::finished);
    ASSERT_TRUE(pane.error().has_value());
    EXPECT_TRUE(pane.footIsError());
    EXPECT_TRUE(pane.footText().startsWith("Couldn't add that file: ")) << pane.footText().toStdString();
    // The reason's wording depends on the system, so the test asks only that something follows the
    // prefix.
    EXPECT_GT(pane.footText().size(), QStringLiteral("Couldn't add that file: ").size());
    EXPECT_EQ(pane.applyCount(), 0);
    // Both copies are compared, the pane's and the saved one: a failed import must not select a
    // sound that was never copied, nor turn the cue on, save or play anything.
    EXPECT_EQ(pane.settings(), before);
    EXPECT_EQ(page.stored(), before);
    EXPECT_TRUE(page.played.empty());

    // The next good apply clears it.
    pane.setOn(SoundCue::sessionStart, true);
    EXPECT_FALSE(pane.error().has_value());
}

TEST(SoundsPaneState, QuietTimesAddRemoveAndStoreMinutes) {
    Page page;
    page.store(soundsOn());
    SoundsPane &pane = page.make();
    pane.refresh();
    EXPECT_TRUE(pane.quietTimeRows().isEmpty());
    pane.addQuietTime();
    pane.addQuietTime();
    EXPECT_EQ(pane.applyCount(), 2);
    const std::vector<QuietTime> spans = page.stored().quietTimes;
    ASSERT_EQ(spans.size(), 2u);
    // The rows are changed and removed by id, so two spans with the same times still need
    // different ones.
    EXPECT_NE(spans[0].id, spans[1].id);
    for (const QuietTime &span : spans) {
        // Times are minutes since midnight: 22 * 60 is 1320 and 8 * 60 is 480. The end lies before
        // the start, so the span runs into the next day.
        EXPECT_EQ(span.start, 1320);
        EXPECT_EQ(span.end, 480);
    }
    const QVariantMap row = pane.quietTimeRows()[0].toMap();
    EXPECT_EQ(row["startHour"], 22);
    EXPECT_EQ(row["endHour"], 8);
    EXPECT_EQ(row["nextDay"], true);

    const QString first = spans[0].id.toString(QUuid::WithoutBraces);
    // The picks build on each other and on the default 22:00 to 08:00. The end becomes 450, then 0
    // for midnight, which must be stored as a real time and not taken for unset; then the start
    // moves to 480 and the end to 1320, leaving a span within one day.
    const struct {
        bool end;
        int hour;
        int minute;
        int stored;
    } picks[] = {{true, 7, 30, 450}, {true, 0, 0, 0}, {false, 8, 0, 480}, {true, 22, 0, 1320}};
    for (const auto &p : picks) {
        pane.setQuietTime(first, p.end, p.hour, p.minute);
        const QuietTime span = page.stored().quietTimes[0];
        EXPECT_EQ(p.end ? span.end : span.start, p.stored);
    }
    EXPECT_EQ(pane.quietTimeRows()[0].toMap()["nextDay"], false) << "08:00 to 22:00";
    // With start and end both at 480 the span counts as running to 08:00 on the next day, not as
    // an empty one.
    pane.setQuietTime(first, true, 8, 0);
    EXPECT_EQ(pane.quietTimeRows()[0].toMap()["nextDay"], true) << "an end equal to the start";

    pane.removeQuietTime(first);
    ASSERT_EQ(page.stored().quietTimes.size(), 1u);
    EXPECT_EQ(page.stored().quietTimes[0].id, spans[1].id);
}

TEST(SoundsPaneState, OwnHooksBannerAndTurningThoseMomentsOff) {
    Page page;
    SoundCueSettings settings = soundsOn();
    // Set away from full level, so that switching the moment off by resetting its entry would show
    // up in the checks below.
    settings.cues[SoundCue::finished].level = 0.5;
    settings.cues[SoundCue::finished].random = false;
    page.store(settings);
    writeOwnHook(page, {SoundCue::needsPermission, SoundCue::finished, SoundCue::sessionStart});
    SoundsPane &pane = page.make();
    pane.refresh();
    // Three hooks are in the file but two are counted, as session start is off here and plays only
    // the user's sound.
    EXPECT_EQ(pane.ownHooksText(), "Your own Claude Code hooks already play sounds at 2 of these moments, so "
                                   "you'll hear both.");
    EXPECT_EQ(pane.ownMomentTitles(), QStringList({"Needs your permission", "Finished"}));

    pane.setReviewingOwnSounds(true);
    const SoundCueSettings::Entry finishedBefore = pane.settings().entry(SoundCue::finished);
    pane.turnOffOwnMoments();
    // The preferences change at once, but Claude Code's file is rewritten by the worker, and it is
    // read further down to see that the user's own command survived.
    page.settle();
    EXPECT_FALSE(pane.reviewingOwnSounds());
    EXPECT_TRUE(pane.ownHooksText().isEmpty());
    const SoundCueSettings stored = page.stored();
    EXPECT_FALSE(stored.entry(SoundCue::needsPermission).on);
    EXPECT_FALSE(stored.entry(SoundCue::finished).on);
    EXPECT_EQ(stored.entry(SoundCue::finished).sound, finishedBefore.sound);
    EXPECT_EQ(stored.entry(SoundCue::finished).random, finishedBefore.random);
    EXPECT_DOUBLE_EQ(stored.entry(SoundCue::finished).level, 0.5);
    EXPECT_TRUE(stored.entry(SoundCue::waiting).on) << "the other moments are untouched";
    EXPECT_EQ(stored.entry(SoundCue::sessionStart).on, settings.entry(SoundCue::sessionStart).on);
    EXPECT_TRUE(page.claudeSettings().contains("own.oga")) << "the user's hooks stay";
    // The user's hooks are still found at all three moments. The banner went because the page no
    // longer plays at them, not because the hooks were forgotten.
    EXPECT_EQ(pane.ownSounds().size(), 3u);

    // No banner while sounds are off.
    Page off;
    writeOwnHook(off, {SoundCue::finished});
    SoundsPane &offPane = off.make();
    offPane.refresh();
    EXPECT_TRUE(offPane.ownHooksText().isEmpty());
}
