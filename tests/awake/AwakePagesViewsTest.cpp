// The Awake pages offscreen, in light and in dark, fed by models in the states they show: the sessions page
// empty, with other programs only and with sessions; the agents page with and without the waiting row; the
// timer page with and without a timer; the apps page with and without apps; the lid page in both forms. Each
// state's picture is kept under the build tree (test-artifacts/awake-<page>-<state>-light.png and -dark.png).
#include "../ui/kit/LanternTestSupport.h"
#include "AwakePagesSupport.h"

#include "AccessibleTree.h"
#include "awake/AwakeLidPageModel.h"
#include "awake/AwakeSessionsPageModel.h"
#include "awake/AwakeTimerPageModel.h"
#include "disk/DiskStyle.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

// The modules are static QML plugins, and these macros keep the linker from dropping them. The
// imports of Tarnwick.Kit and Tarnwick.Awake in the QML texts further down find their types
// through them.
Q_IMPORT_QML_PLUGIN(Tarnwick_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_DiskPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_AwakePlugin)

using namespace tarnwick;
using namespace tarnwick::test;
using State = AwakeSession::State;

namespace {

// The test parameter is the appearance: false draws in light, true in dark, so each TEST_P body
// runs twice. A test sets its AppearanceScope from dark() before it makes the engine and the page,
// then calls load once per page and keep once per state worth a picture.
class AwakePages : public ::testing::TestWithParam<bool> {
protected:
    bool dark() const { return GetParam(); }

    // The page of that QML type over the model, on the page colour as the shell shows it, drawn once at the
    // size.
    QQuickItem *load(QmlTestEngine &qml, const char *type, AwakeModel &model, QSize size = QSize(620, 720)) {
        // The type's name is pasted into the QML text, so it must be an element of the imported
        // modules. The model comes in as the root's `awake` property, and the alias `page` lets
        // C++ fetch the page from the root without searching for it.
        auto *backdrop = qobject_cast<QQuickItem *>(
            qml.createFromText(QByteArray("import Tarnwick.Kit as Kit\nimport Tarnwick.Awake\nimport QtQuick\n"
                                          "Rectangle {\n    property QtObject awake\n    property alias page: page\n"
                                          "    color: Kit.Palette.page\n    ") +
                                   type + " { id: page; anchors.fill: parent; model: awake }\n}\n",
                               {{QStringLiteral("awake"), QVariant::fromValue<QObject *>(&model)}}));
        // Reached when the text gives no item, such as after a misspelt type name. Callers check
        // the returned page with ASSERT_NE before they touch it.
        if (backdrop == nullptr)
            return nullptr;
        // EXPECT and not ASSERT, because a fatal assertion can only stand in a function that
        // returns void.
        EXPECT_FALSE(qml.render(backdrop, size).isNull());
        return backdrop->property("page").value<QQuickItem *>();
    }

