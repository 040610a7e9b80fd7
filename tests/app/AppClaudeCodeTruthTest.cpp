// Claude Code's presence where the user meets it: the real delegate over a home with a crew in ~/.claude, its
// popover opened on the Agents page and its shell window on Settings › Tools. Without a claude command (only the
// folder) the Agents page's "Add to Claude Code" can't be pressed and says what Tools says, that the command isn't
// on this computer; with a claude command on the PATH both offer the band. Connecting Claude Code's tokens stays
// offered either way: the folder takes a key.
#include "DelegateTestSupport.h"
#include "FeatureParts.h"
#include "RunTask.h"
#include "ScopedEnvironment.h"

#include "agents/ClaudeCodeMod.h"
#include "agents/ClaudeCodePresence.h"
#include "agents/ConfigService.h"
#include "app/StatusBarController.h"
#include "crew/team/CrewWiring.h"
#include "crew/team/TeamMonitor.h"
#include "service/KeychainService.h"
#include "settings/SettingsPageState.h"
#include "settings/SettingsPlace.h"
#include "settings/SettingsView.h"
#include "ui/shell/AppShellWindow.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>

using namespace tarnwick;
using namespace tarnwick::test;
using namespace std::chrono_literals;

namespace {

const QString apiKey = QStringLiteral("tw_truthkey0123456789abcdef");

// The shown items named `name` at or below `item`, hidden subtrees left out.
QList<QQuickItem *> shownNamed(QQuickItem *item, const QString &name) {
    QList<QQuickItem *> found;
    if (item == nullptr || !item->isVisible()) {
        return found;
    }
    if (item->objectName() == name) {
        found << item;
    }
    for (QQuickItem *child : item->childItems()) {
        found << shownNamed(child, name);
    }
    return found;
}

QQuickItem *firstShown(QQuickItem *item, const char *name) {
    const QList<QQuickItem *> found = shownNamed(item, QString::fromLatin1(name));
    return found.isEmpty() ? nullptr : found.first();
}

class AppClaudeCodeTruthTest : public DelegateFixture, public ::testing::WithParamInterface<bool> {
protected:
    AppClaudeCodeTruthTest() {
        server.setFallback([](const RecordedRequest &) { return FakeResponse::json(404, "{}"); });
        if (GetParam()) {
            // Answers "plugin list --json" with no plug-ins: the band is not added yet.
            home.write(QStringLiteral("fake-bin/claude"), "#!/bin/sh\necho '[]'\n", 0755);
        }
        // A crew member in Claude Code's agents folder: the Agents page has a crew, and ~/.claude is there.
        home.write(QStringLiteral(".claude/agents/wren.md"),
                   "---\nname: wren\ndescription: Looks after the release notes.\nmodel: sonnet\nmemory: user\n"
                   "tarnwick-crew: 1\ntarnwick-name: Wren\ntarnwick-title: release notes\n---\n"
                   "You look after the release notes of this machine's projects.\n");
    }

    ~AppClaudeCodeTruthTest() override { stopDelegateAndEmptyKeyring(KeychainService()); }

