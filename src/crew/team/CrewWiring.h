#pragma once

#include "crew/engine/CrewReport.h"
#include "crew/team/TeamMonitor.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

namespace tarnwick {

namespace platform {
class Clock;
}

// The one team monitor of the application and what the status bar asks of it. Made once by the application
// delegate for the Claude Code folder, with a keeper whose installer is rooted at the home folder (history in
// the crew support folder's History folder); lives as long as the delegate.
class CrewWiring : public QObject {
    Q_OBJECT

public:
    // `clock` must outlive the wiring.
    CrewWiring(const QString &claudeFolder, const QString &home, const platform::Clock &clock,
               QObject *parent = nullptr);
    // A wiring around a monitor made elsewhere (tests).
    explicit CrewWiring(std::unique_ptr<TeamMonitor> monitor, QObject *parent = nullptr);
    ~CrewWiring() override;

    TeamMonitor &monitor() const { return *monitor_; }

    // With the team tab on: hands first-raised attention items on (newAttention()) and starts a light refresh.
    // Once only; later calls do nothing.
    void start(bool teamTabEnabled);
    bool started() const { return started_; }

    // The status bar's hooks.
    void refresh(int ifOlderThanSeconds);
    bool attentionWaiting() const { return !monitor_->unnoticed().isEmpty(); }
    bool hasAttention() const { return !monitor_->report().attention.isEmpty(); }
    void markNoticed() { monitor_->markNoticed(); }
    // The `member` of every unnoticed item, in list order (the crew dot of the tray item).
    std::vector<QString> unnoticedMembers() const;

signals:
    // The report or the unnoticed items changed: what the status bar's attention hooks answer may differ.
    void attentionChanged();
    // Items raised for the first time.
    void newAttention(const QList<tarnwick::CrewAttention> &fresh);

private:
    void connectMonitor();

    std::unique_ptr<TeamMonitor> monitor_;
    bool started_ = false;
};

} // namespace tarnwick
