// The Awake view offscreen, in light and in dark: the overview for each hold (pictures kept under the build tree
// as test-artifacts/awake-overview-<hold>-light.png and -dark.png), its buttons, cards and chips; the page
// switch with its padding; the limits page; the log page empty and with days.
#include "../ui/kit/LanternTestSupport.h"
#include "AwakePagesSupport.h"

#include "AccessibleTree.h"
#include "awake/AwakeLogPageModel.h"
#include "awake/AwakePlace.h"
#include "awake/AwakeViewModel.h"
#include "disk/DiskStyle.h"
#include "ui/shell/ShellPlace.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

// Both a static plugin import and the QML import statement written by the fixture's load are
// needed: the macro makes the linker keep the module in a static build, and the engine then finds
// it by name.
Q_IMPORT_QML_PLUGIN(Tarnwick_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_DiskPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_AwakePlugin)

using namespace tarnwick;
using namespace tarnwick::test;
using State = AwakeSession::State;
using Page = AwakeView::Page;

namespace {

// The fixed "now" of the tests, from which the holds are offset, so nothing depends on the wall
// clock. A quiet hold from -300 s to +300 s, for example, runs from 12:57 to 13:07 UTC.
const QDateTime now = utc("2025-06-01T13:02:00.000Z");

// The shell's side of the page binding and of the lid page's questions.
class FakeShell : public QObject {
    Q_OBJECT
    Q_PROPERTY(tarnwick::ShellPlace place READ place NOTIFY placeChanged)

public:
    ShellPlace place() const { return place_; }
    // Takes a QVariant because QML hands over its values that way. A value that is not a
    // ShellPlace is ignored and leaves the place as it was; any other is stored and announced, so
    // that bindings on `place` are evaluated again.
    Q_INVOKABLE void go(const QVariant &place) {
        if (!place.canConvert<ShellPlace>())
            return;
        place_ = place.value<ShellPlace>();
        emit placeChanged();
    }
    // Accepts the call and does nothing, so QML that asks a question finds a method to call.
    Q_INVOKABLE void ask(const QVariant &) {}

signals:
    void placeChanged();

private:
    ShellPlace place_ = AwakePlace::of(Page::overview);
};

// The parameter is the appearance: true is dark, false is light. A test loads its page first,
// because load() records the size that redraw() and keep() draw at.
class AwakeViewPages : public ::testing::TestWithParam<bool> {
protected:
    bool dark() const { return GetParam(); }

    // The QML element (with its properties) over `awake` and `host`, on the page colour, drawn once.
    QQuickItem *load(QmlTestEngine &qml, const QByteArray &element, AwakeModel &model, QObject *host = nullptr,
                     QSize size = QSize(682, 790)) {
        // Remembered so that later drawings use the same size as the first one; a different size
        // would lay the page out anew between two checks.
        size_ = size;
        // The caller passes `element` without its closing brace, which is added here together with
        // the backdrop's own. The element must carry `id: page`, since the alias on the backdrop
        // is how the item is found again. `host` may be null for pages that take no shell.
        auto *backdrop = qobject_cast<QQuickItem *>(
            qml.createFromText(QByteArray("import Tarnwick.Kit as Kit\nimport Tarnwick.Awake\nimport QtQuick\n"
                                          "Rectangle {\n    property QtObject awake\n    property QtObject host\n"
                                          "    property alias page: page\n    color: Kit.Palette.page\n    ") +
                                   element + " }\n}\n",
                               {{QStringLiteral("awake"), QVariant::fromValue<QObject *>(&model)},
                                {QStringLiteral("host"), QVariant::fromValue<QObject *>(host)}}));
        // QML that does not load gives null, which the tests assert on before they touch the page.
        if (backdrop == nullptr)
            return nullptr;
        // Layout is settled by drawing, so the first picture is taken before any caller measures
        // an item.
        EXPECT_FALSE(qml.render(backdrop, size).isNull());
        return backdrop->property("page").value<QQuickItem *>();
    }

    QQuickItem *loadView(QmlTestEngine &qml, AwakeModel &model, FakeShell &shell) {
        return load(qml, "AwakeView { id: page; anchors.fill: parent; model: awake; shell: host", model, &shell);
    }

