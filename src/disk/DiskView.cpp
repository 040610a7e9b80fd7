#include "disk/DiskView.h"

#include "disk/ByteCountText.h"
#include "disk/DiskAutoClean.h"
#include "disk/DiskMonitor.h"
#include "platform/Preferences.h"
#include "worktrees/WorktreeMonitoring.h"
#include "worktrees/WorktreeSnapshot.h"

#include <algorithm>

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
                // One that no removal can ever take gives nothing back.
                (tree.neverRemovable ? totals.heldWorktrees : totals.ready) += bytes;
                break;
            case Worktree::State::Case::inUse:
                totals.staying += bytes;
                break;
            case Worktree::State::Case::unsaved:
            case Worktree::State::Case::unchecked:
            case Worktree::State::Case::unmerged:
            case Worktree::State::Case::holdsIgnored:
            case Worktree::State::Case::orphaned:
            case Worktree::State::Case::partlyRemoved:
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

QString DiskView::heroTop(const Totals &totals) {
    if (!totals.measured) {
        return QStringLiteral("Adding it up.");
    }
    if (totals.ready <= 0) {
        return QStringLiteral("All clear.");
    }
    return ByteCountText::numeric(totals.ready) + QStringLiteral(" ready");
}

QString DiskView::heroAccent(const Totals &totals) {
    if (!totals.measured) {
        return QStringLiteral("One moment.");
    }
    return totals.ready <= 0 ? QStringLiteral("Nothing left behind.") : QStringLiteral("to clear away.");
}

QString DiskView::clearEverythingMessage(qint64 ready) {
    return QStringLiteral("Frees ") + ByteCountText::numeric(ready) +
           QStringLiteral(". Branches and your session history stay.");
}

QString DiskView::trashLine(qint64 trashedBytes) {
    return QStringLiteral("It still takes ") + ByteCountText::numeric(trashedBytes) +
           QStringLiteral(" until you empty the Trash.");
}

QString DiskView::keptHeading(qsizetype lines) {
    if (lines == 1) {
        return QStringLiteral("1 was left as it was");
    }
    return QString::number(lines) + QStringLiteral(" were left as they were");
}

QString DiskView::autoCleanSummary(const platform::Preferences &defaults) {
    int on = 0;
    for (const DiskAutoClean::Target target : DiskAutoClean::allTargets) {
        if (defaults.boolValue(DiskAutoClean::enabledKey(target)).value_or(false)) {
            ++on;
        }
    }
    if (on == 0) {
        return QStringLiteral("Off");
    }
    return on == 1 ? QStringLiteral("1 kind") : QString::number(on) + QStringLiteral(" kinds");
}

std::optional<QString> DiskView::sharingSummary(const std::optional<WorktreeSnapshot> &snapshot) {
    if (!snapshot) {
        return std::nullopt;
    }
    int withFolders = 0;
    int sharing = 0;
    for (const WorktreeSnapshot::Repository &repository : snapshot->repositories) {
        if (repository.shareable.isEmpty()) {
            continue;
        }
        ++withFolders;
        const bool all = std::all_of(repository.shareable.begin(), repository.shareable.end(),
                                     [&](const QString &name) { return repository.shared.contains(name); });
        if (all) {
            ++sharing;
        }
    }
    if (withFolders == 0) {
        return QStringLiteral("Nothing to share");
    }
    if (sharing == 0) {
        return QStringLiteral("Off");
    }
    return QString::number(sharing) + QStringLiteral(" of ") + QString::number(withFolders) + QStringLiteral(" repos");
}

QList<DiskView::Pile> DiskView::pileList(const DiskMonitor &monitor) {
    return pileList(monitor.worktrees().snapshot(), monitor.items());
}

QList<DiskView::Pile> DiskView::pileList(const std::optional<WorktreeSnapshot> &snapshot,
                                         const std::optional<QList<DiskItem>> &items) {
    QList<Pile> piles;
    if (snapshot) {
        const std::vector<Worktree> all = snapshot->allTrees();
        // Until every worktree is measured the merged sum could still move between piles and the held ones.
        if (std::all_of(all.begin(), all.end(), [](const Worktree &tree) { return tree.bytes.has_value(); })) {
            qint64 bytes = 0;
            for (const Worktree &tree : snapshot->mergedTrees()) {
                bytes += tree.bytes.value_or(0);
            }
            piles.append({QStringLiteral("worktrees"), QStringLiteral("Worktrees"),
                          QStringLiteral("Checkouts your agents left behind, already merged."),
                          QStringLiteral("branches"), bytes, Page::worktrees()});
        }
    }
    struct Fixed {
        DiskItem::Kind kind;
        const char *title;
        const char *caption;
        const char *art;
    };
    static const Fixed kinds[] = {
        {DiskItem::Kind::scratch, "Scratch", "Temporary files from past sessions.", "sheets"},
        {DiskItem::Kind::version, "Old versions", "Copies of Claude Code that updates left behind.", "stack"},
        {DiskItem::Kind::build, "Build folders", "Xcode builds for checkouts that no longer exist.", "hammer"},
        {DiskItem::Kind::npx, "npx tools", "Tools npx fetched and has not used for a month.", "parcel"},
    };
    for (const Fixed &fixed : kinds) {
        qint64 bytes = 0;
        bool known = true;
        for (const DiskItem &item : items.value_or(QList<DiskItem>())) {
            if (item.kind != fixed.kind || !item.state.isClearable()) {
                continue;
            }
            if (!item.bytes) {
                known = false;
                break;
            }
            bytes += *item.bytes;
        }
        if (known) {
            piles.append({DiskItem::kindRawValue(fixed.kind), QString::fromUtf8(fixed.title),
                          QString::fromUtf8(fixed.caption), QString::fromUtf8(fixed.art), bytes,
                          Page::items(fixed.kind)});
        }
    }
    piles.removeIf([](const Pile &pile) { return pile.bytes <= 0; });
    std::stable_sort(piles.begin(), piles.end(), [](const Pile &a, const Pile &b) { return a.bytes > b.bytes; });
    return piles;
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
