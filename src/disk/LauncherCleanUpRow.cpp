#include "disk/LauncherCleanUpRow.h"

#include "disk/ByteCountText.h"
#include "disk/DiskAccess.h"
#include "disk/DiskMonitor.h"
#include "disk/DiskView.h"
#include "worktrees/WorktreeMonitoring.h"

namespace tarnwick {

namespace {

QString bytes(qint64 value) {
    return ByteCountText::numeric(value);
}

} // namespace

LauncherCleanUpRow::Inputs LauncherCleanUpRow::inputs(const DiskMonitor &monitor) {
    Inputs inputs;
    const std::optional<WorktreeSnapshot> &snapshot = monitor.worktrees().snapshot();
    inputs.hasItems = monitor.items().has_value();
    inputs.hasSnapshot = snapshot.has_value();
    inputs.unchecked = snapshot ? snapshot->unchecked : QStringList();
    // The clean-up overview's piles: together every size known.
    const DiskView::Totals totals = DiskView::totals(monitor);
    inputs.measured = totals.measured;
    inputs.totalBytes = totals.ready + totals.heldWorktrees + totals.staying;
    inputs.safeBytes = monitor.reclaimableBytes();
    return inputs;
}

LauncherRowValues LauncherCleanUpRow::values(const Inputs &inputs) {
    LauncherRowValues row;
    row.title = title();
    if (!inputs.hasItems || !inputs.hasSnapshot || !inputs.measured) {
        row.fact = inputs.hasItems && inputs.hasSnapshot ? QStringLiteral("Measuring") : QStringLiteral("Looking");
        row.loading = true;
        row.help = waitingHelp();
        return row;
    }
    const bool safe = inputs.safeBytes > 0;
    row.hot = safe;
    if (safe) {
        row.fact = bytes(inputs.safeBytes) + QStringLiteral(" free");
    } else if (!inputs.unchecked.isEmpty()) {
        row.fact = QStringLiteral("Check folders");
    } else {
        row.fact = QStringLiteral("All tidy");
    }
    row.help = QStringLiteral("Your agents have left ") + bytes(inputs.totalBytes) +
               QStringLiteral(" on this computer. ") + bytes(inputs.safeBytes) +
               QStringLiteral(" of it is safe to clear.");
    if (!inputs.unchecked.isEmpty()) {
        row.help += QLatin1Char(' ') + DiskAccess::joinedList(inputs.unchecked) + QStringLiteral(" not checked yet.");
    }
    return row;
}

} // namespace tarnwick
