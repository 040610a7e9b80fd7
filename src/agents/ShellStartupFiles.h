#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>

namespace tarnwick {

class DebugLog;

// Finds and retires telemetry variables that the user's shell start-up files still export (an earlier way
// of pointing the agents at the service, including a marked block the former product wrote), because they
// override what the app now configures per tool.
//
// Only what is safely the app's to change is changed: each of the former product's marked blocks is replaced
// by a note line, and a line is commented out only when it does nothing but assign or export telemetry
// variables, at the top level of the file. A telemetry line that also runs something, continues on the
// next line, sits inside a quoted text, a here-document, a substitution or expansion that runs over several
// lines, or a block (if, a function...), or also sets other variables is left as it is and reported,
// since commenting it out could change or break the rest of the user's start-up. A line after `&&`, `||` or `|` is
// continued however many blank and comment lines come between. Every line written ends as the file's lines end
// there (CRLF or LF). A file is written only when something changed, after a one-time backup beside it, keeping its
// permissions and, when it is a symbolic link, the link, and when it has other hard links, the one file they share.
//
// Every edit goes through the shared edit of other programs' files (platform::ForeignFileEdit): never from a
// version being written, re-checked and swapped in, and a file its owner cannot write is refused before anything
// (a backup included) is made. The files are small, but an edit may wait for a busy file: call it on a worker.
class ShellStartupFiles {
public:
    // Why a file could not be cleaned; nothing was written. A change that failed once the file was read (a file
    // made read-only, a full disk, a read-only mount) comes as platform::ForeignFileError, an AtomicFile::Error
    // that names the file and says what could not be done to it.
    class Error : public std::exception {
    public:
        enum class Kind {
            notStartupFile, // the name is not one of shellFiles()
            read,           // the file could not be read
            notText,        // the file is not UTF-8 text
            notAFile,       // something other than a regular file is there (a FIFO, a socket, a device)
            changed,        // another program was writing the file: nothing was planned from it
        };

        Error(Kind kind, QString path, QString reason = {});

        Kind kind() const { return kind_; }
        QString path() const { return path_; }
        QString userText() const;
        const char *what() const noexcept override { return what_.constData(); }

    private:
        Kind kind_;
        QString path_;
        QString reason_;
        QByteArray what_;
    };

    // What one removeShellExports() did.
    struct Cleanup {
        QString file;               // the file's name, e.g. ".zshrc"
        bool written = false;       // the file was rewritten
        bool blockReplaced = false; // the former product's blocks gave way to the note line
        int commentedOut = 0;       // lines commented out
        // Telemetry lines left as they were because changing them was not safe (or, for fish's
        // configuration, because it is never edited), as 1-based line numbers.
        QList<int> leftAlone;
        // The line where the (first) former product's block begins that was left in place because it sits
        // inside a compound command (if, loop, function, case); 0 otherwise.
        int blockLeftAlone = 0;
        // fish's configuration: checked and reported, never edited.
        bool notEdited = false;

        // For people, when lines were left alone (empty otherwise); names the lines by number only, since
        // their text can carry a key.
        QString userText() const;
    };

    // "# Tarnwick: removed — ", put in front of a line that is commented out.
    static QString commentPrefix();
    // "# Tarnwick: OTEL exports removed by diagnostics (managed per-tool now)" and a line feed (written with
    // the file's own line break).
    static QString noteLine();
    // The former product's markers; each of its blocks runs from a start marker to the first end marker
    // after it, through the end of that marker's line and its line break.
    static QString blockStartMarker(); // "# == START TANDREL CONFIG =="
    static QString blockEndMarker();   // "# == END TANDREL CONFIG =="
    // The variables searched for, as substrings (the first covers every OTLP exporter variable).
    static QStringList telemetryNames();

    explicit ShellStartupFiles(QString homeDirectory);
    ShellStartupFiles(QString homeDirectory, DebugLog &log);

    // ~/.zshrc, ~/.bashrc, ~/.zprofile, ~/.bash_profile, ~/.profile, in this order, as absolute paths:
    // the files that are checked and cleaned.
    QStringList shellFiles() const;
    // ~/.config/fish/config.fish: checked and reported, never edited (it is another shell's language).
    QString fishConfig() const;

    // The names (".zshrc"..., "config.fish" last) of the start-up files holding at least one telemetry
    // export line (for fish also a `set` of one), in the order of shellFiles(). Files that are missing,
    // unreadable, not regular files or not UTF-8 are skipped. Never fails.
    QStringList shellFilesWithTelemetryExports() const;

    // Cleans one start-up file, named as shellFilesWithTelemetryExports() names it: replaces every one of
    // the former product's blocks with the note line when there are any (and does nothing else then),
    // otherwise comments out every telemetry line it safely can. A block that sits inside a compound command
    // is left in place (blockLeftAlone), since taking it out could leave that command empty. Lines left alone
    // are logged by number and listed in the result. For "config.fish" nothing is written; its telemetry
    // lines are listed (notEdited). Throws Error or platform::ForeignFileError; the file is then unchanged.
    Cleanup removeShellExports(const QString &file) const;

    // `line` commented out (commentPrefix() and the line as it was) when it is a telemetry export line
    // that only assigns or exports telemetry variables; otherwise unchanged. In the commented copy a value
    // that may carry the service key (an OTLP headers variable, an "x-api-key" header, a service key) is
    // replaced by "[redacted]": start-up files are often readable by everyone.
    static QString commentOutExport(const QString &line);

    // After trimming spaces and tabs: begins with "export " or holds "=" without beginning with "#", and
    // holds one of telemetryNames().
    static bool isTelemetryExportLine(const QString &line);
    // Whether `line`, read on its own at the top level of a shell file, only assigns or exports variables
    // whose names all hold one of telemetryNames(), runs nothing and ends there.
    static bool isPlainTelemetryAssignment(const QString &line);

private:
    // The whole file as text; nothing when it cannot be read as a regular UTF-8 file (a FIFO never blocks).
    static std::optional<QString> readText(const QString &path);
    // Whether the former product's block (its markers at these offsets) is a run of whole lines at the
    // top level of the file, so that replacing it leaves the file's structure as it was.
    static bool blockStandsAlone(const QByteArray &text, qsizetype startMarker, qsizetype endMarker);

    QString homeDirectory_;
    DebugLog *log_;
};

} // namespace tarnwick
