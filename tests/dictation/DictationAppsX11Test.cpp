// Dictation into ordinary applications with a menu bar, on an X server of the test's own: a Qt Widgets window (this
// program again, started with --qt-menubar-window), a Qt 5 one (qt5_menubar_window.py) and a GTK 3 window
// (gtk_menubar_window.py). The user's key is
// pressed and released through XTest, the words are typed while it is held or pasted after its release, and each
// window tells what happened to it: the field must hold exactly the phrase, with no menu opened, no menu bar
// focused and no menu command fired. The test process is a Qt application on that server (its own main below),
// so the paste goes through the real X clipboard.
#include "dictation/DictationHotkey.h"
#include "dictation/HoldDetector.h"
#include "dictation/KeyEventTypist.h"
#include "dictation/TextStreamer.h"
#include "platform/X11Keyboard.h"
#include "platform/XkbKeymap.h"
#include "service/DebugLog.h"
#include "service/DebugLogFile.h"

#include "QtMessageGuard.h"
#include "RunTask.h"
#include "TempHome.h"
#include "X11TestServer.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sched.h>
#include <unistd.h>

using tarnwick::DebugLog;
using tarnwick::DebugLogFile;
using tarnwick::DictationHotkey;
using tarnwick::DictationShortcut;
using tarnwick::KeyEventTypist;
using tarnwick::ModifierKey;
using tarnwick::Pasteboard;
using tarnwick::PasteOutcome;
using tarnwick::TextStreamer;
using tarnwick::platform::X11Keyboard;
using tarnwick::test::runTask;
using tarnwick::test::waitUntil;
using tarnwick::test::X11TestClient;
using namespace std::chrono_literals;

extern "C" const char *__asan_default_options() {
    return "detect_leaks=0";
}
extern "C" const char *__ubsan_default_options() {
    return "print_stacktrace=1:halt_on_error=1";
}

namespace {

QByteArray display;
QString program;

constexpr uint8_t keyEscape = 9;
constexpr uint8_t keyO = 32;
constexpr uint8_t keyF = 41;
constexpr uint8_t keyControlLeft = 37;
constexpr uint8_t keyAltLeft = 64;
constexpr uint8_t keyControlRight = 105;

// Letters that are commands with Ctrl (Open, Save) and menus with Alt (File, Edit); long enough for several pieces.
const QString phrase = QStringLiteral("Meet me at the post office before five o'clock, said Sofie");

void say(const QString &line) {
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// Runs the calling thread, and the threads and programs it starts from now on, on one processor only.
void pinToCpu(int cpu) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    ::sched_setaffinity(0, sizeof(set), &set);
}

// The Qt window: File (Open Ctrl+O, Save Ctrl+S) and Edit menus over a line edit.
int qtMenuBarWindow(int argc, char **argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    const struct {
        const char *title;
        QList<std::pair<const char *, const char *>> items;
    } menus[] = {{"&File", {{"&Open", "Ctrl+O"}, {"&Save", "Ctrl+S"}}}, {"&Edit", {{"&Copy", ""}, {"&Paste", ""}}}};
    for (const auto &entry : menus) {
        QMenu *menu = window.menuBar()->addMenu(QString::fromLatin1(entry.title));
        const QString name = QString::fromLatin1(entry.title).remove(QLatin1Char('&'));
        QObject::connect(menu, &QMenu::aboutToShow, [name] { say(QStringLiteral("menu ") + name); });
        for (const auto &[label, keys] : entry.items) {
            QAction *action = menu->addAction(QString::fromLatin1(label));
            action->setShortcut(QKeySequence(QString::fromLatin1(keys)));
            const QString actionName = QString::fromLatin1(label).remove(QLatin1Char('&'));
            QObject::connect(action, &QAction::triggered,
                             [actionName] { say(QStringLiteral("action ") + actionName); });
        }
    }
    auto *field = new QLineEdit;
    window.setCentralWidget(field);
    QObject::connect(field, &QLineEdit::textChanged, [](const QString &text) { say(QStringLiteral("text:") + text); });
    QObject::connect(&app, &QApplication::focusChanged, [](QWidget *, QWidget *now) {
        say(QStringLiteral("focus ") +
            (now != nullptr ? QString::fromLatin1(now->metaObject()->className()) : QStringLiteral("none")));
    });
    QObject::connect(&app, &QGuiApplication::focusWindowChanged, [](QWindow *now) {
        if (now != nullptr) {
            say(QStringLiteral("active"));
        }
    });
    window.show();
    field->setFocus();
    // Ready once mapped: the input focus can go only to a viewable window.
    QTimer shown;
    shown.setInterval(10);
    QObject::connect(&shown, &QTimer::timeout, &window, [&window, &shown] {
        if (window.windowHandle() != nullptr && window.windowHandle()->isExposed()) {
            shown.stop();
            say(QStringLiteral("ready %1 %2").arg(window.winId()).arg(::getpid()));
        }
    });
    shown.start();
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&app, &input] {
        char line[64] = {};
        const ssize_t count = ::read(0, line, sizeof(line) - 1);
        if (count <= 0) {
            input.setEnabled(false);
            app.quit();
            return;
        }
        if (std::strstr(line, "ping") != nullptr) {
            QGuiApplication::sync(); // every event the server sent so far is handled
            say(QStringLiteral("pong"));
        }
    });
    return QApplication::exec();
}

