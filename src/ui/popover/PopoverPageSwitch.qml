import Tarnwick.Kit
import QtQuick
import QtQuick.Layouts

// The segmented page switch: one segment per page on the card background, the selected one filled with
// the accent colour, a small accent dot beside a page that needs a look. The segments come worked out
// from the popover's model: {page, title, selected, dot, help, accessibleName}.
//
//     PopoverPageSwitch { segments: model.tabs; onPageChosen: (page) => model.choosePage(page) }
CardBackground {
    id: bar

    property var segments: []
    /// The page whose segment holds the keyboard focus, kept while the segments are made anew.
    property string focusedPage: ""

    signal pageChosen(string page)

    // Gives the keyboard focus to the segment of `page`, else of the selected page. Returns whether one took it.
    function focusSegment(page) {
        let chosen = null;
        for (let i = 0; i < segmentRepeater.count; ++i) {
            const segment = segmentRepeater.itemAt(i);
            if (segment !== null && (segment.page === page || (chosen === null && segment.selected)))
                chosen = segment;
        }
        return chosen !== null && LanternFocus.focusOr(chosen, null);
    }

    // The segments are made anew with every change of the list (a page switch, a refresh): the focus that the
    // old segment took with it goes to the new segment of its page rather than being dropped.
    function keepFocus() {
        if (bar.focusedPage !== "" && LanternFocus.isDropped(bar.Window.window))
            bar.focusSegment(bar.focusedPage);
    }
    onSegmentsChanged: Qt.callLater(bar.keepFocus)
    function holds(item) {
        for (let up = item; up !== null; up = up.parent) {
            if (up === bar)
                return true;
        }
        return false;
    }
    Connections {
        target: bar.Window.window
        function onActiveFocusItemChanged() {
            const focused = bar.Window.activeFocusItem;
            if (focused !== null && focused.objectName.startsWith("pageTab_") && bar.holds(focused))
                bar.focusedPage = focused.page;
            else if (!LanternFocus.isDropped(bar.Window.window))
                bar.focusedPage = "";
        }
    }

    radius: 14
    implicitHeight: 26 + 2 * 3

    RowLayout {
        anchors.fill: parent
        anchors.margins: 3
        spacing: 2

        Repeater {
            id: segmentRepeater
            model: bar.segments

            LanternPress {
                id: segment

                required property var modelData
                readonly property string page: modelData.page
                readonly property bool selected: modelData.selected
                readonly property string helpText: modelData.help

                objectName: "pageTab_" + page
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.preferredHeight: 26
                depth: 1
                focusRadius: 11
                chosen: selected
                Accessible.role: Accessible.PageTab
                Accessible.name: modelData.accessibleName
                // A press item takes one content item; the tip is held as a value, parented to the item.
                readonly property LanternToolTip toolTip: LanternToolTip {
                    parent: segment
                    shown: segment.hovered
                    delay: 600
                    text: segment.helpText
                }
                onClicked: bar.pageChosen(segment.page)

                Rectangle {
                    objectName: "pageTabFill"
                    radius: 11
                    color: segment.selected ? Palette.accent : "transparent"

                    Row {
                        anchors.centerIn: parent
                        spacing: 5

                        Text {
                            objectName: "pageTabTitle"
                            anchors.verticalCenter: parent.verticalCenter
                            text: segment.modelData.title
                            textFormat: Text.PlainText
                            font: BrandFonts.sans(13, Font.DemiBold)
                            color: segment.selected ? Palette.onAccent : Palette.secondaryText
                        }

                        Rectangle {
                            objectName: "pageTabDot"
                            anchors.verticalCenter: parent.verticalCenter
                            visible: segment.modelData.dot
                            width: 6
                            height: 6
                            radius: 3
                            color: Palette.accent
                        }
                    }
                }
            }
        }
    }
}
