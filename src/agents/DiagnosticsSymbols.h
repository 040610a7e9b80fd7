#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace tarnwick {

// The status and button symbols of the two diagnostics pages, drawn in a 24-unit box: a filled shape and the
// mark stroked over it (or the mark alone). For QML as the singleton DiagnosticsSymbols.
class DiagnosticsSymbols : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit DiagnosticsSymbols(QObject *parent = nullptr)
        : QObject(parent) {}

    // The filled part of symbol `name`; empty when it has none (or the name is unknown).
    Q_INVOKABLE static QString fillPath(const QString &name);
    // The stroked part; empty for an unknown name.
    Q_INVOKABLE static QString markPath(const QString &name);
};

} // namespace tarnwick
