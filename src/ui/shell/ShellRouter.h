#pragma once

#include "awake/AwakeView.h"
#include "crew/views/CrewPage.h"
#include "disk/DiskQuestion.h"
#include "disk/DiskView.h"
#include "settings/SettingsTab.h"
#include "ui/shell/ShellPlace.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QVariant>

namespace tarnwick {

class SettingsRouter;

// The shell window's current place and pending confirmation. It outlives every window: a window closed and
// opened again starts where the last one was.
//
// While the place is a settings place it keeps the app's settings router on the same tab, both ways: every
// assignment of the place (changed or not) pushes a differing tab to the settings router, and a new tab from
// the settings router moves a settings place to it. Each side changes the other only when the other holds a
// different tab, so an echo stops at the first comparison. While another feature shows, a new settings tab
// leaves the place alone. Main thread only.
class ShellRouter : public QObject {
    Q_OBJECT
    Q_PROPERTY(tarnwick::ShellPlace place READ place WRITE setPlace NOTIFY placeChanged)
    // The pending DiskQuestion; invalid while none waits.
    Q_PROPERTY(QVariant question READ questionValue NOTIFY questionChanged)

public:
    explicit ShellRouter(QObject *parent = nullptr);

    // Starts on the Awake overview.
    const ShellPlace &place() const { return place_; }
    // Stores the place (placeChanged only when it differs), then brings the settings router into step.
    void setPlace(const ShellPlace &place);

    const DiskQuestion &question() const { return question_; }
    bool asking() const { return !question_.isNull(); }
    QVariant questionValue() const;
    // A page's `ask`: the question shows over the window, replacing one shown before.
    void ask(const DiskQuestion &question);
    void clearQuestion();

    // Follows `router` (held weakly): its current tab at once, then each new one. Attaching the router already
    // followed changes nothing; another one replaces the subscription.
    void attach(SettingsRouter *router);
    SettingsRouter *settingsRouter() const { return settings_.data(); }
    // A settings place whose tab the settings router does not hold sets it there.
    void syncSettingsTab();
    // A settings place on another tab moves to `tab`; any other place stays.
    void followSettingsTab(SettingsTab tab);

    // Each feature's page inside the place, as two-way bindings: the page of the current place when it belongs
    // to that feature, else the feature's first page; setting one moves the place to that page.
    AwakeView::Page awakePage() const;
    void setAwakePage(AwakeView::Page page);
    DiskView::Page cleanUpPage() const;
    void setCleanUpPage(const DiskView::Page &page);
    CrewPage crewPage() const;
    void setCrewPage(const CrewPage &page);
    SettingsTab settingsTab() const;
    void setSettingsTab(SettingsTab tab);

signals:
    void placeChanged();
    void questionChanged();

private:
    ShellPlace place_ = ShellPlace::awake(AwakeView::Page::overview);
    DiskQuestion question_;
    QPointer<SettingsRouter> settings_;
    QMetaObject::Connection follow_;
};

} // namespace tarnwick
