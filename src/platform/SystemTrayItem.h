#pragma once

#include "platform/TrayItem.h"

class QSystemTrayIcon;

namespace tarnwick::platform {

// The tray item through Qt's own tray icon, for desktops without a StatusNotifierWatcher (an XEmbed tray,
// or none at all). There is no title beside the icon here, so the title shows in the tooltip only.
//
// Qt's tray icon does not give the point of a click; the item reports the middle of the icon where the
// desktop tells its place, and the mouse pointer otherwise.
class SystemTrayItem : public TrayItem {
    Q_OBJECT
public:
    explicit SystemTrayItem(QObject *parent = nullptr);
    ~SystemTrayItem() override;

    void show() override;

    // The icon's tooltip: the title and text of effectiveToolTip(), one a line.
    QString toolTipText() const;

    // Qt's tray icon behind the item (to inspect it, or to act as the desktop in tests).
    QSystemTrayIcon *systemTrayIcon() const { return trayIcon_; }

protected:
    void iconChanged() override;
    void toolTipChanged() override;

private:
    QPoint activationPoint() const;

    QSystemTrayIcon *trayIcon_ = nullptr;
    bool shown_ = false;
};

} // namespace tarnwick::platform
