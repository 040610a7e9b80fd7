import Tarnwick.Kit
import Tarnwick.Popover
import QtQuick
import QtQuick.Layouts

// One flat launcher row of the Code page: a glyph, the feature's title, a flexible gap of at least 8, the one
// fact about it (after waiting dots while it is worked out) and a chevron. One click anywhere in the padded row
// emits open() once; the row tracks its own hover and changes its fill and chevron at once. Long texts stay on
// one line and end in an ellipsis. Texts are shown as plain text.
//
//     LauncherRow {
//         glyph: ({box: 16, outline: Glyphs.moon}); title: "Awake"; fact: "Off"
//         onOpen: controller.handleAction("awake", {})
//     }
Item {
    id: row

    /// The icon, as its drawn row was registered with it: {box, outline, accentFill, accentLine}.
    property var glyph: ({})
    property string title
    property string fact
    /// The row asks for attention: accent colours and a tinted background.
    property bool hot: false
    /// The fact is still being worked out: dots before it, and the spoken label says so.
    property bool loading: false
    /// The tooltip; undefined (the default) builds it from the title.
    property var help: undefined

    readonly property bool hovering: area.containsMouse
    readonly property string tooltip: LauncherMetrics.tooltipFor(title, help)
    readonly property string accessibleName: LauncherMetrics.accessibleNameFor(title, fact, loading)
    readonly property string accessibleDescription: LauncherMetrics.accessibleDescriptionFor(title)

    signal open()

    function activate() {
        row.open();
    }

    implicitWidth: content.implicitWidth + content.anchors.leftMargin + content.anchors.rightMargin
    implicitHeight: content.implicitHeight + content.anchors.topMargin + content.anchors.bottomMargin
    activeFocusOnTab: true

    Accessible.role: Accessible.Button
    Accessible.name: accessibleName
    Accessible.description: accessibleDescription
    Accessible.focusable: true
    Accessible.onPressAction: row.activate()
    Keys.onSpacePressed: row.activate()
    Keys.onReturnPressed: row.activate()
    Keys.onEnterPressed: row.activate()

    LauncherRowFill {
        objectName: "launcherRowFill"
        anchors.fill: parent
        hot: row.hot
        hovering: row.hovering
    }

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        anchors.topMargin: 11
        anchors.bottomMargin: 11
        spacing: 10

        LauncherGlyph {
            objectName: "launcherRowGlyph"
            Layout.alignment: Qt.AlignVCenter
            shape: row.glyph
            size: 16
            color: row.hot ? Palette.accentText : LanternPalette.ink
        }

        Text {
            objectName: "launcherRowTitle"
            Layout.alignment: Qt.AlignVCenter
            Layout.fillWidth: true
            // Whole pixels: the layout gives whole widths, and a fraction short would cut the text.
            Layout.preferredWidth: Math.ceil(implicitWidth)
            Layout.maximumWidth: Math.ceil(implicitWidth)
            text: row.title
            textFormat: Text.PlainText
            font: BrandFonts.sans(13, Font.Normal)
            color: row.hot ? LauncherPalette.hot : LanternPalette.secondaryText
            maximumLineCount: 1
            elide: Text.ElideRight
            Accessible.ignored: true
        }

        Item {
            objectName: "launcherRowSpacer"
            Layout.fillWidth: true
            Layout.minimumWidth: 8
            Layout.preferredWidth: 8
        }

        LanternDots {
            objectName: "launcherRowDots"
            Layout.alignment: Qt.AlignVCenter
            visible: row.loading
            size: 4
        }

        Text {
            objectName: "launcherRowFact"
            Layout.alignment: Qt.AlignVCenter
            Layout.fillWidth: true
            Layout.preferredWidth: Math.ceil(implicitWidth)
            Layout.maximumWidth: Math.ceil(implicitWidth)
            text: row.fact
            textFormat: Text.PlainText
            font: BrandFonts.sans(13.5, Font.Bold)
            color: row.hot ? LauncherPalette.hot : (row.loading ? LanternPalette.secondaryText : LanternPalette.ink)
            maximumLineCount: 1
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignRight
            Accessible.ignored: true
        }

        LauncherChevron {
            objectName: "launcherRowChevron"
            Layout.alignment: Qt.AlignVCenter
            hot: row.hot
            hovering: row.hovering
        }
    }

    // The whole padded rectangle takes the pointer, the empty middle included.
    MouseArea {
        id: area
        objectName: "launcherRowArea"
        anchors.fill: parent
        hoverEnabled: true
        onClicked: row.activate()
        LanternToolTip {
            shown: area.containsMouse
            delay: 700
            text: row.tooltip
        }
    }

    // Inset, so that on a card's first or last row the ring stays inside the card's rounded corners.
    LanternFocusRing {
        target: row
        inset: 2
        radius: 8
    }
}
