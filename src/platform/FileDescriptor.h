#pragma once

#include <cerrno>
#include <unistd.h>
#include <utility>

namespace tarnwick::platform {

// Owns one open file descriptor and closes it when it goes (a negative value owns nothing).
class FileDescriptor {
public:
    explicit FileDescriptor(int fd)
        : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;

    int get() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }

    // Closes now and reports a failed close as its errno, 0 on success (a write that did not reach the disk
    // can show up only here). Nothing is closed twice.
    int close() {
        if (fd_ < 0) {
            return 0;
        }
        return ::close(std::exchange(fd_, -1)) == 0 ? 0 : errno;
    }

    // Closes what it holds and takes `fd` in its place.
    void reset(int fd) {
        if (fd_ >= 0 && fd_ != fd) {
            ::close(fd_);
        }
        fd_ = fd;
    }

private:
    int fd_;
};

} // namespace tarnwick::platform
