// The saver program: an XScreenSaver-style hack that draws the user's usage in the design the app chose.
//
//   tarnwick-saver [-root | -window | -window-id ID | -fullscreen]
//
// It draws into the window XScreenSaver names in XSCREENSAVER_WINDOW (decimal or 0x-hex) or -window-id;
// -root means that window when set, else the root window. With neither, or -window, it opens its own
// 1440x900 window, a preview. -fullscreen opens one frameless full-screen window per screen, which the user's
// first input (a key, a click, the pointer moved) ends, as a screen saver ends.
#include "ActivitySignal.h"
#include "InputStop.h"
#include "ShowingWatch.h"
#include "StopMarker.h"
#include "TarnwickSaverView.h"

#include "saver/ScreensaverSnapshot.h"
#include "saver/SoftwareRendering.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDateTime>
#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>
#include <QWindow>

#include <xcb/dpms.h>
#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <sys/resource.h>
#include <sys/socket.h>
#include <syslog.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <memory>
#include <vector>

using namespace tarnwick;

namespace {

int signalPipe[2] = {-1, -1};

void onTerm(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[0], &byte, 1);
}

void logLine(int priority, const QString &line) {
    const QByteArray text = "lifecycle: " + line.toUtf8();
    ::syslog(priority, "%s", text.constData());
    std::fprintf(stderr, "%s\n", text.constData());
}

double wallSeconds() {
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

double cpuSeconds() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1'000'000.0;
}

std::optional<quint32> parseWindowId(const QString &text) {
    bool ok = false;
    const quint32 id =
        text.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive) ? text.mid(2).toUInt(&ok, 16) : text.toUInt(&ok, 10);
    return ok && id != 0 ? std::optional(id) : std::nullopt;
}

QString parentCommand() {
    QFile comm(QStringLiteral("/proc/%1/comm").arg(::getppid()));
    if (!comm.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(comm.readAll()).trimmed();
}

// The X server's view of the session: DPMS, the screen-saver extension's idle time and XScreenSaver's status.
class X11Session {
public:
    X11Session() {
        connection_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection_) != 0) {
            xcb_disconnect(connection_);
            connection_ = nullptr;
            return;
        }
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        status_ = atom("_SCREENSAVER_STATUS");
        blank_ = atom("BLANK");
        lock_ = atom("LOCK");
    }
    ~X11Session() {
        if (connection_) {
            xcb_disconnect(connection_);
        }
    }
    X11Session(const X11Session &) = delete;
    X11Session &operator=(const X11Session &) = delete;

    xcb_window_t root() const { return root_; }

    bool screensAsleep() const {
        if (!connection_) {
            return false;
        }
        xcb_dpms_info_reply_t *info = xcb_dpms_info_reply(connection_, xcb_dpms_info(connection_), nullptr);
        const bool asleep = info && info->state && info->power_level != XCB_DPMS_DPMS_MODE_ON;
        free(info);
        return asleep;
    }
    double secondsSinceInput() const {
        if (!connection_) {
            return 1e9;
        }
        xcb_screensaver_query_info_reply_t *info =
            xcb_screensaver_query_info_reply(connection_, xcb_screensaver_query_info(connection_, root_), nullptr);
        const double seconds = info ? double(info->ms_since_user_input) / 1000.0 : 1e9;
        free(info);
        return seconds;
    }
    // XScreenSaver's status property says the screen is blanked or locked.
    bool blanked() const {
        if (!connection_ || status_ == XCB_NONE) {
            return false;
        }
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, root_, status_, XCB_ATOM_INTEGER, 0, 1), nullptr);
        bool result = false;
        if (reply && xcb_get_property_value_length(reply) >= 4) {
            const quint32 first = *static_cast<const quint32 *>(xcb_get_property_value(reply));
            result = first != 0 && (first == blank_ || first == lock_);
        }
        free(reply);
        return result;
    }
    QSize size(xcb_window_t window) const {
        if (!connection_) {
            return {};
        }
        xcb_get_geometry_reply_t *geometry =
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
        const QSize result = geometry ? QSize(geometry->width, geometry->height) : QSize();
        free(geometry);
        return result;
    }

private:
    xcb_atom_t atom(const char *name) const {
        xcb_intern_atom_reply_t *reply =
            xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 1, quint16(strlen(name)), name), nullptr);
        const xcb_atom_t result = reply ? reply->atom : XCB_NONE;
        free(reply);
        return result;
    }

    xcb_connection_t *connection_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
    xcb_atom_t status_ = XCB_NONE;
    xcb_atom_t blank_ = XCB_NONE;
    xcb_atom_t lock_ = XCB_NONE;
};