    QString bin = home.mkdir(QStringLiteral("fake-bin"));
    ScopedEnvironment path{"PATH", QFile::encodeName(bin) + ":/usr/bin:/bin"};
    // A login shell that finds nothing: the app's PATH decides.
    ScopedEnvironment shell{"SHELL", QByteArray("/bin/false")};
};

TEST_P(AppClaudeCodeTruthTest, TheAgentsPageAndSettingsToolsAgreeOnClaudeCode) {
    const bool command = GetParam();
    // The build carries the band beside the test, as an installed app carries it in its data folder.
    ASSERT_TRUE(ClaudeCodeMod::standardBundledURL().has_value());
    runTask(KeychainService().save(apiKey, KeychainService::Account::apiKey));
    AppDelegate &app = launchDelegate(baseEnvironment());
    partsOf(app).crew().refresh(0);
    ASSERT_TRUE(waitUntil(
        [&] {
            const std::optional<TeamSnapshot> &snapshot = partsOf(app).crew().monitor().snapshot();
            return snapshot && !snapshot->members.isEmpty();
        },
        20s));

    // The popover's Agents page: the band nudge, its button and the line under it once Claude Code was asked.
    StatusBarController &bar = app.statusBar();
    bar.setPopoverPage(QStringLiteral("team"));
    bar.openPopover();
    QQuickWindow *popover = bar.popoverWindow();
    ASSERT_NE(popover, nullptr);
    QQuickItem *add = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            QQuickItem *nudge = firstShown(popover->contentItem(), "teamBandNudge");
            add = nudge ? firstShown(nudge, "nudgeAdd") : nullptr;
            return add != nullptr;
        },
        20s));
    const auto answered = [&] {
        return add->isEnabled() || firstShown(popover->contentItem(), "nudgeNote") != nullptr;
    };
    ASSERT_TRUE(waitUntil(answered, 30s)) << "the Agents page never heard whether Claude Code is here";
    QQuickItem *note = firstShown(popover->contentItem(), "nudgeNote");
    EXPECT_EQ(add->property("title").toString(), QStringLiteral("Add to Claude Code"));
    EXPECT_EQ(add->isEnabled(), command);
    EXPECT_EQ(note != nullptr, !command);
    if (note != nullptr) {
        EXPECT_TRUE(note->property("text").toString().startsWith(ClaudeCodePresence::missingTitle()))
            << note->property("text").toString().toStdString();
    }
    bar.closePopover();

    // Settings › Tools: the band section's first row once Claude Code has answered.
    shellWindow.show(SettingsPlace::of(SettingsTab::tools));
    QQuickWindow *window = shellWindow.window();
    ASSERT_NE(window, nullptr);
    QQuickItem *row = nullptr;
    const auto rowTitle = [&]() -> QString {
        QQuickItem *section = firstShown(window->contentItem(), "claudeCodeBandSection");
        row = section ? firstShown(section, "claudeCodeBandRow") : nullptr;
        QQuickItem *title = row ? firstShown(row, "claudeCodeBandRowTitle") : nullptr;
        return title ? title->property("text").toString() : QString();
    };
    ASSERT_TRUE(waitUntil([&] { return !rowTitle().isEmpty() && rowTitle() != QStringLiteral("Asking Claude Code…"); },
                          30s))
        << rowTitle().toStdString();
    QQuickItem *pill = firstShown(row, "claudeCodeBandPill");
    if (command) {
        EXPECT_EQ(rowTitle(), QStringLiteral("Not added"));
        ASSERT_NE(pill, nullptr);
        EXPECT_TRUE(pill->isEnabled());
        EXPECT_EQ(pill->property("title").toString(), add->property("title").toString());
    } else {
        EXPECT_EQ(rowTitle(), QStringLiteral("The claude command isn't on this computer"));
        EXPECT_EQ(pill, nullptr) << "Tools offers no band to add";
    }

    // Add tool lists Claude Code for its tokens either way: ~/.claude takes the key.
    SettingsView *view = app.settingsView();
    ASSERT_NE(view, nullptr);
    runTask(view->pageState()->detectInstalledTools(), 30s);
    const QList<ConfigService::ConfiguredSource> &sources = view->pageState()->unconfiguredSources();
    EXPECT_TRUE(std::any_of(sources.begin(), sources.end(), [](const ConfigService::ConfiguredSource &source) {
        return source.type == ConfigService::claudeCodeType;
    }));
}

INSTANTIATE_TEST_SUITE_P(ClaudeCommand, AppClaudeCodeTruthTest, ::testing::Bool(),
                         [](const auto &info) { return info.param ? std::string("onThePath") : std::string("missing"); });

} // namespace
