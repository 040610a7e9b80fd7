/*
 * Turns the chosen sound settings into shell scripts and into entries in Codex's hooks file that
 * run them. apply() first works out the play commands by cue, then writes or deletes the scripts,
 * then merges the hooks file. The entries name only script paths, so the scripts can change while
 * the hooks file stays as it is. The merge is planned as a pure step from one version of the file
 * to the next, and CueHookFile may ask for that plan again if the file changes meanwhile. The
 * scripts share one stamp file, through which a new prompt or session cancels a pending waiting
 * sound.
 */
#include "sounds/CodexSoundCueInstaller.h"

#include "agents/AgentFiles.h"
#include "agents/ClaudeSettingsFile.h"
#include "platform/AtomicFile.h"
#include "platform/ForeignFileTexts.h"
#include "platform/Paths.h"
#include "platform/RegularFile.h"

#include <QFile>
#include <QStringList>

#include <algorithm>
#include <cstddef>
#include <map>

namespace tarnwick {

using nlohmann::json;

namespace {

// Has no newline at its end; scriptBodies() adds it. The text is part of each script, so changing
// it makes writeScripts() rewrite them all at the next apply.
const QString header = QStringLiteral(
    "#!/bin/sh\n# Written by Tarnwick for its Codex sound cues; replaced whenever the Sounds tab changes.");

// The prompts that start implementing an approved plan, as they stand in the event's JSON.
const QString planPattern = QStringLiteral(
    R"pattern("prompt" *: *"(Implement the plan\.|Read the approved plan at .* and implement it\.)")pattern");

// An empty list passes. One item that is not an object fails the whole list, which makes
// plannedHooks() refuse the file on install.
bool isArrayOfObjects(const json &value) {
    return value.is_array() &&
           std::all_of(value.begin(), value.end(), [](const json &item) { return item.is_object(); });
}

// Whether an entry runs one of the app's commands among its handlers.
bool holdsOwnHandler(const json &entry) {
    // find() on a JSON value that is not an object gives end(), so an entry of any type can be
    // passed in.
    const auto handlers = entry.find("hooks");
    if (handlers == entry.end() || !handlers->is_array()) {
        return false;
    }
    return std::any_of(handlers->begin(), handlers->end(), [](const json &handler) {
        const auto command = handler.is_object() ? handler.find("command") : handler.end();
        return handler.is_object() && command != handler.end() && SoundCueInstaller::isOwnCommand(*command);
    });
}

// A text inside double quotes for the shell.
QString doubleQuotedContent(QString text) {
    // Within double quotes the shell still acts on these four characters, so each gets a
    // backslash: a folder named a$b becomes a\$b. A single quote needs none here.
    QString escaped;
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('"') || c == QLatin1Char('$') || c == QLatin1Char('`')) {
            escaped += QLatin1Char('\\');
        }
        escaped += c;
    }
    return escaped;
}

} // namespace

// what_ is built from userText(), which reads kind_, so kind_ has to stay declared before what_ in
// the class. Keeping the bytes as a member lets what() return a pointer that lives as long as the
// exception.
CodexSoundCueInstaller::Failure::Failure(Kind kind)
    : kind_(kind)
    , what_(userText().toUtf8()) {}

QString CodexSoundCueInstaller::Failure::userText() const {
    switch (kind_) {
    case Kind::unreadableHooks:
        break;
    case Kind::hooksChanged:
        return platform::ForeignFileTexts::busy(
            {QStringLiteral("Codex"), QStringLiteral("its hooks file"), QStringLiteral("~/.codex/hooks.json")});
    }
    return QStringLiteral(
        "Your Codex hooks file isn't valid JSON, so Tarnwick left it alone. Fix ~/.codex/hooks.json and try again.");
}

// Doubles as the script's file name. writeScripts() deletes only the paths it derives from these
// names, so a renamed value would leave the old file lying in the cues folder.
QString CodexSoundCueInstaller::rawValue(Script script) {
    switch (script) {
    case Script::sessionStart:
        return QStringLiteral("session-start");
    case Script::permissionRequest:
        return QStringLiteral("permission-request");
    case Script::stop:
        return QStringLiteral("stop");
    case Script::userPromptSubmit:
        break;
    }
    return QStringLiteral("user-prompt-submit");
}

// The key of the event's list inside the "hooks" object; the checks and the merge look it up
// exactly as spelled here.
QString CodexSoundCueInstaller::event(Script script) {
    switch (script) {
    case Script::sessionStart:
        return QStringLiteral("SessionStart");
    case Script::permissionRequest:
        return QStringLiteral("PermissionRequest");
    case Script::stop:
        return QStringLiteral("Stop");
    case Script::userPromptSubmit:
        break;
    }
    return QStringLiteral("UserPromptSubmit");
}

