#pragma once

#include "saver-app/ScreensaverEnvironment.h"
#include "saver-app/ScreensaverSystemState.h"
#include "saver/ScreensaverStyle.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace tarnwick {

namespace platform {
class Preferences;
}
class SettingsRouter;

// The Screensaver page's state, texts and actions: the status card (not installed; installed, not chosen;
// installed and chosen) with the session's choice and start delay, the last install or removal failure, and
// the design gallery's chosen and browsed designs. Installing, removing, the picker and the preview go through
// the ScreensaverEnvironment; the page writes no preference (the application stores a used design through
// onScreensaverStyleChanged). Main thread only.
class SettingsScreensaverPage : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The screensaver feature makes the settings' Screensaver page")
    // False: the build carries no saver and none is installed; the page shows only notIncludedText.
    Q_PROPERTY(bool showsPage READ showsPage NOTIFY stateChanged)
    Q_PROPERTY(QString notIncludedText READ notIncludedText CONSTANT)
    Q_PROPERTY(bool installed READ installed NOTIFY stateChanged)
    // The card stands below the gallery once settled, above it before.
    Q_PROPERTY(bool settled READ settled NOTIFY stateChanged)
    Q_PROPERTY(bool previewable READ previewable NOTIFY stateChanged)
    // One map per card row: "id", "mark" (SettingsStyle.Mark), "number", "title", "subtitle", "label" (the
    // accessible name of the mark and texts), "divider" (a line above it) and "buttons", each a map of "id"
    // ("install", "remove", "picker"), "title", "accessibleName" and "primary".
    Q_PROPERTY(QVariantList rows READ rows NOTIFY stateChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY stateChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)
    Q_PROPERTY(QString style READ styleName NOTIFY styleChanged)
    Q_PROPERTY(QString browsing READ browsingName WRITE setBrowsingName NOTIFY browsingChanged)
    // The gallery component from the environment; empty when the app does not carry its module.
    Q_PROPERTY(QUrl galleryUrl READ galleryUrl CONSTANT)

public:
    // Starts over an empty environment (nothing carried, nothing installed) until setEnvironment().
    SettingsScreensaverPage(SettingsRouter *router, platform::Preferences &preferences, QObject *parent = nullptr);
    ~SettingsScreensaverPage() override;

    void setEnvironment(ScreensaverEnvironment environment);

    // Told whether the saver is installed after every install or removal, and the design the user used.
    std::function<void(bool)> onScreensaverChanged = [](bool) {};
    std::function<void(ScreensaverStyle)> onScreensaverStyleChanged = [](ScreensaverStyle) {};

    enum class CardState { notInstalled, installed, chosen };

    bool showsPage() const { return carried_ || installed_; }
    static QString notIncludedText() { return QStringLiteral("The screensaver isn't included in this build."); }
    bool installed() const { return installed_; }
    bool chosen() const;
    bool settled() const;
    bool previewable() const;
    CardState cardState() const;
    QVariantList rows() const;
    const std::optional<QString> &error() const { return error_; }
    bool hasError() const { return error_.has_value(); }
    QString errorText() const { return error_.value_or(QString()); }
    ScreensaverStyle style() const { return style_; }
    ScreensaverStyle browsing() const { return browsing_; }
    QString styleName() const { return style_.rawValue(); }
    QString browsingName() const { return browsing_.rawValue(); }
    void setBrowsingName(const QString &raw);
    const ScreensaverSystemState &system() const { return system_; }
    const std::optional<QString> &version() const { return version_; }
    QUrl galleryUrl() const;

    // "Version <v>" when known and the summary, joined with " · "; with a start delay of 0 the desktop's
    // screen-lock settings are named after it.
    static QString statusSubtitle(const std::optional<QString> &version, const ScreensaverSystemState &system);

    // The page came on screen: refreshes now, and from then on whenever the router's tab becomes the
    // Screensaver tab and whenever the application becomes active, so a choice made elsewhere shows on return.
    Q_INVOKABLE void appeared();
    // Reads the installed state, the session's choice and the installed version again.
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void install();
    Q_INVOKABLE void remove();
    // A card button by its id.
    Q_INVOKABLE void press(const QString &button);
    Q_INVOKABLE void useStyle(const QString &raw);
    Q_INVOKABLE void startPreview();
    // Opens the session's picker on a later turn; the page does not wait for it.
    Q_INVOKABLE void showPicker();

signals:
    void stateChanged();
    void styleChanged();
    void browsingChanged();

private:
    QPointer<SettingsRouter> router_;
    ScreensaverEnvironment environment_;
    bool watching_ = false;
    bool carried_ = false;
    bool installed_ = false;
    std::optional<QString> error_;
    ScreensaverStyle style_ = ScreensaverStyle::standard();
    ScreensaverStyle browsing_ = ScreensaverStyle::standard();
    ScreensaverSystemState system_;
    std::optional<QString> version_;
};

} // namespace tarnwick
