#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <QString>

#include <functional>

namespace tarnwick::platform {

// The app's item in the desktop's tray: an icon, a short title beside it where the desktop shows one,
// and a tooltip. Clicks come back as signals with the screen point the desktop gave (where the popover
// belongs). The state lives here; each implementation shows it its own way and reacts to changes.
//
// The icon is a set of images of several sizes, because desktops pick the size their panel needs and
// scale the nearest one. A render function draws the icon afresh at every size in iconSizes().
//
// The title always reaches the tooltip too: many desktops show no title beside the icon at all.
class TrayItem : public QObject {
    Q_OBJECT
public:
    using IconRenderer = std::function<QImage(const QSize &size)>;

    struct ToolTip {
        QString title;
        QString text;
        friend bool operator==(const ToolTip &, const ToolTip &) = default;
    };

    // The square sizes a render function is asked for, smallest first.
    static const QList<int> &iconSizes();

    ~TrayItem() override;

    // Images that are null are left out.
    void setIcon(QList<QImage> images);
    void setIcon(const IconRenderer &render);
    // `spoken`: the title in words, for the tooltip, where the title holds symbols the tooltip would not say
    // (empty: the title itself).
    void setTitle(QString title, QString spoken = QString());
    void setToolTip(QString title, QString text);

    QList<QImage> icon() const { return icon_; }
    QString title() const { return title_; }
    // As set; effectiveToolTip() is what the desktop is given.
    ToolTip toolTip() const { return toolTip_; }
    // The tooltip as shown: a tooltip without a title of its own takes the item's title; one with its own
    // title carries the item's title as the first line of its text. The title in words stands for the title
    // where one was given; outer white space (its spacing beside the icon) is left out here.
    ToolTip effectiveToolTip() const;

    // Puts the item on the desktop; its state may be set before or after.
    virtual void show() = 0;

signals:
    // The primary click, at this point of the screen.
    void activated(QPoint point);
    // The middle click, where the desktop reports one.
    void secondaryActivated(QPoint point);
    // The desktop asks for the item's menu at this point.
    void contextMenuRequested(QPoint point);
    // The scroll wheel over the item.
    void scrolled(int delta, Qt::Orientation orientation);

protected:
    explicit TrayItem(QObject *parent = nullptr);

    // Called after a change of the state, never for a value set again unchanged.
    virtual void iconChanged() {}
    virtual void titleChanged() {}
    virtual void toolTipChanged() {}

private:
    QList<QImage> icon_;
    QString title_;
    QString spokenTitle_;
    ToolTip toolTip_;
};

} // namespace tarnwick::platform
