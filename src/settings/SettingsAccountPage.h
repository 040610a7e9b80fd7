#pragma once

#include "settings/SettingsAccount.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace tarnwick {

class SettingsPageState;

// The Account page's texts and actions: the avatar letter, the name line, the plan and tools chips, the key
// start, the two web pages and sign-out. The account is the record of the moment the settings view was made;
// the tools count follows the page state's tool list. Main thread only.
class SettingsAccountPage : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The settings view makes its Account page")
    Q_PROPERTY(QString avatarText READ avatarText NOTIFY accountChanged)
    Q_PROPERTY(QString nameText READ nameText NOTIFY accountChanged)
    Q_PROPERTY(bool hasPlan READ hasPlan NOTIFY accountChanged)
    Q_PROPERTY(QString planText READ planText NOTIFY accountChanged)
    Q_PROPERTY(QString toolsText READ toolsText NOTIFY toolsChanged)
    Q_PROPERTY(QString keyText READ keyText NOTIFY accountChanged)
    Q_PROPERTY(QString signOutDetail READ signOutDetail NOTIFY accountChanged)
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)

public:
    explicit SettingsAccountPage(SettingsPageState *pageState, QObject *parent = nullptr);
    ~SettingsAccountPage() override;

    const SettingsAccount &account() const { return account_; }
    void setAccount(SettingsAccount account);
    // The web app's base URL (its "/settings/account" and "/dashboard" pages) and the product web site.
    void setWebBaseURL(QString url);
    void setSiteURL(QString url);

    // Each does nothing while empty.
    std::function<void()> onSignOut = {};
    std::function<void(const QUrl &)> openURL = {};

    // The first character (code point) of the e-mail upper-cased, "?" without an e-mail.
    static QString avatarText(const std::optional<QString> &email);
    QString avatarText() const { return avatarText(account_.email); }
    QString nameText() const;
    bool hasPlan() const { return account_.claudePlan.has_value(); }
    QString planText() const;
    static QString toolsText(qsizetype count);
    QString toolsText() const;
    static QString keyText(const std::optional<QString> &keyPrefix);
    QString keyText() const { return keyText(account_.keyPrefix); }
    QString signOutDetail() const;
    static QVariantMap texts();

    Q_INVOKABLE void manageAccount();
    Q_INVOKABLE void openDashboard();
    Q_INVOKABLE void signOut();

signals:
    void accountChanged();
    void toolsChanged();

private:
    void open(const QString &path) const;

    QPointer<SettingsPageState> pageState_;
    SettingsAccount account_;
    QString webBaseURL_;
    QString siteURL_;
};

} // namespace tarnwick
