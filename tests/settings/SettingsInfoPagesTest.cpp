// The About page with the Diagnostics and Logs pages it leads to, the Account page, and the Screensaver page
// over a fake saver environment, offscreen in light and dark.
#include "../ui/kit/LanternTestSupport.h"

#include "DebugLogView.h"
#include "DiagnosticsView.h"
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

#include <memory>
#include <utility>

Q_IMPORT_QML_PLUGIN(Tarnwick_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_AgentsPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_SaverAppPlugin)

using tarnwick::DebugLog;
using tarnwick::DebugLogView;
using tarnwick::DiagnosticCheck;
using tarnwick::DiagnosticsOperations;
using tarnwick::DiagnosticsView;
using tarnwick::ScreensaverEnvironment;
using tarnwick::ScreensaverStyle;
using tarnwick::ScreensaverSystemState;
using tarnwick::SettingsAboutPage;
using tarnwick::SettingsAccount;
using tarnwick::SettingsAccountPage;
using tarnwick::SettingsPageState;
using tarnwick::SettingsRouter;
using tarnwick::SettingsScreensaverPage;
using tarnwick::SettingsTab;
using tarnwick::SettingsView;
using tarnwick::SourceStatus;
using tarnwick::platform::Preferences;
using namespace tarnwick::test;

