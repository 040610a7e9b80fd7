// The crew section's views loaded offscreen: the portrait arch, the sidebar's rows and the overview before and
// after the first scan.
#include "../../ui/kit/LanternTestSupport.h"

#include "CrewFileViewModel.h"
#include "TempHome.h"
#include "crew/engine/CrewCalendarMonitor.h"
#include "crew/team/TeamMonitor.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>

#include <QAccessible>
#include <QQuickItem>
#include <QScopeGuard>
#include <QTest>
#include <QTimeZone>
#include <QtQml/QQmlExtensionPlugin>

// Each statically linked QML module is named here at file scope. Without the reference the linker
// may drop its plugin, and an import such as Tarnwick.CrewSection in the first test would then not
// resolve.
Q_IMPORT_QML_PLUGIN(Tarnwick_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_CrewPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_DiskPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_CommunityPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_TeamPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_CrewSectionPlugin)

using tarnwick::Calendar;
using tarnwick::CrewCalendarMonitor;
using tarnwick::CrewCalendarStore;
using tarnwick::CrewJob;
using tarnwick::CrewJobRunner;
using tarnwick::TeamMember;
using tarnwick::TeamMonitor;
using tarnwick::TeamScanner;
using tarnwick::TeamSnapshot;
using tarnwick::platform::ManualClock;
using namespace tarnwick::test;

namespace {

// Gives the calendar monitor the runner its constructor asks for. No test here saves a job; were
// it called, it would end at once with a default outcome.
QCoro::Task<CrewJobRunner::Outcome> neverRuns(CrewJob) {
    CrewJobRunner::Outcome outcome;
    co_return outcome;
}

} // namespace

TEST(CrewSectionViewsTest, AnArchWithoutAFaceShowsTheInitialAndAsksForItsPixels) {
    QmlTestEngine qml;
    // The root exposes the arch through an alias, so the test can fetch it as a property. No face
    // is given, which leads to the initial instead of the image.
    auto *root = qobject_cast<QQuickItem *>(qml.createFromText(
        "import Tarnwick.CrewSection\nimport QtQuick\n"
        "Item { property alias arch: arch\n CrewArch { id: arch; name: \"pip\"; archHeight: 120; displayScale: 2 } }"));
    ASSERT_NE(root, nullptr);
    EXPECT_FALSE(qml.render(root, {200, 200}).isNull());
    auto *arch = root->property("arch").value<QQuickItem *>();
    ASSERT_NE(arch, nullptr);
    // The pixels asked for are device pixels: a height of 120 at a display scale of 2 gives 240,
    // while the item itself stays 120 high.
    EXPECT_EQ(arch->property("pixels").toInt(), 240);
    // The text above sets no width, so the 92 comes from the arch itself.
    EXPECT_DOUBLE_EQ(arch->width(), 92);
    EXPECT_DOUBLE_EQ(arch->height(), 120);
    // The initial is the first letter of the name in upper case, so "pip" shows "P".
    EXPECT_EQ(part<QObject>(arch, "crewArchInitial")->property("text").toString(), QStringLiteral("P"));
    EXPECT_TRUE(part(arch, "crewArchInitial")->isVisible());
    EXPECT_FALSE(part(arch, "crewArchImage")->isVisible());
}

