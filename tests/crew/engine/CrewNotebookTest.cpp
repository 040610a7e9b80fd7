#include "crew/engine/CrewNotebook.h"

#include "TempHome.h"
#include "crew/engine/CrewFindings.h"

#include <gtest/gtest.h>

#include <QFile>

using tarnwick::CrewFindings;
using tarnwick::CrewNotebook;
using tarnwick::test::TempHome;

class CrewNotebookRead : public ::testing::Test {
protected:
    TempHome home;
    QString folder = home.mkdir(QStringLiteral(".claude/agent-memory/wren"));
    QString memory = folder + QStringLiteral("/MEMORY.md");

    void write(const char *name, const QByteArray &bytes) {
        home.write(QStringLiteral(".claude/agent-memory/wren/") + QString::fromUtf8(name), bytes);
    }
};

TEST_F(CrewNotebookRead, ReadsPagesAndLooseNotes) {
    write("MEMORY.md", (QStringLiteral("# Wren's notebook\n") + CrewFindings::acceptedRisksLink() +
                        QStringLiteral("\n"
                                       "- [Weak spots](weak.md): the auth layer\r\n"
                                       "- [Plain](plain.md)\n"
                                       "- [](dash.md) - a hook\n"
                                       "  - [Sub](notes/sub.md) — nested\n"
                                       "- [Hidden](.hidden.md)\n"
                                       "- [Index](MEMORY.md)\n"
                                       "- [Text](notes.txt)\n"
                                       "- [Back](a\\b.md)\n"
                                       "- [Missing](gone.md) – en dash\n"
                                       "A plain note\n"
                                       "- a listed note\n"
                                       "#tag\n"))
                           .toUtf8());
    write("accepted-risks.md", (CrewFindings::acceptedRisksHeader() + QStringLiteral("- entry\n")).toUtf8());
    write("weak.md", "---\ndescription: Spots\ntype: project\n---\n\n  Body text\n\n");
    write("plain.md", "no front matter\r\nsecond");
    write("dash.md", "---\ntype:\nmetadata:\n  type: nested\n---\nx");
    const CrewNotebook notebook = CrewNotebook::read(memory);
    ASSERT_EQ(notebook.pages.size(), 5);

    const CrewNotebook::Page &risks = notebook.pages[0];
    EXPECT_EQ(risks.id, "accepted-risks.md");
    EXPECT_EQ(risks.title, "Accepted risks");
    ASSERT_TRUE(risks.hook);
    EXPECT_TRUE(risks.hook->startsWith(QLatin1String("findings the owner dismissed")));
    EXPECT_EQ(risks.type, "feedback");
    EXPECT_TRUE(risks.description->startsWith(QLatin1String("Findings the owner dismissed")));
    EXPECT_EQ(risks.body, "- entry");
    EXPECT_TRUE(risks.modified);

    EXPECT_EQ(notebook.pages[1].title, "Weak spots");
    EXPECT_EQ(notebook.pages[1].hook, "the auth layer");
    EXPECT_EQ(notebook.pages[1].description, "Spots");
    EXPECT_EQ(notebook.pages[1].type, "project");
    EXPECT_EQ(notebook.pages[1].body, "Body text");

    EXPECT_EQ(notebook.pages[2].hook, std::nullopt);
    EXPECT_EQ(notebook.pages[2].type, std::nullopt);
    EXPECT_EQ(notebook.pages[2].body, "no front matter\n\nsecond");

    EXPECT_EQ(notebook.pages[3].title, "");
    EXPECT_EQ(notebook.pages[3].hook, "a hook");
    EXPECT_EQ(notebook.pages[3].type, std::nullopt) << "the first type: line counts, and it is empty";

    EXPECT_EQ(notebook.pages[4].id, "gone.md");
    EXPECT_EQ(notebook.pages[4].hook, "en dash");
    EXPECT_EQ(notebook.pages[4].body, "");
    EXPECT_FALSE(notebook.pages[4].modified);

    EXPECT_EQ(notebook.loose,
              (QStringList{QStringLiteral("[Sub](notes/sub.md) — nested"), "[Hidden](.hidden.md)", "[Index](MEMORY.md)",
                           "[Text](notes.txt)", "[Back](a\\b.md)", "A plain note", "a listed note"}));
}

TEST_F(CrewNotebookRead, ListsALinkLeadingOutsideWithoutContent) {
    home.write(QStringLiteral("elsewhere/secret.md"), "---\ndescription: outside\n---\nsecret body\n");
    ASSERT_TRUE(QFile::link(home.file(QStringLiteral("elsewhere/secret.md")), folder + QStringLiteral("/secret.md")));
    home.write(QStringLiteral(".claude/agent-memory/wren/real.md"), "inside body");
    ASSERT_TRUE(QFile::link(folder + QStringLiteral("/real.md"), folder + QStringLiteral("/alias.md")));
    write("MEMORY.md", "- [Secret](secret.md) — hook\n- [Alias](alias.md)\n- [Alias](alias.md)\n");
    const CrewNotebook notebook = CrewNotebook::read(memory);
    ASSERT_EQ(notebook.pages.size(), 3);
    EXPECT_EQ(notebook.pages[0].title, "Secret");
    EXPECT_EQ(notebook.pages[0].hook, "hook");
    EXPECT_FALSE(notebook.pages[0].description);
    EXPECT_FALSE(notebook.pages[0].modified);
    EXPECT_EQ(notebook.pages[0].body, "");
    EXPECT_EQ(notebook.pages[1].body, "inside body") << "a link within the folder is read";
    EXPECT_EQ(notebook.pages[2], notebook.pages[1]) << "a page linked twice is listed twice";
}

TEST_F(CrewNotebookRead, IsEmptyWithoutAnIndex) {
    EXPECT_EQ(CrewNotebook::read(memory), CrewNotebook{});
    home.mkdir(QStringLiteral(".claude/agent-memory/wren/MEMORY.md"));
    EXPECT_EQ(CrewNotebook::read(memory), CrewNotebook{});
    write("page.md", "x");
    EXPECT_EQ(CrewNotebook::read(folder + QStringLiteral("/none/MEMORY.md")), CrewNotebook{});
}
