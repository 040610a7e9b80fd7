// The delegate's feature list as a value: a list with lines of its own makes those features with the app's, calls
// them in list order, and ends them in reverse order once the status bar has let go of their rows, while what
// they were made with still stands.
#include "DelegateTestSupport.h"
#include "FeatureParts.h"

#include "app/AppFeatureList.h"
#include "app/AppLinks.h"
#include "app/FeatureContext.h"
#include "app/statusbar/StatusBarRow.h"
#include "costs/CostsFeature.h"
#include "costs/aws/CostAlertNotifier.h"
#include "crew/team/CrewFeature.h"
#include "crew/team/CrewJobNotices.h"
#include "setup/SetupGuide.h"
#include "ui/shell/ShellParts.h"
#include "usage/UsageFeature.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>

using namespace tarnwick;
using namespace tarnwick::test;

namespace {

// A popover row that says when the status bar lets go of it.
class RecordingRow : public StatusBarRow {
public:
    RecordingRow(StatusBarController &bar, QString name, QStringList &journal)
        : StatusBarRow(bar)
        , name_(std::move(name))
        , journal_(journal) {}
    ~RecordingRow() override { journal_.append(QStringLiteral("row gone: ") + name_); }

    void statusItemCreated() override { journal_.append(QStringLiteral("tray item: ") + name_); }

private:
    QString name_;
    QStringList &journal_;
};

// A feature that writes down each call it gets, and as it ends, what it can still reach: the status bar, its row,
// a service it was made with, and which features of the list are still there.
class RecordingFeature : public AppFeature {
public:
    RecordingFeature(QString name, QStringList &journal, const FeatureContext &context)
        : name_(std::move(name))
        , journal_(journal)
        , made_(context.made)
        , polling_(context.polling)
        , madeBefore_(context.made.size()) {
        journal_.append(QStringLiteral("made: ") + name_);
    }
    ~RecordingFeature() override {
        QStringList reach;
        reach.append(bar_ ? QStringLiteral("bar") : QStringLiteral("no bar"));
        reach.append(rowGone() ? QStringLiteral("row gone") : QStringLiteral("row held"));
        // A service it was made with (a use after its end stops the sanitized test here).
        reach.append(QString::fromLatin1(polling_.metaObject()->className()));
        reach.append(QStringLiteral("%1 before it").arg(made_.size()));
        reach.append(made_.named(name_) == nullptr ? QStringLiteral("itself out") : QStringLiteral("itself in"));
        journal_.append(QStringLiteral("end: ") + name_ + QStringLiteral(" (") + reach.join(QStringLiteral(", ")) +
                        QLatin1Char(')'));
    }

    // How many features the list had made when this one was.
    std::size_t madeBefore() const { return madeBefore_; }

    void install(AppPlaces &places) override {
        bar_ = &places.bar;
        places.bar.addRow(std::make_unique<RecordingRow>(places.bar, name_, journal_));
        journal_.append(QStringLiteral("install: ") + name_);
    }
    void launch() override { journal_.append(QStringLiteral("launch: ") + name_); }
    void addGuideStep(SetupGuide::Environment &) override { journal_.append(QStringLiteral("guide: ") + name_); }
    void addShellParts(ShellParts &) override { journal_.append(QStringLiteral("shell parts: ") + name_); }

private:
    bool rowGone() const { return journal_.contains(QStringLiteral("row gone: ") + name_); }

    QString name_;
    QStringList &journal_;
    const AppFeatures &made_;
    PollingService &polling_;
    std::size_t madeBefore_;
    QPointer<StatusBarController> bar_;
};

class FeatureListTest : public DelegateFixture {
protected:
    // The delegate ends its features, which write here, before the journal goes.
    ~FeatureListTest() override { stopDelegate(); }

    FeatureEntry recording(const QString &name) {
        return {name, [this, name](const FeatureContext &context) {
                    return std::make_unique<RecordingFeature>(name, journal, context);
                }};
    }

    // The app's list with a line of the test's before it and one after it.
    AppDelegate::Environment environmentAroundTheApp() {
        AppDelegate::Environment env = baseEnvironment();
        env.features.insert(env.features.begin(), recording(QStringLiteral("first")));
        env.features.push_back(recording(QStringLiteral("last")));
        return env;
    }

    // The journal's lines that start with `prefix`, in order.
    QStringList entries(const QString &prefix) const {
        QStringList found;
        for (const QString &line : journal) {
            if (line.startsWith(prefix)) {
                found.append(line);
            }
        }
        return found;
    }

