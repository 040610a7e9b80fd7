// The popover's band nudge and the Tools page's band section over one home: a PATH that holds a claude command or
// not, with and without ~/.claude. Both ask Claude Code's presence the same way and say the same: with the
// command, each offers "Add to Claude Code"; without it, the section says the command isn't on this computer and
// the nudge's button can't be pressed, with those words under it. The nudge is drawn too, loaded empty first.
#include "../../ui/kit/LanternTestSupport.h"

#include "RunTask.h"
#include "ScopedEnvironment.h"
#include "TempHome.h"

#include "ClaudeCodeBandSection.h"
#include "agents/ClaudeCodeMod.h"
#include "agents/ClaudeCodePresence.h"
#include "crew/team/TeamMonitor.h"
#include "crew/team/TeamViewModel.h"
#include "platform/Clock.h"
#include "platform/Preferences.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QQuickItem>
#include <QTimeZone>

using namespace std::chrono_literals;
using tarnwick::ClaudeCodeBandSection;
using tarnwick::ClaudeCodeMod;
using tarnwick::ClaudeCodePresence;
using tarnwick::TeamMember;
using tarnwick::TeamMonitor;
using tarnwick::TeamSnapshot;
using tarnwick::TeamViewModel;
using tarnwick::platform::ManualClock;
using tarnwick::platform::Preferences;
using tarnwick::test::QmlTestEngine;
using tarnwick::test::runTask;
using tarnwick::test::ScopedEnvironment;
using tarnwick::test::TempHome;
using tarnwick::test::waitUntil;

namespace {

QQuickItem *named(QQuickItem *root, const QString &name) {
    if (root->objectName() == name) {
        return root;
    }
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = named(child, name)) {
            return found;
        }
    }
    return nullptr;
}

struct TruthCase {
    const char *name;
    bool command;
    bool claudeFolder;
};

class TeamBandNudgeTruth : public ::testing::TestWithParam<TruthCase> {
protected:
    TeamBandNudgeTruth() {
        if (GetParam().command) {
            // Answers "plugin list --json" with no plug-ins: the band is not added yet.
            home.write(QStringLiteral("fake-bin/claude"), "#!/bin/sh\necho '[]'\n", 0755);
        }
        if (GetParam().claudeFolder) {
            home.mkdir(QStringLiteral(".claude"));
        }
        home.write(QStringLiteral("bundle/.claude-plugin/plugin.json"), R"({"version":"1.0"})");
        monitor.setScan([](const QDateTime &now, const tarnwick::TeamScanner::Progress &) {
            TeamMember wren;
            wren.name = QStringLiteral("wren");
            wren.persona = TeamMember::Persona{QStringLiteral("Wren"), QStringLiteral("wren"),
                                               QStringLiteral("Reviewer"), {}, {}};
            return TeamSnapshot{now, {wren}};
        });
        runTask(monitor.refresh(0));
        // The Tools page's section over the standard search for the command, with a band this test carries.
        const QString bundle = home.file(QStringLiteral("bundle"));
        const QString installed = home.file(QStringLiteral("installed"));
        section.setModFactory([bundle, installed]() -> QCoro::Task<ClaudeCodeMod> {
            const std::optional<QString> command = co_await ClaudeCodePresence::findCommand();
            std::optional<ClaudeCodeMod::Runner> runner;
            if (command) {
                runner = ClaudeCodeMod::runnerFor(*command);
            }
            co_return ClaudeCodeMod(bundle, installed, {}, runner);
        });
    }

    TempHome home;
    QString bin = home.mkdir(QStringLiteral("fake-bin"));
    ScopedEnvironment path{"PATH", QFile::encodeName(bin) + ":/usr/bin:/bin"};
    // A login shell that finds nothing: the app's PATH decides.
    ScopedEnvironment shell{"SHELL", QByteArray("/bin/false")};
    ManualClock clock{QDateTime(QDate(2025, 3, 5), QTime(10, 0), QTimeZone::utc())};
    TeamMonitor monitor{home.mkdir(QStringLiteral(".claude-crew")), std::nullopt, clock};
    Preferences preferences{home.file(QStringLiteral("prefs.json"))};
    ClaudeCodeBandSection section;
};

