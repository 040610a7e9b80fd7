// Stands in for the app in the test of a crew run whose app is killed: starts one claude run the way the crew
// does, then waits to be killed.
//
//   tarnwick_crew_app_stand_in <claude> <folder>
#include "crew/engine/ClaudeCommandRunner.h"
#include "platform/ProcessRunner.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>

int main(int argc, char *argv[]) {
    // As the app does: what a run leaves when its supervisor is killed comes here.
    tarnwick::platform::ProcessRunner::adoptOrphans();
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: tarnwick_crew_app_stand_in <claude> <folder>\n");
        return 2;
    }
    tarnwick::platform::ProcessRunner runner;
    QCoro::Task<QString> running = tarnwick::ClaudeCommandRunner::run(
        &runner, QString::fromLocal8Bit(argv[1]), {QStringLiteral("-p")}, QStringLiteral("Look."),
        QString::fromLocal8Bit(argv[2]), std::chrono::hours(1));
    return QCoreApplication::exec();
}
