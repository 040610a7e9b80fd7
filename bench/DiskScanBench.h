#pragma once

#include <QStringList>
#include <QTextStream>

namespace tarnwick::bench {

// The leftover scanner's command of tarnwick-bench:
//   disk-scan FOLDER [--sessions N] [--log-mb N] [--repeat N]
//                                  DiskScanner::scan over FOLDER/scratch: N session folders (2,000 by default)
//                                  in twenty project folders, each with a log of --log-mb (10) under
//                                  FOLDER/.claude/projects whose custom title lies only in its first 64 KiB.
//                                  The logs are sparse (only both ends written), so they take little disk.
//                                  Made once, kept. Prints seconds per scan (median; run it twice for a warm
//                                  cache) and the bytes the process read per log.
// Answers the process's exit code, or -1 when the command is not this one.
class DiskScanBench {
public:
    static int run(const QStringList &arguments, QTextStream &out);
};

} // namespace tarnwick::bench
