// The app's tray item end to end: the delegate shows it to a test StatusNotifierWatcher on the private
// session bus, redraws it from the status bar's state and the desktop's light or dark scheme, and answers the
// host's Activate (the popover) and ContextMenu (the "More" menu).
#include "app/AppDelegate.h"
#include "app/StatusBarController.h"
#include "app/StatusItemTitle.h"

#include "platform/Clock.h"
#include "platform/IdleTime.h"
#include "platform/Preferences.h"
#include "platform/StatusNotifierItemAdaptor.h"
#include "platform/StatusNotifierTrayItem.h"
#include "platform/TrayItem.h"
#include "platform/Workspace.h"
#include "quota/PollingService.h"
#include "service/AuthError.h"
#include "service/DebugLog.h"
#include "service/DebugLogFile.h"
#include "service/KeychainService.h"
#include "service/WebAuthSession.h"
#include "ui/kit/Appearance.h"

#include "DBusHarness.h"
#include "DelegateTestSupport.h"
#include "FakeHttpServer.h"
#include "QtMessageGuard.h"
#include "RunTask.h"
#include "ScopedEnvironment.h"
#include "TempHome.h"
#include "TestStatusNotifierWatcher.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QEventLoop>
#include <QMenu>
#include <QPalette>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>
#include <QUuid>
#include <QtEndian>
#include <QtQml/QQmlExtensionPlugin>

#include <chrono>
#include <memory>

// Runs the delegate and a simulated panel host in one process, so each check sees what a real
// panel would receive over D-Bus. The fixture starts the watcher and the shared Appearance before
// launch() builds the delegate, and callItem() needs the registration that launch() waits for.
// State goes in through the StatusBarController or the palette and is read back as item
// properties, while host calls go the other way and are judged by the popover, the active popup
// menu and the quit count. Updates cross the bus and the event loop, so the tests poll with
// waitUntil instead of expecting results at once.
Q_IMPORT_QML_PLUGIN(Tarnwick_AppPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_PopoverPlugin)

using tarnwick::AppDelegate;
using tarnwick::Appearance;
using tarnwick::ConfirmationPrompt;
using tarnwick::DebugLog;
using tarnwick::KeychainService;
using tarnwick::SourceStatus;
using tarnwick::StatusBarController;
using tarnwick::StatusItemTitle;
using tarnwick::platform::StatusNotifierItemAdaptor;
using tarnwick::platform::StatusNotifierTrayItem;
using namespace tarnwick::test;
using namespace std::chrono_literals;

namespace {

// A connection name of its own gives the host a connection separate from the default session bus
// one, so its calls travel through the bus daemon as a panel's would.
const QString hostConnectionName = QStringLiteral("test-tray-host");

// The application palette's window colour decides light or dark while no desktop portal runs (as here).
class PaletteScope {
public:
    // Keeps the current palette first, so that the destructor can put it back and one pass or test
    // does not leak its scheme into the next.
    explicit PaletteScope(bool dark)
        : saved_(QGuiApplication::palette()) {
        QPalette palette = saved_;
        // The two colours lie far apart: the dark one has a lightness of about 0.11 (28 of 255),
        // the light one about 0.94 (240 of 255).
        palette.setColor(QPalette::Window, dark ? QColor(0x20, 0x1c, 0x18) : QColor(0xf0, 0xf0, 0xf0));
        QGuiApplication::setPalette(palette);
    }
    ~PaletteScope() { QGuiApplication::setPalette(saved_); }
    PaletteScope(const PaletteScope &) = delete;
    PaletteScope &operator=(const PaletteScope &) = delete;

private:
    QPalette saved_;
};

// The mean lightness (0 to 1) of the clearly visible pixels of the largest pixmap.
double iconLightness(const StatusNotifierItemAdaptor::Pixmaps &pixmaps) {
    const StatusNotifierItemAdaptor::Pixmap *largest = nullptr;
    for (const StatusNotifierItemAdaptor::Pixmap &pixmap : pixmaps) {
        // Width alone decides the size, and of equally wide pixmaps the first one stays.
        if (largest == nullptr || pixmap.width > largest->width) {
            largest = &pixmap;
        }
    }
    if (largest == nullptr) {
        return -1;
    }
    double sum = 0;
    int count = 0;
    // Four bytes make one pixel, and the bound stops before an incomplete one: with 10 bytes the
    // offsets 0 and 4 are read, and 8 is not because 12 exceeds 10.
    for (int i = 0; i + 4 <= largest->bytes.size(); i += 4) {
        // The bytes are in network order with alpha first, whatever the machine's own order, so FF
        // 00 00 00 reads as opaque black.
        const quint32 argb = qFromBigEndian<quint32>(largest->bytes.constData() + i);
        // Transparent background and soft edges would blur the mean, so only pixels with an alpha
        // of 200 or more count.
        if (qAlpha(argb) < 200) {
            continue;
        }
        sum += QColor::fromRgba(argb).lightnessF();
        ++count;
    }
    return count == 0 ? -1 : sum / count;
}

class AppDelegateTrayTest : public DelegateFixture {
protected:
    AppDelegateTrayTest() {
        // The pixmap and tooltip structures must be known to the D-Bus type system before icon()
        // and toolTip() can unpack them from a reply.
        StatusNotifierItemAdaptor::registerTypes();
        // Any request without a route of its own gets a prompt 404.
        server.setFallback([](const RecordedRequest &) { return FakeResponse::json(404, "{}"); });
        host = QDBusConnection::connectToBus(QDBusConnection::SessionBus, hostConnectionName);
    }

