// Stands in for the app in the tests of runs that must end with it: starts one run of the given program,
// through the event loop ("async") or on a worker thread ("blocking"), writes the run's process group id to
// standard output, and waits. SIGTERM quits it the way the app quits; any other end is the test's doing.
//
//   tarnwick_run_stand_in async|blocking <program> [arguments...]
#include "platform/ProcessRunner.h"
#include "platform/UnixSignalWatcher.h"

#include <QCoreApplication>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <thread>

int main(int argc, char *argv[]) {
    // As the app does: what a run leaves when its supervisor is killed comes here.
    tarnwick::platform::ProcessRunner::adoptOrphans();
    QCoreApplication app(argc, argv);
    if (argc < 3 || (std::strcmp(argv[1], "async") != 0 && std::strcmp(argv[1], "blocking") != 0)) {
        std::fprintf(stderr, "usage: tarnwick_run_stand_in async|blocking <program> [arguments...]\n");
        return 2;
    }
    tarnwick::platform::ProcessRequest request;
    request.program = QString::fromLocal8Bit(argv[2]);
    for (int index = 3; index < argc; ++index) {
        request.arguments.push_back(QString::fromLocal8Bit(argv[index]));
    }
    request.timeout = std::chrono::hours(1);
    request.onStarted = [](qint64 group) {
        std::printf("%lld\n", static_cast<long long>(group));
        std::fflush(stdout);
    };

    tarnwick::platform::UnixSignalWatcher quit({SIGTERM});
    QObject::connect(&quit, &tarnwick::platform::UnixSignalWatcher::signalReceived, &app,
                     [] { QCoreApplication::quit(); });
    tarnwick::platform::ProcessRunner runner;
    QCoro::Task<tarnwick::platform::ProcessResult> running;
    std::thread worker;
    if (std::strcmp(argv[1], "async") == 0) {
        running = runner.run(request);
    } else {
        worker = std::thread([request] { tarnwick::platform::ProcessRunner::runAndWait(request); });
    }
    const int status = QCoreApplication::exec();
    tarnwick::platform::ProcessRunner::endAll(std::chrono::seconds(3));
    if (worker.joinable()) {
        worker.join();
    }
    return status;
}
