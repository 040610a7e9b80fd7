#include "QmlTestEngine.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(Tarnwick_KitPlugin)

using tarnwick::test::QmlTestEngine;

TEST(KitViews, SceneLoadsFromTheModuleAndDrawsItsBackground) {
    QmlTestEngine qml;
    QObject *scene = qml.createFromText(R"(
        import QtQuick
        import Tarnwick.Kit
        LanternScene { backgroundColor: "#123456" }
    )");
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->property("backgroundColor").value<QColor>(), QColor("#123456"));
    const QImage picture = qml.render(scene, QSize(40, 30));
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.pixelColor(20, 15), QColor("#123456"));
}
