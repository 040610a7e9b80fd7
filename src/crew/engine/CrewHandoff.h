#pragma once

#include "crew/engine/CrewFinding.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <exception>
#include <optional>

namespace tarnwick {

// When each finding was handed to Claude Code: handoffs.json in the crew support folder, an object of
// finding lines (CrewFinding::line()) to seconds since 2001-01-01 00:00 UTC. Read leniently, written compact;
// never fails an operation.
struct CrewHandoffs {
    QString url;

    // Stores `at` under `line`, replacing an earlier time. Errors are ignored: the old file stays, and a file that
    // is there but cannot be read (not a regular file, over 16 MiB) is never written over.
    void mark(const QString &line, const QDateTime &at) const;
    // The recorded times; empty when the file is missing or cannot be read. Never blocks on a FIFO.
    QHash<QString, QDateTime> all() const;
};

// The folder of each project as the owner chose it: project-places.json, an object of project names (as
// ledger lines write them) to absolute folder paths. Read and written as CrewHandoffs.
struct CrewProjectPlaces {
    QString url;

    void set(const QString &folder, const QString &project) const;
    QHash<QString, QString> all() const;
};

// Handing a finding to Claude Code: a brief for the fix, and a script that opens `claude` on it in the
// project's folder in the user's terminal emulator.
class CrewHandoff {
public:
    CrewHandoff() = delete;

    class Problem : public std::exception {
    public:
        enum class Kind { noFolder, noClaude, couldNotOpen };

        explicit Problem(Kind kind, QString project = {});
        Kind kind() const { return kind_; }
        QString project() const { return project_; }
        QString text() const;
        const char *what() const noexcept override { return what_.constData(); }

    private:
        Kind kind_;
        QString project_;
        QByteArray what_;
    };

    // The brief for a fix of `finding`, raised by the member called `member`.
    static QString brief(const CrewFinding &finding, const QString &member);
    // The script that runs `claude` on the brief in `folder`, then removes the brief and itself.
    static QString script(const QString &folder, const QString &briefFile, const QString &claudePath);
    // `text` in single quotes for the shell.
    static QString shellQuoted(QString text);

    // Writes the brief and the script into <support>/Handoffs and opens the script in the terminal emulator.
    // Throws Problem (noClaude before noFolder, nothing written; couldNotOpen after removing both files) and
    // platform::AtomicFile::Error.
    static void open(const CrewFinding &finding, const QString &member, const std::optional<QString> &folder,
                     const std::optional<QString> &claudePath, const QString &supportFolder);
};

} // namespace tarnwick
