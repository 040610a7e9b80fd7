// The sound cues' hook entries in Claude Code's ~/.claude/settings.json (links tarnwick_fuzz_core). Properties:
// a file the edit refuses is left byte for byte, and only a file that is not a JSON object (or whose "hooks" is
// not one) is refused; otherwise every member but "hooks" keeps its value, the user's hook entries are kept
// (an event the user left empty may take the app's entries), each cue's event holds the app's entry unless the
// user's value there is of another form; a second edit changes nothing; turning the cues off leaves the user's
// entries and nothing of the app's; and turning them off on a file without the app's entries changes nothing.
// A byte-order mark the file began with is still its first bytes after every edit, and none is added.
#include "FuzzSupport.h"
#include "SecondReader.h"
#include "SoundCueFixture.h"

#include "agents/AgentFiles.h"
#include "agents/ClaudeSettingsFile.h"
#include "agents/ConfigService.h"
#include "platform/AtomicFile.h"
#include "service/DebugLog.h"

#include <QDir>

#include <nlohmann/json.hpp>

using namespace tarnwick;
using nlohmann::json;

namespace {

// The members but "hooks", and the user's hooks without empty events (one the user kept empty may have taken
// the app's entries, and goes with them when they go).
std::pair<json, json> split(json root) {
    json hooks = root.contains("hooks") ? root["hooks"] : json::object();
    root.erase("hooks");
    json user = SoundCueInstaller::removingMarkedEntries(hooks);
    if (user.is_object()) {
        for (auto it = user.begin(); it != user.end();) {
            it = it->is_array() && it->empty() ? user.erase(it) : std::next(it);
        }
    }
    return {root, user};
}

json readBack(const QString &path, std::string_view what) {
    const std::optional<json> value = fuzz::object(fuzz::exists(path) ? fuzz::readFile(path) : QByteArray());
    fuzz::check(value.has_value(), what);
    return *value;
}

bool holdsOwnEntry(const json &entries) {
    if (!entries.is_array()) {
        return false;
    }
    for (const json &entry : entries) {
        if (entry.is_object() && entry.contains("hooks") && entry["hooks"].is_array()) {
            for (const json &handler : entry["hooks"]) {
                if (handler.is_object() && handler.contains("command") &&
                    SoundCueInstaller::isOwnCommand(handler["command"])) {
                    return true;
                }
            }
        }
    }
    return false;
}

bool isArrayOfObjects(const json &value) {
    return value.is_array() &&
           std::all_of(value.begin(), value.end(), [](const json &item) { return item.is_object(); });
}

// Runs the edit; false when it refused the file (a failure thrown before anything was written).
bool apply(const SoundCueInstaller &installer, const SoundCueSettings &settings) {
    try {
        installer.installClaude(settings);
    } catch (const SoundCueInstaller::Failure &failure) {
        // Thrown after the rest was written: a value of the user's the cue could not be added to.
        return failure.kind() == SoundCueInstaller::Failure::Kind::unknownHooksEntry;
    } catch (const ConfigService::ConfigError &) {
        return false;
    } catch (const platform::AtomicFile::Error &) {
        return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArray input = fuzz::bytes(data, size);
    const fuzz::SoundCueFixture fixture(QStringLiteral("claude-cues"));
    static DebugLog log(fuzz::freshFolder(QStringLiteral("claude-cues-log")));
    // Every input is a new run: an empty file after the last input's content is not another program's rewrite.
    ClaudeSettingsFile::forgetThisRun();
    SoundCueInstaller::Dependencies dependencies;
    dependencies.log = &log;
    dependencies.claudePatience =
        ClaudeSettingsFile::Patience{1, std::chrono::milliseconds(0), [](std::chrono::milliseconds) {}};
    const SoundCueInstaller installer(fixture.home, fuzz::SoundCueFixture::locations(fixture.home), dependencies);
    fuzz::check(QDir().mkpath(fixture.home + QStringLiteral("/.claude")), "~/.claude could not be made");
    const QString path = fixture.home + QStringLiteral("/.claude/settings.json");
    fuzz::writeFile(path, input);

    const std::optional<json> before = fuzz::object(input);
    const bool editable = before && (!before->contains("hooks") || before->at("hooks").is_object());

    // Off on a file without the app's entries is no edit at all.
    if (editable && SoundCueInstaller::removingMarkedEntries(before->value("hooks", json::object())) ==
                        before->value("hooks", json::object())) {
        fuzz::check(apply(installer, fuzz::SoundCueFixture::off(SoundTool::claude)), "a readable file was refused");
        fuzz::check(fuzz::readFile(path) == input, "turning the cues off changed a file without the app's entries");
    }

    if (!apply(installer, fuzz::SoundCueFixture::allOn(SoundTool::claude))) {
        fuzz::check(!editable, "a JSON object with a \"hooks\" object was refused");
        fuzz::check(fuzz::readFile(path) == input, "a refused file was changed");
        return 0;
    }
    fuzz::check(editable, "a file that is not a JSON object with a \"hooks\" object was edited");
    const auto [members, userHooks] = split(*before);

    const QByteArray written = fuzz::readFile(path);
    fuzz::checkReadersAgree(written, "another JSON reader reads the edited file differently");
    fuzz::checkByteOrderMarkKept(input, written, "the edit dropped the file's byte-order mark, or added one");
    const json installed = readBack(path, "the edited file is not a JSON object");
    const auto [installedMembers, installedUserHooks] = split(installed);
    fuzz::check(installedMembers == members, "the edit lost or changed a member it does not own");
    fuzz::check(installedUserHooks == userHooks, "the edit lost or changed a hook entry it does not own");
    const json beforeHooks = before->value("hooks", json::object());
    for (SoundCue cue : allSoundCues) {
        const std::string event = SoundCueInstaller::claudeEvent(cue).toStdString();
        const bool userForm = beforeHooks.contains(event) && !isArrayOfObjects(beforeHooks[event]);
        fuzz::check(userForm || holdsOwnEntry(installed["hooks"].value(event, json())), "a cue has no entry");
    }

    fuzz::check(apply(installer, fuzz::SoundCueFixture::allOn(SoundTool::claude)), "the edited file was refused");
    fuzz::check(fuzz::readFile(path) == written, "a second edit changed the file");

    fuzz::check(apply(installer, fuzz::SoundCueFixture::off(SoundTool::claude)), "the edited file was refused");
    if (fuzz::exists(path)) {
        fuzz::checkByteOrderMarkKept(input, fuzz::readFile(path),
                                     "turning the cues off dropped the file's byte-order mark, or added one");
    }
    const json left = readBack(path, "the file is no JSON object once the cues are off");
    fuzz::check(split(left).first == members, "turning the cues off lost or changed a member it does not own");
    fuzz::check(split(left).second == userHooks, "turning the cues off lost an entry of the user's");
    const json leftHooks = left.value("hooks", json::object());
    fuzz::check(SoundCueInstaller::removingMarkedEntries(leftHooks) == leftHooks,
                "turning the cues off left an entry of the app's");
    return 0;
}
