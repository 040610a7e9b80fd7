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

    signal pageChosen(string page)

    radius: 14
    implicitHeight: 26 + 2 * 3

    RowLayout {
        anchors.fill: parent
        anchors.margins: 3
        spacing: 2

        Repeater {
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
                Accessible.name: modelData.accessibleName
                Accessible.selected: selected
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
