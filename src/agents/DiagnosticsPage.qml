pragma ComponentBehavior: Bound
import Tarnwick.Kit
import Tarnwick.Agents
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The setup checks page: a header with the summary and "Run again", the six check rows with their Fix
// buttons, and the re-import when the application offers one. Every visit runs the checks again.
//
//     DiagnosticsPage { view: diagnosticsView }
Item {
    id: page

    required property DiagnosticsView view
    // Whether the page is the one shown. Its host keeps it while other pages show, so a visit is each time
    // this turns true, not only the first one: a file fixed meanwhile must not stay "Failed".
    property bool current: true

    objectName: "diagnosticsPage"
    implicitWidth: 640
    implicitHeight: column.implicitHeight

    Component.onCompleted: {
        if (page.current)
            page.view.appear();
    }
    onCurrentChanged: {
        if (page.current)
            page.view.appear();
    }

    Connections {
        target: page.view
        function onChanged() {
            Qt.callLater(scroll.settleRows);
        }
    }

    Flickable {
        id: scroll
        objectName: "diagnosticsScroller"
        anchors.fill: parent
        clip: true
        contentWidth: width
        contentHeight: column.implicitHeight
        boundsBehavior: contentHeight > height ? Flickable.DragAndOvershootBounds : Flickable.StopAtBounds
        ScrollBar.vertical: LanternScrollBar {
            name: page.view.checksTitle
        }

        // Wrapped messages change their heights once their widths are known; the rows settle after each turn.
        function settleRows() {
            LayoutSettler.settle(column);
        }
        onWidthChanged: Qt.callLater(scroll.settleRows)

        Column {
            id: column
            x: 24
            width: scroll.width - 48
            spacing: 22
            bottomPadding: 24

            RowLayout {
                objectName: "diagnosticsHeader"
                width: column.width
                spacing: 12

                ColumnLayout {
                    Layout.leftMargin: 2
                    Layout.fillWidth: true
                    spacing: 2

                    Row {
                        spacing: 8

                        StatusSymbol {
                            objectName: "diagnosticsHeadlineIcon"
                            anchors.verticalCenter: parent.verticalCenter
                            visible: page.view.showsHeadlineIcon
                            name: page.view.headlineIcon
                            color: page.view.headlineIconColour.length > 0 ? Palette[page.view.headlineIconColour]
                                                                          : Palette.secondaryText
                            size: 19
                        }
                        Text {
                            objectName: "diagnosticsSummary"
                            text: page.view.summary
                            textFormat: Text.PlainText
                            font: BrandFonts.sans(17, Font.DemiBold)
                            color: LanternPalette.ink
                            Accessible.role: Accessible.Heading
                            Accessible.name: text
                        }
                    }
                    LanternText {
                        objectName: "diagnosticsDetail"
                        Layout.fillWidth: true
                        text: page.view.detail
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: BrandFonts.sans(12.5, Font.Normal)
                        color: LanternPalette.secondaryText
                    }
                }

                PillButton {
                    objectName: "diagnosticsRunButton"
                    disabled: page.view.isRunning
                    busy: page.view.isRunning
                    glyphPath: page.view.runGlyph
                    text: page.view.runButtonText
                    action: () => page.view.startRun()
                }
            }

            Column {
                width: column.width
                spacing: 8

                LanternGroupTitle {
                    text: page.view.checksTitle
                }

                CardBackground {
                    objectName: "diagnosticsChecksCard"
                    width: column.width
                    height: rows.implicitHeight
                    radius: 14

                    Column {
                        id: rows
                        width: column.width

                        Repeater {
                            model: page.view.rows

                            delegate: Column {
                                id: entry

                                required property var modelData
                                required property int index

                                objectName: "diagnosticsCheck-" + entry.modelData.id
                                width: rows.width

                                Rectangle {
                                    visible: entry.modelData.divider
                                    width: parent.width
                                    height: 1
                                    color: Palette.divider
                                }

                                Item {
                                    width: parent.width
                                    height: checkRow.implicitHeight + 22

                                RowLayout {
                                    id: checkRow
                                    x: 14
                                    y: 11
                                    width: parent.width - 28
                                    spacing: 12

                                    Item {
                                        Layout.preferredWidth: 18
                                        Layout.preferredHeight: 18

                                        StatusSymbol {
                                            objectName: "diagnosticsStatusIcon"
                                            anchors.centerIn: parent
                                            visible: !entry.modelData.busy
                                            name: entry.modelData.icon
                                            color: entry.modelData.busy ? Palette.secondaryText
                                                                        : Palette[entry.modelData.iconColour]
                                            // The disc fills 19 of 24 units: about the height of a 14-point symbol.
                                            size: 17
                                            // The symbol tells the check's outcome, so it is read out by its word.
                                            Accessible.ignored: false
                                            Accessible.role: Accessible.Graphic
                                            Accessible.name: entry.modelData.iconLabel
                                        }
                                        Item {
                                            objectName: "diagnosticsStatusDots"
                                            anchors.centerIn: parent
                                            visible: entry.modelData.busy
                                            width: dots.implicitWidth
                                            height: dots.implicitHeight
                                            Accessible.role: Accessible.Animation
                                            Accessible.name: entry.modelData.busyLabel

                                            LanternDots {
                                                id: dots
                                                size: 4
                                            }
                                        }
                                    }

                                    ColumnLayout {
                                        Layout.fillWidth: true
                                        spacing: 2

                                        LanternText {
                                            objectName: "diagnosticsCheckTitle"
                                            Layout.fillWidth: true
                                            text: entry.modelData.title
                                            textFormat: Text.PlainText
                                            font: BrandFonts.sans(14.5, Font.DemiBold)
                                            color: LanternPalette.ink
                                        }
                                        TextEdit {
                                            objectName: "diagnosticsCheckMessage"
                                            Layout.fillWidth: true
                                            text: entry.modelData.message
                                            textFormat: TextEdit.PlainText
                                            wrapMode: TextEdit.Wrap
                                            readOnly: true
                                            selectByMouse: true
                                            activeFocusOnTab: false
                                            font: BrandFonts.sans(12.5, Font.Normal)
                                            color: Palette[entry.modelData.messageColour]
                                            selectionColor: Palette.accent
                                            selectedTextColor: Palette.onAccent
                                            Accessible.role: Accessible.StaticText
                                            Accessible.name: text
                                        }
                                    }

                                    LanternPress {
                                        objectName: "diagnosticsFixButton"
                                        visible: entry.modelData.showsFix
                                                            implicitWidth: fixLabel.implicitWidth + 28
                                        implicitHeight: 28
                                        depth: 0.97
                                        focusRadius: height / 2
                                        hitShape: LanternHitShape {
                                            width: fixLabel.implicitWidth + 28
                                            height: 28
                                            radius: 14
                                        }
                                        action: () => page.view.startFix(entry.modelData.id)
                                        Accessible.name: entry.modelData.fixName

                                        Rectangle {
                                            radius: height / 2
                                            color: Palette.accent

                                            Text {
                                                id: fixLabel
                                                anchors.centerIn: parent
                                                text: page.view.fixText
                                                textFormat: Text.PlainText
                                                font: BrandFonts.sans(13, Font.DemiBold)
                                                color: Palette.onAccent
                                                Accessible.ignored: true
                                            }
                                        }
                                    }
                                }
                                }
                            }
                        }
                    }
                }
            }

            Column {
                objectName: "diagnosticsMaintenance"
                visible: page.view.hasMaintenance
                width: column.width
                spacing: 8

                LanternGroupTitle {
                    text: page.view.maintenanceTitle
                }

                CardBackground {
                    width: column.width
                    height: maintenanceRow.implicitHeight + 24
                    radius: 14

                    RowLayout {
                        id: maintenanceRow
                        x: 14
                        y: 12
                        width: column.width - 28
                        spacing: 12

                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2

                            LanternText {
                                Layout.fillWidth: true
                                text: page.view.reimportTitle
                                textFormat: Text.PlainText
                                font: BrandFonts.sans(14.5, Font.DemiBold)
                                color: LanternPalette.ink
                            }
                            LanternText {
                                Layout.fillWidth: true
                                text: page.view.reimportText
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                font: BrandFonts.sans(12.5, Font.Normal)
                                color: LanternPalette.secondaryText
                            }
                        }

                        PillButton {
                            objectName: "diagnosticsRescanButton"
                                    disabled: page.view.isRescanning
                            busy: page.view.isRescanning
                            text: page.view.rescanButtonText
                            action: () => page.view.startRescan()
                        }
                    }
                }
            }
        }
    }
}
