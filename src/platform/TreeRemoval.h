#pragma once

#include <QString>
#include <QStringList>

namespace tarnwick::platform {

// The app's one way of deleting a file, a link or a whole folder tree for good, in place. It never follows a
// symbolic link: the way down to the item is walked one folder at a time from a held descriptor, each folder
// opened with O_DIRECTORY | O_NOFOLLOW, and the tree is emptied through descriptors with unlinkat, so a link
// anywhere (or in the place of a folder swapped in meanwhile) is removed as a link, or stops the removal when it
// stands on the way down, and what it points at stays whole. It never enters a mount point, bind mounts of the
// same file system included (mount ids are compared, not devices): when the mount table shows anything mounted
// at or inside the item, nothing is removed at all.
// Blocks on the disk: call it on a worker, never on the main thread.
class TreeRemoval {
public:
    TreeRemoval() = delete;

    // Removes `path` with everything in it, walking down from its parent folder, which is opened by its path
    // (links on the way to it followed: that is the caller's path). Nothing at `path` counts as removed. Stops at
    // the first failure and answers the system's description of it (e.g. "Permission denied"), or mountText()
    // or swappedText(); empty on success.
    static QString remove(const QString &path);
    // The same, walking down from `within`, an ancestor of `path` the caller trusts (the home folder, the
    // system's temporary folder): only `within` is opened by its path; every folder between it and `path` is
    // opened from its parent's descriptor without following a link, so one swapped for a link after the caller
    // looked is never followed (swappedText()). A `path` not inside `within` is refused (EINVAL).
    static QString remove(const QString &path, const QString &within);

    // The mount points of this process's mount table at `folder` or inside it, symbolic links in `folder`'s own
    // path resolved first; empty when there are none or the table cannot be read. A link at `folder` itself
    // holds no mount.
    static QStringList mountPointsInside(const QString &folder);

    // "Another file system is mounted inside it, so nothing there was removed."
    static QString mountText();
    // "A folder on its way was replaced by a link, so it was left alone."
    static QString swappedText();
};

} // namespace tarnwick::platform