    // The order matters: an open popup is closed while the delegate still exists, and the delegate
    // stops before the Appearance it holds by raw pointer goes away. The watcher and the host
    // connection, which the item talks to, go last.
    ~AppDelegateTrayTest() override {
        if (QWidget *popup = QApplication::activePopupWidget()) {
            popup->close();
        }
        stopDelegate();
        appearance.reset();
        watcher.stop();
        QDBusConnection::disconnectFromBus(hostConnectionName);
    }

    // These checks stand here and not in the constructor because fatal assertions need a function
    // that returns void. A failure skips the test body, so no test launches a delegate without its
    // bus, host and watcher.
    void SetUp() override {
        ASSERT_TRUE(onPrivateSessionBus());
        ASSERT_TRUE(host.isConnected());
        ASSERT_TRUE(watcher.start());
        appearance = std::make_unique<Appearance>(QDBusConnection::sessionBus(), preferences);
    }

    AppDelegate::Environment environment() {
        AppDelegate::Environment env = baseEnvironment();
        env.showTrayItem = true;
        // Only borrowed by the delegate; the fixture keeps ownership and must outlive it.
        env.appearance = appearance.get();
        return env;
    }

    // Launches the delegate and waits until its tray item is registered with the watcher.
    StatusNotifierTrayItem *launch() {
        delegate = std::make_unique<AppDelegate>(environment());
        // The spy is attached before the launch starts, so a signal sent during the call itself is
        // counted too.
        QSignalSpy finished(delegate.get(), &AppDelegate::launchFinished);
        delegate->applicationDidFinishLaunching();
        EXPECT_TRUE(waitUntil([&] { return finished.count() > 0; }, 10s));
        EXPECT_TRUE(waitUntil([&] { return watcher.registrations().size() == 1; }, 10s));
        // The cast gives null when the delegate chose another kind of tray item. This function
        // returns a value and so can't use a fatal assertion, which is why each test asserts on
        // the result itself.
        auto *item = qobject_cast<StatusNotifierTrayItem *>(delegate->trayItem());
        EXPECT_NE(item, nullptr) << "the tray item is not a StatusNotifierItem although a watcher runs";
        return item;
    }

    // Calls the first registered item, so a registration must exist. The item answers from this
    // same process, so the call is asynchronous and waitUntil polls for the reply; a blocking call
    // here would keep the item from running and end in the 5000 ms timeout.
    QDBusMessage callItem(const QString &interface, const QString &method, const QVariantList &arguments) {
        QDBusMessage call = QDBusMessage::createMethodCall(watcher.registrations().first().service,
                                                           StatusNotifierTrayItem::itemPath, interface, method);
        call.setArguments(arguments);
        QDBusPendingCall pending = host.asyncCall(call, 5000);
        EXPECT_TRUE(waitUntil([&] { return pending.isFinished(); }));
        return pending.reply();
    }

