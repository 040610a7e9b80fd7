// tarnwick-supervise: the parent of every program the app runs, so that nothing a run starts outlives it.
//
//   tarnwick-supervise <app pid> <grace ms> exact|search <PATH> -- <program> [arguments...]
//
// The app starts it in a session of its own with the run's standard streams, working folder and environment,
// and a status pipe on descriptor 3. It makes itself a child subreaper, so every process of the run that
// loses its parent (a daemon's double fork, a `setsid` grandchild) becomes its child and stays within reach,
// asks for the end-soon signal when the app's thread that started it goes (the app died, however it died), and starts
// the program with the run's mark (SuperviseProtocol.h) added to its environment. "search" looks the program up in the
// given PATH, the app's, as the app's own start always did.
//
// The status pipe gets fixed records: started (the program's pid), failed (the exec's errno; then it exits),
// member (each process of the run as it is first seen, looked for again a quarter second to two seconds apart)
// and exited (how the program ended). The app reads the run's end from them, not from this process's exit.
//
// It ends the run (SIGTERM to every process of it, SIGCONT so a stopped one hears it, SIGKILL to whatever is
// left after the grace) on SIGTERM, SIGINT or SIGHUP; on the end-soon signal or the app's death the same with
// the grace cut to a second at most; on the kill-now signal at once with SIGKILL. It exits once it has no child left:
// after the program and everything it started have gone.
//
// Plain C++ and system calls only: it starts for every run, so it starts fast.
#include "platform/SuperviseProtocol.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

using namespace tarnwick::platform::supervise;

constexpr int statusFd = statusDescriptor;
// After the SIGKILL round, how often the tree is looked at again for a process forked meanwhile.
constexpr long killRoundMs = 20;

void sendRecord(std::int32_t kind, std::int32_t first, std::int32_t second) {
    const std::int32_t record[3] = {kind, first, second};
    // One write under PIPE_BUF is atomic. A reader that went away (the run is over for the app) is fine.
    while (::write(statusFd, record, sizeof record) < 0 && errno == EINTR) {
    }
}

// A member record is dropped rather than waited for when the pipe is full (the app is busy): the process is
// sent again at the next look. Only the records that end the run wait for room.
bool sendMemberRecord(pid_t pid, std::uint32_t start) {
    const int flags = ::fcntl(statusFd, F_GETFL);
    if (flags < 0 || ::fcntl(statusFd, F_SETFL, flags | O_NONBLOCK) != 0) {
        return false;
    }
    const std::int32_t record[3] = {member, std::int32_t(pid), std::int32_t(start)};
    ssize_t written = 0;
    do {
        written = ::write(statusFd, record, sizeof record);
    } while (written < 0 && errno == EINTR);
    ::fcntl(statusFd, F_SETFL, flags);
    return written == ssize_t(sizeof record) || (written < 0 && errno == EPIPE);
}

