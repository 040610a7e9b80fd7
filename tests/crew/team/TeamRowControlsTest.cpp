// The rules of a member row's controls: which finding the ruling strip shows as findings are skipped and
// ruled, the strip's position and bar, and the skip that needs a second finding.
#include "crew/team/TeamRowControls.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QStringList>

using tarnwick::CrewFinding;
using tarnwick::TeamRowControls;

namespace {

CrewFinding finding(const QString &summary) {
    CrewFinding made;
    made.date = QStringLiteral("2025-03-06");
    made.project = QStringLiteral("api");
    made.place = QStringLiteral("src/auth.ts:42");
    made.summary = summary;
    return made;
}

const QList<CrewFinding> abc{finding(QStringLiteral("A")), finding(QStringLiteral("B")), finding(QStringLiteral("C"))};

QString key(const char *summary) {
    return finding(QString::fromUtf8(summary)).line();
}

// Skips the current finding `times` times, then names the one shown.
QString afterSkips(int times, QStringList &skipped) {
    for (int i = 0; i < times; ++i) {
        TeamRowControls::moveToBack(TeamRowControls::currentFinding(abc, skipped)->line(), skipped);
    }
    return TeamRowControls::currentFinding(abc, skipped)->summary;
}

} // namespace

TEST(TeamRowControlsTest, SkippedFindingsComeRoundAgainInTheOrderTheyWereSkipped) {
    const struct {
        int skips;
        const char *shown;
    } cases[] = {{0, "A"}, {1, "B"}, {2, "C"}, {3, "A"}, {4, "B"}, {5, "C"}, {6, "A"}};
    for (const auto &each : cases) {
        QStringList skipped;
        EXPECT_EQ(afterSkips(each.skips, skipped), QString::fromUtf8(each.shown)) << each.skips << " skips";
        // A key is listed once, however often it was skipped.
        EXPECT_EQ(QSet<QString>(skipped.begin(), skipped.end()).size(), skipped.size());
    }
}

TEST(TeamRowControlsTest, ASkipThatNoLongerMatchesFallsBackToTheFirstFinding) {
    const QStringList gone{key("Z")};
    EXPECT_EQ(TeamRowControls::currentFinding(abc, gone)->summary, QStringLiteral("A"));
    const QStringList all{key("Z"), key("C"), key("A"), key("B")};
    EXPECT_EQ(TeamRowControls::currentFinding(abc, all)->summary, QStringLiteral("C"));
    EXPECT_FALSE(TeamRowControls::currentFinding({}, all).has_value());
}

TEST(TeamRowControlsTest, RulingASkippedFindingTakesItOutOfTheSkipsForGood) {
    QSet<QString> ruled;
    QStringList skipped{key("A"), key("B"), key("C")};
    TeamRowControls::markRuled(key("B"), ruled, skipped);
    EXPECT_EQ(skipped, (QStringList{key("A"), key("C")}));
    EXPECT_TRUE(ruled.contains(key("B")));
    // Skipping on never brings it back.
    TeamRowControls::moveToBack(key("A"), skipped);
    EXPECT_EQ(skipped, (QStringList{key("C"), key("A")}));
}

TEST(TeamRowControlsTest, ThePositionAndTheBarCountTheBatch) {
    const struct {
        qint64 done;
        qint64 left;
        const char *position;
        double fraction;
        bool skip;
    } cases[] = {{3, 4, "4 of 7", 3.0 / 7.0, true},
                 {0, 1, "1 of 1", 0, false},
                 {2, 2, "3 of 4", 0.5, true},
                 {0, 0, "1 of 0", 0, false}};
    for (const auto &each : cases) {
        EXPECT_EQ(TeamRowControls::position(each.done, each.left), QString::fromUtf8(each.position));
        EXPECT_DOUBLE_EQ(TeamRowControls::fraction(each.done, each.left), each.fraction);
        EXPECT_EQ(TeamRowControls::canSkip(each.left), each.skip);
    }
}

TEST(TeamRowControlsTest, TheTextsNameTheMember) {
    EXPECT_EQ(TeamRowControls::letGoQuestion(QStringLiteral("Code reviewer")),
              QStringLiteral("Let Code reviewer go? The notebook is kept."));
    EXPECT_EQ(TeamRowControls::keepHelp(QStringLiteral("Wren")),
              QStringLiteral("It was real. Wren will say so if it comes back."));
    EXPECT_EQ(TeamRowControls::dismissHelp(QStringLiteral("Wren")), QStringLiteral("Wren will not raise it again."));
}