    // Properties.Get wraps its result in a D-Bus variant, which is unwrapped here. An error reply
    // fails the check, and a reply without arguments yields an invalid QVariant, which label()
    // turns into an empty string.
    QVariant itemProperty(const QString &name) {
        const QDBusMessage reply = callItem(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                            {StatusNotifierTrayItem::itemInterface, name});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        return reply.arguments().isEmpty() ? QVariant()
                                           : qvariant_cast<QDBusVariant>(reply.arguments().first()).variant();
    }

    QString label() { return itemProperty(QStringLiteral("XAyatanaLabel")).toString(); }
    // Structured values arrive still marshalled, so they need qdbus_cast, where a plain string
    // such as the label converts directly.
    StatusNotifierItemAdaptor::Pixmaps icon() {
        return qdbus_cast<StatusNotifierItemAdaptor::Pixmaps>(itemProperty(QStringLiteral("IconPixmap")));
    }
    StatusNotifierItemAdaptor::ToolTip toolTip() {
        return qdbus_cast<StatusNotifierItemAdaptor::ToolTip>(itemProperty(QStringLiteral("ToolTip")));
    }
    QString toolTipText() { return toolTip().text; }

    // Waits for the reply only, not for the effect, so callers poll for the popover or menu
    // afterwards. A failed assertion leaves this helper but not the calling test.
    void hostCalls(const QString &method, int x, int y) {
        const QDBusMessage reply = callItem(StatusNotifierTrayItem::itemInterface, method, {x, y});
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }

