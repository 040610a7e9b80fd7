#include "sounds/CueHookFile.h"

#include "agents/AgentFiles.h"
#include "agents/ClaudeSettingsFile.h"
#include "platform/AtomicFile.h"

#include <cstdint>
#include <optional>
#include <utility>

namespace tarnwick {

namespace {

using platform::AtomicFile;

// Far beyond any real hook file: a larger one is refused rather than held whole.
constexpr std::int64_t sizeLimit = std::int64_t(64) << 20;

} // namespace

CueHookFile::CueHookFile(QString path, QString homeDirectory)
    : path_(std::move(path))
    , homeDirectory_(std::move(homeDirectory)) {}

QString CueHookFile::folderPath() const {
    return path_.section(QLatin1Char('/'), 0, -2);
}

CueHookFile::Version CueHookFile::read() const {
    std::optional<QByteArray> bytes = AgentFiles::readExisting(path_, sizeLimit);
    if (!bytes) {
        return {};
    }
    return {true, std::move(*bytes)};
}

void CueHookFile::backUp(const Version &original) const {
    const QString backup = AtomicFile::backupPath(path_);
    if (AgentFiles::itemExists(backup)) {
        return; // a backup, once there, is never replaced
    }
    AgentFiles::writeBackup(path_, backup, original.bytes, 0600);
}

CueHookFile::Ending CueHookFile::edit(const Planner &planner) const {
    const QString folder = folderPath();
    Version base = read();
    for (bool again = false;; again = true) {
        const Plan plan = planner(base, again);
        std::optional<Version> changed; // the version found in the file's place instead of `base`
        switch (plan.action) {
        case Plan::Action::keep:
            if (!base.exists) {
                // Nothing of the app's is left here: a folder it made for the file goes when it is empty.
                AgentFileRecord::removeFolderIfMade(folder);
            }
            return Ending::kept;
        case Plan::Action::remove: {
            Version now = read();
            if (now == base) {
                AgentFiles::removeMadeFile(path_, homeDirectory_);
                AgentFileRecord::removeFolderIfMade(folder);
                return Ending::removed;
            }
            changed = std::move(now);
            break;
        }
        case Plan::Action::write: {
            const bool folderWasThere = AgentFiles::itemExists(folder);
            AgentFileRecord::makeFolder(folder, 0700);
            AtomicFile::Result result = AtomicFile::Result::abandoned;
            try {
                if (plan.backup && base.exists) {
                    backUp(base);
                }
                AtomicFile::Options options;
                options.mode = 0600;
                // Nothing locks the file: compare it with what was read as late as possible, with the new
                // version already on disk, right before the rename.
                options.beforeReplace = [&]() -> bool {
                    Version now = read();
                    if (now == base) {
                        return true;
                    }
                    changed = std::move(now);
                    return false;
                };
                result = AtomicFile::write(path_, plan.bytes, options);
            } catch (...) {
                if (!folderWasThere) {
                    AgentFileRecord::removeFolderIfMade(folder);
                }
                throw;
            }
            if (result != AtomicFile::Result::abandoned) {
                return Ending::written;
            }
            if (!folderWasThere) {
                AgentFileRecord::removeFolderIfMade(folder);
            }
            break;
        }
        }
        // The edit is planned once more at most: a file that keeps changing is another program's at work. So
        // is one emptied since it was read with content: it is being written in place, and its next bytes are
        // still to come.
        if (again || (!base.bytes.isEmpty() && changed->exists && changed->bytes.isEmpty())) {
            return Ending::changed;
        }
        base = std::move(*changed);
    }
}

} // namespace tarnwick
