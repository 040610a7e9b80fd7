/*
 * Holds the tray item's state and tells the subclass, through the virtual hooks, when something it
 * shows has changed. Each setter compares before it stores, so setting the same value again calls
 * nothing. The tooltip is derived from the title and the set tooltip together, which is why both
 * setters compare effectiveToolTip() before and after.
 */
#include "platform/TrayItem.h"

namespace tarnwick::platform {

const QList<int> &TrayItem::iconSizes() {
    // Panels of 16 to 32 pixels at scale 1 and 2; 22 and 24 are the common sizes of Linux panels.
    static const QList<int> sizes{16, 22, 24, 32, 44, 48, 64};
    return sizes;
}

TrayItem::TrayItem(QObject *parent)
    : QObject(parent) {}

TrayItem::~TrayItem() = default;

void TrayItem::setIcon(QList<QImage> images) {
    // Null images go before the comparison, so a list of nothing but nulls equals an empty icon.
    images.removeIf([](const QImage &image) { return image.isNull(); });
    if (images == icon_) {
        return;
    }
    icon_ = std::move(images);
    iconChanged();
}

// An empty function clears the icon.
void TrayItem::setIcon(const IconRenderer &render) {
    QList<QImage> images;
    if (render) {
        for (const int size : iconSizes()) {
            images.append(render(QSize(size, size)));
        }
    }
    setIcon(std::move(images));
}

void TrayItem::setTitle(QString title, QString spoken) {
    if (title == title_ && spoken == spokenTitle_) {
        return;
    }
    const ToolTip before = effectiveToolTip();
    // Must be worked out before the move below. A change of the spoken title alone leaves
    // titleChanged() uncalled but can still change the tooltip.
    const bool titleMoved = title != title_;
    title_ = std::move(title);
    spokenTitle_ = std::move(spoken);
    if (titleMoved) {
        titleChanged();
    }
    if (effectiveToolTip() != before) {
        toolTipChanged();
    }
}

void TrayItem::setToolTip(QString title, QString text) {
    ToolTip toolTip{std::move(title), std::move(text)};
    if (toolTip == toolTip_) {
        return;
    }
    const ToolTip before = effectiveToolTip();
    toolTip_ = std::move(toolTip);
    if (effectiveToolTip() != before) {
        toolTipChanged();
    }
}

TrayItem::ToolTip TrayItem::effectiveToolTip() const {
    const QString itemTitle = (spokenTitle_.isEmpty() ? title_ : spokenTitle_).trimmed();
    if (toolTip_.title.isEmpty()) {
        return {itemTitle, toolTip_.text};
    }
    if (itemTitle.isEmpty() || itemTitle == toolTip_.title) {
        return toolTip_;
    }
    // Title "42%" spoken as "42 percent", with tooltip "Disk" and "Idle", gives "Disk" over "42
    // percent\nIdle".
    const QString text = toolTip_.text.isEmpty() ? itemTitle : itemTitle + QLatin1Char('\n') + toolTip_.text;
    return {toolTip_.title, text};
}

} // namespace tarnwick::platform

#include "moc_TrayItem.cpp"