    // Expects the item that load() returned, whose parent is the backdrop; an item deeper in the
    // page would have another parent and draw only a part. The tests call this after a change of
    // page, before they read the new one.
    void redraw(QmlTestEngine &qml, QQuickItem *page) { ASSERT_FALSE(qml.render(page->parentItem(), size_).isNull()); }

    // Draws the page again and keeps the picture.
    void keep(QmlTestEngine &qml, QQuickItem *page, const QString &name) {
        const QImage picture = qml.render(page->parentItem(), size_);
        ASSERT_FALSE(picture.isNull());
        // More than sixteen different colours are required, so a blank or single-coloured picture
        // fails here instead of being kept as a good one.
        EXPECT_GT(distinctColours(picture, 32), 16) << name.toStdString();
        const QString folder = QStringLiteral(TARNWICK_BINARY_DIR "/test-artifacts");
        ASSERT_TRUE(QDir().mkpath(folder));
        // The name and the appearance make up the file name: "overview-none" in dark becomes
        // awake-overview-none-dark.png. The two runs of a test therefore never overwrite each
        // other's picture, and a repeated run replaces its own.
        EXPECT_TRUE(picture.save(
            folder +
                QStringLiteral("/awake-%1-%2.png").arg(name, dark() ? QStringLiteral("dark") : QStringLiteral("light")),
            "PNG"));
    }

    QSize size_;
};

// Items under different parents have their own coordinates; mapped to the scene, their edges can
// be compared directly.
QRectF sceneRect(QQuickItem *item) {
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// Climbs from the item to the root and stops at the first hidden one. A null item never enters the
// loop and counts as shown, so a test that expects an item to be shown checks for null first.
bool shown(QQuickItem *item) {
    for (QQuickItem *i = item; i != nullptr; i = i->parentItem()) {
        if (!i->isVisible())
            return false;
    }
    return true;
}

// A hidden item ends the search for its whole subtree, so counts made with this are counts of what
// is visible. A match is added before its children are searched, and siblings keep their
// childItems() order; the tests rely on that when they pick items by index.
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
    // A null root gives an empty list, so a missing container shows up as a wrong count and not as
    // a crash.
    QList<QQuickItem *> found;
    if (root != nullptr)
        collectNamed(root, QString::fromLatin1(name), found);
    return found;
}

// A property the item does not have adds an empty string rather than being skipped, so the list is
// as long as `items` and a misspelt name shows in the comparison.
QStringList texts(const QList<QQuickItem *> &items, const char *property = "text") {
    QStringList list;
    for (QQuickItem *item : items)
        list << item->property(property).toString();
    return list;
}

// Gives the control the keyboard focus and presses the key on it.
void press(QQuickItem *control, Qt::Key key = Qt::Key_Space) {
    // A fatal assertion leaves only this helper; the calling test goes on and fails at its next
    // check of the effect.
    ASSERT_NE(control, nullptr);
    EXPECT_TRUE(control->activeFocusOnTab()) << "reachable by Tab";
    // The key is sent to the window, which passes it to whichever item has the active focus, so
    // the focus has to be moved before the key is pressed.
    control->forceActiveFocus();
    QTest::keyClick(control->window(), key);
}

// The page the view is showing at the moment. After a switch the tests ask for it again, because
// the earlier pointer belongs to the page that was left.
QQuickItem *viewPage(QQuickItem *view) {
    return view->property("pageItem").value<QQuickItem *>();
}

} // namespace

