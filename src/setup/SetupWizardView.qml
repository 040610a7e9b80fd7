import Tarnwick.Kit as Kit
import Tarnwick.Settings as Settings
import Tarnwick.Setup
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// The setup window's content, 720 × 550 on the surface colour: the header with the claw and wordmark (once the
// guide has taken over) and the step dots with "N of M", the wizard's phase screen or the guide's step screen,
// and the footer with "Back", the secondary and the primary button (the window's default: Return presses it).
//
//     SetupWizardView { model: setupWizardModel }
Rectangle {
    id: view

    /// The SetupWizardModel.
    required property SetupWizardModel model
    readonly property var texts: model.texts

    objectName: "setupWizardView"
    implicitWidth: 720
    implicitHeight: 550
    color: Kit.Palette.surface
    focus: true

    // Return presses the primary action wherever the focus is, unless a focused control takes the key itself. The
    // guide's switches and tiles leave it here (Space changes them), so Return goes on with a step's choices as they
    // stand; a menu button still opens its menu on it, and a plain button presses itself.
    Keys.onReturnPressed: view.model.runPrimary()
    Keys.onEnterPressed: view.model.runPrimary()

    // The focus goes into each screen that appears (a step, a phase), on its first control (a row of tiles on its
    // chosen tile); a guide step with none takes the focus on its page, named by its title, which is said as the
    // focus moves in. A phase with none leaves it on the primary button. The window takes the keyboard the same way
    // as it opens.
    function focusScreen() {
        if (guideScreen.visible && Kit.LanternFocus.focusPanel(guideScreen.screen))
            return;
        if (!Kit.LanternFocus.focusFirst(content))
            Kit.LanternFocus.focusOr(primary, view);
    }
    readonly property string screenKey: view.model.phase + ":" + view.model.position
    onScreenKeyChanged: Qt.callLater(view.focusScreen)
    Connections {
        target: view.Window.window
        function onActiveChanged() {
            const window = view.Window.window;
            if (window !== null && window.active && Kit.LanternFocus.isDropped(window))
                view.focusScreen();
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // ---- Header ----
        Item {
            objectName: "setupHeader"
            Layout.fillWidth: true
            implicitHeight: 24 + 16 + 12
            Accessible.role: Accessible.StaticText
            Accessible.name: view.model ? view.model.headerName : ""

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 24
                anchors.rightMargin: 24
                anchors.topMargin: 16
                anchors.bottomMargin: 12
                spacing: 8

                Kit.ClawMark {
                    objectName: "setupHeaderMark"
                    visible: view.model.showsMark
                    size: 16
                    color: Kit.Palette.wordmark
                }
                Text {
                    objectName: "setupHeaderWordmark"
                    visible: view.model.showsMark
                    text: view.texts.wordmark
                    textFormat: Text.PlainText
                    font: {
                        const face = Kit.BrandFonts.sans(14, Font.DemiBold);
                        face.letterSpacing = -0.28;
                        return face;
                    }
                    color: Kit.Palette.ink
                    Accessible.ignored: true
                }
                Item {
                    Layout.fillWidth: true
                    Layout.minimumWidth: 12
                }
                StepDots {
                    objectName: "setupHeaderDots"
                    visible: view.model.showsStepCount
                    current: view.model.position
                    count: view.model.count
                }
                Text {
                    objectName: "setupHeaderCount"
                    visible: view.model.showsStepCount
                    text: view.model.countText
                    textFormat: Text.PlainText
                    font: Kit.BrandFonts.sansNS(12.5, Font.Medium, true)
                    color: Kit.Palette.tertiaryText
                    Accessible.ignored: true
                }
            }
        }

        // ---- Content ----
        Item {
            id: content
            objectName: "setupContent"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true

            SetupGuideScreen {
                id: guideScreen
                objectName: "setupGuideScreen"
                anchors.fill: parent
                visible: view.model.phase === "guide"
                guide: view.model.guide
            }

            Loader {
                id: phaseLoader
                objectName: "setupPhase"
                anchors.fill: parent
                active: view.model.phase !== "guide"
                sourceComponent: {
                    switch (view.model.phase) {
                    case "welcome": return welcome;
                    case "signingIn": return signingIn;
                    case "pickInstance": return pickInstance;
                    case "complete": return complete;
                    case "error": return failure;
                    default: return null;
                    }
                }
            }
        }

        // ---- Footer ----
        Item {
            objectName: "setupFooter"
            Layout.fillWidth: true
            implicitHeight: 34 + 28

            Rectangle {
                objectName: "setupFooterRule"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                height: 1
                color: Kit.Palette.divider
            }

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 24
                anchors.rightMargin: 24
                anchors.topMargin: 14
                anchors.bottomMargin: 14
                spacing: 10

                Kit.LanternPress {
                    id: back
                    objectName: "setupBack"
                    implicitHeight: 34
                    implicitWidth: backRow.implicitWidth
                    opacity: view.model.backShown ? 1 : 0
                    enabled: view.model.backShown
                    activeFocusOnTab: enabled
                    focusRadius: 6
                    focusInset: -4
                    action: () => view.model.back()
                    Accessible.name: view.texts.back
                    Accessible.ignored: !enabled

                    Item {
                        Row {
                            id: backRow
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 5
                            Kit.LineGlyph {
                                anchors.verticalCenter: parent.verticalCenter
                                pathData: "M14.5 6l-6 6 6 6"
                                size: 12
                                lineWidth: 2.4
                                color: Kit.Palette.secondaryText
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: view.texts.back
                                textFormat: Text.PlainText
                                font: Kit.BrandFonts.sans(13, Font.DemiBold)
                                color: Kit.Palette.secondaryText
                                Accessible.ignored: true
                            }
                        }
                    }
                }

                Item {
                    Layout.fillWidth: true
                    Layout.minimumWidth: 8
                }

                Settings.SettingsPill {
                    id: secondary
                    objectName: "setupSecondary"
                    visible: view.model.hasSecondary
                    title: view.model.secondaryTitle
                    prominent: false
                    enabled: view.model.secondaryEnabled
                    opacity: enabled ? 1 : 0.5
                    action: () => view.model.runSecondary()
                }

                Settings.SettingsPill {
                    id: primary
                    objectName: "setupPrimary"
                    title: view.model.primaryTitle
                    prominent: view.model.primaryEnabled
                    enabled: view.model.primaryEnabled
                    opacity: enabled ? 1 : 0.8
                    action: () => view.model.runPrimary()
                }
            }
        }
    }

    // ---- Phases ----

    component CentredColumn: ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent ? parent.width - 64 : 600, 600)
        spacing: 0
    }

    component Badge: Rectangle {
        property string pathData
        property color glyphColour
        property real glyphSize: 22
        Layout.alignment: Qt.AlignHCenter
        implicitWidth: 44
        implicitHeight: 44
        radius: 22
        Kit.LineGlyph {
            anchors.centerIn: parent
            pathData: parent.pathData
            size: parent.glyphSize
            lineWidth: 2.2
            color: parent.glyphColour
        }
    }

    component Link: Kit.LanternPress {
        id: link
        property string title
        implicitWidth: linkText.implicitWidth
        implicitHeight: linkText.implicitHeight
        focusInset: -3
        focusRadius: 4
        Accessible.name: title
        Accessible.role: Accessible.Link
        Item {
            Text {
                id: linkText
                text: link.title
                textFormat: Text.PlainText
                font: Kit.BrandFonts.sans(13, Font.DemiBold)
                color: Kit.Palette.accentText
                Accessible.ignored: true
            }
        }
    }

    Component {
        id: welcome
        Item {
            objectName: "welcomePhase"
            CentredColumn {
                PembleOnHisLine {
                    objectName: "welcomeMascot"
                    Layout.alignment: Qt.AlignHCenter
                    walking: true
                    prop: ({ "kind": "none" })
                    scaleFactor: 1.3
                }
                Text {
                    objectName: "welcomeTitle"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 22
                    text: view.texts.welcomeTitle
                    textFormat: Text.PlainText
                    font: {
                        const face = Kit.BrandFonts.sans(30, Font.Bold);
                        face.letterSpacing = -0.9;
                        return face;
                    }
                    color: Kit.Palette.ink
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Text {
                    objectName: "welcomeTagline"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 6
                    text: view.texts.welcomeTagline
                    textFormat: Text.PlainText
                    font: Kit.BrandFonts.sans(15)
                    color: Kit.Palette.secondaryText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Text {
                    objectName: "welcomeNote"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 18
                    Layout.maximumWidth: 380
                    text: view.texts.welcomeNote
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    font: Kit.BrandFonts.sans(13)
                    color: Kit.Palette.tertiaryText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Row {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 14
                    spacing: 4
                    Text {
                        text: view.texts.haveAccount
                        textFormat: Text.PlainText
                        font: Kit.BrandFonts.sans(13, Font.Medium)
                        color: Kit.Palette.secondaryText
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    Link {
                        objectName: "welcomeLogIn"
                        title: view.texts.logIn
                        action: () => view.model.logIn()
                    }
                    Text {
                        text: "·"
                        font: Kit.BrandFonts.sans(13, Font.Medium)
                        color: Kit.Palette.secondaryText
                        Accessible.ignored: true
                    }
                    Link {
                        objectName: "welcomeSignUp"
                        title: view.texts.signUp
                        action: () => view.model.signUp()
                    }
                }
            }
        }
    }

    Component {
        id: signingIn
        Item {
            objectName: "signingInPhase"
            CentredColumn {
                PembleOnHisLine {
                    Layout.alignment: Qt.AlignHCenter
                    walking: true
                    prop: ({ "kind": "none" })
                    scaleFactor: 1.0
                }
                BusyIndicator {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 20
                    implicitWidth: 16
                    implicitHeight: 16
                    padding: 0
                    running: true
                    Accessible.ignored: true
                }
                Text {
                    objectName: "signingInTitle"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 12
                    text: view.texts.signingIn
                    textFormat: Text.PlainText
                    font: Kit.BrandFonts.sans(17, Font.DemiBold)
                    color: Kit.Palette.ink
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Text {
                    objectName: "signingInDetail"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 4
                    text: view.texts.signingInDetail
                    textFormat: Text.PlainText
                    font: Kit.BrandFonts.sans(13.5)
                    color: Kit.Palette.secondaryText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }
    }

    Component {
        id: pickInstance
        GuidePage {
            objectName: "pickInstancePhase"
            title: view.texts.pickTitle
            detail: view.texts.pickDetail
            walking: false

            ScrollView {
                objectName: "pickInstanceList"
                Layout.fillWidth: true
                Layout.preferredHeight: Math.min(250, card.implicitHeight)
                contentWidth: availableWidth
                ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
                ScrollBar.vertical: Kit.LanternScrollBar {
                    name: view.texts.pickTitle
                    policy: card.implicitHeight > 250 ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
                }

                Rectangle {
                    id: card
                    width: parent ? parent.width : 0
                    implicitHeight: rows.implicitHeight
                    radius: 14
                    color: Kit.Palette.page
                    clip: true

                    Column {
                        id: rows
                        width: parent.width

                        Repeater {
                            model: view.model.instances

                            Column {
                                id: entry
                                required property var modelData
                                required property int index
                                width: rows.width

                                GuideDivider {
                                    visible: entry.index > 0
                                    width: parent.width
                                }

                                Kit.LanternPress {
                                    objectName: "pickInstanceRow"
                                    width: parent.width
                                    implicitHeight: Math.max(54, rowContent.implicitHeight + 16)
                                    depth: 0.985
                                    focusRadius: 10
                                    action: () => view.model.choose(entry.modelData.id)
                                    Accessible.name: entry.modelData.name + ", " + entry.modelData.tag
                                    chosen: entry.modelData.chosen === true

                                    Item {
                                        RowLayout {
                                            id: rowContent
                                            anchors.fill: parent
                                            anchors.leftMargin: 14
                                            anchors.rightMargin: 14
                                            spacing: 12

                                            Rectangle {
                                                objectName: "pickInstanceRadio"
                                                implicitWidth: 18
                                                implicitHeight: 18
                                                radius: 9
                                                color: entry.modelData.chosen ? "transparent" : Kit.Palette.surface
                                                border.width: entry.modelData.chosen ? 5 : 1.5
                                                border.color: entry.modelData.chosen ? Kit.Palette.accent
                                                                                     : Kit.Palette.border
                                                Accessible.ignored: true
                                            }
                                            ColumnLayout {
                                                Layout.fillWidth: true
                                                spacing: 2
                                                Text {
                                                    objectName: "pickInstanceName"
                                                    Layout.fillWidth: true
                                                    text: entry.modelData.name
                                                    textFormat: Text.PlainText
                                                    elide: Text.ElideRight
                                                    font: Kit.BrandFonts.sans(14, Font.DemiBold)
                                                    color: Kit.Palette.ink
                                                    Accessible.ignored: true
                                                }
                                                Text {
                                                    objectName: "pickInstanceSource"
                                                    Layout.fillWidth: true
                                                    visible: entry.modelData.sourceType !== ""
                                                    text: entry.modelData.sourceType
                                                    textFormat: Text.PlainText
                                                    elide: Text.ElideRight
                                                    font: Kit.BrandFonts.sans(12.5)
                                                    color: Kit.Palette.secondaryText
                                                    Accessible.ignored: true
                                                }
                                            }
                                            Rectangle {
                                                objectName: "pickInstanceTag"
                                                implicitWidth: tagRow.implicitWidth + 16
                                                implicitHeight: tagRow.implicitHeight + 6
                                                radius: height / 2
                                                color: entry.modelData.good ? Kit.Palette.goodTint : Kit.Palette.warnTint
                                                Row {
                                                    id: tagRow
                                                    anchors.centerIn: parent
                                                    spacing: 4
                                                    Kit.LineGlyph {
                                                        anchors.verticalCenter: parent.verticalCenter
                                                        visible: entry.modelData.good
                                                        pathData: GuideKitStyle.checkPath
                                                        size: 12
                                                        lineWidth: 2.4
                                                        color: Kit.Palette.good
                                                    }
                                                    Text {
                                                        objectName: "pickInstanceTagText"
                                                        text: entry.modelData.tag
                                                        textFormat: Text.PlainText
                                                        font: Kit.BrandFonts.sans(12, Font.Medium)
                                                        color: entry.modelData.good ? Kit.Palette.good : Kit.Palette.warn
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
            }
        }
    }

    Component {
        id: complete
        Item {
            objectName: "completePhase"
            CentredColumn {
                Badge {
                    color: Kit.Palette.goodTint
                    pathData: GuideKitStyle.checkPath
                    glyphColour: Kit.Palette.good
                }
                Text {
                    objectName: "completeTitle"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 14
                    text: view.texts.completeTitle
                    textFormat: Text.PlainText
                    font: {
                        const face = Kit.BrandFonts.sans(22, Font.DemiBold);
                        face.letterSpacing = -0.66;
                        return face;
                    }
                    color: Kit.Palette.ink
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Text {
                    objectName: "completeEmail"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 8
                    text: view.model.completeEmail
                    textFormat: Text.PlainText
                    font: Kit.BrandFonts.sans(13.5)
                    color: Kit.Palette.secondaryText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Text {
                    objectName: "completePlan"
                    Layout.alignment: Qt.AlignHCenter
                    text: view.model.planLine
                    textFormat: Text.PlainText
                    font: Kit.BrandFonts.sans(13.5)
                    color: Kit.Palette.secondaryText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }
    }

    Component {
        id: failure
        Item {
            objectName: "errorPhase"
            CentredColumn {
                Badge {
                    color: Kit.Palette.dangerTint
                    pathData: GuideKitStyle.warningPath
                    glyphColour: Kit.Palette.danger
                }
                Text {
                    objectName: "errorTitle"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 14
                    text: view.texts.errorTitle
                    textFormat: Text.PlainText
                    font: {
                        const face = Kit.BrandFonts.sans(22, Font.DemiBold);
                        face.letterSpacing = -0.66;
                        return face;
                    }
                    color: Kit.Palette.ink
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Text {
                    objectName: "errorMessage"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 8
                    Layout.maximumWidth: 420
                    text: view.model.errorMessage
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    font: Kit.BrandFonts.sans(13.5)
                    color: Kit.Palette.secondaryText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }
    }
}
