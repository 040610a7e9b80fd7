#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tarnwick {

// The Awake pages' rules for QML, as the singleton AwakeStyle: which illustration a kind names and how wide the
// art beside a page header is.
class AwakeStyle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString artFolder READ artFolder CONSTANT)

public:
    using QObject::QObject;

    // "awake-<kind>" for one of the eight kinds; empty for any other string, which draws nothing.
    Q_INVOKABLE static QString artName(const QString &kind);
    // The art's width beside a page header; 0 for a string that is no kind.
    Q_INVOKABLE static double headerArtWidth(const QString &kind);
    static QString artFolder();
};

} // namespace tarnwick
