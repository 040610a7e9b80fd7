// The About page with the Diagnostics and Logs pages it leads to, and the Account page, offscreen in light and
// dark.
#include "../ui/kit/LanternTestSupport.h"

#include "DebugLogView.h"
#include "DiagnosticsView.h"
#include "SettingsPageTestSupport.h"
#include "SettingsView.h"
#include "platform/Preferences.h"
#include "service/DebugLog.h"
#include "settings/SettingsStyle.h"
#include "ui/kit/Palette.h"

#include "AccessibleTree.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <algorithm>
#include <memory>
#include <utility>

// Checks the models behind the settings pages directly, then loads the QML pages and works them
// with simulated clicks and keys. A Harness owns the preferences, the router and the view; the
// router's tab decides which page shows, and the tests both set it and read it back after a click.
// Outside effects such as opening a link, quitting or signing out are callbacks that the tests
// replace with counters and lists. The diagnostics and log views belong to the test that makes
// them: the view holds plain pointers to them, is told of a change through servicesSet(), and has
// them cleared before they go.
Q_IMPORT_QML_PLUGIN(Tarnwick_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_AgentsPlugin)

using tarnwick::DebugLog;
using tarnwick::DebugLogView;
using tarnwick::DiagnosticCheck;
using tarnwick::DiagnosticsOperations;
using tarnwick::DiagnosticsView;
using tarnwick::SettingsAboutPage;
using tarnwick::SettingsAccount;
using tarnwick::SettingsAccountPage;
using tarnwick::SettingsPageState;
using tarnwick::SettingsRouter;
using tarnwick::SettingsTab;
using tarnwick::SettingsView;
using tarnwick::SourceStatus;
using tarnwick::platform::Preferences;
using namespace tarnwick::test;

