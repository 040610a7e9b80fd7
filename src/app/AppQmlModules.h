// The app's own QML modules, imported into a program that shows the app's windows: the app itself and the tests
// that run it whole. Include it in one source file of that program.
#pragma once

#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(Tarnwick_AppPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_PopoverPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_DiskPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_DashboardPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_SaverAppPlugin)
// The Tools page's agent sections, and the modules their views use.
Q_IMPORT_QML_PLUGIN(Tarnwick_AgentsPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_Agents_SectionsPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_SetupPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_CrewPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_SoundsPlugin)
// The crew section's hire page, and the library's forms it presents.
Q_IMPORT_QML_PLUGIN(Tarnwick_HiringPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_CommunityPlugin)