CodexSoundCueInstaller::CodexSoundCueInstaller(QString homeDirectory, SoundCueInstaller sounds, int waitingDelay,
                                               QString cuesDirectory)
    : homeDirectory_(std::move(homeDirectory))
    , sounds_(std::move(sounds))
    , waitingDelay_(waitingDelay)
    , cuesDirectory_(std::move(cuesDirectory)) {
    // Later paths add their own slash, and hookCommand() compares against the home folder plus one
    // slash, so "/home/a//" is cut to "/home/a". The size check keeps a plain "/" from becoming
    // empty.
    while (homeDirectory_.size() > 1 && homeDirectory_.endsWith(QLatin1Char('/'))) {
        homeDirectory_.chop(1);
    }
    if (cuesDirectory_.isEmpty()) {
        cuesDirectory_ = platform::Paths::applicationSupport() + QStringLiteral("/CodexCues");
    }
}

QString CodexSoundCueInstaller::hooksPath() const {
    return homeDirectory_ + QStringLiteral("/.codex/hooks.json");
}

QString CodexSoundCueInstaller::scriptPath(Script script) const {
    return cuesDirectory_ + QLatin1Char('/') + rawValue(script) + QStringLiteral(".sh");
}

// An empty command map is how removal is expressed: no cue has a command, so no script has a body
// and writeScripts() deletes the files.
void CodexSoundCueInstaller::apply(const SoundCueSettings &settings) const {
    const bool install = settings.enabled && settings.tools.count(SoundTool::codex) > 0;
    // Computed before anything is touched, so a failure to build the commands leaves both the
    // scripts and the hooks file as they were.
    const std::map<SoundCue, QString> commands =
        install ? sounds_.commands(settings.cues, settings.quietTimes, true, settings.volume)
                : std::map<SoundCue, QString>{};
    // Scripts go first: on install the entries never point at files still to be written. On
    // removal the entries outlive the scripts for a moment, which the readability test in
    // hookCommand() turns into a silent exit 0.
    writeScripts(commands);
    mergeHooks(install);
}

// Depends only on the script and the folders, never on the chosen sounds; that is what lets
// hooksAreCurrent() skip the file after a change of sounds. With home /home/a and cues in
// /home/a/x/CodexCues, the stop script gives f="$HOME/x/CodexCues/stop.sh".
QString CodexSoundCueInstaller::hookCommand(Script script) const {
    const QString file = rawValue(script) + QStringLiteral(".sh");
    // The shell Codex starts expands $HOME; a folder outside the home folder is named as it is.
    QString assignment;
    const QString homePrefix = homeDirectory_ + QLatin1Char('/');
    // A home of "/" would make the prefix "//", which matches no ordinary path, so it takes the
    // branch with the full path.
    if (homeDirectory_ != QLatin1String("/") && cuesDirectory_.startsWith(homePrefix)) {
        assignment = QStringLiteral("f=\"$HOME/") + doubleQuotedContent(cuesDirectory_.mid(homePrefix.size())) +
                     QLatin1Char('/') + doubleQuotedContent(file) + QLatin1Char('"');
    } else {
        assignment = QStringLiteral("f=") + SoundCueInstaller::shellQuoted(cuesDirectory_ + QLatin1Char('/') + file);
    }
    // Output is discarded and the status is 0 whether the script is missing, fails or plays. The
    // marker at the end is what plannedHooks() searches the file's bytes for before a removal.
    return assignment + QStringLiteral("; [ -r \"$f\" ] && /bin/sh \"$f\" >/dev/null 2>&1; exit 0 ") +
           QString::fromLatin1(SoundCueInstaller::marker);
}

