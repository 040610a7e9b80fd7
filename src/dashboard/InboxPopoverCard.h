#pragma once

#include "app/statusbar/PopoverCardModel.h"
#include "inbox/InboxCardModel.h"

#include <QDateTime>
#include <QString>
#include <QtGlobal>

namespace tarnwick {

class InboxRow;

// The popover's inbox card as the inbox's row publishes it: shown while the inbox holds items, fed with the
// items, the total (the larger of the two unread counts' sum and the number of items) and the popover's clock.
// InboxPopoverCard.qml draws it; a thread's click opens the thread's page, or the messages page when none can be
// formed.
class InboxPopoverCard final : public PopoverCardModel {
    Q_OBJECT
    Q_PROPERTY(tarnwick::InboxCardModel *card READ card CONSTANT)

public:
    // The card's total: the larger of the two counts' sum and the number of items.
    static qint64 total(qint64 notificationsUnread, qint64 messagesUnread, qint64 itemCount);

    // Follows `row` and its controller's counts; `row` owns it.
    explicit InboxPopoverCard(InboxRow &row);

    void setNow(const QDateTime &now) override;
    // Reads the inbox and the counts again.
    void recompute();

    InboxCardModel *card() const { return card_; }
    Q_INVOKABLE void openThread(const QString &threadId);

private:
    InboxRow &row_;
    InboxCardModel *card_;
    QDateTime now_;
};

} // namespace tarnwick