namespace {

// Gives the first match, or null when there is none, because value(0) on an empty list returns a
// default pointer where first() would not be allowed. A caller that dereferences the result at
// once relies on the part being there.
QQuickItem *named(QQuickItem *root, const char *name) {
    return partsNamed(root, QString::fromLatin1(name)).value(0);
}

// Mouse events are sent to the window, so the centre is mapped from the item's own coordinates to
// the scene's. An unscaled item of 40 by 20 at (100, 50) gives (120, 60). The item must already be
// laid out, or its size and place are not yet the ones on screen.
QPoint centreOf(QQuickItem *item) {
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// The order of the members matters: they are destroyed from the last to the first, so the view
// goes before the router and the preferences it was built on, and the temporary folder goes last.
struct Harness {
    QTemporaryDir dir;
    std::unique_ptr<Preferences> preferences;
    SettingsRouter router;
    std::unique_ptr<SettingsView> view;

    // Must run before the view is used, since the pointer is null until then. The preferences come
    // first because the view is built on them, and their file lies in the temporary folder, so a
    // test neither reads nor changes the user's own. The returned reference is good for as long as
    // the harness keeps this view.
    SettingsView &make(QList<SourceStatus> statuses = {}) {
        preferences = std::make_unique<Preferences>(dir.filePath(QStringLiteral("prefs.json")));
        view = makeSettingsView(router, *preferences, std::move(statuses));
        return *view;
    }
};

// The default height gives a page plenty of room, so the parts that are clicked lie inside the
// window. The log test passes a lower height to make its list overflow.
QQuickItem *load(QmlTestEngine &qml, SettingsView &view, QSize size = QSize(640, 1000)) {
    return loadSettingsPage(qml, view, size);
}

QQuickItem *layerItem(QQuickItem *root, const QString &tab) {
    return settingsLayerPage(root, tab);
}

// The parameter is true for dark and false for light.
class SettingsInfoPages : public ::testing::TestWithParam<bool> {};

} // namespace

// The two parts fall back separately: an empty version reads "dev", and an empty build drops the
// brackets along with the number. So "" with "412" gives "Version dev (412)", while "1.8.0" with
// "" gives just "Version 1.8.0".
TEST(SettingsAboutPage, VersionTextFromTheBuildsVersionAndBuild) {
    const struct {
        const char *version;
        const char *build;
        const char *text;
    } cases[] = {
        {"1.8.0", "412", "Version 1.8.0 (412)"},
        {"1.8.0", "", "Version 1.8.0"},
        {"", "412", "Version dev (412)"},
        {"", "", "Version dev"},
    };
    for (const auto &entry : cases) {
        EXPECT_EQ(SettingsAboutPage::versionText(QString::fromLatin1(entry.version), QString::fromLatin1(entry.build)),
                  QString::fromLatin1(entry.text));
    }
    EXPECT_EQ(SettingsAboutPage::siteDomain(QStringLiteral("https://tarnwick.app")), QStringLiteral("tarnwick.app"));
}

// Updates come from the package manager here, and the built-in sounds are synthesised by the build.
TEST(SettingsAboutPage, UpdatesAndCreditsSayWhatIsTrueHere) {
    const QVariantMap texts = SettingsAboutPage::texts();
    EXPECT_EQ(texts.value("updatesDetail").toString(),
              "The package manager that installed Tarnwick updates it, along with the rest of the system.");
    EXPECT_EQ(texts.value("creditsText").toString(),
              "The built-in sounds were made for Tarnwick from synthesised tones and voices. Packs you add keep the "
              "credits of their own makers.");
}

// No text of these pages calls the user's computer by another system's name.
TEST(SettingsAboutPage, PagesSpeakOfTheComputer) {
    // The word boundaries keep "Mac" from matching inside a longer word such as "Machine", which
    // is why "MacBook" and "macOS" are listed on their own. The match is case-sensitive.
    const QRegularExpression foreign(QStringLiteral("\\bMac\\b|MacBook|macOS|Finder|Keychain|System Settings|⌘"));
    const std::pair<const char *, QVariantMap> pages[] = {
        {"about", SettingsAboutPage::texts()},
        {"account", SettingsAccountPage::texts()},
        {"general, notifications and tools", SettingsView::texts()},
    };
    for (const auto &[page, texts] : pages) {
        for (auto it = texts.constBegin(); it != texts.constEnd(); ++it) {
            // Only the values are matched, as they are what a user reads. A key such as
            // "thisMacSection" may keep its name and is printed just to show which text failed.
            EXPECT_FALSE(foreign.match(it.value().toString()).hasMatch()) << page << ": " << it.key().toStdString();
        }
    }
    EXPECT_EQ(SettingsAccountPage::texts().value("thisMacSection").toString(), "This computer");
    EXPECT_EQ(SettingsAccountPage::texts().value("signOutTitle").toString(), "Sign out of this computer");
}

TEST(SettingsAboutPage, ActionsCallTheirCallbacksAndTheRowsOnlyMoveTheTab) {
    SettingsRouter router;
    // The page needs no more than a router here, so a change of tab can be read straight from it
    // without a view or any QML.
    SettingsAboutPage about(&router);
    about.checkForUpdates();
    about.openWebsite();
    about.quit(); // nothing set: nothing happens

    int checks = 0;
    int quits = 0;
    QList<QUrl> opened;
    about.onCheckForUpdates = [&] { ++checks; };
    about.onQuit = [&] { ++quits; };
    about.openURL = [&](const QUrl &url) { opened.append(url); };
    // The callback is set by now but the site is not, so this shows that an empty site alone is
    // enough to stop the link from opening.
    about.openWebsite();
    EXPECT_TRUE(opened.isEmpty()) << "no site set";
    about.setSiteURL(QStringLiteral("https://tarnwick.app"));
    about.checkForUpdates();
    about.openWebsite();
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://tarnwick.app"))});
    // The counters are compared again after other actions, to show that no action sets off
    // another's callback: quits stays 0 until quit() is called, and checks stays 1 after it.
    EXPECT_EQ(quits, 0);
    about.openDiagnostics();
    EXPECT_EQ(router.tab(), SettingsTab::diagnostics);
    about.openLogs();
    EXPECT_EQ(router.tab(), SettingsTab::logs);
    about.quit();
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(checks, 1);
    // The rows lead to pages of their own, which the tab bar leaves out.
    Harness h;
    // The bar's keys come from a full view, so a fresh harness is made; the router used above has
    // no view attached.
    const std::vector<SettingsTab> inBar = h.make().tabBarKeys();
    EXPECT_EQ(std::count(inBar.begin(), inBar.end(), SettingsTab::diagnostics), 0);
    EXPECT_EQ(std::count(inBar.begin(), inBar.end(), SettingsTab::logs), 0);
}

TEST_P(SettingsInfoPages, AboutPageRowsCreditsAndTheWayToDiagnosticsAndBack) {
    const bool dark = GetParam();
    AppearanceScope appearance(dark);
    Harness h;
    SettingsView &view = h.make();
    view.about()->setVersion(QStringLiteral("1.8.0"), QStringLiteral("412"));
    view.about()->setSiteURL(QStringLiteral("https://tarnwick.app"));
    int checks = 0;
    view.about()->onCheckForUpdates = [&] { ++checks; };
    DiagnosticsOperations operations;
    int runs = 0;
    operations.runChecks = [&]() -> QCoro::Task<QList<DiagnosticCheck>> {
        ++runs;
        co_return DiagnosticCheck::initialList();
    };
    DiagnosticsView diagnostics(DiagnosticCheck::initialList(), operations);
    DebugLog log(h.dir.filePath(QStringLiteral("logs")));
    DebugLogView logView(log);
    view.diagnostics = &diagnostics;
    view.debugLog = &logView;
    // Called once both pointers are set, so the view learns of the two together, and before the
    // QML is loaded, so the pages find them from the start.
    view.servicesSet();
    h.router.setTab(SettingsTab::about);

    QmlTestEngine qml;
    QQuickItem *root = load(qml, view);
    ASSERT_NE(root, nullptr);
    QQuickItem *page = layerItem(root, QStringLiteral("about"));
    ASSERT_NE(page, nullptr);
    // This is a snapshot of the texts showing now. The later test for "Check now" reads the same
    // list, so it speaks of the page before setChecksForUpdates(true).
    const QStringList shown = shownTexts(page);
    for (const char *text : {"Tarnwick", "Version 1.8.0 (412)", "Updates", "Website", "tarnwick.app", "Open",
                             "Something not working?", "Diagnostics", "Run the checks, and fix what they find.", "Logs",
                             "What the app has been doing, newest last.", "Sound credits", "Quit Tarnwick"}) {
        EXPECT_TRUE(shown.contains(QString::fromLatin1(text))) << text;
    }
    EXPECT_EQ(accessibleText(named(page, "aboutName")), QStringLiteral("Tarnwick"));
    // The rows' words are in the accessibility tree, not only their buttons.
    for (const QString &said : {QStringLiteral("Updates"), QStringLiteral("Website"),
                                SettingsAboutPage::texts().value(QStringLiteral("updatesDetail")).toString()}) {
        EXPECT_NE(tarnwick::test::showingNamed(root->window(), said, QAccessible::StaticText), nullptr)
            << said.toStdString();
    }
    keepSettingsScreenshot(qml, root, QStringLiteral("about"), dark);

    // Where the package manager updates the app there is nothing to check: no "Check now". An updater of the
    // app's own brings it.
    EXPECT_FALSE(named(page, "checkNowButton")->isVisible());
    EXPECT_FALSE(shown.contains(QStringLiteral("Check now")));
    view.about()->setChecksForUpdates(true);
    // An assertion that stops the test, because a click at the centre of a hidden button would
    // land on whatever else is there and the count below would mislead.
    ASSERT_TRUE(named(page, "checkNowButton")->isVisible());
    QTest::mouseClick(root->window(), Qt::LeftButton, {}, centreOf(named(page, "checkNowButton")));
    EXPECT_EQ(checks, 1);

    // The credits open and close; the chevron turns with them.
    QQuickItem *credits = named(page, "creditsRow");
    QQuickItem *chevron = named(page, "creditsChevron");
    QQuickItem *line = named(page, "creditsLine");
    EXPECT_EQ(accessibleText(credits), QStringLiteral("Sound credits, hidden"));
    // Whether the credits are open is said in the name, "Sound credits, hidden", so the
    // description stays empty and the state is not given twice.
    EXPECT_EQ(accessibleText(credits, QAccessible::Description), QString());
    EXPECT_FALSE(line->isVisible());
    QStringList values;
    // The first press opens the credits and the second closes them: press 0 expects the line
    // visible and the chevron at 90 degrees, press 1 expects it hidden and the chevron back at 0.
    for (int press = 0; press < 2; ++press) {
        QTest::mouseClick(root->window(), Qt::LeftButton, {}, centreOf(credits));
        values.append(accessibleText(credits));
        EXPECT_EQ(line->isVisible(), press == 0);
        // The line's visibility is checked at once, but the rotation is waited for, as it may take
        // a while to reach its end value.
        EXPECT_TRUE(waitUntil([&] { return chevron->rotation() == (press == 0 ? 90 : 0); }));
    }
    EXPECT_EQ(values, (QStringList{QStringLiteral("Sound credits, shown"), QStringLiteral("Sound credits, hidden")}));

    // Space on the focused Diagnostics row leads there; "Back to About" returns.
    QQuickItem *diagnosticsRow = named(page, "diagnosticsLinkRow");
    EXPECT_EQ(accessibleText(diagnosticsRow), QStringLiteral("Diagnostics"));
    // The key goes to the window, which passes it to the item with focus, so the row must hold the
    // focus before Space is sent.
    diagnosticsRow->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(root->window(), Qt::Key_Space);
    ASSERT_EQ(h.router.tab(), SettingsTab::diagnostics);
    QQuickItem *diagnosticsPage = layerItem(root, QStringLiteral("diagnostics"));
    ASSERT_NE(diagnosticsPage, nullptr);
    // Both the page's content and the first run may come after the change of tab, so the two are
    // waited for together. The lookup has to be repeated in the condition, since it gives null
    // until the page exists.
    EXPECT_TRUE(waitUntil([&] { return named(diagnosticsPage, "diagnosticsPage") != nullptr && runs > 0; }));
    // Draws the page that has just been shown, so that it is laid out before its picture is kept
    // and before the centre of its back button is worked out.
    qml.render(root, root->size().toSize());
    keepSettingsScreenshot(qml, root, QStringLiteral("diagnostics"), dark);
    QTest::mouseClick(root->window(), Qt::LeftButton, {}, centreOf(named(diagnosticsPage, "backToAboutButton")));
    EXPECT_EQ(h.router.tab(), SettingsTab::about);

    // The About item found before the trip to Diagnostics is used again, which holds only because
    // that page stays built while another tab shows.
    QTest::mouseClick(root->window(), Qt::LeftButton, {}, centreOf(named(page, "logsLinkRow")));
    ASSERT_EQ(h.router.tab(), SettingsTab::logs);
    QQuickItem *logsPage = layerItem(root, QStringLiteral("logs"));
    ASSERT_NE(logsPage, nullptr);
    EXPECT_NE(named(logsPage, "debugLogPage"), nullptr);
    keepSettingsScreenshot(qml, root, QStringLiteral("logs"), dark);
    // The two views are locals declared after the harness, so they are destroyed before the
    // settings view. Clearing the pointers and announcing it keeps that view from holding on to
    // objects that are gone.
    view.diagnostics = nullptr;
    view.debugLog = nullptr;
    view.servicesSet();
}

// The rows to Diagnostics and Logs are buttons that say their title as their name and their line as their
// description, once each: their texts inside are not read out again, by the bridge on or off.
TEST(SettingsAboutPage, TheRowsToDiagnosticsAndLogsSayTheirWordsOnce) {
    for (const bool reader : {false, true}) {
        SCOPED_TRACE(reader ? "screen reader on" : "screen reader off");
        QAccessible::setActive(reader);
        // Accessibility is switched on for the whole process, so the guard turns it off again
        // however this round ends, even when an assertion returns early.
        const auto off = qScopeGuard([] { QAccessible::setActive(false); });
        Harness h;
        SettingsView &view = h.make();
        h.router.setTab(SettingsTab::about);
        QmlTestEngine qml;
        QQuickItem *root = load(qml, view);
        ASSERT_NE(root, nullptr);
        QQuickItem *page = layerItem(root, QStringLiteral("about"));
        ASSERT_NE(page, nullptr);
        const QVariantMap texts = SettingsAboutPage::texts();
        const struct {
            const char *row;
            const char *title;
            const char *detail;
        } rows[] = {{"diagnosticsLinkRow", "diagnosticsTitle", "diagnosticsDetail"},
                    {"logsLinkRow", "logsTitle", "logsDetail"}};
        // Gathered once for the whole window rather than for each row, so words repeated anywhere
        // outside the row are counted as well.
        const QList<QAccessibleInterface *> showing = showingAccessibles(root->window());
        for (const auto &row : rows) {
            SCOPED_TRACE(row.row);
            const QString title = texts.value(QString::fromLatin1(row.title)).toString();
            const QString detail = texts.value(QString::fromLatin1(row.detail)).toString();
            QQuickItem *item = named(page, row.row);
            ASSERT_NE(item, nullptr);
            QAccessibleInterface *face = QAccessible::queryAccessibleInterface(item);
            ASSERT_NE(face, nullptr);
            EXPECT_EQ(face->text(QAccessible::Name), title);
            EXPECT_EQ(face->text(QAccessible::Description), detail);
            // The count further down takes an element once even if its name and description are
            // the same words, so that case has to be ruled out here.
            EXPECT_NE(face->text(QAccessible::Name), face->text(QAccessible::Description));
            // These are the elements below the row, not the row itself, whose own name is the
            // title and would fail the comparison.
            for (QAccessibleInterface *inside : accessibleTree(face)) {
                EXPECT_NE(inside->text(QAccessible::Name), title);
                EXPECT_NE(inside->text(QAccessible::Name), detail);
            }
            // Counts the showing elements that have exactly these words as name or description.
            // The title should be found once, as the row's name, and the detail once, as its
            // description; a text inside the row that was also exposed would make it 2.
            const auto said = [&](const QString &words) {
                return std::count_if(showing.begin(), showing.end(), [&](QAccessibleInterface *each) {
                    return each->text(QAccessible::Name) == words || each->text(QAccessible::Description) == words;
                });
            };
            EXPECT_EQ(said(title), 1);
            EXPECT_EQ(said(detail), 1);
        }
    }
}

// The Diagnostics and Logs pages stay built while other tabs show: each visit runs the checks again, and each
// visit opens the log at its end, its last line laid out on screen.
TEST_P(SettingsInfoPages, EveryVisitRunsTheChecksAndOpensTheLogAtItsEnd) {
    AppearanceScope appearance(GetParam());
    Harness h;
    SettingsView &view = h.make();
    DiagnosticsOperations operations;
    int runs = 0;
    operations.runChecks = [&]() -> QCoro::Task<QList<DiagnosticCheck>> {
        ++runs;
        co_return DiagnosticCheck::initialList();
    };
    DiagnosticsView diagnostics(DiagnosticCheck::initialList(), operations);
    DebugLog log(h.dir.filePath(QStringLiteral("logs")));
    // These 120 lines and the one after them make 121, far more than fit in a window 560 high, so
    // the start and the end of the log cannot both be on screen.
    for (int i = 0; i < 120; ++i) {
        // Long enough to wrap at the page's width: the rows' heights come from their wrapped messages.
        log.log(QStringLiteral("[Scanner %1] ").arg(i) +
                QString(QStringLiteral("sent the sessions again ")).repeated(6));
    }
    log.log(QStringLiteral("the newest line"));
    // Flushed before the view is built on the log, so the view does not start from a log that is
    // still being written.
    log.flush();
    DebugLogView logView(log);
    view.diagnostics = &diagnostics;
    view.debugLog = &logView;
    view.servicesSet();
    // Runs on every way out of the test, including a failed assertion. Being declared after the
    // two views it acts before they are destroyed, and the QML engine, declared later still, is
    // already gone by then.
    const auto cleared = qScopeGuard([&] {
        view.diagnostics = nullptr;
        view.debugLog = nullptr;
        view.servicesSet();
    });
    h.router.setTab(SettingsTab::diagnostics);

    QmlTestEngine qml;
    QQuickItem *root = load(qml, view, QSize(640, 560));
    ASSERT_NE(root, nullptr);
    // Waits for the run to end as well as to begin, so that the second visit does not fall into a
    // run still under way, which could leave the count at 1.
    ASSERT_TRUE(waitUntil([&] { return runs == 1 && !diagnostics.isRunning(); }));
    h.router.setTab(SettingsTab::about);
    // Lets anything queued by the change of tab run first; otherwise an unwanted run could come
    // just after the count was read.
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1) << "not while another tab shows";
    h.router.setTab(SettingsTab::diagnostics);
    ASSERT_TRUE(waitUntil([&] { return runs == 2 && !diagnostics.isRunning(); })) << "the second visit runs them again";