// Only scripts that get at least one line enter the map, since a key appears with its first
// append. writeScripts() reads a missing key as an order to delete that file, so an empty body
// must not be added here.
std::map<CodexSoundCueInstaller::Script, QString>
CodexSoundCueInstaller::scriptBodies(const std::map<SoundCue, QString> &commands) const {
    const QString q = SoundCueInstaller::shellQuoted(cuesDirectory_);
    const auto command = [&](SoundCue cue) -> std::optional<QString> {
        const auto found = commands.find(cue);
        return found == commands.end() ? std::nullopt : std::optional<QString>(found->second);
    };
    const std::optional<QString> waiting = command(SoundCue::waiting);
    // Deleting the stamp cancels a pending waiting sound. It exists only together with the waiting
    // cue; without that cue no stamp is written and no script needs the line.
    const std::optional<QString> reset =
        waiting ? std::optional<QString>(QStringLiteral("rm -f ") + q + QStringLiteral("/waiting.stamp"))
                : std::nullopt;

    std::map<Script, QStringList> lines;
    if (reset) {
        lines[Script::sessionStart].append(*reset);
    }
    if (const auto start = command(SoundCue::sessionStart)) {
        lines[Script::sessionStart].append(*start);
    }
    if (const auto permission = command(SoundCue::needsPermission)) {
        lines[Script::permissionRequest].append(*permission);
    }
    // Has to come before the waiting block, whose "|| exit 0" ends the script when the stamp
    // cannot be written and would otherwise take the finished sound with it.
    if (const auto finished = command(SoundCue::finished)) {
        lines[Script::stop].append(*finished);
    }
    if (waiting) {
        // A token per stop: only the latest stop's subshell can sound, and only when no prompt came meanwhile.
        lines[Script::stop].append(QStringList{
            QStringLiteral(R"(s="$(date +%s).$$")"),
            QStringLiteral(R"(printf '%s\n' "$s" 2>/dev/null > )") + q + QStringLiteral("/waiting.stamp || exit 0"),
            QStringLiteral("( sleep ") + QString::number(waitingDelay_),
            QStringLiteral(R"(  [ "$(cat )") + q +
                QStringLiteral(R"line(/waiting.stamp 2>/dev/null)" = "$s" ] || exit 0)line"),
            QStringLiteral("  ") + *waiting,
            QStringLiteral(") </dev/null >/dev/null 2>&1 &"),
        }
                                       .join(QLatin1Char('\n')));
    }
    if (const auto plan = command(SoundCue::planApproved)) {
        // The event's JSON arrives on standard input and can be read only once, so it is stored
        // before anything else runs.
        lines[Script::userPromptSubmit].append(QStringLiteral("input=$(cat)"));
        // Placed ahead of the pattern test, so that any prompt cancels the waiting sound, not just
        // one that approves a plan.
        if (reset) {
            lines[Script::userPromptSubmit].append(*reset);
        }
        // The pattern stands between single quotes in the script, so it must never contain one
        // itself. It is tied to the start of the prompt's value: "prompt": "Implement the plan."
        // matches, while the same words later in a prompt do not.
        lines[Script::userPromptSubmit].append(QStringList{QStringLiteral(R"(if printf '%s' "$input" | grep -Eq ')") +
                                                               planPattern + QStringLiteral("'; then"),
                                                           *plan, QStringLiteral("fi")}
                                                   .join(QLatin1Char('\n')));
    } else if (reset) {
        lines[Script::userPromptSubmit].append(*reset);
    }

    std::map<Script, QString> bodies;
    for (const auto &[script, scriptLines] : lines) {
        bodies[script] = header + QLatin1Char('\n') + scriptLines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    }
    return bodies;
}

// Visits all four scripts, not just those with a body, so a script whose cues were switched off is
// deleted. The folder is made only when there is something to put in it.
void CodexSoundCueInstaller::writeScripts(const std::map<SoundCue, QString> &commands) const {
    const std::map<Script, QString> bodies = scriptBodies(commands);
    if (!bodies.empty()) {
        AgentFiles::makeFolder(cuesDirectory_, 0700);
    }
    for (Script script : allScripts) {
        const QString path = scriptPath(script);
        const auto body = bodies.find(script);
        if (body != bodies.end()) {
            const QByteArray text = body->second.toUtf8();
            // Comparing bytes first keeps an unchanged script from being replaced on each apply.
            if (platform::RegularFile::bytes(path) != text) {
                SoundCueInstaller::writeAtomically(text, path);
            }
        } else if (AgentFiles::itemExists(path)) {
            SoundCueInstaller::removeFile(path);
        }
    }
    // Also silences a stop script still sleeping from before the change: it finds no stamp and
    // exits.
    if (!commands.count(SoundCue::waiting)) {
        QFile::remove(cuesDirectory_ + QStringLiteral("/waiting.stamp")); // a stamp that is not there is fine
    }
}

