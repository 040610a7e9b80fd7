#pragma once

#include "app/statusbar/LauncherRowModel.h"
#include "awake/AwakeHold.h"
#include "awake/AwakeView.h"

#include <QString>

namespace tarnwick {

// The "Awake" row: off, or the Awake headline's figure.
struct LauncherAwakeRow {
    LauncherAwakeRow() = delete;

    static QString title() { return QStringLiteral("Awake"); }
    static LauncherRowValues values(const AwakeHold &hold, const AwakeHeadline &headline);
};

} // namespace tarnwick
