#pragma once

#include "dashboard/DepartureBoard.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QTimer;

namespace tarnwick {

namespace platform {
class Clock;
}

// The split-flap board's view model: the owner sets its input (the board, a message, the moves, the kudos and the
// open reaction choice); QML reads the rows, the kudos controls and the spoken label and sets the width it is given.
// It fetches nothing and calls only the owner's reaction tap. Main thread only.
class DepartureBoardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the board's owner")
    Q_PROPERTY(double contentWidth READ contentWidth WRITE setContentWidth NOTIFY contentWidthChanged)
    Q_PROPERTY(int rowCount READ rowCount NOTIFY changed)
    Q_PROPERTY(double contentHeight READ contentHeight NOTIFY changed)
    Q_PROPERTY(int nameCells READ nameCells NOTIFY changed)
    Q_PROPERTY(double nameWidth READ nameWidth NOTIFY changed)
    Q_PROPERTY(QString columnTitle READ columnTitle NOTIFY changed)
    Q_PROPERTY(bool hasReactions READ hasReactions NOTIFY changed)
    // Per slot: {rank, name, value, arrow, tone ("ordinary"/"you"), arrowTone ("none"/"up"/"down"), dimName, delays}.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    // Per slot: {label ("emoji"/"plus"/"none"), emoji, total, given, reactable, open, toolTip}.
    Q_PROPERTY(QVariantList kudos READ kudos NOTIFY changed)
    Q_PROPERTY(QString spokenLabel READ spokenLabel NOTIFY changed)
    // {name, row} per accessibility action.
    Q_PROPERTY(QVariantList actions READ actions NOTIFY changed)

public:
    explicit DepartureBoardModel(QObject *parent = nullptr);

    const DepartureBoard::Input &input() const { return input_; }
    void setInput(DepartureBoard::Input input);
    // Called with the board row of a kudos control that is clicked; unset hides the accessibility actions.
    std::function<void(const DashboardRace::Row &)> onReactTap;

    double contentWidth() const { return contentWidth_; }
    void setContentWidth(double width);
    int rowCount() const;
    double contentHeight() const;
    int nameCells() const;
    double nameWidth() const;
    QString columnTitle() const;
    bool hasReactions() const { return input_.reactions.has_value(); }
    QVariantList rows() const;
    QVariantList kudos() const;
    QString spokenLabel() const;
    QVariantList actions() const;

    // The kudos control of `slot` or the action of race row `row` was used.
    Q_INVOKABLE void reactTapped(int slot);
    Q_INVOKABLE void reactToRow(int row);

signals:
    void changed();
    void contentWidthChanged();

private:
    DepartureBoard::Input input_;
    double contentWidth_ = 0;
};

// One flap cell's flip for QML: `character` is what the cell must show; `shown`, `openTarget` and `phase` are what
// QML draws and animates towards (the fold 0.09 s ease-in, the opening 0.15 s ease-out). A timer runs only while a
// flip is under way; the clock is the process's boot clock unless a test sets its own and calls tick().
class FlapCellModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString character READ character WRITE setCharacter NOTIFY characterChanged)
    Q_PROPERTY(double delay READ delay WRITE setDelay NOTIFY delayChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)
    Q_PROPERTY(QString shown READ shown NOTIFY flipped)
    Q_PROPERTY(double openTarget READ openTarget NOTIFY flipped)
    // "rest", "waiting", "folding" or "opening".
    Q_PROPERTY(QString phase READ phase NOTIFY flipped)
    Q_PROPERTY(bool animating READ animating NOTIFY flipped)

public:
    explicit FlapCellModel(QObject *parent = nullptr);
    ~FlapCellModel() override;

    // The clock of every cell made afterwards (the system's when null); for tests.
    static void setClock(platform::Clock *clock);

    QString character() const { return flip_.character(); }
    void setCharacter(const QString &character);
    double delay() const { return delay_; }
    void setDelay(double delay);
    bool reduceMotion() const { return reduceMotion_; }
    void setReduceMotion(bool reduce);
    QString shown() const { return flip_.shown(); }
    double openTarget() const;
    QString phase() const;
    bool animating() const { return flip_.phase() != FlapFlip::Phase::rest; }
    const FlapFlip &flip() const { return flip_; }

    // Moves the flip to the clock's time and arms the timer for the next phase.
    void tick();

signals:
    void characterChanged();
    void delayChanged();
    void reduceMotionChanged();
    void flipped();

private:
    FlapFlip::Time now() const;
    void schedule();

    platform::Clock &clock_;
    FlapFlip flip_;
    bool initialized_ = false;
    double delay_ = 0;
    bool reduceMotion_ = false;
    QTimer *timer_;
};

// Sideways scrolls over the board as board steps, for QML: while started, an event filter on `window` reads its
// wheel events and swallows the mostly sideways ones. dx and dy come from the pixel delta, else the angle delta ÷ 8,
// a leftward scroll negative; gesture phases come from the platform where it reports them (Wayland), else every event
// takes the wheel path.
class SwipeTracker : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QWindow *window READ window WRITE setWindow NOTIFY windowChanged)
    Q_PROPERTY(bool started READ started NOTIFY startedChanged)

public:
    explicit SwipeTracker(QObject *parent = nullptr);
    ~SwipeTracker() override;

    // The clock of every tracker made afterwards (the system's when null); for tests.
    static void setClock(platform::Clock *clock);

    QWindow *window() const { return window_; }
    void setWindow(QWindow *window);
    bool started() const { return started_; }
    const SwipeRules &rules() const { return rules_; }

    Q_INVOKABLE void start();
    Q_INVOKABLE void stop();

signals:
    void step(int by);
    void windowChanged();
    void startedChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void install();
    void uninstall();

    platform::Clock &clock_;
    QPointer<QWindow> window_;
    QPointer<QWindow> filtered_;
    bool started_ = false;
    SwipeRules rules_;
};

} // namespace tarnwick
