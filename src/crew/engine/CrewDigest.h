#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tarnwick {

// One weekly digest of the crew's chief of staff: a Markdown file in the crew's Digests folder, with a
// "## Decisions" section of tick boxes ("- [ ] **name**: question") that the owner answers.
struct CrewDigest {
    struct Decision {
        int id = 0;                    // its place among the decision lines of the text, from 0
        std::optional<QString> member; // the bold name at its start
        QString text;                  // the question
        bool done = false;             // an x or an X in the box

        bool operator==(const Decision &) const = default;
    };

    QString url;    // the digest file
    QDateTime date; // the stamp of its name
    QString text;   // the whole file

    // The decision lines of every decisions section, in text order.
    QList<Decision> decisions() const;
    // The decisions not yet ticked, in order.
    QList<Decision> openDecisions() const;
    // The text with the box of decision `id` ticked (`done`) or cleared and every other line as it was; the
    // lines are joined with line feeds.
    QString setDecision(int id, bool done) const;
    // The text without its first decisions section, trimmed; the text itself when it has none.
    QString textWithoutDecisions() const;
    // Those of `names`, in the order given, that head a "## " section of the digest (in any case).
    QStringList covered(const QStringList &names) const;

    // One line as a decision numbered `id`, or nothing.
    static std::optional<Decision> parseDecision(const QString &line, int id);

    bool operator==(const CrewDigest &) const = default;
};

} // namespace tarnwick
