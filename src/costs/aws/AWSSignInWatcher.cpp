#include "costs/aws/AWSSignInWatcher.h"

#include "platform/FileWatcher.h"
#include "service/DebugLog.h"

#include <QFileInfo>

#include <utility>

namespace tarnwick {

AWSSignInWatcher::AWSSignInWatcher(const QString &home, MakeFileWatcher makeFileWatcher, QObject *parent)
    : QObject(parent)
    , folders_{home + QStringLiteral("/.aws/sso/cache"), home + QStringLiteral("/.aws/sso"),
               home + QStringLiteral("/.aws")}
    , makeFileWatcher_(std::move(makeFileWatcher)) {}

AWSSignInWatcher::~AWSSignInWatcher() {
    stop();
}

void AWSSignInWatcher::start(std::function<void()> onChange) {
    stop();
    std::optional<QString> folder;
    for (const QString &candidate : folders_) {
        if (QFileInfo::exists(candidate)) {
            folder = candidate;
            break;
        }
    }
    if (!folder) {
        return;
    }
    onChange_ = std::move(onChange);
    watched_ = folder;
    std::unique_ptr<platform::FileWatcher> watcher =
        makeFileWatcher_ ? makeFileWatcher_() : std::make_unique<platform::FileWatcher>();
    const quint64 generation = ++generation_;
    if (watcher) {
        watcher->setLatency(latency);
        // Queued: the handler may replace the watch, which must not be destroyed inside its own signal.
        connect(
            watcher.get(), &platform::FileWatcher::changed, this, [this, generation] { handleEvents(generation); },
            Qt::QueuedConnection);
    }
    if (!watcher || !watcher->isValid() || !watcher->addPath(*folder, true)) {
        DebugLog::shared().log(QStringLiteral("AWS: could not watch the sign-in cache folder"));
        return;
    }
    stream_ = std::move(watcher);
}

void AWSSignInWatcher::stop() {
    stream_.reset();
    onChange_ = nullptr;
    watched_.reset();
}

void AWSSignInWatcher::handleEvents(quint64 generation) {
    if (generation != generation_ || !stream_ || !onChange_) {
        return;
    }
    const std::function<void()> onChange = onChange_;
    if (watched_ != folders_.front()) {
        start(onChange);
    }
    onChange();
}

} // namespace tarnwick

#include "moc_AWSSignInWatcher.cpp"
