#pragma once

#include <csignal>
#include <cstdint>

// What ProcessRunner and tarnwick-supervise, the parent it gives every program it runs, say to each other.
// Plain C++: the supervisor knows nothing of Qt.
namespace tarnwick::platform::supervise {

// Every process a run starts carries this variable in its environment, naming the run by its supervisor's pid
// and start time ("<pid>:<start>", the start in clock ticks after the computer started, as /proc/<pid>/stat
// has it). A later launch ends only processes that carry the mark of a run it knows; a process that merely
// took over a pid or a process group id of an old run never carries it.
inline constexpr const char markVariable[] = "TARNWICK_RUN";
// The folder the supervisor keeps its list of the run's processes in, one file per run named "<pid>-<start>"
// as the mark, one "<pid> <start>" a line: given to the supervisor alone, which takes it out of the run's
// environment. The app removes a run's file once nothing of the run is left.
inline constexpr const char listVariable[] = "TARNWICK_RUN_LIST";

// The descriptor the supervisor finds its status pipe on, and the records it writes there: three int32 each,
// the kind and two values.
inline constexpr int statusDescriptor = 3;
enum Record : std::int32_t {
    started = 1, // the program's pid
    failed = 2,  // the errno of the program's exec (or of the supervisor's own set-up); the supervisor exits
    exited = 3,  // the program's waitid si_code and si_status
    // A process of the run (the pid, and the low 32 bits of its start time as the mark has it), sent once for
    // each process the supervisor finds below itself, the program first. The list is refreshed while the run
    // goes, so a process that wrote over its environment (a program that sets its own title) and no longer
    // shows the mark is still known as the run's; a start time is what tells it from a later owner of the pid.
    member = 4,
};
// How often the supervisor looks for new processes of the run: a quarter second after a look that found one (or
// after a child ended), twice as long after each look that found none, up to two seconds.
inline constexpr long memberRefreshMs = 250;
inline constexpr long memberRefreshMaxMs = 2000;

// The signals the supervisor takes, sent to its pid alone. SIGTERM (SIGINT, SIGHUP): end the run, SIGTERM to
// every process of it and SIGKILL after the grace it was started with. endSoon (also what it gets when the app
// dies): the same with the grace cut to a second. killNow: SIGKILL to every process of the run at once.
inline constexpr int endSoonSignal = SIGUSR2;
inline constexpr int killNowSignal = SIGUSR1;
inline constexpr long endSoonGraceMs = 1000;

} // namespace tarnwick::platform::supervise
