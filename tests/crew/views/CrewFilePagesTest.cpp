#include "crew/views/CrewFilePages.h"

#include <gtest/gtest.h>

#include <QTimeZone>

using tarnwick::CrewCharter;
using tarnwick::CrewCharterPage;
using tarnwick::CrewFileKind;
using tarnwick::CrewNotebook;
using tarnwick::CrewNotebookPage;

namespace {

CrewCharter charterWith(const QMap<QString, QString> &fields) {
    CrewCharter charter;
    charter.fields = fields;
    return charter;
}

CrewCharter::Item item(std::optional<QString> term, QString text) {
    return CrewCharter::Item{std::move(term), std::move(text)};
}

TEST(CrewCharterPage, ModelWordsAndTools) {
    EXPECT_EQ(CrewCharterPage::modelText(charterWith({})), QStringLiteral("Claude Code’s choice"));
    EXPECT_EQ(CrewCharterPage::modelText(charterWith({{QStringLiteral("model"), QStringLiteral("inherit")}})),
              QStringLiteral("Inherit"));
    EXPECT_EQ(charterWith({{QStringLiteral("tools"), QStringLiteral("Read, Grep , ,Glob")}}).tools(),
              (QStringList{QStringLiteral("Read"), QStringLiteral("Grep"), QStringLiteral("Glob")}));
    EXPECT_TRUE(charterWith({{QStringLiteral("tools"), QStringLiteral(" , ,")}}).tools().isEmpty());
}

TEST(CrewCharterPage, MemoryWordsCompareExactly) {
    EXPECT_EQ(CrewCharterPage::scopeText(QStringLiteral("project")),
              QStringLiteral("A notebook kept in the project, shared with the repo"));
    EXPECT_EQ(CrewCharterPage::scopeText(QStringLiteral("user")),
              QStringLiteral("A notebook of its own, across every project"));
    for (const std::optional<QString> &value :
         {std::optional<QString>(QStringLiteral("Project")), std::optional<QString>(QStringLiteral("none")),
          std::optional<QString>()}) {
        EXPECT_EQ(CrewCharterPage::scopeText(value), QStringLiteral("None: nothing is kept between runs"));
    }
}

TEST(CrewCharterPage, GuardTextsFollowTheHookAndThePersona) {
    const auto installed = CrewCharterPage::guard(true, false, QStringLiteral("Wren"));
    ASSERT_TRUE(installed);
    EXPECT_TRUE(installed->good);
    EXPECT_EQ(installed->lead, QStringLiteral("Installed. "));
    EXPECT_TRUE(installed->rest.startsWith(QStringLiteral("Keeps writes to Wren’s notebook")));
    const auto missing = CrewCharterPage::guard(false, true, QStringLiteral("Wren"));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->lead, QStringLiteral("Missing. Wren can change your code."));
    EXPECT_FALSE(CrewCharterPage::guard(false, false, QStringLiteral("Wren")));
}

TEST(CrewCharterPage, ItemListsBecomeCardsOnlyWhenEveryItemHasATerm) {
    EXPECT_FALSE(CrewCharterPage::showsCards({item(QStringLiteral("One"), QStringLiteral("a"))}));
    EXPECT_TRUE(CrewCharterPage::showsCards(
        {item(QStringLiteral("One"), QStringLiteral("a")), item(QStringLiteral("Two"), QStringLiteral("b"))}));
    EXPECT_FALSE(CrewCharterPage::showsCards(
        {item(QStringLiteral("One"), QStringLiteral("a")), item(std::nullopt, QStringLiteral("b"))}));
    EXPECT_EQ(CrewCharterPage::cardNumber(1), QStringLiteral("01"));
    EXPECT_EQ(CrewCharterPage::cardNumber(12), QStringLiteral("12"));
    EXPECT_TRUE(CrewCharterPage::isVerbatim(item(std::nullopt, QStringLiteral("[open] **x**"))));
    EXPECT_FALSE(CrewCharterPage::isVerbatim(item(QStringLiteral("T"), QStringLiteral("[open]"))));
}

