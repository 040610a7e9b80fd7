#pragma once

#include <QString>

#include <map>
#include <optional>

namespace tarnwick {

// Questions about agent worktrees that the scanners ask of the file system: where other agent tools
// keep their worktrees, which tool's folder a path lies in, and which main checkout a linked git
// worktree belongs to. Stateless; nothing is logged or thrown; safe on any thread. git is never run:
// the ".git" link files are read directly.
class Worktree {
public:
    // Worktree folder of another tool -> the tool's name.
    using ToolRoots = std::map<QString, QString>;

    // Exactly three roots: home + "/.paseo/worktrees" -> "Paseo", home + "/orca/workspaces" -> "Orca",
    // home + "/.t3/worktrees" -> "T3 Code". Builds the paths only.
    static ToolRoots otherToolRoots(const QString &home);

    // The tool whose root holds `path`. The path is made absolute and standardized ("." and ".."
    // removed, symbolic links kept); it lies in a root when it begins with the root followed by "/", or
    // with the root's symlink-resolved form followed by "/". A root does not hold itself. Empty when no
    // root matches (or the path is empty).
    static std::optional<QString> owningTool(const QString &path, const ToolRoots &roots);

    // The git folder a worktree's ".git" link file names: `folder` + "/.git" must be a regular file
    // (not a folder, not a symbolic link) of UTF-8 text whose first non-empty line begins with
    // "gitdir: "; the rest of that line, trimmed of spaces and tabs, is the answer, taken relative to
    // `folder` when it does not begin with "/" (not standardized). Empty in every other case.
    static std::optional<QString> gitDirectory(const QString &folder);

    // The main checkout of the linked worktree that holds `path`: walks up from the path (standardized,
    // "/" itself not examined) to the first folder with a ".git" entry; when that is a link file whose
    // git folder contains "/.git/worktrees/", the answer is the standardized part before its last
    // occurrence. Empty when no ".git" is found, or the first one found is a folder (a main checkout),
    // cannot be read, or names a git folder without that marker.
    static std::optional<QString> repositoryRoot(const QString &path);
};

} // namespace tarnwick