    h.router.setTab(SettingsTab::logs);
    QQuickItem *logsPage = layerItem(root, QStringLiteral("logs"));
    ASSERT_NE(logsPage, nullptr);
    QQuickItem *list = named(logsPage, "debugLogList");
    ASSERT_NE(list, nullptr);
    // True when the last row is built and lies wholly inside the list's visible area. A list
    // creates items only for rows near that area, so itemAtIndex gives null for a far one, and
    // that counts as not showing. With 121 rows it asks for index 120; with none it asks for -1
    // and also gets null.
    const auto lastLineShows = [&] {
        const int count = list->property("count").toInt();
        QQuickItem *last = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, last), Q_ARG(int, count - 1));
        if (last == nullptr || !last->isVisible()) {
            return false;
        }
        const QPointF top = last->mapToItem(list, QPointF(0, 0));
        // The half pixel allows for fractional heights. In a list 480 high, a row of 40 passes
        // with its top at 440 or 440.4, as 480.4 is within 480.5, but fails at 441.
        return top.y() >= 0 && top.y() + last->height() <= list->height() + 0.5;
    };
    // One pass is not enough to rely on: drawing gives the wrapped rows their real heights, which
    // changes the length of the content and can move the end of the list, so drawing and event
    // handling are repeated.
    const auto settled = [&] {
        for (int turn = 0; turn < 3; ++turn) {
            qml.render(root, root->size().toSize());
            QCoreApplication::processEvents();
        }
    };
    settled();
    EXPECT_TRUE(lastLineShows()) << "the first visit opens at the end";

    QMetaObject::invokeMethod(list, "positionViewAtBeginning");
    // The list is moved by code, not by a user's scrolling, so the view is told directly that it
    // is no longer at the end. This is the state a reader who scrolled up would leave behind.
    logView.setAtBottom(false);
    settled();
    // Without this the check after the return would prove nothing, since the list might never have
    // left its end.
    ASSERT_FALSE(lastLineShows());
    h.router.setTab(SettingsTab::about);
    QCoreApplication::processEvents();
    h.router.setTab(SettingsTab::logs);
    settled();
    EXPECT_TRUE(lastLineShows()) << "a later visit opens at the end too";
    EXPECT_TRUE(logView.atBottom()) << "and follows new lines from there";
}

