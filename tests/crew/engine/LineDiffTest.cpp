/*
 * Checks the line comparison in three stages: split() cuts a text into lines, lines() compares two
 * texts into same, removed and added lines, and folded() keeps the changes with some context and
 * puts a gap where lines are left out. Hand-written cases fix the edges. Random texts are then
 * checked by expectShortest(), which rebuilds both sides from the result and compares its counts
 * with a separate, simpler computation in commonLength().
 */
#include "crew/engine/LineDiff.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QStringList>

#include <random>
#include <vector>

namespace LineDiff = tarnwick::LineDiff;
using Line = LineDiff::Line;
using Kind = LineDiff::Line::Kind;

namespace {

Line same(const char *text) {
    return {Kind::same, QString::fromUtf8(text)};
}
Line added(const char *text) {
    return {Kind::added, QString::fromUtf8(text)};
}
Line removed(const char *text) {
    return {Kind::removed, QString::fromUtf8(text)};
}
Line gap() {
    return {Kind::gap, QString()};
}

// Ends every line with a break, so that an empty last line survives splitting: "a" and "" become
// "a\n\n", which splits into the same two lines. An empty list has to give an empty text, since a
// lone break would count as one empty line.
QString joined(const QStringList &lines) {
    return lines.isEmpty() ? QString() : lines.join(u'\n') + u'\n';
}

// The length of the longest common subsequence, by the plain quadratic table (one row at a time): a shortest
// edit script removes exactly the old lines outside it and adds exactly the new lines outside it.
qsizetype commonLength(const QStringList &aTexts, const QStringList &bTexts) {
    // Both lists share this table, so equal texts get equal numbers on either side and the loops
    // below compare integers instead of strings. Old lines a, b and new lines b, c become 0, 1 and
    // 1, 2.
    QHash<QString, int> numbers;
    const auto numbered = [&numbers](const QStringList &texts) {
        std::vector<int> result;
        for (const QString &text : texts) {
            // The size is taken before the insertion, so new texts are numbered 0, 1, 2 and so on.
            result.push_back(numbers.contains(text) ? numbers.value(text) : *numbers.insert(text, int(numbers.size())));
        }
        return result;
    };
    const std::vector<int> a = numbered(aTexts);
    const std::vector<int> b = numbered(bTexts);
    // After round i, row[j] holds the common length of the first i old lines and the first j new
    // ones. Column 0 stands for no new lines and stays 0, which also makes the result 0 when
    // either list is empty.
    std::vector<qsizetype> row(b.size() + 1, 0);
    for (std::size_t i = 1; i <= a.size(); ++i) {
        qsizetype diagonal = 0;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // The old row[j] must be saved before it is overwritten, because the next column needs
            // it as its diagonal. For old a, b and new b, a, b the row goes from 0, 0, 1, 1 after
            // the first line to 0, 1, 1, 2 after the second, so the result is 2.
            const qsizetype above = row[j];
            row[j] = a[i - 1] == b[j - 1] ? diagonal + 1 : std::max(above, row[j - 1]);
            diagonal = above;
        }
    }
    return row[b.size()];
}

// Checks that `lines` is a valid comparison of `a` to `b` (old lines from `same` and `removed`, new ones from
// `same` and `added`, removals before additions at each place) and that it is as short as any.
void expectShortest(const QStringList &a, const QStringList &b, const QList<Line> &lines, const std::string &label) {
    QStringList old;
    QStringList now;
    for (qsizetype k = 0; k < lines.size(); ++k) {
        const Line &line = lines[k];
        // Only an unfolded list can be checked, as a gap hides lines that the rebuilt texts would
        // then lack. The assertion leaves this helper only, not the test that called it.
        ASSERT_NE(line.kind, Kind::gap) << label;
        if (line.kind != Kind::added) {
            old.append(line.text);
        }
        if (line.kind != Kind::removed) {
            now.append(line.text);
        }
        // A removal straight after an addition would put the two in the wrong order within one
        // place; a same line between them starts a new place.
        if (k > 0 && line.kind == Kind::removed) {
            EXPECT_NE(lines[k - 1].kind, Kind::added) << label << " at " << k;
        }
    }
    EXPECT_EQ(old, a) << label;
    EXPECT_EQ(now, b) << label;
    const qsizetype common = commonLength(a, b);
    const auto [add, remove] = LineDiff::counts(lines);
    // With 5 old lines, 6 new ones and 4 in common, the shortest script adds 2 and removes 1.
    // Comparing counts rather than scripts accepts any of several equally short answers.
    EXPECT_EQ(add, b.size() - common) << label;
    EXPECT_EQ(remove, a.size() - common) << label;
}

} // namespace

