#pragma once

#include <QFile>
#include <QString>

#include <sys/mount.h>

#include <cstdlib>

namespace tarnwick::test {

// A bind mount of `source` on `target` for one test, undone when it goes. Mounts only inside the private mount
// namespace that tests/support/private-mounts.sh gives a test program (TARNWICK_TEST_PRIVATE_MOUNTS), never in
// the machine's own; mounted() is false elsewhere, and the test then skips.
//
// Access::readOnly mounts it read-only, so every change below it fails with EROFS, for root too.
class BindMount {
public:
    enum class Access { readWrite, readOnly };

    BindMount(const QString &source, const QString &target, Access access = Access::readWrite)
        : target_(QFile::encodeName(target)) {
        const char *flag = std::getenv("TARNWICK_TEST_PRIVATE_MOUNTS");
        if (flag == nullptr || QByteArray(flag) != "1") {
            return;
        }
        mounted_ = ::mount(QFile::encodeName(source).constData(), target_.constData(), nullptr, MS_BIND, nullptr) == 0;
        // A bind mount takes its flags from a remount of its own.
        if (mounted_ && access == Access::readOnly &&
            ::mount(nullptr, target_.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
            ::umount2(target_.constData(), MNT_DETACH);
            mounted_ = false;
        }
    }
    ~BindMount() {
        if (mounted_) {
            ::umount2(target_.constData(), MNT_DETACH);
        }
    }
    BindMount(const BindMount &) = delete;
    BindMount &operator=(const BindMount &) = delete;

    bool mounted() const { return mounted_; }

private:
    QByteArray target_;
    bool mounted_ = false;
};

} // namespace tarnwick::test