namespace {

const QUrl pageUrl(QStringLiteral("qrc:/Tarnwick/Settings/SettingsViewPage.qml"));

QList<QQuickItem *> partsNamed(QQuickItem *root, const QString &name) {
    QList<QQuickItem *> found;
    for (QQuickItem *child : root->childItems()) {
        if (child->objectName() == name) {
            found.append(child);
        }
        found.append(partsNamed(child, name));
    }
    return found;
}

QQuickItem *named(QQuickItem *root, const char *name) {
    return partsNamed(root, QString::fromLatin1(name)).value(0);
}

QPoint centreOf(QQuickItem *item) {
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

QString accessible(QQuickItem *item, QAccessible::Text kind = QAccessible::Name) {
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(item);
    return face != nullptr ? face->text(kind) : QString();
}

QStringList texts(QQuickItem *root) {
    QStringList found;
    for (QQuickItem *child : root->childItems()) {
        if (child->isVisible()) {
            const QString text = child->property("text").toString();
            if (!text.isEmpty() && child->property("textFormat").isValid()) {
                found.append(text);
            }
            found.append(texts(child));
        }
    }
    return found;
}

struct Harness {
    QTemporaryDir dir;
    std::unique_ptr<Preferences> preferences;
    SettingsRouter router;
    std::unique_ptr<SettingsView> view;

    SettingsView &make(QList<SourceStatus> statuses = {}) {
        preferences = std::make_unique<Preferences>(dir.filePath(QStringLiteral("prefs.json")));
        SettingsPageState::Callbacks page;
        page.currentPermission = []() -> QCoro::Task<SettingsPageState::Permission> {
            co_return SettingsPageState::Permission::allowed;
        };
        view = std::make_unique<SettingsView>(&router, std::move(statuses), *preferences, std::move(page),
                                              SettingsView::Services{});
        view->setEmbedded(true);
        return *view;
    }
};

QQuickItem *load(QmlTestEngine &qml, SettingsView &view, QSize size = QSize(640, 1000)) {
    auto *root = qobject_cast<QQuickItem *>(qml.create(pageUrl, {{"view", QVariant::fromValue(&view)}}));
    EXPECT_NE(root, nullptr);
    if (root != nullptr) {
        root->setSize(size);
        EXPECT_FALSE(qml.render(root, size).isNull());
    }
    return root;
}

QQuickItem *layerItem(QQuickItem *root, const QString &tab) {
    QQuickItem *layer = partsNamed(root, QStringLiteral("settingsLayer_") + tab).value(0);
    return layer != nullptr ? layer->property("item").value<QQuickItem *>() : nullptr;
}

void keepScreenshot(QmlTestEngine &qml, QQuickItem *root, const QString &name, bool dark) {
    const QImage image = qml.render(root, root->size().toSize());
    ASSERT_FALSE(image.isNull());
    const QString folder = QStringLiteral(TARNWICK_BINARY_DIR "/screenshots");
    QDir().mkpath(folder);
    image.save(folder + QStringLiteral("/settings-") + name +
               (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png")));
}

using Choice = ScreensaverSystemState::Choice;

// A saver environment over plain values, counting what it was asked.
struct FakeSaver {
    bool carried = true;
    bool installed = false;
    ScreensaverSystemState system{Choice::unknown(), 300};
    std::optional<QString> version = QStringLiteral("1.8.0");
    std::optional<QString> failure;
    int installs = 0;
    int removals = 0;
    int pickers = 0;
    int previews = 0;

    ScreensaverEnvironment environment() {
        ScreensaverEnvironment environment;
        environment.isCarried = [this] { return carried; };
        environment.isInstalled = [this] { return installed; };
        environment.install = [this]() -> std::optional<QString> {
            ++installs;
            if (!failure) {
                installed = true;
            }
            return failure;
        };
        environment.uninstall = [this]() -> std::optional<QString> {
            ++removals;
            if (!failure) {
                installed = false;
            }
            return failure;
        };
        environment.openPicker = [this] { ++pickers; };
        environment.startPreview = [this] { ++previews; };
        environment.installedVersion = [this] { return version; };
        environment.systemState = [this] { return system; };
        return environment;
    }
};

QStringList rowTitles(const SettingsScreensaverPage &page) {
    QStringList titles;
    for (const QVariant &row : page.rows()) {
        titles.append(row.toMap().value(QStringLiteral("title")).toString());
    }
    return titles;
}

QVariantMap rowButton(const SettingsScreensaverPage &page, int row, int index) {
    return page.rows().value(row).toMap().value(QStringLiteral("buttons")).toList().value(index).toMap();
}

class SettingsInfoPages : public ::testing::TestWithParam<bool> {};

std::string appearanceName(const ::testing::TestParamInfo<bool> &param) {
    return param.param ? "Dark" : "Light";
}

} // namespace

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
    const QRegularExpression foreign(QStringLiteral("\\bMac\\b|MacBook|macOS|Finder|Keychain|System Settings|⌘"));
    const std::pair<const char *, QVariantMap> pages[] = {
        {"about", SettingsAboutPage::texts()},
        {"account", SettingsAccountPage::texts()},
        {"general, notifications and tools", SettingsView::texts()},
    };
    for (const auto &[page, texts] : pages) {
        for (auto it = texts.constBegin(); it != texts.constEnd(); ++it) {
            EXPECT_FALSE(foreign.match(it.value().toString()).hasMatch()) << page << ": " << it.key().toStdString();
        }
    }
    EXPECT_EQ(SettingsAccountPage::texts().value("thisMacSection").toString(), "This computer");
    EXPECT_EQ(SettingsAccountPage::texts().value("signOutTitle").toString(), "Sign out of this computer");
}

TEST(SettingsAboutPage, ActionsCallTheirCallbacksAndTheRowsOnlyMoveTheTab) {
    SettingsRouter router;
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
    about.openWebsite();
    EXPECT_TRUE(opened.isEmpty()) << "no site set";
    about.setSiteURL(QStringLiteral("https://tarnwick.app"));
    about.checkForUpdates();
    about.openWebsite();
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://tarnwick.app"))});
    EXPECT_EQ(quits, 0);
    about.openDiagnostics();
    EXPECT_EQ(router.tab(), SettingsTab::diagnostics);
    about.openLogs();
    EXPECT_EQ(router.tab(), SettingsTab::logs);
    about.quit();
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(checks, 1);
    for (SettingsTab tab : tarnwick::settingsTabBarTabs()) {
        EXPECT_NE(tab, SettingsTab::diagnostics);
        EXPECT_NE(tab, SettingsTab::logs);
    }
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
    view.servicesSet();
    h.router.setTab(SettingsTab::about);

    QmlTestEngine qml;
    QQuickItem *root = load(qml, view);
    ASSERT_NE(root, nullptr);
    QQuickItem *page = layerItem(root, QStringLiteral("about"));
    ASSERT_NE(page, nullptr);
    const QStringList shown = texts(page);
    for (const char *text : {"Tarnwick", "Version 1.8.0 (412)", "Updates", "Website", "tarnwick.app", "Open",
                             "Something not working?", "Diagnostics", "Run the checks, and fix what they find.", "Logs",
                             "What the app has been doing, newest last.", "Sound credits", "Quit Tarnwick"}) {
        EXPECT_TRUE(shown.contains(QString::fromLatin1(text))) << text;
    }
    EXPECT_EQ(accessible(named(page, "aboutName")), QStringLiteral("Tarnwick"));
    // The rows' words are in the accessibility tree, not only their buttons.
    for (const QString &said : {QStringLiteral("Updates"), QStringLiteral("Website"),
                                SettingsAboutPage::texts().value(QStringLiteral("updatesDetail")).toString()}) {
        EXPECT_NE(tarnwick::test::showingNamed(root->window(), said, QAccessible::StaticText), nullptr)
            << said.toStdString();
    }
    keepScreenshot(qml, root, QStringLiteral("about"), dark);

    // Where the package manager updates the app there is nothing to check: no "Check now". An updater of the
    // app's own brings it.
    EXPECT_FALSE(named(page, "checkNowButton")->isVisible());
    EXPECT_FALSE(shown.contains(QStringLiteral("Check now")));
    view.about()->setChecksForUpdates(true);
    ASSERT_TRUE(named(page, "checkNowButton")->isVisible());
    QTest::mouseClick(root->window(), Qt::LeftButton, {}, centreOf(named(page, "checkNowButton")));
    EXPECT_EQ(checks, 1);

    // The credits open and close; the chevron turns with them.
    QQuickItem *credits = named(page, "creditsRow");
    QQuickItem *chevron = named(page, "creditsChevron");
    QQuickItem *line = named(page, "creditsLine");
    EXPECT_EQ(accessible(credits), QStringLiteral("Sound credits, hidden"));
    EXPECT_EQ(accessible(credits, QAccessible::Description), QString());
    EXPECT_FALSE(line->isVisible());
    QStringList values;
    for (int press = 0; press < 2; ++press) {
        QTest::mouseClick(root->window(), Qt::LeftButton, {}, centreOf(credits));
        values.append(accessible(credits));
        EXPECT_EQ(line->isVisible(), press == 0);
        EXPECT_TRUE(waitUntil([&] { return chevron->rotation() == (press == 0 ? 90 : 0); }));
    }
    EXPECT_EQ(values, (QStringList{QStringLiteral("Sound credits, shown"), QStringLiteral("Sound credits, hidden")}));

    // Space on the focused Diagnostics row leads there; "Back to About" returns.
    QQuickItem *diagnosticsRow = named(page, "diagnosticsLinkRow");
    EXPECT_EQ(accessible(diagnosticsRow), QStringLiteral("Diagnostics"));
    diagnosticsRow->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(root->window(), Qt::Key_Space);
    ASSERT_EQ(h.router.tab(), SettingsTab::diagnostics);
    QQuickItem *diagnosticsPage = layerItem(root, QStringLiteral("diagnostics"));
    ASSERT_NE(diagnosticsPage, nullptr);
    EXPECT_TRUE(waitUntil([&] { return named(diagnosticsPage, "diagnosticsPage") != nullptr && runs > 0; }));
    qml.render(root, root->size().toSize());
    keepScreenshot(qml, root, QStringLiteral("diagnostics"), dark);
    QTest::mouseClick(root->window(), Qt::LeftButton, {}, centreOf(named(diagnosticsPage, "backToAboutButton")));
    EXPECT_EQ(h.router.tab(), SettingsTab::about);

    QTest::mouseClick(root->window(), Qt::LeftButton, {}, centreOf(named(page, "logsLinkRow")));
    ASSERT_EQ(h.router.tab(), SettingsTab::logs);
    QQuickItem *logsPage = layerItem(root, QStringLiteral("logs"));
    ASSERT_NE(logsPage, nullptr);
    EXPECT_NE(named(logsPage, "debugLogPage"), nullptr);
    keepScreenshot(qml, root, QStringLiteral("logs"), dark);
    view.diagnostics = nullptr;
    view.debugLog = nullptr;
    view.servicesSet();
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
    for (int i = 0; i < 120; ++i) {
        // Long enough to wrap at the page's width: the rows' heights come from their wrapped messages.
        log.log(QStringLiteral("[Scanner %1] ").arg(i) +
                QString(QStringLiteral("sent the sessions again ")).repeated(6));
    }
    log.log(QStringLiteral("the newest line"));
    log.flush();
    DebugLogView logView(log);
    view.diagnostics = &diagnostics;
    view.debugLog = &logView;
    view.servicesSet();
    const auto cleared = qScopeGuard([&] {
        view.diagnostics = nullptr;
        view.debugLog = nullptr;
        view.servicesSet();
    });
    h.router.setTab(SettingsTab::diagnostics);

    QmlTestEngine qml;
    QQuickItem *root = load(qml, view, QSize(640, 560));
    ASSERT_NE(root, nullptr);
    ASSERT_TRUE(waitUntil([&] { return runs == 1 && !diagnostics.isRunning(); }));
    h.router.setTab(SettingsTab::about);
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1) << "not while another tab shows";
    h.router.setTab(SettingsTab::diagnostics);
    ASSERT_TRUE(waitUntil([&] { return runs == 2 && !diagnostics.isRunning(); })) << "the second visit runs them again";

    h.router.setTab(SettingsTab::logs);
    QQuickItem *logsPage = layerItem(root, QStringLiteral("logs"));
    ASSERT_NE(logsPage, nullptr);
    QQuickItem *list = named(logsPage, "debugLogList");
    ASSERT_NE(list, nullptr);
    const auto lastLineShows = [&] {
        const int count = list->property("count").toInt();
        QQuickItem *last = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, last), Q_ARG(int, count - 1));
        if (last == nullptr || !last->isVisible()) {
            return false;
        }
        const QPointF top = last->mapToItem(list, QPointF(0, 0));
        return top.y() >= 0 && top.y() + last->height() <= list->height() + 0.5;
    };
    const auto settled = [&] {
        for (int turn = 0; turn < 3; ++turn) {
            qml.render(root, root->size().toSize());
            QCoreApplication::processEvents();
        }
    };
    settled();
    EXPECT_TRUE(lastLineShows()) << "the first visit opens at the end";

    QMetaObject::invokeMethod(list, "positionViewAtBeginning");
    logView.setAtBottom(false);
    settled();
    ASSERT_FALSE(lastLineShows());
    h.router.setTab(SettingsTab::about);
    QCoreApplication::processEvents();
    h.router.setTab(SettingsTab::logs);
    settled();
    EXPECT_TRUE(lastLineShows()) << "a later visit opens at the end too";
    EXPECT_TRUE(logView.atBottom()) << "and follows new lines from there";
}

