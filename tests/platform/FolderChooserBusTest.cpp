#include "platform/FolderChooser.h"

#include "DBusHarness.h"
#include "RunTask.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QSignalSpy>

#include <gtest/gtest.h>

using tarnwick::platform::FolderChooser;
using tarnwick::test::DBusMock;
using tarnwick::test::onPrivateSessionBus;
using tarnwick::test::waitUntil;

namespace {

const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");

// A file chooser portal that answers every OpenFile at once with `response` and `uris`, on the request object
// the caller expects from its handle token.
std::unique_ptr<DBusMock> chooserPortal(uint response, const QStringList &uris) {
    auto portal = std::make_unique<DBusMock>(DBusMock::Object{QStringLiteral("org.freedesktop.portal.Desktop"),
                                                              portalPath,
                                                              QStringLiteral("org.freedesktop.portal.FileChooser")});
    QString sender = QDBusConnection::sessionBus().baseService().mid(1);
    sender.replace(u'.', u'_');
    QStringList quoted;
    for (const QString &uri : uris) {
        quoted << u'\'' + uri + u'\'';
    }
    const QString code =
        QStringLiteral("p = '/org/freedesktop/portal/desktop/request/%1/' + args[2]['handle_token']\n"
                       "self.AddObject(p, 'org.freedesktop.portal.Request', {}, [])\n"
                       "objects[p].EmitSignal('org.freedesktop.portal.Request', 'Response', 'ua{sv}', "
                       "[dbus.UInt32(%2), dbus.Dictionary({'uris': dbus.Array([%3], signature='s')}, "
                       "signature='sv')])\n"
                       "ret = dbus.ObjectPath(p)\n")
            .arg(sender)
            .arg(response)
            .arg(quoted.join(u','));
    portal->callMock(portalPath, QStringLiteral("AddMethod"),
                     {QString(), QStringLiteral("OpenFile"), QStringLiteral("ssa{sv}"), QStringLiteral("o"), code});
    return portal;
}

} // namespace

TEST(FolderChooser, AsksThePortalForSeveralFoldersFromAStartingFolder) {
    ASSERT_TRUE(onPrivateSessionBus());
    const auto portal = chooserPortal(0, {QStringLiteral("file:///srv/a"), QStringLiteral("file:///srv/b%20c"),
                                          QStringLiteral("https://example.com/x")});
    FolderChooser chooser;
    QSignalSpy chosen(&chooser, &FolderChooser::chosen);
    ASSERT_TRUE(chooser.choose({QStringLiteral("Pick the folders"), QStringLiteral("Choose"), true,
                                QStringLiteral("/srv")}));
    EXPECT_FALSE(chooser.choose({QStringLiteral("Again"), QStringLiteral("Choose"), false, std::nullopt}));
    ASSERT_TRUE(waitUntil([&] { return chosen.count() == 1; }));
    // Only local folders count.
    EXPECT_EQ(chosen.at(0).at(0).toStringList(), (QStringList{"/srv/a", "/srv/b c"}));
    EXPECT_FALSE(chooser.isOpen());

    const QVariantList calls = portal->methodCalls(portalPath);
    ASSERT_EQ(calls.size(), 1);
    const QVariantList arguments = calls.at(0).toList().value(2).toList();
    EXPECT_EQ(arguments.value(1), QStringLiteral("Pick the folders"));
    const QVariant sent = arguments.value(2);
    const QVariantMap options = sent.canConvert<QDBusArgument>() ? qdbus_cast<QVariantMap>(sent.value<QDBusArgument>())
                                                                  : sent.toMap();
    EXPECT_EQ(options.value(QStringLiteral("accept_label")), QStringLiteral("Choose"));
    EXPECT_TRUE(options.value(QStringLiteral("directory")).toBool());
    EXPECT_TRUE(options.value(QStringLiteral("multiple")).toBool());
    EXPECT_EQ(options.value(QStringLiteral("current_folder")).toByteArray(), QByteArray("/srv", 5));
}

TEST(FolderChooser, ACancelledChooserAnswersNothing) {
    ASSERT_TRUE(onPrivateSessionBus());
    const auto portal = chooserPortal(1, {});
    FolderChooser chooser;
    QSignalSpy chosen(&chooser, &FolderChooser::chosen);
    ASSERT_TRUE(chooser.choose({QStringLiteral("Where?"), QStringLiteral("Choose"), false, std::nullopt}));
    ASSERT_TRUE(waitUntil([&] { return chosen.count() == 1; }));
    EXPECT_TRUE(chosen.at(0).at(0).toStringList().isEmpty());
    // The next request is asked again.
    EXPECT_TRUE(chooser.choose({QStringLiteral("Where?"), QStringLiteral("Choose"), false, std::nullopt}));
    ASSERT_TRUE(waitUntil([&] { return chosen.count() == 2; }));
}

TEST(FolderChooser, WithoutAPortalOrWidgetsItAnswersNothingLater) {
    ASSERT_TRUE(onPrivateSessionBus());
    FolderChooser chooser;
    QSignalSpy chosen(&chooser, &FolderChooser::chosen);
    ASSERT_TRUE(chooser.choose({QStringLiteral("Where?"), QStringLiteral("Choose"), false, std::nullopt}));
    EXPECT_EQ(chosen.count(), 0);
    ASSERT_TRUE(waitUntil([&] { return chosen.count() == 1; }));
    EXPECT_TRUE(chosen.at(0).at(0).toStringList().isEmpty());
    EXPECT_FALSE(chooser.isOpen());
}
