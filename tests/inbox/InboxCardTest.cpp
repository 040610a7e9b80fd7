// The "What's new" card: its rules in the view model, and the card itself drawn offscreen.
#include "../ui/kit/LanternTestSupport.h"

#include "inbox/InboxCardModel.h"

#include "ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>

#include <QAccessible>
#include <QColor>
#include <QFont>
#include <QQmlEngine>
#include <QQmlError>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(Tarnwick_InboxPlugin)

using namespace tarnwick;
using namespace tarnwick::test;
using Type = InboxItem::Kind::Type;

namespace {

const QDateTime now = QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC);

InboxItem item(const QString &id, InboxItem::Kind kind, const QString &action,
               std::optional<QString> person = std::nullopt, qint64 secondsAgo = 300) {
    InboxItem result;
    result.id = id;
    result.kind = std::move(kind);
    result.action = action;
    result.person = std::move(person);
    result.at = now.addSecs(-secondsAgo);
    return result;
}

InboxItem message(const QString &thread, const QString &person = QStringLiteral("Ana")) {
    InboxItem result = item(QStringLiteral("dm-") + thread, InboxItem::Kind::message(thread),
                            QStringLiteral("sent you a message"), person);
    result.detail = QStringLiteral("“hi there”");
    result.emoji = QStringLiteral("💬");
    return result;
}

InboxItem note(const QString &id, Type type = Type::other, const QString &action = QStringLiteral("A note")) {
    return item(id, InboxItem::Kind::of(type), action);
}

} // namespace

TEST(InboxCardRules, HeaderBadgeAndRoominess) {
    struct Case {
        std::size_t items;
        qint64 total;
        bool header;
        bool roomy;
    };
    const Case cases[] = {
        {1, 1, false, true}, {1, 5, true, false}, {2, 2, true, false}, {2, 0, true, false}, {0, 0, false, true}};
    for (const Case &c : cases) {
        EXPECT_EQ(InboxCardModel::showsHeader(c.items, c.total), c.header) << c.items << "/" << c.total;
        EXPECT_EQ(InboxCardModel::roomy(c.items, c.total), c.roomy) << c.items << "/" << c.total;
    }
    EXPECT_EQ(InboxCardModel::badgeText(5), QStringLiteral("5"));
    EXPECT_EQ(InboxCardModel::badgeText(99), QStringLiteral("99"));
    EXPECT_EQ(InboxCardModel::badgeText(100), QStringLiteral("99+"));
    EXPECT_EQ(InboxCardModel::badgeText(4000), QStringLiteral("99+"));
    EXPECT_EQ(InboxCardModel::cardAccessibleName(7), QStringLiteral("What's new, 7 unread"));
}

TEST(InboxCardRules, SeeAllChoosesMessagesOnlyForThreads) {
    EXPECT_TRUE(InboxCardModel::seeAllOpensMessages({message("a"), message("b")}));
    EXPECT_TRUE(InboxCardModel::seeAllOpensMessages({}));
    EXPECT_FALSE(InboxCardModel::seeAllOpensMessages({message("a"), note("n")}));
    ScopedEnvironment web("TARNWICK_WEB_URL", "https://web.example.test");
    EXPECT_EQ(InboxCardModel::seeAllHelp(), QStringLiteral("Open your notifications on web.example.test"));
}