TEST(SettingsScreensaverPage, SubtitleJoinsTheVersionAndTheSummary) {
    const struct {
        std::optional<QString> version;
        std::optional<qint64> idle;
        const char *text;
    } cases[] = {
        {QStringLiteral("1.8.0"), 300, "Version 1.8.0 · Starts after 5 minutes idle"},
        {std::nullopt, 300, "Starts after 5 minutes idle"},
        {std::nullopt, 0, "Never starts on its own. Set a time in your desktop's screen-lock settings."},
        {QStringLiteral("2"), 0,
         "Version 2 · Never starts on its own. Set a time in your desktop's screen-lock settings."},
        {std::nullopt, std::nullopt, "Starts when your computer is idle"},
        {std::nullopt, 1, "Starts after 1 second idle"},
        {std::nullopt, 60, "Starts after 1 minute idle"},
        {std::nullopt, 3600, "Starts after 1 hour idle"},
        {std::nullopt, 90, "Starts after 2 minutes idle"},
        {std::nullopt, 150, "Starts after 3 minutes idle"},
        {std::nullopt, 5400, "Starts after 90 minutes idle"},
        {std::nullopt, 7200, "Starts after 2 hours idle"},
    };
    for (const auto &entry : cases) {
        EXPECT_EQ(SettingsScreensaverPage::statusSubtitle(entry.version, {Choice::unknown(), entry.idle}),
                  QString::fromUtf8(entry.text));
    }
}

