#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>

namespace tarnwick {

// Another program that currently holds sleep off. Two processes of one application give two entries with the
// same id.
struct AwakeOther {
    QString id; // the program's identifier, or "pid-" and its process number
    QString name;
    QString reason; // a short sentence shown to the user
    QDateTime since;

    bool operator==(const AwakeOther &) const = default;
};

} // namespace tarnwick

Q_DECLARE_METATYPE(tarnwick::AwakeOther)
