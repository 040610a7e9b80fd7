/*
 * Checks a file writer that puts new bytes into a temporary file and renames it over the target:
 * modes, crashes, links, odd file types, hard links, unchanged content, flushing, folders and the
 * one-time backup. To see what happens inside a write, the executable defines its own chmod,
 * fchmod, fchmodat and fsync, which note the call in global lists and pass it on to the C library.
 * Recorder objects switch the noting on for one folder and off again, so two of the same kind must
 * not overlap. A watcher thread adds the mode that new files have when they are created. Tests
 * that depend on timing also check that they really caught a write in progress.
 */
#include "platform/AtomicFile.h"

#include "QtPrinters.h"
#include "TempHome.h"

#include <stdexcept>

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using tarnwick::platform::AtomicFile;
using tarnwick::test::TempHome;

// ---- Every permission change of this process, seen before it happens --------------------------------
//
// The test executable's own chmod, fchmod and fchmodat take the place of the C library's (for our code
// and for Qt's), note the file's mode just before the change, and pass the call on. A writer that
// creates its temporary file wider than asked and narrows it afterwards shows up here however short
// the moment was.

namespace {

// Holds permission bits only, without the file type: a st_mode of 0100600 is kept as 0600.
struct ModeChange {
    std::string path;
    mode_t before;
    mode_t requested;
};

// Guards the two variables below, since permission changes can come from several threads at once.
std::mutex modeChangeMutex;
std::string modeChangeFolder; // empty: nothing is recorded
std::vector<ModeChange> modeChanges;

// The added slash keeps a sibling out: with "/tmp/a" watched, "/tmp/a/x" is recorded and
// "/tmp/ab/x" is not. A change to the watched folder itself isn't recorded either.
void recordModeChange(const std::string &path, const struct stat &before, mode_t requested) {
    std::lock_guard lock(modeChangeMutex);
    if (!modeChangeFolder.empty() && path.rfind(modeChangeFolder + '/', 0) == 0) {
        modeChanges.push_back({path, mode_t(before.st_mode & 07777), mode_t(requested & 07777)});
    }
}

// Asks the kernel which path stands behind an open descriptor. Any failure gives an empty string,
// which lies under no watched folder and so is never recorded.
std::string pathOfDescriptor(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[PATH_MAX];
    const ssize_t length = ::readlink(link, target, sizeof target - 1);
    // readlink adds no terminating null, so the string is built from the returned length.
    return length > 0 ? std::string(target, size_t(length)) : std::string();
}

// RTLD_NEXT looks for the name after this executable in the search order, which finds the C
// library's function. An ordinary call by name would come back to the replacement and recurse
// without end.
template <typename Function> Function realFunction(const char *name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

// Turns the recording on for as long as it lives. The state is global, so a second recorder would
// wipe the first one's list.
class ModeChangeRecorder {
public:
    explicit ModeChangeRecorder(const QString &folder) {
        std::lock_guard lock(modeChangeMutex);
        // The list is emptied at the start and not at the end; the destructor only stops further
        // recording.
        modeChanges.clear();
        modeChangeFolder = QFile::encodeName(folder).toStdString();
    }
    ~ModeChangeRecorder() {
        std::lock_guard lock(modeChangeMutex);
        modeChangeFolder.clear();
    }
    // Returns a copy made under the lock, so the caller can walk it while other threads still
    // change modes.
    std::vector<ModeChange> changes() const {
        std::lock_guard lock(modeChangeMutex);
        return modeChanges;
    }
};

} // namespace

// C linkage and a signature equal to the C library's are what make callers, Qt included, land
// here.
extern "C" int fchmod(int fd, mode_t mode) noexcept {
    // Looked up at the first call and kept; the initialisation of a static local is thread-safe.
    static const auto real = realFunction<int (*)(int, mode_t)>("fchmod");
    struct stat before = {};
    // Has to come before the real call, as the old mode is gone afterwards. If the file can't be
    // examined, nothing is noted and the caller still gets the real call's result.
    if (::fstat(fd, &before) == 0) {
        recordModeChange(pathOfDescriptor(fd), before, mode);
    }
    return real(fd, mode);
}

extern "C" int chmod(const char *path, mode_t mode) noexcept {
    static const auto real = realFunction<int (*)(const char *, mode_t)>("chmod");
    struct stat before = {};
    // Follows symbolic links, as chmod itself does, so the mode noted is that of the file about to
    // change. The path is noted as the caller gave it.
    if (::stat(path, &before) == 0) {
        recordModeChange(path, before, mode);
    }
    return real(path, mode);
}

extern "C" int fchmodat(int dirfd, const char *path, mode_t mode, int flags) noexcept {
    static const auto real = realFunction<int (*)(int, const char *, mode_t, int)>("fchmodat");
    struct stat before = {};
    // The path may be relative to dirfd, so the lookup goes through the same descriptor and treats
    // a final link the way the caller asked.
    if (::fstatat(dirfd, path, &before, flags & AT_SYMLINK_NOFOLLOW) == 0) {
        // Opened only to learn the full path through /proc. O_PATH needs no read permission on the
        // file, so a file of mode 0200 can be named as well.
        const int opened = ::openat(dirfd, path, O_PATH | O_CLOEXEC | (flags & AT_SYMLINK_NOFOLLOW ? O_NOFOLLOW : 0));
        if (opened >= 0) {
            recordModeChange(pathOfDescriptor(opened), before, mode);
            ::close(opened);
        }
    }
    return real(dirfd, path, mode, flags);
}

// ---- Every fsync of this process under a watched folder (the folder itself included) ------------------

namespace {

// A second set of globals in the same pattern, for flushes instead of permissions.
std::mutex syncMutex;
std::string syncFolder; // empty: nothing is recorded
std::vector<std::string> syncs;

// Works like ModeChangeRecorder: recording starts with the constructor, ends with the destructor,
// and covers one folder at a time.
class SyncRecorder {
public:
    explicit SyncRecorder(const QString &folder) {
        std::lock_guard lock(syncMutex);
        syncs.clear();
        // Descriptor paths from /proc have their links resolved, so the folder is resolved as
        // well; otherwise a temporary directory reached through a link would never match.
        syncFolder = QFile::encodeName(QFileInfo(folder).canonicalFilePath()).toStdString();
    }
    ~SyncRecorder() {
        std::lock_guard lock(syncMutex);
        syncFolder.clear();
    }
    std::vector<std::string> synced() const {
        std::lock_guard lock(syncMutex);
        return syncs;
    }
};

} // namespace

// Declared without noexcept, unlike the three above, because the C library lets a thread be
// cancelled inside fsync.
extern "C" int fsync(int fd) {
    static const auto real = realFunction<int (*)(int)>("fsync");
    {
        // The inner block releases the lock before the real call, so a slow flush doesn't hold up
        // other threads.
        const std::string path = pathOfDescriptor(fd);
        std::lock_guard lock(syncMutex);
        if (!syncFolder.empty() && (path == syncFolder || path.rfind(syncFolder + '/', 0) == 0)) {
            // Notes the kind and not the name, since the temporary file's name isn't known in
            // advance. The tests can then compare against a fixed list such as "file", "folder".
            syncs.push_back(path == syncFolder ? std::string("folder") : std::string("file"));
        }
    }
    return real(fd);
}

namespace {

// The umask belongs to the whole process, so it must be put back even when a test leaves early.
// Copies are forbidden because each copy would restore it again.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask)
        : saved_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(saved_); }
    ScopedUmask(const ScopedUmask &) = delete;
    ScopedUmask &operator=(const ScopedUmask &) = delete;

private:
    mode_t saved_;
};

