#pragma once

#include "app/AppFeature.h"
#include "app/AppLinks.h"
#include "app/AppServices.h"
#include "saver-app/ScreensaverPreferenceKeys.h"

#include <functional>
#include <memory>

namespace tarnwick {

struct FeatureContext;
class AuthService;
class LiveActivityWatcher;
class ScreensaverFeed;
class ScreensaverHost;
class ScreensaverWatch;

// The screen saver in the app: the feed that keeps the saver's snapshot and board, the host that shows the saver
// where no XScreenSaver runs it, the live activity it shows while installed, the settings' Screensaver page and
// the setup guide's Screensaver step.
class ScreensaverFeature : public AppFeature, public ShownStateFollower {
public:
    // Made by the feature list.
    static std::unique_ptr<AppFeature> make(const FeatureContext &context);

    // `auth`, `live` and `watch` must outlive the feature. `showPage` opens the app's own Screensaver page, the
    // picker where XScreenSaver is not there to pick the saver in.
    ScreensaverFeature(const AppServices &services, AuthService &auth, LiveActivityWatcher &live,
                       ScreensaverWatch &watch, std::function<void()> showPage);
    ~ScreensaverFeature() override;

    ScreensaverFeed &feed() { return *feed_; }
    // The saver's snapshot follows what the status bar shows.
    void quotaShown(QuotaState quota, std::optional<SevenDayBurn> burn) override;
    QCoro::Task<void> sourcesFetched(std::vector<SourceStatus> statuses) override;

    void install(AppPlaces &places) override;
    void launch() override;
    void startMonitoring(const QString &apiKey) override;
    void credentialsCleared() override;
    std::span<const PreferenceKey *const> preferenceKeys() const override { return screensaverPreferenceKeys; }
    void addGuideStep(SetupGuide::Environment &guide) override;
    void addSettings(SettingsView &view) override;

private:
    AppServices services_;
    LiveActivityWatcher &live_;
    ScreensaverWatch &watch_;
    std::function<void()> showPage_;
    std::unique_ptr<ScreensaverFeed> feed_;
    std::unique_ptr<ScreensaverHost> host_;
    bool launched_ = false;
};

} // namespace tarnwick
