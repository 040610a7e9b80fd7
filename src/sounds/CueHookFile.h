#pragma once

#include "platform/ForeignFileEdit.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace tarnwick {

// One edit of a hook file that the Codex and Mistral Vibe cue writers keep their entries in (~/.codex/hooks.json,
// ~/.vibe/hooks.toml), through the shared edit of other programs' files (platform::ForeignFileEdit): never planned
// from a version the agent or an editor is writing, re-checked and swapped in; one change meanwhile is planned once
// more, and an edit that cannot be made safely ends `changed`, with nothing written.
//
// The writer says what each version becomes; this does the rest: the agent's folder (0700) when it is missing,
// remembered as the app's (AgentFileRecord), the one-time backup where the plan asks for it, a new file at 0600
// (an existing one keeps its permissions and links), the removal of a file the app made (platform::TreeRemoval,
// so a link is removed as a link), and then of the agent's folder with rmdir, when the app made it and nothing
// else is in it.
//
// A plain value; every operation is synchronous and blocks on the disk, and an edit may wait: call it on a worker.
class CueHookFile {
public:
    using Version = platform::ForeignFileEdit::Version;
    using Plan = platform::ForeignFileEdit::Plan;
    // The plan for one version of the file; `again` is true for the version found at the re-check, after the
    // first plan could not be carried out. An exception it throws ends the edit and is passed on.
    using Planner = platform::ForeignFileEdit::Planner;

    enum class Ending { kept, written, removed, changed };

    // `path` lies in the agent's folder, directly inside `homeDirectory`.
    CueHookFile(QString path, QString homeDirectory);
    // The same, waiting for a busy file as `timing` says (tests stand in for the time).
    CueHookFile(QString path, QString homeDirectory, platform::ForeignFileEdit::Timing timing);

    QString path() const { return path_; }
    QString folderPath() const; // the agent's folder: the one holding the file

    // The file as it is now; no item there is a version that does not exist. Throws platform::AtomicFile::Error:
    // Kind::notAFile for a FIFO, a socket or a device, Kind::read for a folder or a file that cannot be read.
    Version read() const;

    // Reads, plans and carries the plan out as described above. Throws what the planner throws,
    // platform::AtomicFile::Error, and std::runtime_error ("Could not remove …") for a removal that failed.
    Ending edit(const Planner &planner) const;

private:
    platform::ForeignFileEdit sharedEdit() const;

    QString path_;
    QString homeDirectory_;
    std::optional<platform::ForeignFileEdit::Timing> timing_;
};

} // namespace tarnwick
