// Renders the design kit's gallery page offscreen in both appearances: a guard against changes that
// stop a component from loading or drawing. The pictures are kept under the build tree
// (test-artifacts/kit-gallery-light.png and -dark.png) for a look by eye.
#include "LanternTestSupport.h"

#include "ui/kit/Palette.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QMetaObject>
#include <QQuickItem>
#include <QSet>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(Tarnwick_KitGalleryPlugin)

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
    const QSize size(static_cast<int>(page->implicitWidth()), static_cast<int>(page->implicitHeight()));
    ASSERT_GE(size.width(), 800);
    ASSERT_GE(size.height(), 800);
    const QImage picture = qml.render(page, size);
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
    for (const char *component :
         {"LanternScene", "LanternActions", "LanternButton", "LanternPress", "LanternCard", "LanternPageTitle",
          "LanternGroupTitle", "LanternSectionHeader", "LanternTag", "LanternDots", "LanternLoader", "LanternSkeleton",
          "CardBackground", "CardFill", "LanternFocusRing"}) {
        EXPECT_TRUE(types.contains(QString::fromLatin1(component))) << component << " is missing from the gallery";
    }
}

static std::string appearanceName(const ::testing::TestParamInfo<bool> &param) {
    return param.param ? "Dark" : "Light";
}

INSTANTIATE_TEST_SUITE_P(Appearances, KitGallery, ::testing::Bool(), appearanceName);
