import Tarnwick.Kit
import Tarnwick.SaverApp
import QtQuick

// The four saver designs: the browsed one live on a large stage (a still picture with reduced motion), dots
// and arrows to browse, its title and summary with "Use this design" or the chosen design's tag, and a row of
// cards. The host owns the browsed design (`browsing`, written back on every move), the chosen one and the
// installed state; nothing is chosen until "Use this design" is pressed.
//
//     ScreensaverGallery {
//         browsing: page.browsing; onBrowsingChanged: page.browsing = browsing
//         chosen: page.chosen; installed: page.installed; canPreview: page.canPreview
//         onUse: (style) => page.use(style)
//         onPreview: page.preview()
//     }
Column {
    id: gallery

    property alias browsing: galleryModel.browsing
    property alias chosen: galleryModel.chosen
    property alias installed: galleryModel.installed
    property alias canPreview: galleryModel.canPreview
    /// The colour around the gallery (the stage's rounded corners are cut in it).
    property color surroundColor: LanternPalette.page
    readonly property ScreensaverGalleryModel model: galleryModel

    signal use(string style)
    signal preview()

    spacing: 0

    // A round arrow on the stage; `delta` -1 leads to the previous design, +1 to the next.
    component ArrowButton: LanternPress {
        id: arrow
        property int delta: 1
        property ScreensaverGalleryModel model
        anchors.verticalCenter: parent.verticalCenter
        width: 38
        height: 38
        depth: 0.92
        focusRadius: 19
        action: () => arrow.model.step(arrow.delta)
        Accessible.name: arrow.delta < 0 ? "Previous design" : "Next design"
        Accessible.description: arrow.model ? (arrow.delta < 0 ? arrow.model.previousValue : arrow.model.nextValue) : ""
        hitShape: LanternHitShape { width: 38; height: 38; radius: 19 }

        Rectangle {
            radius: 19
            color: Qt.rgba(0, 0, 0, 0.5)
            border.color: Qt.rgba(1, 1, 1, 0.14)
            border.width: 1

            LineGlyph {
                anchors.centerIn: parent
                pathData: "M7.5 10l4.5 4.5 4.5-4.5"
                size: 16
                lineWidth: 2.2
                color: "white"
                rotation: arrow.delta < 0 ? 90 : -90
            }
        }
    }

    ScreensaverGalleryModel {
        id: galleryModel
        reduceMotion: Appearance.reduceMotion
        focused: stage.activeFocus || previousArrow.activeFocus || nextArrow.activeFocus
        onUseRequested: (style) => gallery.use(style)
        onPreviewRequested: gallery.preview()
    }

    // The stage.
    Item {
        id: stage
        objectName: "galleryStage"
        width: gallery.width
        height: Math.round(width / 1.6)
        activeFocusOnTab: true
        Keys.onLeftPressed: galleryModel.step(-1)
        Keys.onRightPressed: galleryModel.step(1)

        Accessible.role: Accessible.Slider
        Accessible.name: galleryModel.stageLabel
        Accessible.focusable: true
        Accessible.onIncreaseAction: galleryModel.step(1)
        Accessible.onDecreaseAction: galleryModel.step(-1)

        Rectangle {
            objectName: "galleryStageShadow"
            anchors.fill: parent
            anchors.topMargin: 8
            anchors.bottomMargin: -8
            radius: 14
            color: Qt.rgba(0, 0, 0, 0.18)
            opacity: 0.35
        }

        Rectangle {
            id: stageFill
            anchors.fill: parent
            radius: 14
            color: "#1F1A17"
            clip: true
            property int front: 0
            property bool moved: false

            // Two places take turns: the browsed design comes in on one while the one before leaves on the other.
            ScreensaverDesignSlot {
                id: firstSlot
                objectName: "galleryStageSlot-0"
                z: 1
                model: galleryModel
                // Follows the browsed design until the first change; from then on the transition sets it.
                design: galleryModel.browsing
                live: liveDesign
                still: heroDesign
            }
            ScreensaverDesignSlot {
                id: secondSlot
                objectName: "galleryStageSlot-1"
                z: 0
                model: galleryModel
                live: liveDesign
                still: heroDesign
            }

            Connections {
                target: galleryModel
                function onBrowsingChanged() {
                    if (!stageFill.moved) {
                        stageFill.moved = true;
                        firstSlot.design = galleryModel.previous;
                    }
                    const places = [firstSlot, secondSlot];
                    const incoming = places[1 - stageFill.front];
                    const outgoing = places[stageFill.front];
                    stageFill.front = 1 - stageFill.front;
                    transition.stop();
                    const slide = galleryModel.reduceMotion ? 0 : stageFill.width * 0.3;
                    const side = galleryModel.forward ? 1 : -1;
                    incoming.design = galleryModel.browsing;
                    incoming.reload();
                    incoming.z = 1;
                    outgoing.z = 0;
                    enterX.target = incoming;
                    enterOpacity.target = incoming;
                    leaveX.target = outgoing;
                    leaveOpacity.target = outgoing;
                    incoming.x = side * slide;
                    incoming.opacity = 0;
                    outgoing.x = 0;
                    enterX.to = 0;
                    leaveX.to = -side * slide;
                    transition.leaving = outgoing;
                    transition.start();
                }
            }

            ParallelAnimation {
                id: transition
                objectName: "galleryStageTransition"
                property Item leaving: null
                NumberAnimation { id: enterX; property: "x"; duration: galleryModel.transitionDuration; easing.type: Easing.OutCubic }
                NumberAnimation { id: enterOpacity; property: "opacity"; to: 1; duration: galleryModel.transitionDuration; easing.type: Easing.OutCubic }
                NumberAnimation { id: leaveX; property: "x"; duration: galleryModel.transitionDuration; easing.type: Easing.OutCubic }
                NumberAnimation { id: leaveOpacity; property: "opacity"; to: 0; duration: galleryModel.transitionDuration; easing.type: Easing.OutCubic }
                onFinished: {
                    if (transition.leaving) {
                        transition.leaving.unload();
                    }
                }
            }
        }

        Component {
            id: liveDesign
            LiveScreensaver {
                objectName: "galleryLive"
                style: parent ? parent.design : ""
                cornerRadius: 14
                cornerColor: gallery.surroundColor
                Accessible.ignored: true
            }
        }

        Component {
            id: heroDesign
            ScreensaverHeroPicture {
                design: parent ? parent.design : ""
                model: galleryModel
            }
        }

        // The inner edge.
        Rectangle {
            anchors.fill: parent
            radius: 14
            color: "transparent"
            border.color: Qt.rgba(1, 1, 1, 0.06)
            border.width: 1
        }

        // The sample badge.
        Rectangle {
            objectName: "gallerySampleBadge"
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 12
            width: badgeText.implicitWidth + 16
            height: badgeText.implicitHeight + 8
            radius: height / 2
            color: Qt.rgba(0, 0, 0, 0.55)
            Accessible.ignored: true

            Text {
                id: badgeText
                anchors.centerIn: parent
                text: "SAMPLE FIGURES"
                textFormat: Text.PlainText
                font: {
                    const face = BrandFonts.mono(10, Font.Medium);
                    face.letterSpacing = 0.8;
                    return face;
                }
                color: Qt.rgba(1, 1, 1, 0.6)
            }
        }

        HoverHandler {
            id: stageHover
            onHoveredChanged: galleryModel.hovering = hovered
        }

        TapHandler {
            onTapped: stage.forceActiveFocus()
        }

        // The arrow bar.
        Item {
            objectName: "galleryArrows"
            anchors.fill: parent
            anchors.leftMargin: 14
            anchors.rightMargin: 14
            // Invisible but still in the Tab order, so the keyboard reaches them and shows them.
            opacity: galleryModel.arrowsShown ? 1 : 0
            Behavior on opacity {
                NumberAnimation { duration: 180; easing.type: Easing.OutCubic }
            }

            ArrowButton {
                id: previousArrow
                objectName: "galleryPrevious"
                model: galleryModel
                delta: -1
                x: 0
            }
            ArrowButton {
                id: nextArrow
                objectName: "galleryNext"
                model: galleryModel
                delta: 1
                x: parent.width - width
            }
        }

        LanternFocusRing {
            target: stage
            radius: 14
        }
    }

    // The dots.
    Item {
        width: gallery.width
        height: 10 + 15
        Row {
            id: dots
            objectName: "galleryDots"
            anchors.horizontalCenter: parent.horizontalCenter
            y: 10
            spacing: 8
            Repeater {
                model: galleryModel.styles
                delegate: LanternPress {
                    required property string modelData
                    readonly property bool browsed: modelData === galleryModel.browsing
                    objectName: "galleryDot-" + modelData
                    width: browsed ? 18 : 7
                    height: 15
                    depth: 1
                    focusRadius: 4
                    action: () => galleryModel.select(modelData)
                    chosen: browsed
                    group: dots
                    Accessible.name: galleryModel.dotLabel(modelData)
                    Behavior on width {
                        enabled: !galleryModel.reduceMotion
                        NumberAnimation { duration: 200; easing.type: Easing.OutCubic }
                    }

                    Item {
                        Rectangle {
                            anchors.centerIn: parent
                            width: parent.width
                            height: 7
                            radius: 3.5
                            color: browsed ? LanternPalette.buttonFill : LanternPalette.cardBorderHover
                        }
                    }
                }
            }
        }
    }

    // The caption.
    Item {
        width: gallery.width
        height: 6 + Math.max(48, captionText.implicitHeight)

        Column {
            id: captionText
            y: 6
            width: parent.width - captionActions.width - 16
            spacing: 3
            Accessible.role: Accessible.StaticText
            Accessible.name: galleryModel.title + ". " + galleryModel.summary

            Text {
                objectName: "galleryTitle"
                width: parent.width
                text: galleryModel.title
                textFormat: Text.PlainText
                font: {
                    const face = BrandFonts.sans(20, Font.Bold);
                    face.letterSpacing = -0.2;
                    return face;
                }
                color: LanternPalette.ink
                Accessible.ignored: true
            }
            Text {
                objectName: "gallerySummary"
                width: parent.width
                text: galleryModel.summary
                textFormat: Text.PlainText
                font: BrandFonts.sans(13)
                color: LanternPalette.secondaryText
                wrapMode: Text.WordWrap
                maximumLineCount: 2
                elide: Text.ElideRight
                Accessible.ignored: true
            }
        }

        Row {
            id: captionActions
            objectName: "galleryActions"
            anchors.right: parent.right
            anchors.verticalCenter: captionText.verticalCenter
            spacing: 10

            Item {
                visible: galleryModel.showPreviewButton
                width: previewButton.width
                height: previewButton.height
                anchors.verticalCenter: parent.verticalCenter

                LanternButton {
                    id: previewButton
                    objectName: "galleryPreviewButton"
                    title: "Preview full screen"
                    action: () => galleryModel.preview()
                    Accessible.description: "Starts the screensaver now; move the mouse to stop it"
                }
                Rectangle {
                    anchors.fill: previewButton
                    radius: height / 2
                    color: "transparent"
                    border.color: LanternPalette.cardBorder
                    border.width: 1
                    enabled: false
                }
            }
            LanternTag {
                objectName: "galleryTag"
                anchors.verticalCenter: parent.verticalCenter
                visible: galleryModel.tagText !== ""
                text: galleryModel.tagText
                good: galleryModel.tagGood
            }
            LanternButton {
                objectName: "galleryUseButton"
                visible: galleryModel.showUseButton
                primary: true
                title: "Use this design"
                action: () => galleryModel.use()
                Accessible.name: galleryModel.useLabel
            }
        }
    }

    // The cards.
    Item {
        width: gallery.width
        height: 16 + cards.height

        Row {
            id: cards
            objectName: "galleryCards"
            x: 4
            y: 16
            spacing: 16
            Repeater {
                model: galleryModel.styles
                delegate: LanternPress {
                    required property string modelData
                    readonly property bool browsed: modelData === galleryModel.browsing
                    objectName: "galleryCard-" + modelData
                    width: 112
                    height: 70 + 6 + 16
                    depth: 0.97
                    focusRadius: 10
                    action: () => galleryModel.select(modelData)
                    chosen: browsed
                    group: cards
                    Accessible.name: galleryModel.cardLabel(modelData)

                    Item {
                        Rectangle {
                            objectName: "galleryCardRing"
                            x: -4
                            y: -4
                            width: 112 + 8
                            height: 70 + 8
                            radius: 10
                            color: "transparent"
                            border.width: 2
                            border.color: browsed ? Palette.accent : "transparent"
                        }
                        Rectangle {
                            width: 112
                            height: 70
                            radius: 7
                            color: "#1F1A17"
                            clip: true
                            ScreensaverHeroPicture {
                                anchors.fill: parent
                                design: modelData
                                model: galleryModel
                            }
                        }
                        Row {
                            y: 76
                            spacing: 5
                            Text {
                                objectName: "galleryCardTitle"
                                text: galleryModel.titleOf(modelData)
                                textFormat: Text.PlainText
                                font: BrandFonts.sans(12, browsed ? Font.Bold : Font.Medium)
                                color: browsed ? LanternPalette.ink : LanternPalette.secondaryText
                                Accessible.ignored: true
                            }
                            Rectangle {
                                objectName: "galleryCardDot"
                                anchors.verticalCenter: parent.verticalCenter
                                visible: galleryModel.showsDot(modelData) && galleryModel.installed
                                width: 6
                                height: 6
                                radius: 3
                                color: Palette.teal
                            }
                        }
                    }
                }
            }
        }
    }
}
