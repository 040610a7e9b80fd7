#pragma once

#include "sounds/QuietTime.h"
#include "sounds/SoundChoice.h"
#include "sounds/SoundCue.h"
#include "sounds/SoundCueSettings.h"

#include "agents/ClaudeSettingsFile.h"
#include "platform/ProcessRunner.h"

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <exception>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace tarnwick {

class DebugLog;

namespace platform {
class Preferences;
}

// The ground every sound cue stands on: turns a sound choice into a file on disk, keeps the sounds folder
// (copies of the built-in sounds beside the user's imported files), lists what the Sounds page offers,
// imports a file, and builds the one-line shell command an agent's hook runs to play a cue. The commands
// run later inside the agents, so everything they need (absolute paths, the player, the volume, the quiet
// times) is written into their text.
//
// A plain value; every operation is synchronous and touches only the file system. A copy may work on a worker
// thread (give it Dependencies::log made on the main thread).
class SoundCueInstaller {
public:
    // The marker that ends every command built here; the hook writers find their own entries by it.
    static constexpr const char *marker = "# tarnwick-sound-cue";

    class Failure : public std::exception {
    public:
        enum class Kind {
            noPlayer,           // none of pw-play, paplay and play is installed
            unreadableSettings, // ~/.claude/settings.json is not a JSON object, or its "hooks" is not one
            unknownHooksEntry,  // an event's value in "hooks" is not a list of entries: its cue was skipped
        };

        explicit Failure(Kind kind, QString event = {});

        Kind kind() const { return kind_; }
        // The event of unknownHooksEntry.
        QString event() const { return event_; }
        QString userText() const;
        const char *what() const noexcept override { return what_.constData(); }

    private:
        Kind kind_;
        QString event_;
        QByteArray what_;
    };

    // A file the writers had to delete and could not.
    class RemoveError : public std::exception {
    public:
        RemoveError(QString path, int errorNumber);

        QString path() const { return path_; }
        int errorNumber() const { return errorNumber_; }
        QString userText() const;
        const char *what() const noexcept override { return what_.constData(); }

    private:
        QString path_;
        int errorNumber_;
        QByteArray what_;
    };

    // The program that plays a cue.
    struct Player {
        enum class Kind { pwPlay, paplay, play };
        Kind kind = Kind::pwPlay;
        QString path; // absolute

        bool operator==(const Player &) const = default;
    };

    // Where the files are. Each empty value stands for the app's own place.
    struct Locations {
        // Empty: Paths::applicationSupport() + "/Sounds".
        QString soundsDirectory;
        // The built-in sounds as the app ships them. Empty: Paths::appDataFolder() + "/sounds".
        QString resourceDirectory;
        // The desktop's theme sounds. Empty: /usr/share/sounds/freedesktop/stereo.
        QString systemSoundsDirectory;
        // Where a player is looked for, in this order. Empty: ToolFinder::defaultFolders().
        std::optional<QStringList> playerFolders;
    };

    // What the Claude Code writer uses besides the files.
    struct Dependencies {
        DebugLog *log = nullptr; // null: DebugLog::shared()
        // How an edit of settings.json waits for a file another program is rewriting; empty: the usual.
        std::optional<ClaudeSettingsFile::Patience> claudePatience;
    };

    explicit SoundCueInstaller(QString homeDirectory, std::optional<QString> soundsDirectory = std::nullopt);
    SoundCueInstaller(QString homeDirectory, Locations locations);
    SoundCueInstaller(QString homeDirectory, Locations locations, Dependencies dependencies);

    QString homeDirectory() const { return homeDirectory_; }
    QString soundsDirectory() const { return locations_.soundsDirectory; }
    QString resourceDirectory() const { return locations_.resourceDirectory; }
    QString systemSoundsDirectory() const { return locations_.systemSoundsDirectory; }

    // The audio file extensions, lower case.
    static const QStringList &audioExtensions();
    static bool isAudioFileName(const QString &name);

    // The first of pw-play, paplay and play in the player folders; nothing when none is there.
    std::optional<Player> player() const;

    // The shipped file of a built-in id; nothing when the app has none.
    std::optional<QString> builtInFile(const QString &id) const;

    // The absolute path of the file to play, or nothing when there is none. A built-in sound is copied into
    // the sounds folder first (again whenever its bytes differ from the shipped file). Throws
    // platform::AtomicFile::Error when the sounds folder cannot be made or the copy cannot be written.
    std::optional<QString> resolveFile(const SoundChoice &choice) const;

    // The user's files in the sounds folder (neither hidden nor copies of built-in sounds), in code-point order.
    std::vector<SoundChoice> customSounds() const;
    // The names (without ".oga") of the desktop's theme sounds, in code-point order.
    QStringList systemSoundNames() const;
    // The audio files directly inside a folder, as absolute paths in the folder's listing order.
    static QStringList audioFiles(const QString &folder);
    // The audio files a hook command plays: every word after a player word (afplay, pw-play, paplay, play)
    // that names an audio file, with ~/ and $HOME/ read as `homeDirectory`, and a name with a wildcard or
    // an arithmetic expansion ($((RANDOM % 3))) standing for every matching audio file of its folder.
    static QStringList parseCommandFiles(const QString &command, const QString &homeDirectory);
    // Copies a file the user chose into the sounds folder under a free name (the same name with "-2", "-3"
    // ... when it is taken by other bytes; the taken name when it holds the same bytes) and returns its
    // choice. Throws platform::AtomicFile::Error.
    SoundChoice importCustom(const QString &filePath) const;

    // The play command for a non-empty list of absolute paths: one path plays, several are a random pick at
    // play time; nothing plays during the quiet times; `background` returns at once, otherwise the command
    // waits for the sound and always exits 0. Throws Failure (noPlayer).
    QString command(const QStringList &files, const std::vector<QuietTime> &quietTimes, bool background,
                    double volume) const;
    // The command of every cue that is on and has a file to play. Throws what resolveFile() and command() throw.
    std::map<SoundCue, QString> commands(const std::map<SoundCue, SoundCueSettings::Entry> &cues,
                                         const std::vector<QuietTime> &quietTimes, bool background,
                                         double volume) const;

    // The volume as the commands write it: clamped to 0.05 ... 1.0 ("not a number" counts as 0.05), "%.2f".
    static QString volumeText(double volume);
    // A path in single quotes, as the shell reads it back.
    static QString shellQuoted(const QString &path);
    // The player's volume options for a volume text.
    static QStringList volumeArguments(Player::Kind kind, const QString &volumeText);

    // What a preview of one choice runs: the player on the shipped file of a built-in sound (nothing is
    // copied), the theme sound's file, or the custom file. Nothing without a player or a file.
    std::optional<platform::ProcessRequest> previewRequest(const SoundChoice &choice, double volume) const;

    // ---- Claude Code's hooks, ~/.claude/settings.json ------------------------------------------------------

    // The event and matcher of a cue's entry in Claude Code's "hooks" (finished has no matcher).
    static QString claudeEvent(SoundCue cue);
    static std::optional<QString> claudeMatcher(SoundCue cue);
    // Whether a hook handler's command is one of the app's: a text holding the marker.
    static bool isOwnCommand(const nlohmann::json &command);
    // Whether a command plays a sound: a player word (as parseCommandFiles() reads it) or "say ".
    static bool playsSound(const QString &command);

    // Brings the app's entries in settings.json in line with the settings: removes them, then, when the cues
    // are on for Claude Code, appends one entry per cue that plays, after the user's own. Every other member
    // and entry stays as it is (the user's empty "hooks" and empty events too), and the file is written only
    // when its object changes; a "hooks" object the app added (AgentFileRecord::addedMember) goes once it is empty
    // again, and a file the app made that is left holding nothing is removed (ClaudeSettingsFile).
    // Throws Failure (unreadableSettings, noPlayer), ConfigService::ConfigError (claudeSettingsChanged: another
    // program kept rewriting the file) or a file error (AtomicFile::Error: readOnly, notAFile, ...) before
    // anything is written; Failure (unknownHooksEntry) after writing the rest, when an event held a value it
    // cannot add to.
    void installClaude(const SoundCueSettings &settings) const;
    // A hooks object without the app's handlers: entries left without handlers and events left without
    // entries go (an event that was empty to begin with stays); values of a form it does not know stay as
    // they are.
    static nlohmann::json removingMarkedEntries(const nlohmann::json &hooks);
    // The moments at which the user's own Claude Code hooks already play a sound. Never throws.
    std::set<SoundCue> ownSoundCues() const;
    // The files offered under "On this computer": the user's sounds folder ($XDG_DATA_HOME/sounds) and the files
    // the user's own Claude Code hooks play, once each, in file-manager order of their names. Never throws.
    QStringList macSounds() const;

    ClaudeSettingsFile claudeSettingsFile() const;

    // Replaces a file whole at 0600 (never a half-written file, no temporary file left). Throws
    // platform::AtomicFile::Error.
    static void writeAtomically(const QByteArray &bytes, const QString &path);
    // Deletes a file (not a folder). Throws RemoveError, also when nothing is there.
    static void removeFile(const QString &path);

    // ---- All three agents ------------------------------------------------------------------------------------

    // Saves the settings, then runs the Claude Code, Codex and Mistral Vibe writers in turn, each whatever the
    // ones before did, all with this installer. The result has one text per tool whose writer failed.
    std::map<SoundTool, QString> applyAll(const SoundCueSettings &settings, platform::Preferences &preferences) const;
    // The three writers alone, without saving: what a worker runs (the preferences belong to the main thread).
    // Blocks on the disk and may wait for a file another program is rewriting: never on the main thread.
    std::map<SoundTool, QString> installAll(const SoundCueSettings &settings) const;

private:
    QString homeDirectory_;
    Locations locations_;
    Dependencies dependencies_;
};

// Plays previews inside the app: the same player as the hooks, started and left to finish (each run ends by
// its 30 s time-out at the latest); previews may overlap. Nothing to play is silent. Main thread only.
class SoundPreview {
public:
    SoundPreview();
    ~SoundPreview();
    SoundPreview(const SoundPreview &) = delete;
    SoundPreview &operator=(const SoundPreview &) = delete;

    // One pick of the entry's random pool (or its sound), at `volume`.
    void play(const SoundCueInstaller &installer, const SoundCueSettings::Entry &entry, double volume);
    void playChoice(const SoundCueInstaller &installer, const SoundChoice &choice, double volume);

    // Previews started and not yet over.
    int activeCount() const { return runner_.activeCount(); }

private:
    platform::ProcessRunner runner_;
};

} // namespace tarnwick
