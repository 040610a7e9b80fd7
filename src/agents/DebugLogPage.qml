pragma ComponentBehavior: Bound
import Tarnwick.Kit
import Tarnwick.Agents
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The debug log page: the recent lines live, errors in red, "Log file" (when the log has one) and "Copy".
// The list follows new lines only while its end is on screen.
//
//     DebugLogPage { view: debugLogView }
Item {
    id: page

    required property DebugLogView view
    readonly property alias list: list
    // Whether the page is the one shown. Its host keeps it while other pages show; each visit opens the list at
    // its end again, where the newest lines are.
    property bool current: true

    function toEnd() {
        page.view.atBottom = true;
        Qt.callLater(list.positionViewAtEnd);
    }
    onCurrentChanged: {
        if (page.current)
            page.toEnd();
    }

    objectName: "debugLogPage"
    implicitWidth: 640
    implicitHeight: 480

    ColumnLayout {
        anchors.fill: parent
        spacing: 10

        RowLayout {
            objectName: "debugLogHeader"
            Layout.fillWidth: true
            Layout.leftMargin: 2
            spacing: 12

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2

                Text {
                    objectName: "debugLogTitle"
                    text: page.view.title
                    textFormat: Text.PlainText
                    font: BrandFonts.sans(17, Font.DemiBold)
                    color: LanternPalette.ink
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                LanternText {
                    objectName: "debugLogSubtitle"
                    Layout.fillWidth: true
                    text: page.view.subtitle
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: BrandFonts.sans(12.5, Font.Normal)
                    color: LanternPalette.secondaryText
                }
            }

            PillButton {
                objectName: "debugLogFileButton"
                visible: page.view.hasLogFile
                symbol: "doc.text.magnifyingglass"
                text: page.view.logFileText
                action: () => page.view.revealLogFile()
            }
            PillButton {
                objectName: "debugLogCopyButton"
                disabled: page.view.isEmpty
                symbol: page.view.copyIcon
                text: page.view.copyText
                action: () => page.view.copyAll()
            }
        }

        CardBackground {
            objectName: "debugLogCard"
            Layout.fillWidth: true
            Layout.fillHeight: true
            // The list has no size of its own: the card takes what the page leaves below the header.
            implicitHeight: 120
            radius: 14

            LanternText {
                objectName: "debugLogEmpty"
                x: 14
                y: 12
                visible: page.view.isEmpty
                text: page.view.emptyText
                textFormat: Text.PlainText
                font: BrandFonts.sans(12.5, Font.Normal)
                color: LanternPalette.secondaryText
            }

            ListView {
                id: list
                objectName: "debugLogList"
                anchors.fill: parent
                anchors.leftMargin: 14
                anchors.rightMargin: 14
                anchors.topMargin: 12
                anchors.bottomMargin: 12
                clip: true
                spacing: 3
                // Given once the page is complete: delegates made while it is still being built fail.
                model: null
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: LanternScrollBar {
                    name: page.view.title
                }
                // On the Tab path as one stop: the focus comes in on the newest line and the arrow keys move it line
                // by line, each read out by its time and message as it takes the focus.
                activeFocusOnTab: !page.view.isEmpty
                keyNavigationEnabled: true
                highlightFollowsCurrentItem: false
                Accessible.role: Accessible.List
                Accessible.name: page.view.title
                Accessible.ignored: page.view.isEmpty
                onActiveFocusChanged: {
                    if (list.activeFocus && page.view.atBottom && list.count > 0)
                        list.currentIndex = list.count - 1;
                }
                // The line the keys moved to is kept on screen.
                onCurrentIndexChanged: {
                    if (list.activeFocus && list.currentIndex >= 0) {
                        list.positionViewAtIndex(list.currentIndex, ListView.Contain);
                        page.view.atBottom = list.endIsVisible();
                    }
                }

                // Sized from its texts at once, not by a layout pass: a row whose wrapped message took its
                // height a turn later would push the last lines below the fold after the list went to its end.
                delegate: Item {
                    id: line

                    required property string time
                    required property string message
                    required property bool isError

                    objectName: "debugLogLine"
                    width: ListView.view.width
                    height: Math.max(timeText.implicitHeight, messageText.implicitHeight)
                    Accessible.role: Accessible.ListItem
                    Accessible.name: line.time + " " + line.message
                    Accessible.focusable: true
                    Accessible.selectable: true
                    Accessible.selected: line.ListView.isCurrentItem

                    Text {
                        id: timeText
                        text: line.time
                        textFormat: Text.PlainText
                        font: BrandFonts.mono(11.5, Font.Normal)
                        color: Palette.tertiaryText
                        Accessible.ignored: true
                    }
                    TextEdit {
                        id: messageText
                        objectName: "debugLogMessage"
                        x: timeText.implicitWidth + 10
                        width: Math.max(0, line.width - x)
                        text: line.message
                        textFormat: TextEdit.PlainText
                        wrapMode: TextEdit.Wrap
                        readOnly: true
                        selectByMouse: true
                        activeFocusOnTab: false
                        font: BrandFonts.mono(11.5, Font.Normal)
                        color: line.isError ? Palette.danger : LanternPalette.ink
                        selectionColor: Palette.accent
                        selectedTextColor: Palette.onAccent
                        Accessible.ignored: true
                    }

                    LanternFocusRing {
                        target: line
                        radius: 4
                        inset: -2
                    }
                }

                function endIsVisible() {
                    return list.contentHeight <= list.height || list.atYEnd;
                }

                onMovementEnded: page.view.atBottom = list.endIsVisible()
                onContentYChanged: {
                    if (list.moving || list.flicking || list.dragging)
                        page.view.atBottom = list.endIsVisible();
                }
                // Opens at the end, once it has its size.
                onHeightChanged: {
                    if (page.view.atBottom)
                        list.positionViewAtEnd();
                }
                Component.onCompleted: {
                    list.model = page.view.lines;
                    if (page.current)
                        page.toEnd();
                }

                Connections {
                    target: page.view
                    function onLinesAboutToChange() {
                        page.view.atBottom = list.endIsVisible();
                    }
                    function onLinesChanged() {
                        if (page.view.atBottom)
                            list.positionViewAtEnd();
                    }
                }
            }
        }
    }
}
