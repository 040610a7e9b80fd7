#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tarnwick {

namespace platform {
class FileWatcher;
}

// What the cost service holds its sign-in watcher as.
class AWSSignInWatching {
public:
    virtual ~AWSSignInWatching() = default;
    virtual void start(std::function<void()> onChange) = 0;
    virtual void stop() = 0;
};

// Tells its owner when the AWS CLI's sign-in cache changes (the user signed in in a terminal, or through the
// app's own sign-in), so logins waiting for a sign-in are retried without polling. It watches the most specific
// of ~/.aws/sso/cache, ~/.aws/sso and ~/.aws that exists, with everything below it; a change seen while a less
// specific folder is watched moves the watch to the most specific one that exists then. Changes within the
// 1 s latency are one change; nothing that happened before start() is reported.
//
// Main thread only. Destroying it stops the watch.
class AWSSignInWatcher : public QObject, public AWSSignInWatching {
    Q_OBJECT

public:
    using MakeFileWatcher = std::function<std::unique_ptr<platform::FileWatcher>()>;

    static constexpr std::chrono::milliseconds latency{1000};

    // `home` is the folder whose .aws is watched; `makeFileWatcher` makes the watch (a plain FileWatcher
    // unless given).
    explicit AWSSignInWatcher(const QString &home, MakeFileWatcher makeFileWatcher = {}, QObject *parent = nullptr);
    ~AWSSignInWatcher() override;

    // (Re)starts watching with `onChange`, replacing an earlier start. With none of the folders there, nothing
    // is watched and `onChange` is not kept. Never fails to its caller: a watch that cannot be set up is logged
    // and reports nothing until the next start.
    void start(std::function<void()> onChange) override;
    // Stops watching and forgets the closure. Harmless when idle.
    void stop() override;

    // The candidate folders, most specific first.
    const QStringList &folders() const { return folders_; }
    // The folder being watched (also after a watch that could not be set up); none while idle.
    const std::optional<QString> &watched() const { return watched_; }
    // Whether a watch is running.
    bool isWatching() const { return stream_ != nullptr; }

private:
    void handleEvents(quint64 generation);

    QStringList folders_;
    MakeFileWatcher makeFileWatcher_;
    std::optional<QString> watched_;
    std::unique_ptr<platform::FileWatcher> stream_;
    std::function<void()> onChange_;
    // Counts the watches made, so a batch still queued from an earlier watch is not taken for one of this.
    quint64 generation_ = 0;
};

} // namespace tarnwick
