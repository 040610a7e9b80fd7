#pragma once

namespace tarnwick {

// What the application asks of the program that keeps it up to date. The updater reports back through
// the UpdaterDelegate it was made with; it relies on nothing else of the application. It runs its own
// schedule, downloads and windows; once the application has run the install action it was handed, the
// updater is on its own.
//
// Main thread only.
class Updater {
public:
    Updater() = default;
    virtual ~Updater() = default;
    Updater(const Updater &) = delete;
    Updater &operator=(const Updater &) = delete;

    // Starts the updater's schedule. Called once, right after the updater is made.
    virtual void start() = 0;

    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual void setAutomaticallyChecksForUpdates(bool on) = 0;
    // Automatic downloads: a downloaded update is installed without asking (the application holds it until
    // the user is away, see UpdateInstallGate).
    virtual bool automaticallyDownloadsUpdates() const = 0;
    virtual void setAutomaticallyDownloadsUpdates(bool on) = 0;
    // Seconds between two scheduled checks.
    virtual double updateCheckInterval() const = 0;

    // A check the user asked for: the updater shows what it finds in its own windows, and reports the
    // outcome through the delegate later, never from inside this call.
    virtual void checkForUpdates() = 0;

    // Whether it finds and installs updates of its own at all; one that leaves them to the system's package
    // manager does not, and then its schedule and switches mean nothing.
    virtual bool updatesItself() const { return true; }
};

} // namespace tarnwick
