import Tarnwick.Kit
import Tarnwick.Team
import QtQuick
import QtQuick.Layouts

// The ruling strip of an expanded member row: when and where the current finding was found with its place in
// the batch, the progress bar, and the finding's card (its summary, its place, the rulings). K, D and S rule by
// key while the strip shows and the job box does not hold the focus; a ruled or skipped finding gives way to
// the next, which fades in (at once under reduce motion).
//
//     TeamRulingStrip { row: rowModel }
ColumnLayout {
    id: strip

    required property TeamMemberRowModel row
    readonly property bool keysEnabled: strip.visible && strip.row.shortcutsEnabled
    readonly property bool reduceMotion: Appearance.reduceMotion
    readonly property var texts: strip.row.controlTexts
    /// The finding on the card; a new one fades in.
    readonly property string line: strip.row.findingLine

    objectName: "rulingStrip"
    spacing: 8

    /// The finding the card showed last; the first one shows at once.
    property string shownLine: ""

    onLineChanged: {
        const previous = strip.shownLine;
        strip.shownLine = strip.line;
        if (previous.length === 0 || strip.reduceMotion) {
            cardFade.stop();
            card.opacity = 1;
        } else {
            cardFade.restart();
        }
    }

    RowLayout {
        objectName: "rulingHeaderLine"
        Layout.fillWidth: true
        spacing: 8
        Text {
            objectName: "rulingHeader"
            Layout.fillWidth: true
            text: strip.row.findingHeader
            textFormat: Text.PlainText
            maximumLineCount: 1
            elide: Text.ElideMiddle
            font: BrandFonts.sans(12)
            color: Palette.secondaryText
        }
        Text {
            objectName: "rulingPosition"
            text: strip.row.findingCount
            textFormat: Text.PlainText
            font: BrandFonts.sansNS(12, Font.Normal, true)
            color: Palette.secondaryText
        }
    }

    ShareBar {
        objectName: "rulingBar"
        Layout.fillWidth: true
        implicitHeight: 3
        fraction: strip.row.findingFraction
        fill: Palette.accent
    }

    Rectangle {
        id: card
        objectName: "findingCard"
        Layout.fillWidth: true
        implicitHeight: cardColumn.implicitHeight + 22
        radius: 12
        color: LanternPalette.page
        Accessible.role: Accessible.Grouping
        Accessible.name: strip.row.findingSummary

        NumberAnimation {
            id: cardFade
            target: card
            property: "opacity"
            from: 0
            to: 1
            duration: 150
            easing.type: Easing.OutCubic
        }

        ColumnLayout {
            id: cardColumn
            x: 12
            y: 11
            width: card.width - 24
            spacing: 8

            TextEdit {
                objectName: "findingSummary"
                Layout.fillWidth: true
                text: strip.row.findingSummary
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                font: BrandFonts.sans(13)
                color: Palette.ink
                selectionColor: Palette.accentTint
                selectedTextColor: Palette.ink
            }

            // The place: a link to the file when it was found, else selectable text.
            TextEdit {
                objectName: "findingPlaceText"
                visible: !strip.row.findingHasLocation
                Layout.fillWidth: true
                text: strip.row.findingPlace
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.NoWrap
                clip: true
                font: BrandFonts.mono(11)
                color: Palette.secondaryText
                selectionColor: Palette.accentTint
                selectedTextColor: Palette.ink
            }
            LanternPress {
                id: placeLink
                objectName: "findingPlaceLink"
                visible: strip.row.findingHasLocation
                Layout.maximumWidth: cardColumn.width
                depth: 1
                focusInset: -2
                action: () => strip.row.openFindingSource()
                Accessible.name: strip.row.findingLocationHelp

                Row {
                    spacing: 4
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.min(implicitWidth, cardColumn.width - 15)
                        text: strip.row.findingPlace
                        textFormat: Text.PlainText
                        maximumLineCount: 1
                        elide: Text.ElideMiddle
                        font: BrandFonts.mono(11)
                        color: Palette.accentText
                        Accessible.ignored: true
                    }
                    LineGlyph {
                        anchors.verticalCenter: parent.verticalCenter
                        size: 11
                        lineWidth: 2
                        pathData: strip.texts.openGlyph
                        color: Palette.accentText
                    }
                    LanternToolTip {
                        shown: placeLink.hovered
                        text: strip.row.findingLocationHelp
                    }
                }
            }

            RowLayout {
                objectName: "rulingButtons"
                Layout.fillWidth: true
                spacing: 8
                TriageButton {
                    id: keepButton
                    objectName: "keepButton"
                    title: strip.texts.keepTitle
                    key: strip.texts.keepKey
                    prominent: true
                    action: () => strip.row.ruleCurrent(true)
                }
                TriageButton {
                    id: dismissButton
                    objectName: "dismissButton"
                    title: strip.texts.dismissTitle
                    key: strip.texts.dismissKey
                    action: () => strip.row.ruleCurrent(false)
                }
                Item {
                    Layout.fillWidth: true
                }
                LanternPress {
                    id: skipButton
                    objectName: "skipButton"
                    visible: strip.row.showsSkip
                    depth: 0.97
                    focusInset: -2
                    action: () => strip.row.skipCurrent()
                    Accessible.name: strip.texts.skipTitle
                    Text {
                        text: strip.texts.skipTitle
                        textFormat: Text.PlainText
                        font: BrandFonts.sans(12.5, Font.DemiBold)
                        color: Palette.secondaryText
                        Accessible.ignored: true
                    }
                }
                LanternToolTip {
                    parent: keepButton
                    shown: keepButton.hovering
                    text: strip.row.keepHelp
                }
                LanternToolTip {
                    parent: dismissButton
                    shown: dismissButton.hovering
                    text: strip.row.dismissHelp
                }
                LanternToolTip {
                    parent: skipButton
                    shown: skipButton.hovered
                    text: strip.row.skipHelp
                }
            }
        }
    }

    // One strip shows at a time (only the expanded row has one), so each key has one enabled shortcut.
    Shortcut {
        objectName: "keepShortcut"
        sequence: strip.texts.keepKey
        enabled: strip.keysEnabled
        onActivated: strip.row.ruleCurrent(true)
    }
    Shortcut {
        objectName: "dismissShortcut"
        sequence: strip.texts.dismissKey
        enabled: strip.keysEnabled
        onActivated: strip.row.ruleCurrent(false)
    }
    Shortcut {
        objectName: "skipShortcut"
        sequence: strip.texts.skipKey
        enabled: strip.keysEnabled && strip.row.showsSkip
        onActivated: strip.row.skipCurrent()
    }
}
