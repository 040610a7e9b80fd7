#pragma once

#include "quota/QuotaState.h"
#include "saver-app/ScreensaverSnapshotWriter.h"
#include "saver/ScreensaverStyle.h"
#include "saver/SevenDayBurn.h"
#include "service/KeychainService.h"
#include "service/SourceStatus.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QNetworkAccessManager;

namespace tarnwick {

class AuthService;
class DebugLog;
class ScreensaverLeaderboard;

namespace platform {
class Clock;
class Preferences;
} // namespace platform

// What the app core hands the saver: it owns the snapshot writer (from its creation) and the board fetcher (made
// on first use), and turns the core's events into their calls, so the delegate wires one object and the order of
// its calls stays visible there:
// - launched(): the stored design into the writer, then write() (nothing is written before real data);
// - quotaShown(): the quota state and burn the status bar now shows (after the status bar is updated);
// - sourcesFetched(): today's tokens per source (those above zero, in order), then an unforced board refresh;
// - chooseStyle(): the design the user picked, stored under "screensaverStyle" and written at once (both before
//   the task first waits), then a forced board refresh;
// - signedOut(): after the stored credentials are deleted, the writer forgets everything and deletes the file.
// The board is fetched only while the saver is installed and the stored design is the leaderboard.
//
// Main thread only. The operations that wait (the board refresh) end without touching a feed that went away.
class ScreensaverFeed : public QObject {
    Q_OBJECT

public:
    struct Dependencies {
        KeychainService keychain;
        AuthService *auth = nullptr;                  // must outlive the feed
        QNetworkAccessManager *session = nullptr;     // sharedNetworkAccessManager() when null
        QString baseURL;                              // ServiceConfig::apiBaseURL() when empty
        platform::Clock *clock = nullptr;             // the system clock when null
        platform::Preferences *preferences = nullptr; // Preferences::shared() when null
        QString snapshotPath = ScreensaverSnapshot::filePath();
        DebugLog *log = nullptr; // DebugLog::shared() when null
    };

    explicit ScreensaverFeed(Dependencies dependencies, QObject *parent = nullptr);
    ~ScreensaverFeed() override;

    ScreensaverSnapshotWriter &writer() { return writer_; }
    // The board fetcher, made on first use.
    ScreensaverLeaderboard &leaderboard();
    bool hasLeaderboard() const { return leaderboard_ != nullptr; }

    // The design stored under "screensaverStyle" (token rain when none or unknown).
    ScreensaverStyle storedStyle() const;

    void launched();
    void quotaShown(QuotaState quota, std::optional<SevenDayBurn> burn);
    QCoro::Task<void> sourcesFetched(std::vector<SourceStatus> statuses);
    // The board refresh: only while the saver is installed and the stored design is the leaderboard; a board that
    // comes back is written, none keeps the board held.
    QCoro::Task<void> refreshBoard(bool force);
    QCoro::Task<void> chooseStyle(ScreensaverStyle style);
    void signedOut();

private:
    platform::Preferences &preferences() const;

    Dependencies dependencies_;
    ScreensaverSnapshotWriter writer_;
    std::unique_ptr<ScreensaverLeaderboard> leaderboard_;
};

} // namespace tarnwick
