#pragma once

#include "ui/kit/Glyph.h"
#include "ui/shell/ShellPageEntry.h"
#include "ui/shell/ShellParts.h"
#include "ui/shell/ShellPlace.h"

#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <vector>

namespace tarnwick {

// What the features put in the shell window, so that the shell includes none of them: each feature's entry in
// the sidebar (its title, icon, order, the place it opens, the pages the pager walks), the page its places
// show, its page list under its row and its footer. Each feature registers its own as it joins the app; a
// feature without a page shows an empty detail (or no list).
//
// A registered view is made with the entry's initial properties and `shell`, the window's AppShellModel (the
// place, the page bindings, go and ask): its QML declares `property QtObject shell`. A page is made on the first
// visit of its feature; a kept-alive page stays while the window shows other features, another is dropped on
// leaving its feature.
class ShellRegistry {
public:
    using Properties = std::function<QVariantMap(const ShellParts &)>;

    // A view registered for the places of one feature key.
    struct Entry {
        QString feature;
        QUrl page;
        // Its initial properties from the parts of the window; empty when unset.
        Properties initialProperties;
        bool keepAlive = false;
    };

    // One entry of the sidebar and the rail. The one keyed ShellPlace::settingsKey() is the Settings row at the
    // bottom; the others are listed in their order.
    struct Feature {
        QString key;
        // The name shown in the sidebar row and the rail's tooltip ("Dashboard", "Infra costs", …).
        QString title;
        // Its icon: a symbol of the kit's table (Glyph::symbol("chart.bar")) or one of the feature's own.
        Glyph glyph;
        // Smaller first, with gaps (10, 20, …); ties keep the order of registration.
        int order = 0;
        // The place its row opens, its first page.
        ShellPlace place;
        // The places of another key it stands for (a settings tab that is a feature of its own). Every place of
        // its own key is its own unless another entry claims it.
        std::function<bool(const ShellPlace &)> claims = {};
        // Whether these parts list it: unset lists it, unless the parts switch it off.
        std::function<bool(const ShellParts &)> listed = {};
        // The pages its page list names and the pager walks; unset: none.
        std::function<std::vector<ShellPageEntry>(const ShellParts &)> pages = {};
        // The window shows one of its places after another feature's, or first shows with it.
        std::function<void(const ShellParts &)> opened = {};
    };

    // "qrc:/Tarnwick/<folder>/<page>.qml": where a static QML module keeps its files.
    static QUrl pageUrl(const QString &folder, const QString &page);

    // A later entry for the same key replaces the earlier one; one without a page or URL takes it away. A
    // sidebar entry whose icon cannot be drawn (Glyph::fault) is refused with a warning: false, nothing changed.
    bool registerFeature(Feature feature);
    void registerPage(Entry entry);
    void registerSidebarPages(Entry entry);
    void registerFooter(Entry entry);
    // The dialog laid over the window for a page's question, made with `question` and `dismiss`, and what it
    // takes for a question.
    void setQuestionDialog(QUrl url, std::function<bool(const QVariant &)> isQuestion) {
        questionDialog_ = std::move(url);
        isQuestion_ = std::move(isQuestion);
    }
    // The place a show opens instead of one whose feature the parts do not list; the dashboard when unset.
    void setFallbackPlace(ShellPlace place) { fallback_ = std::move(place); }

    std::optional<Feature> feature(const QString &key) const;
    // The features these parts list, in order, the Settings row's included.
    std::vector<Feature> listedFeatures(const ShellParts &parts) const;
    // The entry whose row `place` belongs to: the one that claims it, else the one of its key.
    std::optional<Feature> featureOf(const ShellPlace &place) const;
    // Whether the parts can show `place`: its row is listed (or it belongs to none).
    bool shows(const ShellPlace &place, const ShellParts &parts) const;
    // `place`, or the fall-back when the parts cannot show it.
    ShellPlace shownPlace(const ShellPlace &place, const ShellParts &parts) const;

    std::optional<Entry> page(const QString &feature) const;
    std::optional<Entry> sidebarPages(const QString &feature) const;
    std::optional<Entry> footer(const QString &feature) const;
    const std::vector<Entry> &pages() const { return pages_; }
    const QUrl &questionDialog() const { return questionDialog_; }
    // Whether the registered dialog can ask `question`; nothing is a question without one.
    bool isQuestion(const QVariant &question) const { return isQuestion_ && isQuestion_(question); }

private:
    static void put(std::vector<Entry> &list, Entry entry);
    static std::optional<Entry> find(const std::vector<Entry> &list, const QString &feature);
    static bool isListed(const Feature &feature, const ShellParts &parts);

    std::vector<Feature> features_;
    std::vector<Entry> pages_;
    std::vector<Entry> sidebarPages_;
    std::vector<Entry> footers_;
    QUrl questionDialog_;
    std::function<bool(const QVariant &)> isQuestion_;
    ShellPlace fallback_;
};

} // namespace tarnwick