TEST_P(AwakeViewPages, TheOverviewForEachHold) {
    // Set before the engine exists and, as the first local, undone after the engine is gone, so
    // everything in the test is loaded and drawn in one appearance.
    AppearanceScope appearance(dark());
    struct Case {
        const char *name;
        AwakeHold hold;
        QList<AwakeOther> others;
        // Null means the headline is not compared, as for the timer case.
        const char *top;
        const char *art;
        bool glow;
        QStringList buttons;
        bool countdown;
        int chips;
    };
    // Something other than our own rules keeping the computer awake; its display name, "Player",
    // is the headline expected in the "others" case.
    const AwakeOther player{QStringLiteral("org.example.player"), QStringLiteral("Player"),
                            QStringLiteral("Playing a video"), now};
    // "none" and "others" both have no hold and so offer the same three buttons; another app awake
    // changes only the headline and the picture, which stays without glow. Quiet is the one case
    // with a countdown, since its end lies five minutes ahead, and the one hold that offers "Keep
    // awake" beside "Let it sleep".
    const QList<Case> cases = {
        {"none",
         AwakeHold::none(),
         {},
         "Free to sleep.",
         "moon",
         false,
         {"Keep awake", "1 h", "For a set time"},
         false,
         0},
        {"others",
         AwakeHold::none(),
         {player},
         "Player",
         "lighthouse",
         false,
         {"Keep awake", "1 h", "For a set time"},
         false,
         0},
        {"quiet",
         AwakeHold::quiet(now.addSecs(-300), now.addSecs(300)),
         {},
         "All done.",
         "lighthouse",
         true,
         {"Keep awake", "Let it sleep"},
         true,
         1},
        {"timer", AwakeHold::timer(now.addSecs(3600)), {}, nullptr, "lighthouse", true, {"Let it sleep"}, false, 1},
        {"apps", AwakeHold::apps({"Zed"}), {}, "Awake while", "lighthouse", true, {"Let it sleep"}, false, 1},
        {"agents", AwakeHold::agents(), {}, "Awake for 1 agent,", "lighthouse", true, {"Let it sleep"}, false, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new engine, model and shell for each case, so no hold or page is carried over from the
        // case before.
        QmlTestEngine qml;
        AwakeModel model;
        model.setNow(now);
        model.setHold(c.hold);
        model.setOthers(c.others);
        model.setPower({false, 80, false});
        // The same working session is present in every case, which shows that the hold decides the
        // headline: only the agents hold turns it into "Awake for 1 agent,".
        model.setSessions({session("/w", State::working, now)});
        FakeShell shell;
        QQuickItem *view = loadView(qml, model, shell);
        ASSERT_NE(view, nullptr);
        QQuickItem *overview = viewPage(view);
        ASSERT_NE(overview, nullptr);
        EXPECT_EQ(overview->objectName(), "awakeOverview");
        keep(qml, view, QStringLiteral("overview-") + QLatin1String(c.name));
        auto *scene = part(overview, "awakeScene");
        ASSERT_NE(scene, nullptr);
        if (c.top != nullptr) {
            EXPECT_EQ(scene->property("topLine").toString(), c.top);
        }
        // Only visible items are collected, so a size of one also proves that no second picture is
        // showing at the same time.
        const QList<QQuickItem *> arts = named(scene, "awakeSceneArt");
        ASSERT_EQ(arts.size(), 1);
        EXPECT_EQ(arts[0]->property("kind").toString(), c.art);
        EXPECT_DOUBLE_EQ(arts[0]->property("artWidth").toDouble(), 170);
        EXPECT_EQ(arts[0]->property("glow").toBool(), c.glow);
        const QList<QQuickItem *> buttons = named(scene, "awakeAction");
        EXPECT_EQ(texts(buttons, "title"), c.buttons);
        for (QQuickItem *button : buttons)
            EXPECT_FALSE(button->property("busy").toBool());
        EXPECT_EQ(named(scene, "awakeCountdown").size(), c.countdown ? 1 : 0);
        // Agents hold with a battery chip (80 % over a floor of 20) and the lid chip; the others only the chip
        // of the battery... while anything holds.
        EXPECT_EQ(named(scene, "awakeChip").size(), c.hold.isNone() ? 0 : 2) << c.chips;
        const QList<QQuickItem *> cards = named(overview, "awakeCard");
        ASSERT_EQ(cards.size(), 3);
        for (QQuickItem *card : cards) {
            // Equal to the implicit height means that a short card is not stretched to match the
            // tallest in the row.
            EXPECT_DOUBLE_EQ(card->height(), card->implicitHeight()) << "each card at its own height";
            EXPECT_DOUBLE_EQ(sceneRect(card).top(), sceneRect(cards[0]).top()) << "top-aligned";
        }
        // The half pixel allows for card widths that are not whole numbers when the row is
        // divided.
        EXPECT_NEAR(sceneRect(cards[1]).left() - sceneRect(cards[0]).right(), 12, 0.5);
    }
}

TEST_P(AwakeViewPages, ButtonsCardsAndTheLinkMoveThePageOrSend) {
    AppearanceScope appearance(dark());
    QmlTestEngine qml;
    // Holds the model together with a list of the intents it sends, so a press can be checked by
    // what it asked for.
    RecordingModel awake;
    awake.model.setNow(now);
    FakeShell shell;
    QQuickItem *view = loadView(qml, awake.model, shell);
    ASSERT_NE(view, nullptr);
    QQuickItem *overview = viewPage(view);
    ASSERT_NE(overview, nullptr);

    // The order is the one drawn, "Keep awake", "1 h", "For a set time", so index 0 sends an
    // intent and index 2 opens the timer page.
    QList<QQuickItem *> buttons = named(overview, "awakeAction");
    ASSERT_EQ(buttons.size(), 3);
    EXPECT_EQ(accessibleName(buttons[0]), "Keep awake");
    press(buttons[0]);
    ASSERT_EQ(awake.intents.size(), 1);
    // No duration is given: this button keeps the computer awake without an end, unlike the timed
    // ones beside it.
    EXPECT_EQ(awake.intents[0], AwakeIntent::keepAwake(std::nullopt));
    // Return is used here where the first button got Space, so both keys are covered.
    press(buttons[2], Qt::Key_Return);
    EXPECT_EQ(shell.place(), AwakePlace::of(Page::timer));
    // The shell's place has changed already, but the view's page is read only after a new drawing.
    redraw(qml, view);
    EXPECT_EQ(viewPage(view)->objectName(), "awakeTimerPage");

    // In the order of the cards, so card i must open pages[i].
    const QStringList pages{"agents", "apps", "limits"};
    for (int i = 0; i < 3; ++i) {
        // The press in the round before left the overview, so each round goes back to it and
        // collects the cards again; those found earlier belong to a page no longer shown.
        shell.go(QVariant::fromValue(AwakePlace::of(Page::overview)));
        redraw(qml, view);
        overview = viewPage(view);
        const QList<QQuickItem *> cards = named(overview, "awakeCard");
        ASSERT_EQ(cards.size(), 3);
        // The card's pressable area is an item of its own inside the card, and it is what takes
        // the focus and the key.
        press(part(cards[i], "lanternCardPress"));
        EXPECT_EQ(shell.place(), AwakePlace::of(*AwakeView::pageNamed(pages[i]))) << i;
    }
    shell.go(QVariant::fromValue(AwakePlace::of(Page::overview)));
    redraw(qml, view);
    overview = viewPage(view);
    // Three cards but two tags: the agents card has a switch, checked below, where a state would
    // be written.
    EXPECT_EQ(texts(named(overview, "awakeCardTag")), QStringList({"OFF", "ALWAYS ON"}));
    EXPECT_EQ(named(overview, "awakeCardTag")[0]->property("good").toBool(), false);
    EXPECT_EQ(named(overview, "awakeCardTag")[1]->property("good").toBool(), true);

    // The agents card's switch edits the setting, without opening the card.
    const QList<QQuickItem *> switches = named(overview, "awakeAgentsSwitch");
    ASSERT_EQ(switches.size(), 1);
    EXPECT_EQ(accessibleName(switches[0]), "Stay awake while agents work");
    EXPECT_TRUE(switches[0]->property("checked").toBool());
    // The switch starts checked, so one press must turn the setting off. The place is compared
    // afterwards because the switch sits on a card that opens a page itself when pressed.
    press(switches[0]);
    EXPECT_FALSE(awake.model.settings().agents);
    EXPECT_EQ(shell.place(), AwakePlace::of(Page::overview));

    // "See sessions".
    auto *header = part(overview, "awakeRulesHeader");
    ASSERT_NE(header, nullptr);
    // Searched for inside this header, so a link in another section's header cannot be taken for
    // it.
    auto *link = part(header, "lanternSectionHeaderLink");
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(accessibleName(link), "See sessions") << "the drawn arrow is not spoken";
    press(link);
    EXPECT_EQ(shell.place(), AwakePlace::of(Page::sessions));
}

// However long the headline (one, two or a dozen agents, a timer, a quiet time counting down), what stands under
// it (the countdown, the chips) ends above the buttons, at the page's usual width and at its narrowest.
TEST_P(AwakeViewPages, TheHeadlineAndItsChipsStayAboveTheButtons) {
    AppearanceScope appearance(dark());
    struct Case {
        const char *name;
        AwakeHold hold;
        int agents;
    };
    // The cases vary what makes the headline longer: the number of agents, a time (5400 s is an
    // hour and a half) and three app names in a row.
    const QList<Case> cases = {
        {"one agent", AwakeHold::agents(), 1},
        {"two agents", AwakeHold::agents(), 2},
        {"twelve agents", AwakeHold::agents(), 12},
        {"timer", AwakeHold::timer(now.addSecs(5400)), 1},
        {"quiet", AwakeHold::quiet(now.addSecs(-300), now.addSecs(300)), 0},
        {"apps", AwakeHold::apps({"Zed", "Blender", "Kdenlive"}), 0},
    };
    for (const QSize size : {QSize(682, 790), QSize(560, 790)}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(size.width()));
            QmlTestEngine qml;
            AwakeModel model;
            model.setNow(now);
            model.setHold(c.hold);
            model.setPower({false, 80, false});
            QList<AwakeSession> sessions;
            for (int i = 0; i < c.agents; ++i) {
                // Each session gets a different first argument, "/w0" up to "/w11" for twelve
                // agents. The temporary byte array lives until the end of the statement, so the
                // pointer stays valid during the call.
                sessions << session(QStringLiteral("/w%1").arg(i).toUtf8().constData(), State::working, now);
            }
            model.setSessions(sessions);
            FakeShell shell;
            QQuickItem *view =
                load(qml, "AwakeView { id: page; anchors.fill: parent; model: awake; shell: host", model, &shell, size);
            ASSERT_NE(view, nullptr);
            QQuickItem *scene = part(viewPage(view), "awakeScene");
            ASSERT_NE(scene, nullptr);
            const QList<QQuickItem *> buttons = named(scene, "awakeAction");
            ASSERT_FALSE(buttons.isEmpty());
            // The highest edge of all the buttons is the limit, so the check also holds if the
            // buttons do not share one top edge.
            double buttonsTop = sceneRect(buttons.first()).top();
            for (QQuickItem *button : buttons) {
                buttonsTop = std::min(buttonsTop, sceneRect(button).top());
            }
            // Items a case does not show add nothing to the list, so a hold without a countdown is
            // checked on its chips and headline alone.
            QList<QQuickItem *> above = named(scene, "awakeChip");
            above << named(scene, "awakeCountdown") << named(scene, "lanternSceneAccent")
                  << named(scene, "lanternSceneTop");
            for (QQuickItem *item : above) {
                // Touching the buttons' top edge is still allowed; overlapping it is not.
                EXPECT_LE(sceneRect(item).bottom(), buttonsTop)
                    << item->objectName().toStdString() << " " << item->property("text").toString().toStdString()
                    << " ends at " << sceneRect(item).bottom() << ", the buttons start at " << buttonsTop;
            }
        }
    }
}

