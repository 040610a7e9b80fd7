/*
 * Turns app events into calls on the snapshot writer and, where the design needs it, on the board
 * fetcher. Launch, fetched sources and a chosen design each update the writer and call write()
 * before anything is awaited, so the file never waits for the network. The fetch itself sits in
 * refreshBoard(), which decides whether one is due and writes again when a board comes back.
 */
#include "saver-app/ScreensaverFeed.h"

#include "platform/Preferences.h"
#include "saver-app/ScreensaverInstaller.h"
#include "saver-app/ScreensaverLeaderboard.h"
#include "saver-app/ScreensaverStylePreference.h"
#include "service/DebugLog.h"

#include <stdexcept>
#include <utility>

namespace tarnwick {

ScreensaverFeed::ScreensaverFeed(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , dependencies_(std::move(dependencies))
    , writer_(dependencies_.snapshotPath) {
    // leaderboard() dereferences this pointer unchecked, so null is refused here and not at the
    // first refresh.
    if (dependencies_.auth == nullptr) {
        throw std::invalid_argument("ScreensaverFeed needs the sign-in service");
    }
    if (dependencies_.log != nullptr) {
        writer_.setDebugLog(*dependencies_.log);
    }
}

// Defined here because the unique_ptr member needs the complete ScreensaverLeaderboard, which the
// header only declares.
ScreensaverFeed::~ScreensaverFeed() = default;

ScreensaverLeaderboard &ScreensaverFeed::leaderboard() {
    if (!leaderboard_) {
        leaderboard_ =
            std::make_unique<ScreensaverLeaderboard>(dependencies_.keychain, *dependencies_.auth, dependencies_.session,
                                                     dependencies_.baseURL, dependencies_.clock);
        if (dependencies_.log != nullptr) {
            leaderboard_->setDebugLog(*dependencies_.log);
        }
    }
    return *leaderboard_;
}

platform::Preferences &ScreensaverFeed::preferences() const {
    return dependencies_.preferences != nullptr ? *dependencies_.preferences : platform::Preferences::shared();
}

ScreensaverStyle ScreensaverFeed::storedStyle() const {
    return ScreensaverStylePreference::stored(preferences());
}

void ScreensaverFeed::launched() {
    writer_.setStyle(storedStyle());
    writer_.write();
}

void ScreensaverFeed::quotaShown(QuotaState quota, std::optional<SevenDayBurn> burn) {
    writer_.takeQuota(std::move(quota), std::move(burn));
}

QCoro::Task<void> ScreensaverFeed::sourcesFetched(std::vector<SourceStatus> statuses) {
    std::vector<ScreensaverSnapshot::Source> sources;
    for (const SourceStatus &status : statuses) {
        // Token counts of 1200, 0 and 300 give two entries, the first and the third.
        if (status.todayTokens > 0) {
            sources.push_back({status.displayName, status.todayTokens});
        }
    }
    writer_.setSources(std::move(sources));
    writer_.write();
    co_await refreshBoard(false);
}

QCoro::Task<void> ScreensaverFeed::refreshBoard(bool force) {
    // Tested before leaderboard() is called, so no fetcher is made for a saver that shows no
    // board.
    if (!ScreensaverInstaller::isInstalled() || storedStyle() != ScreensaverStyle::leaderboard) {
        co_return;
    }
    // The feed can be destroyed while the fetch is suspended; self is tested before any member is
    // touched again.
    const QPointer<ScreensaverFeed> self(this);
    std::optional<ScreensaverSnapshot::Leaderboard> board = co_await leaderboard().refresh(force);
    if (!self || !board) {
        co_return;
    }
    writer_.setLeaderboard(std::move(board));
    writer_.write();
}

QCoro::Task<void> ScreensaverFeed::chooseStyle(ScreensaverStyle style) {
    // Stored first, because refreshBoard() reads the design back from the preferences.
    ScreensaverStylePreference::store(style, preferences());
    writer_.setStyle(style);
    writer_.write();
    co_await refreshBoard(true);
}

void ScreensaverFeed::signedOut() {
    writer_.clear();
}

} // namespace tarnwick

#include "moc_ScreensaverFeed.cpp"
