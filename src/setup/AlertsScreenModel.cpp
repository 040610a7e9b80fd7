/*
 * Turns the step's AlertsGuideState into the texts, palette roles and flags the screen binds to,
 * and passes the screen's actions back to it. The model keeps no copy of the switch or the
 * permission: each getter asks state() afresh, and a step state that is missing or of another type
 * reads as alerts off and permission unread. Coming back to the application triggers a new
 * permission read, so an answer changed on the desktop reaches the texts without a press here.
 */
#include "AlertsScreenModel.h"

#include "settings/NotificationSettingsOpener.h"

#include <QGuiApplication>

namespace tarnwick {

QVariantMap AlertsScreenModel::texts() {
    return {{QStringLiteral("switchTitle"), QStringLiteral("Alert me")},
            {QStringLiteral("switchDetail"), QStringLiteral("At most one per cap each time it resets.")},
            {QStringLiteral("switchLabel"), QStringLiteral("Usage cap alerts")},
            {QStringLiteral("pillTitle"), QStringLiteral("Open Settings")},
            {QStringLiteral("pillName"), QStringLiteral("Open notification settings")},
            {QStringLiteral("exampleTitle"), QStringLiteral("What one looks like")}};
}

using Permission = PaceNotifier::Permission;

AlertsScreenModel::AlertsScreenModel(QObject *parent)
    : GuideScreenModel(parent) {
    // With no GUI application there is no activation signal to follow; the model still works, but
    // the permission is then read again only when refreshPermission() is called.
    if (qGuiApp == nullptr) {
        return;
    }
    // Back from the desktop's settings: the user may have changed the permission there.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) {
            refreshPermission();
        }
    });
}

AlertsScreenModel::~AlertsScreenModel() = default;

QString AlertsScreenModel::detail() const {
    return QStringLiteral("A notification when your pace will hit the session or weekly cap before it resets.");
}

PembleProp AlertsScreenModel::prop() const {
    return PembleProp::glyph({"M6 16.5V11a6 6 0 0 1 9-5.2M18 10.5v6l1.5 2h-15l1.5-2M10 20.5a2 2 0 0 0 4 0",
                              "M20.6 6.2a2.6 2.6 0 1 1-5.2 0a2.6 2.6 0 1 1 5.2 0Z", nullptr});
}

bool AlertsScreenModel::paceAlertsOn() const {
    return state() != nullptr && state()->on();
}

QString AlertsScreenModel::permissionText() const {
    // A missing state and a permission not read yet both end up as an empty optional, so one check
    // covers them.
    const std::optional<Permission> permission = state() != nullptr ? state()->permission() : std::nullopt;
    if (!permission) {
        return QStringLiteral("Checking…");
    }
    switch (*permission) {
    case Permission::allowed:
        return QStringLiteral("Allowed.");
    case Permission::denied:
        return QStringLiteral("Off for Tarnwick, so alerts can't appear.");
    case Permission::notAsked:
        // Only with the switch on does the text say that continuing will ask.
        return paceAlertsOn() ? QStringLiteral("Not asked yet. Continuing asks once.")
                              : QStringLiteral("Not asked yet.");
    case Permission::unavailable:
        break;
    }
    return QStringLiteral("Not available: no notification server is running.");
}

QString AlertsScreenModel::permissionDot() const {
    const std::optional<Permission> permission = state() != nullptr ? state()->permission() : std::nullopt;
    if (permission == Permission::allowed) {
        return QStringLiteral("good");
    }
    if (permission == Permission::denied) {
        return QStringLiteral("danger");
    }
    // Covers not asked, unavailable and not yet read: an empty optional equals neither value
    // compared above.
    return QStringLiteral("warn");
}

bool AlertsScreenModel::showsSettingsPill() const {
    return state() != nullptr && state()->permission() == Permission::denied;
}

void AlertsScreenModel::setOpener(NotificationSettingsOpener *opener) {
    // The pointer is only borrowed: an opener given here must live as long as the pill can be
    // used, as nothing here clears it.
    opener_ = opener;
}

void AlertsScreenModel::setPaceAlertsOn(bool on) {
    if (state() != nullptr) {
        state()->setOn(on);
    }
}

void AlertsScreenModel::refreshPermission() {
    if (state() != nullptr) {
        state()->refreshPermission();
    }
}

void AlertsScreenModel::openNotificationSettings() {
    // Made on the first press and kept, so later presses start the same opener.
    if (opener_ == nullptr) {
        opener_ = new NotificationSettingsOpener(this);
    }
    opener_->start();
}

} // namespace tarnwick

#include "moc_AlertsScreenModel.cpp"