TEST_P(AwakeViewPages, ThreeChipsTooWideDropTheLast) {
    AppearanceScope appearance(dark());
    QmlTestEngine qml;
    AwakeModel model;
    model.setNow(now);
    // A copy of the settings is changed and set as a whole. These values call for three chips at
    // once: the lid kept closed with its helper allowed, a waiting agent held for 30 minutes, and
    // a battery near its floor.
    AwakeSettings settings = model.settings();
    settings.lidClosed = true;
    settings.helper = AwakeSettings::Helper::allowed;
    settings.lidOnPowerOnly = false;
    settings.waiting = AwakeSettings::Waiting::hold(30);
    model.setSettings(settings);
    // At 25 % the battery is still above the floor of 20, so the hold goes on and the chip says
    // where it will stop.
    model.setPower({false, 25, false});
    model.setHold(AwakeHold::agents());
    model.setSessions({session("/w", State::working, now), session("/q", State::waiting, now)});
    FakeShell shell;
    QQuickItem *view = loadView(qml, model, shell);
    ASSERT_NE(view, nullptr);
    keep(qml, view, QStringLiteral("overview-chips"));
    const QList<QQuickItem *> chips = named(viewPage(view), "awakeChip");
    // The waiting chip comes first, with the one waiting session and the 30 minutes in its text,
    // and the battery chip second. The lid settings leave no chip, since the third did not fit.
    EXPECT_EQ(texts(chips), QStringList({"1 waiting on you: up to 30 min more", "Stops at 20%"}));
    // The row is measured from the first chip's left edge to the furthest right edge. It may take
    // up 400 pixels, with half a pixel for rounding.
    double right = 0;
    for (QQuickItem *chip : chips)
        right = std::max(right, sceneRect(chip).right());
    EXPECT_LE(right - sceneRect(chips[0]).left(), 400.5);
}

