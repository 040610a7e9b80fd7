pragma ComponentBehavior: Bound

import Tarnwick.Kit as Kit
import Tarnwick.Disk
import Tarnwick.Awake
import QtQuick
import QtQuick.Layouts

// The lid-closed page in its two forms: what the helper does and "Set up the helper" while it is not set up;
// the lid-closed switches and the helper's row with "Remove" once it is allowed.
//
//     AwakeLidPage { anchors.fill: parent; model: awake; asker: shell }   // the AwakeModel, the shell's model
Item {
    id: page

    /// The AwakeModel.
    property QtObject model: null
    /// Where the page's questions go: any object with ask(question).
    property QtObject asker: null
    readonly property AwakeLidPageModel pageModel: AwakeLidPageModel {
        model: page.model
        asker: page.asker
    }
    readonly property var texts: pageModel.texts

    objectName: "awakeLidPage"
    implicitWidth: 620
    implicitHeight: column.implicitHeight

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        spacing: 20

        AwakeHeader {
            Layout.fillWidth: true
            title: page.texts.title
            about: page.texts.about
            art: page.texts.art
        }

        // The set-up form.
        ColumnLayout {
            objectName: "awakeLidSetUpIntro"
            visible: !page.pageModel.settingsForm
            Layout.fillWidth: true
            spacing: 14

            Text {
                Layout.fillWidth: true
                text: page.texts.setUpText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Kit.BrandFonts.sans(15.5, Font.Normal)
                color: Kit.Palette.secondaryText
            }

            DiskPill {
                objectName: "awakeLidSetUp"
                title: page.texts.setUp
                filled: true
                action: () => page.pageModel.setUp()
            }
        }

        ColumnLayout {
            objectName: "awakeLidHelperDoes"
            visible: !page.pageModel.settingsForm
            Layout.fillWidth: true
            spacing: 8

            DiskSectionTitle {
                text: page.texts.helperDoesTitle
            }

            AwakeRows {
                Layout.fillWidth: true

                Repeater {
                    model: page.pageModel.helperRows
                    delegate: Column {
                        id: does
                        required property var modelData
                        required property int index
                        width: parent !== null ? parent.width : 0

                        AwakeDivider {
                            visible: does.index > 0
                        }

                        AwakeSettingRow {
                            width: does.width
                            symbol: does.modelData.symbol
                            title: does.modelData.title
                            caption: does.modelData.caption
                        }
                    }
                }
            }
        }

        // The settings form.
        Rectangle {
            objectName: "awakeLidNotice"
            visible: page.pageModel.showsNotice
            Layout.fillWidth: true
            implicitHeight: notice.implicitHeight + 22
            radius: 12
            color: Kit.Palette.warnTint

            Column {
                id: notice
                x: 14
                y: 11
                width: parent.width - 28
                spacing: 3

                Text {
                    width: parent.width
                    text: page.texts.noticeTitle
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: Kit.BrandFonts.sans(15, Font.DemiBold)
                    color: Kit.Palette.warn
                }

                Text {
                    width: parent.width
                    text: page.texts.noticeText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: Kit.BrandFonts.sans(14, Font.Normal)
                    color: Kit.Palette.warn
                }
            }
        }

        AwakeRows {
            objectName: "awakeLidSwitches"
            visible: page.pageModel.settingsForm
            Layout.fillWidth: true

            Repeater {
                model: page.pageModel.switchRows
                delegate: Column {
                    id: setting
                    required property var modelData
                    required property int index
                    width: parent !== null ? parent.width : 0

                    AwakeDivider {
                        visible: setting.index > 0
                    }

                    AwakeSettingRow {
                        width: setting.width
                        symbol: setting.modelData.symbol
                        title: setting.modelData.title
                        caption: setting.modelData.caption
                        control: AwakeSwitch {
                            label: setting.modelData.label
                            binding: AwakeSettingBinding {
                                model: page.model
                                field: setting.modelData.field
                            }
                        }
                    }
                }
            }
        }

        ColumnLayout {
            objectName: "awakeLidHelper"
            visible: page.pageModel.settingsForm
            Layout.fillWidth: true
            spacing: 8

            DiskSectionTitle {
                text: page.texts.helperTitle
            }

            AwakeRows {
                Layout.fillWidth: true

                AwakeSettingRow {
                    width: parent.width
                    symbol: page.texts.helperRowSymbol
                    title: page.texts.helperRowTitle
                    caption: page.texts.helperRowCaption
                    control: Row {
                        spacing: 12

                        DiskChip {
                            objectName: "awakeLidAllowed"
                            anchors.verticalCenter: parent.verticalCenter
                            text: page.texts.allowed
                            tone: DiskStyle.Good
                            tick: true
                        }

                        DiskLink {
                            objectName: "awakeLidRemove"
                            anchors.verticalCenter: parent.verticalCenter
                            title: page.texts.remove
                            action: () => page.pageModel.remove()
                        }
                    }
                }
            }
        }

        Text {
            objectName: "awakeLidFootnote"
            visible: page.pageModel.settingsForm
            Layout.fillWidth: true
            Layout.leftMargin: 2
            Layout.rightMargin: 2
            text: page.texts.footnote
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Kit.BrandFonts.sans(14, Font.Normal)
            color: Kit.Palette.secondaryText
        }
    }
}
