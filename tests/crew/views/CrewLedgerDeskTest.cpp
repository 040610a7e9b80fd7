#include "crew/views/CrewLedgerDesk.h"

#include <gtest/gtest.h>

using tarnwick::CrewFinding;
using tarnwick::CrewLedgerDesk;
using Filter = CrewLedgerDesk::Filter;
using Status = CrewFinding::Status;

namespace {

CrewFinding finding(Status status, const QString &project = QStringLiteral("app"),
                    const QString &summary = QStringLiteral("a thing"), const QString &place = QStringLiteral("a.c:1")) {
    CrewFinding made;
    made.status = status;
    made.date = QStringLiteral("2026-03-03");
    made.project = project;
    made.place = place;
    made.summary = summary;
    return made;
}

std::array<int, 6> countsOf(const QList<CrewFinding> &findings) {
    return CrewLedgerDesk::counts(CrewLedgerDesk::rows(findings));
}

} // namespace

TEST(CrewLedgerDesk, TheFirstFilterAndTheCounts) {
    struct Case {
        const char *what;
        QList<CrewFinding> findings;
        Filter first;
        std::array<int, 6> counts; // open, to fix, fixed, not a problem, suspected, all
    };
    const QList<Case> cases{
        {"nothing", {}, Filter::all, {0, 0, 0, 0, 0, 0}},
        {"only ruled", {finding(Status::fixed), finding(Status::dismissed)}, Filter::all, {0, 0, 1, 1, 0, 2}},
        {"something open", {finding(Status::kept), finding(Status::open)}, Filter::open, {1, 1, 0, 0, 0, 2}},
        {"kept, none open", {finding(Status::fixed), finding(Status::kept)}, Filter::kept, {0, 1, 1, 0, 0, 2}},
        {"a kept suspicion", {finding(Status::kept, QStringLiteral("app"), QStringLiteral("(Suspected) maybe"))},
         Filter::kept, {0, 1, 0, 0, 1, 1}},
    };
    for (const Case &each : cases) {
        const auto rows = CrewLedgerDesk::rows(each.findings);
        EXPECT_EQ(CrewLedgerDesk::firstFilter(rows), each.first) << each.what;
        EXPECT_EQ(countsOf(each.findings), each.counts) << each.what;
    }
}

TEST(CrewLedgerDesk, GroupsKeepTheProjectTextAsWritten) {
    const QList<CrewFinding> findings{finding(Status::open, QStringLiteral("a/app")),
                                      finding(Status::open, QStringLiteral("b/app")),
                                      finding(Status::fixed, QStringLiteral("c/app")),
                                      finding(Status::open, QStringLiteral("a/app"))};
    const auto groups = CrewLedgerDesk::groups(CrewLedgerDesk::rows(findings), Filter::open);
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups.at(0).project, QStringLiteral("a/app"));
    EXPECT_EQ(groups.at(0).rows.size(), 2);
    EXPECT_EQ(groups.at(1).project, QStringLiteral("b/app"));
    EXPECT_EQ(CrewLedgerDesk::projectTitle(groups.at(0).project), CrewLedgerDesk::projectTitle(groups.at(1).project));
    const auto shown = CrewLedgerDesk::shown(groups);
    EXPECT_EQ(shown.at(1).line, 4); // group after group
    EXPECT_EQ(CrewLedgerDesk::current(shown, 2)->line, 2);
    EXPECT_EQ(CrewLedgerDesk::current(shown, 3)->line, 1); // hidden: the first shown
    EXPECT_FALSE(CrewLedgerDesk::current({}, 1).has_value());
}

TEST(CrewLedgerDesk, NamesAndTitles) {
    struct Case {
        QString place;
        QString fileName;
        QString prefix;
    };
    for (const Case &each : QList<Case>{{"config/app/store.yaml:42", "store.yaml:42", "app  /  config/app/"},
                                        {"Makefile", "Makefile", "app  /  "},
                                        {"", "", "app  /  "},
                                        {"//", "//", "app  /  //"}}) {
        const CrewFinding made = finding(Status::open, QStringLiteral("app"), QStringLiteral("x"), each.place);
        EXPECT_EQ(CrewLedgerDesk::fileName(made), each.fileName) << each.place.toStdString();
        EXPECT_EQ(CrewLedgerDesk::pathPrefix(made), each.prefix) << each.place.toStdString();
    }
    EXPECT_EQ(CrewLedgerDesk::projectTitle(QStringLiteral("work/my-app---web")), QStringLiteral("MY APP · WEB"));
    EXPECT_EQ(CrewLedgerDesk::projectTitle(QStringLiteral("/")), QStringLiteral("/"));
}

