#include "sounds/SoundsSettingsTab.h"

#include "settings/SettingsView.h"
#include "sounds/SoundsPane.h"
#include "ui/kit/GlyphPaths.h"

#include <QUrl>
#include <QVariant>

namespace tarnwick {

void SoundsSettingsTab::add(SettingsView &view, SoundsPane *pane) {
    // The page fills its frame to the edges and carries its own heading.
    view.addTab({.key = SoundsSettingsTab::key,
                 .title = QStringLiteral("Sounds"),
                 .glyph = Glyph::twoTone(GlyphPaths::speaker),
                 .page = QUrl(QStringLiteral("qrc:/Tarnwick/Sounds/SoundsPage.qml")),
                 .properties = {{QStringLiteral("pane"), QVariant::fromValue<QObject *>(pane)}},
                 .toldWhenCurrent = true,
                 .order = 30});
}

} // namespace tarnwick
