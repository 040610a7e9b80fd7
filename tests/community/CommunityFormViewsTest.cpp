// The community forms loaded offscreen, each hosted alone, in light and dark: the keyboard path through them,
// their names for assistive technology, their keys and outside texts shown as typed.
#include "../ui/kit/LanternTestSupport.h"
#include "CommunityViewSupport.h"
#include "TypedText.h"

#include "community/CommunityRequestModel.h"
#include "community/CommunitySubmitModel.h"
#include "community/CommunityUpdateModel.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

// Loads each community form into an offscreen window through real QML, then drives it with key
// presses and clicks while a model over a fake service or a temporary home records the outcome.
// The show and host helpers turn QML text and a model into an active window, and tests then find
// items by object name and check them against the model. Models are declared before the QML
// engine, so they outlive it. Steps follow the user's order: fill, send, wait for the reply
// through the event loop, then leave by Done.
Q_IMPORT_QML_PLUGIN(Tarnwick_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_CrewPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_CommunityPlugin)

using namespace tarnwick;
using namespace tarnwick::test;

namespace {

// The path is joined at compile time from adjacent literals, so the build must define
// TARNWICK_BINARY_DIR as a string literal.
const QString jsonField = QStringLiteral(TARNWICK_BINARY_DIR "/src/tarnwick-json-field");

// Shows the QML `text` alone in an active offscreen window of `size`, given `model` when there is one.
QQuickItem *show(QmlTestEngine &qml, const QByteArray &text, QObject *model, QSize size) {
    // The model goes in with the creation itself, because the presenter declares it as a required
    // property, which QML wants set before the object is complete. Text that needs no model gets
    // an empty map.
    QVariantMap properties;
    if (model != nullptr)
        properties.insert(QStringLiteral("model"), QVariant::fromValue(model));
    // The cast gives null both when creation fails and when the root is not an item. A function
    // that returns a value cannot use ASSERT, so the failure is recorded here and callers must
    // still assert on the returned pointer before using it.
    auto *root = qobject_cast<QQuickItem *>(qml.createFromText(text, properties));
    EXPECT_NE(root, nullptr);
    if (root != nullptr) {
        // The size comes before the picture, so that bindings to the root's width and height have
        // settled. More than one colour proves that something was drawn. An item gains active
        // focus only while its window has the focus, and activation is asynchronous, so the wait
        // must come before any key press or focus check.
        root->setSize(size);
        EXPECT_GT(distinctColours(qml.render(root, size)), 1);
        root->window()->requestActivate();
        EXPECT_TRUE(QTest::qWaitForWindowActive(root->window()));
    }
    return root;
}

// Makes the view with an empty body, so its model reaches it only as an initial property from
// show.
QQuickItem *host(QmlTestEngine &qml, const char *view, QObject *model, QSize size) {
    return show(qml, QByteArray("import Tarnwick.Community\n") + view + " {}", model, size);
}

// Gives an empty string when the item has no accessible interface, so a missing name fails the
// caller's comparison instead of crashing.
QString nameOf(QObject *item) {
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(item);
    return face != nullptr ? face->text(QAccessible::Name) : QString();
}

// Needs an item that is already in a window. The result is null when nothing holds the focus.
QQuickItem *focused(QQuickItem *root) {
    return root->window()->activeFocusItem();
}

// The item of `root` named `objectName` holds the focus, or something inside it does.
bool holdsFocus(QQuickItem *root, const char *objectName) {
    // Climbs from the focused item through its visual parents. Focus on communityTextBoxEditor
    // therefore counts for the communityRequestEditor around it. If the named item is missing, the
    // target is null and no step of the climb can equal it, so the answer is false.
    QQuickItem *target = part(root, objectName);
    for (QQuickItem *item = focused(root); item != nullptr; item = item->parentItem()) {
        if (item == target)
            return true;
    }
    return false;
}

// Clicks `item` with the left button at `point`, in the item's own coordinates.
void click(QQuickItem *item, QPointF point) {
    // Scene coordinates are the window's own, which mouseClick expects. They are rounded to whole
    // pixels, so 13.5 becomes 14.
    QTest::mouseClick(item->window(), Qt::LeftButton, Qt::NoModifier, item->mapToScene(point).toPoint());
}

// In the item's own coordinates, ready to hand to click.
QPointF middleOf(const QQuickItem *item) {
    return {item->width() / 2, item->height() / 2};
}

// A sheet ("Request" or "Submit") as the hiring page presents it: in a modal popup of its own, as large as the
// presenter, that closes on Escape and tells its presenter when it closed (`closings`).
QByteArray sheetPresenter(const char *sheet) {
    // The argument replaces both places marked %1, so "Request" gives CommunityRequestModel and
    // CommunityRequestView. The popup keeps its own Escape policy on purpose: if the view lets
    // that key through, the popup closes and closings rises, which the tests can see.
    return QStringLiteral(R"(
import QtQuick
import QtQuick.Controls
import Tarnwick.Community
Rectangle {
    id: presenter
    required property Community%1Model model
    property int closings: 0
    color: "#808080"
    Popup {
        objectName: "presentedSheet"
        visible: true
        modal: true
        focus: true
        padding: 0
        width: presenter.width
        height: presenter.height
        closePolicy: Popup.CloseOnEscape
        onClosed: presenter.closings += 1
        contentItem: Community%1View { model: presenter.model }
    }
}
)")
        .arg(QLatin1String(sheet))
        .toUtf8();
}

// The bool picks the appearance and is handed to AppearanceScope at the start of each test. The
// fixture holds no state, so every test builds its own service, model and engine.
class CommunityFormViews : public ::testing::TestWithParam<bool> {};

// A request sheet's model over a signed-in service that accepts every request, counting the sheet's closes.
struct AcceptedRequests {
    // Runs after all members are initialised, so the reply is in place before a test can send. The
    // callback captures this, so the object must stay where it was built: a local, or emplaced
    // into an optional.
    AcceptedRequests() {
        service.server.route("POST", QStringLiteral("/v1/agents/requests"), FakeResponse::json(201, R"({"id":"r1"})"));
        model.onClose = [this] { ++closes; };
    }

