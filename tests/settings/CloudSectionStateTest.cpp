// The "Claude Code in the cloud" card's state: its step rows, making the key, the copies and their marks, the
// repository switch, the walkthrough it presents and the progress watch, with the clipboard, the browser and
// the waits as fakes.
#include "RunTask.h"

#include "agents/CloudSessionsSetup.h"
#include "agents/CloudSetupWalkthrough.h"
#include "platform/Preferences.h"
#include "service/DebugLog.h"
#include "service/DebugLogFile.h"
#include "settings/CloudSectionState.h"
#include "settings/SettingsStyle.h"

#include <gtest/gtest.h>

#include <QCoroFuture>
#include <QPromise>
#include <QTemporaryDir>

#include <memory>
#include <stdexcept>

using namespace std::chrono_literals;
using tarnwick::CloudSectionState;
using tarnwick::DebugLog;
using tarnwick::Instance;
using tarnwick::SettingsStyle;
using tarnwick::platform::Preferences;
using tarnwick::test::waitUntil;
namespace setup = tarnwick::CloudSessionsSetup;
using Progress = setup::Progress;

namespace {

QCoro::Task<void> awaitFuture(QFuture<void> future) {
    co_await future;
}

// Waits that end only when the test ends them, however long they were asked to last.
struct Sleeps {
    struct Pending {
        std::chrono::milliseconds duration;
        std::shared_ptr<QPromise<void>> promise;
    };
    std::vector<Pending> all;

    QCoro::Task<void> sleep(std::chrono::milliseconds duration) {
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        all.push_back({duration, promise});
        return awaitFuture(promise->future());
    }
    // How many waits of `duration` have not ended yet.
    int open(std::chrono::milliseconds duration) const {
        int count = 0;
        for (const Pending &p : all) {
            count += p.duration == duration && !p.promise->future().isFinished() ? 1 : 0;
        }
        return count;
    }
    int asked(std::chrono::milliseconds duration) const {
        return static_cast<int>(
            std::count_if(all.begin(), all.end(), [&](const Pending &p) { return p.duration == duration; }));
    }
    // Ends every open wait of `duration`.
    void end(std::chrono::milliseconds duration) {
        for (Pending &p : all) {
            if (p.duration == duration && !p.promise->future().isFinished()) {
                p.promise->finish();
            }
        }
    }
};

Instance key(QString id, std::optional<QString> label, std::optional<QString> lastSeenAt = std::nullopt) {
    Instance instance;
    instance.id = std::move(id);
    instance.label = std::move(label);
    instance.lastSeenAt = std::move(lastSeenAt);
    return instance;
}

const QString cloudLabel = QStringLiteral("Claude Code cloud");
const QString seenAt = QStringLiteral("2026-12-20T09:00:00Z");

// The card with fakes behind its callbacks, and everything they were asked, in order.
struct Harness {
    QTemporaryDir dir;
    std::unique_ptr<Preferences> preferences;
    DebugLog log{std::unique_ptr<tarnwick::DebugLogFile>()};
    Sleeps sleeps;
    QStringList events;
    bool sawKey = false;
    bool sawWaiting = false;
    CloudSectionState::MakeKey makeKey;
    CloudSectionState::LoadInstances loadInstances;
    int keysAsked = 0;
    int listsAsked = 0;
    // What the key maker answers: a key, or a failure.
    QString nextKey = QStringLiteral("tw_fresh=key");
    std::optional<QString> failure;
    std::optional<QFuture<void>> keyGate;
    // What the next list answers; none: the list cannot be had.
    std::optional<std::vector<Instance>> instances = std::vector<Instance>{};
    std::unique_ptr<CloudSectionState> state;

    Harness() {
        preferences = std::make_unique<Preferences>(dir.filePath(QStringLiteral("prefs.json")));
        makeKey = [this]() -> QCoro::Task<QString> {
            ++keysAsked;
            if (keyGate) {
                co_await *keyGate;
            }
            if (failure) {
                throw std::runtime_error(failure->toStdString());
            }
            preferences->setValue(setup::keyIdPreference, QStringLiteral("fresh"));
            co_return QString(nextKey);
        };
        loadInstances = [this]() -> QCoro::Task<std::optional<std::vector<Instance>>> {
            ++listsAsked;
            // A copy: QCoro moves from an lvalue that is co_returned.
            co_return std::optional<std::vector<Instance>>(instances);
        };
    }

