#pragma once

#include "ui/kit/ViewWindow.h"
#include "ui/shell/AppShellModel.h"
#include "ui/shell/ShellParts.h"
#include "ui/shell/ShellPlace.h"
#include "ui/shell/ShellRegistry.h"
#include "ui/shell/ShellRouter.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QQmlEngine;

namespace tarnwick {

class Appearance;

namespace platform {
class Preferences;
}

// The app's one main window, opened at a place by anything that wants to show the user a page. It shows
// nothing until the app has installed `parts`; each show takes fresh parts from it, follows their settings
// router, drops a pending question and moves the router to the place (a place whose feature the parts do not
// list opens the registry's fall-back instead: a crew place with the crew off, an Awake place without its model). A
// visible window comes to the front; otherwise a new window is built around a new view. A window the user closed is
// never shown again.
//
// The window is a decorated Qt Quick window of a fixed size, titled "Tarnwick", holding one item made on the
// given engine. Main thread only.
class AppShellWindow : public QObject {
    Q_OBJECT

public:
    using PartsProvider = std::function<std::optional<ShellParts>()>;

    explicit AppShellWindow(QObject *parent = nullptr);
    ~AppShellWindow() override;

    // The app's one shell window, made on first use.
    static AppShellWindow &shared();

    // Set once at launch: the parts of every show, none once the app is going away.
    PartsProvider parts;

    // The engine the view is made on (one of the window's own, importing qrc:/, when unset).
    void setQmlEngine(QQmlEngine *engine);
    // Where the sidebar's folded state is kept (Preferences::shared() when unset).
    void setPreferences(platform::Preferences *preferences);
    // The light or dark appearance the background follows (Appearance::shared() when unset).
    void setAppearance(Appearance *appearance);
    // The view's QML file (AppShellView).
    void setContentUrl(QUrl url) { contentUrl_ = std::move(url); }
    static QUrl defaultContentUrl();

    // Where feature modules register their pages.
    ShellRegistry &registry() { return registry_; }
    ShellRouter &router() { return router_; }

    void show(const ShellPlace &place);

    // The window last built (closed or not), none before the first show.
    QQuickWindow *window() const { return window_.get(); }
    // Whether a window was built and the user has not closed it.
    bool isOpen() const;
    // The view model and the view of the window last built.
    AppShellModel *model() const { return model_.data(); }
    QQuickItem *content() const { return content_.data(); }
    // Closes the window and lets it go with what it showed (before signing out, before the setup guide runs
    // again); a later show builds a new one.
    void close();
    // Destroys the window and forgets the engine it was made on: what the app does before the engine goes.
    // The router keeps its place; a later show builds a new window.
    void dropWindow();

    // The place to show for `place` with the parts `with`: the registry's fall-back for what they cannot show.
    ShellPlace shownPlace(const ShellPlace &place, const ShellParts &with) const;

signals:
    // A new window was built and shown.
    void windowBuilt();

private:
    void build(const ShellParts &fresh);
    bool eventFilter(QObject *watched, QEvent *event) override;
    QQmlEngine &engine();
    void paintBackground();
    // Stops listening to the window and its view following the place, before the window goes.
    void detachWindow();

    ShellRouter router_;
    ShellRegistry registry_;
    std::unique_ptr<ViewWindow> window_;
    QPointer<AppShellModel> model_;
    QPointer<QQuickItem> content_;
    // The features the window's view lists, by key, with the parts it was built with.
    QStringList builtWith_;
    bool closed_ = false;

    QQmlEngine *engine_ = nullptr;
    std::unique_ptr<QQmlEngine> ownEngine_;
    platform::Preferences *preferences_ = nullptr;
    Appearance *appearance_ = nullptr;
    QMetaObject::Connection appearanceConnection_;
    QUrl contentUrl_ = defaultContentUrl();
};

} // namespace tarnwick