long nowMs() {
    timespec now = {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return long(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

struct Process {
    pid_t pid = 0;
    pid_t parent = 0;
    std::uint32_t start = 0; // the low 32 bits of its start time
    unsigned long long fullStart = 0;
};

// The parent and start time from /proc/<pid>/stat (the fields after the name, which may hold spaces and
// parentheses: [1] the parent, [19] the start time). Every look reads this file of every process on the computer:
// so it reads into a buffer on the stack and parses in place, with no string made per field, which cost more than
// the program it supervised on a busy computer.
bool readStat(const char *pid, Process &process) {
    char path[64];
    if (std::snprintf(path, sizeof path, "/proc/%s/stat", pid) >= int(sizeof path)) {
        return false;
    }
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return false;
    }
    // The line is well under this: a name of at most 64 bytes and some fifty numbers.
    char line[4096];
    size_t length = 0;
    while (length < sizeof line - 1) {
        const ssize_t count = ::read(fd, line + length, sizeof line - 1 - length);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        length += size_t(count);
    }
    ::close(fd);
    line[length] = '\0';
    const char *close = static_cast<const char *>(::memrchr(line, ')', length));
    if (close == nullptr) {
        return false;
    }
    const char *end = line + length;
    const char *at = close + 2;
    for (int index = 0; at < end; ++index) {
        const char *next = static_cast<const char *>(std::memchr(at, ' ', size_t(end - at)));
        if (index == 1) {
            process.parent = pid_t(std::strtol(at, nullptr, 10));
        } else if (index == 19) {
            process.fullStart = std::strtoull(at, nullptr, 10);
            process.start = std::uint32_t(process.fullStart);
            return true;
        }
        if (next == nullptr) {
            break;
        }
        at = next + 1;
    }
    return false;
}

// Every process below this one, found through the parent links: a subreaper's descendants all hang from it.
std::vector<Process> descendantProcesses() {
    std::vector<Process> parents;
    if (DIR *proc = ::opendir("/proc")) {
        while (const dirent *entry = ::readdir(proc)) {
            char *end = nullptr;
            const long pid = std::strtol(entry->d_name, &end, 10);
            if (pid <= 0 || end == entry->d_name || *end != '\0') {
                continue;
            }
            Process process;
            process.pid = pid_t(pid);
            if (readStat(entry->d_name, process)) {
                parents.push_back(process);
            }
        }
        ::closedir(proc);
    }
    std::vector<Process> found = {{::getpid(), 0, 0, 0}};
    for (size_t next = 0; next < found.size(); ++next) {
        for (const Process &process : parents) {
            if (process.parent == found[next].pid &&
                std::none_of(found.begin(), found.end(),
                             [&](const Process &known) { return known.pid == process.pid; })) {
                found.push_back(process);
            }
        }
    }
    found.erase(found.begin());
    return found;
}

std::vector<pid_t> descendants() {
    std::vector<pid_t> pids;
    for (const Process &process : descendantProcesses()) {
        pids.push_back(process.pid);
    }
    return pids;
}

// The processes of the run already sent as members, so each is sent once.
std::vector<std::pair<pid_t, std::uint32_t>> sentMembers;

// The list file the app named (SuperviseProtocol.h's member records, kept on disk for a later launch); empty
// when it named none.
std::string listFile;

// Writes the run's processes to the list file, in full, replacing what it held: a file beside it renamed over
// it, so a reader never sees half of it. A folder that cannot be written leaves the list to the status pipe.
void writeList(const std::vector<Process> &processes) {
    if (listFile.empty()) {
        return;
    }
    std::string text;
    for (const Process &process : processes) {
        text += std::to_string(process.pid) + " " + std::to_string(process.fullStart) + "\n";
    }
    const std::string part = listFile + ".part";
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) {
        return;
    }
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            break;
        }
        done += size_t(written);
    }
    ::close(fd);
    if (done == text.size()) {
        ::rename(part.c_str(), listFile.c_str());
    }
}

// Whether a process was found that had not been sent before.
bool sendNewMembers() {
    bool fresh = false;
    const std::vector<Process> found = descendantProcesses();
    // Forget what has gone, so a later process on the same pid is sent too.
    const size_t before = sentMembers.size();
    std::erase_if(sentMembers, [&](const std::pair<pid_t, std::uint32_t> &sent) {
        return std::none_of(found.begin(), found.end(), [&](const Process &process) {
            return process.pid == sent.first && process.start == sent.second;
        });
    });
    const bool changed =
        sentMembers.size() != before || std::any_of(found.begin(), found.end(), [](const Process &process) {
            return std::find(sentMembers.begin(), sentMembers.end(), std::make_pair(process.pid, process.start)) ==
                   sentMembers.end();
        });
    if (changed) {
        writeList(found);
    }
    for (const Process &process : found) {
        const std::pair<pid_t, std::uint32_t> key = {process.pid, process.start};
        if (std::find(sentMembers.begin(), sentMembers.end(), key) == sentMembers.end()) {
            fresh = true;
            if (sendMemberRecord(process.pid, process.start)) {
                sentMembers.push_back(key);
            }
        }
    }
    return fresh;
}