// Holds the first scan back, renders the page without a snapshot, then lets the scan finish and
// renders again. The monitors are declared before the QML engine, so the view that points to them
// is destroyed first.
TEST(CrewSectionViewsTest, TheOverviewFillsInWithTheFirstScan) {
    TempHome home;
    ManualClock clock{QDateTime(QDate(2026, 12, 16), QTime(12, 0), QTimeZone::utc())};
    TeamMonitor team(home.mkdir(QStringLiteral(".claude")), std::nullopt, clock);
    // The first scan waits until the test has seen the page without it.
    auto release = std::make_shared<std::promise<void>>();
    // A shared future can be copied along with the scan function and waited on again. Once it is
    // released, later scans pass straight through.
    std::shared_future<void> released = release->get_future().share();
    // A failed ASSERT returns early, so this guard frees a scan still blocked in wait(). It is
    // declared after the monitor and therefore runs before the monitor is destroyed. On the normal
    // path the promise is already set, and the second set_value throws the error caught here.
    const auto unblock = qScopeGuard([release] {
        try {
            release->set_value();
        } catch (const std::future_error &) { // already released
        }
    });
    // The scan blocks away from the test's thread, which goes on to render meanwhile. Its result
    // is a snapshot with no members, so the page ends up in its empty state.
    team.setScan([released](const QDateTime &now, const TeamScanner::Progress &) {
        released.wait();
        return TeamSnapshot{now, {}};
    });
    CrewCalendarMonitor calendar(CrewCalendarStore(home.mkdir(QStringLiteral("Calendar"))),
                                 *Calendar::make(QStringLiteral("UTC"), QStringLiteral("en_GB")), clock, &neverRuns);

    QmlTestEngine qml;
    auto *view = qobject_cast<QQuickItem *>(
        qml.create(QUrl(QStringLiteral("qrc:/Tarnwick/CrewSection/CrewView.qml")),
                   {{QStringLiteral("team"), QVariant::fromValue<QObject *>(&team)},
                    {QStringLiteral("calendar"), QVariant::fromValue<QObject *>(&calendar)}}));
    // An ASSERT rather than an EXPECT, because the lines after it dereference the view.
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(qml.render(view, {680, 700}).isNull());
    EXPECT_TRUE(part(view, "crewPlanReading")->isVisible());
    // Before the scan the portraits do not exist at all, which is more than being hidden: part()
    // finds nothing and returns null.
    EXPECT_EQ(part(view, "crewPortraits"), nullptr);

    // The overview's own refresh on appearance scans the crew.
    release->set_value();
    // The scan finishes on its own time, so the test waits up to ten seconds for the snapshot. It
    // has to be there before the second render, or the page would still show its reading state.
    ASSERT_TRUE(waitUntil([&] { return team.snapshot().has_value(); }, std::chrono::seconds(10)));
    EXPECT_FALSE(qml.render(view, {680, 700}).isNull());
    // With a snapshot that lists nobody, the reading note gives way to the empty card. The
    // portraits and the scene button are there even for an empty crew.
    EXPECT_FALSE(part(view, "crewPlanReading")->isVisible());
    EXPECT_TRUE(part(view, "crewPlanEmpty")->isVisible());
    EXPECT_EQ(part<QObject>(view, "crewPlanEmpty")->property("title").toString(), QStringLiteral("No crew yet"));
    ASSERT_NE(part(view, "crewPortraits"), nullptr);
    EXPECT_NE(part(view, "crewSceneButton"), nullptr);
}

TEST(CrewSectionViewsTest, TheSidebarListsTheFixedPages) {
    QmlTestEngine qml;
    auto *pages =
        qobject_cast<QQuickItem *>(qml.create(QUrl(QStringLiteral("qrc:/Tarnwick/CrewSection/CrewSidebarPages.qml"))));
    ASSERT_NE(pages, nullptr);
    // The list is the root here, with no parent to size it, so the test sets the width itself. The
    // height is left to the rows, and an implicit height above zero shows that they were laid out.
    pages->setWidth(170);
    EXPECT_FALSE(qml.render(pages, {170, 200}).isNull());
    EXPECT_GT(pages->implicitHeight(), 0);
}

// Writes one member's files once, then builds a fresh model and view for each of the two kinds, so
// neither page depends on the other having been shown.
TEST(CrewSectionViewsTest, TheFileViewDrawsTheProfileAndTheNotebook) {
    TempHome home;
    TeamMember wren;
    wren.name = QStringLiteral("wren");
    wren.charterURL = home.write(QStringLiteral(".claude/agents/wren.md"),
                                 "---\ntools: Read, Grep\n---\nLead.\n\n- One: a\n- Two: b\n- [open] x\n\n"
                                 "Ledger rules: keep it.\n");
    // Only MEMORY.md is named on the member. The ledger.md beside it is just written to the same
    // folder.
    TeamMember::Notebook index;
    index.url = home.write(QStringLiteral(".claude/agent-memory/wren/MEMORY.md"), "- loose\n");
    wren.notebook = index;
    home.write(QStringLiteral(".claude/agent-memory/wren/ledger.md"), "- [open] 2026-03-01 | app | a.c:1 | one\n");
    for (const tarnwick::CrewFileKind kind : {tarnwick::CrewFileKind::charter, tarnwick::CrewFileKind::notebook}) {
        // The model's callback keeps a reference to this list, so the list is declared first and
        // outlives the model.
        QList<tarnwick::CrewFileKind> opened;
        tarnwick::CrewFileViewModel model(nullptr, QStringLiteral("wren"),
                                          tarnwick::CrewSection::File{wren, QStringLiteral("Wren"), std::nullopt, {}},
                                          kind, {[&](tarnwick::CrewFileKind to) { opened << to; }, [] {}, {}},
                                          home.file(QStringLiteral("support")), nullptr);
        // The model reads its files asynchronously. Waiting here means that the view is created
        // over finished content and not over a page still being read.
        ASSERT_TRUE(waitUntil([&] { return !model.reading(); }));
        QmlTestEngine qml;
        auto *view =
            qobject_cast<QQuickItem *>(qml.create(QUrl(QStringLiteral("qrc:/Tarnwick/CrewSection/CrewFileView.qml")),
                                                  {{QStringLiteral("model"), QVariant::fromValue<QObject *>(&model)}}));
        ASSERT_NE(view, nullptr);
        EXPECT_FALSE(qml.render(view, {760, 640}).isNull());
        EXPECT_TRUE(part(view, "crewFileTabs")->isVisible());
        EXPECT_TRUE(part(view, "crewFileReveal")->isVisible());
        if (kind == tarnwick::CrewFileKind::charter) {
            EXPECT_TRUE(part(view, "crewCharterPage")->isVisible());
            EXPECT_NE(part(view, "crewCharterLink"), nullptr);
        } else {
            EXPECT_TRUE(part(view, "crewNotebookPage")->isVisible());
            ASSERT_NE(part(view, "crewNotebookCard"), nullptr);
        }
    }
}