    // Declared before the model, which is built from a reference to it. Members are destroyed in
    // reverse order, so the model goes first.
    SignedInSubmissions service;
    CommunityRequestModel model{*service.service};
    int closes = 0;
};

TEST_P(CommunityFormViews, TheRequestSheetWorksFromTheKeyboard) {
    // Comes first so that the appearance is set before the view loads and, as locals are destroyed
    // in reverse, is lifted only after the engine has gone.
    AppearanceScope appearance(GetParam());
    AcceptedRequests sheet;
    SignedInSubmissions &service = sheet.service;
    CommunityRequestModel &model = sheet.model;
    QmlTestEngine qml;
    QQuickItem *root = host(qml, "CommunityRequestView", &model, {480, 360});
    ASSERT_NE(root, nullptr);

    // An empty request cannot be sent: the control is disabled and dimmed, not hidden.
    QQuickItem *send = part(root, "communityRequestSend");
    EXPECT_FALSE(send->isEnabled());
    EXPECT_DOUBLE_EQ(send->opacity(), 0.45);
    EXPECT_EQ(part<QObject>(root, "communityRequestCounter")->property("text").toString(), QStringLiteral("0 / 500"));
    EXPECT_EQ(nameOf(part(root, "communityTextBoxEditor")), QStringLiteral("Your request"));
    EXPECT_EQ(nameOf(part(root, "communityRequestCancel")), QStringLiteral("Cancel"));

    // The Tab reason makes this focus count as keyboard focus, as if the user had tabbed in. The
    // typed tags must reach the model unchanged, which shows that the editor treats them as text
    // and not as markup.
    part(root, "communityRequestEditor")->forceActiveFocus(Qt::TabFocusReason);
    typeText(root->window(), QStringLiteral("An agent <b>that</b> waters"));
    EXPECT_EQ(model.text(), QStringLiteral("An agent <b>that</b> waters"));
    EXPECT_TRUE(send->isEnabled());
    // The editor has to pass Tab on rather than insert a tab character. The order is editor,
    // Cancel, Send, and Space then presses the control that holds the focus.
    QTest::keyClick(root->window(), Qt::Key_Tab);
    EXPECT_TRUE(holdsFocus(root, "communityRequestCancel"));
    QTest::keyClick(root->window(), Qt::Key_Tab);
    EXPECT_TRUE(holdsFocus(root, "communityRequestSend"));
    EXPECT_TRUE(part(send, "lanternFocusRing")->isVisible());
    QTest::keyClick(root->window(), Qt::Key_Space);
    // The reply arrives through the event loop, so the sent state needs a wait. It is fatal on
    // failure because the checks below look at the step that follows sending.
    ASSERT_TRUE(waitUntil([&] { return model.sent(); }));
    EXPECT_EQ(service.server.requestsTo(QStringLiteral("/v1/agents/requests")).size(), 1);
    EXPECT_EQ(part<QObject>(root, "communityRequestTitle")->property("text").toString(), QStringLiteral("Noted."));
    EXPECT_FALSE(part(root, "communityRequestEditor")->isVisible());
    EXPECT_TRUE(part(root, "communityRequestDone")->isVisible());
    // Once the request is noted, the cancel key is switched off, which leaves Return on Done as
    // the way out.
    EXPECT_FALSE(part<QObject>(root, "communityRequestCancelKey")->property("enabled").toBool());
    QTest::keyClick(root->window(), Qt::Key_Return);
    EXPECT_EQ(sheet.closes, 1);
}

TEST_P(CommunityFormViews, TheRequestSheetCancelsWithEscape) {
    AppearanceScope appearance(GetParam());
    SignedInSubmissions service;
    // Holds a reference to the submission service, so the service is declared first. No route is
    // set up because this test sends nothing.
    CommunityRequestModel model(*service.service);
    int closes = 0;
    model.onClose = [&] { ++closes; };
    QmlTestEngine qml;
    QQuickItem *root = host(qml, "CommunityRequestView", &model, {480, 360});
    ASSERT_NE(root, nullptr);
    // Return is pressed before Escape so that the count tells the two keys apart: still 0 after
    // the first, 1 after the second.
    QTest::keyClick(root->window(), Qt::Key_Return);
    EXPECT_EQ(closes, 0) << "Send carries no key";
    QTest::keyClick(root->window(), Qt::Key_Escape);
    EXPECT_EQ(closes, 1);
}

// A submit sheet's model for the member moth, whose file is readable, over a signed-in service that accepts every
// submission, counting the sheet's closes.
struct AcceptedSubmissions {
    // The file is written before the model is made, since no later call asks the model to load it.
    // Its front matter gives a name and a description but no tools, which is why the form starts
    // with every tool ticked, and the 220 letters are its body.
    AcceptedSubmissions() {
        service.home.write(QStringLiteral(".claude/agents/moth.md"),
                           "---\nname: moth\ndescription: Checks migrations before they run.\n---\n" +
                               QByteArray(220, 'a') + "\n");
        service.server.route("POST", QStringLiteral("/v1/agents/submissions"),
                             FakeResponse::json(201, R"({"id":"s1","status":"pending"})"));
        // Built here and not in a member initialiser, which would run before the constructor's
        // body and so before the file exists.
        model = std::make_unique<CommunitySubmitModel>(QStringLiteral("moth"),
                                                       CommunitySubmitModel::charterPathOf(QStringLiteral("moth")),
                                                       *service.service, nullptr);
        model->onClose = [this] { ++closes; };
    }

