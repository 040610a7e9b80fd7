#pragma once

#include "dashboard/LeaderboardView.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace tarnwick {

namespace platform {
class Workspace;
}

// The Leaderboard page's view model: the scene's two lines and podium, the race tile on the service's chosen
// metric and the ranks tile for today or the last seven days, read from the shared dashboard service and written
// out again on each of its changes; the page's actions. It keeps only the period, which starts at today. It never
// loads the popover's board near the user nor any kudos. Main thread only.
class LeaderboardPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *service READ service WRITE setService NOTIFY serviceChanged)
    // "today" or "week".
    Q_PROPERTY(QString period READ period WRITE setPeriod NOTIFY changed)

    Q_PROPERTY(QString sceneTop READ sceneTop NOTIFY changed)
    Q_PROPERTY(QString sceneAccent READ sceneAccent NOTIFY changed)
    // The podium's place, or null for an unlit podium.
    Q_PROPERTY(QVariant podiumRank READ podiumRank NOTIFY changed)
    // "loading", "signedOut", "unavailable" or "ready".
    Q_PROPERTY(QString boardsState READ boardsState NOTIFY changed)

    Q_PROPERTY(QString raceMetric READ raceMetric NOTIFY changed)
    // "boardsQuiet", "loading", "failed", "empty" or "rows".
    Q_PROPERTY(QString raceContent READ raceContent NOTIFY changed)
    Q_PROPERTY(QString raceLoaderLabel READ raceLoaderLabel NOTIFY changed)
    // {rank, name, value, isYou, fraction, gapAbove} per row.
    Q_PROPERTY(QVariantList raceRows READ raceRows NOTIFY changed)
    Q_PROPERTY(QString standing READ standing NOTIFY changed)
    Q_PROPERTY(QVariant raceSummary READ raceSummary NOTIFY changed)

    // "boardsQuiet", "quiet" or "rows".
    Q_PROPERTY(QString ranksContent READ ranksContent NOTIFY changed)
    Q_PROPERTY(QString ranksQuiet READ ranksQuiet NOTIFY changed)
    // {metric, rank, percentile, detail} for the first six ranks.
    Q_PROPERTY(QVariantList ranks READ ranks NOTIFY changed)
    Q_PROPERTY(QVariant ranksSummary READ ranksSummary NOTIFY changed)

    Q_PROPERTY(QVariantList metricOptions READ metricOptions CONSTANT)
    Q_PROPERTY(QVariantList periodOptions READ periodOptions CONSTANT)
    Q_PROPERTY(QVariant dashboardPlace READ dashboardPlace CONSTANT)
    // The page's fixed words by name.
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)

public:
    explicit LeaderboardPageModel(QObject *parent = nullptr);
    ~LeaderboardPageModel() override;

    QObject *service() const;
    void setService(QObject *service);
    void setWorkspace(platform::Workspace *workspace);

    QString period() const;
    void setPeriod(const QString &period);

    QString sceneTop() const;
    QString sceneAccent() const;
    QVariant podiumRank() const;
    QString boardsState() const;
    QString raceMetric() const;
    QString raceContent() const;
    QString raceLoaderLabel() const;
    QVariantList raceRows() const;
    QString standing() const;
    QVariant raceSummary() const;
    QString ranksContent() const;
    QString ranksQuiet() const;
    QVariantList ranks() const;
    QVariant ranksSummary() const;
    static QVariantList metricOptions();
    static QVariantList periodOptions();
    static QVariant dashboardPlace();
    static QVariantMap texts();

    // The page came on screen: a board load without force (the service skips a recent one).
    Q_INVOKABLE void appeared();
    // "Check again": a forced board load.
    Q_INVOKABLE void checkAgain();
    // A metric chosen in the race tile's switch.
    Q_INVOKABLE void selectRace(const QString &metric);
    Q_INVOKABLE void openWeb(const QString &path);

signals:
    void serviceChanged();
    void changed();

private:
    platform::Workspace &workspace();
    const DashboardState &state() const;
    LeaderboardView::Period periodCase() const;

    QPointer<DashboardService> service_;
    platform::Workspace *workspace_ = nullptr;
    std::unique_ptr<platform::Workspace> ownWorkspace_;
    bool week_ = false;
};

} // namespace tarnwick
