#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace tarnwick {

// What a cue plays: a built-in sound by its catalogue id, one of the desktop's theme sounds by its name
// without ".oga", or a file of the user's in the sounds folder by its file name (with extension).
struct SoundChoice {
    enum class Kind { pemble, system, custom };

    Kind kind = Kind::pemble;
    QString value;

    static SoundChoice pemble(QString id) { return {Kind::pemble, std::move(id)}; }
    static SoundChoice system(QString name) { return {Kind::system, std::move(name)}; }
    static SoundChoice custom(QString fileName) { return {Kind::custom, std::move(fileName)}; }

    bool operator==(const SoundChoice &) const = default;

    // The sound's name as the user sees it: a built-in sound's label in the first catalogue group listing
    // it (the id itself when none does), a theme sound's name, a custom file's name without its extension.
    QString title() const;
    // What the random pool and its order look at: the id, the custom file's name without its extension,
    // and the empty text for a theme sound.
    QString key() const;

    // The family part of a key or title: everything before a trailing run of digits and the one "-", "_" or
    // space before it; nothing when the text does not end in digits or is digits only.
    static std::optional<QString> variantStem(const QString &text);
    // The sounds a random cue picks among: this choice's numbered siblings among the catalogue (built-in)
    // or `customSounds` (custom), in `precedes` order, when there are at least two and this choice is one
    // of them; else this choice alone. Never empty.
    std::vector<SoundChoice> randomPool(const std::vector<SoundChoice> &customSounds) const;
    // The order of a random pool: the keys compared case-insensitively, runs of digits by their value.
    static bool precedes(const SoundChoice &a, const SoundChoice &b);
};

// The comparison of names the way a file manager sorts them: case-insensitive, runs of digits by value.
// Negative, zero or positive.
int compareLikeFileManager(const QString &a, const QString &b);

} // namespace tarnwick