    SignedInSubmissions service;
    // Declared after the service it refers to, so it is destroyed before it.
    std::unique_ptr<CommunitySubmitModel> model;
    int closes = 0;
};

TEST_P(CommunityFormViews, TheRequestSheetSentWithTheMouseIsLeftByItsKeys) {
    struct Case {
        const char *presenter;
        bool inPopup;
    };
    // Both cases run the same steps, each with a new model, service and engine, so the close
    // counts start from 0 again. The popup case adds a second receiver for Escape behind the view.
    for (const Case &presented : {Case{"alone", false}, Case{"in a popup that closes on Escape", true}}) {
        SCOPED_TRACE(presented.presenter);
        AppearanceScope appearance(GetParam());
        AcceptedRequests sheet;
        CommunityRequestModel &model = sheet.model;
        QmlTestEngine qml;
        // Stays null when the view stands alone, so it may be used only under inPopup. In both
        // cases root is the form itself, which keeps the remaining steps the same.
        QQuickItem *presenter = nullptr;
        if (presented.inPopup) {
            presenter = show(qml, sheetPresenter("Request"), &model, {640, 480});
            ASSERT_NE(presenter, nullptr);
        }
        QQuickItem *root = presented.inPopup ? part(presenter, "communityRequestView")
                                             : host(qml, "CommunityRequestView", &model, {480, 360});
        ASSERT_NE(root, nullptr);
        // A popup's content may not be laid out at once. The clicks below are computed from widths
        // and heights, so they need a view that is shown and has a size.
        ASSERT_TRUE(waitUntil([&] { return root->isVisible() && root->width() > 0; }));

        // Filled once it has loaded: the editor shows the model's text.
        model.setText(QStringLiteral("An agent that waters"));
        QQuickItem *editor = part(root, "communityRequestEditor");
        QQuickItem *area = part(editor, "communityTextBoxEditor");
        EXPECT_EQ(area->property("text").toString(), QStringLiteral("An agent that waters"));
        // The text has 20 characters, so the counter must follow a change made in the model as
        // well as one typed in the editor.
        EXPECT_EQ(part<QObject>(root, "communityRequestCounter")->property("text").toString(),
                  QStringLiteral("20 / 500"));

        // A click at the end of the text's line puts the cursor there; the typing goes on from it.
        click(editor, {editor->width() - 20, 9 + editor->property("lineHeight").toReal() / 2});
        EXPECT_TRUE(area->hasActiveFocus());
        // Checks the cursor's place indirectly: had the click put it anywhere but after the last
        // letter, the added words would land inside the sentence.
        typeText(root->window(), QStringLiteral(" the ferns"));
        EXPECT_EQ(model.text(), QStringLiteral("An agent that waters the ferns"));

        // Sending with the mouse is the harder case for the focus, because the user was last
        // typing in an editor that is about to be hidden.
        click(part(root, "communityRequestSend"), middleOf(part(root, "communityRequestSend")));
        ASSERT_TRUE(waitUntil([&] { return model.sent(); }));
        EXPECT_EQ(sheet.service.server.requestsTo(QStringLiteral("/v1/agents/requests")).size(), 1);
        EXPECT_EQ(part<QObject>(root, "communityRequestTitle")->property("text").toString(), QStringLiteral("Noted."));
        EXPECT_TRUE(holdsFocus(root, "communityRequestDone")) << "the noted step's only control has the focus";

        // The view has to swallow Escape here. If it only ignored the key, the popup's own policy
        // would close the popup behind the model's back, with closes at 0 but closings at 1.
        QTest::keyClick(root->window(), Qt::Key_Escape);
        EXPECT_EQ(sheet.closes, 0) << "Noted leaves only through Done";
        if (presented.inPopup) {
            EXPECT_EQ(presenter->property("closings").toInt(), 0);
            EXPECT_TRUE(part<QObject>(presenter, "presentedSheet")->property("visible").toBool());
        }
        EXPECT_TRUE(part(root, "communityRequestDone")->isVisible());
        QTest::keyClick(root->window(), Qt::Key_Return);
        EXPECT_EQ(sheet.closes, 1);
        // Return in a multi-line editor adds a line, so an unchanged text proves that the key went
        // to Done alone.
        EXPECT_EQ(model.text(), QStringLiteral("An agent that waters the ferns")) << "the hidden editor took no key";
    }
}

// A plain TEST, so it runs once and not per appearance. It needs no model, as the text boxes are
// given their texts in the QML.
TEST(CommunityTextBoxClicks, AClickAnywhereOnTheCardFocusesItsTextAtTheNearestPlace) {
    QmlTestEngine qml;
    QQuickItem *root = show(qml, R"(
import QtQuick
import Tarnwick.Community
Column {
    spacing: 20
    CommunityTextBox { objectName: "elsewhere"; width: 300; text: "Somewhere else" }
    CommunityTextBox { objectName: "singleBox"; width: 300; text: "One line" }
    CommunityTextBox {
        objectName: "multiBox"; width: 300; text: "One line"
        multiLine: true; minimumLines: 3; maximumLines: 6; padX: 11; padY: 9
    }
}
)",
                            nullptr, {300, 260});
    ASSERT_NE(root, nullptr);

