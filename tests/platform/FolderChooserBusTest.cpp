/*
 * Runs a FolderChooser on a private session bus and reads its answers through a QSignalSpy on the
 * chosen signal. Each test joins the bus first, sets up a portal if it wants one, and then calls
 * choose. The return value tells only whether the request was taken; the folders come later with
 * the signal, so the tests wait for its count before reading the list. An empty list means that
 * nothing was picked.
 */
#include "platform/FolderChooser.h"

#include "DBusHarness.h"
#include "FileChooserPortal.h"
#include "RunTask.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QSignalSpy>

#include <gtest/gtest.h>

using tarnwick::platform::FolderChooser;
using tarnwick::test::fileChooserPortal;
using tarnwick::test::fileChooserPortalPath;
using tarnwick::test::onPrivateSessionBus;
using tarnwick::test::waitUntil;

TEST(FolderChooser, AsksThePortalForSeveralFoldersFromAStartingFolder) {
    ASSERT_TRUE(onPrivateSessionBus());
    // The percent-encoded URI must come back decoded, as "/srv/b c", and the https one must be
    // dropped.
    const auto portal = fileChooserPortal(0, {QStringLiteral("file:///srv/a"), QStringLiteral("file:///srv/b%20c"),
                                              QStringLiteral("https://example.com/x")});
    FolderChooser chooser;
    QSignalSpy chosen(&chooser, &FolderChooser::chosen);
    ASSERT_TRUE(
        chooser.choose({QStringLiteral("Pick the folders"), QStringLiteral("Choose"), true, QStringLiteral("/srv")}));
    // Refused because the first request is still unanswered; the single recorded call below shows
    // it never reached the portal.
    EXPECT_FALSE(chooser.choose({QStringLiteral("Again"), QStringLiteral("Choose"), false, std::nullopt}));
    ASSERT_TRUE(waitUntil([&] { return chosen.count() == 1; }));
    // Only local folders count.
    EXPECT_EQ(chosen.at(0).at(0).toStringList(), (QStringList{"/srv/a", "/srv/b c"}));
    EXPECT_FALSE(chooser.isOpen());

    const QVariantList calls = portal->methodCalls(fileChooserPortalPath);
    ASSERT_EQ(calls.size(), 1);
    const QVariantList arguments = calls.at(0).toList().value(2).toList();
    EXPECT_EQ(arguments.value(1), QStringLiteral("Pick the folders"));
    const QVariant sent = arguments.value(2);
    // QtDBus can deliver a nested map still marshalled as a QDBusArgument, which toMap() would
    // turn into an empty map.
    const QVariantMap options =
        sent.canConvert<QDBusArgument>() ? qdbus_cast<QVariantMap>(sent.value<QDBusArgument>()) : sent.toMap();
    EXPECT_EQ(options.value(QStringLiteral("accept_label")), QStringLiteral("Choose"));
    EXPECT_TRUE(options.value(QStringLiteral("directory")).toBool());
    EXPECT_TRUE(options.value(QStringLiteral("multiple")).toBool());
    // The path travels as bytes with its terminating NUL: four characters plus one makes 5.
    EXPECT_EQ(options.value(QStringLiteral("current_folder")).toByteArray(), QByteArray("/srv", 5));
}

TEST(FolderChooser, ACancelledChooserAnswersNothing) {
    ASSERT_TRUE(onPrivateSessionBus());
    const auto portal = fileChooserPortal(1, {});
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
    // No event loop has run since choose, so a count of 0 proves the answer is not emitted from
    // inside the call.
    EXPECT_EQ(chosen.count(), 0);
    ASSERT_TRUE(waitUntil([&] { return chosen.count() == 1; }));
    EXPECT_TRUE(chosen.at(0).at(0).toStringList().isEmpty());
    EXPECT_FALSE(chooser.isOpen());
}
