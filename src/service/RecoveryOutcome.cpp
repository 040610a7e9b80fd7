#include "service/RecoveryOutcome.h"

namespace tarnwick {

QString recoveryOutcomeName(RecoveryOutcome outcome) {
    switch (outcome) {
    case RecoveryOutcome::skippedInFlight:
        return QStringLiteral("skippedInFlight");
    case RecoveryOutcome::skippedCapped:
        return QStringLiteral("skippedCapped");
    case RecoveryOutcome::healedExternally:
        return QStringLiteral("healedExternally");
    case RecoveryOutcome::reminted:
        return QStringLiteral("reminted");
    case RecoveryOutcome::failedReauth:
        return QStringLiteral("failedReauth");
    case RecoveryOutcome::failedRemint:
        return QStringLiteral("failedRemint");
    case RecoveryOutcome::notReached:
        return QStringLiteral("notReached");
    }
    return QStringLiteral("unknown");
}

} // namespace tarnwick
