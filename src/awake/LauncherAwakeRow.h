#pragma once

#include "app/statusbar/LauncherRowModel.h"
#include "awake/AwakeHold.h"
#include "awake/AwakeView.h"
#include "ui/kit/Glyph.h"
#include "ui/kit/GlyphPaths.h"

#include <QString>

namespace tarnwick {

// The "Awake" row: off, or the Awake headline's figure.
struct LauncherAwakeRow {
    LauncherAwakeRow() = delete;

    static QString title() { return QStringLiteral("Awake"); }
    // The icon it is registered with, a launcher glyph.
    static Glyph glyph() { return Glyph::line(GlyphPaths::moon, GlyphPaths::launcherBox); }
    static LauncherRowValues values(const AwakeHold &hold, const AwakeHeadline &headline);
};

} // namespace tarnwick
