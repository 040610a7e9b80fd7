#pragma once

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

namespace tarnwick::platform {

// Opens URLs through the desktop and shows files in the file manager.
//
// Every URL passes a scheme check first. Addresses that come from outside (a server's reply, a
// notification, a log, anything the user did not type into this app) open with OpenPolicy::OutsideData:
// https with a host, nothing else. Even the app's own "tarnwick" scheme is refused there: handing it to
// the opener runs this app with whatever the link carries. Addresses the app builds itself may use
// OpenPolicy::Trusted, which adds the "tarnwick" scheme, plain http to this machine (127.0.0.1, ::1,
// localhost: development servers), file URLs, mailto and the desktop's Trash ("trash:///" only).
//
// Opening runs the desktop's opener, xdg-open, as a detached process with the URL as its only argument
// (no shell ever sees it). TARNWICK_URL_OPENER names another opener program, for tests and for
// development (a test browser, a recording script).
//
// Revealing a file asks the file manager over D-Bus (org.freedesktop.FileManager1 ShowItems) and, when
// none answers in time, opens the folder that holds the file instead.
class ProcessRunner;

class Workspace {
public:
    enum class OpenPolicy {
        OutsideData, // https
        Trusted,     // also tarnwick, http to this machine, file, mailto, trash:///
    };

    // Whether an open was started, and if not, why. The reason names the rule, never the address: URLs
    // carry tokens in their queries, and reasons end up in logs.
    struct OpenResult {
        bool opened = false;
        QString reason;
        explicit operator bool() const { return opened; }
    };

    enum class RevealResult {
        ShownByFileManager, // the file manager took the ShowItems call
        FolderOpened,       // no file manager answered: the containing folder was opened with the opener
        Failed,             // not an existing absolute path, or the opener could not be started
    };

    Workspace();
    virtual ~Workspace();
    Workspace(const Workspace &) = delete;
    Workspace &operator=(const Workspace &) = delete;

    // The refusal reason for `url` under `policy`, or an empty string when it may be opened.
    static QString refusal(const QUrl &url, OpenPolicy policy);
    static bool isAllowed(const QUrl &url, OpenPolicy policy) { return refusal(url, policy).isEmpty(); }

    // Checks `url` and starts the opener with it. Never blocks on the opener.
    virtual OpenResult open(const QUrl &url, OpenPolicy policy) const;

    // Shows `path` (an absolute path of an existing file or folder) in the file manager. The D-Bus call
    // waits at most `timeout` (a file manager may be started for it); then the folder is opened instead.
    virtual QCoro::Task<RevealResult> reveal(QString path,
                                             std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
    // Shows all of `paths` selected, in one file-manager call; paths that are not absolute or not there are left
    // out (Failed when none is left). Without a file manager, the folder of the first is opened.
    virtual QCoro::Task<RevealResult> revealAll(QStringList paths,
                                                std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

    // The opener program: TARNWICK_URL_OPENER when set, else "xdg-open".
    static QString opener();

    // The desktop's default application for a content type ("text/plain"), from its desktop entry.
    struct Application {
        QString id;   // the desktop entry's file name, "org.gnome.TextEditor.desktop"
        QString name; // its Name
        QString exec; // its Exec line
        bool operator==(const Application &) const = default;
    };
    // Asks `xdg-mime query default` and reads the entry it names from the XDG data folders; none when the
    // desktop names none or the entry is hidden, broken or cannot start a program.
    virtual QCoro::Task<std::optional<Application>> defaultApplication(QString contentType) const;
    // The entry `id` in $XDG_DATA_HOME/applications, then each $XDG_DATA_DIRS/applications.
    static std::optional<Application> applicationEntry(const QString &id);
    // An Exec line's program and arguments for opening `file`: %f %F %u %U become the file as one argument
    // (appended when the line has none), %% a "%", other codes are dropped. Empty when the line is broken.
    static QStringList execArguments(const QString &exec, const QString &file);
    // Starts `application` on `file`, detached: the file is only ever one argument, never run or opened by
    // its own type's handler.
    virtual bool openWith(const Application &application, const QString &file) const;
    // Opens a source file in the user's editor: the default for C source, else for plain text; with neither
    // (or when it cannot start) the file is shown in the file manager. Never hands the file to xdg-open, which
    // would run a launcher or script.
    enum class SourceResult { Opened, Revealed, Failed };
    QCoro::Task<SourceResult> openSourceFile(QString path) const;

private:
    mutable std::unique_ptr<ProcessRunner> runner_;
};

} // namespace tarnwick::platform
