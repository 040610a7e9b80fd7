#include "crew/team/CrewWiring.h"

#include "crew/engine/CrewInstaller.h"
#include "crew/engine/CrewKeeper.h"
#include "service/FireAndForget.h"

#include <QPointer>

namespace tarnwick {

CrewWiring::CrewWiring(const QString &claudeFolder, const QString &home, const platform::Clock &clock, QObject *parent)
    : CrewWiring(std::make_unique<TeamMonitor>(claudeFolder, CrewKeeper(CrewInstaller(home)), clock), parent) {}

CrewWiring::CrewWiring(std::unique_ptr<TeamMonitor> monitor, QObject *parent)
    : QObject(parent)
    , monitor_(std::move(monitor)) {
    connectMonitor();
}

CrewWiring::~CrewWiring() = default;

void CrewWiring::connectMonitor() {
    connect(monitor_.get(), &TeamMonitor::reportChanged, this, &CrewWiring::attentionChanged);
    connect(monitor_.get(), &TeamMonitor::unnoticedChanged, this, &CrewWiring::attentionChanged);
}

void CrewWiring::start(bool teamTabEnabled) {
    if (started_ || !teamTabEnabled) {
        return;
    }
    started_ = true;
    const QPointer<CrewWiring> self(this);
    monitor_->setOnNewAttention([self](const QList<CrewAttention> &fresh) {
        if (self) {
            emit self->newAttention(fresh);
        }
    });
    fireAndForget(monitor_->refresh());
}

void CrewWiring::refresh(int ifOlderThanSeconds) {
    fireAndForget(monitor_->refresh(static_cast<double>(ifOlderThanSeconds)));
}

std::vector<QString> CrewWiring::unnoticedMembers() const {
    std::vector<QString> names;
    for (const CrewAttention &item : monitor_->unnoticed()) {
        names.push_back(item.member);
    }
    return names;
}

} // namespace tarnwick
