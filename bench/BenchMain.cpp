// tarnwick-bench: command-line timings of the app's services on real or generated data. It links the services it
// times and no view, so its start is the scan's and not the loading of the desktop's libraries.
#include "AwakeEngineBench.h"
#include "AwakeLinesBench.h"
#include "BenchCommands.h"
#include "ClaudeScanBench.h"
#include "DiskScanBench.h"
#include "TeamScanBench.h"
#include "WorktreeBench.h"

int main(int argc, char **argv) {
    using namespace tarnwick::bench;
    return runBenchCommands(argc, argv,
                            "usage: tarnwick-bench <command> [arguments]\n"
                            "  claude-corpus HOME [--size-mb N] [--files N] [--seed N] [--short-lines] [--codex-mb N]\n"
                            "  claude-scan HOME [--threads N [--pin]] [--repeat N]\n"
                            "  claude-rescan HOME [--threads N]\n"
                            "  claude-read HOME [--threads N] [--repeat N]\n"
                            "  folder-size FOLDER [--files N] [--repeat N]\n"
                            "  session-folders FOLDER [--projects N] [--recent N] [--repeat N]\n"
                            "  awake-lines FILE...\n"
                            "  awake-engine [--processes N] [--logs N] [--tail-kb N] [--repeat N]\n"
                            "  team-scan HOME [--files N] [--size-mb N] [--repeat N]\n"
                            "  disk-scan FOLDER [--sessions N] [--log-mb N] [--repeat N]\n"
                            "(dictation-decode, dictation-accuracy and ledger-desk are tarnwick-bench-desktop's)\n",
                            {&ClaudeScanBench::run, &WorktreeBench::run, &AwakeLinesBench::run, &AwakeEngineBench::run,
                             &TeamScanBench::run, &DiskScanBench::run});
}