// One of the two windows, as a process that reports on its standard output.
class MenuBarApp {
public:
    enum class Kind { qt, qt5, gtk };

    // `cpu`: the one processor the window runs on, from its start (every thread of it).
    explicit MenuBarApp(Kind kind, std::optional<int> cpu = std::nullopt)
        : kind_(kind) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("x11"));
        environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
        environment.insert(QStringLiteral("GTK_A11Y"), QStringLiteral("none"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.setStandardErrorFile(QProcess::nullDevice());
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] { read(); });
        if (cpu) {
            process_.setChildProcessModifier([core = *cpu] { pinToCpu(core); });
        }
        if (kind == Kind::qt) {
            process_.start(program, {QStringLiteral("--qt-menubar-window")});
        } else {
            process_.start(QStringLiteral("/usr/bin/python3"),
                           {kind == Kind::qt5 ? QStringLiteral(TARNWICK_QT5_MENUBAR_WINDOW)
                                              : QStringLiteral(TARNWICK_GTK_MENUBAR_WINDOW)});
        }
    }
    ~MenuBarApp() {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    MenuBarApp(const MenuBarApp &) = delete;
    MenuBarApp &operator=(const MenuBarApp &) = delete;

    bool waitReady() {
        return waitUntil([this] { return window_ != 0; }, 30s);
    }
    xcb_window_t window() const { return window_; }
    qint64 processId() const { return process_.processId(); }
    // Called with each text the field reports.
    std::function<void(const QString &)> onText = [](const QString &) {};
    bool isActive() const { return lines_.contains(QStringLiteral("active")); }

    // The field's text now.
    QString text() const {
        for (qsizetype index = lines_.size() - 1; index >= 0; --index) {
            if (lines_[index].startsWith(QStringLiteral("text:"))) {
                return lines_[index].mid(5);
            }
        }
        return {};
    }
    // What must not happen: a menu opened, the menu bar focused or a menu item selected, a command fired.
    // The window losing the focus altogether and coming back to its field is not one: the typist's look at
    // whether another client holds the keyboard (a grab let go at once) sends it a focus out and in, and Qt
    // deactivates a window whose focus has not come back within 400 ms, as when the window is stopped
    // between the two; it comes back to its field with the focus. Staying away is a mishap.
    QStringList mishaps() const {
        const QString field = kind_ == Kind::gtk ? QStringLiteral("focus Entry") : QStringLiteral("focus QLineEdit");
        const QString away = QStringLiteral("focus none");
        QStringList found;
        for (const QString &line : lines_) {
            if (line == field && !found.isEmpty() && found.constLast() == away) {
                found.removeLast();
            } else if (line.startsWith(QStringLiteral("menu ")) || line.startsWith(QStringLiteral("action ")) ||
                       line.startsWith(QStringLiteral("select ")) ||
                       (line.startsWith(QStringLiteral("focus ")) && line != field)) {
                found.append(line);
            }
        }
        return found;
    }
    // Returns once the window has handled every event the server sent it so far.
    bool ping() {
        const qsizetype before = lines_.count(QStringLiteral("pong"));
        process_.write("ping\n");
        return waitUntil([&] { return lines_.count(QStringLiteral("pong")) > before; }, 20s);
    }

private:
    void read() {
        while (process_.canReadLine()) {
            const QString line = QString::fromUtf8(process_.readLine()).chopped(1);
            lines_.append(line);
            if (line.startsWith(QStringLiteral("text:"))) {
                onText(line.mid(5));
            }
            if (line.startsWith(QStringLiteral("ready "))) {
                window_ = line.section(QLatin1Char(' '), 1, 1).toUInt();
            }
        }
    }

    Kind kind_;
    QProcess process_;
    QStringList lines_;
    xcb_window_t window_ = 0;
};