TEST(InboxCardRules, HeadlinesEscapeEveryRun) {
    struct Case {
        const char *name;
        InboxItem input;
        QString html;
    };
    InboxItem achievement = note("a", Type::achievement, QStringLiteral("Achievement unlocked: <First> week"));
    const Case cases[] = {
        {"person bold",
         item("p", InboxItem::Kind::of(Type::reaction), QStringLiteral("gave you kudos"), QStringLiteral("Jo <b>")),
         QStringLiteral("<b>Jo &lt;b&gt;</b> gave you kudos")},
        {"rank number bold", note("r", Type::rank, QStringLiteral("You're #12 & rising")),
         QStringLiteral("You're <b>#12</b> &amp; rising")},
        {"rank without number", note("r", Type::rank, QStringLiteral("You moved up")), QStringLiteral("You moved up")},
        {"achievement name bold", achievement, QStringLiteral("Achievement unlocked: <b>&lt;First&gt; week</b>")},
        {"other achievement", note("a", Type::achievement, QStringLiteral("Well done")), QStringLiteral("Well done")},
        {"title with a tag", note("t", Type::other, QStringLiteral("<b>bold</b>")),
         QStringLiteral("&lt;b&gt;bold&lt;/b&gt;")},
        {"rank text on another kind", note("o", Type::other, QStringLiteral("#1")), QStringLiteral("#1")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(InboxCardModel::headline(c.input), c.html) << c.name;
    }
}

TEST(InboxCardRules, SpokenLabelsInitialsAndTints) {
    InboxItem m = message("t1");
    EXPECT_EQ(InboxCardModel::spokenLabel(m, now), QStringLiteral("Ana, sent you a message, “hi there”, 5m ago"));
    EXPECT_EQ(InboxCardModel::spokenLabel(note("n", Type::other, QStringLiteral("Hi")), now.addSecs(-290)),
              QStringLiteral("Hi, now"));

    EXPECT_EQ(InboxCardModel::initial(QStringLiteral("  émile")), QStringLiteral("É"));
    EXPECT_EQ(InboxCardModel::initial(QStringLiteral("   ")), QStringLiteral("?"));
    EXPECT_EQ(InboxCardModel::initial(QString()), QStringLiteral("?"));
    EXPECT_EQ(InboxCardModel::initial(QStringLiteral("e\u0301va")), QStringLiteral("E\u0301")) << "one character";

    // h = h * 31 + scalar, 16 bits: "A" is 65 → index 5; "AB" is 65*31+66 = 2081 → index 5; "B" → 0.
    EXPECT_EQ(InboxCardModel::tint(QStringLiteral("A")), QColor(0x2E7A8C));
    EXPECT_EQ(InboxCardModel::tint(QStringLiteral("B")), QColor(0x3F7D66));
    EXPECT_EQ(InboxCardModel::tint(QString()), QColor(0x3F7D66));
    EXPECT_EQ(InboxCardModel::tint(QStringLiteral("Grace")), InboxCardModel::tint(QStringLiteral("Grace")));
    // A long name wraps at 16 bits rather than growing.
    const QString longName(400, u'z');
    quint16 h = 0;
    for (int index = 0; index < longName.size(); ++index) {
        h = quint16(h * 31u + 'z');
    }
    EXPECT_EQ(InboxCardModel::tint(longName), QColor(InboxCardModel::tintColours[h % 6]));
}

TEST(InboxCardRules, ModelPublishesOnlyChanges) {
    InboxCardModel model;
    QSignalSpy changed(&model, &InboxCardModel::changed);
    model.setInputs({message("t1"), note("n1")}, 3, now);
    EXPECT_EQ(changed.count(), 1);
    model.setInputs({message("t1"), note("n1")}, 3, now);
    EXPECT_EQ(changed.count(), 1);
    model.setInputs({message("t1"), note("n1")}, 3, now.addSecs(120));
    EXPECT_EQ(changed.count(), 2) << "the ages moved on";
    const QVariantMap first = model.rows().first().toMap();
    EXPECT_EQ(first.value("time").toString(), QStringLiteral("7m"));
    EXPECT_EQ(first.value("threadId").toString(), QStringLiteral("t1"));
    EXPECT_TRUE(first.value("isMessage").toBool());
}

namespace {

class InboxCardViewTest : public ::testing::Test {
protected:
    QmlTestEngine qml;
    InboxCardModel model;

    QQuickItem *show(std::vector<InboxItem> items, qint64 total) {
        model.setInputs(std::move(items), total, now);
        auto *card = qobject_cast<QQuickItem *>(
            qml.createFromText(R"(
            import Tarnwick.Inbox
            import QtQuick
            InboxCard { width: 316 }
        )",
                               {{QStringLiteral("model"), QVariant::fromValue<QObject *>(&model)}}));
        if (card == nullptr) {
            ADD_FAILURE() << "the card did not load";
            return nullptr;
        }
        redraw(card);
        return card;
    }
    // Draws the card at its own height, once its layout has settled after a change.
    void redraw(QQuickItem *card) {
        for (int round = 0; round < 4; ++round) {
            const int before = int(std::ceil(card->implicitHeight()));
            qml.render(card, QSize(316, before));
            if (int(std::ceil(card->implicitHeight())) == before) {
                return;
            }
        }
        ADD_FAILURE() << "the card's height does not settle";
    }

    static QPoint centreOf(QQuickItem *item) {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }
    static void click(QQuickItem *card, const char *name) {
        QQuickItem *target = part(card, name);
        ASSERT_NE(target, nullptr) << name;
        QTest::mouseClick(card->window(), Qt::LeftButton, Qt::NoModifier, centreOf(target));
    }
    static bool shown(QQuickItem *root, const char *name) {
        QQuickItem *found = part(root, name);
        return found != nullptr && found->isVisible();
    }
};

} // namespace