// Receives the session's signals and hands them to the watch.
class SessionSignals : public QObject {
    Q_OBJECT

public:
    explicit SessionSignals(ShowingWatch &watch)
        : watch_(watch) {
        QDBusConnection session = QDBusConnection::sessionBus();
        session.connect(QString(), QString(), QStringLiteral("org.freedesktop.ScreenSaver"),
                        QStringLiteral("ActiveChanged"), this, SLOT(activeChanged(bool)));
        session.connect(QString(), QString::fromLatin1(ActivitySignal::objectPath),
                        QString::fromLatin1(ActivitySignal::interfaceName),
                        QString::fromLatin1(ActivitySignal::signalName), this, SLOT(activity(QDBusMessage)));
        QDBusConnection system = QDBusConnection::systemBus();
        system.connect(QStringLiteral("org.freedesktop.login1"), QString(),
                       QStringLiteral("org.freedesktop.login1.Session"), QStringLiteral("Lock"), this, SLOT(locked()));
        system.connect(QStringLiteral("org.freedesktop.login1"), QString(),
                       QStringLiteral("org.freedesktop.login1.Session"), QStringLiteral("Unlock"), this,
                       SLOT(unlocked()));
    }
    bool sessionSaverActive() const { return sessionActive_; }

public slots:
    void activeChanged(bool active) {
        sessionActive_ = active;
        if (active) {
            watch_.begin(QStringLiteral("org.freedesktop.ScreenSaver.ActiveChanged(true)"));
        } else {
            watch_.end(QStringLiteral("org.freedesktop.ScreenSaver.ActiveChanged(false)"));
        }
    }
    void activity(const QDBusMessage &message) { watch_.liveEvent(ShowingWatch::activity(message.arguments())); }
    void locked() { watch_.begin(QStringLiteral("org.freedesktop.login1.Session.Lock")); }
    void unlocked() { watch_.end(QStringLiteral("org.freedesktop.login1.Session.Unlock")); }

private:
    ShowingWatch &watch_;
    bool sessionActive_ = false;
};

} // namespace

