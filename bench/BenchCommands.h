#pragma once

#include <QStringList>
#include <QTextStream>

#include <initializer_list>

namespace tarnwick::bench {

// A command of a bench program: the process's exit code, or -1 when the arguments name another command.
using BenchCommand = int (*)(const QStringList &arguments, QTextStream &out);

// Runs the command the arguments name among commands, as a bench program's main does: usage (the program's
// lines, printed without arguments) and 2 when there is none or it is unknown, 1 when it threw.
int runBenchCommands(int argc, char **argv, const char *usage, std::initializer_list<BenchCommand> commands);

} // namespace tarnwick::bench
