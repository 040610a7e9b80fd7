#pragma once

#include "QmlTestEngine.h"
#include "RunTask.h"

#include "ui/kit/Appearance.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QList>
#include <QPalette>
#include <QQuickItem>
#include <QSet>

#include <string>

namespace tarnwick::test {

// Shows everything in light or dark while it lives. The tests run without a desktop portal, so the
// appearance follows the application palette's window colour; the old palette comes back afterwards.
class AppearanceScope {
public:
    explicit AppearanceScope(bool dark)
        : saved_(QGuiApplication::palette()) {
        QPalette palette = saved_;
        palette.setColor(QPalette::Window, dark ? QColor(0x20, 0x1c, 0x18) : QColor(0xf0, 0xf0, 0xf0));
        QGuiApplication::setPalette(palette);
        EXPECT_TRUE(waitUntil([dark] { return Appearance::shared().dark() == dark; }, std::chrono::seconds(5)))
            << "the appearance did not follow the palette";
    }
    ~AppearanceScope() { QGuiApplication::setPalette(saved_); }
    AppearanceScope(const AppearanceScope &) = delete;
    AppearanceScope &operator=(const AppearanceScope &) = delete;

private:
    QPalette saved_;
};

// Names the cases of a suite run in both appearances (its parameter: dark).
inline std::string appearanceName(const ::testing::TestParamInfo<bool> &param) {
    return param.param ? "Dark" : "Light";
}

// Reduces motion (the app's own switch) while it lives.
class ReduceMotionScope {
public:
    explicit ReduceMotionScope(bool reduce)
        : saved_(Appearance::shared().reduceMotionOverride()) {
        Appearance::shared().setReduceMotionOverride(reduce);
        EXPECT_EQ(Appearance::shared().reduceMotion(), reduce);
    }
    ~ReduceMotionScope() { Appearance::shared().setReduceMotionOverride(saved_); }
    ReduceMotionScope(const ReduceMotionScope &) = delete;
    ReduceMotionScope &operator=(const ReduceMotionScope &) = delete;

private:
    bool saved_;
};

// How many different colours a picture holds: one means nothing was drawn on the background.
inline int distinctColours(const QImage &image, int limit = 64) {
    QSet<QRgb> seen;
    const QImage rgb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        for (int x = 0; x < rgb.width(); ++x) {
            seen.insert(rgb.pixel(x, y));
            if (seen.size() >= limit) {
                return static_cast<int>(seen.size());
            }
        }
    }
    return static_cast<int>(seen.size());
}

// The part of `root` with `objectName` (the components name their parts for tests and tools), looked
// for among its object children and down its visual tree (items a Repeater makes have no object parent).
template <typename T = QQuickItem> T *part(QObject *root, const char *objectName) {
    if (root == nullptr) {
        return nullptr;
    }
    const QString name = QString::fromLatin1(objectName);
    if (T *found = root->findChild<T *>(name)) {
        return found;
    }
    if (auto *item = qobject_cast<QQuickItem *>(root)) {
        for (QQuickItem *child : item->childItems()) {
            if (child->objectName() == name) {
                if (T *typed = qobject_cast<T *>(child)) {
                    return typed;
                }
            }
            if (T *found = part<T>(child, objectName)) {
                return found;
            }
        }
    }
    return nullptr;
}

// The visible items of that name at and below `item` (below a hidden item nothing counts).
inline QList<QQuickItem *> visibleItemsNamed(QQuickItem *item, const char *name) {
    QList<QQuickItem *> found;
    if (!item->isVisible()) {
        return found;
    }
    if (item->objectName() == QLatin1String(name)) {
        found << item;
    }
    for (QQuickItem *child : item->childItems()) {
        found << visibleItemsNamed(child, name);
    }
    return found;
}

// Whether `item` and every item above it are visible.
inline bool isShown(const QQuickItem *item) {
    for (const QQuickItem *i = item; i != nullptr; i = i->parentItem()) {
        if (!i->isVisible()) {
            return false;
        }
    }
    return true;
}

} // namespace tarnwick::test
