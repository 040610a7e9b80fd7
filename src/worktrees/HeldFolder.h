#pragma once

#include <QByteArray>
#include <QStringList>

namespace tarnwick {

// Folders of a worktree reached from held descriptors, part by part, never through a link: a folder on the way that
// became a link stops the walk instead of leading elsewhere. The caller owns every descriptor given back.
struct HeldFolder {
    HeldFolder() = delete;

    // The folder `name` in the open folder `parent`, not followed when it is a link; -1 when it is no folder.
    static int openAt(int parent, const QByteArray &name);
    // The folder at `parts` below the open folder `start`, or -1 when a part is missing (then `missing` is set), is
    // no folder or could not be made; with `create`, missing parts are made.
    static int below(int start, const QStringList &parts, bool create = false, bool *missing = nullptr);
};

} // namespace tarnwick
