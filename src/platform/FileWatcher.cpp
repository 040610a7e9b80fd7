#include "platform/FileWatcher.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwick::platform {

namespace {

// What a watched folder reports: changes to its entries, and its own end.
constexpr quint32 folderEvents = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM |
                                 IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
constexpr quint32 selfGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED;

// A scan works for this long before it lets the event loop run again.
constexpr qint64 scanSliceMilliseconds = 8;
// Reads per wake-up of the notifier, so a flood of events cannot keep the event loop to itself.
constexpr int readsPerWakeUp = 16;

QString joined(const QString &folder, const QString &name) {
    return folder == QLatin1String("/") ? folder + name : folder + QLatin1Char('/') + name;
}

QString prefixOf(const QString &folder) {
    return folder == QLatin1String("/") ? folder : folder + QLatin1Char('/');
}

QString parentOf(const QString &path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QString nameOf(const QString &path) {
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString problemText(const QString &path, int errorNumber) {
    return QStringLiteral("could not watch %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errorNumber)));
}

} // namespace

struct FileWatcher::Private {
    // One watched folder. A folder can matter to several roots: as part of their trees, or as the
    // folder where a root's entry lives (a file root, or the nearest existing folder of a missing one).
    struct Watch {
        QString path;
        QStringList aliases; // other paths that led to the same folder
        QSet<int> trees;
        QHash<QString, QSet<int>> entries; // entry name -> roots waiting on it
        bool unused() const { return trees.isEmpty() && entries.isEmpty(); }
    };

    struct Root {
        enum class Kind { Unwatched, Folder, File, Missing };
        QString path;
        bool recursive = false;
        Kind kind = Kind::Unwatched;
        QString anchor; // File, Missing: the watched folder that holds `entry`
        QString entry;
        quint64 generation = 0; // bumped whenever the root is disarmed; older scan items are dropped
    };

    struct ScanItem {
        QString folder;
        int root = 0;
        quint64 generation = 0;
        bool watch = false;  // add a watch for the folder first
        bool follow = false; // follow the folder if it is a symbolic link (roots only)
        bool list = false;   // list its entries (and queue its sub-folders when the root is recursive)
        bool report = false; // report each entry found
    };

    explicit Private(FileWatcher *owner)
        : q(owner) {}

    FileWatcher *q;
    int fd = -1;
    QSocketNotifier *notifier = nullptr;
    QTimer delivery;
    QTimer scanner;
    std::chrono::milliseconds latency{250};

    QHash<int, Watch> watches;
    QMap<QString, int> byPath; // sorted, so the watches below a folder are one range
    QHash<int, Root> roots;
    QHash<QString, int> rootIds;
    int nextRootId = 1;

    std::deque<ScanItem> scanQueue;
    bool scanning = false;
    bool limitReported = false;
    QSet<QString> pending;

    // Signals other than changed() are queued: they are raised deep inside event handling, and a
    // receiver that adds or removes paths must not do so under our feet.
    template <typename Emit> void notify(Emit emitSignal) {
        QMetaObject::invokeMethod(q, emitSignal, Qt::QueuedConnection);
    }

    void report(const QString &path) {
        pending.insert(path);
        if (!delivery.isActive()) {
            delivery.start(latency);
        }
    }

    void deliver() {
        if (pending.isEmpty()) {
            return;
        }
        QStringList paths(pending.cbegin(), pending.cend());
        pending.clear();
        paths.sort();
        emit q->changed(paths);
    }

    void reportFailure(const QString &path, int errorNumber) {
        if (errorNumber == ENOSPC) {
            // Once the limit is met every further folder of a scan fails too: one report per scan.
            if (!limitReported) {
                limitReported = scanning;
                notify([owner = q, path] { emit owner->watchLimitReached(path); });
            }
            return;
        }
        const QString message = problemText(path, errorNumber);
        notify([owner = q, message] { emit owner->error(message); });
    }

    // Adds (or finds) the watch of a folder: its descriptor, or minus errno.
    int watchFolder(const QString &path, bool follow) {
        const quint32 mask = folderEvents | IN_ONLYDIR | IN_EXCL_UNLINK | (follow ? 0U : quint32(IN_DONT_FOLLOW));
        const int wd = q->addWatch(QFile::encodeName(path), mask);
        if (wd < 0) {
            return wd;
        }
        if (const auto known = byPath.constFind(path); known != byPath.cend() && *known != wd) {
            // What we watched at this path has gone without our hearing of it (lost events): the folder
            // there now is another one and takes over the old one's interests.
            const int staleWd = *known;
            Watch stale = takeWatch(staleWd);
            ::inotify_rm_watch(fd, staleWd);
            Watch &fresh = watchFor(wd, path);
            fresh.trees.unite(stale.trees);
            for (auto entry = stale.entries.cbegin(); entry != stale.entries.cend(); ++entry) {
                fresh.entries[entry.key()].unite(entry.value());
            }
            return wd;
        }
        watchFor(wd, path);
        return wd;
    }

    Watch &watchFor(int wd, const QString &path) {
        auto found = watches.find(wd);
        if (found == watches.end()) {
            found = watches.insert(wd, Watch{path, {}, {}, {}});
            byPath.insert(path, wd);
        } else if (found->path != path && !found->aliases.contains(path)) {
            // The same folder by another path (a symbolic link to it, a bind mount): events keep the
            // first path; the alias lets the other path find the watch.
            found->aliases.append(path);
            byPath.insert(path, wd);
        }
        return *found;
    }

    Watch takeWatch(int wd) {
        Watch watch = watches.take(wd);
        for (const QString &path : std::as_const(watch.aliases) + QStringList{watch.path}) {
            if (byPath.value(path, -1) == wd) {
                byPath.remove(path);
            }
        }
        return watch;
    }

    void releaseIfUnused(int wd) {
        const auto found = watches.constFind(wd);
        if (found != watches.cend() && found->unused()) {
            takeWatch(wd);
            ::inotify_rm_watch(fd, wd); // fails harmlessly when the kernel dropped it already
        }
    }

    // The watches of `folder` and everything below it.
    QList<int> watchesUnder(const QString &folder) const {
        QList<int> found;
        if (const auto exact = byPath.constFind(folder); exact != byPath.cend()) {
            found.append(*exact);
        }
        const QString prefix = prefixOf(folder);
        for (auto it = byPath.lowerBound(prefix); it != byPath.cend() && it.key().startsWith(prefix); ++it) {
            found.append(*it);
        }
        return found;
    }

    void leaveTree(const QString &folder, int id) {
        for (const int wd : watchesUnder(folder)) {
            if (const auto found = watches.find(wd); found != watches.end()) {
                found->trees.remove(id);
                releaseIfUnused(wd);
            }
        }
    }

    void disarm(int id) {
        Root &root = roots[id];
        ++root.generation;
        switch (root.kind) {
        case Root::Kind::Folder:
            leaveTree(root.path, id);
            break;
        case Root::Kind::File:
        case Root::Kind::Missing:
            if (const int wd = byPath.value(root.anchor, -1); wd >= 0) {
                Watch &watch = watches[wd];
                if (const auto waiting = watch.entries.find(root.entry); waiting != watch.entries.end()) {
                    waiting->remove(id);
                    if (waiting->isEmpty()) {
                        watch.entries.erase(waiting);
                    }
                }
                releaseIfUnused(wd);
            }
            break;
        case Root::Kind::Unwatched:
            break;
        }
        root.kind = Root::Kind::Unwatched;
        root.anchor.clear();
        root.entry.clear();
    }

    // Watches the entry `name` of `folder` on behalf of root `id`.
    bool waitForEntry(int id, Root::Kind kind, const QString &folder, const QString &name) {
        const int wd = watchFolder(folder, true);
        if (wd < 0) {
            reportFailure(folder, -wd);
            return false;
        }
        watches[wd].entries[name].insert(id);
        Root &root = roots[id];
        root.kind = kind;
        root.anchor = folder;
        root.entry = name;
        return true;
    }

    // Watches root `id` as what its path holds now: a folder, a file, or nothing yet. With `report`,
    // the root and what it holds are reported as changed (it has just appeared). A path below a file is
    // refused when it is first added; later (the file came in the way of a path we watch) it is waited
    // for like a missing one, in the nearest folder, until the file goes.
    bool arm(int id, bool report, bool initial) {
        Root &root = roots[id];
        const QByteArray native = QFile::encodeName(root.path);
        struct stat status = {};
        if (::stat(native.constData(), &status) == 0) {
            if (!S_ISDIR(status.st_mode)) {
                if (report) {
                    this->report(root.path);
                }
                return waitForEntry(id, Root::Kind::File, parentOf(root.path), nameOf(root.path));
            }
            const int wd = watchFolder(root.path, true);
            if (wd < 0) {
                reportFailure(root.path, -wd);
                return false;
            }
            watches[wd].trees.insert(id);
            root.kind = Root::Kind::Folder;
            root.anchor = root.path;
            if (report) {
                this->report(root.path);
            }
            if (root.recursive || report) {
                enqueue({root.path, id, root.generation, false, true, true, report});
            }
            return true;
        }
        if (errno != ENOENT && (errno != ENOTDIR || initial)) {
            reportFailure(root.path, errno);
            return false;
        }
        // Not there yet: wait in the nearest folder that exists for the next step towards it.
        QString missing = root.path;
        QString folder = parentOf(missing);
        while (true) {
            if (::stat(QFile::encodeName(folder).constData(), &status) == 0) {
                if (S_ISDIR(status.st_mode)) {
                    break;
                }
                if (initial) {
                    reportFailure(root.path, ENOTDIR);
                    return false;
                }
            } else if (errno != ENOENT && errno != ENOTDIR) {
                reportFailure(folder, errno);
                return false;
            }
            missing = folder;
            folder = parentOf(folder);
        }
        return waitForEntry(id, Root::Kind::Missing, folder, nameOf(missing));
    }

    void rearm(int id, bool report) {
        if (!roots.contains(id)) {
            return;
        }
        disarm(id);
        arm(id, report, false);
    }

    void enqueue(ScanItem item) {
        scanQueue.push_back(std::move(item));
        if (!scanning) {
            scanning = true;
        }
        if (!scanner.isActive()) {
            scanner.start(0);
        }
    }

    void scanSlice() {
        QElapsedTimer slice;
        slice.start();
        while (!scanQueue.empty() && slice.elapsed() < scanSliceMilliseconds) {
            const ScanItem item = std::move(scanQueue.front());
            scanQueue.pop_front();
            scan(item);
        }
        if (!scanQueue.empty()) {
            scanner.start(0);
            return;
        }
        scanning = false;
        limitReported = false;
        notify([owner = q] { emit owner->scanFinished(); });
    }

    void scan(const ScanItem &item) {
        const auto root = roots.constFind(item.root);
        if (root == roots.cend() || root->generation != item.generation) {
            return; // the root was removed or re-armed since
        }
        if (item.watch) {
            const int wd = watchFolder(item.folder, item.follow);
            if (wd < 0) {
                // Gone or replaced by a file meanwhile: the event in its parent reports that.
                if (-wd != ENOENT && -wd != ENOTDIR && -wd != ELOOP) {
                    reportFailure(item.folder, -wd);
                }
                return;
            }
            watches[wd].trees.insert(item.root);
        }
        if (!item.list) {
            return;
        }
        DIR *folder = ::opendir(QFile::encodeName(item.folder).constData());
        if (folder == nullptr) {
            return;
        }
        while (const dirent *entry = ::readdir(folder)) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) {
                continue;
            }
            const QString path = joined(item.folder, QFile::decodeName(entry->d_name));
            if (item.report) {
                report(path);
            }
            if (!root->recursive) {
                continue;
            }
            bool isFolder = entry->d_type == DT_DIR;
            if (entry->d_type == DT_UNKNOWN) {
                struct stat status = {};
                isFolder = ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISDIR(status.st_mode);
            }
            if (isFolder) {
                scanQueue.push_back({path, item.root, item.generation, true, false, true, item.report});
            }
        }
        ::closedir(folder);
    }

    void readEvents() {
        // Aligned for struct inotify_event; the kernel pads names so every event starts aligned.
        alignas(inotify_event) char buffer[64 * 1024];
        bool overflow = false;
        for (int reads = 0; reads < readsPerWakeUp; ++reads) {
            const ssize_t length = ::read(fd, buffer, sizeof buffer);
            if (length < 0 && errno == EINTR) {
                continue;
            }
            if (length <= 0) {
                break; // EAGAIN: all read
            }
            std::size_t offset = 0;
            while (offset + sizeof(inotify_event) <= static_cast<std::size_t>(length)) {
                inotify_event event = {};
                std::memcpy(&event, buffer + offset, sizeof event);
                const char *name = buffer + offset + sizeof(inotify_event);
                offset += sizeof(inotify_event) + event.len;
                if (offset > static_cast<std::size_t>(length)) {
                    break;
                }
                if ((event.mask & IN_Q_OVERFLOW) != 0) {
                    overflow = true;
                    continue;
                }
                const auto nameLength = static_cast<qsizetype>(::strnlen(name, event.len));
                handle(event.wd, event.mask, QFile::decodeName(QByteArray(name, nameLength)));
            }
        }
        if (overflow) {
            recoverFromOverflow();
        }
    }

    void handle(int wd, quint32 mask, const QString &name) {
        const auto found = watches.constFind(wd);
        if (found == watches.cend()) {
            return; // a watch we removed; its last events may still come
        }
        if (!name.isEmpty()) {
            // Copies: handling the entry may release this very watch.
            handleEntry(joined(found->path, name), mask, found->trees.values(), found->entries.value(name).values());
        } else if ((mask & selfGone) != 0) {
            handleFolderGone(wd, mask);
        }
    }

    void handleEntry(const QString &path, quint32 mask, const QList<int> &trees, const QList<int> &waiting) {
        if (!trees.isEmpty()) {
            report(path);
        }
        if ((mask & IN_ISDIR) != 0) {
            for (const int id : trees) {
                const auto root = roots.constFind(id);
                if (root == roots.cend() || !root->recursive) {
                    continue;
                }
                if ((mask & (IN_CREATE | IN_MOVED_TO)) != 0) {
                    // New, or moved in with whatever it holds: watch it and report what is already inside.
                    enqueue({path, id, root->generation, true, false, true, true});
                } else if ((mask & IN_MOVED_FROM) != 0) {
                    // Moved away (perhaps out of the tree): its watches would report under a stale path.
                    leaveTree(path, id);
                }
            }
        }
        for (const int id : waiting) {
            const auto root = roots.constFind(id);
            if (root == roots.cend()) {
                continue;
            }
            const bool appeared = (mask & (IN_CREATE | IN_MOVED_TO)) != 0;
            if (root->kind == Root::Kind::File) {
                report(root->path);
                if (appeared && (mask & IN_ISDIR) != 0) {
                    rearm(id, true); // the file became a folder
                }
            } else if (root->kind == Root::Kind::Missing && appeared) {
                rearm(id, true);
            }
        }
    }

    void handleFolderGone(int wd, quint32 mask) {
        const Watch &watch = watches[wd];
        QList<int> affected;
        for (const int id : watch.trees) {
            const auto root = roots.constFind(id);
            if (root != roots.cend() && root->kind == Root::Kind::Folder &&
                (root->path == watch.path || watch.aliases.contains(root->path))) {
                affected.append(id); // the root folder itself went away
            }
        }
        for (const QSet<int> &waiting : watch.entries) {
            for (const int id : waiting) {
                if (!affected.contains(id)) {
                    affected.append(id); // the folder a root waited in went away
                }
            }
        }
        if ((mask & IN_IGNORED) != 0) {
            takeWatch(wd); // the kernel has dropped it already
        }
        for (const int id : std::as_const(affected)) {
            if (const auto root = roots.constFind(id); root != roots.cend()) {
                if (root->kind == Root::Kind::Folder) {
                    report(root->path);
                }
                rearm(id, true);
            }
        }
    }

    // Events were lost: folders may have appeared, gone or moved unseen. Look at every root again; the
    // watches it still needs are found again (inotify hands back the same descriptor), the missing
    // ones added. Nothing is reported: overflowed() tells the owner to rescan.
    void recoverFromOverflow() {
        notify([owner = q] { emit owner->overflowed(); });
        for (auto it = roots.begin(); it != roots.end(); ++it) {
            const int id = it.key();
            Root &root = it.value();
            struct stat status = {};
            const bool stillFolder =
                ::stat(QFile::encodeName(root.path).constData(), &status) == 0 && S_ISDIR(status.st_mode);
            if (root.kind == Root::Kind::Folder && stillFolder) {
                enqueue({root.path, id, root.generation, true, true, root.recursive, false});
            } else {
                rearm(id, false);
            }
        }
    }
};

FileWatcher::FileWatcher(QObject *parent)
    : QObject(parent)
    , d_(std::make_unique<Private>(this)) {
    d_->fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    d_->delivery.setSingleShot(true);
    d_->scanner.setSingleShot(true);
    connect(&d_->delivery, &QTimer::timeout, this, [this] { d_->deliver(); });
    connect(&d_->scanner, &QTimer::timeout, this, [this] { d_->scanSlice(); });
    if (d_->fd >= 0) {
        d_->notifier = new QSocketNotifier(d_->fd, QSocketNotifier::Read, this);
        connect(d_->notifier, &QSocketNotifier::activated, this, [this] { d_->readEvents(); });
    }
}

FileWatcher::~FileWatcher() {
    delete d_->notifier;
    if (d_->fd >= 0) {
        ::close(d_->fd);
    }
}

bool FileWatcher::isValid() const {
    return d_->fd >= 0;
}

int FileWatcher::addWatch(const QByteArray &path, quint32 mask) {
    const int wd = ::inotify_add_watch(d_->fd, path.constData(), mask);
    return wd >= 0 ? wd : -errno;
}

bool FileWatcher::addPath(const QString &path, bool recursive) {
    if (path.isEmpty()) {
        d_->notify([this] { emit error(QStringLiteral("could not watch an empty path")); });
        return false;
    }
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (d_->fd < 0) {
        const QString message = problemText(clean, EMFILE);
        d_->notify([this, message] { emit error(message); });
        return false;
    }
    if (const auto known = d_->rootIds.constFind(clean); known != d_->rootIds.cend()) {
        Private::Root &root = d_->roots[*known];
        if (root.recursive != recursive) {
            root.recursive = recursive;
            d_->rearm(*known, false);
        }
        return root.kind != Private::Root::Kind::Unwatched;
    }
    const int id = d_->nextRootId++;
    d_->roots.insert(id, Private::Root{clean, recursive, Private::Root::Kind::Unwatched, {}, {}, 0});
    d_->rootIds.insert(clean, id);
    if (!d_->arm(id, false, true)) {
        d_->disarm(id);
        d_->roots.remove(id);
        d_->rootIds.remove(clean);
        return false;
    }
    return true;
}

bool FileWatcher::removePath(const QString &path) {
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const auto known = d_->rootIds.constFind(clean);
    if (known == d_->rootIds.cend()) {
        return false;
    }
    const int id = *known;
    d_->rootIds.remove(clean);
    d_->disarm(id);
    d_->roots.remove(id);
    return true;
}

QStringList FileWatcher::paths() const {
    QStringList paths = d_->rootIds.keys();
    paths.sort();
    return paths;
}

void FileWatcher::setLatency(std::chrono::milliseconds latency) {
    d_->latency = std::max(latency, std::chrono::milliseconds(0));
}

std::chrono::milliseconds FileWatcher::latency() const {
    return d_->latency;
}

bool FileWatcher::isScanning() const {
    return d_->scanning;
}

int FileWatcher::watchCount() const {
    return int(d_->watches.size());
}

} // namespace tarnwick::platform

#include "moc_FileWatcher.cpp"
