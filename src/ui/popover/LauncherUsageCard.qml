import Tarnwick.Kit
import Tarnwick.Popover
import QtQuick

// The Code page's usage card: pace warnings above a card with the seven-day chart and the quota columns.
Item {
    id: card

    /// What the card shows.
    property LauncherUsageCardModel model
    /// Whether a click opens something (the card then shows a hover border and sends open()).
    property bool openable: true

    signal open()

    implicitWidth: 316
    implicitHeight: 92
}
