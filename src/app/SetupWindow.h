#pragma once

#include "setup/SetupGuide.h"
#include "setup/SetupWizard.h"
#include "ui/kit/ViewWindow.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QNetworkAccessManager;
class QQmlEngine;
class QQuickItem;
class QQuickWindow;

namespace tarnwick {

class APIClient;
class Appearance;
class AuthService;
class SetupWizardModel;
class WebAuthSession;

// One first-run window "Tarnwick Setup": 720 × 550, fixed, kept on top, on the surface colour, centred. It owns
// everything of one setup (the guide, the wizard with its own sign-in service and API client, the view) and is
// made anew for every setup the app opens; nothing of an earlier one is kept. Closing the window with its close
// button only hides it: a road that runs goes on to its end, and the app makes a new window the next time.
// Main thread only.
class SetupWindow : public QObject {
    Q_OBJECT
public:
    struct Parts {
        SetupGuide::Environment guide;
        SetupGuide::Step firstStep = SetupGuide::Step::signIn;
        // The network and browser sign-in the wizard's own AuthService and APIClient use; must outlive the window.
        QNetworkAccessManager *network = nullptr;
        WebAuthSession *webAuth = nullptr;
        QString apiBaseURL;
        std::function<void()> onSignedIn;
        // The guide's end, with the place its steps ask the app to open (none for none).
        std::function<void(std::optional<ShellPlace>)> onFinish;
        SetupWizard::Dependencies wizard;
        // "Sign up" on the welcome screen.
        std::function<void()> onSignUp;
        QQmlEngine *engine = nullptr;
        // Light or dark, which the window's background follows. Null: Appearance::shared().
        Appearance *appearance = nullptr;
    };

    static constexpr int width = 720;
    static constexpr int height = 550;
    static inline const QString title = QStringLiteral("Tarnwick Setup");

    explicit SetupWindow(Parts parts, QObject *parent = nullptr);
    ~SetupWindow() override;

    // Shows the window centred on the primary screen, raised and activated.
    void show();
    // Brings the shown window forward and activates it.
    void raise();
    void hide();
    bool isVisible() const;

    QQuickWindow *window() const { return window_.get(); }
    QQuickItem *content() const { return content_; }
    SetupGuide &guide() const { return *guide_; }
    SetupWizard &wizard() const { return *wizard_; }
    SetupWizardModel &model() const { return *model_; }
    AuthService &authService() const { return *auth_; }

private:
    void paintBackground();

    Parts parts_;
    std::unique_ptr<SetupGuide> guide_;
    std::unique_ptr<AuthService> auth_;
    std::unique_ptr<APIClient> api_;
    std::unique_ptr<SetupWizard> wizard_;
    std::unique_ptr<SetupWizardModel> model_;
    std::unique_ptr<ViewWindow> window_;
    QPointer<QQuickItem> content_;
};

} // namespace tarnwick
