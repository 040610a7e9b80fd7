#pragma once

#include <QCoroTask>

namespace tarnwick {

class DebugLog;

// Starts `task` with nobody awaiting it. Work that is started and left to finish on its own (a
// background refresh, a key revocation, a login-item registration) still fails now and then; an
// exception it lets escape would otherwise vanish with the task. Here it is caught and written to `log`
// (DebugLog::shared() when null) as "Background task failed (<file>:<line>): <what>", naming the place
// that started it. Tasks that catch their own failures simply run.
//
// The log is looked up when the failure happens; a log that has gone away by then takes no line.
//
// The place is the compiler's builtins as default arguments (they take the caller's file and line), not
// std::source_location, which the clang of the fuzz build cannot compile with this standard library.
void fireAndForget(QCoro::Task<void> task, DebugLog *log = nullptr, const char *file = __builtin_FILE(),
                   int line = __builtin_LINE());

} // namespace tarnwick
