#pragma once

#include "app/Updater.h"
#include "app/UpdaterDelegate.h"

#include <functional>
#include <memory>

namespace tarnwick::test {

// An updater driven by the test: every delegate callback can be made to happen, and what the
// application asks of it is counted.
class FakeUpdater final : public Updater {
public:
    explicit FakeUpdater(UpdaterDelegate &delegate)
        : delegate_(delegate) {}

    void start() override { ++starts; }
    bool automaticallyChecksForUpdates() const override { return checksAutomatically; }
    void setAutomaticallyChecksForUpdates(bool on) override { checksAutomatically = on; }
    bool automaticallyDownloadsUpdates() const override { return downloadsAutomatically; }
    void setAutomaticallyDownloadsUpdates(bool on) override { downloadsAutomatically = on; }
    double updateCheckInterval() const override { return interval; }
    void checkForUpdates() override { ++userChecks; }

    void loadFeed(int items) { delegate_.updaterDidFinishLoadingFeed(items); }
    void findUpdate(const UpdateItem &item) { delegate_.updaterDidFindValidUpdate(item); }
    void findNoUpdate(const QString &error) { delegate_.updaterDidNotFindUpdate(error); }
    void handleShowingUpdate(bool willShow) { delegate_.updaterWillHandleShowingUpdate(willShow); }
    void willShowAlert() { delegate_.updaterWillShowModalAlert(); }
    void didShowAlert() { delegate_.updaterDidShowModalAlert(); }
    void finishSession() { delegate_.updaterWillFinishUpdateSession(); }

    // Offers a downloaded update for installing on quit. `installs` counts the runs of the action it hands
    // over; `actionAlive` tells whether anyone (the application) still holds that action.
    struct Offer {
        bool accepted = false;
        std::shared_ptr<int> installs;
        std::weak_ptr<void> action;
        bool actionAlive() const { return !action.expired(); }
    };
    Offer offerInstallOnQuit(const UpdateItem &item) {
        Offer offer;
        offer.installs = std::make_shared<int>(0);
        auto token = std::make_shared<int>(0);
        offer.action = token;
        offer.accepted =
            delegate_.updaterWillInstallUpdateOnQuit(item, [installs = offer.installs, token] { ++*installs; });
        return offer;
    }

    int starts = 0;
    int userChecks = 0;
    bool checksAutomatically = false;
    bool downloadsAutomatically = false;
    double interval = 3600;

private:
    UpdaterDelegate &delegate_;
};

} // namespace tarnwick::test
