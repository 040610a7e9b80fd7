#pragma once

#include "crew/engine/CrewFinding.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace tarnwick {

// The rules of a member row's own controls: which finding the ruling strip shows, what ruling and skipping do
// to the row's `ruled` and `skipped` keys, the strip's position and bar, and the fixed texts of its buttons and
// of the let-go confirmation. A finding is known by its key, CrewFinding::line().
struct TeamRowControls {
    // The first finding not skipped; when every one is, the one skipped longest ago that is still listed;
    // else the first. None for an empty list.
    static std::optional<CrewFinding> currentFinding(const QList<CrewFinding> &findings, const QStringList &skipped);
    // A ruled finding leaves the skipped ones for good (the order of the others kept).
    static void markRuled(const QString &key, QSet<QString> &ruled, QStringList &skipped);
    // A skipped finding goes behind every other skip, listed once.
    static void moveToBack(const QString &key, QStringList &skipped);

    // "4 of 7": the strip's place among the batch, `done` already dealt with and `left` still to rule.
    static QString position(qint64 done, qint64 left);
    // The bar's fill: done out of done and left; 0 for an empty batch.
    static double fraction(qint64 done, qint64 left);
    // Skipping needs another finding to move on to.
    static bool canSkip(qint64 left) { return left >= 2; }

    static QString keepTitle() { return QStringLiteral("It’s real"); }
    static QString keepKey() { return QStringLiteral("K"); }
    static QString dismissTitle() { return QStringLiteral("Not a problem"); }
    static QString dismissKey() { return QStringLiteral("D"); }
    static QString skipTitle() { return QStringLiteral("Skip"); }
    static QString skipKey() { return QStringLiteral("S"); }
    static QString keepHelp(const QString &name) {
        return QStringLiteral("It was real. ") + name + QStringLiteral(" will say so if it comes back.");
    }
    static QString dismissHelp(const QString &name) { return name + QStringLiteral(" will not raise it again."); }
    static QString skipHelp() { return QStringLiteral("Later. It comes round again after the rest. (S)"); }

    // The open-in-new glyph beside a place that opens its file.
    static QString openGlyph() {
        return QStringLiteral("M10 5H6a1 1 0 0 0-1 1v12a1 1 0 0 0 1 1h12a1 1 0 0 0 1-1v-4M13 5h6v6M19 5l-8 8");
    }

    static QString letGoQuestion(const QString &name) {
        return QStringLiteral("Let ") + name + QStringLiteral(" go? The notebook is kept.");
    }
    static QString keepMemberTitle() { return QStringLiteral("Keep"); }
    static QString letGoTitle() { return QStringLiteral("Let go"); }
};

} // namespace tarnwick
