#pragma once

#include "inbox/InboxItem.h"

#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <vector>

namespace tarnwick {

// What the "What's new" card shows: a header counting everything unread with a "See all ›" link, and one row
// per inbox item (avatar, headline, detail, age, and a "Reply" tag for messages). The owner sets the items,
// the total and the time ages are measured from; InboxCard.qml binds to what this publishes and sends its
// clicks out as signals of its own. Every text of another user (names, titles, bodies) is plain text, except
// the headline, whose runs are HTML-escaped here before the bold tags join them.
class InboxCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(bool showsHeader READ showsHeader NOTIFY changed)
    Q_PROPERTY(QString badgeText READ badgeText NOTIFY changed)
    Q_PROPERTY(bool seeAllOpensMessages READ seeAllOpensMessages NOTIFY changed)
    Q_PROPERTY(QString accessibleName READ accessibleName NOTIFY changed)
    Q_PROPERTY(qint64 total READ total NOTIFY changed)
    Q_PROPERTY(QString headerTitle READ headerTitle CONSTANT)
    Q_PROPERTY(QString seeAllTitle READ seeAllTitle CONSTANT)
    Q_PROPERTY(QString seeAllHelp READ seeAllHelp CONSTANT)
    Q_PROPERTY(QString replyTitle READ replyTitle CONSTANT)

public:
    // The six avatar tints, in index order.
    static constexpr std::array<unsigned, 6> tintColours{0x3F7D66, 0x5A6FB0, 0x8A5BA8, 0xC84B20, 0xA0742A, 0x2E7A8C};

    // ---- Plain rules ----------------------------------------------------------------------------------------

    // The header shows with more than one item, or when more is unread than listed.
    static bool showsHeader(std::size_t itemCount, qint64 total);
    // A lone item with nothing else unread gets the roomier row.
    static bool roomy(std::size_t itemCount, qint64 total);
    // The count of the badge: the number below 100, else "99+".
    static QString badgeText(qint64 total);
    // "See all ›" opens the messages page when every item is a message thread (or there is none).
    static bool seeAllOpensMessages(const std::vector<InboxItem> &items);
    // The headline as Text.StyledText: the person in bold and the action; a rank's first "#<digits>" in bold;
    // an unlocked achievement's name in bold; else the action. Every run is HTML-escaped.
    static QString headline(const InboxItem &item);
    // What a row is read out as: person, action, detail and age (" ago" after it, or "now"), joined by ", ".
    static QString spokenLabel(const InboxItem &item, const QDateTime &now);
    // The avatar's letter: the name's first character, trimmed and upper-cased; "?" for a blank name.
    static QString initial(const QString &name);
    // The same name always gets the same of the six tints.
    static QColor tint(const QString &name);
    static QString cardAccessibleName(qint64 total);

    // ---- The object -----------------------------------------------------------------------------------------

    explicit InboxCardModel(QObject *parent = nullptr);

    // Everything the card shows; `changed` is emitted when anything published differs.
    void setInputs(std::vector<InboxItem> items, qint64 total, QDateTime now);
    const std::vector<InboxItem> &items() const { return items_; }

    // {id, threadId, isMessage, headline, spokenLabel, detail, hasDetail, time, hasPerson, initial, tint,
    //  avatarURL, emoji, roomy} per item.
    QVariantList rows() const { return rows_; }
    bool showsHeader() const { return showsHeader(items_.size(), total_); }
    QString badgeText() const { return badgeText(total_); }
    bool seeAllOpensMessages() const { return seeAllOpensMessages(items_); }
    QString accessibleName() const { return cardAccessibleName(total_); }
    qint64 total() const { return total_; }

    static QString headerTitle() { return QStringLiteral("WHAT’S NEW"); }
    static QString seeAllTitle() { return QStringLiteral("See all ›"); }
    // "Open your notifications on " and the web app's host.
    static QString seeAllHelp();
    static QString replyTitle() { return QStringLiteral("Reply"); }

signals:
    void changed();

private:
    std::vector<InboxItem> items_;
    qint64 total_ = 0;
    QDateTime now_;
    QVariantList rows_;
};

} // namespace tarnwick
