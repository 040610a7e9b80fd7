#pragma once

#include "ui/shell/ShellFeature.h"
#include "ui/shell/ShellPageEntry.h"
#include "ui/shell/ShellParts.h"
#include "ui/shell/ShellPlace.h"
#include "ui/shell/ShellRegistry.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

namespace tarnwick {

class ShellRouter;

namespace platform {
class Preferences;
}

// The rules of the shell window's view: which features the sidebar and the rail list, which of them is open,
// the page list under the open row, the footer, the pager over the page while the sidebar is collapsed, which
// page the detail shows, and the pending question. It reads and changes the place only through the window's
// router. The parts are those the window was built with (or rebuilt with, when a later show brought parts
// that list other features).
class AppShellModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The shell window makes its view model.")
    Q_PROPERTY(tarnwick::ShellPlace place READ place NOTIFY placeChanged)
    // The ShellFeature of the place, as its number.
    Q_PROPERTY(int openFeature READ openFeatureIndex NOTIFY placeChanged)
    // One map per listed feature, Settings left out: "feature", "title", "symbol". It changes only with the
    // parts, so that the rows (their hover and focus) stay while the place moves; a row is open when its
    // feature is openFeature.
    Q_PROPERTY(QVariantList features READ featureList NOTIFY featuresChanged)
    // The position of the open feature in that list; -1 when it is not listed (Settings and its tabs).
    Q_PROPERTY(int openIndex READ openIndex NOTIFY placeChanged)
    // The Settings row at the bottom (and the rail's last button).
    Q_PROPERTY(bool settingsOpen READ settingsOpen NOTIFY placeChanged)
    Q_PROPERTY(QString settingsTitle READ settingsTitle CONSTANT)
    Q_PROPERTY(QString settingsSymbol READ settingsSymbol CONSTANT)
    // The page list under the open feature's row: "awake", "cleanUp", "crew" or "" (none). Settings has its
    // own place under the Settings row.
    Q_PROPERTY(QString pagesKind READ pagesKind NOTIFY placeChanged)
    Q_PROPERTY(bool showsSettingsPages READ showsSettingsPages NOTIFY placeChanged)
    // The settings page list: one map per row, "title" and "selected".
    Q_PROPERTY(QVariantList settingsRows READ settingsRows NOTIFY placeChanged)
    // The crew's registered sidebar list; empty when none is registered.
    Q_PROPERTY(QUrl crewPagesUrl READ crewPagesUrl NOTIFY featuresChanged)
    // The footer under the sidebar: "awake", "cleanUp" or "".
    Q_PROPERTY(QString footerKind READ footerKind NOTIFY placeChanged)
    Q_PROPERTY(QObject *awake READ awake NOTIFY featuresChanged)
    Q_PROPERTY(QObject *disk READ disk CONSTANT)
    Q_PROPERTY(bool collapsed READ collapsed NOTIFY collapsedChanged)
    Q_PROPERTY(QString collapseHelp READ collapseHelp NOTIFY collapsedChanged)
    Q_PROPERTY(QString collapseGlyph READ collapseGlyph CONSTANT)
    Q_PROPERTY(double sidebarWidth READ sidebarWidth NOTIFY collapsedChanged)
    Q_PROPERTY(bool pagerShown READ pagerShown NOTIFY pagerChanged)
    Q_PROPERTY(QString pagerTitle READ pagerTitle NOTIFY pagerChanged)
    Q_PROPERTY(bool hasPreviousPage READ hasPreviousPage NOTIFY pagerChanged)
    Q_PROPERTY(bool hasNextPage READ hasNextPage NOTIFY pagerChanged)
    // Whether the detail shows the settings page (any settings place).
    Q_PROPERTY(bool showsSettings READ showsSettings NOTIFY placeChanged)
    Q_PROPERTY(QUrl settingsUrl READ settingsUrl CONSTANT)
    // The features whose registered page is made, one bit per ShellFeature number.
    Q_PROPERTY(int loadedPages READ loadedPages NOTIFY loadedPagesChanged)
    Q_PROPERTY(int featureCount READ featureCount CONSTANT)
    Q_PROPERTY(QVariant question READ question NOTIFY questionChanged)
    // The confirmation dialog of the disk views, laid over the window.
    Q_PROPERTY(QUrl dialogUrl READ dialogUrl CONSTANT)
    Q_PROPERTY(bool asking READ asking NOTIFY questionChanged)

public:
    AppShellModel(ShellRouter *router, ShellParts parts, ShellPage settings, ShellRegistry registry,
                  platform::Preferences *preferences, QObject *parent = nullptr);

    // ---- Rules ------------------------------------------------------------------------------------------------

