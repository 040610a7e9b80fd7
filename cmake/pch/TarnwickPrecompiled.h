// The headers nearly every unit of ours reads, compiled once per target and put before each of its units.
// Which Qt modules come in follows the target's own link: each Qt module a target links (directly or through a
// library of ours) defines its QT_<MODULE>_LIB, so a target without Qt Quick never parses Qt Quick's headers.
// Nothing here may change what a unit means: only headers, no macros of our own.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#if defined(QT_CORE_LIB)
#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtCore/QVariant>
#endif

#if defined(QT_GUI_LIB)
#include <QtGui/QColor>
#include <QtGui/QGuiApplication>
#endif

#if defined(QT_QML_LIB)
#include <QtQml/QQmlEngine>
#include <QtQml/qqmlregistration.h>
#endif

#if defined(QT_QUICK_LIB)
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#endif

#if defined(TARNWICK_PRECOMPILE_GTEST)
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#endif
