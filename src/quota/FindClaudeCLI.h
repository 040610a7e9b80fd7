#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

namespace tarnwick {

// The places where Claude Code's installers put the claude command line, tried in this order before
// anything else: ~/.local/bin/claude, /home/linuxbrew/.linuxbrew/bin/claude (Homebrew on Linux),
// /usr/local/bin/claude and ~/.claude/local/claude (the home folder being platform::Paths::home()).
QStringList claudeCLICandidatePaths();
// Where findClaudeCLI() looks, for the line that says it found nothing: the candidates' folders ("~" for the
// home), then the login shell's PATH and the app's own.
QString claudeCLISearchedPlaces();

// The path of the claude command line, or nothing. The first of claudeCLICandidatePaths() that is an
// executable file wins; otherwise the user's login shell is asked (it sees the PATH their profile sets
// up), and last the app's own PATH. Nothing is cached: every call searches again. Never throws; the
// login shell runs without blocking the caller's thread.
QCoro::Task<std::optional<QString>> findClaudeCLI();

// `path` with every occurrence of the home folder's path replaced by "~", for log lines.
QString withHomeAbbreviated(const QString &path);

} // namespace tarnwick
