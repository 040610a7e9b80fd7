pragma ComponentBehavior: Bound

import Tarnwick.Kit
import Tarnwick.Shell
import QtQuick

// The previous / next pager that floats over the page: two arrows around the current page's title in a
// capsule. An arrow without a page that way is disabled. Ctrl+[ and Ctrl+] work the arrows.
//
//     ShellPager { title: "Timer"; previous: () => go(-1); next: null }
Item {
    id: pager

    property string title
    /// Goes to the page before; null on the first page.
    property var previous: null
    /// Goes to the page after; null on the last page.
    property var next: null

    /// The title shown until the last change, which the new one cross-fades from (0.2 s; at once under reduced
    /// motion).
    property string shownTitle: title
    /// The cross-fade, for tools and tests to inspect.
    readonly property alias titleFade: titleFade

    onTitleChanged: {
        if (shownTitle !== title && !Appearance.reduceMotion) {
            fadingTitle.text = shownTitle;
            titleFade.restart();
        }
        shownTitle = title;
    }

    ParallelAnimation {
        id: titleFade
        NumberAnimation { target: fadingTitle; property: "opacity"; from: 1; to: 0; duration: 200 }
        NumberAnimation { target: titleText; property: "opacity"; from: 0; to: 1; duration: 200 }
    }

    objectName: "shellPager"
    implicitWidth: 4 + previousArrow.implicitWidth + 2 + titleText.implicitWidth + 2 + nextArrow.implicitWidth + 4
    implicitHeight: 4 + 28 + 4

    // The shadow: black at 8 %, 3 down, blurred over about 10 as the kit's stacked rings.
    Repeater {
        model: 4

        Rectangle {
            required property int index
            x: -index * 2.5
            y: 3 - index * 2.5
            width: pager.width + index * 5
            height: pager.height + index * 5
            radius: height / 2
            color: Qt.rgba(0, 0, 0, 0.08 / 4)
            Accessible.ignored: true
        }
    }

    Rectangle {
        objectName: "shellPagerCapsule"
        anchors.fill: parent
        radius: height / 2
        color: LanternPalette.card
    }

    Row {
        anchors.fill: parent
        anchors.margins: 4
        spacing: 2

        ShellPagerArrow {
            id: previousArrow
            objectName: "shellPagerPrevious"
            anchors.verticalCenter: parent.verticalCenter
            symbol: "chevron.left"
            title: ShellPagerTexts.previousPage
            shortcut: "Ctrl+["
            enabled: typeof pager.previous === "function"
            action: () => {
                if (typeof pager.previous === "function") {
                    pager.previous();
                }
            }
        }

        Text {
            id: titleText
            objectName: "shellPagerTitle"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(12, Math.min(implicitWidth, pager.width - 4 - 28 - 2 - 2 - 28 - 4))
            leftPadding: 6
            rightPadding: 6
            text: pager.title
            textFormat: Text.PlainText
            font: BrandFonts.sans(12.5, Font.DemiBold)
            color: LanternPalette.ink
            maximumLineCount: 1
            wrapMode: Text.NoWrap
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignHCenter

            // The title it showed before, fading out over the new one.
            Text {
                id: fadingTitle
                objectName: "shellPagerFadingTitle"
                anchors.centerIn: parent
                width: Math.min(implicitWidth, pager.width - 4 - 28 - 2 - 2 - 28 - 4)
                leftPadding: 6
                rightPadding: 6
                opacity: 0
                visible: opacity > 0
                textFormat: Text.PlainText
                font: titleText.font
                color: titleText.color
                maximumLineCount: 1
                wrapMode: Text.NoWrap
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignHCenter
                Accessible.ignored: true
            }
        }

        ShellPagerArrow {
            id: nextArrow
            objectName: "shellPagerNext"
            anchors.verticalCenter: parent.verticalCenter
            symbol: "chevron.right"
            title: ShellPagerTexts.nextPage
            shortcut: "Ctrl+]"
            enabled: typeof pager.next === "function"
            action: () => {
                if (typeof pager.next === "function") {
                    pager.next();
                }
            }
        }
    }

    // The border, over everything and never in the pointer's way.
    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: "transparent"
        border.width: 1
        border.color: LanternPalette.cardBorder
        Accessible.ignored: true
    }
}
