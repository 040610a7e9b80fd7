// The tray item against a test StatusNotifierWatcher and a test host on the private session bus, and its
// fall-back through Qt's tray icon.
#include "platform/StatusNotifierItemAdaptor.h"
#include "platform/StatusNotifierTrayItem.h"
#include "platform/SystemTrayItem.h"
#include "platform/TrayItemFactory.h"

#include <QSystemTrayIcon>

#include "DBusHarness.h"
#include "QtMessageGuard.h"
#include "RunTask.h"
#include "TempHome.h"
#include "TestStatusNotifierWatcher.h"

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QPainter>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtEndian>

#include <unistd.h>

#include <chrono>
#include <memory>

using tarnwick::platform::StatusNotifierItemAdaptor;
using tarnwick::platform::StatusNotifierTrayItem;
using tarnwick::platform::SystemTrayItem;
using tarnwick::platform::TrayItem;
using tarnwick::platform::TrayItemFactory;
using namespace tarnwick::test;
using namespace std::chrono_literals;

namespace {

const QString itemPath = QStringLiteral("/StatusNotifierItem");
const QString itemInterface = QStringLiteral("org.kde.StatusNotifierItem");
// The host gets a connection of its own under this name, apart from the sessionBus() connection
// that the item uses, so the two are separate peers on the bus.
const QString hostConnectionName = QStringLiteral("test-status-notifier-host");

// Records the signals of the item as the host receives them.
class HostSignals : public QObject {
    Q_OBJECT
public:
    // Whole messages are kept in order of arrival, so a test can read the arguments of a signal as
    // well as count it.
    QList<QDBusMessage> received;
    // The list runs parallel to `received`: an index found here is valid there, as long as no
    // signal arrives in between.
    QStringList names() const {
        QStringList list;
        for (const QDBusMessage &message : received) {
            list.append(message.member());
        }
        return list;
    }
    int count(const QString &name) const { return int(names().count(name)); }
public slots:
    // A slot that takes the bare message accepts a signal whatever its arguments are, so this one
    // serves all the signals that listenToItem() connects.
    void record(const QDBusMessage &message) { received.append(message); }
};

// A square image with a distinct corner: the pixel at (0, 0) is `corner`, all others `fill`.
QImage cornerImage(const QSize &size, QRgb corner, QRgb fill) {
    // This format stores alpha without multiplying it into the colours, so the values given here
    // can be compared exactly later on.
    QImage image(size, QImage::Format_ARGB32);
    image.fill(fill);
    image.setPixel(0, 0, corner);
    return image;
}

// Rows follow each other without padding, four bytes to a pixel. In a 16 pixel wide image, (5, 5)
// starts at (5 * 16 + 5) * 4 = 340. Reading big-endian yields 0xAARRGGBB, the layout of QRgb, so
// qAlpha() and its relatives work on the result. The point must lie inside the image, as no range
// is checked.
quint32 pixelAt(const StatusNotifierItemAdaptor::Pixmap &pixmap, int x, int y) {
    const qsizetype offset = (qsizetype(y) * pixmap.width + x) * 4;
    return qFromBigEndian<quint32>(pixmap.bytes.constData() + offset);
}

// Holds both ends of the conversation in one process: the item on the app's session bus
// connection, and a host and a watcher that talk to it. Tests change the item directly and then
// read the effect back through the host, or call from the host and watch the item's signals.
class TrayItemBusTest : public ::testing::Test {
protected:
    TrayItemBusTest() {
        // QtDBus can only carry the pixmap and tooltip structures once their types are registered,
        // so this precedes any call that uses them.
        StatusNotifierItemAdaptor::registerTypes();
        host = QDBusConnection::connectToBus(QDBusConnection::SessionBus, hostConnectionName);
    }

    ~TrayItemBusTest() override {
        // The item goes first, while the watcher and the bus connections it deals with are still
        // there.
        item.reset();
        watcher.stop();
        // connectToBus() hands back an existing connection of the same name, so the name is given
        // up here and the next test starts with a new one.
        QDBusConnection::disconnectFromBus(hostConnectionName);
    }

    // These checks stand here and not in the constructor because ASSERT leaves the function with a
    // return, which a constructor does not allow. If one fails, the test body does not run.
    void SetUp() override {
        ASSERT_TRUE(onPrivateSessionBus());
        ASSERT_TRUE(host.isConnected());
    }

    // The item is only built, not shown, so that a test can attach its spies or start a watcher
    // before show().
    std::unique_ptr<StatusNotifierTrayItem> makeItem() {
        return std::make_unique<StatusNotifierTrayItem>(
            QDBusConnection::sessionBus(), StatusNotifierTrayItem::defaultId, QStringLiteral("Tarnwick"), 3s);
    }

