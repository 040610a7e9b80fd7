// The real saver program on an X server of the test's own and the test's private session bus: it draws the
// snapshot into the window it is given, follows a rewritten snapshot, logs a live event and leaves the stop
// marker when it is told to stop; full screen, the user's input ends it.
#include "saver/ScreensaverSnapshot.h"
#include "saver/ScreensaverStyle.h"

#include "DBusHarness.h"
#include "TempHome.h"
#include "Xvfb.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRgb>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <csignal>

#include <unistd.h>

using namespace tarnwick;

namespace {

// An X server of the test's own with one window the saver is told to draw into.
class Display {
public:
    // The server's screen is 800 by 500 at depth 24, and the sizes in fullScreenWindow and count
    // rely on that. An early return leaves ready() false or the window 0, so the tests assert
    // ready() before they use the display. Without a window the saver has to make its own.
    explicit Display(bool withWindow = true)
        : server_({}, QStringLiteral("800x500x24"))
        , name_(server_.display()) {
        if (name_.isEmpty()) {
            return;
        }
        connection_ = xcb_connect(name_.constData(), nullptr);
        // xcb_connect returns a connection object even when it fails, so the error has to be asked
        // for; the object is kept for the destructor, which must disconnect it in either case.
        if (xcb_connection_has_error(connection_) != 0) {
            return;
        }
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        root_ = screen->root;
        if (!withWindow) {
            return;
        }
        window_ = xcb_generate_id(connection_);
        const quint32 values[] = {screen->black_pixel};
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 800, 500, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, values);
        // Reading the image in count fails on a window that is not viewable, so the window has to
        // be mapped.
        xcb_map_window(connection_, window_);
        // xcb buffers requests, so without the flush the saver could be started with the id of a
        // window the server has not created yet.
        xcb_flush(connection_);
    }
    ~Display() {
        if (connection_) {
            xcb_disconnect(connection_);
        }
    }
    QByteArray name() const { return name_; }
    quint32 window() const { return window_; }
    bool ready() const { return connection_ && xcb_connection_has_error(connection_) == 0; }

    // The first mapped top-level window that covers the screen: a full-screen saver's.
    quint32 fullScreenWindow() const {
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr);
        quint32 found = 0;
        if (tree) {
            const xcb_window_t *children = xcb_query_tree_children(tree);
            for (int i = 0; i < xcb_query_tree_children_length(tree) && found == 0; ++i) {
                xcb_get_window_attributes_reply_t *attributes = xcb_get_window_attributes_reply(
                    connection_, xcb_get_window_attributes(connection_, children[i]), nullptr);
                xcb_get_geometry_reply_t *geometry =
                    xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, children[i]), nullptr);
                // A viewable window is mapped along with its ancestors. Either reply can be null
                // when a window goes away between the tree query and these requests, so both are
                // checked first.
                if (attributes && geometry && attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
                    geometry->width == 800 && geometry->height == 500) {
                    found = children[i];
                }
                // xcb hands over replies that the caller must free, and free accepts null, so no
                // check is needed here.
                free(attributes);
                free(geometry);
            }
            free(tree);
        }
        return found;
    }
    void warpPointer(qint16 x, qint16 y) {
        xcb_warp_pointer(connection_, XCB_NONE, root_, 0, 0, 0, 0, x, y);
        xcb_flush(connection_);
    }
    // A key press (Escape's usual key code) or a button press sent to `window`, as the server would send it.
    void press(quint32 window, bool key) {
        // Key and button press events share one wire layout, so one struct serves both, and just
        // the type, the detail and the mask differ.
        xcb_button_press_event_t event{};
        event.response_type = key ? XCB_KEY_PRESS : XCB_BUTTON_PRESS;
        event.detail = key ? 9 : 1;
        event.time = XCB_CURRENT_TIME;
        event.root = root_;
        event.event = window;
        event.child = XCB_NONE;
        // The centre of the 800 by 500 screen; root and window positions agree because the window
        // covers the screen.
        event.root_x = event.event_x = 400;
        event.root_y = event.event_y = 250;
        event.same_screen = 1;
        xcb_send_event(connection_, 0, window, key ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_BUTTON_PRESS,
                       reinterpret_cast<const char *>(&event));
        xcb_flush(connection_);
    }

    // How many pixels of the window show `rgb` (the saver's child window covers it).
    int count(QRgb rgb) const {
        xcb_get_image_reply_t *image = xcb_get_image_reply(
            connection_, xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, 0, 0, 800, 500, 0xffffffff),
            nullptr);
        int found = 0;
        if (image) {
            const auto *pixels = reinterpret_cast<const quint32 *>(xcb_get_image_data(image));
            // The length is in bytes and each pixel is read as 32 bits, hence the division by 4.
            // The comparison drops the top byte, which is alpha in a QRgb and padding in the
            // image: 0xff1f1a17 matches 0x001f1a17.
            const int length = xcb_get_image_data_length(image) / 4;
            for (int i = 0; i < length; ++i) {
                found += (pixels[i] & 0xffffff) == (rgb & 0xffffff) ? 1 : 0;
            }
            free(image);
        }
        return found;
    }