    // QDBusConnection has no default constructor, so the member needs an initial value; the
    // fixture's constructor then assigns the session bus connection.
    QDBusConnection host{QString()};
    TestStatusNotifierWatcher watcher;
    std::unique_ptr<Appearance> appearance;
};

TEST_F(AppDelegateTrayTest, RegistersAndRedrawsItsLabelAndIconFromTheStatusBar) {
    StatusNotifierTrayItem *item = launch();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(watcher.registrations().first().service, item->serviceName());
    EXPECT_EQ(itemProperty(QStringLiteral("Title")).toString(), QStringLiteral("Tarnwick"));
    // Label and icon are read before any state is set, as the baseline that the later redraw is
    // compared with.
    const QString labelBefore = label();
    const StatusNotifierItemAdaptor::Pixmaps iconBefore = icon();
    ASSERT_FALSE(iconBefore.isEmpty());

    // A source at 90 %: the gauge turns to its warning form and the title shows the figure.
    StatusBarController &bar = delegate->statusBar();
    SourceStatus source;
    source.id = QStringLiteral("claude-code");
    source.displayName = QStringLiteral("Claude Code");
    source.isConfigured = true;
    source.percentUsed = 90;
    bar.setSourceStatuses({source});
    bar.updateStatusItem();
    ASSERT_TRUE(waitUntil([&] { return label() != labelBefore; }));
    EXPECT_TRUE(label().contains(QStringLiteral("90%"))) << label().toStdString();
    EXPECT_TRUE(toolTipText().contains(QStringLiteral("90%"))) << toolTipText().toStdString();
    const StatusNotifierItemAdaptor::Pixmaps iconAfter = icon();
    // Equal sizes are required first because the loop below uses one index for both lists.
    ASSERT_EQ(iconAfter.size(), iconBefore.size());
    bool changed = false;
    for (qsizetype i = 0; i < iconAfter.size(); ++i) {
        // One differing pixmap is enough; the flag stays true once set.
        changed = changed || iconAfter[i].bytes != iconBefore[i].bytes;
    }
    EXPECT_TRUE(changed) << "the icon was not redrawn";
}

TEST_F(AppDelegateTrayTest, TheTooltipShowsTheTitleOnceAndExplainsTheTokenFigure) {
    ASSERT_NE(launch(), nullptr);
    StatusBarController &bar = delegate->statusBar();
    SourceStatus source;
    source.id = QStringLiteral("codex");
    source.displayName = QStringLiteral("Codex");
    source.isConfigured = true;
    source.percentUsed = 62;
    bar.setSourceStatuses({source});
    bar.updateStatusItem();
    ASSERT_TRUE(waitUntil([&] { return label().contains(QStringLiteral("62%")); })) << label().toStdString();
    // The expected tooltip is the trimmed label, a line break, then the fixed explanation.
    // Comparing the whole text also catches stray additions that a search for "62%" would miss.
    const QString normalText = label().trimmed() + QLatin1Char('\n') + StatusItemTitle::tooltip();
    ASSERT_TRUE(waitUntil([&] { return toolTipText() == normalText; })) << toolTipText().toStdString();
    EXPECT_EQ(toolTip().title, QStringLiteral("Tarnwick"));
    EXPECT_EQ(toolTipText().count(QStringLiteral("62%")), 1) << "the title is not repeated";

    // Notifications waiting: the panel shows the bell, the tooltip says it in words, the title still once.
    bar.setNotificationCount(3);
    bar.updateStatusItem();
    ASSERT_TRUE(waitUntil([&] { return toolTipText().contains(QStringLiteral("Notifications 3")); }))
        << toolTipText().toStdString();
    EXPECT_EQ(toolTipText().count(QStringLiteral("62%")), 1) << toolTipText().toStdString();
    EXPECT_TRUE(toolTipText().endsWith(StatusItemTitle::tooltip()));
    // Going back to zero must restore exactly the earlier text, with no remnant of the
    // notification line.
    bar.setNotificationCount(0);
    bar.updateStatusItem();
    ASSERT_TRUE(waitUntil([&] { return toolTipText() == normalText; })) << toolTipText().toStdString();

    // While the service blocks this version the title goes (the icon says "Update required") and the
    // explanation is left as it was, also through a later redraw.
    tarnwick::ClientPolicy blocked;
    blocked.level = tarnwick::ClientPolicyLevel::block;
    bar.setClientPolicy(blocked);
    bar.updateStatusItem();
    ASSERT_TRUE(waitUntil([&] { return label().isEmpty(); })) << label().toStdString();
    bar.setSourceStatuses({});
    bar.updateStatusItem();
    EXPECT_EQ(toolTip().title, QStringLiteral("Tarnwick"));
    // With no title the text is the explanation alone, so an empty first line or leading line
    // break would fail here.
    EXPECT_EQ(toolTipText(), StatusItemTitle::tooltip());
}

TEST_F(AppDelegateTrayTest, TheIconIsLightOnADarkDesktopAndDarkOnALightOne) {
    StatusNotifierTrayItem *item = launch();
    ASSERT_NE(item, nullptr);
    // Whichever scheme the saved palette stands for, one of the first two passes is a real change.
    for (const bool dark : {true, false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        PaletteScope palette(dark);
        // Waits for the scheme first, so a failure tells a missed palette change from a missed
        // redraw.
        ASSERT_TRUE(waitUntil([&] { return appearance->dark() == dark; }));
        // Redrawn on the change alone, without a new state.
        ASSERT_TRUE(waitUntil([&] {
            const double lightness = iconLightness(icon());
            // The lower bound keeps the -1 of an empty or fully transparent icon from passing as
            // dark; the light test needs none, as -1 is not above 0.7.
            return dark ? lightness > 0.7 : (lightness >= 0 && lightness < 0.3);
        })) << iconLightness(icon());
    }
}

TEST_F(AppDelegateTrayTest, ActivateOpensThePopoverAndASecondOneClosesIt) {
    ASSERT_NE(launch(), nullptr);
    StatusBarController &bar = delegate->statusBar();
    EXPECT_FALSE(bar.popoverShown());
    hostCalls(QStringLiteral("Activate"), 700, 10);
    // Waits for both flags, so the second Activate meets a popover that is fully open and not one
    // still on its way.
    ASSERT_TRUE(waitUntil([&] { return bar.popoverShown() && bar.popoverOpen(); }));
    EXPECT_NE(bar.popoverContent(), nullptr);
    hostCalls(QStringLiteral("Activate"), 700, 10);
    EXPECT_TRUE(waitUntil([&] { return !bar.popoverShown(); }));
}

TEST_F(AppDelegateTrayTest, ContextMenuShowsTheMoreMenuWhoseEntriesReachTheApp) {
    ASSERT_NE(launch(), nullptr);
    StatusBarController &bar = delegate->statusBar();
    hostCalls(QStringLiteral("ContextMenu"), 300, 12);
    // A QPointer turns null when the menu is deleted, which lets the test see the deletion without
    // touching a dangling pointer.
    QPointer<QMenu> menu;
    ASSERT_TRUE(waitUntil([&] {
        menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        return menu && menu->isVisible();
    }));
    EXPECT_FALSE(bar.popoverShown()) << "the context menu is not the popover";
    // The menu's corner lies exactly at the coordinates the host passed.
    EXPECT_EQ(menu->pos(), QPoint(300, 12));
    QStringList titles;
    for (QAction *action : menu->actions()) {
        // iconText() drops mnemonic markers, so a text written "A && B" compares as "A & B".
        titles.append(action->isSeparator() ? QStringLiteral("-") : action->iconText());
    }
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Settings\u2026"), QStringLiteral("Diagnostics & Logs"),
                                   QStringLiteral("Check for Updates\u2026"), QStringLiteral("-"),
                                   QStringLiteral("Sign Out"), QStringLiteral("Quit Tarnwick")}));

    menu->actions().last()->trigger();
    // trigger() delivers its signal before it returns, so a count of 0 here shows that the choice
    // is held back and not carried out inside the handler.
    EXPECT_EQ(quits, 0) << "quit ran before the menu closed";
    ASSERT_TRUE(waitUntil([&] { return quits == 1; }));
    EXPECT_TRUE(waitUntil([&] { return menu.isNull(); }));
    // Lets late events run, so that a second quit would show up in the final count.
    settle();
    EXPECT_EQ(quits, 1);
}

