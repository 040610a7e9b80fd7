import QtQuick

// One feature's card in the popover's column: its component, made once over its model ({name, component,
// cardModel}, see DrawnCard), shown while the model's `shown` is true. The card is given its object name, its
// model, the popover's clock and perform(kind, payload), through which it sends its actions.
Loader {
    id: slot

    property var card: null
    property date now: new Date()
    property var perform: null
    /// Whether the card's model shows it.
    readonly property bool shows: !!slot.card && !!slot.card.cardModel && slot.card.cardModel.shown

    visible: slot.shows
    Component.onCompleted: setSource(slot.card.component, {objectName: slot.card.name, cardModel: slot.card.cardModel})
    onLoaded: {
        item.now = Qt.binding(() => slot.now);
        item.perform = (kind, payload) => slot.perform(kind, payload);
    }
}
