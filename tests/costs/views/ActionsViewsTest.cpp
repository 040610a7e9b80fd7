// The GitHub Actions section, its cards and the settings row over a real monitor (its snapshot from the file,
// its failures from a fake GitHub): what the models publish, and the views loaded offscreen in light and dark.
#include "../../ui/kit/LanternTestSupport.h"

#include "TempHome.h"

#include "costs/actions/ActionsMonitor.h"
#include "costs/views/ActionsSettingsRowModel.h"
#include "costs/views/ActionsUsageSectionModel.h"
#include "platform/Clock.h"
#include "platform/Preferences.h"
#include "ui/kit/Palette.h"

#include <gtest/gtest.h>

#include <functional>

#include <QAccessible>
#include <QClipboard>
#include <QCoroTimer>
#include <QGuiApplication>
#include <QQmlProperty>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(Tarnwick_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_CostsPlugin)

using namespace tarnwick;
using namespace tarnwick::test;

namespace {

const QDateTime march = QDateTime(QDate(2026, 3, 14), QTime(10, 0), QTimeZone::utc());

// GitHub whose every request waits at a gate while `hold` is set, then fails with `failure`.
class FailingGitHub : public GitHubReading {
public:
    QCoro::Task<QByteArray> get(QString) override {
        if (hold) {
            // Waits for release(), which restarts the gate at 0.
            if (!gate_.isActive()) {
                gate_.start(std::chrono::hours(1));
            }
            QTimer *const gate = &gate_;
            co_await gate;
        }
        const ActionsError error = failure;
        throw error;
    }
    void release() {
        if (gate_.isActive()) {
            gate_.start(0);
        }
    }

    bool hold = false;
    ActionsError failure = ActionsError::needsSignIn();

private:
    QTimer gate_;
};

ActionsOrgUsage org(const char *name, int repos = 1) {
    ActionsOrgUsage usage;
    usage.org = QString::fromLatin1(name);
    usage.plan = QStringLiteral("free");
    for (int i = 0; i < repos; ++i) {
        ActionsRepoUsage repo;
        repo.name = QStringLiteral("repo-%1").arg(i);
        repo.minutes = 10;
        repo.gross = 0.5;
        repo.discount = 0.5;
        usage.repos.push_back(repo);
    }
    return usage;
}

class ActionsViews : public ::testing::Test {
protected:
    ~ActionsViews() override {
        github.hold = false;
        github.release();
        if (monitor) {
            EXPECT_TRUE(waitUntil([this] { return !monitor->isRefreshing(); }))
                << "a fetch was still under way at the end";
        }
    }

    // A monitor switched on whose file holds `orgs` (none: no file).
    void make(std::optional<std::vector<ActionsOrgUsage>> orgs, bool enabled = true) {
        if (orgs) {
            ActionsSnapshot snapshot;
            snapshot.fetchedAt = march;
            snapshot.month = QStringLiteral("2026-03");
            snapshot.orgs = *orgs;
            home.write(QStringLiteral("cache/github-actions.json"), snapshot.encode());
        }
        preferences.setValue(QStringLiteral("githubActionsEnabled"), enabled);
        monitor = std::make_unique<ActionsMonitor>(github, preferences, home.file("cache/github-actions.json"), clock);
        section.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        section.setNow(march);
        section.setMonitor(monitor.get());
    }

    // A fetch that fails with `error`.
    void fail(ActionsError error) {
        github.failure = std::move(error);
        runTask(monitor->refresh(0));
    }

    // The section's view over the monitor, at the popover's width.
    QObject *sectionView(QmlTestEngine &qml) {
        return qml.create(QUrl(QStringLiteral("qrc:/Tarnwick/Costs/ActionsUsageSection.qml")),
                          {{"monitor", QVariant::fromValue<QObject *>(monitor.get())}, {"now", march}, {"width", 344}});
    }

