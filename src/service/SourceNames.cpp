#include "service/SourceNames.h"

#include "agents/ConfigService.h"

namespace tarnwick {

QString SourceNames::displayName(const QString &type) {
    if (type == ConfigService::codexType) {
        return QStringLiteral("Codex");
    }
    if (type == ConfigService::mistralVibeType) {
        return QStringLiteral("Mistral Vibe");
    }
    return QStringLiteral("Claude Code");
}

QString SourceNames::appKeyLabel() {
    // "Mac" stays: the service and the dashboard's key list know the app's keys by this label.
    return QStringLiteral("Tarnwick Mac App");
}

QString SourceNames::keyLabel(const QString &type) {
    return appKeyLabel() + QStringLiteral(" \u2014 ") + displayName(type);
}

} // namespace tarnwick
