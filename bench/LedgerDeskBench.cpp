#include "LedgerDeskBench.h"

#include "CrewFileViewModel.h"
#include "CrewLedgerDeskModel.h"

#include "crew/views/CrewFileView.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <time.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace tarnwick::bench {

namespace {

QString option(const QStringList &arguments, const QString &name, const QString &fallback) {
    const qsizetype at = arguments.indexOf(name);
    if (at < 0 || at + 1 >= arguments.size())
        return fallback;
    return arguments.at(at + 1);
}

// A ledger as members write it, about 115 bytes a finding: four statuses, 17 projects, a suspected label and a
// recheck now and then, a blank line between runs.
QByteArray ledger(int findings) {
    static const char *statuses[] = {"open", "kept", "dismissed", "fixed", "open"};
    QByteArray text = "# Ledger\n\n";
    text.reserve(qsizetype(findings) * 120 + 64);
    for (int index = 0; index < findings; ++index) {
        QByteArray remark;
        if (index % 7 == 0)
            remark = "(suspected) ";
        else if (index % 11 == 0)
            remark = "(recheck of line " + QByteArray::number(index / 2 + 3) + ") ";
        text += "- [" + QByteArray(statuses[index % 5]) + "] 2026-03-" +
                QByteArray::number(index % 28 + 1).rightJustified(2, '0') + " | project-" +
                QByteArray::number(index % 17) + " | src/module/file" + QByteArray::number(index % 900) +
                ".c:" + QByteArray::number(index % 400 + 1) + " | " + remark + "a finding about `code` number " +
                QByteArray::number(index) + "\n";
        if (index % 50 == 49)
            text += '\n';
    }
    return text;
}

double median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times.empty() ? 0 : times[times.size() / 2];
}

double timed(const std::function<void()> &work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

// Milliseconds of processor time this thread has used.
double threadMilliseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Waits, in the event loop, until the file view has its latest read in.
void waitForRead(CrewFileViewModel &view) {
    QEventLoop loop;
    QObject::connect(&view, &CrewFileViewModel::filesRead, &loop, [&] {
        if (!view.reading()) {
            loop.quit();
        }
    });
    if (view.reading()) {
        loop.exec();
    }
}

// The time until the file view has its read in, and the part of it this (the GUI) thread spent working: the
// reading itself is a worker's.
struct Split {
    double wall = 0;
    double here = 0;
};
Split timedRead(const std::function<void()> &start, const std::function<CrewFileViewModel &()> &view) {
    QElapsedTimer timer;
    timer.start();
    const double before = threadMilliseconds();
    start();
    waitForRead(view());
    return {double(timer.nsecsElapsed()) / 1e6, threadMilliseconds() - before};
}

int runOne(int findings, int repeat, QTextStream &out) {
    QTemporaryDir home;
    if (!home.isValid() || !QDir(home.path()).mkpath(QStringLiteral(".claude/agents")) ||
        !QDir(home.path()).mkpath(QStringLiteral(".claude/agent-memory/wren"))) {
        out << "could not make the home folder\n";
        return 1;
    }
    const QByteArray text = ledger(findings);
    TeamMember member;
    member.name = QStringLiteral("wren");
    member.charterURL = home.filePath(QStringLiteral(".claude/agents/wren.md"));
    QFile charter(member.charterURL);
    QFile file(CrewFileView::ledgerPath(member));
    if (!charter.open(QIODevice::WriteOnly) || charter.write("---\nname: wren\n---\nBody\n") < 0 ||
        !file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
        out << "could not write the ledger\n";
        return 1;
    }
    charter.close();
    file.close();
    out << "== " << findings << " findings, " << QString::number(double(text.size()) / 1e6, 'f', 1)
        << " MB of ledger.md\n";

    std::vector<double> parse, open, openHere, select, rule, reread, rereadHere;
    std::vector<std::vector<double>> filters(CrewLedgerDesk::filters().size());
    for (int round = 0; round < repeat; ++round) {
        parse.push_back(timed([&] {
            QList<int> lines;
            const auto read = CrewFileView::readText(file.fileName());
            if (CrewFileView::parseLedger(read.value_or(QString()), &lines).size() != findings)
                out << "the ledger did not parse whole\n";
        }));
        std::unique_ptr<CrewFileViewModel> view;
        const auto shown = [&]() -> CrewFileViewModel & { return *view; };
        const Split opened = timedRead(
            [&] {
                view = std::make_unique<CrewFileViewModel>(
                    nullptr, QStringLiteral("wren"),
                    CrewSection::File{member, QStringLiteral("Wren"), std::nullopt, {}}, CrewFileKind::ledger,
                    CrewFileViewModel::Hooks{}, home.filePath(QStringLiteral("support")), nullptr);
            },
            shown);
        open.push_back(opened.wall);
        openHere.push_back(opened.here);
        CrewLedgerDeskModel *desk = view->desk();
        if (desk == nullptr || desk->rows()->rowCount() == 0) {
            out << "the desk shows nothing\n";
            return 1;
        }
        for (size_t index = 0; index < filters.size(); ++index) {
            const QString name = CrewLedgerDesk::filterName(CrewLedgerDesk::filters()[index]);
            filters[index].push_back(timed([&] { desk->chooseFilter(name); }));
        }
        desk->chooseFilter(QStringLiteral("open"));
        const int middle = desk->rows()
                               ->data(desk->rows()->index(desk->rows()->rowCount() / 2), CrewLedgerRowsModel::lineRole)
                               .toInt();
        select.push_back(timed([&] { desk->select(middle); }));
        // Without a team the ruling's write answers at once; the row leaves the open rows all the same.
        rule.push_back(timed([&] { desk->ruleCurrent(QStringLiteral("kept")); }));
        // The ruling's own read of the ledger, then one asked for.
        waitForRead(*view);
        const Split again = timedRead([&] { view->reload(); }, shown);
        reread.push_back(again.wall);
        rereadHere.push_back(again.here);
    }
    const auto line = [&](const QString &what, const std::vector<double> &times) {
        out << "  " << what.leftJustified(34) << QString::number(median(times), 'f', 1).rightJustified(9) << " ms\n";
    };
    line(QStringLiteral("read and parse ledger.md"), parse);
    line(QStringLiteral("open the Tasks page"), open);
    line(QStringLiteral("  of it on the GUI thread"), openHere);
    for (size_t index = 0; index < filters.size(); ++index)
        line(QStringLiteral("filter ") + CrewLedgerDesk::filterName(CrewLedgerDesk::filters()[index]), filters[index]);
    line(QStringLiteral("select a row"), select);
    line(QStringLiteral("rule it (the row leaves)"), rule);
    line(QStringLiteral("read the ledger again"), reread);
    line(QStringLiteral("  of it on the GUI thread"), rereadHere);
    out.flush();
    return 0;
}

} // namespace

int LedgerDeskBench::run(const QStringList &arguments, QTextStream &out) {
    if (arguments.at(1) != QLatin1String("ledger-desk"))
        return -1;
    const int repeat = std::max(1, option(arguments, QStringLiteral("--repeat"), QStringLiteral("3")).toInt());
    for (const QString &count :
         option(arguments, QStringLiteral("--findings"), QStringLiteral("20000,200000")).split(u',')) {
        bool number = false;
        const int findings = count.toInt(&number);
        if (!number || findings < 1) {
            out << "--findings takes positive numbers, comma-separated\n";
            return 2;
        }
        if (const int code = runOne(findings, repeat, out); code != 0)
            return code;
    }
    return 0;
}

} // namespace tarnwick::bench
