#pragma once

#include <QString>

#include <exception>

namespace tarnwick::platform {

// Whole-folder work for the app's installed copies (plug-in payloads, the band): a tree copy that keeps
// links as links, a one-step replacement of an installed folder and a deep comparison (removals go through TreeRemoval).
// Everything here blocks on the disk: call it on a worker, never on the main thread.
class FolderSwap {
public:
    // A file-system failure, with the system's own description as its user text.
    class Error : public std::exception {
    public:
        Error(QString path, int errorNumber);
        QString path() const { return path_; }
        int errorNumber() const { return errorNumber_; }
        // The system's description of the failure, e.g. "No such file or directory".
        QString userText() const;
        const char *what() const noexcept override { return what_.constData(); }

    private:
        QString path_;
        int errorNumber_ = 0;
        QByteArray what_;
    };

    // Copies the folder `from` to `to` (which must not exist): folders, regular files (bytes and mode) and
    // symbolic links (their targets, never followed). Throws Error; a partial copy is left for the caller.
    static void copyTree(const QString &from, const QString &to);

    // Puts the folder `copy` in the place of `installed` in one step (RENAME_EXCHANGE) and then removes the old
    // item, which `copy` names after the swap; with nothing at `installed` it is a plain rename. Where the
    // exchange is not supported, the old item is renamed aside, the copy renamed in, and the old one put back
    // when that fails. Throws Error; `copy` is then still the new copy and `installed` is unchanged. Answers why
    // the old item could not be removed afterwards (only wasted space, for the caller to log), or empty.
    static QString replace(const QString &copy, const QString &installed);

    // Whether something (a file, a folder, a link, even a dangling one) is at `path`.
    static bool exists(const QString &path);

    // True when both folders hold the same names with the same types, the same file bytes and the same link
    // targets, all the way down. Anything unreadable makes them different.
    static bool sameContents(const QString &first, const QString &second);
};

} // namespace tarnwick::platform
