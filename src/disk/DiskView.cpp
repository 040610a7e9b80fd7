#include "disk/DiskView.h"

#include "disk/DiskMonitor.h"
#include "worktrees/WorktreeMonitoring.h"
#include "worktrees/WorktreeSnapshot.h"

namespace tarnwick {

DiskView::Totals DiskView::totals(const DiskMonitor &monitor) {
    return totals(monitor.worktrees().snapshot(), monitor.items(), monitor.historyBytes());
}

DiskView::Totals DiskView::totals(const std::optional<WorktreeSnapshot> &snapshot,
                                  const std::optional<QList<DiskItem>> &items, std::optional<qint64> historyBytes) {
    Totals totals;
    if (snapshot) {
        for (const Worktree &tree : snapshot->allTrees()) {
            const qint64 bytes = tree.bytes.value_or(0);
            switch (tree.state.kind()) {
            case Worktree::State::Case::merged:
                totals.ready += bytes;
                break;
            case Worktree::State::Case::inUse:
                totals.staying += bytes;
                break;
            case Worktree::State::Case::unsaved:
            case Worktree::State::Case::unchecked:
            case Worktree::State::Case::unmerged:
            case Worktree::State::Case::orphaned:
                totals.heldWorktrees += bytes;
                break;
            }
        }
    }
    for (const DiskItem &item : items.value_or(QList<DiskItem>())) {
        // A clearable simulator is left to its own card: one step never clears it.
        const bool safe = item.state.isClearable() && item.kind != DiskItem::Kind::simulator;
        (safe ? totals.ready : totals.staying) += item.bytes.value_or(0);
    }
    totals.staying += historyBytes.value_or(0);
    totals.measured = DiskMonitor::isMeasured(snapshot, items, historyBytes);
    return totals;
}

QString DiskView::countText(qsizetype count, DiskItem::Kind kind) {
    QString plural;
    switch (kind) {
    case DiskItem::Kind::scratch:
        plural = QStringLiteral(" scratch folders");
        break;
    case DiskItem::Kind::version:
        plural = QStringLiteral(" old versions");
        break;
    case DiskItem::Kind::build:
        plural = QStringLiteral(" build folders");
        break;
    case DiskItem::Kind::npx:
        plural = QStringLiteral(" tools");
        break;
    case DiskItem::Kind::simulator:
        plural = QStringLiteral(" simulators and runtimes");
        break;
    }
    return QString::number(count) + plural;
}

QString DiskView::Page::name() const {
    switch (case_) {
    case Case::items:
        return QStringLiteral("items(%1)").arg(kind_ ? DiskItem::kindRawValue(*kind_) : QString());
    case Case::overview:
        return QStringLiteral("overview");
    case Case::worktrees:
        return QStringLiteral("worktrees");
    case Case::automation:
        return QStringLiteral("automation");
    case Case::sharing:
        return QStringLiteral("sharing");
    case Case::history:
        return QStringLiteral("history");
    case Case::spotlight:
        return QStringLiteral("spotlight");
    case Case::backups:
        return QStringLiteral("backups");
    case Case::icloud:
        return QStringLiteral("icloud");
    }
    return {};
}

size_t qHash(const DiskView::Page &page, size_t seed) noexcept {
    seed = qHashMulti(seed, static_cast<int>(page.kind()));
    if (const auto kind = page.itemKind()) {
        seed = qHashMulti(seed, *kind);
    }
    return seed;
}

} // namespace tarnwick