std::string appName(MenuBarApp::Kind kind) {
    switch (kind) {
    case MenuBarApp::Kind::qt:
        return "Qt";
    case MenuBarApp::Kind::qt5:
        return "Qt5";
    case MenuBarApp::Kind::gtk:
        return "Gtk";
    }
    return {};
}

struct Case {
    MenuBarApp::Kind app;
    bool paste;
    bool recordedAlt; // the user recorded Left Alt; else the default key
};

std::string caseName(const ::testing::TestParamInfo<Case> &info) {
    return appName(info.param.app) + (info.param.paste ? "Paste" : "Typing") +
           (info.param.recordedAlt ? "RecordedAlt" : "DefaultKey");
}

class AppFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(client.isOk());
        ASSERT_TRUE(keyboard.isConnected());
    }

    void focus(MenuBarApp &app) {
        ASSERT_TRUE(app.waitReady()) << "the window did not come up";
        xcb_set_input_focus(client.connection(), XCB_INPUT_FOCUS_POINTER_ROOT, app.window(), XCB_CURRENT_TIME);
        client.setActiveWindow(app.window());
        ASSERT_TRUE(waitUntil([&] { return app.isActive(); }, 20s)) << "the window did not take the focus";
        ASSERT_TRUE(app.ping());
    }

    void tap(uint8_t keycode) {
        client.press(keycode);
        client.release(keycode);
    }

    QStringList lines() const {
        QStringList result;
        for (const DebugLog::Entry &entry : log.entries()) {
            result.append(entry.message);
        }
        return result;
    }

    X11TestClient client{display};
    X11Keyboard keyboard{display};
    DebugLog log{std::unique_ptr<DebugLogFile>()};
};

// The windows show the faults this guards against: without dictation, a lone Alt tap focuses Qt's menu bar, Alt+F
// opens the File menu and Ctrl+O fires Open in both.
TEST_F(AppFixture, TheWindowsTellOfMenusAndCommands) {
    for (const MenuBarApp::Kind kind : {MenuBarApp::Kind::qt, MenuBarApp::Kind::gtk}) {
        MenuBarApp app(kind);
        focus(app);
        if (kind == MenuBarApp::Kind::qt) {
            tap(keyAltLeft);
            ASSERT_TRUE(app.ping());
            EXPECT_TRUE(app.mishaps().contains(QStringLiteral("focus QMenuBar")))
                << app.mishaps().join(", ").toStdString();
            tap(keyEscape);
        }
        client.press(keyAltLeft);
        tap(keyF);
        client.release(keyAltLeft);
        ASSERT_TRUE(waitUntil([&] { return app.mishaps().contains(QStringLiteral("menu File")); }))
            << app.mishaps().join(", ").toStdString();
        // Each Escape once the window has handled what came before: on a busy machine an Escape sent while the
        // menu is still opening leaves the menu bar focused, and Ctrl+O then reaches no command.
        ASSERT_TRUE(app.ping());
        tap(keyEscape);
        ASSERT_TRUE(app.ping());
        tap(keyEscape);
        ASSERT_TRUE(app.ping());
        client.press(keyControlLeft);
        tap(keyO);
        client.release(keyControlLeft);
        ASSERT_TRUE(waitUntil([&] { return app.mishaps().contains(QStringLiteral("action Open")); }))
            << app.mishaps().join(", ").toStdString();
    }
}

class Dictation : public AppFixture, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        key.onBegin = [this] { ++begins; };
        key.onCommit = [this] { ++commits; };
        key.onDiscard = [this] { ++discards; };
        if (GetParam().recordedAlt) {
            key.setShortcut(DictationShortcut::modifier(ModifierKey::leftOption));
        }
        key.start();
    }
    void TearDown() override { key.stop(); }

    uint8_t holdKey() const { return GetParam().recordedAlt ? keyAltLeft : keyControlRight; }

    // Longer than a hold must last to commit, on the key's own clock: the monotonic one, read as each key event
    // comes in (steady_clock here). Nothing can drive it, so this waits until it has moved on past the minimum.
    static void holdPastTheMinimum() {
        const auto from = std::chrono::steady_clock::now();
        const auto longer =
            std::chrono::duration<double>(tarnwick::HoldDetector::minimumHold) + std::chrono::milliseconds(50);
        ASSERT_TRUE(
            waitUntil([&] { return std::chrono::steady_clock::now() - from > longer; }, std::chrono::seconds(10)));
    }

    DictationHotkey key{&keyboard, nullptr, &log};
    int begins = 0;
    int commits = 0;
    int discards = 0;
};

