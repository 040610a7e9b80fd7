#pragma once

#include "platform/ForeignFileEdit.h"

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>

namespace tarnwick::test {

// A clock for the shared edit of other programs' files that stands still but for the edit's own pauses. A test
// hands timing() to an edit and stamps the saves it plays for the other program at this moment of the clock: the
// edit waits its whole patience in no time, and each save comes exactly between two of its looks, however loaded
// the machine. It starts at the real time, so a file aged with TempHome::age is as old on it.
class EditClock {
public:
    EditClock()
        : now(realTime()) {}
    EditClock(const EditClock &) = delete;
    EditClock &operator=(const EditClock &) = delete;

    // Nanoseconds since the Unix epoch.
    qint64 now;
    // What the other program does at each of the edit's pauses, once the clock has moved on.
    std::function<void()> duringPause;

    void pause(std::chrono::milliseconds length) {
        now += qint64(length.count()) * 1000000;
        if (duringPause) {
            duringPause();
        }
    }

    platform::ForeignFileEdit::Timing timing() {
        platform::ForeignFileEdit::Timing timing;
        timing.sleep = [this](std::chrono::milliseconds length) { pause(length); };
        timing.now = [this] { return now; };
        return timing;
    }

    // Dates `path` at this moment of the clock, as a save made just now.
    void stamp(const QString &path) const {
        const struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(now / 1000000000), long(now % 1000000000)}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0) << path.toStdString();
    }

    static qint64 realTime() {
        struct timespec time = {};
        ::clock_gettime(CLOCK_REALTIME, &time);
        return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
    }
};

} // namespace tarnwick::test
