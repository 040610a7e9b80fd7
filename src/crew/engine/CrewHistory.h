#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace tarnwick {

// Dated copies of each member's charter (its agent definition) and notebook (its MEMORY.md), one folder per
// member and kind under `directory`, a copy added only when the bytes changed and at most 50 kept per folder.
// A value with no state in memory; the files are replaced whole, so a reader never sees half a version.
struct CrewHistory {
    enum class Kind { charter, notebook };
    static constexpr std::array<Kind, 2> allKinds{Kind::charter, Kind::notebook};
    static QString rawValue(Kind kind); // "charter", "notebook"

    struct Version {
        QString id;     // the file name without ".md": the stamp, perhaps followed by "a" letters
        QDateTime date; // read from the first 20 characters of `id`, in UTC
        QString url;    // the file

        bool operator==(const Version &) const = default;
    };

    // The most versions a folder keeps.
    static constexpr qsizetype limit = 50;

    QString directory;

    // <crew support folder>/History.
    static CrewHistory standard();

    // The member's name as one folder name: letters, marks, digits, "-" and "_" as they are, every other
    // character as its UTF-8 bytes in "%XX" form. Nothing for an empty name or one that is not valid text.
    static std::optional<QString> encodedName(const QString &agent);
    // The kind's folder of the member (not made); nothing when the name cannot be encoded.
    std::optional<QString> folder(const QString &agent, Kind kind) const;
    // The stored versions, oldest first; none when the folder is missing or cannot be listed.
    QList<Version> versions(const QString &agent, Kind kind) const;
    // Stores `bytes` as a new version dated `now`, unless the newest version holds the same bytes. False
    // when nothing was stored: the same bytes, no folder for the name, or a folder or file that could not be
    // written. Never throws.
    bool save(const QByteArray &bytes, const QString &agent, Kind kind, const QDateTime &now) const;

    bool operator==(const CrewHistory &) const = default;
};

} // namespace tarnwick
