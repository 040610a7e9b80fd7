pragma ComponentBehavior: Bound

import Tarnwick.Costs
import Tarnwick.Kit
import QtQuick
import QtQuick.Layouts

// The popover's Infra page: this month's AWS spend at a glance. The summary card (the title line, the total
// with its change against last month, the spend bar and the pace line) and, while AWS needs the user, the
// note banner under it. Every rule and text comes from AWSCostsViewModel; the note's button goes back to the
// host through `perform`.
//
//     AWSCostsView { monitor: model.costMonitor; now: model.now; note: model.awsNote; hPad: 14
//                    perform: (kind, payload) => model.send(kind, payload) }
Item {
    id: page

    /// The CostMonitor.
    property QtObject monitor: null
    /// The moment the popover draws for: the page's month names.
    property date now: new Date()
    /// The page note, {text, action}, or null.
    property var note: null
    property real hPad: 14
    /// The host's handler of popover actions: a function taking a kind and a payload.
    property var perform: null

    readonly property alias model: pageModel

    objectName: "awsCostsView"
    implicitWidth: 344
    implicitHeight: stack.implicitHeight

    AWSCostsViewModel {
        id: pageModel
        monitor: page.monitor
        now: page.now
        note: page.note
        onPerform: (kind, payload) => {
            if (page.perform !== null) {
                page.perform(kind, payload);
            }
        }
    }

    ColumnLayout {
        id: stack
        width: page.width
        spacing: 12

        // The summary card, read as one element.
        CardBackground {
            objectName: "awsSummaryCard"
            Layout.fillWidth: true
            Layout.leftMargin: page.hPad
            Layout.rightMargin: page.hPad
            implicitHeight: summary.implicitHeight + 28
            radius: 14
            Accessible.role: Accessible.StaticText
            Accessible.name: pageModel.summaryAccessibleName

            ColumnLayout {
                id: summary
                x: 14
                y: 14
                width: parent.width - 28
                spacing: 0

                RowLayout {
                    objectName: "awsHeader"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 18
                    spacing: 8

                    Text {
                        objectName: "awsHeaderText"
                        Layout.fillWidth: true
                        Layout.rightMargin: 4
                        text: pageModel.headerText
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font: BrandFonts.sans(14)
                        color: Palette.secondaryText
                        Accessible.ignored: true
                    }
                    LanternDots {
                        objectName: "awsRefreshingDots"
                        visible: pageModel.showsRefreshing
                        size: 5
                    }
                }

                RowLayout {
                    objectName: "awsTrendLine"
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    spacing: 10

                    Item {
                        Layout.fillWidth: true
                        Layout.maximumWidth: totalText.implicitWidth
                        implicitWidth: totalText.implicitWidth
                        implicitHeight: totalText.implicitHeight

                        Text {
                            id: totalText
                            objectName: "awsTotal"
                            width: parent.width
                            text: pageModel.totalText
                            textFormat: Text.PlainText
                            maximumLineCount: 1
                            fontSizeMode: Text.HorizontalFit
                            minimumPixelSize: Math.floor(font.pixelSize * 0.7)
                            font: BrandFonts.sans(25, Font.DemiBold)
                            color: Palette.ink
                            opacity: pageModel.isLoadingFirst ? 0 : 1
                            Accessible.ignored: true
                        }
                        LanternSkeleton {
                            objectName: "awsTotalSkeleton"
                            visible: pageModel.isLoadingFirst
                            anchors.left: parent.left
                            anchors.verticalCenter: parent.verticalCenter
                            width: 96
                            height: 20
                        }
                    }
                    CostTrendPill {
                        objectName: "awsTrendPill"
                        visible: pageModel.showsPill
                        change: pageModel.pillChange
                        rising: pageModel.pillRising
                        suffix: pageModel.pillSuffix
                        Accessible.ignored: true
                    }
                    Item {
                        Layout.fillWidth: true
                    }
                }

                CostSpendBar {
                    objectName: "awsSpendBar"
                    visible: pageModel.showsFigures
                    Layout.fillWidth: true
                    Layout.topMargin: 12
                    trend: pageModel.trend
                    barHeight: 8
                    spent: Palette.accent
                }

                RowLayout {
                    objectName: "awsPaceLine"
                    visible: pageModel.showsFigures
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                    spacing: 8

                    Row {
                        objectName: "awsPaceForecast"
                        visible: pageModel.showsForecast
                        Text {
                            text: pageModel.forecastPrefix
                            textFormat: Text.PlainText
                            font: BrandFonts.sans(12.5)
                            color: Palette.secondaryText
                            Accessible.ignored: true
                        }
                        Text {
                            objectName: "awsPaceForecastAmount"
                            text: pageModel.forecastText
                            textFormat: Text.PlainText
                            font: BrandFonts.sans(12.5, Font.DemiBold)
                            color: Palette.ink
                            Accessible.ignored: true
                        }
                    }
                    Item {
                        Layout.fillWidth: true
                        Layout.minimumWidth: 8
                    }
                    Row {
                        objectName: "awsPaceLastMonth"
                        visible: pageModel.showsLastMonth
                        Text {
                            text: pageModel.lastMonthLabel
                            textFormat: Text.PlainText
                            font: BrandFonts.sans(12.5)
                            color: Palette.secondaryText
                            Accessible.ignored: true
                        }
                        Text {
                            objectName: "awsPaceLastMonthAmount"
                            text: pageModel.lastMonthText
                            textFormat: Text.PlainText
                            font: BrandFonts.sans(12.5, Font.DemiBold)
                            color: Palette.ink
                            Accessible.ignored: true
                        }
                    }
                }
            }
        }

        // The page note, while no error box takes its place.
        Rectangle {
            objectName: "awsNoteBanner"
            visible: pageModel.showsNote
            Layout.fillWidth: true
            Layout.leftMargin: page.hPad
            Layout.rightMargin: page.hPad
            implicitHeight: noteRow.implicitHeight + 18
            radius: 12
            color: Palette.warnTint

            RowLayout {
                id: noteRow
                x: 12
                y: 9
                width: parent.width - 24
                spacing: 8

                // Its bottom edge on the first baseline of the note.
                LanternDots {
                    objectName: "awsNoteDots"
                    visible: pageModel.noteWaiting
                    size: 5
                    Layout.alignment: Qt.AlignTop
                    Layout.topMargin: Math.max(0, noteText.baselineOffset - size)
                }
                Text {
                    id: noteText
                    objectName: "awsNoteText"
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignTop
                    text: pageModel.noteText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: BrandFonts.sans(12.5)
                    color: Palette.warn
                }
                LanternPress {
                    objectName: "awsNoteButton"
                    Layout.alignment: Qt.AlignTop
                    depth: 0.97
                    focusInset: -2
                    focusRadius: 4
                    Accessible.name: pageModel.noteButtonTitle
                    onClicked: pageModel.activateNote()

                    Text {
                        objectName: "awsNoteButtonTitle"
                        text: pageModel.noteButtonTitle
                        textFormat: Text.PlainText
                        wrapMode: Text.NoWrap
                        maximumLineCount: 1
                        font: {
                            const buttonFont = BrandFonts.sans(12.5, Font.DemiBold);
                            buttonFont.underline = true;
                            return buttonFont;
                        }
                        color: Palette.warn
                        Accessible.ignored: true
                    }
                }
            }
        }
    }
}