    TempHome home;
    platform::ManualClock clock{march};
    platform::Preferences preferences{home.file(QStringLiteral("prefs.json"))};
    FailingGitHub github;
    std::unique_ptr<ActionsMonitor> monitor;
    ActionsUsageSectionModel section;
};

QStringList titles(const ActionsUsageSectionModel &model) {
    QStringList result;
    for (const QVariant &card : model.cards()) {
        result << card.toMap().value("title").toString();
    }
    return result;
}

} // namespace

TEST_F(ActionsViews, OneOrganizationIsGitHubActionsTwoGoByTheirNames) {
    make(std::vector{org("acme")});
    EXPECT_EQ(titles(section), QStringList{"GitHub Actions"});
    make(std::vector{org("acme"), org("zeta")});
    EXPECT_EQ(titles(section), (QStringList{"acme", "zeta"}));
}

TEST_F(ActionsViews, WhatShowsBelowTheCards) {
    const struct {
        const char *name;
        std::optional<std::vector<ActionsOrgUsage>> orgs;
        bool showsEmpty;
        bool fails;
        ActionsUsageSectionModel::Block block;
        bool loading;
    } cases[] = {
        {"inside the AWS page, nothing to show", std::vector<ActionsOrgUsage>{}, false, false,
         ActionsUsageSectionModel::Block::none, false},
        {"alone, no snapshot yet", std::nullopt, true, false, ActionsUsageSectionModel::Block::empty, true},
        {"alone, a snapshot without organizations", std::vector<ActionsOrgUsage>{}, true, false,
         ActionsUsageSectionModel::Block::empty, false},
        {"alone, an error: never the empty state", std::vector<ActionsOrgUsage>{}, true, true,
         ActionsUsageSectionModel::Block::error, false},
        {"cards and an error", std::vector{org("acme")}, true, true, ActionsUsageSectionModel::Block::error, false},
        {"cards alone", std::vector{org("acme")}, true, false, ActionsUsageSectionModel::Block::none, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        home.write(QStringLiteral("cache/github-actions.json"), "");
        make(c.orgs);
        section.setShowsEmpty(c.showsEmpty);
        if (c.fails) {
            fail(ActionsError::network());
        }
        EXPECT_EQ(section.block(), c.block);
        EXPECT_EQ(section.cardCount(), c.orgs ? int(c.orgs->size()) : 0);
        if (c.block == ActionsUsageSectionModel::Block::empty) {
            EXPECT_EQ(section.emptyLoading(), c.loading);
        }
    }
}

TEST_F(ActionsViews, WhileTheFirstFetchRunsTheEmptyStateWaits) {
    make(std::nullopt);
    section.setShowsEmpty(true);
    github.hold = true;
    monitor->startRefresh(0);
    ASSERT_TRUE(waitUntil([this] { return monitor->isRefreshing(); }));
    EXPECT_EQ(section.block(), ActionsUsageSectionModel::Block::empty);
    EXPECT_TRUE(section.emptyLoading());
    github.release();
    ASSERT_TRUE(waitUntil([this] { return !monitor->isRefreshing(); }));
    EXPECT_EQ(section.block(), ActionsUsageSectionModel::Block::error);
}

TEST_F(ActionsViews, OpeningASecondCardClosesTheFirst) {
    make(std::vector{org("acme"), org("zeta")});
    const auto expanded = [this] {
        QList<bool> result;
        for (const QVariant &card : section.cards()) {
            result << card.toMap().value("expanded").toBool();
        }
        return result;
    };
    section.toggle(QStringLiteral("acme"));
    EXPECT_EQ(expanded(), (QList<bool>{true, false}));
    section.toggle(QStringLiteral("zeta"));
    EXPECT_EQ(expanded(), (QList<bool>{false, true}));
    section.toggle(QStringLiteral("zeta"));
    EXPECT_EQ(expanded(), (QList<bool>{false, false}));
}

TEST_F(ActionsViews, TheErrorBlockCarriesACommandOrALink) {
    make(std::vector<ActionsOrgUsage>{});
    fail(ActionsError::needsSignIn());
    EXPECT_EQ(section.errorTitle(), QStringLiteral("Sign in to the GitHub CLI"));
    EXPECT_TRUE(section.hasCommand());
    EXPECT_FALSE(section.hasLink());
    EXPECT_EQ(section.errorCommand(), QStringLiteral("gh auth login"));

    QSignalSpy performed(&section, &ActionsUsageSectionModel::perform);
    section.openLink();
    EXPECT_EQ(performed.count(), 0) << "no link to open";

    fail(ActionsError::cliMissing());
    EXPECT_FALSE(section.hasCommand());
    EXPECT_TRUE(section.hasLink());
    section.openLink();
    ASSERT_EQ(performed.count(), 1);
    EXPECT_EQ(performed[0][0].toString(), QStringLiteral("openURL"));
    EXPECT_EQ(performed[0][1].toUrl(), QUrl(QStringLiteral("https://cli.github.com/")));
}

TEST_F(ActionsViews, CopyingTheCommandShowsCopiedForAMoment) {
    make(std::vector<ActionsOrgUsage>{});
    fail(ActionsError::needsSignIn());
    EXPECT_EQ(section.copyLabel(), QStringLiteral("Copy the command"));
    section.copyCommand();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("gh auth login"));
    EXPECT_TRUE(section.copiedCommand());
    EXPECT_EQ(section.copyLabel(), QStringLiteral("Copied"));
    EXPECT_EQ(ActionsUsageSectionModel::copiedDuration, std::chrono::milliseconds(1500));
    ASSERT_TRUE(waitUntil([this] { return !section.copiedCommand(); }));
    EXPECT_EQ(section.copyLabel(), QStringLiteral("Copy the command"));
}