    // The cursor place after the last character, 8 for "One line". It is an int to match the
    // cursorPosition property.
    const int end = static_cast<int>(QStringLiteral("One line").size());
    // Each point is worked out from the live box and its line height, so the cases do not depend
    // on the font's size. A cursor of -1 means that only the focus is checked.
    struct Case {
        const char *where;
        const char *box;
        std::function<QPointF(const QQuickItem *box, qreal line)> point;
        int cursor;
    };
    // The 9 is the multi-line box's padY. With a line height of 20, 9 + 1.5 * 20 = 39 is the
    // middle of the second line and 59 that of the third; minimumLines 3 makes room for both
    // though the text fills one. At x = 14 the click is just past padX 11, and the exact cursor
    // place depends on the font, so it is left unchecked.
    const std::vector<Case> cases{
        {"on the first line's text", "multiBox",
         [](const QQuickItem *, qreal line) { return QPointF(14, 9 + line / 2); }, -1},
        {"on the empty second line", "multiBox",
         [](const QQuickItem *box, qreal line) { return QPointF(box->width() / 2, 9 + 1.5 * line); }, end},
        {"on the empty third line", "multiBox",
         [](const QQuickItem *box, qreal line) { return QPointF(box->width() / 2, 9 + 2.5 * line); }, end},
        {"on the bottom padding", "multiBox",
         [](const QQuickItem *box, qreal) { return QPointF(box->width() / 2, box->height() - 2); }, end},
        {"on the left padding", "multiBox", [](const QQuickItem *, qreal line) { return QPointF(2, 9 + line / 2); }, 0},
        {"on the right of the one line", "singleBox",
         [](const QQuickItem *box, qreal) { return QPointF(box->width() - 2, box->height() / 2); }, end},
        {"on the top padding of the one line", "singleBox", [](const QQuickItem *, qreal) { return QPointF(2, 2); }, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.where);
        // Moves the focus away before every click. Without this, focus left over from the case
        // before would make the next one pass whatever its click did.
        part(root, "elsewhere")->forceActiveFocus(Qt::TabFocusReason);
        QQuickItem *box = part(root, c.box);
        // The two kinds of box hold their text in differently named items. The name is compared
        // through string_view because == on two char pointers compares addresses.
        QQuickItem *input =
            part(box, std::string_view(c.box) == "multiBox" ? "communityTextBoxEditor" : "communityTextBoxInput");
        ASSERT_FALSE(input->hasActiveFocus());
        click(box, c.point(box, box->property("lineHeight").toReal()));
        EXPECT_TRUE(input->hasActiveFocus());
        if (c.cursor >= 0) {
            EXPECT_EQ(input->property("cursorPosition").toInt(), c.cursor);
        }
    }
}

