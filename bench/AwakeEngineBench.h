#pragma once

#include <QStringList>
#include <QTextStream>

namespace tarnwick::bench {

// The Awake engine's command of tarnwick-bench:
//   awake-engine [--processes N] [--logs N] [--tail-kb N] [--repeat N]
//                         in a temporary home, writes N logs (200) of busy Claude Code sessions, each a little
//                         over the primed tail (512 KB), and a fake /proc of N processes (1,000) with a few
//                         agents among them; starts the engine on that home and prints the longest gap of the
//                         main thread's event loop while the watcher primes every tail (one log a turn), then
//                         the fastest and median time of one evaluation with the live machine over the fake
//                         /proc (whose scan runs on a worker), and of the scan itself, over N runs (50)
// Answers the process's exit code, or -1 when the command is not this one.
class AwakeEngineBench {
public:
    static int run(const QStringList &arguments, QTextStream &out);
};

} // namespace tarnwick::bench