    CloudSectionState &make() {
        CloudSectionState::Environment environment;
        environment.copySecret = [this](const QString &text) { events.append("secret:" + text); };
        environment.copyText = [this](const QString &text) { events.append("text:" + text); };
        environment.openPage = [this](const QUrl &url) { events.append("open:" + url.toString()); };
        environment.sleep = [this](std::chrono::milliseconds d) { return sleeps.sleep(d); };
        environment.log = &log;
        state = std::make_unique<CloudSectionState>(*preferences, makeKey, loadInstances, std::move(environment));
        QObject::connect(state.get(), &CloudSectionState::changed, state.get(), [this] {
            if (state->hasKey() && !sawKey) {
                sawKey = true;
                events.append("key");
            }
            if (state->progress() == Progress::waiting && !sawWaiting) {
                sawWaiting = true;
                events.append("waiting");
            }
        });
        QObject::connect(state.get(), &CloudSectionState::showWalkthroughChanged, state.get(),
                         [this] { events.append(state->showWalkthrough() ? "sheet" : "sheet closed"); });
        return *state;
    }

    QVariantMap row(int index) const { return state->steps().at(index).toMap(); }
    QString field(int index, const char *name) const { return row(index).value(QLatin1String(name)).toString(); }
    int mark(int index) const { return row(index).value(QStringLiteral("mark")).toInt(); }
    bool flag(int index, const char *name) const { return row(index).value(QLatin1String(name)).toBool(); }
    bool made() {
        return waitUntil([&] { return !state->busy(); });
    }
};

const QString address = setup::vendorDisplayAddress();

TEST(CloudSection, NotStartedOffersToCopyAndOpenWithTheOtherStepsDimmed) {
    Harness h;
    CloudSectionState &s = h.make();
    EXPECT_FALSE(s.started());
    ASSERT_EQ(s.steps().size(), 3);
    EXPECT_EQ(h.mark(0), SettingsStyle::Todo);
    EXPECT_EQ(h.row(0).value("number").toInt(), 1);
    EXPECT_EQ(h.field(0, "title"), "Copy your cloud settings");
    EXPECT_EQ(h.field(0, "detail"),
              "Claude Projects, " + address +
                  " and the Claude app's cloud sessions run off this computer. This makes a key for "
                  "them, copies the settings and opens " +
                  address + ".");
    EXPECT_EQ(h.field(0, "control"), "Copy and open");
    EXPECT_TRUE(h.flag(0, "prominent"));
    EXPECT_TRUE(h.flag(0, "enabled"));
    EXPECT_FALSE(h.flag(0, "dimmed"));

    EXPECT_EQ(h.field(1, "title"), "Allow " + setup::ingestHost());
    EXPECT_EQ(h.field(1, "detail"), "In the same dialog, open Network access, keep Limited and add it to Allowed "
                                    "domains. Then click Save changes. The app can't see this setting, so it ticks "
                                    "when usage arrives.");
    EXPECT_EQ(h.field(1, "control"), "Copy domain");
    EXPECT_EQ(h.mark(1), SettingsStyle::Todo);
    EXPECT_TRUE(h.flag(1, "dimmed"));

    EXPECT_EQ(h.field(2, "title"), "Start a cloud session");
    EXPECT_EQ(h.field(2, "detail"), "New sessions pick up the settings; open ones don't.");
    EXPECT_EQ(h.field(2, "control"), "");
    EXPECT_FALSE(h.flag(2, "spinning"));
    EXPECT_TRUE(h.flag(2, "dimmed"));
    EXPECT_EQ(s.repositoryNote(), "Files each cloud session under its project. Only you see it.");
    EXPECT_EQ(h.field(0, "accessibleName"), "Copy your cloud settings");
}

TEST(CloudSection, MakingAKeyKeepsItCopiesOpensAndShowsTheWalkthroughInThatOrder) {
    Harness h;
    QPromise<void> gate;
    gate.start();
    h.keyGate = gate.future();
    CloudSectionState &s = h.make();
    s.requestCloudKey();
    s.requestCloudKey();
    EXPECT_TRUE(s.busy());
    EXPECT_EQ(h.field(0, "control"), "Making…");
    EXPECT_FALSE(h.flag(0, "enabled"));
    // The walkthrough's own button while a key is being made: still one key.
    s.walkthrough()->forward();
    s.walkthrough()->forward();
    s.walkthrough()->pressAction();
    gate.finish();
    ASSERT_TRUE(h.made());
    EXPECT_EQ(h.keysAsked, 1);

    const QString text = setup::environmentText(QStringLiteral("tw_fresh=key"), false);
    EXPECT_EQ(h.events,
              QStringList({"key", "waiting", "secret:" + text, "open:" + setup::vendorPage().toString(), "sheet"}));
    EXPECT_EQ(s.cloudKey(), std::optional<QString>(QStringLiteral("tw_fresh=key")));
    EXPECT_EQ(s.progress(), std::optional<Progress>(Progress::waiting));
    EXPECT_FALSE(s.busy());
    EXPECT_EQ(s.walkthrough()->environmentVariables(), std::optional<QString>(text));
    // The sheet opens afresh on its first step, reading "Copy settings" though the card copied already.
    EXPECT_EQ(s.walkthrough()->step(), 0);
    s.walkthrough()->forward();
    s.walkthrough()->forward();
    EXPECT_EQ(s.walkthrough()->actionTitle(), "Copy settings");

    // Key in hand.
    EXPECT_TRUE(s.started());
    EXPECT_EQ(h.mark(0), SettingsStyle::Todo);
    EXPECT_EQ(h.field(0, "title"), "Paste into your cloud environment");
    EXPECT_EQ(h.field(0, "detail"),
              "Copied. At " + address +
                  ", click the cloud button under the message box (it may say Auto). Under Cloud, hover your "
                  "environment (Default unless you made others) and click the settings icon on its right. Paste into "
                  "Environment variables. Anyone who shares the environment can read the key, so use a personal one.");
    EXPECT_EQ(h.field(0, "control"), "Copied");
    EXPECT_FALSE(h.flag(0, "prominent"));
    EXPECT_FALSE(h.flag(1, "dimmed"));
    EXPECT_EQ(h.field(2, "detail"), "Waiting for its first tokens. This ticks within a minute of them.");
    EXPECT_TRUE(h.flag(2, "spinning"));
    EXPECT_FALSE(h.flag(2, "dimmed"));
    EXPECT_EQ(s.repositoryNote(), "Files each cloud session under its project. Only you see it.");

    // Closing the sheet and showing it again starts it afresh.
    s.walkthrough()->forward();
    s.walkthrough()->forward();
    s.walkthrough()->forward();
    EXPECT_EQ(s.walkthrough()->step(), 4);
    s.walkthrough()->forward();
    EXPECT_FALSE(s.showWalkthrough());
    s.openWalkthrough();
    EXPECT_EQ(s.walkthrough()->step(), 0);
}

TEST(CloudSection, AFailureShowsAndLogsItsDescriptionAndKeepsTheCard) {
    Harness h;
    h.failure = QStringLiteral("You're signed out.");
    CloudSectionState &s = h.make();
    s.requestCloudKey();
    ASSERT_TRUE(h.made());
    EXPECT_EQ(s.error(), std::optional<QString>("Couldn't make the key: You're signed out."));
    ASSERT_FALSE(h.log.entries().isEmpty());
    EXPECT_EQ(h.log.entries().last().message, "Cloud sessions key: You're signed out.");
    EXPECT_EQ(s.cloudKey(), std::nullopt);
    EXPECT_EQ(s.progress(), std::nullopt);
    EXPECT_FALSE(s.started());
    EXPECT_TRUE(h.events.isEmpty());
    // The error stays until the next attempt starts.
    h.failure.reset();
    QPromise<void> gate;
    gate.start();
    h.keyGate = gate.future();
    s.requestCloudKey();
    EXPECT_FALSE(s.hasError());
    gate.finish();
    ASSERT_TRUE(h.made());
    EXPECT_TRUE(s.hasKey());
}

TEST(CloudSection, EachCopyReadsCopiedTwoSecondsAndTheOtherKindTakesTheMark) {
    Harness h;
    CloudSectionState &s = h.make();
    s.requestCloudKey();
    ASSERT_TRUE(h.made());
    EXPECT_EQ(h.field(0, "control"), "Copied");
    h.sleeps.end(2000ms);
    ASSERT_TRUE(waitUntil([&] { return h.field(0, "control") == "Copy again"; }));

    h.events.clear();
    s.runAction(QStringLiteral("env"));
    EXPECT_EQ(h.field(0, "control"), "Copied");
    s.runAction(QStringLiteral("host"));
    EXPECT_EQ(h.events, QStringList({"secret:" + *s.environmentText(), "text:" + setup::ingestHost()}));
    EXPECT_EQ(h.field(0, "control"), "Copy again");
    EXPECT_EQ(h.field(1, "control"), "Copied");
    // The first copy's wait ending leaves the later mark alone; the later copy's own wait takes it off.
    EXPECT_EQ(h.sleeps.open(2000ms), 2);
    h.sleeps.all.at(h.sleeps.all.size() - 2).promise->finish();
    QCoreApplication::processEvents();
    ASSERT_TRUE(waitUntil([&] { return h.sleeps.open(2000ms) == 1; }));
    EXPECT_EQ(h.field(1, "control"), "Copied");
    h.sleeps.end(2000ms);
    ASSERT_TRUE(waitUntil([&] { return h.field(1, "control") == "Copy domain"; }));
    EXPECT_EQ(s.copied(), std::nullopt);
}

TEST(CloudSection, TheRepositorySwitchCopiesAgainWithAKeyAndOnlyStoresWithout) {
    Harness h;
    CloudSectionState &s = h.make();
    s.setIncludesRepository(true);
    EXPECT_TRUE(h.events.isEmpty());
    EXPECT_EQ(h.preferences->boolValue(CloudSectionState::includeRepositoryKey), std::optional<bool>(true));
    s.setIncludesRepository(false);
    s.requestCloudKey();
    ASSERT_TRUE(h.made());
    h.sleeps.end(2000ms);
    ASSERT_TRUE(waitUntil([&] { return !s.copied().has_value(); }));
    h.events.clear();

    s.setIncludesRepository(true);
    const QString seven = setup::environmentText(QStringLiteral("tw_fresh=key"), true);
    EXPECT_EQ(h.events, QStringList{"secret:" + seven});
    EXPECT_EQ(seven.split('\n').size(), 7);
    EXPECT_EQ(seven.split('\n').last(), "OTEL_METRICS_INCLUDE_REPOSITORY=true");
    EXPECT_EQ(h.field(0, "control"), "Copied");
    EXPECT_EQ(s.walkthrough()->environmentVariables(), std::optional<QString>(seven));
    s.copyEnvironment();
    EXPECT_EQ(h.events.last(), "secret:" + seven);
}

TEST(CloudSection, WithoutAKeyTheCardShowsWhatTheWatchFinds) {
    struct Case {
        std::string name;
        std::vector<Instance> instances;
        std::optional<QString> keyID;
        Progress progress;
        int mark;
        QString detail;
        bool prominent;
    };
    const QString waitingDetail = "The app keeps the settings only until this window closes. Not pasted yet? Make "
                                  "a new key: it copies them again and opens " +
                                  address + ".";
    const std::vector<Case> cases = {
        {"waiting",
         {key("k1", cloudLabel)},
         QStringLiteral("k1"),
         Progress::waiting,
         SettingsStyle::Todo,
         waitingDetail,
         true},
        {"receiving",
         {key("k1", cloudLabel, seenAt)},
         QStringLiteral("k1"),
         Progress::receiving,
         SettingsStyle::Done,
         "Your cloud key is in use.",
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        if (c.keyID) {
            h.preferences->setValue(setup::keyIdPreference, *c.keyID);
        }
        h.instances = c.instances;
        CloudSectionState &s = h.make();
        s.setShown(true);
        ASSERT_TRUE(waitUntil([&] { return s.progress() == c.progress; }));
        EXPECT_TRUE(s.started());
        EXPECT_EQ(h.mark(0), c.mark);
        EXPECT_EQ(h.field(0, "title"), "Paste into your cloud environment");
        EXPECT_EQ(h.field(0, "detail"), c.detail);
        EXPECT_EQ(h.field(0, "control"), "New key and copy");
        EXPECT_EQ(h.flag(0, "prominent"), c.prominent);
        EXPECT_EQ(h.field(0, "action"), "make");
        EXPECT_EQ(s.repositoryNote(),
                  "Files each cloud session under its project. Already set up? Add "
                  "OTEL_METRICS_INCLUDE_REPOSITORY=true to your environment's variables, or take it out.");
        const bool receiving = c.progress == Progress::receiving;
        EXPECT_EQ(h.mark(1), receiving ? SettingsStyle::Done : SettingsStyle::Todo);
        EXPECT_EQ(h.field(2, "title"), receiving ? "Cloud sessions are counting" : "Start a cloud session");
        if (receiving) {
            EXPECT_EQ(h.field(0, "accessibleName"), "Done: Paste into your cloud environment");
            EXPECT_EQ(h.field(2, "detail"), "They show as the Claude Code cloud instance.");
            EXPECT_EQ(h.mark(2), SettingsStyle::Done);
            EXPECT_FALSE(h.flag(2, "spinning"));
            // Seen: the watch is over.
            EXPECT_TRUE(waitUntil([&] { return !s.isWatching(); }));
            EXPECT_EQ(h.sleeps.asked(20000ms), 0);
        } else {
            EXPECT_TRUE(h.flag(2, "spinning"));
            ASSERT_TRUE(waitUntil([&] { return h.sleeps.open(20000ms) == 1; }));
            EXPECT_TRUE(s.isWatching());
        }
        // "New key and copy" makes a key and copies like "Copy and open".
        QPromise<void> gate;
        gate.start();
        h.keyGate = gate.future();
        s.runAction(QStringLiteral("make"));
        EXPECT_EQ(h.field(0, "control"), "Making…");
        EXPECT_FALSE(h.flag(0, "enabled"));
        gate.finish();
        ASSERT_TRUE(h.made());
        EXPECT_EQ(h.keysAsked, 1);
        EXPECT_EQ(h.field(0, "control"), "Copied");
    }
}

TEST(CloudSection, AStoredIdOfARevokedKeyShowsTheNotStartedCard) {
    Harness h;
    h.preferences->setValue(setup::keyIdPreference, QStringLiteral("k1"));
    Instance gone = key("k1", cloudLabel, seenAt);
    gone.revokedAt = seenAt;
    h.instances = std::vector<Instance>{gone, key("k2", QStringLiteral("Laptop"), seenAt)};
    CloudSectionState &s = h.make();
    s.setShown(true);
    ASSERT_TRUE(waitUntil([&] { return s.progress().has_value(); }));
    EXPECT_EQ(s.progress(), std::optional<Progress>(Progress::notStarted));
    EXPECT_FALSE(s.started());
    EXPECT_EQ(h.field(0, "title"), "Copy your cloud settings");
    EXPECT_TRUE(waitUntil([&] { return !s.isWatching(); }));
}

TEST(CloudSection, TheWatchAsksEvery20SecondsUntilTheFreshKeyIsSeen) {
    Harness h;
    // An older cloud key was seen long ago; the fresh one is not listed yet.
    h.instances = std::vector<Instance>{key("old", cloudLabel, seenAt)};
    CloudSectionState &s = h.make();
    s.requestCloudKey();
    ASSERT_TRUE(h.made());
    s.setShown(true);
    ASSERT_TRUE(waitUntil([&] { return h.listsAsked == 1; }));
    // The stored id names nothing listed yet: the older seen key counts, as the rule says.
    EXPECT_EQ(s.progress(), std::optional<Progress>(Progress::receiving));

    // Now the fresh key is listed, unseen: only it counts, so the card waits for it.
    h.instances = std::vector<Instance>{key("old", cloudLabel, seenAt), key("fresh", cloudLabel)};
    s.setShown(false);
    s.setShown(true);
    ASSERT_TRUE(waitUntil([&] { return h.listsAsked == 2; }));
    EXPECT_EQ(s.progress(), std::optional<Progress>(Progress::waiting));
    ASSERT_TRUE(waitUntil([&] { return h.sleeps.open(20000ms) == 1; }));

    // The list cannot be had: the progress stays and the watch goes on.
    h.instances.reset();
    h.sleeps.end(20000ms);
    ASSERT_TRUE(waitUntil([&] { return h.listsAsked == 3 && h.sleeps.open(20000ms) == 1; }));
    EXPECT_EQ(s.progress(), std::optional<Progress>(Progress::waiting));

    // Seen: every step is done and the watch stops.
    h.instances = std::vector<Instance>{key("old", cloudLabel, seenAt), key("fresh", cloudLabel, seenAt)};
    h.sleeps.end(20000ms);
    ASSERT_TRUE(waitUntil([&] { return s.progress() == Progress::receiving; }));
    EXPECT_TRUE(waitUntil([&] { return !s.isWatching(); }));
    EXPECT_EQ(h.listsAsked, 4);
    EXPECT_EQ(h.sleeps.asked(20000ms), 2);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(h.mark(i), SettingsStyle::Done) << i;
    }
    EXPECT_EQ(h.field(2, "title"), "Cloud sessions are counting");
}

TEST(CloudSection, AFreshKeyMissingFromTheFirstListStaysWaiting) {
    Harness h;
    h.instances = std::vector<Instance>{};
    CloudSectionState &s = h.make();
    s.setShown(true);
    ASSERT_TRUE(waitUntil([&] { return h.listsAsked == 1; }));
    EXPECT_EQ(s.progress(), std::optional<Progress>(Progress::notStarted));
    EXPECT_TRUE(waitUntil([&] { return !s.isWatching(); }));
    // A key made while the card shows: the watch starts over for it and keeps its waiting.
    s.requestCloudKey();
    ASSERT_TRUE(h.made());
    ASSERT_TRUE(waitUntil([&] { return h.listsAsked == 2 && h.sleeps.open(20000ms) == 1; }));
    EXPECT_EQ(s.progress(), std::optional<Progress>(Progress::waiting));
    h.sleeps.end(20000ms);
    ASSERT_TRUE(waitUntil([&] { return h.listsAsked == 3 && h.sleeps.open(20000ms) == 1; }));
    EXPECT_EQ(s.progress(), std::optional<Progress>(Progress::waiting));
    EXPECT_TRUE(s.isWatching());
}

TEST(CloudSection, TheWatchRunsOnlyWhileTheCardIsSeenAndStartsAgainWhenItShows) {
    Harness h;
    h.instances = std::vector<Instance>{key("k1", cloudLabel)};
    CloudSectionState &s = h.make();
    EXPECT_EQ(h.listsAsked, 0);
    s.setShown(true);
    ASSERT_TRUE(waitUntil([&] { return h.sleeps.open(20000ms) == 1; }));
    EXPECT_EQ(h.listsAsked, 1);
    // Hidden: the wait that ends asks nothing more.
    s.setShown(false);
    EXPECT_FALSE(s.isWatching());
    h.sleeps.end(20000ms);
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(h.listsAsked, 1);
    EXPECT_EQ(h.sleeps.open(20000ms), 0);
    // Shown again: at once, then every 20 s.
    s.setShown(true);
    ASSERT_TRUE(waitUntil([&] { return h.listsAsked == 2 && h.sleeps.open(20000ms) == 1; }));
    EXPECT_TRUE(s.isWatching());
}

} // namespace
