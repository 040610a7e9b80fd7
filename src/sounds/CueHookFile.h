#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace tarnwick {

// One edit of a hook file that the Codex and Mistral Vibe cue writers keep their entries in (~/.codex/hooks.json,
// ~/.vibe/hooks.toml). Nothing locks such a file and the agent or an editor may save it at any moment, so an
// edit is planned on the version that was read, staged beside the file, and the file is compared with that
// version right before the rename (or the removal). When it changed, the edit is planned once more, on the
// version found; when it changes a second time, or reads empty after it had content (an editor's rewrite in
// place caught half-way), nothing is written and the edit ends `changed`: writing then would drop the other
// program's save.
//
// The writer says what each version becomes; this does the rest: the agent's folder (0700) when it is missing,
// remembered as the app's (AgentFileRecord), the one-time backup where the plan asks for it, the write at 0600,
// the removal of a file the app made (platform::TreeRemoval, so a link is removed as a link), and then of the
// agent's folder with rmdir, when the app made it and nothing else is in it.
//
// A plain value; every operation is synchronous and blocks on the disk.
class CueHookFile {
public:
    // The file as one read found it.
    struct Version {
        bool exists = false;
        QByteArray bytes;

        bool operator==(const Version &) const = default;
    };

    // What a version becomes.
    struct Plan {
        enum class Action {
            keep,   // nothing to do: the file stays as it is
            write,  // the file is replaced by `bytes`
            remove, // the file goes (one the app made and that holds nothing else)
        };
        Action action = Action::keep;
        QByteArray bytes;
        // Take the one-time backup before writing: only ever for a file the user had, never for the app's own.
        bool backup = false;
    };

    // The plan for one version of the file; `again` is true for the version found at the re-check, after the
    // first plan could not be carried out. An exception it throws ends the edit and is passed on.
    using Planner = std::function<Plan(const Version &version, bool again)>;

    enum class Ending { kept, written, removed, changed };

    // `path` lies in the agent's folder, directly inside `homeDirectory`.
    CueHookFile(QString path, QString homeDirectory);

    QString path() const { return path_; }
    QString folderPath() const; // the agent's folder: the one holding the file

    // The file as it is now; no item there is a version that does not exist. Throws platform::AtomicFile::Error:
    // Kind::notAFile for a FIFO, a socket or a device, Kind::read for a folder or a file that cannot be read.
    Version read() const;

    // Reads, plans and carries the plan out as described above. Throws what the planner throws,
    // platform::AtomicFile::Error, and std::runtime_error ("Could not remove …") for a removal that failed.
    Ending edit(const Planner &planner) const;

private:
    // The one-time backup, of `original` as it was read, when none is there yet.
    void backUp(const Version &original) const;

    QString path_;
    QString homeDirectory_;
};

} // namespace tarnwick
