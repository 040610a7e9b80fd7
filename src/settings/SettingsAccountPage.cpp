/*
 * Builds the Account page's texts from a stored account record, a site URL and the page state's
 * tool list, and passes button presses on to callbacks. The text getters work their strings out on
 * every call, so views depend on the two signals to know when to read again: accountChanged
 * follows a new account or site URL, toolsChanged passes on the page state's own signal. The web
 * base URL has no signal because it is read only when a page is opened.
 */
#include "settings/SettingsAccountPage.h"

#include "settings/SettingsPageState.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace tarnwick {

SettingsAccountPage::SettingsAccountPage(SettingsPageState *pageState, QObject *parent)
    : QObject(parent)
    , pageState_(pageState) {
    // pageState_ is a QPointer, so it turns null if the page state is destroyed first; the tool
    // count then reads 0.
    if (pageState_) {
        connect(pageState_, &SettingsPageState::sourceStatusesChanged, this, &SettingsAccountPage::toolsChanged);
    }
}

SettingsAccountPage::~SettingsAccountPage() = default;

void SettingsAccountPage::setAccount(SettingsAccount account) {
    account_ = std::move(account);
    emit accountChanged();
}

void SettingsAccountPage::setWebBaseURL(QString url) {
    webBaseURL_ = std::move(url);
}

void SettingsAccountPage::setSiteURL(QString url) {
    siteURL_ = std::move(url);
    emit accountChanged();
}

QString SettingsAccountPage::avatarText(const std::optional<QString> &email) {
    // The empty check also protects constFirst below, which needs at least one character.
    if (!email || email->isEmpty()) {
        return QStringLiteral("?");
    }
    // One code point, so a character outside the basic plane stays whole; its full upper-case form.
    const char32_t first = email->toUcs4().constFirst();
    icu::UnicodeString letter(static_cast<UChar32>(first));
    // The root locale keeps the result independent of the user's language: "i" gives "I" under
    // Turkish settings too. The result can be longer than one character, as "ß" becomes "SS".
    letter.toUpper(icu::Locale::getRoot());
    // The ICU buffer need not end in a null character, so the length is passed along; QString
    // copies the text before letter goes away.
    return QString(reinterpret_cast<const QChar *>(letter.getBuffer()), letter.length());
}

QString SettingsAccountPage::nameText() const {
    return account_.email && !account_.email->isEmpty() ? *account_.email : QStringLiteral("Signed in");
}

// Without a plan this is "Claude " with nothing after it; hasPlan tells the two cases apart.
QString SettingsAccountPage::planText() const {
    return QStringLiteral("Claude ") + account_.claudePlan.value_or(QString());
}

QString SettingsAccountPage::toolsText(qsizetype count) {
    return QString::number(count) + (count == 1 ? QStringLiteral(" tool") : QStringLiteral(" tools")) +
           QStringLiteral(" connected");
}

QString SettingsAccountPage::toolsText() const {
    return toolsText(pageState_ ? pageState_->sourceStatuses().size() : 0);
}

QString SettingsAccountPage::keyText(const std::optional<QString> &keyPrefix) {
    if (!keyPrefix) {
        return QStringLiteral("None");
    }
    return *keyPrefix + QStringLiteral("…");
}

// Only the host of the site URL is named, so its scheme and path drop out. A URL without a scheme
// has no host for QUrl to return.
QString SettingsAccountPage::signOutDetail() const {
    return QStringLiteral("Stops tracking here and revokes this computer's key. Your history stays on ") +
           QUrl(siteURL_).host() + QStringLiteral(".");
}

QVariantMap SettingsAccountPage::texts() {
    return {
        {QStringLiteral("manageAccount"), QStringLiteral("Manage account")},
        {QStringLiteral("thisMacSection"), QStringLiteral("This computer")},
        {QStringLiteral("keyLabel"), QStringLiteral("Reporting key")},
        {QStringLiteral("dashboardTitle"), QStringLiteral("Your numbers, in full")},
        {QStringLiteral("dashboardDetail"), QStringLiteral("History, boards and badges live on the dashboard.")},
        {QStringLiteral("openDashboard"), QStringLiteral("Open dashboard")},
        {QStringLiteral("signOutSection"), QStringLiteral("Sign out")},
        {QStringLiteral("signOutTitle"), QStringLiteral("Sign out of this computer")},
        {QStringLiteral("signOut"), QStringLiteral("Sign out")},
    };
}

// The path is appended as plain text and brings its own leading slash, so the base URL is expected
// to end without one.
void SettingsAccountPage::open(const QString &path) const {
    if (openURL && !webBaseURL_.isEmpty()) {
        openURL(QUrl(webBaseURL_ + path));
    }
}

void SettingsAccountPage::manageAccount() {
    open(QStringLiteral("/settings/account"));
}

void SettingsAccountPage::openDashboard() {
    open(QStringLiteral("/dashboard"));
}

void SettingsAccountPage::signOut() {
    if (onSignOut) {
        onSignOut();
    }
}

} // namespace tarnwick

#include "moc_SettingsAccountPage.cpp"
