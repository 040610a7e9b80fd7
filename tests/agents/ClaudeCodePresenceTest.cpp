// Whether Claude Code is on this computer: the one rule every page asks, over a temporary home and a PATH that
// holds a claude command or not, with and without ~/.claude. Each case checks the rule's two halves and every
// answer built on it: the token tracking (ConfigService, the Add tool list), the band's command line
// (ClaudeCodeMod, its state), and the popover's band nudge (TeamPage).
#include "RunTask.h"
#include "ScopedEnvironment.h"
#include "TempHome.h"

#include "agents/ClaudeCodeMod.h"
#include "agents/ClaudeCodePresence.h"
#include "agents/ConfigService.h"
#include "crew/team/TeamPage.h"

#include <gtest/gtest.h>

#include <QFile>

#include <algorithm>

using namespace std::chrono_literals;
using tarnwick::ClaudeCodeMod;
using tarnwick::ClaudeCodePresence;
using tarnwick::ConfigService;
using tarnwick::TeamPage;
using tarnwick::test::runTask;
using tarnwick::test::ScopedEnvironment;
using tarnwick::test::TempHome;

namespace {

enum class Command { none, script, folder };

struct PresenceCase {
    const char *name;
    Command command;
    bool claudeFolder;
    bool found;
    bool tracksTokens;
};

class ClaudeCodePresenceTable : public ::testing::TestWithParam<PresenceCase> {
protected:
    ClaudeCodePresenceTable() {
        switch (GetParam().command) {
        case Command::none:
            break;
        case Command::script:
            // Answers "plugin list --json" with no plug-ins, as Claude Code does before the band is added.
            script = home.write(QStringLiteral("fake-bin/claude"), "#!/bin/sh\necho '[]'\n", 0755);
            break;
        case Command::folder:
            // A folder where the command would be is no command.
            home.mkdir(QStringLiteral("fake-bin/claude"));
            break;
        }
        if (GetParam().claudeFolder) {
            home.mkdir(QStringLiteral(".claude"));
        }
    }

    TempHome home;
    QString bin = home.mkdir(QStringLiteral("fake-bin"));
    QString script;
    ScopedEnvironment path{"PATH", QFile::encodeName(bin) + ":/usr/bin:/bin"};
    // A login shell that finds nothing: the app's PATH decides.
    ScopedEnvironment shell{"SHELL", QByteArray("/bin/false")};
};

TEST_P(ClaudeCodePresenceTable, EveryAnswerFollowsTheCommand) {
    const PresenceCase &c = GetParam();
    const ClaudeCodePresence presence = runTask(ClaudeCodePresence::detect(home.path()), 30s);
    EXPECT_EQ(presence.found(), c.found);
    EXPECT_EQ(presence.folder, c.claudeFolder);
    EXPECT_EQ(presence.tracksTokens(), c.tracksTokens);
    EXPECT_EQ(presence.command, c.found ? std::optional<QString>(script) : std::nullopt);
    EXPECT_EQ(runTask(ClaudeCodePresence::tracksTokensIn(home.path()), 30s), c.tracksTokens);

    // Tracking: Settings › Tools' Add tool and the setup's tools screen.
    const ConfigService config(home.path());
    EXPECT_EQ(runTask(config.isClaudeCodeInstalled(), 30s), c.tracksTokens);
    const QList<ConfigService::ConfiguredSource> unconfigured = runTask(config.unconfiguredSources(), 30s);
    const bool listed = std::any_of(unconfigured.begin(), unconfigured.end(), [](const auto &source) {
        return source.type == ConfigService::claudeCodeType;
    });
    EXPECT_EQ(listed, c.tracksTokens);

    // The band: the Tools page's section and the setup's band step read this state.
    const ClaudeCodeMod standard = runTask(ClaudeCodeMod::standard(), 30s);
    EXPECT_EQ(standard.hasRunner(), c.found);
    home.write(QStringLiteral("bundle/.claude-plugin/plugin.json"), R"({"version":"1.0"})");
    const std::optional<ClaudeCodeMod::Runner> runner =
        presence.command ? std::optional(ClaudeCodeMod::runnerFor(*presence.command)) : std::nullopt;
    const ClaudeCodeMod mod(home.file(QStringLiteral("bundle")), home.file(QStringLiteral("installed")), {}, runner);
    EXPECT_EQ(runTask(mod.state(), 30s).kind,
              c.found ? ClaudeCodeMod::State::Kind::notInstalled : ClaudeCodeMod::State::Kind::claudeMissing);

    // The popover's band nudge: pressable with the command only, else the Tools page's words.
    EXPECT_EQ(TeamPage::nudgeActionEnabled(presence.found()), c.found);
    const QString note = TeamPage::nudgeNote(presence.found());
    if (c.found) {
        EXPECT_EQ(note, QString());
    } else {
        EXPECT_EQ(note, QStringLiteral("The claude command isn't on this computer. The band lives inside Claude Code. "
                                       "Install it, and it can be added here."));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClaudeCodePresenceTable,
    ::testing::Values(PresenceCase{"commandAndFolder", Command::script, true, true, true},
                      PresenceCase{"commandOnly", Command::script, false, true, true},
                      PresenceCase{"folderOnly", Command::none, true, false, true},
                      PresenceCase{"neither", Command::none, false, false, false},
                      PresenceCase{"aFolderNamedClaudeOnThePath", Command::folder, false, false, false}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

TEST(ClaudeCodePresence, TrackingDoesNotLookForTheCommandWhenTheFolderIsThere) {
    TempHome home;
    home.mkdir(QStringLiteral(".claude"));
    int lookups = 0;
    const ClaudeCodePresence::Finder finder = [&lookups]() -> QCoro::Task<std::optional<QString>> {
        ++lookups;
        co_return std::nullopt;
    };
    EXPECT_TRUE(runTask(ClaudeCodePresence::tracksTokensIn(home.path(), finder)));
    EXPECT_EQ(lookups, 0);
    EXPECT_FALSE(runTask(ClaudeCodePresence::detect(home.path(), finder)).found());
    EXPECT_EQ(lookups, 1);
}

TEST(ClaudeCodePresence, WhileUnaskedTheNudgeCannotBePressedAndSaysNothing) {
    EXPECT_FALSE(TeamPage::nudgeActionEnabled(std::nullopt));
    EXPECT_EQ(TeamPage::nudgeNote(std::nullopt), QString());
}

TEST(ClaudeCodePresence, TheBandsFailureSaysWhatThePagesSay) {
    EXPECT_EQ(ClaudeCodeMod::Failure(ClaudeCodeMod::Failure::Kind::claudeMissing).userText(),
              ClaudeCodePresence::missingTitle() + QStringLiteral("."));
}

} // namespace
