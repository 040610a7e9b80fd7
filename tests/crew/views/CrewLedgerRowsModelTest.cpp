#include "CrewLedgerRowsModel.h"
#include "CrewLedgerDeskModel.h"
#include "TempHome.h"

#include "crew/engine/CrewFindings.h"
#include "crew/views/CrewLedgerDesk.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>

#include <algorithm>
#include <random>

using tarnwick::CrewFinding;
using tarnwick::CrewLedgerDesk;
using tarnwick::CrewLedgerDeskModel;
using tarnwick::CrewLedgerRowsModel;
using tarnwick::TeamMember;
using tarnwick::test::TempHome;
using Entry = CrewLedgerRowsModel::Entry;

namespace {

// The rows a list view holds when it follows nothing but the model's signals.
class Mirror : public QObject {
public:
    explicit Mirror(CrewLedgerRowsModel &model)
        : model_(model) {
        rows_ = read(0, model.rowCount());
        connect(&model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &, int first, int last) {
            ++inserts;
            const QList<Entry> added = read(first, last + 1);
            rows_.insert(first, added.size(), Entry{});
            std::copy(added.begin(), added.end(), rows_.begin() + first);
        });
        connect(&model, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex &, int first, int last) {
            ++removals;
            rows_.remove(first, last - first + 1);
        });
        connect(&model, &QAbstractItemModel::rowsMoved, this,
                [this](const QModelIndex &, int first, int last, const QModelIndex &, int to) {
                    ++moves;
                    const QList<Entry> moved = rows_.mid(first, last - first + 1);
                    rows_.remove(first, moved.size());
                    const int at = to > first ? to - static_cast<int>(moved.size()) : to;
                    for (qsizetype index = 0; index < moved.size(); ++index) {
                        rows_.insert(at + index, moved.at(index));
                    }
                });
        connect(&model, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                    ++changes;
                    changedRows += bottomRight.row() - topLeft.row() + 1;
                    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
                        rows_[row] = read(row, row + 1).first();
                    }
                });
        connect(&model, &QAbstractItemModel::modelReset, this, [this] {
            ++resets;
            rows_ = read(0, model_.rowCount());
        });
    }
    const QList<Entry> &rows() const { return rows_; }
    void clearCounts() { inserts = removals = moves = changes = changedRows = resets = 0; }
    int inserts = 0, removals = 0, moves = 0, changes = 0, changedRows = 0, resets = 0;

private:
    QList<Entry> read(int from, int to) const {
        QList<Entry> rows;
        for (int row = from; row < to; ++row) {
            const QModelIndex at = model_.index(row);
            const auto role = [&](CrewLedgerRowsModel::Role which) { return model_.data(at, which); };
            rows.append(
                {role(CrewLedgerRowsModel::lineRole).toInt(), role(CrewLedgerRowsModel::projectRole).toString(),
                 role(CrewLedgerRowsModel::fileNameRole).toString(), role(CrewLedgerRowsModel::dateRole).toString(),
                 role(CrewLedgerRowsModel::summaryRole).toString(), role(CrewLedgerRowsModel::statusRole).toString(),
                 role(CrewLedgerRowsModel::suspectedRole).toBool(), role(CrewLedgerRowsModel::currentRole).toBool(),
                 role(CrewLedgerRowsModel::labelRole).toString()});
        }
        return rows;
    }
    CrewLedgerRowsModel &model_;
    QList<Entry> rows_;
};

QList<Entry> numbered(const QList<int> &lines) {
    QList<Entry> rows;
    for (const int line : lines) {
        rows.append({line, QStringLiteral("shop"), QStringLiteral("a.c"), QStringLiteral("3 Mar"),
                     QStringLiteral("finding %1").arg(line), QStringLiteral("open"), false, false, QString()});
    }
    return rows;
}

QList<int> range(int from, int to) {
    QList<int> lines;
    for (int line = from; line <= to; ++line) {
        lines << line;
    }
    return lines;
}

struct Step {
    const char *name;
    QList<int> before;
    QList<int> after;
    int changedLine; // a row whose text changes too, 0 for none
    int inserts, removals, moves, changedRows, resets;
};

} // namespace