private:
    // Declared first because name_ is read from it; it is also destroyed last, after the
    // destructor has disconnected from it.
    tarnwick::test::Xvfb server_;
    QByteArray name_;
    xcb_connection_t *connection_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_window_t window_ = 0;
};

// Writes the file beside its final place and renames it in, so the saver does not read half a
// snapshot. The time is the present one, which keeps the data fresh. It returns void because the
// ASSERT macros need that.
void writeSnapshot(ScreensaverStyle style) {
    ScreensaverSnapshot snapshot;
    snapshot.updatedAt = QDateTime::currentDateTimeUtc();
    snapshot.tokens = 482'316;
    snapshot.percentUsed = 40;
    snapshot.isRealQuota = true;
    snapshot.plan = QStringLiteral("Pro");
    snapshot.style = style;
    const QString path = ScreensaverSnapshot::filePath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path + QStringLiteral(".new"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(snapshot.encoded());
    file.close();
    // QFile::rename refuses to replace an existing file, so the first snapshot goes in by the
    // plain rename and a later one needs the old file removed first.
    ASSERT_TRUE(QFile::rename(file.fileName(), path) || (QFile::remove(path) && QFile::rename(file.fileName(), path)));
}

// Reads the program's stderr until a line holds `text`.
bool waitForLine(QProcess &program, QString &seen, const QString &text, int timeoutMs = 30000) {
    QDeadlineTimer deadline(timeoutMs);
    // The caller's string keeps all the text read so far, so a text that arrived during an earlier
    // wait is found at once; to prove a new event, the awaited text must be one not logged before.
    while (!seen.contains(text)) {
        if (program.state() != QProcess::Running || deadline.hasExpired()) {
            return false;
        }
        program.waitForReadyRead(200);
        seen += QString::fromUtf8(program.readAllStandardError());
    }
    return true;
}

TEST(SaverProgram, DrawsTheSnapshotIntoTheGivenWindowFollowsItAndStopsOnSigterm) {
    // The activity signal sent later goes over this process's session bus, which has to be the
    // private one the program also joins.
    ASSERT_TRUE(test::onPrivateSessionBus());
    test::PrivateSystemBus systemBus;
    Display display;
    ASSERT_TRUE(display.ready());
    writeSnapshot(ScreensaverStyle::den);
    QTemporaryDir runtime;

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display.name()));
    environment.insert(QStringLiteral("XSCREENSAVER_WINDOW"), QString::number(display.window()));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // The software renderer lets Qt Quick draw without a graphics device on the test's X server.
    environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    program.setProcessEnvironment(environment);
    program.setProgram(QStringLiteral(TARNWICK_SAVER_PROGRAM));
    program.start();
    ASSERT_TRUE(program.waitForStarted(10000));
    QString seen;
    ASSERT_TRUE(waitForLine(program, seen, QStringLiteral("lifecycle: presented in"))) << seen.toStdString();

    // The den's frame: the saver's background and the brand's wordmark.
    QDeadlineTimer drawn(30000);
    // The log line alone does not prove that the pixels have arrived, so the window is polled
    // until a quarter of it, 100,000 of 400,000 pixels, shows the background and at least one
    // pixel shows the brand colour.
    while ((display.count(qRgb(31, 26, 23)) < 800 * 500 / 4 || display.count(qRgb(200, 76, 34)) == 0) &&
           !drawn.hasExpired()) {
        program.waitForReadyRead(200);
        seen += QString::fromUtf8(program.readAllStandardError());
    }
    // The loop can also end by its deadline, so the counts are taken again as the real check.
    EXPECT_GT(display.count(qRgb(31, 26, 23)), 800 * 500 / 4);
    EXPECT_GT(display.count(qRgb(200, 76, 34)), 0);

    writeSnapshot(ScreensaverStyle::dashboard);
    EXPECT_TRUE(waitForLine(program, seen, QStringLiteral("lifecycle: design: dashboard"))) << seen.toStdString();

    // A signal gets no reply, so the log line with its count of 1234 is the evidence that it
    // arrived.
    QDBusMessage signal = QDBusMessage::createSignal(
        QStringLiteral("/ai/tarnwick/activity"), QStringLiteral("ai.tarnwick.Activity"), QStringLiteral("Activity"));
    signal << qlonglong(1234) << QStringLiteral("codex") << QStringLiteral("edit");
    ASSERT_TRUE(QDBusConnection::sessionBus().send(signal));
    EXPECT_TRUE(waitForLine(program, seen, QStringLiteral("first live event this showing: 1234 tokens")))
        << seen.toStdString();

    program.terminate();
    ASSERT_TRUE(program.waitForFinished(10000));
    // terminate sends SIGTERM; a normal exit with code 0 shows that the program handled it and
    // left by itself instead of being killed by the signal.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    seen += QString::fromUtf8(program.readAllStandardError());
    EXPECT_TRUE(seen.contains(QStringLiteral("lifecycle: willstop, exiting to release stale instances")));
    EXPECT_TRUE(QFileInfo::exists(runtime.filePath(QStringLiteral("tarnwick-saver-stopped"))));
}

