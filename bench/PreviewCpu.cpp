// The app's live preview of one design, as the settings' gallery shows it: the preview item in a 640 by 400
// window of its own, on the renderer the app chooses, for the given seconds after two of settling. Prints the
// process's processor time over that span and its share of one core. Run by bench/saver-cpu.sh on its Xvfb
// screen.
//   tarnwick-preview-cpu <design> [seconds]
#include "saver/SoftwareRendering.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>

#include <sys/resource.h>

#include <cstdio>
#include <memory>

Q_IMPORT_QML_PLUGIN(Tarnwick_SaverAppPlugin)

namespace {

double cpuSeconds() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    QGuiApplication app(argc, argv);
    const QStringList arguments = QGuiApplication::arguments();
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: tarnwick-preview-cpu <design> [seconds]\n");
        return 2;
    }
    const QString design = arguments.at(1);
    const double seconds = arguments.size() > 2 ? std::max(1.0, arguments.at(2).toDouble()) : 30;
    QString renderer = tarnwick::SoftwareRendering::chooseBeforeFirstWindow();
    if (renderer.isEmpty()) {
        renderer = QStringLiteral("renderer: chosen in the environment");
    }

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData(QByteArrayLiteral(R"(
import QtQuick
import QtQuick.Window
import Tarnwick.SaverApp
Window {
    property alias design: preview.style
    width: 640; height: 400; visible: true; color: "#1F1A17"
    LiveScreensaver { id: preview; anchors.fill: parent; cornerRadius: 14 }
}
)"),
                      QUrl());
    std::unique_ptr<QObject> window(component.createWithInitialProperties({{QStringLiteral("design"), design}}));
    if (!window) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }

    double startCpu = 0;
    QElapsedTimer span;
    QTimer::singleShot(2000, [&] {
        startCpu = cpuSeconds();
        span.start();
        QTimer::singleShot(int(seconds * 1000), [&] {
            const double cpu = cpuSeconds() - startCpu;
            const double wall = double(span.nsecsElapsed()) / 1e9;
            std::printf("preview-cpu: %s, live preview at 640x400: process used %.2fs CPU in %.1fs (%.1f%%); %s\n",
                        qPrintable(design), cpu, wall, 100 * cpu / wall, qPrintable(renderer.mid(10)));
            std::fflush(stdout);
            QCoreApplication::quit();
        });
    });
    return QGuiApplication::exec();
}
