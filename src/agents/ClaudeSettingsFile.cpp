/*
 * Reads and edits a Claude Code settings.json, either the one under a home folder or one at a
 * given path. An update hands ForeignFileEdit a callback that parses the current bytes, lets the
 * caller change the JSON and answers with a plan to write, remove or leave the file; the way the
 * edit ended then decides the return value or the exception. Beside this, AgentFileRecord notes
 * the folders and members the app added, so that a later clean-up can tell them from the user's. A
 * file given by path gets no such notes and is not removed when emptied.
 */
#include "agents/ClaudeSettingsFile.h"

#include "agents/AgentFiles.h"
#include "agents/ConfigService.h"
#include "platform/AtomicFile.h"
#include "platform/ForeignFileTexts.h"
#include "service/DebugLog.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tarnwick {

namespace {

using json = nlohmann::json;
using platform::AtomicFile;
using platform::ForeignFileEdit;

// Owner only, for what is made under the home; a file given by path gets 0755 and 0644 instead.
constexpr mode_t folderMode = 0700;
constexpr mode_t fileMode = 0600;

// Neither a missing file nor a blank one (only white space) counts: no writer leaves only white space on its way.
bool readsBroken(const QByteArray &bytes) {
    if (AgentFiles::isBlank(bytes)) {
        return false;
    }
    const std::optional<json> value = AgentFiles::parseJson(bytes, AgentFiles::Numbers::keepText);
    // An object cut short, such as {"a":, fails to parse, and a complete [1] is no object; both
    // count as broken, the same cases in which parse() throws.
    return !value || !value->is_object();
}

} // namespace

// ---- AgentFileRecord ----------------------------------------------------------------------------------------

void AgentFileRecord::makeFolder(const QString &folder, mode_t mode) {
    struct stat info = {};
    // Looked at before the folder is made, since afterwards it would be there either way. lstat
    // counts a dangling link as present, so a link is never recorded as the app's.
    const bool there = ::lstat(QFile::encodeName(folder).constData(), &info) == 0;
    AgentFiles::makeFolder(folder, mode);
    if (!there) {
        Entry entry;
        entry.madeByApp = true;
        try {
            store(folder, entry);
        } catch (const AtomicFile::Error &) {
            // Without the record the folder is taken for the user's, and stays: never a loss.
        }
    }
}

bool AgentFileRecord::removeFolderIfMade(const QString &folder) {
    // A folder without a record is taken for the user's and left, even when it is empty.
    const std::optional<Entry> entry = find(folder);
    if (!entry || !entry->madeByApp) {
        return false;
    }
    // rmdir removes only an empty folder, and a link in its place is refused (ENOTDIR), never followed.
    if (::rmdir(QFile::encodeName(folder).constData()) != 0 && errno != ENOENT) {
        // The record stays, so a folder that still holds something can be tried again later. One
        // that is already gone (ENOENT) passes the test above and is forgotten as removed.
        return false;
    }
    forget(folder);
    return true;
}

// For /h/settings.json and the member hooks, the key is the path, a NUL, then member:hooks, kept
// in the same record as the folders.
QString AgentFileRecord::memberKey(const QString &path, const QString &member) {
    // A path never holds a NUL, so no file of the record shares the key.
    return path + QChar(u'\0') + QStringLiteral("member:") + member;
}

bool AgentFileRecord::addedMember(const QString &path, const QString &member) {
    const std::optional<Entry> entry = find(memberKey(path, member));
    return entry && entry->madeByApp;
}

void AgentFileRecord::noteAddedMember(const QString &path, const QString &member) {
    Entry entry;
    entry.madeByApp = true;
    try {
        store(memberKey(path, member), entry);
    } catch (const AtomicFile::Error &) {
        // Without the note the container stays when it is empty again: never a loss.
    }
}

void AgentFileRecord::forgetAddedMember(const QString &path, const QString &member) {
    forget(memberKey(path, member));
}

// ---- ClaudeSettingsFile -------------------------------------------------------------------------------------

ClaudeSettingsFile::ClaudeSettingsFile(QString homeDirectory, DebugLog &log)
    : ClaudeSettingsFile(std::move(homeDirectory), log, Patience{}) {}

ClaudeSettingsFile::ClaudeSettingsFile(QString homeDirectory, DebugLog &log, Patience patience)
    : homeDirectory_(std::move(homeDirectory))
    , log_(log)
    , patience_(std::move(patience)) {}

ClaudeSettingsFile ClaudeSettingsFile::at(QString filePath, DebugLog &log) {
    // The home stays empty here: once path_ is set, the folder, file, mode and removal choices all
    // go by it instead.
    ClaudeSettingsFile file(QString(), log);
    file.path_ = std::move(filePath);
    return file;
}

QString ClaudeSettingsFile::folderPath() const {
    if (path_) {
        // Drops the last part: /repo/.claude/settings.json gives /repo/.claude.
        return path_->section(QLatin1Char('/'), 0, -2);
    }
    return homeDirectory_ + QStringLiteral("/.claude");
}

QString ClaudeSettingsFile::filePath() const {
    return path_ ? *path_ : folderPath() + QStringLiteral("/settings.json");
}

QString ClaudeSettingsFile::backupPath() const {
    return AtomicFile::backupPath(filePath());
}

