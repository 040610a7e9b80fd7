import Tarnwick.Costs
import Tarnwick.Kit
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The popover's Infra page: this month's AWS spend at a glance. The summary card (the title line, the total
// with its change against last month, the spend bar and the pace line); the error box with its command, or,
// while AWS needs the user, the note banner; the account rows in a card of bounded height, or the empty state;
// the GitHub Actions section when it is on; and how old the figures are. Every rule and text comes from
// AWSCostsViewModel; every action goes back to the host through `perform`.
//
// Not `ComponentBehavior: Bound`: the Actions slot's Loader makes its item in a context of its own, which Qt 6.4
// refuses for a bound component ("Cannot instantiate bound component outside its creation context"), and the
// section would never show.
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
    /// The ActionsMonitor, when the popover shows GitHub Actions usage.
    property QtObject actions: null
    /// What stands in the Actions slot while `actions` is switched on; it reports its height in `reportedHeight`.
    property Component actionsSection: Component {
        ActionsUsageSection {
            monitor: page.actions
            now: page.now
            showsEmpty: false
            hPad: page.hPad
            perform: page.perform
        }
    }

    readonly property alias model: pageModel

    objectName: "awsCostsView"
    implicitWidth: 344
    implicitHeight: stack.implicitHeight

    AWSCostsViewModel {
        id: pageModel
        monitor: page.monitor
        now: page.now
        note: page.note
        host: page
        actionsHeight: actionsSlot.item !== null ? actionsSlot.item.reportedHeight : 0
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

        // The last failure, what it means and how to fix it.
        Rectangle {
            objectName: "awsErrorBox"
            visible: pageModel.hasError
            Layout.fillWidth: true
            Layout.leftMargin: page.hPad
            Layout.rightMargin: page.hPad
            implicitHeight: errorColumn.implicitHeight + 24
            radius: 12
            color: Palette.warnTint

            ColumnLayout {
                id: errorColumn
                x: 12
                y: 12
                width: parent.width - 24
                spacing: 10

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 3

                    Text {
                        objectName: "awsErrorTitle"
                        Layout.fillWidth: true
                        text: pageModel.errorTitle
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: BrandFonts.sans(14, Font.DemiBold)
                        color: Palette.warn
                    }
                    Text {
                        objectName: "awsErrorDetail"
                        Layout.fillWidth: true
                        text: pageModel.errorDetail
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: BrandFonts.sans(12.5)
                        color: Palette.warn
                    }
                }

                // The command, with its copy button.
                Rectangle {
                    objectName: "awsCommandBox"
                    visible: pageModel.hasCommand
                    Layout.fillWidth: true
                    implicitHeight: Math.max(32, commandLine.implicitHeight + 8)
                    radius: 8
                    color: Palette.surface

                    RowLayout {
                        id: commandLine
                        x: 10
                        width: parent.width - 14
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 8

                        TextEdit {
                            objectName: "awsCommandText"
                            Layout.fillWidth: true
                            text: pageModel.errorCommand
                            textFormat: TextEdit.PlainText
                            readOnly: true
                            selectByMouse: true
                            activeFocusOnTab: false
                            wrapMode: TextEdit.Wrap
                            font: BrandFonts.mono(11.5)
                            color: Palette.ink
                            selectionColor: Palette.accentSoft
                            Accessible.name: pageModel.errorCommand
                        }
                        LanternPress {
                            id: copyButton
                            objectName: "awsCopyButton"
                            implicitWidth: 26
                            implicitHeight: 26
                            depth: 0.9
                            focusRadius: 13
                            hitShape: LanternHitShape {
                                width: copyButton.width
                                height: copyButton.height
                                radius: copyButton.width / 2
                            }
                            Accessible.name: pageModel.copyLabel
                            onClicked: pageModel.copyCommand()
                            readonly property LanternToolTip toolTip: LanternToolTip {
                                parent: copyButton
                                shown: copyButton.hovered
                                text: pageModel.copyLabel
                            }

                            Rectangle {
                                radius: width / 2
                                color: Palette.warnTint

                                LineGlyph {
                                    objectName: "awsCopyGlyph"
                                    anchors.centerIn: parent
                                    size: 14
                                    lineWidth: 2
                                    pathData: CostKit.glyph(pageModel.copiedCommand ? "check" : "copy")
                                    color: pageModel.copiedCommand ? Palette.good : Palette.ink
                                }
                            }
                        }
                    }
                }

                // Signing in again, while the page note asks for it.
                RowLayout {
                    objectName: "awsSignInRow"
                    visible: pageModel.showsSignInRow
                    Layout.fillWidth: true
                    spacing: 8

                    LanternDots {
                        visible: pageModel.noteWaiting
                        size: 5
                    }
                    Text {
                        visible: pageModel.noteWaiting
                        Layout.fillWidth: true
                        text: pageModel.noteText
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: BrandFonts.sans(12.5)
                        color: Palette.warn
                    }
                    LanternPress {
                        objectName: "awsSignInButton"
                        depth: 1
                        focusInset: -2
                        Accessible.name: pageModel.noteButtonTitle
                        onClicked: pageModel.activateSignIn()

                        Text {
                            text: pageModel.noteButtonTitle
                            textFormat: Text.PlainText
                            font: {
                                const buttonFont = BrandFonts.sans(13, Font.DemiBold);
                                buttonFont.underline = true;
                                return buttonFont;
                            }
                            color: Palette.warn
                            Accessible.ignored: true
                        }
                    }
                    Item {
                        visible: !pageModel.noteWaiting
                        Layout.fillWidth: true
                    }
                }

                // What to do about it.
                LanternPress {
                    objectName: "awsErrorAction"
                    visible: pageModel.hasErrorAction
                    depth: 1
                    focusInset: -2
                    Accessible.role: Accessible.Link
                    Accessible.name: pageModel.errorActionTitle
                    onClicked: pageModel.activateErrorAction()

                    Row {
                        spacing: 4

                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: pageModel.errorActionTitle
                            textFormat: Text.PlainText
                            font: BrandFonts.sans(13, Font.DemiBold)
                            color: Palette.warn
                            Accessible.ignored: true
                        }
                        LineGlyph {
                            anchors.verticalCenter: parent.verticalCenter
                            pathData: Glyphs.symbol("arrow.right")
                            size: 10
                            lineWidth: 2.6
                            color: Palette.warn
                        }
                    }
                }
            }
        }

        // One row per account, in a card no taller than the screen allows.
        CardBackground {
            objectName: "awsAccountList"
            visible: pageModel.showsList
            Layout.fillWidth: true
            Layout.leftMargin: page.hPad
            Layout.rightMargin: page.hPad
            implicitHeight: Math.min(accountRows.implicitHeight, pageModel.listMaxHeight)
            radius: 14

            Flickable {
                id: accountFlick
                objectName: "awsAccountFlick"
                anchors.fill: parent
                clip: true
                contentWidth: width
                contentHeight: accountRows.implicitHeight
                boundsBehavior: Flickable.StopAtBounds
                // Only a sign that the list goes on; the rows themselves are read one by one.
                ScrollIndicator.vertical: ScrollIndicator {
                    Accessible.ignored: true
                }

                ColumnLayout {
                    id: accountRows
                    width: accountFlick.width
                    spacing: 0

                    Repeater {
                        model: pageModel.rows.length

                        ColumnLayout {
                            id: entry
                            required property int index
                            readonly property var modelData: pageModel.rows[index] ?? ({})
                            Layout.fillWidth: true
                            spacing: 0

                            Rectangle {
                                objectName: "awsAccountDivider"
                                visible: entry.index > 0
                                Layout.fillWidth: true
                                implicitHeight: 1
                                color: Palette.divider
                            }
                            AccountCostRow {
                                Layout.fillWidth: true
                                row: entry.modelData
                                toggle: () => pageModel.toggle(entry.modelData.id)
                                openBilling: () => pageModel.openBilling()
                                editAlert: (button) => page.editAlert(entry.modelData, button)
                            }
                        }
                    }
                }
            }
        }

        // No account to list: waiting for the figures, or none this month.
        CardBackground {
            objectName: "awsEmptyState"
            visible: pageModel.showsEmptyState
            Layout.fillWidth: true
            Layout.leftMargin: page.hPad
            Layout.rightMargin: page.hPad
            implicitHeight: emptyContent.implicitHeight + 24
            radius: 14

            Item {
                id: emptyContent
                x: 14
                y: 12
                width: parent.width - 28
                implicitHeight: pageModel.emptyLoading ? emptyLoader.implicitHeight : emptyLine.implicitHeight

                LanternLoader {
                    id: emptyLoader
                    objectName: "awsEmptyLoader"
                    visible: pageModel.emptyLoading
                    label: pageModel.emptyLoadingLabel
                    style: LanternLoader.Inline
                    dots: 6
                }
                Text {
                    id: emptyLine
                    objectName: "awsEmptyText"
                    visible: !pageModel.emptyLoading
                    width: parent.width
                    text: pageModel.emptyText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: BrandFonts.sans(13.5)
                    color: Palette.secondaryText
                }
            }
        }

        // GitHub Actions spend, while it is switched on; its height leaves the account list less room.
        Loader {
            id: actionsSlot
            objectName: "awsActionsSlot"
            Layout.fillWidth: true
            active: page.actions !== null && page.actions.isEnabled === true
            visible: active
            sourceComponent: page.actionsSection
        }

        Text {
            objectName: "awsFooter"
            Layout.fillWidth: true
            Layout.leftMargin: page.hPad
            Layout.rightMargin: page.hPad
            text: pageModel.footerText
            textFormat: Text.PlainText
            font: BrandFonts.sans(12)
            color: Palette.tertiaryText
        }
    }

    /// Opens the alert editor of `row` under its alert button.
    function editAlert(row, button) {
        alertEditor.rowId = row.id;
        alertEditor.editor.name = row.title;
        alertEditor.editor.current = row.alertLimit;
        alertEditor.editor.currency = pageModel.currency;
        alertEditor.parent = button;
        alertEditor.y = button.height + 4;
        alertEditor.open();
    }

    // The alert editor, under the button that opened it; Escape or a click outside closes it unchanged.
    Popup {
        id: alertEditor

        property string rowId
        readonly property alias editor: editorForm

        objectName: "awsAlertPopup"
        padding: 0
        margins: 4
        modal: false
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        onOpened: editorForm.start()
        background: CardBackground {
            radius: 12
        }

        CostAlertEditor {
            id: editorForm
            onDone: (amount) => {
                pageModel.setAlertLimit(alertEditor.rowId, amount);
                alertEditor.close();
            }
        }
    }
}