    static constexpr int windowWidth = 870;
    // The window's height for the primary screen's usable height: 80 less, kept within 480 and 790; 790
    // without a screen.
    static int windowHeight(std::optional<double> visibleHeight);
    // Dashboard, Leaderboard, then Crew when it is on and Awake when there is a model, then Clean up, Infra
    // costs, Screensaver, Sounds. Settings has a row of its own at the bottom.
    static std::vector<ShellFeature> features(bool crewEnabled, bool hasAwake);
    // The pages the pager walks for the open feature (none for the features of one page).
    static std::vector<ShellPageEntry> pageList(ShellFeature feature, bool lidAvailable);
    // The entry of `place` in `list`: Diagnostics and Logs count as About; none for a place the list does not
    // hold (a crew member's page).
    static std::optional<int> pageIndex(const std::vector<ShellPageEntry> &list, const ShellPlace &place);
    static QString collapseHelp(bool collapsed);

    // ---- State ------------------------------------------------------------------------------------------------

    const ShellPlace &place() const;
    ShellFeature openFeature() const { return place().feature(); }
    int openFeatureIndex() const { return static_cast<int>(openFeature()); }
    const ShellParts &parts() const { return parts_; }
    // The features the sidebar lists with the current parts.
    std::vector<ShellFeature> listedFeatures() const;
    QVariantList featureList() const;
    int openIndex() const;
    // The listed rows with "open" as the place now makes them.
    QVariantList featureRows() const;
    // "feature", "title", "symbol", "open", as the other rows.
    QVariantMap settingsRow() const;
    bool settingsOpen() const { return openFeature() == ShellFeature::settings; }
    static QString settingsTitle() { return shellFeatureTitle(ShellFeature::settings); }
    static QString settingsSymbol() { return shellFeatureSymbol(ShellFeature::settings); }
    QString pagesKind() const;
    bool showsSettingsPages() const { return openFeature() == ShellFeature::settings; }
    QVariantList settingsRows() const;
    QUrl crewPagesUrl() const;
    QString footerKind() const;
    QObject *awake() const { return parts_.awake.data(); }
    QObject *disk() const { return parts_.disk.data(); }
    bool collapsed() const { return collapsed_; }
    QString collapseHelp() const { return collapseHelp(collapsed_); }
    static QString collapseGlyph();
    double sidebarWidth() const { return collapsed_ ? 78 : 188; }
    bool pagerShown() const;
    QString pagerTitle() const;
    bool hasPreviousPage() const;
    bool hasNextPage() const;
    bool showsSettings() const { return place().kind() == ShellPlace::Case::settings; }
    QUrl settingsUrl() const { return settings_.url; }
    int loadedPages() const { return loadedPages_; }
    static int featureCount() { return static_cast<int>(allShellFeatures.size()); }
    QVariant question() const;
    bool asking() const;
    static QUrl dialogUrl() { return ShellRegistry::pageUrl(QStringLiteral("Disk"), QStringLiteral("DiskDialog")); }

    // Takes parts that list other features (the crew switched, an Awake model come or gone), keeping the
    // place, the settings page and the pages made with the services that stay.
    void setParts(ShellParts parts);

    // ---- Actions ----------------------------------------------------------------------------------------------

    // The feature's first page (also for the open feature, from one of its later pages).
    Q_INVOKABLE void select(int feature);
    Q_INVOKABLE void selectSettings() { select(static_cast<int>(ShellFeature::settings)); }
    // A place as it is, without the fall-backs of a show: what the pages' links do. Anything but a place is
    // ignored.
    Q_INVOKABLE void go(const QVariant &place);
    // A page asks for a confirmation (a DiskQuestion), shown over the window.
    Q_INVOKABLE void ask(const QVariant &question);
    Q_INVOKABLE void dismissQuestion();
    Q_INVOKABLE void toggleSidebar();
    Q_INVOKABLE void previousPage();
    Q_INVOKABLE void nextPage();
    Q_INVOKABLE void chooseSetting(int index);
    // The registered page of a feature and its initial properties (with `shell`).
    Q_INVOKABLE QUrl pageUrl(int feature) const;
    Q_INVOKABLE QVariantMap pageProperties(int feature);
    Q_INVOKABLE QVariantMap crewPagesProperties();
    Q_INVOKABLE QVariantMap settingsProperties() const { return settings_.properties; }
    // The window showed the view for the first time: the clean-up data is refreshed when it opens there.
    Q_INVOKABLE void viewShown();

signals:
    void placeChanged();
    void featuresChanged();
    void collapsedChanged();
    void pagerChanged();
    void loadedPagesChanged();
    void questionChanged();
    // The clean-up data was asked to refresh (with a maximum age of 60 s).
    void cleanUpRefreshed();

private:
    void placeMoved();
    void updateLoadedPages();
    void refreshCleanUp();
    std::vector<ShellPageEntry> currentPageList() const;
    std::optional<int> currentPageIndex() const;
    void goToEntry(int offset);
    // The page that the feature shows with the current parts, if any.
    std::optional<ShellRegistry::Entry> shownPage(ShellFeature feature) const;
    QVariantMap withShell(const std::optional<ShellRegistry::Entry> &entry);

    QPointer<ShellRouter> router_;
    ShellParts parts_;
    ShellPage settings_;
    ShellRegistry registry_;
    platform::Preferences *preferences_;
    bool collapsed_ = false;
    int loadedPages_ = 0;
    ShellFeature lastFeature_;
};

} // namespace tarnwick
