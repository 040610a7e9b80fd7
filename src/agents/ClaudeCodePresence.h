#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace tarnwick {

// Whether Claude Code is on this computer: the one answer that every place offering something of Claude Code
// asks, so that no two of them disagree. The popover's Agents page (its band nudge), the settings' Tools page
// (its band section and "Add tool"), the setup guide's tools screen and band step, and the band's own
// operations all come here.
//
// The rule: the claude command line decides. Claude Code is here when its command is found, in the installers'
// fixed places (~/.claude/local/claude among them), else on the login shell's PATH, else on the app's own (see
// findClaudeCLI()). The band is added, switched on and removed by running that command, so without it no page
// offers "Add to Claude Code" as if it would work: each says what the Tools page says, that the claude command
// isn't on this computer, and that installing it lets the band be added.
//
// ~/.claude on its own is not Claude Code. The folder stays behind after an uninstall and arrives with copied
// dotfiles, and nothing in it can add the band; so with only the folder every page says the same as with
// nothing at all: the command isn't here. The folder still lets the app track tokens (the Tools page's "Add
// tool", the setup's tools screen): that only puts the key into ~/.claude/settings.json, which Claude Code
// reads wherever it runs from, an editor's own copy with no claude on any PATH included.
struct ClaudeCodePresence {
    // Looks the claude command line up: its path, or nothing. Never throws.
    using Finder = std::function<QCoro::Task<std::optional<QString>>()>;

    // Where the claude command line is; nothing when it was not found.
    std::optional<QString> command;
    // Whether anything is at ~/.claude (a dangling link too).
    bool folder = false;

    bool operator==(const ClaudeCodePresence &) const = default;

    // Claude Code is on this computer: whatever runs through its command line (the band above all) is offered.
    bool found() const { return command.has_value(); }
    // A tracking key can go into Claude Code's settings: the folder, else the command.
    bool tracksTokens() const { return folder || command.has_value(); }

    // Asks now: the folder under `home`, and the command through `finder` (findClaudeCLI() when empty).
    static QCoro::Task<ClaudeCodePresence> detect(QString home, Finder finder = {});
    // The command alone, looked up as detect() does.
    static QCoro::Task<std::optional<QString>> findCommand(Finder finder = {});
    // Whether tokens can be tracked, as tracksTokens() says; the command is not looked up when the folder is there.
    static QCoro::Task<bool> tracksTokensIn(QString home, Finder finder = {});
    // Whether anything is at `home`/.claude.
    static bool hasFolder(const QString &home);

    // What a page says while the command isn't found: the Tools page's own words, for every page.
    static QString missingTitle() { return QStringLiteral("The claude command isn't on this computer"); }
    static QString missingDetail() {
        return QStringLiteral("The band lives inside Claude Code. Install it, and it can be added here.");
    }
};

} // namespace tarnwick
