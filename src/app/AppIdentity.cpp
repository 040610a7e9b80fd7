/*
 * Turns the build's two version macros into strings, either as given or with a fallback in place
 * of an empty one.
 */
#include "app/AppIdentity.h"

#ifndef TARNWICK_VERSION
// Without a definition, QStringLiteral below would have no literal to wrap.
#define TARNWICK_VERSION ""
#endif
#ifndef TARNWICK_BUILD
#define TARNWICK_BUILD ""
#endif

namespace tarnwick {

QString AppIdentity::appVersion() {
    const QString version = QStringLiteral(TARNWICK_VERSION);
    return version.isEmpty() ? QStringLiteral("0.0.0") : version;
}

QString AppIdentity::appBuild() {
    const QString build = QStringLiteral(TARNWICK_BUILD);
    return build.isEmpty() ? QStringLiteral("0") : build;
}

QString AppIdentity::builtVersion() {
    return QStringLiteral(TARNWICK_VERSION);
}

QString AppIdentity::builtBuild() {
    return QStringLiteral(TARNWICK_BUILD);
}

// Uses the fallback forms, so a build that gave neither value sends "Tarnwick/0.0.0 (0)".
QString AppIdentity::userAgent() {
    return QStringLiteral("Tarnwick/") + appVersion() + QStringLiteral(" (") + appBuild() + QStringLiteral(")");
}

} // namespace tarnwick