TEST_P(TeamBandNudgeTruth, TheNudgeAndTheToolsPageSayTheSame) {
    const bool command = GetParam().command;
    // The popover's page with its own lookup, the standard one.
    TeamViewModel page(&monitor, nullptr, preferences,
                       {home.file(QStringLiteral("bundle")), home.file(QStringLiteral("installed"))});
    ASSERT_TRUE(page.showsBandNudge());
    EXPECT_FALSE(page.nudgeActionEnabled()) << "not pressable before the answer";
    page.appeared();
    ASSERT_TRUE(waitUntil([&] { return page.claudeFound().has_value(); }, 30s));
    EXPECT_EQ(*page.claudeFound(), command);

    runTask(section.load(), 30s);
    ASSERT_TRUE(section.state().has_value());
    const std::vector<ClaudeCodeBandSection::Row> rows = section.rowList();
    ASSERT_FALSE(rows.empty());

    EXPECT_TRUE(page.showsBandNudge());
    EXPECT_EQ(page.nudgeActionEnabled(), command);
    if (command) {
        EXPECT_EQ(rows.front().control, QStringLiteral("add"));
        EXPECT_EQ(rows.front().controlTitle, page.nudgeAction());
        EXPECT_TRUE(rows.front().controlEnabled);
        EXPECT_EQ(page.nudgeNote(), QString());
    } else {
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows.front().title, ClaudeCodePresence::missingTitle());
        EXPECT_EQ(rows.front().control, QString()) << "Tools offers nothing to press";
        EXPECT_EQ(page.nudgeNote(), rows.front().title + QStringLiteral(". ") + rows.front().detail);
    }

    // A press does what the button shows: sent with the command, nothing without it.
    QStringList sent;
    page.setPerform([&sent](const QString &kind, const QVariant &) { sent << kind; });
    page.addClaudeCodeBand();
    EXPECT_EQ(sent, command ? QStringList{QStringLiteral("addClaudeCodeBand")} : QStringList());
}

TEST_P(TeamBandNudgeTruth, TheNudgeDrawsItsButtonAndItsReason) {
    const bool command = GetParam().command;
    TeamViewModel page(&monitor, nullptr, preferences,
                       {home.file(QStringLiteral("bundle")), home.file(QStringLiteral("installed"))});
    QmlTestEngine qml;
    auto *root = qobject_cast<QQuickItem *>(qml.createFromText(
        "import Tarnwick.Team\nimport QtQuick\n"
        "Item { width: 360; height: 240\n"
        "    required property TeamViewModel model\n"
        "    TeamBandNudge { width: 360; page: parent.model } }",
        {{QStringLiteral("model"), QVariant::fromValue(&page)}}));
    ASSERT_NE(root, nullptr);
    qml.render(root, {360, 240});
    QQuickItem *add = named(root, QStringLiteral("nudgeAdd"));
    QQuickItem *note = named(root, QStringLiteral("nudgeNote"));
    ASSERT_NE(add, nullptr);
    ASSERT_NE(note, nullptr);
    // Loaded before the answer: the button waits, with nothing said yet.
    EXPECT_FALSE(add->isEnabled());
    EXPECT_FALSE(note->isVisible());

    page.appeared();
    ASSERT_TRUE(waitUntil([&] { return page.claudeFound().has_value(); }, 30s));
    qml.render(root, {360, 240});
    EXPECT_EQ(add->isEnabled(), command);
    EXPECT_EQ(add->property("title").toString(), QStringLiteral("Add to Claude Code"));
    EXPECT_EQ(note->isVisible(), !command);
    if (!command) {
        EXPECT_TRUE(note->property("text").toString().startsWith(ClaudeCodePresence::missingTitle()));
        EXPECT_EQ(note->property("textFormat").toInt(), Qt::PlainText);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TeamBandNudgeTruth,
                         ::testing::Values(TruthCase{"commandAndFolder", true, true},
                                           TruthCase{"commandOnly", true, false},
                                           TruthCase{"folderOnly", false, true},
                                           TruthCase{"neither", false, false}),
                         [](const auto &testCase) { return std::string(testCase.param.name); });

} // namespace
