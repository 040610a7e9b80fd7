// The gallery's section of the settings pages and sound packs: it loads without a warning in light and dark,
// holds every building block and draws them; its picture is kept under the build tree
// (test-artifacts/settings-gallery-light.png and -dark.png) for a look by eye.
#include "../ui/kit/LanternTestSupport.h"

#include "ui/kit/Palette.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QQmlProperty>
#include <QQuickItem>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(Tarnwick_KitGalleryPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_DiskPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_AwakePlugin)

using namespace tarnwick::test;

namespace {

void collectTypes(QQuickItem *item, QSet<QString> &types) {
    const QString name = QString::fromLatin1(item->metaObject()->className());
    types.insert(name.section(QStringLiteral("_QML"), 0, 0));
    for (QQuickItem *child : item->childItems()) {
        collectTypes(child, types);
    }
}

QList<QQuickItem *> named(QQuickItem *item, const QString &name) {
    QList<QQuickItem *> found;
    if (item->objectName() == name) {
        found.append(item);
    }
    for (QQuickItem *child : item->childItems()) {
        found.append(named(child, name));
    }
    return found;
}

class SettingsGallery : public ::testing::TestWithParam<bool> {};

} // namespace

TEST_P(SettingsGallery, ShowsEveryBuildingBlockAndDrawsThem) {
    const bool dark = GetParam();
    AppearanceScope appearance(dark);
    QmlTestEngine qml;
    auto *page = qobject_cast<QQuickItem *>(
        qml.create(QUrl(QStringLiteral("qrc:/Tarnwick/KitGallery/SettingsGallerySection.qml"))));
    ASSERT_NE(page, nullptr);
    // The rows settle once shown: draw again at the size they settle at.
    QSize size(static_cast<int>(page->implicitWidth()), static_cast<int>(page->implicitHeight()));
    ASSERT_FALSE(qml.render(page, size).isNull());
    page->window()->setColor(tarnwick::Palette::page.resolve(dark)); // the gallery page's own background
    QCoreApplication::processEvents();
    size = QSize(static_cast<int>(page->implicitWidth()), static_cast<int>(page->implicitHeight()));
    ASSERT_GE(size.width(), 700);
    ASSERT_GE(size.height(), 700);
    const QImage picture = qml.render(page, size);
    ASSERT_FALSE(picture.isNull());
    const QString folder = QStringLiteral(TARNWICK_BINARY_DIR "/test-artifacts");
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(picture.save(
        folder + (dark ? QStringLiteral("/settings-gallery-dark.png") : QStringLiteral("/settings-gallery-light.png")),
        "PNG"));
    EXPECT_GT(distinctColours(picture, 256), 64);

    QSet<QString> types;
    collectTypes(page, types);
    for (const char *component :
         {"SettingsPill", "DisconnectButton", "SettingsStepMark", "Chip", "SettingsTabBar", "SettingsTabButton",
          "PembleSprite", "AlertPreview", "SettingsSection", "ConnectedToolRow", "AddToolSheet", "SettingsRowButton",
          "NotificationPermissionNote", "SoundPackTile", "SoundPackArt", "SoundPackInUse", "SoundPackCover",
          "SoundPackPlayButton"}) {
        EXPECT_TRUE(types.contains(QString::fromLatin1(component))) << component << " is missing from the gallery";
    }
    // The mascot and the covers are drawn from their art; the sheet offers its two tools and the note asks.
    for (QQuickItem *image : named(page, QStringLiteral("pembleSpriteImage"))) {
        EXPECT_EQ(QQmlProperty::read(image, QStringLiteral("status")).toInt(), 1); // Image.Ready
    }
    EXPECT_EQ(named(page, QStringLiteral("soundPackTile")).size(), 8);
    for (QQuickItem *cover : named(page, QStringLiteral("soundPackCoverImage"))) {
        EXPECT_TRUE(cover->property("hasImage").toBool());
    }
    EXPECT_EQ(named(page, QStringLiteral("addToolSheetRow")).size(), 2);
    EXPECT_EQ(named(page, QStringLiteral("connectedToolRow")).size(), 3);
    EXPECT_TRUE(named(page, QStringLiteral("notificationPermissionNote")).first()->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Appearances, SettingsGallery, ::testing::Bool(), appearanceName);