TEST_F(AppDelegateTrayTest, ChoosingFromTheMoreMenuClosesAnOpenPopoverFirst) {
    ASSERT_NE(launch(), nullptr);
    StatusBarController &bar = delegate->statusBar();
    int settingsShown = 0;
    // Starts as true, so the check below passes only if the handler ran and saw the popover
    // closed.
    bool popoverShownAtSettings = true;
    bar.onSettings = [&] {
        ++settingsShown;
        popoverShownAtSettings = bar.popoverShown();
    };
    hostCalls(QStringLiteral("Activate"), 700, 10);
    ASSERT_TRUE(waitUntil([&] { return bar.popoverShown(); }));
    hostCalls(QStringLiteral("ContextMenu"), 700, 10);
    QPointer<QMenu> menu;
    ASSERT_TRUE(waitUntil([&] {
        menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        return menu != nullptr;
    }));
    // The first entry is Settings, in the order the test above pins down.
    menu->actions().first()->trigger();
    ASSERT_TRUE(waitUntil([&] { return settingsShown == 1; }));
    EXPECT_FALSE(popoverShownAtSettings);
    EXPECT_FALSE(bar.popoverShown());
}

TEST_F(AppDelegateTrayTest, ADismissedMoreMenuDoesNothing) {
    ASSERT_NE(launch(), nullptr);
    hostCalls(QStringLiteral("ContextMenu"), 300, 12);
    QPointer<QMenu> menu;
    ASSERT_TRUE(waitUntil([&] {
        menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        return menu != nullptr;
    }));
    menu->close();
    EXPECT_TRUE(waitUntil([&] { return menu.isNull(); }));
    // Gives a deferred action time to arrive before the checks that nothing happened.
    settle();
    EXPECT_EQ(quits, 0);
    EXPECT_FALSE(delegate->statusBar().popoverShown());
}

} // namespace