// Small changes reach the list as the few steps they are, so it keeps its place, focus and selection; a change
// that would shift a long list again and again comes as one reset.
TEST(CrewLedgerRowsModelTest, EachChangeComesAsItsFewestSteps) {
    const QList<int> many = range(1, 50'000);
    QList<int> everyOther;
    for (const int line : many) {
        if (line % 2 == 0) {
            everyOther << line;
        }
    }
    QList<int> manyLessOne = many;
    manyLessOne.removeAt(20'000);
    QList<int> manyPlusOne = manyLessOne;
    manyPlusOne.insert(100, 20'001);
    const std::vector<Step> steps{
        {"one row in the middle", {1, 2, 4, 5}, {1, 2, 3, 4, 5}, 0, 1, 0, 0, 0, 0},
        {"a run of rows", {1, 5}, {1, 2, 3, 4, 5}, 0, 1, 0, 0, 0, 0},
        {"one row taken away", {1, 2, 3, 4, 5}, {1, 2, 4, 5}, 0, 0, 1, 0, 0, 0},
        {"two runs taken away", {1, 2, 3, 4, 5, 6}, {1, 4}, 0, 0, 2, 0, 0, 0},
        {"a row moved up", {1, 2, 3, 4, 5}, {1, 4, 2, 3, 5}, 0, 0, 0, 1, 0, 0},
        {"a row moved down", {1, 2, 3, 4, 5}, {2, 3, 4, 1, 5}, 0, 0, 0, 3, 0, 0},
        {"one row's text", {1, 2, 3}, {1, 2, 3}, 2, 0, 0, 0, 1, 0},
        {"a small filter change", {1, 3, 5, 7, 9}, {2, 3, 4, 7, 8}, 3, 3, 3, 0, 1, 0},
        {"the first rows", {}, many, 0, 1, 0, 0, 0, 0},
        {"the last rows go", many, {}, 0, 0, 1, 0, 0, 0},
        {"one row of many taken away", many, manyLessOne, 0, 0, 1, 0, 0, 0},
        {"one row of many back elsewhere", manyLessOne, manyPlusOne, 5, 1, 0, 0, 1, 0},
        {"every other row of many", many, everyOther, 0, 0, 0, 0, 0, 1},
        {"every other row of many back", everyOther, many, 0, 0, 0, 0, 0, 1},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        CrewLedgerRowsModel model;
        model.update(numbered(step.before));
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        Mirror mirror(model);
        QList<Entry> wanted = numbered(step.after);
        for (Entry &entry : wanted) {
            if (entry.line == step.changedLine) {
                entry.summary = QStringLiteral("ruled");
            }
        }
        model.update(wanted);
        EXPECT_EQ(model.entries(), wanted);
        EXPECT_EQ(mirror.rows(), wanted);
        EXPECT_EQ(mirror.inserts, step.inserts);
        EXPECT_EQ(mirror.removals, step.removals);
        EXPECT_EQ(mirror.moves, step.moves);
        EXPECT_EQ(mirror.changedRows, step.changedRows);
        EXPECT_EQ(mirror.resets, step.resets);
        for (const int line : {step.after.isEmpty() ? 0 : step.after.last(), 999'999}) {
            EXPECT_EQ(model.indexOfLine(line), line == 999'999 ? -1 : static_cast<int>(step.after.size()) - 1);
        }
    }
}

namespace {

QByteArray findingLine(std::mt19937 &random) {
    static const char *statuses[] = {"open", "kept", "dismissed", "fixed"};
    static const char *remarks[] = {"", "(suspected) ", "(recheck of line 4) ", "(suspected, v1.2) "};
    const auto pick = [&](int count) { return static_cast<int>(random() % static_cast<unsigned>(count)); };
    return QByteArray("- [") + statuses[pick(4)] + "] 2026-03-" +
           QByteArray::number(pick(28) + 1).rightJustified(2, '0') + " | project-" + QByteArray::number(pick(6)) +
           " | src/file" + QByteArray::number(pick(40)) + ".c:" + QByteArray::number(pick(300) + 1) + " | " +
           remarks[pick(4)] + "finding " + QByteArray::number(random() % 100'000);
}

// The rows as the desk drew them before it kept anything: everything derived afresh from the findings.
QList<Entry> rebuiltRows(const QList<CrewFinding> &findings, const QList<int> &lines, CrewLedgerDesk::Filter filter,
                         std::optional<int> selected) {
    const QList<CrewLedgerDesk::Row> shown =
        CrewLedgerDesk::shown(CrewLedgerDesk::groups(CrewLedgerDesk::rows(findings, lines), filter));
    const auto now = CrewLedgerDesk::current(shown, selected);
    // The day's text depends on the date alone; asking ICU once a date keeps the run short.
    static QHash<QString, QString> days;
    QList<Entry> entries;
    for (const CrewLedgerDesk::Row &row : shown) {
        auto day = days.constFind(row.finding.date);
        if (day == days.constEnd()) {
            day = days.insert(row.finding.date, CrewLedgerDesk::dateText(row.finding.date, false));
        }
        entries.append({row.line, row.finding.project, CrewLedgerDesk::fileName(row.finding), *day, row.remark.text,
                        CrewFinding::statusName(row.finding.status),
                        row.remark.labels.contains(QStringLiteral("suspected")), now && now->line == row.line,
                        CrewLedgerDesk::rowLabel(row)});
    }
    return entries;
}

} // namespace

// A few thousand findings through a fixed run of random edits of the ledger, rulings, selections and filter
// changes: after each, the list holds exactly what drawing everything afresh gives, and so does a list that
// followed only the signals.
TEST(CrewLedgerRowsModelTest, RandomEditsAndFiltersMatchARebuild) {
    TempHome home;
    std::mt19937 random(115);
    QList<QByteArray> ledger;
    for (int index = 0; index < 2000; ++index) {
        ledger << findingLine(random);
    }
    const auto parse = [&](QList<int> &lines) {
        QList<CrewFinding> findings;
        lines.clear();
        for (qsizetype index = 0; index < ledger.size(); ++index) {
            if (auto finding = tarnwick::CrewFindings::parseLine(QString::fromUtf8(ledger.at(index)))) {
                findings << *finding;
                lines << static_cast<int>(index + 3);
            }
        }
        return findings;
    };
    QList<int> lines;
    QList<CrewFinding> findings = parse(lines);
    ASSERT_EQ(findings.size(), 2000);

    TeamMember member;
    member.name = QStringLiteral("wren");
    CrewLedgerDeskModel::Inputs inputs;
    inputs.member = member;
    inputs.name = QStringLiteral("Wren");
    inputs.supportDirectory = home.file(QStringLiteral("support"));
    CrewLedgerDeskModel desk(inputs, findings, lines);
    CrewLedgerRowsModel &model = *desk.rows();
    // The mirror checks the signals; a model tester would walk all rows on each one of hundreds a round.
    Mirror mirror(model);

    const auto pick = [&](qsizetype count) { return static_cast<qsizetype>(random() % static_cast<unsigned>(count)); };
    int fineGrained = 0;
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        mirror.clearCounts();
        switch (pick(8)) {
        case 0:
        case 1: {
            const auto filter = CrewLedgerDesk::filters()[static_cast<size_t>(pick(CrewLedgerDesk::filterCount))];
            desk.chooseFilter(CrewLedgerDesk::filterName(filter));
            break;
        }
        case 2:
            desk.select(static_cast<int>(pick(findings.size() + 10)));
            break;
        case 3:
            desk.moveSelection(pick(2) == 0 ? -1 : 1);
            break;
        case 4: {
            static const char *statuses[] = {"open", "kept", "dismissed", "fixed"};
            desk.ruleCurrent(QString::fromLatin1(statuses[pick(4)]));
            break;
        }
        default: {
            // The ledger read again after an edit elsewhere: lines written, dropped, rewritten or moved.
            QList<CrewFinding> now;
            for (int edit = 0, edits = static_cast<int>(pick(3)) + 1; edit < edits; ++edit) {
                const qsizetype at = pick(ledger.size());
                switch (pick(4)) {
                case 0:
                    ledger.insert(at, findingLine(random));
                    break;
                case 1:
                    ledger.removeAt(at);
                    break;
                case 2:
                    ledger[at] = findingLine(random);
                    break;
                default:
                    ledger.move(at, pick(ledger.size()));
                }
            }
            findings = parse(lines);
            desk.setFindings(findings, lines);
        }
        }
        // A ruling changes the desk's findings of itself.
        findings = desk.findings();
        const QList<Entry> expected = rebuiltRows(findings, lines, desk.filter(), desk.selected());
        ASSERT_EQ(model.entries(), expected);
        ASSERT_EQ(mirror.rows(), expected);
        ASSERT_EQ(desk.shown().size(), expected.size());
        ASSERT_EQ(
            desk.currentLine(), expected.isEmpty() ? 0 : [&] {
                const auto current =
                    std::find_if(expected.begin(), expected.end(), [](const Entry &e) { return e.current; });
                return current == expected.end() ? 0 : current->line;
            }());
        fineGrained += mirror.resets == 0 && (mirror.inserts + mirror.removals + mirror.moves) > 0 ? 1 : 0;
    }
    // The run came through the fine-grained path too, not only resets.
    EXPECT_GT(fineGrained, 10);
}
