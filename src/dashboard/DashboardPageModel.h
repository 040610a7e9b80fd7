#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace tarnwick {

class DashboardService;

namespace platform {
class Workspace;
}

// The Dashboard page's view model: everything the page shows, read from the shared dashboard service and
// written out again on each change of its today, burn, awaitingFirstPoll or state; the page's three actions.
// The page owns no data of its own. Main thread only.
class DashboardPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *service READ service WRITE setService NOTIFY serviceChanged)

    Q_PROPERTY(QString sceneTop READ sceneTop NOTIFY changed)
    Q_PROPERTY(QString sceneAccent READ sceneAccent NOTIFY changed)
    // The week's days as {date, tokens}, and its total; no days when there is no week to draw.
    Q_PROPERTY(QVariantList burnDays READ burnDays NOTIFY changed)
    Q_PROPERTY(qint64 burnTotal READ burnTotal NOTIFY changed)
    // "loading", "signedOut", "unavailable" or "ready".
    Q_PROPERTY(QString boardsState READ boardsState NOTIFY changed)

    Q_PROPERTY(QString todayTitle READ todayTitle CONSTANT)
    Q_PROPERTY(QString todayName READ todayName NOTIFY changed)
    // What each tile says after its title: a text, or null for nothing.
    Q_PROPERTY(QVariant todaySummary READ todaySummary NOTIFY changed)
    Q_PROPERTY(QVariant streakSpoken READ streakSpoken NOTIFY changed)
    Q_PROPERTY(QVariant bestSpoken READ bestSpoken NOTIFY changed)
    // "quiet", "waiting" or "figures".
    Q_PROPERTY(QString todayContent READ todayContent NOTIFY changed)
    // Tokens, cost, active and PRs merged as {value, label}.
    Q_PROPERTY(QVariantList figures READ figures NOTIFY changed)
    Q_PROPERTY(QVariantList waitingLabels READ waitingLabels CONSTANT)
    Q_PROPERTY(qint64 sessions READ sessions NOTIFY changed)
    Q_PROPERTY(QString sessionsWord READ sessionsWord NOTIFY changed)
    Q_PROPERTY(qint64 commits READ commits NOTIFY changed)
    Q_PROPERTY(QString commitsWord READ commitsWord NOTIFY changed)
    // The cost per 1K tokens; empty when there is none.
    Q_PROPERTY(QString costEfficiency READ costEfficiency NOTIFY changed)

    Q_PROPERTY(QString streakTitle READ streakTitle CONSTANT)
    Q_PROPERTY(QString streakNote READ streakNote NOTIFY changed)
    Q_PROPERTY(QString streakName READ streakName NOTIFY changed)
    // "boardsQuiet", "quiet" or "streak".
    Q_PROPERTY(QString streakContent READ streakContent NOTIFY changed)
    Q_PROPERTY(qint64 currentStreak READ currentStreak NOTIFY changed)
    Q_PROPERTY(qint64 longestStreak READ longestStreak NOTIFY changed)
    Q_PROPERTY(QString streakDayWord READ streakDayWord NOTIFY changed)
    Q_PROPERTY(QString streakSummary READ streakSummary NOTIFY changed)

    Q_PROPERTY(QString bestTitle READ bestTitle CONSTANT)
    Q_PROPERTY(QString bestName READ bestName NOTIFY changed)
    // "boardsQuiet", "quiet" or "rows".
    Q_PROPERTY(QString bestContent READ bestContent NOTIFY changed)
    // {label, today, best, share, beaten, metric} per row.
    Q_PROPERTY(QVariantList bestRows READ bestRows NOTIFY changed)

    Q_PROPERTY(QVariant leaderboardPlace READ leaderboardPlace CONSTANT)
    // The page's fixed words: the buttons, the section, the notes and the loader's label, by name.
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)

public:
    explicit DashboardPageModel(QObject *parent = nullptr);
    ~DashboardPageModel() override;

    // A DashboardService; anything else counts as none (the page then shows the boards loading and no figures).
    QObject *service() const;
    void setService(QObject *service);
    // How web pages are opened (a platform::Workspace of the model's own when unset).
    void setWorkspace(platform::Workspace *workspace);

    QString sceneTop() const { return sceneTop_; }
    QString sceneAccent() const { return sceneAccent_; }
    QVariantList burnDays() const;
    qint64 burnTotal() const;
    QString boardsState() const;

    static QString todayTitle();
    QString todayName() const;
    QVariant todaySummary() const;
    QVariant streakSpoken() const;
    QVariant bestSpoken() const;
    QString todayContent() const;
    QVariantList figures() const;
    static QVariantList waitingLabels();
    qint64 sessions() const;
    QString sessionsWord() const;
    qint64 commits() const;
    QString commitsWord() const;
    QString costEfficiency() const;

    static QString streakTitle();
    QString streakNote() const;
    QString streakName() const;
    QString streakContent() const;
    qint64 currentStreak() const;
    qint64 longestStreak() const;
    QString streakDayWord() const;
    QString streakSummary() const;

    static QString bestTitle();
    QString bestName() const;
    QString bestContent() const;
    QVariantList bestRows() const;

    static QVariant leaderboardPlace();
    static QVariantMap texts();

    // The page came on screen: a board load without force (the service skips a recent one).
    Q_INVOKABLE void appeared();
    // "Check again": a forced board load; a second one while a load runs returns at once.
    Q_INVOKABLE void checkAgain();
    // The web app's page at `path`; an address that cannot be formed opens nothing.
    Q_INVOKABLE void openWeb(const QString &path);

signals:
    void serviceChanged();
    void changed();

private:
    void update();
    platform::Workspace &workspace();

    QPointer<DashboardService> service_;
    platform::Workspace *workspace_ = nullptr;
    std::unique_ptr<platform::Workspace> ownWorkspace_;
    QString sceneTop_;
    QString sceneAccent_;
};

} // namespace tarnwick
