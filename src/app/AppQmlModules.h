// The app's own QML modules, imported into a program that shows the app's windows: the app itself and the tests
// that run it whole. Include it in one source file of that program. The features' modules come with the features'
// targets (tarnwick_feature's QML_PLUGINS), into every program that links them.
#pragma once

#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(Tarnwick_AppPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_PopoverPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_SetupPlugin)
