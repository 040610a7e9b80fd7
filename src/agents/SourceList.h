#pragma once

#include <QString>

#include <optional>

namespace tarnwick {

class DebugLog;

namespace platform {
class Clock;
}

// The app's own list of connected sources and their service API keys, ~/.tarnwick/config.json:
//
//   {"sources": {"<type id>": {"apiKey": "...", "configuredAt": "2025-03-04T09:15:30Z"}, ...}}
//
// An older layout kept only Claude Code's key, as top-level "apiKey" and "configuredAt"; it is still read,
// and the next save moves it under "sources"."claude-code". The file holds keys: it is only ever replaced
// whole at 0600, in a folder of 0700, and pretty-printed with sorted keys.
class SourceList {
public:
    SourceList(QString homeDirectory, platform::Clock &clock, DebugLog &log);

    QString folderPath() const; // ~/.tarnwick
    QString filePath() const;   // ~/.tarnwick/config.json

    // Sets "sources".<type> to the key and the current time. A file that cannot be used as the list is
    // moved aside first; one that cannot be moved aside stops the save (it is never overwritten).
    void save(const QString &type, const QString &apiKey) const;
    // Removes "sources".<type> (for Claude Code in the older layout, the top-level pair). Never throws.
    void remove(const QString &type) const noexcept;

    // "sources".<type>."apiKey" as stored, or nothing.
    std::optional<QString> storedKey(const QString &type) const;
    // Claude Code's key, of the current layout or else the older one, when it has the service prefix.
    std::optional<QString> claudeCodeKey() const;

private:
    // Moves the unusable file aside (beside a symbolic link's target); throws when that fails.
    void moveAside(const QString &type) const;

    QString homeDirectory_;
    platform::Clock &clock_;
    DebugLog &log_;
};

} // namespace tarnwick
