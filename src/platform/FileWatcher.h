#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

namespace tarnwick::platform {

// Watches files and folders with inotify and reports what changed in batches.
//
// Paths: addPath() takes a folder (its entries are watched; with `recursive`, every folder below it
// too, including folders created or moved in later) or a file (watched through its folder, so an atomic
// replace or a delete and re-create is seen). Watching follows the path, not the inode: a root that is
// deleted or moved away is reported and watched for again, and a path that does not exist yet is
// watched for until it appears. When a folder appears (created, moved in, or a missing root coming
// back), it is scanned and everything already inside it is reported too, so a tree made in one go
// (`mkdir -p a/b/c && touch a/b/c/f`) reports a/b/c/f even though its folders were watched only after
// the file was made. Symbolic links below a root are reported but not followed.
//
// Batches: the first change starts a window of latency() (250 ms unless set); everything changed
// within it is delivered as one changed() with each path once, sorted. Reported paths are the changed
// entries (files, folders, the root itself), spelled below the root as it was given.
//
// Trouble is reported, never dropped silently: overflowed() when the kernel's event queue overflowed
// (events were lost: rescan whatever you derive from the files; the watcher re-adds the folder watches
// it may have missed), watchLimitReached() when the per-user inotify watch limit
// (/proc/sys/fs/inotify/max_user_watches) stopped a folder from being watched, error() for other
// failures to watch a path.
//
// Threads: everything runs on the thread the watcher lives on (the main thread). Reading the inotify
// descriptor is non-blocking. Scanning a tree (adding watches and listing folders) is done in slices of
// a few milliseconds on the event loop, so a large tree never stalls it for long; isScanning() is true
// until the scan is done, and changes in folders the scan has not reached yet are not seen until then.
class FileWatcher : public QObject {
    Q_OBJECT
public:
    explicit FileWatcher(QObject *parent = nullptr);
    ~FileWatcher() override;

    // Whether the inotify instance exists (it fails when the per-user instance limit is reached).
    bool isValid() const;

    // Starts watching `path` (made absolute and clean). Returns false, after emitting error() or
    // watchLimitReached(), when it cannot be watched: a path below something that is not a folder,
    // no permission, no watch left. Adding a path again changes only whether it is recursive.
    bool addPath(const QString &path, bool recursive = false);
    // Stops watching a path given to addPath(); false when it was not watched.
    bool removePath(const QString &path);
    // The watched paths, sorted.
    QStringList paths() const;

    void setLatency(std::chrono::milliseconds latency);
    std::chrono::milliseconds latency() const;

    bool isScanning() const;
    // The inotify watches this watcher holds (one per watched folder).
    int watchCount() const;

signals:
    void changed(const QStringList &paths);
    void overflowed();
    void watchLimitReached(const QString &path);
    void error(const QString &message);
    // The scan that isScanning() reports has finished.
    void scanFinished();

protected:
    // Adds an inotify watch: the watch descriptor, or minus errno. The one system call a subclass may
    // stand in for; the watch limit is shared by every process of the user, so tests meet it this way
    // instead of using up the real one.
    virtual int addWatch(const QByteArray &path, quint32 mask);

private:
    struct Private;
    std::unique_ptr<Private> d_;
};

} // namespace tarnwick::platform
