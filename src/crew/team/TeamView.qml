import Tarnwick.Kit
import Tarnwick.Crew
import Tarnwick.Team
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The popover's "Agents" page over its TeamViewModel: the loading card until the first reading, the empty
// state without members, else the header, the member list card (rows, the chief of staff's digest card, the add
// row), the coming-up card and the band nudge. Every text and rule comes from the model.
//
//     TeamView { page: content.team; hPad: 14; now: popoverModel.now; width: parent.width }
ColumnLayout {
    id: view

    required property TeamViewModel page
    property real hPad: 14
    /// The moment the page is drawn for (the popover's 30 s clock); unset, the page keeps its own.
    property date now
    /// The available height of the popover's screen; 0 when there is none.
    property real screenHeight: Screen.desktopAvailableHeight

    objectName: "teamView"
    spacing: 12

    onNowChanged: if (!isNaN(now.getTime())) page.now = now
    // Each time the page comes into view the library may be read again (the model keeps the intervals).
    onVisibleChanged: if (visible) page.appeared()
    Component.onCompleted: if (visible) page.appeared()

    TeamLoadingCard {
        objectName: "teamLoading"
        visible: view.page.body === "loading"
        fraction: view.page.loadingFraction
        Layout.fillWidth: true
        Layout.leftMargin: view.hPad
        Layout.rightMargin: view.hPad
    }

    // The header: the title, the refreshing dots and the summary, read as one element.
    RowLayout {
        objectName: "teamHeader"
        visible: view.page.body === "crew"
        spacing: 8
        Layout.fillWidth: true
        Layout.leftMargin: view.hPad + 2
        Layout.rightMargin: view.hPad + 2
        Layout.topMargin: 2
        Accessible.role: Accessible.StaticText
        Accessible.name: view.page.title + (view.page.isRefreshing ? ", " + view.page.refreshingName : "") + ", "
                         + view.page.summary

        Text {
            text: view.page.title
            textFormat: Text.PlainText
            font: BrandFonts.sans(14, Font.DemiBold)
            color: Palette.ink
            Accessible.ignored: true
        }
        Item {
            Layout.fillWidth: true
            Layout.minimumWidth: 4
        }
        LanternDots {
            objectName: "teamRefreshing"
            visible: view.page.isRefreshing
            size: 4.5
            Accessible.ignored: true
        }
        Text {
            objectName: "teamSummary"
            text: view.page.summary
            textFormat: Text.PlainText
            maximumLineCount: 1
            elide: Text.ElideRight
            font: BrandFonts.sans(12.5)
            color: Palette.secondaryText
            Accessible.ignored: true
        }
    }

    // The member list card.
    CardBackground {
        objectName: "teamList"
        visible: view.page.body === "crew"
        radius: 14
        Layout.fillWidth: true
        Layout.leftMargin: view.hPad
        Layout.rightMargin: view.hPad
        implicitHeight: Math.min(listColumn.implicitHeight, view.page.listMaxHeight(view.screenHeight))

        Flickable {
            id: list
            objectName: "teamListScroll"
            width: parent.width
            height: parent.height
            contentHeight: listColumn.implicitHeight
            boundsBehavior: contentHeight > height ? Flickable.DragAndOvershootBounds : Flickable.StopAtBounds
            clip: true
            ScrollBar.vertical: LanternScrollBar {
                name: view.page.title
                policy: list.contentHeight > list.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
            }

            Column {
                id: listColumn
                width: list.width

                Repeater {
                    model: view.page.rowCount
                    delegate: Column {
                        required property int index
                        readonly property var modelData: view.page.rows[index]
                        width: listColumn.width
                        TeamMemberRow {
                            width: parent.width
                            row: modelData
                        }
                        Rectangle {
                            width: parent.width
                            height: 1
                            color: Palette.divider
                        }
                    }
                }

                TeamDigestCard {
                    width: listColumn.width
                    page: view.page
                }
                Rectangle {
                    width: parent.width
                    height: 1
                    color: Palette.divider
                }

                // The add row.
                LanternPress {
                    objectName: "teamAddRow"
                    width: listColumn.width
                    depth: 0.985
                    implicitHeight: 56
                    Accessible.name: view.page.addTitle
                    action: () => view.page.hireCrew()

                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: 14
                        anchors.rightMargin: 14
                        spacing: 11
                        Rectangle {
                            implicitWidth: 36
                            implicitHeight: 36
                            radius: 18
                            color: Palette.track
                            Text {
                                anchors.centerIn: parent
                                text: "+"
                                font: BrandFonts.sans(18, Font.Medium)
                                color: Palette.secondaryText
                            }
                        }
                        Text {
                            text: view.page.addTitle
                            textFormat: Text.PlainText
                            font: BrandFonts.sans(14, Font.Medium)
                            color: Palette.secondaryText
                        }
                        Item {
                            Layout.fillWidth: true
                        }
                    }
                }
            }
        }
    }

    TeamComingUpCard {
        visible: view.page.body === "crew" && view.page.hasCalendar
        page: view.page
        Layout.fillWidth: true
        Layout.leftMargin: view.hPad
        Layout.rightMargin: view.hPad
    }

    TeamBandNudge {
        visible: view.page.body === "crew" && view.page.showsBandNudge
        page: view.page
        Layout.fillWidth: true
        Layout.leftMargin: view.hPad
        Layout.rightMargin: view.hPad
    }

    TeamEmptyState {
        visible: view.page.body === "empty"
        page: view.page
        Layout.fillWidth: true
        Layout.leftMargin: view.hPad
        Layout.rightMargin: view.hPad
    }
}