TEST_F(ActionsViews, SettingsRowDetail) {
    const QString standing =
        QStringLiteral("Minutes, the free allowance and what is billed for your organizations, read through the gh "
                       "command you're signed in to. Tarnwick never sees your GitHub token.");
    make(std::vector<ActionsOrgUsage>{});
    ActionsSettingsRowModel row;
    row.setMonitorObject(monitor.get());
    EXPECT_EQ(row.detail(), standing);
    fail(ActionsError::network());
    EXPECT_TRUE(row.detailIsProblem());
    EXPECT_EQ(row.detail(), QStringLiteral("Couldn't reach GitHub. Check your internet connection. Usage will update "
                                           "next time you open this."));
    // Off: the standing text, whatever error were kept.
    EXPECT_EQ(ActionsSettingsRowModel::detail(ActionsSettingsRowModel::problem(false, ActionsError::network())),
              standing);
    row.setEnabled(false);
    EXPECT_FALSE(row.isEnabled());
    EXPECT_FALSE(row.detailIsProblem());
    EXPECT_EQ(row.detail(), standing);
}

class ActionsViewsAppearance : public ActionsViews, public ::testing::WithParamInterface<bool> {};

TEST_P(ActionsViewsAppearance, CardAndSectionLoadAndDraw) {
    const bool dark = GetParam();
    AppearanceScope appearance(dark);
    std::vector<ActionsOrgUsage> orgs{org("acme", 12), org("zeta", 0)};
    ActionsRepoUsage open;
    open.name = QStringLiteral("site");
    open.isPublic = true;
    orgs[0].repos.insert(orgs[0].repos.begin(), open);
    make(orgs);
    fail(ActionsError::cliMissing());

    QmlTestEngine qml;
    QObject *root = sectionView(qml);
    ASSERT_NE(root, nullptr);
    auto *item = qobject_cast<QQuickItem *>(root);
    const QImage picture = qml.render(item, QSize(344, 700));
    EXPECT_GT(distinctColours(picture), 4);
    EXPECT_GT(root->property("reportedHeight").toDouble(), 100);
    EXPECT_TRUE(part(root, "actionsErrorBlock")->isVisible());
    EXPECT_TRUE(part(root, "actionsInstallLink")->isVisible());
    EXPECT_FALSE(part(root, "actionsCommandBox")->isVisible());

    // Opening the first card: "Free" in the good colour, and a list that scrolls at 150.
    auto *model = root->property("model").value<ActionsUsageSectionModel *>();
    ASSERT_NE(model, nullptr);
    model->toggle(QStringLiteral("acme"));
    qml.render(item, QSize(344, 900));
    QQuickItem *flick = part(root, "actionsCardFlick");
    ASSERT_NE(flick, nullptr);
    EXPECT_DOUBLE_EQ(flick->height(), 150);
    EXPECT_GT(flick->property("contentHeight").toDouble(), 150);
    QQuickItem *amount = part(root, "actionsRepoAmount");
    ASSERT_NE(amount, nullptr);
    EXPECT_EQ(amount->property("text").toString(), QStringLiteral("Free"));
    EXPECT_EQ(amount->property("color").value<QColor>(), Palette::good.resolve(dark));

    QQuickItem *header = part(root, "actionsCardHeader");
    ASSERT_NE(header, nullptr);
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(header);
    ASSERT_NE(face, nullptr);
    EXPECT_TRUE(face->text(QAccessible::Name).startsWith(QStringLiteral("acme, $0.00 billed")));
    EXPECT_EQ(face->text(QAccessible::Description), QStringLiteral("Hides the repositories"));
}

