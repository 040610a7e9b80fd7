#pragma once

#include "dictation/DictationController.h"
#include "settings/SettingsView.h"

#include <QUrl>
#include <QVariant>

namespace tarnwick {

// The Dictation section of the settings' General page, over the controller's rows, which the dictation feature
// adds to each settings view while the app has dictation.
inline SettingsView::Section dictationSettingsSection(DictationController &controller) {
    return {.name = QStringLiteral("settingsDictationSection"),
            .title = QStringLiteral("Dictation"),
            .rows = QUrl(QStringLiteral("qrc:/Tarnwick/Dictation/DictationSettingsRows.qml")),
            .properties = {{QStringLiteral("controller"), QVariant::fromValue<QObject *>(&controller)}},
            .order = 10};
}

} // namespace tarnwick
