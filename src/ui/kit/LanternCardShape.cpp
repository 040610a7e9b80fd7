#include "ui/kit/LanternCardShape.h"

namespace tarnwick {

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
    for (const QMetaObject::Connection &connection : watched_) {
        disconnect(connection);
    }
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
    for (const QMetaObject::Connection &connection : watched_) {
        disconnect(connection);
    }
    watched_.clear();
    LanternCardShape *const card = cardAround(item_);
    const bool cardChanged = static_cast<QQuickItem *>(card) != card_.data();
    card_ = card;
    // A new parent anywhere up the chain may bring another card, or none.
    for (QQuickItem *link = item_; link != nullptr; link = link->parentItem()) {
        watched_.push_back(connect(link, &QQuickItem::parentChanged, this, &CardFillShape::watch));
        if (link == card) {
            watched_.push_back(connect(link, &QQuickItem::widthChanged, this, &CardFillShape::update));
            watched_.push_back(connect(link, &QQuickItem::heightChanged, this, &CardFillShape::update));
            watched_.push_back(connect(card, &LanternCardShape::radiusChanged, this, &CardFillShape::update));
            break;
        }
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
    auto *const card = qobject_cast<LanternCardShape *>(card_.data());
    if (item_ && card != nullptr) {
        rect = item_->mapRectFromItem(card, QRectF(0, 0, card->width(), card->height()));
        radius = card->radius();
    }
    if (rect == cardRect_ && qFuzzyCompare(radius + 1, radius_ + 1)) {
        return;
    }
    cardRect_ = rect;
    radius_ = radius;
    emit shapeChanged();
}

} // namespace tarnwick
