#pragma once

#include <QString>

#include <functional>

namespace tarnwick {

// An update the updater offers: the version people see and the build version it compares.
struct UpdateItem {
    QString displayVersion;
    QString version;

    bool operator==(const UpdateItem &) const = default;
};

// What an updater tells the application while it checks, downloads and installs. The application core
// answers every callback (UpdateHooks); an updater calls them on the main thread, one at a time, and
// never from inside a call the application made to it.
class UpdaterDelegate {
public:
    virtual ~UpdaterDelegate() = default;

    // --- the updater's own progress ---

    // The update feed was read; `itemCount` updates were listed in it.
    virtual void updaterDidFinishLoadingFeed(int itemCount) = 0;
    // A newer version than the running one is available.
    virtual void updaterDidFindValidUpdate(const UpdateItem &item) = 0;
    // The check ended without an update; `errorDescription` says why, in words for people.
    virtual void updaterDidNotFindUpdate(const QString &errorDescription) = 0;
    // A downloaded update is ready to be installed when the application quits. `installNow` installs it at
    // once (and restarts the application); the updater keeps it valid for as long as the application holds
    // a copy. Answering true means the application takes charge of calling it; false leaves the install to
    // the quit.
    virtual bool updaterWillInstallUpdateOnQuit(const UpdateItem &item, std::function<void()> installNow) = 0;

    // --- the updater's own windows ---

    // The updater is about to deal with an update it found; `willShowUpdate` is true when it will show it
    // in a window of its own.
    virtual void updaterWillHandleShowingUpdate(bool willShowUpdate) = 0;
    // A modal alert of the updater is about to appear, and has just appeared.
    virtual void updaterWillShowModalAlert() = 0;
    virtual void updaterDidShowModalAlert() = 0;
    // The updater closes the session it began with a check: its windows are gone.
    virtual void updaterWillFinishUpdateSession() = 0;
};

} // namespace tarnwick
