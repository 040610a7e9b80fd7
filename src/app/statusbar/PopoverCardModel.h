#pragma once

#include <QDateTime>
#include <QObject>

namespace tarnwick {

// What a feature's card in the popover's column (see DrawnCard) tells the popover: whether it shows, and the
// popover's clock, which the card's ages are measured from. Main thread only.
class PopoverCardModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)

public:
    using QObject::QObject;
    ~PopoverCardModel() override = default;

    bool shown() const { return shown_; }
    // The popover's clock read again (as it is given its controller, as it opens and at each tick while open).
    virtual void setNow(const QDateTime & /*now*/) {}

signals:
    void shownChanged();

protected:
    void setShown(bool shown) {
        if (shown_ != shown) {
            shown_ = shown;
            emit shownChanged();
        }
    }

private:
    bool shown_ = false;
};

} // namespace tarnwick