namespace {

// Walks the visual tree depth first and appends each visible match, so the results keep the order
// of the child items. The root itself is not tested, a match's own children are still searched,
// and the list is not cleared first.
void collectNamed(QQuickItem *root, const QString &name, QList<QQuickItem *> &found) {
    for (QQuickItem *child : root->childItems()) {
        if (child->objectName() == name && child->isVisible()) {
            found << child;
        }
        collectNamed(child, name, found);
    }
}

} // namespace

// The profile's links lead to pages no tab offers while it shows: the notebook (its tab comes with its page) and
// the tasks before the ledger is written.
TEST(CrewSectionViewsTest, TheProfilesLinksOpenTheMemoryAndTheTasks) {
    TempHome home;
    TeamMember wren;
    wren.name = QStringLiteral("wren");
    // Two paragraphs, on the notebook and on the ledger, go with the two links expected below. No
    // ledger.md is written, so the tasks have no file yet.
    wren.charterURL = home.write(QStringLiteral(".claude/agents/wren.md"),
                                 "---\ntools: Read\n---\nLead.\n\nYour notebook: record risks.\n\n"
                                 "Ledger rules: keep it.\n");
    TeamMember::Notebook index;
    index.url = home.write(QStringLiteral(".claude/agent-memory/wren/MEMORY.md"), "- loose\n");
    wren.notebook = index;
    QList<tarnwick::CrewFileKind> opened;
    tarnwick::CrewFileViewModel model(
        nullptr, QStringLiteral("wren"), tarnwick::CrewSection::File{wren, QStringLiteral("Wren"), std::nullopt, {}},
        tarnwick::CrewFileKind::charter, {[&](tarnwick::CrewFileKind to) { opened << to; }, [] {}, {}},
        home.file(QStringLiteral("support")), nullptr);
    ASSERT_TRUE(waitUntil([&] { return !model.reading(); }));
    // Although the member has a notebook, the profile is the one kind offered as a tab, so the
    // links are the way to the other two.
    EXPECT_EQ(model.offeredKinds(), QList<tarnwick::CrewFileKind>{tarnwick::CrewFileKind::charter});
    QmlTestEngine qml;
    auto *view =
        qobject_cast<QQuickItem *>(qml.create(QUrl(QStringLiteral("qrc:/Tarnwick/CrewSection/CrewFileView.qml")),
                                              {{QStringLiteral("model"), QVariant::fromValue<QObject *>(&model)}}));
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(qml.render(view, {760, 640}).isNull());
    QList<QQuickItem *> links;
    collectNamed(view, QStringLiteral("crewCharterLink"), links);
    // The count is settled before any click, so a missing link stops the test here.
    ASSERT_EQ(links.size(), 2);
    QStringList names;
    for (QQuickItem *link : links) {
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(link);
        // Without an accessible interface the name stays empty, and the comparison after the loop
        // fails instead of a null pointer being used.
        names << (face != nullptr ? face->text(QAccessible::Name) : QString());
        ASSERT_GT(link->width(), 0);
        // The mouse click takes window coordinates, so the link's centre is mapped from its own
        // space to the scene. An item with no width has not been laid out, and its centre would be
        // no real target.
        const QPointF centre = link->mapToScene(QPointF(link->width() / 2, link->height() / 2));
        QTest::mouseClick(view->window(), Qt::LeftButton, {}, centre.toPoint());
    }
    EXPECT_EQ(names, (QStringList{QStringLiteral("Open the memory →"), QStringLiteral("Open the tasks →")}));
    // The callback only records the kind and does not change the page, so the second link is still
    // in place after the first click. The kinds arrive in click order.
    EXPECT_EQ(opened,
              (QList<tarnwick::CrewFileKind>{tarnwick::CrewFileKind::notebook, tarnwick::CrewFileKind::ledger}));

    // The shown page and an unknown kind lead nowhere.
    model.openKind(QStringLiteral("charter"));
    model.openKind(QStringLiteral("nothing"));
    EXPECT_EQ(opened.size(), 2);
}

