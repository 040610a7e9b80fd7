#pragma once

#include "disk/DiskMonitor.h"
#include "platform/Preferences.h"
#include "ui/shell/ShellPlace.h"
#include "worktrees/IdleWorktreeMonitor.h"

#include <QTemporaryDir>

#include <ostream>

#include <vector>

namespace tarnwick {

// Test failures name a place ("cleanUp(history)") instead of its bytes.
inline void PrintTo(const ShellPlace &place, std::ostream *out) {
    *out << place.name().toStdString();
}

} // namespace tarnwick

namespace tarnwick::test {

// What a fake disk monitor stands on: preferences in a folder of its own and a worktree monitor that finds none.
struct FakeDiskParts {
    QTemporaryDir folder;
    platform::Preferences preferences{folder.filePath(QStringLiteral("preferences.json"))};
    IdleWorktreeMonitor standIn{preferences};
};

// A disk monitor whose state the test sets, counting the refreshes asked of it.
class FakeDiskMonitor : private FakeDiskParts, public DiskMonitor {
public:
    FakeDiskMonitor()
        : DiskMonitor(&standIn, folder.filePath(QStringLiteral(".claude")), DiskScanner::Places(),
                      optionsIn(folder.path())) {}

    static DiskMonitor::Options optionsIn(const QString &home) {
        DiskMonitor::Options options;
        options.home = home;
        return options;
    }

    std::vector<double> refreshes;
    // The home folder its scans look in.
    QString home() const { return folder.path(); }

    void publish(bool busy, std::optional<QString> line, std::optional<QDateTime> scannedAt) {
        setBusy(busy);
        setStatusLine(std::move(line));
        setScannedAt(std::move(scannedAt));
    }

    QCoro::Task<> refresh(double maxAge) override {
        refreshes.push_back(maxAge);
        co_return;
    }
};

} // namespace tarnwick::test