// The avatar is the first character of the e-mail in upper case, or "?" when the address is absent
// or empty. A digit stays as it is, and one letter may become two: "ß" gives "SS".
TEST(SettingsAccountPage, TextsFromTheAccountRecord) {
    const struct {
        std::optional<QString> email;
        const char *avatar;
    } avatars[] = {
        {std::nullopt, "?"},
        {QString(), "?"},
        {QStringLiteral("ada@example.com"), "A"},
        {QStringLiteral("7seas@example.com"), "7"},
        {QStringLiteral("émile@example.com"), "É"},
        {QStringLiteral("ßig@example.com"), "SS"},
        // A character outside the basic plane is one code point, not half of one.
        {QString::fromUcs4(U"\U00010428x@example.com"), "\xF0\x90\x90\x80"},
    };
    for (const auto &entry : avatars) {
        EXPECT_EQ(SettingsAccountPage::avatarText(entry.email), QString::fromUtf8(entry.avatar))
            << entry.email.value_or(QStringLiteral("(none)")).toStdString();
    }
    // Only 1 takes the singular; 0 reads "0 tools", like the larger numbers.
    EXPECT_EQ(SettingsAccountPage::toolsText(0), QStringLiteral("0 tools connected"));
    EXPECT_EQ(SettingsAccountPage::toolsText(1), QStringLiteral("1 tool connected"));
    EXPECT_EQ(SettingsAccountPage::toolsText(3), QStringLiteral("3 tools connected"));
    // The ellipsis is added to whatever is given, without cutting it: "tw_ab" becomes "tw_ab…"
    // though it is shorter than the other key. With no key at all the text is "None".
    EXPECT_EQ(SettingsAccountPage::keyText(QStringLiteral("tw_abc12345")), QStringLiteral("tw_abc12345…"));
    EXPECT_EQ(SettingsAccountPage::keyText(QStringLiteral("tw_ab")), QStringLiteral("tw_ab…"));
    EXPECT_EQ(SettingsAccountPage::keyText(std::nullopt), QStringLiteral("None"));

    SettingsAccountPage page(nullptr);
    EXPECT_EQ(page.nameText(), QStringLiteral("Signed in"));
    EXPECT_FALSE(page.hasPlan());
    page.setAccount({QStringLiteral("ada@example.com"), QStringLiteral("Max"), std::nullopt});
    EXPECT_EQ(page.nameText(), QStringLiteral("ada@example.com"));
    EXPECT_EQ(page.planText(), QStringLiteral("Claude Max"));
    // The site's address gives the domain named in the sign-out text. The links further down are
    // built from the web base URL, which is set separately.
    page.setSiteURL(QStringLiteral("https://tarnwick.app"));
    EXPECT_EQ(
        page.signOutDetail(),
        QStringLiteral("Stops tracking here and revokes this computer's key. Your history stays on tarnwick.app."));

    // The web pages open on the web app; sign-out only calls its callback.
    QList<QUrl> opened;
    int signOuts = 0;
    // No callback is set yet, so these two calls must pass without effect; the list and the
    // counter below start from nothing.
    page.signOut();
    page.manageAccount();
    page.openURL = [&](const QUrl &url) { opened.append(url); };
    page.onSignOut = [&] { ++signOuts; };
    page.setWebBaseURL(QStringLiteral("https://tarnwick.app"));
    page.manageAccount();
    page.openDashboard();
    // Lists are compared in order, so this also shows that each call opened one page and that none
    // was opened before the callback was set.
    EXPECT_EQ(opened, (QList<QUrl>{QUrl(QStringLiteral("https://tarnwick.app/settings/account")),
                                   QUrl(QStringLiteral("https://tarnwick.app/dashboard"))}));
    EXPECT_EQ(signOuts, 0);
    page.signOut();
    EXPECT_EQ(signOuts, 1);
    EXPECT_EQ(opened.size(), 2);
}

