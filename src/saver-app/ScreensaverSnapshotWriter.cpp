#include "saver-app/ScreensaverSnapshotWriter.h"

#include "platform/AtomicFile.h"
#include "service/DebugLog.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <utility>

#include <unistd.h>

namespace tarnwick {

ScreensaverSnapshotWriter::ScreensaverSnapshotWriter(QString filePath)
    : filePath_(std::move(filePath)) {}

void ScreensaverSnapshotWriter::setDebugLog(DebugLog &log) {
    log_ = &log;
}

DebugLog &ScreensaverSnapshotWriter::log() const {
    return log_ ? *log_ : DebugLog::shared();
}

void ScreensaverSnapshotWriter::takeQuota(QuotaState quota, std::optional<SevenDayBurn> burn) {
    if (!quota.isOffline) {
        hasSeenData_ = true;
    }
    lastQuota_ = std::move(quota);
    lastBurn_ = std::move(burn);
    write();
}

ScreensaverSnapshot ScreensaverSnapshotWriter::makeSnapshot(const QuotaState &quota,
                                                            const std::optional<SevenDayBurn> &burn) {
    ScreensaverSnapshot snapshot;
    snapshot.version = ScreensaverSnapshot::currentVersion;
    snapshot.updatedAt = quota.lastUpdated;
    snapshot.tokens = quota.usedTokens;
    snapshot.percentUsed = quota.percentUsed;
    snapshot.isRealQuota = quota.isRealQuota;
    snapshot.plan = quota.planDisplayName();
    snapshot.isOffline = quota.isOffline;
    snapshot.tokensPerMinute = quota.tokensPerMinute;
    if (quota.anthropicState) {
        snapshot.resetsAt = quota.anthropicState->fiveHourResetsAt;
    }
    if (burn) {
        snapshot.sevenDay.reserve(burn->days.size());
        for (const SevenDayBurn::Day &day : burn->days) {
            snapshot.sevenDay.push_back(ScreensaverSnapshot::Day{day.date, day.tokens});
        }
    }
    return snapshot;
}

void ScreensaverSnapshotWriter::write() {
    if (!hasSeenData_ || !lastQuota_) {
        return;
    }
    ScreensaverSnapshot snapshot = makeSnapshot(*lastQuota_, lastBurn_);
    snapshot.style = style_;
    if (!sources_.empty()) {
        snapshot.sources = sources_;
    }
    if (style_ == ScreensaverStyle::leaderboard) {
        snapshot.leaderboard = leaderboard_;
    }
    if (lastWritten_ && *lastWritten_ == snapshot) {
        return;
    }
    try {
        const QByteArray bytes = snapshot.encoded();
        platform::AtomicFile::Options options;
        // Born with its final mode: the file is never readable by others, not even between create and rename.
        options.mode = 0600;
        options.createFolders = true;
        platform::AtomicFile::write(filePath_, bytes, options);
    } catch (const std::exception &error) {
        // AtomicFile::Error and ScreensaverSnapshot::EncodingError carry their sentence in what().
        const QString reason = QString::fromUtf8(error.what());
        if (failures_.failed(filePath_, reason)) {
            log().log(QStringLiteral("Screensaver snapshot write failed: ") + reason);
        }
        return;
    }
    failures_.succeeded(filePath_);
    lastWritten_ = std::move(snapshot);
}

void ScreensaverSnapshotWriter::clear() {
    lastWritten_.reset();
    lastQuota_.reset();
    lastBurn_.reset();
    leaderboard_.reset();
    hasSeenData_ = false;
    write(); // writes nothing: no data has been seen
    if (::unlink(QFile::encodeName(filePath_).constData()) != 0) {
        const int error = errno;
        if (error != ENOENT) {
            log().log(QStringLiteral("Screensaver snapshot removal failed: ") +
                      QString::fromLocal8Bit(std::strerror(error)));
        }
    }
}

} // namespace tarnwick
