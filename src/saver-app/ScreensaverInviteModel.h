#pragma once

#include "app/statusbar/PopoverCardModel.h"
#include "saver-app/ScreensaverEnvironment.h"

#include <QString>

#include <optional>

namespace tarnwick {

class StatusBarController;

// The invitation to install the screen saver, at the foot of the popover's Code page: shown while the app carries
// the saver, it is not installed, the user has not dismissed the invite ("screensaverInviteDismissed") and it was
// not just installed from here. Its install is someone else's code: a failure, or whatever it throws, becomes the
// card's error text, and a success opens the session's picker on a later turn. ScreensaverInviteCard.qml draws it.
class ScreensaverInviteModel final : public PopoverCardModel {
    Q_OBJECT
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString text READ text CONSTANT)
    Q_PROPERTY(QString installTitle READ installTitle CONSTANT)
    Q_PROPERTY(QString notNowTitle READ notNowTitle CONSTANT)

public:
    static bool shows(bool dismissed, bool justInstalled, bool installed, bool carried) {
        return !dismissed && !justInstalled && !installed && carried;
    }

    // Makes the invite over `environment`, owned by `bar`, and adds it to the popover's Code page.
    static ScreensaverInviteModel *addTo(StatusBarController &bar, ScreensaverEnvironment environment);
    static constexpr int cardOrder = 10;

    ScreensaverInviteModel(StatusBarController &bar, ScreensaverEnvironment environment);

    void setEnvironment(ScreensaverEnvironment environment);
    // The invite is asked again as the popover's clock moves: whether the saver is carried and installed is read
    // each time.
    void setNow(const QDateTime &now) override;
    void recompute();

    const std::optional<QString> &installError() const { return installError_; }
    QString errorText() const { return installError_.value_or(QString()); }
    bool justInstalled() const { return justInstalled_; }

    static QString title() { return QStringLiteral("Try the screensaver"); }
    static QString text() {
        return QStringLiteral("Your usage, live on screen while your computer is idle. Four styles to pick from.");
    }
    static QString installTitle() { return QStringLiteral("Install"); }
    static QString notNowTitle() { return QStringLiteral("Not now"); }

    Q_INVOKABLE void install();
    Q_INVOKABLE void dismiss();

signals:
    void errorTextChanged();

private:
    bool dismissed() const;

    StatusBarController &bar_;
    ScreensaverEnvironment environment_;
    bool justInstalled_ = false;
    std::optional<QString> installError_;
};

} // namespace tarnwick
