import Tarnwick.Kit
import QtQuick

// One page in a feature's page list, its title in line with the feature titles above it. The selected row lies
// on the window's pill when it has one (the pill glides to it), else on a fill of its own; another row under
// the pointer shows the hover fill.
//
//     ShellPageRow { title: "Timer"; selected: true; pill: window.pill; action: () => pages.choose(3) }
LanternPress {
    id: row

    property string title
    property bool selected: false
    /// The window's ShellPill, or null for a row that shows its own fill.
    property ShellPill pill: null
    readonly property bool hovering: hovered
    /// What is drawn behind the title: "pill" (the window's), "fill" (the row's own selected fill), "hover" or
    /// "none".
    readonly property string background: selected ? (pill !== null ? "pill" : "fill") : (hovering ? "hover" : "none")

    objectName: "shellPageRow"
    depth: 1
    implicitWidth: 37 + label.implicitWidth + 10
    implicitHeight: 30
    hitShape: LanternHitShape {
        width: row.width
        height: row.height
        radius: 8
    }
    // A screen reader hears the row as a page tab, the selected one checked.
    chosen: selected
    Accessible.role: Accessible.PageTab
    Accessible.name: title

    function claimPill() {
        if (pill !== null && selected) {
            pill.target = row;
        }
    }
    function releasePill(from) {
        if (from !== null && from.target === row) {
            from.target = null;
        }
    }
    property ShellPill heldPill: null
    onSelectedChanged: {
        if (selected) {
            claimPill();
        } else {
            releasePill(pill);
        }
    }
    onPillChanged: {
        releasePill(heldPill);
        heldPill = pill;
        claimPill();
    }
    Component.onCompleted: {
        heldPill = pill;
        claimPill();
    }
    Component.onDestruction: releasePill(heldPill)

    Item {
        Rectangle {
            objectName: "shellPageRowFill"
            anchors.fill: parent
            radius: 8
            visible: row.background === "fill" || row.background === "hover"
            color: row.background === "fill" ? LanternPalette.selected : LanternPalette.pageHover
        }

        LanternFocusRing {
            target: row
            radius: 9
        }

        Text {
            id: label
            objectName: "shellPageRowTitle"
            anchors.left: parent.left
            anchors.leftMargin: 37
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            text: row.title
            textFormat: Text.PlainText
            font: BrandFonts.sans(13.5, row.selected ? Font.DemiBold : Font.Normal)
            color: row.selected ? LanternPalette.ink : LanternPalette.secondaryText
            maximumLineCount: 1
            wrapMode: Text.NoWrap
            elide: Text.ElideRight
        }
    }
}