TEST_P(Dictation, TheFieldHoldsExactlyThePhraseAndNoMenuStirs) {
    MenuBarApp app(GetParam().app);
    focus(app);
    client.press(holdKey());
    ASSERT_TRUE(waitUntil([&] { return begins == 1; }));
    if (GetParam().paste) {
        holdPastTheMinimum();
        client.release(holdKey());
        ASSERT_TRUE(waitUntil([&] { return commits == 1; }));
        Pasteboard pasteboard(QGuiApplication::clipboard());
        auto keys = std::make_shared<KeyEventTypist>(&keyboard);
        const PasteOutcome outcome =
            runTask(TextStreamer::paste(phrase, &pasteboard, KeyEventTypist::pasteSystem(&keyboard, keys), &log), 20s);
        EXPECT_TRUE(outcome.isPasted()) << (outcome.isSent() ? "sent: " : "copied: ")
                                        << lines().join('\n').toStdString();
    } else {
        // The words go in while the key is held, as the partial results grow and are corrected.
        KeyEventTypist typist(&keyboard);
        TextStreamer streamer(typist, KeyEventTypist::checks(&keyboard), &log);
        streamer.begin();
        streamer.update(QStringLiteral("Meet me at the"));
        streamer.update(QStringLiteral("Meet me at the most"));
        EXPECT_EQ(runTask(streamer.finish(phrase), 30s), std::nullopt) << lines().join('\n').toStdString();
        holdPastTheMinimum();
        client.release(holdKey());
        ASSERT_TRUE(waitUntil([&] { return commits == 1; }));
    }
    EXPECT_EQ(discards, 0);
    ASSERT_TRUE(app.ping());
    EXPECT_TRUE(waitUntil([&] { return app.text() == phrase; })) << "the phrase never arrived in full";
    ASSERT_TRUE(app.ping());
    EXPECT_EQ(app.text().toStdString(), phrase.toStdString());
    EXPECT_EQ(app.mishaps().join(QStringLiteral(", ")).toStdString(), "");
    EXPECT_EQ(keyboard.queryKeymap(), QSet<quint32>{}) << "nothing left held";
}

INSTANTIATE_TEST_SUITE_P(
    Windows, Dictation,
    ::testing::Values(Case{MenuBarApp::Kind::qt, false, false}, Case{MenuBarApp::Kind::qt, false, true},
                      Case{MenuBarApp::Kind::qt, true, false}, Case{MenuBarApp::Kind::qt, true, true},
                      Case{MenuBarApp::Kind::gtk, false, false}, Case{MenuBarApp::Kind::gtk, false, true},
                      Case{MenuBarApp::Kind::gtk, true, false}, Case{MenuBarApp::Kind::gtk, true, true}),
    caseName);

// Sets the layout of the tests' X server (setxkbmap), for every client on it.
bool setLayout(const QString &layout) {
    QProcess setter;
    setter.start(QStringLiteral("setxkbmap"), {QStringLiteral("-display"), QString::fromLatin1(display), layout});
    return setter.waitForFinished(20000) && setter.exitStatus() == QProcess::NormalExit && setter.exitCode() == 0;
}

// Typing into a window that reads its keys late: stopped for a moment in the middle of a piece, or sharing its
// processor with a program that keeps it busy while the typist runs elsewhere. The field holds exactly what was
// typed, and the log counts what went in.
enum class Delay { stopped, busyCore };

struct SlowCase {
    MenuBarApp::Kind app;
    Delay delay;
    const char *layout; // "us", "de" (Y and Z swapped, the apostrophe on Shift) or "fr" (AZERTY, é of its own)
};

std::string slowCaseName(const ::testing::TestParamInfo<SlowCase> &info) {
    return appName(info.param.app) + (info.param.delay == Delay::stopped ? "Stopped" : "BusyCore") + info.param.layout;
}

// Letters of both cases, apostrophes, and two the US layout lacks (lent keys; the German one lacks both, the French
// one the first); many pieces long.
const QString dictated = QStringLiteral("John and Mary are leaving at seven o'clock but Zoë's café should live in "
                                        "the afternoon light that Peter keeps saying is perfect for walking");

// The processors this thread may run on.
QList<int> allowedCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    QList<int> cpus;
    if (::sched_getaffinity(0, sizeof(set), &set) == 0) {
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &set)) {
                cpus.append(cpu);
            }
        }
    }
    return cpus;
}

