pragma ComponentBehavior: Bound

import Tarnwick.Costs
import Tarnwick.Kit
import QtQuick
import QtQuick.Layouts

// One AWS account of the Infra page: the collapsed line (name, bell, chevron, spend bar, amount and change)
// opens into the facts, the account id and two actions. `row` is one of AWSCostsViewModel's rows; every text
// and colour comes worked out in it. The page owns which row is open.
//
//     AccountCostRow { row: model.rows[0]; toggle: () => model.toggle(row.id); openBilling: () => model.openBilling()
//                      editAlert: (button) => page.editAlert(row, button) }
Rectangle {
    id: rowItem

    property var row: ({})
    /// Functions taking no arguments, and one taking the alert button the editor hangs under.
    property var toggle: null
    property var openBilling: null
    property var editAlert: null

    readonly property bool expanded: row.expanded === true
    readonly property bool hovering: hover.hovered
    readonly property bool reduceMotion: Appearance.reduceMotion

    objectName: "accountCostRow"
    implicitHeight: column.implicitHeight
    color: {
        const name = CostKit.rowBackground(rowItem.row.hot === true, rowItem.hovering, rowItem.expanded);
        return name === "" ? "transparent" : Palette[name];
    }

    HoverHandler {
        id: hover
    }

    ColumnLayout {
        id: column
        width: rowItem.width
        spacing: 0

        LanternPress {
            objectName: "accountRowSummary"
            Layout.fillWidth: true
            depth: 0.985
            Accessible.name: rowItem.row.accessibleName ?? ""
            Accessible.description: rowItem.row.accessibleHint ?? ""
            onClicked: {
                if (typeof rowItem.toggle === "function") {
                    rowItem.toggle();
                }
            }

            Item {
                implicitHeight: line.implicitHeight + 20

                RowLayout {
                    id: line
                    x: 14
                    y: 10
                    width: parent.width - 28
                    spacing: 12

                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 7

                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 6

                            Text {
                                objectName: "accountRowTitle"
                                // Its natural width, rounded up so that it is not cut by a fraction of a point;
                                // narrower only when the line is full.
                                Layout.preferredWidth: Math.ceil(implicitWidth) + 1
                                Layout.minimumWidth: 0
                                text: rowItem.row.title ?? ""
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                font: BrandFonts.sans(14, Font.DemiBold)
                                color: Palette.ink
                                Accessible.ignored: true
                            }
                            LineGlyph {
                                objectName: "accountRowBell"
                                visible: rowItem.row.hasAlert === true
                                pathData: CostKit.glyph("bell")
                                size: 13
                                lineWidth: 2
                                color: Palette[rowItem.row.bellColor ?? "secondaryText"]
                            }
                            LineGlyph {
                                objectName: "accountRowChevron"
                                pathData: CostKit.glyph("chevron")
                                size: 12
                                lineWidth: 2.2
                                color: Palette.tertiaryText
                                rotation: rowItem.expanded ? 180 : 0
                                opacity: CostKit.chevronOpacity(rowItem.hovering, rowItem.expanded)
                                Behavior on rotation {
                                    enabled: !rowItem.reduceMotion
                                    NumberAnimation { duration: 180; easing.type: Easing.OutQuad }
                                }
                            }
                            Item {
                                Layout.fillWidth: true
                            }
                        }
                        CostSpendBar {
                            objectName: "accountRowBar"
                            Layout.fillWidth: true
                            trend: rowItem.row.trend ?? ({})
                            barHeight: 5
                            spent: Palette[rowItem.row.barColor ?? "accent"]
                        }
                    }

                    ColumnLayout {
                        Layout.alignment: Qt.AlignVCenter
                        spacing: 2

                        Text {
                            objectName: "accountRowAmount"
                            Layout.alignment: Qt.AlignRight
                            text: rowItem.row.amount ?? ""
                            textFormat: Text.PlainText
                            maximumLineCount: 1
                            font: BrandFonts.sans(15, Font.DemiBold)
                            color: Palette[rowItem.row.amountColor ?? "ink"]
                            Accessible.ignored: true
                        }
                        Row {
                            Layout.alignment: Qt.AlignRight
                            spacing: 5

                            Text {
                                objectName: "accountRowChange"
                                visible: rowItem.row.hasChange === true
                                text: rowItem.row.changeText ?? ""
                                textFormat: Text.PlainText
                                font: BrandFonts.sans(12, Font.DemiBold)
                                color: Palette[rowItem.row.changeColor ?? "secondaryText"]
                                Accessible.ignored: true
                            }
                            Text {
                                objectName: "accountRowSecondary"
                                text: rowItem.row.secondaryText ?? ""
                                textFormat: Text.PlainText
                                font: BrandFonts.sans(12)
                                color: Palette.secondaryText
                                Accessible.ignored: true
                            }
                        }
                    }
                }
            }
        }

        // The details, while open.
        ColumnLayout {
            objectName: "accountRowDetails"
            visible: rowItem.expanded
            opacity: rowItem.expanded ? 1 : 0
            Behavior on opacity {
                enabled: !rowItem.reduceMotion
                NumberAnimation { duration: 180; easing.type: Easing.OutQuad }
            }
            Layout.fillWidth: true
            Layout.leftMargin: 14
            Layout.rightMargin: 14
            Layout.topMargin: 2
            Layout.bottomMargin: 14
            spacing: 12

            GridLayout {
                Layout.fillWidth: true
                columns: 2
                columnSpacing: 12
                rowSpacing: 10

                Repeater {
                    model: (rowItem.row.facts ?? []).length

                    ColumnLayout {
                        id: fact
                        required property int index
                        readonly property var modelData: rowItem.row.facts[index] ?? ({})
                        objectName: "accountRowFact"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        Layout.minimumWidth: 10
                        spacing: 1
                        Accessible.role: Accessible.StaticText
                        Accessible.name: fact.modelData.accessibleName ?? ""

                        Text {
                            Layout.fillWidth: true
                            text: fact.modelData.label ?? ""
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font: BrandFonts.sans(11.5)
                            color: Palette.secondaryText
                            Accessible.ignored: true
                        }
                        Text {
                            objectName: "accountRowFactValue"
                            Layout.fillWidth: true
                            text: fact.modelData.value ?? ""
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font: BrandFonts.sans(13.5, Font.DemiBold)
                            color: fact.modelData.critical === true ? Palette.danger : Palette.ink
                            Accessible.ignored: true
                        }
                    }
                }
            }

            TextEdit {
                objectName: "accountRowId"
                Layout.fillWidth: true
                text: rowItem.row.accountLine ?? ""
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                activeFocusOnTab: false
                font: BrandFonts.mono(11.5)
                color: Palette.tertiaryText
                selectionColor: Palette.accentSoft
                Accessible.name: text
            }

            RowLayout {
                spacing: 8

                RowAction {
                    id: alertButton
                    objectName: "accountRowAlertAction"
                    title: rowItem.row.alertActionTitle ?? ""
                    glyph: CostKit.glyph("bell")
                    onClicked: {
                        if (typeof rowItem.editAlert === "function") {
                            rowItem.editAlert(alertButton);
                        }
                    }
                }
                RowAction {
                    objectName: "accountRowBillingAction"
                    title: rowItem.row.billingActionTitle ?? ""
                    glyph: CostKit.glyph("billing")
                    onClicked: {
                        if (typeof rowItem.openBilling === "function") {
                            rowItem.openBilling();
                        }
                    }
                }
            }
        }
    }
}
