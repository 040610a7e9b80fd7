/*
 * Fills the status bar's callback slots, so that an action there reaches the part of the app that
 * answers it: the sign-out, the polling service, the handlers or the shell window. Both installers
 * dereference the status bar at once, so it has to exist before they run, while the callbacks look
 * up the delegate or the window through a QPointer each time they fire. Sign-out and adding the
 * band are coroutines that the callbacks start without waiting for them.
 */
#include "app/StatusBarHooks.h"

#include "agents/ClaudeCodeMod.h"
#include "app/AppDelegate.h"
#include "app/AppLinks.h"
#include "app/AppShellEntries.h"
#include "app/MonitoringHandlers.h"
#include "app/UpdateHooks.h"
#include "platform/FolderSwap.h"
#include "quota/ClaudeSignIn.h"
#include "quota/PollingService.h"
#include "service/FireAndForget.h"
#include "ui/shell/AppShellWindow.h"

#include <QCoreApplication>
#include <QPointer>

namespace tarnwick {

void StatusBarHooks::installSessionHooks(AppDelegate &app) {
    const QPointer<AppDelegate> weak(&app);
    StatusBarController &bar = *app.statusBar_;
    bar.onSignOut = [weak] {
        if (weak) {
            fireAndForget(weak->signOut());
        }
    };
    bar.onQuit = [weak] {
        if (!weak) {
            return;
        }
        // A quit function supplied by the environment takes the place of ending the Qt event loop.
        if (weak->environment_.quit) {
            weak->environment_.quit();
        } else {
            QCoreApplication::quit();
        }
    };
    bar.onCheckForUpdates = [weak] {
        if (weak) {
            weak->updateHooks_->checkForUpdates();
        }
    };
    bar.onRefreshNow = [weak] {
        if (weak) {
            weak->pollingService_->refreshNow();
        }
    };
    // Without this link no finish callback is set; the other hooks are installed either way.
    if (ClaudeQuotaLink *const quota = app.links_.find<ClaudeQuotaLink>()) {
        quota->signIn().setOnFinished([weak] {
            if (weak) {
                weak->handlers_->claudeSignInFinished();
            }
        });
    }
    bar.onNotificationsViewed = [weak] {
        if (weak) {
            weak->handlers_->notificationsViewed();
        }
    };
    bar.onPopoverOpened = [weak] {
        if (weak) {
            weak->handlers_->popoverOpened();
        }
    };
    bar.onJoinTown = [weak](QString inviteId) {
        if (weak) {
            weak->handlers_->joinTown(inviteId);
        }
    };
}

void StatusBarHooks::installShellHooks(AppDelegate &app) {
    const QPointer<AppDelegate> weak(&app);
    // Dereferenced without a test, so this installer may only run with a shell window in the
    // environment.
    AppShellWindow &shell = *app.environment_.shellWindow;
    shell.setQmlEngine(app.environment_.qmlEngine);
    shell.setPreferences(app.environment_.preferences);
    if (app.environment_.appearance != nullptr) {
        shell.setAppearance(app.environment_.appearance);
    }
    shell.parts = app.makeShellParts();
    // The Settings row is the app's own; the features register theirs as they join.
    AppShellEntries::registerIn(shell.registry());
    StatusBarController &bar = *app.statusBar_;
    // A weak pointer of its own, because the next two callbacks go straight to the window and not
    // through the delegate.
    const QPointer<AppShellWindow> window(&shell);
    bar.showShellPlace = [window](ShellPlace place) {
        if (window) {
            window->show(place);
        }
    };
    bar.shellWindowPlace = [window]() -> std::optional<ShellPlace> {
        // The shell object can exist while its window() is null. Both cases answer with no place,
        // and the router is asked only once a window is there.
        if (!window || window->window() == nullptr) {
            return std::nullopt;
        }
        return window->router().place();
    };
    bar.onSettings = [weak] {
        if (weak) {
            weak->showSettings();
        }
    };
    bar.onAddClaudeCodeBand = [weak] {
        if (weak) {
            fireAndForget(addClaudeCodeBand(*weak));
        }
    };
    bar.onShowDiagnostics = [weak] {
        if (weak) {
            weak->showSettingsTab(SettingsTab::diagnostics);
        }
    };
}

QCoro::Task<void> StatusBarHooks::addClaudeCodeBand(AppDelegate &app) {
    const QPointer<AppDelegate> self(&app);
    // Kept outside the handlers so that one check of the delegate covers success and failure
    // alike. Exceptions of other types are not caught here and skip both the log and the settings.
    std::optional<QString> failure;
    try {
        const ClaudeCodeMod mod = co_await ClaudeCodeMod::standard();
        co_await mod.add();
    } catch (const ClaudeCodeMod::Failure &error) {
        failure = error.userText();
    } catch (const platform::FolderSwap::Error &error) {
        failure = error.userText();
    }
    // The delegate may have been destroyed during either co_await, so from here on only `self` may
    // be used, not `app`.
    if (!self) {
        co_return;
    }
    if (failure) {
        self->log(QStringLiteral("Claude Code band from the Team page: ") + *failure);
    }
    self->showSettings();
}

} // namespace tarnwick
