// The clean-up pages' view tests: a page of a QML module filling a backdrop of the kit's page colour, its
// model, and a picture of each state kept under test-artifacts/ (the screenshots a reviewer looks at).
#pragma once

#include "QmlTestEngine.h"
#include "../ui/kit/LanternTestSupport.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QImage>
#include <QQuickItem>
#include <QSize>
#include <QString>

#include <string>

namespace tarnwick::test {

// Makes `type` of `module` with `properties` and draws it once at `size`; the page, or null when it does not
// load. The backdrop is the page's parent item.
inline QQuickItem *loadPage(QmlTestEngine &qml, const char *module, const char *type, QSize size,
                            const QByteArray &properties = {}) {
    auto *backdrop = qobject_cast<QQuickItem *>(
        qml.createFromText(QByteArray("import Tarnwick.Kit as Kit\nimport ") + module +
                           "\nimport QtQuick\nRectangle {\n    property alias page: page\n"
                           "    color: Kit.Palette.page\n    " +
                           type + " { id: page; anchors.fill: parent; " + properties + " }\n}\n"));
    if (backdrop == nullptr) {
        return nullptr;
    }
    EXPECT_FALSE(qml.render(backdrop, size).isNull());
    return backdrop->property("page").value<QQuickItem *>();
}

// The page's view model (its "pageModel").
template <typename Model> Model *pageModelOf(QQuickItem *page) {
    return qobject_cast<Model *>(page->property("pageModel").value<QObject *>());
}

// Draws the page with its backdrop at `size`, checks that more than a blank came out, and keeps the picture
// as test-artifacts/<prefix>-<state>-<light or dark>.png.
inline void keepPicture(QmlTestEngine &qml, QQuickItem *page, QSize size, const QString &prefix, const char *state,
                        bool dark) {
    const QImage picture = qml.render(page->parentItem(), size);
    ASSERT_FALSE(picture.isNull());
    EXPECT_GT(distinctColours(picture, 32), 8) << state;
    const QString folder = QStringLiteral(TARNWICK_BINARY_DIR "/test-artifacts");
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(picture.save(folder + QLatin1Char('/') + prefix + QLatin1Char('-') + QLatin1String(state) +
                                 (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png")),
                             "PNG"));
}

// A light-and-dark test of one module's pages (the parameter is "dark"), each drawn at one size and kept as
// test-artifacts/<prefix>-<state>-<light or dark>.png.
class PageViewsTest : public ::testing::TestWithParam<bool> {
public:
    static std::string appearanceName(const ::testing::TestParamInfo<bool> &param) {
        return param.param ? "Dark" : "Light";
    }

protected:
    PageViewsTest(const char *module, const char *prefix, QSize size)
        : module_(module)
        , prefix_(QString::fromLatin1(prefix))
        , size_(size) {}

    bool dark() const { return GetParam(); }
    QQuickItem *load(QmlTestEngine &qml, const char *type, const QByteArray &properties = {}) {
        return loadPage(qml, module_, type, size_, properties);
    }
    template <typename Model> Model *modelOf(QQuickItem *page) { return pageModelOf<Model>(page); }
    void keep(QmlTestEngine &qml, QQuickItem *page, const char *state) {
        keepPicture(qml, page, size_, prefix_, state, dark());
    }

private:
    const char *module_;
    QString prefix_;
    QSize size_;
};

} // namespace tarnwick::test
