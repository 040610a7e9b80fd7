pragma ComponentBehavior: Bound

import Tarnwick.Kit as Kit
import Tarnwick.Disk
import Tarnwick.Awake
import QtQuick
import QtQuick.Layouts

// The limits page: when the Mac may sleep whatever still holds it (a low battery, serious heat, a long stretch
// awake, the power-saver mode), then the footnote.
//
//     AwakeLimitsPage { anchors.fill: parent; model: awake }   // the AwakeModel
Item {
    id: page

    /// The AwakeModel.
    property QtObject model: null
    readonly property AwakeLimitsPageModel pageModel: AwakeLimitsPageModel {
        model: page.model
    }
    readonly property var texts: pageModel.texts

    objectName: "awakeLimitsPage"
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

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 8

            DiskSectionTitle {
                objectName: "awakeLimitsTitle"
                text: page.texts.section
            }

            AwakeRows {
                objectName: "awakeLimitsRows"
                Layout.fillWidth: true

                AwakeSettingRow {
                    width: parent.width
                    symbol: page.texts.batterySymbol
                    title: page.texts.batteryTitle
                    caption: page.texts.batteryCaption
                    control: AwakeMenu {
                        objectName: "awakeLimitsBattery"
                        label: page.texts.batteryLabel
                        menuModel: page.pageModel.batteryMenu
                    }
                }
                AwakeDivider {}
                AwakeSettingRow {
                    width: parent.width
                    symbol: page.texts.hotSymbol
                    title: page.texts.hotTitle
                    caption: page.texts.hotCaption
                    control: AwakeSwitch {
                        objectName: "awakeLimitsHot"
                        label: page.texts.hotLabel
                        binding: AwakeSettingBinding {
                            model: page.model
                            field: "stopWhenHot"
                        }
                    }
                }
                AwakeDivider {}
                AwakeSettingRow {
                    width: parent.width
                    symbol: page.texts.hoursSymbol
                    title: page.texts.hoursTitle
                    caption: page.texts.hoursCaption
                    control: AwakeMenu {
                        objectName: "awakeLimitsHours"
                        label: page.texts.hoursLabel
                        menuModel: page.pageModel.hoursMenu
                    }
                }
                AwakeDivider {}
                AwakeSettingRow {
                    width: parent.width
                    symbol: page.texts.lowPowerSymbol
                    title: page.texts.lowPowerTitle
                    caption: page.texts.lowPowerCaption
                    control: AwakeSwitch {
                        objectName: "awakeLimitsLowPower"
                        label: page.texts.lowPowerLabel
                        binding: AwakeSettingBinding {
                            model: page.model
                            field: "respectLowPower"
                        }
                    }
                }
            }
        }

        Text {
            objectName: "awakeLimitsFootnote"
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
