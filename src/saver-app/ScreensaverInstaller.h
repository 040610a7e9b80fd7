#pragma once

#include <QString>

#include <chrono>
#include <compare>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick {

class ScreensaverHostNotifier;

// Installs the saver the app carries for the current user, refreshes an outdated installed copy at launch and
// moves it to the trash. All static, main thread only; the copy is small and is made synchronously. The edit of
// XScreenSaver's settings may wait for its settings program's save, so it runs on a worker: install() and
// uninstall() return before it has ended, and the hosts are told once it has.
//
// The saver is a folder, "Tarnwick.saver". Its build and version are in a small file of our own inside it,
// "Tarnwick.saver/build-info.json": a JSON object with the strings "build" (what updates compare, numeric-aware)
// and "version" (what people are shown), e.g. {"build": "412", "version": "1.8.0"}. Either may be missing.
//
// The carried copy is platform::Paths::bundledSaver() (beside the executable, or share/tarnwick), unless the
// composition root chose another with setBundledSaverPath(); the installed copy is platform::Paths::installedSaver()
// (<Application Support>/Screen Savers/Tarnwick.saver), looked up on every call. The program inside it is
// "tarnwick-saver".
//
// Who runs the saver: XScreenSaver when it is in use (~/.xscreensaver exists or its daemon runs). Then install
// adds one marked entry to its "programs:" list (XScreenSaverConfig; the file's original is kept once as
// ".tarnwick-backup") and uninstall takes it out again; XScreenSaver reads the file again by itself. Otherwise the
// app is the host (ScreensaverHost), told through notifier().
class ScreensaverInstaller {
public:
    // The saver is not part of this build.
    class InstallError : public std::exception {
    public:
        enum class Kind { notBundled };

        explicit InstallError(Kind kind);
        Kind kind() const { return kind_; }
        // "This build of Tarnwick does not include the screensaver."
        QString userText() const;
        const char *what() const noexcept override;
        bool operator==(const InstallError &other) const { return kind_ == other.kind_; }

    private:
        Kind kind_;
    };

    // A file operation of install() or uninstall() failed. userText() (also what()) names the path and the
    // system's reason, for the caller to show.
    class FileError : public std::exception {
    public:
        enum class Kind {
            createFolder, // the folder that holds the installed copy could not be made
            copy,         // the carried saver could not be copied (includes items refused in it)
            replace,      // the finished copy could not take the installed copy's place
            moveToTrash,  // the installed copy could not be moved to the trash (also when there is none)
        };

        FileError(Kind kind, QString path, QString reason);
        Kind kind() const { return kind_; }
        QString path() const { return path_; }
        QString reason() const { return reason_; }
        QString userText() const;
        const char *what() const noexcept override { return what_.c_str(); }

    private:
        Kind kind_;
        QString path_;
        QString reason_;
        std::string what_;
    };

    ScreensaverInstaller() = delete;

    // The carried saver, or none when nothing exists there (a build without it).
    static std::optional<QString> bundledSaver();
    static bool isCarried() { return bundledSaver().has_value(); }
    // Where the saver is installed for this user.
    static QString installedPath();
    // Whether an item (of any kind, also a dangling link) exists at installedPath().
    static bool isInstalled();

    // Copies the carried saver to a hidden ".Tarnwick-<UUID>.saver" beside the installed copy and swaps it into
    // place in one step (the old copy is then removed), logs "Screensaver installed (build <build or ?>)", adds our
    // entry to XScreenSaver's settings while it is in use (on the worker; a failure there is logged, the install
    // stands) and then calls reloadHosts(quitSettings) on the main thread. Throws InstallError when the saver is not
    // carried, FileError when a file operation fails; then the hidden copy is removed again and an installed copy is
    // left as it was. Hidden copies that an interrupted earlier install left in the folder (named exactly so) are
    // removed first.
    //
    // Inside the carried tree folders, regular files (with their permission bits, set-id bits dropped) and links
    // are copied; a link is copied as a link, and only when its target is relative and stays inside the tree: a
    // link that leads out (an absolute target, or ".." past the top) is refused and fails the copy, as does any
    // other kind of item (FIFO, socket, device). Links are never followed, except the carried path itself.
    static void install(bool quitSettings);

