#pragma once

#include <QList>
#include <QString>

namespace tarnwick::platform {

// The processes of the machine as /proc shows them. The root is a constructor value so tests can hand in a
// tree of their own. Reads afresh on every call; a process that ends meanwhile is simply left out.
class ProcessTable {
public:
    struct Process {
        qint64 pid = 0;
        QString name; // /proc/<pid>/comm without its line end; empty when unreadable
        QString exe;  // the target of /proc/<pid>/exe

        bool operator==(const Process &) const = default;
    };

    explicit ProcessTable(QString procRoot = QStringLiteral("/proc"));

    // Every process whose executable can be read (kernel threads and other users' processes have none), in
    // the order of the folder listing.
    QList<Process> processes() const;
    // The name of one process; empty when it cannot be read.
    QString name(qint64 pid) const;

private:
    QString root_;
};

} // namespace tarnwick::platform
