/*
 * Holds what the About page shows and passes its buttons on to callbacks or the router. The
 * setters store a value and emit the signal that makes the view read the derived texts again. The
 * actions check their callback or router first, so the page works before the application has set
 * them.
 */
#include "settings/SettingsAboutPage.h"

#include "settings/SettingsRouter.h"

namespace tarnwick {

SettingsAboutPage::SettingsAboutPage(SettingsRouter *router, QObject *parent)
    : QObject(parent)
    , router_(router) {}

SettingsAboutPage::~SettingsAboutPage() = default;

void SettingsAboutPage::setVersion(QString version, QString build) {
    version_ = std::move(version);
    build_ = std::move(build);
    emit versionChanged();
}

void SettingsAboutPage::setSiteURL(QString url) {
    siteURL_ = std::move(url);
    // siteDomain shares the version's notify signal, so this refreshes the site row as well.
    emit versionChanged();
}

QString SettingsAboutPage::versionText(const QString &version, const QString &build) {
    // "1.4" with build "210" gives "Version 1.4 (210)"; both empty give "Version dev".
    QString text = QStringLiteral("Version ") + (version.isEmpty() ? QStringLiteral("dev") : version);
    if (!build.isEmpty()) {
        text += QStringLiteral(" (") + build + QStringLiteral(")");
    }
    return text;
}

QString SettingsAboutPage::siteDomain() const {
    return siteDomain(siteURL_);
}

QString SettingsAboutPage::siteDomain(const QString &url) {
    // Drops scheme, port and path. An empty URL gives an empty name.
    return QUrl(url).host();
}

QString SettingsAboutPage::creditsName() const {
    // Takes the title from texts(), so the accessible name follows the visible one when that is
    // reworded.
    return texts().value(QStringLiteral("creditsTitle")).toString() +
           (showCredits_ ? QStringLiteral(", shown") : QStringLiteral(", hidden"));
}

QVariantMap SettingsAboutPage::texts() {
    return {
        {QStringLiteral("name"), QStringLiteral("Tarnwick")},
        {QStringLiteral("updatesTitle"), QStringLiteral("Updates")},
        {QStringLiteral("updatesDetail"),
         QStringLiteral("The package manager that installed Tarnwick updates it, along with the rest of the system.")},
        {QStringLiteral("checkNow"), QStringLiteral("Check now")},
        {QStringLiteral("websiteTitle"), QStringLiteral("Website")},
        {QStringLiteral("open"), QStringLiteral("Open")},
        {QStringLiteral("troubleSection"), QStringLiteral("Something not working?")},
        {QStringLiteral("diagnosticsTitle"), QStringLiteral("Diagnostics")},
        {QStringLiteral("diagnosticsDetail"), QStringLiteral("Run the checks, and fix what they find.")},
        {QStringLiteral("logsTitle"), QStringLiteral("Logs")},
        {QStringLiteral("logsDetail"), QStringLiteral("What the app has been doing, newest last.")},
        {QStringLiteral("creditsTitle"), QStringLiteral("Sound credits")},
        {QStringLiteral("creditsText"),
         QStringLiteral("The built-in sounds were made for Tarnwick from synthesised tones and voices. Packs "
                        "you add keep the credits of their own makers.")},
        {QStringLiteral("quit"), QStringLiteral("Quit Tarnwick")},
        // A right-pointing chevron on a 24-unit grid.
        {QStringLiteral("chevron"), QStringLiteral("M9.5 6l6 6-6 6")},
    };
}

void SettingsAboutPage::setChecksForUpdates(bool on) {
    if (checksForUpdates_ != on) {
        checksForUpdates_ = on;
        emit checksForUpdatesChanged();
    }
}

void SettingsAboutPage::checkForUpdates() {
    if (onCheckForUpdates) {
        onCheckForUpdates();
    }
}

void SettingsAboutPage::openWebsite() {
    // An empty site address is ignored here, so openURL is never called with an empty URL.
    if (openURL && !siteURL_.isEmpty()) {
        openURL(QUrl(siteURL_));
    }
}

void SettingsAboutPage::openDiagnostics() {
    // router_ is a QPointer and turns null when the router is destroyed, so a late click does
    // nothing. Only the tab changes here; showing the page is left to whatever follows the router.
    if (router_) {
        router_->setTab(SettingsTab::diagnostics);
    }
}

void SettingsAboutPage::openLogs() {
    if (router_) {
        router_->setTab(SettingsTab::logs);
    }
}

void SettingsAboutPage::toggleCredits() {
    // creditsName depends on this flag and shares its signal, so the spoken name changes together
    // with the row.
    showCredits_ = !showCredits_;
    emit showCreditsChanged();
}

void SettingsAboutPage::quit() {
    if (onQuit) {
        onQuit();
    }
}

} // namespace tarnwick

#include "moc_SettingsAboutPage.cpp"
