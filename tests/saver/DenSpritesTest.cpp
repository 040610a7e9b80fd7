// The den's sprites: all of them embedded, a file that does not decode left out, and the art drawn where the
// renderer puts Pemble's feet and hands.
#include "saver/DenSprites.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace tarnwick;

namespace {

TEST(DenSprites, EveryNameIsEmbeddedAndAFileThatDoesNotDecodeIsLeftOut) {
    const DenSprites embedded;
    EXPECT_EQ(DenSprites::names().size(), 28);
    for (const QString &name : DenSprites::names()) {
        EXPECT_TRUE(embedded.contains(name)) << name.toStdString();
        EXPECT_EQ(embedded.image(name).format(), QImage::Format_ARGB32_Premultiplied) << name.toStdString();
    }

    const QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(QFile::copy(QStringLiteral(":/tarnwick/saver/saver-shell-1.png"),
                            folder.filePath(QStringLiteral("saver-shell-1.png"))));
    QFile broken(folder.filePath(QStringLiteral("saver-kelp.png")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();
    const DenSprites some{SaverAssets(folder.path())};
    EXPECT_EQ(some.count(), 1);
    EXPECT_TRUE(some.contains(QStringLiteral("shell-1")));
    EXPECT_FALSE(some.contains(QStringLiteral("kelp")));
    EXPECT_TRUE(some.image(QStringLiteral("kelp")).isNull());
}

bool opaque(const QImage &image, double x, double y) {
    return qAlpha(image.pixel(int(x), int(y))) == 255;
}

TEST(DenSprites, PembleStandsAndHoldsWhereTheRendererExpects) {
    const DenSprites sprites;
    struct Pose {
        const char *name;
        bool left;     // faces left: feet at column 84
        double hx, hy; // the hand point, hx in front of the feet, hy from the top
    };
    const Pose poses[] = {
        {"pemble-idle", false, 9.2, 81.3},        {"pemble-walk-1", false, 9.2, 81.3},
        {"pemble-walk-3", false, 9.2, 81.3},      {"pemble-carry-1-left", true, 9.2, 81.3},
        {"pemble-carry-2-left", true, 9.2, 81.3}, {"pemble-carry-3-left", true, 9.2, 81.3},
        {"pemble-carry-4-left", true, 9.2, 81.3}, {"pemble-reach", false, 18.5, 113.5},
        {"pemble-grip", false, 18.5, 113.5},      {"pemble-push-left", true, 25.3, 113.4},
    };
    for (const Pose &pose : poses) {
        const QImage image = sprites.image(QString::fromLatin1(pose.name));
        ASSERT_EQ(image.size(), QSize(160, 132)) << pose.name;
        const double feet = pose.left ? 84 : 76;
        // Standing on the bottom rows, centred on the feet column.
        EXPECT_TRUE(opaque(image, feet, 129)) << pose.name;
        EXPECT_TRUE(opaque(image, feet, 130)) << pose.name;
        for (int x = 0; x < 30; ++x) {
            EXPECT_EQ(qAlpha(image.pixel(x, 129)), 0) << pose.name << " column " << x;
        }
        if (pose.name != std::string("pemble-idle") && pose.name != std::string("pemble-walk-1") &&
            pose.name != std::string("pemble-walk-3")) {
            const double x = pose.left ? feet - pose.hx : feet + pose.hx;
            EXPECT_TRUE(opaque(image, x, pose.hy)) << pose.name;
        }
    }
}

} // namespace
