#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <variant>

namespace tarnwick {

// A member's charter (its agent definition) as the crew desk shows it: a lead paragraph, typed blocks and
// the front-matter fields. Reading never fails; what cannot be understood is read as plain paragraphs.
struct CrewCharter {
    // A short lead-in term and the text after it.
    struct Item {
        std::optional<QString> term;
        QString text;

        bool operator==(const Item &) const = default;
    };

    struct Block {
        enum class Kind { label, step, bullets, paragraph };

        Kind kind = Kind::paragraph;
        QString label;                // label
        std::int64_t number = 0;      // step
        std::optional<QString> title; // step
        QString text;                 // step
        QList<Item> items;            // step (its nested items), bullets
        Item paragraph;               // paragraph

        static Block makeLabel(QString text);
        static Block makeStep(std::int64_t number, std::optional<QString> title, QString text);
        static Block makeBullets(QList<Item> items);
        static Block makeParagraph(Item item);

        bool operator==(const Block &) const = default;
    };

    std::optional<QString> lead;
    QList<Block> blocks;
    QMap<QString, QString> fields;

    // The "tools" field split at commas, each trimmed of spaces and tabs, empty pieces left out.
    QStringList tools() const;

    static CrewCharter parse(const QString &text);

    // The text less its front matter, as lines (every line-break character breaks; a carriage return and line
    // feed pair gives an empty line between them). Used for charter and notebook page bodies alike.
    static QStringList bodyLines(const QString &text);

    // Splits a term off `text` when its head (before ": ", or before a final ":") is short enough and plain.
    static Item splitTerm(const QString &text, qsizetype limit);

    bool operator==(const CrewCharter &) const = default;
};

} // namespace tarnwick
