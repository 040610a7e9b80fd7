#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tarnwick {

// The pager's fixed texts: the names its two arrows are read out and shown by.
class ShellPagerTexts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString previousPage READ previousPage CONSTANT)
    Q_PROPERTY(QString nextPage READ nextPage CONSTANT)

public:
    using QObject::QObject;

    static QString previousPage() { return QStringLiteral("Previous page"); }
    static QString nextPage() { return QStringLiteral("Next page"); }
};

} // namespace tarnwick
