import Tarnwick.Kit
import Tarnwick.Settings
import QtQuick
import QtQuick.Layouts

// The About page: the app's name and version, updates and the web site, the ways to Diagnostics and Logs, the
// sound credits that open and close, and "Quit Tarnwick".
SettingsPageFrame {
    id: page

    required property SettingsView view
    readonly property SettingsAboutPage about: view.about
    readonly property var texts: about.texts

    objectName: "settingsAboutPage"
    title: view.pageTitle
    extraTop: 22

    // A title over a wrapped detail line, a gap and what stands at the trailing end.
    component TitleDetail: ColumnLayout {
        property string title
        property string detail
        /// Whether the texts are read out by themselves: not inside a row button, which says them as its name and
        /// description already (a screen reader would say each twice).
        property bool readOut: true
        Layout.fillWidth: true
        spacing: 3

        Text {
            Layout.fillWidth: true
            text: parent.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: BrandFonts.sans(14, Font.DemiBold)
            color: Palette.ink
            // In the accessibility tree, so that a row's words are read out and not only its button.
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Accessible.ignored: !parent.readOut
        }
        Text {
            Layout.fillWidth: true
            text: parent.detail
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: BrandFonts.sans(12.5)
            color: LanternPalette.secondaryText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Accessible.ignored: !parent.readOut
        }
    }

    component CardRow: Item {
        default property alias content: line.data
        width: parent ? parent.width : 0
        height: Math.max(62, line.implicitHeight + 24)

        RowLayout {
            id: line
            x: 16
            width: parent.width - 32
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
        }
    }

    component LinkRow: LanternPress {
        id: link
        property string title
        property string detail
        width: parent ? parent.width : 0
        height: Math.max(62, linkLine.implicitHeight + 24)
        depth: 1
        focusRadius: 14
        Accessible.name: title
        Accessible.description: detail

        Item {
            RowLayout {
                id: linkLine
                x: 16
                width: link.width - 32
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8

                TitleDetail {
                    title: link.title
                    detail: link.detail
                    readOut: false
                }
                LineGlyph {
                    pathData: Glyphs.symbol("chevron.right")
                    size: 11
                    lineWidth: 3
                    color: LanternPalette.secondaryText
                }
            }
        }
    }

    RowLayout {
        objectName: "aboutIdentity"
        width: parent.width
        spacing: 16

        Image {
            Layout.preferredWidth: 88
            Layout.preferredHeight: 88
            source: SettingsStyle.appIcon
            sourceSize: Qt.size(176, 176)
            smooth: true
            mipmap: true
            Accessible.ignored: true
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4

            Text {
                objectName: "aboutName"
                readonly property font face: BrandFonts.sans(34, Font.Black)
                text: page.texts.name
                textFormat: Text.PlainText
                font: Qt.font({
                        "family": face.family,
                        "pointSize": face.pointSize,
                        "weight": face.weight,
                        "letterSpacing": -1.02
                    })
                color: Palette.ink
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            TextEdit {
                objectName: "aboutVersion"
                Layout.fillWidth: true
                text: page.about.versionText
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                activeFocusOnPress: false
                font: BrandFonts.mono(12.5)
                color: LanternPalette.secondaryText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }

    CardBackground {
        objectName: "aboutUpdatesCard"
        width: parent.width
        height: implicitHeight
        radius: 14

        Column {
            width: parent.width

            CardRow {
                objectName: "aboutUpdatesRow"
                TitleDetail {
                    title: page.texts.updatesTitle
                    detail: page.texts.updatesDetail
                }
                PillButton {
                    objectName: "checkNowButton"
                    visible: page.about.checksForUpdates
                    title: page.texts.checkNow
                    prominent: true
                    action: () => page.about.checkForUpdates()
                }
            }
            SettingsDivider {
                width: parent.width
            }
            CardRow {
                objectName: "aboutWebsiteRow"
                TitleDetail {
                    title: page.texts.websiteTitle
                    detail: page.about.siteDomain
                }
                PillButton {
                    objectName: "openWebsiteButton"
                    title: page.texts.open
                    accessibleName: page.texts.open + " " + page.about.siteDomain
                    action: () => page.about.openWebsite()
                }
            }
        }
    }

    SettingsSection {
        objectName: "aboutTroubleSection"
        width: parent.width
        title: page.texts.troubleSection
        embedded: page.view.embedded
        pageHeading: page.view.heading

        Column {
            width: parent.width

            LinkRow {
                objectName: "diagnosticsLinkRow"
                title: page.texts.diagnosticsTitle
                detail: page.texts.diagnosticsDetail
                action: () => page.about.openDiagnostics()
            }
            SettingsDivider {
                width: parent.width
            }
            LinkRow {
                objectName: "logsLinkRow"
                title: page.texts.logsTitle
                detail: page.texts.logsDetail
                action: () => page.about.openLogs()
            }
        }
    }

    Rectangle {
        objectName: "aboutCreditsCard"
        width: parent.width
        height: creditsColumn.implicitHeight
        radius: 14
        color: Appearance.dark ? "#221C19" : "#FBF8F4"
        border.width: 1
        border.color: LanternPalette.cardBorder
        clip: true

        Behavior on height  {
            NumberAnimation {
                duration: 200
                easing.type: Easing.OutQuad
            }
        }

        Column {
            id: creditsColumn
            width: parent.width

            LanternPress {
                id: creditsRow
                objectName: "creditsRow"
                width: parent.width
                height: 48
                depth: 1
                focusRadius: 14
                // Qt 6.4 has no expanded state: the row is a toggle, pressed while the credits show, and its name
                // says whether they show.
                Accessible.name: page.about.creditsName
                Accessible.checkable: true
                Accessible.checked: page.about.showCredits
                action: () => page.about.toggleCredits()

                Item {
                    RowLayout {
                        x: 16
                        width: creditsRow.width - 32
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 8

                        Text {
                            Layout.fillWidth: true
                            text: page.texts.creditsTitle
                            textFormat: Text.PlainText
                            font: BrandFonts.sans(14, Font.DemiBold)
                            color: Palette.ink
                        }
                        LineGlyph {
                            objectName: "creditsChevron"
                            pathData: Glyphs.symbol("chevron.right")
                            size: 11
                            lineWidth: 3
                            color: LanternPalette.secondaryText
                            rotation: page.about.showCredits ? 90 : 0

                            Behavior on rotation  {
                                NumberAnimation {
                                    duration: 200
                                    easing.type: Easing.OutQuad
                                }
                            }
                        }
                    }
                }
            }
            Item {
                objectName: "creditsLine"
                visible: page.about.showCredits
                width: parent.width
                height: visible ? creditsText.implicitHeight + 14 : 0
                opacity: page.about.showCredits ? 1 : 0

                Behavior on opacity  {
                    NumberAnimation {
                        duration: 200
                        easing.type: Easing.OutQuad
                    }
                }

                FontMetrics {
                    id: creditsMetrics
                    font: creditsText.font
                }
                Text {
                    id: creditsText
                    x: 16
                    width: parent.width - 32
                    text: page.texts.creditsText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    lineHeightMode: Text.FixedHeight
                    lineHeight: creditsMetrics.lineSpacing + 2
                    font: BrandFonts.sans(12)
                    color: LanternPalette.secondaryText
                }
            }
        }
    }

    Item {
        width: parent.width
        height: quitButton.implicitHeight + 2

        DisconnectButton {
            id: quitButton
            objectName: "quitButton"
            y: 2
            title: page.texts.quit
            action: () => page.about.quit()
        }
    }
}
