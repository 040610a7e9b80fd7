#pragma once

#include <QMetaObject>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace tarnwick {

// The rounded panel a card draws: the root of CardBackground. It holds only the corner radius, so that
// content inside can find the card's shape (see CardFillShape).
class LanternCardShape : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY radiusChanged)
public:
    explicit LanternCardShape(QQuickItem *parent = nullptr)
        : QQuickItem(parent) {}
    ~LanternCardShape() override;

    double radius() const { return radius_; }
    void setRadius(double radius);

signals:
    void radiusChanged();
    // The card is being destroyed: emitted first, while it is still a whole card (its children hear of their
    // new parents only later, once it is a plain item).
    void goingAway();

private:
    double radius_ = 14.0;
};

// The rounded shape of the card around `item`, in the item's own coordinates, kept up to date as the item
// or anything between it and the card moves. A fill that reaches the card's edges draws the card's rounded
// rectangle (`cardRect` with corners of `radius`) clipped to its own rectangle, and so never shows past the
// rounded corners. Without a card around the item, `inCard` is false and `radius` 0.
//
// A general rounded clip of whatever a card holds is not to be had in Qt Quick 6.4 without shaders, and the
// software renderer has neither shaders nor layers with transparency; drawing the fills this way looks the
// same under every renderer.
class CardFillShape : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *item READ item WRITE setItem NOTIFY itemChanged)
    Q_PROPERTY(bool inCard READ inCard NOTIFY shapeChanged)
    Q_PROPERTY(QRectF cardRect READ cardRect NOTIFY shapeChanged)
    Q_PROPERTY(double radius READ radius NOTIFY shapeChanged)
public:
    explicit CardFillShape(QObject *parent = nullptr);
    ~CardFillShape() override;

    QQuickItem *item() const { return item_; }
    void setItem(QQuickItem *item);
    bool inCard() const { return card_ != nullptr; }
    QRectF cardRect() const { return cardRect_; }
    double radius() const { return radius_; }

    // The nearest card that holds `item` (the item itself excluded), or null.
    static LanternCardShape *cardAround(const QQuickItem *item);

signals:
    void itemChanged();
    void shapeChanged();

private:
    // Finds the card again and watches the item and every item up to it.
    void watch();
    void unwatch();
    void update();
    // The card is being destroyed: let go of it and of the items up to it, and look again later.
    void cardGoingAway();
    void lookAgain();

    QPointer<QQuickItem> item_;
    // Dropped when the card goes away, before it stops being a card.
    LanternCardShape *card_ = nullptr;
    QRectF cardRect_;
    double radius_ = 0.0;
    std::vector<QMetaObject::Connection> watched_;
    bool lookPending_ = false;
};

} // namespace tarnwick
