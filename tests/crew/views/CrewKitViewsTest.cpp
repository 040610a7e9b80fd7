// The crew views' kit loaded offscreen: the face's initial and pixel size, the pills' sizes, opacity, keys and
// names, the chip flow's placement, and the digest and inline text as they reach the screen.
#include "../../ui/kit/LanternTestSupport.h"

#include "crew/views/CrewFaceFiles.h"
#include "crew/views/CrewKit.h"
#include "ui/kit/Palette.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(Tarnwick_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_CrewPlugin)

using tarnwick::CrewFaceFiles;
using tarnwick::CrewFaceImageProvider;
using tarnwick::Palette;
using namespace tarnwick::test;

namespace {

QQuickItem *create(QmlTestEngine &qml, const QByteArray &body, QSize size = {320, 200}) {
    auto *root = qobject_cast<QQuickItem *>(qml.createFromText("import Tarnwick.Kit\nimport Tarnwick.Crew\n"
                                                               "import QtQuick\nimport QtQuick.Layouts\n" +
                                                               body));
    EXPECT_NE(root, nullptr);
    if (root != nullptr) {
        EXPECT_FALSE(qml.render(root, size).isNull());
    }
    return root;
}

} // namespace

TEST(CrewKitViewsTest, AFaceWithoutAPortraitShowsTheInitialOnATintedCircle) {
    QmlTestEngine qml;
    QQuickItem *root = create(qml, R"qml(
Item {
    property alias nameless: nameless
    property alias elodie: elodie
    property alias retina: retina
    CrewFace { id: nameless; name: ""; size: 44 }
    CrewFace { id: elodie; x: 50; name: "élodie"; face: "nobodyhere"; size: 44; displayScale: 2 }
    CrewFace { id: retina; x: 100; name: "Wren"; size: 30.25; displayScale: 2 }
}
)qml");
    ASSERT_NE(root, nullptr);
    auto *nameless = root->property("nameless").value<QQuickItem *>();
    auto *elodie = root->property("elodie").value<QQuickItem *>();
    auto *retina = root->property("retina").value<QQuickItem *>();
    EXPECT_TRUE(part(nameless, "crewFaceCircle")->isVisible());
    EXPECT_EQ(part<QObject>(nameless, "crewFaceInitial")->property("text").toString(), QString());
    EXPECT_EQ(part<QObject>(nameless, "crewFaceCircle")->property("color").value<QColor>(),
              Palette::accentTint.resolve(false));
    EXPECT_FALSE(part(nameless, "crewFaceImage")->isVisible());
    EXPECT_EQ(part<QObject>(elodie, "crewFaceInitial")->property("text").toString(), QStringLiteral("É"));
    EXPECT_EQ(elodie->property("pixels").toInt(), 88);
    EXPECT_EQ(elodie->property("source").toString(), QString());
    EXPECT_EQ(retina->property("pixels").toInt(), 61);
    EXPECT_DOUBLE_EQ(elodie->width(), 44);
}

TEST(CrewKitViewsTest, PillsAreSizedDimmedAndWorkFromTheKeyboard) {
    QmlTestEngine qml;
    QQuickItem *root = create(qml, R"qml(
Item {
    width: 300; height: 200
    property int clicks: 0
    property alias regular: regular
    property alias compact: compact
    property alias dimmed: dimmed
    property alias secondary: secondary
    ColumnLayout {
        width: 300
        CrewPill { id: regular; title: "Add to the calendar"; action: () => clicks++ }
        CrewPill { id: compact; title: "Run now"; compact: true; Layout.fillWidth: true }
        CrewPill { id: dimmed; title: "Save"; enabled: false }
        CrewPill { id: secondary; title: "Cancel"; primary: false; enabled: false }
    }
}
)qml");
    ASSERT_NE(root, nullptr);
    auto *regular = root->property("regular").value<QQuickItem *>();
    auto *compact = root->property("compact").value<QQuickItem *>();
    auto *dimmed = root->property("dimmed").value<QQuickItem *>();
    auto *secondary = root->property("secondary").value<QQuickItem *>();
    const double titleWidth = part(regular, "crewPillTitle")->implicitWidth();
    EXPECT_DOUBLE_EQ(regular->implicitWidth(), titleWidth + 32);
    EXPECT_NEAR(regular->width(), titleWidth + 32, 0.5); // the layout rounds
    EXPECT_DOUBLE_EQ(regular->height(), 32);
    EXPECT_DOUBLE_EQ(compact->width(), 300);
    EXPECT_DOUBLE_EQ(compact->height(), 28);
    EXPECT_DOUBLE_EQ(dimmed->opacity(), 0.45);
    EXPECT_DOUBLE_EQ(regular->opacity(), 1);
    EXPECT_DOUBLE_EQ(secondary->opacity(), 1);

    QQuickItem *press = part(regular, "crewPillPress");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(press)->text(QAccessible::Name),
              QStringLiteral("Add to the calendar"));
    press->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(root->window(), Qt::Key_Space);
    QTest::keyClick(root->window(), Qt::Key_Return);
    EXPECT_EQ(root->property("clicks").toInt(), 2);
}

