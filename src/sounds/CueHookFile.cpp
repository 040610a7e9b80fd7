/*
 * Runs one edit of an agent's hook file through the shared ForeignFileEdit and looks after the
 * folder around it. The folder is created only once a plan asks for a write, and it is taken away
 * again if the edit fails or leaves no file there. The outcomes of the shared edit are then
 * narrowed to the four this class reports.
 */
#include "sounds/CueHookFile.h"

#include "agents/AgentFiles.h"
#include "agents/ClaudeSettingsFile.h"
#include "platform/ForeignFileTexts.h"

#include <utility>

namespace tarnwick {

using platform::ForeignFileEdit;

CueHookFile::CueHookFile(QString path, QString homeDirectory)
    : path_(std::move(path))
    , homeDirectory_(std::move(homeDirectory)) {}

CueHookFile::CueHookFile(QString path, QString homeDirectory, ForeignFileEdit::Timing timing)
    : path_(std::move(path))
    , homeDirectory_(std::move(homeDirectory))
    , timing_(std::move(timing)) {}

QString CueHookFile::folderPath() const {
    // Drops the last path section: /home/a/.codex/hooks.json gives /home/a/.codex.
    return path_.section(QLatin1Char('/'), 0, -2);
}

ForeignFileEdit CueHookFile::sharedEdit() const {
    ForeignFileEdit::Options options;
    options.newFileMode = 0600;
    options.removeWithin = homeDirectory_;
    // Without a given timing the defaults of the shared edit stay in force.
    if (timing_) {
        options.timing = *timing_;
    }
    return ForeignFileEdit(path_, std::move(options));
}

CueHookFile::Version CueHookFile::read() const {
    return sharedEdit().read();
}

CueHookFile::Ending CueHookFile::edit(const Planner &planner) const {
    const QString folder = folderPath();
    // Noted before the planner can create the folder, so the failure paths below undo only a
    // folder that was missing when this edit began.
    const bool folderWasThere = AgentFiles::itemExists(folder);
    ForeignFileEdit::Result result;
    try {
        result = sharedEdit().edit([&](const Version &version, bool again) {
            Plan plan = planner(version, again);
            if (plan.action == Plan::Action::write) {
                // Done inside the callback because the file can be written only after the plan is
                // returned, and its folder must exist by then. Plans that keep or remove never
                // create it.
                AgentFileRecord::makeFolder(folder, 0700);
            }
            return plan;
        });
    } catch (const platform::AtomicFile::Error &error) {
        if (!folderWasThere) {
            AgentFileRecord::removeFolderIfMade(folder);
        }
        // The hooks file is what could not be changed, whichever step beside it failed (its backup on a
        // read-only mount, say).
        if (dynamic_cast<const platform::ForeignFileError *>(&error) != nullptr) {
            // Already an error about a foreign file, so it is passed on with its type and text
            // unchanged.
            throw;
        }
        throw platform::ForeignFileError::naming(error, {QString(), QString(), path_});
    } catch (...) {
        // Covers what the planner throws, such as an unreadable hooks file met on the second plan
        // after the first had already made the folder.
        if (!folderWasThere) {
            AgentFileRecord::removeFolderIfMade(folder);
        }
        throw;
    }
    switch (result.ending) {
    case ForeignFileEdit::Ending::written:
        return Ending::written;
    case ForeignFileEdit::Ending::removed:
        // Not tied to `folderWasThere`: the folder may come from an earlier edit, as it usually
        // does when the cues are switched off.
        AgentFileRecord::removeFolderIfMade(folder);
        return Ending::removed;
    case ForeignFileEdit::Ending::kept:
        // Nothing of the app's is left here: a folder it made for the file goes when it is empty.
        if (!AgentFiles::itemExists(path_)) {
            AgentFileRecord::removeFolderIfMade(folder);
        }
        return Ending::kept;
    case ForeignFileEdit::Ending::busy:
    case ForeignFileEdit::Ending::changed:
        break;
    }
    // Busy and changed both end here with no file written, so a folder made for the attempt goes
    // too.
    if (!folderWasThere) {
        AgentFileRecord::removeFolderIfMade(folder);
    }
    return Ending::changed;
}

} // namespace tarnwick
