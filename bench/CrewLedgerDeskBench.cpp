// The ledger desk's drawing: its derived values (rows with their remarks, groups, counts, the current row) for a
// ledger of 5,000 findings, recomputed on every draw; and loading a 2 MB ledger with its line numbers.
#include "crew/views/CrewFileView.h"
#include "crew/views/CrewLedgerDesk.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

using tarnwick::CrewFileView;
using tarnwick::CrewLedgerDesk;

QString ledger(qsizetype atLeastBytes) {
    static const char *statuses[] = {"open", "kept", "dismissed", "fixed"};
    QString text = QStringLiteral("# Ledger\n\n");
    for (int index = 0; text.size() < atLeastBytes; ++index) {
        text += QStringLiteral("- [%1] 2026-03-%2 | project-%3 | src/module/file%4.c:%5 | (suspected, recheck of "
                               "line %6) a finding about `code` and **more** number %4\n")
                    .arg(QString::fromLatin1(statuses[index % 4]))
                    .arg(index % 28 + 1, 2, 10, QLatin1Char('0'))
                    .arg(index % 17)
                    .arg(index)
                    .arg(index % 400 + 1)
                    .arg(index / 2 + 3);
        if (index % 50 == 0) {
            text += u'\n';
        }
    }
    return text;
}

void ledgerDeskDraw(benchmark::State &state) {
    QList<int> lines;
    const QString text = ledger(5000 * 140);
    QList<tarnwick::CrewFinding> findings = CrewFileView::parseLedger(text, &lines);
    findings = findings.mid(0, 5000);
    lines = lines.mid(0, 5000);
    for (auto _ : state) {
        const auto rows = CrewLedgerDesk::rows(findings, lines);
        const auto groups = CrewLedgerDesk::groups(rows, CrewLedgerDesk::Filter::open);
        const auto shown = CrewLedgerDesk::shown(groups);
        benchmark::DoNotOptimize(CrewLedgerDesk::counts(rows));
        benchmark::DoNotOptimize(CrewLedgerDesk::current(shown, 4000));
    }
    state.counters["findings"] = double(findings.size());
}
BENCHMARK(ledgerDeskDraw)->Unit(benchmark::kMillisecond);

void ledgerLoad(benchmark::State &state) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("ledger.md"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(ledger(2 * 1024 * 1024).toUtf8()) < 0) {
        state.SkipWithError("could not write the ledger");
        return;
    }
    file.close();
    for (auto _ : state) {
        QList<int> lines;
        const auto text = CrewFileView::readText(path);
        benchmark::DoNotOptimize(CrewFileView::parseLedger(text.value_or(QString()), &lines));
    }
}
BENCHMARK(ledgerLoad)->Unit(benchmark::kMillisecond);

} // namespace
