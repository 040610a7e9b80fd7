// The debug log page: which lines are errors, the live list (300 at most, following the end only when it was
// there), "Copy" and "Copied", and "Log file" revealed through a mock file manager on the test's private
// session bus; the page hosted alone, offscreen in light and dark.
#include "../ui/kit/LanternTestSupport.h"
#include "AccessibleTree.h"

#include "agents/DebugLogView.h"
#include "service/DebugLog.h"
#include "service/DebugLogFile.h"
#include "ui/kit/Palette.h"

#include "DBusHarness.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QClipboard>
#include <QDir>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <QtQml/QQmlExtensionPlugin>

#include <functional>
#include <memory>
#include <vector>

// Feeds lines to a real DebugLog and checks what DebugLogView makes of them, first on the view
// alone and then on the QML page that shows it. The tests without a page read the view's item
// model and can replace its timer and clipboard through Options; the page tests read QML
// properties and the accessibility tree and send real key events. In the page tests the log, the
// view and the engine are declared in that order, so the engine and its page go first and the raw
// view pointer held by the page stays valid. Each page test runs once in light and once in dark.
Q_IMPORT_QML_PLUGIN(Tarnwick_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_AgentsPlugin)

using tarnwick::DebugLog;
using tarnwick::DebugLogFile;
using tarnwick::DebugLogView;
using namespace tarnwick::test;
using namespace std::chrono_literals;

namespace {

// Serves as both the bus name and the interface name when the mock is set up, because the two are
// the same for this service.
const QString fileManagerName = QStringLiteral("org.freedesktop.FileManager1");
const QString fileManagerPath = QStringLiteral("/org/freedesktop/FileManager1");

// Timers the test fires by hand.
struct ManualTimers {
    // Entries stay in the list after they are fired, in the order the view asked for them, so a
    // test can check each delay and run the callbacks by index.
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> started;
    std::function<void(std::chrono::milliseconds, std::function<void()>)> starter() {
        // The closure keeps a pointer to this object, so the object must stay in place and outlive
        // the view whose options hold the closure.
        return [this](std::chrono::milliseconds delay, std::function<void()> then) {
            started.emplace_back(delay, std::move(then));
        };
    }
};

} // namespace

