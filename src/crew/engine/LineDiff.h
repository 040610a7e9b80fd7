#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace tarnwick {

// Compares two texts line by line with a shortest edit script, and folds a long comparison down to the changed
// lines with a little context. Pure; safe from any thread.
namespace LineDiff {

struct Line {
    // `gap` stands for unchanged lines left out of a folded list.
    enum class Kind { same, added, removed, gap };

    Kind kind = Kind::same;
    QString text; // without its line break; empty for a gap

    bool operator==(const Line &) const = default;
};

// The lines of `text`: cut at every line break (a carriage return and line feed pair is one), empty lines kept,
// and an empty last piece dropped, so an empty text has no lines and a final break adds none.
QStringList split(const QString &text);

// The whole comparison from `old` to `now`: at each place the removed lines come before the added ones, and
// unchanged lines carry the new text.
QList<Line> lines(const QString &old, const QString &now);

// The number of added lines and the number of removed lines.
std::pair<qsizetype, qsizetype> counts(const QList<Line> &lines);

// The changed lines with up to `context` unchanged lines on each side, a gap wherever lines are left out;
// empty when nothing changed.
QList<Line> folded(const QList<Line> &lines, qsizetype context);

} // namespace LineDiff

} // namespace tarnwick