TEST_P(ActionsViewsAppearance, InsideTheAWSPageWithNothingToShowItReportsZero) {
    AppearanceScope appearance(GetParam());
    make(std::vector<ActionsOrgUsage>{});
    QmlTestEngine qml;
    QObject *root = qml.create(QUrl(QStringLiteral("qrc:/Tarnwick/Costs/ActionsUsageSection.qml")),
                               {{"monitor", QVariant::fromValue<QObject *>(monitor.get())}, {"width", 344}});
    ASSERT_NE(root, nullptr);
    qml.render(root, QSize(344, 200));
    EXPECT_EQ(root->property("reportedHeight").toDouble(), 0);
    EXPECT_FALSE(qobject_cast<QQuickItem *>(root)->isVisible());
}

// The Infra page makes its own Actions section, not a stand-in: its slot holds the real one, drawn and measured.
TEST_P(ActionsViewsAppearance, TheInfraPageMakesItsOwnSectionWhileActionsUsageIsOn) {
    AppearanceScope appearance(GetParam());
    make(std::vector{org("acme"), org("zeta")});
    QmlTestEngine qml;
    QObject *root =
        qml.create(QUrl(QStringLiteral("qrc:/Tarnwick/Costs/AWSCostsView.qml")),
                   {{"actions", QVariant::fromValue<QObject *>(monitor.get())}, {"now", march}, {"width", 344}});
    ASSERT_NE(root, nullptr);
    qml.render(qobject_cast<QQuickItem *>(root), QSize(344, 700));
    QQuickItem *slot = part(root, "awsActionsSlot");
    ASSERT_NE(slot, nullptr);
    auto *made = slot->property("item").value<QQuickItem *>();
    ASSERT_NE(made, nullptr) << "the section is made in its slot";
    EXPECT_EQ(made->objectName(), QStringLiteral("actionsUsageSection"));
    EXPECT_TRUE(made->isVisible());
    EXPECT_NE(part(made, "actionsUsageCard"), nullptr);
    const double reported = made->property("reportedHeight").toDouble();
    EXPECT_GT(reported, 0);
    EXPECT_DOUBLE_EQ(slot->height(), reported);

    // Switched off: the slot lets the section go.
    monitor->setEnabled(false);
    EXPECT_EQ(slot->property("item").value<QQuickItem *>(), nullptr);
    EXPECT_FALSE(slot->isVisible());
}

