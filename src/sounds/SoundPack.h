#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tarnwick {

// The built-in sounds and the packs made of them. The catalogue lists every built-in sound once, by id and
// label, in seven groups; a pack names one built-in sound per moment, in cue order. Both tables are
// constants, built on first use (safely from any thread) and kept for the life of the process.
struct SoundPack {
    struct Sound {
        QString id;
        QString label;
    };
    struct Group {
        QString name;
        std::vector<Sound> sounds;
    };

    QString id;     // the pack's key: the setup guide remembers a pack by it, the tiles find their cover by it
    QString name;   // the tile's title
    QString detail; // one line on what the pack sounds like
    // Five built-in ids, one per cue: sessionStart, needsPermission, waiting, finished, planApproved.
    QStringList ids;

    bool operator==(const SoundPack &other) const { return id == other.id; }

    // The seven groups of the 98 built-in sounds, in the order the Sounds page lists them.
    static const std::vector<Group> &catalog();
    // The eight packs, in the order the tiles show them.
    static const std::vector<SoundPack> &all();
    // The pack of all() with that id; none for an id no pack has.
    static const SoundPack *byId(const QString &id);
    // The label of `id` within `group`: "Pemble: " + its label in the mascot's group, the label itself in
    // the others; nothing when the group does not list the id.
    static std::optional<QString> label(const QString &id, const Group &group);
    // The prefixes of the built-in ids, which tell copies of built-in sounds from custom files.
    static const QStringList &builtInPrefixes();
};

} // namespace tarnwick