TEST(SettingsScreensaverPage, CardStatesRowsAndWhereTheCardStands) {
    QTemporaryDir dir;
    Preferences preferences(dir.filePath(QStringLiteral("prefs.json")));
    preferences.setValue(QStringLiteral("screensaverStyle"), QStringLiteral("den"));
    FakeSaver saver;
    SettingsScreensaverPage page(nullptr, preferences);
    EXPECT_FALSE(page.showsPage()) << "an empty environment carries nothing";
    page.setEnvironment(saver.environment());
    page.refresh();
    EXPECT_EQ(page.style(), ScreensaverStyle::den);
    EXPECT_EQ(page.browsing(), ScreensaverStyle::den);

    // Not installed: one row, the card above the gallery.
    EXPECT_EQ(page.cardState(), SettingsScreensaverPage::CardState::notInstalled);
    EXPECT_FALSE(page.settled());
    EXPECT_EQ(rowTitles(page), QStringList{QStringLiteral("Not installed")});
    QVariantMap row = page.rows().value(0).toMap();
    EXPECT_EQ(row.value("subtitle").toString(), QStringLiteral("Installs with Pemble's den. Takes a few seconds."));
    EXPECT_EQ(row.value("label").toString(), QStringLiteral("Not installed"));
    EXPECT_EQ(row.value("mark").toInt(), int(tarnwick::SettingsStyle::Todo));
    EXPECT_EQ(rowButton(page, 0, 0).value("accessibleName").toString(),
              QStringLiteral("Install the screensaver with the Pemble's den design"));
    EXPECT_TRUE(rowButton(page, 0, 0).value("primary").toBool());

    // Installed, the choice unknown: settled (below the gallery), the check row.
    saver.installed = true;
    page.refresh();
    EXPECT_EQ(page.cardState(), SettingsScreensaverPage::CardState::installed);
    EXPECT_TRUE(page.settled());
    EXPECT_TRUE(page.previewable());
    EXPECT_EQ(rowTitles(page),
              (QStringList{QStringLiteral("Installed"), QStringLiteral("Check that Tarnwick is chosen in Settings")}));
    EXPECT_EQ(page.rows().value(0).toMap().value("label").toString(), QStringLiteral("Done: Installed"));
    EXPECT_EQ(page.rows().value(0).toMap().value("subtitle").toString(),
              QStringLiteral("Version 1.8.0 · Starts after 5 minutes idle"));
    EXPECT_EQ(rowButton(page, 0, 0).value("accessibleName").toString(), QStringLiteral("Remove the screensaver"));
    EXPECT_EQ(page.rows().value(1).toMap().value("mark").toInt(), int(tarnwick::SettingsStyle::Neutral));
    EXPECT_EQ(rowButton(page, 1, 0).value("title").toString(), QStringLiteral("Open Settings"));

    // Another saver chosen: above again, no preview, the named and the unnamed form.
    saver.system = {Choice::other(QStringLiteral("Flurry")), 300};
    page.refresh();
    EXPECT_FALSE(page.settled());
    EXPECT_FALSE(page.previewable());
    row = page.rows().value(1).toMap();
    EXPECT_EQ(row.value("title").toString(), QStringLiteral("Not your screensaver yet"));
    EXPECT_EQ(row.value("mark").toInt(), int(tarnwick::SettingsStyle::Todo));
    EXPECT_EQ(row.value("number").toInt(), 2);
    EXPECT_EQ(row.value("subtitle").toString(),
              QStringLiteral("XScreenSaver is using Flurry. Pick Tarnwick in its list of screensavers."));
    saver.system = {Choice::other(), 300};
    page.refresh();
    EXPECT_EQ(page.rows().value(1).toMap().value("subtitle").toString(),
              QStringLiteral("XScreenSaver is using another screensaver. Pick Tarnwick in its list of screensavers."));

    // Chosen: one row with both buttons, settled; without a version no "Version" part.
    saver.system = {Choice::tarnwick(), std::nullopt};
    saver.version.reset();
    page.refresh();
    EXPECT_EQ(page.cardState(), SettingsScreensaverPage::CardState::chosen);
    EXPECT_TRUE(page.settled());
    EXPECT_EQ(rowTitles(page), QStringList{QStringLiteral("Tarnwick is your screensaver")});
    row = page.rows().value(0).toMap();
    EXPECT_EQ(row.value("label").toString(), QStringLiteral("Done: Tarnwick is your screensaver"));
    EXPECT_EQ(row.value("subtitle").toString(), QStringLiteral("Starts when your computer is idle"));
    EXPECT_EQ(rowButton(page, 0, 0).value("accessibleName").toString(),
              QStringLiteral("Open Screen Saver in Settings"));
    EXPECT_EQ(rowButton(page, 0, 1).value("title").toString(), QStringLiteral("Remove"));
}

