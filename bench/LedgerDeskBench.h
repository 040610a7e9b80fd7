#pragma once

#include <QStringList>
#include <QTextStream>

namespace tarnwick::bench {

// The findings ledger desk's command of tarnwick-bench-desktop:
//   ledger-desk [--findings N[,N...]] [--repeat N]
//                                  A member's "Tasks" page on the model the page uses, for generated ledgers of
//                                  20,000 and 200,000 findings by default: reading and parsing ledger.md alone,
//                                  opening the page (the file view reading the ledger and its desk drawing the
//                                  rows), every filter chip in turn, a click on a row, a ruling that takes its
//                                  row away and the same ledger read again. Prints the median of --repeat (3)
//                                  of each, in milliseconds; the ledger is read on a worker, so opening and
//                                  reading again also print the processor time the GUI thread spent on them.
// Answers the process's exit code, or -1 when the command is not this one.
class LedgerDeskBench {
public:
    static int run(const QStringList &arguments, QTextStream &out);
};

} // namespace tarnwick::bench