// The program, just started, as the run's first member. Looking through every process on the computer at this
// point would only find the program (the run has had no time to start another) and would cost more than most of
// the programs the app runs (git's quick questions end in a few milliseconds): the first look for more is the
// first refresh, a quarter second on, which a run that is over by then never pays for.
void sendProgram(pid_t child) {
    Process program;
    program.pid = child;
    if (!readStat(std::to_string(child).c_str(), program)) {
        return; // gone already: nothing of it to keep
    }
    writeList({program});
    if (sendMemberRecord(program.pid, program.start)) {
        sentMembers.emplace_back(program.pid, program.start);
    }
}

void signalTree(int signal) {
    for (const pid_t pid : descendants()) {
        ::kill(pid, signal);
        if (signal == SIGTERM) {
            ::kill(pid, SIGCONT);
        }
    }
}

// Starts the program, with the app's PATH search when asked, as execvp does it: the child's pid in `child`, or the
// exec's errno. The program starts with no signal held and SIGPIPE as the default has it. posix_spawn starts it
// without copying this process first: a fork of a supervisor built with the sanitizers copies their large
// mappings' page tables only for the exec to drop them again, which cost more than many a program it runs.
int spawnProgram(char **program, char **environment, bool search, const char *path, pid_t &child) {
    posix_spawnattr_t attributes;
    if (const int error = posix_spawnattr_init(&attributes); error != 0) {
        return error;
    }
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    const auto spawn = [&](const std::string &file) {
        return ::posix_spawn(&child, file.c_str(), nullptr, &attributes, program, environment);
    };

    const std::string name = program[0];
    int error = ENOENT;
    if (!search) {
        error = spawn(name);
    } else {
        bool refused = false;
        const std::string folders = path;
        size_t at = 0;
        while (true) {
            const size_t end = folders.find(':', at);
            const std::string folder = folders.substr(at, end == std::string::npos ? std::string::npos : end - at);
            error = spawn(folder.empty() ? name : folder + "/" + name);
            if (error == 0) {
                break;
            }
            if (error == EACCES) {
                refused = true;
            } else if (error != ENOENT && error != ENOTDIR && error != ESTALE && error != ENODEV &&
                       error != ETIMEDOUT) {
                break;
            }
            if (end == std::string::npos) {
                break;
            }
            at = end + 1;
        }
        if (refused && (error == ENOENT || error == ENOTDIR)) {
            error = EACCES;
        }
    }
    posix_spawnattr_destroy(&attributes);
    return error;
}

int usage() {
    static const char text[] = "tarnwick-supervise: started by Tarnwick for each program it runs; not for use by "
                               "hand.\n";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text, sizeof text - 1);
    return 2;
}

} // namespace

#if defined(__SANITIZE_ADDRESS__)
// In the sanitizer build, LeakSanitizer's check as the supervisor exits stops the world with a tracer of its own; a
// supervisor that exits after its app has gone (a child subreaper holding the run's orphans) was seen never to leave
// that check, each spinning a core for good. The supervisor keeps no heap worth the check: it is left out here.
extern "C" const char *__lsan_default_options() {
    return "detect_leaks=0";
}
#endif

