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
    Q_PROPERTY(QString tabName READ tabName NOTIFY tabChanged)

public:
    explicit SettingsRouter(QObject *parent = nullptr);

    SettingsTab tab() const { return tab_; }
    void setTab(SettingsTab tab);
    QString tabName() const { return settingsTabRawValue(tab_); }

    QString tabKey() const override { return tabName(); }
    void showTab(const QString &key) override;

signals:
    void tabChanged(tarnwick::SettingsTab tab);

private:
    SettingsTab tab_ = SettingsTab::preferences;
};

} // namespace tarnwick
