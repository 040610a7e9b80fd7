#pragma once

#include "dashboard/DepartureBoardModel.h"
#include "dashboard/LauncherLeaderboardRules.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <coroutine>
#include <functional>
#include <optional>
#include <vector>

class QTimer;

namespace tarnwick {

class DashboardService;

// The view model of the Code page's leaderboard row: a live split-flap board near the user on one of three metrics,
// kept fresh while the popover is open, stepped by swipes, drags and tabs, with the rank moves since the previous
// reading and a reaction strip for kudos. Its state lives as long as the model; the boards' popover row owns it.
//
// The refresh loop is a coroutine restarted whenever `metric` or `isOpen` changes: with the popover open it loads
// the board near the user (the service skips one read under 50 s ago), then its reactions, then sleeps 60 s on a
// monotonic timer; a restart or the model going away ends the sleep and the loop. Main thread only.
class LauncherLeaderboardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the boards' popover row")
    Q_PROPERTY(QString metric READ metric NOTIFY changed)
    // {value, label, selected} per board.
    Q_PROPERTY(QVariantList tabs READ tabs NOTIFY changed)
    Q_PROPERTY(tarnwick::DepartureBoardModel *board READ board CONSTANT)
    // The line under the board; empty for none.
    Q_PROPERTY(QString standing READ standing NOTIFY changed)
    Q_PROPERTY(bool reacting READ reacting NOTIFY changed)
    Q_PROPERTY(QString reactTitle READ reactTitle NOTIFY changed)
    // {emoji, word, yours, toolTip, spoken} per reaction button.
    Q_PROPERTY(QVariantList reactions READ reactions NOTIFY changed)
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)

public:
    static constexpr std::chrono::seconds nearYouMaxAge{50};
    static constexpr std::chrono::seconds passInterval{60};

    explicit LauncherLeaderboardModel(QObject *parent = nullptr);
    ~LauncherLeaderboardModel() override;

    DashboardService *service() const { return service_; }
    void setService(DashboardService *service);
    bool isOpen() const { return isOpen_; }
    void setOpen(bool open);
    // What `open` does: the boards' row sends the open action for the Leaderboard page.
    std::function<void()> onOpen;

    QString metric() const { return metric_; }
    QVariantList tabs() const;
    DepartureBoardModel *board() const { return board_; }
    QString standing() const;
    bool reacting() const { return reacting_.has_value(); }
    const std::optional<DashboardRace::Row> &reactingRow() const { return reacting_; }
    QString reactTitle() const;
    QVariantList reactions() const;
    static QVariantMap texts();
    const QMap<QString, LauncherLeaderboard::Moves> &moves() const { return moves_; }

    // Whether the loop sleeps between passes; firing the sleep ends it as its timer would.
    bool sleeping() const;
    void fireSleep();

    // The row is made anew: the first board, no recorded ranks or moves, the strip closed (as the Code page
    // shows again after another page).
    Q_INVOKABLE void startOver();

    Q_INVOKABLE void open();
    Q_INVOKABLE void selectBoard(const QString &metric);
    Q_INVOKABLE void step(int by);
    Q_INVOKABLE void dragEnded(double tx, double ty);
    // The kudos control of a board row was tapped: the strip opens, moves or closes.
    void toggleStrip(const DashboardRace::Row &row);
    // A reaction button: its emoji, or an empty text to take the reaction back.
    Q_INVOKABLE void pick(const QString &emoji);
    Q_INVOKABLE void closeStrip();

signals:
    void changed();

private:
    void restartLoop();
    QCoro::Task<void> refreshLoop(quint64 generation);
    void nearYouChanged();
    void updateBoard();
    bool current(quint64 generation) const;
    // The loop's sleep: suspended until wake() resumes it from the event loop (at once while the model is
    // destroyed), so it never resumes inside the call that ends it.
    struct Sleep {
        LauncherLeaderboardModel *model;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { model->sleeper_ = handle; }
        void await_resume() const noexcept {}
    };
    void wake(bool now);
    // Resumes the loops whose wake was queued.
    void resumeWoken();

    std::vector<std::coroutine_handle<>> woken_;
    QPointer<DashboardService> service_;
    bool isOpen_ = false;
    QString metric_ = QStringLiteral("lines_net");
    QMap<QString, LauncherLeaderboard::Ranks> lastRanks_;
    QMap<QString, LauncherLeaderboard::Moves> moves_;
    std::optional<DashboardRace::Row> reacting_;
    DepartureBoardModel *board_;
    QTimer *sleep_;
    quint64 generation_ = 0;
    std::coroutine_handle<> sleeper_;
};

} // namespace tarnwick
