#pragma once

#include "sounds/CueHookFile.h"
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
// off, and leaves every other line exactly as it was, in the file's own line ending (LF or CRLF). The file and
// the text it would become are read as TOML first: a file that is not valid TOML, or whose other lines would
// read differently with the block added or taken out (hooks given as an inline list, a [hooks] table, a dotted
// hooks.… key), is left alone and reported.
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
            invalidToml,      // the file is text but not valid TOML
            cannotExtend,     // the block would change how the rest of the file reads, or not read as hooks
            hooksChanged,     // another program kept saving the file while the app edited it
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
    // and Mistral Vibe is chosen, no block otherwise. The file is compared with what was read right before it
    // is replaced (see CueHookFile): one change meanwhile is merged, a second one leaves the file alone with
    // Failure (hooksChanged). A file the app made goes again when nothing else is in it, and so does ~/.vibe
    // when the app made it and left it empty. Throws Failure, SoundCueInstaller::Failure (noPlayer) or a file
    // error; nothing is written then.
    void apply(const SoundCueSettings &settings) const;
    // What one version of the file becomes, with the cues' commands when Mistral Vibe gets cues (`wanted`);
    // `again` for the version found at the re-check, which reads as a rewrite under way (hooksChanged) when
    // it is not valid TOML. Throws Failure.
    CueHookFile::Plan plannedHooks(const CueHookFile::Version &version, bool wanted,
                                   const std::map<SoundCue, QString> &commands, bool again) const;

    // Whether Mistral Vibe is on this computer: ~/.vibe is a folder, else what agent integration finds.
    static QCoro::Task<bool> isDetected(QString homeDirectory);

    // The text without the app's block (and the empty line before it). Throws Failure (brokenBlock,
    // nameOutsideBlock). A carriage return at a line's end is ignored when the markers are looked for.
    static QString removingBlock(const QString &text);
    // The block for the cues' commands (plan approved has no Mistral Vibe event); nothing without a table.
    static std::optional<QString> block(const std::map<SoundCue, QString> &commands);
    // A TOML basic string.
    static QString tomlString(const QString &text);
    // "\r\n" when the text's first line ends with a carriage return and a line feed, "\n" otherwise.
    static QString lineEnding(const QString &text);

private:
    QString homeDirectory_;
    SoundCueInstaller sounds_;
};

} // namespace tarnwick
