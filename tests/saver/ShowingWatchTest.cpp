// The saver program's process-wide watch with doubles for the views, the clock, the screens and the input:
// which views animate, when a showing begins and ends, born hidden, and the live events.
#include "saver/program/ShowingWatch.h"
#include "saver/program/ActivitySignal.h"
#include "usage/ActivityBroadcaster.h"

#include <gtest/gtest.h>

#include <memory>

using namespace tarnwick;

namespace {

// Records what the watch does to a view: setLive stores the decision and liveEvent keeps every
// event passed on, so a test can tell which views were reached. Creation times are in seconds on
// the same scale as World::now.
struct FakeInstance : SaverInstance {
    explicit FakeInstance(double createdAt, bool isPreviewView = false)
        : made(createdAt)
        , preview(isPreviewView) {}
    bool isPreview() const override { return preview; }
    double created() const override { return made; }
    bool isLive() const override { return live; }
    void setLive(bool value) override { live = value; }
    void liveEvent(qint64 tokens, const QString &source, const QString &kind) override {
        events.push_back({tokens, source, kind});
    }
    double made;
    bool preview;
    bool live = false;
    std::vector<ShowingWatch::Activity> events;
};

// Holds the watch together with the state it observes. The callbacks read the fields through the
// captured this, so a test changes a field and the next call on the watch sees it. For the same
// reason a World must stay where it was built; after a move the callbacks would still point at the
// old object.
struct World {
    World() {
        ShowingEnvironment environment;
        environment.now = [this] { return now; };
        environment.screens = [this] { return screens; };
        environment.engineRunning = [this] { return engine; };
        environment.settingsPicker = [this] { return picker; };
        // Derived from two fields: advancing now alone is a pause in input, setting lastInput to
        // now is fresh input. At the start it gives 1000 s, so no test begins with recent input.
        environment.secondsSinceInput = [this] { return now - lastInput; };
        environment.stopMarkerModified = [this] { return marker; };
        environment.cpuSeconds = [] { return 1.5; };
        environment.log = [this](const QString &line) { lines << line; };
        watch = std::make_unique<ShowingWatch>(environment);
    }
    FakeInstance &make(double created, bool preview = false) {
        // The views are held by pointer because the watch keeps working with the raw address and
        // tests keep the returned reference; both stay valid when the vector grows.
        views.push_back(std::make_unique<FakeInstance>(created, preview));
        watch->add(views.back().get());
        return *views.back();
    }
    // Lists the views in the order they were made, not by creation time, so expectations line up
    // with the calls to make.
    QStringList live() const {
        QStringList list;
        for (const auto &view : views) {
            list << (view->live ? QStringLiteral("live") : QStringLiteral("still"));
        }
        return list;
    }
    double now = 1000;
    int screens = 1;
    bool engine = false;
    bool picker = false;
    double lastInput = 0;
    std::optional<double> marker;
    QStringList lines;
    std::vector<std::unique_ptr<FakeInstance>> views;
    // Declared last so that it is destroyed first, while the views and the fields its callbacks
    // read still exist.
    std::unique_ptr<ShowingWatch> watch;
};

const QString L = QStringLiteral("live");
const QString S = QStringLiteral("still");

TEST(ShowingWatch, TheNewestViewsPerScreenAnimateAndTheOlderAreSpareCopies) {
    World world;
    world.screens = 2;
    world.make(900);
    world.make(990);
    world.watch->begin(QStringLiteral("startAnimation"));
    EXPECT_EQ(world.live(), QStringList({L, L})); // all older than the showing: the newest overall
    world.make(1000);
    world.make(1001);
    world.watch->refreshLiveness();
    EXPECT_EQ(world.live(), QStringList({S, S, L, L}));
    EXPECT_TRUE(world.lines.contains(QStringLiteral("live=false (spare copy)")));
    EXPECT_TRUE(world.lines.contains(QStringLiteral("live=true (showing)")));
    // Three new ones: the oldest of them is a spare copy as well.
    world.make(1002);
    // With two screens the places go to 1001 and 1002, so the view made at 1000 loses its own.
    world.watch->refreshLiveness();
    EXPECT_EQ(world.live(), QStringList({S, S, S, L, L}));
    // No screens reported counts as one.
    world.screens = 0;
    world.watch->refreshLiveness();
    EXPECT_EQ(world.live(), QStringList({S, S, S, S, L}));
}

TEST(ShowingWatch, PreviewsAreAlwaysLiveAndThePickerLightsTheNewest) {
    World world;
    world.screens = 2;
    // The preview is newer than all the others but uses up no screen: once the picker is open,
    // both 2 and 3 light up next to it.
    FakeInstance &preview = world.make(1200, true);
    world.make(1);
    world.make(2);
    world.make(3);
    world.watch->refreshLiveness();
    EXPECT_EQ(world.live(), QStringList({L, S, S, S}));
    // The picker lights views although no showing has begun.
    world.picker = true;
    world.watch->refreshLiveness();
    EXPECT_EQ(world.live(), QStringList({L, S, L, L}));
    EXPECT_TRUE(world.lines.contains(QStringLiteral("live=true (screen-saver settings picker)")));
    world.watch->begin(QStringLiteral("startAnimation"));
    world.watch->end(QStringLiteral("didstop"));
    EXPECT_TRUE(preview.live);
    // Several refreshes, a begin and an end have passed, yet the line is there once: a view whose
    // state is unchanged is not logged again.
    EXPECT_EQ(world.lines.count(QStringLiteral("live=true (preview)")), 1);
}

TEST(ShowingWatch, ASecondBeginKeepsTheStartAndAnEndWhileNotShowingWritesNothing) {
    World world;
    world.make(1000);
    world.watch->begin(QStringLiteral("startAnimation"));
    world.now = 1010;
    world.watch->begin(QStringLiteral("ActiveChanged(true)"));
    EXPECT_EQ(world.watch->showingSince(), 1000);
    // The filter matches only session lines here, since "live=true (showing)" has no "showing ("
    // in it and no "not showing (" line exists yet.
    EXPECT_EQ(world.lines.filter(QStringLiteral("showing (")).size(), 1);
    // The reading was taken at the first begin; the second one at 1010 did not replace it.
    EXPECT_EQ(world.watch->cpuAtSessionLog(), std::pair(1.5, 1000.0));
    world.watch->liveEvent({5, QStringLiteral("claude"), QStringLiteral("answer")});
    world.watch->end(QStringLiteral("ActiveChanged(false)"));
    // The session line with its event count therefore comes before the lines of the views.
    EXPECT_EQ(world.lines.last(), QStringLiteral("live=false (not showing)"));
    EXPECT_TRUE(world.lines.contains(QStringLiteral("not showing (ActiveChanged(false)), 1 live events")));
    const qsizetype count = world.lines.size();
    world.watch->liveEvent({5, QStringLiteral("claude"), QStringLiteral("answer")});
    world.watch->end(QStringLiteral("ActiveChanged(false)"));
    EXPECT_EQ(world.lines.size(), count);
    // One event came during the showing and one after it, but with no showing under way the count
    // reads zero.
    EXPECT_EQ(world.watch->liveEventsThisShowing(), 0);
}

TEST(ShowingWatch, SustainedInputAfterTheFirst20SecondsEndsTheShowing) {
    World world;
    world.make(1000);
    world.watch->begin(QStringLiteral("startAnimation"));
    // Stops at the given time or as soon as the showing ends. The half-second step still runs
    // after the tick that ended it, so now is then 0.5 past that tick.
    const auto run = [&world](double until, double gap) {
        // Input every `gap` seconds, the watch ticking every half second.
        for (; world.now < until && world.watch->showing(); world.now += 0.5) {
            // Half seconds are exact in binary, so comparing the remainder with zero is reliable.
            if (std::fmod(world.now, gap) == 0) {
                world.lastInput = world.now;
            }
            world.watch->tick();
        }
    };
    run(1020, 1); // the first 20 s are ignored
    EXPECT_TRUE(world.watch->showing());
    // Input that counts starts at 1020 at the earliest, and the last tick is at 1025.5, short of
    // the 8 s limit.
    run(1026, 1);
    EXPECT_TRUE(world.watch->showing());
    // The last input was at 1025, so this tick sees a gap of 5 s.
    world.now = 1030; // a pause of 3 s or more restarts the count
    world.watch->tick();
    // Input resumes at 1030 and the last tick here is at 1037, so the run is 7 s long. The next
    // call reaches the tick at 1038 and the showing ends.
    run(1037.5, 1);
    EXPECT_TRUE(world.watch->showing());
    run(1040, 1);
    EXPECT_FALSE(world.watch->showing());
    EXPECT_TRUE(world.lines.contains(QStringLiteral("not showing (input for 8s), 0 live events")));
    EXPECT_EQ(world.now, 1038.5); // 8 s after the input run began at 1030.5
}

TEST(ShowingWatch, BornHiddenStaysStillUntilARealStart) {
    struct Case {
        std::optional<double> marker;
        bool engine;
        bool hidden;
    };
    // The clock stands at 1000. A marker 2 s old hides the process, unless the engine is already
    // running; one 5 s old, or none at all, does not.
    const Case cases[] = {{998, false, true}, {998, true, false}, {995, false, false}, {std::nullopt, false, false}};
    for (const Case &c : cases) {
        World world;
        world.marker = c.marker;
        world.engine = c.engine;
        world.make(1000);
        world.watch->start();
        // The repeated call must leave the same state as a single one.
        world.watch->start();
        EXPECT_EQ(world.watch->showing(), !c.hidden);
        EXPECT_EQ(world.lines.contains(QStringLiteral("born hidden, staying still")), c.hidden);
        if (c.hidden) {
            EXPECT_EQ(world.live(), QStringList({S}));
            // Without the engine, a tick does not bring a hidden process to life.
            world.watch->tick();
            EXPECT_FALSE(world.watch->showing());
            world.engine = true; // the engine appearing is a real start
            world.watch->tick();
            EXPECT_TRUE(world.lines.contains(QStringLiteral("showing (engine started)")));
            EXPECT_EQ(world.live(), QStringList({L}));
        } else {
            EXPECT_TRUE(world.lines.contains(QStringLiteral("showing (process start)")));
        }
    }
}

TEST(ShowingWatch, LiveEventsReachTheLiveViewsAndTheFirstIsLoggedOncePerShowing) {
    World world;
    FakeInstance &spare = world.make(10);
    FakeInstance &shown = world.make(1000);
    // It is still kept in liveEvents(), hence three entries below while the shown view received
    // two. It does not use up the "first live event" line either, which goes to the 1200 tokens.
    world.watch->liveEvent({7, QStringLiteral("codex"), QStringLiteral("edit")}); // not showing: no line
    world.watch->begin(QStringLiteral("startAnimation"));
    world.watch->liveEvent({1200, QStringLiteral("codex"), QStringLiteral("edit")});
    world.watch->liveEvent({300, QStringLiteral("claude"), QStringLiteral("tool")});
    EXPECT_EQ(world.lines.filter(QStringLiteral("first live event")),
              QStringList({QStringLiteral("first live event this showing: 1200 tokens")}));
    EXPECT_TRUE(spare.events.empty());
    ASSERT_EQ(shown.events.size(), 2u);
    EXPECT_EQ(shown.events[0].source, QStringLiteral("codex"));
    EXPECT_EQ(world.watch->liveEvents().size(), 3u);
    EXPECT_EQ(world.watch->lastLiveEvent(), 1000);
    // The list is handed out for modification. Once it is empty, the last event time comes from
    // the value set for pruned events, and there is none until that is set.
    world.watch->liveEvents().clear();
    EXPECT_EQ(world.watch->lastLiveEvent(), std::nullopt);
    world.watch->setLastPrunedLiveEvent(990);
    EXPECT_EQ(world.watch->lastLiveEvent(), 990);
}

TEST(ShowingWatch, MissingOrMistypedActivityArgumentsTakeTheDefaults) {
    const auto a = ShowingWatch::activity({QVariant(qlonglong(42)), QStringLiteral("codex"), QStringLiteral("tool")});
    EXPECT_EQ(a.tokens, 42);
    EXPECT_EQ(a.source, QStringLiteral("codex"));
    EXPECT_EQ(a.kind, QStringLiteral("tool"));
    // The types are checked, not converted: the text "42" does not become a number, though
    // QVariant could do it, and the number 7 is no source. The absent third argument gets its
    // default as well.
    const auto b = ShowingWatch::activity({QStringLiteral("42"), QVariant(qlonglong(7))});
    EXPECT_EQ(b.tokens, 0);
    EXPECT_EQ(b.source, QStringLiteral("claude"));
    EXPECT_EQ(b.kind, QStringLiteral("answer"));
    EXPECT_EQ(ShowingWatch::activity({}).tokens, 0);
}

TEST(ShowingWatch, TheProgramListensForTheSignalTheAppSends) {
    // The texts are compared, not the pointers. A difference in any of the three would leave the
    // program listening for something the app never sends.
    EXPECT_STREQ(ActivitySignal::objectPath, ActivityBroadcaster::objectPath);
    EXPECT_STREQ(ActivitySignal::interfaceName, ActivityBroadcaster::interfaceName);
    EXPECT_STREQ(ActivitySignal::signalName, ActivityBroadcaster::signalName);
}

} // namespace
