#include "sounds/CueHookFile.h"

#include "agents/AgentFiles.h"
#include "agents/ClaudeSettingsFile.h"
#include "platform/AtomicFile.h"
#include "platform/RegularFile.h"
#include "platform/TreeRemoval.h"

#include <QFile>

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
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
    if (!AgentFiles::itemExists(path_)) {
        return {};
    }
    platform::RegularFile::Result result = platform::RegularFile::read(path_, 0, sizeLimit);
    switch (result.state) {
    case platform::RegularFile::State::readable:
        return {true, std::move(result.bytes)};
    case platform::RegularFile::State::notAFile:
        // A folder says so in its own words; a FIFO or a device would only answer "invalid argument".
        if (result.errorNumber == EISDIR) {
            throw AtomicFile::Error(AtomicFile::Error::Kind::read, path_, EISDIR);
        }
        throw AtomicFile::Error(AtomicFile::Error::Kind::notAFile, path_, result.errorNumber);
    case platform::RegularFile::State::missing:
        // Something is there (a link to nothing reads as missing, yet is an item): never take it for absent.
        throw AtomicFile::Error(AtomicFile::Error::Kind::read, path_, ENOENT);
    case platform::RegularFile::State::unreadable:
        break;
    }
    throw AtomicFile::Error(AtomicFile::Error::Kind::read, path_, result.errorNumber);
}

void CueHookFile::backUp(const Version &original) const {
    const QString backup = AtomicFile::backupPath(path_);
    if (AgentFiles::itemExists(backup)) {
        return; // a backup, once there, is never replaced
    }
    // The copy is made of the bytes that were read, not read again: another program may be rewriting the file
    // in place right now, and a copy of that would be the backup for good. It gets the file's permissions and
    // modification time, as a copy would.
    mode_t mode = 0600;
    struct stat info = {};
    const bool regular = ::stat(QFile::encodeName(path_).constData(), &info) == 0 && S_ISREG(info.st_mode);
    if (regular) {
        mode = info.st_mode & 0777;
    }
    AtomicFile::write(backup, original.bytes, AtomicFile::Options{.mode = mode});
    if (regular) {
        const struct timespec times[2] = {info.st_atim, info.st_mtim};
        ::utimensat(AT_FDCWD, QFile::encodeName(backup).constData(), times, 0); // the bytes are what matters
    }
}

void CueHookFile::removeFile() const {
    const QString failure = platform::TreeRemoval::remove(path_, homeDirectory_);
    if (!failure.isEmpty()) {
        throw std::runtime_error(QStringLiteral("Could not remove %1: %2").arg(path_, failure).toStdString());
    }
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
                removeFile();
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
