/*
 * Turns the values a speed monitor publishes into the rows, titles and texts that a QML page binds
 * to. readMonitor() gathers those values into one Snapshot, setSnapshot() stores it and emits
 * changed(), and the getters compute their answers from that snapshot whenever they are read.
 * Actions go the other way, through three replaceable functions, and do not touch the snapshot
 * themselves, so the page shows their effect only once another snapshot is set. The static
 * functions work from their arguments alone, which lets rows and titles be computed without a
 * monitor.
 */
#include "disk/BackupsPageModel.h"

#include "disk/ByteCountText.h"
#include "disk/MacSpeedMonitor.h"
#include "disk/SpotlightGuard.h"
#include "platform/Paths.h"
#include "service/FireAndForget.h"

namespace tarnwick {

BackupsPageModel::BackupsPageModel(QObject *parent)
    : QObject(parent)
    , home(platform::Paths::home()) {
    // The default actions look the monitor up when they are called, not here: none is attached yet
    // during construction, and a later one is picked up without replacing the functions. With no
    // monitor they do nothing. They capture this, so a copy must not outlive the model.
    skipRemaining = [this] {
        if (link_.monitor() != nullptr) {
            fireAndForget(link_.monitor()->skipRemaining());
        }
    };
    setSkipped = [this](BackupGuard::Group group, bool skip) {
        if (link_.monitor() != nullptr) {
            fireAndForget(link_.monitor()->setSkipped(group, skip));
        }
    };
    storeAutoSkip = [this](bool on) {
        if (link_.monitor() != nullptr) {
            link_.monitor()->setAutoSkip(on);
        }
    };
}

QString BackupsPageModel::groupTitle(BackupGuard::Group group) {
    switch (group) {
    case BackupGuard::Group::dependencies:
        return QStringLiteral("node_modules");
    case BackupGuard::Group::python:
        return QStringLiteral("Python environments");
    case BackupGuard::Group::build:
        return QStringLiteral("Build output");
    case BackupGuard::Group::xcode:
        return QStringLiteral("Xcode build folders");
    case BackupGuard::Group::caches:
        return QStringLiteral("Package caches");
    }
    // The switch has no default; this return only serves a value outside the enumerators, which
    // gives an empty title.
    return {};
}

QString BackupsPageModel::groupNote(BackupGuard::Group group) {
    switch (group) {
    case BackupGuard::Group::dependencies:
    case BackupGuard::Group::python:
        return QStringLiteral("An install brings it back");
    case BackupGuard::Group::build:
        return QStringLiteral("A build brings it back");
    case BackupGuard::Group::xcode:
        return QStringLiteral("Xcode rebuilds it");
    case BackupGuard::Group::caches:
        return QStringLiteral("Fetched again when needed");
    }
    return {};
}

QString BackupsPageModel::groupSymbol(BackupGuard::Group group) {
    switch (group) {
    case BackupGuard::Group::dependencies:
        return QStringLiteral("shippingbox");
    case BackupGuard::Group::python:
        return QStringLiteral("chevron.left.forwardslash.chevron.right");
    case BackupGuard::Group::build:
        return QStringLiteral("gearshape.2");
    case BackupGuard::Group::xcode:
        return QStringLiteral("hammer");
    case BackupGuard::Group::caches:
        return QStringLiteral("archivebox");
    }
    return {};
}

// Repositories are counted by name in a set, so two that share a name count once: folders in
// "app", "app" and "web" read "3 folders in 2 repos". An empty list gives "0 folders".
QString BackupsPageModel::summary(const QList<BackupGuard::Folder> &folders, const QString &home) {
    QSet<QString> repositories;
    for (const BackupGuard::Folder &folder : folders) {
        if (folder.repository) {
            repositories.insert(*folder.repository);
        }
    }
    const qsizetype n = folders.size();
    if (!repositories.isEmpty()) {
        const qsizetype r = repositories.size();
        return QString::number(n) + (n == 1 ? QStringLiteral(" folder in ") : QStringLiteral(" folders in ")) +
               QString::number(r) + (r == 1 ? QStringLiteral(" repo") : QStringLiteral(" repos"));
    }
    // Only a single folder without a repository gets here, so first() has an element to return.
    if (n == 1) {
        return SpotlightGuard::tildeForm(folders.first().path, home);
    }
    return QString::number(n) + QStringLiteral(" folders");
}

// Goes through allGroups() rather than the folders, so the order of the result does not depend on
// the order of the listing.
QList<BackupGuard::Group> BackupsPageModel::groups(const QList<BackupGuard::Folder> &folders, bool stillBackedUp) {
    QList<BackupGuard::Group> chosen;
    for (BackupGuard::Group group : BackupGuard::allGroups()) {
        bool present = false;
        bool unskipped = false;
        for (const BackupGuard::Folder &folder : folders) {
            if (folder.group == group) {
                present = true;
                unskipped = unskipped || !folder.skipped;
            }
        }
        // One unskipped folder is enough to make the whole group count as still backed up. With
        // two skipped folders and one unskipped, the group is returned for true and not for false,
        // so a present group lands in exactly one of the two lists.
        if (present && unskipped == stillBackedUp) {
            chosen.append(group);
        }
    }
    return chosen;
}

// Builds one row from the full folder list, picking out the group's own folders. The caption,
// summary and tooltip cover all of them, while the size may cover only the unskipped part. One
// folder in `changing` marks the whole row busy.
QVariantMap BackupsPageModel::row(BackupGuard::Group group, const QList<BackupGuard::Folder> &folders,
                                  const QSet<QString> &changing, const QString &home) {
    QList<BackupGuard::Folder> mine;
    QList<BackupGuard::Folder> unskipped;
    QStringList paths;
    bool busy = false;
    for (const BackupGuard::Folder &folder : folders) {
        if (folder.group != group) {
            continue;
        }
        mine.append(folder);
        paths.append(folder.path);
        busy = busy || changing.contains(folder.path);
        if (!folder.skipped) {
            unskipped.append(folder);
        }
    }
    // A group still backed up is sized by what backups still copy; a skipped one by all it holds.
    const QList<BackupGuard::Folder> &measured = unskipped.isEmpty() ? mine : unskipped;
    // The sum starts at 0 and becomes absent at the first unmeasured folder, so a partial total is
    // never shown as the group's size; sizeText is then empty.
    std::optional<qint64> bytes = 0;
    for (const BackupGuard::Folder &folder : measured) {
        if (!folder.bytes) {
            bytes.reset();
            break;
        }
        *bytes += *folder.bytes;
    }
    // This one flag sets both what the row says and what its link does: true gives "Skip" and no
    // chip, false gives "Back up" and the chip.
    const bool skip = !unskipped.isEmpty();
    return {{QStringLiteral("group"), int(group)},
            {QStringLiteral("symbol"), groupSymbol(group)},
            {QStringLiteral("title"), groupTitle(group)},
            {QStringLiteral("caption"), summary(mine, home) + QStringLiteral(" · ") + groupNote(group)},
            {QStringLiteral("summary"), summary(mine, home)},
            {QStringLiteral("note"), QStringLiteral(" · ") + groupNote(group)},
            {QStringLiteral("skippedChip"), !skip},
            {QStringLiteral("sizeText"), bytes ? ByteCountText::numeric(*bytes) : QString()},
            {QStringLiteral("linkTitle"), skip ? QStringLiteral("Skip") : QStringLiteral("Back up")},
            {QStringLiteral("skip"), skip},
            {QStringLiteral("busy"), busy},
            {QStringLiteral("tooltip"), paths.join(QLatin1Char('\n'))}};
}

// Stays empty while no listing has arrived and when no group is still backed up; skipAll() relies
// on that to refuse work.
QString BackupsPageModel::pillTitle(const Snapshot &snapshot) {
    if (!snapshot.backups || groups(*snapshot.backups, true).isEmpty()) {
        return {};
    }
    // Without a total the pill still appears, worded without a size.
    const std::optional<qint64> bytes = MacSpeedMonitor::unskippedBytes(snapshot.backups);
    if (!bytes) {
        return QStringLiteral("Skip them all");
    }
    return QStringLiteral("Skip ") + ByteCountText::numeric(*bytes);
}

QVariantMap BackupsPageModel::texts() {
    return {
        {QStringLiteral("title"), QStringLiteral("Backups")},
        {QStringLiteral("about"),
         QStringLiteral("Backups copy every node_modules and build folder again and again, though one install or "
                        "build brings it all back. Your code itself stays backed up.")},
        {QStringLiteral("setUpNote"),
         QStringLiteral("Backups aren't backing up this computer right now. Skipping still applies once they are.")},
        {QStringLiteral("loading"), QStringLiteral("Looking for rebuildable folders")},
        {QStringLiteral("emptyTitle"), QStringLiteral("Nothing to skip")},
        {QStringLiteral("emptyText"),
         QStringLiteral("Rebuildable folders in the repositories your agents work in show up here.")},
        {QStringLiteral("autoTitle"), QStringLiteral("Skip new ones automatically")},
        {QStringLiteral("autoDetail"), QStringLiteral("Checked when Tarnwick starts and when you open it")},
        {QStringLiteral("backedUpTitle"), QStringLiteral("Rebuildable, still backed up")},
        {QStringLiteral("skippedTitle"), QStringLiteral("Already skipped")},
        {QStringLiteral("skippedChip"), QStringLiteral("Skipped")},
        {QStringLiteral("note"),
         QStringLiteral("Nothing is deleted. Skipped folders stay on disk; only backups leave them out. No password "
                        "needed.")},
    };
}

QObject *BackupsPageModel::monitorObject() const {
    return link_.monitor();
}

// When the link reports a change and holds no monitor afterwards, the snapshot is reset, so the
// page returns to "loading" instead of keeping the old monitor's folders.
void BackupsPageModel::setMonitorObject(QObject *monitor) {
    if (link_.hold(monitor, this, [this] { readMonitor(); }) && link_.monitor() == nullptr) {
        setSnapshot(Snapshot());
    }
}

void BackupsPageModel::readMonitor() {
    if (link_.monitor() == nullptr) {
        return;
    }
    // The values are matched to Snapshot's fields by position, so their order here must follow the
    // declaration.
    setSnapshot(Snapshot{link_.monitor()->backups(), link_.monitor()->timeMachineSetUp(), link_.monitor()->problem(),
                         link_.monitor()->changing(), link_.monitor()->autoSkip()});
}

// Emits on every call, even for equal values; all the notifying properties share this one signal,
// so bindings to them are read again together.
void BackupsPageModel::setSnapshot(Snapshot snapshot) {
    snapshot_ = std::move(snapshot);
    emit changed();
}

// An absent listing means "loading", while one that is present but holds no folders means "empty".
QString BackupsPageModel::state() const {
    if (!snapshot_.backups) {
        return QStringLiteral("loading");
    }
    return snapshot_.backups->isEmpty() ? QStringLiteral("empty") : QStringLiteral("list");
}

QVariantList BackupsPageModel::rows(bool stillBackedUp) const {
    const QList<BackupGuard::Folder> all = folders();
    QVariantList rows;
    for (BackupGuard::Group group : groups(all, stillBackedUp)) {
        rows.append(row(group, all, snapshot_.changing, home));
    }
    return rows;
}

// Repeats the pill's own conditions, so a call that arrives with no pill to show, or while folders
// are still changing, starts nothing. An unset function is skipped as well.
void BackupsPageModel::skipAll() {
    if (!pillTitle().isEmpty() && !pillBusy() && skipRemaining) {
        skipRemaining();
    }
}

// The number comes from row(), which sends the enum's value, and is used here as an index. The two
// agree only as long as allGroups() lists the groups in declaration order. Numbers out of range
// are ignored.
void BackupsPageModel::toggleGroup(int group, bool skip) {
    const QList<BackupGuard::Group> all = BackupGuard::allGroups();
    if (group >= 0 && group < all.size() && setSkipped) {
        setSkipped(all[group], skip);
    }
}

// Only passes the choice on; autoSkip() keeps answering from the stored snapshot until a new one
// is set.
void BackupsPageModel::setAutoSkip(bool on) {
    if (storeAutoSkip) {
        storeAutoSkip(on);
    }
}

} // namespace tarnwick

#include "moc_BackupsPageModel.cpp"