// An open card's repository rows while the section's cards go and come back under them (the monitor let go of
// and given again, as the Infra page does when it starts over): the rows never read an entry the card lacks
// (any QML error fails the test).
TEST_P(ActionsViewsAppearance, OpenCardRowsFollowCardsThatLoseTheirRepositories) {
    AppearanceScope appearance(GetParam());
    make(std::vector{org("acme", 6)});
    QmlTestEngine qml;
    QObject *root = sectionView(qml);
    ASSERT_NE(root, nullptr);
    auto *item = qobject_cast<QQuickItem *>(root);
    auto *model = root->property("model").value<ActionsUsageSectionModel *>();
    ASSERT_NE(model, nullptr);
    model->toggle(QStringLiteral("acme"));
    qml.render(item, QSize(344, 900));
    // Rows a Repeater makes have no object parent: they are counted down the visual tree.
    const std::function<int(QQuickItem *)> rowsUnder = [&](QQuickItem *at) {
        int count = at->objectName() == QLatin1String("actionsRepoRow") ? 1 : 0;
        for (QQuickItem *child : at->childItems()) {
            count += rowsUnder(child);
        }
        return count;
    };
    const auto rows = [&] { return rowsUnder(item); };
    EXPECT_EQ(rows(), 6);

    root->setProperty("monitor", QVariant::fromValue<QObject *>(nullptr));
    qml.render(item, QSize(344, 900));
    root->setProperty("monitor", QVariant::fromValue<QObject *>(monitor.get()));
    ASSERT_EQ(model->cards().size(), 1);
    if (!model->cards().at(0).toMap().value(QStringLiteral("expanded")).toBool()) {
        model->toggle(QStringLiteral("acme"));
    }
    qml.render(item, QSize(344, 900));

    EXPECT_EQ(visibleItemsNamed(item, "actionsRepoRow").size(), 6);
}

TEST_P(ActionsViewsAppearance, MeterBarParts) {
    AppearanceScope appearance(GetParam());
    QmlTestEngine qml;
    QObject *bar = qml.create(QUrl(QStringLiteral("qrc:/Tarnwick/Costs/ActionsMeterBar.qml")),
                              {{"spent", 1.4}, {"pace", 0.001}, {"hasMark", true}, {"mark", 0.5}, {"width", 300}});
    ASSERT_NE(bar, nullptr);
    qml.render(bar, QSize(300, 14));
    EXPECT_DOUBLE_EQ(qobject_cast<QQuickItem *>(bar)->height(), 14);
    EXPECT_DOUBLE_EQ(part(bar, "actionsMeterSpent")->width(), 300);
    EXPECT_DOUBLE_EQ(part(bar, "actionsMeterPace")->width(), 8);
    EXPECT_DOUBLE_EQ(part(bar, "actionsMeterMark")->x(), 149);
    EXPECT_DOUBLE_EQ(part(bar, "actionsMeterMark")->height(), 14);
}

TEST_P(ActionsViewsAppearance, SettingsRowShowsTheProblemInTheWarningColour) {
    const bool dark = GetParam();
    AppearanceScope appearance(dark);
    make(std::vector<ActionsOrgUsage>{});
    fail(ActionsError::needsSignIn());
    QmlTestEngine qml;
    QObject *row = qml.create(QUrl(QStringLiteral("qrc:/Tarnwick/Costs/ActionsSettingsRow.qml")),
                              {{"monitor", QVariant::fromValue<QObject *>(monitor.get())}, {"width", 480}});
    ASSERT_NE(row, nullptr);
    qml.render(row, QSize(480, 120));
    QQuickItem *detail = part(row, "actionsSettingsDetail");
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->property("text").toString(),
              QStringLiteral("Sign in to the GitHub CLI. Run gh auth login in a terminal and the usage comes back on "
                             "its own."));
    EXPECT_EQ(detail->property("color").value<QColor>(), Palette::warn.resolve(dark));
    monitor->setEnabled(false);
    EXPECT_EQ(detail->property("color").value<QColor>(), Palette::secondaryText.resolve(dark));
}

INSTANTIATE_TEST_SUITE_P(Appearances, ActionsViewsAppearance, ::testing::Bool(), appearanceName);
