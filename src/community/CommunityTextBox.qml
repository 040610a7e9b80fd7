import Tarnwick.Kit
import QtQuick

// A plain-text input on the quiet card with its 1-pt border: one line, or several lines `lines` high. The
// placeholder shows while it is empty; Tab and Shift+Tab leave it, also when it takes several lines. A click
// anywhere on the card, below the last line or on its padding too, puts the cursor at the nearest place.
//
//     CommunityTextBox { text: model.name; placeholder: texts.namePlaceholder; name: texts.nameLabel
//                        onEdited: (text) => model.name = text }
FocusScope {
    id: box

    property string text
    property string placeholder
    /// The accessible name.
    property string name
    property bool multiLine: false
    property int minimumLines: 1
    property int maximumLines: 1
    /// A fixed height (multi-line only); 0 for the lines' height.
    property real fixedHeight: 0
    property font font: BrandFonts.sans(14)
    property real padX: 11
    property real padY: 8
    readonly property real lineHeight: metrics.height

    signal edited(string text)

    objectName: "communityTextBox"
    activeFocusOnTab: true
    implicitWidth: 200
    implicitHeight: fixedHeight > 0 ? fixedHeight
                                    : Math.max(minimumLines, Math.min(maximumLines, multiLine ? area.lineCount : 1))
                                      * lineHeight + 2 * padY

    FontMetrics {
        id: metrics
        font: box.font
    }

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: LanternPalette.quietCard
        border.width: 1
        border.color: LanternPalette.cardBorder
    }

    // Under the text, so that a click on the text itself stays the text's (a drag selects); what it takes are the
    // clicks on the rest of the card, which the text's own lines do not cover.
    MouseArea {
        objectName: "communityTextBoxCard"
        anchors.fill: parent
        cursorShape: Qt.IBeamCursor
        onPressed: (mouse) => {
            const input = box.multiLine ? area : single
            const point = mapToItem(input, mouse.x, mouse.y)
            box.forceActiveFocus(Qt.MouseFocusReason)
            input.cursorPosition = input.positionAt(point.x, point.y)
        }
    }

    Text {
        objectName: "communityTextBoxPlaceholder"
        x: box.padX
        y: box.padY
        width: box.width - 2 * box.padX
        visible: box.text.length === 0
        text: box.placeholder
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font: box.font
        color: Palette.tertiaryText
        Accessible.ignored: true
    }

    TextInput {
        id: single
        objectName: "communityTextBoxInput"
        visible: !box.multiLine
        focus: !box.multiLine
        x: box.padX
        width: box.width - 2 * box.padX
        anchors.verticalCenter: parent.verticalCenter
        text: box.text
        font: box.font
        color: LanternPalette.ink
        clip: true
        selectByMouse: true
        Accessible.role: Accessible.EditableText
        Accessible.name: box.name
        onTextEdited: box.edited(text)
    }

    Flickable {
        id: scroller
        visible: box.multiLine
        x: box.padX
        y: box.padY
        width: box.width - 2 * box.padX
        height: box.height - 2 * box.padY
        contentHeight: area.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        TextEdit {
            id: area
            objectName: "communityTextBoxEditor"
            width: scroller.width
            // At least the card's lines high: a short text still takes a click on an empty line below it.
            height: Math.max(implicitHeight, scroller.height)
            focus: box.multiLine
            text: box.text
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.Wrap
            font: box.font
            color: LanternPalette.ink
            selectByMouse: true
            Accessible.role: Accessible.EditableText
            Accessible.name: box.name
            Keys.onTabPressed: (event) => { box.nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason) }
            Keys.onBacktabPressed: (event) => { box.nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason) }
            onTextChanged: if (text !== box.text) box.edited(text)
            onCursorRectangleChanged: {
                if (cursorRectangle.y < scroller.contentY)
                    scroller.contentY = cursorRectangle.y
                else if (cursorRectangle.y + cursorRectangle.height > scroller.contentY + scroller.height)
                    scroller.contentY = cursorRectangle.y + cursorRectangle.height - scroller.height
            }
        }
    }

    LanternFocusRing {
        target: box
        shown: box.activeFocus
        radius: 10
    }
}
