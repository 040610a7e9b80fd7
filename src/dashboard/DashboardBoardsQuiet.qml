import Tarnwick.Dashboard
import Tarnwick.Kit
import QtQuick

// What a board tile shows while the boards are not loaded: the loader while they load, the out-of-reach note
// when they could not be read, and `signedOut` otherwise (also while they are ready: pages show their own
// content then).
//
//     DashboardBoardsQuiet { width: parent.width; state: model.boardsState; signedOut: "Your streak is on the web." }
Item {
    id: quiet

    /// "loading", "signedOut", "unavailable" or "ready".
    property string boardsState: "loading"
    /// The note for a user signed out of the boards.
    property string signedOut

    readonly property bool loading: boardsState === "loading"

    objectName: "dashboardBoardsQuiet"
    implicitWidth: loading ? loader.implicitWidth : note.implicitWidth
    implicitHeight: loading ? loader.implicitHeight : note.implicitHeight

    LanternLoader {
        id: loader
        objectName: "dashboardBoardsQuietLoader"
        visible: quiet.loading
        label: DashboardStyle.readingTheBoard
        style: LanternLoader.Inline
        dots: 6
    }

    DashboardQuiet {
        id: note
        visible: !quiet.loading
        width: quiet.width
        text: DashboardStyle.boardsQuietText(quiet.boardsState, quiet.signedOut)
    }
}