TEST_P(AwakeViewPages, ThePageSwitchPadsEveryPageAndKeepsTheLidPageToItsHelper) {
    AppearanceScope appearance(dark());
    const QList<std::pair<Page, const char *>> pages = {
        {Page::overview, "awakeOverview"}, {Page::sessions, "awakeSessionsPage"}, {Page::agents, "awakeAgentsPage"},
        {Page::timer, "awakeTimerPage"},   {Page::apps, "awakeAppsPage"},         {Page::lid, "awakeLidPage"},
        {Page::limits, "awakeLimitsPage"}, {Page::log, "awakeLogPage"},
    };
    // Run with and without the helper, because the lid page exists only with it.
    for (const bool lidAvailable : {true, false}) {
        QmlTestEngine qml;
        AwakeModel model(lidAvailable);
        model.setNow(now);
        FakeShell shell;
        QQuickItem *view = loadView(qml, model, shell);
        ASSERT_NE(view, nullptr);
        for (const auto &[page, name] : pages) {
            SCOPED_TRACE(AwakeView::pageName(page).toStdString() + (lidAvailable ? "" : " without the helper"));
            // Set on the view model directly, not through the shell, so what is tested is the
            // view's own choice of page.
            view->property("viewModel").value<AwakeViewModel *>()->setPage(page);
            redraw(qml, view);
            QQuickItem *item = viewPage(view);
            ASSERT_NE(item, nullptr);
            // Without the helper, asking for the lid page gives the overview, and the expected
            // name and padding follow from that.
            const bool overview = page == Page::overview || (page == Page::lid && !lidAvailable);
            EXPECT_EQ(item->objectName(), overview ? QStringLiteral("awakeOverview") : QLatin1String(name));
            // The overview fills the view from edge to edge; the other pages are inset by 32 at
            // the sides, 52 at the top and 24 at the bottom. In a view of 682 by 790 that leaves
            // them 618 by 714.
            const QRectF frame = sceneRect(item);
            const QRectF whole = sceneRect(view);
            EXPECT_DOUBLE_EQ(frame.left() - whole.left(), overview ? 0 : 32);
            EXPECT_DOUBLE_EQ(whole.right() - frame.right(), overview ? 0 : 32);
            EXPECT_DOUBLE_EQ(frame.top() - whole.top(), overview ? 0 : 52);
            EXPECT_DOUBLE_EQ(whole.bottom() - frame.bottom(), overview ? 0 : 24);
        }
    }
}

