#pragma once

#include "sounds/SoundCue.h"
#include "sounds/SoundCueInstaller.h"
#include "sounds/SoundCueSettings.h"

#include <QByteArray>
#include <QString>

#include <QCoroTask>

#include <exception>
#include <map>
#include <optional>

namespace tarnwick {

// Writes the sound cues into Mistral Vibe's hook file, ~/.vibe/hooks.toml, as plain text: the app owns one
// marked block of [[hooks]] tables, replaces it whole when the settings change, removes it when the cues are
// off, and leaves every other line exactly as it was.
//
// A plain value; every operation but isDetected() is synchronous.
class VibeSoundCueInstaller {
public:
    class Failure : public std::exception {
    public:
        enum class Kind {
            unreadableHooks,  // the file is not UTF-8 text
            brokenBlock,      // a start or end line of the block is missing, doubled or out of order
            nameOutsideBlock, // a hook named "tarnwick-..." stands outside the block
        };

        explicit Failure(Kind kind);

        Kind kind() const { return kind_; }
        QString userText() const;
        const char *what() const noexcept override { return what_.constData(); }

    private:
        Kind kind_;
        QByteArray what_;
    };

    static constexpr const char *startLine =
        "# >>> tarnwick-sound-cue (managed by Tarnwick; edits inside this block are replaced)";
    static constexpr const char *endLine = "# <<< tarnwick-sound-cue";

    // `sounds` empty: an installer on the same home folder with the default places.
    explicit VibeSoundCueInstaller(QString homeDirectory, std::optional<SoundCueInstaller> sounds = std::nullopt);

    QString hooksPath() const; // ~/.vibe/hooks.toml

    // Brings the block in line with the settings: the tables of the cues that play when the sounds are on
    // and Mistral Vibe is chosen, no block otherwise. Throws Failure, SoundCueInstaller::Failure (noPlayer)
    // or a file error; nothing is written then.
    void apply(const SoundCueSettings &settings) const;

    // Whether Mistral Vibe is on this computer: ~/.vibe is a folder, else what agent integration finds.
    static QCoro::Task<bool> isDetected(QString homeDirectory);

    // The text without the app's block (and the empty line before it). Throws Failure (brokenBlock,
    // nameOutsideBlock). A carriage return at a line's end is ignored when the markers are looked for.
    static QString removingBlock(const QString &text);
    // The block for the cues' commands (plan approved has no Mistral Vibe event); nothing without a table.
    static std::optional<QString> block(const std::map<SoundCue, QString> &commands);
    // A TOML basic string.
    static QString tomlString(const QString &text);

private:
    QString homeDirectory_;
    SoundCueInstaller sounds_;
};

} // namespace tarnwick
