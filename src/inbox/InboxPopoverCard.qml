import QtQuick

// The inbox card in the popover's column, over its InboxPopoverCard: the card's rows and counts, its thread
// clicks handed back to the model and its two links sent as the popover's actions.
InboxCard {
    id: card

    /// What the card shows (an InboxPopoverCard).
    property var cardModel: null
    /// The popover's clock (the model is given it too).
    property date now: new Date()
    /// Sends a popover action: perform(kind, payload).
    property var perform: null

    model: card.cardModel ? card.cardModel.card : null
    onOpenThread: (threadId) => card.cardModel.openThread(threadId)
    onOpenNotifications: card.perform("openNotifications")
    onOpenMessages: card.perform("openMessages")
}
