#pragma once

#include "disk/DiskItem.h"

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>

namespace tarnwick {

class DiskMonitor;
struct WorktreeSnapshot;

namespace platform {
class Preferences;
}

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

    class Page;

    // The overview's hero lines and the clear-everything question's message, from the totals.
    static QString heroTop(const Totals &totals);
    static QString heroAccent(const Totals &totals);
    // "Frees 5 GB. Branches and your session history stay."
    static QString clearEverythingMessage(qint64 ready);
    // The result notice's second line, for bytes still in the Trash (1 or more).
    static QString trashLine(qint64 trashedBytes);
    // The kept banner's heading over that many lines (1 or more).
    static QString keptHeading(qsizetype lines);

    // The "Keep it small" tags: the auto-clean switches that are on ("Off", "1 kind", "2 kinds"), and how many
    // repositories with folders to share share all of them (none without a worktree scan).
    static QString autoCleanSummary(const platform::Preferences &defaults);
    static std::optional<QString> sharingSummary(const std::optional<WorktreeSnapshot> &snapshot);

    // One kind of leftover ready to go, as a card on the overview.
    struct Pile;
    // The piles with something in them, biggest first (equal sizes in building order). A pile waits until
    // every item it sums has a size.
    static QList<Pile> pileList(const DiskMonitor &monitor);
    static QList<Pile> pileList(const std::optional<WorktreeSnapshot> &snapshot,
                                const std::optional<QList<DiskItem>> &items);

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

    struct Pile {
        // "worktrees", or the kind's raw value.
        QString id;
        QString title;
        QString caption;
        // The DiskArt kind's name.
        QString art;
        qint64 bytes = 0;
        Page page;
        bool operator==(const Pile &) const = default;
    };
};

// The case's position, then for an `items` page its kind.
size_t qHash(const DiskView::Page &page, size_t seed = 0) noexcept;

} // namespace tarnwick
