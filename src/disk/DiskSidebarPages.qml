import Tarnwick.Disk
import Tarnwick.Kit
import Tarnwick.Shell
import QtQuick

// The clean-up feature's pages under its sidebar row: the leftovers, the "Keep it fast" heading and the speed
// pages. Both lists show the one place, so one row of the two is selected and the pill crosses the heading.
//
//     DiskSidebarPages { shell: shellModel; pill: pill }
Item {
    id: pages

    /// The shell window's model, when the shell makes the list: it reads the place from it and goes where a row
    /// is chosen.
    property QtObject shell: null
    /// The shell's current place.
    property var place: shell !== null ? shell.place : undefined
    /// The window's ShellPill, or null.
    property ShellPill pill: null

    signal chosen(var place)

    onChosen: (chosenPlace) => {
        if (pages.shell !== null)
            pages.shell.go(chosenPlace);
    }

    objectName: "diskSidebarPages"
    implicitWidth: Math.max(leftovers.implicitWidth, heading.implicitWidth + 37, speed.implicitWidth)
    implicitHeight: column.implicitHeight

    DiskSidebarPagesModel {
        id: model
        place: pages.place
    }

    Column {
        id: column
        width: pages.width
        spacing: 0

        ShellPages {
            id: leftovers
            objectName: "diskSidebarLeftovers"
            width: column.width
            rows: model.rows
            pill: pages.pill
            onChosen: (index) => {
                model.choose(index);
                pages.chosen(model.place);
            }
        }

        Text {
            id: heading
            objectName: "diskSidebarHeading"
            leftPadding: 37
            topPadding: 4
            bottomPadding: 2
            text: model.heading
            textFormat: Text.PlainText
            font: {
                const face = BrandFonts.sans(10.5, Font.Bold);
                face.letterSpacing = 0.6;
                face.capitalization = Font.AllUppercase;
                return face;
            }
            color: Palette.tertiaryText
            Accessible.role: Accessible.Heading
            Accessible.name: model.heading
        }

        ShellPages {
            id: speed
            objectName: "diskSidebarSpeed"
            width: column.width
            rows: model.speedRows
            pill: pages.pill
            onChosen: (index) => {
                model.chooseSpeed(index);
                pages.chosen(model.place);
            }
        }
    }
}
