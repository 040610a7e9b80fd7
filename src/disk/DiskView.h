#pragma once

#include "disk/DiskItem.h"

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>

namespace tarnwick {

class DiskMonitor;
struct WorktreeSnapshot;

// The clean-up feature's pages (the leftovers and the speed pages). The shell keeps the current one inside its
// place.
struct DiskView {
    DiskView() = delete;

    // The count phrase of two or more leftovers of a kind, for the clear question's title: "3 old versions".
    // A single item is named by its title instead.
    static QString countText(qsizetype count, DiskItem::Kind kind);

    // What the agents left on disk, in bytes, split by what may happen to it. The three byte values add up to
    // every size known; an unknown size counts 0 and keeps `measured` false.
    struct Totals {
        // Merged worktrees and the safe leftovers: what one step clears.
        qint64 ready = 0;
        // Worktrees that are neither merged nor in use (unsaved, unchecked, unmerged, orphaned).
        qint64 heldWorktrees = 0;
        // Worktrees in use, kept leftovers, clearable simulators and the session history.
        qint64 staying = 0;
        // Every worktree and leftover has a size and the session history is measured.
        bool measured = false;
        bool operator==(const Totals &) const = default;
    };
    static Totals totals(const DiskMonitor &monitor);
    // The same rule over the state it reads: no snapshot counts as no worktrees, no scan as no leftovers.
    static Totals totals(const std::optional<WorktreeSnapshot> &snapshot, const std::optional<QList<DiskItem>> &items,
                         std::optional<qint64> historyBytes);

    // One page per kind of leftover (`items`), and the fixed pages.
    class Page {
    public:
        enum class Case { items, overview, worktrees, automation, sharing, history, spotlight, backups, icloud };

        // The overview.
        Page() = default;
        // A fixed page; `items` without a kind is not a page, so it gives the overview.
        explicit Page(Case which)
            : case_(which == Case::items ? Case::overview : which) {}

        static Page items(DiskItem::Kind kind) {
            Page page;
            page.case_ = Case::items;
            page.kind_ = kind;
            return page;
        }
        static Page overview() { return Page(Case::overview); }
        static Page worktrees() { return Page(Case::worktrees); }
        static Page automation() { return Page(Case::automation); }
        static Page sharing() { return Page(Case::sharing); }
        static Page history() { return Page(Case::history); }
        static Page spotlight() { return Page(Case::spotlight); }
        static Page backups() { return Page(Case::backups); }
        static Page icloud() { return Page(Case::icloud); }

        Case kind() const { return case_; }
        // The kind of leftover of an `items` page; none for the others.
        std::optional<DiskItem::Kind> itemKind() const { return kind_; }

        // "items(scratch)", "overview", …: for logs and tests.
        QString name() const;

        bool operator==(const Page &) const = default;

    private:
        Case case_ = Case::overview;
        std::optional<DiskItem::Kind> kind_;
    };
};

// The case's position, then for an `items` page its kind.
size_t qHash(const DiskView::Page &page, size_t seed = 0) noexcept;

} // namespace tarnwick
