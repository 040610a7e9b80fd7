// Opening the desktop's notification settings: the first settings program found starts, detached, with its
// notifications page; with none installed nothing starts.
#include "settings/NotificationSettingsOpener.h"
#include "RunTask.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using tarnwick::NotificationSettingsOpener;
using tarnwick::platform::DetachedProcess;
using tarnwick::test::runTask;

TEST(NotificationSettingsOpener, StartsTheFirstSettingsProgramFound) {
    const struct {
        const char *name;
        QStringList installed;
        bool startWorks;
        bool opened;
        QString program;
        QStringList arguments;
    } cases[] = {
        {"GNOME",
         {"gnome-control-center", "systemsettings"},
         true,
         true,
         "/usr/bin/gnome-control-center",
         {"notifications"}},
        {"KDE", {"systemsettings"}, true, true, "/usr/bin/systemsettings", {"kcm_notifications"}},
        {"neither", {}, true, false, QString(), {}},
        {"the start fails", {"systemsettings"}, false, false, "/usr/bin/systemsettings", {"kcm_notifications"}},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        QStringList looked;
        QList<DetachedProcess::Command> started;
        const QStringList installed = test.installed;
        const bool startWorks = test.startWorks;
        // The lookup is a coroutine, so it takes the name by value to keep it in its own frame.
        // Both lambdas write to lists that outlive the opener.
        NotificationSettingsOpener opener(
            [&looked, installed](QString name) -> QCoro::Task<std::optional<QString>> {
                looked << name;
                if (installed.contains(name)) {
                    co_return QStringLiteral("/usr/bin/") + name;
                }
                co_return std::nullopt;
            },
            [&started, startWorks](const DetachedProcess::Command &command) {
                started << command;
                return startWorks;
            });
        EXPECT_EQ(runTask(opener.open()), test.opened);
        if (test.program.isEmpty()) {
            EXPECT_TRUE(started.isEmpty());
            // The full lookup order is checked only when nothing is found, since a hit may end the
            // search early.
            EXPECT_EQ(looked, QStringList({"gnome-control-center", "systemsettings"}));
        } else {
            // A failed start still counts as one attempt: the command is recorded before
            // startWorks is returned.
            ASSERT_EQ(started.size(), 1);
            EXPECT_EQ(started.first().program, test.program);
            EXPECT_EQ(started.first().arguments, test.arguments);
        }
    }
}

TEST(NotificationSettingsOpener, StartReportsTheOutcome) {
    NotificationSettingsOpener opener([](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
                                      [](const DetachedProcess::Command &) { return true; });
    QSignalSpy finished(&opener, &NotificationSettingsOpener::openFinished);
    opener.start();
    // The signal may come during start() itself, and wait() sees only later ones, so the size is
    // checked first.
    ASSERT_TRUE(finished.size() == 1 || finished.wait());
    EXPECT_FALSE(finished.first().first().toBool());
}
