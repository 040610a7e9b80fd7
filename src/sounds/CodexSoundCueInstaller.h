#pragma once

#include "sounds/CueHookFile.h"
#include "sounds/SoundCue.h"
#include "sounds/SoundCueInstaller.h"
#include "sounds/SoundCueSettings.h"

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <array>
#include <exception>
#include <map>
#include <optional>

namespace tarnwick {

// Makes Codex play the cue sounds: one small shell script per Codex event in the app's CodexCues folder,
// and in ~/.codex/hooks.json one marked entry per event that runs its script. The entries stay the same
// whatever sounds are chosen, so a change of sounds rewrites only the scripts. The stop script also plays
// the waiting cue a delay after Codex stops, unless a prompt (or a newer stop) came meanwhile; the prompt
// script plays the plan-approved cue when the prompt is one of the two plan-implementation prompts.
//
// A plain value; every operation is synchronous.
class CodexSoundCueInstaller {
public:
    class Failure : public std::exception {
    public:
        enum class Kind {
            unreadableHooks, // not a JSON object, its "hooks" not one, or an event the app adds to not a list
            hooksChanged,    // another program kept saving the file while the app edited it
        };

        explicit Failure(Kind kind);

        Kind kind() const { return kind_; }
        QString userText() const;
        const char *what() const noexcept override { return what_.constData(); }

    private:
        Kind kind_;
        QByteArray what_;
    };

    // The four scripts, in the order they are written and their entries added.
    enum class Script { sessionStart, permissionRequest, stop, userPromptSubmit };
    static constexpr std::array<Script, 4> allScripts{Script::sessionStart, Script::permissionRequest, Script::stop,
                                                      Script::userPromptSubmit};

    // "session-start", "permission-request", "stop", "user-prompt-submit": the file name without ".sh".
    static QString rawValue(Script script);
    // "SessionStart", "PermissionRequest", "Stop", "UserPromptSubmit".
    static QString event(Script script);

    // `cuesDirectory` empty: Paths::applicationSupport() + "/CodexCues".
    CodexSoundCueInstaller(QString homeDirectory, SoundCueInstaller sounds, int waitingDelay,
                           QString cuesDirectory = {});

    QString cuesDirectory() const { return cuesDirectory_; }
    QString hooksPath() const; // ~/.codex/hooks.json
    QString scriptPath(Script script) const;

    // Installs when the sounds are on and Codex is chosen, removes what the app wrote otherwise. Throws
    // Failure, SoundCueInstaller::Failure (noPlayer) or a file error.
    void apply(const SoundCueSettings &settings) const;

    // The hook command of a script's entry: runs the script when it is readable, always exits 0.
    QString hookCommand(Script script) const;
    // The text of every script that has lines, for the play commands by cue.
    std::map<Script, QString> scriptBodies(const std::map<SoundCue, QString> &commands) const;
    // Brings the CodexCues folder in line with scriptBodies(): equal scripts are left alone.
    void writeScripts(const std::map<SoundCue, QString> &commands) const;
    // Brings ~/.codex/hooks.json in line: the four entries after the user's own, or none. The file is compared
    // with what was read right before it is replaced (see CueHookFile): one change meanwhile is merged, a
    // second one leaves the file alone with Failure (hooksChanged). A file the app made goes again when nothing
    // else is in it, and so does ~/.codex when the app made it and left it empty. Throws Failure or a file error.
    void mergeHooks(bool install) const;
    // What the plan does to the file's "hooks" object, which the app notes (AgentFileRecord::addedMember) once the
    // edit went through: only a "hooks" the app added goes again when it is left empty; the user's own stays.
    enum class HooksObject {
        kept,    // there before and stays, or neither
        added,   // the file had none: the app's entries come with the object
        removed, // the app's own object, empty again, goes
    };
    // What one version of ~/.codex/hooks.json becomes; `again` for the version found at the re-check, which
    // reads as a rewrite under way (hooksChanged) when it is not a hooks object. `object`, when given, is told
    // what the plan does to the "hooks" object.
    CueHookFile::Plan plannedHooks(const CueHookFile::Version &version, bool install, bool again,
                                   HooksObject *object = nullptr) const;

    // The hooks file's object (an empty one for blank bytes). Throws Failure (unreadableHooks).
    static nlohmann::json readHooks(const QByteArray &bytes);
    // Whether a hooks object holds exactly the app's four current hooks, each in a current entry.
    bool hooksAreCurrent(const nlohmann::json &hooks) const;
    bool isCurrentEntry(const nlohmann::json &entry, Script script) const;

private:
    QString homeDirectory_;
    SoundCueInstaller sounds_;
    int waitingDelay_;
    QString cuesDirectory_;
};

} // namespace tarnwick