// Stats every file the moment inotify reports its creation in `folder`.
class CreationWatcher {
public:
    // The watch is in place before the constructor returns, so a file created right afterwards is
    // already reported.
    explicit CreationWatcher(const QString &folder)
        : folder_(QFile::encodeName(folder)) {
        inotify_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        // Kept open so that files can be looked up by the bare names inotify delivers.
        folderFd_ = ::open(folder_.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (inotify_ < 0 || folderFd_ < 0 || ::inotify_add_watch(inotify_, folder_.constData(), IN_CREATE) < 0) {
            throw std::runtime_error("could not watch the test folder");
        }
        // Started last, when the descriptors and the other members that run() uses are ready.
        thread_ = std::thread([this] { run(); });
    }
    // The thread has to be joined before the descriptors are closed, or it could poll a number
    // that has since been given to another file.
    ~CreationWatcher() {
        stop();
        ::close(inotify_);
        ::close(folderFd_);
    }

    // May be called twice: a test calls it before reading the results and the destructor calls it
    // again, when joinable() is already false.
    void stop() {
        stopping_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    // The mode is the one found when the event was handled, which can be a moment after the
    // creation.
    struct Seen {
        std::string name;
        mode_t mode;
    };
    std::vector<Seen> seen() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }

private:
    // Waits at most 20 ms at a time, so that a call to stop() is noticed even when nothing happens
    // in the folder.
    void run() {
        // The kernel writes inotify_event records into this buffer, so it needs their alignment.
        alignas(inotify_event) char buffer[64 * 1024];
        while (!stopping_) {
            pollfd poller{inotify_, POLLIN, 0};
            if (::poll(&poller, 1, 20) <= 0) {
                continue;
            }
            // One read can return several events. A failed read gives -1 and the loop below isn't
            // entered.
            const ssize_t length = ::read(inotify_, buffer, sizeof buffer);
            for (ssize_t offset = 0; offset < length;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + offset);
                // Records vary in length: a 16-byte header with a name field of 16 bytes takes 32
                // bytes. The offset moves on here, before the checks, so a skipped event can't
                // stall the loop.
                offset += ssize_t(sizeof(inotify_event) + event->len);
                struct stat info = {};
                // A short-lived file may already be renamed or gone. The lookup then fails and the
                // event is dropped, which is why a test needs many rounds and a check that
                // something was seen.
                if (event->len > 0 && ::fstatat(folderFd_, event->name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
                    std::lock_guard lock(mutex_);
                    seen_.push_back({event->name, mode_t(info.st_mode & 07777)});
                }
            }
        }
    }

    QByteArray folder_;
    int inotify_ = -1;
    int folderFd_ = -1;
    // Written by the test's thread and read by the watcher's, hence atomic; mutex_ covers seen_
    // for the same reason.
    std::atomic<bool> stopping_ = false;
    mutable std::mutex mutex_;
    std::vector<Seen> seen_;
    std::thread thread_;
};

// A file that can't be opened reads as empty, so a test that must tell missing from empty also
// checks that the file exists.
QByteArray readAll(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

// Looks at a link itself and not at what it points to, which lets tests check that a link is still
// a link. On failure it records a test failure and returns zeros, so modeOf then gives 0.
struct stat statOf(const QString &path) {
    struct stat info = {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        ADD_FAILURE() << "cannot stat " << path.toStdString();
    }
    return info;
}

mode_t modeOf(const QString &path) {
    return statOf(path).st_mode & 07777;
}

// Hidden and System are needed to list names with a leading dot, FIFOs, sockets and dangling
// links, so that no leftover goes unnoticed.
QStringList entries(const QString &folder) {
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// Recognises the writer's temporary files by ".tmp" in the name. Most tests expect this list to be
// empty at the end, after failures too.
QStringList temporaries(const QString &folder) {
    return entries(folder).filter(QStringLiteral(".tmp"));
}

// Sets a time far in the past, one billion seconds after the start of 1970, so that any rewrite
// shows up as a changed time however fast the test runs.
void setOldModificationTime(const QString &path) {
    const timespec times[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

AtomicFile::Options withMode(mode_t mode) {
    AtomicFile::Options options;
    options.mode = mode;
    return options;
}

} // namespace

// ---- Modes --------------------------------------------------------------------------------------------

struct ModeCase {
    const char *name;
    mode_t umask;
    // Without a value the default of 0644 applies and the umask narrows it: 0644 under 077 gives
    // 0600. A given mode is taken exactly: 0755 under 077 stays 0755.
    std::optional<mode_t> mode;
    mode_t expected;
};

class AtomicFileModes : public ::testing::TestWithParam<ModeCase> {};

// Runs the same expectations for a new file and for one that already exists; without keepMode the
// old file's permissions don't carry over.
TEST_P(AtomicFileModes, NewAndReplacedFilesGetTheAskedMode) {
    const ModeCase &c = GetParam();
    TempHome home;
    ScopedUmask mask(c.umask);
    AtomicFile::Options options;
    options.mode = c.mode;
    const QString fresh = home.file(QStringLiteral("fresh"));
    EXPECT_EQ(AtomicFile::write(fresh, "new", options), AtomicFile::Result::written);
    EXPECT_EQ(readAll(fresh), "new");
    EXPECT_EQ(modeOf(fresh), c.expected);

    const QString replaced = home.write(QStringLiteral("replaced"), "old", 0666);
    AtomicFile::write(replaced, "new", options);
    EXPECT_EQ(readAll(replaced), "new");
    EXPECT_EQ(modeOf(replaced), c.expected);
    EXPECT_TRUE(temporaries(home.path()).isEmpty());
}

// The last argument makes each row's name part of the test's name, so names must be unique and
// consist of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, AtomicFileModes,
                         ::testing::Values(ModeCase{"DefaultUnderUmask022", 022, std::nullopt, 0644},
                                           ModeCase{"DefaultUnderUmask077", 077, std::nullopt, 0600},
                                           ModeCase{"DefaultUnderUmask0", 0, std::nullopt, 0644},
                                           ModeCase{"PrivateUnderUmask0", 0, 0600, 0600},
                                           ModeCase{"PrivateUnderUmask022", 022, 0600, 0600},
                                           ModeCase{"ExecutableDespiteUmask077", 077, 0755, 0755},
                                           ModeCase{"GroupReadableDespiteUmask027", 027, 0640, 0640}),
                         [](const auto &test) { return std::string(test.param.name); });

// Looks for a moment of wider access from two sides: the watcher sees how files are created, the
// recorder what mode they had just before a change.
TEST(AtomicFile, APrivateFileIsNeverWiderThan0600NotEvenAsTheTemporaryFile) {
    TempHome home;
    const QString folder = home.mkdir(QStringLiteral("secrets"));
    const QString target = folder + QStringLiteral("/token.json");
    ScopedUmask mask(0); // nothing narrows what the writer asks for
    ModeChangeRecorder recorder(folder);

    // The recorder sees permission changes made by Qt as well as by our code.
    const QString probe = home.write(QStringLiteral("secrets/probe"), "x", 0600);
    // A known change from 0600 to 0400 made through Qt. If it isn't recorded, the replaced
    // functions are not in use, and the checks below would pass without having looked at anything.
    ASSERT_TRUE(QFile::setPermissions(probe, QFile::ReadOwner));
    const auto changes = recorder.changes();
    ASSERT_TRUE(std::any_of(changes.begin(), changes.end(), [](const ModeChange &change) {
        return change.before == 0600 && change.requested == 0400;
    })) << "the permission-change recorder is not in place";
    // Removed before the watcher starts, so the probe appears neither among the files it saw nor
    // in the final listing.
    ASSERT_TRUE(QFile::remove(probe));

    CreationWatcher watcher(folder);
    // Large contents keep the temporary file around long enough for the watcher to look at it;
    // small ones alternate with them to cover short writes too.
    const QByteArray big(4 * 1024 * 1024, 's');
    for (int round = 0; round < 60; ++round) {
        AtomicFile::write(target, round % 2 == 0 ? big : QByteArray::number(round), withMode(0600));
    }
    // Joins the watcher, so its list no longer changes while it is checked.
    watcher.stop();

    for (const ModeChange &change : recorder.changes()) {
        // The probe's own change was made on purpose and says nothing about the writer.
        if (change.path == QFile::encodeName(probe).toStdString()) {
            continue;
        }
        // Masks out the owner's read and write bits and expects nothing else: 0600 leaves 0, while
        // 0644 would leave 044 and fail.
        EXPECT_EQ(change.before & ~mode_t(0600), 0u)
            << change.path << " was 0" << std::oct << change.before << " before it was changed";
    }
    int temporariesSeen = 0;
    for (const auto &seen : watcher.seen()) {
        EXPECT_EQ(seen.mode & ~mode_t(0600), 0u) << seen.name << " was created 0" << std::oct << seen.mode;
        temporariesSeen += seen.name.find(".tmp") != std::string::npos ? 1 : 0;
    }
    // Every check on the watcher's list passes when the list is empty, so at least one temporary
    // file must have been caught.
    EXPECT_GT(temporariesSeen, 0) << "the watcher saw no temporary file: the check proved nothing";
    EXPECT_EQ(modeOf(target), 0600u);
    EXPECT_EQ(entries(folder), QStringList{QStringLiteral("token.json")});
}

// With keepMode, the given mode is only for files that don't exist yet: 0640 stays 0640, and the
// new file gets 0600.
TEST(AtomicFile, KeepModeKeepsAnExistingFilesPermissions) {
    TempHome home;
    const QString existing = home.write(QStringLiteral("config.toml"), "old", 0640);
    AtomicFile::Options options;
    options.mode = 0600;
    options.keepMode = true;
    AtomicFile::write(existing, "new", options);
    EXPECT_EQ(readAll(existing), "new");
    EXPECT_EQ(modeOf(existing), 0640u);

    const QString fresh = home.file(QStringLiteral("fresh.toml"));
    AtomicFile::write(fresh, "new", options);
    EXPECT_EQ(modeOf(fresh), 0600u) << "a new file takes the given mode";
}

TEST(AtomicFile, TheLastLookBeforeTheRenameCanLeaveTheTargetAlone) {
    TempHome home;
    const QString path = home.write(QStringLiteral("settings.json"), "old", 0600);
    // Counts files instead of naming them, so a leftover is found whatever it is called.
    const auto leftovers = [&] {
        return QDir(home.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size();
    };
    const qsizetype before = leftovers();

    // For the row that throws, the test checks the exception, as no result is returned.
    struct Case {
        const char *name;
        bool goAhead;
        bool throws;
        AtomicFile::Result result;
        QByteArray after;
    };
    const Case cases[] = {
        {"go ahead", true, false, AtomicFile::Result::written, "new"},
        {"leave it", false, false, AtomicFile::Result::abandoned, "old"},
        {"throw", true, true, AtomicFile::Result::abandoned, "old"},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        // Puts the old content back, since the row before may have replaced it.
        AtomicFile::write(path, "old", AtomicFile::Options{.mode = 0600});
        QByteArray seen;
        AtomicFile::Options options{.mode = 0600};
        // Called after the new bytes are ready and before the rename. Returning false or throwing
        // gives up the write.
        options.beforeReplace = [&] {
            seen = readAll(path); // the target is still the old file while the new bytes wait beside it
            if (test.throws) {
                throw std::runtime_error("changed meanwhile");
            }
            return test.goAhead;
        };
        if (test.throws) {
            // The caller's own exception comes through with its type kept, and the temporary file
            // is still removed on the way out.
            EXPECT_THROW(AtomicFile::write(path, "new", options), std::runtime_error);
        } else {
            EXPECT_EQ(AtomicFile::write(path, "new", options), test.result);
        }
        // Also shows that the callback ran, because seen starts out empty.
        EXPECT_EQ(seen, "old");
        EXPECT_EQ(readAll(path), test.after);
        EXPECT_EQ(leftovers(), before) << "no temporary file is left behind";
    }
}

// ---- Crashes ------------------------------------------------------------------------------------------

TEST(AtomicFile, AWriterKilledMidwayLeavesTheOldFileWholeNeverAPart) {
    TempHome home;
    const QString folder = home.mkdir(QStringLiteral("state"));
    const QString target = folder + QStringLiteral("/big.bin");
    // Big enough that a write takes measurable time and a kill can land in the middle of it.
    constexpr qsizetype size = 16 * 1024 * 1024;
    // Each generation has its number on the first line and its own filler letter, so old and new
    // bytes can be told apart: generation 2 is "2", a newline and then a run of C.
    const auto payload = [](int generation) {
        QByteArray bytes(size, char('A' + generation % 26));
        bytes.prepend(QByteArray::number(generation) + '\n');
        return bytes;
    };
    QByteArray current = payload(0);
    AtomicFile::write(target, current);

    // A writer in a child process, killed outright (SIGKILL) after `delay`; nothing of ours runs then.
    const auto runWriter = [&](const QByteArray &bytes, std::optional<qint64> delayMicroseconds) {
        // A real process is needed, because SIGKILL runs no destructors and so leaves the disk as
        // a crash of the program would.
        const pid_t child = ::fork();
        if (child == 0) {
            // The child must not return into the test or let an exception escape into it; _exit
            // also skips the cleanup that belongs to the parent.
            try {
                AtomicFile::write(target, bytes);
            } catch (...) {
                ::_exit(2);
            }
            ::_exit(0);
        }
        EXPECT_GT(child, 0);
        // Without a delay the child is left to finish, which gives the undisturbed run that is
        // timed below.
        if (delayMicroseconds) {
            ::usleep(useconds_t(*delayMicroseconds));
            ::kill(child, SIGKILL);
        }
        int status = 0;
        // Waits until the child is gone, so nothing is still writing when the files are examined.
        EXPECT_EQ(::waitpid(child, &status, 0), child);
        return status;
    };

    QElapsedTimer timer;
    timer.start();
    current = payload(1);
    const int status = runWriter(current, std::nullopt);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Time of one whole write in microseconds, the fork included. The floor of 1000 keeps the
    // shortest delay above zero: 1000 * 1 / 12 is 83.
    const qint64 fullWrite = qMax<qint64>(timer.nsecsElapsed() / 1000, 1000);
    ASSERT_EQ(readAll(target), current);

    int killedBeforeRename = 0;
    // Delays grow in twelfths of a full write and run through the range twice. With a full write
    // of 24000 microseconds, attempts 0 to 11 wait 2000, 4000 and so on up to 24000, and attempt
    // 12 starts again at 2000.
    for (int attempt = 0; attempt < 24; ++attempt) {
        const QByteArray next = payload(attempt + 2);
        // Kills spread over the whole write, from the start to just past its usual end.
        runWriter(next, fullWrite * (attempt % 12 + 1) / 12);
        const QByteArray onDisk = readAll(target);
        // A temporary file left behind is the sign that the kill came before the rename; then the
        // target must still hold the old bytes in full.
        const bool left = !temporaries(folder).isEmpty();
        if (left) {
            ++killedBeforeRename;
            EXPECT_EQ(onDisk.size(), current.size()) << "attempt " << attempt;
            // Compared inside EXPECT_TRUE so that a failure doesn't print 16 MiB of data.
            EXPECT_TRUE(onDisk == current) << "killed before the rename, yet the target changed";
            // Cleared by hand, as a leftover from this attempt would make the next one look killed
            // as well.
            for (const QString &name : temporaries(folder)) {
                QFile::remove(folder + QLatin1Char('/') + name);
            }
        } else {
            // With no leftover, the child was killed before it created the file or after it
            // renamed it, so either whole version is right.
            ASSERT_TRUE(onDisk == current || onDisk == next) << "attempt " << attempt << ": a partial file";
        }
        // The next attempt is judged against what is really there now.
        current = onDisk;
    }
    EXPECT_GT(killedBeforeRename, 0) << "no kill landed inside a write: the test proved nothing";
}

// ---- Links --------------------------------------------------------------------------------------------

TEST(AtomicFile, ASymlinkStaysALinkAndItsTargetGetsTheBytes) {
    // Two hops lead to the real file, settings.json to hop.json to ../dotfiles/settings.json, so
    // following just one link would not be enough.
    TempHome home;
    const QString real = home.write(QStringLiteral("dotfiles/settings.json"), "old", 0600);
    home.mkdir(QStringLiteral("config"));
    const QString hop = home.file(QStringLiteral("config/hop.json"));
    const QString link = home.file(QStringLiteral("config/settings.json"));
    ASSERT_EQ(::symlink("../dotfiles/settings.json", QFile::encodeName(hop).constData()), 0);
    ASSERT_EQ(::symlink("hop.json", QFile::encodeName(link).constData()), 0);

    // The target of a relative link is joined to the link's own folder as text; the ".." stays in
    // the path.
    EXPECT_EQ(AtomicFile::resolvedTarget(link), home.file(QStringLiteral("config/../dotfiles/settings.json")));
    AtomicFile::write(link, "new", withMode(0600));

    // A rename onto the link's own path would have turned it into a regular file.
    EXPECT_TRUE(S_ISLNK(statOf(link).st_mode));
    EXPECT_TRUE(S_ISLNK(statOf(hop).st_mode));
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), QFileInfo(hop).absoluteFilePath());
    EXPECT_EQ(readAll(real), "new");
    EXPECT_EQ(modeOf(real), 0600u);
    // Neither the links' folder nor the real file's folder may keep a temporary file.
    EXPECT_EQ(entries(home.file(QStringLiteral("config"))), (QStringList{"hop.json", "settings.json"}));
    EXPECT_EQ(entries(home.file(QStringLiteral("dotfiles"))), QStringList{"settings.json"});
}

TEST(AtomicFile, ADanglingSymlinkGetsItsTargetCreatedOnlyWhenAsked) {
    TempHome home;
    const QString real = home.file(QStringLiteral("elsewhere/made.txt"));
    const QString link = home.file(QStringLiteral("link.txt"));
    ASSERT_EQ(::symlink(QFile::encodeName(real).constData(), QFile::encodeName(link).constData()), 0);
    AtomicFile::Options options;
    // Set on purpose: permission to create folders doesn't include permission to create what a
    // dangling link points to.
    options.createFolders = true;
    try {
        AtomicFile::write(link, "made", options);
        FAIL() << "a link to nothing had its target made without being asked";
    } catch (const AtomicFile::Error &error) {
        EXPECT_EQ(error.kind(), AtomicFile::Error::Kind::link);
        EXPECT_EQ(error.errorNumber(), ENOENT);
        EXPECT_EQ(error.path(), link);
    }
    // The refusal comes before any folder is made.
    EXPECT_FALSE(QFileInfo::exists(home.file(QStringLiteral("elsewhere"))));

    // With both options set, the missing folder and the file at the link's end are created, and
    // the link stays.
    options.createLinkTarget = true;
    AtomicFile::write(link, "made", options);
    EXPECT_TRUE(S_ISLNK(statOf(link).st_mode));
    EXPECT_EQ(readAll(real), "made");
}

// ---- Only a regular file is ever replaced --------------------------------------------------------------

namespace {

// What can stand where a file is expected, made inside the test's own folder (never the machine's /dev).
struct TargetKind {
    const char *name;
    // Creates the thing at the given place. The assertions inside end just this function, so the
    // test has to check for a skip itself.
    std::function<void(const QByteArray &place)> make;
    bool replaced;   // a regular file (or a link to one) is replaced; everything else is refused
    mode_t fileType; // what must still stand at the link's end afterwards
};

// Creates a socket file by binding to a path in the test's folder.
void makeSocket(const QByteArray &place) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // Strictly less leaves room for the terminating null, which is already there because the
    // address starts out zeroed.
    ASSERT_LT(size_t(place.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, place.constData(), size_t(place.size()));
    // Binding is what creates the file, and it stays on disk after the descriptor is closed.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0) << std::strerror(errno);
    ::close(fd);
}

// The regular file is the control row: it has to be replaced, which shows that the refusals come
// from the file type and not from the setup.
const TargetKind targetKinds[] = {
    {"regularFile",
     [](const QByteArray &place) { ASSERT_TRUE(QFile(QFile::decodeName(place)).open(QIODevice::WriteOnly)); }, true,
     S_IFREG},
    {"fifo", [](const QByteArray &place) { ASSERT_EQ(::mkfifo(place.constData(), 0600), 0); }, false, S_IFIFO},
    {"socket", makeSocket, false, S_IFSOCK},
    {"characterDevice",
     [](const QByteArray &place) {
         // The same device numbers as the null device: writing over it would be the harm this guards against.
         if (::mknod(place.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
             // Making a device node needs privileges that a test run usually lacks, so this row is
             // skipped where it isn't possible.
             GTEST_SKIP() << "cannot make a device node here: " << std::strerror(errno);
         }
     },
     false, S_IFCHR},
    {"folder", [](const QByteArray &place) { ASSERT_EQ(::mkdir(place.constData(), 0700), 0); }, false, S_IFDIR},
};

// Pairs each kind with a yes or no for reaching it through a link, which makes ten cases from the
// five kinds.
class AtomicFileTargetKinds : public testing::TestWithParam<std::tuple<TargetKind, bool>> {};

} // namespace

TEST_P(AtomicFileTargetKinds, AnythingButARegularFileIsRefusedAndLeftStanding) {
    const auto &[kind, throughLink] = GetParam();
    TempHome home;
    const QString real = home.file(QStringLiteral("thing"));
    kind.make(QFile::encodeName(real));
    // The skip inside make() returned only from that function; without this check the test would
    // go on with nothing at the target.
    if (testing::Test::IsSkipped()) {
        return;
    }
    QString target = real;
    if (throughLink) {
        target = home.file(QStringLiteral("accepted-risks.md"));
        ASSERT_EQ(::symlink("thing", QFile::encodeName(target).constData()), 0);
    }
    // keepMode has the writer look at the existing file for its permissions, so the refusal is
    // checked with and without it.
    for (const bool keepMode : {false, true}) {
        AtomicFile::Options options;
        options.keepMode = keepMode;
        if (kind.replaced) {
            EXPECT_EQ(AtomicFile::write(target, "new", options), AtomicFile::Result::written);
            EXPECT_EQ(readAll(real), "new");
            continue;
        }
        try {
            AtomicFile::write(target, "new", options);
            ADD_FAILURE() << kind.name << " was written over";
        } catch (const AtomicFile::Error &error) {
            EXPECT_EQ(error.kind(), AtomicFile::Error::Kind::notAFile);
            // The error names the object that was refused and not the link that led to it:
            // "thing", even when the write went to accepted-risks.md.
            EXPECT_EQ(error.path(), real);
            EXPECT_EQ(error.userText(), real + QStringLiteral(" is not a regular file, so it was left alone."));
        }
    }
    // Checks the type at the link's end. A replacement would have left a regular file there, which
    // is right only for the control row.
    EXPECT_EQ(statOf(real).st_mode & S_IFMT, kind.fileType);
    if (throughLink) {
        EXPECT_TRUE(S_ISLNK(statOf(target).st_mode));
    }
    EXPECT_TRUE(temporaries(home.path()).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Table, AtomicFileTargetKinds,
                         testing::Combine(testing::ValuesIn(targetKinds), testing::Bool()), [](const auto &test) {
                             // Gives names such as "fifo" and "fifoThroughALink".
                             return std::string(std::get<0>(test.param).name) +
                                    (std::get<1>(test.param) ? "ThroughALink" : "");
                         });

TEST(AtomicFile, ATargetSwappedForAFifoBeforeTheRenameIsLeftStanding) {
    TempHome home;
    const QString target = home.write(QStringLiteral("MEMORY.md"), "old");
    AtomicFile::Options options;
    // The target is a regular file when the write begins and a FIFO by the time of the rename, so
    // a single check at the start would miss the change.
    options.beforeReplace = [&] {
        QFile::remove(target);
        return ::mkfifo(QFile::encodeName(target).constData(), 0600) == 0;
    };
    // The callback agreed to the replacement, so the exception comes from a look at the target
    // made after the callback.
    EXPECT_THROW(AtomicFile::write(target, "new", options), AtomicFile::Error);
    EXPECT_TRUE(S_ISFIFO(statOf(target).st_mode));
    EXPECT_TRUE(temporaries(home.path()).isEmpty());
}

TEST(AtomicFile, ABackupOfAFifoIsRefusedAsNotAFile) {
    TempHome home;
    const QString target = home.file(QStringLiteral("settings.json"));
    // Opening a FIFO for reading normally waits for a writer, so a backup that simply began to
    // copy would hang here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(target).constData(), 0600), 0);
    try {
        AtomicFile::backupOnce(target);
        FAIL() << "a FIFO was backed up";
    } catch (const AtomicFile::Error &error) {
        EXPECT_EQ(error.kind(), AtomicFile::Error::Kind::notAFile);
    }
    // The refusal leaves nothing at the backup's path, which a later call would take for an
    // existing backup.
    EXPECT_FALSE(QFileInfo::exists(AtomicFile::backupPath(target)));
}

// ---- The user's own choices about a file ----------------------------------------------------------------

TEST(AtomicFile, KeepModeLeavesAFileItsOwnerCannotWriteAlone) {
    TempHome home;
    // Mode 0400 takes away the owner's right to write. A rename needs rights on the folder only,
    // so without a check of its own the writer would replace this file all the same.
    const QString target = home.write(QStringLiteral("settings.json"), "{\"model\": \"mine\"}\n", 0400);
    AtomicFile::Options options;
    options.keepMode = true;
    options.mode = 0600;
    try {
        AtomicFile::write(target, "{}\n", options);
        FAIL() << "a read-only file was replaced";
    } catch (const AtomicFile::Error &error) {
        EXPECT_EQ(error.kind(), AtomicFile::Error::Kind::readOnly);
        EXPECT_EQ(error.userText(), target + QStringLiteral(" is read-only, so it was left alone."));
    }
    EXPECT_EQ(readAll(target), "{\"model\": \"mine\"}\n");
    EXPECT_EQ(modeOf(target), 0400u);
    EXPECT_TRUE(temporaries(home.path()).isEmpty());

    // The same bytes ask for nothing to be written, so nothing is refused either.
    options.skipWhenEqual = true;
    // The comparison comes before the read-only check, so equal bytes give "unchanged" and not an
    // error.
    EXPECT_EQ(AtomicFile::write(target, "{\"model\": \"mine\"}\n", options), AtomicFile::Result::unchanged);
    // Without keepMode the caller owns the file and sets its mode: a cache made read-only is still rewritten.
    EXPECT_EQ(AtomicFile::write(target, "{}\n", withMode(0600)), AtomicFile::Result::written);
    // The new file takes the given mode, and the old 0400 is gone.
    EXPECT_EQ(modeOf(target), 0600u);
}

TEST(AtomicFile, KeepHardLinksWritesIntoTheSameFileSoItsTwinsSeeTheNewBytes) {
    TempHome home;
    const QString twin = home.write(QStringLiteral("dotfiles/bashrc"), "old\n", 0640);
    const QString target = home.file(QStringLiteral(".bashrc"));
    ASSERT_EQ(::link(QFile::encodeName(twin).constData(), QFile::encodeName(target).constData()), 0);
    // The inode number identifies the file behind its names; while it stays the same, both names
    // share one content.
    const ino_t inode = statOf(target).st_ino;

    AtomicFile::Options options;
    options.keepMode = true;
    options.keepHardLinks = true;
    // The shorter text comes second to show that the file is cut to length: writing 6 bytes over
    // 21 would otherwise leave the end of the first text behind.
    for (const QByteArray &bytes : {QByteArray("a longer new content\n"), QByteArray("short\n")}) {
        EXPECT_EQ(AtomicFile::write(target, bytes, options), AtomicFile::Result::written);
        EXPECT_EQ(statOf(target).st_ino, inode);
        EXPECT_EQ(readAll(twin), bytes);
        EXPECT_EQ(readAll(target), bytes);
    }
    EXPECT_EQ(modeOf(twin), 0640u);
    EXPECT_TRUE(temporaries(home.path()).isEmpty());

    // A file with no other name is replaced as always; and without the option a twin is split off.
    options.keepHardLinks = false;
    EXPECT_EQ(AtomicFile::write(target, "split\n", options), AtomicFile::Result::written);
    // The rename gives this name a new file, while the twin keeps the old one and its last
    // content.
    EXPECT_NE(statOf(target).st_ino, inode);
    EXPECT_EQ(readAll(twin), "short\n");
}

TEST(AtomicFile, KeepHardLinksStillAsksBeforeReplaceAndKeepsTheFileWhenTold) {
    TempHome home;
    const QString twin = home.write(QStringLiteral("dotfiles/bashrc"), "old\n");
    const QString target = home.file(QStringLiteral(".bashrc"));
    ASSERT_EQ(::link(QFile::encodeName(twin).constData(), QFile::encodeName(target).constData()), 0);
    AtomicFile::Options options;
    options.keepHardLinks = true;
    // Writing in place involves no rename, but the callback still has the last word before the
    // bytes change.
    options.beforeReplace = [] { return false; };
    EXPECT_EQ(AtomicFile::write(target, "new\n", options), AtomicFile::Result::abandoned);
    EXPECT_EQ(readAll(twin), "old\n");
    EXPECT_TRUE(temporaries(home.path()).isEmpty());
}

TEST(AtomicFile, ALinkLoopIsReportedNotFollowedForever) {
    TempHome home;
    const QString a = home.file(QStringLiteral("a"));
    // a points to b and b points back to a, so there is no real file to find. The writer has to
    // give up with ELOOP.
    const QString b = home.file(QStringLiteral("b"));
    ASSERT_EQ(::symlink("b", QFile::encodeName(a).constData()), 0);
    ASSERT_EQ(::symlink("a", QFile::encodeName(b).constData()), 0);
    try {
        AtomicFile::write(a, "x");
        FAIL() << "a loop of links was written through";
    } catch (const AtomicFile::Error &error) {
        EXPECT_EQ(error.kind(), AtomicFile::Error::Kind::link);
        EXPECT_EQ(error.errorNumber(), ELOOP);
    }
}

// ---- Unchanged bytes ----------------------------------------------------------------------------------

TEST(AtomicFile, SkipWhenEqualLeavesAnUnchangedFileUntouched) {
    TempHome home;
    const QString path = home.write(QStringLiteral("hooks.json"), "{\"a\": 1}\n", 0644);
    // A write within the same instant could leave the time looking unchanged; an old time rules
    // that out.
    setOldModificationTime(path);
    const struct stat before = statOf(path);

    AtomicFile::Options options;
    options.skipWhenEqual = true;
    EXPECT_EQ(AtomicFile::write(path, "{\"a\": 1}\n", options), AtomicFile::Result::unchanged);
    struct stat after = statOf(path);
    // The same inode shows that the file wasn't replaced, and the same time that it wasn't
    // rewritten in place.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_TRUE(temporaries(home.path()).isEmpty());

    // An explicit mode is still applied, in place.
    options.mode = 0600;
    // The result speaks of the bytes only: the mode goes from 0644 to 0600 and the answer is still
    // "unchanged". A change of mode doesn't touch the modification time.
    EXPECT_EQ(AtomicFile::write(path, "{\"a\": 1}\n", options), AtomicFile::Result::unchanged);
    after = statOf(path);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(modeOf(path), 0600u);

    // Same length, other bytes: written.
    EXPECT_EQ(AtomicFile::write(path, "{\"a\": 2}\n", options), AtomicFile::Result::written);
    EXPECT_EQ(readAll(path), "{\"a\": 2}\n");
    // Old and new file exist side by side until the rename, so their inode numbers must differ.
    EXPECT_NE(statOf(path).st_ino, before.st_ino);

    // Without the option the same bytes are written again.
    const ino_t replaced = statOf(path).st_ino;
    EXPECT_EQ(AtomicFile::write(path, "{\"a\": 2}\n"), AtomicFile::Result::written);
    // Equal bytes are still written to a new file here, because skipping has to be asked for.
    EXPECT_NE(statOf(path).st_ino, replaced);
}

TEST(AtomicFile, SkipWhenEqualWritesWhenTheFileIsMissingOrAPrefix) {
    TempHome home;
    AtomicFile::Options options;
    options.skipWhenEqual = true;
    const QString path = home.file(QStringLiteral("file"));
    // A missing file is not the same as an empty one: the write must create it even though there
    // are no bytes to put in.
    EXPECT_EQ(AtomicFile::write(path, "", options), AtomicFile::Result::written);
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(AtomicFile::write(path, "", options), AtomicFile::Result::unchanged);
    EXPECT_EQ(AtomicFile::write(path, "abc", options), AtomicFile::Result::written);
    // "ab" is the start of "abc", so comparing only the new bytes' length would wrongly report no
    // change.
    EXPECT_EQ(AtomicFile::write(path, "ab", options), AtomicFile::Result::written);
    EXPECT_EQ(readAll(path), "ab");
}

// ---- Durability ---------------------------------------------------------------------------------------

// By default the bytes and the rename reach the disk before the call returns; an unsynced write (a file the app
// can rebuild) flushes nothing, yet is the same atomic, private replacement.
TEST(AtomicFile, OnlyASyncedWriteFlushesTheFileAndItsFolder) {
    TempHome home;
    const QString path = home.file(QStringLiteral("cache.json"));
    struct Case {
        const char *name;
        AtomicFile::Options::Durability durability;
        // The flushes expected, in order: first the file's bytes, then the folder that records the
        // rename.
        std::vector<std::string> syncs;
    };
    const Case cases[] = {
        {"synced", AtomicFile::Options::Durability::synced, {"file", "folder"}},
        {"unsynced", AtomicFile::Options::Durability::unsynced, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AtomicFile::Options options;
        options.mode = 0600;
        options.durability = c.durability;
        // Contains the case's name, so the second write can't be mistaken for the first one's
        // leftover.
        const QByteArray bytes = QByteArray("{\"written\":\"") + c.name + "\"}";
        std::vector<std::string> seen;
        {
            // Lives for just the write, so flushes from anything else in the test aren't counted.
            // The list is copied out before the recorder goes.
            SyncRecorder recorder(home.path());
            EXPECT_EQ(AtomicFile::write(path, bytes, options), AtomicFile::Result::written);
            seen = recorder.synced();
        }
        // The order matters as well: if the rename reached the disk before the bytes did, a power
        // cut could leave the new name on an incomplete file.
        EXPECT_EQ(seen, c.syncs);
        EXPECT_EQ(readAll(path), bytes);
        EXPECT_EQ(modeOf(path), 0600u);
        EXPECT_TRUE(temporaries(home.path()).isEmpty());
    }
    // Callers who say nothing about durability get the flushed kind.
    EXPECT_EQ(AtomicFile::Options{}.durability, AtomicFile::Options::Durability::synced);
}

// ---- Folders and errors -------------------------------------------------------------------------------

TEST(AtomicFile, CreatesMissingFoldersWithTheGivenMode) {
    TempHome home;
    // Shows that the folder mode is set exactly: a plain mkdir with 0750 under this umask would
    // give 0700.
    ScopedUmask mask(077);
    AtomicFile::Options options;
    options.createFolders = true;
    options.folderMode = 0750;
    options.mode = 0600;
    const QString path = home.file(QStringLiteral("one/two/three/file.json"));
    AtomicFile::write(path, "x", options);
    EXPECT_EQ(readAll(path), "x");
    // The mode applies to every folder that had to be made, not just to the innermost.
    for (const char *folder : {"one", "one/two", "one/two/three"}) {
        EXPECT_EQ(modeOf(home.file(QString::fromLatin1(folder))), 0750u) << folder;
    }
    EXPECT_EQ(modeOf(home.path()), 0700u) << "an existing folder keeps its mode";
}

TEST(AtomicFile, AMissingFolderIsAnErrorUnlessAskedToCreateIt) {
    TempHome home;
    const QString folder = home.file(QStringLiteral("missing"));
    try {
        AtomicFile::write(folder + QStringLiteral("/file"), "x");
        FAIL() << "wrote into a missing folder";
    } catch (const AtomicFile::Error &error) {
        // With createFolders off, the first step to fail is creating the temporary file, which is
        // why the error has that kind and names the folder, not the target.
        EXPECT_EQ(error.kind(), AtomicFile::Error::Kind::temporary);
        EXPECT_EQ(error.path(), folder);
        EXPECT_EQ(error.errorNumber(), ENOENT);
        EXPECT_EQ(error.userText(),
                  QStringLiteral("Could not create a temporary file in %1: %2").arg(folder, qt_error_string(ENOENT)));
        // what() carries the same sentence in UTF-8, so a log that knows only std::exception still
        // names the path.
        EXPECT_STREQ(error.what(), error.userText().toUtf8().constData());
    }
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST(AtomicFile, AFileWhereAFolderShouldBeIsReportedWithItsPath) {
    TempHome home;
    // A regular file stands where the first folder of the path should be, so nothing can be
    // created below it.
    const QString blocker = home.write(QStringLiteral("config"), "not a folder");
    AtomicFile::Options options;
    options.createFolders = true;
    try {
        AtomicFile::write(blocker + QStringLiteral("/Tarnwick/file.json"), "x", options);
        FAIL() << "wrote below a regular file";
    } catch (const AtomicFile::Error &error) {
        EXPECT_EQ(error.kind(), AtomicFile::Error::Kind::folder);
        // Names the part of the path that is in the way, not the folder that was to be made below
        // it.
        EXPECT_EQ(error.path(), blocker);
        EXPECT_EQ(error.errorNumber(), ENOTDIR);
        EXPECT_TRUE(error.userText().contains(blocker));
        EXPECT_TRUE(error.userText().contains(qt_error_string(ENOTDIR)));
    }
    EXPECT_EQ(readAll(blocker), "not a folder");
}

// A file handed over in parts gets the parts in order, with the asked mode; a producer that fails leaves the target
// as it was and no temporary file behind.
TEST(AtomicFile, WritePartsWritesThePartsInOrderOrNothing) {
    TempHome home;
    const QString target = home.file(QStringLiteral("cache/parts.json"));
    AtomicFile::Options options;
    options.mode = 0600;
    options.createFolders = true;
    // The second part is empty and must neither end the file nor add to it.
    const auto produce = [](const AtomicFile::Parts &sink) {
        sink("{\"a\":");
        sink("");
        // A quote is put at each end of 100000 letters, so this part is 100002 bytes long.
        sink(std::string(100000, 'x').insert(0, 1, '"').append(1, '"'));
        sink("}");
    };
    EXPECT_EQ(AtomicFile::writeParts(target, produce, options), AtomicFile::Result::written);
    EXPECT_EQ(home.read(QStringLiteral("cache/parts.json")), "{\"a\":\"" + QByteArray(100000, 'x') + "\"}");
    EXPECT_EQ(modeOf(target), mode_t(0600));

    // Fails after one part has been accepted, when there are already bytes to throw away.
    const auto failing = [](const AtomicFile::Parts &sink) {
        sink("half");
        throw std::runtime_error("no more parts");
    };
    EXPECT_THROW(AtomicFile::writeParts(target, failing, options), std::runtime_error);
    // The start of the first file is still there; "half" never reached the target.
    EXPECT_TRUE(home.read(QStringLiteral("cache/parts.json")).startsWith("{\"a\":"));
    EXPECT_TRUE(temporaries(home.file(QStringLiteral("cache"))).isEmpty());
}

// A file of several MiB, whose pages are handed to the disk while later parts are still coming, holds every byte
// in order, flushed or not.
TEST(AtomicFile, WritePartsKeepsEveryByteOfALargeFile) {
    TempHome home;
    for (const auto durability : {AtomicFile::Options::Durability::synced, AtomicFile::Options::Durability::unsynced}) {
        SCOPED_TRACE(durability == AtomicFile::Options::Durability::synced ? "synced" : "unsynced");
        const QString target = home.file(QStringLiteral("cache/large.json"));
        AtomicFile::Options options;
        options.createFolders = true;
        options.durability = durability;
        // Collects the same parts as the producer hands them over, so it holds the right content
        // only if the producer runs exactly once.
        QByteArray expected;
        const auto produce = [&expected](const AtomicFile::Parts &sink) {
            // Parts of uneven sizes, some across the points where pages are handed over, one of them empty.
            for (int i = 0; i < 40; ++i) {
                // Sizes double from 1 KiB to 2 MiB and start again every twelve parts; the number
                // added at the end makes them uneven. Part 0 is 1024 letters and "0", so 1025
                // bytes.
                std::string part(std::size_t(1) << (10 + i % 12), char('a' + i % 26));
                part += std::to_string(i);
                sink(i == 7 ? std::string() : part);
                expected.append(i == 7 ? QByteArray() : QByteArray::fromStdString(part));
            }
        };
        EXPECT_EQ(AtomicFile::writeParts(target, produce, options), AtomicFile::Result::written);
        // Makes sure the sizes above still add up to a file of more than 3 MiB, should someone
        // change them.
        EXPECT_GT(expected.size(), 3 << 20);
        EXPECT_EQ(home.read(QStringLiteral("cache/large.json")), expected);
        EXPECT_TRUE(temporaries(home.file(QStringLiteral("cache"))).isEmpty());
    }
}

TEST(AtomicFile, AFailedReplaceRemovesTheTemporaryFile) {
    TempHome home;
    const QString target = home.file(QStringLiteral("folder-in-the-way"));
    AtomicFile::Options options;
    // A folder made in the target's place at the last moment: the rename is never tried over it.
    options.beforeReplace = [&] {
        // The folder isn't there when the write starts, so the first look at the target finds
        // nothing to object to.
        home.mkdir(QStringLiteral("folder-in-the-way"));
        // The file inside shows afterwards that the folder was neither emptied nor replaced.
        home.write(QStringLiteral("folder-in-the-way/inside"), "kept");
        return true;
    };
    try {
        AtomicFile::write(target, "x", options);
        FAIL() << "replaced a folder";
    } catch (const AtomicFile::Error &error) {
        // Reported as a target of the wrong kind, the same as for a folder that was there from the
        // beginning.
        EXPECT_EQ(error.kind(), AtomicFile::Error::Kind::notAFile);
        EXPECT_EQ(error.path(), target);
    }
    EXPECT_TRUE(temporaries(home.path()).isEmpty());
    EXPECT_EQ(home.read(QStringLiteral("folder-in-the-way/inside")), "kept");
}

TEST(AtomicFile, ConcurrentWritersNeverCollideOnTheTemporaryName) {
    TempHome home;
    const QString target = home.file(QStringLiteral("shared.json"));
    // Eight threads with 40 writes each make 320 replacements of the same target, all within one
    // process, so a temporary name built from the process id alone would collide.
    constexpr int threads = 8;
    constexpr int writes = 40;
    std::atomic<int> failures = 0;
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t) {
        // t is captured by value, because the loop changes it while the threads are already
        // running.
        writers.emplace_back([&, t] {
            for (int i = 0; i < writes; ++i) {
                try {
                    // Each thread writes 1000 copies of its own letter and then the round's
                    // number: thread 2 in round 39 writes 1000 times "c" and "39".
                    AtomicFile::write(target, QByteArray(1000, char('a' + t)) + QByteArray::number(i), withMode(0600));
                } catch (const AtomicFile::Error &) {
                    // Counted and not thrown on, as an exception that leaves a thread's function
                    // would end the whole program.
                    ++failures;
                }
            }
        });
    }
    for (auto &writer : writers) {
        writer.join();
    }
    EXPECT_EQ(failures, 0);
    const QByteArray last = readAll(target);
    // The shortest content is 1000 letters and one digit; the check also makes last[0] below
    // valid.
    ASSERT_GE(last.size(), 1001);
    // A mix of two writers would show as a second letter among the first 1000 bytes.
    EXPECT_EQ(last.left(1000), QByteArray(1000, last[0])) << "the file holds one writer's bytes, whole";
    EXPECT_EQ(entries(home.path()).filter(QStringLiteral("shared")), QStringList{"shared.json"});
}

// ---- The one-time backup ------------------------------------------------------------------------------

TEST(AtomicFile, BackupIsMadeOnceByteForByteAndNeverReplaced) {
    TempHome home;
    // The length is given because the data holds a null byte at index 14; taken as a C string it
    // would end there. The bytes after it are not valid UTF-8, so a copy made by way of text would
    // show.
    QByteArray original("{\"hooks\": {}}\n\0\xff\xfe trailing", 24);
    const QString path = home.write(QStringLiteral(".claude/settings.json"), original, 0640);
    // An old time makes it visible that the backup takes over the original's modification time and
    // not the time of copying.
    setOldModificationTime(path);
    const QString backup = AtomicFile::backupPath(path);
    EXPECT_EQ(backup, path + QStringLiteral(".tarnwick-backup"));

    EXPECT_EQ(AtomicFile::backupOnce(path), AtomicFile::Backup::made);
    EXPECT_EQ(readAll(backup), original);
    EXPECT_EQ(modeOf(backup), 0640u);
    EXPECT_EQ(statOf(backup).st_mtim.tv_sec, statOf(path).st_mtim.tv_sec);
    // Kept to tell an untouched backup from one rewritten with equal bytes.
    const ino_t backupInode = statOf(backup).st_ino;

    // The original is edited first, so a second backup would hold different content and be
    // noticed.
    AtomicFile::write(path, "edited");
    EXPECT_EQ(AtomicFile::backupOnce(path), AtomicFile::Backup::alreadyThere);
    EXPECT_EQ(readAll(backup), original) << "a later call never replaces the backup";
    EXPECT_EQ(statOf(backup).st_ino, backupInode);

    ASSERT_TRUE(QFile::remove(path));
    // The answer is "already there" even with the original gone, so an existing backup takes
    // precedence over a missing file.
    EXPECT_EQ(AtomicFile::backupOnce(path), AtomicFile::Backup::alreadyThere);
    EXPECT_EQ(readAll(backup), original) << "nor removes it";
    EXPECT_TRUE(temporaries(home.file(QStringLiteral(".claude"))).isEmpty());
}

TEST(AtomicFile, NoBackupWithoutAFile) {
    TempHome home;
    home.mkdir(QStringLiteral(".codex"));
    const QString path = home.file(QStringLiteral(".codex/hooks.json"));
    EXPECT_EQ(AtomicFile::backupOnce(path), AtomicFile::Backup::noFile);
    // Asking for a backup of a missing file must not leave an empty backup or a temporary file.
    EXPECT_TRUE(entries(home.file(QStringLiteral(".codex"))).isEmpty());
}

TEST(AtomicFile, AnExistingBackupOfAnyKindIsLeftAlone) {
    TempHome home;
    const QString path = home.write(QStringLiteral("settings.json"), "current");
    const QString backup = AtomicFile::backupPath(path);
    // A link to nowhere counts as a backup too; following it would write somewhere unexpected.
    const QString elsewhere = home.file(QStringLiteral("elsewhere"));
    // An existence test that follows links would call this backup missing, since its target
    // doesn't exist; the link itself has to be seen.
    ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), QFile::encodeName(backup).constData()), 0);
    EXPECT_EQ(AtomicFile::backupOnce(path), AtomicFile::Backup::alreadyThere);
    // Nothing was written through the link.
    EXPECT_FALSE(QFileInfo::exists(elsewhere));

    ASSERT_TRUE(QFile::remove(backup));
    // A backup counts by its name alone. Content that differs from the current file is no reason
    // to replace it.
    home.write(QStringLiteral("settings.json.tarnwick-backup"), "the user's own older copy");
    EXPECT_EQ(AtomicFile::backupOnce(path), AtomicFile::Backup::alreadyThere);
    EXPECT_EQ(readAll(backup), "the user's own older copy");
}

TEST(AtomicFile, ABackupOfALinkHoldsTheContentNotAnotherLink) {
    TempHome home;
    const QString real = home.write(QStringLiteral("dotfiles/settings.json"), "linked content", 0600);
    const QString link = home.file(QStringLiteral("settings.json"));
    ASSERT_EQ(::symlink(QFile::encodeName(real).constData(), QFile::encodeName(link).constData()), 0);
    EXPECT_EQ(AtomicFile::backupOnce(link), AtomicFile::Backup::made);
    // The backup's path is built from the link's path, so it lies beside the link and not in
    // dotfiles.
    const QString backup = AtomicFile::backupPath(link);
    // statOf doesn't follow links, so this would fail if the link itself had been copied.
    EXPECT_TRUE(S_ISREG(statOf(backup).st_mode));
    EXPECT_EQ(readAll(backup), "linked content");
    // The mode comes from the file at the link's end, so a private file gets a private backup.
    EXPECT_EQ(modeOf(backup), 0600u);
}