json CodexSoundCueInstaller::readHooks(const QByteArray &bytes) {
    if (AgentFiles::isBlank(bytes)) {
        return json::object();
    }
    const std::optional<json> root = AgentFiles::parseJson(bytes, AgentFiles::Numbers::keepText);
    // The contains() test must come before the lookup, because operator[] on a const object
    // requires the key to exist. A "hooks" that is null or a list is refused as well, while a
    // missing one is accepted.
    if (!root || !root->is_object() || (root->contains("hooks") && !(*root)["hooks"].is_object())) {
        throw Failure(Failure::Kind::unreadableHooks);
    }
    return *root;
}

// Strict about what decides whether the cue runs: the session entry needs exactly the matcher
// "^startup$", the others must have no text matcher, and the entry must hold one handler with
// today's command. A moved cues folder changes that command, so the old entry stops being current
// and is rewritten.
bool CodexSoundCueInstaller::isCurrentEntry(const json &entry, Script script) const {
    if (!entry.is_object()) {
        return false;
    }
    const auto matcher = entry.find("matcher");
    if (script == Script::sessionStart) {
        if (matcher == entry.end() || *matcher != json("^startup$")) {
            return false;
        }
    } else if (matcher != entry.end() && matcher->is_string()) {
        return false;
    }
    const auto hooks = entry.find("hooks");
    if (hooks == entry.end() || !hooks->is_array() || hooks->size() != 1 || !(*hooks)[0].is_object()) {
        return false;
    }
    const json &hook = (*hooks)[0];
    return hook.contains("type") && hook["type"] == json("command") && hook.contains("command") &&
           hook["command"] == json(AgentFiles::toUtf8(hookCommand(script)));
}

bool CodexSoundCueInstaller::hooksAreCurrent(const json &hooks) const {
    if (!hooks.is_object()) {
        return false;
    }
    // Counts the app's handlers under all events, including ones it does not use. Finding a
    // current entry per event would not be enough: with a stale fifth handler elsewhere all four
    // checks below would pass, yet an extra command would still run.
    int marked = 0;
    for (const auto &[name, entries] : hooks.items()) {
        if (!entries.is_array()) {
            continue;
        }
        for (const json &entry : entries) {
            if (!entry.is_object() || !entry.contains("hooks") || !entry["hooks"].is_array()) {
                continue;
            }
            for (const json &hook : entry["hooks"]) {
                if (hook.is_object() && hook.contains("command") && SoundCueInstaller::isOwnCommand(hook["command"])) {
                    ++marked;
                }
            }
        }
    }
    if (marked != int(allScripts.size())) {
        return false;
    }
    // The count alone proves little either, since four marked handlers could sit under the wrong
    // events or carry an old command.
    for (Script script : allScripts) {
        const std::string name = AgentFiles::toUtf8(event(script));
        if (!hooks.contains(name) || !hooks[name].is_array()) {
            return false;
        }
        const json &entries = hooks[name];
        if (std::none_of(entries.begin(), entries.end(),
                         [&](const json &entry) { return isCurrentEntry(entry, script); })) {
            return false;
        }
    }
    return true;
}

void CodexSoundCueInstaller::mergeHooks(bool install) const {
    const CueHookFile file(hooksPath(), homeDirectory_);
    HooksObject object = HooksObject::kept;
    // The planner can run a second time for a changed file, so `object` ends up describing the
    // last plan made.
    const CueHookFile::Ending ending = file.edit([&](const CueHookFile::Version &version, bool again) {
        return plannedHooks(version, install, again, &object);
    });
    if (ending == CueHookFile::Ending::changed) {
        throw Failure(Failure::Kind::hooksChanged);
    }
    // Noted only for an edit that went through: the version planned last is the one in the file.
    if (ending == CueHookFile::Ending::removed ||
        (ending == CueHookFile::Ending::written && object == HooksObject::removed)) {
        AgentFileRecord::forgetAddedMember(hooksPath(), QStringLiteral("hooks"));
    } else if (ending == CueHookFile::Ending::written && object == HooksObject::added) {
        AgentFileRecord::noteAddedMember(hooksPath(), QStringLiteral("hooks"));
    }
}