namespace {

// What Qt 6.4 does to a TextEdit made while a screen reader's bridge is on (offscreen there is none to be on): it
// gives the text its accessible role, its own (an editable text) unless one was set, and its read-only state.
void setUpAsWithAReader(QQuickItem *text) {
    // The attached accessible object is a child of the text and its class is private to Qt, so it
    // is found by class name. A text without one is left as it is.
    for (QObject *child : text->children()) {
        if (child->inherits("QQuickAccessibleAttached")) {
            // A role set in QML is kept. Only a text with no role becomes an editable text, which
            // is the case the test below is there to catch.
            if (child->property("role").toInt() == QAccessible::NoRole) {
                child->setProperty("role", static_cast<int>(QAccessible::EditableText));
            }
            child->setProperty("readOnly", text->property("readOnly"));
        }
    }
}

// Gathers the visible text edits at any depth below the root. The class is private to Qt, so it is
// matched by name, which also covers QML types derived from it.
void collectTextEdits(QQuickItem *root, QList<QQuickItem *> &found) {
    for (QQuickItem *child : root->childItems()) {
        if (child->isVisible() && child->inherits("QQuickTextEdit")) {
            found << child;
        }
        collectTextEdits(child, found);
    }
}

} // namespace

// The profile's words can be selected but never edited: a screen reader, its bridge on, hears each of its texts
// (and the file's path under it) as read-only, never as editable.
TEST(CrewSectionViewsTest, TheProfilesTextsAreReadOnlyToAScreenReader) {
    // Accessibility is switched for the whole process. Declared first, this guard runs last and
    // also after a failed ASSERT, so the setting does not carry over into other tests.
    const auto off = qScopeGuard([] { QAccessible::setActive(false); });
    TempHome home;
    TeamMember wren;
    wren.name = QStringLiteral("wren");
    wren.charterURL = home.write(QStringLiteral(".claude/agents/wren.md"),
                                 "---\ntools: Read, Grep\n---\nLead.\n\n- One: a\n- Two: b\n- [open] x\n\n"
                                 "Ledger rules: keep it.\n\nA closing paragraph.\n");
    tarnwick::CrewFileViewModel model(nullptr, QStringLiteral("wren"),
                                      tarnwick::CrewSection::File{wren, QStringLiteral("Wren"), std::nullopt, {}},
                                      tarnwick::CrewFileKind::charter, {[](tarnwick::CrewFileKind) {}, [] {}, {}},
                                      home.file(QStringLiteral("support")), nullptr);
    ASSERT_TRUE(waitUntil([&] { return !model.reading(); }));
    QmlTestEngine qml;
    auto *view =
        qobject_cast<QQuickItem *>(qml.create(QUrl(QStringLiteral("qrc:/Tarnwick/CrewSection/CrewFileView.qml")),
                                              {{QStringLiteral("model"), QVariant::fromValue<QObject *>(&model)}}));
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(qml.render(view, {760, 640}).isNull());
    QQuickItem *charter = part(view, "crewCharterPage");
    ASSERT_NE(charter, nullptr);
    QList<QQuickItem *> texts;
    collectTextEdits(charter, texts);
    // Without this minimum, an empty list would let the loops below pass without checking a single
    // text.
    ASSERT_GE(texts.size(), 2) << "the lead and the list at least";
    // The path lies outside the profile page, so the walk above does not reach it and it is added
    // by hand if it exists.
    if (QQuickItem *path = part(view, "crewFilePath")) {
        texts << path;
    }
    QAccessible::setActive(true);
    for (QQuickItem *text : texts) {
        setUpAsWithAReader(text);
    }
    for (QQuickItem *text : texts) {
        // Names the text by its first 40 characters in a failure, since the loop runs the same
        // checks on each one.
        SCOPED_TRACE(text->property("text").toString().left(40).toStdString());
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(text);
        ASSERT_NE(face, nullptr);
        // The two flags are separate bits of the state, so the lack of one does not prove the
        // other.
        EXPECT_FALSE(face->state().editable);
        EXPECT_TRUE(face->state().readOnly);
    }
}