TEST(CrewKitViewsTest, TheChipFlowWrapsItsChildren) {
    QmlTestEngine qml;
    QQuickItem *root = create(qml, R"qml(
Item {
    property alias flow: flow
    property alias loose: loose
    ChipFlow {
        id: flow
        width: 106
        spacing: 6
        Rectangle { objectName: "a"; implicitWidth: 50; implicitHeight: 20 }
        Rectangle { objectName: "b"; implicitWidth: 50; implicitHeight: 30 }
        Rectangle { objectName: "c"; implicitWidth: 50; implicitHeight: 24 }
    }
    ChipFlow {
        id: loose
        y: 100
        Rectangle { implicitWidth: 50; implicitHeight: 20 }
        Rectangle { implicitWidth: 70; implicitHeight: 20 }
    }
}
)qml");
    ASSERT_NE(root, nullptr);
    auto *flow = root->property("flow").value<QQuickItem *>();
    auto *loose = root->property("loose").value<QQuickItem *>();
    EXPECT_EQ(part(flow, "a")->position(), QPointF(0, 0));
    EXPECT_EQ(part(flow, "b")->position(), QPointF(56, 0));
    EXPECT_EQ(part(flow, "c")->position(), QPointF(0, 36));
    EXPECT_DOUBLE_EQ(flow->implicitHeight(), 60);
    EXPECT_DOUBLE_EQ(loose->implicitWidth(), 126);
    EXPECT_DOUBLE_EQ(loose->implicitHeight(), 20);
}

TEST(CrewKitViewsTest, DigestAndInlineTextReachTheScreenEscaped) {
    QmlTestEngine qml;
    QQuickItem *root = create(qml, R"qml(
Item {
    width: 300; height: 300
    property alias digest: digest
    property alias line: line
    CrewDigestText { id: digest; width: 300; text: "# Title\n## Wren\n- **done** now\n  - <img src=a>\nplain" }
    CrewInlineText { id: line; y: 200; width: 300; markdown: "<img src=a>  [x](javascript:alert(1))"
}
}
)qml",
                              {300, 300});
    ASSERT_NE(root, nullptr);
    auto *line = root->property("line").value<QQuickItem *>();
    EXPECT_EQ(line->property("text").toString(), QStringLiteral("&lt;img src=a&gt; &nbsp;x"));
    EXPECT_EQ(line->property("textFormat").toInt(), 4); // Text.StyledText
    auto *digest = root->property("digest").value<QQuickItem *>();
    int blocks = 0;
    for (QQuickItem *child : digest->childItems()) {
        blocks += child->inherits("QQuickLoader") ? 1 : 0;
    }
    EXPECT_EQ(blocks, 4);
    EXPECT_GT(digest->implicitHeight(), 0);
}

TEST(CrewKitViewsTest, TheFaceProviderServesOnlyDecodedFacesClippedToACircle) {
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    const QString path = data.filePath(QStringLiteral("crew-wren.jpg"));
    QImage square(QSize(80, 80), QImage::Format_RGB32);
    square.fill(Qt::red);
    ASSERT_TRUE(square.save(path, "JPEG"));

    CrewFaceImageProvider provider;
    const QString id = QString::fromLatin1(QUrl::toPercentEncoding(CrewFaceFiles::cacheKey(path, 40)));
    QSize size;
    // Nothing is decoded for the provider's sake.
    EXPECT_TRUE(provider.requestImage(id, &size, {}).isNull());
    ASSERT_FALSE(CrewFaceFiles::thumbnailOfFile(path, 40).isNull());
    const QImage face = provider.requestImage(id, &size, {});
    ASSERT_EQ(face.size(), QSize(40, 40));
    EXPECT_EQ(size, QSize(40, 40));
    EXPECT_EQ(qAlpha(face.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(face.pixel(20, 20)), 255);
}

TEST(CrewKitViewsTest, TheOpenButtonNamesTheFileAndShowsItsPathWithTheHomeAsTilde) {
    QmlTestEngine qml;
    const QString file = QDir::homePath() + QStringLiteral("/dev/app/src/a-rather-long-file-name.c");
    QQuickItem *root = create(qml, QStringLiteral(R"qml(
Item {
    width: 300; height: 40
    property alias button: button
    CrewOpenButton { id: button; file: "%1" }
}
)qml")
                                       .arg(file)
                                       .toUtf8());
    ASSERT_NE(root, nullptr);
    auto *button = root->property("button").value<QQuickItem *>();
    EXPECT_EQ(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name),
              QStringLiteral("Open a-rather-long-file-name.c"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Description),
              QStringLiteral("~/dev/app/src/a-rather-long-file-name.c"));
    EXPECT_TRUE(button->activeFocusOnTab());
    // Sized by its words and glyph, which lie inside it: a click on them lands on the button.
    QQuickItem *title = part(button, "crewOpenTitle");
    ASSERT_NE(title, nullptr);
    EXPECT_GT(title->implicitWidth(), 0);
    EXPECT_DOUBLE_EQ(button->width(), title->implicitWidth() + 5 + 11);
    EXPECT_GE(button->height(), title->implicitHeight());
    EXPECT_DOUBLE_EQ(title->width(), title->implicitWidth());
    const QRectF inButton = title->mapRectToItem(button, QRectF(0, 0, title->width(), title->height()));
    EXPECT_TRUE(QRectF(0, 0, button->width(), button->height()).adjusted(-0.5, -0.5, 0.5, 0.5).contains(inButton));

    // Narrower than its words, the title is cut and still ends before the glyph.
    button->setWidth(60);
    EXPECT_LE(title->width(), 60 - 5 - 11);
    EXPECT_TRUE(title->property("truncated").toBool());
}
