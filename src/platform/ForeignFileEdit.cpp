#include "platform/ForeignFileEdit.h"

#include "platform/AtomicFile.h"
#include "platform/FileLease.h"
#include "platform/Paths.h"
#include "platform/TreeRemoval.h"

#include <QFile>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <limits>
#include <map>
#include <mutex>
#include <poll.h>
#include <set>
#include <stdexcept>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tarnwick::platform {

namespace {

using json = nlohmann::json;
using Kind = AtomicFile::Error::Kind;

// Far beyond any real record: a larger file is not the app's and is treated as none.
constexpr std::int64_t recordSizeLimit = 4 * 1024 * 1024;

std::string key(const QString &path) {
    return path.toUtf8().toStdString();
}

// ---- The record across runs ---------------------------------------------------------------------------------

std::mutex &recordMutex() {
    static std::mutex mutex;
    return mutex;
}

json loadRecord() {
    const std::optional<QByteArray> bytes = RegularFile::bytes(FileEditRecord::recordPath(), 0, recordSizeLimit);
    if (!bytes) {
        return json::object();
    }
    json record = json::parse(bytes->constBegin(), bytes->constEnd(), nullptr, false);
    return record.is_object() ? record : json::object();
}

void saveRecord(const json &record) {
    AtomicFile::Options options;
    options.mode = 0600;
    options.createFolders = true;
    options.folderMode = 0700;
    options.skipWhenEqual = true;
    // A record lost to a power cut only makes the next edit as careful as a first one: not worth two disk flushes.
    options.durability = AtomicFile::Options::Durability::unsynced;
    const std::string text = record.dump(2);
    AtomicFile::write(FileEditRecord::recordPath(), QByteArray(text.data(), qsizetype(text.size())), options);
}

// ---- What this run saw ----------------------------------------------------------------------------------------

struct Sightings {
    std::mutex mutex;
    std::set<QString> withContent;
    std::map<QString, RegularFile::Stamp> ownStamps;
};

Sightings &sightings() {
    static Sightings seen;
    return seen;
}

qint64 realTime() {
    struct timespec now = {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

std::mutex &standInMutex() {
    static std::mutex mutex;
    return mutex;
}

ForeignFileEdit::Clock &standIn() {
    static ForeignFileEdit::Clock clock;
    return clock;
}

qint64 nanoseconds(std::chrono::milliseconds duration) {
    return qint64(duration.count()) * 1000000;
}

// Ends a wait for a busy file as soon as the other program does something to it (writes it, replaces it, removes
// it), so the next look comes with its save rather than after a fixed pause. The file's folder is watched, for the
// file's own name: a save by rename makes a new file there. Without inotify (its per-user limit reached) a wait
// simply runs its course.
class FileChanges {
public:
    explicit FileChanges(const QString &path)
        : fd_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
        const QString target = AtomicFile::resolvedTarget(path);
        const qsizetype slash = target.lastIndexOf(QLatin1Char('/'));
        name_ = QFile::encodeName(target.mid(slash + 1));
        const QByteArray folder = QFile::encodeName(slash <= 0 ? QStringLiteral("/") : target.left(slash));
        constexpr uint32_t events =
            IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
        if (fd_ >= 0 && ::inotify_add_watch(fd_, folder.constData(), events) < 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~FileChanges() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileChanges(const FileChanges &) = delete;
    FileChanges &operator=(const FileChanges &) = delete;

    // Returns once the file changed, or after `limit`, whichever comes first.
    void wait(std::chrono::milliseconds limit) {
        if (fd_ < 0) {
            std::this_thread::sleep_for(limit);
            return;
        }
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
            if (left <= 0) {
                return;
            }
            pollfd ready{fd_, POLLIN, 0};
            const int result = ::poll(&ready, 1, int(std::min<qint64>(left, std::numeric_limits<int>::max())));
            if (result < 0 && errno != EINTR) {
                std::this_thread::sleep_until(deadline);
                return;
            }
            if (result > 0 && changed()) {
                return;
            }
        }
    }

private:
    // Reads the queued events; whether one was about the file.
    bool changed() {
        alignas(inotify_event) char buffer[4096];
        bool ours = false;
        for (;;) {
            const ssize_t got = ::read(fd_, buffer, sizeof buffer);
            if (got <= 0) {
                return ours;
            }
            for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= got;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                ours =
                    ours || (event->mask & IN_Q_OVERFLOW) != 0 || (event->len > 0 && QByteArray(event->name) == name_);
                at += ssize_t(sizeof(inotify_event)) + ssize_t(event->len);
            }
        }
    }

    int fd_;
    QByteArray name_;
};

} // namespace

// ---- FileEditRecord -------------------------------------------------------------------------------------------

QString FileEditRecord::recordPath() {
    return Paths::applicationSupport() + QStringLiteral("/agent-file-edits.json");
}

std::optional<FileEditRecord::Entry> FileEditRecord::find(const QString &path) {
    const std::lock_guard<std::mutex> lock(recordMutex());
    const json record = loadRecord();
    const auto found = record.find(key(path));
    if (found == record.end() || !found->is_object()) {
        return std::nullopt;
    }
    Entry entry;
    const auto integer = [&](const char *name) {
        const auto value = found->find(name);
        return value != found->end() && value->is_number_integer() ? value->get<qint64>() : qint64(0);
    };
    entry.size = integer("size");
    entry.modifiedNanoseconds = integer("modified");
    // An entry written before the file's identity was kept has none: it never matches a file.
    const auto identity = [&](const char *name) {
        const auto value = found->find(name);
        return value != found->end() && value->is_number_unsigned() ? value->get<quint64>() : quint64(0);
    };
    entry.device = identity("device");
    entry.inode = identity("inode");
    const auto made = found->find("made");
    entry.madeByApp = made != found->end() && made->is_boolean() && made->get<bool>();
    return entry;
}

void FileEditRecord::store(const QString &path, const Entry &entry) {
    const std::lock_guard<std::mutex> lock(recordMutex());
    json record = loadRecord();
    record[key(path)] = json{{"size", entry.size},
                             {"modified", entry.modifiedNanoseconds},
                             {"device", entry.device},
                             {"inode", entry.inode},
                             {"made", entry.madeByApp}};
    saveRecord(record);
}

void FileEditRecord::forget(const QString &path) {
    {
        const std::lock_guard<std::mutex> lock(sightings().mutex);
        sightings().ownStamps.erase(path);
    }
    const std::lock_guard<std::mutex> lock(recordMutex());
    json record = loadRecord();
    if (record.erase(key(path)) == 0) {
        return;
    }
    try {
        saveRecord(record);
    } catch (const AtomicFile::Error &) {
        // An entry that stays is harmless: it only ever makes the app more careful.
    }
}

void FileEditRecord::noteContent(const QString &path) {
    const std::lock_guard<std::mutex> lock(sightings().mutex);
    sightings().withContent.insert(path);
}

bool FileEditRecord::sawContent(const QString &path) {
    const std::lock_guard<std::mutex> lock(sightings().mutex);
    return sightings().withContent.count(path) > 0;
}

std::optional<RegularFile::Stamp> FileEditRecord::ownLastStamp(const QString &path) {
    const std::lock_guard<std::mutex> lock(sightings().mutex);
    const auto found = sightings().ownStamps.find(path);
    if (found == sightings().ownStamps.end()) {
        return std::nullopt;
    }
    return found->second;
}

void FileEditRecord::noteOwnStamp(const QString &path, const RegularFile::Stamp &stamp) {
    const std::lock_guard<std::mutex> lock(sightings().mutex);
    sightings().ownStamps[path] = stamp;
}

void FileEditRecord::forgetThisRun() {
    const std::lock_guard<std::mutex> lock(sightings().mutex);
    sightings().withContent.clear();
    sightings().ownStamps.clear();
}

// ---- ForeignFileEdit ------------------------------------------------------------------------------------------

struct ForeignFileEdit::Look {
    Version version;
    QByteArray raw; // as read, a byte-order mark included
    RegularFile::Stamp stamp;
    bool moving = false; // it changed while it was read
    // It read as broken at the look before too, unchanged: not a save in progress.
    bool halfWrittenBefore = false;
    // How far into the wait this version was first seen, unchanged since (nanoseconds).
    qint64 seenSince = 0;
    // It differs from the look before: a program is at work on it.
    bool changedSinceLastLook = false;

