/*
 * Loads an empty scene from the Kit module and checks that one pixel of it has the light page
 * colour.
 */
#include "QmlTestEngine.h"

#include "ui/kit/LanternPalette.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QtQml/QQmlExtensionPlugin>

// Names the static plugin so that it gets linked, as nothing else here refers to it.
Q_IMPORT_QML_PLUGIN(Tarnwick_KitPlugin)

using tarnwick::test::QmlTestEngine;

TEST(KitViews, SceneLoadsFromTheModuleAndDrawsThePageColour) {
    QmlTestEngine qml;
    QObject *scene = qml.createFromText(R"(
        import QtQuick
        import Tarnwick.Kit
        LanternScene {}
    )");
    ASSERT_NE(scene, nullptr);
    const QImage picture = qml.render(scene, QSize(40, 350));
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.pixelColor(20, 15), tarnwick::LanternPalette::page.resolve(false));
}
