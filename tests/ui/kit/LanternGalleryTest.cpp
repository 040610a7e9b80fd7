// Renders the design kit's gallery page offscreen in both appearances: a guard against changes that
// stop a component (the kit's, or the clean-up pages' controls, dialog and illustrations) from loading or
// drawing. The pictures are kept under the build tree (test-artifacts/kit-gallery-light.png and -dark.png)
// for a look by eye.
#include "LanternTestSupport.h"

#include "ui/kit/Palette.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QList>
#include <QMetaObject>
#include <QQmlProperty>
#include <QQuickItem>
#include <QSet>
#include <QtQml/QQmlExtensionPlugin>

#include <algorithm>

Q_IMPORT_QML_PLUGIN(Tarnwick_KitGalleryPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_DiskPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_AwakePlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_DashboardPlugin)

using tarnwick::Palette;
using namespace tarnwick::test;

namespace {

// The QML type an object was made from: "LanternButton" for an object of LanternButton.qml.
QString qmlTypeName(const QObject *object) {
    QString name = QString::fromLatin1(object->metaObject()->className());
    const qsizetype cut = name.indexOf(QStringLiteral("_QMLTYPE_"));
    return cut >= 0 ? name.left(cut) : name;
}

void collectTypes(const QQuickItem *item, QSet<QString> &types) {
    types.insert(qmlTypeName(item));
    for (const QQuickItem *child : item->childItems()) {
        collectTypes(child, types);
    }
}

// The visible items named `objectName` under `item`.
void collectNamed(QQuickItem *item, const QString &objectName, QList<QQuickItem *> &found) {
    if (!item->isVisible()) {
        return;
    }
    if (item->objectName() == objectName) {
        found.append(item);
    }
    for (QQuickItem *child : item->childItems()) {
        collectNamed(child, objectName, found);
    }
}

QList<QQuickItem *> named(QQuickItem *root, const char *objectName) {
    QList<QQuickItem *> found;
    collectNamed(root, QString::fromLatin1(objectName), found);
    return found;
}

double shareUnlike(const QImage &image, QColor background) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    qint64 differing = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        for (int x = 0; x < rgb.width(); ++x) {
            differing += QColor(rgb.pixel(x, y)) != background ? 1 : 0;
        }
    }
    return static_cast<double>(differing) / (static_cast<double>(rgb.width()) * rgb.height());
}

class KitGallery : public ::testing::TestWithParam<bool> {};

} // namespace

