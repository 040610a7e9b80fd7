#pragma once

#include "costs/actions/ActionsErrorCopy.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tarnwick {

class ActionsMonitor;

// The settings page's "Show GitHub Actions usage" row: the switch and the text under its title.
class ActionsSettingsRowModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *monitor READ monitorObject WRITE setMonitorObject NOTIFY changed)
    Q_PROPERTY(bool isEnabled READ isEnabled NOTIFY changed)
    Q_PROPERTY(QString detail READ detail NOTIFY changed)
    Q_PROPERTY(bool detailIsProblem READ detailIsProblem NOTIFY changed)
    Q_PROPERTY(QString title READ title CONSTANT)

public:
    explicit ActionsSettingsRowModel(QObject *parent = nullptr);

    QObject *monitorObject() const;
    void setMonitorObject(QObject *monitor);

    static QString title() { return QStringLiteral("Show GitHub Actions usage"); }
    bool isEnabled() const;
    // The error's copy while the switch is on and an error is kept; none otherwise.
    static std::optional<ActionsErrorCopy::Info> problem(bool enabled, const std::optional<ActionsError> &error);
    // With a problem its title, ". " and its detail; without one the standing explanation.
    static QString detail(const std::optional<ActionsErrorCopy::Info> &problem);
    QString detail() const;
    bool detailIsProblem() const;

    // The switch: writes the monitor's switch (which stores, fetches or forgets).
    Q_INVOKABLE void setEnabled(bool enabled);

signals:
    void changed();

private:
    std::optional<ActionsErrorCopy::Info> currentProblem() const;

    QPointer<ActionsMonitor> monitor_;
};

} // namespace tarnwick