TEST(LineDiffSplit, CutsAtEveryLineBreak) {
    // A break ends a line instead of separating two, so an empty text has no lines and a lone
    // break has one empty line. A return joins only a line feed directly after it, which is why
    // "\r\r\n" is two breaks and "\n\r" is two as well.
    const struct {
        const char *label;
        QString text;
        QStringList lines;
    } cases[] = {
        {"empty", QString(), {}},
        {"one break", QStringLiteral("\n"), {QString()}},
        {"no final break", QStringLiteral("a"), {QStringLiteral("a")}},
        {"line feed", QStringLiteral("a\nb\n"), {QStringLiteral("a"), QStringLiteral("b")}},
        {"carriage return", QStringLiteral("a\rb"), {QStringLiteral("a"), QStringLiteral("b")}},
        {"pair is one break", QStringLiteral("a\r\nb\r\n"), {QStringLiteral("a"), QStringLiteral("b")}},
        {"return before the pair", QStringLiteral("a\r\r\nb"), {QStringLiteral("a"), QString(), QStringLiteral("b")}},
        {"line feed then return", QStringLiteral("a\n\rb"), {QStringLiteral("a"), QString(), QStringLiteral("b")}},
        {"vertical tab", QStringLiteral("a\vb"), {QStringLiteral("a"), QStringLiteral("b")}},
        {"form feed", QStringLiteral("a\fb"), {QStringLiteral("a"), QStringLiteral("b")}},
        {"next line", QStringLiteral("a\u0085b"), {QStringLiteral("a"), QStringLiteral("b")}},
        {"line separator", QStringLiteral("a\u2028b"), {QStringLiteral("a"), QStringLiteral("b")}},
        {"paragraph separator", QStringLiteral("a\u2029b"), {QStringLiteral("a"), QStringLiteral("b")}},
        {"empty lines kept",
         QStringLiteral("a\n\n\nb\n\n"),
         {QStringLiteral("a"), QString(), QString(), QStringLiteral("b"), QString()}},
        {"tab stays", QStringLiteral("a\tb"), {QStringLiteral("a\tb")}},
    };
    for (const auto &item : cases) {
        EXPECT_EQ(LineDiff::split(item.text), item.lines) << item.label;
    }
}

TEST(LineDiffLines, GivesTheEdgeCases) {
    const QString five = QStringLiteral("one\ntwo\nthree\nfour\nfive\n");

    const QList<Line> itself = LineDiff::lines(five, five);
    EXPECT_EQ(itself, (QList<Line>{same("one"), same("two"), same("three"), same("four"), same("five")}));
    // Without a change there is nothing to keep context around, and the result is empty rather
    // than a single gap.
    EXPECT_TRUE(LineDiff::folded(itself, 2).isEmpty());
    EXPECT_EQ(LineDiff::counts(itself), std::make_pair(qsizetype(0), qsizetype(0)));

    const QList<Line> fromEmpty = LineDiff::lines(QString(), QStringLiteral("a\nb\nc"));
    EXPECT_EQ(fromEmpty, (QList<Line>{added("a"), added("b"), added("c")}));
    EXPECT_EQ(LineDiff::counts(fromEmpty), std::make_pair(qsizetype(3), qsizetype(0)));
    EXPECT_EQ(LineDiff::lines(QStringLiteral("a\nb"), QString()), (QList<Line>{removed("a"), removed("b")}));
    EXPECT_TRUE(LineDiff::lines(QString(), QString()).isEmpty());

    const QList<Line> middle = LineDiff::lines(five, QStringLiteral("one\ntwo\nTHREE\nfour\nfive\n"));
    const QList<Line> expected = {same("one"),    same("two"),  removed("three"),
                                  added("THREE"), same("four"), same("five")};
    EXPECT_EQ(middle, expected);
    // Two lines of context on each side reach both ends of this text, so folding hides nothing and
    // adds no gap.
    EXPECT_EQ(LineDiff::folded(middle, 2), expected);

    // The final line break does not make a line of its own.
    EXPECT_EQ(LineDiff::lines(five, five.chopped(1)), itself);
    // The kind of line break is not part of a line, so texts that differ only in their breaks
    // compare as unchanged.
    EXPECT_EQ(LineDiff::lines(QStringLiteral("a\r\nb\r\n"), QStringLiteral("a\nb")),
              (QList<Line>{same("a"), same("b")}));

    // Unchanged lines carry the new text; only equal texts are the same line.
    EXPECT_EQ(LineDiff::lines(QStringLiteral("a \nb"), QStringLiteral("a\nb")),
              (QList<Line>{removed("a "), added("a"), same("b")}));
}

