#pragma once

#include <QStringList>
#include <QTextStream>

namespace tarnwick::bench {

// The Awake session tracker's command of tarnwick-bench:
//   awake-lines FILE...   reads the logs into memory, then hands every line to the tracker as the Awake engine
//                         does (files under "/.codex/" as Codex logs, the others as Claude Code logs) on one
//                         core, and prints the throughput over all lines and over the lines that carry none of
//                         the markers (which cost only the byte search), best of three runs each
// Answers the process's exit code, or -1 when the command is not this one.
class AwakeLinesBench {
public:
    static int run(const QStringList &arguments, QTextStream &out);
};

} // namespace tarnwick::bench
