import Tarnwick.Kit
import QtQuick
import QtQuick.Layouts

// A page's hero, 350 high and as wide as it is given: a two-line display title on the page colour (the
// second line in the accent colour), whatever `extra` holds under it, a picture standing on a drawn
// ground line at the bottom right and a tray of actions at the bottom left. Nothing is clipped: a tall
// picture grows upwards from the ground line, over the title if need be. A title that would push `extra` down
// onto the actions keeps to two lines.
//
//     LanternScene {
//         topLine: "Keep the machine"
//         accent: "awake"
//         art: ClawMark { size: 120 }
//         actions: LanternActions {
//             LanternButton { title: "Start"; primary: true; onClicked: awake.start() }
//         }
//     }
//
// `art`, `actions` and `extra` are components: an item declared in their place becomes one. Texts in
// them choose their own colours; LanternPalette.ink is the scene's.
Item {
    id: scene

    /// First line of the title, in ink. Plain text. (Item's own `top` is its anchor line, hence the name.)
    property string topLine
    /// Second line of the title, in the accent colour. Plain text.
    property string accent
    /// The picture at the bottom right, standing on the ground line.
    property Component art: null
    /// The controls at the bottom left, as a rule a LanternActions of LanternButtons.
    property Component actions: null
    /// What is shown under the title; nothing when null.
    property Component extra: null

    /// The title's font before it shrinks: brand sans 46 heavy, tracking -1.38.
    readonly property font titleFont: LanternTextFit.tracked(BrandFonts.sans(46, Font.ExtraBold), -1.38)
    /// The title column: at most 400 wide.
    readonly property real titleWidth: Math.max(0, Math.min(400, width - 32))
    /// The lines the title may take: three, or two when three would bring what `extra` holds down onto the
    /// actions (the title is measured at its three-line size, as its longest).
    readonly property int titleLines: {
        const extraHeight = extraLoader.item !== null ? extraLoader.height : 0;
        if (extraHeight <= 0) {
            return 3;
        }
        const actionsTop = scene.height - actionsLoader.anchors.bottomMargin - actionsLoader.height;
        const bottom = titleBlock.y + 3 * threeLineMetrics.lineSpacing + titleBlock.spacing + extraHeight;
        return bottom <= actionsTop ? 3 : 2;
    }
    /// Both title lines shrink together (to 0.6 of their size at least) to fit `titleLines` lines in the column.
    readonly property font fittedTitleFont: LanternTextFit.fit(topLine + "\n" + accent, titleFont, titleWidth,
                                                               titleLines, 0.6)

    FontMetrics {
        id: threeLineMetrics
        font: LanternTextFit.fit(scene.topLine + "\n" + scene.accent, scene.titleFont, scene.titleWidth, 3, 0.6)
    }

    implicitWidth: 640
    implicitHeight: 350
    height: 350
    Layout.minimumHeight: 350
    Layout.maximumHeight: 350
    Layout.preferredHeight: 350
    Layout.fillWidth: true

    Rectangle {
        objectName: "lanternScenePage"
        anchors.fill: parent
        color: LanternPalette.page
    }

    Column {
        id: titleBlock
        objectName: "lanternSceneTitleBlock"
        x: 32
        y: 58
        width: Math.max(0, scene.width - 32)
        spacing: 12

        Column {
            id: title
            objectName: "lanternSceneTitle"
            width: scene.titleWidth
            Accessible.role: Accessible.Heading
            Accessible.name: scene.topLine + "\n" + scene.accent

            Text {
                id: firstLine
                objectName: "lanternSceneTop"
                width: parent.width
                // An empty first line still takes its line.
                text: scene.topLine.length > 0 ? scene.topLine : " "
                textFormat: Text.PlainText
                font: scene.fittedTitleFont
                color: LanternPalette.ink
                wrapMode: Text.Wrap
                // Leave the accent at least its one line.
                maximumLineCount: Math.max(1, scene.titleLines - 1)
                elide: Text.ElideRight
                Accessible.ignored: true
            }

            Text {
                id: accentLine
                objectName: "lanternSceneAccent"
                width: parent.width
                text: scene.accent.length > 0 ? scene.accent : " "
                textFormat: Text.PlainText
                font: scene.fittedTitleFont
                color: Palette.accent
                wrapMode: Text.Wrap
                maximumLineCount: Math.max(1, scene.titleLines - firstLine.lineCount)
                elide: Text.ElideRight
                Accessible.ignored: true
            }
        }

        Loader {
            id: extraLoader
            objectName: "lanternSceneExtra"
            sourceComponent: scene.extra
        }
    }

    Loader {
        objectName: "lanternSceneArt"
        anchors.right: parent.right
        anchors.rightMargin: 32
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 35
        sourceComponent: scene.art
    }

    Rectangle {
        objectName: "lanternSceneGround"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 34
        height: 1.5
        color: LanternPalette.buttonFill
        Accessible.ignored: true
    }

    Loader {
        id: actionsLoader
        objectName: "lanternSceneActions"
        anchors.left: parent.left
        anchors.leftMargin: 32
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 54
        sourceComponent: scene.actions
    }
}