TEST_P(CommunityFormViews, TheSubmitFormShowsNamesAsTypedAndWorksFromTheKeyboard) {
    AppearanceScope appearance(GetParam());
    AcceptedSubmissions sheet;
    CommunitySubmitModel &model = *sheet.model;
    const int &closes = sheet.closes;
    // A name with tags, set before the view loads, must appear letter for letter in both the title
    // and the field.
    model.setName(QStringLiteral("<b>Moth</b>"));
    QmlTestEngine qml;
    QQuickItem *root = host(qml, "CommunitySubmitView", &model, {640, 1100});
    ASSERT_NE(root, nullptr);

    EXPECT_EQ(part<QObject>(root, "communitySubmitTitle")->property("title").toString(),
              QStringLiteral("Share <b>Moth</b>"));
    EXPECT_EQ(part<QObject>(root, "communitySubmitName")->property("text").toString(), QStringLiteral("<b>Moth</b>"));
    EXPECT_FALSE(part(root, "communitySubmitStanding")->isVisible());
    EXPECT_FALSE(part(root, "communitySubmitUnreadable")->isVisible());
    EXPECT_FALSE(part(root, "communitySubmitSend")->isEnabled());
    EXPECT_DOUBLE_EQ(part(root, "communitySubmitSend")->opacity(), 0.45);

    // Tab walks the fields in order; the multi-line editor lets Tab through.
    part(root, "communitySubmitName")->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(root->window(), Qt::Key_Tab);
    EXPECT_TRUE(holdsFocus(root, "communitySubmitJob"));
    QTest::keyClick(root->window(), Qt::Key_Tab);
    EXPECT_TRUE(holdsFocus(root, "communitySubmitInstructions"));
    QTest::keyClick(root->window(), Qt::Key_Tab);
    // The chips share one object name, so the focused one is told apart by its accessible name.
    // Space unticks Read, the first, which leaves the other three in their order.
    QQuickItem *chip = focused(root);
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->objectName(), QStringLiteral("communityToolChip"));
    EXPECT_EQ(nameOf(chip), QStringLiteral("Read"));
    QTest::keyClick(root->window(), Qt::Key_Space);
    EXPECT_EQ(model.draft().tools,
              (QStringList{QStringLiteral("Grep"), QStringLiteral("Glob"), QStringLiteral("Bash")}))
        << "a file naming no tools starts with all four";
    // Three Tabs pass the remaining chips and the fourth lands on the credit field. Adding or
    // removing a tool changes this count.
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(root->window(), Qt::Key_Tab);
    EXPECT_TRUE(holdsFocus(root, "communitySubmitCredit"));
    QTest::keyClick(root->window(), Qt::Key_Tab);
    EXPECT_TRUE(holdsFocus(root, "communitySubmitLicence"));
    EXPECT_EQ(nameOf(part(root, "communitySubmitLicence")),
              QStringLiteral("I wrote this and share it under the Apache 2.0 licence."));
    QTest::keyClick(root->window(), Qt::Key_Space);
    EXPECT_TRUE(model.licence());
    EXPECT_FALSE(part(root, "communitySubmitLicenceProblem")->isVisible());

    // Clears the way for sending: with the licence ticked and this name, no field has a problem
    // left. If one has, the message lists the fields' keys.
    model.setName(QStringLiteral("Moth"));
    ASSERT_TRUE(model.problems().isEmpty()) << model.fieldProblems().keys().join(',').toStdString();
    QQuickItem *send = part(root, "communitySubmitSend");
    EXPECT_TRUE(send->isEnabled());
    // Return is tried while Submit is enabled, so nothing but the missing key binding can hold the
    // submission back.
    part(root, "communitySubmitName")->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(root->window(), Qt::Key_Return);
    EXPECT_FALSE(model.sending()) << "Submit carries no key";
    send->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(root->window(), Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return model.sent(); }));
    EXPECT_TRUE(part(root, "communitySubmitSent")->isVisible());
    EXPECT_FALSE(part(root, "communitySubmitForm")->isVisible());
    // The confirmation is held to plain text, so markup in the text it shows would not be
    // interpreted.
    EXPECT_EQ(part<QObject>(root, "communitySubmitConfirmation")->property("textFormat").toInt(), Qt::PlainText);
    QTest::keyClick(root->window(), Qt::Key_Escape);
    EXPECT_EQ(closes, 0) << "the confirmation leaves only through Done";
    QTest::keyClick(root->window(), Qt::Key_Return);
    EXPECT_EQ(closes, 1);
}

// Sent with the mouse while the instructions' editor had the focus, in the popup the hiring page presents it in:
// the sent step's Done takes the focus, Escape leaves the popup open, and Return is Done's, not a new line.
TEST_P(CommunityFormViews, TheSubmitSheetSentWithTheMouseIsLeftByItsKeys) {
    AppearanceScope appearance(GetParam());
    AcceptedSubmissions sheet;
    CommunitySubmitModel &model = *sheet.model;
    const int &closes = sheet.closes;
    // Only the name and the licence are set here; the other fields keep what the model starts
    // with. All must be valid before the sheet opens, so that Submit can be clicked straight after
    // the instructions take the focus.
    model.setName(QStringLiteral("Moth"));
    model.setLicence(true);
    ASSERT_TRUE(model.problems().isEmpty()) << model.fieldProblems().keys().join(',').toStdString();
    QmlTestEngine qml;
    QQuickItem *presenter = show(qml, sheetPresenter("Submit"), &model, {640, 1000});
    ASSERT_NE(presenter, nullptr);
    QQuickItem *root = part(presenter, "communitySubmitView");
    ASSERT_NE(root, nullptr);
    ASSERT_TRUE(waitUntil([&] { return root->isVisible() && root->width() > 0; }));

    QQuickItem *instructions = part(root, "communitySubmitInstructions");
    QQuickItem *area = part(instructions, "communityTextBoxEditor");
    ASSERT_NE(area, nullptr);
    // Taken before the click, to compare at the end: a Return that reached the hidden editor would
    // add a line to it.
    const QString written = model.instructions();
    click(instructions, {instructions->width() / 2, 12});
    ASSERT_TRUE(area->hasActiveFocus());
    QQuickItem *send = part(root, "communitySubmitSend");
    ASSERT_TRUE(send->isEnabled());
    click(send, middleOf(send));
    ASSERT_TRUE(waitUntil([&] { return model.sent(); }));
    EXPECT_TRUE(part(root, "communitySubmitSent")->isVisible());
    // Waits, because the focus may move to Done a little after the model reports that it was sent.
    EXPECT_TRUE(waitUntil([&] { return holdsFocus(root, "communitySubmitDone"); }))
        << "the sent step's only control has the focus";

    QTest::keyClick(root->window(), Qt::Key_Escape);
    EXPECT_EQ(closes, 0) << "the confirmation leaves only through Done";
    EXPECT_EQ(presenter->property("closings").toInt(), 0);
    EXPECT_TRUE(part<QObject>(presenter, "presentedSheet")->property("visible").toBool());
    QTest::keyClick(root->window(), Qt::Key_Return);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(model.instructions(), written) << "the hidden editor took no key";
}

