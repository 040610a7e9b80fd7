#pragma once

#include "ui/shell/ShellPageEntry.h"
#include "ui/shell/ShellParts.h"
#include "ui/shell/ShellPlace.h"
#include "ui/shell/ShellRegistry.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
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
// page the detail shows, and the pending question. Every feature and page comes from the registry; it reads and
// changes the place only through the window's router. The parts are those the window was built with (or
// rebuilt with, when a later show brought parts that list other features).
class AppShellModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The shell window makes its view model.")
    Q_PROPERTY(tarnwick::ShellPlace place READ place NOTIFY placeChanged)
    // The key of the feature whose row is open.
    Q_PROPERTY(QString openFeature READ openFeature NOTIFY placeChanged)
    // One map per listed feature, Settings left out: "feature" (its key), "title", "glyph" (its icon, as the
    // views draw it). It changes only with the parts, so that the rows (their hover and focus) stay while the
    // place moves; a row is open when its feature is openFeature.
    Q_PROPERTY(QVariantList features READ featureList NOTIFY featuresChanged)
    // The position of the open feature in that list; -1 when it is not listed (Settings and its tabs).
    Q_PROPERTY(int openIndex READ openIndex NOTIFY placeChanged)
    // The Settings row at the bottom (and the rail's last button).
    Q_PROPERTY(bool settingsOpen READ settingsOpen NOTIFY placeChanged)
    Q_PROPERTY(QString settingsTitle READ settingsTitle NOTIFY featuresChanged)
    Q_PROPERTY(QVariantMap settingsGlyph READ settingsGlyph NOTIFY featuresChanged)
    // The features with a registered page list under their row, by key; pagesKind is the open one's ("" for
    // none). Settings has its own list under the Settings row.
    Q_PROPERTY(QStringList pageLists READ pageLists NOTIFY featuresChanged)
    Q_PROPERTY(QString pagesKind READ pagesKind NOTIFY placeChanged)
    Q_PROPERTY(bool showsSettingsPages READ showsSettingsPages NOTIFY placeChanged)
    // The settings page list: one map per row, "title" and "selected".
    Q_PROPERTY(QVariantList settingsRows READ settingsRows NOTIFY placeChanged)
    // The features with a registered footer under the sidebar, by key; footerKind is the open one's, or "".
    Q_PROPERTY(QStringList footers READ footers NOTIFY featuresChanged)
    Q_PROPERTY(QString footerKind READ footerKind NOTIFY placeChanged)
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
    // The keys of the registered pages, one host each, and of those made now.
    Q_PROPERTY(QStringList pageKeys READ pageKeys CONSTANT)
    Q_PROPERTY(QStringList loadedPages READ loadedPages NOTIFY loadedPagesChanged)
    // The key of the page the detail shows: the place's feature, or none on a settings place.
    Q_PROPERTY(QString shownPageKey READ shownPageKey NOTIFY placeChanged)
    Q_PROPERTY(QVariant question READ question NOTIFY questionChanged)
    // The registered dialog laid over the window for a question.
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
    // The entry of `list` that holds `place` (a page reached from another stands for it); none for a place the
    // list does not hold (a crew member's page).
    static std::optional<int> pageIndex(const std::vector<ShellPageEntry> &list, const ShellPlace &place);
    static QString collapseHelp(bool collapsed);

    // ---- State ------------------------------------------------------------------------------------------------

    const ShellPlace &place() const;
    // The key of the feature the place belongs to.
    QString openFeature() const;
    const ShellParts &parts() const { return parts_; }
    const ShellRegistry &registry() const { return registry_; }
    // The features the sidebar lists with the current parts, in order, Settings left out.
    std::vector<ShellRegistry::Feature> listedFeatures() const;
    QVariantList featureList() const;
    int openIndex() const;
    // The listed rows with "open" as the place now makes them.
    QVariantList featureRows() const;
    // "feature", "title", "glyph", "open", as the other rows.
    QVariantMap settingsRow() const;
    bool settingsOpen() const { return openFeature() == ShellPlace::settingsKey(); }
    QString settingsTitle() const;
    QVariantMap settingsGlyph() const;
    // The pages the pager walks for a feature with the current parts (none for the features of one page).
    std::vector<ShellPageEntry> pageList(const QString &feature) const;
    QStringList pageLists() const;
    QString pagesKind() const;
    bool showsSettingsPages() const { return settingsOpen(); }
    QVariantList settingsRows() const;
    QStringList footers() const;
    QString footerKind() const;
    bool collapsed() const { return collapsed_; }
    QString collapseHelp() const { return collapseHelp(collapsed_); }
    static QString collapseGlyph();
    double sidebarWidth() const { return collapsed_ ? 78 : 188; }
    bool pagerShown() const;
    QString pagerTitle() const;
    bool hasPreviousPage() const;
    bool hasNextPage() const;
    bool showsSettings() const { return place().feature() == ShellPlace::settingsKey(); }
    QUrl settingsUrl() const { return settings_.url; }
    QStringList pageKeys() const;
    QStringList loadedPages() const { return loadedPages_; }
    QString shownPageKey() const { return showsSettings() ? QString() : place().feature(); }
    // Whether the page of that key is made now.
    Q_INVOKABLE bool isLoaded(const QString &key) const { return loadedPages_.contains(key); }
    QVariant question() const;
    bool asking() const;
    QUrl dialogUrl() const { return registry_.questionDialog(); }

    // Takes parts that list other features (the crew switched, an Awake model come or gone), keeping the
    // place, the settings page and the pages made with the services that stay.
    void setParts(ShellParts parts);

    // ---- Actions ----------------------------------------------------------------------------------------------

    // The feature's first page (also for the open feature, from one of its later pages); an unknown key does
    // nothing.
    Q_INVOKABLE void select(const QString &feature);
    Q_INVOKABLE void selectSettings() { select(ShellPlace::settingsKey()); }
    // A place as it is, without the fall-backs of a show: what the pages' links do. Anything but a place is
    // ignored.
    Q_INVOKABLE void go(const QVariant &place);
    // A page asks for a confirmation, shown over the window by the registered dialog; nothing is no question.
    Q_INVOKABLE void ask(const QVariant &question);
    Q_INVOKABLE void dismissQuestion();
    Q_INVOKABLE void toggleSidebar();
    Q_INVOKABLE void previousPage();
    Q_INVOKABLE void nextPage();
    Q_INVOKABLE void chooseSetting(int index);
    // The registered page of a feature and its initial properties (with `shell`); empty while the parts do not
    // list its feature.
    Q_INVOKABLE QUrl pageUrl(const QString &feature) const;
    Q_INVOKABLE QVariantMap pageProperties(const QString &feature);
    // The registered page list and footer of a feature, and their initial properties (with `shell`).
    Q_INVOKABLE QUrl pageListUrl(const QString &feature) const;
    Q_INVOKABLE QVariantMap pageListProperties(const QString &feature);
    Q_INVOKABLE QUrl footerUrl(const QString &feature) const;
    Q_INVOKABLE QVariantMap footerProperties(const QString &feature);
    Q_INVOKABLE QVariantMap settingsProperties() const { return settings_.properties; }
    // The window showed the view for the first time: the open feature hears that it opened.
    Q_INVOKABLE void viewShown();

signals:
    void placeChanged();
    void featuresChanged();
    void collapsedChanged();
    void pagerChanged();
    void loadedPagesChanged();
    void questionChanged();
    // The window came to one of the feature's places from another feature's, or first showed on one.
    void featureOpened(const QString &feature);

private:
    void placeMoved();
    void updateLoadedPages();
    void opened(const QString &feature);
    bool isListed(const QString &feature) const;
    std::vector<ShellPageEntry> currentPageList() const;
    std::optional<int> currentPageIndex() const;
    void goToEntry(int offset);
    // The page that the feature's places show with the current parts, if any.
    std::optional<ShellRegistry::Entry> shownPage(const QString &feature) const;
    std::optional<ShellRegistry::Entry> shownView(const std::optional<ShellRegistry::Entry> &entry) const;
    QVariantMap withShell(const std::optional<ShellRegistry::Entry> &entry);

    QPointer<ShellRouter> router_;
    ShellParts parts_;
    ShellPage settings_;
    ShellRegistry registry_;
    platform::Preferences *preferences_;
    bool collapsed_ = false;
    QStringList loadedPages_;
    QString lastFeature_;
};

} // namespace tarnwick