ForeignFileEdit ClaudeSettingsFile::edit() const {
    ForeignFileEdit::Options options;
    if (path_) {
        // A repository's file: a new one readable by all, as the repository's other files; nothing remembered
        // across runs.
        options.newFileMode = 0644;
        options.remember = false;
    } else {
        options.newFileMode = fileMode;
        options.removeWithin = homeDirectory_;
    }
    options.timing.pause = patience_.interval;
    // The waits are counts of rereads turned into time: an interval of 50 with 4 rereads gives
    // 200. A negative count becomes zero.
    options.timing.patience = patience_.interval * qMax(patience_.rereads, 0);
    options.timing.persistence = patience_.interval * qMax(patience_.rereadsWhileSaved, 0);
    options.timing.sleep = patience_.pause;
    options.looksHalfWritten = readsBroken;
    return ForeignFileEdit(filePath(), std::move(options));
}

// Nothing stands for a missing or blank file, which a change may fill. Content that is not a JSON
// object throws instead, so update() never builds a plan on settings it could not read.
std::optional<json> ClaudeSettingsFile::parse(const ForeignFileEdit::Version &version) const {
    if (!version.exists || AgentFiles::isBlank(version.bytes)) {
        return std::nullopt;
    }
    std::optional<json> settings = AgentFiles::parseJson(version.bytes, AgentFiles::Numbers::keepText);
    if (!settings || !settings->is_object()) {
        throw ConfigService::ConfigError(ConfigService::ConfigError::Kind::unreadableClaudeSettings);
    }
    return settings;
}

std::optional<json> ClaudeSettingsFile::read() const {
    return parse(edit().read());
}

void ClaudeSettingsFile::forgetThisRun() {
    platform::FileEditRecord::forgetThisRun();
}

void ClaudeSettingsFile::note(const QString &message) const {
    log_.logFromAnyThread(message);
}

// True only for an object left empty in the home's file when the record says the app made that
// file. A user's own file is written back as {} instead.
bool ClaudeSettingsFile::removesInstead(const std::optional<json> &settings) const {
    if (path_ || !settings || !settings->is_object() || !settings->empty()) {
        return false;
    }
    const std::optional<AgentFileRecord::Entry> last = AgentFileRecord::find(filePath());
    return last && last->madeByApp;
}

// Replaces all settings, yet still passes through update(), so content that can't be parsed throws
// rather than being overwritten.
void ClaudeSettingsFile::write(const json &settings) const {
    update([&settings](std::optional<json> &current) {
        current = settings;
        return true;
    });
}

// Returns true when the file was written or removed, false when it was kept. The change may be
// called more than once, each time with freshly parsed settings, so it must work from its argument
// and not add up results across calls.
bool ClaudeSettingsFile::update(const Change &change, Content content) const {
    using Plan = ForeignFileEdit::Plan;
    ForeignFileEdit::Result result;
    try {
        result = edit().edit([&](const ForeignFileEdit::Version &version, bool again) {
            if (again) {
                note(QStringLiteral("[Config] %1 changed while Tarnwick was editing it; applying the edit to the new "
                                    "version")
                         .arg(filePath()));
            }
            std::optional<json> settings = parse(version);
            if (!change(settings)) {
                // Returned before any folder is made, so a change that has nothing to do leaves no
                // empty folder behind.
                return Plan{};
            }
            if (removesInstead(settings)) {
                return Plan{Plan::Action::remove, {}, false};
            }
            if (path_) {
                AgentFiles::makeFolder(folderPath(), 0755);
            } else {
                // Recorded here so that removeFolderIfMade() can take the folder away again once
                // the file is removed.
                AgentFileRecord::makeFolder(folderPath(), folderMode);
            }
            // Settings still unset after the change are written as an empty object, not as a blank
            // file.
            Plan written{Plan::Action::write, AgentFiles::serialiseJson(settings ? *settings : json::object()), !path_,
                         false, true};
            written.secret = content == Content::secret;
            return written;
        });
    } catch (const platform::ForeignFileError &) {
        throw;
    } catch (const AtomicFile::Error &error) {
        // The settings file is what could not be changed, whichever step beside it failed (its backup on a
        // read-only mount, say).
        throw platform::ForeignFileError::naming(error, {QStringLiteral("Claude Code"), QString(), filePath()});
    }
    switch (result.ending) {
    case ForeignFileEdit::Ending::kept:
        return false;
    case ForeignFileEdit::Ending::written:
        return true;
    case ForeignFileEdit::Ending::removed:
        note(QStringLiteral("[Config] Removed %1: Tarnwick made it, and nothing is left in it").arg(filePath()));
        // Has to follow the file's removal, as rmdir takes only an empty folder. If the folder
        // stays, the update has still succeeded.
        AgentFileRecord::removeFolderIfMade(folderPath());
        return true;
    // Neither ending changed the settings as asked, so both leave the switch for the log line and
    // the exception below, and the caller can't mistake them for a kept file.
    case ForeignFileEdit::Ending::busy:
    case ForeignFileEdit::Ending::changed:
        break;
    }
    note(QStringLiteral("[Config] %1 %2, so another program is writing it; left it alone")
             .arg(filePath(), result.reason));
    throw ConfigService::ConfigError(ConfigService::ConfigError::Kind::claudeSettingsChanged);
}

} // namespace tarnwick
