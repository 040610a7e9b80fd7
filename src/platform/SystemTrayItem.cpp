#include "platform/SystemTrayItem.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace tarnwick::platform {

SystemTrayItem::SystemTrayItem(QObject *parent)
    : TrayItem(parent)
    , trayIcon_(new QSystemTrayIcon(this)) {
    connect(trayIcon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        switch (reason) {
        case QSystemTrayIcon::Trigger:
            emit activated(activationPoint());
            break;
        case QSystemTrayIcon::MiddleClick:
            emit secondaryActivated(activationPoint());
            break;
        case QSystemTrayIcon::Context:
            emit contextMenuRequested(activationPoint());
            break;
        case QSystemTrayIcon::DoubleClick: // the first click of it has opened the popover already
        case QSystemTrayIcon::Unknown:
            break;
        }
    });
}

SystemTrayItem::~SystemTrayItem() = default;

void SystemTrayItem::show() {
    // On X11 without a StatusNotifierWatcher, Qt's tray icon embeds a widget into the desktop's tray, and
    // a widget without a widget application ends the process.
    if (QGuiApplication::platformName() == QLatin1String("xcb") &&
        !qobject_cast<QApplication *>(QCoreApplication::instance())) {
        qWarning("The tray icon needs a QApplication on X11; it stays hidden");
        return;
    }
    shown_ = true;
    // Qt's tray icon refuses to show without an icon; it shows once the first one is set.
    if (!icon().isEmpty()) {
        trayIcon_->show();
    }
}

QString SystemTrayItem::toolTipText() const {
    const ToolTip shown = effectiveToolTip();
    QStringList lines;
    for (const QString &part : {shown.title, shown.text}) {
        if (!part.isEmpty()) {
            lines.append(part);
        }
    }
    return lines.join(QLatin1Char('\n'));
}

void SystemTrayItem::iconChanged() {
    QIcon icon;
    for (const QImage &image : this->icon()) {
        icon.addPixmap(QPixmap::fromImage(image));
    }
    trayIcon_->setIcon(icon);
    if (shown_ && !icon.isNull()) {
        trayIcon_->show();
    }
}

void SystemTrayItem::toolTipChanged() {
    trayIcon_->setToolTip(toolTipText());
}

QPoint SystemTrayItem::activationPoint() const {
    const QRect place = trayIcon_->geometry();
    return place.isValid() ? place.center() : QCursor::pos();
}

} // namespace tarnwick::platform

#include "moc_SystemTrayItem.cpp"
