#pragma once

#include <QtGlobal>

namespace tarnwick {

// The signed-in user's own figures for the current day, as the polling loop takes them from the service's
// realtime usage. The dashboard shows them; they are never stored.
struct DashboardToday {
    qint64 tokens = 0;
    double costUsd = 0;       // US dollars
    double activeSeconds = 0; // seconds
    qint64 linesNet = 0;
    qint64 sessions = 0;
    qint64 commits = 0;
    qint64 prs = 0;

    bool operator==(const DashboardToday &) const = default;
};

} // namespace tarnwick
