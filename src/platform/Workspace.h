#pragma once

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

namespace tarnwick::platform {

// Opens URLs through the desktop and shows files in the file manager.
//
// Every URL passes a scheme check first. Addresses that come from outside (a server's reply, a
// notification, a log, anything the user did not type into this app) open with OpenPolicy::OutsideData:
// https with a host, nothing else. Even the app's own "tarnwick" scheme is refused there: handing it to
// the opener runs this app with whatever the link carries. Addresses the app builds itself may use
// OpenPolicy::Trusted, which adds the "tarnwick" scheme, plain http to this machine (127.0.0.1, ::1,
// localhost: development servers), file URLs and mailto.
//
// Opening runs the desktop's opener, xdg-open, as a detached process with the URL as its only argument
// (no shell ever sees it). TARNWICK_URL_OPENER names another opener program, for tests and for
// development (a test browser, a recording script).
//
// Revealing a file asks the file manager over D-Bus (org.freedesktop.FileManager1 ShowItems) and, when
// none answers in time, opens the folder that holds the file instead.
class Workspace {
public:
    enum class OpenPolicy {
        OutsideData, // https
        Trusted,     // also tarnwick, http to this machine, file, mailto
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

    Workspace() = default;
    virtual ~Workspace() = default;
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

    // The desktop's default application for the content type `contentType` ("text/markdown"): the id of its
    // desktop entry as `xdg-mime query default` names it, or nothing when none is set, the type is not a
    // plain type/subtype or xdg-mime does not answer in time.
    static QCoro::Task<std::optional<QString>> defaultApplication(QString contentType);
    // Opens the file at `path` (an absolute path the app wrote) with the application of the desktop entry
    // `desktopId`, through `gio launch`. False when the entry is not installed or gio could not be started.
    virtual bool openWith(const QString &desktopId, const QString &path) const;

    // The opener program: TARNWICK_URL_OPENER when set, else "xdg-open".
    static QString opener();
};

} // namespace tarnwick::platform