    // The same version of the file: the same bytes (a rewrite with the same bytes changes nothing for an edit).
    bool sameAs(const Look &other) const { return version.exists == other.version.exists && raw == other.raw; }
};

const QByteArray &ForeignFileEdit::byteOrderMark() {
    static const QByteArray mark("\xEF\xBB\xBF", 3);
    return mark;
}

ForeignFileEdit::ForeignFileEdit(QString path)
    : ForeignFileEdit(std::move(path), Options{}) {}

ForeignFileEdit::ForeignFileEdit(QString path, Options options)
    : path_(std::move(path))
    , options_(std::move(options)) {
    if (!options_.timing.sleep && !options_.timing.now) {
        const std::lock_guard<std::mutex> lock(standInMutex());
        options_.timing.sleep = standIn().sleep;
        options_.timing.now = standIn().now;
    }
}

ForeignFileEdit::Clock ForeignFileEdit::standInClock(Clock clock) {
    const std::lock_guard<std::mutex> lock(standInMutex());
    return std::exchange(standIn(), std::move(clock));
}

ForeignFileEdit::Look ForeignFileEdit::look() const {
    RegularFile::Result read = RegularFile::read(path_, 0, options_.sizeLimit);
    switch (read.state) {
    case RegularFile::State::missing: {
        struct stat info = {};
        if (::lstat(QFile::encodeName(path_).constData(), &info) == 0) {
            // A link to nothing is an item all the same: never taken for a file that is not there.
            throw AtomicFile::Error(Kind::read, path_, ENOENT);
        }
        return {};
    }
    case RegularFile::State::notAFile:
        // A FIFO or a device is named for what it is (its own error would only say "invalid argument").
        throw AtomicFile::Error(read.errorNumber == EISDIR ? Kind::read : Kind::notAFile, path_, read.errorNumber);
    case RegularFile::State::unreadable:
        throw AtomicFile::Error(Kind::read, path_, read.errorNumber);
    case RegularFile::State::readable:
        break;
    }
    Look taken;
    taken.raw = std::move(read.bytes);
    taken.stamp = read.stamp;
    const std::optional<RegularFile::Stamp> after = RegularFile::stampOf(path_);
    taken.moving = !after || *after != taken.stamp || std::int64_t(taken.raw.size()) != taken.stamp.size;
    taken.version.exists = true;
    taken.version.byteOrderMark = taken.raw.startsWith(byteOrderMark());
    taken.version.bytes = taken.version.byteOrderMark ? taken.raw.mid(byteOrderMark().size()) : taken.raw;
    if (!taken.raw.isEmpty()) {
        FileEditRecord::noteContent(path_);
    }
    return taken;
}

ForeignFileEdit::Version ForeignFileEdit::read() const {
    return look().version;
}

qint64 ForeignFileEdit::now() const {
    return options_.timing.now ? options_.timing.now() : realTime();
}

namespace {

// The same file, unchanged since: the same inode, size and modification time (a rename or a chmod does not make
// another version).
bool sameFile(const RegularFile::Stamp &a, const RegularFile::Stamp &b) {
    return a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.modifiedNanoseconds == b.modifiedNanoseconds;
}

// Nothing but white space: a backup holding only that gives way to the first version with content.
bool blank(const QByteArray &bytes) {
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

} // namespace

bool ForeignFileEdit::isOwnLastVersion(const Look &taken, bool noWriter) const {
    // An empty file is the app's only while nobody holds it open for writing: a program saving in place truncates
    // it first, and truncating an empty file leaves no trace.
    if (!taken.version.exists || (taken.raw.isEmpty() && !noWriter) || qint64(taken.raw.size()) != taken.stamp.size) {
        return false;
    }
    if (const std::optional<RegularFile::Stamp> own = FileEditRecord::ownLastStamp(path_)) {
        return sameFile(*own, taken.stamp);
    }
    if (!options_.remember) {
        return false;
    }
    const std::optional<FileEditRecord::Entry> last = FileEditRecord::find(path_);
    return last && last->inode != 0 && last->device == quint64(taken.stamp.device) &&
           last->inode == quint64(taken.stamp.inode) && last->size == taken.stamp.size &&
           last->modifiedNanoseconds == taken.stamp.modifiedNanoseconds;
}

std::optional<ForeignFileEdit::Busy> ForeignFileEdit::busy(const Look &taken, qint64 waited) const {
    if (!taken.version.exists) {
        return std::nullopt;
    }
    const qint64 step = nanoseconds(options_.timing.pause);
    if (taken.moving) {
        return Busy{QStringLiteral("changed while it was read"), step, true};
    }
    // A writer that stalls half-way (a loaded machine, a network home) still holds the file open: the kernel
    // tells what no amount of waiting could.
    const FileLease::Answer writers = FileLease::openForWriting(path_, taken.stamp.device, taken.stamp.inode);
    if (writers == FileLease::Answer::yes) {
        return Busy{QStringLiteral("is open for writing in another program"), step, true};
    }
    if (isOwnLastVersion(taken, writers == FileLease::Answer::no)) {
        return std::nullopt;
    }
    // Time passes while the edit waits, also when a test stands in for the waiting.
    const qint64 age =
        now() + (options_.timing.sleep && !options_.timing.now ? waited : 0) - taken.stamp.modifiedNanoseconds;
    const qint64 settle = nanoseconds(options_.timing.settle);
    if (taken.raw.isEmpty()) {
        if (age >= nanoseconds(options_.timing.emptySettled)) {
            return std::nullopt; // emptied on purpose, or by a crash, a while ago: a real base
        }
        bool hadContent = FileEditRecord::sawContent(path_);
        if (!hadContent && options_.remember) {
            const std::optional<FileEditRecord::Entry> last = FileEditRecord::find(path_);
            hadContent = last && last->size > 0;
        }
        // Looked at often, so that the writer's next bytes are seen soon after they come.
        return Busy{hadContent ? QStringLiteral("reads empty after it had content")
                               : QStringLiteral("reads empty and was emptied moments ago"),
                    step};
    }
    if (age < 0) {
        // Dated ahead of this clock (copied with its times from a machine whose clock runs ahead, or a clock set
        // back): its age tells nothing, so it is watched instead, and settled once it stood still that long.
        const qint64 stood = waited - taken.seenSince;
        if (stood < settle) {
            return Busy{QStringLiteral("is dated in the future and has not stood still for a second"),
                        std::max(step, settle - stood)};
        }
    } else if (age < settle) {
        // Looked at again once it has stood still long enough.
        return Busy{QStringLiteral("changed less than a second ago"), std::max(step, settle - age), true};
    }
    if (options_.looksHalfWritten && options_.looksHalfWritten(taken.version.bytes) && !taken.halfWrittenBefore) {
        // Broken now, settled by time: looked at once more; one that stays broken is the planner's to report.
        return Busy{QStringLiteral("does not read whole"), step};
    }
    return std::nullopt;
}

std::optional<ForeignFileEdit::Look> ForeignFileEdit::settled(Look current, QString &reason) const {
    // Counted in the time that really passed (a busy machine's sleeps run long), or in what a test stood for.
    const auto started = std::chrono::steady_clock::now();
    qint64 stoodFor = 0;
    const auto elapsed = [&] {
        return options_.timing.sleep ? stoodFor
                                     : qint64(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                  std::chrono::steady_clock::now() - started)
                                                  .count());
    };
    current.seenSince = 0;
    std::optional<FileChanges> changes; // made for the first real wait only
    for (;;) {
        const qint64 waited = elapsed();
        const std::optional<Busy> found = busy(current, waited);
        if (!found) {
            return current;
        }
        // A program that keeps saving is waited for until it pauses, within the persistence; a file that stands
        // still in a busy state (emptied and left so) only for the patience.
        const bool active = found->active || current.changedSinceLastLook;
        const qint64 limit = nanoseconds(active ? std::max(options_.timing.patience, options_.timing.persistence)
                                                : options_.timing.patience);
        const qint64 left = limit - waited;
        if (left <= 0) {
            reason = found->reason;
            return std::nullopt;
        }
        const auto wait = std::chrono::milliseconds((std::min(found->wait, left) + 999999) / 1000000);
        if (options_.timing.sleep) {
            options_.timing.sleep(wait);
        } else {
            if (!changes) {
                changes.emplace(path_);
            }
            changes->wait(wait);
        }
        stoodFor += nanoseconds(wait);
        Look next = look();
        const bool unchanged = next.sameAs(current) && !next.moving && sameFile(next.stamp, current.stamp);
        next.seenSince = unchanged ? current.seenSince : elapsed();
        next.changedSinceLastLook = !unchanged;
        // A broken version that stood still across the pause is the file as it is.
        next.halfWrittenBefore = next.sameAs(current) && !next.moving && options_.looksHalfWritten &&
                                 options_.looksHalfWritten(next.version.bytes);
        current = std::move(next);
    }
}

QByteArray ForeignFileEdit::finalBytes(const Look &base, const Plan &plan) const {
    QByteArray bytes = plan.bytes;
    if (plan.exact) {
        return bytes;
    }
    // The planner had the text without the file's mark: a mark it starts with is text of its own.
    if (base.version.byteOrderMark) {
        bytes.prepend(byteOrderMark());
    }
    // A file the user ended without a line feed stays so: the writers end every text with one.
    const QByteArray &before = base.version.bytes;
    if (plan.rendered && !before.isEmpty() && !before.endsWith('\n') && bytes.endsWith('\n') && bytes.size() > 1) {
        bytes.chop(1);
        if (bytes.endsWith('\r') && !before.endsWith('\r')) {
            bytes.chop(1);
        }
    }
    return bytes;
}

void ForeignFileEdit::backUp(const Look &base) const {
    // An empty version holds nothing to go back to, and the app's own last version is not the user's.
    if (!base.version.exists || base.raw.isEmpty() || isOwnLastVersion(base)) {
        return;
    }
    const QString backup = AtomicFile::backupPath(path_);
    struct stat info = {};
    if (::lstat(QFile::encodeName(backup).constData(), &info) == 0) {
        // A backup, once there, is never replaced; a blank one (an older version's, or a crash's) makes way.
        if (!S_ISREG(info.st_mode)) {
            return;
        }
        const std::optional<QByteArray> held = RegularFile::bytes(backup, 0, options_.sizeLimit);
        if (!held || !blank(*held)) {
            return;
        }
    } else if (errno != ENOENT) {
        throw AtomicFile::Error(Kind::backup, backup, errno);
    }
    AtomicFile::Options options;
    options.mode = base.stamp.mode & 0777;
    // Never over a backup with content that appeared meanwhile.
    const qint64 limit = options_.sizeLimit;
    options.afterExchange = [limit](const QString &swappedOut) {
        const RegularFile::Result was = RegularFile::read(swappedOut, 0, limit);
        return was.state == RegularFile::State::readable && blank(was.bytes);
    };
    try {
        AtomicFile::write(backup, base.raw, options);
    } catch (const AtomicFile::Error &error) {
        throw AtomicFile::Error(Kind::backup, backup, error.errorNumber());
    }
    const struct timespec times[2] = {
        {0, UTIME_OMIT},
        {time_t(base.stamp.modifiedNanoseconds / 1000000000), long(base.stamp.modifiedNanoseconds % 1000000000)}};
    ::utimensat(AT_FDCWD, QFile::encodeName(backup).constData(), times, 0); // the bytes are what matters
}

void ForeignFileEdit::checkWritable(const Look &base) const {
    if (!base.version.exists) {
        return;
    }
    if ((base.stamp.mode & S_IWUSR) == 0) {
        // Made read-only on purpose: replacing it would hand the user a writable file in its place.
        throw AtomicFile::Error(Kind::readOnly, path_, EACCES);
    }
    struct stat info = {};
    if (::stat(QFile::encodeName(path_).constData(), &info) != 0) {
        throw AtomicFile::Error(Kind::read, path_, errno);
    }
    if (info.st_uid == ::geteuid()) {
        return;
    }
    // Another user's file: replacing it would make it this user's. It is edited only where its owner let this
    // user write it, judged by its permission bits as an ordinary user's access would be (root's included).
    bool member = info.st_gid == ::getegid();
    if (!member) {
        std::vector<gid_t> groups(size_t(std::max(::getgroups(0, nullptr), 0)));
        groups.resize(size_t(std::max(::getgroups(int(groups.size()), groups.data()), 0)));
        member = std::find(groups.begin(), groups.end(), info.st_gid) != groups.end();
    }
    if ((info.st_mode & (member ? S_IWGRP : S_IWOTH)) == 0) {
        throw AtomicFile::Error(Kind::notYours, path_, EACCES);
    }
}

void ForeignFileEdit::remember(bool made, const std::optional<RegularFile::Stamp> &placed, qint64 size) const {
    // The app's own version is the file its write placed, and only while the path still shows that file: a save
    // by another program right after it is never taken for the app's.
    const std::optional<RegularFile::Stamp> now = RegularFile::stampOf(path_);
    RegularFile::Stamp own;
    if (placed && now && sameFile(*placed, *now) && placed->size == size) {
        own = *placed;
    }
    FileEditRecord::noteOwnStamp(path_, own);
    if (!options_.remember) {
        return;
    }
    const std::optional<FileEditRecord::Entry> last = FileEditRecord::find(path_);
    FileEditRecord::Entry entry;
    entry.size = own.size;
    entry.modifiedNanoseconds = own.modifiedNanoseconds;
    entry.device = quint64(own.device);
    entry.inode = quint64(own.inode);
    entry.madeByApp = made || (last && last->madeByApp);
    try {
        FileEditRecord::store(path_, entry);
    } catch (const AtomicFile::Error &) {
        // Without the record a later run is only as careful as a first edit: the write itself stands.
    }
}

ForeignFileEdit::Result ForeignFileEdit::edit(const Planner &planner) const {
    QString reason;
    std::optional<Look> base = settled(look(), reason);
    if (!base) {
        return {Ending::busy, reason, false};
    }
    for (bool again = false;; again = true) {
        const Plan plan = planner(base->version, again);
        std::optional<Look> changed; // the version found in the file's place instead of the base
        // Whether the file still holds the version planned from; otherwise what it holds is kept for the next round.
        const auto recheck = [&] {
            if (options_.beforeReplace) {
                options_.beforeReplace();
            }
            Look now = look();
            if (now.sameAs(*base) && !now.moving) {
                return true;
            }
            changed = std::move(now);
            return false;
        };
        switch (plan.action) {
        case Plan::Action::keep:
            return {Ending::kept, {}, false};
        case Plan::Action::remove:
            if (!base->version.exists) {
                return {Ending::kept, {}, false};
            }
            if (recheck()) {
                const QString within =
                    options_.removeWithin.isEmpty() ? path_.section(QLatin1Char('/'), 0, -2) : options_.removeWithin;
                const QString failure = TreeRemoval::remove(path_, within);
                if (!failure.isEmpty()) {
                    throw std::runtime_error(
                        QStringLiteral("Could not remove %1: %2").arg(path_, failure).toStdString());
                }
                FileEditRecord::forget(path_);
                return {Ending::removed, {}, false};
            }
            break;
        case Plan::Action::write: {
            const QByteArray bytes = finalBytes(*base, plan);
            if (base->version.exists && bytes == base->raw) {
                return {Ending::kept, {}, false};
            }
            checkWritable(*base);
            AtomicFile::Options options;
            options.mode = options_.newFileMode;
            options.keepMode = true;
            if (plan.secret) {
                // The app's own key is never left readable by the other users of the computer.
                options.mode = (base->version.exists ? base->stamp.mode : options_.newFileMode) & 0700;
                options.keepMode = false;
            }
            // A dotfiles twin stays the same file: written in its own inode, after the re-check alone.
            options.keepHardLinks = true;
            options.beforeReplace = [&] {
                if (!recheck()) {
                    return false;
                }
                // Only now: a backup holds the version this write replaces, never one that went meanwhile.
                if (plan.backup) {
                    backUp(*base);
                }
                if (options_.beforeSwap) {
                    options_.beforeSwap();
                }
                return true;
            };
            options.afterExchange = [&](const QString &swappedOut) {
                const RegularFile::Result was = RegularFile::read(swappedOut, 0, options_.sizeLimit);
                return was.state == RegularFile::State::readable && was.bytes == base->raw;
            };
            std::optional<RegularFile::Stamp> placed;
            options.placed = [&placed](const struct stat &written) { placed = RegularFile::stampFrom(written); };
            switch (AtomicFile::write(path_, bytes, options)) {
            case AtomicFile::Result::written:
            case AtomicFile::Result::unchanged:
                if (options_.afterReplace) {
                    options_.afterReplace();
                }
                remember(!base->version.exists, placed, qint64(bytes.size()));
                return {Ending::written, {}, !base->version.exists};
            case AtomicFile::Result::torn: {
                // Another program wrote the shared inode at the same moment: the mix is neither its save nor the
                // app's, so the version planned from goes back (in place again, for the links' sake).
                AtomicFile::Options restore;
                restore.keepMode = true;
                restore.keepHardLinks = true;
                if (AtomicFile::write(path_, base->raw, restore) == AtomicFile::Result::torn) {
                    return {Ending::changed, QStringLiteral("was written by another program at the same moment"),
                            false};
                }
                FileEditRecord::noteOwnStamp(path_, RegularFile::Stamp{});
                return {Ending::changed,
                        QStringLiteral("was written by another program at the same moment; put back as it was"), false};
            }
            case AtomicFile::Result::abandoned:
                break;
            }
            if (!changed) {
                changed = look(); // a save slipped in at the last moment and was swapped back into place
            }
            break;
        }
        }
        // The edit is planned once more at most: a file that keeps changing is another program's at work.
        if (again) {
            return {Ending::changed, QStringLiteral("changed again while it was edited"), false};
        }
        base = settled(std::move(*changed), reason);
        if (!base) {
            return {Ending::busy, reason, false};
        }
    }
}

} // namespace tarnwick::platform
