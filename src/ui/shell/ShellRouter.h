#pragma once

#include "ui/shell/ShellPlace.h"
#include "ui/shell/ShellTabRouter.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QVariant>

namespace tarnwick {

// The shell window's current place and pending question. It outlives every window: a window closed and opened
// again starts where the last one was.
//
// While the place is a settings place it keeps the app's settings router on the same tab, both ways: every
// assignment of the place (changed or not) pushes a differing tab to the settings router, and a new tab from
// the settings router moves a settings place to it. Each side changes the other only when the other holds a
// different tab, so an echo stops at the first comparison. While another feature shows, a new settings tab
// leaves the place alone. Main thread only.
class ShellRouter : public QObject {
    Q_OBJECT
    Q_PROPERTY(tarnwick::ShellPlace place READ place WRITE setPlace NOTIFY placeChanged)
    // The pending question a page asked, for the question dialog; invalid while none waits.
    Q_PROPERTY(QVariant question READ question NOTIFY questionChanged)

public:
    explicit ShellRouter(QObject *parent = nullptr);

    // Starts on the dashboard; every show of the window sets its own place.
    const ShellPlace &place() const { return place_; }
    // Stores the place (placeChanged only when it differs), then brings the settings router into step.
    void setPlace(const ShellPlace &place);

    const QVariant &question() const { return question_; }
    bool asking() const { return question_.isValid(); }
    // A page's `ask`: the question shows over the window, replacing one shown before; an invalid one is none.
    void ask(const QVariant &question);
    void clearQuestion();

    // Follows `router` (held weakly): its current tab at once, then each new one. Attaching the router already
    // followed changes nothing; another one replaces the subscription.
    void attach(ShellTabRouter *router);
    ShellTabRouter *settingsRouter() const { return settings_.data(); }
    // A settings place whose tab the settings router does not hold sets it there.
    void syncSettingsTab();
    // A settings place on another tab moves to `tab`; any other place stays.
    void followSettingsTab(const QString &tab);

signals:
    void placeChanged();
    void questionChanged();

private:
    ShellPlace place_;
    QVariant question_;
    QPointer<ShellTabRouter> settings_;
    QMetaObject::Connection follow_;
};

} // namespace tarnwick