// Works on copies and writes nothing itself: read, return early if there is nothing to do, refuse
// lists of the wrong shape, remember positions, strip the app's entries, add fresh ones, then
// decide the fate of the "hooks" object and of the file.
CueHookFile::Plan CodexSoundCueInstaller::plannedHooks(const CueHookFile::Version &version, bool install, bool again,
                                                       HooksObject *object) const {
    using Action = CueHookFile::Plan::Action;
    HooksObject ignored = HooksObject::kept;
    HooksObject &done = object != nullptr ? *object : ignored;
    // Reset on each call, because the caller's variable may still hold the outcome of a first plan
    // that was dropped.
    done = HooksObject::kept;
    const QByteArray &bytes = version.bytes;
    // Nothing of the app's is in it: a removal has nothing to do, whatever the file holds.
    if (!install && !bytes.contains(SoundCueInstaller::marker)) {
        return {};
    }
    json root;
    try {
        root = readHooks(bytes);
    } catch (const Failure &) {
        // The file read as hooks a moment ago: what stands there now is another program's save under way.
        if (again) {
            throw Failure(Failure::Kind::hooksChanged);
        }
        throw;
    }
    const bool hadHooks = root.contains("hooks");
    json hooks = hadHooks ? root["hooks"] : json::object();
    if (install && hooksAreCurrent(hooks)) {
        return {};
    }
    // Runs before anything is stripped or added, so one event of the wrong shape stops the whole
    // install. A removal skips this check and can go ahead despite such an event.
    if (install) {
        // An event the app adds to that holds something other than a list of entries is the user's: it is
        // neither replaced nor guessed at, and the file is left as it is.
        for (Script script : allScripts) {
            const std::string name = AgentFiles::toUtf8(event(script));
            if (hooks.contains(name) && !isArrayOfObjects(hooks[name])) {
                throw Failure(Failure::Kind::unreadableHooks);
            }
        }
    }
    // Codex trusts a hook by its place in the event's list (…/hooks.json:stop:0:0): an entry of the app's that is
    // rewritten goes back where it stood among the entries that stay, never to the end behind one the user added.
    std::map<std::string, std::size_t> places;
    for (Script script : allScripts) {
        const std::string name = AgentFiles::toUtf8(event(script));
        if (!hooks.contains(name) || !isArrayOfObjects(hooks[name])) {
            continue;
        }
        // Counts the entries ahead of the app's first one. In [A, own, B] the place is 1;
        // stripping leaves [A, B], and inserting at 1 restores [A, own, B]. Must run before the
        // stripping below, which loses the positions.
        std::size_t staying = 0;
        for (const json &entry : hooks[name]) {
            if (holdsOwnHandler(entry)) {
                places[name] = staying;
                break;
            }
            ++staying;
        }
    }
    hooks = SoundCueInstaller::removingMarkedEntries(hooks);
    // A file holding the app's entries and nothing else is the app's own version, not one to go back to.
    json others = root;
    others.erase("hooks");
    // Has to be worked out between stripping and adding: once the new entries are in, `hooks` is
    // no longer empty and the app's own file would look like the user's.
    const bool appsOwn = bytes.contains(SoundCueInstaller::marker) && others.empty() && hooks.empty();
    if (install) {
        for (Script script : allScripts) {
            const std::string name = AgentFiles::toUtf8(event(script));
            if (!hooks.contains(name)) {
                hooks[name] = json::array();
            }
            json entry{{"hooks", json::array({json{{"type", "command"},
                                                   {"command", AgentFiles::toUtf8(hookCommand(script))}}})}};
            if (script == Script::sessionStart) {
                entry["matcher"] = "^startup$";
            }
            json &entries = hooks[name];
            const auto place = places.find(name);
            // When the app's entry stood last, as in [A, own], its place 1 equals the size of the
            // stripped list [A], so it is appended. An event without a remembered place is
            // appended to in the same way.
            if (place != places.end() && place->second < entries.size()) {
                entries.insert(entries.begin() + std::ptrdiff_t(place->second), std::move(entry));
            } else {
                entries.push_back(std::move(entry));
            }
        }
    }
    if (!hadHooks && !hooks.empty()) {
        done = HooksObject::added;
    }
    // An object the app added goes once it is empty again; the user's own stays, also empty beside other members.
    if (hooks.empty() && (!hadHooks || AgentFileRecord::addedMember(hooksPath(), QStringLiteral("hooks")))) {
        root.erase("hooks");
        if (hadHooks) {
            done = HooksObject::removed;
        }
    } else {
        root["hooks"] = std::move(hooks);
    }
    // The root is empty only if the "hooks" object was erased above and the file had no other
    // members. A backup beside the file shows that it existed before the app wrote to it.
    if (version.exists && root.empty()) {
        // A file the app made goes again; one that was there before keeps existing, with empty hooks.
        if (!AgentFiles::itemExists(platform::AtomicFile::backupPath(hooksPath()))) {
            return {Action::remove, {}, false};
        }
        root["hooks"] = json::object();
    }
    return {Action::write, AgentFiles::serialiseJson(root), version.exists && !appsOwn, false, true};
}

} // namespace tarnwick