TEST_P(CommunityFormViews, TheSubmitFormNamesAnUnreadableFileAndCancelsWithEscape) {
    AppearanceScope appearance(GetParam());
    SignedInSubmissions service;
    // No file is written for this member, so the model starts out unable to read one. The note
    // gives the path with ~ for the home directory rather than the real temporary path.
    CommunitySubmitModel model(QStringLiteral("gone"), CommunitySubmitModel::charterPathOf(QStringLiteral("gone")),
                               *service.service, nullptr);
    int closes = 0;
    model.onClose = [&] { ++closes; };
    QmlTestEngine qml;
    QQuickItem *root = host(qml, "CommunitySubmitView", &model, {640, 900});
    ASSERT_NE(root, nullptr);
    QQuickItem *note = part(root, "communitySubmitUnreadable");
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(part<QObject>(note, "communityNoteText")->property("text").toString(),
              QStringLiteral("Tarnwick couldn't read ~/.claude/agents/gone.md."));
    QTest::keyClick(root->window(), Qt::Key_Escape);
    EXPECT_EQ(closes, 1);
}

TEST_P(CommunityFormViews, TheUpdatePageShowsTheDiffAndUpdatesFromTheKeyboard) {
    AppearanceScope appearance(GetParam());
    TempHome home;
    const CrewInstaller installer(home.path(), home.file(QStringLiteral("support")), jsonField);
    Json member = memberJson(QStringLiteral("moth"), QStringLiteral("Lark"));
    // The library offers version 3 while the hired member below carries 2, so there is an update
    // to show.
    member["agentVersion"] = 3;
    HeldLibrary library(Json::array({member}));
    TeamMember hired;
    hired.name = QStringLiteral("moth");
    hired.charterURL = home.file(QStringLiteral(".claude/agents/moth.md"));
    // The persona's name carries tags, which the page title must show as typed, while the
    // accessible name of the update button reads without them.
    hired.persona =
        TeamMember::Persona{QStringLiteral("<b>Lark</b>"), std::nullopt, std::nullopt, QStringLiteral("moth"), 2};
    // Starts from the very text the installer would write and changes only the middle line, so the
    // difference is one line removed and one added. For 10 lines, the changed one has index 5.
    // Joining puts line breaks only between lines, so the last one is added by hand.
    QStringList lines =
        LineDiff::split(installer.agentText(library.catalog()->member("moth")->crewRole(), CrewInstaller::Model::opus));
    lines[lines.size() / 2] = QStringLiteral("an <i>older</i> line");
    home.write(QStringLiteral(".claude/agents/moth.md"), (lines.join(u'\n') + u'\n').toUtf8());
    // Made once the older file is on disk, since the model compares that file with the library's
    // text.
    CommunityUpdateModel model(hired, installer, library.catalog());
    // One list for both callbacks, so that their order can be checked and not just their counts.
    QStringList calls;
    model.onChange = [&] { calls.append(QStringLiteral("change")); };
    model.onClose = [&] { calls.append(QStringLiteral("close")); };
    QmlTestEngine qml;
    QQuickItem *root = host(qml, "CommunityUpdateView", &model, {720, 640});
    ASSERT_NE(root, nullptr);

    EXPECT_EQ(part<QObject>(root, "communityUpdateTitle")->property("title").toString(),
              QStringLiteral("<b>Lark</b>, version 3"));
    EXPECT_EQ(part<QObject>(root, "communityUpdateAdded")->property("text").toString(), QStringLiteral("+1"));
    EXPECT_EQ(nameOf(part(root, "communityUpdateApply")), QStringLiteral("Update Lark"));
    // Rows a Repeater makes have no object parent: walk the visual tree.
    QList<QQuickItem *> rows;
    // A named std::function because the lambda has to call itself. It adds a row before descending
    // into it, so the rows come out in the order of the visual tree.
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
        for (QQuickItem *child : item->childItems()) {
            if (child->objectName() == QLatin1String("communityDiffRow"))
                rows.append(child);
            walk(child);
        }
    };
    walk(root);
    // One replaced line gives a removed and an added row, and the other six fit three unchanged
    // lines on either side. The removed line is therefore at index 3.
    ASSERT_EQ(rows.size(), 8);
    EXPECT_EQ(part<QObject>(rows[3], "communityDiffText")->property("text").toString(),
              QStringLiteral("an <i>older</i> line"));
    EXPECT_EQ(nameOf(part(rows[3], "communityDiffMarker")), QStringLiteral("Removed"));

    // Space opens the whole text without moving the focus, so the next Tab goes on from here to
    // Not now and then to Update.
    QQuickItem *showWhole = part(root, "communityUpdateShowWhole");
    showWhole->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(root->window(), Qt::Key_Space);
    EXPECT_TRUE(model.showWhole());
    EXPECT_TRUE(part(root, "communityUpdateWhole")->isVisible());
    QTest::keyClick(root->window(), Qt::Key_Tab);
    EXPECT_TRUE(holdsFocus(root, "communityUpdateNotNow"));
    QTest::keyClick(root->window(), Qt::Key_Tab);
    EXPECT_TRUE(holdsFocus(root, "communityUpdateApply"));
    // Escape reports a close, but the callback only notes it, so the page stays up with the focus
    // on Update. Space then performs the update, which must report the change before the close.
    QTest::keyClick(root->window(), Qt::Key_Escape);
    EXPECT_EQ(calls, QStringList{QStringLiteral("close")});
    QTest::keyClick(root->window(), Qt::Key_Space);
    EXPECT_EQ(calls, (QStringList{QStringLiteral("close"), QStringLiteral("change"), QStringLiteral("close")}));
    EXPECT_EQ(model.failure(), QString());
    EXPECT_FALSE(part(root, "communityUpdateFailure")->isVisible());
}

