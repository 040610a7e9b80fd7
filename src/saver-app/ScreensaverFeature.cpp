#include "saver-app/ScreensaverFeature.h"

#include "app/FeatureContext.h"
#include "quota/PollingService.h"
#include "saver-app/ScreensaverEnvironment.h"
#include "saver-app/ScreensaverFeed.h"
#include "saver-app/ScreensaverGuideStep.h"
#include "saver-app/ScreensaverHost.h"
#include "saver-app/ScreensaverInstaller.h"
#include "saver-app/ScreensaverInviteModel.h"
#include "saver-app/ScreensaverSettingsTab.h"
#include "saver-app/ScreensaverShellEntries.h"
#include "saver-app/ScreensaverStylePreference.h"
#include "saver-app/ScreensaverSystemState.h"
#include "saver-app/SettingsScreensaverPage.h"
#include "saver/ScreensaverSnapshot.h"
#include "service/FireAndForget.h"
#include "service/ServiceConfig.h"
#include "settings/SettingsPlace.h"
#include "settings/SettingsView.h"
#include "ui/shell/ShellPlace.h"
#include "usage/LiveActivityWatcher.h"

#include <QPointer>
#include <QTimer>

namespace tarnwick {

std::unique_ptr<AppFeature> ScreensaverFeature::make(const FeatureContext &context) {
    // The picker, where XScreenSaver is not there to pick the saver in, is the settings' Screensaver page.
    const std::function<void(const ShellPlace &)> show = context.showPlace;
    auto feature = std::make_unique<ScreensaverFeature>(
        context.services, context.auth, context.liveActivity, context.polling.screensaverWatch(),
        [show] { show(SettingsPlace::of(ScreensaverSettingsTab::key)); });
    context.links.offer<ShownStateFollower>(*feature);
    return feature;
}

void ScreensaverFeature::quotaShown(QuotaState quota, std::optional<SevenDayBurn> burn) {
    feed_->quotaShown(std::move(quota), std::move(burn));
}

QCoro::Task<void> ScreensaverFeature::sourcesFetched(std::vector<SourceStatus> statuses) {
    return feed_->sourcesFetched(std::move(statuses));
}

ScreensaverFeature::ScreensaverFeature(const AppServices &services, AuthService &auth, LiveActivityWatcher &live,
                                       ScreensaverWatch &watch, std::function<void()> showPage)
    : services_(services)
    , live_(live)
    , watch_(watch)
    , showPage_(std::move(showPage))
    , feed_(std::make_unique<ScreensaverFeed>(ScreensaverFeed::Dependencies{
          services.keychain, &auth, services.network, ServiceConfig::apiBaseURL(), &services.clock,
          &services.preferences, ScreensaverSnapshot::filePath(services.home), &services.log})) {}

ScreensaverFeature::~ScreensaverFeature() {
    if (launched_) {
        ScreensaverInstaller::setPickerHook({}); // set at launch; it would open nothing now
    }
}

void ScreensaverFeature::install(AppPlaces &places) {
    ScreensaverShellEntries::registerIn(places.shell);
    ScreensaverInviteModel::addTo(places.bar, ScreensaverEnvironment::installer());
}

void ScreensaverFeature::launch() {
    launched_ = true;
    // Where XScreenSaver is not there to pick the saver in, the picker is the app's own Screensaver page,
    // which says what the session lacks.
    ScreensaverInstaller::setPickerHook(showPage_);
    // A saver the user installed from an older build is brought up to the carried one (quietly: nothing
    // the user has open is disturbed).
    ScreensaverInstaller::updateIfInstalled();
    feed_->launched();
    // Where no XScreenSaver runs the saver, the app does, when the session's screen saver starts.
    host_ = std::make_unique<ScreensaverHost>();
    host_->follow(watch_);
}

void ScreensaverFeature::startMonitoring(const QString &) {
    // The live activity feeds the installed saver only.
    if (ScreensaverInstaller::isInstalled()) {
        live_.start();
    }
}

void ScreensaverFeature::credentialsCleared() {
    feed_->signedOut();
}

void ScreensaverFeature::addGuideStep(SetupGuide::Environment &guide) {
    platform::Preferences *const defaults = &services_.preferences;
    const QPointer<ScreensaverFeed> feed(feed_.get());
    const QPointer<LiveActivityWatcher> live(&live_);
    ScreensaverGuideState::Access access;
    access.available = [] { return ScreensaverInstaller::isCarried() || ScreensaverInstaller::isInstalled(); };
    access.installed = [] { return ScreensaverInstaller::isInstalled(); };
    access.style = [defaults] { return ScreensaverStylePreference::stored(*defaults); };
    access.setStyle = [feed](ScreensaverStyle style) {
        if (feed) {
            // Stores the design, rewrites the snapshot and refreshes the board at once (forced).
            fireAndForget(feed->chooseStyle(style));
        }
    };
    access.install = [live] {
        ScreensaverInstaller::install(true);
        if (live) {
            live->start();
        }
        if (ScreensaverSystemState::current().choice.kind != ScreensaverSystemState::Choice::Kind::tarnwick) {
            // The install does not wait for the picker.
            QTimer::singleShot(0, [] { ScreensaverInstaller::openPicker(); });
        }
    };
    guide.addStep(ScreensaverGuideStep::definition(std::move(access)));
}

void ScreensaverFeature::addSettings(SettingsView &view) {
    const QPointer<ScreensaverFeed> feed(feed_.get());
    const QPointer<LiveActivityWatcher> live(&live_);
    auto *page = new SettingsScreensaverPage(view.router(), services_.preferences, &view);
    ScreensaverSettingsTab::add(view, page);
    SettingsScreensaverPage &saver = *page;
    saver.setEnvironment(ScreensaverEnvironment::installer());
    saver.onScreensaverChanged = [feed, live](bool installed) {
        if (!feed || !live) {
            return;
        }
        // The live activity feeds the installed saver only.
        if (installed) {
            live->start();
            fireAndForget(feed->refreshBoard(false));
        } else {
            live->stop();
        }
    };
    saver.onScreensaverStyleChanged = [feed](ScreensaverStyle style) {
        if (feed) {
            fireAndForget(feed->chooseStyle(style));
        }
    };
}

} // namespace tarnwick
