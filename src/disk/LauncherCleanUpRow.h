#pragma once

#include "app/statusbar/LauncherRowModel.h"
#include "ui/kit/Glyph.h"
#include "ui/kit/GlyphPaths.h"

#include <QString>
#include <QStringList>

namespace tarnwick {

class DiskMonitor;

// The "Clean up" row: what agents left on disk and how much of it is safe to clear.
struct LauncherCleanUpRow {
    LauncherCleanUpRow() = delete;

    struct Inputs {
        bool hasItems = false;    // the first leftover scan has finished
        bool hasSnapshot = false; // the first worktree scan has finished
        bool measured = false;    // every item and worktree has a size
        qint64 totalBytes = 0;    // the three piles of the clean-up overview together
        qint64 safeBytes = 0;
        QStringList unchecked;
    };

    static QString title() { return QStringLiteral("Clean up"); }
    // The icon it is registered with, a launcher glyph.
    static Glyph glyph() { return Glyph::line(GlyphPaths::cleanUp, GlyphPaths::launcherBox); }
    static QString waitingHelp() {
        return QStringLiteral("See what your coding agents have left on this computer, and clear what is safe");
    }
    // What the monitor publishes now.
    static Inputs inputs(const DiskMonitor &monitor);
    static LauncherRowValues values(const Inputs &inputs);
};

} // namespace tarnwick
