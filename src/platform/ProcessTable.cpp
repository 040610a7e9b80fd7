/*
 * Lists the processes found under a proc-style root folder and looks up the name of a single one.
 * The listing walks the root's entries, keeps those that parse as a pid, and opens each one's
 * folder once so that executable and name are both read through that descriptor. Nothing is cached
 * between calls, and an entry that fails at the open or at its link is skipped without ending the
 * walk.
 */
#include "platform/ProcessTable.h"

#include <QFile>

#include <array>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace tarnwick::platform {

namespace {

constexpr std::size_t pathBufferSize = 4096;
constexpr std::size_t nameBufferSize = 64; // comm holds at most 16 bytes

// The pid a folder entry names, or 0 for anything that is not all digits.
qint64 pidOf(const char *name) {
    qint64 pid = 0;
    for (const char *c = name; *c != '\0'; ++c) {
        // The bound is tested before the multiplication, so 100000000 may still take one more
        // digit and the result never exceeds 1000000009, which fits a pid_t. "self" fails on its
        // first letter and gives 0.
        if (*c < '0' || *c > '9' || pid > 100'000'000)
            return 0;
        pid = pid * 10 + (*c - '0');
    }
    return pid;
}

QString readName(int folder, std::array<char, nameBufferSize> &buffer) {
    const int fd = ::openat(folder, "comm", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    const ssize_t read = ::read(fd, buffer.data(), buffer.size());
    ::close(fd);
    if (read <= 0)
        return {};
    qsizetype length = read;
    // The kernel ends comm with a newline: "bash\n" arrives as 5 bytes and is kept as 4.
    while (length > 0 && (buffer[std::size_t(length - 1)] == '\n' || buffer[std::size_t(length - 1)] == '\0'))
        --length;
    return QString::fromUtf8(buffer.data(), length);
}

} // namespace

ProcessTable::ProcessTable(QString procRoot)
    : root_(std::move(procRoot)) {}

QList<ProcessTable::Process> ProcessTable::processes() const {
    QList<Process> result;
    const QByteArray rootPath = QFile::encodeName(root_);
    DIR *listing = ::opendir(rootPath.constData());
    if (listing == nullptr)
        return result;
    // Closing the listing also closes rootFd, which belongs to it and must not be closed
    // separately.
    const std::unique_ptr<DIR, int (*)(DIR *)> closer(listing, ::closedir);
    const int rootFd = ::dirfd(listing);
    std::array<char, pathBufferSize> path{};
    std::array<char, nameBufferSize> name{};
    while (const dirent *entry = ::readdir(listing)) {
        const qint64 pid = pidOf(entry->d_name);
        if (pid <= 0)
            continue;
        const int folder = ::openat(rootFd, entry->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0)
            continue;
        // readlinkat writes no terminating NUL, so the returned length alone marks the end of the
        // path.
        const ssize_t length = ::readlinkat(folder, "exe", path.data(), path.size());
        if (length > 0) {
            Process process;
            process.pid = pid;
            process.exe = QFile::decodeName(QByteArray(path.data(), length));
            process.name = readName(folder, name);
            result.append(std::move(process));
        }
        ::close(folder);
    }
    return result;
}

QString ProcessTable::name(qint64 pid) const {
    const QByteArray folderPath = QFile::encodeName(root_ + QLatin1Char('/') + QString::number(pid));
    const int folder = ::open(folderPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return {};
    std::array<char, nameBufferSize> buffer{};
    QString result = readName(folder, buffer);
    ::close(folder);
    return result;
}

} // namespace tarnwick::platform