TEST_F(InboxCardViewTest, ALoneItemHasNoHeaderAndTheRoomyRow) {
    QQuickItem *card = show({note("n1")}, 1);
    ASSERT_NE(card, nullptr);
    EXPECT_FALSE(shown(card, "inboxHeader"));
    EXPECT_DOUBLE_EQ(part(card, "inboxRowLine")->y(), 10);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(card);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("What's new, 1 unread"));
    QAccessibleInterface *row = QAccessible::queryAccessibleInterface(part(card, "inboxRow0"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text(QAccessible::Name), QStringLiteral("A note, 5m ago"));
    EXPECT_EQ(row->role(), QAccessible::Button);
    EXPECT_TRUE(shown(card, "inboxEmojiCircle")) << "no person: the emoji on the accent tint";
    EXPECT_EQ(part<QObject>(card, "inboxEmoji")->property("text").toString(), QStringLiteral("✨"));
    EXPECT_FALSE(shown(card, "inboxReply"));
    EXPECT_FALSE(part<QObject>(card, "inboxDetail")->property("font").value<QFont>().italic());
}

TEST_F(InboxCardViewTest, HeaderCountsAndSeeAllChoosesThePage) {
    QQuickItem *card = show({message("t1")}, 5);
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(shown(card, "inboxHeader"));
    EXPECT_EQ(part<QObject>(card, "inboxBadgeText")->property("text").toString(), QStringLiteral("5"));
    EXPECT_DOUBLE_EQ(part(card, "inboxRowLine")->y(), 8);
    QSignalSpy messages(card, SIGNAL(openMessages()));
    QSignalSpy notifications(card, SIGNAL(openNotifications()));
    QSignalSpy thread(card, SIGNAL(openThread(QString)));
    click(card, "inboxSeeAll");
    EXPECT_EQ(messages.count(), 1) << "only threads: the messages page";
    click(card, "inboxRow0");
    ASSERT_EQ(thread.count(), 1);
    EXPECT_EQ(thread.first().first().toString(), QStringLiteral("t1"));

    model.setInputs({message("t1"), note("n1")}, 150, now);
    redraw(card);
    EXPECT_EQ(part<QObject>(card, "inboxBadgeText")->property("text").toString(), QStringLiteral("99+"));
    click(card, "inboxSeeAll");
    EXPECT_EQ(notifications.count(), 1) << "a notification among them";
    click(card, "inboxRow1");
    EXPECT_EQ(notifications.count(), 2);
    EXPECT_EQ(messages.count(), 1);
}

TEST_F(InboxCardViewTest, MessageRowsAndOutsideText) {
    InboxItem m = message("t1", QStringLiteral("  émile"));
    m.avatarURL = QUrl(QStringLiteral("https://127.0.0.1:1/none.png")); // never loads
    // The failed picture is reported by the image itself; any other warning still fails the test.
    QObject::disconnect(&qml.engine(), &QQmlEngine::warnings, nullptr, nullptr);
    QObject::connect(&qml.engine(), &QQmlEngine::warnings, [](const QList<QQmlError> &warnings) {
        for (const QQmlError &warning : warnings) {
            if (!warning.description().contains(QStringLiteral("QQuickImage"))) {
                ADD_FAILURE() << "QML warning: " << warning.toString().toStdString();
            }
        }
    });
    InboxItem tagged = note("n1", Type::other, QStringLiteral("<b>typed</b>"));
    tagged.person = QStringLiteral("<i>Eve</i>");
    QQuickItem *card = show({m, tagged}, 2);
    ASSERT_NE(card, nullptr);
    QQuickItem *first = part(card, "inboxRow0");
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(shown(first, "inboxReply"));
    EXPECT_TRUE(part<QObject>(first, "inboxDetail")->property("font").value<QFont>().italic());
    EXPECT_EQ(part<QObject>(first, "inboxDetail")->property("textFormat").toInt(), 0 /* Text.PlainText */);
    EXPECT_TRUE(shown(first, "inboxInitialCircle")) << "the picture failed or is loading: the initial stays";
    QQuickItem *picture = part(first, "inboxPicture");
    ASSERT_NE(picture, nullptr);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return picture->property("status").toInt() == 3; /* Image.Error */
        },
        10000));
    EXPECT_TRUE(shown(first, "inboxInitialCircle")) << "a failed picture keeps the initial";
    EXPECT_FALSE(picture->isVisible());
    EXPECT_EQ(part<QObject>(first, "inboxInitial")->property("text").toString(), QStringLiteral("É"));
    EXPECT_TRUE(shown(first, "inboxEmojiBadge"));
    QQuickItem *second = part(card, "inboxRow1");
    EXPECT_FALSE(shown(second, "inboxReply"));
    EXPECT_EQ(part<QObject>(second, "inboxHeadline")->property("text").toString(),
              QStringLiteral("<b>&lt;i&gt;Eve&lt;/i&gt;</b> &lt;b&gt;typed&lt;/b&gt;"));
    EXPECT_EQ(part<QObject>(second, "inboxInitial")->property("text").toString(), QStringLiteral("<"));
    EXPECT_EQ(part<QObject>(second, "inboxInitial")->property("textFormat").toInt(), 0 /* Text.PlainText */);
}
