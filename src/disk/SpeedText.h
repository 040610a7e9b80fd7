#pragma once

#include <QString>
#include <QtGlobal>

namespace tarnwick {

// The figures the keep-fast pages and cards share.
struct SpeedText {
    SpeedText() = delete;

    // A count in few characters: "%.1fM" from a million on (always "." as the point), whole thousands and "K"
    // from 1000 on (the rest dropped), else the count itself.
    static QString speedCount(qint64 count);
    // The count with the digit grouping of `icuLocale` (an ICU locale name; empty: the system's).
    static QString grouped(qint64 count, const char *icuLocale = nullptr);
    // `count` and " " and `one` for 1, else `many`.
    static QString counted(qint64 count, const QString &one, const QString &many);
};

} // namespace tarnwick