TEST(LineDiffFolded, KeepsContextAndMarksGaps) {
    QStringList old;
    for (int i = 0; i < 21; ++i) {
        old.append(QStringLiteral("line %1").arg(i));
    }
    QStringList now = old;
    now[10] = QStringLiteral("changed");
    const QList<Line> all = LineDiff::lines(joined(old), joined(now));
    ASSERT_EQ(all.size(), 22);
    EXPECT_EQ(LineDiff::folded(all, 2), (QList<Line>{gap(), same("line 8"), same("line 9"), removed("line 10"),
                                                     added("changed"), same("line 11"), same("line 12"), gap()}));

    // Changes near both ends: no gap before the first line or after the last; one gap between two far places.
    QStringList edges = old;
    edges[0] = QStringLiteral("first");
    edges[20] = QStringLiteral("last");
    const QList<Line> folded = LineDiff::folded(LineDiff::lines(joined(old), joined(edges)), 2);
    EXPECT_EQ(folded, (QList<Line>{removed("line 0"), added("first"), same("line 1"), same("line 2"), gap(),
                                   same("line 18"), same("line 19"), removed("line 20"), added("last")}));

    // Two places whose context meets are not split by a gap.
    QStringList near = old;
    near[5] = QStringLiteral("five");
    near[9] = QStringLiteral("nine");
    const QList<Line> joinedUp = LineDiff::folded(LineDiff::lines(joined(old), joined(near)), 2);
    EXPECT_EQ(std::count(joinedUp.begin(), joinedUp.end(), gap()), 2);
    EXPECT_EQ(joinedUp.size(), 2 + 2 + 2 + 1 + 2 + 2 + 2);

    EXPECT_EQ(LineDiff::folded({added("x")}, 0), (QList<Line>{added("x")}));
    // With no context even a single unchanged line is replaced by a gap.
    EXPECT_EQ(LineDiff::folded({same("a"), added("x"), same("b")}, 0), (QList<Line>{gap(), added("x"), gap()}));
    EXPECT_TRUE(LineDiff::folded({}, 2).isEmpty());
    // A negative context keeps no more than none.
    EXPECT_EQ(LineDiff::folded({same("a"), added("x"), same("b")}, -3), (QList<Line>{gap(), added("x"), gap()}));
}

TEST(LineDiffLines, IsShortestAgainstTheQuadraticTable) {
    // Small texts over three distinct lines repeat a lot, which is where edit scripts are easy to get wrong.
    std::mt19937 random(20261227);
    const QStringList alphabet = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    for (int round = 0; round < 400; ++round) {
        QStringList a;
        QStringList b;
        // Lengths run from 0 to 23, so empty texts can come up too. The fixed seed and the plain
        // remainder give the same texts on every run, and the round number in the label identifies
        // a failing pair.
        const int aLength = int(random() % 24);
        const int bLength = int(random() % 24);
        for (int i = 0; i < aLength; ++i) {
            a.append(alphabet[qsizetype(random() % 3)]);
        }
        for (int i = 0; i < bLength; ++i) {
            b.append(alphabet[qsizetype(random() % 3)]);
        }
        expectShortest(a, b, LineDiff::lines(joined(a), joined(b)), "round " + std::to_string(round));
    }
}

TEST(LineDiffLines, CountsScatteredEditsInALongText) {
    QStringList old;
    for (int i = 0; i < 5000; ++i) {
        old.append(QStringLiteral("line %1 of the notebook").arg(i));
    }
    // Every line is different, so the edits below are the one shortest script.
    std::mt19937 random(62);
    QStringList now = old;
    qsizetype replaced = 0;
    qsizetype inserted = 0;
    qsizetype deleted = 0;
    for (int edit = 0; edit < 60; ++edit) {
        // The size is read anew for each edit because insertions and deletions change it. It
        // cannot reach zero: 60 edits delete at most 20 of the 5000 lines.
        const qsizetype at = qsizetype(random() % quint32(now.size()));
        switch (edit % 3) {
        case 0:
            // Only untouched original lines are replaced or deleted, and other hits are skipped
            // without counting. Replacing an inserted line, for example, would count a removal
            // although no old line had gone.
            if (now[at].startsWith(QLatin1String("line "))) {
                now[at] = QStringLiteral("replaced %1").arg(edit);
                ++replaced;
            }
            break;
        case 1:
            now.insert(at, QStringLiteral("inserted %1").arg(edit));
            ++inserted;
            break;
        default:
            if (now[at].startsWith(QLatin1String("line "))) {
                now.removeAt(at);
                ++deleted;
            }
            break;
        }
    }
    const QList<Line> lines = LineDiff::lines(joined(old), joined(now));
    // A replacement counts on both sides, as one added and one removed line.
    EXPECT_EQ(LineDiff::counts(lines), std::make_pair(replaced + inserted, replaced + deleted));
    expectShortest(old, now, lines, "long text");
}