    // Draws the page again and keeps the picture.
    void keep(QmlTestEngine &qml, QQuickItem *page, const char *name, QSize size = QSize(620, 720)) {
        // Draws the parent, which is the coloured rectangle from load, since the page alone would
        // leave out the page colour behind it. Tests that change the model call keep before they
        // read positions, so that a frame with the new state has been drawn by then.
        const QImage picture = qml.render(page->parentItem(), size);
        ASSERT_FALSE(picture.isNull());
        // A picture in one flat colour counts a single colour and fails here, so a page that draws
        // nothing can't pass unnoticed. The bound is exclusive: 16 colours are still too few.
        EXPECT_GT(distinctColours(picture, 32), 16) << name;
        const QString folder = QStringLiteral(TARNWICK_BINARY_DIR "/test-artifacts");
        // mkpath also makes missing parent folders and succeeds when the folder is already there,
        // so the tests can run in any order and again in the same build tree.
        ASSERT_TRUE(QDir().mkpath(folder));
        // For example, "lid-setup" in the dark run becomes awake-lid-setup-dark.png. Each state
        // needs a name of its own, as a second picture of the same name would replace the first.
        EXPECT_TRUE(picture.save(
            folder + QStringLiteral("/awake-%1-%2.png")
                         .arg(QLatin1String(name), dark() ? QStringLiteral("dark") : QStringLiteral("light")),
            "PNG"));
    }
};

// Positions in QML are relative to the parent item. Mapped to the scene, the rectangles of items
// with different parents, such as a row and its card, can be compared directly.
QRectF sceneRect(QQuickItem *item) {
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// Follows the parent items up to the root and stops at the first hidden one, so an item on a
// hidden card does not count as shown.
bool shown(QQuickItem *item) {
    for (QQuickItem *i = item; i != nullptr; i = i->parentItem()) {
        if (!i->isVisible())
            return false;
    }
    return true;
}

// Walks depth first and skips a hidden item with everything below it, so counts made from the
// result cover only what the user can see. The starting item itself is a candidate too.
void collectNamed(QQuickItem *item, const QString &name, QList<QQuickItem *> &found) {
    if (!item->isVisible())
        return;
    if (item->objectName() == name)
        found.append(item);
    for (QQuickItem *child : item->childItems())
        collectNamed(child, name, found);
}

// The visible items of that name below `root`, in the order they are drawn.
QList<QQuickItem *> named(QQuickItem *root, const char *name) {
    QList<QQuickItem *> found;
    // A null root gives an empty list, so a part that is not found shows up as a wrong count in
    // the test and not as a crash.
    if (root != nullptr)
        collectNamed(root, QString::fromLatin1(name), found);
    return found;
}

// Reads the property by its name at run time. An item without such a property adds an empty
// string, so the list always has one entry per item and a misspelt name shows in the comparison.
QStringList texts(const QList<QQuickItem *> &items, const char *property = "text") {
    QStringList list;
    for (QQuickItem *item : items)
        list << item->property(property).toString();
    return list;
}

// Gives the control the keyboard focus and presses the key on it.
void press(QQuickItem *control, Qt::Key key = Qt::Key_Space) {
    // A fatal failure here leaves only this function, and the calling test goes on with its next
    // line.
    ASSERT_NE(control, nullptr);
    EXPECT_TRUE(control->activeFocusOnTab()) << "reachable by Tab";
    // The key is sent to the window, which hands it to the item with active focus. Without this
    // line it would go to whichever control had the focus before.
    control->forceActiveFocus();
    QTest::keyClick(control->window(), key);
}

// Gives the page's own model, for the settings a test makes in C++, such as the calendar or the
// receiver of questions. The cast yields null if the page holds a model of another type.
template <typename T> T *pageModel(QQuickItem *page) {
    return qobject_cast<T *>(page->property("pageModel").value<QObject *>());
}

// The times on the pages are worked out from this instant: 3600 seconds earlier reads 12:02 and 60
// seconds earlier reads 13:01, once the page's calendar is in UTC.
const QDateTime now = utc("2025-06-01T13:02:00.000Z");

// A host as the shell's model is one: it takes the questions through an invokable ask.
class QuestionHost : public QObject {
    Q_OBJECT

public:
    // QML calls this by name with a variant. If the variant held another type, value() would give
    // a default-made question, so the test also looks at the title and at isNull.
    Q_INVOKABLE void ask(const QVariant &question) { asked.append(question.value<DiskQuestion>()); }
    QList<DiskQuestion> asked;
};

} // namespace

TEST_P(AwakePages, SessionsWithNothingToListShowTheEmptyChair) {
    AppearanceScope appearance(dark());
    QmlTestEngine qml;
    AwakeModel model;
    QQuickItem *page = load(qml, "AwakeSessionsPage", model);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(texts(named(page, "diskPaneHeaderTitle"), "title"), QStringList({"Sessions"}));
    auto *empty = part(page, "awakeSessionsEmpty");
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(shown(empty));
    EXPECT_FALSE(part(page, "awakeSessionsScroller")->isVisible());
    EXPECT_EQ(empty->property("title").toString(), "Nobody is working");
    EXPECT_EQ(empty->property("text").toString(), "A session shows up here when Claude Code or Codex starts a turn.");
    const QList<QQuickItem *> arts = named(empty, "awakeArt");
    ASSERT_EQ(arts.size(), 1);
    EXPECT_EQ(arts[0]->property("kind").toString(), "chair");
    EXPECT_DOUBLE_EQ(arts[0]->property("artWidth").toDouble(), 130);
    EXPECT_FALSE(arts[0]->property("glow").toBool());
    keep(qml, page, "sessions-empty");
}

// Both programs carry the same identifier on purpose: rows must not be merged by it, as each
// stands for a process with its own reason and start time.
TEST_P(AwakePages, SessionsWithOtherProgramsOnly) {
    AppearanceScope appearance(dark());
    QmlTestEngine qml;
    AwakeModel model;
    model.setNow(now);
    model.setOthers({{QStringLiteral("org.example.player"), QStringLiteral("Player"), QStringLiteral("Playing a video"),
                      now.addSecs(-3600)},
                     {QStringLiteral("org.example.player"), QStringLiteral("Player"), QStringLiteral("Playing sound"),
                      now.addSecs(-60)}});
    QQuickItem *page = load(qml, "AwakeSessionsPage", model);
    ASSERT_NE(page, nullptr);
    // Fixes the time zone, so the "since" texts don't depend on the machine the test runs on. It
    // has to happen before the texts are read.
    pageModel<AwakeSessionsPageModel>(page)->setCalendar(calendarIn("UTC"));
    keep(qml, page, "sessions-others");
    EXPECT_FALSE(shown(part(page, "awakeSessionsEmpty")));
    EXPECT_FALSE(part(page, "awakeSessionsCard")->isVisible());
    auto *title = part(page, "awakeOthersTitle");
    auto *list = part(page, "awakeSessionsList");
    ASSERT_TRUE(title && list);
    EXPECT_TRUE(shown(title));
    // With the sessions card hidden, the title is the first thing in the list and starts at its
    // very top. With sessions above it, the page adds space instead, as the test of the full list
    // checks.
    EXPECT_DOUBLE_EQ(sceneRect(title).top(), sceneRect(list).top()) << "no extra space above the title";
    auto *card = part(page, "awakeOthersCard");
    EXPECT_EQ(named(card, "awakeOtherRow").size(), 2) << "two processes of one program, two rows";
    EXPECT_EQ(named(card, "awakeDivider").size(), 1);
    EXPECT_EQ(texts(named(card, "awakeOtherLine")),
              QStringList({"Playing a video · since 12:02", "Playing sound · since 13:01"}));
    EXPECT_EQ(texts(named(card, "awakeOtherChip")), QStringList({"Not Tarnwick", "Not Tarnwick"}));
    EXPECT_EQ(named(part(page, "awakeOthersNote"), "awakeOthersNote").size(), 1);
    EXPECT_EQ(part(page, "awakeOthersNote")->property("text").toString(),
              "Tarnwick leaves these alone. Your computer sleeps once they let go too.");
}

TEST_P(AwakePages, SessionsInThePagesOrderWithTheirLinks) {
    AppearanceScope appearance(dark());
    QmlTestEngine qml;
    RecordingModel awake;
    awake.model.setNow(now);
    // Handed over out of order, so the page has to sort. The finished session has the latest state
    // change, 5 seconds ago, yet comes third: sessions that are waited for lead, then the one not
    // waited for, then finished, then ended. The last argument of "/w2" marks it as not waited
    // for.
    awake.model.setSessions({
        session("/f", State::finished, now.addSecs(-5), now.addSecs(-6)),
        session("/w1", State::working, now.addSecs(-300), now.addSecs(-12)),
        session("/e", State::ended, now.addSecs(-400)),
        session("/w2", State::working, now.addSecs(-500), std::nullopt, true),
    });
    awake.model.setOthers(
        {{QStringLiteral("pid-42"), QStringLiteral("Backup"), QStringLiteral("Copying files"), now.addSecs(-60)}});
    QQuickItem *page = load(qml, "AwakeSessionsPage", awake.model);
    ASSERT_NE(page, nullptr);
    keep(qml, page, "sessions-list");
    const QList<QQuickItem *> rows = named(page, "awakeSessionRow");
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(texts(named(page, "awakeSessionProject")),
              QStringList({"project-w1", "project-w2", "project-f", "project-e"}));
    EXPECT_EQ(texts(named(page, "awakeSessionChip")), QStringList({"Working", "Not waited for", "Finished", "Closed"}));
    EXPECT_EQ(named(page, "awakeSessionChip")[2]->property("tick").toBool(), true);
    EXPECT_EQ(named(page, "awakeSessionChip")[0]->property("tone").toInt(), DiskStyle::Busy);
    // The last token is 12 seconds before `now`, and a working session counts from that. The
    // session began 300 seconds ago, which is not what the caption shows.
    EXPECT_EQ(named(page, "awakeSessionCaption")[0]->property("text").toString(),
              "Claude Code · Running a command · last token 12 s ago");
    EXPECT_EQ(named(page, "awakeSessionCaption")[2]->property("text").toString(),
              "Claude Code · Running a command · 5 s ago")
        << "a finished session counts from its state change";
    QList<double> opacities;
    for (QQuickItem *row : rows)
        opacities << row->opacity();
    // Only the session that keeps the computer awake is drawn at full strength. The one not waited
    // for is dimmed like the finished and the ended ones, although it is still working.
    EXPECT_EQ(opacities, QList<double>({1.0, 0.6, 0.6, 0.6}));
    EXPECT_EQ(named(part(page, "awakeSessionsCard"), "awakeDivider").size(), 3);
    const QList<QQuickItem *> links = named(page, "awakeSessionLink");
    ASSERT_EQ(links.size(), 2) << "no link on finished or ended rows";
    EXPECT_EQ(texts(links, "title"), QStringList({"Don\u2019t wait", "Wait"}));
    QStringList helps;
    for (QQuickItem *link : links) {
        auto *tip = link->findChild<QObject *>(QStringLiteral("awakeSessionLinkHelp"));
        ASSERT_NE(tip, nullptr);
        helps << tip->property("text").toString();
    }
    EXPECT_EQ(helps, QStringList({"Let the computer sleep without waiting for this session",
                                  "Keep the computer awake for this session again"}));
    auto *dontWait = part(links[0], "diskLinkPress");
    EXPECT_EQ(accessibleName(dontWait), "Don\u2019t wait");
    // Space on the first link and Return on the second show that both keys work. The flag in the
    // intent is the new state: true stops waiting for the session, false waits for it again.
    press(dontWait);
    press(part(links[1], "diskLinkPress"), Qt::Key_Return);
    EXPECT_EQ(awake.intents, QList<AwakeIntent>({AwakeIntent::skip(QStringLiteral("/w1"), true),
                                                 AwakeIntent::skip(QStringLiteral("/w2"), false)}));
    // The gap is 20 in all, 12 of it the extra space. The half point of tolerance allows for
    // rounding in the layout.
    EXPECT_NEAR(sceneRect(part(page, "awakeOthersTitle")).top() - sceneRect(part(page, "awakeSessionsCard")).bottom(),
                8 + 12, 0.5)
        << "12 of extra space below the sessions card";
}

// The shell makes the page once, often before the engine has seen any session: sessions and other programs
// that arrive later are laid out on their cards, the sessions alone too.
TEST_P(AwakePages, RowsArrivingAfterThePageIsMadeAreLaidOut) {
    AppearanceScope appearance(dark());
    QmlTestEngine qml;
    AwakeModel model;
    model.setNow(now);
    QQuickItem *page = load(qml, "AwakeSessionsPage", model);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(shown(part(page, "awakeSessionsEmpty")));

    // The name of a card, the name of its rows and the number of rows expected on it, so that one
    // check serves both cards.
    const struct Card {
        const char *card;
        const char *row;
        qsizetype count;
    } sessions{"awakeSessionsCard", "awakeSessionRow", 2}, others{"awakeOthersCard", "awakeOtherRow", 1};
    // Looks the card and its rows up anew on each call, since they come and go with the model. A
    // failed ASSERT leaves only the lambda, and the trace names the card it was checking.
    const auto expectLaidOut = [&](const Card &c) {
        SCOPED_TRACE(c.card);
        const QRectF scroller = sceneRect(part(page, "awakeSessionsScroller"));
        auto *cardItem = part(page, c.card);
        ASSERT_NE(cardItem, nullptr);
        EXPECT_TRUE(shown(cardItem));
        const QRectF card = sceneRect(cardItem);
        EXPECT_NEAR(card.width(), scroller.width(), 0.5) << "as wide as the page";
        // Each row is 62 high and one point of divider lies between two rows. Two sessions give 2
        // * 62 + 1 = 125, and a single other program gives 62 with no divider.
        EXPECT_NEAR(card.height(), c.count * 62 + (c.count - 1), 0.5) << "its rows and the dividers between them";
        EXPECT_TRUE(scroller.contains(card)) << "inside the page";
        const QList<QQuickItem *> rows = named(page, c.row);
        ASSERT_EQ(rows.size(), c.count);
        for (QQuickItem *row : rows) {
            const QRectF rect = sceneRect(row);
            EXPECT_DOUBLE_EQ(rect.height(), 62);
            EXPECT_NEAR(rect.width(), card.width(), 0.5);
            EXPECT_TRUE(card.contains(rect)) << "drawn on its card";
        }
    };

    model.setSessions({session("/w1", State::working, now.addSecs(-300), now.addSecs(-12)),
                       session("/f", State::finished, now.addSecs(-5), now.addSecs(-6))});
    // The picture comes first because the checks after it read positions, and those are only
    // settled once the new rows have been laid out and drawn.
    keep(qml, page, "sessions-arrived");
    EXPECT_FALSE(shown(part(page, "awakeSessionsEmpty")));
    expectLaidOut(sessions);

    model.setOthers(
        {{QStringLiteral("pid-42"), QStringLiteral("Backup"), QStringLiteral("Copying files"), now.addSecs(-60)}});
    keep(qml, page, "sessions-and-others-arrived");
    // The sessions card is measured a second time, because the new card below must neither squeeze
    // it nor push it out of the page.
    expectLaidOut(sessions);
    expectLaidOut(others);

    // The way back: with both lists empty again, the page returns to the empty state it was made
    // in.
    model.setSessions({});
    model.setOthers({});
    keep(qml, page, "sessions-gone");
    EXPECT_TRUE(shown(part(page, "awakeSessionsEmpty")));
}

TEST_P(AwakePages, AgentsPageWithoutAndWithTheWaitingRow) {
    AppearanceScope appearance(dark());
    for (const bool detects : {false, true}) {
        SCOPED_TRACE(detects ? "detects waiting" : "as the engine makes it");
        QmlTestEngine qml;
        // The second argument says whether waiting can be detected, and it decides if the rules
        // card gets its third row. Each pass makes its own engine and model, so nothing carries
        // over from the first form.
        AwakeModel model(false, detects);
        AwakeSettings settings = model.settings();
        // 45 is not one of the menu's choices, so the menu must show an empty name and not the
        // nearest item. With 10 the name appears, and the waiting row brings a second menu.
        settings.quietMinutes = detects ? 10 : 45;
        model.setSettings(settings);
        QQuickItem *page = load(qml, "AwakeAgentsPage", model, QSize(620, 900));
        ASSERT_NE(page, nullptr);
        keep(qml, page, detects ? "agents-waiting" : "agents", QSize(620, 900));
        auto *rules = part(page, "awakeAgentsRules");
        ASSERT_NE(rules, nullptr);
        EXPECT_EQ(named(rules, "awakeSettingRow").size(), detects ? 3 : 2);
        EXPECT_EQ(named(rules, "awakeDivider").size(), detects ? 2 : 1);
        EXPECT_EQ(texts(named(rules, "awakeMenuName")),
                  detects ? QStringList({"10 minutes", "Stay awake 30 minutes"}) : QStringList({""}))
            << "a stored 45 marks no item";
        EXPECT_EQ(texts(named(page, "awakeDonePictureLegend")).size(), 1);
        // The checks from here on count on the form without the waiting row, which has exactly one
        // menu and one main switch on the rules card.
        if (detects)
            continue;

        const QList<QQuickItem *> menus = named(rules, "awakeMenu");
        ASSERT_EQ(menus.size(), 1);
        EXPECT_EQ(accessibleName(menus[0]), "Quiet time before sleep");
        auto *tools = part(page, "awakeAgentsTools");
        ASSERT_NE(tools, nullptr);
        const QList<QQuickItem *> watch = named(tools, "awakeSwitch");
        ASSERT_EQ(watch.size(), 2);
        EXPECT_EQ(accessibleName(watch[0]), "Watch Claude Code");
        EXPECT_EQ(accessibleName(watch[1]), "Watch Codex");
        EXPECT_EQ(named(tools, "awakeDivider").size(), 1);

        const QList<QQuickItem *> main = named(rules, "awakeSwitch");
        ASSERT_EQ(main.size(), 1);
        EXPECT_EQ(accessibleName(main[0]), "Stay awake while agents work");
        EXPECT_DOUBLE_EQ(tools->opacity(), 1.0);
        // Turning the main switch off dims the tools card to half but leaves it working: the
        // presses that follow still change which tools are watched.
        press(main[0]);
        EXPECT_FALSE(model.settings().agents);
        EXPECT_DOUBLE_EQ(tools->opacity(), 0.5);
        press(watch[0]);
        // Both tools are watched at first, so taking Claude Code out leaves Codex alone, and the
        // next press leaves the set empty. An empty set is allowed and does not fall back to both.
        EXPECT_EQ(model.settings().tools, AwakeSession::Tools{AwakeSession::Tool::codex}) << "still editing tools";
        press(watch[1], Qt::Key_Return);
        EXPECT_TRUE(model.settings().tools.empty());
        EXPECT_FALSE(watch[0]->property("checked").toBool());
        EXPECT_FALSE(watch[1]->property("checked").toBool());
        keep(qml, page, "agents-off", QSize(620, 900));
    }
}

TEST_P(AwakePages, TimerPageInItsForms) {
    AppearanceScope appearance(dark());
    // One form of the page with what it must show. An empty `subtitles` means that the subtitles
    // are not compared, not that there are none.
    struct Case {
        const char *name;
        QDateTime now;
        AwakeHold hold;
        QStringList status; // label, figure; empty: no status block
        bool add;
        const char *title;
        QStringList subtitles;
    };
    // A quarter to midnight, so that each tile with an end lands on the next day: 30 minutes give
    // 00:15 and 8 hours give 07:45.
    const QDateTime late = utc("2025-06-01T23:45:00.000Z");
    // The second case runs from 13:02 to 14:10, which is the 1 h 8 min in its figure. A timer
    // without an end has nothing to lengthen, so the first case offers only the stop pill.
    const Case cases[] = {
        {"timer-open", now, AwakeHold::timer(std::nullopt), {"Awake", "Until you say"}, false, "Change to", {}},
        {"timer-end",
         now,
         AwakeHold::timer(utc("2025-06-01T14:10:00.000Z")),
         {"Awake until 14:10", "1 h 8 min"},
         true,
         "Change to",
         {}},
        {"timer-none",
         late,
         AwakeHold::agents(),
         {},
         false,
         "Keep awake for",
         {"Until 00:15", "Until 00:45", "Until 01:45", "Until 03:45", "Until 07:45", "No end"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QmlTestEngine qml;
        RecordingModel awake;
        awake.model.setNow(c.now);
        awake.model.setHold(c.hold);
        QQuickItem *page = load(qml, "AwakeTimerPage", awake.model);
        ASSERT_NE(page, nullptr);
        pageModel<AwakeTimerPageModel>(page)->setCalendar(calendarIn("UTC"));
        keep(qml, page, c.name);
        auto *status = part(page, "awakeTimerStatus");
        ASSERT_NE(status, nullptr);
        EXPECT_EQ(status->isVisible(), !c.status.isEmpty());
        if (!c.status.isEmpty()) {
            EXPECT_EQ(part(page, "awakeTimerLabel")->property("text").toString(), c.status[0]);
            EXPECT_EQ(part(page, "awakeTimerFigure")->property("text").toString(), c.status[1]);
            // The two kinds of pill are looked up separately and joined, so the list starts with
            // the stop pill wherever the pills stand on the page.
            QList<QQuickItem *> pills = named(status, "awakeTimerStop");
            pills << named(status, "awakeTimerAdd");
            EXPECT_EQ(texts(pills, "title"),
                      c.add ? QStringList({"Stop timer", "Add 30 minutes"}) : QStringList({"Stop timer"}));
        }
        EXPECT_EQ(part(page, "awakeTimerChoicesTitle")->property("text").toString(), QString::fromLatin1(c.title));
        const QList<QQuickItem *> tiles = named(page, "awakeTimerTile");
        ASSERT_EQ(tiles.size(), 6);
        EXPECT_EQ(texts(named(page, "awakeTimerTileTitle")),
                  QStringList({"30 minutes", "1 hour", "2 hours", "4 hours", "8 hours", "Until I say"}));
        if (!c.subtitles.isEmpty()) {
            EXPECT_EQ(texts(named(page, "awakeTimerTileSubtitle")), c.subtitles);
        }
        EXPECT_DOUBLE_EQ(sceneRect(tiles[0]).top(), sceneRect(tiles[2]).top()) << "three to a row";
        // The fourth tile opens the second row, 8 below the bottom of the first one.
        EXPECT_NEAR(sceneRect(tiles[3]).top(), sceneRect(tiles[0]).bottom() + 8, 0.5);
        // Three columns seldom divide the width evenly. As the widths are whole points, two tiles
        // may differ by one.
        EXPECT_NEAR(tiles[0]->width(), tiles[1]->width(), 1.0) << "equal columns, on whole points";
        EXPECT_GE(tiles[0]->height(), 62);
        EXPECT_EQ(accessibleName(tiles[5]), "Until I say, No end");

        press(tiles[0]);
        press(tiles[5], Qt::Key_Return);
        // The end is counted from the time the model was given, not from the real clock: 1800
        // seconds for the first tile. The tile without an end sends no time at all.
        QList<AwakeIntent> expected{AwakeIntent::keepAwake(c.now.addSecs(1800)), AwakeIntent::keepAwake(std::nullopt)};
        if (!c.status.isEmpty()) {
            press(part(part(page, "awakeTimerStop"), "diskPillPress"));
            expected << AwakeIntent::letSleep();
        }
        // Expected intents are added in the order of the presses. The recorded intents leave the
        // hold as it was, so the add pill still counts from 14:10 after the stop pill was pressed,
        // and gives 14:40.
        if (c.add) {
            press(part(part(page, "awakeTimerAdd"), "diskPillPress"));
            expected << AwakeIntent::keepAwake(utc("2025-06-01T14:40:00.000Z"));
        }
        EXPECT_EQ(awake.intents, expected);
    }
}

TEST_P(AwakePages, AppsPageRowsAndTheirChips) {
    AppearanceScope appearance(dark());
    QmlTestEngine qml;
    AwakeModel model;
    QQuickItem *page = load(qml, "AwakeAppsPage", model);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(named(page, "awakeAppRow").isEmpty()) << "no apps, no rows";
    EXPECT_TRUE(named(page, "awakeDivider").isEmpty());
    keep(qml, page, "apps-empty");

    AwakeSettings settings = model.settings();
    settings.apps = QList<AwakeSettings::App>(AwakeSettings::App::known().begin(), AwakeSettings::App::known().end());
    // One app is open but switched off, the other switched on but not open. Neither keeps the
    // computer awake, so both chips are plain.
    settings.apps[0].running = true;
    settings.apps[1].on = true;
    model.setSettings(settings);
    keep(qml, page, "apps");
    const QList<QQuickItem *> rows = named(page, "awakeAppRow");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(texts(named(page, "awakeAppName")), QStringList({"Claude Code", "Codex"}));
    EXPECT_EQ(texts(named(page, "awakeAppTile"), "symbol"), QStringList({"terminal", "terminal"}));
    const QList<QQuickItem *> dividers = named(page, "awakeDivider");
    ASSERT_EQ(dividers.size(), 1);
    EXPECT_DOUBLE_EQ(sceneRect(dividers[0]).bottom(), sceneRect(rows[1]).top()) << "above the second row";
    QList<QQuickItem *> chips = named(page, "awakeAppChip");
    EXPECT_EQ(texts(chips), QStringList({"Open", "Not open"}));
    for (QQuickItem *chip : chips)
        EXPECT_EQ(chip->property("tone").toInt(), DiskStyle::Plain);
    const QList<QQuickItem *> switches = named(page, "awakeSwitch");
    ASSERT_EQ(switches.size(), 2);
    EXPECT_EQ(accessibleName(switches[0]), "Stay awake while Claude Code is open");
    // Now the first app is both open and switched on, which is what makes its chip busy.
    press(switches[0]);
    EXPECT_TRUE(model.settings().apps[0].on);
    // The chip is looked up again, while the switch below is the same item as before the press.
    // Its focus would be lost if a settings change made the rows anew, and a keyboard user would
    // lose their place.
    EXPECT_EQ(named(page, "awakeAppChip")[0]->property("tone").toInt(), DiskStyle::Busy) << "busy at once";
    EXPECT_TRUE(switches[0]->hasActiveFocus()) << "the row is redrawn, not made again";
    EXPECT_TRUE(switches[0]->property("checked").toBool());
}

TEST_P(AwakePages, LidPageInBothForms) {
    AppearanceScope appearance(dark());
    QmlTestEngine qml;
    AwakeModel model;
    // Gives the page a reason for its notice from the start, so the check that the notice is
    // hidden in the set-up form means something.
    model.setLidHeldElsewhere(true);
    QQuickItem *page = load(qml, "AwakeLidPage", model, QSize(620, 820));
    ASSERT_NE(page, nullptr);
    QList<DiskQuestion> asked;
    // Collects the questions here and shows none. The test then plays the user: it looks at what
    // was asked and decides when to confirm.
    pageModel<AwakeLidPageModel>(page)->setAsk([&](const DiskQuestion &question) { asked.append(question); });
    keep(qml, page, "lid-setup", QSize(620, 820));
    EXPECT_TRUE(shown(part(page, "awakeLidSetUpIntro")));
    auto *does = part(page, "awakeLidHelperDoes");
    EXPECT_TRUE(shown(does));
    EXPECT_EQ(texts(named(does, "awakeSettingRowTitle")),
              QStringList({"One switch, nothing else", "Sleep comes back by itself", "Listens to Tarnwick only"}));
    EXPECT_EQ(named(does, "awakeDivider").size(), 2);
    EXPECT_FALSE(part(page, "awakeLidSwitches")->isVisible());
    EXPECT_FALSE(part(page, "awakeLidNotice")->isVisible()) << "the notice belongs to the settings form";

    press(part(part(page, "awakeLidSetUp"), "diskPillPress"));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].confirm, "Open Settings");
    EXPECT_EQ(model.settings(), AwakeSettings()) << "asking changes nothing";
    // Running the question's own action is what confirming does. Only now does the helper become
    // allowed and the page change to its settings form.
    runTask((*asked[0].run)());
    keep(qml, page, "lid-settings", QSize(620, 820));
    EXPECT_FALSE(part(page, "awakeLidSetUpIntro")->isVisible());
    EXPECT_TRUE(shown(part(page, "awakeLidNotice")));
    const QList<QQuickItem *> switches = named(part(page, "awakeLidSwitches"), "awakeSwitch");
    ASSERT_EQ(switches.size(), 3);
    EXPECT_EQ(accessibleName(switches[2]), "Play a sound when the lid closes");
    EXPECT_TRUE(switches[0]->property("checked").toBool()) << "the first switch on";
    EXPECT_TRUE(part(page, "awakeLidAllowed")->property("tick").toBool());

    // Which form is shown depends on the helper, not on this switch: with the switch off, the
    // switches stay on the page and the helper can still be removed.
    press(switches[0]);
    EXPECT_FALSE(model.settings().lidClosed);
    EXPECT_TRUE(part(page, "awakeLidSwitches")->isVisible()) << "the helper is still allowed";
    press(part(part(page, "awakeLidRemove"), "diskLinkPress"));
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[1].title, "Remove the helper?");
    EXPECT_EQ(model.settings().helper, AwakeSettings::Helper::allowed) << "until the user confirms";
    runTask((*asked[1].run)());
    EXPECT_TRUE(part(page, "awakeLidSetUpIntro")->isVisible());
}