void setAllowedCpus(const QList<int> &cpus) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const int cpu : cpus) {
        CPU_SET(cpu, &set);
    }
    ::sched_setaffinity(0, sizeof(set), &set);
}

class SlowWindow : public AppFixture, public ::testing::WithParamInterface<SlowCase> {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        const QString layout = QString::fromLatin1(GetParam().layout);
        if (layout != QStringLiteral("us")) {
            ASSERT_TRUE(setLayout(layout)) << "setxkbmap";
            changed = true;
            // The keys of Q and Y on a US keyboard give other letters on both (A on the French one, Z on the German).
            ASSERT_TRUE(waitUntil([&] {
                return keyboard.keymap() != nullptr &&
                       keyboard.keymap()->text(24) + keyboard.keymap()->text(29) != QStringLiteral("qy");
            }));
        }
    }
    void TearDown() override {
        if (changed) {
            EXPECT_TRUE(setLayout(QStringLiteral("us")));
        }
    }

    bool changed = false;
};

TEST_P(SlowWindow, TheFieldHoldsExactlyWhatWasTyped) {
    const QList<int> cpus = allowedCpus();
    std::optional<int> busy;
    // Programs that keep the window's processor busy: with several, the window waits its turn behind them.
    std::array<QProcess, 3> spinners;
    if (GetParam().delay == Delay::busyCore) {
        if (cpus.size() < 2) {
            GTEST_SKIP() << "one processor: the typist cannot run beside the busy one";
        }
        // Runs side by side pick different processors, so each window has three programs beside it and no more.
        busy = cpus.at(::getpid() % cpus.size());
        for (QProcess &spinner : spinners) {
            spinner.setChildProcessModifier([core = *busy] { pinToCpu(core); });
            spinner.start(program, {QStringLiteral("--spin")});
            ASSERT_TRUE(spinner.waitForStarted(10000));
        }
    }
    // The window's process id while it is stopped, -1 once it went on.
    auto stopped = std::make_shared<qint64>(0);
    QTimer resume;
    resume.setSingleShot(true);
    resume.setInterval(150ms);
    QObject::connect(&resume, &QTimer::timeout, [stopped] {
        ::kill(static_cast<pid_t>(*stopped), SIGCONT);
        *stopped = -1;
    });
    MenuBarApp app(GetParam().app, busy);
    struct Restore {
        QList<int> cpus;
        std::array<QProcess, 3> &spinners;
        std::shared_ptr<qint64> stopped;
        ~Restore() {
            setAllowedCpus(cpus);
            if (*stopped > 0) {
                ::kill(static_cast<pid_t>(*stopped), SIGCONT);
            }
            for (QProcess &spinner : spinners) {
                if (spinner.state() != QProcess::NotRunning) {
                    spinner.kill();
                    spinner.waitForFinished(5000);
                }
            }
        }
    } restore{cpus, spinners, stopped};
    focus(app);
    if (busy) {
        QList<int> others = cpus;
        others.removeAll(*busy);
        setAllowedCpus(others); // the typist runs on the others
    }
    if (GetParam().delay == Delay::stopped) {
        // Stopped as soon as it has read the first keys, with the rest of the piece and the next ones still coming.
        app.onText = [stopped, &app, &resume](const QString &) {
            if (*stopped != 0) {
                return;
            }
            *stopped = app.processId();
            ::kill(static_cast<pid_t>(*stopped), SIGSTOP);
            resume.start();
        };
    }
    KeyEventTypist typist(&keyboard);
    TextStreamer streamer(typist, KeyEventTypist::checks(&keyboard), &log);
    streamer.begin();
    streamer.update(QStringLiteral("John and Mary"));
    EXPECT_EQ(runTask(streamer.finish(dictated), 60s), std::nullopt) << lines().join('\n').toStdString();
    if (GetParam().delay == Delay::stopped) {
        ASSERT_TRUE(waitUntil([&] { return *stopped == -1; }, 20s)) << "the window was never stopped";
    }
    ASSERT_TRUE(app.ping());
    EXPECT_TRUE(waitUntil([&] { return app.text() == dictated; }, 20s)) << "the text never arrived in full";
    ASSERT_TRUE(app.ping());
    EXPECT_EQ(app.text().toStdString(), dictated.toStdString());
    EXPECT_EQ(lines().constLast(),
              QStringLiteral("Dictation typing: typed %1 characters").arg(TextStreamer::characterCount(dictated)));
    EXPECT_EQ(app.mishaps().join(QStringLiteral(", ")).toStdString(), "");
    EXPECT_EQ(keyboard.queryKeymap(), QSet<quint32>{}) << "nothing left held";
}