TEST_P(KitGallery, ShowsEveryComponentAndDrawsThem) {
    const bool dark = GetParam();
    AppearanceScope appearance(dark);
    QmlTestEngine qml;
    auto *page =
        qobject_cast<QQuickItem *>(qml.create(QUrl(QStringLiteral("qrc:/Tarnwick/KitGallery/KitGalleryPage.qml"))));
    ASSERT_NE(page, nullptr);
    QSize size(static_cast<int>(page->implicitWidth()), static_cast<int>(page->implicitHeight()));
    ASSERT_GE(size.width(), 800);
    ASSERT_GE(size.height(), 800);
    QImage picture = qml.render(page, size);
    // The layouts settle their sizes once shown: the picture takes the whole page as it then stands.
    const QSize settled(static_cast<int>(page->implicitWidth()), static_cast<int>(page->implicitHeight()));
    if (settled != size) {
        size = settled;
        picture = qml.render(page, size);
    }
    ASSERT_FALSE(picture.isNull());

    const QString folder = QStringLiteral(TARNWICK_BINARY_DIR "/test-artifacts");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file =
        folder + (dark ? QStringLiteral("/kit-gallery-dark.png") : QStringLiteral("/kit-gallery-light.png"));
    EXPECT_TRUE(picture.save(file, "PNG")) << file.toStdString();

    // On the page colour of its appearance, with a good deal drawn over it.
    const QColor background = Palette::page.resolve(dark);
    EXPECT_EQ(picture.pixelColor(2, 2), background);
    EXPECT_GT(distinctColours(picture, 256), 64);
    const double drawn = shareUnlike(picture, background);
    EXPECT_GT(drawn, 0.15);
    EXPECT_LT(drawn, 0.95);

    QSet<QString> types;
    collectTypes(page, types);
    for (const char *component : {"LanternScene",     "LanternActions",     "LanternButton",     "LanternPress",
                                  "LanternCard",      "LanternPageTitle",   "LanternGroupTitle", "LanternSectionHeader",
                                  "LanternTag",       "LanternDots",        "LanternLoader",     "LanternSkeleton",
                                  "CardBackground",   "CardFill",           "LanternFocusRing",  "DiskPill",
                                  "DiskLink",         "DiskChip",           "DiskTile",          "DiskSectionTitle",
                                  "DiskPaneHeader",   "DiskQuestionSlot",   "DiskDialog",        "DiskArt",
                                  "SpotArt",          "DiskEmpty",          "AwakeHeader",       "AwakeRows",
                                  "AwakeSettingRow",  "AwakeDivider",       "AwakeSwitch",       "AwakeMenu",
                                  "AwakeArt",         "AwakeDonePicture",   "AwakeTimeline",     "LanternSwitch",
                                  "DashboardTile",    "DashboardFigure",    "DashboardQuiet",    "DashboardBoardsQuiet",
                                  "DashboardWeekArt", "DashboardStreakBar", "DashboardBestRow",  "DashboardRaceRow",
                                  "DashboardRankRow", "DashboardPodium",    "DashboardStar",     "HireArch",
                                  "HireTile",         "HireFirstJob",       "HireOnCrew"}) {
        EXPECT_TRUE(types.contains(QString::fromLatin1(component))) << component << " is missing from the gallery";
    }

    // The clean-up pages' controls in their states: busy and idle, filled and not, dimmed in a disabled
    // container; a busy link; a chip with its tick.
    const QList<QQuickItem *> pills = named(page, "diskPill");
    const auto anyPill = [&pills](auto &&test) { return std::any_of(pills.cbegin(), pills.cend(), test); };
    EXPECT_TRUE(anyPill([](QQuickItem *pill) { return pill->property("busy").toBool() && pill->opacity() == 1; }));
    EXPECT_TRUE(anyPill([](QQuickItem *pill) { return pill->property("filled").toBool(); }));
    EXPECT_TRUE(anyPill([](QQuickItem *pill) { return !pill->property("filled").toBool(); }));
    EXPECT_TRUE(anyPill([](QQuickItem *pill) { return pill->opacity() < 1; }));
    const QList<QQuickItem *> links = named(page, "diskLink");
    EXPECT_TRUE(
        std::any_of(links.cbegin(), links.cend(), [](QQuickItem *link) { return link->property("busy").toBool(); }));
    EXPECT_FALSE(named(page, "diskChipTick").isEmpty());

    // The dialog is up over its small window, with its question's texts.
    const QList<QQuickItem *> cards = named(page, "diskDialogCard");
    ASSERT_EQ(cards.size(), 1);
    EXPECT_DOUBLE_EQ(cards.front()->width(), 460);
    EXPECT_GT(cards.front()->height(), 100);
    const QList<QQuickItem *> titles = named(page, "diskDialogTitle");
    ASSERT_EQ(titles.size(), 1);
    EXPECT_FALSE(titles.front()->property("text").toString().isEmpty());

    // Every illustration is drawn: both masks of all eight kinds loaded, at a size.
    QSet<QString> masks;
    for (const char *layer : {"spotArtInk", "spotArtFill"}) {
        for (QQuickItem *image : named(page, layer)) {
            const QString source = image->property("source").toUrl().toString();
            SCOPED_TRACE(source.toStdString());
            EXPECT_EQ(QQmlProperty::read(image, QStringLiteral("status")).toInt(), 1); // Image.Ready
            EXPECT_GT(image->width(), 0);
            EXPECT_GT(image->height(), 0);
            // "image://diskart/disk-<kind>-<layer>/<colour>"
            masks.insert(source.section(QLatin1Char('/'), 3, 3));
        }
    }
    for (const char *kind : {"box", "branches", "sheets", "clock", "bubbles", "stack", "hammer", "parcel"}) {
        for (const char *layer : {"ink", "fill"}) {
            const QString mask = QStringLiteral("disk-%1-%2").arg(QLatin1String(kind), QLatin1String(layer));
            EXPECT_TRUE(masks.contains(mask)) << mask.toStdString() << " is not drawn in the gallery";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Appearances, KitGallery, ::testing::Bool(), appearanceName);