TEST_P(SettingsInfoPages, AccountPageWithAndWithoutAnEmailAndAPlan) {
    const bool dark = GetParam();
    AppearanceScope appearance(dark);
    Harness h;
    SourceStatus one;
    one.id = QStringLiteral("claude");
    one.displayName = QStringLiteral("Claude Code");
    SettingsView &view = h.make({one});
    view.account()->setSiteURL(QStringLiteral("https://tarnwick.app"));
    view.account()->setWebBaseURL(QStringLiteral("https://tarnwick.app"));
    QList<QUrl> opened;
    int signOuts = 0;
    view.account()->openURL = [&](const QUrl &url) { opened.append(url); };
    view.account()->onSignOut = [&] { ++signOuts; };
    h.router.setTab(SettingsTab::account);
    QmlTestEngine qml;
    QQuickItem *root = load(qml, view);
    ASSERT_NE(root, nullptr);
    QQuickItem *page = layerItem(root, QStringLiteral("account"));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(named(page, "accountName")->property("text").toString(), QStringLiteral("Signed in"));
    EXPECT_EQ(named(page, "accountAvatarText")->property("text").toString(), QStringLiteral("?"));
    // The chip is hidden while the account has no plan and appears once one is set, without the
    // page being loaded again.
    EXPECT_FALSE(named(page, "accountPlanChip")->isVisible());
    EXPECT_EQ(named(page, "accountToolsChip")->property("text").toString(), QStringLiteral("1 tool connected"));
    EXPECT_EQ(named(page, "accountKey")->property("text").toString(), QStringLiteral("None"));

    // An e-mail and a key that would be markup stay plain text.
    view.account()->setAccount(
        {QStringLiteral("<b>bo</b>@example.com"), QStringLiteral("Pro"), QStringLiteral("tw_<i>x</i>12")});
    EXPECT_EQ(named(page, "accountName")->property("text").toString(), QStringLiteral("<b>bo</b>@example.com"));
    EXPECT_EQ(named(page, "accountAvatarText")->property("textFormat").toInt(), int(Qt::PlainText));
    // The first character of the address is the opening bracket, shown as it is, because the
    // avatar takes no special care of markup and relies on the plain text format checked above.
    EXPECT_EQ(named(page, "accountAvatarText")->property("text").toString(), QStringLiteral("<"));
    EXPECT_TRUE(named(page, "accountPlanChip")->isVisible());
    EXPECT_EQ(named(page, "accountPlanChip")->property("text").toString(), QStringLiteral("Claude Pro"));
    EXPECT_EQ(named(page, "accountKey")->property("text").toString(), QStringLiteral("tw_<i>x</i>12…"));
    // The same status is given three times and the chip says 3, so entries are counted as they
    // come, without dropping duplicates.
    view.pageState()->setSourceStatuses({one, one, one});
    EXPECT_EQ(named(page, "accountToolsChip")->property("text").toString(), QStringLiteral("3 tools connected"));
    const QStringList shown = shownTexts(page);
    for (const char *text : {"Reporting key", "Your numbers, in full",
                             "History, boards and badges live on the dashboard.", "Sign out of this computer"}) {
        EXPECT_TRUE(shown.contains(QString::fromLatin1(text))) << text;
    }
    // The longer name, the key and the plan chip can shift the layout, so the page is drawn again
    // before the picture is kept and the buttons' centres are worked out.
    qml.render(root, root->size().toSize());
    keepSettingsScreenshot(qml, root, QStringLiteral("account"), dark);

    QTest::mouseClick(root->window(), Qt::LeftButton, {}, centreOf(named(page, "manageAccountButton")));
    QTest::mouseClick(root->window(), Qt::LeftButton, {}, centreOf(named(page, "openDashboardButton")));
    EXPECT_EQ(opened, (QList<QUrl>{QUrl(QStringLiteral("https://tarnwick.app/settings/account")),
                                   QUrl(QStringLiteral("https://tarnwick.app/dashboard"))}));
    // The pressable part is looked up inside the sign-out button, as named() takes the first match
    // and a search of the whole page could find the same part in another button.
    QQuickItem *signOut = named(named(page, "signOutButton"), "pillButtonPress");
    signOut->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(root->window(), Qt::Key_Return);
    EXPECT_EQ(signOuts, 1);
    // Still the two pages from before: signing out opens nothing in the browser.
    EXPECT_EQ(opened.size(), 2);
}

// Runs each TEST_P above twice, for false and true, with the name of the appearance in the test's
// name. The plain TESTs run once.
INSTANTIATE_TEST_SUITE_P(Appearances, SettingsInfoPages, ::testing::Bool(), appearanceName);