TEST_P(CommunityFormViews, TheUpdatePageOffersOnlyDoneWhenTheLibraryLacksTheMember) {
    AppearanceScope appearance(GetParam());
    TempHome home;
    const CrewInstaller installer(home.path(), home.file(QStringLiteral("support")), jsonField);
    TeamMember hired;
    hired.name = QStringLiteral("moth");
    hired.charterURL = home.file(QStringLiteral(".claude/agents/moth.md"));
    hired.persona = TeamMember::Persona{QStringLiteral("Lark"), std::nullopt, std::nullopt, QStringLiteral("moth"), 2};
    // A null member stands for a library that no longer lists it. There is then nothing to compare
    // or apply, so the counts and the update button are hidden.
    CommunityUpdateModel model(hired, installer, nullptr);
    int closes = 0;
    model.onClose = [&] { ++closes; };
    QmlTestEngine qml;
    QQuickItem *root = host(qml, "CommunityUpdateView", &model, {720, 480});
    ASSERT_NE(root, nullptr);
    EXPECT_FALSE(part(root, "communityUpdateCounts")->isVisible());
    EXPECT_FALSE(part(root, "communityUpdateApply")->isVisible());
    EXPECT_TRUE(part(root, "communityUpdateDone")->isVisible());
    // Escape does nothing on this step; Return on Done is what closes it. Trying Escape first
    // keeps the two counts apart.
    QTest::keyClick(root->window(), Qt::Key_Escape);
    EXPECT_EQ(closes, 0);
    QTest::keyClick(root->window(), Qt::Key_Return);
    EXPECT_EQ(closes, 1);
}

// The community's sheet of `kind` ("Request" or "Submit") over a page with a button that opens it, made with no
// form: the page gives it one as it opens, as the hiring page does. The sheet lies over the page itself here (in
// the app, over its window's overlay), which fills the window.
QByteArray sheetHost(const char *kind) {
    // The sheet gets no model here, so a test can check that it stays empty until the page fills
    // it. The button exists to hold the focus before the sheet opens and to receive it back
    // afterwards.
    return QStringLiteral(R"(
import QtQuick
import QtQuick.Controls
import Tarnwick.Community
Rectangle {
    id: host
    color: "#808080"
    Button { objectName: "hostOpener"; x: 10; y: 10; text: "Open" }
    Community%1Sheet { objectName: "hostedSheet"; parent: host }
}
)")
        .arg(QLatin1String(kind))
        .toUtf8();
}

// The nearest item at or above `item` that assistive technology sees as a dialog.
QAccessibleInterface *dialogAround(QQuickItem *item) {
    // Climbs the visual parents, as the dialog role belongs to an item around the form and not to
    // the form. Null means that no dialog encloses the item.
    for (; item != nullptr; item = item->parentItem()) {
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(item);
        if (face != nullptr && face->role() == QAccessible::Dialog)
            return face;
    }
    return nullptr;
}

// Whether `item` lies wholly inside its window.
bool insideWindow(const QQuickItem *item) {
    // An item without a size counts as outside, and one that just touches an edge as inside. For
    // example, an item 20 high at y = 510 in a window 520 high ends at 530 and fails. Only
    // geometry is compared, not whether a parent clips the item.
    const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    return box.width() > 0 && box.height() > 0 && box.left() >= 0 && box.top() >= 0 &&
           box.right() <= item->window()->width() && box.bottom() <= item->window()->height();
}

