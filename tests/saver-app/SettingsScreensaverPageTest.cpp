// The settings' Screensaver page over a fake saver environment: its rules, and the page in its settings tab,
// offscreen in light and dark.
#include "../ui/kit/LanternTestSupport.h"

#include "../settings/SettingsPageTestSupport.h"
#include "RunTask.h"
#include "platform/Preferences.h"
#include "saver-app/ScreensaverSettingsTab.h"
#include "saver-app/SettingsScreensaverPage.h"
#include "settings/SettingsStyle.h"
#include "settings/SettingsView.h"
#include "ui/kit/Palette.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QtQml/QQmlExtensionPlugin>

#include <memory>

Q_IMPORT_QML_PLUGIN(Tarnwick_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_SaverAppPlugin)

using tarnwick::ScreensaverEnvironment;
using tarnwick::ScreensaverStyle;
using tarnwick::ScreensaverSystemState;
using tarnwick::SettingsRouter;
using tarnwick::SettingsScreensaverPage;
using tarnwick::SettingsStyle;
using tarnwick::SettingsView;
using tarnwick::platform::Preferences;
using namespace tarnwick::test;

namespace {

QQuickItem *named(QQuickItem *root, const char *name) {
    return partsNamed(root, QString::fromLatin1(name)).value(0);
}

// A settings view with the Screensaver tab as the screensaver feature adds it, over its own page model.
struct Harness {
    QTemporaryDir dir;
    std::unique_ptr<Preferences> preferences;
    SettingsRouter router;
    std::unique_ptr<SettingsView> view;
    SettingsScreensaverPage *saver = nullptr;

    SettingsView &make() {
        preferences = std::make_unique<Preferences>(dir.filePath(QStringLiteral("prefs.json")));
        view = makeSettingsView(router, *preferences);
        saver = new SettingsScreensaverPage(&router, *preferences, view.get());
        tarnwick::ScreensaverSettingsTab::add(*view, saver);
        return *view;
    }
};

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

class ScreensaverSettingsPage : public ::testing::TestWithParam<bool> {};

} // namespace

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

TEST_P(ScreensaverSettingsPage, InEachCardState) {
    const bool dark = GetParam();
    AppearanceScope appearance(dark);
    Harness h;
    SettingsView &view = h.make();
    FakeSaver saver;
    saver.carried = false;
    h.saver->setEnvironment(saver.environment());
    h.router.setTab(tarnwick::ScreensaverSettingsTab::key);
    QmlTestEngine qml;
    QQuickItem *root = loadSettingsPage(qml, view, QSize(640, 1000));
    ASSERT_NE(root, nullptr);
    QQuickItem *page = settingsLayerPage(root, QStringLiteral("screensaver"));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(shownTexts(page), QStringList{QStringLiteral("The screensaver isn't included in this build.")});

    // Installed though not carried: the whole page; removing leaves only the line.
    saver.installed = true;
    saver.system = {Choice::other(QStringLiteral("Flurry")), 300};
    h.saver->refresh();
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
    keepSettingsScreenshot(qml, root, QStringLiteral("screensaver-other"), dark);

    saver.system = {Choice::tarnwick(), 300};
    h.saver->refresh();
    EXPECT_FALSE(cardAbove());
    QQuickItem *remove = named(page, "screensaverButton_remove");
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(accessibleText(named(remove, "pillButtonPress")), QStringLiteral("Remove the screensaver"));
    QQuickItem *label = named(page, "screensaverRowLabel");
    EXPECT_EQ(accessibleText(label), QStringLiteral("Done: Tarnwick is your screensaver"));
    keepSettingsScreenshot(qml, root, QStringLiteral("screensaver-chosen"), dark);

    saver.carried = true;
    saver.installed = false;
    saver.failure = QStringLiteral("The copy failed.");
    h.saver->refresh();
    h.saver->install();
    EXPECT_TRUE(cardAbove());
    QQuickItem *error = named(page, "screensaverError");
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->property("color").value<QColor>(), tarnwick::Palette::danger.resolve(dark));
    QQuickItem *install = named(page, "screensaverButton_install");
    ASSERT_NE(install, nullptr);
    EXPECT_EQ(accessibleText(named(install, "pillButtonPress")),
              QStringLiteral("Install the screensaver with the Token rain design"));
    keepSettingsScreenshot(qml, root, QStringLiteral("screensaver-not-installed"), dark);

    saver.failure.reset();
    saver.carried = false;
    saver.installed = true;
    h.saver->refresh();
    h.saver->remove();
    EXPECT_EQ(shownTexts(page), QStringList{QStringLiteral("The screensaver isn't included in this build.")});
}

TEST(ScreensaverSettingsPage, ItsTabStandsAfterToolsWithItsHeading) {
    Harness h;
    SettingsView &view = h.make();
    const SettingsView::Tab *tab = view.tab(tarnwick::ScreensaverSettingsTab::key);
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->title, QStringLiteral("Screensaver"));
    EXPECT_EQ(tab->shellPageTitle, QStringLiteral("Screensaver"));
    // Without the Sounds tab of the app: after Tools, before Account.
    EXPECT_EQ(view.tabs().indexOf(QStringLiteral("screensaver")), 3);
    EXPECT_EQ(view.tabs().indexOf(QStringLiteral("account")), 4);
    EXPECT_EQ(view.shortcutDigit(tarnwick::ScreensaverSettingsTab::key), 4);
    h.router.setTab(tarnwick::ScreensaverSettingsTab::key);
    EXPECT_EQ(view.heading(), QStringLiteral("Screensaver"));
}

INSTANTIATE_TEST_SUITE_P(Appearance, ScreensaverSettingsPage, ::testing::Bool(), appearanceName);
