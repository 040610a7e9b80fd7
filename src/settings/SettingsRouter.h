#pragma once

#include "settings/SettingsTab.h"
#include "ui/shell/ShellTabRouter.h"

#include <QObject>
#include <QString>

namespace tarnwick {

// Which settings page shows. The app has one for the whole run, shared by the settings pages, the status-bar
// controller's settings actions and the shell window; it is not kept between runs, so every launch starts on
// the General page. Main thread only.
//
// tabChanged (and tabKeyChanged) announce each new tab once it is stored; setting the tab it already holds announces
// nothing.
class SettingsRouter : public ShellTabRouter {
    Q_OBJECT
    // The raw value of the tab, for views.
    Q_PROPERTY(QString tabName READ tabName NOTIFY tabNameChanged)

public:
    explicit SettingsRouter(QObject *parent = nullptr);

    // The tab on show, the app's own or one a feature added.
    SettingsTab tab() const { return SettingsTab(key_); }
    void setTab(const SettingsTab &tab);
    // Its raw value.
    QString tabName() const { return key_; }

    QString tabKey() const override { return key_; }
    // Shows the tab of that raw value: one of the app's own, or any other a settings view may have been given.
    void showTab(const QString &key) override;

signals:
    void tabChanged(tarnwick::SettingsTab tab);
    void tabNameChanged();

private:
    QString key_ = SettingsTab::preferences.rawValue();
};

} // namespace tarnwick
