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
            // What is left of a card being destroyed is no card; the fill goes with it, or a new parent finds
            // it another.
            watched_.push_back(connect(card, &LanternCardShape::goingAway, this, [this] {
                unwatch();
                card_ = nullptr;
                if (item_) {
                    watched_.push_back(connect(item_, &QQuickItem::parentChanged, this, &CardFillShape::watch));
                }
            }));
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