TEST(SettingsScreensaverPage, InstallRemoveThePickerAndTheErrorLine) {
    QTemporaryDir dir;
    Preferences preferences(dir.filePath(QStringLiteral("prefs.json")));
    FakeSaver saver;
    SettingsScreensaverPage page(nullptr, preferences);
    page.setEnvironment(saver.environment());
    QList<bool> changes;
    QList<ScreensaverStyle> styles;
    page.onScreensaverChanged = [&](bool installed) { changes.append(installed); };
    page.onScreensaverStyleChanged = [&](ScreensaverStyle style) { styles.append(style); };
    page.refresh();

    // A failure shows its text; the rows keep the real state.
    saver.failure = QStringLiteral("The copy failed.");
    page.install();
    EXPECT_EQ(page.error(), saver.failure);
    EXPECT_EQ(page.cardState(), SettingsScreensaverPage::CardState::notInstalled);
    EXPECT_EQ(changes, QList<bool>{false});

    // Another saver chosen: installing opens the picker (on a later turn).
    saver.failure.reset();
    saver.system = {Choice::other(QStringLiteral("Flurry")), 300};
    page.install();
    EXPECT_FALSE(page.error().has_value()) << "a success clears the text";
    EXPECT_EQ(changes, (QList<bool>{false, true}));
    EXPECT_EQ(saver.pickers, 0);
    EXPECT_TRUE(waitUntil([&] { return saver.pickers == 1; }));

    // Removing, then installing while the session still names this saver: chosen at once, no picker.
    saver.system = {Choice::tarnwick(), 300};
    page.remove();
    EXPECT_EQ(changes, (QList<bool>{false, true, false}));
    EXPECT_EQ(page.cardState(), SettingsScreensaverPage::CardState::notInstalled);
    page.install();
    EXPECT_EQ(page.cardState(), SettingsScreensaverPage::CardState::chosen);
    QCoreApplication::processEvents();
    EXPECT_EQ(saver.pickers, 1);

    // A failed removal keeps the saver and shows the text.
    saver.failure = QStringLiteral("The trash is full.");
    page.press(QStringLiteral("remove"));
    EXPECT_EQ(page.errorText(), QStringLiteral("The trash is full."));
    EXPECT_EQ(page.cardState(), SettingsScreensaverPage::CardState::chosen);
    EXPECT_EQ(changes.size(), 5);

    // Using a design tells once; browsing tells nobody.
    page.setBrowsingName(QStringLiteral("dashboard"));
    EXPECT_EQ(page.browsing(), ScreensaverStyle::dashboard);
    EXPECT_EQ(page.style(), ScreensaverStyle::matrix);
    EXPECT_TRUE(styles.isEmpty());
    page.useStyle(QStringLiteral("leaderboard"));
    EXPECT_EQ(styles, QList<ScreensaverStyle>{ScreensaverStyle::leaderboard});
    EXPECT_EQ(page.style(), ScreensaverStyle::leaderboard);
    EXPECT_EQ(page.browsing(), ScreensaverStyle::dashboard);
    page.startPreview();
    EXPECT_TRUE(waitUntil([&] { return saver.previews == 1; }));
}

