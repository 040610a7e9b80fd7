#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace tarnwick {

class SettingsRouter;

// The About page's texts and actions: the version line, "Check now", the web site, the ways to the
// Diagnostics and Logs pages (which only move the router's tab) and the sound credits, which the page shows
// and hides. The settings view owns one; the application sets the version, the build and the callbacks
// right after making the view. Main thread only.
class SettingsAboutPage : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The settings view makes its About page")
    Q_PROPERTY(QString versionText READ versionText NOTIFY versionChanged)
    Q_PROPERTY(QString siteDomain READ siteDomain NOTIFY versionChanged)
    Q_PROPERTY(bool showCredits READ showCredits NOTIFY showCreditsChanged)
    // "Sound credits, shown" or "Sound credits, hidden": the credits row's accessible name. Qt 6.4 gives a row that
    // opens and closes no expanded state, so the name says which it is.
    Q_PROPERTY(QString creditsName READ creditsName NOTIFY showCreditsChanged)
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)
    // Whether "Check now" is offered: only where an updater of the app's own finds updates.
    Q_PROPERTY(bool checksForUpdates READ checksForUpdates NOTIFY checksForUpdatesChanged)

public:
    explicit SettingsAboutPage(SettingsRouter *router, QObject *parent = nullptr);
    ~SettingsAboutPage() override;

    // The build's own version and build number, empty when the build gave none.
    void setVersion(QString version, QString build);
    // The product web site's home page (https).
    void setSiteURL(QString url);

    // Each does nothing while empty.
    std::function<void()> onCheckForUpdates = {};
    std::function<void(const QUrl &)> openURL = {};
    std::function<void()> onQuit = {};

    // "Version " + the version ("dev" when empty) + " (" + the build + ")" when there is a build.
    static QString versionText(const QString &version, const QString &build);
    QString versionText() const { return versionText(version_, build_); }
    // The web site's host name, as the page shows it.
    QString siteDomain() const;
    static QString siteDomain(const QString &url);
    bool showCredits() const { return showCredits_; }
    bool checksForUpdates() const { return checksForUpdates_; }
    void setChecksForUpdates(bool on);
    QString creditsName() const;
    static QVariantMap texts();

    Q_INVOKABLE void checkForUpdates();
    Q_INVOKABLE void openWebsite();
    Q_INVOKABLE void openDiagnostics();
    Q_INVOKABLE void openLogs();
    Q_INVOKABLE void toggleCredits();
    Q_INVOKABLE void quit();

signals:
    void versionChanged();
    void showCreditsChanged();
    void checksForUpdatesChanged();

private:
    QPointer<SettingsRouter> router_;
    QString version_;
    QString build_;
    QString siteURL_;
    bool showCredits_ = false;
    bool checksForUpdates_ = false;
};

} // namespace tarnwick
