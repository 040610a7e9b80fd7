// The design kit's gallery: every Lantern component, the clean-up pages' controls, dialog and illustrations and
// the Awake pages' kit on one page, for looking at them while working on the kit. Not part of the app.
//
//   tarnwick-kit-gallery                  a window in the desktop's appearance
//   tarnwick-kit-gallery --dark|--light   the other appearance, whatever the desktop says
//   tarnwick-kit-gallery --screenshot gallery.png [--dark|--light]
//                                         renders the page once (offscreen works) and writes a PNG
#include <QCommandLineParser>
#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>

#include <cstdio>
#include <memory>

Q_IMPORT_QML_PLUGIN(Tarnwick_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_DiskPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_AwakePlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_DashboardPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_KitGalleryPlugin)

// In the sanitizer builds, no leak report at exit: Qt's scene graph keeps the textures of the illustrations it
// drew in its render context's cache to the end of the process, and the report would turn a good run into a
// failed one. The tests run the same way.
extern "C" const char *__asan_default_options() {
    return "detect_leaks=0";
}

namespace {

// The appearance follows the desktop portal, and the application palette where the portal states no
// preference. To show the other appearance, the gallery keeps the portal out of reach (no session bus
// for this process) and sets a palette of that lightness.
void forceAppearance(bool dark) {
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tarnwick-kit-gallery");
    QPalette palette = QGuiApplication::palette();
    palette.setColor(QPalette::Window, dark ? QColor(0x1f, 0x1a, 0x17) : QColor(0xf4, 0xef, 0xe8));
    palette.setColor(QPalette::WindowText, dark ? Qt::white : Qt::black);
    QGuiApplication::setPalette(palette);
}

int screenshot(QQmlEngine &engine, const QString &file) {
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Tarnwick/KitGallery/KitGalleryPage.qml")),
                            QQmlComponent::PreferSynchronous);
    std::unique_ptr<QObject> object(component.create());
    auto *page = qobject_cast<QQuickItem *>(object.get());
    if (page == nullptr) {
        std::fprintf(stderr, "kit-gallery: the page did not load: %s\n", qPrintable(component.errorString()));
        return 1;
    }
    QQuickWindow window;
    page->setParentItem(window.contentItem());
    page->setSize(QSizeF(page->implicitWidth(), page->implicitHeight()));
    window.resize(page->size().toSize());
    window.show();
    // Give the indicators and the text a few frames to settle before the picture is taken.
    QEventLoop settle;
    QTimer::singleShot(300, &settle, &QEventLoop::quit);
    settle.exec();
    const QImage picture = window.grabWindow();
    if (picture.isNull() || !picture.save(file, "PNG")) {
        std::fprintf(stderr, "kit-gallery: could not write %s\n", qPrintable(file));
        return 1;
    }
    std::printf("%s\n", qPrintable(file));
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    // Read the appearance options before the application exists: the session bus must stay out of
    // reach from the start.
    bool dark = false;
    bool light = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        dark = dark || arg == "--dark";
        light = light || arg == "--light";
    }
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tarnwick"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Every Lantern component of the design kit on one page."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("dark"), QStringLiteral("Show the dark appearance.")});
    parser.addOption({QStringLiteral("light"), QStringLiteral("Show the light appearance.")});
    parser.addOption({QStringLiteral("screenshot"), QStringLiteral("Write the page to <file> as a PNG and quit."),
                      QStringLiteral("file")});
    parser.process(app);
    if (dark && light) {
        std::fprintf(stderr, "kit-gallery: choose --dark or --light, not both\n");
        return 2;
    }
    if (dark || light) {
        forceAppearance(dark);
    }

    QQmlApplicationEngine engine;
    // Our static QML modules keep their qmldir files under qrc:/<URI>/.
    engine.addImportPath(QStringLiteral("qrc:/"));
    if (parser.isSet(QStringLiteral("screenshot"))) {
        return screenshot(engine, parser.value(QStringLiteral("screenshot")));
    }
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(1); },
        Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/Tarnwick/KitGallery/KitGalleryWindow.qml")));
    return QCoreApplication::exec();
}