TEST_P(SettingsInfoPages, ScreensaverPageInEachCardState) {
    const bool dark = GetParam();
    AppearanceScope appearance(dark);
    Harness h;
    SettingsView &view = h.make();
    FakeSaver saver;
    saver.carried = false;
    view.screensaver()->setEnvironment(saver.environment());
    h.router.setTab(SettingsTab::screensaver);
    QmlTestEngine qml;
    QQuickItem *root = load(qml, view);
    ASSERT_NE(root, nullptr);
    QQuickItem *page = layerItem(root, QStringLiteral("screensaver"));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(texts(page), QStringList{QStringLiteral("The screensaver isn't included in this build.")});

    // Installed though not carried: the whole page; removing leaves only the line.
    saver.installed = true;
    saver.system = {Choice::other(QStringLiteral("Flurry")), 300};
    view.screensaver()->refresh();
    QQuickItem *gallery = named(page, "screensaverGallerySlot");
    ASSERT_NE(gallery, nullptr);
    EXPECT_TRUE(waitUntil([&] { return gallery->isVisible(); }));
    // The column places its parts when it is drawn.
    const auto cardAbove = [&] {
        qml.render(root, root->size().toSize());
        QQuickItem *above = named(page, "screensaverCardAbove");
        QQuickItem *below = named(page, "screensaverCardBelow");
        EXPECT_NE(above->isVisible(), below->isVisible());
        const bool first = above->isVisible() ? above->y() < gallery->y() : below->y() < gallery->y();
        EXPECT_EQ(first, above->isVisible());
        return above->isVisible();
    };
    EXPECT_TRUE(cardAbove());
    qml.render(root, root->size().toSize());
    keepScreenshot(qml, root, QStringLiteral("screensaver-other"), dark);

    saver.system = {Choice::tarnwick(), 300};
    view.screensaver()->refresh();
    EXPECT_FALSE(cardAbove());
    QQuickItem *remove = named(page, "screensaverButton_remove");
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(accessible(named(remove, "pillButtonPress")), QStringLiteral("Remove the screensaver"));
    QQuickItem *label = named(page, "screensaverRowLabel");
    EXPECT_EQ(accessible(label), QStringLiteral("Done: Tarnwick is your screensaver"));
    keepScreenshot(qml, root, QStringLiteral("screensaver-chosen"), dark);

    saver.carried = true;
    saver.installed = false;
    saver.failure = QStringLiteral("The copy failed.");
    view.screensaver()->refresh();
    view.screensaver()->install();
    EXPECT_TRUE(cardAbove());
    QQuickItem *error = named(page, "screensaverError");
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->property("color").value<QColor>(), tarnwick::Palette::danger.resolve(dark));
    QQuickItem *install = named(page, "screensaverButton_install");
    ASSERT_NE(install, nullptr);
    EXPECT_EQ(accessible(named(install, "pillButtonPress")),
              QStringLiteral("Install the screensaver with the Token rain design"));
    keepScreenshot(qml, root, QStringLiteral("screensaver-not-installed"), dark);

    saver.failure.reset();
    saver.carried = false;
    saver.installed = true;
    view.screensaver()->refresh();
    view.screensaver()->remove();
    EXPECT_EQ(texts(page), QStringList{QStringLiteral("The screensaver isn't included in this build.")});
}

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
    EXPECT_EQ(SettingsAccountPage::toolsText(0), QStringLiteral("0 tools connected"));
    EXPECT_EQ(SettingsAccountPage::toolsText(1), QStringLiteral("1 tool connected"));
    EXPECT_EQ(SettingsAccountPage::toolsText(3), QStringLiteral("3 tools connected"));
    EXPECT_EQ(SettingsAccountPage::keyText(QStringLiteral("tw_abc12345")), QStringLiteral("tw_abc12345…"));
    EXPECT_EQ(SettingsAccountPage::keyText(QStringLiteral("tw_ab")), QStringLiteral("tw_ab…"));
    EXPECT_EQ(SettingsAccountPage::keyText(std::nullopt), QStringLiteral("None"));

    SettingsAccountPage page(nullptr);
    EXPECT_EQ(page.nameText(), QStringLiteral("Signed in"));
    EXPECT_FALSE(page.hasPlan());
    page.setAccount({QStringLiteral("ada@example.com"), QStringLiteral("Max"), std::nullopt});
    EXPECT_EQ(page.nameText(), QStringLiteral("ada@example.com"));
    EXPECT_EQ(page.planText(), QStringLiteral("Claude Max"));
    page.setSiteURL(QStringLiteral("https://tarnwick.app"));
    EXPECT_EQ(
        page.signOutDetail(),
        QStringLiteral("Stops tracking here and revokes this computer's key. Your history stays on tarnwick.app."));

    // The web pages open on the web app; sign-out only calls its callback.
    QList<QUrl> opened;
    int signOuts = 0;
    page.signOut();
    page.manageAccount();
    page.openURL = [&](const QUrl &url) { opened.append(url); };
    page.onSignOut = [&] { ++signOuts; };
    page.setWebBaseURL(QStringLiteral("https://tarnwick.app"));
    page.manageAccount();
    page.openDashboard();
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
    EXPECT_FALSE(named(page, "accountPlanChip")->isVisible());
    EXPECT_EQ(named(page, "accountToolsChip")->property("text").toString(), QStringLiteral("1 tool connected"));
    EXPECT_EQ(named(page, "accountKey")->property("text").toString(), QStringLiteral("None"));

    // An e-mail and a key that would be markup stay plain text.
    view.account()->setAccount(
        {QStringLiteral("<b>bo</b>@example.com"), QStringLiteral("Pro"), QStringLiteral("tw_<i>x</i>12")});
    EXPECT_EQ(named(page, "accountName")->property("text").toString(), QStringLiteral("<b>bo</b>@example.com"));
    EXPECT_EQ(named(page, "accountAvatarText")->property("textFormat").toInt(), int(Qt::PlainText));
    EXPECT_EQ(named(page, "accountAvatarText")->property("text").toString(), QStringLiteral("<"));
    EXPECT_TRUE(named(page, "accountPlanChip")->isVisible());
    EXPECT_EQ(named(page, "accountPlanChip")->property("text").toString(), QStringLiteral("Claude Pro"));
    EXPECT_EQ(named(page, "accountKey")->property("text").toString(), QStringLiteral("tw_<i>x</i>12…"));
    view.pageState()->setSourceStatuses({one, one, one});
    EXPECT_EQ(named(page, "accountToolsChip")->property("text").toString(), QStringLiteral("3 tools connected"));
    const QStringList shown = texts(page);
    for (const char *text : {"Reporting key", "Your numbers, in full",
                             "History, boards and badges live on the dashboard.", "Sign out of this computer"}) {
        EXPECT_TRUE(shown.contains(QString::fromLatin1(text))) << text;
    }
    qml.render(root, root->size().toSize());
    keepScreenshot(qml, root, QStringLiteral("account"), dark);

    QTest::mouseClick(root->window(), Qt::LeftButton, {}, centreOf(named(page, "manageAccountButton")));
    QTest::mouseClick(root->window(), Qt::LeftButton, {}, centreOf(named(page, "openDashboardButton")));
    EXPECT_EQ(opened, (QList<QUrl>{QUrl(QStringLiteral("https://tarnwick.app/settings/account")),
                                   QUrl(QStringLiteral("https://tarnwick.app/dashboard"))}));
    QQuickItem *signOut = named(named(page, "signOutButton"), "pillButtonPress");
    signOut->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(root->window(), Qt::Key_Return);
    EXPECT_EQ(signOuts, 1);
    EXPECT_EQ(opened.size(), 2);
}

INSTANTIATE_TEST_SUITE_P(Appearances, SettingsInfoPages, ::testing::Bool(), appearanceName);