int main(int argc, char **argv) {
    ::openlog("ai.tarnwick.screensaver", LOG_PID, LOG_USER);
    // The saver draws on X11 only: XScreenSaver hands it an X window.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    QGuiApplication app(argc, argv);
    // Qt has set every locale category from the environment; the C library's numbers stay in the C locale, as the
    // files the saver reads hold them. The numbers it shows follow the user's locale through Qt and ICU, which read
    // the environment themselves.
    std::setlocale(LC_NUMERIC, "C");
    QGuiApplication::setApplicationName(QStringLiteral("tarnwick-saver"));
    // Before the first window: without a GPU the software renderer costs a fraction of emulated OpenGL.
    if (const QString renderer = SoftwareRendering::chooseBeforeFirstWindow(); !renderer.isEmpty()) {
        logLine(LOG_NOTICE, renderer);
    }

    enum class Mode { own, foreign, fullscreen } mode = Mode::own;
    std::optional<quint32> windowId;
    bool modeGiven = false;
    const QStringList arguments = QGuiApplication::arguments();
    const std::optional<quint32> named = parseWindowId(qEnvironmentVariable("XSCREENSAVER_WINDOW"));
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        modeGiven = modeGiven || argument == QStringLiteral("-window-id") || argument == QStringLiteral("-root") ||
                    argument == QStringLiteral("-window") || argument == QStringLiteral("-fullscreen");
        if (argument == QStringLiteral("-window-id") && i + 1 < arguments.size()) {
            windowId = parseWindowId(arguments[++i]);
            mode = windowId ? Mode::foreign : Mode::own;
        } else if (argument == QStringLiteral("-root")) {
            mode = Mode::foreign;
        } else if (argument == QStringLiteral("-window")) {
            mode = Mode::own;
        } else if (argument == QStringLiteral("-fullscreen")) {
            mode = Mode::fullscreen;
        }
    }
    X11Session x11;
    if (mode == Mode::foreign && !windowId) {
        windowId = named ? *named : x11.root();
    }
    if (!modeGiven && named) {
        mode = Mode::foreign;
        windowId = named;
    }

    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) {
        logLine(LOG_ERR, QStringLiteral("no socket pair for SIGTERM"));
        return 1;
    }
    std::signal(SIGTERM, onTerm);

    const QString parent = parentCommand();
    const bool picker =
        parent == QStringLiteral("xscreensaver-settings") || parent == QStringLiteral("xscreensaver-demo");
    SessionSignals *bus = nullptr;
    ShowingEnvironment environment;
    environment.now = wallSeconds;
    environment.screens = [] { return int(QGuiApplication::screens().size()); };
    environment.engineRunning = [&x11, &bus] { return x11.blanked() || (bus && bus->sessionSaverActive()); };
    environment.settingsPicker = [picker] { return picker; };
    environment.secondsSinceInput = [&x11] { return x11.secondsSinceInput(); };
    const QString marker = StopMarker::path();
    environment.stopMarkerModified = [marker] { return StopMarker::modified(marker); };
    environment.cpuSeconds = cpuSeconds;
    environment.log = [](const QString &line) { logLine(LOG_NOTICE, line); };
    environment.error = [](const QString &line) { logLine(LOG_ERR, line); };
    ShowingWatch watch(environment);
    SessionSignals sessionSignals(watch);
    bus = &sessionSignals;

    const QString snapshotPath = ScreensaverSnapshot::filePath();
    std::vector<std::unique_ptr<QWindow>> windows;
    std::vector<std::unique_ptr<TarnwickSaverView>> views;
    std::unique_ptr<QWindow> foreign;
    const auto open = [&](QQuickWindow *window, bool preview) {
        window->setColor(Qt::black);
        window->show();
        window->contentItem()->setSize(window->size());
        views.push_back(std::make_unique<TarnwickSaverView>(watch, window->contentItem(), preview, snapshotPath));
        views.back()->startAnimation();
    };
    if (mode == Mode::foreign) {
        foreign.reset(QWindow::fromWinId(WId(*windowId)));
        auto window = std::make_unique<QQuickWindow>();
        window->setParent(foreign.get());
        window->setFlags(Qt::FramelessWindowHint);
        const QSize size = x11.size(*windowId);
        window->setGeometry(QRect(QPoint(0, 0), size.isValid() ? size : QSize(1440, 900)));
        open(window.get(), false);
        windows.push_back(std::move(window));
    } else if (mode == Mode::fullscreen) {
        // Nobody else is there to end this showing (XScreenSaver ends the windows it hands us itself).
        auto *input = new InputStop(&app);
        QObject::connect(input, &InputStop::inputArrived, [&watch](const QString &what) {
            logLine(LOG_NOTICE, QStringLiteral("stopped by input (%1)").arg(what));
            watch.end(QStringLiteral("input"));
            QCoreApplication::exit(0);
        });
        for (QScreen *screen : QGuiApplication::screens()) {
            auto window = std::make_unique<QQuickWindow>();
            window->setFlags(Qt::FramelessWindowHint);
            window->setScreen(screen);
            window->setGeometry(screen->geometry());
            input->watch(window.get());
            window->showFullScreen();
            open(window.get(), false);
            windows.push_back(std::move(window));
        }
        // The keys come to the window that has the focus; take it, so that any key ends the showing.
        if (!windows.empty()) {
            windows.front()->requestActivate();
        }
    } else {
        auto window = std::make_unique<QQuickWindow>();
        window->setTitle(QStringLiteral("Tarnwick"));
        window->resize(1440, 900);
        open(window.get(), true);
        windows.push_back(std::move(window));
    }

    // The watch's half-second tick: the displays' power level, the foreign window's size, then the engine and
    // the input.
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        watch.setScreensAsleep(x11.screensAsleep());
        if (foreign && !windows.empty()) {
            const QSize size = x11.size(*windowId);
            if (size.isValid() && windows.front()->size() != size) {
                windows.front()->resize(size);
            }
        }
        watch.tick();
    });
    tick.start(500);

    QSocketNotifier term(signalPipe[1], QSocketNotifier::Read);
    QObject::connect(&term, &QSocketNotifier::activated, [&] {
        char byte = 0;
        [[maybe_unused]] const ssize_t got = ::read(signalPipe[1], &byte, 1);
        const bool anyView =
            std::any_of(views.begin(), views.end(), [](const auto &view) { return !view->isPreview(); });
        if (anyView) {
            // A new process started within 5 s of this marker stays still until a showing really begins. A marker
            // that cannot be left changes nothing else: the process still ends.
            QString failure;
            if (!StopMarker::touch(marker, &failure)) {
                logLine(LOG_WARNING, QStringLiteral("stop marker not left: ") + failure);
            }
            logLine(LOG_NOTICE, QStringLiteral("willstop, exiting to release stale instances"));
            watch.end(QStringLiteral("SIGTERM"));
        }
        QCoreApplication::exit(0);
    });

    const int status = QGuiApplication::exec();
    views.clear();
    windows.clear();
    ::closelog();
    return status;
}

#include "main.moc"
