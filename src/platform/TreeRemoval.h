#pragma once

#include <QString>

namespace tarnwick::platform {

// The app's one way of deleting a file, a link or a whole folder tree for good, in place. It never follows a
// symbolic link: each folder is opened with O_DIRECTORY | O_NOFOLLOW and emptied through that descriptor with
// unlinkat, so a link anywhere in the tree (or in the place of a folder swapped in meanwhile) is removed as a
// link and what it points at stays whole. A folder on another file system (a mount inside the tree) is not
// entered: removing it fails, and nothing of the mounted tree is touched.
// Blocks on the disk: call it on a worker, never on the main thread.
class TreeRemoval {
public:
    TreeRemoval() = delete;

    // Removes `path` with everything in it. Nothing at `path` counts as removed. Stops at the first failure and
    // answers the system's description of it (e.g. "Permission denied"); empty on success.
    static QString remove(const QString &path);
};

} // namespace tarnwick::platform