INSTANTIATE_TEST_SUITE_P(
    Windows, SlowWindow,
    ::testing::Values(
        SlowCase{MenuBarApp::Kind::qt, Delay::stopped, "us"}, SlowCase{MenuBarApp::Kind::qt, Delay::busyCore, "us"},
        SlowCase{MenuBarApp::Kind::gtk, Delay::stopped, "us"}, SlowCase{MenuBarApp::Kind::gtk, Delay::busyCore, "us"},
        SlowCase{MenuBarApp::Kind::qt, Delay::stopped, "de"}, SlowCase{MenuBarApp::Kind::qt, Delay::busyCore, "de"},
        SlowCase{MenuBarApp::Kind::gtk, Delay::stopped, "de"}, SlowCase{MenuBarApp::Kind::gtk, Delay::busyCore, "de"},
        SlowCase{MenuBarApp::Kind::qt, Delay::stopped, "fr"}, SlowCase{MenuBarApp::Kind::qt, Delay::busyCore, "fr"},
        SlowCase{MenuBarApp::Kind::gtk, Delay::stopped, "fr"}, SlowCase{MenuBarApp::Kind::gtk, Delay::busyCore, "fr"}),
    slowCaseName);

// Layouts whose group in use has no Latin letters (Russian and Greek alone, or Russian switched to beside US): an
// English sentence still goes in exactly, in as many steps as on the US layout and without any wait, and the user's
// group is theirs again afterwards.
struct LayoutCase {
    MenuBarApp::Kind app;
    const char *layout;
    uint8_t group; // the group the user switched to
};

std::string layoutCaseName(const ::testing::TestParamInfo<LayoutCase> &info) {
    QString layout = QString::fromLatin1(info.param.layout);
    layout.remove(QLatin1Char(','));
    return appName(info.param.app) + layout.toStdString() + "Group" + std::to_string(info.param.group + 1);
}

// Counts the steps the streamer asks for.
class CountingTypist : public tarnwick::TextStreamTypist {
public:
    explicit CountingTypist(tarnwick::TextStreamTypist &inner)
        : inner_(inner) {}
    QCoro::Task<bool> type(QString text) override {
        ++steps;
        co_return co_await inner_.type(std::move(text));
    }
    QCoro::Task<bool> deleteCharacters(int count) override {
        ++steps;
        co_return co_await inner_.deleteCharacters(count);
    }
    int steps = 0;

private:
    tarnwick::TextStreamTypist &inner_;
};

// 26 distinct letters and three capitals: more than the server has spare key codes.
const QString sentence = QStringLiteral("The quick brown fox jumps over the lazy dog while Vera and Jim watch");

class NonLatinLayout : public AppFixture, public ::testing::WithParamInterface<LayoutCase> {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        ASSERT_TRUE(setLayout(QString::fromLatin1(GetParam().layout))) << "setxkbmap";
        changed = true;
        client.lockGroup(GetParam().group);
        ASSERT_TRUE(waitUntil([&] {
            return keyboard.keymap() != nullptr && keyboard.keymap()->group() == GetParam().group &&
                   keyboard.keymap()->stroke(U'q').has_value() == (QByteArray(GetParam().layout) == "us");
        })) << "the layout, in the user's group";
    }
    void TearDown() override {
        if (changed) {
            client.lockGroup(0);
            EXPECT_TRUE(setLayout(QStringLiteral("us")));
        }
    }

    bool changed = false;
};

