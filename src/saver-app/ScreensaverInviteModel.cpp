#include "saver-app/ScreensaverInviteModel.h"

#include "app/StatusBarController.h"
#include "platform/Preferences.h"
#include "saver-app/ScreensaverPreferenceKeys.h"

#include <QTimer>
#include <QUrl>

#include <exception>

namespace tarnwick {

ScreensaverInviteModel *ScreensaverInviteModel::addTo(StatusBarController &bar, ScreensaverEnvironment environment) {
    auto *invite = new ScreensaverInviteModel(bar, std::move(environment));
    bar.addCard({.name = QStringLiteral("screensaverInvite"),
                 .place = DrawnCard::Place::codePageFoot,
                 .order = cardOrder,
                 .component = QUrl(QStringLiteral("qrc:/Tarnwick/SaverApp/ScreensaverInviteCard.qml")),
                 .model = invite});
    return invite;
}

ScreensaverInviteModel::ScreensaverInviteModel(StatusBarController &bar, ScreensaverEnvironment environment)
    : PopoverCardModel(&bar)
    , bar_(bar)
    , environment_(std::move(environment)) {
    connect(&bar, &StatusBarController::preferenceChanged, this, [this](const QString &key) {
        if (key.isEmpty() || key == PreferenceKeys::screensaverInviteDismissed.key()) {
            recompute();
        }
    });
    // The preferences may not be set yet: a card made before reads none until then.
    if (bar.hasPreferences()) {
        recompute();
    }
}

void ScreensaverInviteModel::setEnvironment(ScreensaverEnvironment environment) {
    environment_ = std::move(environment);
    recompute();
}

void ScreensaverInviteModel::setNow(const QDateTime &) {
    recompute();
}

bool ScreensaverInviteModel::dismissed() const {
    return bar_.preferences().boolValue(PreferenceKeys::screensaverInviteDismissed.key()).value_or(false);
}

void ScreensaverInviteModel::recompute() {
    const bool carried = environment_.isCarried && environment_.isCarried();
    const bool installed = environment_.isInstalled && environment_.isInstalled();
    setShown(shows(dismissed(), justInstalled_, installed, carried));
}

void ScreensaverInviteModel::install() {
    std::optional<QString> error;
    if (!environment_.install) {
        error = QStringLiteral("This build of Tarnwick does not include the screensaver.");
    } else {
        // The install is someone else's code: whatever it throws becomes the card's error text.
        try {
            error = environment_.install();
        } catch (const std::exception &failure) {
            error = QString::fromUtf8(failure.what());
        } catch (...) {
            error = QStringLiteral("The screensaver could not be installed.");
        }
    }
    if (error) {
        installError_ = std::move(error);
        emit errorTextChanged();
        recompute();
        return;
    }
    // The old error text stays: the card that showed it is gone now.
    justInstalled_ = true;
    recompute();
    if (environment_.openPicker) {
        // Not awaited: the picker opens on a later turn, after the card has gone.
        QTimer::singleShot(0, this, [picker = environment_.openPicker] {
            try {
                picker();
            } catch (...) {
                // Opening the picker is a courtesy; its failure changes nothing here.
            }
        });
    }
}

void ScreensaverInviteModel::dismiss() {
    bar_.preferences().setValue(PreferenceKeys::screensaverInviteDismissed.key(), true);
    recompute();
}

} // namespace tarnwick

#include "moc_ScreensaverInviteModel.cpp"
