#pragma once

#include <QObject>
#include <QPointF>

#include <optional>

class QWindow;

namespace tarnwick {

// Ends a full-screen showing on the user's input, as a screen saver does: any key, any click, a turn of the wheel
// or a touch, and a pointer that moves more than `slack` logical pixels from where the showing first saw it (a
// window that opens under the pointer hears a move without the pointer moving, and a desk may shake it a little).
// Watches the windows it is given; they must outlive it or be removed by being destroyed.
class InputStop : public QObject {
    Q_OBJECT

public:
    static constexpr qreal slack = 12;

    explicit InputStop(QObject *parent = nullptr);

    void watch(QWindow *window);
    bool stopped() const { return stopped_; }

signals:
    // Once, at the first input that ends the showing; `what` names it for the log ("key", "click", "pointer").
    void inputArrived(const QString &what);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void stop(const QString &what);

    // In global coordinates, so that a move from one screen's window to another's is measured as one.
    std::optional<QPointF> origin_;
    bool stopped_ = false;
};

} // namespace tarnwick
