// The sound cues' edit of Codex's ~/.codex/hooks.json (links tarnwick_fuzz_core). Properties: a file the
// edit refuses is left byte for byte; otherwise the edited file is a JSON object holding every member of
// the input but "hooks" with the same value, and "hooks" is the input's with the app's own entries taken
// out and its four entries added; a second edit changes nothing; turning the cues off leaves exactly the
// input without the app's entries.
// Numbers the user wrote stay as written: the files are read with each number a double would not print back as it
// stands kept as its own text, so the members compared are compared text for text.
// A byte-order mark the file began with is still its first bytes after every edit, and none is added.
#include "FuzzSupport.h"
#include "SecondReader.h"
#include "SoundCueFixture.h"

#include "agents/AgentFiles.h"
#include "sounds/CodexSoundCueInstaller.h"

#include <QDir>

#include <nlohmann/json.hpp>

using namespace tarnwick;
using nlohmann::json;

namespace {

// The file's members but "hooks", and its hooks without the app's entries (an empty or missing "hooks"
// counts as none).
std::pair<json, json> split(json root) {
    json hooks = root.contains("hooks") ? root["hooks"] : json::object();
    root.erase("hooks");
    return {root, SoundCueInstaller::removingMarkedEntries(hooks)};
}

json readBack(const QString &path, std::string_view what) {
    const std::optional<json> value = fuzz::object(fuzz::exists(path) ? fuzz::readFile(path) : QByteArray());
    fuzz::check(value.has_value(), what);
    return *value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArray input = fuzz::bytes(data, size);
    const fuzz::SoundCueFixture fixture(QStringLiteral("codex-hooks"));
    const CodexSoundCueInstaller codex(fixture.home, fixture.sounds, 60, fixture.home + QStringLiteral("/CodexCues"));
    const QString path = codex.hooksPath();
    fuzz::check(QDir().mkpath(fixture.home + QStringLiteral("/.codex")), "~/.codex could not be made");
    fuzz::writeFile(path, input);

    const std::optional<json> before = fuzz::object(input);
    try {
        codex.apply(fuzz::SoundCueFixture::allOn(SoundTool::codex));
    } catch (const CodexSoundCueInstaller::Failure &) {
        fuzz::check(fuzz::readFile(path) == input, "a refused file was changed");
        return 0;
    }
    fuzz::check(before.has_value() && (!before->contains("hooks") || before->at("hooks").is_object()),
                "a file that is not a JSON object with a \"hooks\" object was edited");
    const auto [members, userHooks] = split(*before);

    const QByteArray written = fuzz::readFile(path);
    fuzz::checkReadersAgree(written, "another JSON reader reads the edited file differently");
    fuzz::checkByteOrderMarkKept(input, written, "the edit dropped the file's byte-order mark, or added one");
    const json installed = readBack(path, "the edited file is not a JSON object");
    const auto [installedMembers, installedUserHooks] = split(installed);
    fuzz::check(installedMembers == members, "the edit lost or changed a member it does not own");
    fuzz::check(installedUserHooks == userHooks, "the edit lost or changed a hook entry it does not own");
    for (CodexSoundCueInstaller::Script script : CodexSoundCueInstaller::allScripts) {
        const std::string event = CodexSoundCueInstaller::event(script).toStdString();
        fuzz::check(installed["hooks"].contains(event), "an event of the cues has no entry");
    }

    codex.apply(fuzz::SoundCueFixture::allOn(SoundTool::codex));
    fuzz::check(fuzz::readFile(path) == written, "a second edit changed the file");

    codex.apply(fuzz::SoundCueFixture::off(SoundTool::codex));
    if (fuzz::exists(path)) {
        fuzz::checkByteOrderMarkKept(input, fuzz::readFile(path),
                                     "turning the cues off dropped the file's byte-order mark, or added one");
    }
    const json left = readBack(path, "the file is no JSON object once the cues are off");
    fuzz::check(split(left).first == members, "turning the cues off lost or changed a member it does not own");
    fuzz::check(left.value("hooks", json::object()) == userHooks,
                "turning the cues off left an entry of the app's, or lost one of the user's");
    return 0;
}