TEST_P(NonLatinLayout, TheFieldHoldsTheSentenceTypedAsOnUs) {
    MenuBarApp app(GetParam().app);
    focus(app);
    // The quiet spell on a clock of the test's own: any wait for a key code to be bound anew is counted.
    double seconds = 0;
    int waits = 0;
    KeyEventTypist keys(&keyboard, KeyEventTypist::Timing{KeyEventTypist::defaultQuietSpell, [&] { return seconds; },
                                                          [&](std::chrono::milliseconds wait) -> QCoro::Task<void> {
                                                              ++waits;
                                                              app.ping();
                                                              seconds += double(wait.count()) / 1000;
                                                              co_return;
                                                          }});
    CountingTypist typist(keys);
    TextStreamer streamer(typist, KeyEventTypist::checks(&keyboard), &log);
    streamer.begin();
    EXPECT_EQ(runTask(streamer.finish(sentence), 60s), std::nullopt) << lines().join('\n').toStdString();
    ASSERT_TRUE(app.ping());
    EXPECT_TRUE(waitUntil([&] { return app.text() == sentence; }, 20s)) << "the sentence never arrived in full";
    ASSERT_TRUE(app.ping());
    EXPECT_EQ(app.text().toStdString(), sentence.toStdString());
    EXPECT_EQ(waits, 0) << "no key code was bound anew under the window";
    EXPECT_EQ(typist.steps, KeyEventTypist::chunks(sentence, KeyEventTypist::pieceLimit).size()) << "one step a piece";
    EXPECT_EQ(client.lockedGroup(), GetParam().group) << "the user's group is theirs again";
    EXPECT_EQ(app.mishaps().join(QStringLiteral(", ")).toStdString(), "");
    EXPECT_EQ(keyboard.queryKeymap(), QSet<quint32>{}) << "nothing left held";
}

INSTANTIATE_TEST_SUITE_P(
    Windows, NonLatinLayout,
    ::testing::Values(LayoutCase{MenuBarApp::Kind::qt, "us", 0}, LayoutCase{MenuBarApp::Kind::qt, "ru", 0},
                      LayoutCase{MenuBarApp::Kind::qt, "us,ru", 1}, LayoutCase{MenuBarApp::Kind::qt, "gr", 0},
                      LayoutCase{MenuBarApp::Kind::qt5, "ru", 0}, LayoutCase{MenuBarApp::Kind::qt5, "us,ru", 1},
                      LayoutCase{MenuBarApp::Kind::gtk, "us", 0}, LayoutCase{MenuBarApp::Kind::gtk, "ru", 0},
                      LayoutCase{MenuBarApp::Kind::gtk, "us,ru", 1}, LayoutCase{MenuBarApp::Kind::gtk, "gr", 0}),
    layoutCaseName);

// The user's own chords while a modifier is the dictation key, on a German layout (Right Alt is AltGr there): a
// hold begins with the recorded key's press, and the chord must still type or do in the window what it does without
// dictation.
struct ChordCase {
    MenuBarApp::Kind app;
    ModifierKey recorded;
};

std::string chordCaseName(const ::testing::TestParamInfo<ChordCase> &info) {
    QString key = info.param.recorded.label();
    key.remove(QLatin1Char(' '));
    return appName(info.param.app) + key.toStdString();
}

constexpr uint8_t keyShiftLeft = 50;
constexpr uint8_t keyShiftRight = 62;
constexpr uint8_t keyAltRight = 108;
constexpr uint8_t keyH = 43;
constexpr uint8_t keyQ = 24;
constexpr quint32 levelThreeShiftKeysym = 0xfe03;

class Chords : public AppFixture, public ::testing::WithParamInterface<ChordCase> {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        // The user's keys come from a keyboard of their own, as on a real desktop: between them and the keys this
        // process posts, the server switches the core keyboard from one device to the other.
        ASSERT_TRUE(client.pressOnDevice("Xvfb keyboard"));
        ASSERT_TRUE(setLayout(QStringLiteral("de"))) << "setxkbmap";
        changed = true;
        ASSERT_TRUE(waitUntil([&] {
            return keyboard.keymap() != nullptr && keyboard.keymap()->keysym(keyAltRight) == levelThreeShiftKeysym;
        })) << "the German layout, Right Alt as AltGr";
        key.setShortcut(DictationShortcut::modifier(GetParam().recorded));
        key.start();
    }
    void TearDown() override {
        key.stop();
        if (changed) {
            EXPECT_TRUE(setLayout(QStringLiteral("us")));
        }
    }

    DictationHotkey key{&keyboard, nullptr, &log};
    bool changed = false;
};