TEST(CrewLedgerDesk, DateTextsInTheLocaleAndNonDatesUnchanged) {
    const QLocale british(QLocale::English, QLocale::UnitedKingdom);
    struct Case {
        QString date;
        QString shortText;
        QString longText;
    };
    for (const Case &each : QList<Case>{{"2026-03-03", "3 Mar", "Tuesday, 3 March"},
                                        {"2024-02-29", "29 Feb", "Thursday, 29 February"},
                                        {"yesterday", "yesterday", "yesterday"},
                                        {"2026-13-01", "2026-13-01", "2026-13-01"},
                                        {"2026-02-30", "2026-02-30", "2026-02-30"},
                                        {"2026-03", "2026-03", "2026-03"},
                                        {"2026-x-03-04", "4 Mar", "Wednesday, 4 March"}}) {
        EXPECT_EQ(CrewLedgerDesk::dateText(each.date, false, british), each.shortText) << each.date.toStdString();
        EXPECT_EQ(CrewLedgerDesk::dateText(each.date, true, british), each.longText) << each.date.toStdString();
    }
    EXPECT_EQ(CrewLedgerDesk::dateText(QStringLiteral("2026-03-03"), false, QLocale(QLocale::English,
                                                                                    QLocale::UnitedStates)),
              QStringLiteral("Mar 3"));
}

TEST(CrewLedgerDesk, RechecksGoByLedgerLine) {
    // Ledger lines 3, 5, 6 and 8: a heading and blank lines come first.
    const QList<CrewFinding> findings{
        finding(Status::open, QStringLiteral("app"), QStringLiteral("first")),
        finding(Status::open, QStringLiteral("app"), QStringLiteral("(recheck of line 3) still there")),
        finding(Status::open, QStringLiteral("app"), QStringLiteral("(v1.2 recheck of line 3) again")),
        finding(Status::open, QStringLiteral("app"), QStringLiteral("(recheck of line 2) nothing there"))};
    const auto rows = CrewLedgerDesk::rows(findings, {3, 5, 6, 8});
    const auto later = CrewLedgerDesk::rechecks(rows, rows.at(0));
    ASSERT_EQ(later.size(), 2);
    EXPECT_EQ(later.at(0).ledgerLine, 5);
    EXPECT_EQ(later.at(1).ledgerLine, 6);
    EXPECT_FALSE(CrewLedgerDesk::atLedgerLine(rows, 2).has_value());
    EXPECT_EQ(CrewLedgerDesk::looksAgainText(rows.at(2).remark, rows.at(0)), QStringLiteral("after v1.2: first"));
    EXPECT_EQ(CrewLedgerDesk::raisedText(rows.at(1), QLocale(QLocale::English, QLocale::UnitedKingdom)),
              QStringLiteral("Tuesday, 3 March, ledger line 5"));
    EXPECT_EQ(CrewLedgerDesk::rowLabel(rows.at(1)), QStringLiteral("a.c:1, open: Still there"));
}

TEST(CrewLedgerDesk, StatusTexts) {
    const QString name = QStringLiteral("Wren");
    EXPECT_EQ(CrewLedgerDesk::statusSentence(Status::open, name), QStringLiteral("Open, waiting for your ruling."));
    EXPECT_EQ(CrewLedgerDesk::statusSentence(Status::kept, name),
              QStringLiteral("Real, to fix. Wren looks again on each review and marks it fixed."));
    EXPECT_EQ(CrewLedgerDesk::statusSentence(Status::dismissed, name),
              QStringLiteral("Not a problem. Wren won’t raise it again."));
    EXPECT_EQ(CrewLedgerDesk::statusSentence(Status::fixed, name),
              QStringLiteral("Fixed. Wren found it gone from the code."));
    EXPECT_EQ(CrewLedgerDesk::ruledText(Status::fixed, QStringLiteral("<b>")),
              QStringLiteral("&lt;b&gt; found it <b>fixed</b> in the code."));
    EXPECT_EQ(CrewLedgerDesk::dismissKey(true), QStringLiteral("↩"));
    EXPECT_EQ(CrewLedgerDesk::dismissKey(false), QStringLiteral("D"));
}
