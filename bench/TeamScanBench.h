#pragma once

#include <QStringList>
#include <QTextStream>

namespace tarnwick::bench {

// The team monitor's command of tarnwick-bench:
//   team-scan HOME [--files N] [--size-mb N] [--repeat N]
//                                  TeamScanner::scan over HOME/.claude: N subagent transcripts (1,500 by default)
//                                  of --size-mb megabytes in all (300), for eight crew agents, made once and
//                                  kept, their lines dated an hour before the scan. Times the first scan with an
//                                  empty cache and its peak memory growth, then the rescan of the unchanged
//                                  files with that cache (median of --repeat, 5).
// Answers the process's exit code, or -1 when the command is not this one.
class TeamScanBench {
public:
    static int run(const QStringList &arguments, QTextStream &out);
};

} // namespace tarnwick::bench