TEST_P(Chords, TypeAndDoWhatTheyDoWithoutDictation) {
    MenuBarApp app(GetParam().app);
    focus(app);
    const struct {
        const char *name;
        QList<uint8_t> held;
        uint8_t key;
        const char *text;  // what the field holds after it
        const char *fired; // or the menu command it fires
    } chords[] = {
        {"Left Shift+H", {keyShiftLeft}, keyH, "H", nullptr},
        {"Right Shift+H", {keyShiftRight}, keyH, "HH", nullptr},
        {"AltGr+Q", {keyAltRight}, keyQ, "HH@", nullptr},
        {"Right Ctrl+O", {keyControlRight}, keyO, "HH@", "action Open"},
        {"Left Ctrl+O", {keyControlLeft}, keyO, "HH@", "action Open"},
    };
    qsizetype fired = 0;
    for (const auto &chord : chords) {
        SCOPED_TRACE(chord.name);
        for (const uint8_t held : chord.held) {
            client.press(held);
        }
        // The key is pressed once this process has seen the modifiers go down, and begun its hold if one is the
        // recorded key, as with a person's pace.
        ASSERT_TRUE(waitUntil([&] {
            return std::all_of(chord.held.cbegin(), chord.held.cend(),
                               [&](uint8_t held) { return keyboard.keysDown().contains(held); });
        }));
        tap(chord.key);
        for (auto it = chord.held.crbegin(); it != chord.held.crend(); ++it) {
            client.release(*it);
        }
        ASSERT_TRUE(app.ping());
        if (chord.fired != nullptr) {
            ++fired;
            ASSERT_TRUE(waitUntil([&] { return app.mishaps().count(QString::fromLatin1(chord.fired)) == fired; }))
                << app.mishaps().join(", ").toStdString();
        }
        EXPECT_TRUE(waitUntil([&] { return app.text() == QString::fromUtf8(chord.text); })) << chord.text;
        EXPECT_EQ(app.text().toStdString(), chord.text);
    }
    EXPECT_EQ(app.mishaps().count(), fired) << app.mishaps().join(", ").toStdString();
    EXPECT_EQ(keyboard.queryKeymap(), QSet<quint32>{}) << "nothing left held";
}

INSTANTIATE_TEST_SUITE_P(Windows, Chords,
                         ::testing::Values(ChordCase{MenuBarApp::Kind::qt, ModifierKey::leftShift},
                                           ChordCase{MenuBarApp::Kind::qt, ModifierKey::rightShift},
                                           ChordCase{MenuBarApp::Kind::qt, ModifierKey::rightOption},
                                           ChordCase{MenuBarApp::Kind::qt, ModifierKey::rightControl},
                                           ChordCase{MenuBarApp::Kind::qt, ModifierKey::leftControl},
                                           ChordCase{MenuBarApp::Kind::qt, ModifierKey::leftOption},
                                           ChordCase{MenuBarApp::Kind::qt5, ModifierKey::leftShift},
                                           ChordCase{MenuBarApp::Kind::qt5, ModifierKey::rightShift},
                                           ChordCase{MenuBarApp::Kind::qt5, ModifierKey::rightOption},
                                           ChordCase{MenuBarApp::Kind::qt5, ModifierKey::rightControl},
                                           ChordCase{MenuBarApp::Kind::qt5, ModifierKey::leftControl},
                                           ChordCase{MenuBarApp::Kind::qt5, ModifierKey::leftOption},
                                           ChordCase{MenuBarApp::Kind::gtk, ModifierKey::leftShift},
                                           ChordCase{MenuBarApp::Kind::gtk, ModifierKey::rightShift},
                                           ChordCase{MenuBarApp::Kind::gtk, ModifierKey::rightOption},
                                           ChordCase{MenuBarApp::Kind::gtk, ModifierKey::rightControl},
                                           ChordCase{MenuBarApp::Kind::gtk, ModifierKey::leftControl},
                                           ChordCase{MenuBarApp::Kind::gtk, ModifierKey::leftOption}),
                         chordCaseName);

} // namespace

int main(int argc, char **argv) {
    std::signal(SIGPIPE, SIG_IGN);
    if (argc > 1 && std::strcmp(argv[1], "--qt-menubar-window") == 0) {
        return qtMenuBarWindow(argc, argv);
    }
    if (argc > 1 && std::strcmp(argv[1], "--spin") == 0) {
        // Keeps a processor busy, as a build beside the application would, until it is killed.
        std::atomic<unsigned long> turns{0};
        for (;;) {
            turns.fetch_add(1, std::memory_order_relaxed);
        }
    }
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) {
        return RUN_ALL_TESTS(); // listing needs no X server
    }
    tarnwick::test::TempHome processHome;
    tarnwick::test::QtMessageGuard::install();
    const tarnwick::test::Xvfb server;
    if (server.display().isEmpty()) {
        std::fputs("Xvfb did not start\n", stderr);
        return 1;
    }
    display = server.display();
    qputenv("DISPLAY", display);
    qputenv("QT_QPA_PLATFORM", "xcb");
    qunsetenv("WAYLAND_DISPLAY");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tarnwick"));
    program = QCoreApplication::applicationFilePath();
    return RUN_ALL_TESTS();
}