TEST_P(AwakeViewPages, TheLimitsPage) {
    AppearanceScope appearance(dark());
    QmlTestEngine qml;
    AwakeModel model;
    QQuickItem *page =
        load(qml, "AwakeLimitsPage { id: page; anchors.fill: parent; model: awake", model, nullptr, QSize(620, 720));
    ASSERT_NE(page, nullptr);
    keep(qml, page, QStringLiteral("limits"));
    EXPECT_EQ(texts(named(page, "awakeSettingRowTitle")),
              QStringList({"The battery is low", "It runs hot", "It has been awake for", "Power saver is on"}));
    EXPECT_EQ(texts(named(page, "awakeSettingRowCaption")),
              QStringList({"On battery only.", "The system reports serious heat.", "One stretch, from any rule.",
                           "The rules step aside."}));
    // Counted inside the rows only: four rows have three dividers between them and none after the
    // last.
    EXPECT_EQ(named(part(page, "awakeLimitsRows"), "awakeDivider").size(), 3);
    // The model is fresh, so these are the default limits as the menus word them.
    EXPECT_EQ(texts(named(page, "awakeMenuName")), QStringList({"Below 20%", "12 hours"}));
    // A menu button says its label and the value it shows.
    EXPECT_EQ(accessibleName(part(page, "awakeLimitsBattery")), "Battery level, Below 20%");
    EXPECT_EQ(accessibleName(part(page, "awakeLimitsHours")), "Longest stretch awake, 12 hours");
    EXPECT_EQ(accessibleName(part(page, "awakeLimitsHot")), "Sleep when hot");
    EXPECT_EQ(accessibleName(part(page, "awakeLimitsLowPower")), "Respect power saver");
    EXPECT_TRUE(part(page, "awakeLimitsHot")->property("checked").toBool());
    EXPECT_TRUE(part(page, "awakeLimitsLowPower")->property("checked").toBool());
    EXPECT_EQ(part(page, "awakeLimitsTitle")->property("text").toString(), "Let it sleep when");
    EXPECT_EQ(part(page, "awakeLimitsFootnote")->property("text").toString(),
              "When a limit lets the computer go, it is written in the log.");
    // Both switches start checked, so one press each turns them off, once with Space and once with
    // Return. The result is read from the model, which shows that the page writes back to it.
    press(part(page, "awakeLimitsHot"));
    EXPECT_FALSE(model.settings().stopWhenHot);
    press(part(page, "awakeLimitsLowPower"), Qt::Key_Return);
    EXPECT_FALSE(model.settings().respectLowPower);
}

