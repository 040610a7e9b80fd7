#include "agents/DiagnosticCheck.h"

namespace tarnwick {

bool CheckStatus::carriesMessage() const {
    switch (kind) {
    case Kind::passed:
    case Kind::warning:
    case Kind::failed:
    case Kind::skipped:
        return true;
    case Kind::pending:
    case Kind::running:
    case Kind::fixing:
        return false;
    }
    return false;
}

QString CheckStatus::kindName(Kind kind) {
    switch (kind) {
    case Kind::passed:
        return QStringLiteral("passed");
    case Kind::warning:
        return QStringLiteral("warning");
    case Kind::failed:
        return QStringLiteral("failed");
    case Kind::skipped:
        return QStringLiteral("skipped");
    case Kind::pending:
        return QStringLiteral("pending");
    case Kind::running:
        return QStringLiteral("running");
    case Kind::fixing:
        return QStringLiteral("fixing");
    }
    return {};
}

QList<DiagnosticCheck> DiagnosticCheck::initialList() {
    return {
        {QStringLiteral("shell"), QStringLiteral("Shell Environment"), CheckStatus::pending(), true},
        {QStringLiteral("claude-code"), QStringLiteral("Claude Code Config"), CheckStatus::pending(), true},
        {QStringLiteral("codex"), QStringLiteral("Codex Config"), CheckStatus::pending(), true},
        {QStringLiteral("keys"), QStringLiteral("API Key Validation"), CheckStatus::pending(), true},
        {QStringLiteral("endpoints"), QStringLiteral("Endpoint Consistency"), CheckStatus::pending(), true},
        {QStringLiteral("telemetry"), QStringLiteral("Telemetry Delivery"), CheckStatus::pending(), false},
    };
}

} // namespace tarnwick