    // Starts the watcher, shows the item and waits for its registration.
    void showRegistered() {
        ASSERT_TRUE(watcher.start());
        item = makeItem();
        // The spy must exist before show(), or an early registration could be missed.
        QSignalSpy registered(item.get(), &StatusNotifierTrayItem::registeredWithWatcher);
        item->show();
        // The export is done when show() returns, whereas the registration needs an answer from
        // the watcher and is waited for.
        ASSERT_TRUE(item->isExported());
        ASSERT_TRUE(waitUntil([&] { return registered.count() == 1; }));
    }

    QDBusMessage callFromHost(const QString &service, const QString &path, const QString &interface,
                              const QString &method, const QVariantList &arguments) {
        QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
        call.setArguments(arguments);
        // The item answers from this same process, so the host must not block on the reply. The
        // call goes out asynchronously, with a limit of 5000 ms, and waiting happens in
        // waitUntil().
        QDBusPendingCall pending = host.asyncCall(call, 5000);
        EXPECT_TRUE(waitUntil([&] { return pending.isFinished(); }));
        // A failed call comes back as an error message and not as a test failure, so callers check
        // the reply's type where it matters.
        return pending.reply();
    }

    // Needs an item in place, since the call is addressed to its service name.
    QDBusMessage callItem(const QString &method, const QVariantList &arguments) {
        return callFromHost(item->serviceName(), itemPath, itemInterface, method, arguments);
    }

    QVariantMap itemProperties() {
        const QDBusMessage reply =
            callFromHost(item->serviceName(), itemPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                         QStringLiteral("GetAll"), {itemInterface});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        // The map arrives in D-Bus form and needs qdbus_cast to become a QVariantMap. A reply
        // without arguments gives an empty map, after the check above has already reported the
        // error.
        return reply.arguments().isEmpty() ? QVariantMap() : qdbus_cast<QVariantMap>(reply.arguments().constFirst());
    }

    QVariant itemProperty(const QString &name) {
        const QDBusMessage reply =
            callFromHost(item->serviceName(), itemPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                         QStringLiteral("Get"), {itemInterface, name});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        // Get wraps the value in a D-Bus variant, which is taken off here. Structured values are
        // still in wire form after that, which is why iconPixmaps() and toolTip() cast once more.
        return reply.arguments().isEmpty() ? QVariant()
                                           : qvariant_cast<QDBusVariant>(reply.arguments().first()).variant();
    }

    // Asks the bus anew on each call, so it shows what a host would see now and not what an
    // earlier reply held.
    StatusNotifierItemAdaptor::Pixmaps iconPixmaps() {
        return qdbus_cast<StatusNotifierItemAdaptor::Pixmaps>(itemProperty(QStringLiteral("IconPixmap")));
    }

    StatusNotifierItemAdaptor::ToolTip toolTip() {
        return qdbus_cast<StatusNotifierItemAdaptor::ToolTip>(itemProperty(QStringLiteral("ToolTip")));
    }

    // Must run before the change under test, since signals sent earlier are not delivered
    // afterwards. The recorder has to outlive the waiting.
    void listenToItem(HostSignals &recorder) {
        for (const QString &name : {QStringLiteral("NewIcon"), QStringLiteral("NewToolTip"), QStringLiteral("NewTitle"),
                                    QStringLiteral("XAyatanaNewLabel")}) {
            // The slot is found by its signature as text, so a mismatch would only show at run
            // time, as a false result here.
            ASSERT_TRUE(host.connect(item->serviceName(), itemPath, itemInterface, name, &recorder,
                                     SLOT(record(QDBusMessage))));
        }
    }

