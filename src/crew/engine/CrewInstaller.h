#pragma once

#include "crew/engine/CrewRole.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <exception>
#include <optional>

namespace tarnwick {

namespace platform {
class SystemLog;
}

// Turns a crew role into a Claude Code agent: the definition ~/.claude/agents/<id>.md, whose front matter
// carries the crew marker and a PreToolUse hook that runs the crew guard before every file write, shell
// command and web call of the member; the guard script itself (with the small JSON reader it uses beside
// it); and a baseline copy of every definition written, so that an edit made elsewhere can be found,
// accepted or undone.
//
// A definition without the crew marker in its front matter is the user's own: it is never overwritten,
// accepted, restored or removed. A value; holds no state of its own and does its file work on the caller's
// thread.
class CrewInstaller {
public:
    enum class Model { opus, sonnet, inherit };

    static QList<Model> allModels();
    static QString modelName(Model model);
    static std::optional<Model> modelNamed(const QString &name);

    class Failure : public std::exception {
    public:
        enum class Kind {
            nameTaken,   // install over an agent file that is not the crew's
            notOurs,     // accept, restore or remove of an agent file that is not the crew's
            invalidRole, // a role whose id or front-matter values an agent file cannot take
        };

        Failure(Kind kind, QString id);
        Kind kind() const { return kind_; }
        QString id() const { return id_; }
        // The sentence shown to the user.
        QString text() const;
        const char *what() const noexcept override { return what_.constData(); }

    private:
        Kind kind_;
        QString id_;
        QByteArray what_;
    };

    // A read or a delete that failed (writes fail with platform::AtomicFile::Error).
    class FileError : public std::exception {
    public:
        enum class Kind {
            read,
            remove,
            notAFile, // a read of something other than a regular file (a folder, a FIFO, a device): never opened
        };

        FileError(Kind kind, QString path, int errorNumber);
        Kind kind() const { return kind_; }
        QString path() const { return path_; }
        int errorNumber() const { return errorNumber_; }
        QString text() const;
        const char *what() const noexcept override { return what_.constData(); }

    private:
        Kind kind_;
        QString path_;
        int errorNumber_;
        QByteArray what_;
    };

    // `support` empty: the crew support folder (CrewSupportFolder::path()) for the current user's home,
    // and the same place (<home>/.local/share/Tarnwick/Crew) below any other home. `jsonField` empty: the
    // tarnwick-json-field program the application ships (in Paths::appDataFolder()).
    explicit CrewInstaller(QString home, QString support = {}, QString jsonField = {});

    QString homeDirectory() const { return home_; }
    QString supportDirectory() const { return support_; }
    QString guardScriptPath() const;
    QString jsonFieldPath() const; // where the guard finds its JSON reader: beside guard.sh
    QString agentFile(const QString &id) const;
    QString baselineFile(const QString &id) const;
    QString ledgerFile(const QString &id) const;

    // Writes the guard script and its reader, the definition and its baseline; returns the definition's
    // path. Throws Failure (nameTaken, invalidRole: nothing is written), FileError and AtomicFile::Error.
    QString install(const CrewRole &role, Model model) const;
    // The definition text, without writing anything.
    QString agentText(const CrewRole &role, Model model) const;
    // Writes `bytes` as the baseline of `id`.
    void keepBaseline(const QByteArray &bytes, const QString &id) const;
    // Makes the definition as it now stands the new baseline.
    void acceptEdit(const QString &id) const;
    // Puts the baseline back over the definition; a baseline that cannot be read leaves it untouched.
    void restore(const QString &id) const;
    // Deletes the definition, then its baseline (a failure there is ignored). The notebook stays.
    void remove(const QString &id) const;
    // Rewrites a guard script (or its reader) whose bytes differ from this version's; a failure goes to the
    // system log. Does nothing while no guard script was ever written. Throws nothing.
    void updateGuard() const;
    void updateGuard(platform::SystemLog &log) const;

    // Whether the definition `text` still carries the guard hook for `id`.
    static bool hasGuard(const QString &text, const QString &id);
    // Whether the agent file at `path` was written by the crew: readable, UTF-8, and its front matter holds
    // the key "tarnwick-crew".
    static bool isCrewFile(const QString &path);
    // The guard script's text.
    static QString guardScript();
    // Whether every value of `role` that reaches the front matter or the hook command is one it can take.
    static bool isInstallable(const CrewRole &role);

private:
    void writeGuard() const;

    QString home_;
    QString support_;
    QString jsonField_;
};

} // namespace tarnwick
