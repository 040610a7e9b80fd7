/*
 * Publishes a tray item's state on D-Bus and turns the host's calls back into signals of the item.
 * Nothing is cached here: a property getter asks the item when the host reads it, so the item has
 * only to change and then announce the change. Icons pass through a conversion to big-endian ARGB
 * bytes, and the stream operators at the end fix the wire layout of the two structures QtDBus
 * cannot marshal by itself.
 */
#include "platform/StatusNotifierItemAdaptor.h"

#include "platform/StatusNotifierTrayItem.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QtEndian>

#include <cstring>
#include <mutex>

namespace tarnwick::platform {

namespace {

// Keeps the order of the images; an empty list gives an empty array.
StatusNotifierItemAdaptor::Pixmaps pixmapsOf(const QList<QImage> &images) {
    StatusNotifierItemAdaptor::Pixmaps pixmaps;
    pixmaps.reserve(images.size());
    for (const QImage &image : images) {
        pixmaps.append(StatusNotifierItemAdaptor::pixmap(image));
    }
    return pixmaps;
}

} // namespace

StatusNotifierItemAdaptor::StatusNotifierItemAdaptor(StatusNotifierTrayItem *item)
    : QDBusAbstractAdaptor(item)
    , item_(item) {
    // QtDBus can marshal the icon and tooltip properties only once their types are registered, so
    // this comes before a host can read them.
    registerTypes();
    // The signals are sent by the item when its state changes, never relayed from the item's own.
    setAutoRelaySignals(false);
}

StatusNotifierItemAdaptor::~StatusNotifierItemAdaptor() = default;

// Runs its body once per process, however many adaptors are made and from whichever thread; later
// calls return at once.
void StatusNotifierItemAdaptor::registerTypes() {
    static std::once_flag once;
    std::call_once(once, [] {
        qDBusRegisterMetaType<Pixmap>();
        qDBusRegisterMetaType<Pixmaps>();
        qDBusRegisterMetaType<ToolTip>();
    });
}

StatusNotifierItemAdaptor::Pixmap StatusNotifierItemAdaptor::pixmap(const QImage &image) {
    // The conversion undoes premultiplied alpha and gives 32 bits a pixel whatever the source
    // format. A null image stays null and ends as 0 x 0 with no bytes.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    Pixmap pixmap;
    pixmap.width = argb.width();
    pixmap.height = argb.height();
    // Widened before multiplying: 30000 x 30000 x 4 is 3.6 billion, too much for an int. A 22 x 22
    // icon takes 1936 bytes.
    pixmap.bytes.resize(qsizetype(argb.width()) * argb.height() * 4);
    char *out = pixmap.bytes.data();
    for (int y = 0; y < argb.height(); ++y) {
        const auto *row = reinterpret_cast<const quint32 *>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            // The pixel 0x80FF0000 goes out as the bytes 80 FF 00 00 on little-endian and
            // big-endian machines alike.
            const quint32 pixel = qToBigEndian(row[x]);
            std::memcpy(out, &pixel, sizeof pixel);
            out += sizeof pixel;
        }
    }
    return pixmap;
}

QString StatusNotifierItemAdaptor::id() const {
    return item_->id();
}

// The item's name, which stays as constructed; the item's changing title goes out as the label
// instead.
QString StatusNotifierItemAdaptor::title() const {
    return item_->name();
}

QString StatusNotifierItemAdaptor::status() const {
    return QStringLiteral("Active");
}

StatusNotifierItemAdaptor::Pixmaps StatusNotifierItemAdaptor::iconPixmap() const {
    return pixmapsOf(item_->icon());
}

StatusNotifierItemAdaptor::ToolTip StatusNotifierItemAdaptor::toolTip() const {
    const TrayItem::ToolTip shown = item_->effectiveToolTip();
    // No icon of its own: hosts show the item's icon in the tooltip then.
    return {QString(), {}, shown.title, shown.text};
}

QString StatusNotifierItemAdaptor::label() const {
    return item_->title();
}

QString StatusNotifierItemAdaptor::labelGuide() const {
    // The guide is the widest text the label takes; the label changes its width as it changes anyway.
    return item_->title();
}

// The position is handed on unchanged, as in the two methods below; what a click does is up to
// whoever is connected to the item.
void StatusNotifierItemAdaptor::Activate(int x, int y) {
    emit item_->activated(QPoint(x, y));
}

void StatusNotifierItemAdaptor::SecondaryActivate(int x, int y) {
    emit item_->secondaryActivated(QPoint(x, y));
}

void StatusNotifierItemAdaptor::ContextMenu(int x, int y) {
    emit item_->contextMenuRequested(QPoint(x, y));
}

void StatusNotifierItemAdaptor::Scroll(int delta, const QString &orientation) {
    // Anything but "horizontal" (in any case) is the vertical wheel, as hosts send it.
    const Qt::Orientation direction =
        orientation.compare(QLatin1String("horizontal"), Qt::CaseInsensitive) == 0 ? Qt::Horizontal : Qt::Vertical;
    emit item_->scrolled(delta, direction);
}

// The order of the fields is the wire format, here (iiay). The reading operator must take them in
// the same order.
QDBusArgument &operator<<(QDBusArgument &argument, const StatusNotifierItemAdaptor::Pixmap &pixmap) {
    argument.beginStructure();
    argument << pixmap.width << pixmap.height << pixmap.bytes;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, StatusNotifierItemAdaptor::Pixmap &pixmap) {
    argument.beginStructure();
    argument >> pixmap.width >> pixmap.height >> pixmap.bytes;
    argument.endStructure();
    return argument;
}

// Marshals as (sa(iiay)ss); the pixmaps inside go through the Pixmap operator above, even when the
// list is empty.
QDBusArgument &operator<<(QDBusArgument &argument, const StatusNotifierItemAdaptor::ToolTip &toolTip) {
    argument.beginStructure();
    argument << toolTip.iconName << toolTip.iconPixmaps << toolTip.title << toolTip.text;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, StatusNotifierItemAdaptor::ToolTip &toolTip) {
    argument.beginStructure();
    argument >> toolTip.iconName >> toolTip.iconPixmaps >> toolTip.title >> toolTip.text;
    argument.endStructure();
    return argument;
}

} // namespace tarnwick::platform

#include "moc_StatusNotifierItemAdaptor.cpp"
