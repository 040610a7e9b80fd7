#pragma once

#include <QByteArray>
#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QImage>
#include <QList>
#include <QMetaType>
#include <QString>

class QDBusArgument;

namespace tarnwick::platform {

class StatusNotifierTrayItem;

// The org.kde.StatusNotifierItem interface of a StatusNotifierTrayItem, as the desktop's tray (the host)
// reads it: properties for what to show, methods for the clicks, and change signals after which the host
// reads the properties again. The item has no exported menu ("/NO_DBUSMENU"), so hosts call ContextMenu
// and the app shows its own.
class StatusNotifierItemAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconThemePath READ emptyText)
    Q_PROPERTY(QString IconName READ emptyText)
    Q_PROPERTY(Pixmaps IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ emptyText)
    Q_PROPERTY(Pixmaps OverlayIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionIconName READ emptyText)
    Q_PROPERTY(Pixmaps AttentionIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionMovieName READ emptyText)
    Q_PROPERTY(ToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)
    Q_PROPERTY(QString XAyatanaLabel READ label)
    Q_PROPERTY(QString XAyatanaLabelGuide READ labelGuide)

public:
    // One image: width, height and the pixels as ARGB32 in network byte order (A, R, G, B per pixel).
    struct Pixmap {
        int width = 0;
        int height = 0;
        QByteArray bytes;
    };
    using Pixmaps = QList<Pixmap>;

    struct ToolTip {
        QString iconName;
        Pixmaps iconPixmaps;
        QString title;
        QString text;
    };

    static inline const QString itemCategory = QStringLiteral("ApplicationStatus");
    static inline const QString noMenuPath = QStringLiteral("/NO_DBUSMENU");

    explicit StatusNotifierItemAdaptor(StatusNotifierTrayItem *item);
    ~StatusNotifierItemAdaptor() override;

    // Registers the structures above with QtDBus; done by the constructor, needed earlier by readers.
    static void registerTypes();
    // Straight (not premultiplied) alpha, row by row, 4 bytes a pixel, most significant byte first.
    static Pixmap pixmap(const QImage &image);

    QString category() const { return itemCategory; }
    QString id() const;
    QString title() const;
    QString status() const;
    int windowId() const { return 0; }
    QString emptyText() const { return {}; }
    Pixmaps iconPixmap() const;
    Pixmaps noPixmaps() const { return {}; }
    ToolTip toolTip() const;
    bool itemIsMenu() const { return false; }
    QDBusObjectPath menu() const { return QDBusObjectPath(noMenuPath); }
    QString label() const;
    QString labelGuide() const;

public slots:
    void Activate(int x, int y);
    void SecondaryActivate(int x, int y);
    void ContextMenu(int x, int y);
    void Scroll(int delta, const QString &orientation);

signals:
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    void NewStatus(const QString &status);
    void XAyatanaNewLabel(const QString &label, const QString &guide);

private:
    StatusNotifierTrayItem *item_;
};

QDBusArgument &operator<<(QDBusArgument &argument, const StatusNotifierItemAdaptor::Pixmap &pixmap);
const QDBusArgument &operator>>(const QDBusArgument &argument, StatusNotifierItemAdaptor::Pixmap &pixmap);
QDBusArgument &operator<<(QDBusArgument &argument, const StatusNotifierItemAdaptor::ToolTip &toolTip);
const QDBusArgument &operator>>(const QDBusArgument &argument, StatusNotifierItemAdaptor::ToolTip &toolTip);

} // namespace tarnwick::platform

Q_DECLARE_METATYPE(tarnwick::platform::StatusNotifierItemAdaptor::Pixmap)
Q_DECLARE_METATYPE(tarnwick::platform::StatusNotifierItemAdaptor::ToolTip)
