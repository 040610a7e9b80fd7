pragma ComponentBehavior: Bound
import Tarnwick.Costs
import Tarnwick.Kit
import Tarnwick.Settings
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The AWS page of the settings: the intro while nothing is connected, the logins card (profiles of ~/.aws,
// logins that left it, the pasted access keys and their form, the figures row), then "Menu bar", "Alerts",
// "GitHub Actions" and "Least access". Every text and rule is the model's; names, ids and errors are plain text.
// Each time the page becomes current it lists the profiles again and starts their checks.
//
//     AWSSettingsPane { pane: model; current: view.tab === "aws" }
SettingsPageFrame {
    id: page

    required property AWSSettingsPaneModel pane
    property bool current: true
    readonly property var texts: pane.texts
    // The width of the page's column, which every card's content takes.
    readonly property real columnWidth: width - 2 * side

    objectName: "awsSettingsPane"
    title: texts.title

    Component.onCompleted: if (current) pane.appeared()
    onCurrentChanged: if (current) pane.appeared()

    component Line: Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: Palette.divider
    }

    // A profile row's buttons and, while it is connected, its "Remove".
    component ProfileButtons: RowLayout {
        id: buttons
        property var row: ({"buttons": []})
        spacing: 8

        Repeater {
            model: buttons.row.buttons.length

            RowButton {
                id: rowButton
                required property int index
                readonly property var button: buttons.row.buttons[index] ?? ({})
                title: button.title ?? ""
                prominent: button.prominent ?? false
                help: button.tooltip ?? ""
                action: () => {
                    const name = buttons.row.name;
                    switch (rowButton.button.action) {
                    case "add": page.pane.add(name); break;
                    case "installCLI": page.pane.openInstallGuide(); break;
                    case "copySignInCommand": page.pane.copySignInCommand(name); break;
                    default: page.pane.recheck(name); break;
                    }
                }
            }
        }
        DisconnectButton {
            visible: buttons.row.connected ?? false
            title: page.texts.remove
            accessibleName: buttons.row.removeName ?? ""
            action: () => page.pane.remove(buttons.row.name)
        }
    }

    component Section: ColumnLayout {
        id: section
        property string title
        default property alias content: card.content
        width: page.columnWidth
        spacing: 8

        LanternText {
            objectName: "awsSectionTitle"
            Layout.leftMargin: 2
            text: section.title
            textFormat: Text.PlainText
            font: BrandFonts.sans(13, Font.Medium)
            color: Palette.secondaryText
            Accessible.role: Accessible.Heading
        }
        CardBackground {
            id: card
            Layout.fillWidth: true
            radius: 14
        }
    }

    // The intro, only while nothing is connected.
    CardBackground {
        objectName: "awsIntroCard"
        visible: !page.pane.connected
        width: page.columnWidth
        radius: 14

        RowLayout {
            x: 16
            width: parent.width - 32
            height: implicitHeight + 24
            spacing: 14

            PembleSprite {
                walking: false
                scaleFactor: 0.6
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 3
                LanternText {
                    Layout.fillWidth: true
                    text: page.texts.introTitle
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: BrandFonts.sans(14.5, Font.DemiBold)
                    color: Palette.ink
                }
                LanternText {
                    Layout.fillWidth: true
                    text: page.texts.introDetail
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: BrandFonts.sans(12.5)
                    color: Palette.secondaryText
                }
            }
        }
    }

    // The logins and the note under them.
    ColumnLayout {
        width: page.columnWidth
        spacing: 8

        Section {
            objectName: "awsLoginsSection"
            Layout.fillWidth: true
            title: page.pane.loginsTitle

            ColumnLayout {
                width: page.columnWidth
                spacing: 0

                LanternText {
                    objectName: "awsNoProfiles"
                    visible: page.pane.noProfiles
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    Layout.topMargin: 11
                    Layout.bottomMargin: 11
                    text: page.texts.noProfiles
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: BrandFonts.sans(12.5)
                    color: Palette.secondaryText
                }
                Line {
                    visible: page.pane.noProfiles
                }

                Repeater {
                    model: page.pane.profileRowCount

                    ColumnLayout {
                        id: profileRow
                        required property int index
                        readonly property var modelData: page.pane.profileRows[index] ?? ({"status": {}, "buttons": []})
                        objectName: "awsProfileRow_" + (modelData.name ?? "")
                        readonly property bool tight: Math.min(profileName.implicitWidth, 220) + kindChip.implicitWidth
                                                      + (connectedChip.visible ? connectedChip.implicitWidth + 8 : 0)
                                                      + profileStatus.implicitWidth
                                                      + wrappedButtons.implicitWidth + 5 * 8 + 32 > width
                        Layout.fillWidth: true
                        spacing: 0

                        RowLayout {
                            Layout.fillWidth: true
                            Layout.leftMargin: 16
                            Layout.rightMargin: 16
                            Layout.minimumHeight: 42
                            spacing: 8

                            LanternText {
                                id: profileName
                                Layout.maximumWidth: 220
                                text: profileRow.modelData.name ?? ""
                                textFormat: Text.PlainText
                                elide: Text.ElideMiddle
                                font: BrandFonts.mono(13, Font.DemiBold)
                                color: Palette.ink
                            }
                            Chip {
                                id: kindChip
                                text: profileRow.modelData.chip ?? ""
                                tone: SettingsStyle.Quiet
                                HoverHandler { id: chipHover }
                                LanternToolTip {
                                    shown: chipHover.hovered
                                    text: profileRow.modelData.chipTooltip ?? ""
                                }
                            }
                            Chip {
                                id: connectedChip
                                visible: profileRow.modelData.connected ?? false
                                text: page.texts.connected
                                tone: SettingsStyle.Success
                            }
                            Item {
                                Layout.fillWidth: true
                                Layout.minimumWidth: 8
                            }
                            LanternLoader {
                                visible: profileRow.modelData.status.kind === "loader"
                                label: page.texts.checking
                                style: LanternLoader.Inline
                                dots: 5
                            }
                            TextEdit {
                                id: profileStatus
                                objectName: "awsProfileStatus"
                                // Whole pixels: the layout gives whole widths, and a fraction short would clip.
                                Layout.preferredWidth: Math.ceil(implicitWidth)
                                Layout.maximumWidth: Math.ceil(implicitWidth)
                                Layout.fillWidth: true
                                clip: true
                                visible: profileRow.modelData.status.kind === "text"
                                readOnly: true
                                selectByMouse: profileRow.modelData.status.selectable ?? false
                                activeFocusOnPress: false
                                text: profileRow.modelData.status.text ?? ""
                                textFormat: TextEdit.PlainText
                                font: BrandFonts.sans(12.5)
                                color: Palette[profileRow.modelData.status.colour || "secondaryText"]
                                HoverHandler { id: statusHover }
                                LanternToolTip {
                                    shown: statusHover.hovered
                                    text: profileRow.modelData.status.tooltip ?? ""
                                }
                            }
                            ProfileButtons {
                                visible: !profileRow.tight
                                row: profileRow.modelData
                            }
                        }
                        // Too narrow for one line: the buttons go under it, at its end.
                        ProfileButtons {
                            id: wrappedButtons
                            visible: profileRow.tight
                            Layout.alignment: Qt.AlignRight
                            Layout.rightMargin: 16
                            Layout.bottomMargin: 8
                            row: profileRow.modelData
                        }
                        Line {}
                    }
                }

                Repeater {
                    model: page.pane.staleRowCount

                    ColumnLayout {
                        id: staleRow
                        required property int index
                        readonly property var modelData: page.pane.staleRows[index] ?? ({})
                        objectName: "awsStaleRow_" + (modelData.name ?? "")
                        Layout.fillWidth: true
                        spacing: 0

                        RowLayout {
                            Layout.fillWidth: true
                            Layout.leftMargin: 16
                            Layout.rightMargin: 16
                            Layout.minimumHeight: 42
                            spacing: 8

                            LanternText {
                                Layout.maximumWidth: 220
                                text: staleRow.modelData.name ?? ""
                                textFormat: Text.PlainText
                                elide: Text.ElideMiddle
                                font: BrandFonts.mono(13, Font.DemiBold)
                                color: Palette.ink
                            }
                            Chip {
                                text: page.texts.connected
                                tone: SettingsStyle.Success
                            }
                            Item {
                                Layout.fillWidth: true
                                Layout.minimumWidth: 8
                            }
                            LanternText {
                                text: page.texts.staleNote
                                textFormat: Text.PlainText
                                font: BrandFonts.sans(12.5)
                                color: Palette.warn
                            }
                            DisconnectButton {
                                title: page.texts.remove
                                accessibleName: staleRow.modelData.removeName ?? ""
                                action: () => page.pane.remove(staleRow.modelData.name)
                            }
                        }
                        Line {}
                    }
                }

                // The pasted access keys.
                RowLayout {
                    objectName: "awsKeysRow"
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    Layout.minimumHeight: 42
                    spacing: 8

                    LanternText {
                        text: page.pane.keysRow.title
                        textFormat: Text.PlainText
                        font: BrandFonts.sans(14, Font.DemiBold)
                        color: Palette.ink
                    }
                    Chip {
                        visible: page.pane.keysConnected
                        text: page.texts.connected
                        tone: SettingsStyle.Success
                    }
                    Item {
                        Layout.fillWidth: true
                        Layout.minimumWidth: 8
                    }
                    TextEdit {
                        objectName: "awsKeysDetail"
                        visible: page.pane.keysConnected && page.pane.keysRow.detail.length > 0
                        readOnly: true
                        selectByMouse: !page.pane.keysRow.detailIsProblem
                        activeFocusOnPress: false
                        text: page.pane.keysRow.detail
                        textFormat: TextEdit.PlainText
                        font: BrandFonts.sans(12.5)
                        color: page.pane.keysRow.detailIsProblem ? Palette.warn : Palette.secondaryText
                        HoverHandler { id: keysDetailHover }
                        LanternToolTip {
                            shown: keysDetailHover.hovered
                            text: page.pane.keysRow.detailTooltip
                        }
                    }
                    DisconnectButton {
                        objectName: "awsRemoveKeys"
                        visible: page.pane.keysConnected
                        title: page.texts.remove
                        accessibleName: page.texts.removeKeysName
                        action: () => page.pane.confirmRemoveAccessKeys()
                    }
                    LanternText {
                        visible: !page.pane.keysConnected
                        text: page.pane.keysRow.note
                        textFormat: Text.PlainText
                        font: BrandFonts.sans(12.5)
                        color: Palette.secondaryText
                    }
                    RowButton {
                        objectName: "awsKeysToggle"
                        visible: !page.pane.keysConnected
                        title: page.pane.keysRow.toggleTitle
                        action: () => page.pane.toggleKeysForm()
                    }
                }

                // The keys form: a plain field for the id, a masked one for the secret.
                ColumnLayout {
                    objectName: "awsKeysForm"
                    visible: page.pane.formShown
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    Layout.bottomMargin: 12
                    spacing: 8

                    TextField {
                        id: keyIdField
                        objectName: "awsKeyIdField"
                        Layout.fillWidth: true
                        placeholderText: page.texts.keyIdPrompt
                        text: page.pane.keyId
                        font: BrandFonts.mono(12.5)
                        inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                        Accessible.name: page.texts.keyIdPrompt
                        onTextEdited: page.pane.keyId = text
                    }
                    TextField {
                        id: secretField
                        objectName: "awsSecretField"
                        Layout.fillWidth: true
                        placeholderText: page.texts.secretPrompt
                        text: page.pane.secret
                        echoMode: TextInput.Password
                        font: BrandFonts.mono(12.5)
                        inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                        Accessible.name: page.texts.secretPrompt
                        onTextEdited: page.pane.secret = text
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 10

                        Item {
                            Layout.fillWidth: true
                            implicitHeight: Math.max(keysLoader.implicitHeight, keysError.implicitHeight)
                            LanternLoader {
                                id: keysLoader
                                visible: page.pane.checkingKeys
                                label: page.texts.checking
                                style: LanternLoader.Inline
                                dots: 5
                            }
                            LanternText {
                                id: keysError
                                objectName: "awsKeysError"
                                width: parent.width
                                visible: !page.pane.checkingKeys && page.pane.hasKeysError
                                text: page.pane.keysError
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                font: BrandFonts.sans(12.5)
                                color: Palette.danger
                            }
                        }
                        RowButton {
                            objectName: "awsAddKeysButton"
                            title: page.pane.saveTitle
                            prominent: true
                            enabled: page.pane.saveEnabled
                            opacity: page.pane.saveOpacity
                            action: () => page.pane.saveKeys()
                        }
                    }
                }

                // The figures row and its error block, while anything is connected.
                ColumnLayout {
                    objectName: "awsFiguresCard"
                    visible: page.pane.connected
                    Layout.fillWidth: true
                    spacing: 0

                    Line {}
                    RowLayout {
                        Layout.fillWidth: true
                        Layout.leftMargin: 16
                        Layout.rightMargin: 16
                        Layout.minimumHeight: 42
                        spacing: 10

                        Rectangle {
                            implicitWidth: 8
                            implicitHeight: 8
                            radius: 4
                            color: Palette[page.pane.figures.dotColour]
                            Accessible.ignored: true
                        }
                        LanternText {
                            objectName: "awsFiguresStatus"
                            text: page.pane.figures.status
                            textFormat: Text.PlainText
                            font: BrandFonts.sans(12.5)
                            color: Palette.secondaryText
                        }
                        Item {
                            Layout.fillWidth: true
                            Layout.minimumWidth: 8
                        }
                        LanternDots {
                            visible: page.pane.figures.refreshing
                            size: 5
                            Accessible.role: Accessible.Indicator
                            Accessible.name: page.texts.refreshing
                        }
                        RowButton {
                            objectName: "awsRefreshNow"
                            title: page.texts.refreshNow
                            enabled: page.pane.figures.refreshEnabled
                            opacity: page.pane.figures.refreshOpacity
                            help: page.pane.figures.refreshHelp
                            action: () => page.pane.refreshNow()
                        }
                    }
                    Line {
                        visible: page.pane.figures.hasError
                    }
                    Rectangle {
                        visible: page.pane.figures.hasError
                        Layout.fillWidth: true
                        implicitHeight: errorColumn.implicitHeight + 22
                        color: Palette.warnTint

                        ColumnLayout {
                            id: errorColumn
                            x: 16
                            y: 11
                            width: parent.width - 32
                            spacing: 2
                            LanternText {
                                Layout.fillWidth: true
                                text: page.pane.figures.errorTitle ?? ""
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                font: BrandFonts.sans(13.5, Font.DemiBold)
                                color: Palette.warn
                            }
                            LanternText {
                                Layout.fillWidth: true
                                text: page.pane.figures.errorDetail ?? ""
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                font: BrandFonts.sans(12.5)
                                color: Palette.warn
                            }
                            TextEdit {
                                visible: page.pane.figures.hasErrorCommand ?? false
                                Layout.topMargin: 4
                                Layout.fillWidth: true
                                readOnly: true
                                selectByMouse: true
                                activeFocusOnPress: false
                                text: page.pane.figures.errorCommand ?? ""
                                textFormat: TextEdit.PlainText
                                wrapMode: TextEdit.Wrap
                                font: BrandFonts.mono(12)
                                color: Palette.warn
                            }
                        }
                    }
                }
            }
        }

        LanternText {
            Layout.fillWidth: true
            Layout.leftMargin: 2
            text: page.texts.loginsNote
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: BrandFonts.sans(12)
            color: Palette.tertiaryText
        }
    }

    Section {
        objectName: "awsMenuBarSection"
        visible: page.pane.connected
        title: page.texts.menuBarSection

        RowLayout {
            x: 14
            width: page.columnWidth - 28
            height: implicitHeight + 24
            spacing: 12
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                LanternText {
                    Layout.fillWidth: true
                    text: page.texts.menuBarTitle
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: BrandFonts.sans(14.5, Font.DemiBold)
                    color: Palette.ink
                    // The switch beside it goes by these words.
                    Accessible.ignored: true
                }
                LanternText {
                    Layout.fillWidth: true
                    text: page.texts.menuBarDetail
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: BrandFonts.sans(12.5)
                    color: Palette.secondaryText
                }
            }
            SettingsSwitch {
                objectName: "awsMenuBarSwitch"
                label: page.texts.menuBarTitle
                on: page.pane.showsTotalInMenuBar
                flipped: value => page.pane.showsTotalInMenuBar = value
            }
        }
    }

    ColumnLayout {
        objectName: "awsAlertsSection"
        visible: page.pane.connected
        width: page.columnWidth
        spacing: 8

        Section {
            Layout.fillWidth: true
            title: page.texts.alertsSection

            ColumnLayout {
                width: page.columnWidth
                spacing: 0

                LanternText {
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    Layout.topMargin: 11
                    Layout.bottomMargin: 11
                    text: page.texts.alertsExplanation
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: BrandFonts.sans(12.5)
                    color: Palette.secondaryText
                }
                Line {}
                LanternText {
                    objectName: "awsAlertsEmpty"
                    visible: page.pane.alertRowCount === 0
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    Layout.topMargin: 12
                    Layout.bottomMargin: 12
                    text: page.texts.alertsEmpty
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: BrandFonts.sans(13.5)
                    color: Palette.secondaryText
                }
                Repeater {
                    model: page.pane.alertRowCount

                    ColumnLayout {
                        id: alertRow
                        required property int index
                        readonly property var modelData: page.pane.alertRows[index] ?? ({})
                        objectName: "awsAlertRow_" + (modelData.key ?? "")
                        Layout.fillWidth: true
                        spacing: 0

                        Line {
                            visible: alertRow.index > 0
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            Layout.leftMargin: 16
                            Layout.rightMargin: 16
                            Layout.topMargin: 10
                            Layout.bottomMargin: 10
                            spacing: 12

                            ColumnLayout {
                                spacing: 2
                                LanternText {
                                    text: alertRow.modelData.displayName ?? ""
                                    textFormat: Text.PlainText
                                    font: BrandFonts.sans(14, Font.DemiBold)
                                    color: Palette.ink
                                }
                                LanternText {
                                    text: alertRow.modelData.detail ?? ""
                                    textFormat: Text.PlainText
                                    font: BrandFonts.sans(12)
                                    color: Palette.tertiaryText
                                }
                            }
                            Item {
                                Layout.fillWidth: true
                                Layout.minimumWidth: 8
                            }
                            LanternText {
                                objectName: "awsAlertLimit"
                                text: alertRow.modelData.limitText ?? ""
                                textFormat: Text.PlainText
                                font: (alertRow.modelData.hasLimit ?? false) ? BrandFonts.sans(14, Font.DemiBold)
                                                                            : BrandFonts.sans(12.5)
                                color: Palette[alertRow.modelData.limitColour || "tertiaryText"]
                                HoverHandler { id: limitHover }
                                LanternToolTip {
                                    shown: limitHover.hovered
                                    text: alertRow.modelData.limitHelp ?? ""
                                }
                            }
                            SettingsPill {
                                id: alertPill
                                title: alertRow.modelData.pillTitle ?? ""
                                accessibleName: alertRow.modelData.pillAccessibleName ?? ""
                                action: () => page.pane.openEditor(alertRow.modelData.key)

                                Popup {
                                    id: editor
                                    objectName: "awsAlertEditor"
                                    readonly property bool wanted: page.pane.editingAlert === alertRow.modelData.key
                                    y: -height - 6
                                    padding: 0
                                    visible: wanted
                                    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
                                    onClosed: if (wanted) page.pane.closeEditor()
                                    onOpened: editorForm.start()
                                    background: CardBackground {
                                        radius: 12
                                    }

                                    CostAlertEditor {
                                        id: editorForm
                                        name: alertRow.modelData.displayName ?? ""
                                        current: (alertRow.modelData.hasLimit ?? false) ? alertRow.modelData.limit : undefined
                                        currency: page.pane.currency
                                        onDone: (amount) => page.pane.setAlertLimit(alertRow.modelData.key, amount)
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }

        RowLayout {
            Layout.leftMargin: 2
            spacing: 4
            LanternText {
                text: page.texts.alertsFooter
                textFormat: Text.PlainText
                font: BrandFonts.sans(12)
                color: Palette.tertiaryText
            }
            LanternPress {
                objectName: "awsNotificationsLink"
                implicitWidth: linkText.implicitWidth
                implicitHeight: linkText.implicitHeight
                depth: 1
                action: () => page.pane.openNotifications()
                Accessible.name: page.texts.notifications
                Text {
                    id: linkText
                    text: page.texts.notifications
                    textFormat: Text.PlainText
                    font: BrandFonts.sans(12, Font.DemiBold)
                    color: Palette.accentText
                    Accessible.ignored: true
                }
            }
        }
    }

    Section {
        objectName: "awsActionsSection"
        visible: page.pane.hasActions
        title: page.texts.actionsSection

        ActionsSettingsRow {
            width: page.columnWidth
            monitor: page.pane.actions
        }
    }

    Section {
        objectName: "awsLeastAccessSection"
        title: page.texts.leastAccessSection

        ColumnLayout {
            x: 16
            width: page.columnWidth - 32
            height: implicitHeight + 32
            spacing: 12

            LanternText {
                Layout.topMargin: 16
                Layout.fillWidth: true
                text: page.texts.leastAccessIntro
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: BrandFonts.sans(12.5)
                color: Palette.secondaryText
            }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: policy.implicitHeight + 24
                radius: 10
                color: Palette.surface
                TextEdit {
                    id: policy
                    objectName: "awsPolicy"
                    x: 12
                    y: 12
                    width: parent.width - 24
                    readOnly: true
                    selectByMouse: true
                    activeFocusOnPress: false
                    text: page.pane.prettyPolicy
                    textFormat: TextEdit.PlainText
                    font: BrandFonts.mono(11.5)
                    color: Palette.ink
                }
            }
            RowLayout {
                Layout.bottomMargin: 16
                spacing: 8
                SettingsPill {
                    objectName: "awsCopyPolicy"
                    title: page.pane.copyPolicyTitle
                    accessibleName: page.texts.copyPolicyName
                    action: () => page.pane.copyPolicy()
                }
                SettingsPill {
                    objectName: "awsOpenBilling"
                    title: page.texts.openBilling
                    action: () => page.pane.openBilling()
                }
            }
        }
    }
}