TEST(CrewCharterPage, TermLinks) {
    struct Case {
        const char *term;
        bool hasNotebook;
        std::optional<QString> link;
    };
    const QString memory = QStringLiteral("Open the memory →");
    const QString tasks = QStringLiteral("Open the tasks →");
    for (const Case &each : {Case{"Your notebook", true, memory}, Case{"Your notebook", false, std::nullopt},
                             Case{"Ledger rules", false, tasks}, Case{"Notebook and ledger", true, memory},
                             Case{"How you work", true, std::nullopt}}) {
        EXPECT_EQ(CrewCharterPage::linkTitle(QString::fromUtf8(each.term), each.hasNotebook), each.link)
            << each.term;
    }
    EXPECT_EQ(CrewCharterPage::fileKind(QStringLiteral("LEDGER")), CrewFileKind::ledger);
}

TEST(CrewNotebookPage, DisplayTextDropsFrontMatterAndFencesAndLevelsHeadings) {
    struct Case {
        const char *body;
        const char *shown;
    };
    for (const Case &each : {
             Case{"---\ntype: x\n---\nKept", "Kept"},
             Case{"---\nNo end", "---\nNo end"},
             Case{"---", "---"},
             Case{"a\n```c\nint x;\n```\nb", "a\nint x;\nb"},
             Case{"### Three\n  # One\n#### Four  ", "## Three\n## One\n## Four"},
             Case{"###\n#tag\ntext # not\n   indented", "###\n#tag\ntext # not\n   indented"},
         }) {
        EXPECT_EQ(CrewNotebookPage::displayText(QString::fromUtf8(each.body)), QString::fromUtf8(each.shown))
            << each.body;
    }
}

TEST(CrewNotebookPage, AcceptedRisksNoteAndTexts) {
    CrewNotebook notebook;
    EXPECT_TRUE(CrewNotebookPage::showsAcceptedRisks(notebook, true));
    EXPECT_FALSE(CrewNotebookPage::showsAcceptedRisks(notebook, false));
    CrewNotebook::Page risks;
    risks.id = QStringLiteral("accepted-risks.md");
    notebook.pages << risks;
    EXPECT_FALSE(CrewNotebookPage::showsAcceptedRisks(notebook, true));
    EXPECT_EQ(CrewNotebookPage::emptyText(QStringLiteral("Wren")),
              QStringLiteral("Nothing in the notebook yet. Wren writes here after a run."));
    EXPECT_EQ(CrewNotebookPage::indexText({QStringLiteral("one"), QStringLiteral("two")}),
              QStringLiteral("- one\n- two"));
}

TEST(CrewNotebookPage, SummaryPrefersTheDescription) {
    CrewNotebook::Page page;
    EXPECT_FALSE(CrewNotebookPage::summary(page));
    page.hook = QStringLiteral("hook");
    EXPECT_EQ(CrewNotebookPage::summary(page), QStringLiteral("hook"));
    page.description = QStringLiteral("description");
    EXPECT_EQ(CrewNotebookPage::summary(page), QStringLiteral("description"));
    EXPECT_EQ(CrewNotebookPage::typeTag(QStringLiteral("feedback")), QStringLiteral("Feedback"));
}

TEST(CrewNotebookPage, DateFollowsTheLocale) {
    const QDateTime date(QDate(2026, 3, 4), QTime(12, 0), QTimeZone("Europe/London"));
    EXPECT_EQ(CrewNotebookPage::dateText(date, QLocale(QStringLiteral("en_GB"))), QStringLiteral("4 Mar"));
    EXPECT_EQ(CrewNotebookPage::dateText(date, QLocale(QStringLiteral("en_US"))), QStringLiteral("Mar 4"));
}

} // namespace