TEST(DebugLogViewRules, ErrorLinesByWordAndByHTTPStatus) {
    struct Case {
        const char *message;
        bool error;
    };
    // Case does not matter (FAILED, http 503), and a word counts inside a longer one (terror,
    // invalidated). A status needs "http" itself before it and an error number after it: "http
    // 200" is no error, and neither is "https 404", where an s stands between.
    const std::vector<Case> cases{
        {"Upload FAILED for batch 3", true},
        {"Auth recovery [codex]: token expired", true},
        {"Key check Codex: HTTP 429 from ingest", true},
        {"GET /v1/x: http 503", true},
        {"permission denied", true},
        {"invalidated cache", true},
        {"Unauthorized", true},
        {"Request timed out", true},
        {"3 errors", true},
        {"terror", true},
        {"redirected to https 404 page", false},
        {"GET /v1/status: http 200", false},
        {"Sent 42 events", false},
        {"", false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(DebugLogView::isError(QString::fromUtf8(c.message)), c.error) << c.message;
    }
    EXPECT_EQ(DebugLogView::subtitle(),
              QStringLiteral("The last 300 lines. Errors show in red. Older lines are in the log file."));
}

TEST(DebugLogViewLines, KeepTheNewest300InPlaceAsTheLogGrows) {
    // Without a file the log lives in memory. The clock is fixed at 09:05:07 UTC, and with the
    // view's zone also set to UTC the time column reads the same on every machine.
    DebugLog log(std::unique_ptr<DebugLogFile>(), [] { return QDateTime(QDate(2025, 3, 1), QTime(9, 5, 7), Qt::UTC); });
    DebugLogView::Options options;
    options.timeZone = QTimeZone::utc();
    DebugLogView view(log, options);
    // Attached while the model is still empty, so it watches the fill to 300 as well as the later
    // replacement, and reports a broken model contract as a warning message.
    QAbstractItemModelTester tester(view.lines(), QAbstractItemModelTester::FailureReportingMode::Warning);
    EXPECT_TRUE(view.isEmpty());
    // Fills the list exactly to its limit, so that the next line is the first that has to push one
    // out.
    for (int i = 0; i < 300; ++i) {
        log.log(QStringLiteral("line %1").arg(i));
    }
    QAbstractItemModel *lines = view.lines();
    ASSERT_EQ(lines->rowCount(), 300);
    EXPECT_FALSE(view.isEmpty());
    // The roles are looked up by name, as QML does. An unknown name would give key 0, which is
    // Qt::DisplayRole, and the text comparisons below would then fail.
    const QHash<int, QByteArray> roles = lines->roleNames();
    const int time = roles.key("time");
    const int message = roles.key("message");
    EXPECT_EQ(lines->data(lines->index(0, 0), time).toString(), QStringLiteral("09:05:07"));
    EXPECT_EQ(lines->data(lines->index(0, 0), message).toString(), QStringLiteral("line 0"));

    QSignalSpy removed(lines, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(lines, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(lines, &QAbstractItemModel::modelReset);
    log.log(QStringLiteral("Upload failed"));
    ASSERT_EQ(lines->rowCount(), 300);
    EXPECT_EQ(lines->data(lines->index(0, 0), message).toString(), QStringLiteral("line 1")) << "the oldest left";
    EXPECT_EQ(lines->data(lines->index(299, 0), message).toString(), QStringLiteral("Upload failed"));
    EXPECT_TRUE(lines->data(lines->index(299, 0), roles.key("isError")).toBool());
    EXPECT_FALSE(lines->data(lines->index(298, 0), roles.key("isError")).toBool());
    EXPECT_EQ(removed.size(), 1);
    EXPECT_EQ(inserted.size(), 1);
    // A reset would make a ListView rebuild its rows, and with that the reader's scroll position
    // could be lost.
    EXPECT_EQ(reset.size(), 0) << "rows change in place";
}

TEST(DebugLogViewCopy, CopiesTheExportAndShowsCopiedForItsOwnTimeEach) {
    DebugLog log{std::unique_ptr<DebugLogFile>()};
    // Declared before the view, so that the starter held in the options stays valid for the view's
    // whole life.
    ManualTimers timers;
    QStringList clipboard;
    DebugLogView::Options options;
    options.after = timers.starter();
    options.copyToClipboard = [&clipboard](QString text) { clipboard << text; };
    DebugLogView view(log, options);
    EXPECT_FALSE(view.hasLogFile());
    log.log(QStringLiteral("one"));
    log.log(QStringLiteral("two"));

    view.copyAll();
    EXPECT_EQ(clipboard, QStringList{log.exportText()});
    EXPECT_TRUE(view.copied());
    EXPECT_EQ(view.copyText(), QStringLiteral("Copied"));
    EXPECT_EQ(view.copyIcon(), QStringLiteral("checkmark"));
    view.copyAll(); // a second copy within the time starts a second timer
    ASSERT_EQ(timers.started.size(), 2u);
    EXPECT_EQ(timers.started[0].first, 1500ms);
    EXPECT_EQ(timers.started[1].first, 1500ms);
    // With copies at 0 ms and 1000 ms, "Copied" would end at 1500 ms, not at 2500 ms: a second
    // copy does not extend the time.
    timers.started[0].second();
    EXPECT_FALSE(view.copied()) << "the first timer still ends it";
    EXPECT_EQ(view.copyText(), QStringLiteral("Copy"));
    EXPECT_EQ(view.copyIcon(), QStringLiteral("doc.on.doc"));
    // The second timer finds the state already ended and must leave it so, not flip it back.
    timers.started[1].second();
    EXPECT_FALSE(view.copied());
}

TEST(DebugLogViewCopy, TheRealTimerEndsCopiedAndTheClipboardGetsPlainText) {
    DebugLog log{std::unique_ptr<DebugLogFile>()};
    log.log(QStringLiteral("hello"));
    // No options here: the view uses its own timer and the application's clipboard.
    DebugLogView view(log);
    QSignalSpy changed(&view, &DebugLogView::copiedChanged);
    view.copyAll();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), log.exportText());
    EXPECT_TRUE(view.copied());
    // wait() needs a signal emitted after it is called, so the change already made by copyAll()
    // cannot satisfy it; what it waits for is the end of "Copied". The ten seconds are a generous
    // limit for a timer of 1.5.
    ASSERT_TRUE(changed.wait(10'000));
    ASSERT_TRUE(waitUntil([&] { return !view.copied(); }));
}

// ---- The page ------------------------------------------------------------------------------------------------

namespace {

// The parameter is true for dark and false for light.
class DebugLogPageTest : public ::testing::TestWithParam<bool> {};

// The named button is an outer item. The press item inside it carries the enabled state, the
// keyboard focus and the accessible name, while visibility is read from the outer one.
QQuickItem *pressOf(QQuickItem *page, const char *button) {
    return part(part(page, button), "diagnosticsPillButtonPress");
}

} // namespace

TEST_P(DebugLogPageTest, AnEmptyLogSaysSoAndOffersNoCopy) {
    AppearanceScope appearance(GetParam());
    DebugLog log{std::unique_ptr<DebugLogFile>()};
    DebugLogView view(log);
    QmlTestEngine qml;
    auto *page = qobject_cast<QQuickItem *>(qml.create(QUrl(QStringLiteral("qrc:/Tarnwick/Agents/DebugLogPage.qml")),
                                                       {{QStringLiteral("view"), QVariant::fromValue(&view)}}));
    ASSERT_NE(page, nullptr);
    ASSERT_FALSE(qml.render(page, QSize(640, 400)).isNull());
    QQuickItem *empty = part(page, "debugLogEmpty");
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->property("text").toString(), QStringLiteral("Nothing logged yet."));
    EXPECT_FALSE(part(page, "debugLogFileButton")->isVisible()) << "no file, no button";
    EXPECT_FALSE(pressOf(page, "debugLogCopyButton")->isEnabled());
    EXPECT_EQ(part(page, "debugLogSubtitle")->property("text").toString(), DebugLogView::subtitle());

    // Read out: the subtitle and the empty state; the disabled copy button is not offered; no list yet.
    QQuickWindow *window = page->window();
    EXPECT_NE(showingNamed(window, QStringLiteral("Nothing logged yet."), QAccessible::StaticText), nullptr);
    EXPECT_NE(showingNamed(window, DebugLogView::subtitle(), QAccessible::StaticText), nullptr);
    EXPECT_TRUE(showingDisabled(window).isEmpty()) << showingDisabled(window).join(", ").toStdString();
    // The list item exists from the start, but while it is empty a screen reader must not come
    // across it.
    EXPECT_FALSE(inAccessibleTree(part(page, "debugLogList")));

    log.log(QStringLiteral("first"));
    // The model takes a line at once, as the tests without a page show; this turn of the event
    // loop lets the page finish whatever it defers.
    QCoreApplication::processEvents();
    EXPECT_TRUE(pressOf(page, "debugLogCopyButton")->isEnabled()) << "enabled as soon as one line exists";
    EXPECT_FALSE(empty->isVisible());

    // The lines are a list on the Tab path, named by the page's title, each line an item read by its time and
    // message; the focus comes in on the newest line and the arrow keys move it line by line.
    log.log(QStringLiteral("second"));
    QCoreApplication::processEvents();
    QAccessibleInterface *list = showingNamed(window, DebugLogView::title(), QAccessible::List);
    ASSERT_NE(list, nullptr);
    QStringList items;
    // Walks everything below the list, so an editable text nested inside a row is found too.
    for (QAccessibleInterface *child : accessibleTree(list)) {
        EXPECT_NE(child->role(), QAccessible::EditableText) << "a line is read as an item, not a text to edit";
        if (child->role() == QAccessible::ListItem) {
            items << child->text(QAccessible::Name);
        }
    }
    ASSERT_EQ(items.size(), 2) << items.join(QLatin1String(" | ")).toStdString();
    // This log uses the real clock, so only the shape of the time can be checked. The anchors make
    // sure that nothing else is read out with the line.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d first$")).match(items[0]).hasMatch())
        << items[0].toStdString();
    EXPECT_TRUE(items[1].endsWith(QStringLiteral(" second")));

    // An item has the active focus only in an active window, so the key tests have to wait for
    // this.
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QQuickItem *copy = pressOf(page, "debugLogCopyButton");
    // Starts on the button just before the list, so that a single Tab enters it.
    copy->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(window, Qt::Key_Tab);
    const auto focusedName = [&] { return accessibleName(window->activeFocusItem()); };
    ASSERT_TRUE(waitUntil([&] { return focusedName() == items[1]; })) << focusedName().toStdString();
    QAccessibleInterface *focused = QAccessible::queryAccessibleInterface(window->activeFocusItem());
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->role(), QAccessible::ListItem);
    EXPECT_TRUE(focused->state().selected);
    QTest::keyClick(window, Qt::Key_Up);
    EXPECT_EQ(focusedName(), items[0]);
    QTest::keyClick(window, Qt::Key_Down);
    EXPECT_EQ(focusedName(), items[1]);
    // One Tab stop: Shift+Tab leaves the list for the button before it.
    QTest::keyClick(window, Qt::Key_Backtab, Qt::ShiftModifier);
    // If every line were a Tab stop of its own, the focus would now be on "first" and not on the
    // button.
    EXPECT_EQ(window->activeFocusItem(), copy);
}

TEST_P(DebugLogPageTest, NewLinesFollowTheEndOnlyWhenTheListWasThere) {
    const bool dark = GetParam();
    AppearanceScope appearance(dark);
    TempHome home;
    DBusMock fileManager(DBusMock::Object{fileManagerName, fileManagerPath, fileManagerName});
    // "ass" is the D-Bus signature for an array of strings followed by a string: the URIs to show
    // and a startup id.
    fileManager.callMock(fileManagerPath, QStringLiteral("AddMethod"),
                         {fileManagerName, QStringLiteral("ShowItems"), QStringLiteral("ass"), QString(), QString()});
    DebugLog log(home.file(QStringLiteral("logs")));
    for (int i = 0; i < 300; ++i) {
        log.log(i % 7 == 3 ? QStringLiteral("Key check Codex failed: HTTP 401 line %1").arg(i)
                           : QStringLiteral("[ClaudeScanner] sent %1 sessions").arg(i));
    }
    log.flush();
    DebugLogView view(log);
    QmlTestEngine qml;
    auto *page = qobject_cast<QQuickItem *>(qml.create(QUrl(QStringLiteral("qrc:/Tarnwick/Agents/DebugLogPage.qml")),
                                                       {{QStringLiteral("view"), QVariant::fromValue(&view)}}));
    ASSERT_NE(page, nullptr);
    ASSERT_FALSE(qml.render(page, QSize(640, 420)).isNull());
    auto *list = part(page, "debugLogList");
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(waitUntil([&] { return list->property("atYEnd").toBool(); })) << "opens at the end";
    QQuickItem *title = part(page, "debugLogTitle");
    ASSERT_NE(title, nullptr);
    EXPECT_GE(title->mapToScene(QPointF(0, 0)).y(), 0.0) << "the header stays above the list, on the page";
    EXPECT_LE(part(page, "debugLogCard")->mapToScene(QPointF(0, part(page, "debugLogCard")->height())).y(), 420.0);

    page->window()->setColor(tarnwick::Palette::page.resolve(dark)); // the settings window's own background
    const QImage picture = qml.render(page, QSize(640, 420));
    const QString folder = QStringLiteral(TARNWICK_BINARY_DIR "/test-artifacts");
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(picture.save(
        folder + (dark ? QStringLiteral("/debug-log-page-dark.png") : QStringLiteral("/debug-log-page-light.png"))));
    // A blank page would have only a few colours; text and controls bring many more.
    EXPECT_GT(distinctColours(picture, 128), 16);

    // At the end: a new line pulls the list along.
    log.log(QStringLiteral("newest at the end"));
    QCoreApplication::processEvents();
    // One line came in and one went out, so the count alone would not show that anything changed.
    EXPECT_EQ(list->property("count").toInt(), 300);
    EXPECT_TRUE(view.atBottom());
    ASSERT_TRUE(waitUntil([&] { return list->property("atYEnd").toBool(); }));

    // Scrolled up: new lines leave it where it is.
    QMetaObject::invokeMethod(list, "positionViewAtBeginning");
    QCoreApplication::processEvents();
    // Taken after the jump has settled. The next line also removes the oldest row, right where the
    // reader is looking, and the position must hold all the same.
    const qreal top = list->property("contentY").toReal();
    log.log(QStringLiteral("another"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(view.atBottom());
    EXPECT_EQ(list->property("contentY").toReal(), top);
    EXPECT_FALSE(list->property("atYEnd").toBool());

    // "Log file" shows the file in the file manager.
    QQuickItem *reveal = pressOf(page, "debugLogFileButton");
    ASSERT_NE(reveal, nullptr);
    EXPECT_TRUE(part(page, "debugLogFileButton")->isVisible());
    EXPECT_EQ(accessibleName(reveal), QStringLiteral("Log file"));
    reveal->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(page->window(), Qt::Key_Space);
    // The request crosses the session bus, so the mock may record it some time after the key
    // press.
    ASSERT_TRUE(waitUntil([&] { return !fileManager.methodCalls(fileManagerPath).isEmpty(); }));
    const QVariantList call = fileManager.methodCalls(fileManagerPath).first().toList();
    EXPECT_EQ(call.value(1).toString(), QStringLiteral("ShowItems"));
    // The first argument is a list with one file URL, compared in its encoded form so that special
    // characters in the path match too.
    EXPECT_EQ(call.value(2).toList().value(0).toStringList(),
              QStringList{QUrl::fromLocalFile(view.logFilePath()).toString(QUrl::FullyEncoded)});

    // "Copy" from the keyboard.
    QQuickItem *copy = pressOf(page, "debugLogCopyButton");
    copy->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(page->window(), Qt::Key_Return);
    // Needs no wait: copying finishes within the key press.
    EXPECT_TRUE(view.copied());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), log.exportText());
    EXPECT_EQ(accessibleName(copy), QStringLiteral("Copied"));
}

INSTANTIATE_TEST_SUITE_P(Appearances, DebugLogPageTest, ::testing::Bool(), appearanceName);