// Runs once and not per appearance, as it looks at no picture. The lid page gets its host through
// the `asker` property here, where the test above sets a C++ function on the page's model.
TEST(AwakeLidPageHost, QuestionsGoToTheHostGivenInQml) {
    QmlTestEngine qml;
    AwakeModel model;
    QuestionHost host;
    auto *backdrop = qobject_cast<QQuickItem *>(
        qml.createFromText(R"(
import Tarnwick.Awake
import QtQuick
Item {
    property QtObject awake
    property QtObject shell
    property alias page: page
    AwakeLidPage { id: page; anchors.fill: parent; model: awake; asker: shell }
}
)",
                           {{QStringLiteral("awake"), QVariant::fromValue<QObject *>(&model)},
                            {QStringLiteral("shell"), QVariant::fromValue<QObject *>(&host)}}));
    ASSERT_NE(backdrop, nullptr);
    ASSERT_FALSE(qml.render(backdrop, QSize(620, 820)).isNull());
    auto *page = backdrop->property("page").value<QQuickItem *>();
    press(part(part(page, "awakeLidSetUp"), "diskPillPress"));
    ASSERT_EQ(host.asked.size(), 1);
    EXPECT_EQ(host.asked[0].title, "Allow the helper?");
    EXPECT_FALSE(host.asked[0].isNull());
    EXPECT_EQ(model.settings(), AwakeSettings()) << "nothing runs until the host confirms";
    runTask((*host.asked[0].run)());
    EXPECT_EQ(model.settings().helper, AwakeSettings::Helper::allowed);
}

// Bool() supplies false and then true, and appearanceName turns each value into the ending of the
// test's name.
INSTANTIATE_TEST_SUITE_P(Appearances, AwakePages, ::testing::Bool(), appearanceName);

#include "AwakePagesViewsTest.moc"