    // Asks the bus daemon itself, so the answer does not depend on the item. A failed call has no
    // arguments and reads as false.
    bool nameHasOwner(const QString &name) {
        const QDBusMessage reply =
            callFromHost(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                         QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"), {name});
        return reply.arguments().value(0).toBool();
    }

    TempHome home;
    // A QDBusConnection cannot be built without a name, so this starts out unconnected and the
    // constructor assigns the real one.
    QDBusConnection host{QString()};
    TestStatusNotifierWatcher watcher;
    // Empty until a test makes an item; showRegistered() fills it, and some tests do so themselves
    // to control the order.
    std::unique_ptr<StatusNotifierTrayItem> item;
};

TEST_F(TrayItemBusTest, RegistersWithTheWatcherUnderANameOfItsOwn) {
    showRegistered();
    const QList<TestStatusNotifierWatcher::Registration> registrations = watcher.registrations();
    ASSERT_EQ(registrations.size(), 1);
    // The name carries the process id and a counter from 1 up without leading zeros: in process
    // 4321, the second item would be org.kde.StatusNotifierItem-4321-2.
    const QRegularExpression form(QStringLiteral("^org\\.kde\\.StatusNotifierItem-%1-[1-9][0-9]*$").arg(::getpid()));
    EXPECT_TRUE(form.match(registrations.first().service).hasMatch()) << registrations.first().service.toStdString();
    EXPECT_EQ(registrations.first().service, item->serviceName());
    // The sender is the connection's unique name, which the bus assigns, while the service is the
    // name the item claimed for itself.
    EXPECT_EQ(registrations.first().sender, QDBusConnection::sessionBus().baseService());
    // The name belongs to the app's own connection, so hosts reach the item through it.
    EXPECT_EQ(host.interface()->serviceOwner(item->serviceName()).value(), QDBusConnection::sessionBus().baseService());
    EXPECT_TRUE(item->isRegistered());
}

// Both items share the process id, so the counter alone keeps their names apart. Neither has to be
// shown for that.
TEST_F(TrayItemBusTest, EachItemGetsANewNumber) {
    const auto first = makeItem();
    const auto second = makeItem();
    EXPECT_NE(first->serviceName(), second->serviceName());
}

TEST_F(TrayItemBusTest, HostsReadTheItemsProperties) {
    showRegistered();
    // The text set here goes out as the label; the Title property checked below keeps the
    // application's name.
    item->setTitle(QStringLiteral(" ~62% · 1.235M"));
    const QVariantMap properties = itemProperties();
    EXPECT_EQ(properties.value(QStringLiteral("Category")).toString(), QStringLiteral("ApplicationStatus"));
    EXPECT_EQ(properties.value(QStringLiteral("Id")).toString(), QStringLiteral("tarnwick"));
    EXPECT_EQ(properties.value(QStringLiteral("Title")).toString(), QStringLiteral("Tarnwick"));
    EXPECT_EQ(properties.value(QStringLiteral("Status")).toString(), QStringLiteral("Active"));
    // Presence is checked first because a missing entry would also read as false, and the next
    // check would then pass for the wrong reason.
    ASSERT_TRUE(properties.contains(QStringLiteral("ItemIsMenu")));
    EXPECT_FALSE(properties.value(QStringLiteral("ItemIsMenu")).toBool());
    // An object path cannot be an empty string on the bus, so an item without a menu object still
    // has to give a valid path.
    EXPECT_EQ(qvariant_cast<QDBusObjectPath>(properties.value(QStringLiteral("Menu"))).path(),
              QStringLiteral("/NO_DBUSMENU"));
    // No themed icon name: hosts take the pixmaps.
    ASSERT_TRUE(properties.contains(QStringLiteral("IconName")));
    EXPECT_TRUE(properties.value(QStringLiteral("IconName")).toString().isEmpty());
    // The leading space survives in the label and its guide, unlike in the tooltip, where the
    // title is trimmed.
    EXPECT_EQ(properties.value(QStringLiteral("XAyatanaLabel")).toString(), QStringLiteral(" ~62% · 1.235M"));
    EXPECT_EQ(properties.value(QStringLiteral("XAyatanaLabelGuide")).toString(), QStringLiteral(" ~62% · 1.235M"));
    // For these only their presence counts here; the pixmap and tooltip contents have tests of
    // their own.
    for (const char *name : {"IconPixmap", "ToolTip", "WindowId", "IconThemePath", "OverlayIconName",
                             "AttentionIconName", "AttentionIconPixmap", "OverlayIconPixmap", "AttentionMovieName"}) {
        EXPECT_TRUE(properties.contains(QString::fromLatin1(name))) << name;
    }
}

TEST_F(TrayItemBusTest, IntrospectionDescribesTheInterfaceWithItsTypes) {
    showRegistered();
    const QDBusMessage reply =
        callFromHost(item->serviceName(), itemPath, QStringLiteral("org.freedesktop.DBus.Introspectable"),
                     QStringLiteral("Introspect"), {});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage);
    const QString xml = reply.arguments().value(0).toString();
    // The type a(iiay) is a list of width, height and bytes; the tooltip's (sa(iiay)ss) is an icon
    // name, such a list, a title and a text. The property lines stop before the closing bracket
    // because QtDBus may put annotations inside the element.
    const QStringList expected{
        QStringLiteral("<interface name=\"org.kde.StatusNotifierItem\">"),
        QStringLiteral("<property name=\"IconPixmap\" type=\"a(iiay)\" access=\"read\""),
        QStringLiteral("<property name=\"ToolTip\" type=\"(sa(iiay)ss)\" access=\"read\""),
        QStringLiteral("<property name=\"Menu\" type=\"o\" access=\"read\""),
        QStringLiteral("<property name=\"ItemIsMenu\" type=\"b\" access=\"read\""),
        QStringLiteral("<method name=\"Activate\">"),
        QStringLiteral("<method name=\"ContextMenu\">"),
        QStringLiteral("<method name=\"Scroll\">"),
        QStringLiteral("<signal name=\"XAyatanaNewLabel\">"),
        QStringLiteral("<signal name=\"NewStatus\">"),
    };
    for (const QString &part : expected) {
        EXPECT_TRUE(xml.contains(part)) << part.toStdString() << "\n" << xml.toStdString();
    }
}

TEST_F(TrayItemBusTest, IconGoesOutAtEverySizeAsArgbInNetworkByteOrder) {
    showRegistered();
    QList<QSize> asked;
    // The callback is asked once for each size, in the order of iconSizes(), and the list of
    // requests is compared with the pixmaps below.
    item->setIcon([&](const QSize &size) {
        asked.append(size);
        // The corner has a different value in each of its four bytes, so any swap of channels or
        // byte order would show.
        return cornerImage(size, qRgba(0x12, 0x34, 0x56, 0x78), qRgba(0xff, 0x00, 0x00, 0xff));
    });
    const StatusNotifierItemAdaptor::Pixmaps pixmaps = iconPixmaps();
    // The counts are asserted before the loop, which uses one index for all three lists.
    ASSERT_EQ(pixmaps.size(), TrayItem::iconSizes().size());
    ASSERT_EQ(asked.size(), TrayItem::iconSizes().size());
    for (qsizetype i = 0; i < pixmaps.size(); ++i) {
        const int size = TrayItem::iconSizes().at(i);
        const StatusNotifierItemAdaptor::Pixmap &pixmap = pixmaps.at(i);
        EXPECT_EQ(asked.at(i), QSize(size, size));
        EXPECT_EQ(pixmap.width, size);
        EXPECT_EQ(pixmap.height, size);
        ASSERT_EQ(pixmap.bytes.size(), qsizetype(size) * size * 4);
        // Alpha first, then red, green, blue: byte by byte, whatever the machine's own order.
        EXPECT_EQ(quint8(pixmap.bytes.at(0)), 0x78);
        EXPECT_EQ(quint8(pixmap.bytes.at(1)), 0x12);
        EXPECT_EQ(quint8(pixmap.bytes.at(2)), 0x34);
        EXPECT_EQ(quint8(pixmap.bytes.at(3)), 0x56);
        // The last pixel shows that the row length is right as well: with padding or a wrong
        // width, this offset would hit something else.
        EXPECT_EQ(pixelAt(pixmap, size - 1, size - 1), 0xffff0000u);
    }
}

TEST_F(TrayItemBusTest, GivenImagesKeepTheirSizesAndGoOutWithStraightAlpha) {
    showRegistered();
    QImage premultiplied(QSize(32, 20), QImage::Format_ARGB32_Premultiplied);
    premultiplied.fill(Qt::transparent);
    // Stored premultiplied, the red 200 at alpha 128 becomes 200 * 128 / 255, about 100, and
    // turning it back gives about 199. That rounding is the reason for the tolerance of 2 below.
    premultiplied.setPixel(1, 0, qPremultiply(qRgba(200, 100, 50, 128)));
    // This format has no alpha of its own, so its pixels must go out as fully opaque, with 0xff in
    // front.
    QImage opaque(QSize(16, 16), QImage::Format_RGB32);
    opaque.fill(qRgb(1, 2, 3));
    item->setIcon(QList<QImage>{opaque, QImage(), premultiplied});

    const StatusNotifierItemAdaptor::Pixmaps pixmaps = iconPixmaps();
    ASSERT_EQ(pixmaps.size(), 2); // the null image is left out
    EXPECT_EQ(pixmaps.at(0).width, 16);
    EXPECT_EQ(pixelAt(pixmaps.at(0), 5, 5), 0xff010203u);
    EXPECT_EQ(pixmaps.at(1).width, 32);
    // The image is 32 by 20 and stays so: given images are neither scaled nor made square.
    EXPECT_EQ(pixmaps.at(1).height, 20);
    const quint32 pixel = pixelAt(pixmaps.at(1), 1, 0);
    EXPECT_EQ(qAlpha(pixel), 128);
    EXPECT_NEAR(qRed(pixel), 200, 2);
    EXPECT_NEAR(qGreen(pixel), 100, 2);
    EXPECT_NEAR(qBlue(pixel), 50, 2);
    // A transparent pixel goes out as plain zero, without leftover colour.
    EXPECT_EQ(pixelAt(pixmaps.at(1), 0, 0), 0u);
}

TEST_F(TrayItemBusTest, TheTooltipAlwaysCarriesTheTitle) {
    // The first three fields are what is set, the next two what the host must read.
    struct Case {
        QString itemTitle;
        QString toolTipTitle;
        QString toolTipText;
        QString shownTitle;
        QString shownText;
        QString spokenTitle = {}; // the item's title in words, which the tooltip says in its place
    };
    // The item's title is trimmed before use. Without a tooltip title it becomes the title itself;
    // otherwise it leads the text on a line of its own. It is dropped when it is empty or equal to
    // the tooltip title, so "Tarnwick" is not said twice. A spoken title replaces it, as in the
    // last case, where words stand for the dot.
    const QList<Case> cases{
        {QStringLiteral(" ~62% · 1.235M"), QString(), QStringLiteral("Session resets in 2h"),
         QStringLiteral("~62% · 1.235M"), QStringLiteral("Session resets in 2h")},
        {QStringLiteral(" ~62% · 1.235M"), QStringLiteral("Tarnwick"), QStringLiteral("Session resets in 2h"),
         QStringLiteral("Tarnwick"), QStringLiteral("~62% · 1.235M\nSession resets in 2h")},
        {QStringLiteral(" ~62%"), QStringLiteral("Tarnwick"), QString(), QStringLiteral("Tarnwick"),
         QStringLiteral("~62%")},
        {QString(), QStringLiteral("Tarnwick"), QStringLiteral("Offline"), QStringLiteral("Tarnwick"),
         QStringLiteral("Offline")},
        {QStringLiteral("Tarnwick"), QStringLiteral("Tarnwick"), QStringLiteral("Offline"), QStringLiteral("Tarnwick"),
         QStringLiteral("Offline")},
        {QStringLiteral(" 62% \u25CF"), QStringLiteral("Tarnwick"), QStringLiteral("Session resets in 2h"),
         QStringLiteral("Tarnwick"), QStringLiteral("62% A crew member needs your attention\nSession resets in 2h"),
         QStringLiteral(" 62% A crew member needs your attention")},
    };
    showRegistered();
    for (const Case &c : cases) {
        // The same item passes through all cases, so each one also checks that nothing of the
        // previous title or tooltip remains. An empty spoken title means the plain title is used.
        item->setTitle(c.itemTitle, c.spokenTitle);
        item->setToolTip(c.toolTipTitle, c.toolTipText);
        const StatusNotifierItemAdaptor::ToolTip shown = toolTip();
        EXPECT_EQ(shown.title, c.shownTitle) << c.itemTitle.toStdString() << " / " << c.toolTipTitle.toStdString();
        EXPECT_EQ(shown.text, c.shownText) << c.itemTitle.toStdString() << " / " << c.toolTipTitle.toStdString();
        EXPECT_TRUE(shown.iconName.isEmpty());
    }
}

TEST_F(TrayItemBusTest, ChangesReachTheHostAsSignals) {
    showRegistered();
    HostSignals recorder;
    listenToItem(recorder);

    item->setTitle(QStringLiteral(" ~62% · 1.235M"));
    ASSERT_TRUE(waitUntil([&] { return recorder.count(QStringLiteral("XAyatanaNewLabel")) == 1; }));
    // Other signals may have arrived as well, so the label is looked up by name and not by
    // position.
    const QDBusMessage label = recorder.received.at(recorder.names().indexOf(QStringLiteral("XAyatanaNewLabel")));
    EXPECT_EQ(label.arguments().value(0).toString(), QStringLiteral(" ~62% · 1.235M"));
    // The second argument is the guide, which repeats the label.
    EXPECT_EQ(label.arguments().value(1).toString(), QStringLiteral(" ~62% · 1.235M"));
    // The tooltip takes the title, so it changed too.
    ASSERT_TRUE(waitUntil([&] { return recorder.count(QStringLiteral("NewToolTip")) == 1; }));

    item->setIcon([](const QSize &size) { return cornerImage(size, qRgb(0, 0, 0), qRgb(9, 9, 9)); });
    ASSERT_TRUE(waitUntil([&] { return recorder.count(QStringLiteral("NewIcon")) == 1; }));

    // The same values again send nothing; a later change shows that nothing came in between.
    item->setTitle(QStringLiteral(" ~62% · 1.235M"));
    // This is a new callback that paints equal pixels, so the item has to compare the images
    // themselves to notice that nothing changed.
    item->setIcon([](const QSize &size) { return cornerImage(size, qRgb(0, 0, 0), qRgb(9, 9, 9)); });
    item->setToolTip(QString(), QString());
    // This is the later change. Messages from one sender reach a receiver in order, so once its
    // signal is there, any signal caused by the repeats above would have arrived too.
    item->setToolTip(QStringLiteral("Tarnwick"), QStringLiteral("Session resets in 2h"));
    ASSERT_TRUE(waitUntil([&] { return recorder.count(QStringLiteral("NewToolTip")) == 2; }));
    EXPECT_EQ(recorder.count(QStringLiteral("XAyatanaNewLabel")), 1);
    EXPECT_EQ(recorder.count(QStringLiteral("NewIcon")), 1);
    EXPECT_EQ(toolTip().title, QStringLiteral("Tarnwick"));

    item->setTitle(QStringLiteral(" Offline"));
    ASSERT_TRUE(waitUntil([&] { return recorder.count(QStringLiteral("XAyatanaNewLabel")) == 2; }));
    EXPECT_EQ(itemProperty(QStringLiteral("XAyatanaLabel")).toString(), QStringLiteral(" Offline"));
    // The new title replaces the old one in the text, trimmed, while the tooltip's own text stays
    // as it was set.
    EXPECT_EQ(toolTip().text, QStringLiteral("Offline\nSession resets in 2h"));
}

TEST_F(TrayItemBusTest, ClicksOverTheBusComeBackWithTheirPoint) {
    // The signal is held as a member pointer, so one loop can watch a different signal for each
    // D-Bus method.
    struct Case {
        const char *method;
        void (TrayItem::*signal)(QPoint);
        QPoint point;
    };
    const QList<Case> cases{
        {"Activate", &TrayItem::activated, QPoint(1210, 14)},
        {"Activate", &TrayItem::activated, QPoint(-1500, 3)}, // a screen left of the primary one
        {"ContextMenu", &TrayItem::contextMenuRequested, QPoint(640, 1062)},
        {"SecondaryActivate", &TrayItem::secondaryActivated, QPoint(7, 8)},
    };
    showRegistered();
    for (const Case &c : cases) {
        QSignalSpy activated(item.get(), &TrayItem::activated);
        QSignalSpy context(item.get(), &TrayItem::contextMenuRequested);
        QSignalSpy secondary(item.get(), &TrayItem::secondaryActivated);
        // This is a second spy on one of the three signals above. It shows that the right one
        // fired, and the sum below that no other did.
        QSignalSpy expected(item.get(), c.signal);
        const QDBusMessage reply = callItem(QString::fromLatin1(c.method), {c.point.x(), c.point.y()});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << c.method << ": " << reply.errorMessage().toStdString();
        // No wait is needed: once the reply is here, the item has handled the call and emitted its
        // signal.
        ASSERT_EQ(expected.count(), 1) << c.method;
        EXPECT_EQ(expected.first().first().toPoint(), c.point) << c.method;
        EXPECT_EQ(activated.count() + context.count() + secondary.count(), 1) << c.method;
    }
}

TEST_F(TrayItemBusTest, ScrollOverTheBusKeepsItsDirection) {
    showRegistered();
    QSignalSpy scrolled(item.get(), &TrayItem::scrolled);
    EXPECT_EQ(callItem(QStringLiteral("Scroll"), {120, QStringLiteral("vertical")}).type(), QDBusMessage::ReplyMessage);
    // The capital letter is deliberate, as the direction is understood in either spelling. The
    // negative amount checks that the sign is kept.
    EXPECT_EQ(callItem(QStringLiteral("Scroll"), {-3, QStringLiteral("Horizontal")}).type(),
              QDBusMessage::ReplyMessage);
    ASSERT_EQ(scrolled.count(), 2);
    EXPECT_EQ(scrolled.at(0).at(0).toInt(), 120);
    // The word from the bus has become a Qt::Orientation by now, so receivers never see the text.
    EXPECT_EQ(scrolled.at(0).at(1).value<Qt::Orientation>(), Qt::Vertical);
    EXPECT_EQ(scrolled.at(1).at(0).toInt(), -3);
    EXPECT_EQ(scrolled.at(1).at(1).value<Qt::Orientation>(), Qt::Horizontal);
}

TEST_F(TrayItemBusTest, RegistersAgainWhenTheWatcherRestarts) {
    showRegistered();
    // Created after the first registration, so this spy counts only what the restart brings about.
    QSignalSpy registered(item.get(), &StatusNotifierTrayItem::registeredWithWatcher);
    const QString firstOwner = watcher.uniqueName();
    watcher.stop();
    // Waiting for the loss first makes sure that a true isRegistered() further down belongs to the
    // new watcher.
    ASSERT_TRUE(waitUntil([&] { return !item->isRegistered(); }));

    TestStatusNotifierWatcher restarted;
    ASSERT_TRUE(restarted.start());
    // The bus gives every connection a new unique name, so a different one shows that this is
    // another owner of the watcher's name.
    EXPECT_NE(restarted.uniqueName(), firstOwner);
    // Both sides are waited for: the watcher records the call before the item has received the
    // reply.
    ASSERT_TRUE(waitUntil([&] { return !restarted.registrations().isEmpty() && item->isRegistered(); }));
    EXPECT_EQ(restarted.registrations().first().service, item->serviceName());
    // One restart must lead to exactly one registration, not to a repeated attempt.
    EXPECT_EQ(registered.count(), 1);
    // Still the same item for hosts.
    EXPECT_EQ(itemProperty(QStringLiteral("Id")).toString(), QStringLiteral("tarnwick"));
}

TEST_F(TrayItemBusTest, RegistersWhenAWatcherAppearsLater) {
    item = makeItem();
    QSignalSpy failed(item.get(), &StatusNotifierTrayItem::registrationFailed);
    QSignalSpy registered(item.get(), &StatusNotifierTrayItem::registeredWithWatcher);
    item->show();
    ASSERT_TRUE(item->isExported());
    // Without a watcher the item waits; that is no failure. A host call shows the first attempt is over.
    EXPECT_EQ(itemProperty(QStringLiteral("Id")).toString(), QStringLiteral("tarnwick"));
    // The watcher starts only after show(), so the item has to notice it by itself; show() is not
    // called again.
    ASSERT_TRUE(watcher.start());
    ASSERT_TRUE(waitUntil([&] { return registered.count() == 1; }));
    EXPECT_EQ(watcher.registrations().size(), 1);
    EXPECT_EQ(failed.count(), 0);
}

TEST_F(TrayItemBusTest, ARefusedRegistrationIsReportedAndTheItemStaysOnTheBus) {
    // The refusal is set before the watcher starts, so that the item's very first registration
    // already meets it.
    watcher.refuseWith(QStringLiteral("org.kde.StatusNotifierWatcher.Error.Refused"));
    ASSERT_TRUE(watcher.start());
    item = makeItem();
    QSignalSpy failed(item.get(), &StatusNotifierTrayItem::registrationFailed);
    item->show();
    ASSERT_TRUE(waitUntil([&] { return failed.count() == 1; }));
    // The signal carries a text with the reason, which must not be empty.
    EXPECT_FALSE(failed.first().first().toString().isEmpty());
    EXPECT_FALSE(item->isRegistered());
    // Exported and registered are separate states: a refusal ends the second but leaves the object
    // and its name on the bus.
    EXPECT_TRUE(item->isExported());
    EXPECT_TRUE(nameHasOwner(item->serviceName()));
}

TEST_F(TrayItemBusTest, LeavesTheBusWhenDestroyed) {
    showRegistered();
    // The name is copied beforehand, because the item is gone when the check needs it.
    const QString name = item->serviceName();
    ASSERT_TRUE(nameHasOwner(name));
    item.reset();
    // There is no waiting here, so the name must have been released by the time the destructor
    // returns.
    EXPECT_FALSE(nameHasOwner(name));
}

// Items share one object path, and a connection can hold only one object at a path. The second
// export therefore has to fail without disturbing the first.
TEST_F(TrayItemBusTest, ASecondItemOnTheSameConnectionDoesNotTakeTheFirstOnesPlace) {
    showRegistered();
    const auto second = makeItem();
    QSignalSpy failed(second.get(), &StatusNotifierTrayItem::exportFailed);
    second->show();
    // The failure is already reported when show() returns, so the count is checked at once.
    EXPECT_EQ(failed.count(), 1);
    EXPECT_FALSE(second->isExported());
    // A failed export must not leave the second item's name behind, and the watcher must not hear
    // of that item either.
    EXPECT_FALSE(nameHasOwner(second->serviceName()));
    EXPECT_EQ(watcher.registrations().size(), 1);
    // The first item still answers.
    QSignalSpy activated(item.get(), &TrayItem::activated);
    EXPECT_EQ(callItem(QStringLiteral("Activate"), {1, 2}).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(activated.count(), 1);
}

TEST_F(TrayItemBusTest, TheFactoryChoosesTheStatusNotifierItemWhileAWatcherRuns) {
    ASSERT_TRUE(watcher.start());
    EXPECT_EQ(runTask(TrayItemFactory::choose(QDBusConnection::sessionBus(), 3s)),
              TrayItemFactory::Kind::StatusNotifier);
    // choose() only names the kind, while create() builds the item, so both are run to show that
    // they agree.
    const std::unique_ptr<TrayItem> made = runTask(TrayItemFactory::create(QDBusConnection::sessionBus(), 3s));
    EXPECT_NE(dynamic_cast<StatusNotifierTrayItem *>(made.get()), nullptr);
}

TEST_F(TrayItemBusTest, TheFactoryFallsBackToQtsTrayIconWithoutAWatcher) {
    EXPECT_EQ(runTask(TrayItemFactory::choose(QDBusConnection::sessionBus(), 3s)), TrayItemFactory::Kind::SystemTray);
    const std::unique_ptr<TrayItem> made = runTask(TrayItemFactory::create(QDBusConnection::sessionBus(), 3s));
    EXPECT_NE(dynamic_cast<SystemTrayItem *>(made.get()), nullptr);

    // A watcher that went away counts as none.
    ASSERT_TRUE(watcher.start());
    // The factory has to look at the present owner of the watcher's name and not remember one seen
    // earlier.
    watcher.stop();
    EXPECT_EQ(runTask(TrayItemFactory::choose(QDBusConnection::sessionBus(), 3s)), TrayItemFactory::Kind::SystemTray);
}

TEST_F(TrayItemBusTest, TheFactoryFallsBackWithoutABus) {
    // No connection of this name was ever opened, so the object is valid to use but not connected.
    const QDBusConnection none(QStringLiteral("no-such-connection"));
    EXPECT_EQ(runTask(TrayItemFactory::choose(none, 3s)), TrayItemFactory::Kind::SystemTray);
}

// This fixture needs no bus. The home is declared first, so it is in place before the item is
// built and goes after it.
class SystemTrayItemTest : public ::testing::Test {
protected:
    TempHome home;
    SystemTrayItem item;
};

TEST_F(SystemTrayItemTest, TheTooltipShowsTheTitle) {
    item.setTitle(QStringLiteral(" ~62% · 1.235M"));
    EXPECT_EQ(item.systemTrayIcon()->toolTip(), QStringLiteral("~62% · 1.235M"));
    item.setToolTip(QStringLiteral("Tarnwick"), QStringLiteral("Session resets in 2h"));
    // Qt's tray icon has a single string for its tooltip, so the title, the item's title and the
    // text are joined by line breaks, in this order.
    EXPECT_EQ(item.systemTrayIcon()->toolTip(), QStringLiteral("Tarnwick\n~62% · 1.235M\nSession resets in 2h"));
    // An empty title takes its whole line away and leaves no blank one.
    item.setTitle(QString());
    EXPECT_EQ(item.systemTrayIcon()->toolTip(), QStringLiteral("Tarnwick\nSession resets in 2h"));
}

TEST_F(SystemTrayItemTest, TheIconHasEverySize) {
    // The callback is the same form as for the bus item; here its images are collected in one
    // QIcon.
    item.setIcon([](const QSize &size) { return cornerImage(size, qRgb(1, 1, 1), qRgb(2, 2, 2)); });
    const QList<QSize> sizes = item.systemTrayIcon()->icon().availableSizes();
    ASSERT_EQ(sizes.size(), TrayItem::iconSizes().size());
    for (const int size : TrayItem::iconSizes()) {
        EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
    }
}

TEST_F(SystemTrayItemTest, ShownBeforeItHasAnIconItAppearsWithTheIcon) {
    // Qt's tray icon looks for the X11 tray, which the offscreen platform does not have.
    const ScopedQtMessageAllowance noX11Tray(
        QStringLiteral("No such signal QPlatformNativeInterface::systemTrayWindowChanged"));
    item.show();
    // Without an icon the item holds back, but it remembers that it was shown, so setIcon() below
    // makes it visible without a second show().
    EXPECT_FALSE(item.systemTrayIcon()->isVisible());
    item.setIcon([](const QSize &size) { return cornerImage(size, qRgb(1, 1, 1), qRgb(2, 2, 2)); });
    EXPECT_TRUE(item.systemTrayIcon()->isVisible());
}

TEST_F(SystemTrayItemTest, ActivationsBecomeTheSameSignals) {
    // The numbers say how often each of the three signals must fire for one activation.
    struct Case {
        QSystemTrayIcon::ActivationReason reason;
        int activated;
        int context;
        int secondary;
    };
    // A double click and an unknown reason raise none of the three signals; the others raise
    // exactly one each.
    const QList<Case> cases{
        {QSystemTrayIcon::Trigger, 1, 0, 0},     {QSystemTrayIcon::Context, 0, 1, 0},
        {QSystemTrayIcon::MiddleClick, 0, 0, 1}, {QSystemTrayIcon::DoubleClick, 0, 0, 0},
        {QSystemTrayIcon::Unknown, 0, 0, 0},
    };
    for (const Case &c : cases) {
        QSignalSpy activated(&item, &TrayItem::activated);
        QSignalSpy context(&item, &TrayItem::contextMenuRequested);
        QSignalSpy secondary(&item, &TrayItem::secondaryActivated);
        // The test emits Qt's own signal in place of a real click, which would need a system tray.
        emit item.systemTrayIcon()->activated(c.reason);
        EXPECT_EQ(activated.count(), c.activated) << c.reason;
        EXPECT_EQ(context.count(), c.context) << c.reason;
        EXPECT_EQ(secondary.count(), c.secondary) << c.reason;
    }
}

} // namespace

#include "TrayItemTest.moc"