TEST_P(CommunityFormViews, TheSheetsAreNamedByTheirTitlesFocusTheirFirstFieldAndFitTheirWindow) {
    struct Case {
        const char *kind;
        const char *view;
        const char *firstField;
        const char *title;
        const char *cancel;
        const char *lastField;
        // A plain function pointer is enough because the lambdas below capture nothing. Each casts
        // the model to its own class to read its title.
        QString (*titleOf)(QObject *model);
    };
    // The request form has a single field, so its first and last fields are the same item and the
    // Tab loop below makes no step for it.
    const std::vector<Case> cases{
        {"Request", "communityRequestView", "communityRequestEditor", "communityRequestTitle", "communityRequestCancel",
         "communityRequestEditor", [](QObject *m) { return qobject_cast<CommunityRequestModel *>(m)->title(); }},
        {"Submit", "communitySubmitView", "communitySubmitName", "communitySubmitTitle", "communitySubmitCancel",
         "communitySubmitLicence", [](QObject *m) { return qobject_cast<CommunitySubmitModel *>(m)->title(); }},
    };
    struct Window {
        const char *what;
        QSize size;
    };
    for (const Case &c : cases) {
        for (const Window &window : {Window{"a roomy window", {1200, 1000}}, Window{"a low window", {1024, 520}}}) {
            SCOPED_TRACE(std::string(c.kind) + " in " + window.what);
            AppearanceScope appearance(GetParam());
            const bool isRequest = std::string_view(c.kind) == "Request";
            // Only the form under test is built, in place, because its close callback keeps the
            // object's address. Both optionals are declared before the engine, so the model
            // outlives the view that shows it.
            std::optional<AcceptedRequests> request;
            std::optional<AcceptedSubmissions> submit;
            QObject *model = nullptr;
            if (isRequest)
                model = &request.emplace().model;
            else
                model = submit.emplace().model.get();
            QmlTestEngine qml;
            QQuickItem *root = show(qml, sheetHost(c.kind), nullptr, window.size);
            ASSERT_NE(root, nullptr);
            // Looked up as a QObject, since a popup is not itself an item in the visual tree.
            auto *sheet = part<QObject>(root, "hostedSheet");
            ASSERT_NE(sheet, nullptr);
            EXPECT_EQ(part(root, c.view), nullptr) << "no form, nothing shown";

            // Filled as it opens, from the button that holds the focus.
            QQuickItem *opener = part(root, "hostOpener");
            opener->forceActiveFocus(Qt::TabFocusReason);
            sheet->setProperty("model", QVariant::fromValue(model));
            QMetaObject::invokeMethod(sheet, "open");
            // Waits for opened rather than visible, so the sheet has finished opening before its
            // focus and geometry are checked.
            ASSERT_TRUE(waitUntil([&] { return sheet->property("opened").toBool(); }));
            QQuickItem *view = part(root, c.view);
            ASSERT_NE(view, nullptr);
            ASSERT_TRUE(waitUntil([&] { return holdsFocus(root, c.firstField); }))
                << "the focus is on the sheet's first field, not on the sheet";
            QAccessibleInterface *dialog = dialogAround(view);
            ASSERT_NE(dialog, nullptr) << "the sheet is a dialog";
            // Compared with the model's title instead of a fixed string, so the extra check that
            // the title is not empty matters: two empty strings would match.
            EXPECT_EQ(dialog->text(QAccessible::Name), c.titleOf(model));
            EXPECT_FALSE(c.titleOf(model).isEmpty());

            // However low the window, the sheet stays inside it with its title and Cancel; the body scrolls.
            qml.render(root, window.size);
            // The sheet leaves at least 40 pixels of the window's height free, so in the window
            // 520 high it may be 480 at most.
            EXPECT_LE(sheet->property("height").toReal(), window.size.height() - 40);
            EXPECT_TRUE(insideWindow(view));
            EXPECT_TRUE(insideWindow(part(root, c.title)));
            EXPECT_TRUE(insideWindow(part(root, c.cancel)));
            // Tab reaches the last field, which is scrolled into view.
            QQuickItem *last = part(root, c.lastField);
            // Stops as soon as the field is reached. The submit form needs 8 Tabs from the name:
            // job, instructions, four chips, credit, licence. The limit of 12 keeps a broken focus
            // chain from looping for ever.
            for (int i = 0; i < 12 && !holdsFocus(root, c.lastField); ++i)
                QTest::keyClick(root->window(), Qt::Key_Tab);
            ASSERT_TRUE(holdsFocus(root, c.lastField));
            // Rendered again so that the scrolling caused by the new focus has taken effect before
            // the position is measured.
            qml.render(root, window.size);
            EXPECT_TRUE(insideWindow(last));

            // Escape closes it through its model; the page closes the sheet, and the button has the focus back.
            QTest::keyClick(root->window(), Qt::Key_Escape);
            // Reads the count from the optional that was filled for this kind; the other one is
            // empty and must not be dereferenced. The callback only counts, so the sheet is still
            // open here until close is called in the page's place.
            EXPECT_EQ(isRequest ? request->closes : submit->closes, 1);
            QMetaObject::invokeMethod(sheet, "close");
            // The sheet must be fully gone before the focus is checked, and the focus gets its own
            // wait as it may return a little later.
            ASSERT_TRUE(waitUntil([&] { return !sheet->property("visible").toBool(); }));
            EXPECT_TRUE(waitUntil([&] { return root->window()->activeFocusItem() == opener; }));
        }
    }
}

// Bool() gives false and true, so each TEST_P above runs once per appearance, with appearanceName
// supplying the suffix of the test's name.
INSTANTIATE_TEST_SUITE_P(LightAndDark, CommunityFormViews, ::testing::Bool(), appearanceName);

} // namespace
