#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace tarnwick {

// One AI reviewer that can join the crew: its persona, the short texts the hiring and Team pages show, the
// Claude Code tools it may use and its charter body. A value; equal when every field is equal.
struct CrewRole {
    enum class Pronoun { she, he, they };

    // Present only for a role from the community library.
    struct Community {
        QString id;
        std::int64_t version = 0;

        bool operator==(const Community &) const = default;
    };

    QString id; // the agent id: the stem of the agent file and of the notebook folder
    QString name;
    QString face;
    QString title;
    QString townJob;
    Pronoun pronoun = Pronoun::they;
    QString quote;
    QString does;
    QString works;
    QString touches;
    QString firstJob;
    QStringList tools;
    QString instructions;
    std::optional<Community> community;

    bool operator==(const CrewRole &) const = default;

    // The 16 built-in roles in catalog order, built once.
    static const QList<CrewRole> &catalog();

    // The line by which Claude Code picks the agent.
    QString description() const;
    // The paragraphs every installed member receives besides its own instructions, joined by blank lines.
    QString houseRules() const;

    // When the member works, by pronoun.
    static QString worksText(Pronoun pronoun);

    // A name as an agent id: lower-case ASCII letters, digits and single hyphens, at most 40 characters;
    // possibly empty.
    static QString slug(const QString &text);
    // Free text as a safe one-line value for an agent file: line breaks as spaces, no double quotes or
    // backslashes, trimmed, at most 160 characters.
    static QString singleLine(const QString &text);
    // The role for "Someone new" with the typed name and job; nothing when either, or the id, comes out empty.
    static std::optional<CrewRole> custom(const QString &name, const QString &job);

    // The portrait of a face ("crew-<face>.jpg") in the application's data folder (Paths::appDataFolder()
    // when `dataFolder` is empty); empty for a face that is not made of lower-case ASCII letters, digits and
    // hyphens, since a face can come from an agent file.
    static QString portraitFile(const QString &face, const QString &dataFolder = {});

    bool hasShell() const;
    bool hasWeb() const;
};

} // namespace tarnwick