TEST_P(AwakeViewPages, TheLogPageEmptyAndByDay) {
    AppearanceScope appearance(dark());
    {
        // The block ends this engine and its empty model before the page with entries is loaded.
        QmlTestEngine qml;
        AwakeModel model;
        QQuickItem *page =
            load(qml, "AwakeLogPage { id: page; anchors.fill: parent; model: awake", model, nullptr, QSize(620, 720));
        ASSERT_NE(page, nullptr);
        keep(qml, page, QStringLiteral("log-empty"));
        EXPECT_EQ(texts(named(page, "diskPaneHeaderTitle"), "title"), QStringList({"Log"}));
        auto *empty = part(page, "awakeLogEmpty");
        ASSERT_NE(empty, nullptr);
        EXPECT_TRUE(shown(empty));
        EXPECT_EQ(empty->property("title").toString(), "Nothing yet");
        EXPECT_EQ(empty->property("text").toString(),
                  "The first time a rule keeps your computer awake, it is written here.");
        const QList<QQuickItem *> arts = named(empty, "awakeLogEmptyArt");
        ASSERT_EQ(arts.size(), 1);
        EXPECT_EQ(arts[0]->property("kind").toString(), "logbook");
        EXPECT_DOUBLE_EQ(arts[0]->property("artWidth").toDouble(), 150);
        EXPECT_FALSE(arts[0]->property("glow").toBool());
        // The scroller exists but is hidden while there are no entries, so it is looked up by name
        // and asked directly.
        EXPECT_FALSE(part(page, "awakeLogScroller")->isVisible());
        EXPECT_TRUE(named(page, "awakeLogSection").isEmpty());
    }

    QmlTestEngine qml;
    AwakeModel model;
    model.setNow(utc("2025-06-01T20:00:00.000Z"));
    const QString longText = QStringLiteral("A title far longer than any row could hold, ").repeated(4);
    // Given oldest first, while the page shows the newest first. The entry at 23:59:59 on May 31
    // is one second from today and must still count as yesterday, although it is only about twenty
    // hours old at 20:00.
    model.setLog({
        {QUuid::createUuid(), utc("2025-05-20T08:00:00.000Z"), AwakeLogEntry::Kind::slept, "Slept", "Quiet"},
        {QUuid::createUuid(), utc("2025-05-31T23:59:59.000Z"), AwakeLogEntry::Kind::stopped, "Let go",
         "Battery below 20%"},
        {QUuid::createUuid(), utc("2025-06-01T09:15:00.000Z"), AwakeLogEntry::Kind::stayed, longText, longText},
        {QUuid::createUuid(), utc("2025-06-01T10:00:00.000Z"), AwakeLogEntry::Kind::stopped, "Let go", "Too hot"},
    });
    QQuickItem *page =
        load(qml, "AwakeLogPage { id: page; anchors.fill: parent; model: awake", model, nullptr, QSize(620, 720));
    ASSERT_NE(page, nullptr);
    auto *pageModel = qobject_cast<AwakeLogPageModel *>(page->property("pageModel").value<QObject *>());
    ASSERT_NE(pageModel, nullptr);
    // The days and their titles depend on the time zone and the language. Both are fixed before
    // the page is drawn again; on a machine in another zone, 23:59:59 UTC could fall on the next
    // day.
    pageModel->setCalendar(calendarIn("UTC"));
    pageModel->setLocale(icu::Locale("en_US"));
    keep(qml, page, QStringLiteral("log-days"));
    EXPECT_FALSE(shown(part(page, "awakeLogEmpty")));
    EXPECT_EQ(texts(named(page, "awakeLogDayTitle")), QStringList({"Today", "Yesterday", "Tuesday, May 20"}));
    const QList<QQuickItem *> spaces = named(page, "awakeLogSectionSpace");
    ASSERT_EQ(spaces.size(), 3);
    // The first day starts flush with the top; the space of 10 only separates a day from the one
    // above it.
    EXPECT_EQ(spaces[0]->height(), 0);
    EXPECT_EQ(spaces[1]->height(), 10);
    EXPECT_EQ(spaces[2]->height(), 10);
    EXPECT_EQ(texts(named(page, "awakeLogTime")), QStringList({"10:00", "09:15", "23:59", "08:00"}));
    const QList<QQuickItem *> rows = named(page, "awakeLogRow");
    ASSERT_EQ(rows.size(), 4);
    // One height for every row, also for the one with the overlong texts, which therefore must be
    // cut and not wrapped.
    for (QQuickItem *row : rows)
        EXPECT_DOUBLE_EQ(row->height(), 62);
    // The days hold two, one and one rows, and a divider is drawn only between rows of the same
    // day.
    EXPECT_EQ(named(page, "awakeDivider").size(), 1) << "only between the two rows of today";
    QList<bool> limited;
    for (QQuickItem *row : rows)
        limited << !named(row, "awakeLogLimit").isEmpty();
    // From the newest down the kinds are stopped, stayed, stopped, slept; only the stopped ones
    // carry the limit mark.
    EXPECT_EQ(limited, QList<bool>({true, false, true, false}));
    EXPECT_EQ(named(rows[0], "awakeLogLimit")[0]->property("text").toString(), "Limit");
    EXPECT_EQ(named(rows[0], "awakeLogLimit")[0]->property("tone").toInt(), DiskStyle::Warn);
    // value(0) gives null for an empty list, so a missing text is caught by the assertion below
    // instead of being read past the end.
    auto *title = named(rows[1], "awakeLogTitle").value(0);
    auto *detail = named(rows[1], "awakeLogDetail").value(0);
    ASSERT_TRUE(title && detail);
    EXPECT_TRUE(title->property("truncated").toBool());
    EXPECT_TRUE(detail->property("truncated").toBool());
    EXPECT_EQ(title->property("lineCount").toInt(), 1);
}

// Bool() yields false and true, so each test runs once in light and once in dark, and
// appearanceName gives the runs their names.
INSTANTIATE_TEST_SUITE_P(Appearances, AwakeViewPages, ::testing::Bool(), appearanceName);

#include "AwakeOverviewViewsTest.moc"
