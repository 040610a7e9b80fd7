import Tarnwick.Kit
import Tarnwick.Crew
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The report of one crew run, exactly as the run wrote it: title, subtitle and the text in the mono face,
// selectable, with "Done". Presented (no `close`) it is 600 × 520 and "Done" asks its presenter to dismiss it;
// inside a page it fills its host and "Done" runs `close`.
//
//     CrewReportSheet { report: page.report; close: () => section.back() }
Rectangle {
    id: sheet

    /// The report shown: an object with id, title, subtitle and text; null for none.
    property var report: null
    /// The host's close action, a function taking no arguments; null when the sheet is presented.
    property var close: null
    readonly property bool hosted: typeof sheet.close === "function"

    /// Asked of the presenter by "Done" when there is no `close`.
    signal dismissRequested()

    function done() {
        if (sheet.hosted) {
            const action = sheet.close;
            action();
        } else {
            sheet.dismissRequested();
        }
    }

    objectName: "crewReportSheet"
    implicitWidth: 600
    implicitHeight: 520
    width: sheet.hosted ? (parent ? parent.width : implicitWidth) : 600
    height: sheet.hosted ? (parent ? parent.height : implicitHeight) : 520
    color: Palette.surface

    // Wrapped texts change their heights once their widths are known; the rows settle after each such turn.
    function settleRows() {
        LayoutSettler.settle(sheet)
    }
    onWidthChanged: Qt.callLater(sheet.settleRows)
    Component.onCompleted: Qt.callLater(sheet.settleRows)
    onReportChanged: Qt.callLater(sheet.settleRows)

    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: sheet.visible
        onActivated: sheet.done()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: 22
            Layout.rightMargin: 22
            Layout.topMargin: 18
            Layout.bottomMargin: 20
            spacing: 14

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2

                Text {
                    objectName: "crewReportTitle"
                    Layout.fillWidth: true
                    text: sheet.report ? String(sheet.report.title) : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: LanternTextFit.tracked(BrandFonts.sans(20, Font.Bold), -0.6)
                    color: Palette.ink
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Text {
                    objectName: "crewReportSubtitle"
                    Layout.fillWidth: true
                    text: sheet.report ? String(sheet.report.subtitle) : ""
                    textFormat: Text.PlainText
                    maximumLineCount: 1
                    elide: Text.ElideMiddle
                    font: BrandFonts.sans(13, Font.Normal)
                    color: Palette.secondaryText
                    Accessible.name: text
                }
            }

            Rectangle {
                objectName: "crewReportArea"
                Layout.fillWidth: true
                Layout.fillHeight: true
                radius: 14
                color: Palette.page
                clip: true

                Flickable {
                    id: scroller
                    objectName: "crewReportScroll"
                    anchors.fill: parent
                    contentWidth: width
                    contentHeight: reportText.implicitHeight
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: LanternScrollBar {
                        name: sheet.report ? String(sheet.report.title) : ""
                        policy: ScrollBar.AsNeeded
                    }

                    TextEdit {
                        id: reportText
                        objectName: "crewReportText"
                        width: scroller.width
                        padding: 14
                        readOnly: true
                        selectByMouse: true
                        selectByKeyboard: true
                        activeFocusOnTab: true
                        text: sheet.report ? String(sheet.report.text) : ""
                        textFormat: TextEdit.PlainText
                        wrapMode: TextEdit.Wrap
                        font: BrandFonts.mono(11.5)
                        color: Palette.ink
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text

                        LanternFocusRing { radius: 14 }
                    }
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Palette.divider
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 22
            Layout.rightMargin: 22
            Layout.topMargin: 14
            Layout.bottomMargin: 14

            Item { Layout.fillWidth: true }
            CrewPill {
                objectName: "crewReportDone"
                title: "Done"
                primary: true
                action: () => sheet.done()
            }
        }
    }
}
