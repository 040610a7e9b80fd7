#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tarnwick {

// A member's notebook as the crew desk shows it: the pages its MEMORY.md links, in index order, and the
// index's other notes. Reading never fails: what cannot be read is left out or left empty.
struct CrewNotebook {
    struct Page {
        QString id; // the linked file name, such as accepted-risks.md
        QString title;
        std::optional<QString> hook;
        std::optional<QString> description;
        std::optional<QString> type;
        std::optional<QDateTime> modified;
        QString body;

        bool operator==(const Page &) const = default;
    };

    QList<Page> pages;
    QStringList loose;

    // Reads the index at `memoryFile` (a member's MEMORY.md) and the pages beside it. A page that is a link
    // to a file outside the notebook folder is listed without its content.
    static CrewNotebook read(const QString &memoryFile);

    bool operator==(const CrewNotebook &) const = default;
};

} // namespace tarnwick
