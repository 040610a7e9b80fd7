// The popover's stand-in content: its width, its colour in both appearances, its texts as plain text.
#include "../kit/LanternTestSupport.h"

#include "ui/kit/Palette.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QQuickItem>

#include <cmath>

using tarnwick::Palette;
using namespace tarnwick::test;

namespace {

const QUrl menuViewUrl(QStringLiteral("qrc:/Tarnwick/Popover/MenuPopoverView.qml"));

class MenuPopoverAppearance : public ::testing::TestWithParam<bool> {};

std::string appearanceName(const ::testing::TestParamInfo<bool> &param) {
    return param.param ? "Dark" : "Light";
}

} // namespace

TEST_P(MenuPopoverAppearance, LoadsOnThePageColourWithItsTexts) {
    const bool dark = GetParam();
    AppearanceScope appearance(dark);
    QmlTestEngine qml;
    auto *view = qobject_cast<QQuickItem *>(
        qml.create(menuViewUrl, {{QStringLiteral("statusText"), QStringLiteral("Watching 3 agents")}}));
    ASSERT_NE(view, nullptr);
    EXPECT_DOUBLE_EQ(view->implicitWidth(), 344);
    const QSize size(344, static_cast<int>(std::ceil(view->implicitHeight())));
    const QImage picture = qml.render(view, size);
    ASSERT_FALSE(picture.isNull());
    const QColor page = Palette::page.resolve(dark);
    EXPECT_EQ(picture.pixelColor(2, 2), page);
    EXPECT_GT(distinctColours(picture), 4) << "the texts were not drawn";
    EXPECT_EQ(part<QObject>(view, "appName")->property("text").toString(), QStringLiteral("Tarnwick"));
    EXPECT_EQ(part<QObject>(view, "appName")->property("color").value<QColor>(), Palette::ink.resolve(dark));
    EXPECT_EQ(part<QObject>(view, "statusLine")->property("color").value<QColor>(),
              Palette::secondaryText.resolve(dark));
}

INSTANTIATE_TEST_SUITE_P(LightAndDark, MenuPopoverAppearance, ::testing::Bool(), appearanceName);

TEST(MenuPopoverView, StatusLineFollowsItsPropertyAsPlainText) {
    QmlTestEngine qml;
    auto *view = qobject_cast<QQuickItem *>(qml.create(menuViewUrl));
    ASSERT_NE(view, nullptr);
    QObject *status = part<QObject>(view, "statusLine");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->property("text").toString(), QString());
    EXPECT_EQ(status->property("textFormat").toInt(), 0 /* Text.PlainText */);
    EXPECT_EQ(part<QObject>(view, "appName")->property("textFormat").toInt(), 0);
    for (const QString &text : {QStringLiteral("Offline"), QStringLiteral("<i>not</i> italic"), QString()}) {
        view->setProperty("statusText", text);
        EXPECT_EQ(status->property("text").toString(), text);
    }
}
