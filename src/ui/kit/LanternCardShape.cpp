#include "ui/kit/LanternCardShape.h"

namespace tarnwick {

LanternCardShape::~LanternCardShape() {
    emit goingAway();
}

void LanternCardShape::setRadius(double radius) {
    if (qFuzzyCompare(radius_, radius)) {
        return;
    }
    radius_ = radius;
    emit radiusChanged();
}

CardFillShape::CardFillShape(QObject *parent)
    : QObject(parent) {}

CardFillShape::~CardFillShape() {
    unwatch();
}

void CardFillShape::unwatch() {
    for (const QMetaObject::Connection &connection : watched_) {
        disconnect(connection);
    }
    watched_.clear();
}

void CardFillShape::setItem(QQuickItem *item) {
    if (item_ == item) {
        return;
    }
    item_ = item;
    emit itemChanged();
    watch();
}

LanternCardShape *CardFillShape::cardAround(const QQuickItem *item) {
    for (QQuickItem *above = item != nullptr ? item->parentItem() : nullptr; above != nullptr;
         above = above->parentItem()) {
        if (auto *card = qobject_cast<LanternCardShape *>(above)) {
            return card;
        }
    }
    return nullptr;
}

void CardFillShape::watch() {
    unwatch();
    LanternCardShape *const card = cardAround(item_);
    const bool cardChanged = card != card_;
    card_ = card;
    for (QQuickItem *link = item_; link != nullptr; link = link->parentItem()) {
        if (link == card) {
            watched_.push_back(connect(link, &QQuickItem::widthChanged, this, &CardFillShape::update));
            watched_.push_back(connect(link, &QQuickItem::heightChanged, this, &CardFillShape::update));
            watched_.push_back(connect(card, &LanternCardShape::radiusChanged, this, &CardFillShape::update));
            watched_.push_back(connect(card, &LanternCardShape::goingAway, this, &CardFillShape::cardGoingAway));
            break;
        }
        // A new parent anywhere below the card may bring another card, or none.
        watched_.push_back(connect(link, &QQuickItem::parentChanged, this, &CardFillShape::watch));
        watched_.push_back(connect(link, &QQuickItem::xChanged, this, &CardFillShape::update));
        watched_.push_back(connect(link, &QQuickItem::yChanged, this, &CardFillShape::update));
        watched_.push_back(connect(link, &QQuickItem::scaleChanged, this, &CardFillShape::update));
        watched_.push_back(connect(link, &QQuickItem::rotationChanged, this, &CardFillShape::update));
    }
    update();
    if (cardChanged) {
        emit shapeChanged();
    }
}

void CardFillShape::cardGoingAway() {
    // The card is mid-destruction and the items between it and the fill go with it, one by one: touching that
    // tree now (watching its items, moving the fill's own shape) would run while items are half gone. The fill
    // lets go at once and looks for a card again once the teardown is through; when it went too, the queued
    // look is dropped with it.
    unwatch();
    card_ = nullptr;
    if (!lookPending_) {
        lookPending_ = true;
        QMetaObject::invokeMethod(this, &CardFillShape::lookAgain, Qt::QueuedConnection);
    }
}

void CardFillShape::lookAgain() {
    lookPending_ = false;
    if (card_ != nullptr) {
        return;
    }
    watch();
    // The shape the bindings last read was the lost card's: they read it again, card or none.
    if (card_ == nullptr) {
        cardRect_ = QRectF();
        radius_ = 0.0;
        emit shapeChanged();
    }
}

void CardFillShape::update() {
    QRectF rect;
    double radius = 0.0;
    if (item_ && card_ != nullptr) {
        rect = item_->mapRectFromItem(card_, QRectF(0, 0, card_->width(), card_->height()));
        radius = card_->radius();
    }
    if (rect == cardRect_ && qFuzzyCompare(radius + 1, radius_ + 1)) {
        return;
    }
    cardRect_ = rect;
    radius_ = radius;
    emit shapeChanged();
}

} // namespace tarnwick

#include "moc_LanternCardShape.cpp"
