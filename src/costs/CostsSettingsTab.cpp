#include "costs/CostsSettingsTab.h"

#include "settings/SettingsView.h"
#include "ui/kit/GlyphPaths.h"

#include <QUrl>
#include <QVariant>

namespace tarnwick {

void CostsSettingsTab::add(SettingsView &view, QObject *pane) {
    view.addTab({.key = CostsSettingsTab::key,
                 .title = QStringLiteral("AWS"),
                 .glyph = Glyph::twoTone(GlyphPaths::cloud),
                 .shellPageTitle = QStringLiteral("Infra costs"),
                 .page = QUrl(QStringLiteral("qrc:/Tarnwick/Costs/AWSSettingsPane.qml")),
                 .properties = {{QStringLiteral("pane"), QVariant::fromValue(pane)}},
                 .toldWhenCurrent = true,
                 .order = 70});
}

} // namespace tarnwick
