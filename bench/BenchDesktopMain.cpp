// tarnwick-bench-desktop: the timings that need the desktop's libraries, speech (Qt Multimedia, PocketSphinx) and
// the Tasks page's view models (Qt Quick), kept out of tarnwick-bench so that its scans load neither.
#include "BenchCommands.h"
#include "DictationBench.h"
#include "LedgerDeskBench.h"

int main(int argc, char **argv) {
    using namespace tarnwick::bench;
    return runBenchCommands(
        argc, argv,
        "usage: tarnwick-bench-desktop <command> [arguments]\n"
        "  dictation-decode [--seconds N] [--phrase TEXT] [--lead SECONDS] [--set OPTION VALUE]...\n"
        "  dictation-accuracy [FOLDER] [--set OPTION VALUE]... [--unpaced] [--text]\n"
        "  ledger-desk [--findings N[,N...]] [--repeat N]\n",
        {&DictationBench::run, &LedgerDeskBench::run});
}
