// The crew members' findings ledgers (ledger.md), read and given a new status (links tarnwick_fuzz_core). The
// first input byte picks the status. Properties: the ledger reads line by line as parseLine reads each line;
// giving the first finding a status changes that one line only, and the ledger then reads the same with that
// finding's status changed.
#include "FuzzSupport.h"

#include "crew/engine/CrewFinding.h"
#include "crew/engine/CrewFindings.h"
#include "crew/team/CrewText.h"

#include <QStringList>

using namespace tarnwick;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const auto status = static_cast<CrewFinding::Status>(data[0] % 4);
    const QString ledger = QString::fromUtf8(fuzz::bytes(data + 1, size - 1));
    const QList<CrewFinding> findings = CrewFindings::parse(ledger);
    // Cut into lines the way a ruling cuts the ledger before it rewrites it.
    const QStringList lines = crewtext::splitLines(ledger, true, crewtext::Feeds::stayInLine);
    if (findings.isEmpty()) {
        return 0;
    }
    const CrewFinding first = findings.first();
    bool replaced = false;
    const QStringList rewritten = CrewFindings::rewrite(lines, first.line(), status, replaced);
    fuzz::check(replaced, "the ledger's first finding was not found by its key");
    fuzz::check(rewritten.size() == lines.size(), "the status change added or removed lines");
    qsizetype changed = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        changed += lines[i] != rewritten[i] ? 1 : 0;
    }
    fuzz::check(changed <= 1, "the status change touched more than one line");

    QList<CrewFinding> expected = findings;
    for (CrewFinding &finding : expected) {
        if (finding.line() == first.line()) {
            finding.status = status;
            break;
        }
    }
    fuzz::check(CrewFindings::parse(rewritten.join(QLatin1Char('\n'))) == expected,
                "the ledger reads differently once the status changed");
    return 0;
}
