/*
 * Fills the launcher's row from the hold and its headline, with fixed texts when there is no hold.
 */
#include "awake/LauncherAwakeRow.h"

namespace tarnwick {

LauncherRowValues LauncherAwakeRow::values(const AwakeHold &hold, const AwakeHeadline &headline) {
    LauncherRowValues row;
    row.title = title();
    if (hold == AwakeHold::none()) {
        row.fact = QStringLiteral("Off");
        row.help = QStringLiteral("Awake: your computer sleeps as usual");
    } else {
        row.fact = headline.big;
        // Label "Awake until", big "14:10" and short text "Timer" give "Awake until 14:10. Timer".
        row.help = headline.label + QLatin1Char(' ') + headline.big + QStringLiteral(". ") + headline.shortText;
    }
    return row;
}

} // namespace tarnwick