int main(int argc, char **argv) {
    if (argc < 7 || std::strcmp(argv[5], "--") != 0 || ::fcntl(statusFd, F_GETFD) < 0) {
        return usage();
    }
    const pid_t app = pid_t(std::atol(argv[1]));
    const long grace = std::max(0L, std::atol(argv[2]));
    const bool search = std::strcmp(argv[3], "search") == 0;
    const char *path = argv[4];
    char **program = argv + 6;
    ::fcntl(statusFd, F_SETFD, FD_CLOEXEC);

    sigset_t handled;
    sigemptyset(&handled);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, killNowSignal, endSoonSignal, SIGCHLD}) {
        sigaddset(&handled, signal);
    }
    ::sigprocmask(SIG_BLOCK, &handled, nullptr);
    // A status reader that went away must not end the supervisor, and with it the hold on the run.
    std::signal(SIGPIPE, SIG_IGN);

    if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0 || ::prctl(PR_SET_PDEATHSIG, endSoonSignal) != 0) {
        sendRecord(failed, errno, 0);
        return 1;
    }
    // The app may have gone before the line above: then no signal would ever come.
    if (::getppid() != app) {
        sendRecord(failed, ECANCELED, 0);
        return 1;
    }

    // The run's mark: this supervisor's pid and start time.
    const std::string self = std::to_string(::getpid());
    Process own;
    const std::string ownStart = readStat(self.c_str(), own) ? std::to_string(own.fullStart) : std::string("0");
    const std::string mark = std::string(markVariable) + "=" + self + ":" + ownStart;
    const std::string markPrefix = std::string(markVariable) + "=";
    const std::string listPrefix = std::string(listVariable) + "=";
    std::vector<char *> environment;
    for (char **entry = environ; *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, listPrefix.c_str(), listPrefix.size()) == 0) {
            // For this supervisor alone: the run never sees it.
            if ((*entry)[listPrefix.size()] != '\0') {
                listFile = std::string(*entry + listPrefix.size()) + "/" + self + "-" + ownStart;
            }
        } else if (std::strncmp(*entry, markPrefix.c_str(), markPrefix.size()) != 0) {
            environment.push_back(*entry);
        }
    }
    std::string markText = mark;
    environment.push_back(markText.data());
    environment.push_back(nullptr);

    pid_t child = 0;
    if (const int error = spawnProgram(program, environment.data(), search, path, child); error != 0) {
        sendRecord(failed, error, 0);
        return 1;
    }
    sendRecord(started, std::int32_t(child), 0);
    sendProgram(child);

    bool ending = false;
    long refreshEvery = memberRefreshMs;
    long refreshAt = nowMs() + refreshEvery;
    long killAt = 0;
    bool killing = false;
    while (true) {
        // Reap whatever has gone: the program, and processes of the run that were handed to this one.
        bool childrenLeft = true;
        while (true) {
            siginfo_t info = {};
            const int rc = ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG);
            if (rc < 0) {
                if (errno == EINTR) {
                    continue;
                }
                childrenLeft = false; // ECHILD: nothing of the run is left
                break;
            }
            if (info.si_pid == 0) {
                break;
            }
            if (info.si_pid == child) {
                sendRecord(exited, info.si_code, info.si_status);
            }
        }
        if (!childrenLeft) {
            return 0;
        }
        if (ending && !killing && nowMs() >= killAt) {
            killing = true;
        }
        if (killing) {
            signalTree(SIGKILL);
        } else if (nowMs() >= refreshAt) {
            refreshEvery = sendNewMembers() ? memberRefreshMs : std::min(refreshEvery * 2, memberRefreshMaxMs);
            refreshAt = nowMs() + refreshEvery;
        }
        const long refreshMs = std::max(0L, refreshAt - nowMs());
        const long waitMs = killing  ? killRoundMs
                            : ending ? std::min(refreshMs, std::max(0L, killAt - nowMs()))
                                     : refreshMs;
        timespec timeout = {waitMs / 1000, (waitMs % 1000) * 1'000'000};
        siginfo_t info = {};
        const int signal = ::sigtimedwait(&handled, &info, &timeout);
        if (signal == SIGCHLD) {
            // The run changed: look again soon.
            refreshEvery = memberRefreshMs;
            refreshAt = std::min(refreshAt, nowMs() + refreshEvery);
        }
        if (signal < 0 || signal == SIGCHLD) {
            continue;
        }
        const long cut = signal == killNowSignal   ? 0
                         : signal == endSoonSignal ? std::min(grace, endSoonGraceMs)
                                                   : grace;
        if (!ending) {
            ending = true;
            killAt = nowMs() + cut;
            signalTree(SIGTERM);
        } else {
            killAt = std::min(killAt, nowMs() + cut);
        }
    }
}
