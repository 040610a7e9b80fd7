// tarnwick-bench: command-line timings of the app's heavy paths on real or generated data.
#include "AwakeEngineBench.h"
#include "AwakeLinesBench.h"
#include "ClaudeScanBench.h"
#include "DictationBench.h"
#include "DiskScanBench.h"
#include "LedgerDeskBench.h"
#include "TeamScanBench.h"
#include "WorktreeBench.h"

#include <QCoreApplication>
#include <QTextStream>

#include <exception>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 2) {
        out << "usage: tarnwick-bench <command> [arguments]\n"
               "  claude-corpus HOME [--size-mb N] [--files N] [--seed N] [--short-lines] [--codex-mb N]\n"
               "  claude-scan HOME [--threads N [--pin]] [--repeat N]\n"
               "  claude-rescan HOME [--threads N]\n"
               "  claude-read HOME [--threads N] [--repeat N]\n"
               "  folder-size FOLDER [--files N] [--repeat N]\n"
               "  session-folders FOLDER [--projects N] [--recent N] [--repeat N]\n"
               "  awake-lines FILE...\n"
               "  awake-engine [--processes N] [--logs N] [--tail-kb N] [--repeat N]\n"
               "  dictation-decode [--seconds N] [--phrase TEXT] [--lead SECONDS] [--set OPTION VALUE]...\n"
               "  dictation-accuracy [FOLDER] [--set OPTION VALUE]... [--unpaced] [--text]\n"
               "  team-scan HOME [--files N] [--size-mb N] [--repeat N]\n"
               "  disk-scan FOLDER [--sessions N] [--log-mb N] [--repeat N]\n"
               "  ledger-desk [--findings N[,N...]] [--repeat N]\n";
        return 2;
    }
    try {
        for (const auto run : {&tarnwick::bench::ClaudeScanBench::run, &tarnwick::bench::WorktreeBench::run,
                               &tarnwick::bench::AwakeLinesBench::run, &tarnwick::bench::AwakeEngineBench::run,
                               &tarnwick::bench::DictationBench::run, &tarnwick::bench::TeamScanBench::run,
                               &tarnwick::bench::DiskScanBench::run, &tarnwick::bench::LedgerDeskBench::run}) {
            const int code = run(arguments, out);
            if (code >= 0)
                return code;
        }
    } catch (const std::exception &error) {
        out << "failed: " << error.what() << "\n";
        return 1;
    }
    out << "unknown command: " << arguments.at(1) << "\n";
    return 2;
}
