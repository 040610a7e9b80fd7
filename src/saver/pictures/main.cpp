// Draws each design of the saver as the app shows it before it runs: the stage at 1440 × 900 on the sample
// figures, after three seconds of motion, scaled down into "hero-<raw>.png" (the gallery) and "style-<raw>.png"
// (the setup guide's design choice).
//
//   tarnwick-saver-pictures <output folder>
#include "saver/SaverSample.h"
#include "saver/SaverStage.h"
#include "saver/ScreensaverStyle.h"

#include <QDateTime>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QThread>
#include <QTimeZone>

#include <cstdio>

using namespace tarnwick;

int main(int argc, char **argv) {
    // A build step: no display, the software renderer, the same picture on every machine.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: tarnwick-saver-pictures <output folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "tarnwick-saver-pictures: cannot make %s\n", argv[1]);
        return 1;
    }
    // Noon of a fixed day, so the days, ages and countdown in the pictures are the same in every build.
    const QDateTime now(QDate(2026, 6, 17), QTime(12, 0), Qt::UTC);
    for (const ScreensaverStyle style : ScreensaverStyle::allCases()) {
        QQuickWindow window;
        window.resize(1440, 900);
        window.setColor(Qt::black);
        auto *stage = new SaverStage(window.contentItem());
        stage->setWallClock([now] { return now; });
        stage->setSize(QSizeF(1440, 900));
        stage->showSnapshot(SaverSample::snapshot(style, now));
        stage->showRate(SaverSample::tokensPerMinute, true);
        for (size_t i = 0; i < 3; ++i) {
            const SaverSample::Event &event = SaverSample::events[i];
            stage->liveEvent(event.tokens, QString::fromLatin1(event.source), QString::fromLatin1(event.kind));
        }
        // Token rain falls by the monotonic clock, not by the frame steps: its three seconds are real ones.
        const bool paced = style == ScreensaverStyle::matrix;
        for (int i = 0; i < 45; ++i) {
            if (paced) {
                QThread::msleep(66);
            }
            stage->tick(1.0 / 15.0, false);
        }
        stage->relayout();
        window.show();
        QCoreApplication::processEvents();
        const QImage frame = window.grabWindow();
        if (frame.isNull()) {
            std::fprintf(stderr, "tarnwick-saver-pictures: nothing drawn for %s\n", qPrintable(style.rawValue()));
            return 1;
        }
        const struct {
            const char *prefix;
            QSize size;
        } outputs[] = {{"hero-", QSize(720, 450)}, {"style-", QSize(480, 300)}};
        for (const auto &output : outputs) {
            const QString path =
                folder + QLatin1Char('/') + QLatin1String(output.prefix) + style.rawValue() + QStringLiteral(".png");
            const QImage picture = frame.scaled(output.size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                       .convertToFormat(QImage::Format_RGB32);
            if (!picture.save(path, "PNG")) {
                std::fprintf(stderr, "tarnwick-saver-pictures: cannot write %s\n", qPrintable(path));
                return 1;
            }
        }
    }
    return 0;
}
