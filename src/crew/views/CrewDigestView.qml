pragma ComponentBehavior: Bound

import Tarnwick.Kit
import Tarnwick.Crew
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The crew digest page: the chief of staff's newest digest with the decisions to tick off, the asks to write
// a new one and to open the file, and "Done". Everything shown comes from the model, which follows the team
// monitor.
//
//     CrewDigestView { model: digestModel }
Rectangle {
    id: page

    property CrewDigestModel model: null

    objectName: "crewDigestView"
    color: Palette.surface

    // Wrapped texts change their heights once their widths are known; the rows settle after each such turn.
    function settleRows() {
        LayoutSettler.settle(page)
    }
    onWidthChanged: Qt.callLater(page.settleRows)
    Component.onCompleted: Qt.callLater(page.settleRows)

    Connections {
        target: page.model
        function onChanged() { Qt.callLater(page.settleRows) }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: 32
            Layout.rightMargin: 32
            Layout.topMargin: 52
            Layout.bottomMargin: 20
            spacing: 16

            RowLayout {
                Layout.fillWidth: true
                spacing: 12

                CrewFace {
                    face: "aurelia"
                    name: "Aurelia"
                    size: 44
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 1

                    Text {
                        id: title
                        objectName: "crewDigestTitle"
                        readonly property font titleFont: LanternTextFit.tracked(BrandFonts.sans(34, Font.ExtraBold), -1.02)
                        // The fitted font follows the width the row gives, never the other way round.
                        Layout.fillWidth: true
                        Layout.preferredWidth: 0
                        text: "Crew digest"
                        textFormat: Text.PlainText
                        font: LanternTextFit.fit(title.text, title.titleFont, title.width, 1, 0.7)
                        maximumLineCount: 1
                        elide: Text.ElideRight
                        color: Palette.ink
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                    Text {
                        objectName: "crewDigestSubtitle"
                        Layout.fillWidth: true
                        text: page.model ? page.model.subtitle : ""
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        font: BrandFonts.sans(13, Font.Normal)
                        color: Palette.secondaryText
                        Accessible.name: text
                    }
                }
            }

            Rectangle {
                objectName: "crewDigestStale"
                visible: page.model !== null && page.model.staleNote.length > 0
                Layout.fillWidth: true
                implicitHeight: staleText.implicitHeight + 18
                radius: 12
                color: Palette.accentTint

                Text {
                    id: staleText
                    objectName: "crewDigestStaleText"
                    x: 12
                    y: 9
                    width: parent.width - 24
                    text: page.model ? page.model.staleNote : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: BrandFonts.sans(12.5, Font.Normal)
                    color: Palette.accentText
                    Accessible.name: text
                }
            }

            LanternLoader {
                objectName: "crewDigestLoader"
                visible: page.model !== null && page.model.mainArea === "loader"
                label: "Aurelia is reading the notebooks"
                style: LanternLoader.Inline
                dots: 6
            }

            Text {
                objectName: "crewDigestEmpty"
                visible: page.model !== null && page.model.mainArea === "empty"
                Layout.fillWidth: true
                text: page.model ? page.model.emptyText : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: BrandFonts.sans(13.5, Font.Normal)
                color: Palette.secondaryText
                Accessible.name: text
            }

            Flickable {
                id: scroller
                objectName: "crewDigestScroll"
                visible: page.model !== null && page.model.mainArea === "digest"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                contentWidth: width
                contentHeight: content.implicitHeight
                boundsBehavior: contentHeight > height ? Flickable.DragAndOvershootBounds : Flickable.StopAtBounds
                ScrollBar.vertical: LanternScrollBar {
                    name: title.text
                    policy: ScrollBar.AsNeeded
                }

                Column {
                    id: content
                    width: scroller.width
                    spacing: 16

                    Column {
                        objectName: "crewDigestDecisions"
                        visible: page.model !== null && page.model.decisionCount > 0
                        width: content.width
                        spacing: 8

                        Text {
                            objectName: "crewDigestDecisionsHeading"
                            text: page.model ? page.model.decisionsHeading : ""
                            textFormat: Text.PlainText
                            font: BrandFonts.sans(14, Font.DemiBold)
                            color: Palette.ink
                            Accessible.role: Accessible.Heading
                            Accessible.name: text
                        }

                        Rectangle {
                            width: content.width
                            implicitHeight: rows.implicitHeight
                            radius: 12
                            color: Palette.accentTint

                            Column {
                                id: rows
                                width: parent.width

                                Repeater {
                                    model: page.model ? page.model.decisionCount : 0

                                    delegate: Column {
                                        id: decision
                                        required property int index
                                        readonly property var modelData: page.model.decisionRows[index] ?? ({})

                                        width: rows.width

                                        Rectangle {
                                            visible: decision.index > 0
                                            width: decision.width
                                            height: 1
                                            color: Palette.divider
                                        }

                                        LanternPress {
                                            objectName: "crewDigestDecision"
                                            width: decision.width
                                            implicitHeight: Math.max(18, decisionText.implicitHeight) + 20
                                            depth: 1
                                            focusRadius: 12
                                            action: () => page.model.toggle(decision.index)
                                            Accessible.name: decision.modelData.accessibleName ?? ""
                                            Accessible.description: decision.modelData.accessibleHint ?? ""
                                            Accessible.checkable: true
                                            Accessible.checked: decision.modelData.done === true

                                            Item {
                                                Item {
                                                    id: tick
                                                    objectName: "crewDigestTick"
                                                    readonly property bool done: decision.modelData.done === true
                                                    x: 12
                                                    // Level with the text's first line.
                                                    y: 10 + Math.max(0, decisionText.baselineOffset - 14)
                                                    width: 18
                                                    height: 18

                                                    Rectangle {
                                                        objectName: "crewDigestRing"
                                                        anchors.fill: parent
                                                        radius: 9
                                                        color: "transparent"
                                                        border.width: 1.5
                                                        // A control's outline, which must stand out from the
                                                        // card in the dark as in the light (the border colour
                                                        // all but vanished on the dark card).
                                                        border.color: tick.done ? Palette.good : Palette.tertiaryText
                                                    }
                                                    LineGlyph {
                                                        objectName: "crewDigestCheck"
                                                        anchors.centerIn: parent
                                                        visible: tick.done
                                                        pathData: Glyphs.checkMark
                                                        size: 11
                                                        lineWidth: 2.4
                                                        color: Palette.good
                                                    }
                                                }
                                                Text {
                                                    id: decisionText
                                                    objectName: "crewDigestDecisionText"
                                                    x: 40
                                                    y: 10
                                                    width: decision.width - 52
                                                    // Every character of the digest is escaped by the model.
                                                    text: decision.modelData.text ?? ""
                                                    textFormat: Text.RichText
                                                    wrapMode: Text.Wrap
                                                    font: BrandFonts.sans(13, Font.Normal)
                                                    color: tick.done ? Palette.secondaryText : Palette.ink
                                                    linkColor: Palette.accentText
                                                    Accessible.ignored: true
                                                    onLinkActivated: link => CrewKit.openLink(link)
                                                }
                                            }
                                        }
                                    }
                                }
                            }
                        }
                    }

                    CrewDigestText {
                        objectName: "crewDigestBody"
                        width: content.width
                        text: page.model ? page.model.bodyText : ""
                    }
                }
            }

            Text {
                objectName: "crewDigestProblem"
                visible: text.length > 0
                Layout.fillWidth: true
                text: page.model ? page.model.problem : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: BrandFonts.sans(12.5, Font.Normal)
                color: Palette.danger
                Accessible.name: text
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Palette.divider
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 32
            Layout.rightMargin: 32
            Layout.topMargin: 14
            Layout.bottomMargin: 14
            spacing: 8

            CrewPill {
                objectName: "crewDigestOpen"
                visible: page.model !== null && page.model.hasDigest
                title: "Open the file"
                primary: false
                action: () => page.model.openFile()
            }
            CrewPill {
                objectName: "crewDigestAsk"
                visible: page.model !== null && page.model.showsAsk
                enabled: page.model !== null && page.model.askEnabled
                title: page.model ? page.model.askTitle : ""
                primary: false
                action: () => page.model.ask()
            }
            Item { Layout.fillWidth: true }
            CrewPill {
                objectName: "crewDigestDone"
                title: "Done"
                primary: true
                action: () => page.model.done()
            }
        }
    }
}
