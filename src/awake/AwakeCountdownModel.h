#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tarnwick {

// The quiet-time bar's rules: how much of the wait from `since` to `until` has gone by at `now`, and what
// accessibility reads of it.
class AwakeCountdownModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QDateTime since READ since WRITE setSince NOTIFY changed)
    Q_PROPERTY(QDateTime until READ until WRITE setUntil NOTIFY changed)
    Q_PROPERTY(QDateTime now READ now WRITE setNow NOTIFY changed)
    Q_PROPERTY(double fraction READ fraction NOTIFY changed)
    Q_PROPERTY(QString accessibleValue READ accessibleValue NOTIFY changed)
    Q_PROPERTY(QString accessibleName READ accessibleName CONSTANT)

public:
    using QObject::QObject;

    QDateTime since() const { return since_; }
    void setSince(const QDateTime &since);
    QDateTime until() const { return until_; }
    void setUntil(const QDateTime &until);
    QDateTime now() const { return now_; }
    void setNow(const QDateTime &now);

    double fraction() const;
    QString accessibleValue() const;
    static QString accessibleName() { return QStringLiteral("Wait before sleep"); }
    // The filled part's width over a bar that wide.
    Q_INVOKABLE double fill(double width) const;

signals:
    void changed();

private:
    QDateTime since_;
    QDateTime until_;
    QDateTime now_;
};

} // namespace tarnwick
