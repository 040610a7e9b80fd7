#pragma once

#include <QString>

namespace tarnwick {

// How the app names a usage source (an agent) wherever it labels keys or talks about one.
class SourceNames {
public:
    // "Codex" for "codex", "Mistral Vibe" for "mistral-vibe", "Claude Code" for every other type: the app's
    // first and default source.
    static QString displayName(const QString &type);
    // The label of the app's own key, the one minted for this computer at sign-in: "Tarnwick Mac App".
    static QString appKeyLabel();
    // The label of every service key the app mints for a source: appKeyLabel(), " — " and its display name.
    static QString keyLabel(const QString &type);
};

} // namespace tarnwick
