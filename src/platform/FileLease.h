#pragma once

#include <QString>

#include <sys/types.h>

namespace tarnwick::platform {

// What the kernel knows of a file's other openers, asked through a lease (fcntl F_SETLEASE): nothing locks the
// files of other programs, but the kernel refuses a read lease while any process holds the file open for writing,
// and a write lease while anyone holds it open at all. A lease held makes another process's open of the file wait
// until it is let go; the notice the kernel then sends is a signal that is ignored (SIGURG), never the default
// SIGIO, which would end the app.
//
// Leases exist only on local file systems, for the file's owner: elsewhere the answer is `unknown`, and the caller
// falls back on what time tells.
class FileLease {
public:
    FileLease() = delete;

    enum class Answer { no, yes, unknown };

    // Whether another process holds the file at `path` open for writing. `device` and `inode` are the file as the
    // caller read it: a different file there now is `unknown` (the caller's next look sees the change).
    static Answer openForWriting(const QString &path, dev_t device, ino_t inode);

    // Takes a write lease on `fd` (the caller's own descriptor of the file): `yes` while it is held, `no` when
    // another process has the file open, `unknown` where leases are not available.
    static Answer holdAlone(int fd);
    // Lets go of a lease taken on `fd`.
    static void release(int fd);
};

} // namespace tarnwick::platform
