import Tarnwick.Kit
import Tarnwick.Popover
import QtQuick
import QtQuick.Layouts

// The Code page's usage card: one warning row per window on course to hit its cap, then a card with the
// seven-day chart, the quota columns and the extra-usage block. Every text and rule comes from `model`; the
// card only lays them out. A click anywhere on the card emits open() when `openable`, which also gives the
// card its hover border and its hint; Tab then reaches the card, and Space or Return opens it as a click does.
// Pointing at the chart's bars shows that day in the summary.
//
//     LauncherUsageCard { model: popoverModel.usageCard; openable: true; onOpen: controller.handleAction("dashboard", {}) }
Item {
    id: card

    /// What the card shows.
    property LauncherUsageCardModel model
    /// Whether a click opens something (the card then shows a hover border and sends open()).
    property bool openable: true

    /// True while the pointer is over the card.
    readonly property bool hoveringCard: cardHover.hovered
    readonly property bool reduceMotion: Appearance.reduceMotion
    /// The card's accessibility hint: "Opens the Dashboard" while it opens something.
    readonly property string accessibleHint: model ? model.accessibleHint(openable) : ""

    signal open()

    implicitWidth: 316
    implicitHeight: stack.implicitHeight

    // A text of the card: one line, plain text.
    component CardText: Text {
        textFormat: Text.PlainText
        maximumLineCount: 1
        Accessible.ignored: true
    }

    // A text line as wide as the widest of `texts` (laid out hidden beneath it), so the line keeps its width
    // whichever of them it shows.
    component ReservedText: Item {
        id: reserved

        property string text
        property var texts: []
        property font font
        property color color

        implicitWidth: Math.max(shown.implicitWidth, widest.width)
        implicitHeight: shown.implicitHeight
        baselineOffset: shown.baselineOffset

        Column {
            id: widest
            opacity: 0
            Repeater {
                model: reserved.texts
                CardText {
                    required property string modelData
                    text: modelData
                    font: reserved.font
                }
            }
        }

        CardText {
            id: shown
            objectName: reserved.objectName + "Text"
            text: reserved.text
            font: reserved.font
            color: reserved.color
        }
    }

    ColumnLayout {
        id: stack
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        spacing: 12

        Repeater {
            model: card.model ? card.model.paceWarnings : []

            Rectangle {
                id: paceRow

                required property var modelData
                readonly property string tooltip: modelData.text

                objectName: "paceWarning_" + modelData.limit
                Layout.fillWidth: true
                implicitHeight: paceLine.implicitHeight + 2 * 9
                radius: 12
                color: Palette.warnTint
                Accessible.role: Accessible.StaticText
                Accessible.name: modelData.text

                RowLayout {
                    id: paceLine
                    anchors.fill: parent
                    anchors.leftMargin: 12
                    anchors.rightMargin: 12
                    anchors.topMargin: 9
                    anchors.bottomMargin: 9
                    spacing: 10

                    // The triangle stands on the title's baseline (its bottom 1.5 below it).
                    Item {
                        Layout.alignment: Qt.AlignBaseline
                        Layout.fillWidth: true
                        // Whole pixels: the layout gives whole widths, and a fraction short would cut the text.
                        Layout.preferredWidth: Math.ceil(implicitWidth)
                        Layout.maximumWidth: Math.ceil(implicitWidth)
                        implicitWidth: paceGlyph.width + 5 + paceTitle.implicitWidth
                        implicitHeight: Math.max(paceTitle.implicitHeight, paceTitle.baselineOffset + 1.5)
                        baselineOffset: paceTitle.baselineOffset

                        LineGlyph {
                            id: paceGlyph
                            objectName: "paceWarningGlyph"
                            y: paceTitle.baselineOffset + 1.5 - height
                            pathData: Glyphs.warning
                            size: 12
                            lineWidth: 2
                            color: Palette.warn
                        }

                        CardText {
                            id: paceTitle
                            objectName: "paceWarningTitle"
                            x: paceGlyph.width + 5
                            width: parent.width - x
                            text: paceRow.modelData.title
                            font: BrandFonts.sans(12.5, Font.DemiBold)
                            color: Palette.warn
                            elide: Text.ElideRight
                        }
                    }

                    Item {
                        Layout.fillWidth: true
                        Layout.minimumWidth: 4
                        Layout.preferredWidth: 4
                    }

                    CardText {
                        objectName: "paceWarningReset"
                        Layout.alignment: Qt.AlignBaseline
                        text: paceRow.modelData.resetPhrase
                        font: BrandFonts.sans(12, Font.Normal)
                        color: LanternPalette.secondaryText
                    }
                }

                HoverHandler {
                    id: paceHover
                }
                LanternToolTip {
                    shown: paceHover.hovered
                    delay: 700
                    text: paceRow.tooltip
                }
            }
        }

        Item {
            id: body
            objectName: "usageCardBody"
            Layout.fillWidth: true
            implicitHeight: content.implicitHeight + 2 * 14
            visible: card.model !== null

            function activate() {
                if (card.openable) {
                    card.open();
                }
            }

            activeFocusOnTab: card.openable
            Accessible.role: card.openable ? Accessible.Button : Accessible.Grouping
            Accessible.name: card.model ? card.model.accessibleName : ""
            Accessible.description: card.accessibleHint
            Accessible.focusable: card.openable
            Accessible.onPressAction: body.activate()
            Keys.onSpacePressed: body.activate()
            Keys.onReturnPressed: body.activate()
            Keys.onEnterPressed: body.activate()

            CardBackground {
                anchors.fill: parent
                radius: 14

                ColumnLayout {
                    id: content
                    anchors.fill: parent
                    anchors.margins: 14
                    spacing: 14

                    RowLayout {
                        id: chart
                        objectName: "chart"

                        readonly property string tooltip: card.model ? card.model.chartTooltip : ""

                        visible: card.model !== null && card.model.showsChart
                        Layout.fillWidth: true
                        spacing: 12

                        ColumnLayout {
                            objectName: "chartSummary"
                            Layout.alignment: Qt.AlignBottom
                            spacing: 2

                            CardText {
                                objectName: "chartTitle"
                                text: card.model ? card.model.chartTitle : ""
                                font: BrandFonts.sans(12.5, Font.Normal)
                                color: LanternPalette.secondaryText
                            }

                            ReservedText {
                                objectName: "chartSpend"
                                text: card.model ? card.model.chartSpend : ""
                                texts: card.model ? card.model.spendTexts : []
                                // Tracked in by 0.48.
                                font: {
                                    const tracked = BrandFonts.sans(24, Font.ExtraBold);
                                    tracked.letterSpacing = -0.48;
                                    return tracked;
                                }
                                color: LanternPalette.ink
                            }

                            ReservedText {
                                objectName: "chartTokens"
                                text: card.model ? card.model.chartTokens : ""
                                texts: card.model ? card.model.tokenTexts : []
                                font: BrandFonts.mono(11, Font.Normal)
                                color: LanternPalette.secondaryText
                            }
                        }

                        Item {
                            id: barsArea
                            objectName: "chartBars"

                            readonly property int count: card.model ? card.model.bars.count : 0
                            readonly property real slot: LauncherMetrics.barSlotWidth(width, count, 4)

                            Layout.alignment: Qt.AlignBottom
                            Layout.fillWidth: true
                            Layout.preferredHeight: 52
                            implicitHeight: 52

                            Repeater {
                                model: card.model ? card.model.bars : null

                                Item {
                                    id: barSlot

                                    required property int index
                                    required property real barHeight
                                    required property bool highlighted
                                    required property bool empty
                                    required property string accessibleLabel

                                    x: index * (barsArea.slot + 4)
                                    width: barsArea.slot
                                    height: 52
                                    Accessible.role: Accessible.StaticText
                                    Accessible.name: accessibleLabel

                                    Rectangle {
                                        objectName: "chartBar" + barSlot.index
                                        anchors.bottom: parent.bottom
                                        width: parent.width
                                        height: Math.min(barSlot.barHeight, 52)
                                        radius: 3
                                        color: barSlot.empty ? LauncherPalette.barTrack
                                                             : (barSlot.highlighted ? Palette.accent
                                                                                    : LauncherPalette.chartBar)

                                        // Hover changes ease out over 0.12 s; with reduced motion they are instant.
                                        Behavior on color {
                                            enabled: !card.reduceMotion
                                            ColorAnimation {
                                                duration: 120
                                                easing.type: Easing.OutQuad
                                            }
                                        }
                                        Behavior on height {
                                            enabled: !card.reduceMotion
                                            NumberAnimation {
                                                duration: 120
                                                easing.type: Easing.OutQuad
                                            }
                                        }
                                    }
                                }
                            }

                            // The hover layer: the whole rectangle of the bars, in its own coordinates. It takes
                            // no button, so a click passes on to the card.
                            MouseArea {
                                id: hoverLayer
                                objectName: "chartHoverLayer"
                                anchors.fill: parent
                                hoverEnabled: true
                                acceptedButtons: Qt.NoButton
                                onEntered: card.model.hoverAt(mouseX, width)
                                onPositionChanged: (mouse) => card.model.hoverAt(mouse.x, width)
                                onExited: card.model.hoverLeft()
                            }
                        }

                        HoverHandler {
                            id: chartHover
                        }
                        LanternToolTip {
                            shown: chartHover.hovered
                            delay: 700
                            text: chart.tooltip
                        }
                    }

                    RowLayout {
                        objectName: "quotaColumns"
                        visible: card.model !== null && card.model.showsQuota
                        Layout.fillWidth: true
                        spacing: 14

                        Repeater {
                            model: card.model ? card.model.columns : []

                            ColumnLayout {
                                id: column

                                required property var modelData
                                readonly property string tooltip: modelData.tooltip

                                objectName: "quotaColumn_" + modelData.limit
                                Layout.fillWidth: true
                                Layout.preferredWidth: 1
                                Layout.alignment: Qt.AlignTop
                                spacing: 6
                                Accessible.role: Accessible.StaticText
                                Accessible.name: modelData.accessibleLabel

                                RowLayout {
                                    Layout.fillWidth: true

                                    CardText {
                                        objectName: "quotaTitle"
                                        Layout.alignment: Qt.AlignBaseline
                                        text: column.modelData.title
                                        font: BrandFonts.sans(12.5, Font.Normal)
                                        color: LanternPalette.secondaryText
                                    }

                                    Item {
                                        Layout.fillWidth: true
                                        Layout.minimumWidth: 4
                                    }

                                    CardText {
                                        objectName: "quotaPercent"
                                        Layout.alignment: Qt.AlignBaseline
                                        text: column.modelData.percentText
                                        font: BrandFonts.mono(18, Font.DemiBold)
                                        color: column.modelData.hot ? Palette.dangerText : LanternPalette.ink
                                    }
                                }

                                LauncherBar {
                                    objectName: "quotaBar"
                                    Layout.fillWidth: true
                                    fraction: column.modelData.fraction
                                    barHeight: 6
                                    fill: column.modelData.hot ? Palette.danger
                                                               : (column.modelData.limit === "session" ? Palette.accent
                                                                                                       : Palette.teal)
                                }

                                HoverHandler {
                                    id: columnHover
                                }
                                LanternToolTip {
                                    shown: columnHover.hovered
                                    delay: 700
                                    text: column.tooltip
                                }
                            }
                        }
                    }

                    ColumnLayout {
                        objectName: "extraUsage"
                        visible: card.model !== null && card.model.showsExtraUsage
                        Layout.fillWidth: true
                        spacing: 6
                        Accessible.role: Accessible.StaticText
                        Accessible.name: card.model ? card.model.extraUsageAccessibleLabel : ""

                        RowLayout {
                            Layout.fillWidth: true

                            CardText {
                                objectName: "extraUsageTitle"
                                Layout.alignment: Qt.AlignBaseline
                                text: card.model ? card.model.extraUsageTitle : ""
                                font: BrandFonts.sans(12.5, Font.Normal)
                                color: LanternPalette.secondaryText
                            }

                            Item {
                                Layout.fillWidth: true
                                Layout.minimumWidth: 4
                            }

                            CardText {
                                objectName: "extraUsageAmounts"
                                Layout.alignment: Qt.AlignBaseline
                                text: card.model ? card.model.extraUsageText : ""
                                font: BrandFonts.mono(12.5, Font.Medium)
                                color: LanternPalette.ink
                            }
                        }

                        LauncherBar {
                            objectName: "extraUsageBar"
                            Layout.fillWidth: true
                            fraction: card.model ? card.model.extraUsageFraction : 0
                            barHeight: 4
                            fill: card.model && card.model.extraUsageDanger ? Palette.danger : Palette.accent
                        }
                    }
                }
            }

            // The hover border, over everything and taking no input.
            Rectangle {
                objectName: "usageCardHoverBorder"
                anchors.fill: parent
                radius: 14
                color: "transparent"
                border.width: 1
                border.color: card.hoveringCard && card.openable ? LanternPalette.cardBorderHover : "transparent"
            }

            HoverHandler {
                id: cardHover
            }

            TapHandler {
                objectName: "usageCardTap"
                onTapped: body.activate()
            }

            LanternFocusRing {
                target: body
                radius: 14
            }
        }
    }
}
