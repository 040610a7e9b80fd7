#include "sounds/QuietTime.h"

namespace tarnwick {

QuietTime QuietTime::make() {
    return QuietTime{QUuid::createUuid(), 1320, 480};
}

QString QuietTime::hhmm(int minutes) {
    return QString::asprintf("%02d%02d", (minutes / 60) % 24, minutes % 60);
}

QString QuietTime::shellTest() const {
    // Over midnight the silent span is the time after the start or before the end; otherwise both at once,
    // which an end equal to the start never satisfies.
    const QString joiner = end < start ? QStringLiteral("||") : QStringLiteral("&&");
    return QStringLiteral("{ [ \"$t\" -ge %1 ] %2 [ \"$t\" -lt %3 ]; }").arg(hhmm(start), joiner, hhmm(end));
}

} // namespace tarnwick
