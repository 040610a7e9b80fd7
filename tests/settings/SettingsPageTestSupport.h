#pragma once

// What the tests of the settings pages share: a settings view whose pages read the notification permission as
// allowed, the page that shows it, and the page of one of its tabs.
#include "QmlTestEngine.h"
#include "platform/Preferences.h"
#include "settings/SettingsView.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QQuickItem>
#include <QSize>
#include <QStringList>

#include <memory>

namespace tarnwick::test {

// Every item under `root` named `name`, depth first.
inline QList<QQuickItem *> partsNamed(QQuickItem *root, const QString &name) {
    QList<QQuickItem *> found;
    for (QQuickItem *child : root->childItems()) {
        if (child->objectName() == name) {
            found.append(child);
        }
        found.append(partsNamed(child, name));
    }
    return found;
}

// The accessible text of `item` of that kind (its name by default).
inline QString accessibleText(QQuickItem *item, QAccessible::Text kind = QAccessible::Name) {
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(item);
    return face != nullptr ? face->text(kind) : QString();
}

// The texts shown under `root`, in order.
inline QStringList shownTexts(QQuickItem *root) {
    QStringList found;
    for (QQuickItem *child : root->childItems()) {
        if (child->isVisible()) {
            const QString text = child->property("text").toString();
            if (!text.isEmpty() && child->property("textFormat").isValid()) {
                found.append(text);
            }
            found.append(shownTexts(child));
        }
    }
    return found;
}

// Keeps a picture of `root` as the build's screenshots/settings-<name>-<light|dark>.png, for a look by eye.
inline void keepSettingsScreenshot(QmlTestEngine &qml, QQuickItem *root, const QString &name, bool dark) {
    const QImage image = qml.render(root, root->size().toSize());
    ASSERT_FALSE(image.isNull());
    const QString folder = QStringLiteral(TARNWICK_BINARY_DIR "/screenshots");
    QDir().mkpath(folder);
    image.save(folder + QStringLiteral("/settings-") + name +
               (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png")));
}

// A view embedded in the shell, with no services.
inline std::unique_ptr<SettingsView> makeSettingsView(SettingsRouter &router, platform::Preferences &preferences,
                                                      QList<SourceStatus> statuses = {}) {
    SettingsPageState::Callbacks page;
    page.currentPermission = []() -> QCoro::Task<SettingsPageState::Permission> {
        co_return SettingsPageState::Permission::allowed;
    };
    auto view = std::make_unique<SettingsView>(&router, std::move(statuses), preferences, std::move(page),
                                               SettingsView::Services{});
    view->setEmbedded(true);
    return view;
}

// The settings page over `view` at `size`, drawn once.
inline QQuickItem *loadSettingsPage(QmlTestEngine &qml, SettingsView &view, QSize size) {
    auto *root = qobject_cast<QQuickItem *>(qml.create(
        QUrl(QStringLiteral("qrc:/Tarnwick/Settings/SettingsViewPage.qml")), {{"view", QVariant::fromValue(&view)}}));
    EXPECT_NE(root, nullptr);
    if (root != nullptr) {
        root->setSize(size);
        EXPECT_FALSE(qml.render(root, size).isNull());
    }
    return root;
}

// The page of the tab of that raw value, once made.
inline QQuickItem *settingsLayerPage(QQuickItem *root, const QString &tab) {
    QQuickItem *layer = partsNamed(root, QStringLiteral("settingsLayer_") + tab).value(0);
    return layer != nullptr ? layer->property("item").value<QQuickItem *>() : nullptr;
}

} // namespace tarnwick::test
