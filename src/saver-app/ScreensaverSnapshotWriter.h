#pragma once

#include "platform/FailureOnce.h"
#include "quota/QuotaState.h"
#include "saver/ScreensaverSnapshot.h"
#include "saver/ScreensaverStyle.h"
#include "saver/SevenDayBurn.h"

#include <QPointer>
#include <QString>

#include <optional>
#include <vector>

namespace tarnwick {

class DebugLog;

// The app's one owner of the snapshot file the saver draws: keeps the latest figures the app holds (quota state,
// seven-day burn, chosen design, today's tokens per source, today's board) and writes them as one version-1
// snapshot. Nothing is written until a quota state that is not offline has been handed in (hasSeenData); after
// that every write() writes, but only when the snapshot differs from the one last written. The file is replaced
// atomically and is born 0600 (never readable by others, not even for a moment); its folders are made 0700.
//
// Main thread only. Failures go to the debug log, never to the caller.
class ScreensaverSnapshotWriter {
public:
    // `filePath` is where the snapshot goes: ScreensaverSnapshot::filePath(), the saver's own lookup, by default.
    explicit ScreensaverSnapshotWriter(QString filePath = ScreensaverSnapshot::filePath());

    // Where the lines go: DebugLog::shared() unless set. The log must outlive the writer.
    void setDebugLog(DebugLog &log);

    const QString &filePath() const { return filePath_; }

    // The fields the owner sets. The owner calls write() right after setting the style, the sources or the board.
    bool hasSeenData() const { return hasSeenData_; }
    void setHasSeenData(bool seen) { hasSeenData_ = seen; }
    const std::optional<QuotaState> &lastQuota() const { return lastQuota_; }
    void setLastQuota(std::optional<QuotaState> quota) { lastQuota_ = std::move(quota); }
    const std::optional<SevenDayBurn> &lastBurn() const { return lastBurn_; }
    void setLastBurn(std::optional<SevenDayBurn> burn) { lastBurn_ = std::move(burn); }
    ScreensaverStyle style() const { return style_; }
    void setStyle(ScreensaverStyle style) { style_ = style; }
    const std::vector<ScreensaverSnapshot::Source> &sources() const { return sources_; }
    void setSources(std::vector<ScreensaverSnapshot::Source> sources) { sources_ = std::move(sources); }
    const std::optional<ScreensaverSnapshot::Leaderboard> &leaderboard() const { return leaderboard_; }
    void setLeaderboard(std::optional<ScreensaverSnapshot::Leaderboard> board) { leaderboard_ = std::move(board); }
    // The snapshot last written successfully.
    const std::optional<ScreensaverSnapshot> &lastWritten() const { return lastWritten_; }

    // What the owner does whenever the quota state or the burn that the status bar shows changes: a quota state
    // that is not offline makes the writer live; both figures are replaced; write() runs once.
    void takeQuota(QuotaState quota, std::optional<SevenDayBurn> burn);

    // Writes the file when the writer is live and the content changed. A failure (folder, encoding, write) logs
    // "Screensaver snapshot write failed: <reason>" and leaves lastWritten as it was, so the next call tries again.
    // The line is logged once for each reason until a write succeeds again, not on every call: the figures can
    // change many times a second, and a full disk would otherwise fill the log with the same line.
    void write();

    // The quota state and burn as a snapshot, without style, sources and board (write() adds those).
    static ScreensaverSnapshot makeSnapshot(const QuotaState &quota, const std::optional<SevenDayBurn> &burn);

    // Sign-out: forgets the figures and the board (style and sources stay), waits again for real data, and
    // deletes the file. A missing file is no error; another failure logs
    // "Screensaver snapshot removal failed: <reason>".
    void clear();

private:
    DebugLog &log() const;

    QString filePath_;
    QPointer<DebugLog> log_;
    platform::FailureOnce failures_;
    std::optional<ScreensaverSnapshot> lastWritten_;
    bool hasSeenData_ = false;
    std::optional<QuotaState> lastQuota_;
    std::optional<SevenDayBurn> lastBurn_;
    ScreensaverStyle style_ = ScreensaverStyle::matrix;
    std::vector<ScreensaverSnapshot::Source> sources_;
    std::optional<ScreensaverSnapshot::Leaderboard> leaderboard_;
};

} // namespace tarnwick