    QStringList journal;
};

TEST_F(FeatureListTest, TheDelegateTakesTheAppsListUnlessToldOtherwise) {
    const FeatureList app = appFeatureList();
    QStringList names;
    for (const FeatureEntry &entry : app) {
        names.append(entry.name);
        EXPECT_TRUE(bool(entry.make)) << entry.name.toStdString();
    }
    EXPECT_EQ(names, (QStringList{"usage", "agents", "sounds", "awake", "dictation", "disk", "quota", "screensaver",
                                  "costs", "boards", "crew"}));
    QStringList given;
    for (const FeatureEntry &entry : baseEnvironment().features) {
        given.append(entry.name);
    }
    EXPECT_EQ(given, names);
}

TEST_F(FeatureListTest, ALineAddedToTheAppsListMakesItsFeatureAfterTheAppsAndCallsItInOrder) {
    AppDelegate &app = launchDelegate(environmentAroundTheApp());

    // Each made and installed in turn, the app's features between them, and told of the tray item in that order.
    const std::size_t appFeatures = appFeatureList().size();
    const RecordingFeature *const first = app.features().find<RecordingFeature>();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->madeBefore(), 0u);
    const auto *last = dynamic_cast<const RecordingFeature *>(app.features().named(QStringLiteral("last")));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->madeBefore(), appFeatures + 1);
    EXPECT_NE(app.features().find<CrewFeature>(), nullptr);
    EXPECT_EQ(entries(QStringLiteral("made: ")), (QStringList{"made: first", "made: last"}));
    EXPECT_EQ(entries(QStringLiteral("install: ")), (QStringList{"install: first", "install: last"}));
    EXPECT_EQ(entries(QStringLiteral("tray item: ")), (QStringList{"tray item: first", "tray item: last"}));
    EXPECT_EQ(entries(QStringLiteral("launch: ")), (QStringList{"launch: first", "launch: last"}));

    // Asked for their parts of each new guide and each show of the shell window, in list order.
    journal.clear();
    app.makeSetupGuideEnvironment();
    ASSERT_TRUE(app.makeShellParts()());
    EXPECT_EQ(journal, (QStringList{"guide: first", "guide: last", "shell parts: first", "shell parts: last"}));

    // The parts the app's flows and the features ask for are the app's features' in the longer list.
    EXPECT_EQ(app.links().find<UsageScannersLink>(),
              static_cast<UsageScannersLink *>(&app.features().require<UsageFeature>()));
    EXPECT_EQ(&partsOf(app).claudeScanner(), &app.links().find<UsageScannersLink>()->claude());
    EXPECT_EQ(app.links().find<CrewJobNotices>(),
              static_cast<CrewJobNotices *>(&app.features().require<CostsFeature>().alerts()));
    EXPECT_NE(app.features().find<CrewFeature>(), nullptr);
}

TEST_F(FeatureListTest, TheListEndsItsFeaturesLastFirstOnceTheStatusBarHasLetGoOfTheirRows) {
    launchDelegate(environmentAroundTheApp());
    journal.clear();
    stopDelegate();

    const qsizetype appFeatures = qsizetype(appFeatureList().size());
    // Every row goes before any feature ends; the last feature ends first, with every earlier one still there
    // (the app's included) and the status bar and the services standing; the first ends after all the app's.
    ASSERT_EQ(journal.size(), 4);
    EXPECT_EQ(journal.mid(0, 2), (QStringList{"row gone: first", "row gone: last"}));
    EXPECT_EQ(journal[2],
              QStringLiteral("end: last (bar, row gone, tarnwick::PollingService, %1 before it, itself out)")
                  .arg(appFeatures + 1));
    EXPECT_EQ(journal[3],
              QStringLiteral("end: first (bar, row gone, tarnwick::PollingService, 0 before it, itself out)"));
}

} // namespace

// Any one line of the app's list can be left out: the app launches without the feature, and what its own flows do
// with the features' parts (monitoring, the published state, the pushes, the settings' account, the sign-out)
// does without that one.
TEST_F(FeatureListTest, TheAppRunsWithAnyOneLineOfItsListLeftOut) {
    for (const FeatureEntry &left : appFeatureList()) {
        SCOPED_TRACE(left.name.toStdString());
        AppDelegate::Environment env = baseEnvironment();
        std::erase_if(env.features, [&](const FeatureEntry &entry) { return entry.name == left.name; });
        AppDelegate &app = launchDelegate(std::move(env));
        EXPECT_EQ(app.features().named(left.name), nullptr);
        EXPECT_EQ(app.features().size(), appFeatureList().size() - 1);

        app.startMonitoring(QStringLiteral("tw_leftout0123456789abcdef"));
        PollingService &polling = app.pollingService();
        polling.setUnreadNotificationCount(2);
        polling.setUnreadNotificationCount(0);
        polling.setMessagesUnread(1);
        polling.setMessagesUnread(0);
        EXPECT_EQ(app.statusBar().messagesUnread(), 0);
        app.quotaStateChanged();
        ASSERT_TRUE(waitUntil([&] { return !app.isFetchingSourceStatuses(); }, std::chrono::seconds(30)));
        app.townInvitesChanged(true);
        app.townInvitesChanged(false);
        app.handlePush({{QStringLiteral("town_clear"), QVariantList{17}}});
        app.handlePush({{QStringLiteral("type"), QStringLiteral("dm_count")}, {QStringLiteral("unread"), 3}});
        runTask(app.makeSettingsAccount());
        runTask(app.signOut());
        EXPECT_FALSE(app.isSignedIn());
        stopDelegate();
    }
}
