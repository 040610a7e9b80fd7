/*
 * Turns the disk monitor's latest worktree scan into the texts, cards and questions of a page.
 * readMonitor() copies the monitor's state into one Snapshot; the page state, notes, pills and
 * cards are computed from that copy on each call, and changed() is emitted when the copy, the
 * asker or a card's folding changes. Removal goes the other way: an action finds its worktrees in
 * the current copy, builds a DiskQuestion that carries them by value, and hands it to the asker.
 * Nothing is removed until that question's action runs.
 */
#include "worktrees/WorktreesPageModel.h"

#include "crew/team/RelativeAge.h"
#include "disk/ByteCountText.h"
#include "disk/DiskAccess.h"
#include "disk/DiskMonitor.h"
#include "disk/DiskStyle.h"
#include "platform/Workspace.h"
#include "service/FireAndForget.h"
#include "sounds/SoundChoice.h"

#include <algorithm>
#include <memory>

namespace tarnwick {

using Case = Worktree::State::Case;

namespace {

// Takes its parameters by value because a coroutine copies them into its frame; references to the
// caller's temporaries would dangle after the first suspension.
QCoro::Task<void> revealWith(std::shared_ptr<platform::Workspace> workspace, QString path) {
    co_await workspace->reveal(path);
}

// The pointer is null when the page had no monitor or the monitor has since been destroyed; the
// call then ends without doing anything.
QCoro::Task<void> allowWith(QPointer<DiskMonitor> disk) {
    if (disk.isNull()) {
        co_return;
    }
    co_await disk->allowProtectedFolders();
}

// Lower ranks are listed first. Merged comes last of the named states, so a shortened list hides
// merged rows before others. States that share a rank are told apart by size and name in
// sortTrees(). The switches over the state have no default label, so a compiler that warns about
// unhandled enumerators points at each place a new state must be added.
int rank(const Worktree::State &state) {
    switch (state.kind()) {
    case Case::inUse:
        return 0;
    case Case::unsaved:
        return 1;
    case Case::unmerged:
    case Case::holdsIgnored:
        return 2;
    case Case::unchecked:
        return 3;
    case Case::orphaned:
    case Case::partlyRemoved:
        return 4;
    case Case::merged:
        return 5;
    }
    return 6;
}

// The first three names joined with ", ", then " and N more" for the rest.
QString firstThree(const QStringList &names) {
    // Five names a to e give "a, b, c and 2 more"; three or fewer are simply joined, and an empty
    // list gives an empty text.
    QString text = names.mid(0, 3).join(QStringLiteral(", "));
    if (names.size() > 3) {
        text += QStringLiteral(" and ") + QString::number(names.size() - 3) + QStringLiteral(" more");
    }
    return text;
}

// Tests whether a size is known, not whether it is zero: an unknown size gives an empty text, 0 is
// still written out.
QString sizeWords(std::optional<qint64> bytes) {
    return bytes ? ByteCountText::numeric(*bytes) : QString();
}

} // namespace

WorktreesPageModel::WorktreesPageModel(QObject *parent)
    : QObject(parent) {
    revealPath = [](const QString &path) {
        // The workspace travels with the call, so the reveal can end after this page has gone.
        fireAndForget(revealWith(std::make_shared<platform::Workspace>(), path));
    };
    now = [] { return QDateTime::currentDateTime(); };
}

// With inUseTrees() and WorktreeSnapshot::mergedTrees() this splits allTrees() into three groups
// that share no tree and leave none out. A change to one condition has to be matched in the
// others.
std::vector<Worktree> WorktreesPageModel::otherTrees(const WorktreeSnapshot &snapshot) {
    std::vector<Worktree> chosen;
    for (const Worktree &tree : snapshot.allTrees()) {
        // A merged one that can never be removed is listed with the rest, saying why it stays.
        if ((tree.state.kind() != Case::merged || tree.neverRemovable) && tree.state.kind() != Case::inUse) {
            chosen.push_back(tree);
        }
    }
    return chosen;
}

std::vector<Worktree> WorktreesPageModel::inUseTrees(const WorktreeSnapshot &snapshot) {
    std::vector<Worktree> chosen;
    for (const Worktree &tree : snapshot.allTrees()) {
        if (tree.state.kind() == Case::inUse) {
            chosen.push_back(tree);
        }
    }
    return chosen;
}

// Sorts its own copy by rank, then by size with the largest first, then by folder name. An unknown
// size counts as 0: an unsaved tree of unknown size still precedes merged trees of 9 and 5 MB,
// which follow in that order. Trees equal in all three keep the order of the scan.
std::vector<Worktree> WorktreesPageModel::sortTrees(std::vector<Worktree> trees) {
    std::stable_sort(trees.begin(), trees.end(), [](const Worktree &a, const Worktree &b) {
        if (rank(a.state) != rank(b.state)) {
            return rank(a.state) < rank(b.state);
        }
        const qint64 sizeA = a.bytes.value_or(0);
        const qint64 sizeB = b.bytes.value_or(0);
        if (sizeA != sizeB) {
            return sizeA > sizeB;
        }
        return compareLikeFileManager(folderName(a.path), folderName(b.path)) < 0;
    });
    return trees;
}

QString WorktreesPageModel::folderName(const QString &path) {
    // Empty sections are skipped, so a trailing slash does no harm: "/a/b/" and "/a/b" both give
    // "b".
    return path.section(QLatin1Char('/'), -1, -1, QString::SectionSkipEmpty);
}

// One unknown size makes the whole total unknown, so that no sum is shown that is too small. An
// empty list has a known total of 0.
std::optional<qint64> WorktreesPageModel::totalBytes(const std::vector<Worktree> &trees) {
    qint64 total = 0;
    for (const Worktree &tree : trees) {
        if (!tree.bytes) {
            return std::nullopt;
        }
        total += *tree.bytes;
    }
    return total;
}

QString WorktreesPageModel::summary(const std::vector<Worktree> &trees) {
    const qsizetype count = qsizetype(trees.size());
    // Two trees with known sizes give "2 · " and their total; if either size is missing, the text
    // is "2 worktrees".
    if (const std::optional<qint64> total = totalBytes(trees)) {
        return QString::number(count) + QStringLiteral(" · ") + ByteCountText::numeric(*total);
    }
    return count == 1 ? QStringLiteral("1 worktree") : QString::number(count) + QStringLiteral(" worktrees");
}

// Expects the list in sortTrees() order, because cards() shows the first shownWhenTruncated
// entries of that same order and this describes the rest. If that constant were 4, ten trees would
// leave 6 hidden, and entries 4 to 9 would all have to be merged for "6 more, all merged".
QString WorktreesPageModel::moreLabel(const std::vector<Worktree> &sorted) {
    const qsizetype hidden = qsizetype(sorted.size()) - shownWhenTruncated;
    // Starts false when nothing is hidden; otherwise the loop, finding nothing to test, would
    // leave "0 more, all merged". A list shorter than the limit makes the count negative, which is
    // raised to 0 below.
    bool allMerged = hidden > 0;
    for (size_t i = shownWhenTruncated; i < sorted.size(); ++i) {
        allMerged = allMerged && sorted[i].state.kind() == Case::merged;
    }
    return QString::number(std::max<qsizetype>(hidden, 0)) +
           (allMerged ? QStringLiteral(" more, all merged") : QStringLiteral(" more"));
}

QString WorktreesPageModel::pillTitle(const std::vector<Worktree> &merged, bool isClearing) {
    // Comes before the clearing test, so the title is empty without merged trees even while a
    // clearing runs.
    if (merged.empty()) {
        return {};
    }
    if (isClearing) {
        return QStringLiteral("Removing");
    }
    if (const std::optional<qint64> total = totalBytes(merged)) {
        return QStringLiteral("Remove merged · ") + ByteCountText::numeric(*total);
    }
    return QStringLiteral("Remove merged");
}

QString WorktreesPageModel::blockedNote(const QStringList &blocked) {
    if (blocked.isEmpty()) {
        return {};
    }
    return QStringLiteral("The system is not letting Tarnwick look in ") + DiskAccess::joinedList(blocked) +
           QStringLiteral(".");
}

QString WorktreesPageModel::uncheckedNote(const QStringList &unchecked) {
    if (unchecked.isEmpty()) {
        return {};
    }
    // The verb follows the number of places: one "has not been checked", two "have not been
    // checked".
    return DiskAccess::joinedList(unchecked) +
           (unchecked.size() == 1 ? QStringLiteral(" has") : QStringLiteral(" have")) +
           QStringLiteral(" not been checked.");
}

QString WorktreesPageModel::label(const Worktree::State &state) {
    switch (state.kind()) {
    case Case::merged:
        return QStringLiteral("Merged");
    case Case::unmerged:
        return QStringLiteral("Not merged");
    case Case::holdsIgnored:
        return QStringLiteral("Holds files git ignores");
    case Case::inUse:
        return QStringLiteral("In use");
    case Case::orphaned:
        return QStringLiteral("Unknown to git");
    case Case::partlyRemoved:
        return QStringLiteral("Partly removed");
    case Case::unchecked:
        return QStringLiteral("Not checked");
    case Case::unsaved: {
        // The number of entries in changes() is what the chip shows: none gives "Unsaved work",
        // one "1 unsaved file", four "4 unsaved files".
        const qsizetype files = state.changes().size();
        // What it holds inside may be commits alone: no count of files would be true then.
        if (files == 0) {
            return QStringLiteral("Unsaved work");
        }
        return files == 1 ? QStringLiteral("1 unsaved file")
                          : QString::number(files) + QStringLiteral(" unsaved files");
    }
    }
    return {};
}

int WorktreesPageModel::tone(const Worktree::State &state) {
    switch (state.kind()) {
    case Case::merged:
        return DiskStyle::Good;
    case Case::inUse:
        return DiskStyle::Busy;
    case Case::unsaved:
        return DiskStyle::Warn;
    // The warning tone is kept for unsaved work alone; states that leave the question open, such
    // as unchecked or orphaned, stay plain.
    case Case::unmerged:
    case Case::holdsIgnored:
    case Case::orphaned:
    case Case::partlyRemoved:
    case Case::unchecked:
        return DiskStyle::Plain;
    }
    return DiskStyle::Plain;
}

QString WorktreesPageModel::explanation(const Worktree::State &state) {
    switch (state.kind()) {
    case Case::merged:
        return QStringLiteral("Everything on its branch is already in the main branch.");
    case Case::unmerged:
        return QStringLiteral("Its commits are not in the main branch as last fetched, or main has since changed the "
                              "same lines. They stay on the branch.");
    case Case::holdsIgnored:
        return QStringLiteral("Its commits are in the main branch, but it holds files git ignores, which are in no "
                              "commit. Removing it would delete them, so it is removed only when you ask.");
    case Case::inUse:
        // The hour is written into the text and does not follow WorktreeSnapshot::recentLogAge
        // (3600 seconds) if that is changed.
        return QStringLiteral("A session wrote here in the last hour, or git holds a lock on it.");
    case Case::orphaned:
        return QStringLiteral("A folder git does not list as a worktree of this repository.");
    case Case::partlyRemoved:
        return QStringLiteral("Git began removing this worktree and stopped before it finished. Git can finish it.");
    case Case::unchecked:
        return QStringLiteral("Git was not run in this checkout.");
    case Case::unsaved:
        return QStringLiteral(
            "Files that are in no commit. Removing the worktree would lose them, so it is left alone.");
    }
    return {};
}

// None means the state has nothing of its own to say, and noteLine() then falls back to branch and
// age. An unsaved state without listed changes gives an empty text, which is not the same as none.
std::optional<QString> WorktreesPageModel::note(const Worktree::State &state) {
    switch (state.kind()) {
    case Case::unsaved:
        return firstThree(state.changes());
    case Case::unchecked:
        return state.reason();
    case Case::orphaned:
        return QStringLiteral("Not a worktree git knows, so not checked for unsaved work");
    case Case::partlyRemoved:
        return QStringLiteral("Git stopped part-way through removing it");
    case Case::merged:
    case Case::unmerged:
    case Case::holdsIgnored:
    case Case::inUse:
        return std::nullopt;
    }
    return std::nullopt;
}

QString WorktreesPageModel::noteLine(const Worktree &tree, const QDateTime &now) {
    // Work inside work is what the user would least expect to lose: it is named before its own changes.
    if (tree.state.kind() == Case::unsaved && tree.heldWork) {
        return *tree.heldWork;
    }
    if (const std::optional<QString> imposed = note(tree.state)) {
        return *imposed;
    }
    // Only the parts that are known are joined, so a missing branch or date leaves no stray
    // separator; without either the line is empty.
    QStringList parts;
    if (tree.branch && !tree.branch->isEmpty()) {
        parts << *tree.branch;
    }
    if (tree.lastUsed) {
        parts << relativeAge(*tree.lastUsed, now);
    }
    return parts.join(QStringLiteral(" · "));
}

// Builds the map one row is shown from. The action chosen here has to agree with removeTree(),
// which picks its question from the same states: "remove" leads to removeQuestion(), "trash" to
// trashQuestion() and "finish" to finishQuestion(). "show" is for states removeTree() does not act
// on, and a tree in use gets no action.
QVariantMap WorktreesPageModel::row(const Worktree &tree, const QSet<QString> &removing, const QDateTime &now) {
    QString action;
    QString actionHelp;
    switch (tree.state.kind()) {
    case Case::unsaved:
    case Case::unchecked:
        action = QStringLiteral("show");
        actionHelp = QStringLiteral("Show the folder in the file manager");
        break;
    case Case::merged:
    case Case::unmerged:
    case Case::holdsIgnored:
        action = QStringLiteral("remove");
        break;
    case Case::orphaned:
        action = QStringLiteral("trash");
        actionHelp = QStringLiteral("Move the folder to the Trash");
        break;
    case Case::partlyRemoved:
        action = QStringLiteral("finish");
        actionHelp = QStringLiteral("Let git finish removing it");
        break;
    case Case::inUse:
        break;
    }
    // Nothing is offered that can never go through; the row says why instead.
    if (tree.neverRemovable) {
        action.clear();
        actionHelp.clear();
    }
    // The tick uses the same condition as WorktreeSnapshot::mergedTrees(), so the ticked rows are
    // those that removeMerged() asks about. A tree that can never be removed shows that reason in
    // place of its usual note.
    return {{QStringLiteral("path"), tree.path},
            {QStringLiteral("name"), folderName(tree.path)},
            {QStringLiteral("note"), tree.neverRemovable ? *tree.neverRemovable : noteLine(tree, now)},
            {QStringLiteral("chip"), label(tree.state)},
            {QStringLiteral("chipTone"), tone(tree.state)},
            {QStringLiteral("tick"), tree.state.kind() == Case::merged && !tree.neverRemovable},
            {QStringLiteral("chipHelp"), explanation(tree.state)},
            {QStringLiteral("sizeText"), sizeWords(tree.bytes)},
            {QStringLiteral("action"), action},
            {QStringLiteral("actionHelp"), actionHelp},
            {QStringLiteral("removing"), removing.contains(tree.path)}};
}

namespace {

// Binds the trees to the question by value. The answer may come after a newer scan has replaced
// the snapshot, and the action must still concern the trees the question described.
DiskQuestion::Action runOf(WorktreesPageModel::Remove remove, std::vector<Worktree> trees) {
    // This lambda is not a coroutine itself: it calls on and returns the resulting task, so its
    // own body never resumes after a suspension, when its captures might be gone.
    return [remove = std::move(remove), trees = std::move(trees)]() -> QCoro::Task<void> {
        // Without a callback the action still returns a task, one that ends at once, so it can be
        // awaited in either case. The inner lambda captures nothing, so its frame refers to
        // nothing that dies with it.
        if (!remove) {
            return []() -> QCoro::Task<void> { co_return; }();
        }
        return remove(trees);
    };
}

} // namespace

DiskQuestion WorktreesPageModel::removeAllQuestion(const std::vector<Worktree> &merged, Remove remove) {
    const qsizetype count = qsizetype(merged.size());
    const QString title = QStringLiteral("Remove ") +
                          (count == 1 ? QStringLiteral("1 merged worktree")
                                      : QString::number(count) + QStringLiteral(" merged worktrees")) +
                          QStringLiteral("?");
    QString message;
    // The sentence about freed space is left out altogether when one size is unknown; the question
    // is asked all the same.
    if (const std::optional<qint64> total = totalBytes(merged)) {
        message = QStringLiteral("Frees ") + ByteCountText::numeric(*total) + QStringLiteral(". ");
    }
    message += QStringLiteral("Every branch stays, and nothing with unsaved work is touched.");
    return DiskQuestion(QStringLiteral("trash"), title, message, QStringLiteral("Remove"),
                        runOf(std::move(remove), merged));
}

DiskQuestion WorktreesPageModel::removeQuestion(const Worktree &tree, Remove remove) {
    QString message;
    if (tree.bytes) {
        message = QStringLiteral("Frees ") + ByteCountText::numeric(*tree.bytes) + QStringLiteral(". ");
    }
    // Only an unmerged tree needs to be told where its commits remain: on the named branch or,
    // when the branch is absent or empty, in the repository at large.
    if (tree.state.kind() != Case::unmerged) {
        message += QStringLiteral("Its branch stays.");
    } else if (tree.branch && !tree.branch->isEmpty()) {
        message += QStringLiteral("Its commits stay on ") + *tree.branch + QStringLiteral(".");
    } else {
        message += QStringLiteral("Its commits stay in the repository.");
    }
    // Ignored files are in no commit, so the question names them whatever the state; four of them
    // read as the first three "and 1 more".
    if (!tree.ignored.isEmpty()) {
        message += QStringLiteral(" It also deletes what git ignores in it: ") + firstThree(tree.ignored) +
                   QStringLiteral(".");
    }
    return DiskQuestion(QStringLiteral("trash"),
                        QStringLiteral("Remove worktree \u201C") + folderName(tree.path) + QStringLiteral("\u201D?"),
                        message, QStringLiteral("Remove"), runOf(std::move(remove), {tree}));
}

DiskQuestion WorktreesPageModel::finishQuestion(const Worktree &tree, Remove remove) {
    QString message = QStringLiteral("Git began removing it and stopped before it finished. Git puts back its link, "
                                     "checks that only what it already deleted is missing, and removes the rest.");
    if (tree.bytes) {
        message = QStringLiteral("Frees ") + ByteCountText::numeric(*tree.bytes) + QStringLiteral(". ") + message;
    }
    return DiskQuestion(QStringLiteral("trash"),
                        QStringLiteral("Let git finish removing \u201C") + folderName(tree.path) +
                            QStringLiteral("\u201D?"),
                        message, QStringLiteral("Finish"), runOf(std::move(remove), {tree}));
}

DiskQuestion WorktreesPageModel::trashQuestion(const Worktree &tree, Remove remove) {
    QString message = QStringLiteral("Git has no record of this folder, so it was not checked for unsaved work.");
    // Speaks of space taken rather than freed, because a folder in the Trash still occupies the
    // disk until the Trash is emptied.
    if (tree.bytes) {
        message += QStringLiteral(" It takes ") + ByteCountText::numeric(*tree.bytes) +
                   QStringLiteral(", which comes back when you empty the Trash.");
    }
    return DiskQuestion(QStringLiteral("trash"),
                        QStringLiteral("Move \u201C") + folderName(tree.path) + QStringLiteral("\u201D to the Trash?"),
                        message, QStringLiteral("Move to Trash"), runOf(std::move(remove), {tree}));
}

// Uses nothing of the page, so a removal can finish after the page is gone. The trees are taken by
// value, since they must live in the coroutine's frame.
QCoro::Task<void> WorktreesPageModel::removeAndAnnounce(QPointer<DiskMonitor> disk, std::vector<Worktree> trees) {
    if (disk.isNull()) {
        co_return;
    }
    const WorktreeMonitoring::Outcome outcome = co_await disk->worktrees().remove(std::move(trees));
    // The monitor may have been destroyed while the removal was awaited, so the earlier test no
    // longer holds and has to be repeated before announcing.
    if (disk.isNull()) {
        co_return;
    }
    disk->announce(outcome.freed, outcome.removed, outcome.trashed, outcome.trashedBytes);
}

// The keys "remove", "trash", "finish" and "show" are also the action values that row() gives;
// renaming one means renaming the other.
QVariantMap WorktreesPageModel::texts() {
    return {
        {QStringLiteral("title"), QStringLiteral("Worktrees")},
        {QStringLiteral("about"), QStringLiteral("Checkouts your agents left behind.")},
        {QStringLiteral("loading"), QStringLiteral("Looking for worktrees")},
        {QStringLiteral("emptyTitle"), QStringLiteral("No worktrees left behind")},
        {QStringLiteral("emptyText"),
         QStringLiteral("When an agent leaves a checkout in a repository, it is listed here.")},
        {QStringLiteral("blockedHelp"), QStringLiteral("Allow it in the folder's permissions.")},
        {QStringLiteral("promptText"),
         QStringLiteral("Your agents worked in repositories there. Their worktrees are inside.")},
        {QStringLiteral("privacyRead"), QStringLiteral("Only worktree names, sizes and git status are read.")},
        {QStringLiteral("privacyUpload"), QStringLiteral("Nothing is uploaded, and nothing is removed unasked.")},
        {QStringLiteral("remove"), QStringLiteral("Remove")},
        {QStringLiteral("trash"), QStringLiteral("Trash")},
        {QStringLiteral("finish"), QStringLiteral("Finish")},
        {QStringLiteral("show"), QStringLiteral("Show")},
        {QStringLiteral("removing"), QStringLiteral("Removing")},
        {QStringLiteral("collapsed"), QStringLiteral("Collapsed")},
        {QStringLiteral("expanded"), QStringLiteral("Expanded")},
    };
}

void WorktreesPageModel::setDiskObject(QObject *disk) {
    // When the link ends up without a monitor, the last scan is replaced by an empty Snapshot, as
    // readMonitor() returns early without a monitor and would leave the old worktrees standing.
    if (link_.hold(disk, this, [this] { readMonitor(); }) && link_.monitor() == nullptr) {
        setSnapshot(Snapshot());
    }
}

void WorktreesPageModel::setAsker(QObject *asker) {
    // Setting the same asker again emits nothing, which spares listeners a needless refresh.
    if (asker == asker_) {
        return;
    }
    asker_ = asker;
    emit changed();
}

void WorktreesPageModel::readMonitor() {
    DiskMonitor *disk = link_.monitor();
    if (disk == nullptr) {
        return;
    }
    const WorktreeMonitoring &worktrees = disk->worktrees();
    // The scan and the three progress values are replaced together, so a listener to changed()
    // does not see a new scan beside old progress.
    setSnapshot(Snapshot{worktrees.snapshot(), worktrees.isRefreshing(), worktrees.removing(), disk->isClearing()});
}

// Emits without comparing old and new, so each reading of the monitor causes a refresh even when
// nothing differs.
void WorktreesPageModel::setSnapshot(Snapshot snapshot) {
    snapshot_ = std::move(snapshot);
    emit changed();
}

std::vector<Worktree> WorktreesPageModel::merged() const {
    return snapshot_.worktrees ? snapshot_.worktrees->mergedTrees() : std::vector<Worktree>();
}

// Returns a copy because allTrees() builds a temporary list, and a pointer into it would dangle.
// Paths are compared as exact text, so callers must pass the path as row() gave it.
std::optional<Worktree> WorktreesPageModel::tree(const QString &path) const {
    if (snapshot_.worktrees) {
        for (const Worktree &one : snapshot_.worktrees->allTrees()) {
            if (one.path == path) {
                return one;
            }
        }
    }
    return std::nullopt;
}

QString WorktreesPageModel::state() const {
    if (!snapshot_.worktrees) {
        return QStringLiteral("loading");
    }
    const WorktreeSnapshot &shot = *snapshot_.worktrees;
    const bool anyTree = !shot.allTrees().empty();
    // Tested before the list case: with no trees, one unchecked place and one blocked place the
    // page prompts rather than showing an empty list. Once any tree is found the list wins, and
    // uncheckedNote() mentions the unchecked places there.
    if (!anyTree && !shot.unchecked.isEmpty()) {
        return QStringLiteral("prompt");
    }
    if (anyTree || !shot.blocked.isEmpty()) {
        return QStringLiteral("list");
    }
    return QStringLiteral("empty");
}

QString WorktreesPageModel::pillTitle() const {
    return pillTitle(merged(), snapshot_.isClearing);
}

QString WorktreesPageModel::blockedNote() const {
    return snapshot_.worktrees ? blockedNote(snapshot_.worktrees->blocked) : QString();
}

QString WorktreesPageModel::uncheckedNote() const {
    // The state "list" is only reached with a scan present, which is why the pointer is used here
    // without a test of its own.
    return state() == QLatin1String("list") ? uncheckedNote(snapshot_.worktrees->unchecked) : QString();
}

QString WorktreesPageModel::checkPill() const {
    return snapshot_.isRefreshing ? QStringLiteral("Checking") : QStringLiteral("Check");
}

QString WorktreesPageModel::promptTitle() const {
    return snapshot_.worktrees
               ? QStringLiteral("Check ") + DiskAccess::joinedList(snapshot_.worktrees->unchecked) + QStringLiteral("?")
               : QString();
}

QString WorktreesPageModel::promptPill() const {
    // Tested first, so the pill reads "Checking" even before a first scan exists. Otherwise it
    // names the same places as promptTitle(), without the question mark.
    if (snapshot_.isRefreshing) {
        return QStringLiteral("Checking");
    }
    return snapshot_.worktrees ? QStringLiteral("Check ") + DiskAccess::joinedList(snapshot_.worktrees->unchecked)
                               : QString();
}

QVariantList WorktreesPageModel::cards() const {
    QVariantList cards;
    if (!snapshot_.worktrees) {
        return cards;
    }
    // One moment is taken for all cards, so ages in the same reading are measured from the same
    // time.
    const QDateTime time = at();
    for (const WorktreeSnapshot::Repository &repository : snapshot_.worktrees->repositories) {
        const std::vector<Worktree> sorted = sortTrees(repository.trees);
        // Two limits work together: up to shownAtMost trees are shown in full, and a longer list
        // is cut to shownWhenTruncated. The loop below relies on shownWhenTruncated being at most
        // shownAtMost + 1; a larger value would index past the end of a list just over the limit.
        const bool all = showingAll_.contains(repository.root) || int(sorted.size()) <= shownAtMost;
        const bool expanded = !collapsed_.contains(repository.root);
        QVariantList rows;
        if (expanded) {
            const size_t shown = all ? sorted.size() : size_t(shownWhenTruncated);
            for (size_t i = 0; i < shown; ++i) {
                rows.append(row(sorted[i], snapshot_.removing, time));
            }
        }
        // A collapsed card has no rows and is not marked truncated, but its summary still covers
        // all its trees.
        cards.append(QVariantMap{{QStringLiteral("root"), repository.root},
                                 {QStringLiteral("name"), folderName(repository.root)},
                                 {QStringLiteral("summary"), summary(sorted)},
                                 {QStringLiteral("expanded"), expanded},
                                 {QStringLiteral("truncated"), expanded && !all},
                                 {QStringLiteral("moreLabel"), all ? QString() : moreLabel(sorted)},
                                 {QStringLiteral("rows"), rows},
                                 {QStringLiteral("rowCount"), int(rows.size())}});
    }
    return cards;
}

int WorktreesPageModel::cardCount() const {
    return snapshot_.worktrees ? int(snapshot_.worktrees->repositories.size()) : 0;
}

WorktreesPageModel::Remove WorktreesPageModel::remover() const {
    // A callback that has been set replaces the whole route through the monitor, the announcement
    // included.
    if (remove) {
        return remove;
    }
    // The question may outlive the page: it holds the disk monitor, not the page.
    return [disk = QPointer<DiskMonitor>(link_.monitor())](std::vector<Worktree> trees) {
        return removeAndAnnounce(disk, std::move(trees));
    };
}

// A set callback comes first, then the asker object. With neither, the question is dropped and its
// action never runs.
void WorktreesPageModel::ask(const DiskQuestion &question) {
    if (ask_) {
        ask_(question);
        return;
    }
    if (asker_ != nullptr) {
        // The method is looked up by name at run time, so the asker needs an invokable "ask" that
        // takes a QVariant; the compiler cannot check this, and the result of the call is not
        // looked at.
        QMetaObject::invokeMethod(asker_, "ask", Q_ARG(QVariant, QVariant::fromValue(question)));
    }
}

void WorktreesPageModel::removeMerged() {
    // Reads the trees once and uses that list for both the test and the question, so the count,
    // the size and the removal concern the same trees.
    const std::vector<Worktree> trees = merged();
    if (trees.empty() || snapshot_.isClearing) {
        return;
    }
    ask(removeAllQuestion(trees, remover()));
}

void WorktreesPageModel::toggle(const QString &root) {
    // remove() tells whether the root was in the set, so one call both tests and expands; an
    // absent root is added and thereby collapsed. Only collapsed roots are stored, so a repository
    // not seen before starts expanded, and the choice outlasts later scans.
    if (!collapsed_.remove(root)) {
        collapsed_.insert(root);
    }
    emit changed();
}

void WorktreesPageModel::showAll(const QString &root) {
    // The root is remembered apart from the scan, so the full list stays open when a new snapshot
    // arrives.
    showingAll_.insert(root);
    emit changed();
}

void WorktreesPageModel::removeTree(const QString &path) {
    const std::optional<Worktree> found = tree(path);
    // The path is looked up again because the row may come from an earlier scan. A tree that is
    // gone, already being removed, or caught up in a running clearing raises no question.
    if (!found || snapshot_.isClearing || snapshot_.removing.contains(path)) {
        return;
    }
    const Case kind = found->state.kind();
    if (found->neverRemovable) {
        return;
    }
    // States in use, unsaved and unchecked match no branch, so a call for them ends without a
    // question, whatever row the call came from.
    if (kind == Case::merged || kind == Case::unmerged || kind == Case::holdsIgnored) {
        ask(removeQuestion(*found, remover()));
    } else if (kind == Case::orphaned) {
        ask(trashQuestion(*found, remover()));
    } else if (kind == Case::partlyRemoved) {
        ask(finishQuestion(*found, remover()));
    }
}

void WorktreesPageModel::show(const QString &path) {
    // Only a listed worktree's own folder is ever handed to the file manager.
    if (tree(path) && revealPath) {
        revealPath(path);
    }
}

void WorktreesPageModel::allowFolders() {
    if (allowProtectedFolders) {
        allowProtectedFolders();
        return;
    }
    // The task gets a guarded pointer to the monitor and nothing of the page, so it can run on
    // after the page has gone.
    fireAndForget(allowWith(QPointer<DiskMonitor>(link_.monitor())));
}

} // namespace tarnwick

#include "moc_WorktreesPageModel.cpp"