// Without a session runtime folder the marker goes to a private folder of the saver's own in the temporary folder,
// where a link in its place is refused: the file the link names keeps its bytes, and the saver still ends.
TEST(SaverProgram, WithoutARuntimeFolderTheStopMarkerNeverWritesThroughALink) {
    ASSERT_TRUE(test::onPrivateSessionBus());
    test::PrivateSystemBus systemBus;
    Display display;
    ASSERT_TRUE(display.ready());
    writeSnapshot(ScreensaverStyle::den);
    QTemporaryDir temporary;
    // The name carries the effective user id, as in tarnwick-saver-1000, and has to match the
    // folder the saver picks under TMPDIR, so that the link is in place before the saver starts.
    const QString folder = temporary.filePath(QStringLiteral("tarnwick-saver-%1").arg(::geteuid()));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString precious = temporary.filePath(QStringLiteral("precious.txt"));
    {
        QFile file(precious);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me\n");
    }
    const QString marker = folder + QStringLiteral("/tarnwick-saver-stopped");
    ASSERT_TRUE(QFile::link(precious, marker));

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display.name()));
    environment.insert(QStringLiteral("XSCREENSAVER_WINDOW"), QString::number(display.window()));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    // The environment is copied from the test's own, and a runtime folder inherited that way would
    // draw the marker away from the temporary folder.
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    environment.insert(QStringLiteral("TMPDIR"), temporary.path());
    program.setProcessEnvironment(environment);
    program.setProgram(QStringLiteral(TARNWICK_SAVER_PROGRAM));
    program.start();
    ASSERT_TRUE(program.waitForStarted(10000));
    QString seen;
    ASSERT_TRUE(waitForLine(program, seen, QStringLiteral("lifecycle: presented in"))) << seen.toStdString();

    program.terminate();
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    seen += QString::fromUtf8(program.readAllStandardError());
    EXPECT_TRUE(seen.contains(QStringLiteral("lifecycle: stop marker not left: %1 is a symbolic link").arg(marker)))
        << seen.toStdString();
    QFile file(precious);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Opening the link for writing would have truncated the file it names, so unchanged bytes show
    // that nothing was written through it; the check after it shows that the link was not replaced
    // either.
    EXPECT_EQ(file.readAll(), QByteArray("keep me\n"));
    EXPECT_TRUE(QFileInfo(marker).isSymLink());
}

TEST(SaverProgram, FullScreenTheFirstKeyClickOrPointerMoveEndsIt) {
    ASSERT_TRUE(test::onPrivateSessionBus());
    test::PrivateSystemBus systemBus;
    enum class Input { pointer, key, click };
    for (const Input input : {Input::pointer, Input::key, Input::click}) {
        const char *name = input == Input::pointer ? "pointer" : input == Input::key ? "key" : "click";
        SCOPED_TRACE(name);
        // A new server and program for each input, so one input cannot end another's run; no
        // window is made, so the saver opens its own.
        Display display(false);
        ASSERT_TRUE(display.ready());
        QTemporaryDir runtime;
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display.name()));
        environment.remove(QStringLiteral("XSCREENSAVER_WINDOW"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        program.setProcessEnvironment(environment);
        program.setProgram(QStringLiteral(TARNWICK_SAVER_PROGRAM));
        program.setArguments({QStringLiteral("-fullscreen")});
        program.start();
        ASSERT_TRUE(program.waitForStarted(10000));
        QString seen;
        ASSERT_TRUE(waitForLine(program, seen, QStringLiteral("lifecycle: presented in"))) << seen.toStdString();
        const quint32 window = display.fullScreenWindow();
        ASSERT_NE(window, 0u);

        // Until it has gone: the pointer swings between two far points (the first move only tells the saver
        // where the pointer is), or the key or the button is pressed again.
        QDeadlineTimer deadline(30000);
        bool far = false;
        while (program.state() == QProcess::Running && !deadline.hasExpired()) {
            if (input == Input::pointer) {
                // Alternating between (100, 50) and (700, 450) makes each later warp a real move
                // of 600 by 400 pixels; the same point twice would not move the pointer.
                display.warpPointer(far ? 700 : 100, far ? 450 : 50);
                far = !far;
            } else {
                display.press(window, input == Input::key);
            }
            program.waitForFinished(200);
        }
        ASSERT_EQ(program.state(), QProcess::NotRunning) << seen.toStdString();
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        seen += QString::fromUtf8(program.readAllStandardError());
        EXPECT_TRUE(seen.contains(QStringLiteral("lifecycle: stopped by input (%1)").arg(QLatin1String(name))))
            << seen.toStdString();
    }
}

} // namespace
