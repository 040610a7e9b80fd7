#include "service/DebugLogFile.h"

#include <QFile>
#include <QLocale>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwick {

namespace {

constexpr mode_t fileMode = 0600;

// mkdir -p with default attributes; errors are left for the open that follows to notice.
void makeDirectories(const std::string &path) {
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        ::mkdir(path.substr(0, slash).c_str(), 0777);
    }
    ::mkdir(path.c_str(), 0777);
}

bool writeAll(int fd, const char *data, std::size_t length) {
    while (length > 0) {
        const ssize_t written = ::write(fd, data, length);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            if (written == 0) {
                errno = ENOSPC; // nothing taken and no reason given: the disk took no more
            }
            return false;
        }
        data += written;
        length -= static_cast<std::size_t>(written);
    }
    return true;
}

// Narrows `path` to the owner when it is a regular file with wider permissions. It is opened without
// following a link and without blocking on a pipe, and changed through that handle, so nothing but the
// file found there is touched.
void narrowToOwner(const std::string &path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        return;
    }
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 07777) != fileMode) {
        ::fchmod(fd, fileMode);
    }
    ::close(fd);
}

QString reason(int error) {
    return QString::fromUtf8(std::strerror(error));
}

} // namespace

DebugLogFile::DebugLogFile(QString directory, QTimeZone timeZone)
    : directory_(std::move(directory))
    , filePath_(directory_ + QStringLiteral("/debug.log"))
    , timeZone_(std::move(timeZone))
    , nativeDirectory_(QFile::encodeName(directory_).toStdString())
    , nativeFilePath_(QFile::encodeName(filePath_).toStdString())
    , writer_([this] { run(); }) {
    ::pthread_setname_np(writer_.native_handle(), "debuglog");
}

DebugLogFile::~DebugLogFile() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    writer_.join();
}

// The line is put together here, on the caller's thread: the writer then only moves bytes, and never
// needs Qt's time-zone data, which may already be gone while the shared log drains at process exit.
void DebugLogFile::write(const QString &message, const QDateTime &date) {
    QByteArray line = (stamp(date) + QLatin1Char(' ') + message + QLatin1Char('\n')).toUtf8();
    {
        std::lock_guard lock(mutex_);
        pending_.push_back(std::move(line));
        ++queued_;
    }
    wake_.notify_one();
}

void DebugLogFile::setFailureObserver(FailureObserver observer) {
    std::lock_guard lock(mutex_);
    observer_ = std::move(observer);
}

void DebugLogFile::flush() {
    std::unique_lock lock(mutex_);
    const std::uint64_t target = queued_;
    drained_.wait(lock, [&] { return written_ >= target; });
}

QString DebugLogFile::stamp(const QDateTime &date) const {
    const QDateTime local = date.toTimeZone(timeZone_);
    QString text = QLocale::c().toString(local, QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
    const int offset = local.offsetFromUtc();
    if (offset == 0) {
        return text + QLatin1Char('Z');
    }
    const int minutes = (offset < 0 ? -offset : offset) / 60;
    text += QLatin1Char(offset < 0 ? '-' : '+');
    text +=
        QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
    return text;
}

void DebugLogFile::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || !pending_.empty(); });
        if (pending_.empty()) {
            break; // stopping, and every queued line has been written
        }
        const QByteArray line = std::move(pending_.front());
        pending_.pop_front();
        lock.unlock();
        append(line);
        lock.lock();
        ++written_;
        drained_.notify_all();
    }
    lock.unlock();
    closeHandle();
}

void DebugLogFile::append(const QByteArray &bytes) {
    if (handle_ < 0) {
        openHandle();
        if (handle_ < 0) {
            failed(openFailure_);
            return;
        }
    }
    if (!writeAll(handle_, bytes.constData(), static_cast<std::size_t>(bytes.size()))) {
        const int error = errno;
        closeHandle();
        failed(QStringLiteral("Could not write %1: %2").arg(filePath_, reason(error)));
        return;
    }
    if (failures_.isFailing(filePath_)) {
        failures_.succeeded(filePath_);
        FailureObserver observer;
        {
            std::lock_guard lock(mutex_);
            observer = observer_;
        }
        if (observer) {
            observer(QString());
        }
    }
    size_ += bytes.size();
    // The line that crosses the limit stays in the file being rotated.
    if (size_ >= maxBytes) {
        rotate();
    }
}

// Told once per cause (the same sentence again says nothing new), until a line is written again.
void DebugLogFile::failed(const QString &sentence) {
    if (!failures_.failed(filePath_, sentence)) {
        return;
    }
    const QByteArray line = "tarnwick: The debug log cannot be written (" + sentence.toLocal8Bit() +
                            "); its lines are lost until it can.\n";
    [[maybe_unused]] const bool told = writeAll(STDERR_FILENO, line.constData(), static_cast<std::size_t>(line.size()));
    FailureObserver observer;
    {
        std::lock_guard lock(mutex_);
        observer = observer_;
    }
    if (observer) {
        observer(sentence);
    }
}

void DebugLogFile::openHandle() {
    makeDirectories(nativeDirectory_);
    // O_NOFOLLOW and the regular-file check keep the log from writing through a link into, or
    // blocking forever on, something that is not our log file; O_NONBLOCK only matters for a FIFO.
    const int fd =
        ::open(nativeFilePath_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, fileMode);
    handle_ = -1;
    size_ = 0;
    if (fd < 0) {
        const int error = errno;
        openFailure_ = error == ELOOP ? QStringLiteral("%1 is a symbolic link, so it was left alone").arg(filePath_)
                                      : QStringLiteral("Could not open %1: %2").arg(filePath_, reason(error));
        return;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        openFailure_ = QStringLiteral("%1 is not a regular file, so it was left alone").arg(filePath_);
        return;
    }
    // A file left by an older build, or made by hand, may be readable by others: the log can hold
    // account details, so it is narrowed to the owner.
    if ((info.st_mode & 07777) != fileMode) {
        ::fchmod(fd, fileMode);
    }
    if (const int flags = ::fcntl(fd, F_GETFL); flags >= 0) {
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    handle_ = fd;
    const off_t end = ::lseek(fd, 0, SEEK_END);
    size_ = end < 0 ? 0 : static_cast<std::int64_t>(end);
    // The older files hold the same kind of lines.
    for (int number = 1; number <= backups; ++number) {
        narrowToOwner(numberedPath(number));
    }
}

void DebugLogFile::closeHandle() {
    if (handle_ >= 0) {
        ::close(handle_);
    }
    handle_ = -1;
    size_ = 0;
}

std::string DebugLogFile::numberedPath(int number) const {
    return nativeDirectory_ + "/debug." + std::to_string(number) + ".log";
}

// Every step ignores its error and the next one runs regardless; if the live file could not be moved
// away it is reopened at its end, still over the limit, and rotation is tried again after the next line.
void DebugLogFile::rotate() {
    closeHandle();
    if constexpr (backups < 1) {
        ::unlink(nativeFilePath_.c_str());
    } else {
        ::unlink(numberedPath(backups).c_str());
        for (int i = backups - 1; i >= 1; --i) {
            ::rename(numberedPath(i).c_str(), numberedPath(i + 1).c_str());
        }
        ::rename(nativeFilePath_.c_str(), numberedPath(1).c_str());
    }
    openHandle();
}

} // namespace tarnwick