    // At launch: reinstalls quietly (install(false)) when the saver is installed and carried, the carried build is
    // readable, and the installed build is unreadable or orders before it (compareBuilds). Never throws: a failure
    // is logged as "Screensaver update failed: <text>".
    static void updateIfInstalled();

    // Moves the installed copy to the desktop trash, logs "Screensaver moved to the Trash", takes our entry out of
    // XScreenSaver's settings when the file has one (on the worker), and then calls reloadHosts(true). Throws
    // FileError (nothing logged, hosts not told) when that fails, also when nothing is installed.
    static void uninstall();
    // Whether an edit of XScreenSaver's settings that install() or uninstall() handed to the worker has not ended
    // yet (openPicker() and preview() wait for it).
    static bool isEditingSettings();

    // The "build" string of the saver at `saver`, or none when build-info.json is missing, unreadable, not a JSON
    // object, or its "build" is not a string.
    static std::optional<QString> build(const QString &saver);
    // The installed copy's "version", else its "build"; none when neither is a string or the file is unreadable.
    static std::optional<QString> installedVersion();

    // Tells the saver host that the installed copy changed: notifier() emits saverChanged(quitSettings). Under
    // XScreenSaver, with `quitSettings`, its settings program ("xscreensaver-settings", which would write back the
    // list it read before the change) is also sent SIGTERM, and its pid kept for openPicker() to wait on. Where
    // the app hosts there is no settings process to quit; the flag only says whether the user made the change.
    static void reloadHosts(bool quitSettings);
    static ScreensaverHostNotifier &notifier();

    // Shows the saver picker. Under XScreenSaver: waits (on a timer, never blocking; at most 30 looks 0.1 s apart)
    // until the settings programs reloadHosts() ended are gone, then starts "xscreensaver-settings" detached,
    // logging "Screen saver picker: could not open it (<text>)" when it cannot. Elsewhere the picker is the app's
    // own saver settings: calls the hook the app set, or logs "Screen saver picker: no settings window yet" while
    // there is none. Never throws; a hook's exception is logged as "Screen saver picker: could not open it
    // (<text>)".
    static void openPicker();
    static void setPickerHook(std::function<void()> hook);

    // Starts the saver at once: under XScreenSaver `xscreensaver-command -select <our entry's number>` (counted
    // from 1, as the command does), elsewhere the host's previewRequested(). A failure is logged as "Screensaver
    // preview failed: <text>".
    static void preview();

    // The installed saver's program.
    static QString installedProgram();
    // Whether XScreenSaver runs the session's screen saver: its settings file exists or its daemon runs.
    static bool xscreensaverInUse();

    // The session's side of XScreenSaver; the system's own for every part left empty.
    struct System {
        std::function<bool()> xscreensaverInUse;
        // Running settings programs of this user.
        std::function<std::vector<qint64>()> settingsProcesses;
        std::function<bool(qint64 pid)> processRuns;
        std::function<void(qint64 pid)> terminate;
        QString settingsProgram = QStringLiteral("xscreensaver-settings");
        QString commandProgram = QStringLiteral("xscreensaver-command");
        // Called each time an edit has read the settings file, before it writes (tests change the file there).
        std::function<void()> settingsRead;
        std::chrono::milliseconds pickerLookInterval{100};
        int pickerLooks = 30;
    };
    static void setSystem(System system);
    // The pids of the settings programs reloadHosts() asked to quit, until openPicker() has waited for them.
    static std::vector<qint64> quitSettingsPids();

    // Where the carried saver is looked for; an empty path restores platform::Paths::bundledSaver().
    static void setBundledSaverPath(QString path);

    // Orders builds as text with runs of ASCII digits compared by their value ("100" after "99", "1.10" after
    // "1.9"); leading zeros do not count ("007" equals "7"). Other characters compare by their UTF-16 code units.
    static std::strong_ordering compareBuilds(const QString &left, const QString &right);

    // The file inside a saver folder that holds its build and version.
    static QString buildInfoFileName();
};

} // namespace tarnwick
