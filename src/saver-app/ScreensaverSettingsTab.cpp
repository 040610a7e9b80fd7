#include "saver-app/ScreensaverSettingsTab.h"

#include "saver-app/SettingsScreensaverPage.h"
#include "settings/SettingsView.h"
#include "ui/kit/GlyphPaths.h"

#include <QUrl>
#include <QVariant>

namespace tarnwick {

void ScreensaverSettingsTab::add(SettingsView &view, SettingsScreensaverPage *page) {
    view.addTab({.key = ScreensaverSettingsTab::key,
                 .title = QStringLiteral("Screensaver"),
                 .glyph = Glyph::twoTone(GlyphPaths::monitor),
                 .shellPageTitle = QStringLiteral("Screensaver"),
                 .page = QUrl(QStringLiteral("qrc:/Tarnwick/SaverApp/ScreensaverPage.qml")),
                 .properties = {{QStringLiteral("view"), QVariant::fromValue<QObject *>(&view)},
                                {QStringLiteral("saver"), QVariant::fromValue<QObject *>(page)}},
                 .order = 50});
}

} // namespace tarnwick
